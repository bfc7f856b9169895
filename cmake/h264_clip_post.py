#!/usr/bin/env python3
"""Post-steps of vistrel_h264_clip on a raw Annex B stream, in place.

  h264_clip_post.py CLIP [--sei-first] [--append FILE ...]

--sei-first  moves SEI NAL units that follow a slice of their access unit (where ffmpeg's
             h264_metadata puts inserted user data in IDR access units) in front of the
             unit's first slice, where decoders expect them. Needs access-unit delimiters.
--append     appends the bytes of other clips (e.g. for a size change mid-stream).
"""
import sys


def nal_units(data):
    """(start, end) of each NAL unit including its start code."""
    starts = []
    i = data.find(b"\x00\x00\x01")
    while i >= 0:
        starts.append(i - 1 if i > 0 and data[i - 1] == 0 else i)
        i = data.find(b"\x00\x00\x01", i + 3)
    return [(s, starts[k + 1] if k + 1 < len(starts) else len(data)) for k, s in enumerate(starts)]


def nal_type(data, span):
    s = data.index(b"\x00\x00\x01", span[0]) + 3
    return data[s] & 0x1F


def sei_first(data):
    out = bytearray(data[: nal_units(data)[0][0]] if nal_units(data) else data)
    unit = []

    def flush():
        slices = [k for k, (t, _) in enumerate(unit) if t in (1, 5)]
        if slices:
            first = slices[0]
            late = [u for k, u in enumerate(unit) if k > first and u[0] == 6]
            rest = [u for k, u in enumerate(unit) if not (k > first and u[0] == 6)]
            unit[:] = rest[:first] + late + rest[first:]
        for _, b in unit:
            out.extend(b)
        unit.clear()

    for span in nal_units(data):
        t = nal_type(data, span)
        if t == 9:
            flush()
        unit.append((t, data[span[0]:span[1]]))
    flush()
    return bytes(out)


def main(argv):
    clip, args = argv[1], argv[2:]
    with open(clip, "rb") as f:
        data = f.read()
    if "--sei-first" in args:
        data = sei_first(data)
    if "--append" in args:
        for name in args[args.index("--append") + 1:]:
            with open(name, "rb") as f:
                data += f.read()
    with open(clip, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
