#!/usr/bin/env python3
"""The records probe against texts of Python's own json module: the demo
catalogue rewritten by Python (escaped to ASCII and not) must give the same
trace, and the transaction the store writes must read back in Python with the
members it was given."""
import json
import os
import subprocess
import sys
import tempfile


def run(probe, catalogue, golden):
    done = subprocess.run([probe, catalogue, "--golden", golden], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{catalogue}: the probe's trace differs from {golden}\n{done.stderr}")
    return done.stdout


def main(probe, catalogue, golden):
    with open(catalogue, encoding="utf-8") as source:
        document = json.load(source)
    folder = os.environ.get("TMPDIR") or tempfile.gettempdir()
    for ascii_only in (True, False):
        path = os.path.join(folder, f"catalogue_ascii_{int(ascii_only)}.json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(document, out, ensure_ascii=ascii_only, indent=1)
        run(probe, path, golden)
        os.unlink(path)
    trace = run(probe, catalogue, golden)
    written = [line[len("written: "):] for line in trace.splitlines() if line.startswith("written: ")]
    if len(written) != 1:
        sys.exit("the probe wrote no transaction")
    transaction = json.loads(written[0])
    expected = {"payment_state": 1, "transaction_state": 3, "billing_type": "ios",
                "transaction_id": "1000000042", "item_id": "com.veld2.coins_1200"}
    for key, value in expected.items():
        if transaction.get(key) != value:
            sys.exit(f"transaction member {key} is {transaction.get(key)!r}, not {value!r}")
    item = transaction["item"]
    first = document["items"][0]
    for key in ("entry_id", "item", "quantity", "replaced_quantity"):
        if item.get(key) != first[key]:
            sys.exit(f"the transaction's item has {key} {item.get(key)!r}, not {first[key]!r}")
    if item["billing_methods"][0]["price"] != first["billing_methods"][0]["price"]:
        sys.exit("the transaction's item changed its price")
    print("catalogue read alike in both encodings; transaction read back by Python")


if __name__ == "__main__":
    main(*sys.argv[1:4])
