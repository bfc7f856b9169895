"""The simulator: devices with their listening ports, and the control connection.

Every socket is bound to 127.0.0.1 through `listen()`. Each device gets its command port P,
data port P-1, stream port P-2 and a talk port, all free ports; a reboot closes them for a while
and opens them again at the same numbers.

Control: JSON lines on a TCP port. Each request is one object with "op"; each answer one object
with "ok" and, on failure, "error". Ops:
  create_device {settings...}          -> {id, port, data_port, stream_port, talk_port, idcode, link_word, ...}
  set {id, settings...}                 change settings (see device.DEFAULTS, plus records, recordings,
                                        cruise, info_hex, idcode, link_word)
  remove_device {id}
  faults {id, faults: [...], add?}      replace (or with add: extend) the fault script (faults.py)
  clear_faults {id}
  alarm {id, kind: in|out, type?, channel, state}
  send {id, conn?, info_type, payload?, idcode?}   any packet on the open connections of a kind
  drop {id}                             close every connection of the device
  reboot {id, down_ms, idcode?, link_word?}
  log {id, since?}                      -> {entries: [...]}
  describe {id}; devices; sockets; ping; shutdown
"""
import json
import os
import socket
import threading
import time

from . import conns
from . import device as devmod
from . import faults
from . import wire

HOST = "127.0.0.1"
_bound = []
_bound_lock = threading.Lock()


