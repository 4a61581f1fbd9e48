#!/usr/bin/env python3
"""Draws the distribution wizard's header picture, resources/bitmaps/1481.png
(60 x 60: a sheet of paper leaving by an arrow), with the drawing helpers of
draw-gdi-pictures.py. Standard library only; commit the PNG with it."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("gdi", os.path.join(HERE, "draw-gdi-pictures.py"))
gdi = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gdi)


def header():
    paper = (236, 242, 250, 255)
    edge = (70, 90, 130, 255)
    line = (150, 170, 200, 255)
    arrow = (40, 140, 60, 255)
    p = gdi.Picture(60, 60, (255, 255, 255, 255))
    p.rect(8, 6, 38, 50, paper)
    p.frame(8, 6, 38, 50, edge)
    for top in range(14, 44, 6):
        p.rect(13, top, 33, top + 2, line)
    p.polygon([(30, 30), (44, 30), (44, 22), (57, 36), (44, 50), (44, 42), (30, 42)], arrow)
    return p


if __name__ == "__main__":
    gdi.write_png(os.path.join(HERE, "bitmaps", "1481.png"), header())
