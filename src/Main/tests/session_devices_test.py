#!/usr/bin/env python3
"""The player's progress across devices, kills and a full disk, in runs of
veld2 as a user would start them, against the session's loopback fakes (a
strict, stamping lobby beside the accounts fake), or offline.

Cases:
  two_devices  two devices of one account online at once: B takes the
               cloud's prologue copy, is online, and waits (stopped) while A
               plays the first mission and uploads it; then B loses the
               mission, whose report cuts B's upload cooldown. B's stale game
               does not go up over A's (unchanged, it sends nothing; changed,
               it is checked against the cloud's copy first, which moved): the
               lobby keeps A's upload alone and a new install of the account
               gets A's chapter 1.
  upload_kill  the lobby keeps an upload, but its answer (the new stamp)
               waits; the game is killed before it arrives: the upload of the
               game the player kept in the chooser, and a new install's first
               mission booked, killed once the lobby has its upload and once
               the mission's trophy was paid and stored after it.
               The next start finds the cloud's copy to be its own game under
               a new stamp: it takes the stamp, asks nothing, and the trophy
               is paid once.
  two_devices_null  the same with a null member in the cloud's copy, which
               makes B's next upload replace the copy whole ("set"): B's game
               still waits for the fresh check, and goes nowhere.
  two_devices_reward  the same with A's first Facebook log-in on the
               connectivity panel instead of its mission: the first-login
               reward's game goes up whole ("set") with the linked Facebook
               credential's token, which the lobby takes as the same
               player's, after a fresh check like any upload; B uploads
               nothing, the reward is credited once, a new install gets it,
               and A's next start asks nothing.
  two_devices_reward_stale  the stale device B takes the first-login
               reward after A's mission went up: B's whole-document upload
               waits for its check, which asks about A's newer game; nothing
               goes up over it.
  account_switch_cuts_upload  a kept game's upload unanswered, then a
               Facebook log-in that switches to another account: the lobby's
               log-in again for it ends the upload unanswered (-10009), its
               answer let go after the switch never reaches the game, and
               the second account's copy is asked about at the next start,
               never replaced by the first account's game nor given its
               stamp; the first account's copy is its game, kept once.
  upload_kill_second  a new install books the first mission (its upload
               carries the trophies the booking owes, which the payout then
               drops); once the cooldown has run out the changed game goes up
               again, and the game is killed before that answer: the cloud
               keeps the document sent (no owed trophies), a new install pays
               nothing again, and the start after the kill asks nothing.
  restamping_lobby  a lobby that gives its copy a new stamp before every
               fetch: the device's own last answered upload is still its own
               game at the next start, taken unasked.
  mission_kills  an offline first start plays the first mission with the save
               folder copied at the end of every frame in which it changed
               (the state a kill between two frames leaves); each copy from
               the mission's report on is started again: a booked mission has
               its trophy and coins (1800 or more), an unbooked one is offered
               again from the coins before it.
  disk_full    an offline first start whose key-value save cannot be written
               for want of space at its first write in play: the full-disk box
               shows over the level, and once the save stores again it goes.

  session_devices_test.py --program build/bin/veld2 --bundle build/sandbox/VELD2.app
      --fake-services build/bin/fake_services --source . --work DIR --case NAME
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from store_crash_test import Fakes  # noqa: E402  (the lobby and services fakes)

PROLOGUE = '{"_tz": 1798545600, "_ca": "ch0", "_inventory": {"coins": 700}}'
# The prologue with a null member, which the game drops from the copy it
# takes and which marks its next upload to replace the cloud's copy whole.
PROLOGUE_NULL = '{"_tz": 1798545600, "_ca": "ch0", "_inventory": {"coins": 700}, "_gone": null}'
# The pause between two automatic uploads in the run that waits for the
# second, which a fixed-frame run counts in its frames (33 ms each): longer
# than the first mission's play up to its booking (about 1,700 frames, whose
# first coins would otherwise go up before it), which cuts the pause.
COOLDOWN_S = 90
OWED_PAID = "[mission] the trophies a booked mission owed are paid"
MISSION = ["--level", "--fixed-frame", "33", "--tips-seen", "-functionalTest",
           "-startDataMacro", "mission.macro"]
FAULTS = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")
ECONOMY = re.compile(r"\[economy\] coins (-?\d+) -> (-?\d+)")
UPLOADED = "[online] the cloud profile went up"
QUESTION = re.compile(r"\[popup\] question \"This device's game \([^)]*\) is not the one this "
                      r"account keeps in the cloud")
ASKED = "[popup] question"
# Every run ends on what it waits for, however many frames that takes on a
# loaded machine: its frames are only the most it may take.
CAP = 100000
# A start that ends once the session has settled the cloud copy and the save
# has no upload due or in flight (the graceful end then writes the save). A
# question holds the session back: a run that does not expect one ends on
# it, to fail its check at once.
START_MACRO = "online 96 session.settled\nidle 96 save.idle\nstarted 95 start_done\n"
START = ["-functionalTest", "-startDataMacro", "start.macro", "--end-at", "report.start_done+2"]
# The first mission played to its end (or lost and retried), after which the
# run waits until the save has no upload due or in flight: the upload the
# mission's report starts has been answered, or its check found nothing to
# send.
SETTLED_TAIL = "upload_settled 96 save.idle\nsettled 95 upload_settled\n"
SETTLED_END = ["--end-at", "report.upload_settled+2"]
MISSION_UPLOADED = MISSION[:5] + ["-startDataMacro", "mission_settled.macro", *SETTLED_END]
MISSION_LOST = MISSION[:5] + ["-startDataMacro", "mission_fail_settled.macro", *SETTLED_END]


LOGS = None


def fail(message):
    print(f"session_devices_test: {message}", flush=True)
    sys.exit(1)


def lobby_script(args, work, modes=None, replies=None):
    """The session's lobby script, strict (tokens checked, uploads kept and
    stamped), with the case's modes."""
    with open(f"{args.source}/content/demo/online/session.lobby.json", encoding="utf-8") as f:
        script = json.load(f)
    script["strict"] = True
    if modes:
        script["modes"] = modes
    for api, reply in (replies or {}).items():
        script["replies"][api] = reply
    path = f"{work}/lobby.session.json"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(script, f)
    return path


