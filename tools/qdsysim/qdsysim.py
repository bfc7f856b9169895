#!/usr/bin/env python3
"""QDSY device simulator: scripted devices on 127.0.0.1 for testing the device SDK.

  qdsysim.py serve [--control-port N] [--control-file F] [--media DIR] [--fast] [--lifetime S]
      runs in the foreground until "shutdown" arrives on the control port, the lifetime ends
      or it is interrupted
  qdsysim.py start --control-file F [serve options]
      starts a server in the background and returns once its control port is known
  qdsysim.py stop --control-file F
      asks that server to shut down and waits for it

The control file holds one JSON object: {"host": "127.0.0.1", "port": N, "pid": P}.
"""
import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from sim import server  # noqa: E402


def _write_control_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump({"host": server.HOST, "port": port, "pid": os.getpid()}, f)
        f.write("\n")
    os.replace(tmp, path)


def serve(args):
    sim = server.Simulator(args.media, "fast" if args.fast else None)
    port = sim.serve_control(args.control_port)
    if args.control_file:
        _write_control_file(args.control_file, port)
    print("qdsysim: control on %s:%d (pid %d)" % (server.HOST, port, os.getpid()), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sim.stopped.set())
    deadline = time.monotonic() + args.lifetime if args.lifetime else None
    try:
        while not sim.stopped.wait(0.5):
            if deadline and time.monotonic() > deadline:
                print("qdsysim: lifetime over", flush=True)
                break
    except KeyboardInterrupt:
        pass
    sim.stop()
    if args.control_file:
        try:
            with open(args.control_file) as f:
                if json.load(f).get("pid") == os.getpid():
                    os.remove(args.control_file)
        except (OSError, ValueError):
            pass
    return 0


def _read_control_file(path):
    with open(path) as f:
        return json.load(f)


def _request(info, req, timeout=5.0):
    with socket.create_connection((info["host"], info["port"]), timeout=timeout) as s:
        s.sendall((json.dumps(req) + "\n").encode())
        return json.loads(s.makefile("rb").readline() or b"{}")


def start(args):
    path = os.path.abspath(args.control_file)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        try:
            info = _read_control_file(path)
            if _request(info, {"op": "ping"}, 1.0).get("ok"):
                print("qdsysim: already running on port %d" % info["port"])
                return 0
        except (OSError, ValueError):
            pass
        os.remove(path)
    cmd = [sys.executable, os.path.abspath(__file__), "serve", "--control-file", path,
           "--control-port", str(args.control_port), "--lifetime", str(args.lifetime)]
    if args.media:
        cmd += ["--media", os.path.abspath(args.media)]
    if args.fast:
        cmd.append("--fast")
    log = open(path + ".log", "ab")
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log, close_fds=True,
                            start_new_session=True)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if os.path.exists(path):
            print("qdsysim: started, control port %d" % _read_control_file(path)["port"])
            return 0
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    print("qdsysim: the server did not come up; see %s.log" % path, file=sys.stderr)
    return 1


def _alive(pid):
    """True while the process runs (an exited one that nobody reaped yet counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        pass
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def stop(args):
    try:
        info = _read_control_file(args.control_file)
    except (OSError, ValueError):
        print("qdsysim: nothing to stop")
        return 0
    try:
        _request(info, {"op": "shutdown"})
    except OSError:
        pass
    deadline = time.monotonic() + 10
    while _alive(info["pid"]):
        if time.monotonic() > deadline:
            os.kill(info["pid"], signal.SIGTERM)
            break
        time.sleep(0.05)
    try:
        os.remove(args.control_file)
    except OSError:
        pass
    print("qdsysim: stopped")
    return 0


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    for name in ("serve", "start"):
        s = sub.add_parser(name)
        s.add_argument("--control-port", type=int, default=0, help="control port (default: a free one)")
        s.add_argument("--control-file", required=name == "start", help="where to write the control port")
        s.add_argument("--media", help="folder with main_N.h264, sub_N.h264 and audio.bin")
        s.add_argument("--fast", action="store_true", help="send live frames as fast as the socket takes them")
        s.add_argument("--lifetime", type=float, default=0, help="seconds until the server ends by itself")
    s = sub.add_parser("stop")
    s.add_argument("--control-file", required=True)
    args = p.parse_args(argv)
    return {"serve": serve, "start": start, "stop": stop}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
