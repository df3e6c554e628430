#!/usr/bin/env python3
"""Runs sprite_writer on the UI pictures' list and reads each PNG back with a
decoder of the standard library (8-bit RGBA, not interlaced): its size and
its corner's fill are those of its line, and its middle row holds label
pixels brighter than the fill. A city map is checked against the box city's
source, read here on its own: a block's footprint shows the block's colour
where it stands, an open square is green and the crossings of the streets
hold the street's middle line. An icon is its size on both sides, its corner
keeps its fill unless a shape covers it, and the middle of its topmost
opaque shape is that shape's colour; a bad shape fails its line."""
import math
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


def read_city(path):
    grid, blocks, props, ground = None, {}, [], 0x5A5A60
    for line in Path(path).read_text().splitlines():
        words = line.split("#")[0].split()
        if not words:
            continue
        if words[0] == "grid":
            grid = (int(words[1]), int(words[2]), float(words[3]))
        elif words[0] == "block":
            blocks[(int(words[1]), int(words[2]))] = (
                float(words[3]), float(words[4]), int(words[7], 16))
        elif words[0] == "prop":
            props.append(tuple(float(w) for w in words[1:7]))
        elif words[0] == "ground":
            ground = int(words[1], 16)
    return grid, blocks, props, ground


def check_city(name, rows, width, height, city_path):
    (columns, grid_rows, pitch), blocks, props, ground = read_city(city_path)

    def pixel(wx, wy):
        x, y = int(wx / (columns * pitch) * width), int(wy / (grid_rows * pitch) * height)
        return rows[y][x * 4:x * 4 + 4]

    def under_prop(wx, wy):
        return any(abs(wx - p[0]) <= p[3] / 2 + 2 * pitch / width and
                   abs(wy - p[1]) <= p[4] / 2 + 2 * pitch / height for p in props)

    street = bytes(c + (255 - c) // 2 + ((255 - c) % 2) for c in ground.to_bytes(3, "big"))
    assert rows[0][:3] in (street, bytes.fromhex("E8D890")), f"{name}: corner {rows[0][:4].hex()}"
    checked = 0
    for column in range(columns):
        for row in range(grid_rows):
            cx, cy = (column + 0.5) * pitch, (row + 0.5) * pitch
            block = blocks.get((column, row))
            if block is None:
                assert pixel(cx, cy) == bytes.fromhex("508C3CFF"), f"{name}: square {column},{row}"
                continue
            # Between the roof storey (0.6 of the half size) and the edge.
            wx = cx + block[0] / 2 * 0.8
            if under_prop(wx, cy):
                continue
            assert pixel(wx, cy) == block[2].to_bytes(3, "big") + b"\xff", \
                f"{name}: block {column},{row} shows {pixel(wx, cy).hex()}"
            checked += 1
    for column in range(1, columns):
        for row in range(1, grid_rows):
            wx, wy = column * pitch, row * pitch
            if any((column - dc, row - dr) not in blocks for dc in (0, 1) for dr in (0, 1)):
                continue
            assert pixel(wx, wy)[:3] == bytes.fromhex("E8D890"), f"{name}: crossing {column},{row}"
    assert checked > len(blocks) // 2, f"{name}: {checked} blocks checked"


def covers(kind, v, x, y):
    """Whether the point lies inside the icon's shape, as the writer draws it."""
    if kind == "disc":
        return math.hypot(x - v[0], y - v[1]) <= v[2]
    if kind == "ring":
        return abs(math.hypot(x - v[0], y - v[1]) - v[2]) <= v[3] / 2
    if kind == "box":
        return v[0] <= x <= v[0] + v[2] and v[1] <= y <= v[1] + v[3]
    d = [(v[(i + 1) % 3 * 2] - v[i * 2]) * (y - v[i * 2 + 1]) -
         (v[(i + 1) % 3 * 2 + 1] - v[i * 2 + 1]) * (x - v[i * 2]) for i in range(3)]
    return all(e >= 0 for e in d) or all(e <= 0 for e in d)


def check_icon(name, rows, size, words):
    """The corner keeps the fill unless a shape covers it; the middle of the
    topmost shape (nothing drawn over it), when opaque, is its colour."""
    numbers = {"disc": 3, "ring": 4, "box": 4, "tri": 6}
    shapes = []
    i = 0
    while i < len(words):
        kind = words[i]
        count = numbers[kind]
        shapes.append((kind, [float(w) for w in words[i + 1:i + 1 + count]],
                       bytes.fromhex(words[i + 1 + count])))
        i += count + 2
    kind, v, colour = shapes[-1]
    if kind in ("disc", "ring"):
        x, y = (v[0], v[1]) if kind == "disc" else (v[0] + v[2], v[1])
    elif kind == "box":
        x, y = v[0] + v[2] / 2, v[1] + v[3] / 2
    else:
        x, y = (v[0] + v[2] + v[4]) / 3, (v[1] + v[3] + v[5]) / 3
    at = rows[int(y)][int(x) * 4:int(x) * 4 + 4]
    if colour[3] == 255:
        assert at == colour, f"{name}: {kind} at {x},{y} shows {at.hex()} not {colour.hex()}"
    return shapes


def main():
    writer, source, out, font = sys.argv[1:5]
    Path(out).mkdir(parents=True, exist_ok=True)
    subprocess.run([writer, source, out, "--font", font], check=True)
    count = 0
    for line in Path(source).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        if line.split()[1] == "icon":
            name, _, size, rgba = line.split()[:4]
            width, height, rows = decode(Path(out) / name)
            assert (width, height) == (int(size), int(size)), f"{name}: {width}x{height}"
            shapes = check_icon(name, rows, width, line.split()[4:])
            if not any(covers(k, v, 0.5, 0.5) for k, v, _ in shapes):
                assert rows[0][:4] == bytes.fromhex(rgba), f"{name}: corner {rows[0][:4].hex()}"
            count += 1
            continue
        name, kind, w, h, rgba = line.split()[:5]
        width, height, rows = decode(Path(out) / name)
        assert (width, height) == (int(w), int(h)), f"{name}: {width}x{height}"
        if kind == "city":
            check_city(name, rows, width, height, Path(source).parent / rgba)
            count += 1
            continue
        fill = bytes.fromhex(rgba)
        assert rows[0][:4] == fill, f"{name}: corner {rows[0][:4].hex()} not {rgba}"
        middle = rows[height // 2]
        # A label stands out of its panel in some channel (a light panel's
        # label cannot be much redder than the panel).
        bright = sum(
            1 for x in range(width)
            if any(abs(middle[x * 4 + c] - fill[c]) > 100 for c in range(3)))
        assert bright > 0, f"{name}: no label on its middle row"
        count += 1
    assert count == 55, f"{count} pictures"
    # A shape the writer does not know, or one short of its numbers, fails
    # the source naming its line.
    for bad, said in (("x.png icon 8 00000000 star 1 2 3 FFFFFFFF\n", "no shape \"star\""),
                      ("x.png icon 8 00000000 box 1 2 3\n", "box needs 4 numbers")):
        source_file = Path(out) / "bad_icon.txt"
        source_file.write_text("# a bad icon\n" + bad)
        ran = subprocess.run([writer, str(source_file), out], capture_output=True, text=True)
        assert ran.returncode == 1 and f"bad_icon.txt:2: {said}" in ran.stderr, ran.stderr
    print(f"sprite_writer: {count} pictures checked")


if __name__ == "__main__":
    main()
