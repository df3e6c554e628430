#!/usr/bin/env python3
"""The screens' texts check (check_screen_texts.py) on run outputs written
here: what it must pass and what it must refuse, each for its reason, read
against the bundled text files.

    check_screen_texts_test.py TEXT_DIR
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_screen_texts.py")

CASES = [
    # (what, language, output lines, passes)
    ("a French shop", "fr",
     ["[texts] frame 10", "[text] Shop.title.STR_LABELS_UI_Label_Shop = BOUTIQUE",
      "[text] Shop.blackBar.txt_num = 12 500"], True),
    ("no captured frame", "fr", ["[text] Shop.title = BOUTIQUE"], False),
    ("a text id on screen", "en",
     ["[texts] frame 10", "[text] box._txt = UI_pop_purchase_failed -301"], False),
    ("a popup line with an id", "de",
     ["[texts] frame 10", '[popup] confirm box "UI_pop_purchase_failed -301" with OK'], False),
    ("an empty field named after an entry", "en",
     ["[texts] frame 10", "[text] Daily_Goals.Button.txt.STR_UI_UI_Button_Claim = "], False),
    ("the waiting line the game empties", "fr",
     ["[texts] frame 10", "[text] Waiting.STR_UI_UI_Loading = "], True),
    ("an English text on a French screen", "fr",
     ["[texts] frame 10", "[text] igm.btnShop.txt.STR_UI_UI_Button_Shop = Shop"], False),
    ("a word German shares with English", "de",
     ["[texts] frame 10", "[text] igm.btnShop.txt.STR_UI_UI_Button_Shop = Shop"], True),
    ("a store name left in English", "de",
     ["[texts] frame 10", "[text] Shop.Item_1.txt_name = Stealth suit"], False),
    ("an item by its catalogue name", "en",
     ["[texts] frame 10", "[text] LeaderBoard.Top_Items.ItemBar_0._txt = #1  2 Tarrow_gene"],
     False),
    ("a reward by its icon key", "de",
     ["[texts] frame 10", "[text] Reward.Reward_bar.txt_Items = Cash x50"], False),
    ("an item whose name is its catalogue name", "en",
     ["[texts] frame 10", "[text] Shop.Item_1.txt_name = Battery x2"], True),
    ("a French popup over two lines, with its buttons", "fr",
     ["[texts] frame 10", '[popup] confirm box "Veld vous plaît ?',
      'Notez-le dans la boutique !" with Oui | Non | Plus tard'], True),
    ("an English popup on a French screen", "fr",
     ["[texts] frame 10", '[popup] confirm box "The request timed out. Please try again." with OK'],
     False),
    ("a popup's button left in English", "de",
     ["[texts] frame 10", '[popup] confirm box "Die Anfrage hat zu lange gedauert. Bitte versuche es erneut." with Retry'], False),
    ("a label the screen writes itself", "fr",
     ["[texts] frame 10", "[text] Shop.title.label = STORE"], False),
    ("a word cut short", "fr",
     ["[texts] frame 10", "[text] Shop.Item_2.btnbuy.label = Acheter maintenan"], False),
    ("a text built from the language's texts and numbers", "fr",
     ["[texts] frame 10", "[text] LeaderBoard.ItemBar_0._txt = #1  2 Gène de Tarrow 500 Pièces"],
     True),
    ("a friend's name, a price and a sign", "de",
     ["[texts] frame 10", "[text] Social.Friend_0.txt_name = Dan Brook",
      "[text] BuyCoin.Item_0.txt_price = 0,99 €", "[text] Shop.btnX.label = X"], True),
]


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        for what, language, lines, passes in CASES:
            path = os.path.join(folder, "run.out")
            with open(path, "w", encoding="utf-8") as out:
                out.write("\n".join(lines) + "\n")
            result = subprocess.run([sys.executable, CHECK, path, language, argv[1]],
                                    capture_output=True, text=True)
            if (result.returncode == 0) != passes:
                failed.append(f"{what}: exit {result.returncode}\n{result.stdout}")
    if failed:
        print("check_screen_texts.py answered wrongly:\n" + "\n".join(failed))
        return 1
    print(f"{len(CASES)} outputs judged as they should be")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
