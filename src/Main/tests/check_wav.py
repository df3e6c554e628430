#!/usr/bin/env python3
"""Checks the sound a run of the program wrote with --wav.

    check_wav.py RUN.wav [GOLDEN.wav]
    check_wav.py --same RUN.wav OTHER.wav

Read with Python's own wave module (not our writer's reader): 44100 Hz,
16-bit stereo, at least two seconds, not silent, and no stretch of the audio
unit's stale-buffer pattern (0x5A5A), which a render callback that leaves a
buffer unwritten plays, and no more than 0.5 % of its samples at full scale
(a mix that sums past the output's range clips). The runs step the game on a
fixed frame time, and the sound engine and the audio unit are stepped and
pulled with the frames and the engine draws its random variations of gain,
pitch and choice from a source of its own, so a run of one build writes the
same samples on any machine, however busy (--same checks two runs for
that, sample for sample, and names the first that differs); another build
or compiler may round the mix otherwise. So with a golden, the run's whole
loudness (RMS in dBFS, per channel) must lie within 10 dB of the golden's,
its loudest half second within 10 dB of the golden's loudest, and once the
sound has begun it must never stop (the bed of ambient music and district
layers plays on). Prints the loudness of every half second, so that a
failing run shows what it played.
"""
import array
import math
import sys
import wave

STALE = 0x5A5A
WINDOW = 22050  # frames: half a second
LOUD_FLOOR = -70.0
LEVEL_TOLERANCE = 10.0
# The share of samples at full scale (either sign) a recording may hold.
# The runs stay well under a tenth of this (the boss fight 0.01 %).
CLIPPED_SHARE = 0.005


def read(path):
    with wave.open(path, "rb") as w:
        if w.getframerate() != 44100 or w.getnchannels() != 2 or w.getsampwidth() != 2:
            sys.exit(f"{path}: {w.getframerate()} Hz, {w.getnchannels()} channels, "
                     f"{8 * w.getsampwidth()} bits; wanted 44100 Hz 16-bit stereo")
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def levels(samples):
    out = []
    for start in range(0, len(samples) // 2 - WINDOW + 1, WINDOW):
        row = []
        for channel in (0, 1):
            part = samples[2 * start + channel:2 * (start + WINDOW):2]
            power = sum(s * s for s in part) / len(part)
            row.append(10.0 * math.log10(power / (32768.0 * 32768.0)) if power > 0 else -120.0)
        out.append(row)
    return out


def rms(part):
    power = sum(s * s for s in part) / max(1, len(part))
    return 10.0 * math.log10(power / (32768.0 * 32768.0)) if power > 0 else -120.0


def centroid(samples):
    """The spectrum's centroid (Hz) of the left channel, from the counts of
    zero crossings and of sign changes of the first difference: cheap, and
    the same measure for the run and its golden."""
    left = samples[0::2]
    crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
    return 44100.0 * crossings / (2.0 * max(1, len(left)))


def same(path, other_path):
    run = read(path)
    other = read(other_path)
    first = next((i for i, (a, b) in enumerate(zip(run, other)) if a != b), None)
    if first is None and len(run) == len(other):
        print(f"{path} and {other_path}: the same {len(run) // 2} frames")
        return
    if first is None:
        sys.exit(f"{path}: {len(run) // 2} frames, {other_path}: {len(other) // 2}")
    differ = sum(1 for a, b in zip(run, other) if a != b)
    sys.exit(f"{path} and {other_path} differ from {first // 2 / 44100.0:.3f} s on "
             f"({differ} of {len(run)} samples)")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--same":
        same(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    run = read(sys.argv[1])
    seconds = len(run) / 2 / 44100.0
    if seconds < 2.0:
        sys.exit(f"{sys.argv[1]}: only {seconds:.2f} s of sound")
    stale = 0
    longest = 0
    for s in run:
        stale = stale + 1 if s == STALE else 0
        longest = max(longest, stale)
    if longest > 64:
        sys.exit(f"{sys.argv[1]}: {longest} stale samples in a row: a buffer was left unwritten")
    clipped = sum(1 for s in run if s >= 32767 or s <= -32767)
    print(f"{clipped} of {len(run)} samples at full scale")
    if clipped > CLIPPED_SHARE * len(run):
        sys.exit(f"{sys.argv[1]}: {clipped} of {len(run)} samples "
                 f"({100.0 * clipped / len(run):.2f} %) at full scale: the mix clips")
    run_levels = levels(run)
    for i, (l, r) in enumerate(run_levels):
        print(f"{i * 0.5:5.1f} s  {l:7.1f} {r:7.1f} dBFS")
    loudest = max(max(row) for row in run_levels)
    if loudest < -60.0:
        sys.exit(f"{sys.argv[1]}: silent (loudest half second {loudest:.1f} dBFS)")
    run_centroid = centroid(run)
    print(f"centroid {run_centroid:.0f} Hz, {seconds:.2f} s")
    if len(sys.argv) == 3:
        golden = read(sys.argv[2])
        for channel in (0, 1):
            run_rms = rms(run[channel::2])
            golden_rms = rms(golden[channel::2])
            if abs(run_rms - golden_rms) > LEVEL_TOLERANCE:
                sys.exit(f"channel {channel}: {run_rms:.1f} dBFS over the run, "
                         f"the golden {golden_rms:.1f} dBFS")
        golden_loudest = max(max(row) for row in levels(golden))
        if abs(loudest - golden_loudest) > LEVEL_TOLERANCE:
            sys.exit(f"loudest half second {loudest:.1f} dBFS, the golden's {golden_loudest:.1f}")
        begun = next(i for i, row in enumerate(run_levels) if max(row) >= LOUD_FLOOR)
        quiet = [i for i, row in enumerate(run_levels[begun + 1:], begun + 1)
                 if max(row) < LOUD_FLOOR]
        if quiet:
            sys.exit(f"silent at {quiet[0] * 0.5:.1f} s: the ambience bed stopped")

if __name__ == "__main__":
    main()
