"""The connections of a simulated device: command (login first), data (downloads), live stream
and talk. Each accepted socket gets a Conn with a reader thread; live streams, talk voice and
downloads have a sender thread of their own. Every send goes through the device's fault plan
under the connection's send lock, so packets never interleave.
"""
import select
import socket
import struct
import threading
import time

from . import wire

_next_cid = [0]
_cid_lock = threading.Lock()


def _new_cid():
    with _cid_lock:
        _next_cid[0] += 1
        return _next_cid[0]


def _hex(data, limit=None):
    data = bytes(data)
    return data.hex() if limit is None or len(data) <= limit else data[:limit].hex()


class Conn:
    """One accepted connection of a device. `kind`: command, data, stream or talk."""

    def __init__(self, runtime, sock, kind):
        self.rt = runtime
        self.dev = runtime.device
        self.sock = sock
        self.kind = kind
        self.cid = _new_cid()
        self.send_lock = threading.Lock()
        self.closed = threading.Event()
        self.logged_in = False
        self.play_file = None      # recording chosen by PLAY_FILE_NAME / WANT_PLAY_FILE_INFO
        self.linked = False        # data connection: DATA_LINK accepted
        self.download = None       # data connection: (recording, mask) once requested
        self.stream = None         # stream connection: its StreamState
        self.peer = sock.getpeername()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    # --- sending ------------------------------------------------------------------------

    def _play(self, steps):
        for step in steps:
            if self.closed.is_set():
                return False
            if step[0] == "sleep":
                if self.closed.wait(step[1]):
                    return False
            elif step[0] == "send":
                try:
                    self.sock.sendall(step[1])
                except OSError:
                    self.close("send failed")
                    return False
            elif step[0] == "close":
                self.close("fault: close")
                return False
        return True

    def _send(self, data, info_type, is_frame):
        steps, fired = self.dev.plan.shape(self.kind, info_type, data, is_frame)
        for f in fired:
            self.dev.log.add(event="fault", conn=self.kind, cid=self.cid, info_type=info_type, fault=f)
        with self.send_lock:
            return self._play(steps)

    def send_packet(self, info_type, payload=b"", idcode=None):
        if idcode is None:
            idcode = self.dev.idcode
        return self._send(wire.packet(info_type, idcode, payload), info_type, False)

    def send_frame(self, header, payload):
        return self._send(wire.frame(header, payload), None, True)

    def close(self, why="closed"):
        if self.closed.is_set():
            return
        self.closed.set()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.dev.log.add(event="close", conn=self.kind, cid=self.cid, why=why)
        self.rt.forget(self)

    # --- receiving ----------------------------------------------------------------------

    def serve(self):
        self.dev.log.add(event="connect", conn=self.kind, cid=self.cid, peer="%s:%d" % self.peer)
        reader = wire.Reader(frames=self.kind == "talk", max_frame_payload=51200)
        # Blocking socket (senders may wait for a slow reader as long as it takes); the reader
        # polls so that it sees a close within 0.2 s.
        self.sock.settimeout(None)
        try:
            while not self.closed.is_set():
                try:
                    ready, _, _ = select.select([self.sock], [], [], 0.2)
                    if not ready:
                        continue
                    data = self.sock.recv(65536)
                except (OSError, ValueError):
                    break
                if not data:
                    self.close("peer closed")
                    break
                reader.feed(data)
                while not self.closed.is_set():
                    item = reader.next()
                    if item is None:
                        break
                    self._take(item)
        finally:
            self.close("ended")
            self.sock.close()

    def _take(self, item):
        log = self.dev.log
        if item.kind == "fault":
            log.add(event="violation", conn=self.kind, cid=self.cid, problem=item.problem,
                    info_type=item.info_type, idcode=item.idcode, total_size=item.total, raw=_hex(item.raw, 64))
            return
        if item.kind == "frame":
            problem = None
            if self.kind == "talk" and len(item.raw) != 200:
                problem = "talk frame of %d bytes, not 200" % len(item.raw)
            log.add(event="frame", conn=self.kind, cid=self.cid, header=_hex(item.header),
                    length=len(item.payload), payload=_hex(item.payload), problem=problem)
            return
        expected = wire.expected_total(item.info_type, item.payload, self.dev.firmware)
        problem = None
        if expected is None:
            problem = "InfoType %d is not one a client sends" % item.info_type
        elif expected != item.total:
            problem = "TotalSize %d where the size table gives %d" % (item.total, expected)
        log.add(event="packet", conn=self.kind, cid=self.cid, info_type=item.info_type,
                name=wire.NAMES.get(item.info_type), idcode=item.idcode, total_size=item.total,
                payload=_hex(item.payload), problem=problem)
        handler = _HANDLERS[self.kind]
        handler(self, item)


