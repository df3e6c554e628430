#!/usr/bin/env bash
# run_lobby_probe.sh PROBE FAKE_SERVICES DIR: starts the lobby fake
# (tools/fake_services/game_server.py on content/demo/online/lobby.json) and
# the services fake (services.routes.json, then lobby.routes.json with the
# lobby fake's port), runs the probe against them with its sandbox in DIR,
# and stops both fakes however the probe ends. The probe's output goes to
# standard output; the exit status is the probe's.
set -euo pipefail
probe=$1
services_program=$2
dir=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
online="$root/content/demo/online"
rm -rf "$dir"
mkdir -p "$dir/sandbox" "$dir/services"
pids=()
stop() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap stop EXIT
wait_port() {  # wait_port DIR PID
    for _ in $(seq 200); do
        [ -s "$1/port" ] && return 0
        kill -0 "$2" 2>/dev/null || { echo "lobby_probe: a fake did not start" >&2; exit 1; }
        sleep 0.05
    done
    echo "lobby_probe: a fake wrote no port" >&2
    exit 1
}
python3 "$root/tools/fake_services/game_server.py" --out "$dir/lobby" \
    --script "$online/lobby.json" &
pids+=($!)
wait_port "$dir/lobby" "${pids[-1]}"
lobby_port=$(tr -d '\n' < "$dir/lobby/port")
"$services_program" --out "$dir/services" --routes "$online/services.routes.json" \
    --routes "$online/lobby.routes.json" --define "LOBBY_PORT=$lobby_port" &
pids+=($!)
wait_port "$dir/services" "${pids[-1]}"
"$probe" --sandbox "$dir/sandbox" --services "$dir/services" --lobby "$dir/lobby"
