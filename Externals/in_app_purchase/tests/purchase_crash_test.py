#!/usr/bin/env python3
"""Kills the purchase probe with SIGKILL at each of its steps (or lets a crash
marker abort it), restarts it on the same e-commerce fake and sandbox until it
is quiet, and checks that the pack was credited exactly once or not charged
at all, that the App Store queue holds nothing unfinished, that the fake's
ledger shows every charge verified and closed, and that "tcache.bin" keeps no
item of a closed purchase. The run without a crash is compared to a golden.

    purchase_crash_test.py PROBE GOLDEN --fake FAKE_SERVICES --routes ROUTES.json
                           [--write-golden]
"""
import concurrent.futures
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request

CLIENT_ID = "1875:55555:1.0.0:ios:appstore"
CACHE_KEY = "00112233445566778899aabbccddeeff"
TCACHE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "tcache.py")

# What the App Store answers the payment, and the coins the wallet ends with:
# a transaction delivered twice and a deferred one approved later are
# credited once, a failed or cancelled payment is finished uncredited.
OUTCOMES = [("twice", 500), ("deferred", 500), ("failed", 0), ("cancelled", 0)]

# The steps the probe stops at; those of a request in flight have the fake
# stall its answer (the action named) so that the kill lands mid-transfer.
STEPS = ["before_intent", "pre_transaction", "before_payment", "after_payment", "after_get",
         "verification", "after_credit", "before_finish", "end_transaction",
         "between_end_and_finish", "after_finish"]
STALLED = {"pre_transaction": "pre_transaction", "verification": "transaction",
           "end_transaction": "end_transaction"}
MARKERS = ["crash_after_billing.txt", "crash_after_validation.txt", "crash_before_finish.txt",
           "crash_after_end.txt"]


