"""Bitmap slider pictures: channels and thumbs on a magenta ground."""
from imaging import MAGENTA, bmp, write


def slider_channel(groove):
    # A dark rail with a lighter groove along its middle rows.
    return lambda x, y: groove if 4 <= y < 8 else (30, 30, 36)


def toolbar_channel(groove, top):
    # The rail along the top 12 rows; below it the tool bar's ground
    # (Preview_toolbar_bk.png) as it lies under a slider placed at y = top.
    rail = slider_channel(groove)
    return lambda x, y: rail(x, y) if y < 12 else (44 + (top + y) // 3, 50 + (top + y) // 3, 60 + (top + y) // 3)


def slider_thumb(face):
    # A knob on a magenta ground (the ground's colour is picked at (0, 0)).
    def pixel(x, y):
        if x in (0, 9) or y in (0, 11) or (x in (1, 8) and y in (1, 10)):
            return MAGENTA
        return face
    return pixel


def make(out):
    skin = "client/Skin_file01/"
    for name, groove in (("VideoSet", (70, 70, 80)), ("AVideoSet", (40, 150, 220))):
        write(out, skin + "sliderChannel_%s.bmp" % name, bmp(120, 12, slider_channel(groove)))
    # The local playback tool bar's speed slider fills its 298 x 31 place.
    for name, groove in (("PlaySpeed", (70, 70, 80)), ("APlaySpeed", (40, 150, 220))):
        write(out, skin + "sliderChannel_%s.bmp" % name, bmp(298, 31, toolbar_channel(groove, 10)))
    write(out, skin + "sliderChannel_FVideoSet.bmp", bmp(120, 12, slider_channel((90, 90, 60))))
    for name, face in (("PlaySpeed", (200, 200, 210)), ("APlaySpeed", (240, 240, 255)),
                       ("DPlaySpeed", (110, 110, 110))):
        write(out, skin + "sliderThumb_%s.bmp" % name, bmp(10, 12, slider_thumb(face)))
