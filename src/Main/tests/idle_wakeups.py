#!/usr/bin/env python3
"""Runs the program and counts how often each of its threads woke while the
game stood idle: from the macro's report "idle_begin" to its report
"idle_end", the frames between them given, and then in the background, where
the run sends the application (--background-at) and nothing is drawn. Each
thread's voluntary context switches (/proc/PID/task/TID/status) are read at
both reports, and over BACKGROUND seconds once the game has said it entered
the background ("App Enter Background"); then the program is ended as a user
would (SIGTERM).

    idle_wakeups.py FRAMES BACKGROUND PROGRAM ARGS...

Prints one line per thread that woke ("[idle] NAME TID woke N times in
FRAMES frames", "[idle] background: NAME TID woke N times in S s") and
"[idle] too many wake-ups: ..." for each thread, or all of them together,
past its bound:
- at the menu, a thread that woke more often than the game draws frames, or
  the game's threads together more often than that. The software
  rasteriser's threads ("llvmpipe-N") stand for the phone's GPU, the audio
  unit's render thread ("audio-hardware") for its audio hardware, which
  pulls a buffer every period, and the drawing thread (the process's first,
  or the update thread "kqf update" of update mode 3, the first thread of
  that name) wakes once a frame or more by design: none of them is held to the rule;
- in the background no frame runs, so the window is counted on the clock:
  a thread, any of them, that woke more than five times a second, or all of
  them together more than ten times a second, is past "near none" (a timer
  of its own wakes a poller some fifty to a hundred times a second; an
  offline client's retry that falls in the window takes a few passes).
The output (standard output and errors together) is passed through and the
program's exit status is this script's; with no "idle_end" report the
program runs to its own end and nothing is counted ("[idle] no idle
window"), and without the background's line after it nothing is counted
there ("[idle] no background window")."""
import os
import re
import signal
import subprocess
import sys
import threading
import time

REPORT = re.compile(r"#ios_device_testing .*\"tag\":\"(idle_begin|idle_end)\"")
BACKGROUND = re.compile(r"^App Enter Background")
# The frames' own thread in update mode 3 (kqf's app_delegate.cpp).
DRAWING_THREAD = "kqf update"


def started(pid, tid):
    """When the thread started, in clock ticks since boot (its stat's 22nd
    field; the name before it may hold spaces and parentheses)."""
    try:
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[19])
    except (OSError, IndexError, ValueError):
        return 1 << 62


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


def woken(before, after):
    """(name, tid, wake-ups) of each thread that woke between the two."""
    rows = []
    for tid, (name, count) in sorted(after.items(), key=lambda item: -item[1][1]):
        woke = count - before.get(tid, (name, 0))[1]
        if woke > 0:
            rows.append((name, tid, woke))
    return rows


def judge_menu(pid, frames, before, after):
    lines = []
    total = 0
    # A thread takes the name of the thread that made it: the update thread
    # is the first of its name to start, those it started come after it.
    # Their start, not their number: the thread numbers wrap, and a thread
    # started after the wrap has a smaller one than the update thread.
    updaters = sorted((started(pid, tid), int(tid)) for tid, (name, _) in after.items()
                      if name == DRAWING_THREAD)
    drawing = str(updaters[0][1]) if updaters else str(pid)
    for name, tid, woke in woken(before, after):
        lines.append(f"[idle] {name} {tid} woke {woke} times in {frames} frames\n")
        exempt = (name.startswith("llvmpipe-") or name == "audio-hardware" or tid == str(pid)
                  or tid == drawing)
        if exempt:
            continue
        total += woke
        if woke > frames:
            lines.append(f"[idle] too many wake-ups: {name} {tid} woke {woke} times in "
                         f"{frames} frames\n")
    lines.append(f"[idle] the game's threads woke {total} times in {frames} frames\n")
    if total > frames:
        lines.append(f"[idle] too many wake-ups: the game's threads woke {total} times in "
                     f"{frames} frames\n")
    return "".join(lines)


def judge_background(seconds, before, after):
    lines = []
    total = 0
    for name, tid, woke in woken(before, after):
        lines.append(f"[idle] background: {name} {tid} woke {woke} times in {seconds} s\n")
        total += woke
        if woke > 5 * seconds:
            lines.append(f"[idle] too many wake-ups: background: {name} {tid} woke {woke} times "
                         f"in {seconds} s\n")
    lines.append(f"[idle] background: the threads woke {total} times in {seconds} s\n")
    if total > 10 * seconds:
        lines.append(f"[idle] too many wake-ups: background: the threads woke {total} times in "
                     f"{seconds} s\n")
    return "".join(lines)


def main():
    frames = int(sys.argv[1])
    seconds = int(sys.argv[2])
    command = ["/usr/bin/stdbuf", "-oL", "-eL"] + sys.argv[3:]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = sys.stdout.buffer
    lock = threading.Lock()
    before = None
    counted = False
    background = None

    def write(text):
        with lock:
            out.write(text.encode())
            out.flush()

    def count_background():
        # A moment for what the entry into the background set going (its
        # last frame's work, the textures given back) to end, then the
        # window itself.
        time.sleep(1.0)
        start = snapshot(process.pid)
        time.sleep(seconds)
        write(judge_background(seconds, start, snapshot(process.pid)))
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)

    for line in process.stdout:
        with lock:
            out.write(line)
        text = line.decode("utf-8", "replace")
        found = REPORT.search(text)
        # stdbuf runs the program in its own place: its pid is the child's.
        if found and found.group(1) == "idle_begin":
            before = snapshot(process.pid)
        elif found and before is not None and not counted:
            counted = True
            write(judge_menu(process.pid, frames, before, snapshot(process.pid)))
        elif counted and background is None and BACKGROUND.search(text):
            background = threading.Thread(target=count_background)
            background.start()
    status = process.wait()
    if background is not None:
        background.join()
    if not counted:
        write("[idle] no idle window\n")
    elif background is None:
        write("[idle] no background window\n")
    out.flush()
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
