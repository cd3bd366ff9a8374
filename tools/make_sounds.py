#!/usr/bin/env python3
"""Writes the program's short cue sounds into resources/sounds/.

Each sound is a few sine tones (11025 Hz, 16-bit mono PCM WAV), faded in and
out so that it does not click. The output is the same on every run; run it
again after changing a tone and commit the files.
"""
import math
import os
import struct
import wave

RATE = 11025
FADE = 0.008  # seconds of fade at each end of a tone

# name: list of (frequency in Hz, 0 for a pause; seconds)
SOUNDS = {
    "TrackingStarted.Wav": [(660, 0.08), (880, 0.12)],
    "TrackingStopped.Wav": [(880, 0.08), (587, 0.14)],
    "GPSPointRecorded.Wav": [(1320, 0.03)],
    "NodeCrossed.Wav": [(988, 0.10)],
    "EarlyArrival.Wav": [(784, 0.07), (0, 0.04), (784, 0.07)],
    "TooEarlyArrival.Wav": [(784, 0.06), (0, 0.03), (784, 0.06), (0, 0.03), (784, 0.06)],
    "LateArrival.Wav": [(440, 0.07), (0, 0.04), (440, 0.07)],
    "TooLateArrival.Wav": [(440, 0.06), (0, 0.03), (440, 0.06), (0, 0.03), (440, 0.06)],
    "Acknowledged.Wav": [(1047, 0.05)],
}


def samples(tones):
    for frequency, seconds in tones:
        count = int(round(seconds * RATE))
        fade = int(FADE * RATE)
        for i in range(count):
            if frequency == 0:
                yield 0
                continue
            gain = min(1.0, i / fade, (count - 1 - i) / fade)
            yield int(round(12000 * gain * math.sin(2 * math.pi * frequency * i / RATE)))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, tones in SOUNDS.items():
        data = b"".join(struct.pack("<h", s) for s in samples(tones))
        with wave.open(os.path.join(folder, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(data)


if __name__ == "__main__":
    main()
