// The command connection of one logged-in device: every request goes out as one QDSY packet
// under the send lock; a receive thread takes packets in any split, classifies them, keeps
// the device information and hands alarm reports to a sink; a keep-alive thread decides
// whether the device counts as online.
//
// Requests and answers meet through waiters: Ask() registers a waiter for the answer code
// before its packet leaves, and the receive thread gives each arriving answer (its own copy)
// to the oldest waiter for that code that accepts it. Nothing else (a keep-alive, another
// request) takes it. For cruise reads and recording headers, whose answers differ by request,
// an ask that timed out leaves a mark: the next answer of its code (within 30 s) is its late
// one and goes to nobody. The device answers in turn, so the mark goes once an answer to a
// later request came (a keep-alive's too); the next ask of that code first sends a keep-alive
// and waits for that.
//
// Threads: any caller thread may send and ask; the receive thread runs the alarm sink and the
// playback sink (they must not call Stop or destroy the connection). The owner creates,
// starts, stops and destroys it on one thread. Owns its socket.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sorvik/packet_receiver.h"
#include "sorvik/tcp_socket.h"
#include "sorvik/timings.h"

namespace sorvik {

constexpr uint32_t kDeviceInfoSize = 420;

// Answer codes that received packets set (-1: none yet / reset by a request).
enum AnswerCode : int32_t {
    kCodeNone = -1,
    kCodeSysConfig = 1,
    kCodeDbDate = 2,
    kCodeDbDayFile = 3,
    kCodeLogFile = 4,
    kCodeEventFile = 5,
    kCodePlayFileInfo = 8,
    kCodeDeviceInfo = 9,
    kCodeKeepAlive = 33,
    kCodeAlarmIn = 34,
    kCodeAlarmOut = 35,
    kCodeLogNum = 39,
    kCodeEventNum = 40,
    kCodePlayIndex = 51,
    kCodePlayPacket = 52,
    kCodePlayPosition = 53,
    kCodeUserRight = 54,
    kCodeLinkNum = 55,
    kCodeCruise = 56,
};

// What the receive thread does with a packet of this InfoType: its answer code, kCodeNone for
// packets taken without a code, or -2 for InfoTypes that are not known at all.
constexpr int32_t kUnknownInfoType = -2;
int32_t AnswerCodeFor(uint32_t infoType);

struct AlarmReport {
    uint32_t length;  // 16
    uint32_t type;    // alarm-in type - 1, or 25 for an alarm output
    uint32_t channel;
    uint32_t state;
};
static_assert(sizeof(AlarmReport) == 16, "AlarmReport is 16 bytes");

// Called on the receive thread with the report, the device address "%d.%d.%d.%d" and the
// command port.
using AlarmSink = std::function<void(const AlarmReport& report, const char* address, uint16_t port)>;

// Takes the playback packets (InfoTypes 23, 24, 26, 28); returns whether it accepted one.
class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    virtual bool Take(uint32_t infoType, const uint8_t* payload, size_t size) = 0;
};

struct LoginWords {
    uint32_t linkWord = 0xFFFFFFFFu;
    uint32_t secondWord = 0xFFFFFFFFu;
    uint32_t firmware = 0xFFFFFFFFu;
};

class CommandConnection {
public:
    // Takes the logged-in socket; ipv4 in network byte order.
    CommandConnection(std::unique_ptr<TcpSocket> socket, const LoginWords& words, uint32_t idCode, uint32_t ipv4,
                      uint16_t port, const Timings& timings);
    ~CommandConnection();  // ends both threads (at once) and closes the socket
    CommandConnection(const CommandConnection&) = delete;
    CommandConnection& operator=(const CommandConnection&) = delete;

    void Start();  // once
    // Sends CLIENT_TCP_CLOSE with the link word, closes the connection and ends both threads.
    // The online flag keeps the value of the last keep-alive.
    void Stop();

    // One packet under the send lock; the payload is framed by the size table (shorter ones are
    // zero-filled, longer ones cut). False when it did not go out whole or the connection is
    // closed. Resets the last answer code.
    bool Send(uint32_t infoType, const void* payload, uint32_t size, uint32_t version = 1);
    // Whether an answer of the asked code is this ask's (an answer no waiter takes is dropped).
    using Accept = std::function<bool(const std::vector<uint8_t>& payload)>;
    // Sends and waits up to waitMs (<= 0: the timings' reply wait) for the answer with `code`
    // (and, when given, one `accept` takes); true with its payload in *answer. False when the
    // send failed, the wait ran out or the connection went offline; *sent (when given) tells
    // whether the request went out.
    bool Ask(uint32_t infoType, const void* payload, uint32_t size, int32_t code, std::vector<uint8_t>* answer,
             int waitMs = 0, uint32_t version = 1, bool* sent = nullptr, Accept accept = nullptr);
    // KEEP_ALIVE; with the IDCode still unset nothing is sent and the result is true.
    bool SendKeepAlive();

    bool online() const { return online_.load(); }
    int32_t lastCode() const { return lastCode_.load(); }
    uint32_t idCode() const { return idCode_; }
    uint16_t port() const { return port_; }
    uint32_t ipv4() const { return ipv4_; }
    LoginWords words() const { return words_; }

