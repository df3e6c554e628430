#!/usr/bin/env python3
"""Checks what the screens of a run say, from its "[text]" lines (--texts).

Usage: check_screen_texts.py RUN_OUTPUT LANGUAGE TEXT_DIR

RUN_OUTPUT is the program's output; LANGUAGE the language the run plays in
(en, fr, de, ...); TEXT_DIR holds the readable text files text.CODE.txt.
Fails, naming the frame and the field, on:
- a text that is a text id itself ("UI_...", "STR_...", "SHOP_..."): the
  player reads a key;
- a field named after a text entry ("STR_<table>_<id>") that is shown empty
  although the entry has a text in the language;
- in a language other than English, a text that is an English text of the
  game while that entry reads otherwise in the language, and that is no
  text of the language: a word left in English;
- in a language other than English, a known English word of the game's
  screens (KNOWN_ENGLISH) that no text of the language uses;
- a popup line ("[popup] ...") that holds a text id;
- a text that names an item by its catalogue name ("Tarrow_gene", from the
  ItemData.xml beside TEXT_DIR) or a reward by its icon key ("Cash",
  "Box1", "Box2"): the player reads the game's own name for it;
- any shown text, a popup's text and its buttons' labels included, that is
  not accounted for: each must be a text of the run's language (as written
  or in capitals), be built from such texts (a formatted text's fixed parts),
  numbers and signs, or be named data: the names of the demo's players and
  friends (the social and lobby data beside TEXT_DIR), prices, and the
  names of the services the game links to (NAMED_SERVICES). A label the
  screen writes itself ("STORE"), a word cut short ("maintenan") or a text of
  another language is left over and fails.
A run without any "[texts]" frame fails: it checked nothing.
"""
import glob
import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

from check_texts import read_texts

RAW_ID = re.compile(r"\b(?:UI|STR|SHOP|SKILL|SKILLS|TROPHY|PUB)_[A-Za-z0-9_]+")
# Fields the game empties on purpose while they are shown: the waiting
# indicator's line, the age gate's title.
EMPTY_ALLOWED = {"STR_UI_UI_Loading", "STR_UI_UI_Disclaimer_Title"}
# Words of the game's English screens, stand-ins and store names that a
# French or German screen has no reason to show.
KNOWN_ENGLISH = {
    "all", "attack", "back", "buy", "cash", "claim", "classic", "coins", "collectibles",
    "counter", "equip", "friends", "get", "gift", "health", "invite", "items", "jump", "kit",
    "log", "mail", "now", "owned", "reward", "share", "shop", "skills", "stealth", "story",
    "suit", "suits", "the", "trophies", "upgrade", "use", "worn", "you", "your",
}


# The services and products the game names as they are called in every
# language.
NAMED_SERVICES = ["Game Center", "Facebook", "Twitter", "Sina Weibo", "App Store", "Veld",
                  "VELD", "VELD 2"]
# Buttons drawn with a letter for a sign: close, scroll up and down.
SIGNS = {"X", "x", "v", "^"}
# The keys of the demo's social and lobby data that hold a person's name.
NAME_KEYS = {"name", "alias", "displayName", "display_name", "nickname", "first_name", "last_name",
             "firstName", "lastName", "playerName", "player_name"}
# A formatted text's argument: "%s", "%d", "%1$s", "%.1f".
PLACEHOLDER = re.compile(r"%(?:\d+\$)?[-+ 0#]*\d*(?:\.\d+)?[sdifuxX@]")
# Prices as a store answers them: "0,99 €", "$4.99", "4.99 USD".
PRICE = re.compile(r"(?:[$€£¥]\s?\d+(?:[.,]\d+)?|\d+(?:[.,]\d+)?\s?(?:[$€£¥]|USD|EUR|GBP))")
# What may be left once the texts are taken out: numbers (grouped, with a
# multiplier "x3" or a rank "#1"), signs and punctuation.
LEFT_OVER_ALLOWED = re.compile(r"^(?:[\W_]|\d|(?<![^\W\d_])x(?=\d)|(?<=\d)x(?![^\W\d_]))*$")


def person_names(text_dir):
    """The players' and friends' names of the demo's social and lobby data."""
    demo = os.path.join(text_dir, os.pardir)
    files = glob.glob(os.path.join(demo, "social", "*.json"))
    files += glob.glob(os.path.join(demo, "online", "*.graph.json"))
    files += glob.glob(os.path.join(demo, "online", "*lobby.json"))
    names = set()

    def walk(node):
        if isinstance(node, dict):
            for key, item in node.items():
                if key in NAME_KEYS and isinstance(item, str) and item.strip():
                    names.add(item.strip())
                else:
                    walk(item)
        elif isinstance(node, list):
            for item in node:
                walk(item)

    for path in files:
        try:
            with open(path, encoding="utf-8") as source:
                walk(json.load(source))
        except (OSError, ValueError):
            continue
    return names


class Accounts:
    """Takes out of a shown text what the language's texts, numbers and named
    data account for; what is left is unaccounted."""

    def __init__(self, own_texts, names):
        pieces = set()
        for text in own_texts:
            plain = re.sub(r"<[^>]*>", "", text).replace("\\n", "\n")
            for part in re.split(PLACEHOLDER.pattern + "|%%", plain):
                for line in part.split("\n"):
                    line = line.strip()
                    if re.search(r"[^\W\d_]", line):
                        pieces.add(line)
                        pieces.add(line.upper())
        pieces |= set(names) | set(NAMED_SERVICES)
        ordered = sorted(pieces, key=len, reverse=True)
        self.pattern = re.compile(
            r"(?<!\w)(?:" + "|".join(map(re.escape, ordered)) + r")(?!\w)")

    def left_over(self, text):
        """The words of `text` nothing accounts for, or an empty string."""
        if text.strip() in SIGNS:
            return ""
        plain = re.sub(r"<[^>]*>", " ", text)
        plain = PRICE.sub(" ", plain)
        rest = " ".join(self.pattern.sub(" ", line) for line in plain.split("\n"))
        if LEFT_OVER_ALLOWED.match(rest):
            return ""
        return " ".join(re.findall(r"[^\W_]*[^\W\d_][^\W_]*", rest))


