#!/usr/bin/env python3
"""Fails when a source outside the HTTP library sets up a libcurl transfer.

Every transfer of the program gets its bounds (header and trailer lines, the
decoded body, the total time, protocols, redirects) from the one set-up in
http/ (a connection, or kqwebtools::PerformDirect for a client with its own
worker). A transfer built with libcurl elsewhere has none of them.

usage: check_transfers.py ROOT
Scans the source folders under ROOT (a folder holding CMakeCache.txt is a
build folder and skipped). Allowed: the HTTP library's own sources (the files
directly in http/) and benchmarks (bench/ folders), which time plain libcurl
beside the library. Prints each offending line as PATH:LINE and exits 1.
"""
import os
import re
import sys

SET_UP = re.compile(r'\bcurl_(?:easy_init|easy_setopt|easy_perform|easy_duphandle|easy_reset|'
                    r'multi_init|multi_add_handle|share_init)\b')
SOURCE = re.compile(r'\.(?:c|cc|cpp|cxx|h|hh|hpp|hxx|inl|mm)$')
ALLOWED = [re.compile(r'^http/[^/]+$'), re.compile(r'(?:^|/)bench/')]
# The fixture that shows the check failing on a file of its own.
FIXTURE = 'http/tests/data/own_transfer/'


def offences(root, skip_fixture):
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith('.') and
                               not os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')))
        for name in sorted(files):
            if not SOURCE.search(name):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, '/')
            if any(rule.search(relative) for rule in ALLOWED):
                continue
            if skip_fixture and relative.startswith(FIXTURE):
                continue
            with open(path, encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    match = SET_UP.search(line)
                    if match:
                        found.append((relative, number, match.group(0)))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    if not os.path.isdir(root):
        print(f'check_transfers: {root} is no folder')
        return 2
    # The project's own tree keeps its fixture out; a fixture folder given
    # as the root is checked like any other.
    found = offences(root, skip_fixture=os.path.isdir(os.path.join(root, FIXTURE)))
    for relative, number, call in found:
        print(f'{relative}:{number}: {call} sets up a libcurl transfer of its own; '
              f'transfers go through the HTTP library (a connection or kqwebtools::PerformDirect)')
    if found:
        return 1
    print(f'check_transfers: no libcurl transfer is set up outside the HTTP library under {root}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
