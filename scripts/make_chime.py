#!/usr/bin/env python3
"""Writes the area alarm, a short two-tone chime, as assets/Sounds/Alarm.wav.

Two bell-like notes (E6, then C6), each a sine with a quieter octave partial, a 5 ms attack
and an exponential decay; 16-bit mono at 22050 Hz. Run from anywhere:
    python3 scripts/make_chime.py [OUT.wav]
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
NOTES = [(1318.51, 0.0), (1046.50, 0.28)]  # frequency in Hz, start in seconds
NOTE_SECONDS = 0.55
TOTAL_SECONDS = 0.9
ATTACK_SECONDS = 0.005
DECAY_PER_SECOND = 6.0
PEAK = 0.45  # of full scale, per note


def sample(t):
    value = 0.0
    for freq, start in NOTES:
        u = t - start
        if u < 0.0 or u > NOTE_SECONDS:
            continue
        envelope = min(1.0, u / ATTACK_SECONDS) * math.exp(-DECAY_PER_SECOND * u)
        tone = math.sin(2 * math.pi * freq * u) + 0.3 * math.sin(4 * math.pi * freq * u)
        value += PEAK * envelope * tone / 1.3
    return max(-1.0, min(1.0, value))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "Sounds",
                                                             "Alarm.wav")
    frames = bytearray()
    for i in range(int(TOTAL_SECONDS * RATE)):
        frames += struct.pack("<h", int(round(sample(i / RATE) * 32767)))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    print("wrote " + os.path.normpath(out))


if __name__ == "__main__":
    main()
