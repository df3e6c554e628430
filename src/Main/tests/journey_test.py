#!/usr/bin/env python3
"""One player's journey through the game, in two starts of veld2 on one
sandbox against the store run's loopback fakes (the lobby, the services
with the store's routes and the e-commerce server, the App Store
stand-in): the first start boots a fresh device (the notices accepted,
English chosen), plays, opens the pause menu's map, buys in the shop and
in the coin store, buys and wears a suit with those coins, and ends; the
second start boots the same device again
and shows what the first one left. Each start is one run, on the fixed
frame time.

The macros (content/demo/journey/*.macro) report at the end of each step;
at each report the wallet the run has shown so far (its "[economy]"
lines) is the step's expected one, and the save files in Documents/ are
read as they are then: the steps that change the wallet leave a save that
differs from the step before. The second start reads the wallet back from
that save through the game's own loader. Every run fails on a sanitizer's
report, a file the game cannot open, a clip event no object takes and a
text left as its placeholder.

  journey_test.py --program build/bin/veld2 --bundle build/sandbox/VELD2.app
      --fake-services build/bin/fake_services --source . --work DIR
      [--pictures DIR]

With --pictures the runs' pictures go into DIR as well, side by side in
DIR/journey_strip.png, and the two starts' sound (each start's first twenty
seconds of frames) one after the other in DIR/journey.wav.
"""
import argparse
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from store_crash_test import Fakes  # noqa: E402  (the same fakes as the store's runs)

ECONOMY = re.compile(r"\[economy\] coins (-?\d+) -> (-?\d+)")
SCREEN = re.compile(r"^\[screen\] ([A-Za-z >]+)$", re.M)
REPORT = re.compile(r"#ios_device_testing .*\"tag\":\"(step_[a-z_]+)\"")
# What fails any run of the journey.
FAULTS = [
    (re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:"),
     "a sanitizer reported a fault"),
    (re.compile(r"Cannot open file [^\n]*"), "the game names a file it does not ship"),
    (re.compile(r"Could not find texture file[^\n]*"), "the game names a texture it does not ship"),
    (re.compile(r"can't create a movie from '[^']*'"), "the game opens a movie it does not ship"),
    (re.compile(r"Event not handled[^\n]*"), "a clip event reached no object"),
    (re.compile(r"\[sound\] the sound pack has no sound \"[^\"]*\""), "a sound is missing from its pack"),
    # A text field still showing its placeholder, or a text id shown for
    # its text.
    (re.compile(r"[A-Za-z]xxxxx+|\bUI_[a-z_]+\b"), "a placeholder text is shown"),
    (re.compile(r"\[(?:video|platform)\] a read frame [^\n]*"), "a frame was read undrawn"),
]

# The lines after which what the macro waits for can no longer come: the run
# is ended there, to fail at once rather than at its limit. The journey
# answers no system question (the session's or the social log-in's): one
# shown holds the session's steps, and the macro's next line, for good.
STOP_ON = [("[popup] question", "a system question the journey never answers")]

