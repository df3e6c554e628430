#!/bin/sh
# Writes swf_dump's golden texts anew from a built tree (default build/):
# the test movies' dumps and the demo overlay's. Run only after a deliberate
# change to the movies or to what the runtime reads; review the diff.
set -e
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
for movie in frames after_end wrap cut; do
    "$build/bin/swf_dump" --folder "$build/tools/swf_dump/movies" "$movie.swf" \
        > "$root/tools/swf_dump/tests/$movie.txt"
done
"$build/bin/swf_dump" --archive "$build/sandbox/VELD2.app/demo.zip" overlay.swf \
    > "$root/content/demo/ui/overlay.dump.txt"
