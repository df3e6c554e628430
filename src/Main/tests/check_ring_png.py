#!/usr/bin/env python3
"""Checks the enemy fight's top-down picture of the hero's formation.

    check_ring_png.py FILE.png

The picture is 512 pixels a side, 3 world units a pixel, centred on the hero
(a green square). It shows the formation's three rings (radii 250, 400 and
600 units) with their 24 key points as white 5x5 squares, and the members
in four colours taken in turn: a filled square where each stands, a hollow
one on its destination and a line between them. The members stand on key
points and hide them, so the picture passes when at least half the key
points show, the hero stands in the middle, and each colour's marks lie
mostly between the inner ring and the outer one, where the key points are
(a member still walking in from its post draws part of its line outside).
Exits 0 on success, 1 with a reason otherwise.
"""
import math
import sys

from PIL import Image

SIDE = 512
UNITS_PER_PIXEL = 3.0
INNER, OUTER = 250.0, 600.0
MEMBERS = {(0xF0, 0x8C, 0x28): "first", (0x28, 0xC8, 0xF0): "second",
           (0xE0, 0x40, 0xC0): "third", (0xF0, 0xF0, 0x50): "fourth"}
# The share of a colour's pixels that must lie in the ring band.
IN_BAND = 0.75
HERO = (0x3C, 0xDC, 0x50)


def main():
    image = Image.open(sys.argv[1]).convert("RGBA")
    if image.size != (SIDE, SIDE):
        print(f"check_ring_png: {image.size[0]}x{image.size[1]}, not {SIDE}x{SIDE}")
        return 1
    pixels = image.load()
    where = {}
    for y in range(SIDE):
        for x in range(SIDE):
            where.setdefault(pixels[x, y][:3], []).append((x, y))
    white = len(where.get((255, 255, 255), []))
    print(f"check_ring_png: {white} key-point pixels")
    if white < 12 * 25:
        print("check_ring_png: fewer than 12 of the 24 key points show")
        return 1
    hero = where.get(HERO, [])
    if not hero or any(abs(x - SIDE // 2) > 6 or abs(y - SIDE // 2) > 6 for x, y in hero):
        print("check_ring_png: the hero is not in the middle of the picture")
        return 1
    centre = SIDE / 2
    for colour, name in MEMBERS.items():
        marks = where.get(colour, [])
        if len(marks) < 81:
            print(f"check_ring_png: the {name} enemy has {len(marks)} pixels, not its marks")
            return 1
        radii = [math.hypot(x - centre, y - centre) * UNITS_PER_PIXEL for x, y in marks]
        inside = sum(1 for r in radii if INNER - 40 <= r <= OUTER + 40) / len(radii)
        if min(radii) < INNER - 40 or inside < IN_BAND:
            print(f"check_ring_png: the {name} colour's marks reach from {min(radii):.0f} to "
                  f"{max(radii):.0f} units, {inside:.0%} of them on the rings")
            return 1
        print(f"check_ring_png: the {name} colour's marks lie {min(radii):.0f} to "
              f"{max(radii):.0f} units from the hero, {inside:.0%} on the rings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
