"""Pictures of the electronic map: the two pin images (normal and alarm look
side by side), the zoom tool bar's four button strips and its ground, the
panels' ground and header, the floor plans of the e-map tests, and the demo site
map that scripts/run puts beside the program."""
from art_controls import BUTTON_FACES
from imaging import bmp, png, write

SKIN = "client/Skin_file01/"
TESTS = "tests/emap/"


def hot_point(x, y):
    # A camera in a disc: blue, then the red alarm look.
    half, cx = divmod(x, 24)
    body = (30, 120, 210, 255) if half == 0 else (235, 40, 40, 255)
    d = ((cx - 11.5) ** 2 + (y - 11.5) ** 2) ** 0.5
    if d > 11:
        return (0, 0, 0, 0)
    if 7 <= y <= 14 and 5 <= cx <= 13:
        return (250, 250, 250, 255)
    if 8 <= y <= 13 and 14 <= cx <= 17 and abs(y - 10.5) <= (cx - 13) * 0.9:
        return (250, 250, 250, 255)
    return body


def hot_area(x, y):
    # A door into another map: a green frame with an arrow, then the red alarm look.
    half, cx = divmod(x, 24)
    body = (40, 160, 80, 255) if half == 0 else (235, 40, 40, 255)
    if not (2 <= cx <= 21 and 2 <= y <= 21):
        return (0, 0, 0, 0)
    if cx in (2, 21) or y in (2, 21) or cx in (3, 20) or y in (3, 20):
        return body
    if 10 <= y <= 13 and 6 <= cx <= 13:
        return (255, 255, 255, 255)
    if 14 <= cx <= 17 and abs(y - 11.5) <= (17 - cx) * 1.2 + 0.5:
        return (255, 255, 255, 255)
    return (250, 250, 250, 90)


def glyph(kind):
    def draw(x, y):
        cx, cy = x - 17.5, y - 17.5
        if kind in ("in", "out"):
            bar = abs(cy) <= 1.5 and abs(cx) <= 9
            stem = abs(cx) <= 1.5 and abs(cy) <= 9
            return bar or (kind == "in" and stem)
        if kind == "real":
            return (abs(cx + 4) <= 1.5 and abs(cy) <= 9) or (abs(cx - 4) <= 1.5 and abs(cy) <= 9) or \
                (abs(cx) <= 0.6 and abs(cy) in (3.5, 4.5))
        # wide map: four corners
        return (abs(abs(cx) - 9) <= 1 and 4 <= abs(cy) <= 10) or (abs(abs(cy) - 9) <= 1 and 4 <= abs(cx) <= 10)
    return draw


def tool_strip(kind):
    draw = glyph(kind)
    r = 4

    def pixel(x, y):
        q, bx = divmod(x, 36)
        face = BUTTON_FACES[q]
        cx = r - bx if bx < r else bx - (35 - r) if bx > 35 - r else 0
        cy = r - y if y < r else y - (35 - r) if y > 35 - r else 0
        if cx * cx + cy * cy > r * r:
            return (0, 0, 0, 0)
        if draw(bx, y):
            return ((220, 226, 236), (255, 255, 255), (255, 255, 255), (120, 120, 120))[q] + (255,)
        return tuple(min(255, c + (18 if y < 18 else 0)) for c in face) + (255,)
    return png(36 * 4, 36, pixel, alpha=True)


def plan(width, height):
    # A floor plan: pale ground, walls every 100 pixels, a coloured room in each corner.
    def pixel(x, y):
        if x < 4 or y < 4 or x >= width - 4 or y >= height - 4 or (x % 100 < 3 and y % 150 > 30):
            return (70, 70, 80)
        if x < width // 3 and y < height // 3:
            return (230, 200, 160)
        if x >= 2 * width // 3 and y >= 2 * height // 3:
            return (170, 210, 230)
        return (236, 236, 226)
    return pixel


def demo_site(width, height):
    # A site seen from above: a fence, a road from the gate round the main building,
    # a car park, a store and a guard house, on grass.
    def inside(x, y, box):
        return box[0] <= x < box[2] and box[1] <= y < box[3]

    main = (300, 110, 620, 330)
    store = (80, 360, 260, 500)
    guard = (690, 430, 760, 480)
    park = (300, 390, 620, 510)
    rooms_x, rooms_y = (300, 410, 520, 620), (110, 220, 330)

    def pixel(x, y):
        if x < 12 or y < 12 or x >= width - 12 or y >= height - 12:
            return (30, 90, 40)  # hedge
        if (x in (18, 19) or y in (18, 19) or x in (width - 20, width - 19) or y in (height - 20, height - 19)) \
                and not (y >= height - 20 and 640 <= x < 680):
            return (90, 90, 96)  # fence, open at the gate
        for box in (main, store, guard):
            if inside(x, y, box):
                edge = x - box[0] < 4 or box[2] - x <= 4 or y - box[1] < 4 or box[3] - y <= 4
                if edge:
                    return (70, 70, 80)
                wall = (any(abs(x - r) < 2 for r in rooms_x) and abs(y - 165) >= 14 and abs(y - 275) >= 14) or \
                    (any(abs(y - r) < 2 for r in rooms_y) and all(abs(x - d) >= 14 for d in (355, 465, 570)))
                if box is main and wall:
                    return (70, 70, 80)  # inner walls with doors
                if box is main and x < 410 and y < 220:
                    return (230, 200, 160)
                if box is main and x >= 520 and y >= 220:
                    return (170, 210, 230)
                return (236, 236, 226) if box is main else (214, 200, 176)
        if inside(x, y, park):
            if (x - park[0]) % 40 < 2 and y < park[1] + 50:
                return (245, 245, 245)  # bay lines
            return (120, 120, 126)
        road = (640 <= x < 680 and y >= 340) or (260 <= x < 680 and 340 <= y < 380) or \
               (260 <= x < 300 and 70 <= y < 380) or (260 <= x < 680 and 70 <= y < 110) or \
               (640 <= x < 680 and 70 <= y < 380)
        if road:
            if (640 <= x < 680 and abs(x - 659.5) < 1 and y % 24 < 12) or \
                    (340 <= y < 380 and abs(y - 359.5) < 1 and x % 24 < 12):
                return (250, 230, 90)  # centre marks
            return (96, 96, 104)
        if ((x * 7 + y * 13) % 97) < 3:
            return (58, 112, 54)  # tufts
        return (72, 128, 66)
    return pixel


def make(out):
    write(out, SKIN + "HotPoint.png", png(48, 24, hot_point, alpha=True))
    write(out, SKIN + "HotArea.png", png(48, 24, hot_area, alpha=True))
    for name, kind in (("ZoomOut", "out"), ("ZoomIn", "in"), ("RealSize", "real"), ("MaxSize", "wide")):
        write(out, SKIN + "MapToolBar_%s.png" % name, tool_strip(kind))
    write(out, SKIN + "Preview_toolbar_bk.png", png(16, 46, lambda x, y: (44 + y // 3, 50 + y // 3, 60 + y // 3)))
    write(out, SKIN + "Preview_list_bk.png", png(16, 64, lambda x, y: (38, 42, 50)))
    write(out, SKIN + "Playback_btn_device.png",
          png(243, 64, lambda x, y: (30, 70 + y, 120 + y) if 8 <= y <= 56 else (38, 42, 50)))
    write(out, TESTS + "plan.bmp", bmp(400, 300, plan(400, 300)))
    write(out, TESTS + "floor.bmp", bmp(1000, 700, plan(1000, 700)))
    write(out, "demo/Demo site map.bmp", bmp(800, 560, demo_site(800, 560)))
