#!/usr/bin/env python3
"""The CPU of the whole frame, thread by thread, in the game's four runs.

Runs the release veld2 on the null driver at a fixed frame time in each run
(no run chosen, --level, --traffic, --boot), each in a fresh copy of the
build's sandbox, and takes the CPU of the process and of each of its threads
between two frames of play: frame FIRST (two seconds after the first frame
at the display link's 60 Hz) and frame LAST (eight seconds later). The two
frames are marked by URLs handed to the game there (--open-url, refused by
it); the program's console is a terminal, so that its lines come as they are
written. CPU is the process's user and system time (threads that ended
within the window included) and each thread's time on the processor
(/proc/PID/task/TID/schedstat); each is divided by the frames of the window.

Prints one table in milliseconds a frame, the median of the rounds (the runs
are interleaved): all threads, the online client's pass thread, the main
thread, the others (all less those two) and all but the pass thread.

Milliseconds move with the machine: the same binary gives other figures on
another processor or beside other work. The goals are therefore set as a
ratio to a fixed earlier build, the release build of BASE_COMMIT, measured
beside this one in the same rounds: with --against BASE_BUILD (that build's
folder, made by scripts/bench in a worktree of BASE_COMMIT) each run is
measured in both builds in every round, in turn (which one goes first
alternates), and a second table gives the ratio of all but the pass thread
of this build to the other's: the median of the rounds, their range, and
whether the goal holds over the whole range.

    scripts/bench_frame.py BUILD_DIR [--rounds N] [--threads] [--against BASE_BUILD]

--threads prints each round's threads by name as well. Pinning is the
caller's: the program runs on the processors this script may run on."""
import argparse
import os
import pty
import shutil
import statistics
import subprocess
import sys
import time

# The build the goals are measured against.
BASE_COMMIT = "733cc685"
# (run, its options, goal for all threads but the pass thread in ms on a
# quiet machine, the same goal as a ratio to BASE_COMMIT's build: the ms
# goal over what that build gave there, 0.55, 0.88, 1.23 and 0.56 ms)
RUNS = [
    ("default", [], 1.0, 1.82),
    ("--level", ["--level"], 1.5, 1.70),
    ("--traffic", ["--traffic"], 1.5, 1.22),
    ("--boot", ["--boot"], 0.6, 1.07),
]
FIRST = 120
LAST = FIRST + 480
PASS_THREAD = "Nimbra Thread"
MARK = "[kqf] the URL opened at frame "
TICK_NS = 1e9 / os.sysconf("SC_CLK_TCK")


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def sample(pid):
    """The process's CPU in ns and {tid: (name, ns on the processor)}."""
    stat = read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    process = (int(fields[11]) + int(fields[12])) * TICK_NS
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        name = read(f"/proc/{pid}/task/{tid}/comm")
        sched = read(f"/proc/{pid}/task/{tid}/schedstat")
        if name is not None and sched is not None:
            threads[int(tid)] = (name.strip(), int(sched.split()[0]))
    return process, threads


def lines(fd):
    """The program's console lines until it closes it."""
    pending = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal's other end is closed
            chunk = b""
        if not chunk:
            break
        pending += chunk
        *done, pending = pending.split(b"\n")
        for line in done:
            yield line.decode("utf-8", "replace").rstrip("\r")
    if pending:
        yield pending.decode("utf-8", "replace")


