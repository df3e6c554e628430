#!/usr/bin/env python3
"""The recording check (check_wav.py) on WAVs written here with Python's wave
module: what it must pass and what it must refuse, each for its reason.

    check_wav_test.py
"""
import array
import os
import random
import subprocess
import sys
import tempfile
import wave

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_wav.py")
RATE = 44100


def noise(seconds, peak, seed=1):
    rng = random.Random(seed)
    return [rng.randint(-peak, peak) for _ in range(int(seconds * RATE) * 2)]


def write(path, samples, rate=RATE):
    data = array.array("h", samples)
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def clipped(samples, count):
    """Puts `count` full-scale samples, both signs, spread over the run."""
    out = list(samples)
    step = max(1, len(out) // count)
    for n, i in enumerate(range(0, step * count, step)):
        out[i] = 32767 if n % 2 == 0 else -32768
    return out


def main():
    bed = noise(4.0, 3000)
    gap = bed[:2 * RATE * 2] + [0] * (RATE * 2) + bed[3 * RATE * 2:]
    share = len(bed) // 200  # 0.5 % of the samples
    cases = [
        # name, run samples, run rate, with the golden, passes, words the refusal names
        ("a steady bed", bed, RATE, True, True, None),
        ("without a golden", bed, RATE, False, True, None),
        ("clipped at the limit", clipped(bed, share), RATE, True, True, None),
        ("clipped past the limit", clipped(bed, share + 40), RATE, True, False, "full scale"),
        ("a clipped recording without a golden", clipped(bed, 5 * share), RATE, False, False,
         "full scale"),
        ("silent a second once begun", gap, RATE, True, False, "silent at 2.0 s"),
        ("silent throughout", [0] * len(bed), RATE, False, False, "silent"),
        ("20 dB quieter than the golden", [s // 10 for s in bed], RATE, True, False, "dBFS"),
        ("too short", bed[:RATE * 2], RATE, False, False, "of sound"),
        ("another rate", bed, 22050, False, False, "44100"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as folder:
        golden = os.path.join(folder, "golden.wav")
        write(golden, noise(4.0, 3000, seed=2))
        for name, samples, rate, with_golden, passes, words in cases:
            run = os.path.join(folder, "run.wav")
            write(run, samples, rate)
            args = [sys.executable, CHECK, run] + ([golden] if with_golden else [])
            result = subprocess.run(args, capture_output=True, text=True)
            ok = (result.returncode == 0) == passes
            if ok and not passes and words not in result.stderr:
                ok = False
            print(f"{'ok  ' if ok else 'FAIL'} {name}: exit {result.returncode} "
                  f"{result.stderr.strip()}")
            failed += 0 if ok else 1
        # Two runs of one recording: the same samples, or refused naming
        # when they part.
        moved = list(bed)
        moved[3 * RATE * 2 + 1] += 1
        for name, samples, passes, words in [
            ("the same recording twice", bed, True, None),
            ("one sample apart at 3 s", moved, False, "differ from 3.000 s"),
            ("a frame shorter", bed[:-2], False, "frames"),
        ]:
            run = os.path.join(folder, "run.wav")
            other = os.path.join(folder, "other.wav")
            write(run, bed)
            write(other, samples)
            result = subprocess.run([sys.executable, CHECK, "--same", run, other],
                                    capture_output=True, text=True)
            ok = (result.returncode == 0) == passes and (passes or words in result.stderr)
            print(f"{'ok  ' if ok else 'FAIL'} {name}: exit {result.returncode} "
                  f"{result.stderr.strip()}")
            failed += 0 if ok else 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
