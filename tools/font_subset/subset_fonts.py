#!/usr/bin/python3
"""Writes the game's font files from Debian's free fonts.

The game asks for its fonts by the file names of its font tables (the
movie's font name, then the language, then special names; see
src/Modules/ui/swf_host.cpp). None of those fonts is free, so each name is
made here from DejaVu (the Arabic one from Amiri), cut down to the
characters the demo's texts use plus the printable ASCII and Latin-1
letters, so that the bundle stays small.

usage: subset_fonts.py OUT_DIR TEXT_SOURCE...

Each file is written beside its final name and renamed into place.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
AMIRI = "/usr/share/fonts/opentype/fonts-hosny-amiri/"

# The file names the game asks for, and the free font each is made from.
FONTS = [
    ("ariblk.ttf", DEJAVU + "DejaVuSans-Bold.ttf"),
    ("arial.ttf", DEJAVU + "DejaVuSans.ttf"),
    ("arialbd.ttf", DEJAVU + "DejaVuSans-Bold.ttf"),
    ("Mob.otf", DEJAVU + "DejaVuSansCondensed-Bold.ttf"),
    ("accid___.ttf", DEJAVU + "DejaVuSerif-Bold.ttf"),
    ("wqyzh.ttf", DEJAVU + "DejaVuSans.ttf"),
    ("AVGARDM.TTF", DEJAVU + "DejaVuSansCondensed.ttf"),
    ("ZEKTON RG.TTF", DEJAVU + "DejaVuSansMono.ttf"),
    ("BGOTHM.TTF", DEJAVU + "DejaVuSansCondensed-Bold.ttf"),
    ("MimiDa.ttf", DEJAVU + "DejaVuSans-Bold.ttf"),
    ("RodinNTLGPro-DB.ttf", DEJAVU + "DejaVuSans-Bold.ttf"),
    ("NanumGothic.ttf", DEJAVU + "DejaVuSans.ttf"),
    ("bicubik.ttf", DEJAVU + "DejaVuSans-Bold.ttf"),
    ("Quark-Bold.otf", DEJAVU + "DejaVuSans-Bold.ttf"),
    ("PalatinoSansArabic-Regular.ttf", AMIRI + "Amiri-Regular.ttf"),
]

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
    for name, font_path in FONTS:
        if not os.path.exists(font_path):
            sys.stderr.write("subset_fonts.py: missing %s for %s\n" % (font_path, name))
            return 1
        write(name, font_path, chars, out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
