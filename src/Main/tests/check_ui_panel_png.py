#!/usr/bin/env python3
"""Checks that a screenshot shows the overlay movie's panel in its top left.

    check_ui_panel_png.py FILE.png

The movie draws, at its own pixel size from the screen's corner: a 240 x 96
dark-blue panel three quarters opaque at (8, 8) with a 1-pixel white outline,
the crate picture at (20, 40), a bar at (64, 48), 16 pixels high, red at
its left end turning towards yellow, the white title "VELD2" at (64, 14) and
under them the white counter field at (64, 70). Exits 0 on success, 1 with a reason
otherwise.
"""
import sys

from PIL import Image


def fail(reason):
    print(f"check_ui_panel_png: {reason}")
    return 1


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    px = image.getpixel
    outline = [px((x, 8)) for x in range(20, 240)] + [px((8, y)) for y in range(20, 96)]
    if sum(1 for p in outline if min(p) >= 200) * 10 < len(outline) * 9:
        return fail("no white outline along the panel's top and left edges")
    inside = [px((x, y)) for x in range(130, 240, 7) for y in range(20, 96, 7)]
    if sum(1 for p in inside if p[2] > p[0] + 20 and p[2] > 40) * 10 < len(inside) * 9:
        return fail("the panel's inside is not blue")
    crate = [px((x, y)) for x in range(22, 50, 3) for y in range(42, 70, 3)]
    if sum(1 for p in crate if p[0] > p[2] + 30) * 10 < len(crate) * 7:
        return fail("no crate picture at the panel's left")
    left = px((66, 56))
    if not (left[0] >= 200 and left[1] <= 100 and left[2] <= 80):
        return fail(f"the bar does not start red: {left}")
    greens = [px((x, 56))[1] for x in range(66, 96, 4)]
    if any(b < a for a, b in zip(greens, greens[1:])) or greens[-1] - greens[0] < 20:
        return fail(f"the bar does not turn towards yellow: greens {greens}")
    def white_in(x0, x1, y0, y1):
        return sum(1 for x in range(x0, x1) for y in range(y0, y1) if min(px((x, y))) >= 200)

    if white_in(64, 130, 16, 38) < 40:
        return fail("no white title above the bar")
    if white_in(64, 140, 70, 92) < 30:
        return fail("no white counter under the bar")
    print("check_ui_panel_png: the panel, the crate, the bar, the title and the counter are "
          "in the top left corner")
    return 0


if __name__ == "__main__":
    sys.exit(main())
