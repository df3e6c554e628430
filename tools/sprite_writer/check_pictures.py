#!/usr/bin/env python3
"""Runs sprite_writer on the UI pictures' list and reads each PNG back with a
decoder of the standard library (8-bit RGBA, not interlaced): its size and
its corner's fill are those of its line, and its middle row holds label
pixels brighter than the fill."""
import struct
import subprocess
import sys
import zlib
from pathlib import Path


def decode(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def main():
    writer, source, out, font = sys.argv[1:5]
    Path(out).mkdir(parents=True, exist_ok=True)
    subprocess.run([writer, source, out, "--font", font], check=True)
    count = 0
    for line in Path(source).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, _, w, h, rgba = line.split()[:5]
        width, height, rows = decode(Path(out) / name)
        assert (width, height) == (int(w), int(h)), f"{name}: {width}x{height}"
        fill = bytes.fromhex(rgba)
        assert rows[0][:4] == fill, f"{name}: corner {rows[0][:4].hex()} not {rgba}"
        middle = rows[height // 2]
        bright = sum(1 for x in range(width) if middle[x * 4] > fill[0] + 100)
        assert bright > 0, f"{name}: no label on its middle row"
        count += 1
    assert count == 28, f"{count} pictures"
    print(f"sprite_writer: {count} pictures checked")


if __name__ == "__main__":
    main()
