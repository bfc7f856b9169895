"""Pictures of the time bar, the month calendar and the map pin: the grab and
pointing-hand cursors, the calendar's arrow strip, the time bar's tool images
and a two-look map pin."""
import struct

from imaging import MAGENTA, bmp, png, write


def cur(size, hot, pixel):
    """Single-image .cur: 32-bit BGRA DIB, AND mask set where alpha is 0."""
    xor = bytearray()
    mask = bytearray()
    mask_row = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):  # bottom-up
        bits = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = pixel(x, y)
            xor.extend((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.extend(bits)
    bih = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = bih + bytes(xor) + bytes(mask)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    return head + entry + image


def hand(closed):
    # A white mitten with a black outline: fingers up (pointing) or folded (grab).
    def inside(x, y):
        if 10 <= y <= 26 and 7 <= x <= 22:  # palm
            return True
        if closed:
            return 7 <= y < 10 and 8 <= x <= 21 and (x - 8) % 4 != 3
        if 2 <= y < 10 and 11 <= x <= 14:  # the pointing finger
            return True
        return 6 <= y < 10 and 15 <= x <= 21 and (x - 15) % 3 != 2

    def pixel(x, y):
        if inside(x, y):
            return (255, 255, 255, 255)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            if inside(x + dx, y + dy):
                return (0, 0, 0, 255)
        return (0, 0, 0, 0)
    return pixel


def arrows(x, y):
    # Ten 10 x 9 images: double left, left, empty, right, double right; then
    # the same five in the hot colour.
    i, cx = divmod(x, 10)
    kind, hot = i % 5, i >= 5
    ink = (255, 220, 120) if hot else (230, 230, 230)

    def tri(left_pointing, x0):
        # A triangle 4 wide, 7 high, rows 1..7.
        d = cx - x0
        if not 0 <= d < 4 or not 1 <= y <= 7:
            return False
        reach = 3 - abs(y - 4)
        return (d >= 3 - reach) if left_pointing else (d <= reach)

    on = {0: tri(True, 1) or tri(True, 5), 1: tri(True, 3), 2: False,
          3: tri(False, 3), 4: tri(False, 1) or tri(False, 5)}[kind]
    return ink if on else MAGENTA


def tool_images(x, y):
    # Two 18 x 18 images on magenta: a film frame and a magnifier.
    i, cx = divmod(x, 18)
    if i == 0:
        if 2 <= cx <= 15 and 4 <= y <= 13:
            return (200, 200, 200) if cx in (2, 15) or y in (4, 13) else (60, 120, 200)
        return MAGENTA
    d = ((cx - 7) ** 2 + (y - 7) ** 2) ** 0.5
    if 3.5 <= d <= 5.5 or (cx - y == 0 and 11 <= cx <= 15):
        return (220, 220, 220)
    return MAGENTA


def pin(x, y):
    # Two 24 x 24 looks side by side: a blue camera marker, then the red alarm look.
    half, cx = divmod(x, 24)
    body = (40, 110, 220, 255) if half == 0 else (230, 40, 40, 255)
    d = ((cx - 11.5) ** 2 + (y - 11.5) ** 2) ** 0.5
    if d <= 4:
        return (255, 255, 255, 255)
    if d <= 11:
        return body
    return (0, 0, 0, 0)


def make(out):
    write(out, "client/controls2/grab.cur", cur(32, (14, 14), hand(True)))
    write(out, "client/controls2/point.cur", cur(32, (12, 2), hand(False)))
    write(out, "client/controls2/calendar_arrows.bmp", bmp(100, 9, arrows))
    write(out, "client/Skin_file01/RecPlayCtr.bmp", bmp(36, 18, tool_images))
    write(out, "client/Skin_file01/map_pin_camera.png", png(48, 24, pin, alpha=True))