# Each step's report, the wallet it ends with, whether it must leave a
# save that differs from the one before it, and the screens stacked then
# (the run's last "[screen]" line before the report).
FIRST_STEPS = [
    ("step_session", 700, False, "level loading"),
    ("step_notices", 700, False, "main menu"),
    ("step_play", 700, False, "HUD"),
    # Two fights' ratings (100 each), the mission's 500 and its trophy's
    # 500; the prologue's result screen closed.
    ("step_mission", 1900, True, "HUD"),
    ("step_map", 1900, False, "HUD > pause menu"),
    ("step_shop", 1780, True, "HUD > shop"),
    ("step_coin_store", 2280, True, "HUD > pause menu > coin store"),
    ("step_suit", 1480, True, "HUD > shop"),
    ("step_skill", 1280, True, "HUD > skill tree"),
    # The customer care's 50 coins in the mailbox, then the first Facebook
    # log-in's reward.
    ("step_social", 2330, True, "HUD > social"),
    ("step_quit", 2330, False, "HUD"),
]
SECOND_STEPS = [
    ("step_main_menu", 2330, False, "main menu"),
    ("step_shop_again", 2330, False, "shop"),
    ("step_items_again", 2330, False, "shop"),
    ("step_play_again", 2330, False, "HUD"),
    ("step_skill_again", 2330, False, "HUD > skill tree"),
    ("step_social_again", 2330, False, "HUD > social"),
]
# What the second start finds in the save: the mission's goods (the shard,
# item 10, and the revive item), the skill's level (its goods key 1011,
# Skill_WebStrike_1) and the two suits, each once.
SECOND_GOODS = "[goods] 10 x1, 1011 x1, Iap_item x1, Suit_Red x1, Suit_Stealth x1"
# The pictures of each start: the frame (after a notification) and its name,
# each counted from the last wait for the servers or a load before it (the
# HUD of a level loaded is "screen.hud"). (The program takes at most eight
# pictures a run.)
FIRST_PICTURES = [
    ("boot.age_notice+2", "01_notice"),
    ("boot.settled+35", "02_language"),
    ("report.step_play+1351", "03_fight"),
    ("report.step_play+1971", "04_reward"),
    # The coin store's purchase box once the purchase is answered, then
    # the screens after it, counted from the reports before them.
    ("report.coin_box+20", "05_coin_store"),
    ("report.step_coin_store+129", "06_suit"),
    ("report.step_suit+127", "07_skill"),
    ("report.step_social+1", "08_social"),
]
SECOND_PICTURES = [
    ("report.rate_closed+18", "09_main_menu_again"),
    ("report.rate_closed+132", "10_shop_again"),
    ("screen.hud+192", "11_play_again"),
    ("report.step_play_again+113", "12_skill_again"),
    ("report.step_social_again+1", "13_social_again"),
]
# The parts of the first start's macro, one after the other (below
# content/demo).
FIRST_MACRO = ["journey/journey_boot.macro", "macros/hero_traversal.macro", "macros/quest_walk.macro",
               "macros/mission_walk.macro", "journey/journey_reward.macro", "journey/journey_menus.macro"]
# The first start counts the tutorial's tips as seen, as the first
# mission's own run does: in the demo level the prologue's first fight tip
# comes up at the sleeping target dummies, which lie within the hero's
# reach of the giver, and its answer (an attack) takes the hero into a fight
# before he has met the giver.
TIPS_SEEN = ["--tips-seen"]
# With --verbose: the store library's and the engine's own lines are in the log
# that is checked too.
RUN = ["--boot", "--store", "--fixed-frame", "33", "--verbose"]


def fail(message):
    print(f"journey_test: {message}", flush=True)
    sys.exit(1)


def save_state(sandbox):
    """The save files in Documents/ and a digest of each."""
    state = {}
    for path in sorted(glob.glob(f"{sandbox}/Documents/ud_*.sav")):
        with open(path, "rb") as f:
            state[os.path.basename(path)] = hashlib.sha256(f.read()).hexdigest()
    return state


