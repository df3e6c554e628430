#!/usr/bin/env python3
"""Writes the leaderboard screen's table of reward names from the catalogue.

Usage: reward_names.py ITEMDATA_XML OUT.screen TEXT_FILE...

A reward the server grants is shown by its catalogue name (the item's
"name", or "Cash", "Box1", "Box2" for the coins and the two reward boxes).
The leaderboard movie turns that key into the player's language through the
hidden clip "Names": "Names.<key>.id" holds the name of a localised field
"Names.STR_<section>_<title>" beside it, which the movie is given in the
player's language when it loads. Every item of ITEMDATA_XML is named by its
title (its "ui" element's "title"), a text of the "SHOP" or "SKILLS"
section; the coins and the boxes by their fixed entries. The part is read by
screen_compile through the screen's "include" line, so the catalogue is the
one table the names come from: an item added there is named on the screen
without another list to keep.

Every title must be a text of the same section in each TEXT_FILE (the
bundled languages), or the player would read the catalogue's key: such a
title fails the run, naming the item, the title and the language file.
Exit status 0 on success, 1 on a missing title or a bad catalogue, 2 on usage.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

# The keys that are not items, with the section and text that name them.
FIXED = [
    ("Cash", "SHOP", "SHOP_Coins"),
    ("Box1", "UI", "UI_Arena_Reward_Box1"),
    ("Box2", "UI", "UI_Arena_Reward_Box2"),
]
# The sections an item's title is looked for in, in order.
TITLE_SECTIONS = ("SHOP", "SKILLS")
KEY = re.compile(r"^[A-Za-z0-9_]+$")


def read_ids(path):
    """The set of (section, id) of a readable text file."""
    found = set()
    current = None
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            header = re.match(r"^\[([^\]]+)\]$", line)
            if header:
                current = header.group(1)
                continue
            entry = re.match(r"^(?:@\d+\s+)?(\S+)\s*=", line)
            if entry and current is not None:
                found.add((current, entry.group(1)))
    return found


def main(argv):
    if len(argv) < 4:
        sys.stderr.write("usage: reward_names.py ITEMDATA_XML OUT.screen TEXT_FILE...\n")
        return 2
    catalogue, out_path, text_files = argv[1], argv[2], argv[3:]
    languages = [(path, read_ids(path)) for path in text_files]
    try:
        items = ET.parse(catalogue).getroot()
    except (ET.ParseError, OSError) as error:
        sys.stderr.write(f"reward_names: {catalogue}: {error}\n")
        return 1
    entries = []
    faults = []
    for item in items.findall("Item"):
        name = item.get("name", "")
        ui = item.find("ui")
        title = ui.get("title", "") if ui is not None else ""
        if not KEY.match(name) or not KEY.match(title):
            faults.append(f"{catalogue}: item \"{name}\" has no name or title to show")
            continue
        section = next((s for s in TITLE_SECTIONS if (s, title) in languages[0][1]), None)
        if section is None:
            faults.append(f"{text_files[0]}: no {title} in {' or '.join(TITLE_SECTIONS)} "
                          f"for the item {name}")
            continue
        entries.append((name, section, title))
    entries += FIXED
    for path, ids in languages:
        for name, section, title in entries:
            if (section, title) not in ids:
                faults.append(f"{path}: no {title} in [{section}] for the reward {name}")
    if faults:
        for fault in faults:
            sys.stderr.write(f"reward_names: {fault}\n")
        return 1
    lines = [
        "# Written by tools/reward_names/reward_names.py from "
        f"{os.path.basename(catalogue)}: the reward names, one localised field",
        "# a text, then each key's field name.",
        "clip path=Names hidden",
    ]
    fields = []
    for _, section, title in entries:
        field = f"STR_{section}_{title}"
        if field not in fields:
            fields.append(field)
            lines.append(f"text path=Names.{field} w=300 h=30 size=18")
    for name, section, title in entries:
        lines.append(f"text path=Names.{name}.id w=300 h=30 size=18 "
                     f"value=\"STR_{section}_{title}\"")
    temporary = out_path + ".part"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(temporary, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
