#!/usr/bin/env python3
"""Reads the arena's five tables with Python's csv module and prints the pools
a player of the given chapter fights with, one list a line, so that the
arena's own reader can be compared with an independent one.

Usage: arena_pools.py CONTENT_DIR CHAPTER
"""
import csv
import os
import sys


def rows(directory, name):
    with open(os.path.join(directory, name), newline="") as f:
        return [r for r in csv.reader(f) if r]


def cell(table, row, column):
    if row < len(table) and column < len(table[row]):
        return table[row][column]
    return ""


def number(text):
    text = text.strip()
    digits = ""
    for i, ch in enumerate(text):
        if ch.isdigit() or (i == 0 and ch in "+-"):
            digits += ch
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return 0


def by_key(table, key, column):
    header = table[0] if table else []
    if column not in header:
        return 0
    for r in table[1:]:
        if r and r[0] == key:
            index = header.index(column)
            return number(r[index]) if index < len(r) else 0
    return 0


def column_list(table, column, first):
    out = []
    for n in range(100):
        text = cell(table, first + n, column)
        if not text:
            break
        out.append(text)
    return out


def main():
    directory, chapter = sys.argv[1], int(sys.argv[2])
    unlock = rows(directory, "RuckvaneUnlockConfig.csv")
    enemies = rows(directory, "RuckvaneEnemyConfig.csv")
    bosses = rows(directory, "RuckvaneBossConfig.csv")
    special = rows(directory, "RuckvaneSpecialControl.csv")
    pools = {"enemies": [], "bosses": [], "sites": [], "props": [], "anchors": []}
    for c in range(1, chapter + 1):
        for key in column_list(unlock, c, 58):
            pools["enemies"].append([by_key(enemies, key, n) for n in
                                     ("Template", "Total HP", "Base DMG", "Total HP",
                                      "Difficulty")])
        for key in column_list(unlock, c, 49):
            boss = [by_key(bosses, key, n) for n in ("Template", "Total HP", "Total HP")]
            if boss[0] != 0:
                pools["bosses"].append(boss)
        for name, first in (("sites", 1), ("props", 7), ("anchors", 13)):
            pools[name] += [[number(t)] for t in column_list(unlock, c, first)]
    widest = max((len(r) for r in special), default=0)
    groups = (widest - 1) // 12 if widest > 0 else 0
    records = []
    for r in range(2, len(special)):
        for g in range(groups):
            base = 12 * g
            values = [number(cell(special, r, base + p)) for p in (1, 2, 3, 4, 5, 6, 8, 9, 10)]
            code = cell(special, r, base + 11)
            values.append(ord(code[0].lower()) if code and "A" <= code[0] <= "Z"
                          else (ord(code[0]) if code else 0))
            values.append(number(cell(special, r, base + 12)))
            records.append([r - 1, g + 1] + values)
    pools["special"] = records
    for name in ("enemies", "bosses", "sites", "props", "anchors", "special"):
        print(name + ":" + ";".join(" ".join(str(v) for v in entry) for entry in pools[name]))


main()
