#!/usr/bin/env python3
"""Draws the button pictures of the item entry screen (16 x 15, transparent
PNG) and the resource script that names them. Run from the source tree's
top folder:

    python3 tools/draw_entry_pictures.py

Writes resources/qrxwin/pictures/entry_*.png and resources/qrxwin/entry_pictures.rsrc.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_toolbar_pictures import BLACK, BLUE, GREEN, GREY, NAVY, RED, WHITE, Canvas, close  # noqa: E402

OUT = os.path.join("resources", "qrxwin", "pictures")
SCRIPT = os.path.join("resources", "qrxwin", "entry_pictures.rsrc")
YELLOW = (230, 200, 0)


def select_text():
    c = Canvas()
    c.rect(1, 1, 10, 13, BLACK, WHITE)
    for y in (4, 7, 10):
        c.line(3, y, 8, y, NAVY)
    c.rect(2, 6, 9, 8, BLUE)
    c.line(12, 5, 12, 12, BLACK)
    c.line(10, 10, 12, 12, BLACK)
    c.line(14, 10, 12, 12, BLACK)
    return c


def database():
    c = Canvas()
    for y in (2, 12):
        c.line(3, y, 12, y, BLACK)
    c.line(2, 3, 2, 11, BLACK)
    c.line(13, 3, 13, 11, BLACK)
    c.rect(3, 3, 12, 11, GREEN, (120, 220, 120))
    c.line(3, 5, 12, 5, BLACK)
    c.pattern(6, 6, ["###", "#  #", "#  #", "###"], BLACK)
    return c


def calendar():
    c = Canvas()
    c.rect(1, 2, 14, 13, BLACK, WHITE)
    c.rect(1, 2, 14, 4, BLACK, RED)
    for y in (7, 10):
        for x in (3, 6, 9, 12):
            c.dot(x, y, NAVY)
    c.rect(8, 9, 10, 11, RED)
    return c


def rows(mark):
    c = Canvas()
    for y in (2, 6, 10):
        c.rect(1, y, 9, y + 3, GREY, WHITE)
    if mark == "+":
        c.line(12, 4, 12, 10, BLUE, 2)
        c.line(9, 7, 15, 7, BLUE, 2)
    else:
        c.line(10, 4, 14, 10, RED, 2)
        c.line(14, 4, 10, 10, RED, 2)
    return c


def arrow(up):
    c = Canvas()
    for i in range(6):
        y = 2 + i if up else 12 - i
        c.line(7 - i, y, 8 + i, y, BLUE)
    c.rect(5, 8 if up else 2, 10, 12 if up else 6, BLUE, BLUE)
    return c


PICTURES = [
    (2000, "entry_close", close, "close the entry screen"),
    (2420, "entry_select", select_text, "choose from the choices"),
    (2400, "entry_database", database, "take from the external database"),
    (2990, "entry_date", calendar, "choose a date"),
    (2100, "entry_row_insert", lambda: rows("+"), "insert a row"),
    (2080, "entry_row_delete", lambda: rows("x"), "delete a row"),
    (5060, "entry_row_up", lambda: arrow(True), "move the row up"),
    (5050, "entry_row_down", lambda: arrow(False), "move the row down"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = [
        "# Button pictures of the item entry screen (16 x 15), drawn by",
        "# tools/draw_entry_pictures.py.",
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