class Fake:
    """The e-commerce fake as its own process, kept across the probe's runs."""

    def __init__(self, program, routes, folder):
        self.folder = folder
        os.makedirs(folder)
        # The online client's configuration names the e-commerce server.
        self.process = subprocess.Popen(
            [program, "--out", folder, "--routes", routes, "--define", "CLIENT_ID=" + CLIENT_ID,
             "--ecomm", "/ecomm", "--charge-every-receipt"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = os.path.join(folder, "port")
        for _ in range(600):
            if os.path.exists(port):
                break
            time.sleep(0.05)
        with open(port) as f:
            self.host = "127.0.0.1:" + f.read().strip()
        self.ca = os.path.join(folder, "ca.pem")
        self.context = ssl.create_default_context(cafile=self.ca)

    def call(self, path, body=None):
        request = urllib.request.Request("https://%s/ecomm/%s" % (self.host, path),
                                         data=None if body is None else json.dumps(body).encode(),
                                         method="GET" if body is None else "POST")
        with urllib.request.urlopen(request, context=self.context, timeout=30) as answer:
            return json.loads(answer.read())

    def script(self, action, **answer):
        answer["action"] = action
        self.call("_script", answer)

    def ledger(self):
        return self.call("_ledger")

    def stop(self):
        self.process.terminate()
        self.process.wait()


def run(probe, sandbox, fake, kill_at=None, marker=None):
    """One run; the probe's own lines, and whether it was killed or aborted."""
    process = subprocess.Popen([probe, "--purchase", sandbox, fake.host, fake.ca],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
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
    if marker is not None and code == -signal.SIGABRT:
        return lines, True
    if code != 0:
        raise SystemExit("probe ended with %d after %s" % (code, lines[-1:] or "nothing"))
    return lines, False


def read_json(path, default):
    if not os.path.exists(path):
        return default
    with open(path) as f:
        return json.load(f)


def cached_items(sandbox):
    """The pending-items cache as the independent reader opens it."""
    path = os.path.join(sandbox, "Documents", "tcache.bin")
    if not os.path.exists(path) or os.path.getsize(path) == 0:  # an empty cache
        return ""
    opened = subprocess.run([sys.executable, TCACHE, "open", CACHE_KEY, path],
                            capture_output=True, text=True)
    if opened.returncode != 0:
        return "<damaged>"
    return opened.stdout


def check(sandbox, fake, lines, label, coins=None):
    """The failures of a settled case; `coins` is the outcome's expected
    wallet, else one charge must mean 500 coins and none nothing."""
    charges_path = os.path.join(sandbox, "StoreKit", "charges.log")
    charges = 0
    if os.path.exists(charges_path):
        with open(charges_path) as f:
            charges = sum(1 for line in f if line.strip())
    queue = read_json(os.path.join(sandbox, "StoreKit", "queue.json"), {})
    wallet = read_json(os.path.join(sandbox, "wallet.json"), {"coins": 0, "credited": []})
    ledger = fake.ledger()
    failures = []
    if len(wallet["credited"]) != len(set(wallet["credited"])):
        failures.append("a key credited twice: %s" % wallet)
    if coins is not None:
        if wallet["coins"] != coins:
            failures.append("wallet %s, expected %d coins" % (wallet, coins))
    else:
        if charges > 1:
            failures.append("charged %d times" % charges)
        if charges == 1 and (wallet["coins"] != 500 or len(wallet["credited"]) != 1):
            failures.append("charged once, wallet %s" % wallet)
        if charges == 0 and wallet["coins"] != 0:
            failures.append("not charged, wallet %s" % wallet)
    if queue.get("transactions"):
        failures.append("unfinished in the queue: %s" % queue["transactions"])
    paid = [key for key, entry in ledger.items() if entry["status"] == "delivered"]
    if wallet["coins"] > 0 and len(paid) != wallet["coins"] // 500:
        failures.append("ledger %s for wallet %s" % (ledger, wallet))
    for key, entry in ledger.items():
        if entry["verified"] < 1 or entry["closed"] < 1:
            failures.append("charge %s not verified and closed: %s" % (key, entry))
    cached = cached_items(sandbox)
    if cached == "<damaged>":
        failures.append("tcache.bin is damaged")
    closed = any(entry["closed"] > 0 for entry in ledger.values())
    if closed and ("coins_500" in cached or "tcache coins_500 gone" not in lines):
        failures.append("tcache.bin keeps the closed purchase's item: %s" % cached)
    for failure in failures:
        print("FAIL %s: %s" % (label, failure))
    return not failures, charges


def script(outcome):
    return json.dumps({"products": [{"id": "coins_500", "price": 4.99,
                                     "locale": "en_US@currency=USD", "title": "500 coins"}],
                       "outcomes": {"coins_500": outcome}})


def settle(probe, sandbox, fake):
    """Restarts until a run has nothing left to hand over; its lines."""
    lines = []
    for _ in range(4):
        lines, _ = run(probe, sandbox, fake)
        if not any(line.startswith(("credited", "completed", "finished", "verification failed"))
                   for line in lines):
            break
    return lines


def case(probe, program, routes, root, name, kill_at=None, marker=None, outcome=None, coins=None,
         fail_verification=False):
    """One case on its own fake and sandbox; (passed, report line)."""
    sandbox = os.path.join(root, name)
    os.makedirs(sandbox)
    fake = Fake(program, routes, os.path.join(root, name + ".fake"))
    try:
        if outcome is not None:
            with open(os.path.join(sandbox, "storekit.json"), "w") as f:
                f.write(script(outcome))
        if marker is not None:
            os.makedirs(os.path.join(sandbox, "Documents"))
            open(os.path.join(sandbox, "Documents", marker), "w").close()
        if kill_at in STALLED:
            fake.script(STALLED[kill_at], stall_ms=4000)
        if fail_verification:
            fake.script("transaction", status=500, body="{}")
        first, killed = run(probe, sandbox, fake, kill_at=kill_at, marker=marker)
        if (kill_at or marker) and not killed:
            return False, "FAIL %s: the probe never reached the step" % name
        if fail_verification and "verification failed -11005" not in first:
            return False, "FAIL %s: no failed verification in %s" % (name, first)
        lines = settle(probe, sandbox, fake)
        good, charges = check(sandbox, fake, lines, name, coins)
        return good, "%s %s: %d charge(s), ledger %s" % ("ok  " if good else "FAIL", name, charges,
                                                       json.dumps(fake.ledger(), sort_keys=True))
    finally:
        fake.stop()


def main():
    probe, golden = sys.argv[1], sys.argv[2]
    arguments = sys.argv[3:]
    program = arguments[arguments.index("--fake") + 1]
    routes = arguments[arguments.index("--routes") + 1]
    write = "--write-golden" in arguments
    root = tempfile.mkdtemp(prefix="purchase_crash_", dir=os.environ.get("TMPDIR"))
    ok = True
    try:
        sandbox = os.path.join(root, "plain")
        os.makedirs(sandbox)
        fake = Fake(program, routes, os.path.join(root, "plain.fake"))
        try:
            trace, _ = run(probe, sandbox, fake)
            good, _ = check(sandbox, fake, trace, "no crash")
        finally:
            fake.stop()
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
        cases = [dict(name="killed_" + step, kill_at=step) for step in STEPS]
        cases += [dict(name="marker_" + marker[:-4], marker=marker) for marker in MARKERS]
        for outcome, coins in OUTCOMES:
            # An outcome that credits nothing never stops after a credit.
            for kill_at in (None, "after_credit" if coins else "before_finish",
                            "between_end_and_finish"):
                cases.append(dict(name="%s_%s" % (outcome, kill_at), kill_at=kill_at,
                                  outcome=outcome, coins=coins))
        cases.append(dict(name="reprocessed", fail_verification=True, coins=500))
        cases.append(dict(name="reprocessed_killed", fail_verification=True, coins=500,
                          kill_at="after_credit"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = [pool.submit(case, probe, program, routes, root, **c) for c in cases]
            for future in futures:
                good, line = future.result()
                print(line)
                ok = ok and good
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
