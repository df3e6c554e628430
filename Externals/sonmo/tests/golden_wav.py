#!/usr/bin/env python3
"""Renders a sonmo_render script and compares the WAV sample by sample with
its golden file (Python's wave module reads both).

  golden_wav.py SONMO_RENDER AUDIO_BIN SCRIPT GOLDEN TOLERANCE [--update]

TOLERANCE is the largest difference allowed per sample: 0 where every stage
is integer, 2 where stb_vorbis or libmpcdec (floating point) feed the mix.
--update writes the golden instead (scripts/update_sound_golden)."""
import os
import struct
import subprocess
import sys
import tempfile
import wave


def samples(path):
    with wave.open(path) as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, 44100):
            raise SystemExit(f"{path}: not 16-bit stereo at 44100 Hz")
        n = w.getnframes()
        return struct.unpack(f"<{2 * n}h", w.readframes(n))


def main():
    args = sys.argv[1:]
    update = "--update" in args
    args = [a for a in args if a != "--update"]
    render, archive, script, golden, tolerance = args
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as folder:
        out = os.path.join(folder, "render.wav")
        subprocess.run([render, script, "--archive", archive, "-o", out], check=True)
        if update:
            with open(out, "rb") as src, open(golden + ".part", "wb") as dst:
                dst.write(src.read())
            os.replace(golden + ".part", golden)
            print(f"wrote {golden}")
            return 0
        ours = samples(out)
        expected = samples(golden)
    if len(ours) != len(expected):
        print(f"{script}: {len(ours) // 2} frames, the golden has {len(expected) // 2}")
        return 1
    worst = max((abs(a - b) for a, b in zip(ours, expected)), default=0)
    if worst > int(tolerance):
        first = next(i for i, (a, b) in enumerate(zip(ours, expected)) if abs(a - b) > int(tolerance))
        print(f"{script}: differs by {worst} (frame {first // 2}: {ours[first]} against {expected[first]})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
