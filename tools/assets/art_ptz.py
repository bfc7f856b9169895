"""Pictures of the PTZ, preset and cruise panels: the pad's arrow, lens and
rotate buttons (four-state strips whose transparent pixels shape the button),
the hidden speed slider and the panels' small buttons."""
import math

from art_wall import STATE_FACE, STATE_INK, strip
from imaging import bmp, png, write

SKIN = "client/Skin_file01/"

# Unit vectors of the eight directions, in picture coordinates (y down).
DIRECTIONS = {"U": (0, -1), "RU": (1, -1), "R": (1, 0), "RD": (1, 1), "D": (0, 1), "LD": (-1, 1), "L": (-1, 0),
              "LU": (-1, -1)}


def arrow_strip(dx, dy, size=30):
    """A round button with a triangle pointing (dx, dy)."""
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    c = (size - 1) / 2

    def pixel(x, y):
        state, cx = divmod(x, size)
        px, py = cx - c, y - c
        if px * px + py * py > c * c:
            return (0, 0, 0, 0)
        along = px * ux + py * uy
        across = abs(-px * uy + py * ux)
        ink = -4 <= along <= 7 and across <= (7 - along) * 0.7
        colour = STATE_INK[state] if ink else STATE_FACE[state]
        return tuple(colour[:3]) + (255,)
    return png(size * 4, 30, pixel, alpha=True)


def lens_strip(plus, w=28, h=27):
    def glyph(x, y):
        bar = 9 <= x <= 18 and 12 <= y <= 14
        return bar or (plus and 12 <= x <= 15 and 9 <= y <= 17)
    return strip(w, h, glyph, round_face=True)


def rotate_glyph(x, y):
    d = math.hypot(x - 24.5, y - 24.5)
    return 9 <= d <= 11.5 and not (x > 25 and y < 24) or (28 <= x <= 33 and 20 <= y <= 22)


def plus_glyph(x, y):
    return (23 <= x <= 27 and 6 <= y <= 18) or (19 <= x <= 31 and 10 <= y <= 14)


def minus_glyph(x, y):
    return 19 <= x <= 31 and 10 <= y <= 14


def clear_glyph(x, y):
    return 18 <= x <= 32 and 5 <= y <= 19 and (abs(x - y - 13) <= 1 or abs(x + y - 37) <= 1)


def make(out):
    for name, (dx, dy) in DIRECTIONS.items():
        write(out, SKIN + "PTZ_BTN_%s.png" % name, arrow_strip(dx, dy))
    write(out, SKIN + "PTZ_BTN_ZOOMIN.png", lens_strip(True))
    write(out, SKIN + "PTZ_BTN_ZOOMOUT.png", lens_strip(False))
    write(out, SKIN + "PTZ_BTN_ROTATE.png", strip(50, 50, rotate_glyph, round_face=True))
    write(out, SKIN + "Ptz_slider_channel.bmp", bmp(100, 12, lambda x, y: (90, 96, 108) if 4 <= y < 8 else (30, 30, 36)))
    write(out, SKIN + "Ptz_slider_thumb.bmp", bmp(10, 12, lambda x, y: (200, 204, 214)))
    write(out, SKIN + "Ptz_Add.png", strip(50, 25, plus_glyph))
    write(out, SKIN + "Ptz_Delete.png", strip(50, 25, minus_glyph))
    write(out, SKIN + "SetPreset_Clear.png", strip(50, 25, clear_glyph))
