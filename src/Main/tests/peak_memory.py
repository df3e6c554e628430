#!/usr/bin/env python3
"""Runs a command and writes the peak resident memory of its process (and
of any it waited for), in KiB, to a file, for a program test to compare with
the stage's figure.

    peak_memory.py OUT COMMAND [ARGUMENTS...]

The command's output passes through; its exit status is this one's.
"""
import resource
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    status = subprocess.call(sys.argv[2:])
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    with open(sys.argv[1], "w") as f:
        f.write("%d\n" % peak)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