    // Device information: true with its 420 bytes once DEVICE_INFO arrived.
    bool DeviceInfo(uint8_t* out420) const;
    bool deviceInfoValid() const;
    // Whether DEVICE_INFO arrived since the last TakeNewFlag(); clears it.
    bool deviceInfoNew() const;
    void ClearDeviceInfoNew();
    // Waits up to ms for DEVICE_INFO (returns at once when it is there); true when it is.
    bool WaitDeviceInfo(int ms);
    // Asks the device for it again (the valid flag is cleared first).
    bool RequestDeviceInfo();

    // The data connection of downloads, to the port below the command port. Open closes an
    // open one first, connects and sends DATA_LINK (link word, IDCode); false when that failed
    // (nothing stays open). Sends go under the data connection's own send lock; one thread at a
    // time reads, and no read runs while the owner opens or closes it.
    bool OpenData();
    // CLIENT_TCP_CLOSE on it, then closed. Nothing happens when none is open. No reader may
    // be waiting on it: end readers with ShutdownData first.
    void CloseData();
    // CLIENT_TCP_CLOSE on it and both directions shut, the socket kept open: a pending read
    // returns. CloseData later closes it without a second goodbye.
    void ShutdownData();
    bool SendData(uint32_t infoType, const void* payload, uint32_t size);
    // The next whole packet of the data connection, bytes in any split; false when none came
    // within waitMs, the device closed it, or none is open.
    bool ReadData(ReceivedPacket* packet, int waitMs);
    bool dataOpen() const;

    // Returns once no delivery runs the sink it replaces (at once on the receive thread).
    void SetAlarmSink(AlarmSink sink);
    void ClearAlarmSink() { SetAlarmSink(nullptr); }
    void SetPlaybackSink(PlaybackSink* sink);

    // What the receive thread does with one whole packet: keeps the device information, hands
    // alarm reports and playback packets to their sinks, answers waiters. Public for the fuzz
    // target; only the receive thread calls it otherwise.
    void Classify(const ReceivedPacket& packet);

    // For tests: the packets the receive thread dropped as framing faults, and the ones it ignored.
    uint32_t framingFaults() const { return framingFaults_.load(); }
    uint32_t ignoredPackets() const { return ignored_.load(); }
    // Whole packets received and classified so far.
    uint32_t receivedPackets() const { return received_.load(); }

private:
    struct Waiter {
        int32_t code;
        bool done = false;
        uint64_t seq = 0;  // of its request
        Accept accept;     // null: any answer of the code
        std::vector<uint8_t> payload;
    };
    struct LateAnswer {
        int32_t code;
        uint64_t seq;  // of the request that gave up
        std::chrono::steady_clock::time_point until;
    };

    bool SendWith(uint32_t infoType, const void* payload, uint32_t size, uint32_t version, Waiter* waiter);
    void ReceiveLoop();
    void KeepAliveLoop();
    void Deliver(int32_t code, const std::vector<uint8_t>& payload);
    // Before an ask of `code`: when an earlier one's answer is still due, a keep-alive goes out;
    // its answer removes the mark of an answer that never comes.
    void SettleLateBefore(int32_t code);
    // Under stateLock_: drops the marks of requests sent before request `seq`.
    void SettleBefore(uint64_t seq);
    void EndThreads();
    void GoOffline();

    std::unique_ptr<TcpSocket> socket_;
    const LoginWords words_;
    const uint32_t idCode_;
    const uint32_t ipv4_;
    const uint16_t port_;
    const Timings timings_;
    char address_[33] = {};

    std::mutex sendLock_;
    std::vector<uint8_t> sendBuf_;
    bool closed_ = false;  // under sendLock_: CLIENT_TCP_CLOSE went out, nothing more is sent
    uint64_t sendSeq_ = 0;  // under sendLock_: requests sent so far

    std::atomic<bool> online_{true};
    std::atomic<bool> quit_{false};
    std::atomic<int32_t> lastCode_{kCodeNone};
    std::atomic<uint32_t> framingFaults_{0};
    std::atomic<uint32_t> ignored_{0};
    std::atomic<uint32_t> received_{0};

    mutable std::mutex stateLock_;  // waiters, device information, sinks
    std::condition_variable stateChanged_;
    std::deque<Waiter*> waiters_;
    std::vector<LateAnswer> late_;  // answers still due to asks that timed out
    std::deque<uint64_t> keepAlivesOut_;  // keep-alives sent and not yet answered
    uint8_t deviceInfo_[kDeviceInfoSize] = {};
    bool infoValid_ = false;
    bool infoNew_ = false;
    AlarmSink alarmSink_;
    bool alarmDelivering_ = false;  // the receive thread runs a copy of the sink
    PlaybackSink* playbackSink_ = nullptr;

    mutable std::mutex dataLock_;  // the data socket and its sends
    std::unique_ptr<TcpSocket> dataSocket_;
    PacketReceiver dataReceiver_;
    bool dataShut_ = false;
    std::vector<uint8_t> dataBuf_;

    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    std::thread receiver_;
    std::thread keepAlive_;
};

}  // namespace sorvik
