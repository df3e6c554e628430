#!/usr/bin/env python3
"""Checks that a screenshot shows the statistics strip along its bottom.

    check_overlay_png.py FILE.png

The strip is 40 pixels high and as wide as the screen, a dark grey drawn
three quarters opaque over the scene with the statistics written on it in
white: most pixels of its rows are one mid grey (channels within 24 of each
other, between 48 and 128), which the scene right above it mostly is not,
and at least 1% are the text's near-white. Exits 0 on success, 1 with a
reason otherwise.
"""
import sys

from PIL import Image


def grey(p):
    return max(p[:3]) - min(p[:3]) <= 24 and 48 <= max(p[:3]) <= 128


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    width, height = image.size
    strip = [image.getpixel((x, y)) for y in range(height - 40, height) for x in range(width)]
    greys = sum(1 for p in strip if grey(p))
    if greys * 100 < len(strip) * 80:
        print(f"check_overlay_png: only {greys} of {len(strip)} strip pixels are the strip's grey")
        return 1
    text = sum(1 for p in strip if min(p[:3]) >= 200)
    if text * 100 < len(strip):
        print(f"check_overlay_png: only {text} of {len(strip)} strip pixels are text")
        return 1
    above = [image.getpixel((x, y)) for y in range(height - 120, height - 40) for x in range(width)]
    if sum(1 for p in above if grey(p)) * 2 >= len(above):
        print("check_overlay_png: the rows above the strip are grey as well")
        return 1
    print(f"check_overlay_png: {greys} of {len(strip)} pixels of the bottom 40 rows show the strip")
    return 0


if __name__ == "__main__":
    sys.exit(main())
