#!/usr/bin/env python3
"""One program per sandbox: a second veld2 on a sandbox another one plays in
is refused before anything runs, naming the first one's process; once that
one is killed the sandbox is free again.

    sandbox_lock_test.py PROGRAM BUNDLE_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile


def run_short(command, timeout):
    """A short run of the program; one that outlives its limit is reported
    with what it printed, not only the limit."""
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as late:
        printed = "".join(part.decode("utf-8", "replace") if isinstance(part, bytes) else part
                          for part in (late.stdout or "", late.stderr or ""))
        print(f"the run {command} was ended at its limit of {timeout} s; it printed:\n{printed}")
        sys.exit(1)


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    program, bundle = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as sandbox:
        shutil.copytree(bundle, os.path.join(sandbox, "VELD2.app"))
        base = [program, "--sandbox", sandbox, "--driver", "null"]
        first = subprocess.Popen(base + ["--frames", "1000000"], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        try:
            # Its first line comes once it holds the sandbox.
            if not first.stdout.readline():
                print("the first program ended before it started")
                return 1
            second = run_short(base + ["--frames", "3"], 120)
            wanted = (f"veld2: the sandbox {sandbox} is in use by another veld2 "
                      f"(process {first.pid}); give this one its own --sandbox\n")
            if second.returncode != 1 or second.stderr != wanted or "frames drawn" in second.stdout:
                print(f"the second program was not refused as it should be: exit "
                      f"{second.returncode}\n{second.stderr}{second.stdout[-400:]}")
                return 1
        finally:
            first.send_signal(signal.SIGKILL)
            first.communicate()
        # A killed program leaves its lock behind in no form that holds.
        again = run_short(base + ["--frames", "3"], 300)
        if again.returncode != 0 or "3 frames drawn" not in again.stdout:
            print(f"the sandbox stayed locked after its program was killed: exit "
                  f"{again.returncode}\n{again.stderr}")
            return 1
    print("a second program on the sandbox is refused; the sandbox is free once the first ends")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
