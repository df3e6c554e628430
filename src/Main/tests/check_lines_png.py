#!/usr/bin/env python3
"""Checks that a screenshot of the level demo shows the physics debug lines
over the boxes near the camera.

    check_lines_png.py FILE.png

The collision's lines are white; the boxes are coloured and the sky is black.
Below the UI panel (the top sixth, whose text is white too), a pixel counts
as a line pixel when all its channels are 235 or more, and as over a box
when a pixel four places to its left or right is neither black nor white.
The picture passes when the line pixels over boxes make up at least 0.2% of
the lower half of the picture, where the boxes nearest the camera stand.
Exits 0 on success, 1 with a reason otherwise.
"""
import sys

from PIL import Image


def is_line(p):
    return min(p[:3]) >= 235


def is_box(p):
    return max(p[:3]) > 40 and not is_line(p)


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    width, height = image.size
    pixels = image.load()
    over_boxes = 0
    for y in range(height // 2, height):
        for x in range(4, width - 4):
            if is_line(pixels[x, y]) and (is_box(pixels[x - 4, y]) or is_box(pixels[x + 4, y])):
                over_boxes += 1
    area = width * (height - height // 2)
    if over_boxes * 500 < area:
        print(f"check_lines_png: only {over_boxes} line pixels over boxes in the lower half ({area} pixels)")
        return 1
    print(f"check_lines_png: {over_boxes} line pixels over boxes in the lower half")
    return 0


if __name__ == "__main__":
    sys.exit(main())
