"""The state of one simulated device: identity, users, device information, configuration
records, rights, record lists and recordings, its fault plan and its log.

Created and changed by the control connection, read by the connection threads; every change
and every read of mutable state goes through the device's lock. Wire bytes are built here;
the sockets are in conns.py.
"""
import datetime
import random
import struct
import threading
import time

from . import faults
from . import media
from . import wire

DEFAULTS = {
    "name": "dev",
    "users": {"admin": "1234"},
    "login_reply": None,     # forced reply InfoType (2, 4, 5, 6 or any other); None: check the users
    "firmware": 0x30020,
    "second_word": 0x11,
    "channels": 4,
    "names": None,           # channel names; default "CH1".. (code page 936 on the wire)
    "audio": None,           # audio byte per channel (1-based audio channel, 0 none); default channel n -> n
    "video_standard": 1,
    "table1": None,          # the two per-channel byte tables of the device information
    "table2": None,
    "rights": "01" * 16,     # hex, 16 bytes
    "link_count": None,      # GET_LINK_NUM answer; None: the device's open connections
    "time_offset": 0,        # seconds the device's clock is ahead of UTC (day file lists)
    "pace": "realtime",      # live streams and talk voice: "realtime" (25 frames/s) or "fast"
    "talk_voice": True,      # send voice frames on the talk connection
    "live_audio": True,      # send the chosen channel's voice frames on live stream connections
    "download_refuse": False,   # answer DATA_LINK with 12 even when it is right
    "right_invalid_after": None,  # send 13 after this many packets of a download
    "index_part": None,      # items per PLAY_FILE_INDEX answer (default: the recording's)
    "index_first_last": True,  # the part that starts at item 1 comes last
    "login_pad": 0,          # zero bytes after the three words of the login reply
    "accept_pad": 0,         # zero bytes after the word of the stream answer
    "log_sent": False,       # log every live video frame sent (event "sent": header and payload)
}

_KNOWN = set(DEFAULTS) | {"id", "idcode", "link_word", "recordings", "records", "cruise", "info_hex"}


def record_size(command, firmware):
    """The device's own size of a configuration record, by command and firmware."""
    version = wire.protocol_version(firmware)
    if command == 4:
        return {1: 484, 2: 564, 3: 592}.get(version, 848 if firmware >= 0x30020 else 844)
    if command == 7:
        return {1: 4, 2: 88, 3: 88}.get(version, 1032)
    return {0: 3132, 1: 1632, 2: 2292, 3: 24, 5: 80, 6: 720, 8: 4}.get(command)


def _fresh(old):
    while True:
        v = random.randint(0x1000, 0x7FFFFFFF)
        if v != old:
            return v


class Log:
    """Everything a device received, in order. Each entry carries a sequence number so that a
    reader can ask only for what came since."""

    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._seq = 0

    def add(self, **entry):
        with self._lock:
            self._seq += 1
            entry["seq"] = self._seq
            entry["time"] = round(time.time(), 3)
            self._entries.append(entry)

    def since(self, seq=0):
        with self._lock:
            return [e for e in self._entries if e["seq"] > seq]


