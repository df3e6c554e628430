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
DIR/journey_strip.png, and the two starts' sound (each start's first ten
seconds) one after the other in DIR/journey.wav.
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

# Each step's report and the wallet it ends with; None: whatever the step
# before left. A step marked True must leave a save that differs from the
# one before it.
FIRST_STEPS = [
    ("step_session", 700, False),
    ("step_notices", 700, False),
    ("step_play", 700, False),
    ("step_map", 700, False),
    ("step_shop", 580, True),
    ("step_coin_store", 1080, True),
    ("step_suit", 280, True),
    ("step_quit", 280, False),
]
SECOND_STEPS = [
    ("step_main_menu", 280, False),
    ("step_shop_again", 280, False),
    ("step_items_again", 280, False),
    ("step_play_again", 280, False),
]
# The pictures of each start: the frame (after a notification) and its name.
FIRST_PICTURES = [
    ("session.settled+60", "01_notice"),
    ("boot.settled+35", "02_language"),
    ("boot.settled+335", "03_play"),
    ("boot.settled+382", "04_map"),
    ("boot.settled+468", "05_shop"),
    ("boot.settled+744", "06_coin_store"),
    ("boot.settled+934", "07_suit"),
    ("boot.settled+1030", "08_play"),
]
SECOND_PICTURES = [
    ("boot.handover+25", "09_main_menu_again"),
    ("boot.handover+90", "10_shop_again"),
    ("boot.handover+122", "11_items_again"),
    ("boot.handover+480", "12_play_again"),
]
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


def run(args, sandbox, name, macro, frames, pictures):
    """One start: returns its output and, per report, (the output so far,
    the save files then)."""
    shots = []
    for at, picture in pictures:
        shots += ["--screenshot-at", f"{at}:{sandbox}/{picture}.png"]
    slug = name.replace(" ", "_")
    command = (["/usr/bin/stdbuf", "-oL", "-eL", args.program, "--sandbox", sandbox] + RUN +
               ["--frames", str(frames), "-functionalTest", "-startDataMacro", macro,
                "--wav", f"{sandbox}/{slug}.wav"] + shots)
    process = subprocess.Popen(command, cwd=sandbox, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
    lines = []
    reports = {}

    def read():
        for line in process.stdout:
            lines.append(line)
            found = REPORT.search(line)
            if found:
                reports[found.group(1)] = ("".join(lines), save_state(sandbox))

    reader = threading.Thread(target=read)
    reader.start()
    try:
        process.wait(args.timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        reader.join()
        fail(f"the {name} timed out after {args.timeout} s:\n{''.join(lines[-40:])}")
    reader.join()
    output = "".join(lines)
    with open(f"{sandbox}/{slug}.out", "w", encoding="utf-8") as f:
        f.write(output)
    print(f"journey_test: the {name}'s log is {sandbox}/{slug}.out", flush=True)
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
    for step, coins, saves in steps:
        if step not in reports:
            fail(f"{name}: the macro never reached {step} (reached {sorted(reports)})")
        so_far, save = reports[step]
        wallet = [int(m.group(2)) for m in ECONOMY.finditer(so_far)]
        if not wallet or wallet[-1] != coins:
            fail(f"{name}: {step}: the wallet is {wallet[-1:] or 'unset'}, not {coins} "
                 f"(its changes: {wallet})")
        if not save:
            fail(f"{name}: {step}: Documents/ holds no save")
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
    fakes = Fakes(args, f"{work}/fakes")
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
        for macro in glob.glob(f"{args.source}/content/demo/journey/*.macro"):
            shutil.copy(macro, f"{sandbox}/VELD2.app/")
        with open(f"{sandbox}/VELD2.app/platform.cfg", "a", encoding="utf-8") as f:
            f.write(f"info.ServiceLocatorHost = 127.0.0.1:{fakes.port}\n"
                    f"http.caFile = {fakes.ca}\nlocale.country = FR\n"
                    f"storekit.script = {sandbox}/storekit.json\n"
                    # A fresh device whose language the game does not
                    # know: the main menu asks for one.
                    "locale.language = -\n"
                    # One pixel a point: a quarter of the drawing; only
                    # the frames pictured are drawn.
                    "screen.scale = 1\ngl.skipUnreadFrames = 1\n")
        _, first = run(args, sandbox, "first start", "journey.macro", 1450, FIRST_PICTURES)
        saved = check_steps("first start", FIRST_STEPS, first, {})
        output, second = run(args, sandbox, "second start", "journey_again.macro", 750, SECOND_PICTURES)
        # The save is read back: the wallet's first change is the load.
        loaded = ECONOMY.search(output)
        if not loaded or int(loaded.group(2)) != FIRST_STEPS[-1][1]:
            fail(f"second start: the save loads {loaded.group(0) if loaded else 'no wallet'}, "
                 f"not {FIRST_STEPS[-1][1]} coins")
        check_steps("second start", SECOND_STEPS, second, saved)
        if re.search(r"\[shop\] bought|\[IAP\] credit of", output):
            fail("second start: something was bought or credited again")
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
