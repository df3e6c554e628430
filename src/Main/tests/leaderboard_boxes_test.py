#!/usr/bin/env python3
"""The leaderboard's gift boxes reach the save exactly once: the lobby's
gift reply (opcode 18) answers three boxes, b1, b2 and b3, of 50, 60 and 75
coins and one item each; the leaderboard run (veld2 --server-session
--leaderboard, which shows the first box and ends a moment later with it on
screen) is ended at one point, then started again on the same sandbox
against a lobby that answers no boxes, as a server that counts a box given
once it sent it, until a start credits nothing. Whatever the point, the
saved coins end 185 above the 700 the player started with, which only each
box credited once gives, and the last start credits nothing.

  leaderboard_boxes_test.py --program build/bin/veld2 --bundle build/sandbox/VELD2.app
      --fake-services build/bin/fake_services --source . --work DIR --case NAME

Cases:
  quit          no kill: the run ends as a player ends the app, the first box
                on screen and the two others waiting
  kill_saved    SIGKILL once the reply's boxes are written into the save
  kill_credit   SIGKILL at the first box's credit, before its save write
  kill_after    SIGKILL once the screen has shown its run, the first box's
                credit written
  repeat        no kill: every start's lobby answers the same three boxes
                again, which must add nothing once they are credited
"""
import argparse
import json
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import store_crash_test as sct  # noqa: E402

BOXES = {"gift": [{"81": 50}, {"81": 60}, {"81": 75}],
         "box_id": [{"id": "b1"}, {"id": "b2"}, {"id": "b3"}],
         "gift_box": [{"2": 1}, {"2": 1}, {"2": 1}]}
START_COINS = 700
BOX_COINS = 185
# The balance the store reads from the save when it is first ready.
BALANCE = re.compile(r"\[store\] coins: (-?\d+)")
ECONOMY = re.compile(r"\[economy\] coins (-?\d+) -> (-?\d+) \(\+(\d+)\)")
CREDITED = re.compile(r"\[leaderboard\] gift box (\S+) credited")
REFUSED = re.compile(r"\[leaderboard\] gift box (\S+) was given before: not again")
KILL_AT = {
    "kill_saved": re.compile(r"\[leaderboard\] \d+ gift box(?:es)? kept in the save"),
    "kill_credit": re.compile(r"\[economy\] coins \d+ -> \d+ \(\+50\)"),
    "kill_after": re.compile(r"\[kqf\] the demo has shown its run"),
}
MAX_STARTS = 6


def lobby_script(source, folder, boxes):
    with open(f"{source}/content/demo/online/leaderboard.lobby.json", encoding="utf-8") as f:
        script = json.load(f)
    script["replies"]["18"] = BOXES if boxes else {}
    path = f"{folder}/{'boxes' if boxes else 'none'}.lobby.json"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(script, f)
    return path


def one_start(args, work, number, boxes, kill_at):
    """One start on the sandbox against fresh fakes: its output, status and
    whether it was killed."""
    folder = f"{work}/fakes{number}"
    os.makedirs(folder)
    sandbox = f"{work}/sandbox"
    online = f"{args.source}/content/demo/online"
    fakes = sct.Fakes(args, folder,
                      ["--routes", f"{online}/leaderboard.routes.json",
                       "--graph", f"{online}/social.graph.json",
                       "--define", "AVATARS=" + os.path.abspath(f"{args.bundle}/../fake_avatars")],
                      lobby=lobby_script(args.source, folder, boxes), sandbox=sandbox)
    try:
        if number == 0:
            shutil.rmtree(sandbox, ignore_errors=True)
            os.makedirs(f"{sandbox}/Documents")
            shutil.copytree(args.bundle, f"{sandbox}/VELD2.app")
        shutil.copy(f"{args.bundle}/platform.cfg", f"{sandbox}/VELD2.app/platform.cfg")
        with open(f"{sandbox}/VELD2.app/platform.cfg", "a", encoding="utf-8") as f:
            f.write(f"info.ServiceLocatorHost = 127.0.0.1:{fakes.port}\n"
                    f"http.caFile = {fakes.ca}\nlocale.country = FR\n"
                    f"facebook.graphBaseUrl = https://127.0.0.1:{fakes.port}/graph/\n"
                    "screen.scale = 1\ngl.skipUnreadFrames = 1\n")
        # The frames are only a cap: the run ends by itself once the screen
        # has shown its answers, however many frames they took, or at the
        # start's own time-out.
        return sct.run(args, sandbox, ["--frames", sct.FRAME_CAP], kill_at, args.timeout,
                       run_args=["--server-session", "--leaderboard"],
                       stop_at=None)
    finally:
        fakes.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--fake-services", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", required=True,
                        choices=["quit", "kill_saved", "kill_credit", "kill_after", "repeat"])
    parser.add_argument("--timeout", type=int, default=240)
    args = parser.parse_args()
    work = os.path.abspath(f"{args.work}/{args.case}")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    balances = []
    for number in range(MAX_STARTS):
        kill_at = KILL_AT.get(args.case) if number == 0 else None
        boxes = number == 0 or args.case == "repeat"
        output, status, killed = one_start(args, work, number, boxes, kill_at)
        if kill_at is not None and not killed:
            sct.fail(f"start {number + 1} never printed the line to kill at")
        if not killed and status != 0:
            sct.fail(f"start {number + 1} ended with status {status}:\n{output[-3000:]}")
        found = BALANCE.findall(output)
        if not found:
            sct.fail(f"start {number + 1} never printed the store's balance:\n{output[-3000:]}")
        balance = int(found[0])
        credits = [int(m[2]) for m in ECONOMY.findall(output) if int(m[0]) != 0]
        balances.append(balance)
        print(f"leaderboard_boxes_test: start {number + 1}: saved {balance} coins, credited "
              f"{credits}, boxes {CREDITED.findall(output)}, refused {REFUSED.findall(output)}"
              f"{' (killed)' if killed else ''}", flush=True)
        if balance > START_COINS + BOX_COINS:
            sct.fail(f"start {number + 1} starts with {balance} coins: a box was credited twice")
        if number > 0 and not credits:
            break
        if args.case == "repeat" and number > 0 and not REFUSED.findall(output) and \
                not CREDITED.findall(output):
            sct.fail(f"start {number + 1} neither credited nor refused the repeated boxes")
    else:
        sct.fail(f"the boxes were still being credited after {MAX_STARTS} starts: {balances}")
    if balances[-1] != START_COINS + BOX_COINS:
        sct.fail(f"the last start has {balances[-1]} coins, not {START_COINS + BOX_COINS}: "
                 f"balances {balances}")
    print(f"leaderboard_boxes_test: {args.case}: {START_COINS} -> {balances[-1]} coins over "
          f"{len(balances)} starts", flush=True)


if __name__ == "__main__":
    main()
