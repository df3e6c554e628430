#!/usr/bin/env python3
"""The scripts/run commands that README.md and docs/running.md give, run as
written.

    doc_commands.py SOURCE --list
        prints one line per command: a short name, a tab, the command
    doc_commands.py SOURCE NAME sanitizer|release
        runs the command NAME in a fresh folder, on the sanitizer build as
        written or, for --release, with --release first (a command that
        names --release itself runs on the Release build only)

A command is each indented line of README.md that starts with
"scripts/run " and each `scripts/run ...` of either file's prose that has
arguments (its line breaks joined), less its "# ..." note. scripts/run without
arguments (the journey and every game run, which are program tests of their
own) is left out. A run passes when it exits 0 and every picture it names
(--screenshot, --screenshot-at, --strip-png) was written by it.

The commands run as the program tests do: the software rasteriser draws on
the drawing thread (LP_NUM_THREADS=0, unless set from outside) and
scripts/run leaves the frames no capture reads undrawn
(RUN_SKIP_UNREAD_FRAMES=1); a read frame that shows pixels an unread one
left undrawn fails the run.
"""
import os
import re
import subprocess
import sys
import tempfile


def commands(source):
    found = []
    for name in ("README.md", os.path.join("docs", "running.md")):
        with open(os.path.join(source, name), encoding="utf-8") as text:
            document = text.read()
        for line in document.splitlines():
            block = re.match(r"^    (scripts/run .*)$", line)
            if block:
                found.append(block.group(1).split("#", 1)[0].strip())
        for span in re.findall(r"`(scripts/run [^`]+)`", document):
            found.append(" ".join(span.split()))
    unique = []
    for command in found:
        # "scripts/run --release ..." in the prose stands for any command.
        if command not in unique and "..." not in command and command != "scripts/run":
            unique.append(command)
    return unique


def name_of(command):
    words = [word.lstrip("-") for word in command.split()[1:]
             if word.startswith("-") and word != "--screenshot"]
    return "_".join(re.sub(r"[^A-Za-z0-9]+", "", word) for word in words) or "plain"


def named():
    table = {}
    for command in commands(SOURCE):
        name = name_of(command)
        while name in table:
            name += "_"
        table[name] = command
    return table


def pictures(args):
    shown = []
    for i, arg in enumerate(args[:-1]):
        if arg in ("--screenshot", "--strip-png"):
            shown.append(args[i + 1])
        elif arg == "--screenshot-at":
            shown.append(args[i + 1].split(":", 1)[1])
    return shown


def stamp_of(path):
    """The file's identity and change stamp, or None without a file."""
    try:
        status = os.stat(path)
    except OSError:
        return None
    return (status.st_ino, status.st_size, status.st_mtime_ns)


def main(argv):
    global SOURCE
    if len(argv) < 3:
        print(__doc__)
        return 2
    SOURCE = os.path.abspath(argv[1])
    table = named()
    if argv[2] == "--list":
        for name, command in table.items():
            print(f"{name}\t{command}")
        return 0
    if len(argv) != 4 or argv[2] not in table or argv[3] not in ("sanitizer", "release"):
        print(__doc__)
        return 2
    args = table[argv[2]].split()[1:]
    if argv[3] == "release" and args[:1] != ["--release"]:
        args = ["--release"] + args
    with tempfile.TemporaryDirectory() as folder:
        # What each picture's file was before the run (none, in the fresh
        # folder): the run must write it anew.
        before = {picture: stamp_of(os.path.join(folder, picture)) for picture in pictures(args)}
        print("$ scripts/run " + " ".join(args), flush=True)
        env = dict(os.environ, JOBS=os.environ.get("JOBS", "2"), RUN_SKIP_UNREAD_FRAMES="1",
                   LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "0"))
        run = subprocess.Popen([os.path.join(SOURCE, "scripts", "run"), *args], cwd=folder,
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
        undrawn = None
        for line in run.stdout:
            sys.stdout.write(line)
            if undrawn is None and UNDRAWN.search(line):
                undrawn = line.strip()
        sys.stdout.flush()
        status = run.wait()
        if status != 0:
            print(f"doc_commands: \"scripts/run {' '.join(args)}\" exited {status}")
            return 1
        if undrawn is not None:
            print(f"doc_commands: \"scripts/run {' '.join(args)}\": {undrawn}")
            return 1
        for picture in pictures(args):
            path = os.path.join(folder, picture)
            if not os.path.isfile(path) or stamp_of(path) == before[picture]:
                print(f"doc_commands: \"scripts/run {' '.join(args)}\" wrote no {picture}")
                return 1
    print(f"doc_commands: \"scripts/run {' '.join(args)}\" ran as written")
    return 0


SOURCE = "."
# A frame left undrawn because nothing was to read it was read after all.
UNDRAWN = re.compile(r"\[(?:video|platform)\] a read frame ")

if __name__ == "__main__":
    sys.exit(main(sys.argv))
