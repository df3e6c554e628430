#!/usr/bin/env python3
"""The game's coin-pack purchase survives a crash: the store run
(veld2 --store with shop_coins.macro) is ended at one step of the
purchase, then started again on the same sandbox and the same fakes (the
save, the caches and the App Store stand-in's queue kept) until nothing is
left to do. Whatever the step, the save's coins are raised by 500 exactly
once, the stand-in keeps no unfinished transaction and the e-commerce fake
closed the purchase.

  store_crash_test.py --program build/bin/veld2 --bundle build/sandbox/VELD2.app
      --fake-services build/bin/fake_services --source . --work DIR --case NAME

Cases:
  crash_before_finish  the store's own crash point "crash_before_finish.txt"
                       (store.crashTests on): the credit is saved, the
                       transaction is neither closed nor finished
  after_credit         SIGKILL as soon as the store manager logs its credit
  end_then_kill        SIGKILL once the e-commerce fake closed the purchase
                       ("end_transaction"), before the App Store's finish
  twice                no crash: the App Store delivers the transaction twice
  no_id                no crash: the App Store's transaction has no
                       identifier, so no credit key: nothing is credited
  promoted             the App Store's two promoted offers (bought in the
                       first log-in's start): SIGKILL as soon as the first
                       of them is credited; after the restarts each charge
                       is credited exactly once and no offer is made again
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

CREDIT = re.compile(r"\[IAP\] credit of (\d+) coins \(transaction \"([^\"]*)\"\): (-?\d+) -> (-?\d+)")
BALANCE = re.compile(r"\[store\] coins: (-?\d+)")
# Any credit: amount, item key, transaction.
ANY_CREDIT = re.compile(r"\[IAP\] credit of (\d+) (\S+) \(transaction \"([^\"]*)\"\)")
# A sanitizer's report, or a frame left undrawn (nothing was to read it)
# that was read after all.
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:"
                       r"|\[(?:video|platform)\] a read frame [^\n]*")
# The store library's line once the e-commerce server closed the purchase.
END_DONE = re.compile(r"\[end_transaction\] PopItemInfo result")

RUN_ARGS = ["--store", "--level", "--chapter", "1", "--fixed-frame", "33"]
# The player's cloud profile: the balance the purchase starts from.
PROFILE = '{"_tz": 1798545600, "_inventory": {"coins": 700}}'


def fail(message):
    print(f"store_crash_test: {message}", flush=True)
    sys.exit(1)


class Fakes:
    """The lobby's and the services' fakes of the store run."""

    def __init__(self, args, folder):
        self.processes = []
        self.folder = folder
        source = args.source
        cipher = subprocess.run(
            ["/usr/bin/python3", f"{source}/tools/fake_services/game_server.py",
             "--encipher-profile", "demo-token", "1234", PROFILE],
            check=True, capture_output=True, text=True).stdout.splitlines()
        subprocess.run(
            ["/usr/bin/python3", f"{source}/tools/fake_services/store_routes.py",
             "--lobby-routes", f"{source}/content/demo/online/lobby.routes.json",
             "--content-list", f"{source}/content/demo/store/content_list.json",
             "--game-object", f"{source}/content/demo/store/game_object.json",
             "--out", f"{folder}/store.routes.json",
             "--lobby-script", f"{source}/content/demo/online/session.lobby.json",
             "--profile", cipher[0], "--signature", cipher[1],
             "--lobby-out", f"{folder}/lobby.json"], check=True)
        lobby_port = self.start("lobby", ["/usr/bin/python3", f"{source}/tools/fake_services/game_server.py",
                                          "--script", f"{folder}/lobby.json"])
        online = f"{source}/content/demo/online"
        self.port = self.start("services", [
            args.fake_services, "--routes", f"{online}/services.routes.json",
            "--routes", f"{online}/lobby.routes.json", "--routes", f"{online}/session.routes.json",
            "--routes", f"{folder}/store.routes.json", "--ecomm", "/ecomm",
            "--define", f"LOBBY_PORT={lobby_port}",
            "--define", f"BUNDLE={os.path.abspath(args.bundle)}"])
        self.ca = f"{folder}/services/ca.pem"

    def start(self, name, command):
        out = f"{self.folder}/{name}"
        os.makedirs(out, exist_ok=True)
        log = open(f"{out}/fake.log", "w", encoding="utf-8")
        process = subprocess.Popen(command + ["--out", out], stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        self.processes.append(process)
        for _ in range(200):
            if os.path.exists(f"{out}/port") and os.path.getsize(f"{out}/port") > 0:
                with open(f"{out}/port", encoding="utf-8") as f:
                    return f.read().strip()
            if process.poll() is not None:
                break
            time.sleep(0.1)
        self.stop()
        fail(f"the {name} fake wrote no port")
        return ""

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def prepare_sandbox(args, sandbox, fakes, case):
    shutil.rmtree(sandbox, ignore_errors=True)
    os.makedirs(f"{sandbox}/Documents")
    shutil.copytree(args.bundle, f"{sandbox}/VELD2.app")
    store = f"{args.source}/content/demo/store"
    with open(f"{store}/storekit.json", encoding="utf-8") as f:
        script = json.load(f)
    if case in ("twice", "no_id"):
        script["outcomes"]["coins_500"] = case
    # The other cases are about the coin pack alone: the App Store's
    # promoted offers (bought in the first log-in's start) would add their
    # own charges.
    if case != "promoted":
        script.pop("promoted", None)
    with open(f"{sandbox}/storekit.json", "w", encoding="utf-8") as f:
        json.dump(script, f)
    shutil.copy(f"{store}/ios_instore_items", f"{sandbox}/Documents/")
    with open(f"{sandbox}/VELD2.app/platform.cfg", "a", encoding="utf-8") as f:
        f.write(f"info.ServiceLocatorHost = 127.0.0.1:{fakes.port}\n"
                f"http.caFile = {fakes.ca}\nlocale.country = FR\n"
                f"storekit.script = {sandbox}/storekit.json\n"
                # No picture is checked: the screen at one pixel a point
                # (the macro's touches are in points) is a quarter of the
                # drawing, most of a run's time; and no frame's pixels
                # are read, so none is drawn.
                "screen.scale = 1\ngl.skipUnreadFrames = 1\n")
        if case == "crash_before_finish":
            f.write("store.crashTests = on\n")


def run(args, sandbox, extra, kill_at, timeout, run_args=None):
    """Runs the program; kills it with SIGKILL at the first line matching
    kill_at. Returns (output, exit status, killed)."""
    command = [args.program, "--sandbox", sandbox] + (RUN_ARGS if run_args is None else run_args) + extra
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "halt_on_error=1"))
    process = subprocess.Popen(command, cwd=sandbox, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace", env=env)
    lines = []
    killed = threading.Event()

    def read():
        for line in process.stdout:
            lines.append(line)
            if kill_at is not None and not killed.is_set() and kill_at.search(line):
                killed.set()
                process.send_signal(signal.SIGKILL)

    reader = threading.Thread(target=read)
    reader.start()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        reader.join()
        fail(f"the run timed out after {timeout} s:\n{''.join(lines[-40:])}")
    reader.join()
    output = "".join(lines)
    with open(f"{sandbox}/run{len(os.listdir(sandbox))}.out", "w", encoding="utf-8") as f:
        f.write(output)
    found = SANITIZER.search(output)
    if found:
        fail(f"a sanitizer reported a fault ({found.group(0)}):\n{output[-4000:]}")
    return output, process.returncode, killed.is_set()


def pending_transactions(sandbox):
    for candidate in (f"{sandbox}/StoreKit/queue.json",):
        if os.path.exists(candidate):
            with open(candidate, encoding="utf-8") as f:
                queue = json.load(f)
            if isinstance(queue, dict):
                queue = queue.get("transactions", [])
            return [t for t in queue if isinstance(t, dict)]
    return []


def charges(sandbox):
    """The App Store stand-in's charges: (transaction id, product) pairs."""
    path = f"{sandbox}/StoreKit/charges.log"
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [tuple(line.split()[1:3]) for line in f if line.startswith("charge ")]


