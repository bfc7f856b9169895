/*
 * Carries requests to a device and brings its answers back to the threads that asked. Ask queues a
 * Waiter through SendWith and sleeps on stateChanged_; ReceiveLoop cuts the byte stream into
 * packets, Classify sorts them, and Deliver fills the matching Waiter and wakes the sleepers.
 * KeepAliveLoop sends at a fixed period and marks the connection offline when a send fails. A
 * second, data connection has its own socket, lock and receiver. Where sendLock_ and stateLock_
 * are both needed, sendLock_ is taken first.
 */
#include "sorvik/command_connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Checks no bounds; the caller must have compared the payload size first, as Classify does with
// `need`.
uint32_t Word(const std::vector<uint8_t>& p, size_t at) { return vistrel::LoadU32(p.data() + at); }

// Answers that differ by request and that a device gives in turn: after such an ask timed out,
// the next answer of its code is that ask's. A recording header is one: a late header taken by
// the next ask would be another recording's; so is a day's file list. (A device does not answer
// for a recording it does not have: the keep-alive the next ask sends first shows that no late
// header is coming.)
bool AnsweredInTurn(int32_t code) {
    return code == kCodeCruise || code == kCodePlayFileInfo || code == kCodeDbDayFile;
}
// After this time Deliver forgets a timed-out ask, so an answer that never came cannot swallow a
// later one for good.
constexpr auto kLateAnswerWait = std::chrono::seconds(30);
constexpr size_t kKeepAlivesKept = 64;  // unanswered keep-alives remembered

}  // namespace

// Has three kinds of result: a code that Deliver can match to a Waiter, kCodeNone for a known type
// nobody waits for, and kUnknownInfoType, which Classify counts as ignored.
int32_t AnswerCodeFor(uint32_t infoType) {
    switch (infoType) {
    case DEVICE_INFO: return kCodeDeviceInfo;
    case WANT_SYS_CONFIG: return kCodeSysConfig;
    case WANT_DB_DATE: return kCodeDbDate;
    case WANT_DB_DAY_FILE: return kCodeDbDayFile;
    case PLAY_FILE_PES_PACKET: return kCodePlayPacket;
    case PLAY_FILE_INDEX: return kCodePlayIndex;
    case WANT_PLAY_FILE_INFO: return kCodePlayFileInfo;
    case 26: return kCodePlayPosition;
    case 35: return kCodeLogFile;
    case 36: return kCodeEventFile;
    case 37: return kCodeLogNum;
    case 38: return kCodeEventNum;
    case KEEP_ALIVE: return kCodeKeepAlive;
    case ALARM_IN: return kCodeAlarmIn;
    case ALARM_OUT: return kCodeAlarmOut;
    case GET_USER_RIGHT: return kCodeUserRight;
    case GET_LINK_NUM: return kCodeLinkNum;
    case WANT_CRUISE_CONFIG: return kCodeCruise;
    case 28:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 15:
    case 17:
    case 18:
    case 19:
    case 22:
    case 27:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 39:
    case 40:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 54: return kCodeNone;
    default: return kUnknownInfoType;
    }
}

CommandConnection::CommandConnection(std::unique_ptr<TcpSocket> socket, const LoginWords& words, uint32_t idCode,
                                     uint32_t ipv4, uint16_t port, const Timings& timings)
    : socket_(std::move(socket)),
      words_(words),
      idCode_(idCode),
      ipv4_(ipv4),
      port_(port),
      timings_(timings),
      sendBuf_(kMaxPacketSize) {
    FormatIpv4(ipv4_, address_, sizeof address_);
}

// Ends the threads without a goodbye to the device; Stop is what sends that.
CommandConnection::~CommandConnection() { EndThreads(); }

void CommandConnection::Start() {
    if (receiver_.joinable() || keepAlive_.joinable()) return;
    // Must be false before the threads start, or their loops would end at once.
    quit_ = false;
    receiver_ = std::thread([this] { ReceiveLoop(); });
    keepAlive_ = std::thread([this] { KeepAliveLoop(); });
}

