#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Synthesises one short, distinct melody per catalogue song and encodes it with lame.

Writes catalog/audio/ID.mp3 (normal quality: 22.05 kHz, 32 kbit/s) and
catalog/audio/hq/ID.mp3 (high quality: 44.1 kHz, 128 kbit/s), plus
fallback.mp3 in both folders, served for reserved test ids. Needs `lame`.
"""
import json
import math
import os
import random
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CATALOG = os.path.join(HERE, "..", "catalog")
SECONDS = 2.5
PENTATONIC = [0, 2, 4, 7, 9]


def melody(seed, rate):
    # Seeded by the song id, so each song sounds different but the output is reproducible.
    rng = random.Random(seed)
    base = 196.0 * 2 ** (rng.randrange(12) / 12)
    notes = [base * 2 ** ((PENTATONIC[rng.randrange(5)] + 12 * rng.randrange(2)) / 12) for _ in range(5)]
    per_note = int(rate * SECONDS / len(notes))
    samples = bytearray()
    for freq in notes:
        for i in range(per_note):
            t = i / rate
            env = min(1.0, i / (0.01 * rate)) * math.exp(-3.0 * i / per_note)
            v = 0.6 * math.sin(2 * math.pi * freq * t) + 0.2 * math.sin(4 * math.pi * freq * t)
            samples += struct.pack("<h", int(12000 * env * v))
    return bytes(samples)


def encode(pcm, rate, kbps, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["lame", "--silent", "-r", "-s", str(rate / 1000), "--bitwidth", "16",
                    "--signed", "--little-endian", "-m", "m", "--cbr", "-b", str(kbps),
                    "--noreplaygain", "-", path], input=pcm, check=True,
                   stderr=subprocess.DEVNULL)  # lame warns about libsndfile on every raw input


def main():
    with open(os.path.join(CATALOG, "catalog.json"), encoding="utf-8") as f:
        songs = json.load(f)["songs"]
    jobs = [(str(s["id"]), s["id"], s["hq"]) for s in songs if s["media"]]
    jobs.append(("fallback", 424242, True))
    for name, seed, hq in jobs:
        encode(melody(seed, 22050), 22050, 32, os.path.join(CATALOG, "audio", name + ".mp3"))
        hq_path = os.path.join(CATALOG, "audio", "hq", name + ".mp3")
        if hq:
            encode(melody(seed, 44100), 44100, 128, hq_path)
        elif os.path.exists(hq_path):
            os.remove(hq_path)
    print(len(jobs), "clips")


if __name__ == "__main__":
    main()
