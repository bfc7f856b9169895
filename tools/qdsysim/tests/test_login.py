"""Login, device information, keep-alive and alarms on the command connection."""
import unittest

from tests.client import SimTest, login_payload
from sim import wire


class LoginTest(SimTest):
    def test_accepted_login_gives_identity_and_device_information(self):
        dev = self.device(firmware=0x2080B, second_word=0x55, channels=3, video_standard=0,
                          names=["大门", "Yard", "Hall"], audio=[2, 0, 1], idcode=4242, link_word=777)
        p = self.peer(dev["port"])
        p.send(wire.LOGIN_REQUEST, login_payload("admin", "1234"))
        reply = p.expect(wire.LOGIN_ACCEPT)
        self.assertEqual((reply.idcode, reply.total), (4242, 32))
        self.assertEqual(reply.payload, wire.words(777, 0x55, 0x2080B))
        info = p.expect(wire.DEVICE_INFO)
        self.assertEqual((info.idcode, len(info.payload)), (4242, 420))
        body = info.payload
        self.assertEqual(body[16:32], "大门".encode("gbk").ljust(16, b"\0"))
        self.assertEqual(body[32:48], b"Yard".ljust(16, b"\0"))
        self.assertEqual(list(body[368:371]), [2, 0, 1])
        self.assertEqual((body[400], body[401]), (0, 3))
        # answered again on request
        p.send(wire.DEVICE_INFO, b"", 4242)
        self.assertEqual(p.expect(wire.DEVICE_INFO).payload, body)

    def test_login_reply_longer_than_its_three_words(self):
        dev = self.device(login_pad=200)
        p = self.peer(dev["port"])
        p.send(wire.LOGIN_REQUEST, login_payload("admin", "1234"))
        reply = p.expect(wire.LOGIN_ACCEPT)
        self.assertEqual((reply.total, reply.payload[12:]), (232, bytes(200)))

    def test_refusals(self):
        cases = [
            # (device settings, user, password, reply InfoType)
            ({}, "admin", "wrong", 2),
            ({}, "nobody", "1234", 2),
            ({"login_reply": 4}, "admin", "1234", 4),
            ({"login_reply": 5}, "admin", "1234", 5),
            ({"login_reply": 6}, "admin", "1234", 6),
            ({"login_reply": 9}, "admin", "1234", 9),
        ]
        for settings, user, password, reply in cases:
            with self.subTest(settings=settings, user=user, password=password):
                dev = self.device(**settings)
                p = self.peer(dev["port"])
                p.send(wire.LOGIN_REQUEST, login_payload(user, password))
                got = p.item()
                self.assertEqual((got.info_type, got.total, got.idcode), (reply, 20, 0))
                self.assertTrue(p.closed_by_peer())

    def test_names_compare_on_their_first_eight_bytes(self):
        dev = self.device(users={"operator1": "password99"})
        for user, password, accepted in (("operato", "password", False), ("operator", "password", True),
                                         ("operator1", "password99", True)):
            with self.subTest(user=user, password=password):
                p = self.peer(dev["port"])
                p.send(wire.LOGIN_REQUEST, login_payload(user, password))
                self.assertEqual(p.item().info_type, wire.LOGIN_ACCEPT if accepted else wire.LOGIN_REFUSED)

    def test_keep_alive_is_answered(self):
        dev = self.device()
        p = self.login(dev)
        for _ in range(3):
            p.send(wire.KEEP_ALIVE, b"", p.idcode)
            self.assertEqual(p.expect(wire.KEEP_ALIVE).total, 20)

    def test_alarms_on_demand(self):
        dev = self.device()
        p = self.login(dev)
        self.assertEqual(dev("alarm", kind="in", type=1, channel=3, state=1)["sent"], 1)
        got = p.expect(wire.ALARM_IN)
        self.assertEqual((got.payload, got.total), (wire.words(1, 3, 1), 32))
        dev("alarm", kind="out", channel=2, state=0)
        got = p.expect(wire.ALARM_OUT)
        self.assertEqual((got.payload, got.total), (wire.words(2, 0), 28))

    def test_small_requests_and_injected_packets(self):
        dev = self.device()
        p = self.login(dev)
        for asked, answer in ((15, b""), (35, b""), (36, b""), (37, wire.words(0)), (38, wire.words(0))):
            p.send(asked, b"", p.idcode)
            self.assertEqual(p.expect(asked).payload, answer, asked)
        self.assertEqual(dev("send", info_type=30, payload="0102")["sent"], 1)
        got = p.expect(30)
        self.assertEqual((got.payload, got.idcode), (b"\1\2", dev["idcode"]))

    def test_requests_before_login_are_noted_not_answered(self):
        dev = self.device()
        p = self.peer(dev["port"])
        p.send(wire.KEEP_ALIVE)
        self.assertTrue(p.silent_for(0.3))
        self.assertTrue(dev.wait_log(event="note"))


if __name__ == "__main__":
    unittest.main()
