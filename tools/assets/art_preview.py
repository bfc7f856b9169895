"""Pictures of the preview page's left pane: the two list tabs above and the four
panel tabs below (four-state strips: normal, hover, pressed, disabled)."""
from art_wall import strip
from art_slider import toolbar_channel
from imaging import bmp, png, write

SKIN = "client/Skin_file01/"


def tree_glyph(x, y):
    # Three stacked nodes joined by a stem, left of the caption.
    return (x == 8 and 20 <= y <= 42) or (8 <= x <= 14 and y in (26, 34, 42)) or \
        (15 <= x <= 21 and (23 <= y <= 29 or 31 <= y <= 37 or 39 <= y <= 45))


def group_glyph(x, y):
    # Four small screens in a square, right of the caption.
    return any(bx <= x <= bx + 8 and by <= y <= by + 6 for bx in (98, 109) for by in (24, 34))


def ptz_glyph(x, y):
    cx, cy = x - 22, y - 20
    return abs(cx) + abs(cy) in (12, 13) or cx * cx + cy * cy <= 9


def preset_glyph(x, y):
    return 14 <= x <= 30 and 10 <= y <= 30 and (x in (14, 30) or y in (10, 30) or y == 16)


def cruise_glyph(x, y):
    d = ((x - 22) ** 2 + (y - 20) ** 2) ** 0.5
    return 9 <= d <= 10.5 and not (x > 22 and y < 20) or (x == 22 and 8 <= y <= 12)


def picture_glyph(x, y):
    sun = (x - 16) ** 2 + (y - 15) ** 2 <= 12
    hill = y >= 30 - abs(x - 28) // 2 and y <= 31 and 12 <= x <= 36
    return sun or hill or (10 <= x <= 38 and y in (8, 32)) or (y in range(8, 33) and x in (10, 38))


def make(out):
    write(out, SKIN + "Preview_Btn_Device.png", strip(122, 64, tree_glyph))
    write(out, SKIN + "Preview_Btn_Group.png", strip(122, 64, group_glyph))
    write(out, SKIN + "Preview_BtnSet_PTZ.png", strip(65, 40, ptz_glyph))
    write(out, SKIN + "Preview_BtnSet_Preset.png", strip(57, 40, preset_glyph))
    write(out, SKIN + "Preview_BtnSet_Curise.png", strip(57, 40, cruise_glyph))
    write(out, SKIN + "Preview_BtnSet_VideoSet.png", strip(65, 40, picture_glyph))
    make_toolbar(out)
    make_picture_panel(out)


def speaker_glyph(x, y):
    body = 10 <= x <= 14 and 12 <= y <= 19
    cone = 14 <= x <= 20 and abs(y - 15.5) <= (x - 14) * 0.8 + 3.5
    waves = any(r - 0.8 <= ((x - 18) ** 2 + (y - 15.5) ** 2) ** 0.5 <= r + 0.4 for r in (6, 9)) and x > 22
    return body or cone or waves


def list_glyph(x, y):
    return 9 <= x <= 28 and y in (12, 17, 22, 27) or (x in (9, 28) and 12 <= y <= 27)


def poll_glyph(x, y):
    d = ((x - 19.5) ** 2 + (y - 19) ** 2) ** 0.5
    return 8 <= d <= 9.5 and not (x > 19 and y < 14) or (x in (24, 25) and 9 <= y <= 12)


def zoom_glyph(x, y):
    d = ((x - 17) ** 2 + (y - 17) ** 2) ** 0.5
    return 6 <= d <= 7.5 or (abs(x - y) <= 1 and 22 <= x <= 29) or (y == 17 and 14 <= x <= 20) or \
        (x == 17 and 14 <= y <= 20)


def arrow_glyph(left):
    def glyph(x, y):
        dx = (26 - x) if left else (x - 14)
        return 0 <= dx <= 12 and abs(y - 19) <= 12 - dx and abs(y - 19) <= 9
    return glyph


