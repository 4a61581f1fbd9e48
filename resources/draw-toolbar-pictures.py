#!/usr/bin/env python3
"""Draws the toolbar buttons and writes the toolbar resources.

For every toolbar of the main frame this writes resources/toolbars/<id>.toolbar
(a line "BUTTON <command>" per button, "SEPARATOR" between groups) for the
small and the large variant, and resources/bitmaps/<id>.png: the strip of
button images side by side, 16 pixels square for the small variant and 24 for
the large one, one strip in colour and one in grey for disabled buttons. Light
grey (192, 192, 192) is the transparent colour. Each picture is drawn on a
16-unit grid and scaled, so both sizes show the same shapes.

Standard library only (the PNG writer and picture class of
draw-gdi-pictures.py); run it again after changing a picture and commit the
files it writes.
"""
import importlib.machinery
import math
import os
import types

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("gdi_pictures", os.path.join(HERE, "draw-gdi-pictures.py"))
gdi = types.ModuleType(_loader.name)
gdi.__file__ = _loader.path
_loader.exec_module(gdi)

KEY = (192, 192, 192, 255)
INK = (30, 30, 30, 255)
BLUE = (40, 90, 190, 255)
RED = (200, 40, 40, 255)
GREEN = (40, 140, 60, 255)
PAPER = (255, 255, 255, 255)
YELLOW = (230, 190, 50, 255)
GREY = (120, 120, 120, 255)


