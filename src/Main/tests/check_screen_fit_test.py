#!/usr/bin/env python3
"""The labels' fit check (check_screen_fit.py) on screens and texts written
here, measured with the bundle's fonts: what it must pass and what it must
refuse.

    check_screen_fit_test.py BUNDLE_DIR
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_screen_fit.py")

TEXTS = {
    "en": "[UI]\nUI_Short = OK\nUI_Shop = Shop\nUI_Long = COMBO: hit again before the counter fades\n",
    "de": "[UI]\nUI_Short = OK\nUI_Shop = Fähigkeiten\n"
          "UI_Long = COMBO: schlag erneut, bevor der Zähler verblasst\n",
}

CASES = [
    # (what, text line, passes)
    ("a short label", "text path=a.STR_UI_UI_Short w=60 h=30 size=20", True),
    ("a German word as wide as its field on the iPhone 5, cut on the iPhone 4",
     "text path=a.STR_UI_UI_Shop w=120 h=24 size=18", False),
    ("the same word a size smaller", "text path=a.STR_UI_UI_Shop w=120 h=24 size=15", True),
    ("a long line in a one-line field", "text path=a.STR_UI_UI_Long w=480 h=40 size=24", False),
    ("the long line wrapped in a field of three lines",
     "text path=a.STR_UI_UI_Long w=480 h=70 size=20 wrap", True),
    ("the long line wrapped in a field of one line",
     "text path=a.STR_UI_UI_Long w=480 h=24 size=20 wrap", False),
    ("a field without an entry's name", "text path=a.label w=10 h=10 size=30 value=\"WIDE\"",
     None),
]


def run(bundle, screen_line):
    with tempfile.TemporaryDirectory() as folder:
        screens = os.path.join(folder, "screens")
        texts = os.path.join(folder, "text")
        os.makedirs(screens)
        os.makedirs(texts)
        with open(os.path.join(screens, "Iphone5_Fit.screen"), "w", encoding="utf-8") as out:
            out.write("screen name=Iphone5_Fit class=Iphone5\n" + screen_line + "\n")
        for language, text in TEXTS.items():
            with open(os.path.join(texts, f"text.{language}.txt"), "w", encoding="utf-8") as out:
                out.write(text)
        result = subprocess.run([sys.executable, CHECK, screens, bundle, texts, "en", "de"],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    failed = 0
    for what, line, passes in CASES:
        status, output = run(argv[1], line)
        # A screen without any entry's field checks nothing: it fails.
        expected = 1 if passes is None else (0 if passes else 1)
        if status != expected:
            failed += 1
            print(f"FAIL {what}: exit {status}, wanted {expected}\n{output}")
        else:
            print(f"ok   {what}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
