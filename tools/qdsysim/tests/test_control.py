"""The control connection: bad requests get an error and leave it working; the log reads
from a sequence number on."""
import json
import unittest

from tests.client import SimTest, ControlError
from sim import wire


class ControlTest(SimTest):
    def test_bad_requests_are_answered_with_an_error(self):
        raw = self.ctl.file
        for line in (b"not json\n", b"[1, 2]\n", b'{"op": "melt"}\n', b'{"op": "log", "id": 999}\n',
                     b'{"op": "create_device", "channels": 17}\n', b'{"op": "create_device", "colour": 1}\n',
                     b'{"op": "alarm", "id": 999, "kind": "sideways"}\n'):
            with self.subTest(line=line):
                raw.write(line)
                raw.flush()
                answer = json.loads(raw.readline())
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["error"])
        self.assertIn("pid", self.ctl("ping"))

    def test_log_since_a_sequence_number(self):
        dev = self.device()
        p = self.login(dev)
        last = dev.log()[-1]["seq"]
        p.send(wire.KEEP_ALIVE, b"", p.idcode)
        p.expect(wire.KEEP_ALIVE)
        newer = dev.ctl("log", id=dev.id, since=last)["entries"]
        self.assertEqual([(e["event"], e.get("info_type")) for e in newer], [("packet", wire.KEEP_ALIVE)])

    def test_removed_device_is_gone(self):
        dev = self.device()
        port = dev["port"]
        dev.close()
        with self.assertRaises(ControlError):
            self.ctl("describe", id=dev.id)
        self.assertNotIn("127.0.0.1:%d" % port, self.ctl("sockets")["sockets"])


if __name__ == "__main__":
    unittest.main()