// Joins both threads, so it must not run on either of them. Alarm sinks are called on the receive
// thread and therefore must not stop or destroy the connection.
void CommandConnection::EndThreads() {
    {
        std::lock_guard<std::mutex> lock(stopLock_);
        // Set under stopLock_ so that KeepAliveLoop cannot check the flag, miss the signal and
        // then sleep a whole period.
        quit_ = true;
    }
    stopSignal_.notify_all();
    // Wakes a receive thread that is waiting on the socket, so the join need not wait for the
    // slice to end.
    if (socket_) socket_->Shutdown();
    { std::lock_guard<std::mutex> lock(stateLock_); }
    // quit_ is not set under stateLock_. Taking that lock once, just before, ensures that a thread
    // in Ask or WaitDeviceInfo which saw the old value is already asleep and gets this wake-up.
    stateChanged_.notify_all();
    if (receiver_.joinable()) receiver_.join();
    if (keepAlive_.joinable()) keepAlive_.join();
}

void CommandConnection::Stop() {
    quit_ = true;  // the device closes after the goodbye: that is no loss
    {
        std::lock_guard<std::mutex> lock(sendLock_);
        if (!closed_ && socket_) {
            uint8_t link[4];
            vistrel::StoreU32(link, words_.linkWord);
            const uint32_t total =
                FrameRequest(CLIENT_TCP_CLOSE, idCode_, link, 4, 1, words_.firmware, sendBuf_.data());
            if (!socket_->SendAll(sendBuf_.data(), total, timings_.sendWaitMs, timings_.sendFailures))
                Trace("failure when send \"CLIENT_TCP_CLOSE\" to the server command port\n");
        }
        // Set under the same lock as the goodbye, so no request can follow it and a second Stop
        // sends no other.
        closed_ = true;
    }
    EndThreads();
}

bool CommandConnection::Send(uint32_t infoType, const void* payload, uint32_t size, uint32_t version) {
    return SendWith(infoType, payload, size, version, nullptr);
}

// Holds sendLock_ from framing to the last byte, because sendBuf_ is shared and requests must not
// mix on the wire. On false the waiter may already be queued; Ask removes it in either case.
bool CommandConnection::SendWith(uint32_t infoType, const void* payload, uint32_t size, uint32_t version,
                                 Waiter* waiter) {
    std::lock_guard<std::mutex> lock(sendLock_);
    if (closed_ || !socket_) return false;
    if (infoType != KEEP_ALIVE) lastCode_ = kCodeNone;
    const uint32_t total = FrameRequest(infoType, idCode_, payload, size, version, words_.firmware, sendBuf_.data());
    if (total == 0) return false;
    // Numbers grow in the order of sending, which is what SettleBefore compares.
    const uint64_t seq = ++sendSeq_;
    {
        // Queued in the order the requests leave, so answers of one kind go to them in turn.
        std::lock_guard<std::mutex> state(stateLock_);
        // The waiter is queued before the bytes leave, as the answer can arrive before SendAll
        // returns.
        if (waiter) {
            waiter->seq = seq;
            waiters_.push_back(waiter);
        }
        if (infoType == KEEP_ALIVE) {
            if (keepAlivesOut_.size() >= kKeepAlivesKept) keepAlivesOut_.pop_front();
            keepAlivesOut_.push_back(seq);
        }
    }
    if (!socket_->SendAll(sendBuf_.data(), total, timings_.sendWaitMs, timings_.sendFailures)) {
        Trace("failure when send InfoType %u to the server command port\n", infoType);
        // A keep-alive that failed to go out must leave the list, or the answer to a later one
        // would be matched to it.
        if (infoType == KEEP_ALIVE) {
            std::lock_guard<std::mutex> state(stateLock_);
            keepAlivesOut_.erase(std::remove(keepAlivesOut_.begin(), keepAlivesOut_.end(), seq), keepAlivesOut_.end());
        }
        return false;
    }
    return true;
}

// Example: ask 7 timed out, so this sends keep-alive 8 and the new ask becomes 9. If answer 7
// still comes, Deliver drops it; if not, the answer to 8 clears entry 7. Either way the next
// answer of that code belongs to 9. Call it without stateLock_, which it takes itself.
void CommandConnection::SettleLateBefore(int32_t code) {
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        if (std::none_of(late_.begin(), late_.end(), [&](const LateAnswer& l) { return l.code == code; })) return;
    }
    // The device answers in turn: the late answer comes before the keep-alive's, and that before
    // the answer to the ask that follows. No need to wait for it here.
    if (idCode_ != 0xFFFFFFFFu) Send(KEEP_ALIVE, nullptr, 0);
}

