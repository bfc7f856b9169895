"""QDSY wire formats as a device sees them.

Command packets: "QDSY", u32 TotalSize, u32 IDCode, u32 InfoType, payload, "qdsy".
Stream frames: "QDSY", 24-byte media header (length at header offset 20), payload, "qdsy".
Everything little-endian. This module only builds and checks bytes; sockets live elsewhere.
"""
import struct

HEAD = b"QDSY"
TAIL = b"qdsy"
MAX_TOTAL = 307228
MIN_TOTAL = 20

# InfoType numbers.
LOGIN_REQUEST = 1
LOGIN_REFUSED = 2
LOGIN_ACCEPT = 3
STREAM_REQUEST = 7
STREAM_ACCEPT = 8
DATA_LINK = 10
DOWNLOAD_REFUSED = 12
RIGHT_INVALID = 13
DEVICE_INFO = 14
WANT_SYS_STATUS = 15
WANT_SYS_CONFIG = 16
SETUP_CHANGED = 17
CAM_NAME_CHANGED = 18
PTZ_COMMAND = 19
WANT_DB_DATE = 20
WANT_DB_DAY_FILE = 21
PLAY_FILE_NAME = 22
PLAY_FILE_PES_PACKET = 23
PLAY_FILE_INDEX = 24
WANT_PLAY_FILE_INFO = 25
PLAY_POSITION = 26
STREAM_CONTROL = 27
PLAY_END = 28
DOWNLOAD_REQUEST = 29
FILE_OPEN_FAILED = 31
BACKUP_RIGHT_CHECK = 32
FILE_DOWNLOAD_START = 33
CLIENT_TCP_CLOSE = 40
KEEP_ALIVE = 41
ALARM_IN = 42
ALARM_OUT = 43
GET_USER_RIGHT = 49
GET_LINK_NUM = 50
EMAIL_TEST = 51
DVR_CONTROL_0 = 52
DVR_CONTROL_1 = 53
PTZ_DATA = 54
WANT_CRUISE_CONFIG = 55
RSL_2_4 = 56

# Payload sizes of what a client may send, by InfoType. None: computed (see expected_total).
_CLIENT_PAYLOAD = {
    LOGIN_REQUEST: 20, STREAM_REQUEST: 12, DATA_LINK: 8, DEVICE_INFO: 0, WANT_SYS_STATUS: 0,
    WANT_SYS_CONFIG: 4, SETUP_CHANGED: None, CAM_NAME_CHANGED: 20, PTZ_COMMAND: 12,
    WANT_DB_DATE: 0, WANT_DB_DAY_FILE: 4, PLAY_FILE_NAME: 64, PLAY_FILE_PES_PACKET: 8,
    PLAY_FILE_INDEX: 0, WANT_PLAY_FILE_INFO: 64, STREAM_CONTROL: 8, DOWNLOAD_REQUEST: 28,
    BACKUP_RIGHT_CHECK: 0, FILE_DOWNLOAD_START: 28, 34: 0, 35: 0, 36: 0, 37: 0, 38: 0, 39: 0,
    CLIENT_TCP_CLOSE: 4, KEEP_ALIVE: 0, ALARM_IN: 12, ALARM_OUT: 8, 44: 0, 45: 0, 46: 0, 47: 0,
    48: 0, GET_USER_RIGHT: 0, GET_LINK_NUM: 0, EMAIL_TEST: 0, DVR_CONTROL_0: 0, DVR_CONTROL_1: 0,
    PTZ_DATA: None, WANT_CRUISE_CONFIG: 8, RSL_2_4: 8,
}

# SETUP_CHANGED payload size by command word as sent: (v1, v2, v3, v4).
_SETUP_PAYLOAD = {
    0: (3136, 3140, 3140, 3140),
    1: (1640, 1640, 1640, 1640),
    2: (688, 2300, 2300, 2300),
    3: (2296, 32, 32, 32),
    4: (32, 572, 600, 852),
    5: (28, 84, 84, 84),
    6: (488, 728, 728, 728),
    7: (80, 96, 96, 1040),
    8: (724, 12, 12, 12),
    9: (8, 0, 0, 0),
    2000: (0, 688, 688, 688),
    2001: (0, 28, 28, 28),
}

NAMES = {v: k for k, v in list(globals().items())
         if k.isupper() and isinstance(v, int) and k not in ("MAX_TOTAL", "MIN_TOTAL")}


def protocol_version(firmware):
    if firmware < 0x20800:
        return 1
    if firmware <= 0x2080A:
        return 2
    if firmware <= 0x3000A:
        return 3
    return 4


def setup_payload_size(version, command, firmware):
    row = _SETUP_PAYLOAD.get(command)
    if row is None:
        return 0
    if command == 4 and version == 4 and firmware >= 0x30020:
        return 856
    return row[version - 1]


def expected_total(info_type, payload, firmware):
    """TotalSize a client must send for this packet, or None when the InfoType is not one a
    client sends. `payload` is the received payload (its words choose the variable sizes)."""
    if info_type not in _CLIENT_PAYLOAD:
        return None
    size = _CLIENT_PAYLOAD[info_type]
    if info_type == SETUP_CHANGED:
        command = u32(payload, 0) if len(payload) >= 4 else 0
        size = setup_payload_size(protocol_version(firmware), command, firmware)
    elif info_type == PTZ_DATA:
        mode = u32(payload, 4) if len(payload) >= 8 else 0
        length = u32(payload, 8) if len(payload) >= 12 else 0
        size = 12 + (length if mode == 31 else 0)
    return 20 + size


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def words(*values):
    return struct.pack("<%dI" % len(values), *[v & 0xFFFFFFFF for v in values])


