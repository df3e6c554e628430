#!/usr/bin/env python3
"""Checks that every screen label holds its text in every language on every
screen class, and that every text a run showed holds in its field.

Usage: check_screen_fit.py SCREENS_DIR BUNDLE_DIR TEXT_DIR LANGUAGE...
       check_screen_fit.py --shown RUN_OUTPUT LANGUAGE CLASS SCREENS_DIR BUNDLE_DIR

The second form measures every text the run printed ("[text] PATH = TEXT",
veld2 --texts), the labels the screens write themselves and the texts the
game's code puts into fields alike, against the field of SCREENS_DIR that
shows it on the screen class CLASS (Iphone5, Iphone4, Ipad), in the run's
LANGUAGE. A printed field that no screen source describes is left out (the
game's own movies, made at run time); one that several describe is measured
in each.

Each text field of SCREENS_DIR/*.screen named "STR_<section>_<id>" is given
that entry's text (TEXT_DIR/text.LANGUAGE.txt) when its movie loads. The
screens are compiled for the three device classes, every place and size
stretched from the source's stage to the class's while the font sizes stay,
so the narrowest stage (the iPhone 4's) leaves a label the least room. The
text is measured with the bundle's font files (BUNDLE_DIR) as the UI's text
layout draws it: the language's font file, the size scaled by the language's
factor and cut to a whole pixel, two pixels of margin on each side. A field
without "wrap" must hold each line of its text on one line (a longer line
breaks onto a second one, which the field's height cuts); a wrapped field
must hold all its lines in its height. Fails naming the screen's line, the
class, the language and the text. A label the screen writes itself
(value="...", no entry's name) is measured the same way in every language.
"""
import glob
import os
import re
import sys

from PIL import ImageFont

from check_texts import read_texts

# The stages the screen compiler stretches a screen to (tools/screen_compile).
STAGES = {"Iphone5": (1136, 640), "Iphone4": (960, 640), "Ipad": (1024, 768)}
# The font file a language draws the screens' "Arial" with, and its size
# factor (the game's font table in src/Modules/ui/swf_host.cpp and the text
# layout's language scale in ui_runtime/script_core/source/language.cpp).
LANGUAGE_FONTS = {
    "en": ("arial.ttf", 1.0),
    "fr": ("arialbd.ttf", 0.8),
    "de": ("arialbd.ttf", 0.9),
}
MARGIN = 4
# Fields the game's code fills with a text entry rather than their own: the
# entries each may show (a section pattern and an id pattern). The runs that
# show them are checked with --shown on the stage they play on; these are
# measured here on every stage.
CODE_FILLED = {
    # The speech bubble: the quests' lines.
    "txt_living._txt": (r"^(?:MainMission|SideMission|RandomQuest|StoryEvent)\w*$", r"^(?!vo_).*"),
    # The mission's failure line.
    "txt_mission.mission_txt._txt": (r"^UI$", r"^UI_tarrixdead_hint$"),
}


def value(line, key, default=None):
    found = re.search(r"(?:^| )" + key + r"=(\S+)", line)
    return found.group(1) if found else default


class Measure:
    def __init__(self, bundle):
        self.bundle = bundle
        self.fonts = {}

    def font(self, language, size):
        file, factor = LANGUAGE_FONTS[language]
        pixels = max(1, int(size * factor))
        key = (file, pixels)
        if key not in self.fonts:
            self.fonts[key] = ImageFont.truetype(os.path.join(self.bundle, file), pixels)
        return self.fonts[key]

    def width(self, language, size, text):
        return self.font(language, size).getlength(text)

    def line_height(self, language, size):
        ascent, descent = self.font(language, size).getmetrics()
        return ascent + descent

    def fits(self, where, device, language, box, stage, text):
        """The faults of `text` in the field `box` (w, h, size, wrap) of a
        screen made for `stage`, on the class `device`: none when it holds."""
        width, height, size, wrap = box
        stage_width, stage_height = STAGES[device]
        room = round(width * stage_width / stage[0]) - MARGIN
        tall = round(height * stage_height / stage[1])
        if wrap:
            lines = self.lines(language, size, text, room)
            need = lines * self.line_height(language, size)
            if need > tall + 2:
                return [f"{where} {device} {language}: \"{text}\" takes {lines} lines, {need} px "
                        f"in a field {tall} px high"]
            return []
        faults = []
        for part in text.split("\n"):
            wide = self.width(language, size, part)
            if wide > room:
                faults.append(f"{where} {device} {language}: \"{part}\" is {wide:.0f} px wide "
                              f"in a field of {room} px")
        return faults

    def lines(self, language, size, text, room):
        """The lines a wrapped field breaks the text into, at spaces."""
        count = 0
        for paragraph in text.split("\n"):
            count += 1
            line = ""
            for word in paragraph.split(" "):
                longer = f"{line} {word}" if line else word
                if line and self.width(language, size, longer) > room:
                    count += 1
                    line = word
                else:
                    line = longer
        return count


