#!/usr/bin/env python3
"""Reads the store engine probe's trace with Python's own json module: every
command's data in a log line is a JSON object or a byte count, receipts and
tokens show only as "<hidden>", and every result and requests array parses,
each request's result text too."""
import json
import re
import sys

SECRETS = ("transaction_receipt", "app_receipt", "store_certificate", "access_token", "rdata")


def check_hidden(value, where):
    if isinstance(value, dict):
        for key, member in value.items():
            if key in SECRETS and member != "<hidden>":
                sys.exit(f"{where}: {key} is not hidden")
            check_hidden(member, where)
    elif isinstance(value, list):
        for member in value:
            check_hidden(member, where)


def main(path):
    seen = {"data": 0, "result": 0, "requests": 0}
    with open(path, encoding="utf-8") as trace:
        for number, line in enumerate(trace, 1):
            where = f"{path}:{number}"
            line = line.rstrip("\n")
            data = re.search(r"with data: \[(.*)\]$", line)
            if line.startswith("[IAP_") and data:
                text = data.group(1)
                if not re.fullmatch(r"<\d+ bytes>", text):
                    value = json.loads(text)
                    if not isinstance(value, dict):
                        sys.exit(f"{where}: logged data is not an object")
                    check_hidden(value, where)
                seen["data"] += 1
            elif line.startswith("  result: "):
                value = json.loads(line[len("  result: "):])
                if "iap_error" not in value:
                    sys.exit(f"{where}: a result without iap_error")
                seen["result"] += 1
            elif line.startswith("  requests: "):
                for request in json.loads(line[len("  requests: "):]):
                    json.loads(request["result"])
                    for key in ("commandId", "requestId", "requestName", "ruleName", "serviceName"):
                        if key not in request:
                            sys.exit(f"{where}: a request without {key}")
                seen["requests"] += 1
    if min(seen.values()) == 0:
        sys.exit(f"{path}: nothing to read ({seen})")
    print(f"{path}: {seen['data']} logged data, {seen['result']} results, "
          f"{seen['requests']} request arrays read")


if __name__ == "__main__":
    main(sys.argv[1])
