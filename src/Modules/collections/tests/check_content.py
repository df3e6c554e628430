#!/usr/bin/env python3
"""Reads the collections' demo tables with Python's csv module, a reader
independent of the game's, and checks what the game relies on."""
import csv
import json
import sys


def rows_of(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f) if row]


def check_shards(path):
    rows = rows_of(path)
    assert rows[0] == ["name", "required", "target"], rows[0]
    names = [row[0] for row in rows[1:]]
    for row in rows[1:]:
        assert len(row) == 3, row
        assert row[0], row
        assert int(row[1]) > 0, row
        assert row[2], row
    # The two special shards, written exactly as the game compares them.
    assert "Iron_Shard" in names and "Earth_Shard" in names, names
    assert len(set(row[2] for row in rows[1:])) == len(rows) - 1, "one shard per suit"


def check_daily(path):
    rows = rows_of(path)
    assert len(rows[0]) == 6, rows[0]
    ids = [row[0] for row in rows[1:]]
    for row in rows[1:]:
        assert len(row) == 6, row
        assert row[0].startswith("e") and row[0][1:].isdigit(), row
        assert row[1], row
    assert "e12" in ids, ids


def check_daily_script(path):
    with open(path, encoding="utf-8") as f:
        script = json.load(f)
    answer = script["replies"]["35"]
    assert isinstance(answer["id"], str) and answer["id"].startswith("e"), answer["id"]
    event = answer["dailyGoals"]["evt"]
    assert isinstance(event["rqi"], int) and isinstance(event["rrm"], int), event
    stages = answer["dailyGoals"]["phs"]
    assert len(stages) == 10, len(stages)
    thresholds = [stage["con"] for stage in stages]
    assert thresholds == sorted(thresholds) and thresholds[0] > 0, thresholds
    for stage in stages:
        assert stage["rws"] and all(name.isdigit() for name in stage["rws"]), stage
    # The stage report's answer, and the day without goals.
    assert "37" in script["replies"], script["replies"].keys()
    assert script["no_goal_modes"]["35"]["retcode"] == -20002


if __name__ == "__main__":
    {"shards": check_shards, "daily": check_daily,
     "daily_script": check_daily_script}[sys.argv[1]](sys.argv[2])
