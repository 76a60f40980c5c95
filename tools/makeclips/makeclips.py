#!/usr/bin/env python3
"""Draws the client's small waiting animations and writes them as RLE8 AVI files.

    makeclips.py OUTDIR     writes OUTDIR/books.avi, SendSer.avi and cxz.avi

The clips are committed under data/picture; run this again only to change them.
"""
import math
import struct
import sys

W, H = 272, 64
FRAMES = 16
MICROS = 100000

# Palette: index -> (r, g, b)
PALETTE = [
    (236, 233, 216),  # 0 background (window colour)
    (40, 60, 120),    # 1 dark blue outline
    (90, 140, 220),   # 2 blue
    (250, 250, 250),  # 3 white
    (230, 180, 40),   # 4 gold
    (200, 60, 50),    # 5 red
    (70, 160, 80),    # 6 green
    (150, 150, 150),  # 7 grey
    (60, 60, 60),     # 8 dark grey
    (180, 210, 250),  # 9 light blue
]


class Canvas:
    def __init__(self):
        self.px = [[0] * W for _ in range(H)]  # top row first

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def rect(self, x, y, w, h, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, c)

    def frame(self, x, y, w, h, c):
        self.rect(x, y, w, 1, c)
        self.rect(x, y + h - 1, w, 1, c)
        self.rect(x, y, 1, h, c)
        self.rect(x + w - 1, y, 1, h, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c):
        for yy in range(cy - r, cy + r + 1):
            for xx in range(cx - r, cx + r + 1):
                if (xx - cx) ** 2 + (yy - cy) ** 2 <= r * r:
                    self.put(xx, yy, c)

    def ring(self, cx, cy, r, c, t=2):
        for yy in range(cy - r, cy + r + 1):
            for xx in range(cx - r, cx + r + 1):
                d = (xx - cx) ** 2 + (yy - cy) ** 2
                if (r - t) ** 2 < d <= r * r:
                    self.put(xx, yy, c)


def computer(cv, x, y):
    cv.rect(x, y, 44, 32, 1)
    cv.rect(x + 3, y + 3, 38, 26, 9)
    cv.rect(x + 18, y + 32, 8, 6, 7)
    cv.rect(x + 8, y + 38, 28, 4, 8)


def server(cv, x, y):
    cv.rect(x, y, 34, 50, 8)
    for i in range(4):
        cv.rect(x + 4, y + 5 + i * 11, 26, 7, 7)
        cv.rect(x + 24, y + 7 + i * 11, 3, 3, 6)


def envelope(cv, x, y, c=3):
    cv.rect(x, y, 22, 14, c)
    cv.frame(x, y, 22, 14, 1)
    cv.line(x, y, x + 11, y + 8, 1)
    cv.line(x + 21, y, x + 11, y + 8, 1)


def books(f):
    """Connecting: dots run from the computer to the server and a ring turns."""
    cv = Canvas()
    computer(cv, 14, 10)
    server(cv, 222, 7)
    for i in range(10):
        x = 70 + i * 14
        lit = (i - f) % 10 in (0, 1, 2)
        cv.disc(x, 30, 3 if lit else 2, 4 if lit else 7)
    a = f * 2 * math.pi / FRAMES
    cv.disc(round(36 + 8 * math.cos(a)), round(26 + 8 * math.sin(a)), 2, 5)
    return cv


def sendser(f):
    """Sending: an envelope flies from the computer to the server."""
    cv = Canvas()
    computer(cv, 14, 10)
    server(cv, 222, 7)
    t = f / (FRAMES - 1)
    x = round(62 + t * (196 - 62))
    y = round(34 - 18 * math.sin(t * math.pi))
    for k in range(1, 4):
        cv.disc(x - 6 * k, y + 7, 1, 9)
    envelope(cv, x, y)
    return cv


def cxz(f):
    """Query: a magnifier moves along the lines of a record sheet."""
    cv = Canvas()
    cv.rect(60, 4, 152, 56, 3)
    cv.frame(60, 4, 152, 56, 1)
    for i in range(6):
        cv.rect(68, 10 + i * 8, 136 - (i % 3) * 20, 3, 7)
    t = f / FRAMES
    cx = round(84 + 104 * (0.5 - 0.5 * math.cos(2 * math.pi * t)))
    cy = round(30 + 10 * math.sin(4 * math.pi * t))
    cv.disc(cx, cy, 9, 9)
    cv.ring(cx, cy, 11, 1, 3)
    cv.line(cx + 8, cy + 8, cx + 16, cy + 16, 8)
    cv.line(cx + 9, cy + 8, cx + 17, cy + 16, 8)
    cv.line(cx + 8, cy + 9, cx + 16, cy + 17, 8)
    return cv


def rle8(rows):
    """Encodes rows (top row first) as one RLE8 frame, bottom row first."""
    out = bytearray()
    for row in reversed(rows):
        i, n = 0, len(row)
        while i < n:
            j = i
            while j < n and j - i < 255 and row[j] == row[i]:
                j += 1
            if j - i >= 3 or j == n:
                out += bytes((j - i, row[i]))
                i = j
                continue
            # literal run until the next run of three
            k = i
            while k < n and k - i < 255 and not (k + 2 < n and row[k] == row[k + 1] == row[k + 2]):
                k += 1
            lit = row[i:k]
            if len(lit) < 3:
                for v in lit:
                    out += bytes((1, v))
            else:
                out += bytes((0, len(lit))) + bytes(lit)
                if len(lit) & 1:
                    out += b"\0"
            i = k
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


def chunk(fourcc, data):
    pad = b"\0" if len(data) & 1 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def lst(kind, body):
    return chunk(b"LIST", kind + body)


def avi(frames):
    payloads = [rle8(cv.px) for cv in frames]
    biggest = max(len(p) for p in payloads)
    avih = struct.pack("<10I4I", MICROS, biggest * 10, 0, 0x10, len(frames), 0, 1,
                       biggest, W, H, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"mrle", 0, 0, 0, 0, 1,
                       1000000 // MICROS, 0, len(frames), biggest, 0xFFFFFFFF, 0, 0, 0, W, H)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    strf = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 1, 0, 0, 0, len(PALETTE), 0) + pal
    hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi_body, index, offset = b"", b"", 4
    for p in payloads:
        index += struct.pack("<4sIII", b"00dc", 0x10, offset, len(p))
        c = chunk(b"00dc", p)
        movi_body += c
        offset += len(c)
    body = b"AVI " + hdrl + lst(b"movi", movi_body) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, draw in (("books.avi", books), ("SendSer.avi", sendser), ("cxz.avi", cxz)):
        with open(f"{out}/{name}", "wb") as f:
            f.write(avi([draw(i) for i in range(FRAMES)]))


if __name__ == "__main__":
    main()
