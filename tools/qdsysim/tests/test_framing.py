"""Packet framing: the reader's cuts and faults, the client size table, and malformed packets
from a client landing in the device's log."""
import struct
import unittest

from tests.client import SimTest, login_payload
from sim import wire


def items(reader):
    out = []
    while True:
        it = reader.next()
        if it is None:
            return out
        out.append(it)


class ReaderTest(unittest.TestCase):
    def test_packets_come_out_whole_in_any_split(self):
        stream = wire.packet(41, 7) + wire.packet(16, 7, wire.words(4)) + wire.packet(14, 7, bytes(420))
        for size in (1, 2, 3, 5, 16, 19, 20, 21, len(stream)):
            r = wire.Reader()
            got = []
            for i in range(0, len(stream), size):
                r.feed(stream[i:i + size])
                got += items(r)
            self.assertEqual([(g.kind, g.info_type, g.total) for g in got],
                             [("packet", 41, 20), ("packet", 16, 24), ("packet", 14, 440)], size)

    def test_bad_bytes_cost_only_themselves(self):
        good = wire.packet(41, 1)
        cases = [
            ("garbage", b"xyz12" + good, "garbage"),
            ("total below 20", wire.HEAD + struct.pack("<III", 19, 1, 41) + b"qdsy" + good, "TotalSize 19"),
            ("total above the limit", wire.HEAD + struct.pack("<III", 307229, 1, 41) + good, "TotalSize 307229"),
            ("wrong tail", good[:-4] + b"QDSX" + good, "wrong tail"),
            ("short then next", good[:12] + good, "TotalSize"),
        ]
        for name, data, problem in cases:
            with self.subTest(name):
                r = wire.Reader()
                r.feed(data)
                got = items(r)
                self.assertIn(problem, got[0].problem)
                self.assertEqual(got[-1].kind, "packet")
                self.assertEqual(got[-1].raw, good)

    def test_largest_packet_is_accepted(self):
        r = wire.Reader()
        r.feed(wire.packet(14, 1, bytes(wire.MAX_TOTAL - 20)))
        got = items(r)
        self.assertEqual((got[0].kind, got[0].total), ("packet", 307228))

    def test_frames_and_packets_share_a_talk_connection(self):
        hdr = wire.media_header(0, 3, 0, 40, 1000)
        stream = wire.packet(7, 5, wire.words(1, 5, 0)) + wire.frame(hdr, b"v" * 168) + wire.frame(hdr, b"")
        r = wire.Reader(frames=True)
        r.feed(stream)
        got = items(r)
        self.assertEqual([(g.kind, g.total) for g in got], [("packet", 32), ("frame", 200), ("frame", 32)])
        self.assertEqual(got[1].payload, b"v" * 168)


class SizeTableTest(unittest.TestCase):
    def test_sizes_a_client_must_send(self):
        ptz = lambda mode, n: wire.words(0, mode, n)  # noqa: E731
        cases = [
            # (InfoType, payload, firmware, TotalSize)
            (wire.LOGIN_REQUEST, b"", 0x30020, 40),
            (wire.STREAM_REQUEST, b"", 0x30020, 32),
            (wire.WANT_CRUISE_CONFIG, b"", 0x30020, 28),
            (wire.RSL_2_4, b"", 0x30020, 28),
            (wire.SETUP_CHANGED, wire.words(9), 0x20800, 20),
            (wire.SETUP_CHANGED, wire.words(9), 0x10000, 28),
            (wire.SETUP_CHANGED, wire.words(1), 0x20900, 1660),
            (wire.SETUP_CHANGED, wire.words(4), 0x3000B, 872),
            (wire.SETUP_CHANGED, wire.words(4), 0x30020, 876),
            (wire.SETUP_CHANGED, wire.words(2), 0x10000, 708),
            (wire.SETUP_CHANGED, wire.words(77), 0x30020, 20),
            (wire.PTZ_DATA, ptz(30, 100), 0x30020, 32),
            (wire.PTZ_DATA, ptz(31, 100), 0x30020, 132),
        ]
        for info_type, payload, fw, total in cases:
            with self.subTest(info_type=info_type, payload=payload.hex(), fw=hex(fw)):
                self.assertEqual(wire.expected_total(info_type, payload, fw), total)
        for answer_only in (2, 3, 8, 12, 13, 26, 28, 31, 57):
            self.assertIsNone(wire.expected_total(answer_only, b"", 0x30020), answer_only)

    def test_protocol_version_boundaries(self):
        for fw, version in ((0x207FF, 1), (0x20800, 2), (0x2080A, 2), (0x2080B, 3), (0x3000A, 3), (0x3000B, 4)):
            self.assertEqual(wire.protocol_version(fw), version, hex(fw))


class MalformedFromClientTest(SimTest):
    def test_malformed_packets_land_in_the_log(self):
        dev = self.device()
        p = self.login(dev)
        idc = p.idcode
        p.send_raw(b"junk!" + wire.packet(wire.KEEP_ALIVE, idc))
        p.expect(wire.KEEP_ALIVE)
        p.send_raw(wire.packet(wire.KEEP_ALIVE, idc)[:-4] + b"QDSX")
        p.send(wire.WANT_SYS_CONFIG, wire.words(3, 0), idc)   # 28 bytes where the table gives 24
        p.send_raw(wire.HEAD + struct.pack("<III", 400000, idc, 41))
        p.send(wire.KEEP_ALIVE, b"", idc)
        p.expect(wire.KEEP_ALIVE)
        violations = [e["problem"] for e in dev.log(event="violation")]
        self.assertTrue(any(v.startswith("garbage: 5 bytes") for v in violations), violations)
        self.assertTrue(any("wrong tail" in v for v in violations), violations)
        self.assertTrue(any("TotalSize 400000" in v for v in violations), violations)
        sized = [e for e in dev.log(event="packet", info_type=wire.WANT_SYS_CONFIG)]
        self.assertEqual(sized[0]["problem"], "TotalSize 28 where the size table gives 24")
        logged = dev.log(event="packet", info_type=wire.LOGIN_REQUEST)[0]
        self.assertEqual((logged["idcode"], logged["total_size"], logged["payload"]),
                         (0, 40, login_payload("admin", "1234").hex()))


if __name__ == "__main__":
    unittest.main()