# --- command connection -----------------------------------------------------------------

def _command(conn, item):
    dev = conn.dev
    t, p = item.info_type, item.payload
    if not conn.logged_in:
        if t != wire.LOGIN_REQUEST:
            dev.log.add(event="note", conn=conn.kind, cid=conn.cid, note="InfoType %d before the login" % t)
            return
        reply = dev.check_login(p)
        if reply != wire.LOGIN_ACCEPT:
            conn.send_packet(reply, b"", idcode=0)
            conn.close("login refused with %d" % reply)
            return
        conn.logged_in = True
        conn.send_packet(wire.LOGIN_ACCEPT, dev.login_words())
        conn.send_packet(wire.DEVICE_INFO, dev.device_info())
        return
    if item.idcode != dev.idcode:
        dev.log.add(event="note", conn=conn.kind, cid=conn.cid,
                    note="IDCode %d, the device's is %d" % (item.idcode, dev.idcode))
    if t == wire.KEEP_ALIVE:
        conn.send_packet(wire.KEEP_ALIVE)
    elif t == wire.DEVICE_INFO:
        conn.send_packet(wire.DEVICE_INFO, dev.device_info())
    elif t == wire.WANT_SYS_CONFIG and len(p) >= 4:
        conn.send_packet(wire.WANT_SYS_CONFIG, dev.config_answer(wire.u32(p, 0)))
    elif t == wire.SETUP_CHANGED:
        command, rec, problem = dev.store_setup(p)
        dev.log.add(event="setup", conn=conn.kind, cid=conn.cid, command=command, length=len(rec),
                    record=_hex(rec), problem=problem)
    elif t == wire.WANT_CRUISE_CONFIG:
        conn.send_packet(wire.WANT_CRUISE_CONFIG, dev.cruise_answer(p))
    elif t == wire.GET_USER_RIGHT:
        conn.send_packet(wire.GET_USER_RIGHT, dev.rights())
    elif t == wire.GET_LINK_NUM:
        count = dev.cfg["link_count"]
        conn.send_packet(wire.GET_LINK_NUM, wire.words(conn.rt.open_count() if count is None else count))
    elif t == wire.WANT_DB_DATE:
        conn.send_packet(wire.WANT_DB_DATE, dev.date_list())
    elif t == wire.WANT_DB_DAY_FILE and len(p) >= 4:
        conn.send_packet(wire.WANT_DB_DAY_FILE, dev.day_files(wire.u32(p, 0)))
    elif t in (wire.PLAY_FILE_NAME, wire.WANT_PLAY_FILE_INFO):
        rec = dev.find_recording(p[:64])
        if rec is None:
            dev.log.add(event="note", conn=conn.kind, cid=conn.cid, note="no recording %r" % wire.field_text(p[:64]))
        conn.play_file = rec
        if t == wire.WANT_PLAY_FILE_INFO and rec is not None:
            conn.send_packet(wire.WANT_PLAY_FILE_INFO, rec.header)
    elif t == wire.PLAY_FILE_INDEX:
        rec = conn.play_file
        if rec is None:
            dev.log.add(event="note", conn=conn.kind, cid=conn.cid, note="index asked with no recording chosen")
            return
        for part in rec.index_parts(dev.cfg["index_part"], dev.cfg["index_first_last"]):
            if not conn.send_packet(wire.PLAY_FILE_INDEX, part):
                return
    elif t == wire.PLAY_FILE_PES_PACKET and len(p) >= 8:
        _serve_packet(conn, (wire.u32(p, 0) & 0xFF) << 32 | wire.u32(p, 4))
    elif t == wire.STREAM_CONTROL and len(p) >= 8 and wire.u32(p, 0) == 1 and conn.play_file is not None:
        # Play command 1 (backward, key frames, seeks): the device reports where it stands.
        pos = getattr(conn, "play_pos", conn.play_file.packets[0][0] if conn.play_file.packets else 0)
        conn.send_packet(wire.PLAY_POSITION, wire.words(pos >> 32, pos & 0xFFFFFFFF))
    elif t in (wire.WANT_SYS_STATUS, 35, 36):
        conn.send_packet(t)                 # status, log file, event file: nothing to tell
    elif t in (37, 38):
        conn.send_packet(t, wire.words(0))  # log and event counts
    elif t == wire.CLIENT_TCP_CLOSE:
        conn.close("CLIENT_TCP_CLOSE")
    # Everything else (PTZ, alarms sent to the device, play commands, device control, e-mail
    # test, camera names) is only logged.