class Device:
    def __init__(self, dev_id, spec, library):
        unknown = set(spec) - _KNOWN
        if unknown:
            raise ValueError("unknown device settings: %s" % ", ".join(sorted(unknown)))
        self.id = dev_id
        self.lock = threading.RLock()
        self.library = library
        self.plan = faults.Plan()
        self.log = Log()
        self.cfg = dict(DEFAULTS)
        self.records = {}
        self.recordings = []
        self.idcode = int(spec.get("idcode", _fresh(0)))
        self.link_word = int(spec.get("link_word", _fresh(0)))
        self.talk_port = 0
        self.cruise = bytes(1032)
        self.info_override = None
        self.update(spec)

    # --- settings -----------------------------------------------------------------------

    def update(self, spec):
        unknown = set(spec) - _KNOWN
        if unknown:
            raise ValueError("unknown device settings: %s" % ", ".join(sorted(unknown)))
        with self.lock:
            for k in DEFAULTS:
                if k in spec:
                    self.cfg[k] = spec[k]
            n = int(self.cfg["channels"])
            if not 1 <= n <= 16:
                raise ValueError("channels must be 1 to 16")
            if "idcode" in spec:
                self.idcode = int(spec["idcode"])
            if "link_word" in spec:
                self.link_word = int(spec["link_word"])
            if "info_hex" in spec:
                raw = bytes.fromhex(spec["info_hex"]) if spec["info_hex"] else None
                if raw is not None and len(raw) != 420:
                    raise ValueError("info_hex must be 420 bytes")
                self.info_override = raw
            if "cruise" in spec:
                self.cruise = bytes.fromhex(spec["cruise"]).ljust(1032, b"\0")[:1032]
            for rec in spec.get("records", []):
                self.records[int(rec["command"])] = bytes.fromhex(rec["hex"])
            if "recordings" in spec:
                self.recordings = [media.Recording(r, self.library, self.cfg["video_standard"], self.names())
                                   for r in spec["recordings"]]

    def names(self):
        names = self.cfg["names"] or ["CH%d" % (i + 1) for i in range(16)]
        return (list(names) + [""] * 16)[:16]

    @property
    def firmware(self):
        return int(self.cfg["firmware"])

    @property
    def version(self):
        return wire.protocol_version(self.firmware)

    def new_identity(self, idcode=None, link_word=None):
        """A reboot's new IDCode and link word: the given ones, else fresh ones unlike the old."""
        with self.lock:
            old_id, old_link = self.idcode, self.link_word
            self.idcode = int(idcode) if idcode is not None else _fresh(old_id)
            self.link_word = int(link_word) if link_word is not None else _fresh(old_link)

    # --- answers ------------------------------------------------------------------------

    def check_login(self, payload):
        """The reply InfoType for a login request's payload: 3 accepts."""
        with self.lock:
            forced = self.cfg["login_reply"]
            if forced is not None:
                return int(forced)
            user, password = bytes(payload[4:12]), bytes(payload[12:20])
            for name, pw in self.cfg["users"].items():
                if wire.text_field(name, 8) == user and wire.text_field(pw, 8) == password:
                    return wire.LOGIN_ACCEPT
            return wire.LOGIN_REFUSED

    def login_words(self):
        with self.lock:
            pad = bytes(int(self.cfg["login_pad"]))
            return wire.words(self.link_word, self.cfg["second_word"], self.firmware) + pad

    def device_info(self):
        """The 420-byte device information."""
        with self.lock:
            if self.info_override is not None:
                return self.info_override
            n = int(self.cfg["channels"])
            info = bytearray(420)
            info[0:16] = wire.text_field(self.cfg["name"], 16)
            for i, name in enumerate(self.names()):
                info[16 * (i + 1):16 * (i + 2)] = wire.text_field(name, 16)
            audio = self.cfg["audio"] or [i + 1 if i < n else 0 for i in range(16)]
            t1 = self.cfg["table1"] or [0] * 16
            t2 = self.cfg["table2"] or [0] * 16
            for i in range(16):
                info[336 + i] = t1[i] & 0xFF if i < len(t1) else 0
                info[352 + i] = t2[i] & 0xFF if i < len(t2) else 0
                info[368 + i] = audio[i] & 0xFF if i < len(audio) else 0
            info[400] = int(self.cfg["video_standard"]) & 0xFF
            info[401] = n
            return bytes(info)

    def record(self, command):
        """The stored record of a command: what was written last, else zeros of the device's
        size (the network record carries the talk port at byte 52). None: no such record."""
        with self.lock:
            if command in self.records:
                return self.records[command]
            size = record_size(command, self.firmware)
            if size is None:
                return None
            rec = bytearray(size)
            if command == 4 and size >= 54:
                struct.pack_into("<H", rec, 52, self.talk_port)
            return bytes(rec)

    def config_answer(self, command):
        rec = self.record(command)
        if rec is None:
            rec = b""
        head = wire.words(command) if self.version == 1 else wire.words(command, len(rec))
        return head + rec

    def store_setup(self, payload):
        """Stores a written record: u32 command, (versions 2 to 4) u32 length, record.
        Returns (command, record, problem)."""
        if len(payload) < 4:
            return None, b"", "setup payload of %d bytes" % len(payload)
        command = wire.u32(payload, 0)
        problem = None
        if self.version == 1:
            rec = bytes(payload[4:])
        else:
            if len(payload) < 8:
                return command, b"", "setup payload without its length word"
            length = wire.u32(payload, 4)
            rec = bytes(payload[8:8 + length])
            if length > len(payload) - 8:
                problem = "record length %d above the %d bytes that came" % (length, len(payload) - 8)
        with self.lock:
            self.records[command] = rec
        return command, rec, problem

    def rights(self):
        with self.lock:
            return bytes.fromhex(self.cfg["rights"]).ljust(16, b"\0")[:16]

    def cruise_answer(self, payload):
        with self.lock:
            return bytes(payload[:8]).ljust(8, b"\0") + self.cruise

    def _day(self, t):
        d = datetime.datetime.fromtimestamp(t + int(self.cfg["time_offset"]), datetime.timezone.utc)
        return d.year * 65536 + d.month * 256 + d.day

    def date_list(self):
        with self.lock:
            days = sorted({self._day(r.start) for r in self.recordings})[:4096]
        return (wire.words(len(days), *days) if days else wire.words(0)).ljust(16388, b"\0")

    def day_files(self, day):
        with self.lock:
            recs = [r for r in self.recordings if self._day(r.start) == day]
            body = wire.words(int(self.cfg["time_offset"]), len(recs)) + b"".join(r.day_entry() for r in recs)
        return body[:16388].ljust(16388, b"\0")

    def find_recording(self, name_field):
        name = wire.field_text(name_field)
        with self.lock:
            for r in self.recordings:
                if r.name == name:
                    return r
        return None

    def describe(self):
        with self.lock:
            return {"id": self.id, "idcode": self.idcode, "link_word": self.link_word,
                    "talk_port": self.talk_port, "firmware": self.firmware, "version": self.version,
                    "recordings": [{"name": r.name, "size": r.size, "packets": len(r.packets),
                                    "index": len(r.index), "start": r.start, "end": r.end, "mask": r.mask}
                                   for r in self.recordings]}