def full_glyph(x, y):
    corner = lambda cx, cy: (abs(x - cx) <= 5 and y == cy) or (abs(y - cy) <= 5 and x == cx)
    return any(corner(cx, cy) and (x - 20) * (cx - 20) >= 0 and (y - 19) * (cy - 19) >= 0
               for cx in (9, 31) for cy in (9, 29))


def windows_glyph(n):
    def glyph(x, y):
        if not (8 <= x <= 29 and 8 <= y <= 28):
            return False
        if x in (8, 29) or y in (8, 28):
            return True
        return n == 4 and (x == 18 or y == 18) or n == 0 and (x in (15, 22) or y in (15, 21))
    return glyph


def make_toolbar(out):
    write(out, SKIN + "Preview_toolbar_sound.png", strip(38, 31, speaker_glyph))
    write(out, SKIN + "PlayBack_toolbar_SplitMode.png", strip(38, 37, list_glyph))
    write(out, SKIN + "Preview_toolbar_poll.png", strip(40, 39, poll_glyph))
    write(out, SKIN + "Preview_toolbar_zoom.png", strip(40, 39, zoom_glyph))
    write(out, SKIN + "Preview_toolbar_pre.png", strip(41, 39, arrow_glyph(True)))
    write(out, SKIN + "Preview_toolbar_next.png", strip(38, 39, arrow_glyph(False)))
    write(out, SKIN + "Preview_toolbar_fullscreen.png", strip(41, 39, full_glyph))
    write(out, SKIN + "Preview_OneWindow.png", strip(38, 37, windows_glyph(1)))
    write(out, SKIN + "Preview_FourWindows.png", strip(38, 37, windows_glyph(4)))
    write(out, SKIN + "Preview_SelectWindow.png", strip(38, 37, windows_glyph(0)))
    # The tool bars' volume sliders (130 x 31 at y = 13), in the look of the other sliders.
    write(out, SKIN + "sliderChannel_PlaySound.bmp", bmp(130, 31, toolbar_channel((70, 70, 80), 13)))
    write(out, SKIN + "sliderChannel_APlaySound.bmp", bmp(130, 31, toolbar_channel((40, 150, 220), 13)))


def picture_icon(kind):
    def pixel(x, y):
        d = ((x - 10.5) ** 2 + (y - 10.5) ** 2) ** 0.5
        if d > 10:
            return (38, 42, 50, 0)
        if kind == "bright":
            on = d <= 4 or (d >= 6 and (x in (10, 11) or y in (10, 11)))
        elif kind == "contrast":
            on = d >= 8.5 or x <= 10
        elif kind == "saturation":
            on = y >= 16 - abs(x - 10.5) * 0.3 or d >= 8.5
        else:
            on = d >= 6
            return ((230, 80, 60, 255) if x < 8 else (80, 200, 90, 255) if x < 14 else (70, 120, 230, 255)) \
                if on else (38, 42, 50, 0)
        return (235, 238, 245, 255) if on else (38, 42, 50, 0)
    return png(22, 22, pixel, alpha=True)


def default_glyph(x, y):
    # "D" for the device's defaults.
    return (x == 18 and 6 <= y <= 18) or (18 <= x <= 28 and y in (6, 18) and abs(x - 23) <= 4) or \
        (x == 31 and 9 <= y <= 15) or (x - y == 22 and 28 <= x <= 31) or (x + y == 46 and 28 <= x <= 31)


def refresh_glyph(x, y):
    d = ((x - 25) ** 2 + (y - 12.5) ** 2) ** 0.5
    return 6 <= d <= 7.5 and not (x > 25 and y < 12) or (x in (30, 31) and 4 <= y <= 8)


def make_picture_panel(out):
    for kind, name in (("bright", "Bright"), ("contrast", "Constrast"), ("saturation", "Saturation"),
                       ("hue", "Hue")):
        write(out, SKIN + "SetVideo_%s.png" % name, picture_icon(kind))
    write(out, SKIN + "SetVideo_Default.png", strip(50, 25, default_glyph))
    write(out, SKIN + "SetPreset_Refresh.png", strip(50, 25, refresh_glyph))
