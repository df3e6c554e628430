#!/usr/bin/env python3
"""Checks that every bundled language names what the player is shown.

Usage: check_texts.py ITEMDATA_XML SCREENS_DIR TEXT_FILE...

Each item of ItemData.xml is shown by its title (the mission reward, the
shop): the title must be a text of the "SHOP" or "SKILLS" section in every
language file. Each screen label named "STR_<section>_<id>" with a stand-in
text (value="...") is replaced by that text when the screen loads: the text
must be there in every language too, or the label keeps its English
stand-in. (A label without a stand-in is the game's to fill.) Fails naming each language
and missing id.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET


def sections(path):
    found = {}
    current = None
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            header = re.match(r"^\[([^\]]+)\]$", line)
            if header:
                current = found.setdefault(header.group(1), set())
                continue
            entry = re.match(r"^(?:@\d+\s+)?(\S+)\s*=", line)
            if entry and current is not None:
                current.add(entry.group(1))
    return found


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    items_path, screens_dir, text_paths = argv[1], argv[2], argv[3:]
    titles = set()
    for item in ET.parse(items_path).getroot().iter("Item"):
        ui = item.find("ui")
        if ui is not None and ui.get("title"):
            titles.add(ui.get("title"))
    labels = set()
    for screen in glob.glob(os.path.join(screens_dir, "*.screen")):
        with open(screen, encoding="utf-8") as source:
            for line in source:
                match = re.match(r"^text path=\S*\.STR_([A-Za-z]+)_(\S+) ", line)
                if match and ' value="' in line:
                    labels.add((match.group(1), match.group(2)))
    if len(titles) < 10 or len(labels) < 10:
        print(f"only {len(titles)} item titles and {len(labels)} screen labels found")
        return 1
    missing = []
    for path in text_paths:
        texts = sections(path)
        name = os.path.basename(path)
        for title in sorted(titles):
            if title not in texts.get("SHOP", set()) | texts.get("SKILLS", set()):
                missing.append(f"{name}: the item title {title}")
        for section, key in sorted(labels):
            if key not in texts.get(section, set()):
                missing.append(f"{name}: the screen label {section}/{key}")
    if missing:
        print("texts missing:\n  " + "\n  ".join(missing))
        return 1
    print(f"{len(titles)} item titles and {len(labels)} screen labels in {len(text_paths)} languages")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
