"""Bitmap slider pictures: channels and thumbs on a magenta ground."""
from imaging import MAGENTA, bmp, write


def slider_channel(groove):
    # A dark rail with a lighter groove along its middle rows.
    return lambda x, y: groove if 4 <= y < 8 else (30, 30, 36)


def slider_thumb(face):
    # A knob on a magenta ground (the ground's colour is picked at (0, 0)).
    def pixel(x, y):
        if x in (0, 9) or y in (0, 11) or (x in (1, 8) and y in (1, 10)):
            return MAGENTA
        return face
    return pixel


def make(out):
    skin = "client/Skin_file01/"
    for name, groove in (("VideoSet", (70, 70, 80)), ("AVideoSet", (40, 150, 220)),
                         ("PlaySpeed", (70, 70, 80)), ("APlaySpeed", (40, 150, 220))):
        write(out, skin + "sliderChannel_%s.bmp" % name, bmp(120, 12, slider_channel(groove)))
    write(out, skin + "sliderChannel_FVideoSet.bmp", bmp(120, 12, slider_channel((90, 90, 60))))
    for name, face in (("PlaySpeed", (200, 200, 210)), ("APlaySpeed", (240, 240, 255)),
                       ("DPlaySpeed", (110, 110, 110))):
        write(out, skin + "sliderThumb_%s.bmp" % name, bmp(10, 12, slider_thumb(face)))