def sandbox(args, path, fakes=None, snapshots=None, settings=""):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(f"{path}/Documents")
    shutil.copytree(args.bundle, f"{path}/VELD2.app")
    with open(f"{path}/VELD2.app/platform.cfg", "a", encoding="utf-8") as f:
        if fakes is not None:
            f.write(f"info.ServiceLocatorHost = 127.0.0.1:{fakes.port}\n"
                    f"http.caFile = {fakes.ca}\nlocale.country = FR\n")
        # No picture is checked: no frame is read, so none is drawn.
        f.write("screen.scale = 1\ngl.skipUnreadFrames = 1\n")
        if snapshots is not None:
            f.write(f"save.snapshotFolder = {snapshots}\n")
        f.write(settings)
    with open(f"{path}/VELD2.app/start.macro", "w", encoding="utf-8") as f:
        f.write(START_MACRO)
    for macro in ("mission", "mission_fail"):
        with open(f"{path}/VELD2.app/{macro}.macro", encoding="utf-8") as f:
            played = f.read().rstrip("\n") + "\n"
        with open(f"{path}/VELD2.app/{macro}_settled.macro", "w", encoding="utf-8") as f:
            f.write(played + SETTLED_TAIL)


def start(args, box, extra, session, frames):
    command = ["/usr/bin/stdbuf", "-oL", "-eL", args.program, "--sandbox", box,
               *(["--server-session"] if session else []), "--frames", str(frames), *extra]
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "halt_on_error=1"))
    return subprocess.Popen(command, cwd=box, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace", env=env)


class Run:
    """A run read line by line; `on_line` sees each line as it comes. The
    first line holding one of `stop_on` ends the run as the player would
    (SIGTERM: the same shutdown as its last frame): a line after which what
    the run waits for cannot come, or a fault's own line."""

    def __init__(self, args, box, extra, session=True, on_line=None, stop_on=(), frames=CAP):
        self.process = start(args, box, extra, session, frames)
        self.lines = []
        self.on_line = on_line
        self.stop_on = stop_on
        self.stopped_by = None
        self.timed_out = False
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line)
            if self.stopped_by is None and any(text in line for text in self.stop_on):
                self.stopped_by = line.rstrip()
                self.process.send_signal(signal.SIGTERM)
            if self.on_line is not None:
                self.on_line(self, line)

    def wait(self, timeout=600):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self.process.kill()
            status = self.process.wait()
        self.reader.join()
        return status

    def text(self):
        return "".join(self.lines)

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)


# The lines worth showing of a run that failed a check: the game's own
# reports, not the camera's and the hero's every frame.
NOISE = re.compile(r"^\[(?:camera|hero|widget|dummy)\] .*\n|^strike\S*\n|^walk\S*\n", re.M)


def tail(text):
    return NOISE.sub("", text)[-3000:]


def keep_log(run, what):
    """Writes the run's whole output into the case's folder; returns where."""
    if LOGS is None:
        return "not kept"
    name = re.sub(r"[^A-Za-z0-9]+", "_", what).strip("_")
    path = f"{LOGS}/{name}.log"
    with open(path, "w", encoding="utf-8") as f:
        f.write(run.text())
    return path


def finished(run, what, killed=False):
    status = run.wait()
    text = run.text()
    log = keep_log(run, what)
    if FAULTS.search(text):
        fail(f"{what}: a sanitizer reported a fault\n{tail(text)}")
    if run.timed_out:
        fail(f"{what}: what the run waits for never came (it was ended; its whole log is {log})\n"
             f"{tail(text)}")
    if status != 0 and not (killed and status == -signal.SIGKILL):
        fail(f"{what}: exit status {status}\n{tail(text)}")
    return text


def uploads(fakes):
    path = f"{fakes.folder}/lobby/requests.jsonl"
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [entry for entry in map(json.loads, f) if entry.get("api") == 57]


