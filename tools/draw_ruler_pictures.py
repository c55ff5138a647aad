#!/usr/bin/env python3
"""Draws the pictures of the engine frame's rulers (24-bit BMP) and the
resource script that names them. Run from the source tree's top folder:

    python3 tools/draw_ruler_pictures.py

Writes resources/qrxwin/pictures/ruler_*.bmp and
resources/qrxwin/viewer_frame.rsrc.

- ruler_digits_h.bmp: the digits 0-9, each 6 x 9 pixels, side by side.
- ruler_digits_v.bmp: the same digits turned a quarter clockwise, each
  9 x 6 pixels, stacked top to bottom (they read down the vertical ruler).
- ruler_corner.bmp: 14 x 14, the set square shown where the rulers meet.
"""
import os
import struct

OUT = os.path.join("resources", "qrxwin", "pictures")
SCRIPT = os.path.join("resources", "qrxwin", "viewer_frame.rsrc")

GREY = (192, 192, 192)  # the rulers' background
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (96, 96, 96)

# 5 x 7 digit shapes, drawn here for the rulers.
DIGITS = [
    [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
]


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def bmp(self):
        stride = (self.w * 3 + 3) & ~3
        rows = b""
        for y in range(self.h - 1, -1, -1):  # bottom row first
            row = b"".join(bytes((b, g, r)) for (r, g, b) in self.px[y])
            rows += row + b"\x00" * (stride - len(row))
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
        head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
        return head + info + rows


def horizontal_digits():
    c = Canvas(60, 9, GREY)
    for d, shape in enumerate(DIGITS):
        for y, row in enumerate(shape):
            for x, ch in enumerate(row):
                if ch == "#":
                    c.dot(d * 6 + x, y + 1, BLACK)
    return c


def vertical_digits():
    # A quarter turn clockwise: the glyph's top faces right.
    c = Canvas(9, 60, GREY)
    for d, shape in enumerate(DIGITS):
        for y, row in enumerate(shape):
            for x, ch in enumerate(row):
                if ch == "#":
                    c.dot(8 - (y + 1), d * 6 + x, BLACK)
    return c


def corner():
    c = Canvas(14, 14, GREY)
    # A set square: two arms meeting at the top left, a hole in the middle.
    for i in range(1, 13):
        for t in range(3):
            c.dot(1 + t, i, DARK)
            c.dot(i, 1 + t, DARK)
    for i in range(4, 13):
        c.dot(i, 16 - i, DARK)
    for x in range(4, 12):
        for y in range(4, 12):
            if x + y < 15:
                c.dot(x, y, WHITE)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = [
        ("MJRH_BMP", "ruler_digits_h.bmp", horizontal_digits(), "digits of the horizontal ruler"),
        ("MJRV_BMP", "ruler_digits_v.bmp", vertical_digits(), "digits of the vertical ruler"),
        ("MJRD_BMP", "ruler_corner.bmp", corner(), "the corner where the rulers meet"),
    ]
    lines = ["# Pictures of the engine frame's rulers, drawn by tools/draw_ruler_pictures.py.", ""]
    for name, file, canvas, what in pictures:
        with open(os.path.join(OUT, file), "wb") as f:
            f.write(canvas.bmp())
        lines.append('bitmap %s "pictures/%s"   # %s' % (name, file, what))
    with open(SCRIPT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
