#!/usr/bin/env python3
"""Draws the host frames' pictures: the image strips of tool bars 4, 128 and
133 (16 x 15 per button) and the button pictures 141-145, 153, 155, 165 and
166. Run from the source tree's top folder:

    python3 tools/draw_host_pictures.py

Writes resources/qrxweb/pictures/*.png. The resource script
resources/qrxweb/qrxweb_frames.rsrc names them.
"""
import os
import struct
import zlib

OUT = os.path.join("resources", "qrxweb", "pictures")
BLACK, RED, GREEN, GREY = (0, 0, 0), (200, 0, 0), (0, 140, 0), (128, 128, 128)
BLUE, WHITE, BROWN, NAVY = (0, 0, 200), (255, 255, 255), (150, 100, 40), (0, 0, 128)
ORANGE, PURPLE, TEAL = (230, 120, 0), (120, 0, 160), (0, 130, 130)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c + (255,)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0)) * 2 + 1
        for i in range(n + 1):
            t = i / n
            self.dot(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t), c)

    def rect(self, x0, y0, x1, y1, outline, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if x in (x0, x1) or y in (y0, y1):
                    self.dot(x, y, outline)
                elif fill:
                    self.dot(x, y, fill)

    def disc(self, cx, cy, r, c, fill=False):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if (fill and d <= r) or abs(d - r) < 0.6:
                    self.dot(x, y, c)

    def paste(self, other, ox):
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x][3]:
                    self.px[y][ox + x] = other.px[y][x]

    def png(self):
        raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon(kind, colour=BLACK):
    c = Canvas(16, 15)
    if kind == "save":
        c.rect(2, 2, 13, 13, NAVY, (200, 200, 255))
        c.rect(5, 2, 10, 6, NAVY, WHITE)
    elif kind == "print":
        c.rect(4, 1, 11, 6, BLACK, WHITE)
        c.rect(1, 6, 14, 11, BLACK, GREY)
        c.rect(4, 10, 11, 14, BLACK, WHITE)
    elif kind == "mail":
        c.rect(1, 3, 14, 12, BLACK, WHITE)
        c.line(1, 3, 7, 8, BLACK)
        c.line(14, 3, 8, 8, BLACK)
    elif kind == "up":
        c.line(7, 2, 2, 8, colour)
        c.line(8, 2, 13, 8, colour)
        c.line(7, 2, 7, 13, colour)
        c.line(8, 2, 8, 13, colour)
    elif kind == "down":
        c.line(7, 12, 2, 6, colour)
        c.line(8, 12, 13, 6, colour)
        c.line(7, 1, 7, 12, colour)
        c.line(8, 1, 8, 12, colour)
    elif kind == "page":
        c.rect(3, 1, 12, 13, BLACK, WHITE)
        c.line(5, 5, 10, 5, colour)
        c.line(5, 8, 10, 8, colour)
    elif kind == "full":
        c.rect(1, 1, 14, 13, BLACK, WHITE)
        c.rect(4, 4, 11, 10, colour)
    elif kind in ("zoomin", "zoomout"):
        c.disc(6, 6, 4, BLACK)
        c.line(9, 9, 13, 13, BROWN)
        c.line(4, 6, 8, 6, BLACK)
        if kind == "zoomin":
            c.line(6, 4, 6, 8, BLACK)
    elif kind == "field":
        c.rect(1, 4, 14, 10, RED, (255, 255, 160))
    elif kind == "date":
        c.rect(2, 2, 13, 13, BLACK, WHITE)
        c.rect(2, 2, 13, 5, RED, RED)
    elif kind == "menu":
        c.rect(2, 2, 13, 12, BLACK, (255, 240, 200))
        c.line(7, 6, 10, 9, BLACK)
        c.line(7, 9, 10, 6, BLACK)
    elif kind == "help":
        c.disc(7, 7, 6, BLUE)
        c.line(7, 9, 7, 10, BLUE)
        c.line(6, 4, 8, 4, BLUE)
        c.line(9, 5, 7, 7, BLUE)
    elif kind == "stamp":
        c.disc(7, 7, 6, RED)
        c.disc(7, 7, 3, RED)
    elif kind == "stamp_on":
        c.disc(7, 7, 6, RED, True)
        c.disc(7, 7, 3, WHITE)
    elif kind == "ack":
        c.disc(7, 7, 6, GREEN)
        c.line(4, 7, 7, 10, GREEN)
        c.line(7, 10, 11, 4, GREEN)
    elif kind == "boxin":
        c.rect(2, 6, 13, 13, BROWN, (240, 210, 160))
        c.line(7, 1, 7, 6, BLUE)
        c.line(5, 4, 7, 6, BLUE)
        c.line(9, 4, 7, 6, BLUE)
    elif kind == "boxprog":
        c.rect(2, 6, 13, 13, BROWN, (240, 210, 160))
        c.line(7, 1, 7, 6, GREEN)
        c.line(5, 3, 7, 1, GREEN)
        c.line(9, 3, 7, 1, GREEN)
    elif kind == "entry":
        c.rect(1, 1, 14, 13, BLACK, WHITE)
        for y in (4, 7, 10):
            c.line(3, y, 12, y, colour)
    elif kind == "db":
        c.disc(7, 3, 2, TEAL)
        c.rect(2, 3, 13, 12, TEAL, (200, 240, 240))
    elif kind == "settings":
        c.disc(7, 7, 5, GREY)
        c.disc(7, 7, 2, GREY, True)
    elif kind == "update":
        c.rect(1, 2, 14, 12, GREEN, (210, 255, 210))
        c.line(7, 4, 7, 10, GREEN)
        c.line(4, 7, 7, 4, GREEN)
        c.line(10, 7, 7, 4, GREEN)
    elif kind == "blank":
        pass
    elif kind in ("cut", "copy", "paste"):
        if kind == "cut":
            c.disc(4, 11, 2, BLACK)
            c.disc(11, 11, 2, BLACK)
            c.line(5, 9, 10, 1, BLACK)
            c.line(10, 9, 5, 1, BLACK)
        elif kind == "copy":
            c.rect(1, 1, 9, 10, BLACK, WHITE)
            c.rect(6, 4, 14, 13, BLACK, WHITE)
        else:
            c.rect(2, 2, 12, 13, BROWN, (240, 210, 160))
            c.rect(6, 5, 14, 13, BLACK, WHITE)
    elif kind == "select":
        c.line(3, 1, 3, 12, BLACK)
        c.line(3, 1, 11, 9, BLACK)
        c.line(3, 12, 6, 9, BLACK)
        c.line(6, 9, 11, 9, BLACK)
    elif kind == "scale":
        c.rect(1, 1, 8, 8, BLACK)
        c.rect(4, 4, 14, 13, BLUE)
    elif kind == "line":
        c.line(2, 12, 13, 2, BLACK)
    elif kind == "rect":
        c.rect(2, 3, 13, 11, BLACK)
    elif kind == "circle":
        c.disc(7, 7, 5, BLACK)
    elif kind == "text":
        c.line(3, 2, 12, 2, BLACK)
        c.line(7, 2, 7, 12, BLACK)
        c.line(8, 2, 8, 12, BLACK)
    elif kind in ("setline", "setfill", "settext", "setfield", "setgfield", "setstamp"):
        c.rect(1, 1, 14, 13, GREY, WHITE)
        inner = {"setline": ("line", BLUE), "setfill": ("fill", ORANGE), "settext": ("text", PURPLE),
                 "setfield": ("field", RED), "setgfield": ("gfield", TEAL), "setstamp": ("stamp", RED)}[kind]
        if inner[0] == "line":
            c.line(3, 10, 12, 4, inner[1])
        elif inner[0] == "fill":
            c.rect(4, 4, 11, 10, inner[1], inner[1])
        elif inner[0] == "text":
            c.line(4, 4, 11, 4, inner[1])
            c.line(7, 4, 7, 11, inner[1])
        elif inner[0] == "field":
            c.rect(3, 5, 12, 9, inner[1])
        elif inner[0] == "gfield":
            c.disc(7, 7, 3, inner[1])
        else:
            c.disc(7, 7, 4, inner[1])
    return c