def coins_at_end(text):
    paid = ECONOMY.findall(text)
    return int(paid[-1][1]) if paid else None


# A's game as its booked mission's upload sent it: at the booking (1300
# coins, the mission's trophies still owed) or, when the check before the
# upload was answered after the payout, with them paid (1800). Which comes
# first is the network's; B's prologue is neither.
BOOKED = re.compile(r"\[online\] save conflict: .*; cloud [^,]* of chapter 1, (1300|1800) coins")


def booked_game(text):
    return BOOKED.search(text) is not None


def first_start_copied(args, a, b):
    """A's first start; B is then the same device's copy (its game, records
    and credential), as a second device restored from it would be."""
    finished(Run(args, a, START, stop_on=[ASKED]), "A's first start")
    shutil.rmtree(b, ignore_errors=True)
    shutil.copytree(a, b, symlinks=True)


def online_then_stopped(args, box, extra, stop_on=(ASKED,)):
    """Starts the device in `box` and stops it (SIGSTOP) once its session is
    online, so that the other device plays meanwhile; its run goes on when
    the caller sends SIGCONT."""
    online = threading.Event()

    def on_line(run, line):
        if "[online] session step 8" in line and not online.is_set():
            online.set()
            run.process.send_signal(signal.SIGSTOP)

    run = Run(args, box, extra, on_line=on_line, stop_on=stop_on)
    if not online.wait(600):
        run.kill()
        run.wait()
        fail(f"B's session never came online (its whole log is {keep_log(run, 'B online')})\n" +
             tail(run.text()))
    return run


def two_devices_null(args, work):
    two_devices(args, work, PROLOGUE_NULL)


def two_devices(args, work, profile=PROLOGUE):
    fakes = Fakes(args, work, profile=profile, lobby=lobby_script(args, work))
    run_b = None
    try:
        a, b, c = f"{work}/A", f"{work}/B", f"{work}/C"
        sandbox(args, a, fakes)
        first_start_copied(args, a, b)
        # B's session compares the prologue copy; then B waits, stopped,
        # while A plays.
        # B loses the mission: its report cuts the upload's cooldown, as a
        # stale device's timed upload would go.
        run_b = online_then_stopped(args, b, MISSION_LOST)
        a_text = finished(Run(args, a, MISSION_UPLOADED, stop_on=[ASKED]), "A's mission")
        if UPLOADED not in a_text:
            fail("A's mission did not go up\n" + tail(a_text))
        a_uploads = len(uploads(fakes))
        run_b.process.send_signal(signal.SIGCONT)
        b_text = finished(run_b, "B's mission")
        if "[quest] MainMission001 reports: id 1, finish 0" not in b_text:
            fail("B did not lose its mission\n" + tail(b_text))
        if UPLOADED in b_text or len(uploads(fakes)) != a_uploads:
            fail(f"B uploaded over the cloud's newer game: {len(uploads(fakes))} uploads, "
                 f"{a_uploads} of them A's")
        # A new install of the account: what the cloud keeps.
        shutil.rmtree(c, ignore_errors=True)
        shutil.copytree(a, c, symlinks=True)
        shutil.rmtree(f"{c}/Documents")
        os.makedirs(f"{c}/Documents")
        c_text = finished(Run(args, c, START, stop_on=[ASKED]), "a new install")
        if "[online] the server's profile is loaded" not in c_text or not booked_game(c_text):
            fail("a new install did not get A's chapter 1\n" + tail(c_text))
        asked = "was asked" if QUESTION.search(b_text) else "had nothing new"
        print(f"two devices: A uploaded its mission; B {asked} and uploaded nothing; "
              f"a new install loaded {coins_at_end(c_text)} coins and A's missions")
    finally:
        # A failed check leaves no stopped B behind.
        if run_b is not None and run_b.process.poll() is None:
            run_b.kill()
        fakes.stop()


def lobby_log(fakes):
    path = f"{fakes.folder}/lobby/requests.jsonl"
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def token_of(entry):
    try:
        return json.loads(entry["body"]).get("token")
    except (KeyError, ValueError, AttributeError):
        return None


def social_fakes(args, work, lobby, first_link=True):
    """The session's fakes with the Facebook log-in of the connectivity
    panel: the Graph fake, and a federation that links the Facebook
    credential to the device's account (which the accounts fake learns, so
    that the lobby takes its tokens as the same player's)."""
    online = f"{args.source}/content/demo/online"
    avatars = os.path.abspath(f"{os.path.dirname(os.path.abspath(args.bundle))}/fake_avatars")
    # Without the first link, the federation's answers are the services
    # fake's: the device's account has another Facebook credential, so the
    # log-in switches to the account of the player's own.
    links = ["--routes", f"{online}/first_facebook.routes.json"]
    if not first_link:
        # The federation takes the device's credential along to the account
        # switched to (a link it grants).
        links = ["--routes", f"{work}/relink.routes.json"]
        with open(links[1], "w", encoding="utf-8") as f:
            json.dump({"routes": [{"method": "POST", "path": "/users/me/credentials",
                                   "content_type": "application/json", "body": "{}"}]}, f)
    return Fakes(args, work, profile=PROLOGUE, lobby=lobby, services=[
        "--routes", f"{online}/social.routes.json", *links,
        "--graph", f"{online}/social.graph.json", "--define", f"AVATARS={avatars}"])