def measure(build, run, options, work):
    """One run: {column: ms a frame} and {thread name: ms a frame}, or an error text."""
    sandbox = os.path.join(work, run.strip("-"))
    shutil.rmtree(sandbox, ignore_errors=True)
    shutil.copytree(os.path.join(build, "sandbox"), sandbox, symlinks=True)
    command = [os.path.join(build, "bin", "veld2"), "--sandbox", sandbox, "--driver", "null",
               "--fixed-frame", "33", "--frames", str(LAST + 10),
               "--open-url", f"{FIRST}:veld2bench:first", "--open-url", f"{LAST}:veld2bench:last"]
    command += options
    master, slave = pty.openpty()
    with open(os.path.join(work, run.strip("-") + ".err"), "w") as err:
        program = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave, stderr=err)
    os.close(slave)
    marks = {}
    for line in lines(master):
        if line.startswith(MARK):
            frame = int(line[len(MARK):].split()[0])
            marks[frame] = (time.monotonic(), sample(program.pid))
    os.close(master)
    status = program.wait()
    if status != 0:
        return f"{run}: veld2 ended with status {status}"
    if FIRST not in marks or LAST not in marks or None in (marks[FIRST][1], marks[LAST][1]):
        return f"{run}: frames {FIRST} and {LAST} were not both seen"
    (t0, (process0, threads0)), (t1, (process1, threads1)) = marks[FIRST], marks[LAST]
    frames = LAST - FIRST
    ms = 1e-6 / frames
    named = {}
    passes = 0
    for tid, (name, ns) in threads1.items():
        spent = ns - threads0.get(tid, (name, 0))[1]
        label = "main" if tid == program.pid else name
        named[label] = named.get(label, 0) + spent * ms
        if name == PASS_THREAD:
            passes += spent
    main = threads1.get(program.pid, ("", 0))[1] - threads0.get(program.pid, ("", 0))[1]
    every = process1 - process0
    columns = {"all": every * ms, "pass": passes * ms, "main": main * ms,
               "others": (every - passes - main) * ms, "not_pass": (every - passes) * ms,
               "fps": frames / (t1 - t0)}
    return columns, named


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", help="the release build folder (bin/veld2, sandbox/)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", action="store_true", help="print each round's threads")
    parser.add_argument("--against", help=f"the release build folder of {BASE_COMMIT}")
    args = parser.parse_args()
    work = os.path.join(os.environ.get("TMPDIR", os.path.join(args.build, "tmp")), "frame")
    os.makedirs(work, exist_ok=True)
    builds = [args.build] + ([args.against] if args.against else [])
    results = {(build, run): [] for build in builds for run, _, _, _ in RUNS}
    failed = False
    for round_ in range(args.rounds):
        for run, options, _, _ in RUNS:
            for build in builds if round_ % 2 == 0 else builds[::-1]:
                got = measure(build, run, options, work)
                if isinstance(got, str):
                    print(got, file=sys.stderr)
                    failed = True
                    continue
                columns, named = got
                results[(build, run)].append(columns)
                if args.threads:
                    top = sorted(named.items(), key=lambda kv: -kv[1])
                    print(f"{run} round {round_ + 1}: " +
                          ", ".join(f"{name} {value:.3f}" for name, value in top if value >= 0.005))
    for build in builds:
        print()
        print(f"{build}:")
        print(f"| run (ms of CPU a frame, frames {FIRST}-{LAST}, median of {args.rounds}) "
              f"| all threads | {PASS_THREAD} | main thread | others | all but {PASS_THREAD} "
              f"| its goal on a quiet machine | frames a second |")
        print("|---|---|---|---|---|---|---|---|")
        for run, _, goal, _ in RUNS:
            rounds = results[(build, run)]
            if not rounds:
                continue
            mid = {key: statistics.median(r[key] for r in rounds) for key in rounds[0]}
            print(f"| {run} | {mid['all']:.2f} | {mid['pass']:.2f} | {mid['main']:.2f} "
                  f"| {mid['others']:.2f} | {mid['not_pass']:.2f} | <= {goal} | {mid['fps']:.1f} |")
    if args.against:
        print()
        print(f"| run | all but {PASS_THREAD}, this build / {BASE_COMMIT}'s: median of the "
              f"rounds (their range) | its goal |")
        print("|---|---|---|")
        for run, _, _, goal in RUNS:
            ours = results[(args.build, run)]
            theirs = results[(args.against, run)]
            ratios = [a["not_pass"] / b["not_pass"] for a, b in zip(ours, theirs)]
            if not ratios:
                continue
            met = ("met" if max(ratios) <= goal else
                   "not met" if min(ratios) > goal else "open (the range crosses it)")
            print(f"| {run} | {statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f}) "
                  f"| <= {goal:.2f}, {met} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
