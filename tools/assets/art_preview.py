"""Pictures of the preview page's left pane: the two list tabs above and the four
panel tabs below (four-state strips: normal, hover, pressed, disabled)."""
from art_wall import strip
from imaging import write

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
