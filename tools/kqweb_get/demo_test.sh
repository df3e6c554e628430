#!/bin/bash
# Runs kqweb_get against the fake_services program started with the demo's
# routes, and compares what it prints with the golden text.
#   demo_test.sh FAKE_SERVICES KQWEB_GET ROUTES GOLDEN WORK_DIR
set -euo pipefail
fake="$1" get="$2" routes="$3" golden="$4" work="$5"
rm -rf "$work"
mkdir -p "$work"
"$fake" --out "$work" --routes "$routes" --define PLAYER=demo &
fake_pid=$!
trap 'kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 500); do
    [[ -s "$work/port" ]] && break
    sleep 0.01
done
[[ -s "$work/port" ]] || { echo "fake_services wrote no port"; exit 1; }
base="https://127.0.0.1:$(cat "$work/port")"
{
    "$get" --ca "$work/ca.pem" --stable "$base/hello"
    "$get" --ca "$work/ca.pem" --stable --trace --method POST \
        --data "user=demo&password=hunter2" "$base/login"
    "$get" --ca "$work/ca.pem" --stable "$base/missing" || true
    "$get" --ca "$work/ca.pem" --stable --trace --events 3 "$base/events"
    "$get" --stable "$base/hello" || true
} > "$work/output.txt"
diff -u "$golden" "$work/output.txt"
