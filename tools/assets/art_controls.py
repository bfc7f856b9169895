"""Pictures of the client's controls: the PNG button strips, the menu's
background and check mark, the check boxes of the check-box list, and the
fixtures of the controls' tests."""
from imaging import MAGENTA, bmp, png, write

SKIN = "client/Skin_file01/"
TESTS = "tests/controls/"


def button_strip(width, height, faces):
    """Four state pictures side by side: a rounded face with a light rim, on a
    transparent ground (the corners are cut by alpha)."""
    r = 4

    def pixel(x, y):
        q, x = divmod(x, width)
        face = faces[q]
        # distance outside the rounded rectangle's corner circles
        cx = r - x if x < r else x - (width - 1 - r) if x > width - 1 - r else 0
        cy = r - y if y < r else y - (height - 1 - r) if y > height - 1 - r else 0
        if cx * cx + cy * cy > r * r:
            return (0, 0, 0, 0)
        if x in (0, width - 1) or y in (0, height - 1) or cx * cx + cy * cy > (r - 1) * (r - 1):
            return tuple(min(255, c + 60) for c in face) + (255,)
        shade = 18 if y < height // 2 else 0
        return tuple(min(255, c + shade) for c in face) + (255,)
    return png(width * 4, height, pixel, alpha=True)


BUTTON_FACES = ((52, 58, 70), (64, 96, 140), (30, 70, 120), (90, 90, 90))


# Test strips: each quarter a flat colour; quarter q is transparent where
# x + y < 2 + q (a growing corner) and in its last column; pixel (10, 10)
# has alpha 1, which still counts as opaque.
TEST_FACES = ((200, 0, 0), (0, 160, 0), (0, 0, 200), (128, 128, 128))


def test_strip(width, height, clear_quarter=None, extra=0):
    def pixel(x, y):
        if x >= width * 4:
            return (255, 255, 0, 255)  # columns beyond the last quarter
        q, x = divmod(x, width)
        if q == clear_quarter or x + y < 2 + q or x == width - 1:
            return (0, 0, 0, 0)
        alpha = 1 if (x, y) == (10, 10) else 255
        return TEST_FACES[q] + (alpha,)
    return png(width * 4 + extra, height, pixel, alpha=True)


def menu_background(x, y):
    # A narrow dark column beside the text area.
    return (60, 60, 66) if x < 22 else (70, 70, 76)


def menu_check(x, y):
    # A light tick on the menu's dark ground.
    on = (y == 9 - abs(x - 5) and x <= 5) or (x >= 5 and y == 14 - x)
    return (240, 240, 240) if on or (x >= 5 and y == 13 - x) else (60, 60, 66)


def check_boxes(x, y):
    # Image 0 empty, 1 an unchecked box, 2 a checked box, on magenta.
    image, x = divmod(x, 16)
    if image == 0 or not (2 <= x <= 13 and 2 <= y <= 13):
        return MAGENTA
    if x in (2, 13) or y in (2, 13):
        return (40, 40, 40)
    if image == 2 and 5 <= x <= 10 and 5 <= y <= 10:
        return (20, 110, 40)
    return (255, 255, 255)


def make(out):
    write(out, SKIN + "btn_normal.png", button_strip(72, 24, BUTTON_FACES))
    write(out, SKIN + "MenuBK.bmp", bmp(22, 20, menu_background))
    write(out, SKIN + "MenuCheck.bmp", bmp(14, 14, menu_check))
    write(out, "client/controls/checklist.bmp", bmp(48, 16, check_boxes))

    write(out, TESTS + "strip100.png", test_strip(25, 20))
    write(out, TESTS + "strip102.png", test_strip(25, 20, extra=2))
    write(out, TESTS + "strip_clear_hover.png", test_strip(25, 20, clear_quarter=1))
    write(out, TESTS + "strip_tall.png", png(240, 60, lambda x, y: TEST_FACES[x // 60] + (255,), alpha=True))
    for w, h, colour in ((100, 50, (200, 40, 40)), (400, 100, (40, 160, 40)), (400, 300, (40, 40, 200))):
        write(out, TESTS + "image_%dx%d.png" % (w, h), png(w, h, lambda x, y, c=colour: c))
    # A picture for the picture file: four coloured quadrants, 40 x 30.
    write(out, TESTS + "quadrants.bmp",
          bmp(40, 30, lambda x, y: (220, 30, 30) if x < 20 and y < 15 else (30, 200, 30) if y < 15
              else (30, 30, 220) if x < 20 else (230, 230, 30)))
