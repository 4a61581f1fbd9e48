#!/usr/bin/env python3
"""Draws the editor's mouse cursors and the picture strips of its image lists.

Writes resources/cursors/<id>.png (32 x 32, with the hot spot in the PNG text
"HotSpot" as "x,y") and resources/bitmaps/<name>.png. Standard library only;
run it again after changing a picture and commit the PNG files with it.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TRANSPARENT = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
KEY = (192, 192, 192, 255)  # the transparent colour of masked image lists


class Picture:
    def __init__(self, width, height, fill=TRANSPARENT):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def rect(self, left, top, right, bottom, colour):
        """Fills [left, right) x [top, bottom)."""
        for y in range(top, bottom):
            for x in range(left, right):
                self.set(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        for x in range(left, right):
            self.set(x, top, colour)
            self.set(x, bottom - 1, colour)
        for y in range(top, bottom):
            self.set(left, y, colour)
            self.set(right - 1, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        """Both end points included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, points, colour):
        """Fills the pixels whose centres lie inside the polygon."""
        n = len(points)
        for y in range(self.height):
            cy = y + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(self.width):
                    if a <= x + 0.5 < b:
                        self.set(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def outline(self, colour=WHITE):
        """Gives every opaque shape a one-pixel border, so a cursor shows on any background."""
        inked = [(x, y) for y in range(self.height) for x in range(self.width) if self.get(x, y)[3] != 0]
        ink = set(inked)
        for x, y in inked:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    p = (x + dx, y + dy)
                    if p not in ink and 0 <= p[0] < self.width and 0 <= p[1] < self.height:
                        self.set(p[0], p[1], colour)

    def paste(self, other, left, top):
        for y in range(other.height):
            for x in range(other.width):
                self.set(left + x, top + y, other.get(x, y))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, picture, mode="rgba", text=None):
    """mode: "rgba", "rgb" or "mono" (black and white, one bit a pixel)."""
    rows = []
    for y in range(picture.height):
        line = picture.pixels[y]
        if mode == "rgba":
            rows.append(b"\0" + b"".join(bytes(p) for p in line))
        elif mode == "rgb":
            rows.append(b"\0" + b"".join(bytes(p[:3]) for p in line))
        else:
            bits = bytearray((picture.width + 7) // 8)
            for x, p in enumerate(line):
                if p[0] > 127:
                    bits[x // 8] |= 0x80 >> (x % 8)
            rows.append(b"\0" + bytes(bits))
    colour_type, depth = {"rgba": (6, 8), "rgb": (2, 8), "mono": (0, 1)}[mode]
    header = struct.pack(">IIBBBBB", picture.width, picture.height, depth, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if text:
        for key, value in text.items():
            data += chunk(b"tEXt", key.encode("latin-1") + b"\0" + value.encode("latin-1"))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ----- Cursors -----------------------------------------------------------------

def arrow(p, left=0, top=0):
    p.polygon([(left, top), (left, top + 16), (left + 4, top + 12.5), (left + 7, top + 19),
               (left + 9.5, top + 18), (left + 6.5, top + 11.5), (left + 11.5, top + 11.5)], BLACK)


def crosshair(p):
    p.line(7, 0, 7, 14, BLACK)
    p.line(0, 7, 14, 7, BLACK)


def make_cursor(draw, hot):
    p = Picture(32, 32)
    draw(p)
    p.outline()
    return p, hot


def create_cursor(mark):
    def draw(p):
        crosshair(p)
        mark(p)
    return make_cursor(draw, (7, 7))


def mark_anchor(p):
    p.frame(15, 15, 26, 26, BLACK)
    p.line(20, 15, 20, 25, BLACK)
    p.line(15, 20, 25, 20, BLACK)


def mark_identifier(p):
    p.line(18, 15, 17, 26, BLACK)
    p.line(23, 15, 22, 26, BLACK)
    p.line(15, 18, 26, 18, BLACK)
    p.line(15, 23, 26, 23, BLACK)


def mark_checkmark(p):
    p.frame(15, 15, 26, 26, BLACK)
    p.line(17, 20, 19, 23, BLACK)
    p.line(19, 23, 24, 17, BLACK)


def mark_checkmark_group(p):
    p.frame(15, 14, 22, 21, BLACK)
    p.frame(15, 23, 22, 30, BLACK)
    p.line(24, 17, 29, 17, BLACK)
    p.line(24, 26, 29, 26, BLACK)


def mark_entry_field(p):
    p.frame(14, 16, 30, 25, BLACK)
    p.line(17, 22, 26, 22, BLACK)


def mark_group(p):
    for x in range(14, 30, 2):
        p.set(x, 15, BLACK)
        p.set(x, 28, BLACK)
    for y in range(15, 29, 2):
        p.set(14, y, BLACK)
        p.set(29, y, BLACK)


def mark_picture(p):
    p.frame(14, 15, 30, 27, BLACK)
    p.polygon([(15, 26), (20, 19), (24, 24), (26, 22), (29, 26)], BLACK)
    p.disc(25.5, 18.5, 1.6, BLACK)


def mark_separator(p):
    p.rect(14, 20, 30, 22, BLACK)


def mark_table(p):
    p.frame(14, 15, 30, 28, BLACK)
    p.line(19, 15, 19, 27, BLACK)
    p.line(24, 15, 24, 27, BLACK)
    p.line(14, 19, 29, 19, BLACK)
    p.line(14, 23, 29, 23, BLACK)


def mark_text(p):
    p.polygon([(15, 28), (21, 14), (23, 14), (29, 28), (27, 28), (22, 17), (17, 28)], BLACK)
    p.line(18, 23, 25, 23, BLACK)


def mark_delete(p):
    p.line(16, 16, 27, 27, BLACK)
    p.line(17, 16, 28, 27, BLACK)
    p.line(27, 16, 16, 27, BLACK)
    p.line(28, 16, 17, 27, BLACK)


def double_arrow(p, horizontal):
    """A two-headed arrow through the centre (15, 15)."""
    def s(x, y):
        return (x, y) if horizontal else (y, x)
    p.polygon([s(4, 15.5), s(9, 10.5), s(9, 14), s(22, 14), s(22, 10.5), s(27, 15.5), s(22, 20.5), s(22, 17),
               s(9, 17), s(9, 20.5)], BLACK)


def diagonal_arrow(p, falling):
    q = Picture(32, 32)
    double_arrow(q, True)
    # A quarter-turned copy of the horizontal arrow, sheared onto the diagonal.
    for y in range(32):
        for x in range(32):
            u, v = x - 15.5, y - 15.5
            sx, sy = (u + v) * 0.7071, (v - u) * 0.7071
            if not falling:
                sx, sy = (u - v) * 0.7071, (u + v) * 0.7071
            qx, qy = int(round(sx + 15.5)), int(round(sy + 15.5))
            if 0 <= qx < 32 and 0 <= qy < 32 and q.get(qx, qy)[3]:
                p.set(x, y, BLACK)


def split_arrows(p):
    p.rect(4, 14, 28, 16, BLACK)
    p.polygon([(15.5, 3), (20.5, 8), (17, 8), (17, 12), (14, 12), (14, 8), (10.5, 8)], BLACK)
    p.polygon([(15.5, 28), (20.5, 23), (17, 23), (17, 19), (14, 19), (14, 23), (10.5, 23)], BLACK)


def ibeam(p):
    p.line(12, 4, 14, 4, BLACK)
    p.line(17, 4, 19, 4, BLACK)
    p.line(15, 5, 15, 25, BLACK)
    p.line(16, 5, 16, 25, BLACK)
    p.line(12, 26, 14, 26, BLACK)
    p.line(17, 26, 19, 26, BLACK)


def hand(p):
    p.rect(10, 4, 13, 16, BLACK)
    p.rect(13, 10, 24, 16, BLACK)
    p.rect(8, 14, 24, 24, BLACK)
    p.rect(10, 24, 22, 27, BLACK)
    # The folded fingers, and the knuckles of the palm.
    for x in (16, 19, 22):
        p.line(x, 10, x, 15, WHITE)


def four_arrows(p):
    double_arrow(p, True)
    double_arrow(p, False)


def arrow_with(mark):
    def draw(p):
        arrow(p)
        mark(p)
    return draw


def mark_plus(p):
    p.rect(19, 21, 30, 23, BLACK)
    p.rect(24, 16, 26, 28, BLACK)


def mark_copy(p):
    p.frame(17, 17, 26, 26, BLACK)
    p.frame(20, 20, 29, 29, BLACK)
    p.rect(21, 21, 28, 28, WHITE)


def mark_question(p):
    p.line(20, 18, 22, 16, BLACK)
    p.line(22, 16, 25, 16, BLACK)
    p.line(25, 16, 27, 18, BLACK)
    p.line(27, 18, 27, 20, BLACK)
    p.line(27, 20, 24, 23, BLACK)
    p.line(24, 23, 24, 25, BLACK)
    p.rect(23, 27, 26, 29, BLACK)


def mark_link(p):
    p.frame(17, 19, 24, 25, BLACK)
    p.frame(22, 22, 29, 28, BLACK)


CURSORS = {
    1619: create_cursor(mark_anchor),
    1620: create_cursor(mark_identifier),
    1621: create_cursor(mark_checkmark),
    1622: create_cursor(mark_checkmark_group),
    1618: create_cursor(mark_entry_field),
    1623: create_cursor(mark_group),
    1624: create_cursor(mark_picture),
    1625: create_cursor(mark_separator),
    1626: create_cursor(mark_table),
    1627: create_cursor(mark_text),
    109: create_cursor(lambda p: None),
    1523: make_cursor(split_arrows, (15, 15)),
    111: make_cursor(lambda p: double_arrow(p, True), (15, 15)),
    110: make_cursor(lambda p: double_arrow(p, False), (15, 15)),
    113: make_cursor(lambda p: diagonal_arrow(p, True), (15, 15)),
    112: make_cursor(lambda p: diagonal_arrow(p, False), (15, 15)),
    1180: create_cursor(mark_delete),
    1486: make_cursor(ibeam, (15, 15)),
    108: make_cursor(arrow, (0, 0)),
    1628: make_cursor(hand, (11, 4)),
    114: make_cursor(four_arrows, (15, 15)),
    1529: make_cursor(arrow_with(mark_plus), (0, 0)),
    1599: make_cursor(arrow_with(mark_copy), (0, 0)),
    1600: make_cursor(arrow_with(mark_link), (0, 0)),
    1586: make_cursor(arrow_with(mark_question), (0, 0)),
}


# ----- Image list strips -------------------------------------------------------

def strip(cells, size, background):
    p = Picture(size * len(cells), size, background)
    for i, draw in enumerate(cells):
        cell = Picture(size, size, background)
        draw(cell)
        p.paste(cell, i * size, 0)
    return p


def nav_arrow(pointing_left, body, edge):
    def draw(p):
        p.disc(12, 12, 10.5, edge)
        p.disc(12, 12, 9.5, body)
        if pointing_left:
            p.polygon([(6, 12), (12, 6), (12, 10), (17.5, 10), (17.5, 14), (12, 14), (12, 18)], WHITE)
        else:
            p.polygon([(18, 12), (12, 6), (12, 10), (6.5, 10), (6.5, 14), (12, 14), (12, 18)], WHITE)
    return draw


def soften(p):
    """Half-transparent pixels round the disc's edge, for the picture with alpha."""
    for y in range(p.height):
        for x in range(p.width):
            d = ((x + 0.5 - 12) ** 2 + (y + 0.5 - 12) ** 2) ** 0.5
            r, g, b, a = p.get(x, y)
            if a and 10.0 < d <= 10.5:
                p.set(x, y, (r, g, b, 128))


BLUE = (38, 104, 184, 255)
DARK_BLUE = (20, 60, 120, 255)
GREY = (150, 150, 150, 255)
DARK_GREY = (110, 110, 110, 255)


def barcode_linear(p):
    x = 2
    for w in [1, 2, 1, 1, 2, 1, 1, 2, 1]:
        p.rect(x, 3, x + w, 13, BLACK)
        x += w + 1


def barcode_matrix(p):
    cells = ["1010101", "1100111", "1011001", "1110011", "1001101", "1101011", "1111111"]
    for y, row in enumerate(cells):
        for x, c in enumerate(row):
            if c == "1":
                p.rect(1 + 2 * x, 1 + 2 * y, 3 + 2 * x, 3 + 2 * y, BLACK)


def barcode_stacked(p):
    for top in (2, 6, 10):
        x = 2
        for w in [1, 1, 2, 1, 2, 1, 1, 1]:
            p.rect(x, top, x + w, top + 3, BLACK)
            x += w + 1


def anchor_cross(p):
    p.frame(3, 3, 13, 13, BLACK)
    p.line(8, 1, 8, 14, BLACK)
    p.line(1, 8, 14, 8, BLACK)


def anchor_corner(p):
    p.rect(2, 2, 12, 4, BLACK)
    p.rect(2, 2, 4, 12, BLACK)


def idpos_top(p):
    p.frame(2, 1, 14, 15, DARK_GREY)
    p.rect(4, 3, 12, 6, BLACK)


def idpos_bottom(p):
    p.frame(2, 1, 14, 15, DARK_GREY)
    p.rect(4, 10, 12, 13, BLACK)


RULE_COLOURS = [(200, 40, 40, 255), (40, 130, 40, 255), (40, 80, 190, 255), (190, 120, 20, 255),
                (120, 60, 160, 255), (20, 140, 150, 255), (90, 90, 90, 255), (170, 40, 120, 255)]


def rule_icon(i):
    colour = RULE_COLOURS[i]

    def draw(p):
        p.rect(2, 2, 14, 14, colour)
        p.frame(2, 2, 14, 14, BLACK)
        # Marks: a pattern, a list, a span, a date span, ... told apart by their strokes.
        for k in range(i % 4 + 1):
            p.rect(4, 4 + 2 * k, 12 - 2 * (i // 4) * (k % 2), 5 + 2 * k, WHITE)
    return draw


def custom_colours(p):
    p.rect(2, 2, 8, 8, (220, 60, 60, 255))
    p.rect(8, 2, 14, 8, (60, 170, 60, 255))
    p.rect(2, 8, 8, 14, (60, 90, 220, 255))
    p.rect(8, 8, 14, 14, (240, 200, 40, 255))
    p.frame(2, 2, 14, 14, BLACK)


def main():
    for number, (picture, hot) in CURSORS.items():
        write_png(os.path.join(HERE, "cursors", "%d.png" % number), picture, "rgba", {"HotSpot": "%d,%d" % hot})

    bitmaps = os.path.join(HERE, "bitmaps")
    nav32 = strip([nav_arrow(True, BLUE, DARK_BLUE), nav_arrow(False, BLUE, DARK_BLUE)], 24, TRANSPARENT)
    for x0 in (0, 24):
        cell = Picture(24, 24)
        for y in range(24):
            for x in range(24):
                cell.set(x, y, nav32.get(x0 + x, y))
        soften(cell)
        nav32.paste(cell, x0, 0)
    write_png(os.path.join(bitmaps, "IDB_NAVIGATIONBAR_32BIT.png"), nav32, "rgba")
    nav16 = strip([nav_arrow(True, BLUE, DARK_BLUE), nav_arrow(False, BLUE, DARK_BLUE)], 24, KEY)
    write_png(os.path.join(bitmaps, "IDB_NAVIGATIONBAR_16COLOR.png"), nav16, "rgb")
    navgrey = strip([nav_arrow(True, GREY, DARK_GREY), nav_arrow(False, GREY, DARK_GREY)], 24, KEY)
    write_png(os.path.join(bitmaps, "IDB_NAVIGATIONBAR_DISABLE.png"), navgrey, "rgb")
    mask = Picture(48, 24, WHITE)
    for y in range(24):
        for x in range(48):
            if nav16.get(x, y) != KEY:
                mask.set(x, y, BLACK)
    write_png(os.path.join(bitmaps, "IDB_NAVIGATIONBAR_MASK.png"), mask, "mono")
    write_png(os.path.join(bitmaps, "IDB_COMBOBOX_BARCODE.png"), strip([barcode_linear, barcode_matrix, barcode_stacked], 16, KEY), "rgb")
    write_png(os.path.join(bitmaps, "IDB_COMBOBOX_ANCORTYPE.png"), strip([anchor_cross, anchor_corner], 16, KEY), "rgb")
    write_png(os.path.join(bitmaps, "IDB_COMBOBOX_IDPOS.png"), strip([idpos_top, idpos_bottom], 16, KEY), "rgb")
    write_png(os.path.join(bitmaps, "IDB_TB16_RULE_TYPES_COLOR32.png"), strip([rule_icon(i) for i in range(8)], 16, KEY), "rgb")
    write_png(os.path.join(bitmaps, "1644.png"), strip([custom_colours], 16, KEY), "rgb")
    for name, draw in CHECKMARK_GROUP_TYPES.items():
        write_png(os.path.join(bitmaps, name + ".png"), checkmark_group_type(draw), "rgba")
    write_png(os.path.join(bitmaps, "1632.png"), strip([shape_circle], 16, KEY), "rgb")
    write_png(os.path.join(bitmaps, "1633.png"), strip([shape_square], 16, KEY), "rgb")
    write_png(os.path.join(bitmaps, "117.png"), splash_picture(), "rgb")
    write_png(os.path.join(bitmaps, "142.png"), ruler_digits(), "rgb")


# The ruler's digits, 4 x 7 pixels each, one string per row.
DIGIT_ROWS = {
    "0": [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "1": ["..#.", ".##.", "..#.", "..#.", "..#.", "..#.", ".###"],
    "2": [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"],
    "3": [".##.", "#..#", "...#", ".##.", "...#", "#..#", ".##."],
    "4": ["...#", "..##", ".#.#", "#..#", "####", "...#", "...#"],
    "5": ["####", "#...", "###.", "...#", "...#", "#..#", ".##."],
    "6": [".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."],
    "7": ["####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."],
    "8": [".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."],
    "9": [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."],
}


def ruler_digits():
    """The ruler's digit strip (bitmap 142): the glyphs 0 to 9 side by side on
    white; the bottom row marks the glyphs' columns in white between runs of
    the red of its first pixel, which separate them."""
    red = (255, 0, 0, 255)
    width, height = 4, 7
    p = Picture(1 + 10 * (width + 1), height + 1, WHITE)
    p.set(0, height, red)
    for d in range(10):
        left = 1 + d * (width + 1)
        for y, row in enumerate(DIGIT_ROWS[str(d)]):
            for x, c in enumerate(row):
                if c == "#":
                    p.set(left + x, y, BLACK)
        p.set(left + width, height, red)
    return p


def splash_picture():
    """The start-up picture (bitmap 117): a form sheet with its anchors, fields
    and a checkmark on the product's blue."""
    navy = (24, 52, 96, 255)
    paper = (250, 250, 246, 255)
    ink = (40, 40, 40, 255)
    field = (150, 170, 200, 255)
    p = Picture(360, 220, navy)
    for y in range(20, 200):
        for x in range(120, 240):
            p.set(x, y, paper)
    for ax, ay in ((124, 24), (228, 24), (124, 188), (228, 188), (124, 120)):
        for y in range(ay, ay + 8):
            for x in range(ax, ax + 8):
                p.set(x, y, ink)
    for y in range(40, 46):
        for x in range(150, 210):
            p.set(x, y, ink)
    for row in range(4):
        top = 62 + row * 26
        for x in range(140, 220):
            p.set(x, top, field)
            p.set(x, top + 14, field)
        for cell in range(141, 221, 10):
            for y in range(top, top + 15):
                p.set(cell - 1, y, field)
    for y in range(170, 180):
        for x in range(140, 150):
            if x in (140, 149) or y in (170, 179) or x - 140 == y - 170 or x - 140 == 179 - y:
                p.set(x, y, ink)
    return p


# ----- The checkmark-group wizard's type pictures (all 64 x 48) and shapes -----

CW_WIDTH, CW_HEIGHT = 64, 48
CW_PAPER = (255, 255, 255, 255)
CW_EDGE = (160, 160, 160, 255)
CW_LINE = (200, 200, 200, 255)
CW_QUESTION = BLUE
CW_ANSWER = (120, 120, 120, 255)


def cw_box(p, x, y):
    p.frame(x, y, x + 5, y + 5, (40, 40, 40, 255))


def cw_bar(p, x, y, length, colour):
    p.rect(x, y, x + length, y + 2, colour)


def cw_answer(p, x, y, side):
    """A checkmark whose box stands on the side (Left, Right, Top, Bottom) of its text, in a 13 x 9 cell at (x, y)."""
    if side == "R":
        cw_bar(p, x, y + 3, 6, CW_ANSWER)
        cw_box(p, x + 8, y + 2)
    elif side == "L":
        cw_box(p, x, y + 2)
        cw_bar(p, x + 7, y + 3, 6, CW_ANSWER)
    elif side == "B":
        cw_bar(p, x + 3, y, 7, CW_ANSWER)
        cw_box(p, x + 4, y + 3)
    else:
        cw_box(p, x + 4, y)
        cw_bar(p, x + 3, y + 7, 7, CW_ANSWER)


def cw_matrix(questions_left):
    def draw(p):
        # A header row and a label column around a grid of boxes: the questions
        # (blue) head the rows or the columns.
        rows, cols = 4, 4
        head = CW_QUESTION if not questions_left else CW_ANSWER
        side = CW_ANSWER if not questions_left else CW_QUESTION
        for c in range(cols):
            cw_bar(p, 22 + c * 10, 8, 7, head)
        for r in range(rows):
            cw_bar(p, 6, 17 + r * 7, 12, side)
            for c in range(cols):
                cw_box(p, 23 + c * 10, 15 + r * 7)
        for r in range(rows + 1):
            p.line(4, 13 + r * 7, 60, 13 + r * 7, CW_LINE)
    return draw


def cw_table(questions_left, side):
    def draw(p):
        if questions_left:
            for r in range(3):
                top = 7 + r * 12
                cw_bar(p, 5, top + 4, 10, CW_QUESTION)
                for c in range(3):
                    cw_answer(p, 18 + c * 14, top, side)
                p.line(4, top + 10, 60, top + 10, CW_LINE)
        else:
            for c in range(3):
                left = 5 + c * 19
                cw_bar(p, left + 2, 6, 12, CW_QUESTION)
                for r in range(3):
                    cw_answer(p, left + 2, 12 + r * 11, side)
                p.line(left + 17, 5, left + 17, 44, CW_LINE)
    return draw


def cw_list(side):
    def draw(p):
        for q in range(2):
            top = 4 + q * 21
            cw_bar(p, 5, top, 20, CW_QUESTION)
            for r in range(2):
                for c in range(2):
                    cw_answer(p, 8 + c * 24, top + 4 + r * 8, side)
    return draw


CHECKMARK_GROUP_TYPES = {
    "IDB_CW_MATRIX_QL": cw_matrix(True),
    "IDB_CW_MATRIX_QT": cw_matrix(False),
    "IDB_CW_TABLE_QL_OR": cw_table(True, "R"),
    "IDB_CW_TABLE_QL_OL": cw_table(True, "L"),
    "IDB_CW_TABLE_QL_OT": cw_table(True, "T"),
    "IDB_CW_TABLE_QL_OB": cw_table(True, "B"),
    "IDB_CW_TABLE_QT_OR": cw_table(False, "R"),
    "IDB_CW_TABLE_QT_OL": cw_table(False, "L"),
    "IDB_CW_TABLE_QT_OT": cw_table(False, "T"),
    "IDB_CW_TABLE_QT_OB": cw_table(False, "B"),
    "IDB_CW_LIST_DC_OR": cw_list("R"),
    "IDB_CW_LIST_DC_OL": cw_list("L"),
    "IDB_CW_LIST_DC_OT": cw_list("T"),
    "IDB_CW_LIST_DC_OB": cw_list("B"),
}


def checkmark_group_type(draw):
    """A sheet of paper with a soft edge, the layout drawn on it."""
    p = Picture(CW_WIDTH, CW_HEIGHT)
    p.rect(1, 1, CW_WIDTH - 1, CW_HEIGHT - 1, CW_PAPER)
    p.frame(1, 1, CW_WIDTH - 1, CW_HEIGHT - 1, CW_EDGE)
    for x, y in ((1, 1), (CW_WIDTH - 2, 1), (1, CW_HEIGHT - 2), (CW_WIDTH - 2, CW_HEIGHT - 2)):
        p.set(x, y, (160, 160, 160, 110))
    draw(p)
    return p


def shape_square(p):
    p.rect(3, 3, 13, 13, WHITE)
    p.frame(3, 3, 13, 13, BLACK)
    p.frame(4, 4, 12, 12, (120, 120, 120, 255))


def shape_circle(p):
    p.disc(8, 8, 5.5, BLACK)
    p.disc(8, 8, 4.5, WHITE)


if __name__ == "__main__":
    main()
