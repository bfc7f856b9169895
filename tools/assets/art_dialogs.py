"""Pictures of the client's own dialogs: the skinned dialog background (bitmap 150),
the button face of the skin folder and the two hand cursors of the information pop-up."""
import struct

from imaging import bmp, ico, png, write

TITLE_TOP = (40, 64, 104)
TITLE_BOTTOM = (22, 36, 62)
BODY = (44, 48, 56)
BORDER = (92, 112, 148)
BOTTOM = (30, 34, 42)


def blend(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def dialog_background(width, height):
    # Title band (rows 0..29), a body with a two-pixel side border, a bottom band
    # (last ten rows). The dialogs stretch single columns of it to any size.
    def pixel(x, y):
        if y < 30:
            return blend(TITLE_TOP, TITLE_BOTTOM, y / 29.0)
        if y < 40:
            return blend(TITLE_BOTTOM, BODY, (y - 30) / 9.0)
        if y >= height - 10:
            return BORDER if x < 2 or y == height - 1 else BOTTOM
        if x < 2:
            return BORDER
        return BODY
    return pixel


# Faces of the four button states: normal, hover, pressed, disabled (top, bottom, rim).
BUTTON_STATES = [
    ((96, 120, 160), (48, 64, 96), (160, 180, 210)),
    ((120, 150, 200), (64, 88, 128), (200, 215, 240)),
    ((40, 56, 88), (80, 100, 140), (120, 140, 170)),
    ((110, 110, 110), (80, 80, 80), (140, 140, 140)),
]


def button_strip(width, height):
    # Four state pictures side by side, as the skinned push button takes them.
    faces = [button_face(width, height, *state) for state in BUTTON_STATES]
    return lambda x, y: faces[x // width](x % width, y)


def button_face(width, height, top, bottom, rim):
    # A rounded face with a soft vertical gradient and a light rim.
    r = 5

    def pixel(x, y):
        cx = min(max(x, r), width - 1 - r)
        cy = min(max(y, r), height - 1 - r)
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > r:
            return (0, 0, 0, 0)
        if d > r - 1 or x == 0 or y == 0 or x == width - 1 or y == height - 1:
            return rim + (255,)
        return blend(top, bottom, y / float(height - 1)) + (255,)
    return pixel


HAND = [
    "....XX..........",
    "...X..X.........",
    "...X..X.........",
    "...X..X.........",
    "...X..XXX.......",
    "...X..X..XX.....",
    "...X..X..X.XX...",
    "XX.X..X..X.X.X..",
    "X.XX.........X..",
    "X..X.........X..",
    ".X...........X..",
    ".X..........X...",
    "..X.........X...",
    "..X........X....",
    "...X.......X....",
    "...XXXXXXXXX....",
]


def hand_cursor(dashed):
    # The hand drawn at twice its pattern size; "dashed" adds a dashed frame around it.
    def pixel(x, y):
        if dashed and (x in (0, 31) or y in (0, 31)) and ((x + y) // 3) % 2 == 0:
            return (0, 0, 0, 255)
        px, py = (x - 2) // 2, (y - 2) // 2
        if 0 <= px < 16 and 0 <= py < 16:
            c = HAND[py][px]
            if c == "X":
                return (0, 0, 0, 255)
            if c == "." and inside_hand(px, py):
                return (255, 255, 255, 255)
        return (0, 0, 0, 0)
    return pixel


def inside_hand(px, py):
    row = HAND[py]
    left, right = row.find("X"), row.rfind("X")
    return left != -1 and left < px < right


def cursor(size, pixel, hot_x, hot_y):
    # A .cur file is an .ico whose type is 2 and whose entry holds the hot spot.
    data = bytearray(ico(size, pixel))
    struct.pack_into("<H", data, 2, 2)
    struct.pack_into("<HH", data, 10, hot_x, hot_y)
    return bytes(data)


def make(out):
    write(out, "client/dialogs/dialog_bg.bmp", bmp(400, 80, dialog_background(400, 80)))
    write(out, "client/dialogs/hand.cur", cursor(32, hand_cursor(False), 10, 2))
    write(out, "client/dialogs/hand_drag.cur", cursor(32, hand_cursor(True), 10, 2))
    write(out, "client/Skin_file01/btn_normal.png", png(4 * 76, 24, button_strip(76, 24), alpha=True))
