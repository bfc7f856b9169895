"""The device trees' image list "ImageList.bmp": 18 x 18 cells for indexes 0 to
40 on the mask colour. Area 0; devices 1 logged in, 2 idle, 3 logging in,
39 being logged out, 40 talking; channels 4 connected, 5 shown, 7 recording,
12 device not connected; 9 poll group and P2P group, 25 P2P server, 37 map.
Unlisted indexes stay empty."""
from imaging import bmp, write

SKIN = "client/Skin_file01/"
CELL = 18
COUNT = 41
MASK = (205, 205, 207)


def folder(x, y):
    if 4 <= y <= 5 and 2 <= x <= 7:
        return (196, 150, 52)
    if 6 <= y <= 14 and 2 <= x <= 15:
        return (120, 84, 20) if x in (2, 15) or y in (6, 14) else (232, 184, 72)
    return None


def device(lamp):
    def draw(x, y):
        # A recorder box with a status lamp.
        if 5 <= y <= 12 and 1 <= x <= 16:
            if x in (1, 16) or y in (5, 12):
                return (30, 34, 40)
            if 12 <= x <= 14 and 7 <= y <= 9:
                return lamp
            if y == 10 and 3 <= x <= 9:
                return (110, 116, 126)
            return (70, 76, 88)
        return None
    return draw


def talking(x, y):
    p = device((60, 140, 240))(x, y)
    if p is None and 13 <= y <= 16 and 5 <= x <= 12:
        return (60, 140, 240)  # a sound bar below the box
    return p


def camera(body, dot=None):
    def draw(x, y):
        if 6 <= y <= 11 and 2 <= x <= 11:
            if dot and 3 <= x <= 5 and 7 <= y <= 9:
                return dot
            return (20, 24, 30) if x in (2, 11) or y in (6, 11) else body
        if 7 <= y <= 10 and 12 <= x <= 15 and abs(y - 8.5) <= (x - 11) * 0.8:
            return (20, 24, 30)
        if 12 <= y <= 15 and 6 <= x <= 7:
            return (60, 60, 60)
        return None
    return draw


def group(x, y):
    for cx, cy in ((5, 6), (12, 6), (8, 12)):
        if (x - cx) ** 2 + (y - cy) ** 2 <= 9:
            return (40, 110, 180)
    return None


def p2p(x, y):
    if (x - 9) ** 2 + (y - 9) ** 2 <= 49:
        return (250, 250, 250) if abs(x - 9) <= 1 or abs(y - 9) <= 1 else (40, 150, 120)
    return None


def map_sheet(x, y):
    if 3 <= x <= 14 and 3 <= y <= 14:
        if x in (3, 14) or y in (3, 14):
            return (60, 90, 60)
        return (200, 150, 60) if (x + y) % 7 == 0 else (150, 200, 140)
    return None


DRAW = {
    0: folder,
    1: device((40, 200, 70)),
    2: device((130, 130, 130)),
    3: device((240, 200, 40)),
    39: device((240, 120, 30)),
    40: talking,
    4: camera((120, 150, 190)),
    5: camera((60, 190, 90)),
    7: camera((60, 190, 90), dot=(230, 30, 30)),
    12: camera((150, 150, 150)),
    9: group,
    25: p2p,
    37: map_sheet,
}


def image_list(x, y):
    index, cx = divmod(x, CELL)
    draw = DRAW.get(index)
    p = draw(cx, y) if draw else None
    return p if p is not None else MASK


def make(out):
    write(out, SKIN + "ImageList.bmp", bmp(CELL * COUNT, CELL, image_list))