def social_sandbox(args, box, fakes, settings=""):
    sandbox(args, box, fakes,
            settings=f"facebook.graphBaseUrl = https://127.0.0.1:{fakes.port}/graph/\n" + settings)
    for macro in ("options_reward.macro", "account_switch.macro"):
        shutil.copy(f"{args.source}/content/demo/ui/{macro}", f"{box}/VELD2.app/")


REWARD = re.compile(r"\[online\] first-login reward 1000 coins: (\d+) -> (\d+)")


def two_devices_reward(args, work):
    """A logs in to Facebook for the first time on the connectivity panel:
    the first-login reward's game goes up whole ("set"), after the fresh
    check of the cloud's copy like any upload, with the linked credential's
    token; B, online beside it with the older game, uploads nothing."""
    fakes = social_fakes(args, work, lobby_script(args, work))
    run_b = None
    try:
        a, b = f"{work}/A", f"{work}/B"
        social_sandbox(args, a, fakes)
        first_start_copied(args, a, b)
        # B's game is the prologue A started from; its lost mission cuts
        # its upload's cooldown, as a stale device's timed upload would go.
        run_b = online_then_stopped(args, b, MISSION_LOST)
        before = len(lobby_log(fakes))
        a_text = finished(Run(args, a, MISSION[:5] + [
            "-startDataMacro", "options_reward.macro", "--end-at", "report.reward_closed+5"],
            stop_on=[ASKED]), "A's Facebook log-in")
        rewards = REWARD.findall(a_text)
        if rewards != [("700", "1700")]:
            fail(f"A was not credited the first-login reward once: {rewards}\n" + tail(a_text))
        if a_text.find(UPLOADED, a_text.find("[online] first-login reward 1000")) < 0:
            fail("the rewarded game did not go up\n" + tail(a_text))
        logged = lobby_log(fakes)[before:]
        refused = [entry for entry in logged if "bad" in entry]
        if refused:
            fail(f"the lobby refused A's requests after the log-in: {refused}")
        sent = [entry for entry in logged if entry.get("api") == 57]
        if len(sent) != 1 or json.loads(sent[0]["body"]).get("operation") != "set":
            fail(f"the rewarded game did not go up once, whole: {len(sent)} uploads")
        # The check before it: a fetch with the same token, after the
        # log-in gave the Facebook credential's token.
        at = logged.index(sent[0])
        if not any(entry.get("api") == 56 and token_of(entry) == token_of(sent[0])
                   for entry in logged[:at]):
            fail("the rewarded game went up without a fresh check of the cloud's copy")
        a_uploads = len(uploads(fakes))
        run_b.process.send_signal(signal.SIGCONT)
        b_text = finished(run_b, "B's mission")
        if "[quest] MainMission001 reports: id 1, finish 0" not in b_text:
            fail("B did not lose its mission\n" + tail(b_text))
        if UPLOADED in b_text or len(uploads(fakes)) != a_uploads:
            fail(f"B uploaded over the cloud's newer game: {len(uploads(fakes))} uploads, "
                 f"{a_uploads} of them A's")
        if QUESTION.search(b_text) or REWARD.search(b_text):
            fail("B was asked about its game or credited the reward\n" + tail(b_text))
        c_text = new_install(args, a, work, "C")
        if not re.search(r"\[online\] save conflict: .*; cloud [^,]*, 1700 coins", c_text):
            fail("a new install did not get A's rewarded game\n" + tail(c_text))
        again = finished(Run(args, a, START, stop_on=[ASKED]), "A's next start")
        if QUESTION.search(again) or "save conflict" in again or REWARD.search(again):
            fail("A's next start asked about its own game or credited the reward again\n"
                 + tail(again))
        if coins_at_end(again) != 1700:
            fail(f"A's next start has {coins_at_end(again)} coins, not 1700\n" + tail(again))
        print("two devices after the reward: A's rewarded game went up whole after its check, "
              "once; B uploaded nothing; a new install got 1700 coins; nobody was asked")
    finally:
        if run_b is not None and run_b.process.poll() is None:
            run_b.kill()
        fakes.stop()


