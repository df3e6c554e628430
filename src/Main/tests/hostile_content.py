#!/usr/bin/env python3
"""Makes the files of a test sandbox hostile the way a modder's copy may be:
each item within the bounds the game sets one at a time, many of them at once.

    hostile_content.py timers APP BIN CONTENT
        the loading movie (Iphone5_Loading.xxx) makes 40,000 interval timers
        whose function loops for ever, in its first frame
    hostile_content.py level-members APP BIN CONTENT
        every member of level_01.zip becomes 200 MiB of zeros (a few hundred
        kilobytes deflated each)
    hostile_content.py level-members-N APP BIN CONTENT
        the same at N MiB a member: as many inflate as the budget holds
    hostile_content.py pictures APP BIN CONTENT
        every PNG of textures.pak becomes a 4864 x 4864 picture (94.6 MB
        decoded, under the texture budget of 96 MiB; 92 KB in the file)
    hostile_content.py emitters APP BIN CONTENT
        shock_ring.bdae of meshes.pak instances its sparks emitter 21 times,
        each at the 65,536 particles one emitter may have
    hostile_content.py movies APP BIN CONTENT
        every movie of the bundle (*.xxx) holds two more bitmaps of zeros,
        4096 x 4096 and 4096 x 3968 (32.5 Mpx, 130 KB deflated), before its
        first tag
    hostile_content.py scripts APP BIN CONTENT
        every loading movie (*_Loading.xxx) doubles a string 27 times (to
        128 MiB) and keeps 16 copies in variables in its first frame, and
        makes 18,000 empty clips in its second and third
    hostile_content.py objects APP BIN CONTENT
        every loading movie's onEnterFrame makes 15,000 objects a frame, each
        holding the one before (h = {n: h}): a chain no string is in
    hostile_content.py hud-scripts APP BIN CONTENT
        every in-game HUD movie (*_Ingame.xxx) runs first, before its own
        first frame: a string doubled to 128 MiB kept in 16 copies, and an
        empty clip whose onEnterFrame makes 5,000 empty clips and chains
        8,000 new objects a frame (its names start with "z", which the HUD
        does not use)
    hostile_content.py sounds APP BIN CONTENT
        every sound of the pack (audio.bin) with a file of its own plays one
        120 s Ogg of noise (21 MB decoded, 1 MB encoded), loaded decoded
        and loaded to memory by turns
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
import re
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


# The deflated pixels of each bitmap size, made once for every movie of the
# bundle (each took a quarter of a second to deflate, some fifty movies a run).
_packed_bitmaps = {}


def with_bitmaps(movie):
    """The movie with two 32-bit lossless bitmaps of zeros before its first
    tag (ids 65000 and 65001, which no movie of ours uses)."""
    if movie[:3] != b"FWS":
        return movie  # compressed movies keep their bytes
    packed = _packed_bitmaps
    extra = b""
    for index, (width, height) in enumerate(((4096, 4096), (4096, 3968))):
        if (width, height) not in packed:
            packer = zlib.compressobj(9)
            row = bytes(4 * width)
            packed[(width, height)] = (b"".join(packer.compress(row) for _ in range(height)) +
                                       packer.flush())
        body = struct.pack("<HBHH", 65000 + index, 5, width, height) + packed[(width, height)]
        extra += struct.pack("<HI", (36 << 6) | 0x3F, len(body)) + body
    header_end = 8 + (5 + 4 * (movie[8] >> 3) + 7) // 8 + 4
    body = movie[8:header_end] + extra + movie[header_end:]
    return movie[:4] + struct.pack("<I", 8 + len(body)) + body


def counted_loop(counter, limit, body, start=True):
    """counter = 0 (unless it goes on from an earlier frame);
    do { body } while (++counter < limit)"""
    loop = (body + push(counter, counter) + b"\x1c\x50\x1d" + push(counter) + b"\x1c" +
            push(limit) + b"\x48")
    first = push(counter, 0) + b"\x1d" if start else b""
    return first + loop + b"\x9d\x02\x00" + struct.pack("<h", -(len(loop) + 5))


def scripts_movie():
    # Frame 1: s = "x"; 27 times s = s + s; v0 .. v15 = s + j. Frames 2 and
    # 3: 9,000 empty clips each (a run's steps make about 15,000), then stop.
    double = push("s", "s") + b"\x1c" + push("s") + b"\x1c" + b"\x47\x1d"
    keep = push("v", "j") + b"\x1c\x47" + push("s") + b"\x1c" + push("j") + b"\x1c\x47\x1d"
    clip = (push("k") + b"\x1c\x50" + push("c", "k") + b"\x1c\x47" + push(2, "_root") + b"\x1c" +
            push("createEmptyMovieClip") + b"\x52\x17")
    first = push("s", "x") + b"\x1d" + counted_loop("i", 27, double) + counted_loop("j", 16, keep)
    second = counted_loop("k", 9000, clip)
    third = counted_loop("k", 18000, clip, start=False) + b"\x07"
    tags = tag(9, b"\x20\x40\x60")
    for actions in (first, second, third):
        tags += tag(12, actions + b"\x00") + tag(1, b"")
    tags += tag(0, b"")
    body = b"\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00" + struct.pack("<HH", 24 << 8, 3) + tags
    return b"FWS\x0a" + struct.pack("<I", 8 + len(body)) + body


def objects_movie():
    # _root.onEnterFrame = function () { i = 0; do { h = {n: h}; } while (++i < 15000) }
    link = push("h", "n", "h") + b"\x1c" + push(1) + b"\x43\x1d"
    body = counted_loop("i", 15000, link)
    define = b"\x9b" + struct.pack("<H", 5) + b"\x00" + struct.pack("<HH", 0, len(body)) + body
    actions = push("_root") + b"\x1c" + push("onEnterFrame") + define + b"\x4f\x00"
    tags = tag(9, b"\x20\x40\x60") + tag(12, actions) + tag(1, b"") + tag(0, b"")
    body = b"\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00" + struct.pack("<HH", 24 << 8, 1) + tags
    return b"FWS\x0a" + struct.pack("<I", 8 + len(body)) + body


def hud_actions():
    double = push("zs", "zs") + b"\x1c" + push("zs") + b"\x1c" + b"\x47\x1d"
    keep = push("zv", "zj") + b"\x1c\x47" + push("zs") + b"\x1c" + push("zj") + b"\x1c\x47\x1d"
    clip = (push("zk") + b"\x1c\x50" + push("zc", "zk") + b"\x1c\x47" + push(2, "_root") +
            b"\x1c" + push("createEmptyMovieClip") + b"\x52\x17")
    # do { clip } while (++zk < zl), zl raised by 5,000 each frame.
    clips = (clip + push("zk", "zk") + b"\x1c\x50\x1d" + push("zk") + b"\x1c" + push("zl") +
             b"\x1c\x48")
    clips = clips + b"\x9d\x02\x00" + struct.pack("<h", -(len(clips) + 5))
    link = push("zh", "n", "zh") + b"\x1c" + push(1) + b"\x43\x1d"
    body = (push("zl", "zl") + b"\x1c" + push(5000) + b"\x47\x1d" + clips +
            counted_loop("zi", 8000, link))
    define = b"\x9b" + struct.pack("<H", 5) + b"\x00" + struct.pack("<HH", 0, len(body)) + body
    host = (push(30000, "zhost", 2, "_root") + b"\x1c" + push("createEmptyMovieClip") + b"\x52" +
            push("onEnterFrame") + define + b"\x4f")
    return (push("zs", "x") + b"\x1d" + counted_loop("zi", 27, double) +
            counted_loop("zj", 16, keep) + push("zk", 0) + b"\x1d" + push("zl", 0) + b"\x1d" +
            host + b"\x00")


def with_first_actions(movie, actions):
    """The movie with a DoAction of `actions` before its first tag."""
    if movie[:3] != b"FWS":
        sys.exit("hostile_content: a compressed movie cannot take actions")
    header_end = 8 + (5 + 4 * (movie[8] >> 3) + 7) // 8 + 4
    body = movie[8:header_end] + tag(12, actions) + movie[header_end:]
    return movie[:4] + struct.pack("<I", 8 + len(body)) + body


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


def sounds(app, bin_dir, content):
    work = tempfile.mkdtemp()
    try:
        audio = os.path.join(work, "audio")
        shutil.copytree(os.path.join(content, "audio"), audio)
        with open(os.path.join(audio, "audio.txt"), "a") as f:
            f.write("\nbig.ogg ogg -r 44100 -c 2 -C 0 | synth 120 whitenoise vol 0.5\n")
        pack = os.path.join(audio, "veld2_sonmo_sdd.xml")
        with open(pack) as f:
            text = f.read()
        turn = [0]

        def big(match):
            tag = match.group(0)
            if ' filename="' not in tag:
                return tag
            tag = re.sub(r' loadingflags="[^"]*"', "", tag)
            tag = re.sub(r' filename="[^"]*"', ' filename="big.ogg"', tag)
            tag = re.sub(r' format="[^"]*"', ' format="ogg"', tag)
            flags = ("load and decode", "load to ram")[turn[0] % 2]
            turn[0] += 1
            return tag.replace("<sound ", '<sound loadingflags="%s" ' % flags, 1)

        text = re.sub(r"<sound\b[^>]*>", big, text)
        if turn[0] < 8:
            sys.exit("hostile_content: the sound pack has too few sounds to play the big one")
        with open(pack, "w") as f:
            f.write(text)
        os.makedirs(os.path.join(work, "w"))
        subprocess.run([os.path.abspath(os.path.join(bin_dir, "audio_pack")), "audio.txt",
                        os.path.join(work, "w"), os.path.abspath(os.path.join(app, "audio.bin"))],
                       cwd=audio, check=True,
                       stdout=subprocess.DEVNULL)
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
    elif what == "objects":
        for name in sorted(os.listdir(app)):
            if name.endswith("_Loading.xxx"):
                with open(os.path.join(app, name), "wb") as f:
                    f.write(objects_movie())
    elif what == "hud-scripts":
        for name in sorted(os.listdir(app)):
            if name.endswith("_Ingame.xxx"):
                path = os.path.join(app, name)
                with open(path, "rb") as f:
                    movie = f.read()
                with open(path, "wb") as f:
                    f.write(with_first_actions(movie, hud_actions()))
    elif what in ("movies", "scripts"):
        for name in sorted(os.listdir(app)):
            if not name.endswith(".xxx"):
                continue
            path = os.path.join(app, name)
            if what == "movies":
                with open(path, "rb") as f:
                    movie = f.read()
                with open(path, "wb") as f:
                    f.write(with_bitmaps(movie))
            elif name.endswith("_Loading.xxx"):
                with open(path, "wb") as f:
                    f.write(scripts_movie())
    elif what == "level-members":
        level_members(os.path.join(app, "level_01.zip"), 200)
    elif what.startswith("level-members-") and what[len("level-members-"):].isdigit():
        level_members(os.path.join(app, "level_01.zip"), int(what[len("level-members-"):]))
    elif what == "pictures":
        big = picture(4864)
        rewrite(os.path.join(app, "textures.pak"), lambda name: name.lower().endswith(".png"),
                lambda data: big)
    elif what == "emitters":
        emitters(app, bin_dir, content, 20)
    elif what == "catalogue":
        catalogue(app, content, 80000)
    elif what == "sounds":
        sounds(app, bin_dir, content)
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
