// StreamSocket: one live stream connection (to the device's command port minus 2). It sends the
// stream request and the stream-level commands, and its receive thread finds the media frames
// in the received bytes and hands each to a StreamFifo (through the drop rule) or to a
// CVideoDataList. Callers' threads call Send, Close and the open calls; the receive thread sends
// RSL_2_4. Every packet goes out whole under one send lock. The owner keeps the fifo or the list
// alive until Close has returned.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "sorvik/stream_buffers.h"
#include "sorvik/stream_parser.h"
#include "sorvik/tcp_socket.h"

namespace sorvik {

// Waits of a stream connection; tests scale them down.
struct StreamTimings {
    int connectWaitMs = 3000;
    int sendWaitMs = 1000;
    int receiveExactWaitMs = 20000;  // one wait of ReceiveExact; the third time-out ends it
    int readableWaitMs = 1000;       // receive thread: one wait, then the stop flag is looked at
    int errorPauseMs = 10;           // receive thread: after a failed or empty receive
    int fullPauseMs = 100;           // drop rule: between tries of a full fifo
};

// Stream kinds of STREAM_REQUEST.
enum StreamKind : uint32_t { kMainStream = 0, kSubStream = 1, kAudioStream = 2 };

class StreamSocket {
public:
    explicit StreamSocket(const StreamTimings& timings = StreamTimings());
    ~StreamSocket();  // closes
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    // 0 connected (non-blocking, 512 KiB receive buffer), 1 failed (socket closed).
    int Connect(uint32_t ipv4, uint16_t port);
    int OpenWithFifo(uint32_t ipv4, uint16_t port, StreamFifo* fifo);
    int OpenWithList(uint32_t ipv4, uint16_t port, CVideoDataList* list);
    // 0 when every byte went out, 1 otherwise (closed connection: at once, nothing sent).
    int Send(const void* data, long length);
    // Bytes received (all of them, or fewer after three time-outs), -1 on a receive error,
    // -2 when the peer closed.
    long ReceiveExact(void* buffer, size_t length);
    // Starts the receive thread; false when it could not be started.
    bool StartReceive();
    // Stops and joins the receive thread, then shuts the socket down and closes it.
    void Close();
    // From any thread: shuts the socket down (a wait in ReceiveExact or the receive thread ends
    // now) and every later Connect fails.
    void Abort();

    bool connected() const { return socket_ != nullptr; }
    const DropRule& dropRule() const { return drop_; }

private:
    void ReceiveLoop();
    void Deliver(const StreamParser::Record& record);
    void SendRsl(uint8_t channel, uint32_t level);

    const StreamTimings timings_;
    std::thread thread_;
    StreamFifo* fifo_ = nullptr;
    CVideoDataList* list_ = nullptr;
    std::unique_ptr<TcpSocket> socket_;
    std::atomic<bool> stop_{false};
    int mode_ = 0;  // 0 fifo, 1 frame list
    DropRule drop_;
    std::mutex sendLock_;
    std::atomic<bool> aborted_{false};  // set under sendLock_; ReceiveExact looks between waits
};

// The stream open of a live stream or live audio user: STREAM_REQUEST {link word, IDCode, kind}
// (kinds other than 0 to 2 go out as 0), the answer (InfoType 8, at most 129 bytes, TotalSize at
// least 20) and the receive thread. The socket is opened with fifo (or list when fifo is null).
// True when the stream runs; on false the socket is closed.
bool OpenStream(StreamSocket& socket, uint32_t ipv4, uint16_t port, StreamFifo* fifo, CVideoDataList* list,
                uint32_t idCode, uint32_t linkWord, uint32_t kind);

// STREAM_CONTROL {command, value} with the IDCode. 1 when it went out whole.
int SendStreamControl(StreamSocket& socket, uint32_t idCode, uint32_t command, uint32_t value);

}  // namespace sorvik
