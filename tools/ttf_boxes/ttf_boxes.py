#!/usr/bin/python3
"""Compiles a list of rectangle glyphs (content/engine/gui/boxes.glyphs.txt)
into a TrueType font whose metrics are exact, for the GUI's TrueType tests.

    ttf_boxes.py GLYPHS.txt OUT.ttf

Each line of the source is "code advance xMin yMin xMax yMax" (code in
hexadecimal, the rest in font units, 1000 to the em); "-" for the four box
values gives a glyph without a contour. Lines starting with "#" are comments.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def read_glyphs(path):
    glyphs = []
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 6:
                sys.exit(f"{path}:{number}: expected 6 fields, found {len(fields)}")
            code = int(fields[0], 16)
            advance = int(fields[1])
            box = None if fields[2] == "-" else tuple(int(v) for v in fields[2:6])
            glyphs.append((code, advance, box))
    return glyphs


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: ttf_boxes.py GLYPHS.txt OUT.ttf")
    glyphs = read_glyphs(sys.argv[1])
    order = [".notdef"] + [f"u{code:04X}" for code, _, _ in glyphs]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({code: f"u{code:04X}" for code, _, _ in glyphs})
    outlines = {}
    metrics = {}
    empty = TTGlyphPen(None)
    outlines[".notdef"] = empty.glyph()
    metrics[".notdef"] = (500, 0)
    for code, advance, box in glyphs:
        pen = TTGlyphPen(None)
        left = 0
        if box is not None:
            x0, y0, x1, y1 = box
            pen.moveTo((x0, y0))
            pen.lineTo((x0, y1))
            pen.lineTo((x1, y1))
            pen.lineTo((x1, y0))
            pen.closePath()
            left = x0
        outlines[f"u{code:04X}"] = pen.glyph()
        metrics[f"u{code:04X}"] = (advance, left)
    builder.setupGlyf(outlines)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "VELD2 Boxes", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    builder.save(sys.argv[2])


if __name__ == "__main__":
    main()
