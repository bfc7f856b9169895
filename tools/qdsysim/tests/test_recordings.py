"""Recordings: remote playback on the command connection and downloads on the data connection."""
import struct
import unittest

from tests.client import SimTest
from sim import wire

START = 1765706400
REC = {"name": "rec01.ps", "channels": [1, 3], "start": START, "seconds": 2, "audio": True, "index_part": 60}


def name64(name):
    return wire.text_field(name, 64)


class PlaybackTest(SimTest):
    def open(self, **settings):
        dev = self.device(recordings=[REC], **settings)
        p = self.login(dev)
        p.send(wire.PLAY_FILE_NAME, name64("rec01.ps"), p.idcode)
        p.send(wire.WANT_PLAY_FILE_INFO, name64("rec01.ps"), p.idcode)
        return dev, p, p.expect(wire.WANT_PLAY_FILE_INFO).payload

    def index(self, p):
        p.send(wire.PLAY_FILE_INDEX, b"", p.idcode)
        parts = []
        while not parts or parts[-1][0] != 1:
            got = p.expect(wire.PLAY_FILE_INDEX).payload
            first, last = struct.unpack_from("<II", got, 0)
            self.assertEqual(len(got), 8 + (last - first + 1) * 10)
            parts.append((first, last, got[8:]))
        return parts

    def test_header_describes_the_recording(self):
        dev, p, header = self.open()
        self.assertEqual(len(header), 1428)
        tag, mask = struct.unpack_from("<II", header, 0)
        self.assertEqual((tag, mask), (34, 0b101))
        self.assertEqual(struct.unpack_from("<II", header, 1404), (START, START + 1))
        self.assertEqual(struct.unpack_from("<I", header, 1416)[0], 2 * 50 * 2)
        self.assertEqual(header[40:56], b"CH1".ljust(16, b"\0"))

    def test_index_comes_in_parts_with_the_first_last(self):
        dev, p, header = self.open()
        parts = self.index(p)
        self.assertEqual([(f, l) for f, l, _ in parts], [(61, 120), (121, 180), (181, 200), (1, 60)])
        items = b"".join(raw for _, _, raw in sorted(parts))
        classes = {}
        for k in range(200):
            ltime, flags, high, low = struct.unpack_from("<IBBI", items, 10 * k)
            classes.setdefault((flags & 0x0F, flags >> 4), 0)
            classes[(flags & 0x0F, flags >> 4)] += 1
            self.assertIn(ltime, (START, START + 1))
            self.assertEqual(high, 0)
        # per channel (0 and 2): 2 key frames, 48 other video frames, 50 audio packets
        self.assertEqual(classes, {(0, 0): 2, (0, 1): 48, (0, 2): 50, (2, 0): 2, (2, 1): 48, (2, 2): 50})
        dev("set", index_first_last=False, index_part=1000)
        self.assertEqual([(f, l) for f, l, _ in self.index(p)], [(1, 200)])

    def test_packets_by_offset_with_position_and_end(self):
        dev, p, header = self.open()
        items = b"".join(raw for _, _, raw in sorted(self.index(p)))
        offsets = [struct.unpack_from("<I", items, 10 * k + 6)[0] for k in range(200)]
        self.assertEqual(offsets[0], 1428)
        for k in (0, 1, 57):
            p.send(wire.PLAY_FILE_PES_PACKET, wire.words(0, offsets[k]), p.idcode)
            got = p.expect(wire.PLAY_FILE_PES_PACKET).payload
            length = struct.unpack_from("<I", got, 0)[0]
            self.assertEqual(length, len(got) - 4)
            self.assertEqual(length, offsets[k + 1] - offsets[k])
            pes = got[4:]
            self.assertEqual(struct.unpack_from("<I", pes, 20)[0], length - 24)
            self.assertEqual(struct.unpack_from("<I", pes, 0)[0], items[10 * k + 4] & 0x0F)
            self.assertEqual(p.expect(26).payload, wire.words(0, offsets[k + 1]))  # where it reads next
        p.send(wire.PLAY_FILE_PES_PACKET, wire.words(0, offsets[-1]), p.idcode)
        p.expect(wire.PLAY_FILE_PES_PACKET)
        p.expect(26)
        self.assertEqual(p.expect(wire.PLAY_END).total, 20)
        p.send(wire.PLAY_FILE_PES_PACKET, wire.words(0, offsets[3] + 1), p.idcode)
        self.assertTrue(p.silent_for(0.2))
        self.assertTrue(dev.log(event="note"))

    def test_play_commands_are_logged(self):
        dev, p, header = self.open()
        for command, arg in ((1, 0), (8, 0), (2, 0), (29, 5), (28, 1)):
            p.send(wire.STREAM_CONTROL, wire.words(command, arg), p.idcode)
        self.assertEqual(p.expect(26).payload, wire.words(0, 1428))  # command 1: the device's position
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        p.expect(wire.KEEP_ALIVE)
        logged = [bytes.fromhex(e["payload"]) for e in dev.log(event="packet", info_type=wire.STREAM_CONTROL)]
        self.assertEqual(logged, [wire.words(c, a) for c, a in ((1, 0), (8, 0), (2, 0), (29, 5), (28, 1))])

    def test_unknown_recording_gets_no_header(self):
        dev = self.device(recordings=[REC])
        p = self.login(dev)
        p.send(wire.WANT_PLAY_FILE_INFO, name64("other.ps"), p.idcode)
        self.assertTrue(p.silent_for(0.2))


