#!/usr/bin/env python3
"""Damages a PAK archive of a test sandbox the way a user's copy may be.

    damage_content.py cut-pak ARCHIVE        keeps the first half of the archive
    damage_content.py cut-zip ARCHIVE        the same for a zip archive
    damage_content.py damaged-scene ARCHIVE  points the last relocation of the
                                             scene file demo.bdae past its end
    damage_content.py replace-member ARCHIVE MEMBER FILE
                                             gives the zip or PAK archive's
                                             member MEMBER the bytes of FILE

A PAK archive is a 12-byte header ("PACK", the directory's offset and length),
the entries' data, then the directory of 64-byte records (56 name bytes, the
data's offset and length). The scene file is itself a zip container whose
entry holds the binary scene:
a header (its size at 0x08, the file size at 0x0C, the number of relocation
entries at 0x10), then the relocation table of 8-byte file offsets.
"""
import io
import struct
import sys
import zipfile


def rewrite(archive, name, change):
    with open(archive, "rb") as f:
        pak = f.read()
    if pak[:4] != b"PACK":
        sys.exit("damage_content: " + archive + " is no PAK archive")
    offset, length = struct.unpack_from("<iI", pak, 4)
    entries = []
    for at in range(offset, offset + length - length % 64, 64):
        stored = pak[at : at + 56].split(b"\0", 1)[0]
        start, size = struct.unpack_from("<iI", pak, at + 56)
        data = pak[start : start + size]
        chosen = name(stored.decode()) if callable(name) else stored.decode() == name
        entries.append((stored, change(data) if chosen else data))
    body = bytearray(12)
    directory = bytearray()
    for stored, data in entries:
        directory += stored.ljust(56, b"\0") + struct.pack("<iI", len(body), len(data))
        body += data
    struct.pack_into("<4siI", body, 0, b"PACK", len(body), len(directory))
    with open(archive, "wb") as f:
        f.write(bytes(body + directory))


def damage_scene(container):
    with zipfile.ZipFile(io.BytesIO(container)) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info, data in entries:
            if info.filename.endswith(".bdae"):
                data = bytearray(data)
                header_size, file_size, count = struct.unpack_from("<iII", data, 0x08)
                if count == 0:
                    sys.exit("damage_content: the scene file has no relocations")
                struct.pack_into("<Q", data, header_size + 8 * (count - 1), file_size + 64)
                data = bytes(data)
            target.writestr(info, data)
    return out.getvalue()


def replace_member(archive, name, path):
    with open(path, "rb") as f:
        replacement = f.read()
    with open(archive, "rb") as f:
        pak = f.read(4) == b"PACK"
    if pak:
        found = []

        def replace(data):
            found.append(name)
            return replacement

        rewrite(archive, name, replace)
        if not found:
            sys.exit("damage_content: " + archive + " has no member " + name)
        return
    with zipfile.ZipFile(archive) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    if name not in [info.filename for info, _ in entries]:
        sys.exit("damage_content: " + archive + " has no member " + name)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info, data in entries:
            target.writestr(info, replacement if info.filename == name else data)
    with open(archive, "wb") as f:
        f.write(out.getvalue())


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "replace-member":
        replace_member(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    what, archive = sys.argv[1], sys.argv[2]
    if what in ("cut-pak", "cut-zip"):
        with open(archive, "rb") as f:
            data = f.read()
        with open(archive, "wb") as f:
            f.write(data[: len(data) // 2])
    elif what == "damaged-scene":
        rewrite(archive, "demo.bdae", damage_scene)
    else:
        sys.exit("damage_content: unknown damage " + what)


if __name__ == "__main__":
    main()
