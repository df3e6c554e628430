"""Checks the built-in font image with Pillow, a reader that is not ours:
8,266 bytes, a palette image of 128 x 128 using exactly five colours, the
colour samples in the first three pixels and a marker pair in every cell."""
import os
import sys

from PIL import Image

path = sys.argv[1]
if os.path.getsize(path) != 8266:
    sys.exit("size %d, not 8266" % os.path.getsize(path))
image = Image.open(path)
if image.mode != "P" or image.size != (128, 128):
    sys.exit("mode %s size %s" % (image.mode, image.size))
colours = image.getcolors()
if len(colours) != 5:
    sys.exit("%d colours" % len(colours))
pixels = image.load()
upper_left, lower_right, background = pixels[0, 0], pixels[1, 0], pixels[2, 0]
if len({upper_left, lower_right, background}) != 3:
    sys.exit("the three colour samples are not distinct")
for row in range(16):
    for column in range(16):
        x, y = 8 * column, 8 * row
        if pixels[x, y] != upper_left or pixels[x + 7, y + 7] != lower_right:
            sys.exit("cell %d has no marker pair" % (16 * row + column))
