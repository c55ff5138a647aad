#!/usr/bin/env python3
"""Draws the engine's tool bar pictures (16 x 15, transparent PNG) and the
resource script that names them. Run from the source tree's top folder:

    python3 tools/draw_toolbar_pictures.py

Writes resources/qrxwin/pictures/*.png and resources/qrxwin/qrxwin_dlg_pictures.rsrc.
"""
import math
import os
import struct
import zlib

W, H = 16, 15
OUT = os.path.join("resources", "qrxwin", "pictures")
SCRIPT = os.path.join("resources", "qrxwin", "qrxwin_dlg_pictures.rsrc")


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * W for _ in range(H)]

    def dot(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c + (255,)

    def line(self, x0, y0, x1, y1, c, thick=1):
        n = max(abs(x1 - x0), abs(y1 - y0)) * 2 + 1
        for i in range(n + 1):
            t = i / n
            x = round(x0 + (x1 - x0) * t)
            y = round(y0 + (y1 - y0) * t)
            for dx in range(thick):
                for dy in range(thick):
                    self.dot(x + dx, y + dy, c)

    def rect(self, x0, y0, x1, y1, outline, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.dot(x, y, outline)
                elif fill:
                    self.dot(x, y, fill)

    def ring(self, cx, cy, r, c):
        for a in range(0, 360, 10):
            self.dot(round(cx + r * math.cos(math.radians(a))), round(cy + r * math.sin(math.radians(a))), c)

    def pattern(self, x0, y0, rows, c):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == "#":
                    self.dot(x0 + i, y0 + j, c)

    def png(self):
        raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


BLACK, RED, GREEN, GREY = (0, 0, 0), (200, 0, 0), (0, 140, 0), (128, 128, 128)
BLUE, WHITE, BROWN, NAVY = (0, 0, 200), (255, 255, 255), (150, 100, 40), (0, 0, 128)


def close():
    c = Canvas()
    c.line(3, 2, 11, 10, RED, 2)
    c.line(11, 2, 3, 10, RED, 2)
    return c


def check(colour):
    c = Canvas()
    c.line(2, 7, 5, 10, colour, 2)
    c.line(5, 10, 12, 2, colour, 2)
    return c


def help_mark():
    c = Canvas()
    c.pattern(4, 1, [" #### ", "##  ##", "    ##", "   ## ", "  ##  ", "  ##  ", "      ", "  ##  ", "  ##  "], BLUE)
    return c


def wrap():
    c = Canvas()
    c.line(1, 3, 12, 3, NAVY)
    c.line(12, 3, 12, 9, NAVY)
    c.line(12, 9, 3, 9, NAVY)
    c.line(3, 9, 5, 7, NAVY)
    c.line(3, 9, 5, 11, NAVY)
    return c


def cut():
    c = Canvas()
    c.line(4, 1, 9, 9, BLACK)
    c.line(10, 1, 5, 9, BLACK)
    c.ring(4, 11, 2, NAVY)
    c.ring(10, 11, 2, NAVY)
    return c


def copy():
    c = Canvas()
    c.rect(1, 1, 8, 9, BLACK, WHITE)
    c.rect(6, 5, 13, 13, BLACK, WHITE)
    for y in (7, 9, 11):
        c.line(8, y, 11, y, NAVY)
    return c


def paste():
    c = Canvas()
    c.rect(1, 2, 10, 13, BLACK, BROWN)
    c.rect(4, 1, 7, 3, BLACK, GREY)
    c.rect(6, 6, 13, 13, BLACK, WHITE)
    for y in (8, 10):
        c.line(8, y, 11, y, NAVY)
    return c


def undo():
    c = Canvas()
    # An arc over the top from the right, ending in a head pointing down at the left.
    for a in range(180, 360 + 70, 5):
        c.dot(round(8 + 5 * math.cos(math.radians(a))), round(8 + 5 * math.sin(math.radians(a))), NAVY)
    c.line(3, 10, 1, 7, NAVY)
    c.line(3, 10, 5, 7, NAVY)
    return c


def folder():
    c = Canvas()
    c.rect(1, 4, 13, 12, BROWN, (240, 200, 90))
    c.line(1, 3, 5, 3, BROWN)
    return c


def link():
    c = Canvas()
    c.rect(0, 2, 4, 6, NAVY, WHITE)
    c.rect(10, 8, 14, 12, NAVY, WHITE)
    c.line(4, 4, 10, 10, RED)
    return c


def magnifier():
    c = Canvas()
    c.ring(6, 6, 4, NAVY)
    c.line(9, 9, 13, 13, NAVY, 2)
    return c


def delete_rows():
    c = Canvas()
    for y in (2, 6, 10):
        c.rect(1, y, 13, y + 2, GREY, WHITE)
    c.line(4, 3, 11, 11, RED, 2)
    c.line(11, 3, 4, 11, RED, 2)
    return c


def pencil():
    c = Canvas()
    c.rect(1, 1, 9, 13, GREY, WHITE)
    c.line(6, 12, 13, 5, BROWN, 2)
    c.dot(5, 13, BLACK)
    return c


def reload_arrows():
    c = Canvas()
    c.ring(7, 7, 5, GREEN)
    c.line(10, 1, 12, 3, GREEN, 2)
    c.line(12, 3, 9, 4, GREEN)
    return c


def server():
    c = Canvas()
    c.rect(2, 0, 12, 6, NAVY, (180, 200, 240))
    c.line(7, 7, 7, 12, GREEN, 2)
    c.line(4, 10, 7, 13, GREEN)
    c.line(11, 10, 8, 13, GREEN)
    return c


def insert_mode():
    c = Canvas()
    c.rect(1, 1, 13, 4, GREY, WHITE)
    c.rect(1, 10, 13, 13, GREY, WHITE)
    c.line(3, 7, 11, 7, GREEN, 2)
    c.line(7, 5, 7, 9, GREEN)
    return c


def overwrite_mode():
    c = Canvas()
    c.rect(1, 1, 13, 4, GREY, WHITE)
    c.rect(1, 6, 13, 9, RED, (250, 200, 200))
    c.rect(1, 11, 13, 14, GREY, WHITE)
    return c


PICTURES = [
    (3000, "close", close, "close the window"),
    (3010, "accept", lambda: check(GREEN), "accept"),
    (3020, "accept_off", lambda: check(GREY), "accept, not available"),
    (3070, "help", help_mark, "help"),
    (3110, "wrap", wrap, "word wrap"),
    (3160, "cut", cut, "cut"),
    (3170, "copy", copy, "copy"),
    (3180, "paste", paste, "paste"),
    (3190, "undo", undo, "undo"),
    (2180, "db_file", folder, "database window: change the CSV file"),
    (2210, "db_query", link, "database window: links to columns"),
    (2200, "db_search", magnifier, "database window: search"),
    (2170, "db_delete", delete_rows, "database window: delete records"),
    (3480, "db_edit", pencil, "database window: edit in another program"),
    (3510, "db_reload", reload_arrows, "database window: read again"),
    (3490, "db_server", server, "database window: the server's copy"),
    (3380, "db_insert", insert_mode, "database window: insert mode"),
    (3390, "db_overwrite", overwrite_mode, "database window: overwrite mode"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = [
        "# Tool bar pictures of the engine's windows (16 x 15), drawn by",
        "# tools/draw_toolbar_pictures.py.",
        "",
    ]
    for pid, name, draw, what in PICTURES:
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(draw().png())
        lines.append('bitmap %d "pictures/%s.png"   # %s' % (pid, name, what))
    with open(SCRIPT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
