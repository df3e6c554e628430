#!/usr/bin/env python3
"""The GL driver keeps its frames in flight bounded when its threads lag:
the crate scene (veld2 --crates on ES 3.0, at four times the default
screen's pixels) runs with the rasteriser's threads (LP_NUM_THREADS unset,
unlike the other program runs) pinned to one processor, which the game's
own thread shares, so that the rasteriser falls behind the game however
quiet the machine is. (Two busy loops beside it on two processors did the
same, and took two processors from every other test running meanwhile.) The program's
resident memory, read as the overlay movie reports its frames, may not
grow by more than LIMIT_MB from frame FIRST to the end: a driver that
queued every frame it was handed grew by 1-2 MB a frame here.

  frames_in_flight_test.py --program build/bin/veld2 --bundle build/sandbox/VELD2.app
      --work DIR

The samples follow the movie's frames (on a fixed frame time), never the
clock: a slower machine takes longer, not a different verdict.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

FRAMES = 600
FIRST = 200
LIMIT_MB = 128
MOVIE_FRAME = re.compile(r"\[ui\] overlay: frame (\d+)")
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")


def fail(message):
    print(f"frames_in_flight_test: {message}", flush=True)
    sys.exit(1)


def resident_mb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) // 1024
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    sandbox = os.path.abspath(args.work)
    shutil.rmtree(sandbox, ignore_errors=True)
    os.makedirs(sandbox)
    shutil.copytree(args.bundle, f"{sandbox}/VELD2.app")
    # Four times the pixels of the default screen: the rasteriser's share
    # of each frame outweighs the game's.
    with open(f"{sandbox}/VELD2.app/platform.cfg", "a", encoding="utf-8") as cfg:
        cfg.write("screen.scale = 4\n")
    # The last processor this test may use.
    processors = sorted(os.sched_getaffinity(0))[-1:]
    environment = dict(os.environ)
    environment.pop("LP_NUM_THREADS", None)
    # The sanitizer's quarantine would hold freed memory that is no frame's.
    environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16"

    def pinned():
        os.sched_setaffinity(0, processors)

    command = ["/usr/bin/stdbuf", "-oL", "-eL", args.program, "--sandbox", sandbox, "--crates",
               "--driver", "es3", "--fixed-frame", "33", "--frames", str(FRAMES)]
    lines = []
    samples = []
    process = subprocess.Popen(command, cwd=sandbox, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace",
                               env=environment, preexec_fn=pinned)
    # The log is written as it comes: a run ended by CTest's limit leaves it
    # whole up to its last line.
    with open(f"{sandbox}/run.out", "w", encoding="utf-8", buffering=1) as log:
        for line in process.stdout:
            lines.append(line)
            log.write(line)
            found = MOVIE_FRAME.search(line)
            if found and int(found.group(1)) >= FIRST:
                samples.append((int(found.group(1)), resident_mb(process.pid)))
    process.wait()
    output = "".join(lines)
    print(f"frames_in_flight_test: {len(samples)} samples (movie frame, MB): {samples}", flush=True)
    found = SANITIZER.search(output)
    if found:
        fail(f"the run reports {found.group(0)}:\n{output[-3000:]}")
    if process.returncode != 0:
        fail(f"the run ended with status {process.returncode}:\n{output[-3000:]}")
    if len(samples) < 2:
        fail(f"the overlay reported fewer than two frames from {FIRST} on:\n{output[-3000:]}")
    first = samples[0][1]
    most = max(sample[1] for sample in samples)
    if most - first > LIMIT_MB:
        fail(f"the resident memory grew from {first} MB at movie frame {samples[0][0]} to "
             f"{most} MB (more than {LIMIT_MB} MB)")
    print(f"frames_in_flight_test: {first} MB at movie frame {samples[0][0]}, at most {most} MB "
          f"after", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
