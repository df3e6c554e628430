#!/usr/bin/env python3
"""Checks that a screenshot is darkened at its corners, as the final compose's
vignetting does.

    check_vignette_png.py FILE.png

The mean brightness of each bottom corner patch (a twentieth of each side)
must be below 40 % of the mean brightness of the middle of the picture (the
central half of each side), and the middle must not be dark itself. Only
the bottom corners are compared: in the demo the floor reaches them, while
the top corners hold the overlay's panels and the dark sky.
Exits 0 on success, 1 with a reason otherwise.
"""
import sys

from PIL import Image


def mean_brightness(image, box):
    region = image.crop(box).convert("L")
    pixels = list(region.getdata())
    return sum(pixels) / max(len(pixels), 1)


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    width, height = image.size
    pw, ph = max(width // 20, 1), max(height // 20, 1)
    middle = mean_brightness(image, (width // 4, height // 4, width * 3 // 4, height * 3 // 4))
    if middle < 20:
        print(f"check_vignette_png: the middle of the picture is dark ({middle:.1f})")
        return 1
    corners = {
        "bottom-left": (0, height - ph, pw, height),
        "bottom-right": (width - pw, height - ph, width, height),
    }
    for name, box in corners.items():
        corner = mean_brightness(image, box)
        if corner >= 0.4 * middle:
            print(f"check_vignette_png: the {name} corner ({corner:.1f}) is not darkened "
                  f"against the middle ({middle:.1f})")
            return 1
    print(f"check_vignette_png: the corners are darkened against the middle ({middle:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
