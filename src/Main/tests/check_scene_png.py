#!/usr/bin/env python3
"""Checks that a screenshot of the demo shows its scene, not a cleared screen.

    check_scene_png.py FILE.png [PERCENT]

The top-left pixel is taken as the clear colour. The picture passes when at
least PERCENT % (1 by default) of it differs clearly from that colour and at least three distinct
colours (the demo's meshes each have their own) cover 0.2% of it or more.
Colours are compared at three bits per channel: textured, lit surfaces
shade smoothly and rarely repeat one exact colour over many pixels.
Exits 0 on success, 1 with a reason otherwise.
"""
import sys
from collections import Counter

from PIL import Image


def far(a, b):
    return max(abs(x - y) for x, y in zip(a[:3], b[:3])) > 30


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    pixels = list(image.getdata())
    clear = pixels[0]
    shown = [p for p in pixels if far(p, clear)]
    total = len(pixels)
    percent = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    if len(shown) * 100 < total * percent:
        print(f"check_scene_png: only {len(shown)} of {total} pixels differ from the clear colour {clear}")
        return 1
    counts = Counter(tuple(channel >> 5 for channel in p) for p in shown)
    colours = [c for c, n in counts.items() if n * 500 >= total]
    if len(colours) < 3:
        print(f"check_scene_png: {len(colours)} colours cover the picture besides the clear colour: {colours}")
        return 1
    print(f"check_scene_png: {len(shown)} of {total} pixels show the scene in {len(colours)} colours")
    return 0


if __name__ == "__main__":
    sys.exit(main())
