#!/usr/bin/env python3
"""Runs the program and ends it as a user would (SIGTERM: the same shutdown as
at its last frame) GRACE seconds after the first line of its output that
matches PATTERN; a run that never writes that line runs to its own end.
PATTERN may be several regexes, one a line: each must match a line after
the one the previous matched, and the last of them starts the grace.

    end_after.py [--release PATTERN FILE]... GRACE PATTERN PROGRAM ARGS...

The output (standard output and errors together) is passed through, and the
program's exit status is this script's. Used by run_program.cmake's
END_AFTER for runs that wait on the wall clock for something (a retry a
server's failure starts) and have nothing left to check once it came.

--release creates FILE at the first line that matches its PATTERN, for a
fake that holds an answer until it exists (the lobby's "hold_until"): the
answer then comes after what the game said it did, however loaded the
machine."""
import re
import signal
import subprocess
import sys
import threading


def main():
    args = sys.argv[1:]
    releases = []
    while args and args[0] == "--release":
        releases.append((re.compile(args[1]), args[2]))
        args = args[3:]
    grace = float(args[0])
    patterns = [re.compile(text) for text in args[1].split("\n")]
    # Line by line: the line to stop at is read when it is written, not when
    # a block of the pipe fills.
    command = ["/usr/bin/stdbuf", "-oL", "-eL"] + args[2:]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    timers = []

    def stop():
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)

    out = sys.stdout.buffer
    for line in process.stdout:
        out.write(line)
        for release in list(releases):
            if release[0].search(line.decode("utf-8", "replace")):
                open(release[1], "a").close()
                releases.remove(release)
        if not timers and patterns[0].search(line.decode("utf-8", "replace")):
            patterns.pop(0)
            if not patterns:
                timers.append(threading.Timer(grace, stop))
                timers[0].start()
    status = process.wait()
    for timer in timers:
        timer.cancel()
    out.flush()
    # A signal's death is passed on as the shell would show it.
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
