#!/usr/bin/python3
"""Checks the game's font files in a bundle: each file of fonts.txt is there,
opens as a font, and maps every character of the given texts (the Arabic
font: the Arabic letters and the digits instead).

usage: check_fonts.py BUNDLE_DIR TEXT_SOURCE...
"""
import os
import sys

from fontTools.ttLib import TTFont

from subset_fonts import fonts

ARABIC_FILE = "PalatinoSansArabic-Regular.ttf"


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 1
    wanted = set()
    for path in argv[2:]:
        with open(path, encoding="utf-8") as source:
            for line in source:
                # Comments and identifiers are not drawn; the texts are.
                if line.startswith("#") or "=" not in line:
                    continue
                wanted.update(c for c in line.split("=", 1)[1].strip() if c >= " ")
    faults = []
    for name, _ in fonts():
        path = os.path.join(argv[1], name)
        if not os.path.exists(path):
            faults.append("%s is missing" % name)
            continue
        cmap = TTFont(path).getBestCmap() or {}
        need = set("0123456789\u0627\u0644\u0645") if name == ARABIC_FILE else wanted
        missing = sorted(c for c in need if ord(c) not in cmap)
        if missing:
            faults.append("%s lacks %s" % (name, "".join(missing)))
    for fault in faults:
        print("check_fonts.py: " + fault)
    if not faults:
        print("check_fonts.py: %d font files map the texts' %d characters"
              % (len(list(fonts())), len(wanted)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