def packet(info_type, idcode, payload=b""):
    """One command packet, TotalSize = 20 + payload."""
    return HEAD + struct.pack("<III", 20 + len(payload), idcode & 0xFFFFFFFF, info_type) + bytes(payload) + TAIL


def frame(header, payload):
    """One stream frame: the 24-byte media header (its length field is set here) and payload."""
    header = bytearray(header)
    struct.pack_into("<I", header, 20, len(payload))
    return HEAD + bytes(header) + bytes(payload) + TAIL


def media_header(channel, kind, frame_kind, stamp_ms, ltime, length=0, audio_link=0, byte5=0):
    """24-byte media packet header. kind 2 video, 3 audio; frame_kind 0 key, 1 predicted."""
    h = bytearray(24)
    struct.pack_into("<I", h, 0, channel)
    h[5] = byte5
    h[7] = kind
    h[8] = audio_link
    h[11] = frame_kind
    struct.pack_into("<III", h, 12, stamp_ms & 0xFFFFFFFF, ltime & 0xFFFFFFFF, length)
    return bytes(h)


def text_field(text, size):
    """Narrow text in code page 936, cut to the field and zero-padded."""
    raw = text.encode("gbk") if isinstance(text, str) else bytes(text)
    return raw[:size].ljust(size, b"\0")


def field_text(raw):
    return bytes(raw).split(b"\0", 1)[0].decode("gbk", errors="replace")


class Item:
    """What a reader found: a command packet, a stream frame, or a framing fault."""
    __slots__ = ("kind", "info_type", "idcode", "total", "payload", "header", "raw", "problem")

    def __init__(self, kind, raw=b"", info_type=None, idcode=None, total=None, payload=b"", header=b"",
                 problem=None):
        self.kind = kind          # "packet", "frame" or "fault"
        self.raw = raw
        self.info_type = info_type
        self.idcode = idcode
        self.total = total
        self.payload = payload
        self.header = header
        self.problem = problem


class Reader:
    """Cuts a byte stream into command packets and stream frames.

    feed(bytes) then next() until it returns None. Bad bytes come back as "fault" items that say
    what was wrong; the reader then searches the next head magic after the bad one, so one broken
    packet costs only itself. `frames`: a head whose u32 at offset 4 is below 20 is a stream frame
    (its channel stands there) rather than a command packet.
    """

    def __init__(self, frames=False, max_frame_payload=2 * 1024 * 1024):
        self.buf = bytearray()
        self.frames = frames
        self.max_frame_payload = max_frame_payload

    def feed(self, data):
        self.buf += data

    def pending(self):
        return len(self.buf)

    def _skip_to_head(self):
        """Drops the bad head magic at the start and everything up to the next one."""
        i = self.buf.find(HEAD, 1)
        if i < 0:
            i = max(1, len(self.buf) - 3)  # a magic may be arriving in parts
        del self.buf[:i]

    def next(self):
        buf = self.buf
        if len(buf) < 4:
            return None
        if buf[:4] != HEAD:
            i = buf.find(HEAD)
            if i < 0:
                cut = len(buf) - 3
                if cut <= 0:
                    return None
                dropped = bytes(buf[:cut])
                del buf[:cut]
                return Item("fault", raw=dropped, problem="garbage: %d bytes before a head magic" % len(dropped))
            dropped = bytes(buf[:i])
            del buf[:i]
            return Item("fault", raw=dropped, problem="garbage: %d bytes before a head magic" % len(dropped))
        if len(buf) < 16:
            return None
        word = u32(buf, 4)
        if self.frames and word < MIN_TOTAL:
            return self._next_frame()
        total = word
        if total < MIN_TOTAL or total > MAX_TOTAL:
            raw = bytes(buf[:16])
            self._skip_to_head()
            return Item("fault", raw=raw, total=total, info_type=u32(raw, 12), idcode=u32(raw, 8),
                        problem="TotalSize %d outside %d..%d" % (total, MIN_TOTAL, MAX_TOTAL))
        if len(buf) < total:
            return None
        raw = bytes(buf[:total])
        if raw[-4:] != TAIL:
            self._skip_to_head()
            return Item("fault", raw=raw, total=total, info_type=u32(raw, 12), idcode=u32(raw, 8),
                        problem="wrong tail %r at TotalSize - 4" % raw[-4:])
        del buf[:total]
        return Item("packet", raw=raw, info_type=u32(raw, 12), idcode=u32(raw, 8), total=total,
                    payload=raw[16:-4])

    def _next_frame(self):
        buf = self.buf
        if len(buf) < 28:
            return None
        length = u32(buf, 24)
        if length + 4 > self.max_frame_payload:
            raw = bytes(buf[:28])
            self._skip_to_head()
            return Item("fault", raw=raw, problem="frame payload %d above %d" % (length, self.max_frame_payload))
        size = 28 + length + 4
        if len(buf) < size:
            return None
        raw = bytes(buf[:size])
        if raw[-4:] != TAIL:
            self._skip_to_head()
            return Item("fault", raw=raw, problem="frame without its tail magic")
        del buf[:size]
        return Item("frame", raw=raw, header=raw[4:28], payload=raw[28:-4], total=size)
