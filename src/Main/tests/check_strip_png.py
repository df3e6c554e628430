#!/usr/bin/env python3
"""Checks a strip of frames the program wrote side by side (--strip-png).

    check_strip_png.py FILE.png COUNT

The strip holds COUNT frames of equal width at half size. For the hero's
finishing move filmed by the camera animation, every frame shows the hero
(its red figure) and the camera moves between frames: each pair of
neighbouring frames differs in at least a tenth of its pixels. A camera that
never played (the player camera holding still on a standing hero) gives
nearly equal frames and fails. Exits 0 on success, 1 with a reason otherwise.
"""
import sys

from PIL import Image

HERO_PIXELS = 300
MOVED_SHARE = 0.10


def is_hero(rgb):
    # In the street's shade the hero's red falls to about 100 (the finisher's
    # first frame); no other red of the level runs is this saturated.
    r, g, b = rgb
    return r > 90 and g < 60 and b < 60


def main():
    count = int(sys.argv[2])
    image = Image.open(sys.argv[1]).convert("RGB")
    width, height = image.size
    if count < 2 or width % count != 0 or height < 2:
        print(f"check_strip_png: {width}x{height} does not hold {count} frames side by side")
        return 1
    side = width // count
    pixels = image.load()
    for k in range(count):
        hero = sum(1 for y in range(height) for x in range(k * side, (k + 1) * side)
                   if is_hero(pixels[x, y]))
        print(f"check_strip_png: frame {k + 1} shows {hero} hero pixels")
        if hero < HERO_PIXELS:
            print(f"check_strip_png: frame {k + 1} does not show the hero")
            return 1
    for k in range(count - 1):
        moved = sum(1 for y in range(height) for x in range(side)
                    if max(abs(a - b) for a, b in zip(pixels[k * side + x, y],
                                                       pixels[(k + 1) * side + x, y])) > 40)
        share = moved / (side * height)
        print(f"check_strip_png: frames {k + 1} and {k + 2} differ in {share:.0%} of the pixels")
        if share < MOVED_SHARE:
            print(f"check_strip_png: the camera did not move from frame {k + 1} to {k + 2}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
