#!/usr/bin/env python3
"""Kills the purchase probe with SIGKILL before each of its steps, restarts
it on the same sandbox until it is quiet, and checks that the pack was
credited exactly once or not charged at all, and that the App Store queue
holds nothing unfinished. The run without a crash is compared to a golden.

    purchase_crash_test.py PROBE GOLDEN [--write-golden]
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

# What the App Store answers the payment, and the coins the wallet ends with:
# a transaction delivered twice and a deferred one approved later are
# credited once, a failed or cancelled payment is finished uncredited.
OUTCOMES = [("twice", 500), ("deferred", 500), ("failed", 0), ("cancelled", 0)]

STEPS = ["before_intent", "before_payment", "after_payment", "after_get",
         "after_credit", "before_finish", "after_finish"]


def run(probe, sandbox, kill_at=None):
    """One run; the probe's own lines, and whether it was killed."""
    process = subprocess.Popen([probe, "--purchase", sandbox], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    lines = []
    for raw in process.stdout:
        if not raw.startswith("probe: "):
            continue
        line = raw[len("probe: "):].rstrip("\n")
        lines.append(line)
        if line.startswith("step "):
            if line == "step " + str(kill_at):
                process.send_signal(signal.SIGKILL)
                process.wait()
                return lines, True
            process.stdin.write("\n")
            process.stdin.flush()
    code = process.wait()
    if code != 0:
        raise SystemExit("probe ended with %d after %s" % (code, lines[-1:] or "nothing"))
    return lines, False


def check(sandbox, label):
    charges_path = os.path.join(sandbox, "StoreKit", "charges.log")
    charges = 0
    if os.path.exists(charges_path):
        with open(charges_path) as f:
            charges = sum(1 for line in f if line.strip())
    queue = {}
    queue_path = os.path.join(sandbox, "StoreKit", "queue.json")
    if os.path.exists(queue_path):  # absent when nothing was ever paid
        with open(queue_path) as f:
            queue = json.load(f)
    wallet = {"coins": 0, "credited": []}
    if os.path.exists(os.path.join(sandbox, "wallet.json")):
        with open(os.path.join(sandbox, "wallet.json")) as f:
            wallet = json.load(f)
    failures = []
    if charges > 1:
        failures.append("charged %d times" % charges)
    if charges == 1 and (wallet["coins"] != 500 or len(wallet["credited"]) != 1):
        failures.append("charged once, wallet %s" % wallet)
    if charges == 0 and wallet["coins"] != 0:
        failures.append("not charged, wallet %s" % wallet)
    if queue.get("transactions"):
        failures.append("unfinished in the queue: %s" % queue["transactions"])
    for failure in failures:
        print("FAIL %s: %s" % (label, failure))
    return not failures, charges


def check_outcome(sandbox, label, coins):
    wallet = {"coins": 0, "credited": []}
    if os.path.exists(os.path.join(sandbox, "wallet.json")):
        with open(os.path.join(sandbox, "wallet.json")) as f:
            wallet = json.load(f)
    queue = {}
    queue_path = os.path.join(sandbox, "StoreKit", "queue.json")
    if os.path.exists(queue_path):
        with open(queue_path) as f:
            queue = json.load(f)
    failures = []
    if wallet["coins"] != coins or len(wallet["credited"]) != len(set(wallet["credited"])):
        failures.append("wallet %s, expected %d coins" % (wallet, coins))
    if queue.get("transactions"):
        failures.append("unfinished in the queue: %s" % queue["transactions"])
    print("%s %s: %s" % ("FAIL" if failures else "ok  ", label, "; ".join(failures) or wallet))
    return not failures


def script(outcome):
    return json.dumps({"products": [{"id": "coins_500", "price": 4.99,
                                     "locale": "en_US@currency=USD", "title": "500 coins"}],
                       "outcomes": {"coins_500": outcome}})


def settle(probe, sandbox):
    """Restarts until a run has nothing left to hand over."""
    for _ in range(3):
        lines, _ = run(probe, sandbox)
        if not any(line.startswith(("credited", "completed", "finished")) for line in lines):
            return


def main():
    probe, golden = sys.argv[1], sys.argv[2]
    write = "--write-golden" in sys.argv[3:]
    root = tempfile.mkdtemp(prefix="purchase_crash_", dir=os.environ.get("TMPDIR"))
    ok = True
    try:
        sandbox = os.path.join(root, "plain")
        os.makedirs(sandbox)
        trace, _ = run(probe, sandbox)
        good, _ = check(sandbox, "no crash")
        ok = ok and good
        text = "\n".join(trace) + "\n"
        if write:
            with open(golden, "w") as f:
                f.write(text)
        else:
            with open(golden) as f:
                expected = f.read()
            if expected != text:
                print("FAIL the run without a crash differs from %s:\n%s" % (golden, text))
                ok = False
        for step in STEPS:
            sandbox = os.path.join(root, step)
            os.makedirs(sandbox)
            _, killed = run(probe, sandbox, kill_at=step)
            if not killed:
                print("FAIL %s: the probe never reached the step" % step)
                ok = False
                continue
            settle(probe, sandbox)
            good, charges = check(sandbox, "killed at " + step)
            print("%s killed at %s: %d charge(s)" % ("ok  " if good else "FAIL", step, charges))
            ok = ok and good
        for outcome, coins in OUTCOMES:
            for kill_at in (None, "after_credit", "before_finish"):
                sandbox = os.path.join(root, "%s_%s" % (outcome, kill_at))
                os.makedirs(sandbox)
                with open(os.path.join(sandbox, "storekit.json"), "w") as f:
                    f.write(script(outcome))
                run(probe, sandbox, kill_at=kill_at)
                settle(probe, sandbox)
                label = outcome + (" killed at " + kill_at if kill_at else "")
                ok = check_outcome(sandbox, label, coins) and ok
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
