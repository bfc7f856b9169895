"""A small client for the simulator's tests: the control connection and a QDSY peer.

The simulator is the run's (QDSYSIM_CONTROL_FILE, written by the CTest fixture) or, without
it, one this process starts and stops. Every wait here is bounded in time.
"""
import atexit
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from sim import wire  # noqa: E402

TIMEOUT = 5.0
_info = None


def simulator_info():
    """{"host", "port", "pid"} of the simulator these tests talk to."""
    global _info
    if _info is not None:
        return _info
    path = os.environ.get("QDSYSIM_CONTROL_FILE")
    if not path:
        folder = tempfile.mkdtemp(prefix="qdsysim-")
        path = os.path.join(folder, "control.json")
        cmd = [sys.executable, os.path.join(os.path.dirname(HERE), "qdsysim.py"), "serve", "--fast",
               "--control-file", path, "--lifetime", "600"]
        if os.environ.get("QDSYSIM_MEDIA"):
            cmd += ["--media", os.environ["QDSYSIM_MEDIA"]]
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        atexit.register(lambda: (proc.terminate(), proc.wait(10)))
        deadline = time.monotonic() + 20
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
    with open(path) as f:
        _info = json.load(f)
    return _info


class ControlError(Exception):
    pass


class Control:
    def __init__(self):
        info = simulator_info()
        self.sock = socket.create_connection((info["host"], info["port"]), timeout=TIMEOUT)
        self.file = self.sock.makefile("rwb")

    def __call__(self, op, **args):
        args["op"] = op
        self.file.write((json.dumps(args) + "\n").encode())
        self.file.flush()
        answer = json.loads(self.file.readline())
        if not answer.pop("ok", False):
            raise ControlError(answer.get("error"))
        return answer

    def close(self):
        self.file.close()
        self.sock.close()


class Device:
    """A device of the simulator, removed again by close()."""

    def __init__(self, control, **settings):
        settings.setdefault("pace", "fast")
        self.ctl = control
        self.info = control("create_device", **settings)
        self.id = self.info["id"]

    def __getitem__(self, key):
        return self.info[key]

    def refresh(self):
        self.info = self.ctl("describe", id=self.id)
        return self.info

    def __call__(self, op, **args):
        return self.ctl(op, id=self.id, **args)

    def log(self, since=0, **match):
        entries = self.ctl("log", id=self.id, since=since)["entries"]
        return [e for e in entries if all(e.get(k) == v for k, v in match.items())]

    def wait_log(self, timeout=TIMEOUT, **match):
        """The log entries that match, once there is at least one."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.log(**match)
            if found or time.monotonic() > deadline:
                return found
            time.sleep(0.02)

    def close(self):
        try:
            self.ctl("remove_device", id=self.id)
        except (ControlError, OSError):
            pass


class Peer:
    """A QDSY connection to a device port."""

    def __init__(self, port, frames=False):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.reader = wire.Reader(frames=frames)
        self.eof = False

    def send(self, info_type, payload=b"", idcode=0):
        self.sock.sendall(wire.packet(info_type, idcode, payload))

    def send_raw(self, data):
        self.sock.sendall(data)

    def _fill(self, deadline):
        if self.eof:
            return False
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        self.sock.settimeout(left)
        try:
            data = self.sock.recv(1 << 20)
        except socket.timeout:
            return False
        except ConnectionResetError:
            data = b""
        if not data:
            self.eof = True
            return False
        self.reader.feed(data)
        return True

    def item(self, timeout=TIMEOUT):
        """The next packet or frame, or None when nothing whole came in time."""
        deadline = time.monotonic() + timeout
        while True:
            it = self.reader.next()
            if it is not None:
                return it
            if not self._fill(deadline):
                return None

    def expect(self, info_type, timeout=TIMEOUT):
        """The next packet of this InfoType; others on the way are skipped."""
        deadline = time.monotonic() + timeout
        while True:
            it = self.item(max(0.0, deadline - time.monotonic()))
            if it is None:
                raise AssertionError("no InfoType %d within %.1f s" % (info_type, timeout))
            if it.kind == "packet" and it.info_type == info_type:
                return it

    def raw(self, count, timeout=TIMEOUT):
        """Exactly `count` bytes as they came (fewer only at a close or the time-out)."""
        deadline = time.monotonic() + timeout
        while len(self.reader.buf) < count and self._fill(deadline):
            pass
        data = bytes(self.reader.buf[:count])
        del self.reader.buf[:count]
        return data

    def chunks(self, count, timeout=TIMEOUT):
        """The receives that brought the next `count` bytes, as separate pieces."""
        deadline = time.monotonic() + timeout
        pieces, got = [], 0
        self.reader.buf.clear()
        while got < count and self._fill(deadline):
            pieces.append(bytes(self.reader.buf))
            got += len(self.reader.buf)
            self.reader.buf.clear()
        return pieces

    def closed_by_peer(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while self._fill(deadline):
            pass
        return self.eof

    def silent_for(self, seconds):
        """True when nothing at all arrives for this long."""
        deadline = time.monotonic() + seconds
        before = len(self.reader.buf)
        while self._fill(deadline):
            pass
        return len(self.reader.buf) == before and not self.eof

    def close(self):
        self.sock.close()


def login_payload(user, password):
    return wire.words(1) + wire.text_field(user, 8) + wire.text_field(password, 8)


def login(dev, user="admin", password="1234"):
    """A logged-in command connection (login reply and the pushed DEVICE_INFO read)."""
    p = Peer(dev["port"])
    p.send(wire.LOGIN_REQUEST, login_payload(user, password))
    reply = p.expect(wire.LOGIN_ACCEPT)
    p.idcode = reply.idcode
    p.info = p.expect(wire.DEVICE_INFO).payload
    return p


class SimTest(unittest.TestCase):
    """Gives each test its control connection and removes the devices and peers it made."""

    def setUp(self):
        self.ctl = Control()
        self.addCleanup(self.ctl.close)

    def device(self, **settings):
        dev = Device(self.ctl, **settings)
        self.addCleanup(dev.close)
        return dev

    def peer(self, port, frames=False):
        p = Peer(port, frames)
        self.addCleanup(p.close)
        return p

    def login(self, dev, user="admin", password="1234"):
        p = login(dev, user, password)
        self.addCleanup(p.close)
        return p
