#!/usr/bin/python3
"""Writes the game's font files from Debian's free fonts.

The game asks for its fonts by the file names of its font tables (the
movie's font name, then the language, then special names; see
src/Modules/ui/swf_host.cpp). None of those fonts is free, so each name is
made here from DejaVu (the Arabic one from Amiri; the list is fonts.txt
beside this file), cut down to the
characters the demo's texts use plus the printable ASCII and Latin-1
letters, so that the bundle stays small.

usage: subset_fonts.py OUT_DIR TEXT_SOURCE...

Each file is written beside its final name and renamed into place.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# The file names the game asks for and the free font each is made from.
FONT_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fonts.txt")


def fonts():
    with open(FONT_LIST, encoding="utf-8") as listed:
        for line in listed:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, source = line.split("|")
                yield name, source


# Always kept: printable ASCII, Latin-1's letters and signs, the basic
# Cyrillic and Arabic letters and the typographic marks translations use.
ALWAYS = (
    [chr(c) for c in range(0x20, 0x7F)]
    + [chr(c) for c in range(0xA0, 0x100)]
    + [chr(c) for c in range(0x400, 0x460)]
    + [chr(c) for c in range(0x600, 0x700)]
    + list("\u2013\u2014\u2018\u2019\u201c\u201d\u2026\u20ac")
)


def characters(sources):
    chars = set(ALWAYS)
    for path in sources:
        with open(path, encoding="utf-8") as source:
            chars.update(c for c in source.read() if c >= " ")
    return sorted(chars)


def write(name, font_path, chars, out_dir):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    # A table of the font editor that made the source font: nothing reads it.
    options.drop_tables = options.drop_tables + ["FFTM"]
    font = TTFont(font_path)
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=[ord(c) for c in chars])
    subsetter.subset(font)
    final = os.path.join(out_dir, name)
    temporary = final + ".part"
    font.save(temporary, reorderTables=True)
    os.replace(temporary, final)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 1
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    chars = characters(argv[2:])
    for name, font_path in fonts():
        if not os.path.exists(font_path):
            sys.stderr.write("subset_fonts.py: missing %s for %s\n" % (font_path, name))
            return 1
        write(name, font_path, chars, out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
