"""Fault scripts: each one yields exactly the bytes it promises."""
import struct
import time
import unittest

from tests.client import SimTest, ControlError, login_payload
from sim import wire


def with_word(data, offset, value):
    data = bytearray(data)
    struct.pack_into("<I", data, offset, value)
    return bytes(data)


class ByteFaultsTest(SimTest):
    def test_each_script_yields_its_bytes(self):
        ka = lambda idc: wire.packet(wire.KEEP_ALIVE, idc)  # noqa: E731
        cases = [
            # (name, faults, keep-alives asked, expected bytes from the IDCode, then closed)
            ("short then next", [{"kind": "short", "keep": 12}], 2,
             lambda i: ka(i)[:12] + ka(i), False),
            ("short then close", [{"kind": "short", "keep": 7, "then": "close"}], 1,
             lambda i: ka(i)[:7], True),
            ("TotalSize above the limit", [{"kind": "total_size", "value": 307229}], 1,
             lambda i: with_word(ka(i), 4, 307229), False),
            ("TotalSize below 20", [{"kind": "total_size", "value": 19}], 1,
             lambda i: with_word(ka(i), 4, 19), False),
            ("garbage count", [{"kind": "garbage", "bytes": 5}], 1,
             lambda i: b"\xee" * 5 + ka(i), False),
            ("garbage bytes", [{"kind": "garbage", "data": "00515344"}], 1,
             lambda i: b"\0QSD" + ka(i), False),
            ("wrong tail", [{"kind": "tail", "value": "QDSX"}], 1,
             lambda i: ka(i)[:-4] + b"QDSX", False),
            ("length word of a packet without one: TotalSize", [{"kind": "length", "add": 8}], 1,
             lambda i: with_word(ka(i), 4, 28), False),
            ("skip lets the first through", [{"kind": "tail", "skip": 1}], 2,
             lambda i: ka(i) + ka(i)[:-4] + b"qdsx", False),
            ("count spoils that many", [{"kind": "garbage", "bytes": 1, "count": 2}], 3,
             lambda i: (b"\xee" + ka(i)) * 2 + ka(i), False),
            ("other InfoType untouched", [{"kind": "tail", "info_type": 16}], 1, ka, False),
            ("other connection kind untouched", [{"kind": "tail", "conn": "data"}], 1, ka, False),
            ("drop", [{"kind": "drop", "info_type": 41}], 2, ka, False),
        ]
        for name, script, asked, expected, closes in cases:
            with self.subTest(name):
                dev = self.device()
                p = self.login(dev)
                dev("faults", faults=script)
                for _ in range(asked):
                    p.send(wire.KEEP_ALIVE, b"", p.idcode)
                want = expected(p.idcode)
                got = p.raw(len(want), timeout=2)
                self.assertEqual(got, want)
                if closes:
                    self.assertTrue(p.closed_by_peer())
                else:
                    self.assertTrue(p.silent_for(0.15))
                fired = dev.log(event="fault")
                self.assertTrue(fired or name.startswith("other"), name)

    def test_length_word_of_a_configuration_answer(self):
        dev = self.device(firmware=0x30020)
        p = self.login(dev)
        dev("faults", faults=[{"kind": "length", "add": 1000, "info_type": 16}])
        p.send(wire.WANT_SYS_CONFIG, wire.words(3), p.idcode)
        got = p.expect(wire.WANT_SYS_CONFIG)
        self.assertEqual(got.payload, wire.words(3, 1024) + bytes(24))

    def test_split_at_offsets_arrives_in_those_pieces(self):
        dev = self.device()
        p = self.login(dev)
        dev("faults", faults=[{"kind": "split", "at": [3, 10], "gap_ms": 250}])
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        pieces = p.chunks(20)
        self.assertEqual(b"".join(pieces), wire.packet(wire.KEEP_ALIVE, p.idcode))
        # a slow reader may see two pieces as one, never a cut elsewhere
        ends = [sum(len(x) for x in pieces[:k + 1]) for k in range(len(pieces))]
        self.assertLessEqual(set(ends), {3, 10, 20})
        self.assertGreaterEqual(len(pieces), 2)

    def test_split_byte_by_byte(self):
        dev = self.device()
        p = self.login(dev)
        dev("faults", faults=[{"kind": "split", "bytewise": True, "gap_ms": 20}])
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        pieces = p.chunks(20)
        self.assertEqual(b"".join(pieces), wire.packet(wire.KEEP_ALIVE, p.idcode))
        self.assertGreater(len(pieces), 5)

    def test_bad_scripts_are_refused(self):
        dev = self.device()
        for bad in ({"kind": "melt"}, {"kind": "short", "then": "later"}, {"kind": "tail", "value": "abc"},
                    {"kind": "split"}, {"kind": "drop", "conn": "serial"}):
            with self.subTest(bad=bad):
                with self.assertRaises(ControlError):
                    dev("faults", faults=[bad])


class TimeFaultsTest(SimTest):
    def test_silence_keeps_the_connection_and_sends_nothing(self):
        dev = self.device()
        p = self.login(dev)
        dev("faults", faults=[{"kind": "silence", "conn": "command"}])
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        self.assertTrue(p.silent_for(0.4))
        dev("clear_faults")
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        self.assertEqual(p.raw(20), wire.packet(wire.KEEP_ALIVE, p.idcode))

    def test_silence_for_a_time(self):
        dev = self.device()
        p = self.login(dev)
        dev("faults", faults=[{"kind": "silence", "ms": 300}])
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        self.assertTrue(p.silent_for(0.1))
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            p.send(wire.KEEP_ALIVE, b"", p.idcode)
            if p.reader.next() or p.item(0.1):
                break
        else:
            self.fail("still silent after 3 s")

    def test_delayed_answer(self):
        dev = self.device()
        p = self.login(dev)
        dev("faults", faults=[{"kind": "delay", "ms": 300}])
        t0 = time.monotonic()
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        p.expect(wire.KEEP_ALIVE)
        self.assertGreaterEqual(time.monotonic() - t0, 0.29)

    def test_no_device_information(self):
        dev = self.device()
        dev("faults", faults=[{"kind": "drop", "info_type": wire.DEVICE_INFO, "count": -1}])
        p = self.peer(dev["port"])
        p.send(wire.LOGIN_REQUEST, login_payload("admin", "1234"))
        idc = p.expect(wire.LOGIN_ACCEPT).idcode
        p.send(wire.DEVICE_INFO, b"", idc)
        self.assertTrue(p.silent_for(0.3))

    def test_drop_closes_every_connection(self):
        dev = self.device()
        a = self.login(dev)
        b = self.login(dev)
        dev("drop")
        self.assertTrue(a.closed_by_peer())
        self.assertTrue(b.closed_by_peer())
        self.login(dev)  # and the device still takes new ones


if __name__ == "__main__":
    unittest.main()
