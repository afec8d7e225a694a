#!/usr/bin/env python3
"""Writes the three cue sounds of the "modern" scheme (snd_start.wav, snd_stop.wav,
snd_done.wav) into a folder: short soft tones, 16-bit mono PCM at 24 kHz, made here
so the same script always gives the same bytes."""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 24000


def tone(parts):
    """parts: (frequency Hz, milliseconds) pieces, each with a soft rise and fall."""
    out = bytearray()
    for freq, ms in parts:
        n = RATE * ms // 1000
        fade = max(1, n // 5)
        for i in range(n):
            env = min(1.0, i / fade, (n - 1 - i) / fade)
            v = 0.28 * env * math.sin(2 * math.pi * freq * i / RATE)
            out += struct.pack("<h", int(round(v * 32767)))
    return bytes(out)


CUES = {
    "start": [(660, 70), (880, 90)],   # rising: listening
    "stop": [(880, 70), (660, 90)],    # falling: stopped
    "done": [(990, 60), (1320, 110)],  # bright: text delivered
}


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, parts in CUES.items():
        with wave.open(str(folder / f"snd_{name}.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(tone(parts))


if __name__ == "__main__":
    main()
