"""Media a simulated device serves: H.264 access units per channel, audio payloads (voice
frames), and recordings (header, packets and the device's index) built from them.

Clips come from a media folder made at build time (main_N.h264 at 704x576, sub_N.h264 at
352x288, voice.bin: a 440 Hz tone as voice frames); without it a synthetic stream with the
same structure stands in.
Loaded clips are cached per path; everything here is read-only once built.
"""
import os
import struct
import threading

from . import wire

FPS = 25
AUDIO_FRAME = 168          # bytes of one audio payload: a voice frame of 320 samples (40 ms)
HEADER_SIZE = 1428


class AccessUnit:
    __slots__ = ("data", "key")

    def __init__(self, data, key):
        self.data = data
        self.key = key


def _nal_starts(data):
    """Yields (start of start code, start of NAL) for every Annex B start code."""
    i, n = 0, len(data)
    while True:
        j = data.find(b"\0\0\1", i)
        if j < 0 or j + 3 >= n:
            return
        sc = j - 1 if j > 0 and data[j - 1] == 0 else j
        yield sc, j + 3
        i = j + 3


def split_access_units(data):
    """Cuts an Annex B stream into access units. A unit starts at an access-unit delimiter, at
    SEI/SPS/PPS after a picture's slices, or at a slice with first_mb_in_slice 0 after another
    picture's slices. A unit holding an IDR slice is a key frame."""
    nals = list(_nal_starts(data))
    units = []
    cur_start, cur_has_vcl, cur_key = None, False, False
    for k, (sc, nal) in enumerate(nals):
        t = data[nal] & 0x1F
        first_slice = t in (1, 5) and nal + 1 < len(data) and (data[nal + 1] & 0x80)
        new = cur_start is None or t == 9 or (cur_has_vcl and (t in (6, 7, 8) or first_slice))
        if new and cur_start is not None:
            units.append(AccessUnit(bytes(data[cur_start:sc]), cur_key))
            cur_has_vcl, cur_key = False, False
        if new:
            cur_start = sc
        if t in (1, 5):
            cur_has_vcl = True
        if t == 5:
            cur_key = True
    if cur_start is not None:
        units.append(AccessUnit(bytes(data[cur_start:]), cur_key))
    return [u for u in units if u.data]


def synthetic_clip(label, frames=50, gop=FPS):
    """Units with the structure of a real stream (SPS, PPS, IDR every gop, P slices) but
    not decodable: for a simulator started without a media folder."""
    out = []
    tag = label.encode()
    for i in range(frames):
        if i % gop == 0:
            data = (b"\0\0\0\1\x67\x4d\x40\x1e" + tag + b"\0\0\0\1\x68\xee\x3c\x80" +
                    b"\0\0\0\1\x65\x88" + tag + bytes([i & 0xFF]) * 64)
            out.append(AccessUnit(data, True))
        else:
            out.append(AccessUnit(b"\0\0\0\1\x41\x9a" + tag + bytes([i & 0xFF]) * 24, False))
    return out


class MediaLibrary:
    """Clips by stream kind and channel, loaded once."""

    def __init__(self, folder=None):
        self.folder = folder
        self._cache = {}
        self._lock = threading.Lock()

    def _clip_count(self, prefix):
        if not self.folder:
            return 0
        n = 0
        while os.path.exists(os.path.join(self.folder, "%s_%d.h264" % (prefix, n + 1))):
            n += 1
        return n

    def video(self, sub, channel):
        """Access units of a 1-based channel: main stream (704x576) or sub stream (352x288)."""
        prefix = "sub" if sub else "main"
        with self._lock:
            key = (prefix, channel)
            if key not in self._cache:
                count = self._clip_count(prefix)
                if count:
                    path = os.path.join(self.folder, "%s_%d.h264" % (prefix, (channel - 1) % count + 1))
                    with open(path, "rb") as f:
                        units = split_access_units(f.read())
                else:
                    units = synthetic_clip("%s%d" % (prefix, channel))
                self._cache[key] = units
            return self._cache[key]

    def audio(self):
        """Audio payloads, AUDIO_FRAME bytes each: the media folder's voice frames of the tone
        (voice.bin), else bytes of the same shape that decode to nothing."""
        with self._lock:
            if "audio" not in self._cache:
                raw = b""
                if self.folder and os.path.exists(os.path.join(self.folder, "voice.bin")):
                    with open(os.path.join(self.folder, "voice.bin"), "rb") as f:
                        raw = f.read()
                if len(raw) < AUDIO_FRAME:
                    raw = bytes((i * 7) & 0xFF for i in range(AUDIO_FRAME * 25))
                n = len(raw) // AUDIO_FRAME
                self._cache["audio"] = [raw[i * AUDIO_FRAME:(i + 1) * AUDIO_FRAME] for i in range(n)]
            return self._cache["audio"]