def promoted_case(args, sandbox):
    # The first log-in's start is offered the two promoted products and buys
    # them; it is killed as soon as the first of them is credited.
    first, _, killed = run(args, sandbox, ["--frames", "300"], re.compile(r"\[IAP\] credit of "),
                           args.timeout, run_args=["--store"])
    if not killed:
        fail(f"the first log-in credited no promoted offer:\n{first[-4000:]}")
    # Each transaction poll of the store (some 30 s of frames apart) takes
    # up one kept transaction: started again until the queue is empty.
    again = ""
    for _ in range(3):
        output, status, _ = run(args, sandbox, ["--frames", "1400"], None, args.timeout,
                                run_args=["--store", "--fixed-frame", "33"])
        if status != 0:
            fail(f"a restart ended with status {status}:\n{output[-4000:]}")
        again += output
        if not pending_transactions(sandbox):
            break
    credited = [m.groups() for m in ANY_CREDIT.finditer(first + again)]
    keys = [key for _, _, key in credited]
    charged = charges(sandbox)
    products = [product for _, product in charged]
    if len(products) != len(set(products)):
        fail(f"an offer was charged twice: {charged}")
    if sorted(keys) != sorted(transaction for transaction, _ in charged):
        fail(f"the credits {credited} are not one for each charge {charged}")
    if ("1", "Suit_Red") not in [(amount, item) for amount, item, _ in credited]:
        fail(f"the red suit was not credited: {credited}")
    left = pending_transactions(sandbox)
    if left:
        fail(f"the App Store stand-in still holds {len(left)} transaction(s): {left}")
    print(f"store_crash_test: promoted: {len(charged)} charge(s), each credited once: {credited}",
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--fake-services", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", required=True,
                        choices=["crash_before_finish", "after_credit", "end_then_kill", "twice", "no_id",
                                 "promoted"])
    parser.add_argument("--timeout", type=int, default=240)
    args = parser.parse_args()

    work = os.path.abspath(f"{args.work}/{args.case}")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(f"{work}/fakes")
    fakes = Fakes(args, f"{work}/fakes")
    try:
        sandbox = f"{work}/sandbox"
        prepare_sandbox(args, sandbox, fakes, args.case)
        if args.case == "promoted":
            promoted_case(args, sandbox)
            return
        # The first log-in on this device takes the server's profile and
        # starts the game again; the purchase runs in the next start.
        _, status, _ = run(args, sandbox, ["--frames", "300"], None, args.timeout,
                           run_args=["--store"])
        if status != 0:
            fail(f"the first log-in ended with status {status}")
        if args.case == "crash_before_finish":
            with open(f"{sandbox}/Documents/crash_before_finish.txt", "w", encoding="utf-8") as f:
                f.write("armed by the crash test\n")
        kill_at = {"after_credit": CREDIT, "end_then_kill": END_DONE}.get(args.case)
        first, status, killed = run(args, sandbox,
                                    ["--frames", "780", "-functionalTest", "-startDataMacro",
                                     "shop_coins.macro"], kill_at, args.timeout)
        balances = [int(m.group(1)) for m in BALANCE.finditer(first)]
        if not balances:
            fail(f"the first run printed no balance:\n{first[-4000:]}")
        before = balances[0]
        credits = [m.groups() for m in CREDIT.finditer(first)]
        if args.case == "no_id":
            if status != 0 or credits or "[store] the coin store buys Coins_500: 0" not in first:
                fail(f"a transaction without a key was credited ({credits}, status {status})")
            # The billing layer never hands such a transaction on (it finishes
            # it itself): the game sees no record at all.
            if "missing Transaction Identifier" not in first:
                fail("the billing layer did not report the transaction without an identifier")
            print(f"store_crash_test: no_id: {before} coins kept, nothing credited", flush=True)
            return
        if not credits:
            fail(f"the first run credited nothing:\n{first[-4000:]}")
        if args.case in ("after_credit", "end_then_kill") and not killed:
            fail("the first run never reached the step it is killed at")
        if args.case == "crash_before_finish" and (status == 0 or "Crash file found" not in first):
            fail(f"the first run did not end at its crash point (status {status})")
        if args.case == "twice" and status != 0:
            fail(f"the run ended with status {status}")
        # Started again until quiet: the interrupted purchase is picked up
        # and closed, never credited again.
        outputs = [first]
        if args.case != "twice":
            # The store asks the App Store's queue for its transactions
            # some 30 s of frames after it starts: the next start runs past
            # that.
            again, status, _ = run(args, sandbox, ["--frames", "1400"], None, args.timeout,
                                   run_args=["--store", "--fixed-frame", "33"])
            if status != 0:
                fail(f"the second run ended with status {status}:\n{again[-4000:]}")
            outputs.append(again)
            later = [int(m.group(1)) for m in BALANCE.finditer(again)]
            if not later or later[0] != before + 500:
                fail(f"the second run starts with {later[:1]} coins, not {before + 500}")
            credits += [m.groups() for m in CREDIT.finditer(again)]
        if len(credits) != 1:
            fail(f"{len(credits)} credits instead of one: {credits}")
        amount, key, old, new = credits[0]
        if (int(amount), int(old), int(new)) != (500, before, before + 500) or not key:
            fail(f"the credit {credits[0]} is not 500 coins on {before}")
        if args.case == "twice" and "credited before" not in first:
            fail("the second delivery was not recognised as credited")
        closed = "\n".join(outputs)
        if "[Store Complete] end_transaction and finish_transaction ran" not in closed:
            fail("the purchase was not closed and finished")
        left = pending_transactions(sandbox)
        if left:
            fail(f"the App Store stand-in still holds {len(left)} transaction(s): {left}")
        print(f"store_crash_test: {args.case}: {before} -> {before + 500} coins, "
              f"credited once (transaction {key})", flush=True)
    finally:
        fakes.stop()


if __name__ == "__main__":
    main()
