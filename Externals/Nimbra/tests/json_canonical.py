#!/usr/bin/env python3
"""Prints each JSON file given as Python's json module reads it, one line a
file, keys sorted, so that a test compares what an independent reader saw
rather than how our writer spaced it. A file that is no JSON prints
"not JSON: " and the reader's complaint on its line."""
import json
import sys

for path in sys.argv[1:]:
    with open(path, "rb") as handle:
        data = handle.read()
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        print("not JSON: " + str(error).splitlines()[0])
        continue
    print(json.dumps(value, sort_keys=True))