// The caller holds stateLock_. Entries with a number equal to seq stay.
void CommandConnection::SettleBefore(uint64_t seq) {
    late_.erase(std::remove_if(late_.begin(), late_.end(), [&](const LateAnswer& l) { return l.seq < seq; }),
                late_.end());
}

// True only when an answer came in time; *sent tells an ask that did not go out from one left
// unanswered. A waitMs of 0 or less means replyWaitMs. Called from an alarm sink it would time
// out, because the receive thread that delivers answers is then busy in the sink.
bool CommandConnection::Ask(uint32_t infoType, const void* payload, uint32_t size, int32_t code,
                            std::vector<uint8_t>* answer, int waitMs, uint32_t version, bool* sent, Accept accept) {
    const int wait = waitMs > 0 ? waitMs : timings_.replyWaitMs;
    if (AnsweredInTurn(code)) SettleLateBefore(code);
    Waiter w;
    w.code = code;
    w.accept = std::move(accept);
    bool ok = SendWith(infoType, payload, size, version, &w);
    if (sent) *sent = ok;
    std::unique_lock<std::mutex> lock(stateLock_);
    if (ok) {
        // The time counts from the end of the send, so a slow send does not shorten the wait for
        // the answer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        // An answer that arrived before the lock was taken is seen at once through w.done; going
        // offline or quitting ends the wait early.
        stateChanged_.wait_until(lock, until, [&] { return w.done || !online_ || quit_; });
        ok = w.done;
        // Its answer may still come; a keep-alive answered after it shows when it no longer can.
        if (!ok && online_ && !quit_ && AnsweredInTurn(code))
            late_.push_back({code, w.seq, std::chrono::steady_clock::now() + kLateAnswerWait});
    }
    // w lives on this stack, so its pointer must leave the list before the return, under the lock
    // Deliver holds while it walks the list.
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), &w), waiters_.end());
    if (ok && answer) *answer = std::move(w.payload);
    return ok;
}

bool CommandConnection::SendKeepAlive() {
    // Reports success without sending, so that KeepAliveLoop does not take the connection for
    // offline.
    if (idCode_ == 0xFFFFFFFFu) return true;
    return Send(KEEP_ALIVE, nullptr, 0);
}

// out420 needs room for kDeviceInfoSize bytes and is left untouched on false.
bool CommandConnection::DeviceInfo(uint8_t* out420) const {
    std::lock_guard<std::mutex> lock(stateLock_);
    if (!infoValid_) return false;
    std::memcpy(out420, deviceInfo_, kDeviceInfoSize);
    return true;
}

bool CommandConnection::deviceInfoValid() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return infoValid_;
}

bool CommandConnection::deviceInfoNew() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return infoNew_;
}

void CommandConnection::ClearDeviceInfoNew() {
    std::lock_guard<std::mutex> lock(stateLock_);
    infoNew_ = false;
}

// Returns at once if valid info is already there. Quitting ends the wait with false, but going
// offline does not cut it short.
bool CommandConnection::WaitDeviceInfo(int ms) {
    std::unique_lock<std::mutex> lock(stateLock_);
    return stateChanged_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return infoValid_ || quit_; }) &&
           infoValid_;
}

bool CommandConnection::RequestDeviceInfo() {
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // Cleared before the send: the answer may arrive at once, and clearing afterwards would
        // wipe it out.
        infoValid_ = false;
    }
    return Send(DEVICE_INFO, nullptr, 0);
}

