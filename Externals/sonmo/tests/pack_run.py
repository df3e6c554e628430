#!/usr/bin/env python3
"""Runs sonmo_render --pack on the pack demo and checks what a listener would:
the requests by label (a random event that never repeats its last two picks,
a playlist in order, a cooldown by plays and one by time), and the captured
WAV: sound where the script plays, the reverb's tail after the wind stops,
silence once the music's group has stopped and the last voice has ended.

  pack_run.py SONMO_RENDER AUDIO_BIN SCRIPT

The run is in real time (the audio unit's own thread pulls), so the checks
allow for its start-up and scheduling."""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave


def window_dbfs(samples, rate, start, end):
    a, b = int(start * rate), int(end * rate)
    chunk = samples[2 * a:2 * b]
    if not chunk:
        return -999.0
    rms = math.sqrt(sum(s * s for s in chunk) / len(chunk))
    return 20 * math.log10(rms / 32768) if rms > 0 else -999.0


def main():
    render, archive, script = sys.argv[1:]
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as tmp:
        out = os.path.join(tmp, "pack.wav")
        run = subprocess.run([render, "--pack", script, "--archive", archive, "-o", out],
                             capture_output=True, text=True)
        if run.returncode != 0 or run.stderr:
            sys.exit(f"sonmo_render failed ({run.returncode}):\n{run.stderr}")
        picks = {}
        for line in run.stdout.splitlines():
            _, label, _, sound = line.split()
            picks.setdefault(label, []).append(sound)
        with wave.open(out) as w:
            rate = w.getframerate()
            samples = struct.unpack(f"<{2 * w.getnframes()}h", w.readframes(w.getnframes()))
    failures = []
    impact = picks.get("impact", [])
    if len(impact) != 4 or any(impact[i] in impact[max(0, i - 2):i] for i in range(len(impact))):
        failures.append(f"impact repeats a recent pick: {impact}")
    if picks.get("voices") != ["voice_hi", "voice_low", "voice_hi", "voice_low"]:
        failures.append(f"the playlist is out of order: {picks.get('voices')}")
    stingers = picks.get("stingers", [])
    if len(stingers) != 4 or stingers[1] != "nothing" or stingers[3] != "nothing" or \
            "nothing" in (stingers[0], stingers[2]):
        failures.append(f"the cooldown by plays does not alternate: {stingers}")
    if picks.get("gust") != ["wind", "nothing"]:
        failures.append(f"the cooldown by time lets the second gust through: {picks.get('gust')}")
    if picks.get("music") != ["music"]:
        failures.append(f"no music: {picks.get('music')}")
    levels = {
        "impacts": window_dbfs(samples, rate, 0.4, 0.9),
        "wind": window_dbfs(samples, rate, 5.4, 6.2),
        "tail early": window_dbfs(samples, rate, 6.6, 7.0),
        "tail late": window_dbfs(samples, rate, 7.9, 8.1),
        "end": window_dbfs(samples, rate, 9.5, 9.9),
    }
    if levels["impacts"] < -40 or levels["wind"] < -40:
        failures.append(f"the script's sounds are missing: {levels}")
    if not levels["tail early"] > levels["tail late"] + 6 or levels["tail early"] < -75:
        failures.append(f"no reverb tail after the wind stops: {levels}")
    if levels["end"] > -60:
        failures.append(f"the stopped music or the last voice still sounds: {levels}")
    if failures:
        sys.exit("\n".join(failures))
    print("pack run:", ", ".join(f"{k} {v:.1f} dBFS" for k, v in levels.items()))


if __name__ == "__main__":
    main()
