#!/usr/bin/env python3
"""Reads the demo's mission script with Python's own json and its item
catalogue with xml.etree, independently of the game's readers, and checks
what the mission flow relies on: every completion pays coins and names its
items by a decimal id the catalogue has, every failure reply carries the
coins the failure panel shows, and each transaction id appears once.

Usage: check_mission_script.py MISSION_SCRIPT ITEM_DATA"""
import json
import sys
import xml.etree.ElementTree as ElementTree


def main(script_path, items_path):
    with open(script_path, encoding="utf-8") as handle:
        script = json.load(handle)
    catalogue = {
        item.find("id").get("name")
        for item in ElementTree.parse(items_path).getroot().iter("Item")
    }
    problems = []
    transactions = set()
    finishes = failures = 0
    for chapter, body in script["chapters"].items():
        for result in body.get("results", []):
            where = "%s %s %s finish %s" % (chapter, result["mission"], result["id"],
                                            result["finish"])
            reply = result["reply"]
            if not isinstance(reply.get("rewardsp"), int) or reply["rewardsp"] < 0:
                problems.append(where + ": no \"rewardsp\" count")
            if result["finish"] == 0:
                failures += 1
                continue
            finishes += 1
            if result["tx"] in transactions:
                problems.append(where + ": transaction " + result["tx"] + " twice")
            transactions.add(result["tx"])
            for key, count in (reply.get("itm") or {}).items():
                if not key.isdigit() or key not in catalogue:
                    problems.append(where + ": item key %r is no catalogue id" % key)
                if not isinstance(count, int) or count < 1:
                    problems.append(where + ": item %s count %r" % (key, count))
    if finishes == 0 or failures == 0:
        problems.append("the script needs a finish and a failure reply")
    for problem in problems:
        print(script_path + ": " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
