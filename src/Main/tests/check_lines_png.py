#!/usr/bin/env python3
"""Checks that a screenshot of the level demo shows the physics debug lines
over the boxes near the camera, or, with --none, that it shows none.

    check_lines_png.py FILE.png [--none]

The collision's lines are grey, one pixel wide, and the blocks are coloured:
a pixel counts as a line pixel over a box when it is grey (its channels
within 6 of each other, not the black sky) and the pixels two places to its
left and right, or above and below, are both coloured. A block's own edge
against the grey street is a step, not such a ridge. Only the lower half of
the picture is read, where the boxes nearest the camera stand, without the
HUD's start button and counter in its bottom left corner (the lowest fifth of
the left 40%, white text on green).

The picture passes when the line pixels over boxes make up at least 0.1% of
that half; with --none when they make up less than 0.02% of it.
Exits 0 on success, 1 with a reason otherwise.
"""
import sys

from PIL import Image


def is_colour(p):
    return max(p) - min(p) >= 25


def is_grey(p):
    return max(p) - min(p) <= 6 and max(p) >= 30


def main():
    none = len(sys.argv) > 2 and sys.argv[2] == "--none"
    image = Image.open(sys.argv[1]).convert("RGB")
    width, height = image.size
    pixels = image.load()
    over_boxes = 0
    for y in range(height // 2, height - 2):
        for x in range(2, width - 2):
            if y >= height * 4 // 5 and x < width * 2 // 5:
                continue
            if not is_grey(pixels[x, y]):
                continue
            across = is_colour(pixels[x - 2, y]) and is_colour(pixels[x + 2, y])
            along = is_colour(pixels[x, y - 2]) and is_colour(pixels[x, y + 2])
            if across or along:
                over_boxes += 1
    area = width * (height - height // 2)
    if none:
        if over_boxes * 5000 >= area:
            print(f"check_lines_png: {over_boxes} line pixels over boxes in the lower half ({area} pixels)")
            return 1
        print(f"check_lines_png: {over_boxes} line pixels over boxes in the lower half: no debug lines")
        return 0
    if over_boxes * 1000 < area:
        print(f"check_lines_png: only {over_boxes} line pixels over boxes in the lower half ({area} pixels)")
        return 1
    print(f"check_lines_png: {over_boxes} line pixels over boxes in the lower half")
    return 0


if __name__ == "__main__":
    sys.exit(main())
