"""Pictures of the live wall: the window title bar, the window buttons, the alarm
icons of the overlay, the split pop-up's background and buttons, and the drag
cursor of a wall window."""
from art_controls2 import cur
from imaging import bmp, png, write

SKIN = "client/Skin_file01/"
STATE_FACE = ((58, 64, 76), (84, 96, 118), (36, 40, 48), (54, 54, 54))
STATE_INK = ((225, 230, 238), (255, 255, 255), (200, 210, 224), (120, 120, 120))


def strip(w, h, glyph, round_face=False):
    """Four state pictures side by side (normal, hover, pressed, disabled)."""
    def pixel(x, y):
        state, cx = divmod(x, w)
        if round_face:
            r = min(w, h) / 2
            if (cx - (w - 1) / 2) ** 2 + (y - (h - 1) / 2) ** 2 > r * r:
                return (0, 0, 0, 0)
        elif cx in (0, w - 1) or y in (0, h - 1):
            return STATE_FACE[state][:3] + (255,) if state == 1 else (90, 96, 108, 255)
        ink = glyph(cx, y)
        colour = STATE_INK[state] if ink is True else ink if ink else STATE_FACE[state]
        if ink and ink is not True and state == 3:
            colour = (120, 120, 120)
        return tuple(colour[:3]) + (255,)
    return png(w * 4, h, pixel, alpha=True)


def close_glyph(x, y):
    return 4 <= x <= 9 and 4 <= y <= 9 and (x - y in (0,) or x + y == 13)


def record_glyph(x, y):
    return (220, 40, 40) if (x - 6.5) ** 2 + (y - 6.5) ** 2 <= 10 else False


def capture_glyph(x, y):
    body = 2 <= x <= 11 and 4 <= y <= 10 and (x in (2, 11) or y in (4, 10))
    lens = 2.2 <= ((x - 6.5) ** 2 + (y - 7) ** 2) ** 0.5 <= 3
    return body or lens or (5 <= x <= 8 and y == 3)


def title(x, y):
    t = y / 13
    return (int(70 - 30 * t), int(80 - 32 * t), int(100 - 40 * t)) if 0 < x < 63 else (30, 34, 42)


def motion_icon(x, y):
    # An orange disc with a white running figure's stroke.
    d = ((x - 10.5) ** 2 + (y - 10.5) ** 2) ** 0.5
    if d > 10.5:
        return (0, 0, 0, 0)
    if abs(x - y) <= 1 and 5 <= x <= 16 or abs(x + y - 21) <= 1 and 8 <= x <= 13:
        return (255, 255, 255, 255)
    return (240, 140, 20, 255)


def sensor_icon(x, y):
    # A blue square with a white bell.
    if x in (0, 21) or y in (0, 21):
        return (20, 60, 140, 255)
    bell = 5 <= y <= 14 and abs(x - 10.5) <= 2 + (y - 5) * 0.45
    clapper = 16 <= y <= 17 and 9 <= x <= 12
    return (255, 255, 255, 255) if bell or clapper else (40, 110, 220, 255)


# Split layouts drawn as a g x g grid with merged blocks (column, row, size).
SPLITS = {6: (3, [(0, 0, 2)]), 7: (4, [(0, 0, 2), (2, 0, 2), (0, 2, 2)]), 8: (4, [(0, 0, 3)]),
          9: (3, []), 13: (4, [(1, 1, 2)]), 16: (4, []), 20: (5, [(0, 0, 2), (3, 0, 2)]), 25: (5, []),
          36: (6, []), 49: (7, []), 64: (8, [])}


def split_glyph(count, w=40, h=30):
    g, merged = SPLITS[count]
    x0, y0, x1, y1 = 6, 4, w - 7, h - 5

    def inner(px, py, c, r, size):
        cw, ch = (x1 - x0) / g, (y1 - y0) / g
        return x0 + c * cw + 1 < px < x0 + (c + size) * cw - 1 and y0 + r * ch + 1 < py < y0 + (r + size) * ch - 1

    def glyph(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if x in (x0, x1) or y in (y0, y1):
            return True
        if any(inner(x, y, c, r, s) for c, r, s in merged):
            return False
        cw, ch = (x1 - x0) / g, (y1 - y0) / g
        return any(x == int(x0 + k * cw) for k in range(1, g)) or any(y == int(y0 + k * ch) for k in range(1, g))
    return glyph


def drag_cursor(x, y):
    # Four arrows round a small window frame, white with a black outline.
    def inside(px, py):
        frame = 10 <= px <= 21 and 11 <= py <= 20 and (px in (10, 21) or py in (11, 20) or py == 13)
        stem = (abs(px - 15.5) <= 0.5 and (2 <= py <= 9 or 22 <= py <= 29)) or \
               (abs(py - 15.5) <= 0.5 and (1 <= px <= 8 or 23 <= px <= 30))
        heads = (py - 2 >= abs(px - 15.5) * 1 and py <= 5) or (29 - py >= abs(px - 15.5) and py >= 26) or \
                (px - 1 >= abs(py - 15.5) and px <= 4) or (30 - px >= abs(py - 15.5) and px >= 27)
        return frame or stem or heads

    if inside(x, y):
        return (255, 255, 255, 255)
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        if inside(x + dx, y + dy):
            return (0, 0, 0, 255)
    return (0, 0, 0, 0)


def make(out):
    write(out, SKIN + "PreViewTitle.bmp", bmp(64, 14, title))
    write(out, SKIN + "Preview_Close.png", strip(14, 14, close_glyph))
    write(out, SKIN + "Preview_Record.png", strip(14, 14, record_glyph))
    write(out, SKIN + "Preview_Capture.png", strip(14, 14, capture_glyph))
    write(out, SKIN + "Icon_Motion.png", png(22, 22, motion_icon, alpha=True))
    write(out, SKIN + "Icon_Sensor.png", png(22, 22, sensor_icon, alpha=True))
    write(out, SKIN + "Preview_split_bk.png", png(190, 114, lambda x, y: (34 + y // 8, 38 + y // 8, 48 + y // 8)))
    for count in SPLITS:
        write(out, SKIN + "Preview_split_%02d.png" % count, strip(40, 30, split_glyph(count)))
    write(out, "client/preview/wall_drag.cur", cur(32, (15, 15), drag_cursor))
