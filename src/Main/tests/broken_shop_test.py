#!/usr/bin/env python3
"""The screens' two checks on a shop broken on purpose: the French items tab
(tests/data/shop_items_fr.texts, as veld2 --texts printed it) with its
screen's title, items tab and two Use buttons given plain English labels and
one Buy button the French "Acheter maintenant" in its 90 px box. The text
check (check_screen_texts.py) must name each English label, the fit check
(check_screen_fit.py) the cut button, on the screen source and on the shown
texts alike; both must pass the shop as it is.

    broken_shop_test.py SCREENS_DIR BUNDLE_DIR TEXT_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHOWN = os.path.join(HERE, "data", "shop_items_fr.texts")
# (field as the screen source names it, its label there, as the run shows it
# broken, the broken label)
BREAKS = [
    ("Shop.title.STR_LABELS_UI_Label_Shop", "SHOP", "BOUTIQUE", "Shop.title.label", "STORE"),
    ("Shop.bt_Items.txt.STR_LABELS_UI_Label_Items", "ITEMS", "OBJETS", "Shop.bt_Items.txt.label",
     "GEAR"),
    ("Shop.ItemBar_Items.ItemBar.Item_0.btnUse.STR_SHOP_SHOP_Use", "Use", "Utiliser",
     "Shop.ItemBar_Items.ItemBar.Item_0.btnUse.label", "Use"),
    ("Shop.ItemBar_Items.ItemBar.Item_1.btnUse.STR_SHOP_SHOP_Use", "Use", "Utiliser",
     "Shop.ItemBar_Items.ItemBar.Item_1.btnUse.label", "Apply"),
    ("Shop.ItemBar_Items.ItemBar.Item_2.btnbuy.STR_SHOP_SHOP_Buy", "Buy", "Acheter",
     "Shop.ItemBar_Items.ItemBar.Item_2.btnbuy.label", "Acheter maintenant"),
]


def run(*args):
    result = subprocess.run([sys.executable, *args], capture_output=True, text=True)
    return result.returncode, result.stdout


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    screens, bundle, texts = argv[1:4]
    check_texts = os.path.join(HERE, "check_screen_texts.py")
    check_fit = os.path.join(HERE, "check_screen_fit.py")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        broken_screens = os.path.join(folder, "screens")
        os.makedirs(broken_screens)
        with open(os.path.join(screens, "Iphone5_Shop.screen"), encoding="utf-8") as source:
            screen = source.read()
        with open(SHOWN, encoding="utf-8") as source:
            shown = source.read()
        for path, label, shown_text, broken_path, broken in BREAKS:
            old = f"text path={path} "
            if old not in screen or f"[text] {path} = {shown_text}\n" not in shown:
                print(f"the shop has no field {path} showing \"{shown_text}\" any more")
                return 1
            start = screen.index(old)
            end = screen.index("\n", start)
            line = screen[start:end].replace(old, f"text path={broken_path} ")
            line = line.replace(f'value="{label}"', f'value="{broken}"')
            screen = screen[:start] + line + screen[end:]
            shown = shown.replace(f"[text] {path} = {shown_text}\n",
                                  f"[text] {broken_path} = {broken}\n", 1)
        with open(os.path.join(broken_screens, "Iphone5_Shop.screen"), "w",
                  encoding="utf-8") as out:
            out.write(screen)
        broken_shown = os.path.join(folder, "broken.texts")
        with open(broken_shown, "w", encoding="utf-8") as out:
            out.write(shown)
        only_shop = os.path.join(folder, "shop")
        os.makedirs(only_shop)
        shutil.copy(os.path.join(screens, "Iphone5_Shop.screen"), only_shop)

        # The shop as it is passes both.
        for what, (status, output) in [
            ("the text check", run(check_texts, SHOWN, "fr", texts)),
            ("the fit check", run(check_fit, only_shop, bundle, texts, "en", "fr", "de")),
            ("the fit check of the shown texts",
             run(check_fit, "--shown", SHOWN, "fr", "Iphone5", only_shop, bundle)),
        ]:
            if status != 0:
                failures.append(f"{what} refuses the shop as it is:\n{output}")
        # The broken one fails each, naming what is wrong.
        status, output = run(check_texts, broken_shown, "fr", texts)
        for label in ("STORE", "GEAR", "Use", "Apply"):
            if status == 0 or f'reads "{label}"' not in output:
                failures.append(f"the text check does not name \"{label}\":\n{output}")
        for what, (status, output) in [
            ("the fit check", run(check_fit, broken_screens, bundle, texts, "fr")),
            ("the fit check of the shown texts",
             run(check_fit, "--shown", broken_shown, "fr", "Iphone5", broken_screens, bundle)),
        ]:
            if status == 0 or '"Acheter maintenant" is ' not in output:
                failures.append(f"{what} does not name the cut button:\n{output}")
    if failures:
        print("\n".join(failures))
        return 1
    print("the broken shop fails both checks, each naming its faults; the shop passes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