class DownloadTest(SimTest):
    def link(self, dev, link_word=None, idcode=None):
        d = self.peer(dev["data_port"])
        d.send(wire.DATA_LINK, wire.words(dev["link_word"] if link_word is None else link_word,
                                          dev["idcode"] if idcode is None else idcode), dev["idcode"])
        return d

    def start(self, dev, mask=0b101):
        d = self.link(dev)
        self.assertEqual(d.item().info_type, wire.DATA_LINK)
        d.send(wire.PLAY_FILE_NAME, name64("rec01.ps"), dev["idcode"])
        self.assertEqual(d.item().info_type, wire.PLAY_FILE_NAME)
        d.send(wire.BACKUP_RIGHT_CHECK, b"", dev["idcode"])
        self.assertEqual(d.item().info_type, wire.BACKUP_RIGHT_CHECK)
        d.send(wire.DOWNLOAD_REQUEST, wire.words(mask, mask, 7, 9, 2, 0, 0), dev["idcode"])
        block = d.expect(wire.DOWNLOAD_REQUEST).payload
        d.send(wire.FILE_DOWNLOAD_START, block, dev["idcode"])
        return d, block

    def collect(self, d):
        packets = []
        while True:
            it = d.item()
            self.assertIsNotNone(it, "the download stalled")
            if it.info_type != wire.PLAY_FILE_PES_PACKET:
                return packets, it.info_type
            self.assertEqual(struct.unpack_from("<I", it.payload, 0)[0], len(it.payload) - 4)
            packets.append(it.payload[4:])

    def test_whole_download(self):
        dev = self.device(recordings=[REC])
        d, block = self.start(dev)
        words = struct.unpack("<7I", block)
        self.assertEqual(words[:5], (0b101, 0b101, 7, 9, 2))
        packets, end = self.collect(d)
        self.assertEqual(end, wire.PLAY_END)
        self.assertEqual(len(packets), 200)
        self.assertEqual(sum(len(x) for x in packets), words[5] + (words[6] << 32))

    def test_channel_mask_chooses_the_packets(self):
        dev = self.device(recordings=[REC])
        d, block = self.start(dev, mask=0b100)
        packets, end = self.collect(d)
        self.assertEqual({struct.unpack_from("<I", x, 0)[0] for x in packets}, {2})
        self.assertEqual(sum(len(x) for x in packets), struct.unpack_from("<I", block, 20)[0])

    def test_right_ends_mid_way(self):
        dev = self.device(recordings=[REC], right_invalid_after=3)
        d, _ = self.start(dev)
        packets, end = self.collect(d)
        self.assertEqual((len(packets), end), (3, wire.RIGHT_INVALID))

    def test_refusals(self):
        dev = self.device(recordings=[REC])
        cases = [("old link word", {"link_word": dev["link_word"] ^ 1}),
                 ("old IDCode", {"idcode": dev["idcode"] ^ 1})]
        for name, args in cases:
            with self.subTest(name):
                d = self.link(dev, **args)
                self.assertEqual(d.item().info_type, wire.DOWNLOAD_REFUSED)
                self.assertTrue(d.closed_by_peer())
        d = self.link(dev)
        d.item()
        d.send(wire.PLAY_FILE_NAME, name64("missing.ps"), dev["idcode"])
        self.assertEqual(d.item().info_type, wire.FILE_OPEN_FAILED)
        dev("set", download_refuse=True)
        d = self.link(dev)
        self.assertEqual(d.item().info_type, wire.DOWNLOAD_REFUSED)


if __name__ == "__main__":
    unittest.main()