// Replaces any earlier data connection, so no ReadData may be running. The data port is one below
// the command port: 9000 gives 8999. The connect happens outside dataLock_, which keeps other
// callers from waiting through it.
bool CommandConnection::OpenData() {
    CloseData();
    int error = 0;
    std::unique_ptr<TcpSocket> socket = TcpSocket::Create(&error);
    if (!socket) return false;
    // Comes before the connect because TCP settles its window scale in the handshake. The size is
    // 114688 bytes, seven of ReadData's chunks.
    socket->SetReceiveBuffer(16384 * 7);
    const uint16_t dataPort = uint16_t(port_ - 1);
    // A socket also turns writable when its connect fails, so the pending error decides.
    if (socket->StartConnect(ipv4_, dataPort) != 0 ||
        socket->WaitWritable(timings_.connectWaitMs) != TcpSocket::Wait::Ready || socket->PendingError() != 0) {
        Trace("data connection to port %u failed\n", dataPort);
        return false;
    }
    uint8_t link[8];
    vistrel::StoreU32(link, words_.linkWord);
    vistrel::StoreU32(link + 4, idCode_);
    std::lock_guard<std::mutex> lock(dataLock_);
    dataSocket_ = std::move(socket);
    dataShut_ = false;
    // Drops bytes left from an earlier connection, which would otherwise be read as the start of
    // this one.
    dataReceiver_.Reset();
    dataBuf_.resize(kMaxPacketSize);
    const uint32_t total = FrameRequest(DATA_LINK, idCode_, link, 8, 1, words_.firmware, dataBuf_.data());
    if (!dataSocket_->SendAll(dataBuf_.data(), total, timings_.sendWaitMs, timings_.sendFailures)) {
        dataSocket_.reset();
        return false;
    }
    return true;
}

// Destroys the socket that ReadData uses without the lock. Wake a reader with ShutdownData and let
// it finish before calling this.
void CommandConnection::CloseData() {
    ShutdownData();
    std::lock_guard<std::mutex> lock(dataLock_);
    dataSocket_.reset();
    dataShut_ = false;
}

// Says goodbye and wakes a blocked reader, once per connection. The socket object stays, so
// dataOpen() remains true until CloseData.
void CommandConnection::ShutdownData() {
    std::lock_guard<std::mutex> lock(dataLock_);
    if (!dataSocket_ || dataShut_) return;
    uint8_t link[4];
    vistrel::StoreU32(link, words_.linkWord);
    const uint32_t total = FrameRequest(CLIENT_TCP_CLOSE, idCode_, link, 4, 1, words_.firmware, dataBuf_.data());
    if (!dataSocket_->SendAll(dataBuf_.data(), total, timings_.sendWaitMs, timings_.sendFailures))
        Trace("failure when send \"CLIENT_TCP_CLOSE\" to the server command port\n");
    dataSocket_->Shutdown();
    dataShut_ = true;
}

bool CommandConnection::dataOpen() const {
    std::lock_guard<std::mutex> lock(dataLock_);
    return dataSocket_ != nullptr;
}

bool CommandConnection::SendData(uint32_t infoType, const void* payload, uint32_t size) {
    std::lock_guard<std::mutex> lock(dataLock_);
    if (!dataSocket_) {
        Trace("not connected,login first!\n");
        return false;
    }
    const uint32_t total = FrameRequest(infoType, idCode_, payload, size, 1, words_.firmware, dataBuf_.data());
    return total != 0 && dataSocket_->SendAll(dataBuf_.data(), total, timings_.sendWaitMs, timings_.sendFailures);
}

// Looks for a packet already buffered before it touches the socket: if one receive brought three,
// the next two calls return without waiting. A part of a packet left at a timeout stays in
// dataReceiver_ for the next call. False covers timeout, close and failure alike.
bool CommandConnection::ReadData(ReceivedPacket* packet, int waitMs) {
    TcpSocket* socket;
    {
        std::lock_guard<std::mutex> lock(dataLock_);
        // The lock is not held while waiting, so SendData and ShutdownData can run meanwhile.
        socket = dataSocket_.get();
    }
    if (!socket) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    uint8_t chunk[16384];
    for (;;) {
        const PacketReceiver::Result r = dataReceiver_.Next(packet);
        if (r == PacketReceiver::Result::Packet) return true;
        if (r == PacketReceiver::Result::Fault) {
            Trace("wrong message received on the data connection (%d)\n", int(dataReceiver_.fault()));
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        // The limit covers the whole call: of 10000 ms, a chunk that arrives after 4000 leaves at
        // most 6000 for the rest.
        if (left <= 0 || socket->WaitReadable(int(left)) != TcpSocket::Wait::Ready) return false;
        const long n = socket->Receive(chunk, sizeof chunk);
        if (n == TcpSocket::kWouldBlock) continue;
        if (n <= 0) return false;
        dataReceiver_.Feed(chunk, size_t(n));
    }
}

// Once this returns on another thread, the old sink is no longer running. The caller must not hold
// a lock that the sink needs, or both would wait for ever.
void CommandConnection::SetAlarmSink(AlarmSink sink) {
    AlarmSink old;  // let go after the lock
    std::unique_lock<std::mutex> lock(stateLock_);
    old.swap(alarmSink_);
    alarmSink_ = std::move(sink);
    // A delivery in progress ends first, unless this is the sink itself changing it.
    if (std::this_thread::get_id() != receiver_.get_id())
        stateChanged_.wait(lock, [this] { return !alarmDelivering_; });
}

// Keeps a pointer it does not own. Classify calls Take after releasing the lock, so a Take may
// still be running when this returns and the sink must outlive it.
void CommandConnection::SetPlaybackSink(PlaybackSink* sink) {
    std::lock_guard<std::mutex> lock(stateLock_);
    playbackSink_ = sink;
}

void CommandConnection::GoOffline() {
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        online_ = false;
    }
    stateChanged_.notify_all();
}

