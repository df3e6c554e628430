#!/usr/bin/env python3
"""Compares a screenshot with a golden picture within a tolerance.

Usage: check_golden_png.py SHOT GOLDEN [ALLOWED] [--region X0,Y0,X1,Y1]

Edges may rasterise a little differently from one GL to the next, so up to
ALLOWED pixels (default 1 % of the compared area) may stray by more than 8
in a channel. A region compares only that rectangle (the scene between the
menus' and overlays' movies, which change with the UI's own content). With VERTIX_WRITE_GOLDEN=1 in the environment the screenshot is
taken as the new golden picture instead, as the GL tests' goldens are.
"""
import os
import shutil
import sys

from PIL import Image, ImageChops


def main():
    args = sys.argv[1:]
    region = None
    if "--region" in args:
        at = args.index("--region")
        if at + 1 >= len(args):
            print(__doc__)
            return 2
        region = tuple(int(v) for v in args[at + 1].split(","))
        del args[at:at + 2]
    if len(args) not in (2, 3):
        print(__doc__)
        return 2
    shot_path, golden_path = args[0], args[1]
    if os.environ.get("VERTIX_WRITE_GOLDEN") == "1":
        shutil.copyfile(shot_path, golden_path)
        print(f"wrote {golden_path}")
        return 0
    shot = Image.open(shot_path).convert("RGB")
    golden = Image.open(golden_path).convert("RGB")
    if shot.size != golden.size:
        print(f"the screenshot is {shot.size}, the golden picture {golden.size}")
        return 1
    if region is not None:
        shot = shot.crop(region)
        golden = golden.crop(region)
    allowed = int(args[2]) if len(args) == 3 else shot.size[0] * shot.size[1] // 100
    diff = ImageChops.difference(shot, golden)
    differing = sum(1 for pixel in diff.getdata() if max(pixel) > 8)
    print(f"{differing} pixels unlike {os.path.basename(golden_path)} (at most {allowed})")
    return 0 if differing <= allowed else 1


if __name__ == "__main__":
    sys.exit(main())
