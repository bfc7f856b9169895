"""Configuration records, cruise, rights, link count and the record lists."""
import struct
import unittest

from tests.client import SimTest
from sim import wire

DAY = 1765670400  # 2025-12-14 00:00:00 UTC


class ConfigTest(SimTest):
    def read(self, p, command):
        p.send(wire.WANT_SYS_CONFIG, wire.words(command), p.idcode)
        return p.expect(wire.WANT_SYS_CONFIG).payload

    def test_answers_in_the_wire_form_of_each_version(self):
        cases = [
            # (firmware, command, answer head, record size)
            (0x10000, 0, wire.words(0), 3132),
            (0x10000, 7, wire.words(7), 4),
            (0x20800, 4, wire.words(4, 564), 564),
            (0x2080B, 4, wire.words(4, 592), 592),
            (0x3000B, 4, wire.words(4, 844), 844),
            (0x30020, 4, wire.words(4, 848), 848),
            (0x30020, 7, wire.words(7, 1032), 1032),
            (0x30020, 5, wire.words(5, 80), 80),
            (0x30020, 9, wire.words(9, 0), 0),
        ]
        for firmware, command, head, size in cases:
            with self.subTest(firmware=hex(firmware), command=command):
                dev = self.device(firmware=firmware)
                p = self.login(dev)
                answer = self.read(p, command)
                self.assertEqual(answer[:len(head)], head)
                self.assertEqual(len(answer), len(head) + size)

    def test_network_record_names_the_talk_port(self):
        dev = self.device(firmware=0x30020)
        p = self.login(dev)
        rec = self.read(p, 4)[8:]
        self.assertEqual(struct.unpack_from("<H", rec, 52)[0], dev["talk_port"])

    def test_writes_are_stored_logged_and_read_back(self):
        dev = self.device(firmware=0x30020)
        p = self.login(dev)
        record = bytes(range(24))
        # as a client sends command 3 at version 4: command, length, record (32 bytes by the table)
        p.send(wire.SETUP_CHANGED, wire.words(3, 24) + record, p.idcode)
        self.assertEqual(self.read(p, 3), wire.words(3, 24) + record)
        entry = dev.log(event="setup")[0]
        self.assertEqual((entry["command"], entry["length"], entry["record"]), (3, 24, record.hex()))
        self.assertIsNone(dev.log(event="packet", info_type=wire.SETUP_CHANGED)[0]["problem"])

    def test_version_one_write_has_no_length_word(self):
        dev = self.device(firmware=0x10000)
        p = self.login(dev)
        p.send(wire.SETUP_CHANGED, wire.words(8) + b"\1\2\3\4", p.idcode)
        self.assertEqual(self.read(p, 8), wire.words(8) + b"\1\2\3\4")

    def test_record_set_by_control_gives_its_own_length(self):
        dev = self.device(firmware=0x30020, records=[{"command": 5, "hex": "ab" * 76}])
        p = self.login(dev)
        self.assertEqual(self.read(p, 5), wire.words(5, 76) + b"\xab" * 76)

    def test_cruise_rights_and_link_count(self):
        dev = self.device(rights="0102030405060708090a0b0c0d0e0f10", cruise="77" * 1032)
        p = self.login(dev)
        p.send(wire.WANT_CRUISE_CONFIG, wire.words(2, 5), p.idcode)
        got = p.expect(wire.WANT_CRUISE_CONFIG).payload
        self.assertEqual(got, wire.words(2, 5) + b"\x77" * 1032)
        p.send(wire.GET_USER_RIGHT, b"", p.idcode)
        self.assertEqual(p.expect(wire.GET_USER_RIGHT).payload, bytes(range(1, 17)))
        self.login(dev)
        p.send(wire.GET_LINK_NUM, b"", p.idcode)
        self.assertEqual(p.expect(wire.GET_LINK_NUM).payload, wire.words(2))
        dev("set", link_count=9)
        p.send(wire.GET_LINK_NUM, b"", p.idcode)
        self.assertEqual(p.expect(wire.GET_LINK_NUM).payload, wire.words(9))


class RecordListTest(SimTest):
    def test_dates_and_day_files(self):
        recs = [
            {"name": "a.ps", "channels": [1], "start": DAY + 3600, "seconds": 1, "kinds": [1, 0, 0, 0, 0],
             "value": 11},
            {"name": "b.ps", "channels": [2], "start": DAY + 7200, "seconds": 1, "kinds": [0, 0, 0, 1, 0],
             "value": 12},
            {"name": "c.ps", "channels": [1], "start": DAY + 86400 + 60, "seconds": 1},
        ]
        dev = self.device(recordings=recs, time_offset=3600)
        p = self.login(dev)
        p.send(wire.WANT_DB_DATE, b"", p.idcode)
        dates = p.expect(wire.WANT_DB_DATE).payload
        self.assertEqual(len(dates), 16388)
        day1, day2 = 2025 * 65536 + 12 * 256 + 14, 2025 * 65536 + 12 * 256 + 15
        self.assertEqual(dates[:12], wire.words(2, day1, day2))
        p.send(wire.WANT_DB_DAY_FILE, wire.words(day1), p.idcode)
        files = p.expect(wire.WANT_DB_DAY_FILE).payload
        self.assertEqual(len(files), 16388)
        self.assertEqual(files[:8], wire.words(3600, 2))
        first, second = files[8:108], files[108:208]
        self.assertEqual(wire.field_text(first[:64]), "a.ps")
        self.assertEqual(struct.unpack_from("<II", first, 64), (DAY + 3600, DAY + 3600))
        self.assertEqual(struct.unpack_from("<5II", first, 76), (1, 0, 0, 0, 0, 11))
        self.assertEqual(struct.unpack_from("<5I", second, 76), (0, 0, 0, 1, 0))
        p.send(wire.WANT_DB_DAY_FILE, wire.words(day1 + 5), p.idcode)
        self.assertEqual(p.expect(wire.WANT_DB_DAY_FILE).payload[:8], wire.words(3600, 0))


if __name__ == "__main__":
    unittest.main()