void CommandConnection::Deliver(int32_t code, const std::vector<uint8_t>& payload) {
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        lastCode_ = code;
        const auto now = std::chrono::steady_clock::now();
        // Expired entries go first, so that they cannot claim the answer now in hand.
        late_.erase(std::remove_if(late_.begin(), late_.end(), [&](const LateAnswer& l) { return l.until <= now; }),
                    late_.end());
        if (code == kCodeKeepAlive && !keepAlivesOut_.empty()) {
            // The device answers in turn, so this answer belongs to the oldest keep-alive, and
            // asks sent before that one can get no more answers.
            SettleBefore(keepAlivesOut_.front());
            keepAlivesOut_.pop_front();
        }
        const auto late = std::find_if(late_.begin(), late_.end(), [&](const LateAnswer& l) { return l.code == code; });
        if (late != late_.end()) {
            late_.erase(late);  // the answer of an ask that gave up: no newer ask takes it
        } else {
            // The oldest fitting waiter takes the answer: with two asks of one code queued, the
            // second waits for the next packet. Those already done are skipped, as their threads
            // may not have removed them yet.
            for (Waiter* w : waiters_) {
                if (w->code == code && !w->done && (!w->accept || w->accept(payload))) {
                    w->payload = payload;
                    w->done = true;
                    // Surely its own answer: those of asks sent before it came, or never come.
                    if (w->accept || AnsweredInTurn(code)) SettleBefore(w->seq);
                    break;
                }
            }
        }
    }
    stateChanged_.notify_all();
}

