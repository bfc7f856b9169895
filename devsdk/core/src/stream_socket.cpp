/*
 * Opens a stream over TCP, receives it on a thread of its own and passes its frames on to a fifo
 * or a list. OpenStream sets the order: connect, send the request, read the reply with
 * ReceiveExact, and only then StartReceive, since both read the same socket. ReceiveLoop feeds the
 * parser, and Deliver hands the frames to the chosen target. sendLock_ guards the socket pointer
 * and whole sends; stop_ ends the thread, and aborted_ breaks off a connect or a wait for the
 * reply.
 */
#include "sorvik/stream_socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sorvik/qdsy_packet.h"
#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {

namespace {
void PauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

StreamSocket::StreamSocket(const StreamTimings& timings) : timings_(timings) {}

StreamSocket::~StreamSocket() {
    Trace("\n>>>>StreamSocket::~StreamSocket()>>>\n");
    Close();
}

int StreamSocket::Connect(uint32_t ipv4, uint16_t port) {
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        if (aborted_) return 1;
    }
    int error = 0;
    std::unique_ptr<TcpSocket> s = TcpSocket::Create(&error);
    if (!s) return 1;
    s->SetReceiveBuffer(int(kStreamBufferSize));
    if (s->StartConnect(ipv4, port) != 0 || s->WaitWritable(timings_.connectWaitMs) != TcpSocket::Wait::Ready ||
        s->PendingError() != 0) {
        s->Shutdown();
        return 1;
    }
    std::lock_guard<std::mutex> guard(sendLock_);
    // The connect above waits without the lock, on a socket that Abort cannot see yet, so the flag
    // is tested again before the socket is published.
    if (aborted_) {
        s->Shutdown();
        return 1;
    }
    socket_ = std::move(s);
    return 0;
}

int StreamSocket::OpenWithFifo(uint32_t ipv4, uint16_t port, StreamFifo* fifo) {
    const int r = Connect(ipv4, port);
    if (r != 0) {
        Close();
        return r;
    }
    // Set before StartReceive creates the thread that reads these fields. The fifo is borrowed and
    // must live until Close has joined that thread.
    fifo_ = fifo;
    list_ = nullptr;
    mode_ = 0;
    return 0;
}

int StreamSocket::OpenWithList(uint32_t ipv4, uint16_t port, CVideoDataList* list) {
    const int r = Connect(ipv4, port);
    if (r != 0) {
        Close();
        return r;
    }
    list_ = list;
    fifo_ = nullptr;
    mode_ = 1;
    return 0;
}

// Returns 0 when every byte went out, else 1. The lock is held for the whole packet, so that a
// level packet from the receive thread and a control packet from elsewhere do not mix on the wire.
int StreamSocket::Send(const void* data, long length) {
    std::lock_guard<std::mutex> guard(sendLock_);
    if (!socket_ || length < 0) return 1;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = size_t(length);
    while (left > 0) {
        if (socket_->WaitWritable(timings_.sendWaitMs) != TcpSocket::Wait::Ready) break;
        const long n = socket_->Send(p, left);
        if (n == TcpSocket::kFailed) break;
        if (n > 0) {
            p += n;
            left -= size_t(n);
        }
        PauseMs(1);
    }
    return left == 0 ? 0 : 1;
}

// Returns length when all came, -2 when the peer closed, -1 on an error or abort, and a smaller
// count after three silent waits. Those waits are counted over the whole call, while each receive
// renews the deadline.
long StreamSocket::ReceiveExact(void* buffer, size_t length) {
    if (!socket_) return -1;
    using Clock = std::chrono::steady_clock;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t have = 0;
    int timeouts = 0;
    // One wait runs in short slices: an Abort between them ends it even where a shutdown of the
    // socket does not wake the wait.
    auto until = Clock::now() + std::chrono::milliseconds(timings_.receiveExactWaitMs);
    while (have < length) {
        if (aborted_) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            if (++timeouts >= 3) break;
            until = Clock::now() + std::chrono::milliseconds(timings_.receiveExactWaitMs);
            continue;
        }
        const TcpSocket::Wait w = socket_->WaitReadable(int(std::min<long long>(left, std::max(timings_.readableWaitMs, 1))));
        if (w == TcpSocket::Wait::Timeout) continue;
        if (w == TcpSocket::Wait::Error) return -1;
        const long n = socket_->Receive(p + have, length - have);
        if (n == 0) return -2;
        if (n == TcpSocket::kFailed) return -1;
        if (n > 0) have += size_t(n);
        until = Clock::now() + std::chrono::milliseconds(timings_.receiveExactWaitMs);
    }
    return long(have);
}

