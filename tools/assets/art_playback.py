"""Pictures of the remote-playback panes: the search button's strip and the
title strip of the playback windows."""
from art_controls import BUTTON_FACES, button_strip
from imaging import bmp, write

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