class Recording:
    """One recording of a device, in the form it serves it.

    header: the 1428-byte file header; packets: (offset, bytes) of every media packet, offsets
    counted from the first byte of the file; index: 10-byte items in device form, one per packet
    (channel in the low nibble of the flags, class in bits 4-5: 0 key video, 1 other video, 2 audio).
    """

    def __init__(self, spec, library, video_standard, names):
        self.name = spec["name"]
        self.channels = sorted(spec.get("channels", [1]))
        self.start = int(spec.get("start", 1765706400))
        seconds = int(spec.get("seconds", 2))
        self.kinds = list(spec.get("kinds", [1, 0, 0, 0, 0]))
        self.value = int(spec.get("value", 0))
        self.index_part = int(spec.get("index_part", 40))
        self.audio = bool(spec.get("audio", False))
        sub = bool(spec.get("sub", False))
        frames = seconds * FPS
        body = []
        offset = HEADER_SIZE
        audio = library.audio()
        self.index = []
        self.packets = []
        for i in range(frames):
            ltime = self.start + i // FPS
            for ch in self.channels:
                units = library.video(sub, ch)
                au = units[i % len(units)]
                link = ch if self.audio else 0
                pkt = wire.media_header(ch - 1, 2, 0 if au.key else 1, i * 40, ltime, len(au.data),
                                        audio_link=link) + au.data
                self._add(pkt, offset, ltime, ch - 1, 0 if au.key else 1)
                offset += len(pkt)
                if self.audio:
                    payload = audio[i % len(audio)]
                    pkt = wire.media_header(ch - 1, 3, 0, i * 40, ltime, len(payload)) + payload
                    self._add(pkt, offset, ltime, ch - 1, 2)
                    offset += len(pkt)
        self.end = self.start + max(0, frames - 1) // FPS
        self.size = offset
        mask = 0
        for ch in self.channels:
            mask |= 1 << (ch - 1)
        self.mask = mask
        h = bytearray(HEADER_SIZE)
        struct.pack_into("<II", h, 0, 34, mask)
        h[13] = video_standard
        struct.pack_into("<I", h, 20, int(spec.get("slot_mask", 0xFFFF)))
        for ch in range(1, 17):
            name = names[ch - 1] if ch - 1 < len(names) else ""
            h[40 + 16 * (ch - 1):56 + 16 * (ch - 1)] = wire.text_field(name, 16)
            h[360 + ch - 1] = 1 if sub else 0
        struct.pack_into("<II", h, 1404, self.start, self.end)
        struct.pack_into("<IQ", h, 1416, len(self.index), self.size)
        self.header = bytes(h)
        self._by_offset = {off: k for k, (off, _) in enumerate(self.packets)}

    def _add(self, pkt, offset, ltime, channel, cls):
        self.packets.append((offset, pkt))
        self.index.append(struct.pack("<IBBI", ltime, (channel & 0x0F) | (cls << 4), (offset >> 32) & 0xFF,
                                      offset & 0xFFFFFFFF))

    def packet_at(self, offset):
        """(number, bytes) of the packet that starts at this offset, or None."""
        k = self._by_offset.get(offset)
        return None if k is None else (k, self.packets[k][1])

    def index_parts(self, part_size=None, first_last=True):
        """The index as device answers: u32 first, u32 last (1-based), items. The part that starts
        at item 1 comes last unless first_last is False."""
        size = max(1, part_size or self.index_part)
        parts = []
        for first in range(0, len(self.index), size):
            last = min(len(self.index), first + size)
            parts.append(wire.words(first + 1, last) + b"".join(self.index[first:last]))
        if first_last and len(parts) > 1:
            parts = parts[1:] + parts[:1]
        return parts

    def day_entry(self):
        e = bytearray(100)
        e[0:64] = wire.text_field(self.name, 64)
        struct.pack_into("<II", e, 64, self.start, self.end)
        kinds = (self.kinds + [0] * 5)[:5]
        struct.pack_into("<5I", e, 76, *kinds)
        struct.pack_into("<I", e, 96, self.value)
        return bytes(e)
