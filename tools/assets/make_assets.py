#!/usr/bin/env python3
"""Makes the project's pictures, icons, sounds and data files.

Deterministic: the same script gives the same bytes. Everything is drawn here;
nothing is taken from elsewhere.  Usage: make_assets.py OUTPUT_DIR
"""
import os
import struct
import sys
import zlib

import language_files


def png(width, height, pixel, alpha=False):
    """PNG bytes; pixel(x, y) gives (r, g, b) or (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            p = pixel(x, y)
            rows.extend(p[:4] if alpha else p[:3])

    def chunk(tag, data):
        c = tag + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def ico(size, pixel):
    """Single-image .ico with a 32-bit BGRA DIB and an all-visible AND mask."""
    xor = bytearray()
    for y in range(size - 1, -1, -1):  # bottom-up
        for x in range(size):
            r, g, b, a = pixel(x, y)
            xor.extend((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    bih = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = bih + bytes(xor) + mask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return head + entry + image


def bmp(width, height, pixel):
    """24-bit bottom-up BMP bytes; pixel(x, y) gives (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            row.extend((b, g, r))
        row.extend(bytes(stride - len(row)))
        data.extend(row)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return head + info + bytes(data)


MAGENTA = (255, 0, 255)


def slider_channel(groove):
    # A dark rail with a lighter groove along its middle rows.
    return lambda x, y: groove if 4 <= y < 8 else (30, 30, 36)


def slider_thumb(face):
    # A knob on a magenta ground (the ground's colour is picked at (0, 0)).
    def pixel(x, y):
        if x in (0, 9) or y in (0, 11) or (x in (1, 8) and y in (1, 10)):
            return MAGENTA
        return face
    return pixel


def write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return  # unchanged: keep the time stamp, so nothing rebuilds
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def app_icon(x, y, size=32):
    # A dark rounded tile with a light lens ring.
    cx = cy = (size - 1) / 2
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d > size / 2:
        return (0, 0, 0, 0)
    if size * 0.22 < d < size * 0.34:
        return (90, 200, 240, 255)
    if d <= size * 0.12:
        return (230, 240, 250, 255)
    return (28, 34, 48, 255)


def main():
    out = sys.argv[1]
    write(out, "client/vistrel.ico", ico(32, app_icon))
    language_files.make(write, out)  # client/Language/*.xml, client/Vistrel.xml
    skin = "client/Skin_file01/"
    for name, groove in (("VideoSet", (70, 70, 80)), ("AVideoSet", (40, 150, 220)),
                         ("PlaySpeed", (70, 70, 80)), ("APlaySpeed", (40, 150, 220))):
        write(out, skin + "sliderChannel_%s.bmp" % name, bmp(120, 12, slider_channel(groove)))
    write(out, skin + "sliderChannel_FVideoSet.bmp", bmp(120, 12, slider_channel((90, 90, 60))))
    for name, face in (("PlaySpeed", (200, 200, 210)), ("APlaySpeed", (240, 240, 255)),
                       ("DPlaySpeed", (110, 110, 110))):
        write(out, skin + "sliderThumb_%s.bmp" % name, bmp(10, 12, slider_thumb(face)))
    # Fixtures of the platform tests: a picture with known corner colours, an XML file.
    write(out, "tests/quadrants.png",
          png(16, 8, lambda x, y: (255, 0, 0, 255) if x < 8 and y < 4 else
              (0, 255, 0, 128) if x >= 8 and y < 4 else (0, 0, 255, 255), alpha=True))
    write(out, "tests/sample.xml",
          '<?xml version="1.0" encoding="utf-8"?>\n'
          '<Root><Item name="first" value="1"/><Item name="second" value="2">\u4e2d\u6587</Item></Root>\n')


if __name__ == "__main__":
    main()
