/*
 * Implements TcpSocket on Winsock with non-blocking IPv4 sockets. StartSockets must succeed before
 * the other calls. StartConnect only begins a connection; the caller then uses WaitWritable and
 * PendingError to learn how it ended. Send and Receive return at once, reporting kWouldBlock when
 * the caller should wait and try again, and keep the code of a real failure in lastError_.
 */
#include "sorvik/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace sorvik {
namespace {

SOCKET S(intptr_t fd) { return static_cast<SOCKET>(fd); }

TcpSocket::Wait SelectFor(intptr_t fd, bool write, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(S(fd), &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(S(fd), &errors);
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // A failed non-blocking connect shows in the error set, not as writable.
    int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
    if (r == 0) return TcpSocket::Wait::Timeout;
    if (r < 0) return TcpSocket::Wait::Error;
    // A socket in both sets counts as ready, so the following send or receive reports the error
    // itself.
    if (FD_ISSET(S(fd), &errors) && !FD_ISSET(S(fd), &set)) return TcpSocket::Wait::Error;
    return TcpSocket::Wait::Ready;
}

bool Transient(int e) { return e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAEINPROGRESS; }

}  // namespace

bool StartSockets() {
    WSADATA d;
    if (WSAStartup(MAKEWORD(2, 0), &d) != 0) return false;
    if (d.wVersion != MAKEWORD(2, 0)) {
        // The startup itself succeeded, so it must be balanced even though the version is refused.
        WSACleanup();
        return false;
    }
    return true;
}

int ResolveIpv4(const char* name, uint32_t* ipv4) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) {
        const int e = WSAGetLastError();
        // Never returns 0 here, since callers read 0 as success with *ipv4 filled in.
        return e ? e : WSAHOST_NOT_FOUND;
    }
    int result = WSAHOST_NOT_FOUND;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        *ipv4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        result = 0;
        break;
    }
    freeaddrinfo(found);
    return result;
}

std::unique_ptr<TcpSocket> TcpSocket::Create(int* error) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        if (error) *error = WSAGetLastError();
        return nullptr;
    }
    u_long on = 1;
    // Set before the socket is handed out, so that connect, send and recv do not block.
    ioctlsocket(s, FIONBIO, &on);
    return std::unique_ptr<TcpSocket>(new TcpSocket(static_cast<intptr_t>(s)));
}

TcpSocket::~TcpSocket() { closesocket(S(fd_)); }

void TcpSocket::SetReceiveBuffer(int bytes) {
    setsockopt(S(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

int TcpSocket::StartConnect(uint32_t ipv4, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = ipv4;
    if (connect(S(fd_), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    int e = WSAGetLastError();
    // Still in progress also returns 0, so 0 does not mean connected.
    if (Transient(e)) return 0;
    return lastError_ = e;
}

int TcpSocket::PendingError() const {
    int err = 0;
    int len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call can return 0 after a failed connect.
    if (getsockopt(S(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) return WSAGetLastError();
    return err;
}

TcpSocket::Wait TcpSocket::WaitWritable(int ms) const { return SelectFor(fd_, true, ms); }
TcpSocket::Wait TcpSocket::WaitReadable(int ms) const { return SelectFor(fd_, false, ms); }

long TcpSocket::Send(const void* data, size_t size) {
    int n = send(S(fd_), static_cast<const char*>(data), static_cast<int>(size), 0);
    if (n != SOCKET_ERROR) return n;
    int e = WSAGetLastError();
    if (Transient(e)) return kWouldBlock;
    lastError_ = e;
    return kFailed;
}

long TcpSocket::Receive(void* data, size_t size) {
    int n = recv(S(fd_), static_cast<char*>(data), static_cast<int>(size), 0);
    // A result of 0 for a nonzero size means the peer has closed its side, which differs from
    // kWouldBlock.
    if (n != SOCKET_ERROR) return n;
    int e = WSAGetLastError();
    if (Transient(e)) return kWouldBlock;
    lastError_ = e;
    return kFailed;
}

// Ends both directions but keeps the handle, which the destructor closes.
void TcpSocket::Shutdown() { shutdown(S(fd_), SD_BOTH); }

}  // namespace sorvik
