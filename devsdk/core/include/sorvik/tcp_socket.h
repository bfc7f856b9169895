// A non-blocking TCP socket with bounded waits: BSD sockets natively, Winsock 2 (select) on
// Windows. The library's connections use it for every byte they move.
// Thread use: one thread may wait and receive while another sends; Shutdown may be called
// from any thread to wake both; the owner closes (destroys) it after they are done.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorvik {

class TcpSocket {
public:
    enum class Wait { Ready, Timeout, Error };
    static constexpr long kWouldBlock = -1;
    static constexpr long kFailed = -2;

    // A new non-blocking TCP socket; null (and *error the system's code) when none can be made.
    static std::unique_ptr<TcpSocket> Create(int* error);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    void SetReceiveBuffer(int bytes);
    // Starts a connect to an IPv4 address (network byte order). 0 when it is under way or done,
    // else the system's error code (a refusal seen at once).
    int StartConnect(uint32_t ipv4, uint16_t port);
    // The pending error of the socket (after a connect: 0 when it connected).
    int PendingError() const;
    Wait WaitWritable(int ms) const;
    Wait WaitReadable(int ms) const;
    // Bytes sent or received (>= 0; a receive of 0: the peer closed), kWouldBlock, or kFailed
    // (the system's code then in LastError()).
    long Send(const void* data, size_t size);
    long Receive(void* data, size_t size);
    int LastError() const { return lastError_.load(); }
    // Ends both directions; waits and receives of other threads return at once.
    void Shutdown();

    // Sends every byte, waiting up to waitMs for writability each time; gives up after
    // `failures` waits in a row that time out or fail. True when all went out.
    bool SendAll(const void* data, size_t size, int waitMs, int failures);

private:
    explicit TcpSocket(intptr_t fd) : fd_(fd) {}
    intptr_t fd_;
    std::atomic<int> lastError_{0};
};

// "a.b.c.d" to an IPv4 address in network byte order; false for anything else (names are
// not resolved).
bool ParseIpv4(const char* text, uint32_t* ipv4);
// The address written "%d.%d.%d.%d" from its first byte in memory.
void FormatIpv4(uint32_t ipv4, char* out, size_t outSize);

// The first IPv4 address (network byte order) of a host name: 0, or the system's error code of
// the failed look-up (never 0). Dotted text is taken as it is, without a query.
int ResolveIpv4(const char* name, uint32_t* ipv4);

// Starts the platform's sockets for the process where it needs it; true when ready.
bool StartSockets();

}  // namespace sorvik
