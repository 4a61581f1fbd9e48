#!/usr/bin/env python3
"""Draws the image strip of the document-model tree: resources/bitmaps/1580.png.

Seventeen 16 x 16 images on the light grey key colour of masked image lists:
1 text field, 2 date field, 3 decimal field, 4 checkmark, 5 group, 6 table,
16 the document model; the others stay empty. Uses the drawing helpers of
draw-gdi-pictures.py; run it again after changing a picture and commit the PNG.
"""
import os
import runpy

HERE = os.path.dirname(os.path.abspath(__file__))
# The helpers of draw-gdi-pictures.py (its main() does not run here).
GDI = runpy.run_path(os.path.join(HERE, "draw-gdi-pictures.py"))

KEY = GDI["KEY"]
BLACK = GDI["BLACK"]
WHITE = GDI["WHITE"]
BLUE = (40, 80, 170, 255)
GREEN = (40, 130, 60, 255)
ORANGE = (200, 120, 30, 255)


def field_box(p, left, colour):
    p.rect(left + 1, 4, left + 15, 12, WHITE)
    p.frame(left + 1, 4, left + 15, 12, colour)


def text_field(p, left):
    field_box(p, left, BLUE)
    p.line(left + 4, 6, left + 4, 9, BLACK)
    p.line(left + 6, 8, left + 11, 8, BLACK)


def date_field(p, left):
    p.rect(left + 2, 2, left + 14, 14, WHITE)
    p.frame(left + 2, 2, left + 14, 14, GREEN)
    p.rect(left + 2, 2, left + 14, 5, GREEN)
    for y in (7, 10):
        for x in (4, 7, 10):
            p.rect(left + x, y, left + x + 2, y + 2, BLACK)


def decimal_field(p, left):
    field_box(p, left, ORANGE)
    for x in (4, 9):
        p.line(left + x + 1, 5, left + x, 10, BLACK)
        p.line(left + x + 3, 5, left + x + 2, 10, BLACK)
    p.line(left + 3, 7, left + 12, 7, BLACK)


def checkmark(p, left):
    p.rect(left + 3, 3, left + 13, 13, WHITE)
    p.frame(left + 3, 3, left + 13, 13, BLACK)
    p.line(left + 5, 8, left + 7, 10, BLACK)
    p.line(left + 7, 10, left + 11, 5, BLACK)


def group(p, left):
    p.rect(left + 1, 3, left + 7, 6, ORANGE)
    p.rect(left + 1, 5, left + 15, 14, (240, 200, 90, 255))
    p.frame(left + 1, 5, left + 15, 14, ORANGE)


def table(p, left):
    p.rect(left + 1, 2, left + 15, 14, WHITE)
    p.frame(left + 1, 2, left + 15, 14, BLUE)
    p.rect(left + 1, 2, left + 15, 5, BLUE)
    p.line(left + 1, 8, left + 14, 8, BLUE)
    p.line(left + 1, 11, left + 14, 11, BLUE)
    p.line(left + 6, 2, left + 6, 13, BLUE)
    p.line(left + 10, 2, left + 10, 13, BLUE)


def document(p, left):
    p.polygon([(left + 3, 1), (left + 10, 1), (left + 13, 4), (left + 13, 15), (left + 3, 15)], WHITE)
    p.frame(left + 3, 1, left + 14, 16, BLACK)
    for y in (5, 8, 11):
        p.line(left + 5, y, left + 11, y, BLUE)


def main():
    strip = GDI["Picture"](17 * 16, 16, KEY)
    for index, draw in ((1, text_field), (2, date_field), (3, decimal_field), (4, checkmark), (5, group),
                        (6, table), (16, document)):
        draw(strip, index * 16)
    GDI["write_png"](os.path.join(HERE, "bitmaps", "1580.png"), strip, "rgb")


if __name__ == "__main__":
    main()