void CommandConnection::Classify(const ReceivedPacket& packet) {
    const uint32_t type = packet.head.infoType;
    const std::vector<uint8_t>& p = packet.payload;
    const int32_t code = AnswerCodeFor(type);
    if (code == kUnknownInfoType) {
        Trace("Invalid InfoType:%d\n", int(type));
        ++ignored_;
        return;
    }
    switch (type) {
    case DEVICE_INFO: {
        if (p.size() < kDeviceInfoSize) {
            Trace("DEVICE_INFO of %u bytes ignored\n", unsigned(p.size()));
            ++ignored_;
            return;
        }
        {
            // Stored before Deliver, whose wake-up is what lets WaitDeviceInfo see it.
            std::lock_guard<std::mutex> lock(stateLock_);
            std::memcpy(deviceInfo_, p.data(), kDeviceInfoSize);
            infoValid_ = true;
            infoNew_ = true;
        }
        Deliver(code, p);
        return;
    }
    case ALARM_IN:
    case ALARM_OUT: {
        const size_t need = type == ALARM_IN ? 12 : 8;
        {
            std::lock_guard<std::mutex> lock(stateLock_);
            // Without a sink the report ends here, before its size is checked, and is not counted
            // as ignored.
            if (!alarmSink_) return;
        }
        if (p.size() < need) {
            Trace("alarm report of %u bytes ignored\n", unsigned(p.size()));
            ++ignored_;
            return;
        }
        AlarmReport r{16, 25, 0, 0};
        if (type == ALARM_IN) {
            // The type arrives counted from 1: a word of 1 becomes type 0.
            r.type = Word(p, 0) - 1;
            r.channel = Word(p, 4);
            r.state = Word(p, 8);
            Trace("Deal alarm in: type %d, channel %d, state %d, length %d\n", int(r.type), int(r.channel),
                  int(r.state), 16);
        } else {
            r.channel = Word(p, 0);
            r.state = Word(p, 4);
            Trace("Deal alarm out: type %d, channel %d, state %d, length %d\n", 25, int(r.channel), int(r.state), 16);
        }
        Deliver(code, p);
        // The sink of this moment; SetAlarmSink waits for the delivery to end.
        AlarmSink sink;
        {
            std::lock_guard<std::mutex> lock(stateLock_);
            // Looked up again because the sink may have been removed since the first check. Copy
            // and flag share one lock, so SetAlarmSink either swaps first or sees the delivery.
            if (!alarmSink_) return;
            sink = alarmSink_;
            alarmDelivering_ = true;
        }
        // Called without stateLock_, so the sink may itself call SetAlarmSink.
        sink(r, address_, port_);
        // The copy is let go before the flag falls, so that what the sink holds is not released
        // after SetAlarmSink has returned.
        sink = nullptr;
        {
            std::lock_guard<std::mutex> lock(stateLock_);
            alarmDelivering_ = false;
        }
        stateChanged_.notify_all();
        return;
    }
    case PLAY_FILE_PES_PACKET:
    case PLAY_FILE_INDEX:
    case 26:
    case 28: {
        PlaybackSink* sink;
        {
            std::lock_guard<std::mutex> lock(stateLock_);
            sink = playbackSink_;
        }
        const bool taken = sink && sink->Take(type, p.data(), p.size());
        // Type 28 goes to the sink alone, and an index the sink refused goes no further. The other
        // two types reach Deliver whether taken or not.
        if (type == 28 || (type == PLAY_FILE_INDEX && !taken)) return;
        Deliver(code, p);
        return;
    }
    default:
        if (code != kCodeNone) Deliver(code, p);
        return;
    }
}

void CommandConnection::ReceiveLoop() {
    PacketReceiver receiver;
    std::vector<uint8_t> chunk(kChunk);
    ReceivedPacket packet;
    while (!quit_) {
        const TcpSocket::Wait wait = socket_->WaitReadable(timings_.receiveSliceMs);
        // EndThreads shuts the socket down, which looks like a close by the device; checking here
        // avoids reporting it as a loss.
        if (quit_) break;
        if (wait == TcpSocket::Wait::Timeout) continue;
        long n = wait == TcpSocket::Wait::Ready ? socket_->Receive(chunk.data(), chunk.size()) : TcpSocket::kFailed;
        if (n == TcpSocket::kWouldBlock) continue;
        if (n <= 0) {
            if (quit_) break;
            Trace(n == 0 ? "command connection closed by the device\n" : "command connection failed: %d\n",
                  socket_->LastError());
            // Releases the waiting asks at once. The thread then ends but stays joinable until
            // EndThreads.
            GoOffline();
            break;
        }
        receiver.Feed(chunk.data(), static_cast<size_t>(n));
        // One chunk can hold several packets or part of one, so the receiver is emptied before the
        // next read. After a fault the search goes on in the bytes it already has.
        for (;;) {
            const PacketReceiver::Result r = receiver.Next(&packet);
            if (r == PacketReceiver::Result::NeedMore) break;
            if (r == PacketReceiver::Result::Fault) {
                ++framingFaults_;
                Trace("wrong message received (%d), searching for the next head\n", int(receiver.fault()));
                continue;
            }
            Classify(packet);
            ++received_;
        }
    }
}

void CommandConnection::KeepAliveLoop() {
    std::unique_lock<std::mutex> lock(stopLock_);
    while (!quit_) {
        // True means quit; a timeout means a keep-alive is due, so the first goes out one full
        // period after the start.
        if (stopSignal_.wait_for(lock, std::chrono::milliseconds(timings_.keepAliveMs), [&] { return quit_.load(); }))
            break;
        // A send can block for long, and EndThreads needs this lock to set quit_.
        lock.unlock();
        const bool sent = SendKeepAlive();
        if (!sent) {
            Trace("=====socket send error = %d=========\n", socket_->LastError());
            GoOffline();
        }
        lock.lock();
    }
}

}  // namespace sorvik
