#!/usr/bin/env python3
"""Checks the fog-of-war picture the level demo writes.

    check_fog_png.py FILE.png

The picture is the fog's texture: the map's colour everywhere, the fog in its
alpha (0 where the map is hidden, up to 255 where it has cleared). The
camera flies over a part of the city only, so the picture passes when some
of it has cleared (alpha 128 or more over at least 1% of the pixels) and most
of it has not (alpha below 128 over at least half of them), with one map
colour under it all. Exits 0 on success, 1 with a reason otherwise.
"""
import sys

from PIL import Image


def main():
    image = Image.open(sys.argv[1])
    if image.mode != "RGBA":
        print(f"check_fog_png: mode {image.mode}, not RGBA")
        return 1
    pixels = list(image.getdata())
    total = len(pixels)
    cleared = sum(1 for p in pixels if p[3] >= 128)
    colours = {p[:3] for p in pixels}
    print(f"check_fog_png: {image.size[0]}x{image.size[1]}, {cleared} of {total} pixels cleared")
    if cleared * 100 < total:
        print("check_fog_png: too little of the map has cleared")
        return 1
    if cleared * 2 > total:
        print("check_fog_png: more than half of the map has cleared")
        return 1
    if len(colours) != 1:
        print(f"check_fog_png: {len(colours)} map colours, expected one")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
