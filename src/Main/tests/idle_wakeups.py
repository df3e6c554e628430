#!/usr/bin/env python3
"""Runs the program and counts how often each of its threads woke while the
game stood idle: from the macro's report "idle_begin" to its report
"idle_end", the frames between them given. Each thread's voluntary context
switches (/proc/PID/task/TID/status) are read at both reports; then the
program is ended as a user would (SIGTERM).

    idle_wakeups.py FRAMES PROGRAM ARGS...

Prints one line per thread that woke ("[idle] NAME TID woke N times in
FRAMES frames") and "[idle] too many wake-ups: ..." for each thread that
woke more often than the game draws frames. The software rasteriser's
threads ("llvmpipe-N") stand for the phone's GPU, and the drawing thread
(the process's first) wakes once a frame or more by design: neither is held
to the rule. The output (standard output and errors together) is passed
through and the program's exit status is this script's; with no
"idle_end" report the program runs to its own end and nothing is counted
("[idle] no idle window")."""
import os
import re
import signal
import subprocess
import sys

REPORT = re.compile(r"#ios_device_testing .*\"tag\":\"(idle_begin|idle_end)\"")


def snapshot(pid):
    counts = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return counts
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = f.read()
        except OSError:
            continue
        found = re.search(r"^voluntary_ctxt_switches:\s+(\d+)", status, re.M)
        if found:
            counts[tid] = (name, int(found.group(1)))
    return counts


def judge(pid, frames, before, after, out):
    lines = []
    for tid, (name, count) in sorted(after.items(), key=lambda item: -item[1][1]):
        woke = count - before.get(tid, (name, 0))[1]
        if woke <= 0:
            continue
        lines.append(f"[idle] {name} {tid} woke {woke} times in {frames} frames\n")
        exempt = name.startswith("llvmpipe-") or tid == str(pid)
        if not exempt and woke > frames:
            lines.append(f"[idle] too many wake-ups: {name} {tid} woke {woke} times in "
                         f"{frames} frames\n")
    out.write("".join(lines).encode())


def main():
    frames = int(sys.argv[1])
    command = ["/usr/bin/stdbuf", "-oL", "-eL"] + sys.argv[2:]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = sys.stdout.buffer
    before = None
    counted = False
    for line in process.stdout:
        out.write(line)
        found = REPORT.search(line.decode("utf-8", "replace"))
        if not found:
            continue
        # stdbuf runs the program in its own place: its pid is the child's.
        if found.group(1) == "idle_begin":
            before = snapshot(process.pid)
        elif before is not None and not counted:
            counted = True
            judge(process.pid, frames, before, snapshot(process.pid), out)
            out.flush()
            process.send_signal(signal.SIGTERM)
    status = process.wait()
    if not counted:
        out.write(b"[idle] no idle window\n")
    out.flush()
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
