#!/usr/bin/python3
"""Compares a picture with its golden within a tolerance, with Pillow.

    compare_png.py GOT.png GOLDEN.png

The sizes must match; no channel of any pixel may differ by more than 32,
and at most 0.5 % of the pixels by more than 8. Exits 0 when they match, 1
with the reason otherwise."""
import sys

from PIL import Image


def main():
    got = Image.open(sys.argv[1]).convert("RGBA")
    golden = Image.open(sys.argv[2]).convert("RGBA")
    if got.size != golden.size:
        print(f"compare_png: size {got.size}, golden {golden.size}")
        return 1
    worst = 0
    off = 0
    for a, b in zip(got.getdata(), golden.getdata()):
        d = max(abs(x - y) for x, y in zip(a, b))
        worst = max(worst, d)
        off += d > 8
    total = got.size[0] * got.size[1]
    if worst > 32 or off * 200 > total:
        print(f"compare_png: {off} of {total} pixels differ by more than 8, the most by {worst}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