bool StreamSocket::StartReceive() {
    if (thread_.joinable() || !socket_) return false;
    // Cleared before the thread exists, or it could see the flag left by an earlier Close and quit
    // at once.
    stop_ = false;
    try {
        thread_ = std::thread([this] { ReceiveLoop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void StreamSocket::Close() {
    if (thread_.joinable()) {
        stop_ = true;
        {
            // Wakes the receive thread from its wait for data, so that it ends now.
            std::lock_guard<std::mutex> guard(sendLock_);
            if (socket_) socket_->Shutdown();
        }
        // sendLock_ is free again here: the receive thread may be in SendRsl waiting for it, and a
        // join with it held would deadlock. Close itself must not run on the receive thread.
        thread_.join();
    }
    std::unique_ptr<TcpSocket> s;
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        // Taken only after the join, because ReceiveLoop works on the raw pointer.
        s = std::move(socket_);
    }
    if (s) s->Shutdown();
}

// Only shuts the socket down and leaves freeing it to Close, as another thread may still be
// waiting on it. A Send under way holds the lock and ends first.
void StreamSocket::Abort() {
    std::lock_guard<std::mutex> guard(sendLock_);
    aborted_ = true;
    if (socket_) socket_->Shutdown();
}

void StreamSocket::SendRsl(uint8_t channel, uint32_t level) {
    uint8_t payload[8] = {};
    vistrel::StoreU16(payload, 8);
    payload[2] = channel;
    vistrel::StoreU32(payload + 4, level);
    uint8_t packet[kPacketOverhead + sizeof payload];
    const uint32_t n = BuildPacket(payload, sizeof payload, RSL_2_4, 0, packet, sizeof packet);
    Send(packet, long(n));
}

// The record lies in the parser's buffer, and both targets copy what they keep before this
// returns. A full fifo holds up the receive thread here, so the socket is not read until the
// record is queued, dropped or stopped.
void StreamSocket::Deliver(const StreamParser::Record& record) {
    if (mode_ == 1 && list_) {
        list_->AddToVDList(record.data, record.length);
        Trace("\n>>>>>>>AddToVDList framelen = %d>>>>>\n", int(record.length));
    } else if (mode_ == 0 && fifo_) {
        DropRule::Io io;
        io.sendRsl = [this](uint8_t channel, uint32_t level) { SendRsl(channel, level); };
        // The pause between tries ends early once the consumer made room.
        io.pause = [this, &record] { fifo_->WaitForRoom(record.length, timings_.fullPauseMs); };
        io.stopped = [this] { return stop_.load(); };
        drop_.Handle(record.data, record.length, *fifo_, io);
    }
}

void StreamSocket::ReceiveLoop() {
    std::unique_ptr<StreamParser> parser(new (std::nothrow) StreamParser);
    if (!parser || !parser->ok()) return;
    TcpSocket* s = socket_.get();
    // A receive that filled less than its room emptied the socket: the next one waits for data
    // first. A busy stream costs one call a chunk, a slower one a wait and a receive.
    bool drained = false;
    while (!stop_) {
        if (drained) {
            drained = false;
            s->WaitReadable(timings_.readableWaitMs);
            continue;
        }
        size_t room = 0;
        uint8_t* space = parser->Space(&room);
        const long n = s->Receive(space, room);
        if (n == TcpSocket::kWouldBlock) {
            drained = true;
            continue;
        }
        if (n <= 0) {
            // An error or a closed connection does not end the loop; it tries again after a pause
            // until stop_ is set.
            PauseMs(timings_.errorPauseMs);
            continue;
        }
        drained = size_t(n) < room;
        parser->Commit(size_t(n));
        // The frames of one receive wake a waiting consumer once, not once each.
        StreamFifo* held = mode_ == 0 ? fifo_ : nullptr;
        if (held) held->HoldWakes(true);
        StreamParser::Record record;
        for (;;) {
            const StreamParser::Result r = parser->Next(&record);
            if (r == StreamParser::Result::NeedMore || stop_) break;
            // Frames with a lost tail or too large a payload are not delivered, and the loop goes
            // on.
            if (r == StreamParser::Result::Frame) Deliver(record);
        }
        if (held) held->HoldWakes(false);
    }
}

bool OpenStream(StreamSocket& socket, uint32_t ipv4, uint16_t port, StreamFifo* fifo, CVideoDataList* list,
                uint32_t idCode, uint32_t linkWord, uint32_t kind) {
    // Also serves as the reply buffer below, so a reply may have at most 129 + 16 = 145 bytes.
    uint8_t request[129] = {};
    uint8_t payload[12];
    vistrel::StoreU32(payload, linkWord);
    vistrel::StoreU32(payload + 4, idCode);
    vistrel::StoreU32(payload + 8, kind <= kAudioStream ? kind : 0);
    const uint32_t size = BuildPacket(payload, sizeof payload, STREAM_REQUEST, idCode, request, sizeof request);
    const int opened = fifo ? socket.OpenWithFifo(ipv4, port, fifo) : socket.OpenWithList(ipv4, port, list);
    if (opened != 0) return false;
    bool ok = socket.Send(request, long(size)) == 0;
    uint8_t head[16];
    if (ok) ok = socket.ReceiveExact(head, sizeof head) == long(sizeof head) && std::memcmp(head, "QDSY", 4) == 0;
    if (ok) {
        const uint32_t total = vistrel::LoadU32(head + 4);
        const uint32_t infoType = vistrel::LoadU32(head + 12);
        // total counts the 16 head bytes already read: a total of 100 leaves 84. The reply is read
        // to its end so that the parser starts on the first byte after it.
        ok = total >= kPacketOverhead && total - 16 <= sizeof request &&
             socket.ReceiveExact(request, total - 16) == long(total - 16) && infoType == 8;
    }
    if (ok) ok = socket.StartReceive();
    if (!ok) socket.Close();
    return ok;
}

int SendStreamControl(StreamSocket& socket, uint32_t idCode, uint32_t command, uint32_t value) {
    uint8_t payload[8];
    vistrel::StoreU32(payload, command);
    vistrel::StoreU32(payload + 4, value);
    uint8_t packet[kPacketOverhead + sizeof payload];
    const uint32_t n = BuildPacket(payload, sizeof payload, STREAM_CONTROL, idCode, packet, sizeof packet);
    // Here 1 means sent, the reverse of Send, where 0 does.
    return socket.connected() && socket.Send(packet, long(n)) == 0 ? 1 : 0;
}

}  // namespace sorvik