def two_devices_reward_stale(args, work):
    """The stale device takes the reward: B, online with the prologue while
    A plays the first mission and uploads it, then logs in to Facebook for
    the first time. B's rewarded game is to go up whole, but only after its
    check, which finds the cloud's copy moved: B is asked about A's game and
    uploads nothing, the reward is credited once, on B, and the cloud keeps
    A's chapter 1."""
    fakes = social_fakes(args, work, lobby_script(args, work))
    run_b = None
    try:
        a, b = f"{work}/A", f"{work}/B"
        social_sandbox(args, a, fakes)
        first_start_copied(args, a, b)
        # B's run ends at the question its check asks.
        run_b = online_then_stopped(args, b, MISSION[:5] + [
            "-startDataMacro", "options_reward.macro", "--end-at", "popup.question+5"],
            stop_on=[UPLOADED])
        a_text = finished(Run(args, a, MISSION_UPLOADED, stop_on=[ASKED]), "A's mission")
        if UPLOADED not in a_text:
            fail("A's mission did not go up\n" + tail(a_text))
        a_uploads = len(uploads(fakes))
        run_b.process.send_signal(signal.SIGCONT)
        b_text = finished(run_b, "B's Facebook log-in")
        rewards = REWARD.findall(b_text)
        if rewards != [("700", "1700")]:
            fail(f"B was not credited the first-login reward once: {rewards}\n" + tail(b_text))
        if UPLOADED in b_text or len(uploads(fakes)) != a_uploads:
            fail(f"B's rewarded prologue went up over A's chapter 1: {len(uploads(fakes))} "
                 f"uploads, {a_uploads} of them A's")
        asked = QUESTION.search(b_text)
        if not asked or "cloud (0% of chapter 1" not in b_text[asked.start():]:
            fail("B was not asked about the cloud's newer game\n" + tail(b_text))
        c_text = new_install(args, a, work, "C")
        if not booked_game(c_text):
            fail("a new install did not get A's chapter 1\n" + tail(c_text))
        again = finished(Run(args, a, START, stop_on=[ASKED]), "A's next start")
        if QUESTION.search(again) or "save conflict" in again:
            fail("A's next start asked about its own game\n" + tail(again))
        print("two devices, the stale one rewarded: B was asked about A's newer game and "
              "uploaded nothing; a new install got A's chapter 1; A was not asked")
    finally:
        if run_b is not None and run_b.process.poll() is None:
            run_b.kill()
        fakes.stop()


def players(fakes):
    """{token: player} of the tokens the accounts fake issued."""
    with open(f"{fakes.folder}/services/tokens", encoding="utf-8") as f:
        return dict(line.split(" ", 1) for line in f.read().splitlines() if " " in line)


def sent_document(args, entry):
    """The document an upload carried, deciphered under its own token."""
    sys.path.insert(0, f"{args.source}/tools/fake_services")
    import game_server  # noqa: E402
    body = json.loads(entry["body"])
    error, document = game_server.decipher_profile(body["token"], body["t"], body["profile"],
                                                   body["s"])
    return document if error == 0 else None


def account_switch_cuts_upload(args, work):
    """The device's account keeps the player's chapter-1 game in the
    chooser; the lobby keeps that upload and holds its answer, and the
    player logs in to Facebook, whose account is another's, and switches to
    it (the federation takes the device's credential along). Once the
    federation has logged the player in to the other account, the lobby's
    connection logs in again for it, which ends the upload in flight
    unanswered (-10009): the answer of the connection left can no longer
    come. The held answer is let go after the switch, and reaches nothing.
    At the next start, the second account's: its copy is compared with this
    game and asked about; the second account never takes the first's stamp
    nor is sent the first's game, and the first account's cloud copy is
    still its game, sent once. (An answer that does come after the account
    changed, in the moment before the lobby logs in again, is the save's to
    refuse: cloud_copy_test's AnotherAccountNeverTakesTheFirstsUploadOrStamp.)"""
    switched = f"{work}/switched"
    lobby = lobby_script(args, work, modes={"57": [{"hold_until": switched}, {}]})
    fakes = social_fakes(args, work, lobby, first_link=False)
    try:
        box, first = f"{work}/A", f"{work}/first"
        social_sandbox(args, box, fakes)
        saves = f"{os.path.dirname(os.path.abspath(args.bundle))}/saves/chapter1_start"
        shutil.copytree(f"{saves}/Documents", f"{box}/Documents", dirs_exist_ok=True)
        shutil.copytree(f"{saves}/Library", f"{box}/Library", dirs_exist_ok=True)
        # The same device again with no game: the first account's new install.
        shutil.rmtree(first, ignore_errors=True)
        shutil.copytree(box, first, symlinks=True)

        def on_line(run, line):
            if '"tag":"switched"' in line:
                open(switched, "w").close()

        text = finished(Run(args, box, MISSION[:5] + [
            "-startDataMacro", "account_switch.macro", "--end-at", "report.switched+5"],
            on_line=on_line), "the switch")
        # The game restarts from its loading screen for the account switched
        # to (which a run straight into the level cannot): the next start,
        # whose session is the second account's. Its copy is not this game:
        # the profile check compares them and the player is asked (the
        # chooser). The run ends on the comparison, or on the check passing
        # without one (the session on to its next step).
        again = finished(Run(args, box, MISSION[:5], stop_on=["save conflict", "session step 7"]),
                         "the start after the switch")
        if "[online] this device's game is kept" not in text or '"tag":"switched"' not in text:
            fail("the kept game's upload or the switch did not happen\n" + tail(text))
        # The upload's one answer: cut by the lobby's log-in for the account
        # switched to, after the federation's log-in to it and before the
        # held answer was let go.
        answers = re.findall(r"\[online\] the cloud profile went up \(59\): (-?\d+)", text)
        logged_in = text.find("[COnlineManager] ONLINE_LOGIN_INGAME logged in")
        cut = text.find("[online] the cloud profile went up (59): -10009")
        if answers != ["-10009"] or not 0 <= logged_in < cut < text.find('"tag":"switched"'):
            fail(f"the upload in flight was not ended by the switch's lobby log-in: answers "
                 f"{answers}\n" + tail(text))
        if "its stamp is not taken" in text or "its stamp is not taken" in again:
            fail("an answer of the connection left reached the game\n" + tail(text))
        if "save conflict" not in again:
            fail("the next start did not compare the second account's copy with this game\n"
                 + tail(again))
        sent = uploads(fakes)
        owners = players(fakes)
        if not sent:
            fail("the kept game never reached the lobby")
        device = owners.get(token_of(sent[0]))
        if [owners.get(token_of(entry)) for entry in sent].count(device) != 1:
            fail(f"the first account was sent its game {len(sent)} times, not once")
        kept = sent_document(args, sent[0])
        held = kept.pop("_tz", None)
        # The stamp the lobby gave the first account's copy: its first.
        first_stamp = max(1798545600, held if isinstance(held, int) else 0) + 1
        for entry in sent[1:]:
            if owners.get(token_of(entry)) == device:
                continue
            document = sent_document(args, entry) or {}
            stamp = document.pop("_tz", None)
            if document == kept:
                fail("the first account's game was sent to the second account")
            if stamp == first_stamp:
                fail(f"the second account's upload carries the first's stamp {stamp}")
        # The device's credential went along to the second account: the
        # first account's copy is the lobby's.
        with open(f"{fakes.folder}/lobby/profiles.json", encoding="utf-8") as f:
            copies = json.load(f)
        copy = dict(copies.get(device, {}))
        copy.pop("_tz", None)
        if copy != kept:
            fail("the first account's cloud copy is not its game")
        print(f"account switch: the upload in flight ended unanswered at the switch; "
              f"{len(sent)} uploads, the first account's once with its game, which its cloud "
              "copy keeps")
    finally:
        fakes.stop()


