"""The configuration plug-in's files: the tree's image strip (bitmap 1001,
27 images of 16 x 16, 8 bits per pixel, magenta transparent; the tree shows
image 16) and its English language file DvrConfig4.txt (UTF-16LE with
byte-order mark, CR LF), made from lang/orxconfig_english.txt."""
import os
import struct

from imaging import write

HERE = os.path.dirname(os.path.abspath(__file__))
ENGLISH = os.path.join(HERE, "lang", "orxconfig_english.txt")
OUT = "plugins/orxconfig/"

CELL = 16
COUNT = 27
PALETTE = [(255, 0, 255), (40, 44, 52), (232, 184, 72), (120, 84, 20), (90, 160, 230), (250, 250, 250)]


def cell_pixel(image, x, y):
    """Palette index of pixel (x, y) of an image: a small sheet of paper with
    a coloured corner; image 16 a gear-like settings sheet."""
    if not (3 <= x <= 12 and 2 <= y <= 13):
        return 0
    if x in (3, 12) or y in (2, 13):
        return 1
    if image == 16:
        cx, cy = 7.5, 7.5
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d <= 1.5:
            return 5
        if d <= 3.6:
            return 4
        return 5
    return 2 if (x + y + image) % 5 == 0 else 5


def bmp8(width, height, pixel, palette):
    """8-bit bottom-up BMP with a palette; pixel(x, y) gives an index."""
    stride = (width + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(pixel(x, y) for x in range(width))
        row.extend(bytes(stride - len(row)))
        data.extend(row)
    colours = bytearray()
    for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)):
        colours.extend((b, g, r, 0))
    offset = 14 + 40 + len(colours)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    return head + info + bytes(colours) + bytes(data)


def language_file():
    with open(ENGLISH, encoding="utf-8") as f:
        text = f.read()
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def make(out):
    write(out, OUT + "tree_images.bmp",
          bmp8(CELL * COUNT, CELL, lambda x, y: cell_pixel(x // CELL, x % CELL, y), PALETTE))
    write(out, OUT + "DvrConfig4.txt", language_file())
