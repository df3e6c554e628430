#!/usr/bin/env python3
"""Runs glyph_atlas and compares the PNG it writes with a golden one, pixel
for pixel, reading both with Pillow (an independent PNG reader).

    check_atlas.py GOLDEN.png OUT.png GLYPH_ATLAS ARGS...
    check_atlas.py --write-golden GOLDEN.png OUT.png GLYPH_ATLAS ARGS...

The second form is the one way to regenerate the golden picture after a
deliberate change."""
import os
import subprocess
import sys

from PIL import Image


def main(argv):
    write = argv[1:2] == ["--write-golden"]
    if write:
        argv = argv[1:]
    golden, out, program, args = argv[1], argv[2], argv[3], argv[4:]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    run = subprocess.run([program] + args + [out], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        print("glyph_atlas failed (%d):\n%s" % (run.returncode, run.stderr))
        return 1
    got = Image.open(out)
    if got.mode != "RGBA":
        print("%s is %s, not RGBA" % (out, got.mode))
        return 1
    if write:
        got.save(golden)
        return 0
    want = Image.open(golden).convert("RGBA")
    if got.size != want.size:
        print("atlas is %s, golden %s" % (got.size, want.size))
        return 1
    differ = sum(1 for a, b in zip(got.getdata(), want.getdata()) if a != b)
    if differ:
        print("%d pixels differ from %s" % (differ, golden))
        return 1
    # A blank atlas would match a blank golden: the line must have left ink.
    if not any(p[3] for p in got.getdata()):
        print("the atlas holds no glyph")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