def upload_kill(args, work):
    # A device with a chapter-1 game and no stamp keeps its game in the
    # chooser; that upload's answer waits long enough for the kill to come
    # first, and nothing changes the game after it.
    lobby = lobby_script(args, work, modes={"57": {"delay_ms": 8000}})
    fakes = Fakes(args, work, profile=PROLOGUE, lobby=lobby)
    try:
        box = f"{work}/A"
        sandbox(args, box, fakes)
        saves = f"{os.path.dirname(os.path.abspath(args.bundle))}/saves/chapter1_start"
        shutil.copytree(f"{saves}/Documents", f"{box}/Documents", dirs_exist_ok=True)
        shutil.copytree(f"{saves}/Library", f"{box}/Library", dirs_exist_ok=True)
        # In the level: the start-up's screens upload nothing.
        run = Run(args, box, MISSION[:5] + ["-startDataMacro", "save_conflict_device.macro"])
        deadline = time.monotonic() + 600
        while not uploads(fakes) and run.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        run.kill()
        text = finished(run, "the chooser", killed=True)
        if "[online] this device's game is kept" not in text or not uploads(fakes):
            fail("the kept game's upload never reached the lobby\n" + tail(text))
        if UPLOADED in text:
            fail("the upload's answer came before the kill")
        again = finished(Run(args, box, START, stop_on=[ASKED]), "the next start")
        if "[popup] question" in again or "save conflict" in again:
            fail("the next start asked about the device's own game\n" + tail(again))
        if "the stamp is taken" not in again:
            fail("the next start did not take the server's stamp\n" + tail(again))
        print("upload kill: the next start took the cloud's stamp for its own game, unasked")
    finally:
        fakes.stop()
    for point in ("upload", "payout"):
        booking_kill(args, f"{work}/{point}", point)


