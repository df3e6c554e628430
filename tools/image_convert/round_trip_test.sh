#!/bin/sh
# Converts a picture drawn by ImageMagick into every lossless format the tool
# writes and back to PNG; each must match the original pixel for pixel.
#   round_trip_test.sh IMAGE_CONVERT WORK_DIR
set -u
tool=$1
work=$2
command -v convert > /dev/null 2>&1 || exit 77
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
convert -size 16x8 gradient:red-blue -depth 8 in.png || exit 1
convert in.png -depth 8 rgba:in.rgba || exit 1
status=0
for out in out.tga out.png out.dds out.pvr; do
    rm -f back.png back.rgba
    if ! "$tool" in.png "$out" || ! "$tool" "$out" back.png; then
        echo "round trip through $out failed"
        status=1
        continue
    fi
    convert back.png -depth 8 rgba:back.rgba
    if ! cmp -s in.rgba back.rgba; then
        echo "round trip through $out changed pixels"
        status=1
    fi
done
# Block-compressed input from ImageMagick (DXT1 and DXT5, 16x8: rows of
# blocks, a quarter of pitch x height bytes) keeps its blocks through DDS.
for kind in dxt1 dxt5; do
    convert in.png -define dds:compression=$kind -define dds:mipmaps=0 "$kind.dds" || exit 1
    if ! "$tool" "$kind.dds" "back-$kind.dds"; then
        echo "converting $kind.dds failed"
        status=1
    elif ! tail -c +129 "$kind.dds" > "$kind.blocks" ||
        ! tail -c +129 "back-$kind.dds" > "back-$kind.blocks" ||
        ! cmp -s "$kind.blocks" "back-$kind.blocks"; then
        echo "$kind blocks changed through DDS"
        status=1
    fi
done
# Unreadable input and an unwritable format fail cleanly.
"$tool" missing.png x.png 2> /dev/null && { echo "missing input accepted"; status=1; }
"$tool" in.png x.bmp 2> /dev/null && { echo "BMP output accepted"; status=1; }
[ -e x.bmp ] && { echo "failed output left behind"; status=1; }
exit $status
