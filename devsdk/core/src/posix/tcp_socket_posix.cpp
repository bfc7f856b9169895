/*
 * Implements a non-blocking TCP socket for IPv4 on POSIX calls. StartConnect only begins a
 * connection; WaitWritable and then PendingError tell how it ended. Send and Receive return a byte
 * count, kWouldBlock when the call should be tried again, or kFailed with the cause in lastError_.
 * IPv4 addresses are in network byte order, ports in host order.
 */
#include "sorvik/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorvik {
namespace {

TcpSocket::Wait PollFor(intptr_t fd, short events, int ms) {
    pollfd p{static_cast<int>(fd), events, 0};
    int r;
    do {
        // A signal restarts the full timeout, so the wait can last longer than ms.
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return TcpSocket::Wait::Timeout;
    // POLLERR and POLLHUP count as Ready, which lets the next socket call report the cause.
    if (r < 0 || (p.revents & POLLNVAL)) return TcpSocket::Wait::Error;
    return TcpSocket::Wait::Ready;
}

}  // namespace

bool StartSockets() { return true; }

int ResolveIpv4(const char* name, uint32_t* ipv4) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int r = getaddrinfo(name, nullptr, &hints, &found);
    // EAI_SYSTEM means the real cause is in errno. The result is 0 on success, and *ipv4 is
    // written just in that case.
    if (r != 0) return r == EAI_SYSTEM && errno ? errno : r;
    int result = EAI_NONAME;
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
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<TcpSocket>(new TcpSocket(fd));
}

TcpSocket::~TcpSocket() { close(static_cast<int>(fd_)); }

void TcpSocket::SetReceiveBuffer(int bytes) {
    setsockopt(static_cast<int>(fd_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int TcpSocket::StartConnect(uint32_t ipv4, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = ipv4;
    if (connect(static_cast<int>(fd_), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    // In both cases the connection attempt goes on in the background, so 0 means started, not
    // connected.
    if (errno == EINPROGRESS || errno == EINTR) return 0;
    return lastError_ = errno;
}

// Reading SO_ERROR also clears it, so a result must be kept by the caller.
int TcpSocket::PendingError() const {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(static_cast<int>(fd_), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

TcpSocket::Wait TcpSocket::WaitWritable(int ms) const { return PollFor(fd_, POLLOUT, ms); }
TcpSocket::Wait TcpSocket::WaitReadable(int ms) const { return PollFor(fd_, POLLIN, ms); }

long TcpSocket::Send(const void* data, size_t size) {
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
    // ends the process. Fewer bytes than size may be taken.
    ssize_t n = send(static_cast<int>(fd_), data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == EINPROGRESS) return kWouldBlock;
    lastError_ = errno;
    return kFailed;
}

long TcpSocket::Receive(void* data, size_t size) {
    ssize_t n = recv(static_cast<int>(fd_), data, size, 0);
    // For a nonzero size, 0 means the peer has ended its side.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kWouldBlock;
    lastError_ = errno;
    return kFailed;
}

// Ends waits in other threads but keeps the descriptor, so its number can't be reused before the
// destructor closes it.
void TcpSocket::Shutdown() { shutdown(static_cast<int>(fd_), SHUT_RDWR); }

}  // namespace sorvik