def booking_kill(args, work, point):
    """A new install of a prologue account books the first mission; its
    upload's answer waits, and the game is killed once the lobby has the
    upload ("upload") or once the trophy's payout after it is stored
    ("payout"), which the upload did not carry."""
    os.makedirs(work, exist_ok=True)
    lobby = lobby_script(args, work, modes={"57": {"delay_ms": 60000}})
    fakes = Fakes(args, work, profile=PROLOGUE, lobby=lobby)
    try:
        box = f"{work}/A"
        sandbox(args, box, fakes, snapshots=f"{work}/snapshots")
        finished(Run(args, box, START, stop_on=[ASKED]), f"the {point} case's first start")
        paid = threading.Event()
        stored = threading.Event()

        def on_line(run, line):
            if "[economy] coins 1300 -> 1800" in line:
                paid.set()
            elif paid.is_set() and "the save folder is copied" in line:
                stored.set()

        run = Run(args, box, MISSION, on_line=on_line)
        deadline = time.monotonic() + 600
        while run.process.poll() is None and time.monotonic() < deadline:
            if uploads(fakes) and (point == "upload" or stored.is_set()):
                break
            time.sleep(0.01)
        run.kill()
        text = finished(run, f"the mission killed at the {point}", killed=True)
        if not uploads(fakes) or (point == "payout" and not stored.is_set()):
            fail(f"the {point} case: the kill point was never reached\n" + tail(text))
        if UPLOADED in text:
            fail(f"the {point} case: the upload's answer came before the kill")
        again = finished(Run(args, box, START, stop_on=[ASKED]),
                         f"the start after the {point} kill")
        if "[popup] question" in again or "save conflict" in again:
            fail(f"the start after the {point} kill asked about the device's own game\n"
                 + tail(again))
        if "the stamp is taken" not in again:
            fail(f"the start after the {point} kill did not take the server's stamp\n"
                 + tail(again))
        if coins_at_end(again) != 1800 or again.count("[mission] trophy 56 ") > 1:
            fail(f"the start after the {point} kill did not keep the trophy paid once: "
                 f"{coins_at_end(again)} coins\n" + tail(again))
        print(f"upload kill at the {point}: the next start took the stamp, unasked, "
              f"with {coins_at_end(again)} coins")
    finally:
        fakes.stop()


def new_install(args, box, work, name):
    """A copy of `box` without its saved game: what the account's cloud
    gives a new device."""
    fresh = f"{work}/{name}"
    shutil.rmtree(fresh, ignore_errors=True)
    shutil.copytree(box, fresh, symlinks=True, ignore=shutil.ignore_patterns("Documents"))
    os.makedirs(f"{fresh}/Documents")
    return finished(Run(args, fresh, START, stop_on=[ASKED]), f"a new install ({name})")


def upload_kill_second(args, work):
    # The booking's upload is answered; the second waits past the kill.
    lobby = lobby_script(args, work, modes={"57": [{}, {"delay_ms": 120000}]})
    fakes = Fakes(args, work, profile=PROLOGUE, lobby=lobby)
    try:
        box = f"{work}/A"
        # The pause between two uploads is the game's setting, shortened
        # here from its six minutes; nothing else changes.
        sandbox(args, box, fakes, settings=f"save.uploadCooldownS = {COOLDOWN_S}\n")
        finished(Run(args, box, START, stop_on=[ASKED]), "A's first start")
        # The mission is booked and paid; the game stays in the level, and
        # once the cooldown after the booking's answer has run out its game,
        # changed since (the trophy paid and its record dropped), goes up
        # again. The kill comes once the lobby has that second upload.
        paid = threading.Event()

        def on_line(run, line):
            if "[economy] coins 1800 -> 1900" in line:
                paid.set()

        run = Run(args, box, MISSION, on_line=on_line)
        deadline = time.monotonic() + 1200
        while len(uploads(fakes)) < 2 and run.process.poll() is None and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        run.kill()
        text = finished(run, "the mission and the second upload", killed=True)
        sent = uploads(fakes)
        if not paid.is_set() or len(sent) < 2:
            fail(f"the mission was not paid, or its second upload never reached the lobby "
                 f"({len(sent)} uploads)\n" + tail(text))
        report = text.find("[quest] MainMission001 reports:")
        if report < 0 or text.find(UPLOADED) < report:
            fail("an upload went before the mission's booking\n" + tail(text))
        if text.count(UPLOADED) != 1:
            fail("the booking's upload was not the only one answered before the kill\n"
                 + tail(text))
        operation = json.loads(sent[1]["body"]).get("operation")
        if operation != "set":
            fail(f"the upload that dropped the paid trophy's record went up as {operation!r}")
        again = new_install(args, box, work, "C")
        if OWED_PAID in again:
            fail("a new install paid the booking's owed trophy again\n" + tail(again))
        if not re.search(r"\[online\] save conflict: .*; cloud [^,]* of chapter 1, 1900 coins",
                         again):
            fail("a new install did not get the game sent last\n" + tail(again))
        after = finished(Run(args, box, START, stop_on=[ASKED]), "the start after the kill")
        if "[popup] question" in after or "save conflict" in after:
            fail("the start after the kill asked about the device's own game\n" + tail(after))
        if "the stamp is taken" not in after:
            fail("the start after the kill did not take the server's stamp\n" + tail(after))
        print("second upload kill: it replaced the cloud's copy whole; a new install paid nothing "
              "again and the next start took the stamp, unasked")
    finally:
        fakes.stop()


