"""Fault scripts: how a device spoils what it sends.

A script is a list of faults, each a dict:
  kind        split | short | total_size | garbage | tail | length | silence | delay | drop
  conn        command | data | stream | talk | any (default any)
  info_type   only packets of this InfoType (a number or a list); stream frames have none
  skip        let this many matching packets pass first (default 0)
  count       how many packets it spoils; -1 for all (default 1; silence and delay: -1)
and the kind's own values:
  split       at: [offsets] to cut the packet there, or bytewise: true; gap_ms between pieces (30)
  short       keep: bytes sent of the packet; then: "next" (go on with the next packet) or "close"
  total_size  value: the TotalSize word written into the head
  garbage     data: hex bytes, or bytes: a count of 0xEE bytes, sent before the packet
  tail        value: the four tail bytes (default "qdsx")
  length      add: bytes added to the packet's inner length word (default 1000): the u32 length of
              PLAY_FILE_PES_PACKET, the record length of WANT_SYS_CONFIG (versions 2 to 4: at
              version 1 it hits the record), a frame's payload length;
              other packets get it added to TotalSize
  silence     ms: for how long once it starts (default: until the script is cleared)
  delay       ms: each spoiled packet waits this long before it goes out
  drop        the packet is not sent (e.g. info_type 14 for a device that sends no DEVICE_INFO)

Called from every sending thread of a device; the plan has its own lock.
"""
import struct
import threading
import time

from . import wire

KINDS = ("split", "short", "total_size", "garbage", "tail", "length", "silence", "delay", "drop")
CONNS = ("command", "data", "stream", "talk", "any")


def check(fault):
    """Raises ValueError when a fault is not one this module knows how to play."""
    if not isinstance(fault, dict):
        raise ValueError("a fault is an object")
    if fault.get("kind") not in KINDS:
        raise ValueError("unknown fault kind %r" % fault.get("kind"))
    if fault.get("conn", "any") not in CONNS:
        raise ValueError("unknown connection kind %r" % fault.get("conn"))
    if fault["kind"] == "short" and fault.get("then", "next") not in ("next", "close"):
        raise ValueError("short: then must be next or close")
    if fault["kind"] == "tail" and len(fault.get("value", "qdsx").encode("latin-1")) != 4:
        raise ValueError("tail: value must be four bytes")
    if fault["kind"] == "split" and not fault.get("bytewise") and not fault.get("at"):
        raise ValueError("split: give at or bytewise")


class _Fault:
    def __init__(self, spec):
        check(spec)
        self.spec = dict(spec)
        self.kind = spec["kind"]
        self.conn = spec.get("conn", "any")
        it = spec.get("info_type")
        self.info_types = None if it is None else set(it if isinstance(it, list) else [it])
        self.skip = int(spec.get("skip", 0))
        default_count = -1 if self.kind in ("silence", "delay") else 1
        self.count = int(spec.get("count", default_count))
        self.until = None  # silence deadline once started

    def matches(self, conn, info_type):
        if self.conn not in ("any", conn):
            return False
        if self.info_types is not None and info_type not in self.info_types:
            return False
        return True

    def spent(self, now):
        if self.kind == "silence" and self.until is not None:
            return now >= self.until
        return self.count == 0


class Plan:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = []

    def set(self, specs):
        faults = [_Fault(s) for s in specs]
        with self._lock:
            self._faults = faults

    def add(self, specs):
        faults = [_Fault(s) for s in specs]
        with self._lock:
            self._faults.extend(faults)

    def clear(self):
        with self._lock:
            self._faults = []

    def active(self):
        with self._lock:
            return [f.spec for f in self._faults]

    def shape(self, conn, info_type, data, is_frame=False):
        """The steps that send `data` on a connection of kind `conn`:
        a list of ("send", bytes), ("sleep", seconds), ("close",); and the faults that fired."""
        fired = []
        now = time.monotonic()
        with self._lock:
            chosen = []
            for f in self._faults:
                if f.spent(now) or not f.matches(conn, info_type):
                    continue
                if f.skip > 0:
                    f.skip -= 1
                    continue
                if f.count > 0:
                    f.count -= 1
                if f.kind == "silence" and f.until is None and "ms" in f.spec:
                    f.until = now + f.spec["ms"] / 1000.0
                chosen.append(f)
            self._faults = [f for f in self._faults if not f.spent(now)]
        data = bytearray(data)
        before = b""
        delay = 0.0
        cuts = None
        gap = 0.03
        short = None
        for f in chosen:
            s = f.spec
            fired.append(s)
            if f.kind in ("silence", "drop"):
                return [], fired
            if f.kind == "total_size" and not is_frame:
                struct.pack_into("<I", data, 4, int(s["value"]) & 0xFFFFFFFF)
            elif f.kind == "tail":
                data[-4:] = s.get("value", "qdsx").encode("latin-1")
            elif f.kind == "length":
                _grow_length(data, info_type, int(s.get("add", 1000)), is_frame)
            elif f.kind == "garbage":
                before += bytes.fromhex(s["data"]) if "data" in s else b"\xee" * int(s.get("bytes", 7))
            elif f.kind == "delay":
                delay += s.get("ms", 100) / 1000.0
            elif f.kind == "split":
                gap = s.get("gap_ms", 30) / 1000.0
                if s.get("bytewise"):
                    cuts = list(range(1, len(data)))
                else:
                    cuts = sorted(int(c) for c in s["at"] if 0 < int(c) < len(data))
            elif f.kind == "short":
                short = (max(0, min(int(s.get("keep", 16)), len(data) - 1)), s.get("then", "next"))
        steps = []
        if delay:
            steps.append(("sleep", delay))
        if before:
            steps.append(("send", before))
        if short is not None:
            data = data[:short[0]]
        if cuts:
            prev = 0
            for c in [c for c in cuts if c < len(data)] + [len(data)]:
                if c > prev:
                    if prev:
                        steps.append(("sleep", gap))
                    steps.append(("send", bytes(data[prev:c])))
                prev = c
        elif data:
            steps.append(("send", bytes(data)))
        if short is not None and short[1] == "close":
            steps.append(("close",))
        return steps, fired


def _grow_length(data, info_type, add, is_frame):
    if is_frame:
        off = 4 + 20
    elif info_type == wire.PLAY_FILE_PES_PACKET:
        off = 16
    elif info_type == wire.WANT_SYS_CONFIG and len(data) >= 28:
        off = 20
    else:
        off = 4
    value = struct.unpack_from("<I", data, off)[0]
    struct.pack_into("<I", data, off, (value + add) & 0xFFFFFFFF)
