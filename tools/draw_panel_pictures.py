#!/usr/bin/env python3
"""Draws the two pictures of the viewer's panels (8 bits per pixel BMP, a
palette of the colours used) and the resource script that names them. Run
from the source tree's top folder:

    python3 tools/draw_panel_pictures.py

Writes resources/qrxwin/pictures/{drop_panel,attach_clip}.bmp and
resources/qrxwin/viewer_panels.rsrc.

- drop_panel.bmp (bitmap 5): 48 x 48, a sheet of paper with an arrow going
  up out of it, on the drop panel's grey.
- attach_clip.bmp (bitmap 6): 19 x 19, a paper clip on light grey, drawn
  left of the text bar's attachment tab.
"""
import os
import struct

OUT = os.path.join("resources", "qrxwin", "pictures")
SCRIPT = os.path.join("resources", "qrxwin", "viewer_panels.rsrc")

LIGHT = (192, 192, 192)  # the text bar's grey
PANEL = (223, 223, 223)  # the drop panel's default fill
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (96, 96, 96)
BLUE = (0, 64, 160)
STEEL = (64, 64, 96)


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def bmp(self):
        colours = []
        for row in self.px:
            for c in row:
                if c not in colours:
                    colours.append(c)
        assert len(colours) <= 256
        index = {c: i for i, c in enumerate(colours)}
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
        palette += b"\x00\x00\x00\x00" * (256 - len(colours))
        stride = (self.w + 3) & ~3
        rows = b""
        for y in range(self.h - 1, -1, -1):  # bottom row first
            row = bytes(index[c] for c in self.px[y])
            rows += row + b"\x00" * (stride - len(row))
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
        offset = 14 + len(info) + len(palette)
        head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
        return head + info + palette + rows


def drop_panel():
    c = Canvas(48, 48, PANEL)
    # The sheet, its corner folded.
    c.rect(10, 14, 35, 45, WHITE)
    for i in range(6):
        for x in range(30 + i, 36):
            c.dot(x, 14 + i, PANEL)
        c.dot(30 + i, 14 + i, DARK)
    c.rect(30, 14, 30, 19, DARK)
    c.rect(30, 19, 35, 19, DARK)
    c.rect(10, 14, 29, 14, DARK)
    c.rect(10, 14, 10, 45, DARK)
    c.rect(10, 45, 35, 45, DARK)
    c.rect(35, 20, 35, 45, DARK)
    for y in (24, 28, 32, 36, 40):
        c.rect(14, y, 31, y, LIGHT)
    # The arrow, up and out of the sheet.
    c.rect(21, 6, 24, 34, BLUE)
    for i in range(8):
        c.rect(22 - i - 1, 6 + i, 23 + i + 1, 6 + i, BLUE)
    c.rect(22, 1, 23, 5, BLUE)
    for i in range(5):
        c.rect(22 - i, 1 + i, 23 + i, 1 + i, BLUE)
    return c


def attach_clip():
    c = Canvas(19, 19, LIGHT)
    # A paper clip: three nested loops of a wire, leaning a little.
    wire = []
    for y in range(3, 16):
        wire.append((6, y))
        wire.append((12, y))
    for y in range(5, 14):
        wire.append((9, y))
    for x in range(7, 12):
        wire.append((x, 2))
    for x in range(7, 9):
        wire.append((x, 16))
    for x in range(10, 12):
        wire.append((x, 16))
    wire += [(9, 15), (10, 4), (11, 3), (8, 4)]
    for x, y in wire:
        c.dot(x, y, STEEL)
    for x, y in wire:
        if c.px[y][x + 1] == LIGHT and (x + 1, y) not in wire:
            c.dot(x + 1, y, WHITE)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = [
        ("5", "drop_panel.bmp", drop_panel(), "the drop panel's picture"),
        ("6", "attach_clip.bmp", attach_clip(), "left of the text bar's attachment tab"),
    ]
    lines = ["# Pictures of the viewer's panels, drawn by tools/draw_panel_pictures.py.", ""]
    for name, file, canvas, what in pictures:
        with open(os.path.join(OUT, file), "wb") as f:
            f.write(canvas.bmp())
        lines.append('bitmap %s "pictures/%s"   # %s' % (name, file, what))
    with open(SCRIPT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
