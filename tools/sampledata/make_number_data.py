#!/usr/bin/env python3
"""Writes the small sample number database sjhmd.dat and CityInfo.dat shipped in data/.

Run by hand when the sample changes; the output is committed.
"""
import os
import sqlite3
import sys

CITIES = [
    ("北京", [("北京", "010")]),
    ("上海", [("上海", "021")]),
    ("广东", [("广州", "020"), ("深圳", "0755"), ("珠海", "0756")]),
    ("浙江", [("杭州", "0571"), ("宁波", "0574")]),
    ("江苏", [("南京", "025"), ("苏州", "0512")]),
]
# (prefix of three digits, card type)
CARDS = [("139", "移动全球通"), ("138", "移动全球通"), ("130", "联通如意通"),
         ("186", "联通186卡"), ("133", "电信CDMA卡"), ("189", "电信189卡")]


def main(out_dir):
    db_path = os.path.join(out_dir, "sjhmd.dat")
    if os.path.exists(db_path):
        os.remove(db_path)
    con = sqlite3.connect(db_path)
    con.execute("CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT)")
    n = 0
    for ci, (province, cities) in enumerate(CITIES):
        for cj, (city, code) in enumerate(cities):
            for prefix, card in CARDS:
                for k in range(3):
                    seg = "%s%d%d%02d" % (prefix, ci, cj, k)
                    n += 1
                    con.execute("INSERT INTO hd VALUES (?,?,?,?,?,?)",
                                (str(n), seg, province, city, card, code))
    con.commit()
    con.execute("VACUUM")
    con.close()
    text = "".join("[%s]" % p + "".join("#[%s]" % c for c, _ in cs) for p, cs in CITIES)
    with open(os.path.join(out_dir, "CityInfo.dat"), "wb") as f:
        f.write(text.encode("gbk"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data"))
