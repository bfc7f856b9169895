"""Talk connection, reboot, and the loopback-only rule."""
import os
import socket
import struct
import time
import unittest

from tests.client import SimTest, login_payload, simulator_info
from sim import wire


def talk_frame(payload_size=168):
    hdr = bytearray(wire.media_header(0, 3, 0, 1000, int(time.time())))
    hdr[5] = 1
    return wire.frame(bytes(hdr), b"\x5a" * payload_size)


class TalkTest(SimTest):
    def talk(self, dev, link_word=None):
        p = self.login(dev)
        p.send(wire.WANT_SYS_CONFIG, wire.words(4), p.idcode)
        port = struct.unpack_from("<H", p.expect(wire.WANT_SYS_CONFIG).payload, 8 + 52)[0]
        t = self.peer(port, frames=True)
        t.send(wire.STREAM_REQUEST, wire.words(dev["link_word"] if link_word is None else link_word,
                                               dev["idcode"], 0), dev["idcode"])
        return t

    def test_voice_frames_out(self):
        dev = self.device()
        t = self.talk(dev)
        for _ in range(5):
            f = t.item()
            self.assertEqual(f.kind, "frame")
            self.assertEqual((f.raw[9], f.header[7], len(f.payload)), (2, 3, 168))

    def test_client_frames_in_are_logged(self):
        dev = self.device(talk_voice=False)
        t = self.talk(dev)
        t.send_raw(talk_frame() + talk_frame(122))
        frames = []
        deadline = time.monotonic() + 5
        while len(frames) < 2 and time.monotonic() < deadline:
            frames = dev.log(event="frame", conn="talk")
            time.sleep(0.02)
        self.assertEqual([(e["length"], e["problem"]) for e in frames],
                         [(168, None), (122, "talk frame of 154 bytes, not 200")])
        self.assertEqual(bytes.fromhex(frames[0]["payload"]), b"\x5a" * 168)
        self.assertTrue(t.silent_for(0.2))

    def test_wrong_request_is_refused(self):
        dev = self.device()
        t = self.talk(dev, link_word=dev["link_word"] + 1)
        self.assertTrue(t.closed_by_peer())


class RebootTest(SimTest):
    def connect_refused(self, port):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return False
        except ConnectionRefusedError:
            return True

    def test_reboot_refuses_then_answers_with_a_new_identity(self):
        dev = self.device(recordings=[{"name": "r.ps", "seconds": 1}])
        p = self.login(dev)
        old_id, old_link = p.idcode, dev["link_word"]
        dev("reboot", down_ms=3000)
        self.assertTrue(p.closed_by_peer())
        for kind in ("port", "data_port", "stream_port", "talk_port"):
            self.assertTrue(self.connect_refused(dev[kind]), kind)
        deadline = time.monotonic() + 15
        while self.connect_refused(dev["port"]):
            self.assertLess(time.monotonic(), deadline, "the device did not come back")
            time.sleep(0.05)
        p = self.login(dev)
        info = dev.refresh()
        self.assertNotEqual(p.idcode, old_id)
        self.assertEqual(p.idcode, info["idcode"])
        self.assertNotEqual(info["link_word"], old_link)

        s = self.peer(dev["stream_port"], frames=True)
        s.send(wire.STREAM_REQUEST, wire.words(old_link, old_id, 0), old_id)
        self.assertTrue(s.closed_by_peer())
        d = self.peer(dev["data_port"])
        d.send(wire.DATA_LINK, wire.words(old_link, old_id), old_id)
        self.assertEqual(d.item().info_type, wire.DOWNLOAD_REFUSED)

        s = self.peer(dev["stream_port"], frames=True)
        s.send(wire.STREAM_REQUEST, wire.words(info["link_word"], info["idcode"], 0), info["idcode"])
        s.expect(wire.STREAM_ACCEPT)
        d = self.peer(dev["data_port"])
        d.send(wire.DATA_LINK, wire.words(info["link_word"], info["idcode"]), info["idcode"])
        self.assertEqual(d.item().info_type, wire.DATA_LINK)

    def test_reboot_to_a_given_identity(self):
        dev = self.device()
        dev("reboot", down_ms=50, idcode=99, link_word=98)
        deadline = time.monotonic() + 10
        while True:
            try:
                p = self.peer(dev["port"])
                p.send(wire.LOGIN_REQUEST, login_payload("admin", "1234"))
                got = p.expect(wire.LOGIN_ACCEPT)
                break
            except (ConnectionRefusedError, AssertionError):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
        self.assertEqual((got.idcode, got.payload[:4]), (99, wire.words(98)))


class LoopbackTest(SimTest):
    def test_every_socket_is_on_loopback(self):
        dev = self.device()
        p = self.login(dev)
        s = self.peer(dev["stream_port"], frames=True)
        s.send(wire.STREAM_REQUEST, wire.words(dev["link_word"], dev["idcode"], 0), dev["idcode"])
        s.expect(wire.STREAM_ACCEPT)
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        p.expect(wire.KEEP_ALIVE)
        reported = self.ctl("sockets")["sockets"]
        self.assertTrue(reported)
        self.assertTrue(all(a.startswith("127.0.0.1:") for a in reported), reported)
        # and by the kernel's word: every TCP socket of the simulator's process
        pid = simulator_info()["pid"]
        inodes = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        local = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp", "/proc/net/udp6"):
            with open(table) as f:
                for line in f.readlines()[1:]:
                    cols = line.split()
                    if cols[9] in inodes:
                        local.append((table, cols[1]))
        self.assertGreaterEqual(len(local), 5)
        for table, address in local:
            self.assertEqual((table, address.split(":")[0]), ("/proc/net/tcp", "0100007F"))


if __name__ == "__main__":
    unittest.main()
