#!/usr/bin/env python3
"""Checks that a screenshot is opaque: every pixel's alpha is 255.

    check_opaque_png.py FILE.png

The screen shows its colours opaque whatever alpha the last blend left in
the frame; a picture that keeps that alpha shows washed out in a viewer.
Exits 0 on success, 1 with a reason otherwise.
"""
import sys

from PIL import Image


def main():
    image = Image.open(sys.argv[1])
    if image.mode != "RGBA":
        print(f"check_opaque_png: the picture is {image.mode}, opaque by its kind")
        return 0
    alpha = image.getchannel("A")
    low, high = alpha.getextrema()
    if low != 255:
        seen = sum(1 for a in alpha.getdata() if a != 255)
        print(f"check_opaque_png: {seen} pixels are not opaque (alpha down to {low})")
        return 1
    print("check_opaque_png: every pixel is opaque")
    return 0


if __name__ == "__main__":
    sys.exit(main())
