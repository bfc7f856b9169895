"""Pictures of the remote-playback panes: the search button's strip and the
title strip of the playback windows."""
from art_controls import BUTTON_FACES, button_strip
from art_slider import slider_channel, slider_thumb
from imaging import bmp, png, write

SKIN = "client/Skin_file01/"


def title_strip(x, y):
    # 5 columns of rounded end on each side, a flat band between them
    base = (70 - y * 2, 78 - y * 2, 92 - y * 2)
    if x < 5 or x >= 59:
        return tuple(max(0, c - 20) for c in base)
    return base


def make(out):
    write(out, SKIN + "PlayBack_Search.png", button_strip(120, 23, BUTTON_FACES))
    write(out, SKIN + "PreViewTitle.bmp", bmp(64, 14, title_strip))
    # The local playback windows' position slider.
    write(out, SKIN + "slider_backgnd.bmp", bmp(120, 12, slider_channel((70, 70, 80))))
    write(out, SKIN + "slider_foregnd.bmp", bmp(120, 12, slider_channel((40, 150, 220))))
    write(out, SKIN + "slider_Thumb1.bmp", bmp(10, 12, slider_thumb((200, 200, 210))))
    write(out, SKIN + "slider_Thumb2.bmp", bmp(10, 12, slider_thumb((240, 240, 255))))
    make_bars(out)


def glyph(kind, w, h):
    """Pixel test of a tool glyph centred in a w x h face."""
    def draw(x, y):
        cx, cy = x - (w - 1) / 2, y - (h - 1) / 2
        if kind == "play":
            return -6 <= cx <= 7 and abs(cy) <= (7 - cx) / 2 + 0.5
        if kind == "pause":
            return abs(cy) <= 8 and 2 <= abs(cx) <= 6
        if kind == "stop":
            return abs(cx) <= 7 and abs(cy) <= 7
        if kind == "frame":
            return (-7 <= cx <= 3 and abs(cy) <= (3 - cx) / 2 + 0.5) or (5 <= cx <= 8 and abs(cy) <= 7)
        if kind == "download":
            return (abs(cx) <= 2 and -9 <= cy <= 1) or (cy > 1 and abs(cx) <= 8 - cy) or (cy >= 8 and abs(cx) <= 9)
        if kind == "capture":
            ring = 4 <= (cx * cx + (cy - 1) ** 2) ** 0.5 <= 6
            return ring or (abs(cy + 1) >= 7 and abs(cy + 1) <= 8 and abs(cx) <= 10) or (abs(cx) >= 9 and abs(cx) <= 10 and abs(cy + 1) <= 8)
        if kind == "cut":
            return abs(abs(cx) - abs(cy)) <= 1.2 and abs(cx) <= 8
        if kind == "sound":
            return (-8 <= cx <= -4 and abs(cy) <= 3) or (-4 <= cx <= 1 and abs(cy) <= cx + 7) or \
                (4 <= (cx * cx + cy * cy) ** 0.5 <= 5.5 and cx >= 3) or (8 <= (cx * cx + cy * cy) ** 0.5 <= 9.5 and cx >= 6)
        if kind == "zoom":
            return 5 <= ((cx + 2) ** 2 + (cy + 2) ** 2) ** 0.5 <= 7 or (abs((cx - 5) - (cy - 5)) <= 1.5 and 3 <= cx <= 9)
        if kind == "full":
            return (abs(abs(cx) - 9) <= 1 and 4 <= abs(cy) <= 10) or (abs(abs(cy) - 9) <= 1 and 4 <= abs(cx) <= 10)
        if kind == "closeall":
            # two overlapping stop squares
            return (abs(cx - 2) <= 6 and abs(cy - 2) <= 6) or (abs(abs(cx + 3) - 6) <= 0.5 and abs(cy + 3) <= 6) or \
                (abs(abs(cy + 3) - 6) <= 0.5 and abs(cx + 3) <= 6)
        if kind == "pre":
            return abs(abs(cy) - (cx + 4)) <= 1.5 and -4 <= cx <= 5
        if kind == "next":
            return abs(abs(cy) - (4 - cx)) <= 1.5 and -5 <= cx <= 4
        return False
    return draw


def split_glyph(count, w, h):
    # The wall's cells as a grid of lines in a 26 x 20 box.
    cols = {1: 1, 4: 2, 6: 3, 7: 4, 8: 4, 9: 3, 13: 4, 16: 4}[count]

    def draw(x, y):
        bx, by = x - (w - 26) // 2, y - (h - 20) // 2
        if not (0 <= bx <= 26 and 0 <= by <= 20):
            return False
        if bx in (0, 26) or by in (0, 20):
            return True
        return any(bx == 26 * i // cols for i in range(1, cols)) or any(by == 20 * i // cols for i in range(1, cols))
    return draw


def face_strip(w, h, draw):
    r = 4

    def pixel(x, y):
        q, bx = divmod(x, w)
        face = BUTTON_FACES[q]
        cx = r - bx if bx < r else bx - (w - 1 - r) if bx > w - 1 - r else 0
        cy = r - y if y < r else y - (h - 1 - r) if y > h - 1 - r else 0
        if cx * cx + cy * cy > r * r:
            return (0, 0, 0, 0)
        if draw(bx, y):
            return ((220, 226, 236), (255, 255, 255), (255, 255, 255), (120, 120, 120))[q] + (255,)
        return tuple(min(255, c + (18 if y < h // 2 else 0)) for c in face) + (255,)
    return png(w * 4, h, pixel, alpha=True)


def make_bars(out):
    """The playback tool bars' and split bars' pictures."""
    for name, kind, h in (("PlayBack_toolbar_Play.png", "play", 37), ("PlayBack_toolbar_Pause.png", "pause", 37),
                          ("PlayBack_toolbar_Stop.png", "stop", 37), ("PlayBack_toolbar_SingleFrame.png", "frame", 37),
                          ("PlayBack_toolbar_Donwload.png", "download", 37),
                          ("PlayBack_toolbar_Capture.png", "capture", 37), ("PlayBack_toolbar_Cut.png", "cut", 37),
                          ("PlayBack_toolbar_CloseAll.png", "closeall", 37),
                          ("Preview_toolbar_sound.png", "sound", 31), ("Preview_toolbar_zoom.png", "zoom", 37),
                          ("Preview_toolbar_fullscreen.png", "full", 37), ("Preview_toolbar_pre.png", "pre", 37),
                          ("Preview_toolbar_next.png", "next", 37)):
        write(out, SKIN + name, face_strip(38, h, glyph(kind, 38, h)))
    for n in (1, 4, 6, 7, 8, 9, 13, 16):
        write(out, SKIN + "Preview_split_%02d.png" % n, face_strip(40, 30, split_glyph(n, 40, 30)))
    write(out, SKIN + "Preview_split_bk.png", png(16, 38, lambda x, y: (36 + y // 4, 40 + y // 4, 48 + y // 4)))
    # The volume slider's channel pictures are the live tool bar's (art_preview.py).