def restamping_lobby(args, work):
    fakes = Fakes(args, work, profile=PROLOGUE, lobby=lobby_script(args, work),
                  lobby_program=f"{os.path.dirname(os.path.abspath(__file__))}/restamping_lobby.py")
    try:
        box = f"{work}/A"
        sandbox(args, box, fakes)
        finished(Run(args, box, START, stop_on=[ASKED]), "the first start")
        text = finished(Run(args, box, MISSION_UPLOADED, stop_on=[ASKED]), "the booked mission")
        if UPLOADED not in text or coins_at_end(text) != 1900:
            fail(f"the booked mission did not go up and pay ({coins_at_end(text)} coins)\n"
                 + tail(text))
        with open(f"{fakes.folder}/lobby/requests.jsonl", encoding="utf-8") as f:
            restamped = sum(1 for line in f if '"restamped"' in line)
        again = finished(Run(args, box, START, stop_on=[ASKED]), "the next start")
        with open(f"{fakes.folder}/lobby/requests.jsonl", encoding="utf-8") as f:
            restamped_after = sum(1 for line in f if '"restamped"' in line)
        if restamped_after <= restamped:
            fail("the lobby never gave its copy a new stamp at the next start")
        if "[popup] question" in again or "save conflict" in again:
            fail("the next start asked about the device's own last upload\n" + tail(again))
        if "the stamp is taken" not in again:
            fail("the next start did not take the restamped copy for its own\n" + tail(again))
        print("restamping lobby: the next start took its own last upload under a new stamp, "
              "unasked")
    finally:
        fakes.stop()


def mission_kills(args, work):
    box = f"{work}/A"
    snapshots = f"{work}/snapshots"
    shutil.rmtree(snapshots, ignore_errors=True)
    sandbox(args, box, snapshots=snapshots)
    text = finished(Run(args, box, MISSION, session=False, frames=2150), "the mission")
    report = text.find("[quest] MainMission001 reports:")
    if report < 0 or "[mission] finish 1 success" not in text:
        fail("the mission did not finish\n" + tail(text))
    copied = re.compile(r"\[save\] frame (\d+): the save folder is copied to (\S+)")
    # The copy the report found on disk, and every one after it.
    states = [m for m in copied.finditer(text)]
    before = [m for m in states if m.start() < report]
    after = [m for m in states if m.start() > report]
    if not before or len(after) < 2:
        fail(f"too few states of the save around the mission's finish ({len(states)})")
    tried = []
    for state in [before[-1]] + after:
        frame, folder = state.group(1), state.group(2)
        restart = f"{work}/restart"
        shutil.rmtree(restart, ignore_errors=True)
        shutil.copytree(box, restart, symlinks=True,
                        ignore=shutil.ignore_patterns("Documents"))
        shutil.copytree(folder, f"{restart}/Documents")
        again = finished(Run(args, restart, MISSION[:5], session=False, frames=60),
                         f"the start after frame {frame}")
        coins = coins_at_end(again)
        booked = re.search(r"\[quest\] progress sync:.* sm 11", again) is not None
        if booked and (coins is None or coins < 1800):
            fail(f"a kill after frame {frame} lost the mission's trophy: {coins} coins\n"
                 + tail(again))
        if not booked and (coins is None or coins >= 1300 or "mm 1" not in again):
            fail(f"a kill after frame {frame} left the mission half paid: {coins} coins\n"
                 + tail(again))
        tried.append(f"{frame}:{'booked' if booked else 'offered'} {coins}")
    print("mission kills: every state of the save from the report on restarts whole: "
          + ", ".join(tried))


def disk_full(args, work):
    box = f"{work}/A"
    sandbox(args, box)
    # The key-value file's temporary is the full device: its write fails for
    # want of space, and the failed write removes it, so the next try stores.
    os.symlink("/dev/full", f"{box}/Documents/ud_Json.sav.tmp")
    text = finished(Run(args, box, MISSION, session=False, frames=1800), "the run")
    loaded = text.find("[level] level_01 loaded")
    shown = text.find('[popup] notice "Not enough free space')
    stored = text.find("[save] Json is stored again")
    hidden = text.find("the full-disk box is hidden")
    if "(the disk is full)" not in text:
        fail("the failed write was not told apart as a full disk\n" + tail(text))
    if loaded < 0 or shown < loaded:
        fail("the full-disk box did not show in play\n" + tail(text))
    if stored < 0 or hidden < stored:
        fail("the box stayed after the save stored again\n" + tail(text))
    if text.count('[popup] notice "Not enough free space') != 1:
        fail("the full-disk box showed more than once for one cause")
    print("disk full: the box showed in play when the write failed and went once it stored")


def main():
    parser = argparse.ArgumentParser()
    cases = {"two_devices": two_devices, "two_devices_null": two_devices_null,
             "two_devices_reward": two_devices_reward,
             "two_devices_reward_stale": two_devices_reward_stale,
             "account_switch_cuts_upload": account_switch_cuts_upload,
             "upload_kill": upload_kill, "upload_kill_second": upload_kill_second,
             "restamping_lobby": restamping_lobby,
             "mission_kills": mission_kills, "disk_full": disk_full}
    for name in ("--program", "--bundle", "--fake-services", "--source", "--work"):
        parser.add_argument(name, required=True)
    parser.add_argument("--case", required=True, choices=sorted(cases))
    args = parser.parse_args()
    work = os.path.abspath(f"{args.work}/{args.case}")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    global LOGS
    LOGS = work
    cases[args.case](args, work)


if __name__ == "__main__":
    main()
