#!/bin/sh
# Writes swf_dump's golden texts anew from a built tree (default build/):
# the test movies' dumps and those of the demo archive's overlay and menu. Run only after a deliberate
# change to the movies or to what the runtime reads; review the diff.
set -e
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
for movie in frames after_end wrap cut; do
    "$build/bin/swf_dump" --folder "$build/tools/swf_dump/movies" "$movie.swf" \
        > "$root/tools/swf_dump/tests/$movie.txt"
done
for movie in overlay menu; do
    "$build/bin/swf_dump" --archive "$build/sandbox/VELD2.app/demo.zip" "$movie.swf" \
        > "$root/content/demo/ui/$movie.dump.txt"
done