def _serve_packet(conn, offset):
    dev, rec = conn.dev, conn.play_file
    if rec is None:
        dev.log.add(event="note", conn=conn.kind, cid=conn.cid, note="packet asked with no recording chosen")
        return
    if offset >= rec.size:
        conn.send_packet(wire.PLAY_END)
        return
    found = rec.packet_at(offset)
    if found is None:
        dev.log.add(event="note", conn=conn.kind, cid=conn.cid, note="no packet starts at offset %d" % offset)
        return
    number, pkt = found
    conn.send_packet(wire.PLAY_FILE_PES_PACKET, wire.words(len(pkt)) + pkt)
    # The position is where the device reads next: the packet after this one.
    pos = offset + len(pkt) if number + 1 < len(rec.packets) else offset
    conn.play_pos = pos
    conn.send_packet(wire.PLAY_POSITION, wire.words(pos >> 32, pos & 0xFFFFFFFF))
    if number == len(rec.packets) - 1:
        conn.send_packet(wire.PLAY_END)


# --- data connection --------------------------------------------------------------------

def _data(conn, item):
    dev = conn.dev
    t, p = item.info_type, item.payload
    if t == wire.CLIENT_TCP_CLOSE:
        conn.close("CLIENT_TCP_CLOSE")
        return
    if not conn.linked:
        ok = (t == wire.DATA_LINK and len(p) >= 8 and wire.u32(p, 0) == dev.link_word
              and wire.u32(p, 4) == dev.idcode and not dev.cfg["download_refuse"])
        if not ok:
            conn.send_packet(wire.DOWNLOAD_REFUSED, idcode=0)
            conn.close("data link refused")
            return
        conn.linked = True
        conn.send_packet(wire.DATA_LINK)
    elif t == wire.PLAY_FILE_NAME:
        conn.play_file = dev.find_recording(p[:64])
        conn.send_packet(wire.FILE_OPEN_FAILED if conn.play_file is None else wire.PLAY_FILE_NAME)
    elif t == wire.BACKUP_RIGHT_CHECK:
        conn.send_packet(wire.BACKUP_RIGHT_CHECK)
    elif t == wire.DOWNLOAD_REQUEST and len(p) >= 28:
        block = list(struct.unpack_from("<7I", p, 0))
        rec = conn.play_file
        mask = block[0] or 0xFFFF
        packets = [pk for _, pk in rec.packets if (1 << (wire.u32(pk, 0) & 0xF)) & mask] if rec else []
        total = sum(len(pk) for pk in packets)
        conn.download = packets
        block[5], block[6] = total & 0xFFFFFFFF, total >> 32
        conn.send_packet(wire.DOWNLOAD_REQUEST, wire.words(*block))
    elif t == wire.FILE_DOWNLOAD_START:
        if conn.download is None:
            dev.log.add(event="note", conn=conn.kind, cid=conn.cid, note="download start before its request")
            return
        threading.Thread(target=_send_download, args=(conn, conn.download), daemon=True).start()


def _send_download(conn, packets):
    stop_after = conn.dev.cfg["right_invalid_after"]
    for k, pkt in enumerate(packets):
        if stop_after is not None and k == int(stop_after):
            conn.send_packet(wire.RIGHT_INVALID)
            return
        if not conn.send_packet(wire.PLAY_FILE_PES_PACKET, wire.words(len(pkt)) + pkt):
            return
    conn.send_packet(wire.PLAY_END)


# --- live stream connection -------------------------------------------------------------

class StreamState:
    def __init__(self, sub, audio_only):
        self.cond = threading.Condition()
        self.mask = 0
        self.audio = 0
        self.sub = sub
        self.audio_only = audio_only
        self.pos = {}