def run(args, sandbox, name, macro, end_at, pictures, options=()):
    """One start, ended at the frame end_at names (NAME+N); its frames are
    only a cap. Returns its output and, per report, (the output so far, the
    save files then)."""
    shots = []
    for at, picture in pictures:
        shots += ["--screenshot-at", f"{at}:{sandbox}/{picture}.png"]
    slug = name.replace(" ", "_")
    command = (["/usr/bin/stdbuf", "-oL", "-eL", args.program, "--sandbox", sandbox] + RUN + list(options) +
               ["--frames", "100000", "--end-at", end_at, "-functionalTest", "-startDataMacro", macro,
                "--wav", f"{sandbox}/{slug}.wav"] + shots)
    process = subprocess.Popen(command, cwd=sandbox, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
    lines = []
    reports = {}
    stopped_by = []
    # The log is written as it comes: a start ended by the test's limit, or
    # CTest's, leaves it whole up to its last line.
    log_path = f"{sandbox}/{slug}.out"
    log = open(log_path, "w", encoding="utf-8", buffering=1)
    print(f"journey_test: the {name}'s log is {log_path}", flush=True)

    def read():
        for line in process.stdout:
            lines.append(line)
            log.write(line)
            found = REPORT.search(line)
            if found:
                reports[found.group(1)] = ("".join(lines), save_state(sandbox))
            if not stopped_by:
                for text, why in STOP_ON:
                    if text in line:
                        stopped_by.append(f"{line.rstrip()} ({why})")
                        process.kill()
                        break

    reader = threading.Thread(target=read)
    reader.start()
    timed_out = False
    try:
        process.wait(args.timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        process.kill()
        process.wait()
    reader.join()
    log.close()
    if timed_out:
        fail(f"the {name} timed out after {args.timeout} s (its whole log is {log_path}):\n"
             f"{''.join(lines[-40:])}")
    output = "".join(lines)
    if stopped_by:
        fail(f"the {name} was stopped at a line after which its macro cannot go on: {stopped_by[0]} "
             f"(its whole log is {log_path}):\n{output[-3000:]}")
    for pattern, what in FAULTS:
        found = pattern.search(output)
        if found:
            fail(f"{name}: {what} ({found.group(0)})")
    if process.returncode != 0:
        fail(f"the {name} ended with status {process.returncode}:\n{output[-3000:]}")
    return output, reports


def check_steps(name, steps, reports, saves_before):
    """The wallet at each step's report and the save it left."""
    last_save = saves_before
    for step, coins, saves, screens in steps:
        if step not in reports:
            fail(f"{name}: the macro never reached {step} (reached {sorted(reports)})")
        so_far, save = reports[step]
        wallet = [int(m.group(2)) for m in ECONOMY.finditer(so_far)]
        if not wallet or wallet[-1] != coins:
            fail(f"{name}: {step}: the wallet is {wallet[-1:] or 'unset'}, not {coins} "
                 f"(its changes: {wallet})")
        if not save:
            fail(f"{name}: {step}: Documents/ holds no save")
        shown = SCREEN.findall(so_far)
        if not shown or shown[-1] != screens:
            fail(f"{name}: {step}: the screens are {shown[-1:] or 'none'}, not {screens!r}")
        if saves and save == last_save:
            fail(f"{name}: {step}: the wallet changed but the save did not")
        print(f"journey_test: {name}: {step}: {coins} coins, {len(save)} save files", flush=True)
        last_save = save
    return last_save


def write_strip(pictures, strip):
    """The pictures side by side, in rows of four (ImageMagick's convert)."""
    rows = []
    for at in range(0, len(pictures), 4):
        row = f"{strip}.row{at // 4}.png"
        subprocess.run(["convert"] + pictures[at:at + 4] + ["-resize", "x320", "+append", row], check=True)
        rows.append(row)
    subprocess.run(["convert"] + rows + ["-background", "black", "-append", strip], check=True)
    for row in rows:
        os.remove(row)


def join_wavs(parts, target):
    with wave.open(target, "wb") as out:
        for index, part in enumerate(parts):
            with wave.open(part, "rb") as piece:
                if index == 0:
                    out.setparams(piece.getparams())
                out.writeframes(piece.readframes(piece.getnframes()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--fake-services", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--pictures")
    parser.add_argument("--timeout", type=int, default=400)
    args = parser.parse_args()
    for path in ("program", "bundle", "fake_services", "source"):
        setattr(args, path, os.path.abspath(getattr(args, path)))

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(f"{work}/fakes")
    online = f"{args.source}/content/demo/online"
    # The session's lobby answers the social screen's questions as well
    # (the friends' profiles, the gifts, the mailbox's answers).
    with open(f"{online}/session.lobby.json", encoding="utf-8") as f:
        lobby = json.load(f)
    with open(f"{online}/social.lobby.json", encoding="utf-8") as f:
        social = json.load(f)
    for api in ("4", "5", "6", "12", "51", "54"):
        lobby["replies"][api] = social["replies"][api]
    with open(f"{work}/lobby.json", "w", encoding="utf-8") as f:
        json.dump(lobby, f)
    # The services fake answers the social screen too (the friends, the
    # mailbox, the Graph fake with the friends' pictures) and the
    # federation's first Facebook log-in on this device.
    fakes = Fakes(args, f"{work}/fakes", [
        "--routes", f"{online}/social.routes.json", "--routes", f"{online}/first_facebook.routes.json",
        "--graph", f"{online}/social.graph.json",
        "--define", f"AVATARS={os.path.dirname(args.bundle)}/fake_avatars"],
        # A prologue player's: the story's chapter names the missions the
        # game offers.
        '{"_tz": 1798545600, "_ca": "ch0", "_inventory": {"coins": 700}}', f"{work}/lobby.json",
        sandbox=f"{work}/sandbox")
    try:
        sandbox = f"{work}/sandbox"
        os.makedirs(f"{sandbox}/Documents")
        shutil.copytree(args.bundle, f"{sandbox}/VELD2.app")
        store = f"{args.source}/content/demo/store"
        # The App Store promotes nothing: the journey buys what it buys.
        with open(f"{store}/storekit.json", encoding="utf-8") as f:
            script = json.load(f)
        script.pop("promoted", None)
        with open(f"{sandbox}/storekit.json", "w", encoding="utf-8") as f:
            json.dump(script, f)
        shutil.copy(f"{store}/ios_instore_items", f"{sandbox}/Documents/")
        # The first start's macro: the boot, then the first mission as its
        # own run plays it (the traversal, the walk to the giver, the walk
        # on to the dummies and the fight), its reward, then the menus.
        with open(f"{sandbox}/VELD2.app/journey.macro", "w", encoding="utf-8") as out:
            for part in FIRST_MACRO:
                with open(f"{args.source}/content/demo/{part}", encoding="utf-8") as f:
                    out.write(f.read())
        shutil.copy(f"{args.source}/content/demo/journey/journey_again.macro", f"{sandbox}/VELD2.app/")
        with open(f"{sandbox}/VELD2.app/platform.cfg", "a", encoding="utf-8") as f:
            f.write(f"info.ServiceLocatorHost = 127.0.0.1:{fakes.port}\n"
                    f"http.caFile = {fakes.ca}\nlocale.country = FR\n"
                    f"storekit.script = {sandbox}/storekit.json\n"
                    f"facebook.graphBaseUrl = https://127.0.0.1:{fakes.port}/graph/\n"
                    # A fresh device whose language the game does not
                    # know: the main menu asks for one.
                    "locale.language = -\n"
                    # One pixel a point: a quarter of the drawing; only
                    # the frames pictured are drawn.
                    "screen.scale = 1\ngl.skipUnreadFrames = 1\n")
        # The first start ends as the player quits, once its last step has
        # reported: its save is the one of the steps before.
        _, first = run(args, sandbox, "first start", "journey.macro", "report.step_quit+1",
                       FIRST_PICTURES, TIPS_SEEN)
        saved = check_steps("first start", FIRST_STEPS, first, {})
        output, second = run(args, sandbox, "second start", "journey_again.macro",
                             "report.step_social_again+113", SECOND_PICTURES)
        # The save is read back: the wallet's first change is the load.
        loaded = ECONOMY.search(output)
        if not loaded or int(loaded.group(2)) != FIRST_STEPS[-1][1]:
            fail(f"second start: the save loads {loaded.group(0) if loaded else 'no wallet'}, "
                 f"not {FIRST_STEPS[-1][1]} coins")
        check_steps("second start", SECOND_STEPS, second, saved)
        if re.search(r"\[shop\] bought|\[IAP\] credit of|first-login reward \d", output):
            fail("second start: something was bought or credited again")
        goods = re.findall(r"^\[goods\] .*$", output, re.M)
        if SECOND_GOODS not in goods:
            fail(f"second start: the save's goods are not {SECOND_GOODS!r} ({goods})")
        # The story goes on in chapter 1: the first mission is not offered
        # again.
        if "[mission] chapter banner 1" not in output or "unlock MainMission001" in output:
            fail("second start: the level does not start in chapter 1 past the first mission")
        pictures = [f"{sandbox}/{picture}.png" for _, picture in FIRST_PICTURES + SECOND_PICTURES]
        for picture in pictures:
            if not os.path.exists(picture):
                fail(f"no picture {picture}")
        if args.pictures:
            os.makedirs(args.pictures, exist_ok=True)
            write_strip(pictures, f"{args.pictures}/journey_strip.png")
            join_wavs([f"{sandbox}/first_start.wav", f"{sandbox}/second_start.wav"],
                      f"{args.pictures}/journey.wav")
            print(f"journey_test: {args.pictures}/journey_strip.png, {args.pictures}/journey.wav",
                  flush=True)
        print("journey_test: the journey passed", flush=True)
    finally:
        fakes.stop()


if __name__ == "__main__":
    main()