def screen_fields(screens_dir):
    """Path -> [(where, (w, h, size, wrap), source stage)] of every text field."""
    fields = {}
    for path in sorted(glob.glob(os.path.join(screens_dir, "*.screen"))):
        stage = None
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            if line.startswith("screen "):
                stage = STAGES.get(value(line, "class"))
                continue
            if not line.startswith("text ") or stage is None:
                continue
            if value(line, "w") is None or value(line, "h") is None:
                continue
            # A field wholly left of its clip holds data the screen's code
            # reads; nothing draws it.
            if int(value(line, "x", "0")) + int(value(line, "w")) <= 0:
                continue
            box = (int(value(line, "w")), int(value(line, "h")), int(value(line, "size", "12")),
                   re.search(r" wrap(?: |$)", line) is not None)
            fields.setdefault(value(line, "path"), []).append(
                (f"{os.path.basename(path)}:{number}", box, stage))
    return fields


def check_shown(argv):
    """The second form: the texts a run showed, in their fields."""
    if len(argv) != 7:
        print(__doc__)
        return 2
    run_path, language, device, screens_dir, bundle = argv[2:7]
    if language not in LANGUAGE_FONTS or device not in STAGES:
        print(f"no font known for {language}, or no screen class {device}")
        return 1
    fields = screen_fields(screens_dir)
    measure = Measure(bundle)
    faults = []
    measured = 0
    seen = set()
    with open(run_path, encoding="utf-8", errors="replace") as run:
        for line in run:
            shown = re.match(r"^\[text\] (\S+) = ?(.*)$", line.rstrip("\n"))
            if not shown:
                continue
            path, text = shown.group(1), shown.group(2).replace("\\n", "\n").strip()
            # Markup-only fields (a picture's tag) hold no line of text.
            if not text or re.fullmatch(r"(?:<[^>]*>\s*)+", text) or (path, text) in seen:
                continue
            seen.add((path, text))
            text = re.sub(r"<[^>]*>", "", text)
            for where, box, stage in fields.get(path, []):
                measured += 1
                faults += measure.fits(where, device, language, box, stage, text)
    if measured == 0:
        print(f"{run_path}: no shown text lies in a field of {screens_dir}")
        return 1
    if faults:
        print(f"{len(faults)} shown texts do not fit ({language}, {device}):\n  " +
              "\n  ".join(sorted(set(faults))))
        return 1
    print(f"{measured} shown texts fit in their fields ({language}, {device})")
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--shown":
        return check_shown(argv)
    if len(argv) < 5:
        print(__doc__)
        return 2
    screens_dir, bundle, text_dir, languages = argv[1], argv[2], argv[3], argv[4:]
    unknown = [language for language in languages if language not in LANGUAGE_FONTS]
    if unknown:
        print(f"no font and size factor known for {', '.join(unknown)}")
        return 1
    texts = {}
    for language in languages:
        texts[language] = {(section, key.lower()): text for (section, key), text in
                           read_texts(os.path.join(text_dir, f"text.{language}.txt")).items()}
    measure = Measure(bundle)
    faults = []
    fields = 0
    for path in sorted(glob.glob(os.path.join(screens_dir, "*.screen"))):
        stage = None
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            line = line.rstrip("\n")
            if line.startswith("screen "):
                stage = STAGES.get(value(line, "class"))
                continue
            if not line.startswith("text ") or stage is None:
                continue
            name = value(line, "path").rsplit(".", 1)[-1]
            filled = CODE_FILLED.get(value(line, "path"))
            if filled:
                fields += 1
                box = (int(value(line, "w")), int(value(line, "h")), int(value(line, "size", "12")),
                       re.search(r" wrap(?: |$)", line) is not None)
                where = f"{os.path.basename(path)}:{number}"
                for language in languages:
                    for (section, key), text in texts[language].items():
                        if (re.match(filled[0], section) and re.match(filled[1], key, re.I) and
                                text.strip() and not re.fullmatch(r"vo_\w+", text.strip())):
                            for device in STAGES:
                                faults += measure.fits(where, device, language, box, stage,
                                                       text.strip())
                continue
            entry = re.match(r"^STR_([A-Za-z]+)_(.+)$", name)
            plain = re.search(r' value="([^"]*)"', line)
            # A value that is an entry's id is a table the screen's code reads
            # (the leaderboard's reward names), not a label.
            if not entry and not (plain and re.search(r"[^\W\d_]", plain.group(1)) and
                                  not re.fullmatch(r"\w*_\w*", plain.group(1))):
                continue
            fields += 1
            width, height = int(value(line, "w")), int(value(line, "h"))
            size = int(value(line, "size", "12"))
            wrap = re.search(r" wrap(?: |$)", line) is not None
            where = f"{os.path.basename(path)}:{number}"
            for language in languages:
                if entry:
                    text = texts[language].get((entry.group(1), entry.group(2).lower()), "")
                else:
                    text = plain.group(1).replace("\\n", "\n")
                text = text.strip()
                if not text:
                    continue
                for device in STAGES:
                    faults += measure.fits(where, device, language, (width, height, size, wrap),
                                           stage, text)
    if fields == 0:
        print(f"{screens_dir}: no text field named after an entry")
        return 1
    if faults:
        print(f"{len(faults)} labels do not fit:\n  " + "\n  ".join(faults))
        return 1
    print(f"{fields} labels fit in {', '.join(languages)} on {', '.join(STAGES)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
