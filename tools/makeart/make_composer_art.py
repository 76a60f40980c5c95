#!/usr/bin/env python3
"""Draws the composer's own bitmaps (editor icons, phone frame, page strip background)
into composer/data. Standard library only; run again after changing a drawing."""
import math
import os
import struct
import sys

GREEN = (0, 255, 0)
WHITE = (255, 255, 255)
SS = 4  # samples per pixel side


class Canvas:
    """Draws at SS x SS samples per pixel; None marks the background."""

    def __init__(self, w, h, bg=None):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [[bg] * self.W for _ in range(self.H)]

    def _span(self, y0, y1):
        return max(0, int(math.floor(y0 * SS))), min(self.H, int(math.ceil(y1 * SS)))

    def fill(self, inside, box, colour):
        x0, y0, x1, y1 = box
        sx0, sx1 = max(0, int(x0 * SS)), min(self.W, int(math.ceil(x1 * SS)))
        sy0, sy1 = self._span(y0, y1)
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / SS
            row = self.px[sy]
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / SS
                if inside(x, y):
                    row[sx] = colour(x, y) if callable(colour) else colour

    def rect(self, x, y, w, h, colour):
        self.fill(lambda px, py: True, (x, y, x + w, y + h), colour)

    def rrect(self, x, y, w, h, r, colour):
        def inside(px, py):
            cx = min(max(px, x + r), x + w - r)
            cy = min(max(py, y + r), y + h - r)
            return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
        self.fill(inside, (x, y, x + w, y + h), colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        self.fill(lambda px, py: ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1,
                  (cx - rx, cy - ry, cx + rx, cy + ry), colour)

    def poly(self, pts, colour):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(px, py):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.fill(inside, (min(xs), min(ys), max(xs), max(ys)), colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy) or 1
        ox, oy = -dy / n * width / 2, dx / n * width / 2
        self.poly([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)], colour)

    def arc(self, cx, cy, r, width, a0, a1, colour):
        def inside(px, py):
            d = math.hypot(px - cx, py - cy)
            if abs(d - r) > width / 2:
                return False
            a = math.degrees(math.atan2(-(py - cy), px - cx))
            return a0 <= a <= a1
        self.fill(inside, (cx - r - width, cy - r - width, cx + r + width, cy + r + width), colour)

    def pixels(self, key):
        """Downsampled rows. A pixel mostly background becomes key; others average their
        drawn samples, so keyed icons get no fringe of the key colour."""
        out = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                samples = [self.px[y * SS + j][x * SS + i] for j in range(SS) for i in range(SS)]
                drawn = [s for s in samples if s is not None]
                if key is not None and len(drawn) * 2 < len(samples):
                    row.append(key)
                    continue
                if key is None:
                    drawn = [s if s is not None else WHITE for s in samples]
                n = len(drawn)
                row.append(tuple(sum(s[k] for s in drawn) // n for k in range(3)))
            out.append(row)
        return out


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def vgrad(top, bottom, y0, y1):
    def colour(x, y):
        t = min(max((y - y0) / max(y1 - y0, 1e-6), 0), 1)
        return tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
    return colour


NAVY = (30, 60, 140)
EDGE = (140, 170, 230)


def play_time_arrow(up):
    c = Canvas(21, 11)
    if up:
        c.poly([(10.5, 1.5), (17, 9.5), (4, 9.5)], NAVY)
        c.poly([(10.5, 3.8), (14.6, 8.6), (6.4, 8.6)], (110, 150, 230))
    else:
        c.poly([(10.5, 9.5), (17, 1.5), (4, 1.5)], NAVY)
        c.poly([(10.5, 7.2), (14.6, 2.4), (6.4, 2.4)], (110, 150, 230))
    return c.pixels(GREEN)


def strip_arrow(left):
    c = Canvas(18, 50)
    c.rrect(0.5, 0.5, 17, 49, 5, EDGE)
    c.rrect(1.5, 1.5, 15, 47, 4, vgrad((240, 246, 255), (196, 214, 248), 1, 49))
    if left:
        c.poly([(4.5, 25), (12.5, 17), (12.5, 33)], NAVY)
    else:
        c.poly([(13.5, 25), (5.5, 17), (5.5, 33)], NAVY)
    return c.pixels(GREEN)


def speech_bubble():
    c = Canvas(32, 32)
    c.ellipse(16, 13.5, 14.5, 11, NAVY)
    c.poly([(8, 20), (5, 30), (16, 22)], NAVY)
    c.ellipse(16, 13.5, 12.8, 9.3, (250, 252, 255))
    c.poly([(9.2, 20.5), (7.2, 27), (14.5, 21.8)], (250, 252, 255))
    for i, h in enumerate((3, 6, 9, 6, 3)):
        x = 9.5 + i * 3.2
        c.rect(x, 13.5 - h / 2, 1.8, h, (60, 120, 220))
    return c.pixels(GREEN)


def music_notes():
    c = Canvas(32, 32)
    ink = (150, 40, 120)
    c.ellipse(9, 25, 4.6, 3.4, ink)
    c.ellipse(23, 22, 4.6, 3.4, ink)
    c.rect(12.2, 6, 2, 19, ink)
    c.rect(26.2, 3, 2, 19, ink)
    c.poly([(12.2, 6), (28.2, 3), (28.2, 7.5), (12.2, 10.5)], ink)
    return c.pixels(GREEN)


def sound_menu_icons():
    """Three 16 x 16 menu icons on white: ring tone, voice file, live recording."""
    c = Canvas(48, 16)
    ink = (150, 40, 120)
    # ring tone: a note
    c.ellipse(5, 12.5, 2.8, 2.1, ink)
    c.rect(6.9, 2, 1.4, 10.5, ink)
    c.poly([(8.3, 2), (12.5, 4.5), (12.5, 6.8), (8.3, 4.4)], ink)
    # voice file: a page with sound bars
    c.poly([(19, 1), (27, 1), (30, 4), (30, 15), (19, 15)], NAVY)
    c.poly([(20, 2), (26.5, 2), (29, 4.5), (29, 14), (20, 14)], (250, 250, 255))
    for i, h in enumerate((3, 7, 5, 8, 4)):
        c.rect(21 + i * 1.6, 8.5 - h / 2, 1.0, h, (60, 120, 220))
    # live recording: a microphone
    c.rrect(37.5, 1, 5, 9, 2.5, (70, 70, 80))
    c.arc(40, 6.5, 4.3, 1.2, -180, 0, (70, 70, 80))
    c.rect(39.4, 10.5, 1.2, 3, (70, 70, 80))
    c.rect(37, 13.5, 6, 1.2, (70, 70, 80))
    c.ellipse(44.5, 3, 1.6, 1.6, (220, 40, 40))
    return c.pixels(WHITE)


def phone():
    """The phone frame, 160 x 235; its screen (white) lies at 16,13, 128 x 206."""
    c = Canvas(160, 235, WHITE)
    c.rrect(1, 1, 158, 233, 20, (52, 58, 72))
    c.rrect(3, 3, 154, 229, 18, vgrad((96, 104, 124), (60, 66, 82), 3, 232))
    c.rrect(12, 9, 136, 214, 6, (30, 32, 40))
    c.rect(16, 13, 128, 206, WHITE)
    c.rrect(62, 4.5, 36, 3, 1.5, (30, 32, 40))
    c.rrect(64, 225, 32, 6, 3, (40, 44, 56))
    c.ellipse(80, 228, 2, 2, (120, 128, 150))
    return c.pixels(None)


def film_strip():
    """The page strip background, 646 x 64: a film with ten frames, one per slot."""
    w, h = 646, 64
    c = Canvas(w, h, WHITE)
    c.rect(0, 0, w, h, vgrad((44, 48, 60), (28, 30, 40), 0, h))
    for x in range(4, w - 6, 13):
        c.rrect(x, 2.5, 7, 5, 1.5, (238, 240, 246))
        c.rrect(x, h - 7.5, 7, 5, 1.5, (238, 240, 246))
    for s in range(10):
        x = 5 + 65 * s
        c.rect(x - 2, 8, 61, 49, (16, 16, 22))
        c.rect(x, 10, 57, 45, vgrad((238, 244, 255), (214, 226, 248), 10, 55))
    return c.pixels(None)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "composer", "data")
    art = {
        "time_up.bmp": play_time_arrow(True),
        "time_down.bmp": play_time_arrow(False),
        "sound_amr.bmp": speech_bubble(),
        "sound_music.bmp": music_notes(),
        "strip_left.bmp": strip_arrow(True),
        "strip_right.bmp": strip_arrow(False),
        "sound_menu.bmp": sound_menu_icons(),
        "phone.bmp": phone(),
        "FilmBK.bmp": film_strip(),
    }
    for name, rows in art.items():
        write_bmp(os.path.join(out, name), rows)


if __name__ == "__main__":
    main()