class Canvas:
    """A picture of size s drawn in 16-unit coordinates."""

    def __init__(self, size):
        self.size = size
        self.k = size / 16.0
        self.p = gdi.Picture(size, size, KEY)

    def c(self, v):
        return int(round(v * self.k))

    def rect(self, l, t, r, b, colour):
        self.p.rect(self.c(l), self.c(t), max(self.c(l) + 1, self.c(r)), max(self.c(t) + 1, self.c(b)), colour)

    def frame(self, l, t, r, b, colour):
        self.p.frame(self.c(l), self.c(t), max(self.c(l) + 2, self.c(r)), max(self.c(t) + 2, self.c(b)), colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        for w in range(max(1, int(round(width * self.k)))):
            if abs(x1 - x0) >= abs(y1 - y0):
                self.p.line(self.c(x0), self.c(y0) + w, self.c(x1), self.c(y1) + w, colour)
            else:
                self.p.line(self.c(x0) + w, self.c(y0), self.c(x1) + w, self.c(y1), colour)

    def poly(self, points, colour):
        self.p.polygon([(x * self.k, y * self.k) for x, y in points], colour)

    def disc(self, x, y, r, colour):
        self.p.disc(self.c(x), self.c(y), max(1, self.c(r)), colour)


# ----- Pictures by command --------------------------------------------------------

def page(c, l=3, t=1, r=13, b=15):
    c.rect(l, t, r, b, PAPER)
    c.frame(l, t, r, b, INK)


def new_form(c):
    page(c)
    c.poly([(9, 1), (13, 5), (9, 5)], KEY)
    c.line(9, 1, 13, 5, INK)


def open_form(c):
    c.rect(1, 5, 15, 14, YELLOW)
    c.frame(1, 5, 15, 14, INK)
    c.rect(1, 3, 7, 5, YELLOW)
    c.frame(1, 3, 7, 6, INK)


def save_form(c):
    c.rect(2, 2, 14, 14, BLUE)
    c.rect(4, 2, 12, 7, PAPER)
    c.rect(5, 10, 11, 14, GREY)
    c.frame(2, 2, 14, 14, INK)


def print_form(c):
    c.rect(4, 1, 12, 6, PAPER)
    c.frame(4, 1, 12, 6, INK)
    c.rect(1, 6, 15, 12, GREY)
    c.frame(1, 6, 15, 12, INK)
    c.rect(4, 10, 12, 15, PAPER)
    c.frame(4, 10, 12, 15, INK)


def preview(c):
    page(c, 1, 1, 11, 15)
    c.disc(10, 9, 3, PAPER)
    c.frame(7, 6, 13, 12, BLUE)
    c.line(12, 11, 15, 14, BLUE, 2)


def close_preview(c):
    page(c, 1, 1, 11, 15)
    c.line(8, 8, 15, 15, RED, 2)
    c.line(15, 8, 8, 15, RED, 2)


def cut(c):
    c.line(4, 1, 10, 11, INK)
    c.line(12, 1, 6, 11, INK)
    c.frame(2, 10, 7, 15, INK)
    c.frame(9, 10, 14, 15, INK)


def copy(c):
    page(c, 1, 1, 9, 11)
    page(c, 6, 5, 14, 15)


def paste(c):
    c.rect(2, 3, 12, 15, YELLOW)
    c.frame(2, 3, 12, 15, INK)
    c.rect(5, 1, 9, 4, GREY)
    page(c, 7, 7, 15, 15)


def undo(c):
    c.line(4, 6, 11, 6, BLUE, 2)
    c.line(11, 6, 13, 9, BLUE, 2)
    c.line(13, 9, 10, 13, BLUE, 2)
    c.poly([(1, 6.5), (5, 3), (5, 10)], BLUE)


def redo(c):
    c.line(5, 6, 12, 6, BLUE, 2)
    c.line(5, 6, 3, 9, BLUE, 2)
    c.line(3, 9, 6, 13, BLUE, 2)
    c.poly([(15, 6.5), (11, 3), (11, 10)], BLUE)


def zoom_box(c):
    c.frame(1, 4, 15, 12, INK)


def zoom(c, plus):
    c.disc(6, 6, 5, PAPER)
    c.frame(1, 1, 12, 12, INK)
    c.line(10, 10, 15, 15, INK, 2)
    c.line(3, 6, 10, 6, BLUE, 2)
    if plus:
        c.line(6, 3, 6, 10, BLUE, 2)


def align(c, side):
    if side in ("left", "right", "hcentre"):
        x = {"left": 2, "right": 13, "hcentre": 7.5}[side]
        c.line(x, 1, x, 15, RED)
        for top, width in ((3, 10), (9, 6)):
            l = {"left": 3, "right": 13 - width, "hcentre": 8 - width / 2}[side]
            c.rect(l, top, l + width, top + 4, BLUE)
    else:
        y = {"top": 2, "bottom": 13, "vcentre": 7.5}[side]
        c.line(1, y, 15, y, RED)
        for left, height in ((3, 10), (9, 6)):
            t = {"top": 3, "bottom": 13 - height, "vcentre": 8 - height / 2}[side]
            c.rect(left, t, left + 4, t + height, BLUE)


def same_size(c, which):
    c.frame(2, 2, 14, 14, GREY)
    if which in ("width", "both"):
        c.line(2, 8, 14, 8, BLUE, 2)
    if which in ("height", "both"):
        c.line(8, 2, 8, 14, BLUE, 2)


def distribute(c, horizontal):
    for i in range(3):
        if horizontal:
            c.rect(1 + 5 * i, 4, 4 + 5 * i, 12, BLUE)
        else:
            c.rect(4, 1 + 5 * i, 12, 4 + 5 * i, BLUE)


def order(c, front):
    back, top = ((2, 2, 10, 10), (6, 6, 14, 14)) if front else ((6, 6, 14, 14), (2, 2, 10, 10))
    if front:
        c.rect(*back, GREY)
        c.rect(*top, BLUE)
    else:
        c.rect(*top, BLUE)
        c.rect(*back, GREY)
        c.frame(*back, INK)


def group(c, together):
    c.rect(2, 2, 8, 8, BLUE)
    c.rect(9, 9, 14, 14, BLUE)
    if together:
        c.frame(1, 1, 15, 15, INK)
    else:
        c.frame(1, 1, 9, 9, GREY)
        c.frame(8, 8, 15, 15, GREY)


def letter_b(c):
    c.rect(4, 2, 7, 14, INK)
    c.rect(4, 2, 10, 4, INK)
    c.rect(4, 7, 11, 9, INK)
    c.rect(4, 12, 11, 14, INK)
    c.rect(10, 3, 12, 7, INK)
    c.rect(11, 8, 13, 13, INK)


def letter_i(c):
    c.poly([(7, 2), (12, 2), (11, 4), (10, 4), (8, 12), (9, 12), (8, 14), (3, 14), (4, 12), (5, 12), (7, 4), (6, 4)], INK)


def letter_u(c):
    c.rect(4, 2, 6, 11, INK)
    c.rect(10, 2, 12, 11, INK)
    c.rect(4, 10, 12, 12, INK)
    c.rect(3, 14, 13, 15, INK)


def font_box(c):
    c.frame(1, 4, 15, 12, INK)
    c.line(4, 10, 6, 6, INK)
    c.line(6, 6, 8, 10, INK)


def select_tool(c):
    c.poly([(4, 1), (4, 13), (7, 10), (9, 15), (11, 14), (9, 9), (13, 9)], INK)


def static_text(c):
    c.rect(3, 2, 13, 5, INK)
    c.rect(6.5, 2, 9.5, 14, INK)


def checkmark(c):
    c.rect(2, 2, 14, 14, PAPER)
    c.frame(2, 2, 14, 14, INK)
    c.line(4, 8, 7, 11, GREEN, 2)
    c.line(7, 11, 12, 4, GREEN, 2)


def checkmark_group(c):
    for top in (1, 9):
        c.rect(1, top, 7, top + 6, PAPER)
        c.frame(1, top, 7, top + 6, INK)
        c.rect(9, top + 2, 15, top + 4, GREY)
    c.line(2, 4, 4, 6, GREEN)
    c.line(4, 6, 6, 2, GREEN)


def entry_field(c, mark=None):
    c.rect(1, 5, 15, 12, PAPER)
    c.frame(1, 5, 15, 12, INK)
    for x in (4.5, 8, 11.5):
        c.line(x, 9, x, 12, INK)
    if mark == "date":
        c.rect(2, 1, 9, 4, RED)
    elif mark == "decimal":
        c.disc(8, 14, 1, RED)


def barcode(c):
    for x, w in ((2, 1), (4, 2), (7, 1), (9, 1), (11, 2), (14, 1)):
        c.rect(x, 2, x + w, 14, INK)


def identifier(c):
    c.frame(1, 3, 15, 13, INK)
    c.rect(3, 6, 6, 10, BLUE)
    c.rect(8, 6, 13, 7, INK)
    c.rect(8, 9, 13, 10, INK)


def anchor(c):
    c.rect(4, 4, 12, 12, INK)
    c.rect(6, 6, 10, 10, PAPER)


def frame_tool(c):
    c.frame(2, 2, 14, 14, INK)
    c.frame(3, 3, 13, 13, INK)


def group_box(c):
    c.frame(1, 4, 15, 15, INK)
    c.rect(3, 2, 10, 6, KEY)
    c.rect(4, 3, 9, 5, BLUE)


def picture(c):
    c.rect(1, 2, 15, 14, PAPER)
    c.frame(1, 2, 15, 14, INK)
    c.poly([(2, 13), (6, 7), (9, 11), (11, 9), (14, 13)], GREEN)
    c.disc(11, 5, 1.5, YELLOW)


def separator(c):
    c.line(1, 8, 15, 8, INK, 2)


def table(c):
    c.rect(1, 2, 15, 14, PAPER)
    c.frame(1, 2, 15, 14, INK)
    c.line(1, 6, 15, 6, INK)
    c.line(1, 10, 15, 10, INK)
    c.line(6, 2, 6, 14, INK)
    c.line(11, 2, 11, 14, INK)


def table_separator(c, kind):
    c.frame(1, 2, 15, 14, GREY)
    if kind == "row":
        c.line(1, 8, 15, 8, BLUE, 2)
    elif kind == "column":
        c.line(8, 2, 8, 14, BLUE, 2)
    else:
        c.line(8, 2, 8, 14, GREY)
        c.line(3, 4, 13, 12, RED, 2)
        c.line(13, 4, 3, 12, RED, 2)


def align_ruler(c, horizontal):
    if horizontal:
        c.line(1, 8, 15, 8, RED)
        c.poly([(1, 5), (4, 8), (1, 11)], RED)
    else:
        c.line(8, 1, 8, 15, RED)
        c.poly([(5, 1), (8, 4), (11, 1)], RED)


PICTURES = {
    40151: new_form, 40178: open_form, 40179: save_form, 40182: print_form, 40181: preview,
    40387: close_preview, 57635: cut, 57634: copy, 57637: paste, 57643: undo, 57644: redo,
    40060: zoom_box, 40027: lambda c: zoom(c, True), 40028: lambda c: zoom(c, False),
    40040: lambda c: align(c, "left"), 40041: lambda c: align(c, "right"),
    40042: lambda c: align(c, "hcentre"), 40043: lambda c: align(c, "top"),
    40044: lambda c: align(c, "bottom"), 40045: lambda c: align(c, "vcentre"),
    40046: lambda c: same_size(c, "width"), 40047: lambda c: same_size(c, "height"),
    40048: lambda c: same_size(c, "both"), 40420: lambda c: distribute(c, True),
    40421: lambda c: distribute(c, False), 40122: lambda c: order(c, True), 40123: lambda c: order(c, False),
    40118: lambda c: group(c, True), 40119: lambda c: group(c, False),
    40064: font_box, 40065: font_box, 40067: letter_b, 40068: letter_i, 40069: letter_u,
    40035: select_tool, 40030: static_text, 40033: checkmark, 40456: checkmark_group,
    40130: entry_field, 40172: lambda c: entry_field(c, "date"), 40173: lambda c: entry_field(c, "decimal"),
    40131: barcode, 40169: identifier, 40162: anchor, 40133: frame_tool, 40225: group_box,
    40134: picture, 40132: separator, 40135: table, 40136: lambda c: table_separator(c, "row"),
    40137: lambda c: table_separator(c, "column"), 40175: lambda c: table_separator(c, "delete"),
    40230: lambda c: align_ruler(c, True), 40231: lambda c: align_ruler(c, False),
}

# The toolbars: (small id, small bitmaps, large id, large bitmaps, buttons; 0 a separator).
TOOLBARS = [
    (102, (1565, 1566), 1547, (1574, 1575),
     [40151, 40178, 40179, 0, 40182, 40181, 0, 57635, 57634, 57637, 0, 57643, 57644, 0, 40060, 40027, 40028]),
    (146, (1558, 1559), 1543, (1567, 1568),
     [40040, 40041, 40042, 40043, 40044, 40045, 0, 40046, 40047, 40048, 0, 40420, 40421, 0, 40122, 40123, 0,
      40118, 40119]),
    (104, (1560, 1562), 1549, (1569, 1570), [40064, 40065, 0, 40067, 40068, 40069]),
    (105, (1576, 1577), 1551, (1578, 1579), [40387, 0, 40027, 40028, 0, 40182]),
    (103, (1563, 1564), 149, (1571, 1573),
     [40035, 0, 40030, 40033, 40456, 40130, 40172, 40173, 40131, 40169, 40162, 0, 40133, 40225, 40134, 40132,
      40135, 40136, 40137, 40175, 0, 40230, 40231]),
]


def corner(c, style):
    """A frame's top-left corner: plain, cut by an inner rectangle, rounded, or cut by an inner arc."""
    if style == 0:
        c.line(3, 3, 14, 3, INK)
        c.line(3, 3, 3, 14, INK)
    elif style == 1:
        c.line(7, 3, 14, 3, INK)
        c.line(3, 7, 3, 14, INK)
        c.line(7, 3, 7, 7, INK)
        c.line(3, 7, 7, 7, INK)
    else:
        for i in range(20):
            a = math.pi / 2 * i / 19
            x, y = 8 - 5 * math.cos(a), 8 - 5 * math.sin(a)
            if style == 3:
                x, y = 3 + 5 * math.cos(a), 3 + 5 * math.sin(a)
            c.p.set(c.c(x), c.c(y), INK)
        if style == 2:
            c.line(8, 3, 14, 3, INK)
            c.line(3, 8, 3, 14, INK)
        else:
            c.line(8, 3, 14, 3, INK)
            c.line(3, 8, 3, 14, INK)


PICTURES.update({40471: lambda c: corner(c, 0), 40472: lambda c: corner(c, 1), 40473: lambda c: corner(c, 2),
                 40474: lambda c: corner(c, 3)})

# Toolbars of dialogs, small only: (id, bitmap, buttons).
DIALOG_TOOLBARS = [
    (1629, 1631, [40471, 40472, 40473, 40474]),
]


def greyed(picture):
    out = gdi.Picture(picture.width, picture.height, KEY)
    for y in range(picture.height):
        for x in range(picture.width):
            r, g, b, a = picture.get(x, y)
            if (r, g, b, a) != KEY:
                level = 128 + (r * 30 + g * 59 + b * 11) // 400
                out.set(x, y, (level, level, level, 255))
    return out


def strip(commands, size):
    buttons = [c for c in commands if c != 0]
    normal = gdi.Picture(size * len(buttons), size, KEY)
    for i, command in enumerate(buttons):
        canvas = Canvas(size)
        PICTURES[command](canvas)
        normal.paste(canvas.p, i * size, 0)
    return normal, greyed(normal)


def write_toolbar(toolbar_id, commands):
    lines = ["# Written by draw-toolbar-pictures.py."]
    lines += ["SEPARATOR" if c == 0 else "BUTTON %d" % c for c in commands]
    with open(os.path.join(HERE, "toolbars", "%d.toolbar" % toolbar_id), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(os.path.join(HERE, "toolbars"), exist_ok=True)
    for small_id, small_bitmaps, large_id, large_bitmaps, commands in TOOLBARS:
        for toolbar_id, bitmaps, size in ((small_id, small_bitmaps, 16), (large_id, large_bitmaps, 24)):
            write_toolbar(toolbar_id, commands)
            normal, disabled = strip(commands, size)
            gdi.write_png(os.path.join(HERE, "bitmaps", "%d.png" % bitmaps[0]), normal, "rgb")
            gdi.write_png(os.path.join(HERE, "bitmaps", "%d.png" % bitmaps[1]), disabled, "rgb")
    for toolbar_id, bitmap, commands in DIALOG_TOOLBARS:
        write_toolbar(toolbar_id, commands)
        normal, _ = strip(commands, 16)
        gdi.write_png(os.path.join(HERE, "bitmaps", "%d.png" % bitmap), normal, "rgb")


if __name__ == "__main__":
    main()
