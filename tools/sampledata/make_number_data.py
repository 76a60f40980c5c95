#!/usr/bin/env python3
"""Writes the number database sjhmd.dat and the city list CityInfo.dat.

    make_number_data.py [OUT_DIR]                 the small sample shipped in data/
    make_number_data.py --csv FILE [OUT_DIR]      both files from real data

The CSV (UTF-8, or --encoding ENC) holds one segment a row: segment (7 digits), province,
city, card type, area code; a first row whose segment is not digits is taken as a header.
CityInfo.dat lists the provinces and cities in the order the CSV first names them.
Run by hand; the sample output is committed.
"""
import argparse
import csv
import os
import sqlite3

SAMPLE_NOTE = "示例数据：号段为编造，仅用于演示号码查询，不是真实的号段归属。"

# Province, then its cities with their area codes; a city with no code has no segments.
CITIES = [
    ("北京", [("北京", "010")]),
    ("上海", [("上海", "021")]),
    ("广东", [("广州", "020"), ("深圳", "0755"), ("珠海", "0756")]),
    ("浙江", [("杭州", "0571"), ("宁波", "0574"), ("温州", None)]),
    ("江苏", [("南京", "025"), ("苏州", "0512")]),
]
# Three-digit prefixes of the three carriers, with a card type each.
CARDS = [("139", "移动全球通"), ("138", "移动全球通"), ("150", "移动动感地带"),
         ("130", "联通如意通"), ("186", "联通186卡"), ("155", "联通新势力"),
         ("133", "电信CDMA卡"), ("189", "电信189卡"), ("153", "电信天翼")]


def create(db_path):
    if os.path.exists(db_path):
        os.remove(db_path)
    con = sqlite3.connect(db_path)
    con.execute("CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT)")
    return con


def finish(con, note=None):
    for column in ("号段", "城市", "区号"):
        con.execute('CREATE INDEX "hd_%s" ON hd ("%s")' % (column, column))
    if note:
        con.execute("CREATE TABLE about (note TEXT)")
        con.execute("INSERT INTO about VALUES (?)", (note,))
    con.commit()
    con.execute("VACUUM")
    con.close()


def write_city_info(out_dir, provinces):
    """provinces: list of (province, [city, ...]) in order."""
    text = "".join("[%s]" % p + "".join("#[%s]" % c for c in cs) for p, cs in provinces)
    with open(os.path.join(out_dir, "CityInfo.dat"), "wb") as f:
        f.write(text.encode("gbk"))


def sample(out_dir):
    con = create(os.path.join(out_dir, "sjhmd.dat"))
    n = 0
    for ci, (province, cities) in enumerate(CITIES):
        for cj, (city, code) in enumerate(cities):
            if code is None:
                continue
            for prefix, card in CARDS:
                for k in range(3):
                    seg = "%s%d%d%02d" % (prefix, ci, cj, k)
                    n += 1
                    con.execute("INSERT INTO hd VALUES (?,?,?,?,?,?)",
                                (str(n), seg, province, city, card + "（示例）", code))
    finish(con, SAMPLE_NOTE)
    write_city_info(out_dir, [(p, [c for c, _ in cs]) for p, cs in CITIES])


def from_csv(path, encoding, out_dir):
    con = create(os.path.join(out_dir, "sjhmd.dat"))
    provinces = {}
    n = 0
    with open(path, newline="", encoding=encoding) as f:
        for row in csv.reader(f):
            if len(row) < 5:
                continue
            seg, province, city, card, code = (v.strip() for v in row[:5])
            if not seg.isdigit():
                continue
            n += 1
            con.execute("INSERT INTO hd VALUES (?,?,?,?,?,?)", (str(n), seg, province, city, card, code))
            cities = provinces.setdefault(province, [])
            if city not in cities:
                cities.append(city)
    finish(con)
    write_city_info(out_dir, list(provinces.items()))
    print("%d segments, %d provinces" % (n, len(provinces)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--csv", help="real data, one segment a row")
    ap.add_argument("--encoding", default="utf-8", help="of the CSV (default utf-8)")
    ap.add_argument("out_dir", nargs="?", default=os.path.join(here, "..", "..", "data"))
    args = ap.parse_args()
    if args.csv:
        from_csv(args.csv, args.encoding, args.out_dir)
    else:
        sample(args.out_dir)


if __name__ == "__main__":
    main()