def _stream(conn, item):
    dev = conn.dev
    t, p = item.info_type, item.payload
    if conn.stream is None:
        ok = (t == wire.STREAM_REQUEST and len(p) >= 12 and item.idcode == dev.idcode
              and wire.u32(p, 0) == dev.link_word and wire.u32(p, 4) == dev.idcode)
        if not ok:
            conn.close("stream request refused")
            return
        kind = wire.u32(p, 8)
        conn.stream = StreamState(kind == 1, kind == 2)
        conn.send_packet(wire.STREAM_ACCEPT, wire.words(kind) + bytes(int(dev.cfg["accept_pad"])))
        threading.Thread(target=_send_live, args=(conn,), daemon=True).start()
    elif t == wire.STREAM_CONTROL and len(p) >= 8:
        command, value = wire.u32(p, 0), wire.u32(p, 4)
        st = conn.stream
        with st.cond:
            if command == 29:
                for ch in range(1, 17):
                    if value & (1 << (ch - 1)) and not st.mask & (1 << (ch - 1)):
                        st.pos[ch] = 0          # a newly chosen channel starts at a key frame
                st.mask = value & 0xFFFF
            elif command == 28:
                st.audio = value
            st.cond.notify_all()
    elif t == wire.CLIENT_TCP_CLOSE:
        conn.close("CLIENT_TCP_CLOSE")
    # RSL_2_4 and anything else: logged only.


def _send_live(conn):
    st = conn.stream
    lib = conn.dev.library
    audio = lib.audio()
    tick = 0
    next_at = time.monotonic()
    while not conn.closed.is_set():
        with st.cond:
            if not st.mask and not st.audio:
                while not conn.closed.is_set() and not st.mask and not st.audio:
                    st.cond.wait(0.2)
                next_at = time.monotonic()  # pacing starts again from the choice
            mask, audio_ch = st.mask, st.audio
            if st.audio_only:
                mask = 0
            chans = [ch for ch in range(1, 17) if mask & (1 << (ch - 1)) and ch <= conn.dev.cfg["channels"]]
            positions = {ch: st.pos.get(ch, 0) for ch in chans}
            for ch in chans:
                st.pos[ch] = positions[ch] + 1
        now = int(time.time())
        for ch in chans:
            units = lib.video(st.sub, ch)
            au = units[positions[ch] % len(units)]
            header = wire.media_header(ch - 1, 2, 0 if au.key else 1, tick * 40, now)
            if not conn.send_frame(header, au.data):
                return
            if conn.dev.cfg["log_sent"]:
                conn.dev.log.add(event="sent", conn=conn.kind, cid=conn.cid, channel=ch,
                                 header=_hex(header[:20] + struct.pack("<I", len(au.data))), payload=_hex(au.data))
        if audio_ch and conn.dev.cfg["live_audio"]:
            header = wire.media_header(audio_ch - 1, 3, 0, tick * 40, now)
            if not conn.send_frame(header, audio[tick % len(audio)]):
                return
        tick += 1
        if conn.dev.cfg["pace"] == "realtime":
            next_at += 0.04
            delay = next_at - time.monotonic()
            if delay > 0 and conn.closed.wait(delay):
                return


# --- talk connection --------------------------------------------------------------------

def _talk(conn, item):
    dev = conn.dev
    t, p = item.info_type, item.payload
    if t == wire.STREAM_REQUEST and conn.stream is None:
        ok = (len(p) >= 12 and item.idcode == dev.idcode and wire.u32(p, 0) == dev.link_word
              and wire.u32(p, 4) == dev.idcode)
        if not ok:
            conn.close("talk request refused")
            return
        conn.stream = StreamState(False, True)
        if dev.cfg["talk_voice"]:
            threading.Thread(target=_send_voice, args=(conn,), daemon=True).start()
    elif t == wire.CLIENT_TCP_CLOSE:
        conn.close("CLIENT_TCP_CLOSE")


def _send_voice(conn):
    audio = conn.dev.library.audio()
    tick = 0
    next_at = time.monotonic()
    while not conn.closed.is_set():
        header = wire.media_header(0, 3, 0, tick * 40, int(time.time()), byte5=2)
        if not conn.send_frame(header, audio[tick % len(audio)]):
            return
        tick += 1
        if conn.dev.cfg["pace"] == "realtime":
            next_at += 0.04
            delay = next_at - time.monotonic()
            if delay > 0 and conn.closed.wait(delay):
                return


_HANDLERS = {"command": _command, "data": _data, "stream": _stream, "talk": _talk}
