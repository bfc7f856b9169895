"""The two alarm sounds: short synthesised tones (16-bit mono PCM WAV)."""
import math
import struct

from imaging import write

RATE = 22050


def wav(samples):
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tone(parts, volume=0.45):
    """parts: (frequency in Hz or 0 for silence, seconds). Each part fades in and out over 5 ms."""
    out = []
    for freq, seconds in parts:
        n = int(RATE * seconds)
        fade = int(RATE * 0.005)
        for i in range(n):
            env = min(1.0, i / fade, (n - 1 - i) / fade) if fade else 1.0
            v = math.sin(2 * math.pi * freq * i / RATE) if freq else 0.0
            out.append(int(round(32767 * volume * env * v)))
    return out


def make(out):
    folder = "client/AlarmVoice/"
    # Sound 1: a two-tone siren step, twice. Sound 2: three short high beeps.
    write(out, folder + "AlarmVoice_1.WAV", wav(tone([(880, 0.25), (660, 0.25)] * 2)))
    write(out, folder + "AlarmVoice_2.WAV", wav(tone([(1320, 0.12), (0, 0.08)] * 3)))