BAR4 = ["save", "print", "mail", "up", "page", "down", "page", "full", "zoomin", "zoomout", "field", "date",
        "menu", "update", "help", "stamp", "ack", "boxin", "boxprog", "entry", "db", "settings"] + ["blank"] * 8
BAR128 = BAR4[:21] + ["blank"] * 8
BAR133 = ["cut", "copy", "paste", "select", "scale", "line", "rect", "circle", "text",
          "setline", "setfill", "settext", "setfield", "setgfield", "setstamp"]
PICTURES = [(141, "stamp"), (142, "stamp_on"), (143, "boxin"), (144, "boxprog"), (145, "ack"),
            (153, "blank"), (155, "update"), (165, "settings"), (166, "page")]


def strip(kinds, name):
    s = Canvas(16 * len(kinds), 15)
    for i, k in enumerate(kinds):
        s.paste(icon(k), 16 * i)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(s.png())


def main():
    os.makedirs(OUT, exist_ok=True)
    strip(BAR4, "toolbar4.png")
    strip(BAR128, "toolbar128.png")
    strip(BAR133, "toolbar133.png")
    for pid, kind in PICTURES:
        with open(os.path.join(OUT, "picture%d.png" % pid), "wb") as f:
            f.write(icon(kind).png())


if __name__ == "__main__":
    main()