def listen(port=0):
    """A listening TCP socket on loopback; every socket of the simulator is made here."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind((HOST, port))
        s.listen(16)
        s.settimeout(0.2)  # accept loops look at their stop condition this often
    except OSError:
        s.close()
        raise
    with _bound_lock:
        _bound.append(s)
    return s


def bound_addresses():
    with _bound_lock:
        out = []
        for s in list(_bound):
            if s.fileno() < 0:
                _bound.remove(s)
                continue
            out.append("%s:%d" % s.getsockname())
        return out


def _unlisten(s):
    with _bound_lock:
        if s in _bound:
            _bound.remove(s)
    try:
        s.shutdown(socket.SHUT_RDWR)  # stops listening at once, even while a thread waits in accept
    except OSError:
        pass
    s.close()


def _free_triple():
    """Three consecutive free ports (P-2, P-1, P), all bound."""
    for _ in range(200):
        probe = listen(0)
        base = probe.getsockname()[1]
        _unlisten(probe)
        if base < 1026 or base > 65533:
            continue
        socks = []
        try:
            for port in (base - 2, base - 1, base):
                socks.append(listen(port))
            return socks
        except OSError:
            for s in socks:
                _unlisten(s)
    raise RuntimeError("no three consecutive free ports")


class DeviceRuntime:
    """A device with its listeners and open connections."""

    def __init__(self, device):
        self.device = device
        self.lock = threading.Lock()
        self.conns = set()
        self.listeners = {}      # kind -> socket
        self.ports = {}
        self.up = False
        self.removed = False
        self.reboot_timer = None

    def start(self):
        stream, data, command = _free_triple()
        talk = listen(0)
        self.ports = {"command": command.getsockname()[1], "data": data.getsockname()[1],
                      "stream": stream.getsockname()[1], "talk": talk.getsockname()[1]}
        self.device.talk_port = self.ports["talk"]
        self._serve({"command": command, "data": data, "stream": stream, "talk": talk})

    def _serve(self, socks):
        with self.lock:
            if self.removed:  # removed while rebooting
                for s in socks.values():
                    _unlisten(s)
                return
            self.listeners = socks
            self.up = True
        for kind, s in socks.items():
            threading.Thread(target=self._accept, args=(kind, s), daemon=True).start()

    def _accept(self, kind, s):
        while True:
            with self.lock:
                if self.listeners.get(kind) is not s:
                    return
            try:
                sock, _ = s.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn = conns.Conn(self, sock, kind)
            with self.lock:
                if not self.up:
                    sock.close()
                    continue
                self.conns.add(conn)
            threading.Thread(target=conn.serve, daemon=True).start()

    def forget(self, conn):
        with self.lock:
            self.conns.discard(conn)

    def open_count(self):
        with self.lock:
            return len(self.conns)

    def drop(self, why="drop"):
        with self.lock:
            current = list(self.conns)
        for c in current:
            c.close(why)
        self.device.log.add(event=why, connections=len(current))

    def _close_listeners(self):
        with self.lock:
            socks, self.listeners, self.up = self.listeners, {}, False
        for s in socks.values():
            _unlisten(s)

    def reboot(self, down_ms, idcode=None, link_word=None):
        self._close_listeners()
        self.drop("reboot")
        self.device.new_identity(idcode, link_word)

        def back():
            for _ in range(100):
                with self.lock:
                    if self.removed:
                        return
                try:
                    socks = {k: listen(self.ports[k]) for k in ("command", "data", "stream", "talk")}
                except OSError:
                    time.sleep(0.1)
                    continue
                self._serve(socks)
                self.device.log.add(event="back", idcode=self.device.idcode, link_word=self.device.link_word)
                return
            self.device.log.add(event="note", note="ports could not be bound again after the reboot")

        self.reboot_timer = threading.Timer(down_ms / 1000.0, back)
        self.reboot_timer.daemon = True
        self.reboot_timer.start()

    def remove(self):
        with self.lock:
            self.removed = True
        if self.reboot_timer:
            self.reboot_timer.cancel()
        self._close_listeners()
        self.drop("removed")

    def alarm(self, kind, channel, state, alarm_type=1):
        with self.lock:
            targets = [c for c in self.conns if c.kind == "command" and c.logged_in]
        for c in targets:
            if kind == "in":
                c.send_packet(wire.ALARM_IN, wire.words(alarm_type, channel, state))
            else:
                c.send_packet(wire.ALARM_OUT, wire.words(channel, state))
        return len(targets)

    def send(self, kind, info_type, payload, idcode=None):
        """A packet of any InfoType on every open connection of a kind (logged-in ones for command)."""
        with self.lock:
            targets = [c for c in self.conns if c.kind == kind and (kind != "command" or c.logged_in)]
        for c in targets:
            c.send_packet(info_type, payload, idcode)
        return len(targets)

    def describe(self):
        d = self.device.describe()
        d.update({"port": self.ports["command"], "data_port": self.ports["data"],
                  "stream_port": self.ports["stream"], "talk_port": self.ports["talk"], "up": self.up,
                  "connections": self.open_count()})
        return d


class Simulator:
    def __init__(self, media_folder=None, pace=None):
        from . import media
        self.library = media.MediaLibrary(media_folder)
        self.pace = pace
        self.devices = {}
        self.lock = threading.Lock()
        self.next_id = 1
        self.stopped = threading.Event()
        self.control = None

    # --- control ------------------------------------------------------------------------

    def serve_control(self, port=0):
        self.control = listen(port)
        threading.Thread(target=self._control_accept, daemon=True).start()
        return self.control.getsockname()[1]

    def _control_accept(self):
        while not self.stopped.is_set():
            try:
                sock, _ = self.control.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._control_conn, args=(sock,), daemon=True).start()

    def _control_conn(self, sock):
        f = sock.makefile("rwb")
        try:
            for line in f:
                if not line.strip():
                    continue
                try:
                    req = json.loads(line)
                    if not isinstance(req, dict):
                        raise ValueError("a request is a JSON object")
                    answer = self.handle(req)
                    answer.setdefault("ok", True)
                except Exception as e:  # every failure of a request is the requester's answer
                    answer = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
                f.write((json.dumps(answer) + "\n").encode())
                f.flush()
                if answer.get("bye"):
                    break
        except OSError:
            pass
        finally:
            try:
                f.close()
                sock.close()
            except OSError:
                pass

    def _device(self, req):
        with self.lock:
            rt = self.devices.get(int(req["id"]))
        if rt is None:
            raise KeyError("no device %s" % req["id"])
        return rt

    def handle(self, req):
        op = req.get("op")
        args = {k: v for k, v in req.items() if k not in ("op", "id")}
        if op == "ping":
            return {"pid": os.getpid()}
        if op == "create_device":
            with self.lock:
                dev_id = self.next_id
                self.next_id += 1
            if self.pace and "pace" not in args:
                args["pace"] = self.pace
            rt = DeviceRuntime(devmod.Device(dev_id, args, self.library))
            rt.start()
            with self.lock:
                self.devices[dev_id] = rt
            return rt.describe()
        if op == "devices":
            with self.lock:
                return {"devices": [rt.describe() for rt in self.devices.values()]}
        if op == "sockets":
            return {"sockets": bound_addresses()}
        if op == "shutdown":
            self.stop()
            return {"bye": True}
        rt = self._device(req)
        if op == "set":
            rt.device.update(args)
            return rt.describe()
        if op == "describe":
            return rt.describe()
        if op == "remove_device":
            with self.lock:
                self.devices.pop(rt.device.id, None)
            rt.remove()
            return {}
        if op == "faults":
            for f in args.get("faults", []):
                faults.check(f)
            (rt.device.plan.add if args.get("add") else rt.device.plan.set)(args.get("faults", []))
            return {"faults": rt.device.plan.active()}
        if op == "clear_faults":
            rt.device.plan.clear()
            return {}
        if op == "alarm":
            kind = args.get("kind", "in")
            if kind not in ("in", "out"):
                raise ValueError("alarm kind is in or out")
            sent = rt.alarm(kind, int(args["channel"]), int(args["state"]), int(args.get("type", 1)))
            return {"sent": sent}
        if op == "send":
            kind = args.get("conn", "command")
            if kind not in ("command", "data", "stream", "talk"):
                raise ValueError("unknown connection kind %r" % kind)
            sent = rt.send(kind, int(args["info_type"]), bytes.fromhex(args.get("payload", "")), args.get("idcode"))
            return {"sent": sent}
        if op == "drop":
            rt.drop()
            return {}
        if op == "reboot":
            rt.reboot(int(args.get("down_ms", 1000)), args.get("idcode"), args.get("link_word"))
            return rt.describe()
        if op == "log":
            return {"entries": rt.device.log.since(int(args.get("since", 0)))}
        raise ValueError("unknown op %r" % op)

    def stop(self):
        self.stopped.set()
        with self.lock:
            devices = list(self.devices.values())
            self.devices.clear()
        for rt in devices:
            rt.remove()
        if self.control is not None:
            _unlisten(self.control)
