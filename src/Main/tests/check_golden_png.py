#!/usr/bin/env python3
"""Compares a screenshot with a golden picture within a tolerance.

Usage: check_golden_png.py SHOT GOLDEN [ALLOWED]

Edges may rasterise a little differently from one GL to the next, so up to
ALLOWED pixels (default 1 % of the picture) may stray by more than 8 in a
channel. With VERTIX_WRITE_GOLDEN=1 in the environment the screenshot is
taken as the new golden picture instead, as the GL tests' goldens are.
"""
import os
import shutil
import sys

from PIL import Image, ImageChops


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    shot_path, golden_path = sys.argv[1], sys.argv[2]
    if os.environ.get("VERTIX_WRITE_GOLDEN") == "1":
        shutil.copyfile(shot_path, golden_path)
        print(f"wrote {golden_path}")
        return 0
    shot = Image.open(shot_path).convert("RGB")
    golden = Image.open(golden_path).convert("RGB")
    if shot.size != golden.size:
        print(f"the screenshot is {shot.size}, the golden picture {golden.size}")
        return 1
    allowed = int(sys.argv[3]) if len(sys.argv) == 4 else shot.size[0] * shot.size[1] // 100
    diff = ImageChops.difference(shot, golden)
    differing = sum(1 for pixel in diff.getdata() if max(pixel) > 8)
    print(f"{differing} pixels unlike {os.path.basename(golden_path)} (at most {allowed})")
    return 0 if differing <= allowed else 1


if __name__ == "__main__":
    sys.exit(main())
