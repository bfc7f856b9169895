"""Main window pictures: tool bar background and button strips, logo, splash, and
the skinned dialogs' background (bitmap 150)."""
from imaging import bmp, png, write

BAR_H = 110
BTN_W, BTN_H, BTN_Y = 120, 100, 25
WIN_W, WIN_H, WIN_Y = 32, 30, 2


def bar_colour(y):
    # Vertical gradient of the tool bar strip, dark slate to near black.
    t = min(max(y / (BAR_H - 1), 0.0), 1.0)
    return (int(44 - 26 * t), int(52 - 30 * t), int(68 - 38 * t))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(x, y, cx, cy, r0, r1):
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    return r0 <= d <= r1


def triangle(x, y, x0, y0, h):
    # Right-pointing triangle with its left edge at x0 from y0 to y0 + h.
    if x < x0 or y < y0 or y > y0 + h:
        return False
    half = h / 2
    return x - x0 <= half - abs(y - (y0 + half))


# Glyphs in button coordinates (120 x 100; the visible part is the top 85 rows).
def glyph_preview(x, y):
    cells = ((38, 14, 58, 32), (62, 14, 82, 32), (38, 36, 58, 54), (62, 36, 82, 54))
    return any(x0 <= x <= x1 and y0 <= y <= y1 and not (x0 + 2 < x < x1 - 2 and y0 + 2 < y < y1 - 2)
               for x0, y0, x1, y1 in cells) or (44 <= x <= 52 and 20 <= y <= 26)


def glyph_remote(x, y):
    return ring(x, y, 60, 34, 19, 22) or ring(x, y, 60, 34, 0, 22) and abs(x - 60) <= 1 \
        or triangle(x, y, 55, 25, 18)


def glyph_local(x, y):
    frame = 36 <= x <= 84 and 16 <= y <= 52 and not (39 < x < 81 and 19 < y < 49)
    holes = (39 < x < 81 and (19 < y < 24 or 44 < y < 49)) and (x // 5) % 2 == 0
    return frame or holes or triangle(x, y, 54, 26, 16)


def glyph_map(x, y):
    head = ring(x, y, 60, 28, 6, 14)
    tail = 34 <= y <= 54 and abs(x - 60) <= (54 - y) * 0.55 and y > 38
    base = 56 <= y <= 58 and 44 <= x <= 76
    return head or tail or base


def glyph_setup(x, y):
    import math
    dx, dy = x - 60, y - 34
    d = (dx * dx + dy * dy) ** 0.5
    if 7 <= d <= 14:
        return True
    if 14 < d <= 20:
        a = math.atan2(dy, dx)
        return (a * 8 / (2 * math.pi)) % 1.0 < 0.45
    return False


def glyph_lock(x, y):
    body = in_round_rect(x, y, 44, 30, 76, 56, 4) and not (57 <= x <= 63 and 38 <= y <= 48)
    arch = ring(x, y, 60, 30, 9, 13) and y <= 30
    return body or arch


def page_strip(glyph):
    # Four states side by side: normal, hover, pressed, disabled.
    def pixel(x, y):
        state, bx = divmod(x, BTN_W)
        bg = bar_colour(y + BTN_Y)
        face = in_round_rect(bx, y, 4, 2, BTN_W - 5, 82, 8)
        if state == 1 and face:
            bg = mix(bg, (90, 110, 140), 0.45)
        elif state == 2 and face:
            bg = mix(bg, (30, 120, 200), 0.75)
        if glyph(bx, y):
            fg = ((200, 206, 216), (255, 255, 255), (255, 255, 255), (90, 94, 100))[state]
            return fg + (255,)
        return bg + (255,)
    return png(BTN_W * 4, BTN_H, pixel, alpha=True)


def glyph_min(x, y):
    return 9 <= x <= 22 and 19 <= y <= 21


def glyph_restore(x, y):
    outer = 9 <= x <= 22 and 8 <= y <= 21
    inner = 11 <= x <= 20 and 11 <= y <= 19
    return outer and not inner


def glyph_close(x, y):
    return 9 <= x <= 22 and 8 <= y <= 21 and (abs((x - 9) - (y - 8)) <= 1 or abs((x - 9) + (y - 8) - 13) <= 1)


def window_strip(glyph, hot):
    def pixel(x, y):
        state, bx = divmod(x, WIN_W)
        bg = bar_colour(y + WIN_Y)
        if state in (1, 2) and in_round_rect(bx, y, 1, 1, WIN_W - 2, WIN_H - 2, 3):
            bg = mix(bg, hot, 0.6 if state == 1 else 0.9)
        if glyph(bx, y):
            return ((210, 214, 222), (255, 255, 255), (255, 255, 255), (90, 94, 100))[state] + (255,)
        return bg + (255,)
    return png(WIN_W * 4, WIN_H, pixel, alpha=True)


def logo(x, y):
    # A lens ring and three rising bars. The tool bar shows the logo in a rectangle a
    # third of the bar taller than the picture (18 rows shown as 54), so the picture
    # is drawn squeezed to a third of its shown height.
    bg = bar_colour(36 + 3 * y)
    yy = 3 * y + 1
    if ring(x, yy, 20, 27, 11, 17):
        return (90, 200, 240, 255)
    if ring(x, yy, 20, 27, 0, 5):
        return (230, 240, 250, 255)
    for i, h in enumerate((14, 24, 34)):
        x0 = 46 + i * 14
        if x0 <= x < x0 + 9 and 46 - h <= yy <= 46:
            return (200 - i * 30, 214, 230, 255)
    return bg + (255,)


def splash(x, y):
    w, h = 480, 300
    if not in_round_rect(x, y, 0, 0, w - 1, h - 1, 18):
        return (0, 0, 0, 0)
    t = y / (h - 1)
    c = mix((52, 66, 92), (14, 18, 28), t)
    if ring(x, y, 240, 120, 46, 62):
        c = (90, 200, 240)
    elif ring(x, y, 240, 120, 0, 22):
        c = (230, 240, 250)
    elif h - 52 <= y <= h - 50 and 30 <= x <= w - 30:
        c = (70, 90, 120)
    return c + (255,)


def dialog_skin(x, y):
    # 400 x 80: title band (rows 0-39), body with a two-pixel side border, bottom band.
    if y < 40:
        return mix((44, 60, 90), (26, 36, 56), y / 39)
    if y >= 70:
        return (26, 36, 56)
    if x < 2 or x >= 398:
        return (70, 96, 140)
    return (36, 44, 58)


def make(out):
    skin = "client/Skin_file01/"
    write(out, skin + "MainToolBar_BK.png", png(64, BAR_H, lambda x, y: bar_colour(y)))
    for name, glyph in (("Preview", glyph_preview), ("RemotePlay", glyph_remote), ("LocalPlay", glyph_local),
                        ("Map", glyph_map), ("Set", glyph_setup)):
        write(out, skin + "MainToolBar_btn%s.png" % name, page_strip(glyph))
    write(out, skin + "MainToolBar_btnLock.PNG", page_strip(glyph_lock))
    write(out, skin + "MainToolBar_btnMin.png", window_strip(glyph_min, (80, 96, 120)))
    write(out, skin + "MainToolBar_btnRestore.png", window_strip(glyph_restore, (80, 96, 120)))
    write(out, skin + "MainToolBar_btnClose.png", window_strip(glyph_close, (200, 50, 50)))
    write(out, skin + "Logo.png", png(84, 18, logo, alpha=True))
    write(out, skin + "Splash.png", png(480, 300, splash, alpha=True))
    write(out, "client/dialog_skin.bmp", bmp(400, 80, dialog_skin))
