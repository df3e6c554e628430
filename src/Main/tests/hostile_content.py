#!/usr/bin/env python3
"""Makes the files of a test sandbox hostile the way a modder's copy may be:
each item within the bounds the game sets one at a time, many of them at once.

    hostile_content.py timers APP BIN CONTENT
        the loading movie (Iphone5_Loading.xxx) makes 40,000 interval timers
        whose function loops for ever, in its first frame
    hostile_content.py level-members APP BIN CONTENT
        every member of level_01.zip becomes 200 MiB of zeros (a few hundred
        kilobytes deflated each)
    hostile_content.py pictures APP BIN CONTENT
        every PNG of textures.pak becomes a 4864 x 4864 picture (94.6 MB
        decoded, under the texture budget of 96 MiB; 92 KB in the file)
    hostile_content.py emitters APP BIN CONTENT
        shock_ring.bdae of meshes.pak instances its sparks emitter 21 times,
        each at the 65,536 particles one emitter may have
    hostile_content.py catalogue APP BIN CONTENT
        the store's catalogue (store/content_list.json), which the services
        fake answers in the configuration and the content list, with 80,000
        empty entries more (3 bytes each, 241 KB in all), written beside APP
        as hostile_content_list.json
    hostile_content.py vehicle-pool APP BIN CONTENT
        the device profile (settings/DeviceProfile.xml of gamedata.pak) asks
        the simulator for a pool of 2,000,000,000 vehicles made at the
        level's start
    hostile_content.py fog-cells APP BIN CONTENT
        the level settings (settings/LevelSettings.xml) give the fog of war
        cells of 1 unit: 16,000 a side over the demo's map
    hostile_content.py camera APP BIN CONTENT
        the device profile turns the simulator's field-of-view reduction on
        with a pull-back of 1e38 units

APP is the sandbox's VELD2.app, BIN the folder of the program's tools
(bdae_compile), CONTENT the demo's readable sources (content/demo).
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

from damage_content import rewrite


def push(*values):
    """ActionPush of strings and 32-bit integers."""
    body = b""
    for value in values:
        if isinstance(value, int):
            body += b"\x07" + struct.pack("<I", value & 0xFFFFFFFF)
        else:
            body += b"\x00" + value.encode() + b"\x00"
    return b"\x96" + struct.pack("<H", len(body)) + body


def tag(code, body):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def timers_movie():
    # i = 0; do { setInterval(function () { for (;;); }, 1); } while (++i < 40000)
    spin = b"\x99\x02\x00" + struct.pack("<h", -5)  # a jump to itself
    define = b"\x9b" + struct.pack("<H", 5) + b"\x00" + struct.pack("<HH", 0, len(spin)) + spin
    loop = (push(1) + define + push(2, "setInterval") + b"\x3d\x17" +
            push("i", "i") + b"\x1c\x50\x1d" + push("i") + b"\x1c" + push(40000) + b"\x48")
    branch = b"\x9d\x02\x00" + struct.pack("<h", -(len(loop) + 5))
    actions = push("i", 0) + b"\x1d" + loop + branch + b"\x00"
    tags = tag(9, b"\x20\x40\x60") + tag(12, actions) + tag(1, b"") + tag(0, b"")
    body = b"\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00" + struct.pack("<HH", 24 << 8, 1) + tags
    return b"FWS\x0a" + struct.pack("<I", 8 + len(body)) + body


def level_members(archive, mib):
    # One deflated stream of zeros serves every member: the same bytes and
    # CRC-32, made once.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = bytes(1 << 20)
    stream = b"".join(packer.compress(chunk) for _ in range(mib)) + packer.flush()
    crc = 0
    for _ in range(mib):
        crc = zlib.crc32(chunk, crc)
    size = mib << 20
    with zipfile.ZipFile(archive) as source:
        names = [info.filename for info in source.infolist()]
    out = bytearray()
    directory = bytearray()
    for name in names:
        encoded = name.encode()
        fields = struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, len(stream), size,
                             len(encoded), 0)
        directory += (b"PK\x01\x02" + struct.pack("<H", 20) + fields[:-2] +
                      struct.pack("<HHHHII", 0, 0, 0, 0, 0, len(out)) + encoded)
        out += b"PK\x03\x04" + fields + encoded + stream
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(names), len(names),
                      len(directory), len(out), 0)
    with open(archive, "wb") as f:
        f.write(bytes(out + directory + end))


def picture(side):
    row = bytes(1 + 4 * side)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def emitters(app, bin_dir, content, count):
    work = tempfile.mkdtemp()
    try:
        shutil.copytree(os.path.join(content, "particles"), os.path.join(work, "particles"))
        with open(os.path.join(content, "shock_ring.scene.xml")) as f:
            scene = f.read()
        sparks = 'maxParticles="160"'
        if sparks not in scene or '<node id="climb"' not in scene:
            sys.exit("hostile_content: shock_ring.scene.xml has no sparks emitter to copy")
        scene = scene.replace(sparks, 'maxParticles="65536"', 1)
        scene = scene.replace('seed="5" rate="90"', 'seed="5" rate="1000000000"', 1)
        node = ('<node id="b%d" name="b%d" position="0 0 20"><instance_emitter url="#sparks">'
                '<force_ref url="#fields"/><bind_material material="#spark"/>'
                '</instance_emitter></node>')
        scene = scene.replace('<node id="climb"',
                              "".join(node % (i, i) for i in range(count)) + '<node id="climb"', 1)
        source = os.path.join(work, "shock_ring.scene.xml")
        with open(source, "w") as f:
            f.write(scene)
        compiled = os.path.join(work, "shock_ring.bdae")
        subprocess.run([os.path.join(bin_dir, "bdae_compile"), "--compress", source, compiled],
                       check=True, stdout=subprocess.DEVNULL)
        with open(compiled, "rb") as f:
            replacement = f.read()
        rewrite(os.path.join(app, "meshes.pak"), "shock_ring.bdae", lambda data: replacement)
    finally:
        shutil.rmtree(work)


def catalogue(app, content, entries):
    with open(os.path.join(content, "store", "content_list.json"), encoding="utf-8") as f:
        listed = json.load(f)
    listed["prices"] += [{} for _ in range(entries)]
    out = os.path.join(os.path.dirname(os.path.abspath(app)), "hostile_content_list.json")
    with open(out, "w", encoding="utf-8") as f:
        json.dump(listed, f, separators=(",", ":"))


def settings_file(app, name, change):
    """Rewrites settings/NAME of gamedata.pak through CHANGE (text to text)."""
    def edit(data):
        text = data.decode("utf-8")
        changed = change(text)
        if changed == text:
            sys.exit("hostile_content: settings/" + name + " has no place for the change")
        return changed.encode("utf-8")
    rewrite(os.path.join(app, "gamedata.pak"), "settings/" + name, edit)


def in_simulator(lines):
    marker = '<group name="simulator">'
    return lambda text: text.replace(marker, marker + "\n    " + "\n    ".join(lines), 1)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    what, app, bin_dir, content = sys.argv[1:]
    if what == "timers":
        with open(os.path.join(app, "Iphone5_Loading.xxx"), "wb") as f:
            f.write(timers_movie())
    elif what == "level-members":
        level_members(os.path.join(app, "level_01.zip"), 200)
    elif what == "pictures":
        big = picture(4864)
        rewrite(os.path.join(app, "textures.pak"), lambda name: name.lower().endswith(".png"),
                lambda data: big)
    elif what == "emitters":
        emitters(app, bin_dir, content, 20)
    elif what == "catalogue":
        catalogue(app, content, 80000)
    elif what == "vehicle-pool":
        settings_file(app, "DeviceProfile.xml",
                      in_simulator(['<int name="Vehicle_VehiclePoolCount" value="2000000000"/>']))
    elif what == "fog-cells":
        settings_file(app, "LevelSettings.xml",
                      lambda text: text.replace('<float name="UnitSize" value="250"/>',
                                                '<float name="UnitSize" value="1"/>'))
    elif what == "camera":
        settings_file(app, "DeviceProfile.xml",
                      in_simulator(['<bool name="EnableFovReduction" value="true"/>',
                                    '<float name="FovReductionFactorGround" value="0.9"/>',
                                    '<float name="FovReductionMoveBackAmount" value="1e38"/>']))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
