#!/usr/bin/env python3
"""Draws the page view's tool cursors (32 x 32 XPM, black on a white rim)
and the resource script that names them with their hot spots. Run from the
source tree's top folder:

    python3 tools/draw_cursor_pictures.py

Writes resources/qrxwin/pictures/cursor_*.xpm and resources/qrxwin/viewer_cursors.rsrc.
"""
import math
import os

N = 32
OUT = os.path.join("resources", "qrxwin", "pictures")
SCRIPT = os.path.join("resources", "qrxwin", "viewer_cursors.rsrc")
HOT = (7, 7)  # the cross of the drawing tools


class Canvas:
    def __init__(self):
        self.px = [["."] * N for _ in range(N)]

    def dot(self, x, y, c="k"):
        if 0 <= x < N and 0 <= y < N:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c="k"):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def rect(self, l, t, r, b, c="k"):
        self.line(l, t, r, t, c)
        self.line(r, t, r, b, c)
        self.line(r, b, l, b, c)
        self.line(l, b, l, t, c)

    def ellipse(self, cx, cy, rx, ry, c="k"):
        for i in range(360):
            a = math.radians(i)
            self.dot(round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a)), c)

    def cross(self):
        x, y = HOT
        self.line(x - 7, y, x + 7, y)
        self.line(x, y - 7, x, y + 7)

    def rim(self):
        # A white edge around every drawn pixel keeps the cursor visible on black.
        drawn = [(x, y) for y in range(N) for x in range(N) if self.px[y][x] not in (".", "w")]
        for x, y in drawn:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if 0 <= x + dx < N and 0 <= y + dy < N and self.px[y + dy][x + dx] == ".":
                        self.px[y + dy][x + dx] = "w"

    def xpm(self, name):
        lines = ['/* XPM */', 'static const char* %s[] = {' % name, '"%d %d 4 1",' % (N, N),
                 '". c None",', '"k c #000000",', '"w c #ffffff",', '"r c #d02020",']
        lines[2] = '"%d %d 4 1",' % (N, N)
        rows = ['"%s"' % "".join(r) for r in self.px]
        return "\n".join(lines + [",\n".join(rows), "};", ""])


def zoom(c):
    c.ellipse(10, 10, 7, 7)
    c.line(15, 15, 22, 22)
    c.line(16, 15, 23, 22)
    c.line(7, 10, 13, 10)
    c.line(10, 7, 10, 13)
    return (10, 10)


def tool(shape):
    def draw(c):
        c.cross()
        shape(c)
        return HOT
    return draw


CURSORS = [
    (851, "cursor_zoom", zoom, "zoom tool"),
    (852, "cursor_line", tool(lambda c: c.line(14, 22, 24, 12)), "line tool"),
    (853, "cursor_rect", tool(lambda c: c.rect(13, 13, 24, 21)), "rectangle tool"),
    (854, "cursor_text", tool(lambda c: (c.line(16, 12, 16, 24), c.line(14, 12, 18, 12), c.line(14, 24, 18, 24))),
     "text frame tool"),
    (855, "cursor_ellipse", tool(lambda c: c.ellipse(19, 17, 6, 4)), "ellipse tool"),
    (5092, "cursor_seal", tool(lambda c: (c.ellipse(19, 19, 6, 6, "r"), c.ellipse(19, 19, 5, 5, "r"))), "seal"),
    (5093, "cursor_seal_confirm", tool(lambda c: (c.rect(13, 13, 25, 25, "r"), c.rect(14, 14, 24, 24, "r"))),
     "confirmation seal"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    script = ["# Cursors of the page view's tool modes, drawn by tools/draw_cursor_pictures.py.", ""]
    for number, name, draw, what in CURSORS:
        c = Canvas()
        hx, hy = draw(c)
        c.rim()
        with open(os.path.join(OUT, name + ".xpm"), "w") as f:
            f.write(c.xpm(name))
        script.append('cursor %d "pictures/%s.xpm" %d %d   # %s' % (number, name, hx, hy, what))
    with open(SCRIPT, "w") as f:
        f.write("\n".join(script) + "\n")


if __name__ == "__main__":
    main()
