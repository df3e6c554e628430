#!/usr/bin/env python3
"""Checks that every bundled language names what the player is shown.

Usage: check_texts.py ITEMDATA_XML SCREENS_DIR SOURCE_DIR TEXT_FILE...

Each item of ItemData.xml is shown by its title (the mission reward, the
shop): the title must be a text of the "SHOP" or "SKILLS" section in every
language file. Each screen label named "STR_<section>_<id>" is given that
text when its movie loads: the text must be there in every language, or the
label keeps its English stand-in (or, without one, shows nothing), unless
the game fills the label itself (GAME_FILLED). Every text id the game's code
names ("UI_..." in a source file below SOURCE_DIR, tests left out) must be
in every language, or the player reads the id. The first language is the
reference: every other one holds each of its ids in the same section. Fails
naming each language and missing id.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET


def read_texts(path):
    """(section, id) -> text of a readable text file, in file order, its
    escapes undone; the first text of an id stays."""
    found = {}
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
            entry = re.match(r"^(?:@\d+\s+)?(\S+)\s*=\s?(.*)$", line)
            if entry and current is not None:
                text = entry.group(2).replace("\\n", "\n").replace("\\\\", "\\")
                found.setdefault((current, entry.group(1)), text)
    return found


def sections(path):
    found = {}
    for section, key in read_texts(path):
        found.setdefault(section, set()).add(key)
    return found


# Labels whose text the game sets from another entry when it shows them
# (the age gate's texts, the loading screen's legal lines, the leaderboard's
# reward OK).
GAME_FILLED = {
    ("UI", "UI_Button_Accept"),
    ("UI", "UI_Button_END_USER_LICENSE"),
    ("UI", "UI_Button_PRIVACY_POLICY"),
    ("UI", "UI_Button_TERMS_OF_USE"),
    ("UI", "UI_Disclaimer_Details"),
    ("UI", "UI_Disclaimer_Title"),
    ("UI", "UI_Legal_1"),
    ("UI", "UI_Legal_2"),
}


def code_ids(source_dir):
    found = {}
    for path in glob.glob(os.path.join(source_dir, "**", "*.cpp"), recursive=True):
        parts = path.split(os.sep)
        if "tests" in parts or "fuzz" in parts or "bench" in parts:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for match in re.finditer(r'"(UI_[A-Za-z0-9_]+)"', source.read()):
                found.setdefault(match.group(1), os.path.relpath(path, source_dir))
    return found


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    items_path, screens_dir, source_dir, text_paths = argv[1], argv[2], argv[3], argv[4:]
    titles = set()
    for item in ET.parse(items_path).getroot().iter("Item"):
        ui = item.find("ui")
        if ui is not None and ui.get("title"):
            titles.add(ui.get("title"))
    labels = set()
    for screen in glob.glob(os.path.join(screens_dir, "*.screen")):
        with open(screen, encoding="utf-8") as source:
            for line in source:
                match = re.match(r"^text path=(?:\S*\.)?STR_([A-Za-z]+)_(\S+) ", line)
                if match and (match.group(1), match.group(2)) not in GAME_FILLED:
                    labels.add((match.group(1), match.group(2)))
    ids = code_ids(source_dir)
    if len(titles) < 10 or len(labels) < 10 or len(ids) < 10:
        print(f"only {len(titles)} item titles, {len(labels)} screen labels and {len(ids)} code ids found")
        return 1
    missing = []
    reference = sections(text_paths[0])
    for path in text_paths:
        texts = sections(path)
        name = os.path.basename(path)
        everything = set().union(*texts.values())
        for text_id, where in sorted(ids.items()):
            if text_id not in everything:
                missing.append(f"{name}: the text {text_id} ({where})")
        for section, keys in sorted(reference.items()):
            for key in sorted(keys - texts.get(section, set())):
                missing.append(f"{name}: {section}/{key} of {os.path.basename(text_paths[0])}")
        for title in sorted(titles):
            if title not in texts.get("SHOP", set()) | texts.get("SKILLS", set()):
                missing.append(f"{name}: the item title {title}")
        for section, key in sorted(labels):
            if key not in texts.get(section, set()):
                missing.append(f"{name}: the screen label {section}/{key}")
    if missing:
        print("texts missing:\n  " + "\n  ".join(missing))
        return 1
    print(f"{len(titles)} item titles, {len(labels)} screen labels and {len(ids)} code ids in {len(text_paths)} languages")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