# The icon keys the game names rewards by besides the items' catalogue names.
REWARD_ICON_KEYS = {"Cash", "Box1", "Box2"}


def raw_names_pattern(text_dir, own_words):
    """A pattern of the item catalogue names and reward icon keys as words,
    but for those that are a text of the language as well ("Battery")."""
    names = set(REWARD_ICON_KEYS)
    catalogue = os.path.join(text_dir, os.pardir, "ItemData.xml")
    if os.path.exists(catalogue):
        names |= {item.get("name") for item in ElementTree.parse(catalogue).iter("Item")
                  if item.get("name")}
    names -= own_words
    return re.compile(r"(?<![\w])(?:" + "|".join(sorted(map(re.escape, names))) + r")(?![\w])")


def texts_of(path):
    """(section, id in lower case) -> text of a readable text file."""
    return {(section, key.lower()): text for (section, key), text in read_texts(path).items()}


def shown_forms(text):
    """The forms a text takes on screen: as written, without markup."""
    plain = re.sub(r"<[^>]*>", "", text).strip()
    return {text.strip(), plain}


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    run_path, language, text_dir = argv[1], argv[2], argv[3]
    english = texts_of(os.path.join(text_dir, "text.en.txt"))
    own = texts_of(os.path.join(text_dir, f"text.{language}.txt"))
    own_words = set()
    own_tokens = set()
    for text in own.values():
        own_words |= shown_forms(text)
        own_tokens |= {word.lower() for word in re.findall(r"\w+", text)}
    raw_name = raw_names_pattern(text_dir, own_words)
    english_only = KNOWN_ENGLISH - own_tokens if language != "en" else set()
    # English texts whose entry reads otherwise in the language.
    left_english = {}
    if language != "en":
        for key, text in english.items():
            if key in own and own[key].strip() != text.strip():
                for form in shown_forms(text):
                    if len(form) >= 2 and form not in own_words:
                        left_english.setdefault(form, key[1])
    accounts = Accounts(own.values(), person_names(text_dir))
    faults = []
    frames = 0
    frame = "?"

    def account(where, text):
        left = accounts.left_over(text)
        if left:
            faults.append(f"{where} reads \"{text.strip()}\": \"{left}\" is no text of "
                          f"{language}, number or named data")

    popup = None
    with open(run_path, encoding="utf-8", errors="replace") as run:
        for line in run:
            line = line.rstrip("\n")
            # A popup's text may hold line breaks: its line ends with the
            # closing quote and the buttons' labels.
            if popup is not None:
                popup += "\n" + line
            elif line.startswith("[popup]"):
                popup = line
            if popup is not None:
                shown = re.match(r'^\[popup\] [^"]*"(.*)"(?: with (.*))?$', popup, re.S)
                if not shown:
                    if popup.count("\n") > 20:
                        faults.append(f"a popup line without its end: {popup[:80]}")
                        popup = None
                    continue
                whole, popup = popup, None
                if RAW_ID.search(whole):
                    faults.append(f"a popup shows a text id: {whole}")
                    continue
                account(f"a popup ({frames} frames read)", shown.group(1))
                for label in (shown.group(2) or "").split(" | "):
                    if label.strip():
                        account(f"a popup's button", label)
                continue
            header = re.match(r"^\[texts\] frame (\d+)$", line)
            if header:
                frame = header.group(1)
                frames += 1
                continue
            field = re.match(r"^\[text\] (\S+) = ?(.*)$", line)
            if not field:
                continue
            path, text = field.group(1), field.group(2).replace("\\n", "\n")
            name = path.rsplit(".", 1)[-1]
            raw = RAW_ID.search(text)
            if raw:
                faults.append(f"frame {frame}: {path} shows the text id {raw.group(0)}")
                continue
            raw = raw_name.search(text)
            if raw:
                faults.append(f"frame {frame}: {path} names a reward by its id {raw.group(0)}")
                continue
            named = re.match(r"^STR_([A-Za-z]+)_(.+)$", name)
            if named and not text.strip() and name not in EMPTY_ALLOWED:
                key = (named.group(1), named.group(2).lower())
                if own.get(key, "").strip():
                    faults.append(f"frame {frame}: {path} is empty (its entry reads "
                                  f"\"{own[key]}\")")
                continue
            if language != "en" and text.strip() in left_english:
                faults.append(f"frame {frame}: {path} reads \"{text.strip()}\" in English "
                              f"({left_english[text.strip()]})")
                continue
            words = {word.lower() for word in re.findall(r"\w+", text)} & english_only
            if words:
                faults.append(f"frame {frame}: {path} reads \"{text.strip()}\" (English: "
                              f"{', '.join(sorted(words))})")
                continue
            account(f"frame {frame}: {path}", text)
    if frames == 0:
        print(f"{run_path}: no \"[texts]\" frame: the run printed no screen texts")
        return 1
    if faults:
        print(f"{len(faults)} faults in {frames} frames ({language}):\n  " + "\n  ".join(faults))
        return 1
    print(f"{frames} frames read in {language}: every text accounted for, no text id, no "
          "empty entry")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
