"""Live streams: the request check, frames by the STREAM_CONTROL masks, and frame faults."""
import os
import struct
import time
import unittest

from tests.client import SimTest
from sim import media, wire

LIBRARY = media.MediaLibrary(os.environ.get("QDSYSIM_MEDIA"))


def channel(it):
    return struct.unpack_from("<I", it.header, 0)[0]


class StreamTest(SimTest):
    def open(self, dev, kind=0, idcode=None, link_word=None, payload_idcode=None):
        idc = dev["idcode"] if idcode is None else idcode
        p = self.peer(dev["stream_port"], frames=True)
        p.send(wire.STREAM_REQUEST, wire.words(dev["link_word"] if link_word is None else link_word,
                                               idc if payload_idcode is None else payload_idcode, kind), idc)
        return p

    def control(self, dev, p, command, value):
        p.send(wire.STREAM_CONTROL, wire.words(command, value), dev["idcode"])

    def frames(self, p, count, timeout=10):
        out = []
        deadline = time.monotonic() + timeout
        while len(out) < count and time.monotonic() < deadline:
            it = p.item(max(0.0, deadline - time.monotonic()))
            if it is None:
                break
            if it.kind == "frame":
                out.append(it)
        self.assertEqual(len(out), count, "frames in time")
        return out

    def test_request_is_checked(self):
        dev = self.device()
        wrong = [("link word", {"link_word": dev["link_word"] + 1}),
                 ("IDCode in the head", {"idcode": dev["idcode"] + 1, "payload_idcode": dev["idcode"]}),
                 ("IDCode in the payload", {"payload_idcode": dev["idcode"] + 1})]
        for name, args in wrong:
            with self.subTest(name):
                p = self.open(dev, **args)
                self.assertTrue(p.closed_by_peer())
                self.assertEqual(p.reader.pending(), 0)
        p = self.open(dev)
        accept = p.expect(wire.STREAM_ACCEPT)
        self.assertLessEqual(accept.total, 129)
        self.assertTrue(p.silent_for(0.2), "nothing is sent before a channel is chosen")
        dev("set", accept_pad=150)
        self.assertEqual(self.open(dev).expect(wire.STREAM_ACCEPT).total, 174)

    def test_frames_follow_the_channel_mask(self):
        dev = self.device(channels=4)
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 29, 0b101)
        got = self.frames(p, 40)
        self.assertEqual({channel(f) for f in got}, {0, 2})
        for ch in (0, 2):
            first = next(f for f in got if channel(f) == ch)
            self.assertEqual(first.header[11], 0, "a chosen channel starts with a key frame")
            self.assertEqual(first.payload, LIBRARY.video(False, ch + 1)[0].data)
        for f in got:
            self.assertEqual(f.header[7], 2)
            self.assertEqual(struct.unpack_from("<I", f.header, 20)[0], len(f.payload))
        self.control(dev, p, 29, 0b010)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            f = self.frames(p, 1)[0]
            if channel(f) == 1:
                break
        self.assertEqual({channel(f) for f in self.frames(p, 30)}, {1})

    def test_sent_frames_are_logged_when_asked(self):
        dev = self.device(channels=2, log_sent=True)
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 29, 0b10)
        got = self.frames(p, 5)
        sent = dev.wait_log(event="sent")
        deadline = time.monotonic() + 5
        while len(sent) < 5 and time.monotonic() < deadline:
            time.sleep(0.05)
            sent = dev.log(event="sent")
        for f, e in zip(got, sent):
            self.assertEqual(e["channel"], 2)
            self.assertEqual(bytes.fromhex(e["header"]), f.header)
            self.assertEqual(bytes.fromhex(e["payload"]), f.payload)
        dev("set", log_sent=False)
        self.assertEqual(self.device(channels=1).log(event="sent"), [])

    def test_a_reader_that_pauses_keeps_its_stream(self):
        dev = self.device(channels=1)
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 29, 1)
        time.sleep(0.6)
        self.frames(p, 200)
        self.assertEqual(dev.log(event="close"), [])

    def test_realtime_pace_is_no_faster_than_25_frames_a_second(self):
        dev = self.device(channels=1, pace="realtime")
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 29, 1)
        first = self.frames(p, 1)
        t0 = time.monotonic()
        self.frames(p, 12)
        self.assertGreaterEqual(time.monotonic() - t0, 12 * 0.04 - 0.05)
        self.assertEqual(first[0].header[11], 0)

    def test_key_frames_come_where_the_clip_has_them(self):
        dev = self.device(channels=1)
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 29, 1)
        units = LIBRARY.video(False, 1)
        got = self.frames(p, len(units) + 5)
        self.assertEqual([f.header[11] == 0 for f in got], [u.key for u in units] + [u.key for u in units[:5]])
        self.assertEqual([f.payload for f in got[:len(units)]], [u.data for u in units])

    def test_audio_channel_and_sub_stream(self):
        dev = self.device(channels=2)
        p = self.open(dev, kind=1)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 28, 2)
        got = self.frames(p, 10)
        self.assertEqual({(channel(f), f.header[7], len(f.payload)) for f in got}, {(1, 3, media.AUDIO_FRAME)})
        self.control(dev, p, 28, 0)
        self.control(dev, p, 29, 1)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.frames(p, 1)[0].header[7] != 2:
            pass
        f = self.frames(p, 1)[0]
        self.assertIn(f.payload, [u.data for u in LIBRARY.video(True, 1)])

    def test_audio_stream_carries_no_video(self):
        dev = self.device(channels=2)
        p = self.open(dev, kind=2)
        p.expect(wire.STREAM_ACCEPT)
        self.control(dev, p, 29, 3)
        self.control(dev, p, 28, 1)
        self.assertEqual({f.header[7] for f in self.frames(p, 20)}, {3})

    def test_resolution_requests_are_logged(self):
        dev = self.device()
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        rsl = struct.pack("<HBBI", 8, 1, 0, 3)
        p.send(wire.RSL_2_4, rsl, 0)
        entry = dev.wait_log(event="packet", info_type=wire.RSL_2_4)[0]
        self.assertEqual((entry["payload"], entry["total_size"], entry["idcode"], entry["problem"]),
                         (rsl.hex(), 28, 0, None))

    def test_frame_faults(self):
        dev = self.device(channels=1)
        p = self.open(dev)
        p.expect(wire.STREAM_ACCEPT)
        dev("faults", faults=[{"kind": "length", "add": 100, "conn": "stream"},
                              {"kind": "garbage", "bytes": 3, "conn": "stream", "skip": 1}])
        self.control(dev, p, 29, 1)
        units = LIBRARY.video(False, 1)
        first = p.raw(28 + len(units[0].data) + 4)
        self.assertEqual(struct.unpack_from("<I", first, 24)[0], len(units[0].data) + 100)
        self.assertEqual(first[28:], units[0].data + wire.TAIL)
        self.assertEqual(p.raw(7), b"\xee" * 3 + wire.HEAD)


if __name__ == "__main__":
    unittest.main()
