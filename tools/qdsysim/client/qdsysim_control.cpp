/*
 * Talks to a device simulator over loopback TCP, on Windows and POSIX systems alike. Control reads
 * the port from a JSON file, connects its Link there and exchanges JSON, one line per request and
 * one per answer. Link moves raw bytes and holds the socket as an integer, with -1 meaning closed.
 * Connect has to succeed before anything can be transferred. Failures come back as return values:
 * false with an error text, short or empty data, or an answer whose "ok" is false.
 */
#include "qdsysim_control.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qdsysim {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNone = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
int LastError() { return WSAGetLastError(); }
bool WaitReadable(Socket s, int ms) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    // A hang-up or socket error also counts as readable; the recv that follows then reports it.
    return WSAPoll(&p, 1, ms) > 0;
}
struct WinsockStart {
    WinsockStart() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
};
// Winsock must be started before the first socket call. The function-local static does so once per
// process, even if several threads connect at the same time.
void StartSockets() { static WinsockStart once; }
#else
using Socket = int;
const Socket kNone = -1;
void CloseSocket(Socket s) { close(s); }
int LastError() { return errno; }
bool WaitReadable(Socket s, int ms) {
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}
void StartSockets() {}
#endif

Socket AsSocket(intptr_t s) { return static_cast<Socket>(s); }

}  // namespace

Link::~Link() { Close(); }

// Closes an earlier connection first, so a Link can be connected again. The error pointer must not
// be null, as failures write to it unchecked.
bool Link::Connect(uint16_t port, std::string* error) {
    StartSockets();
    Close();
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNone) {
        *error = "socket() failed: " + std::to_string(LastError());
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "connect to 127.0.0.1:" + std::to_string(port) + " failed: " + std::to_string(LastError());
        // Comes after the error text is built, since closing the socket could replace the last
        // error code.
        CloseSocket(s);
        return false;
    }
    int one = 1;
    // Turns off the delay that gathers small writes, so a short request leaves at once.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    sock_ = static_cast<intptr_t>(s);
    return true;
}

// send may accept only part of the data, so the loop advances by what was taken until nothing is
// left.
bool Link::Send(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0 && sock_ != -1) {
        int n = send(AsSocket(sock_), p, static_cast<int>(size), 0);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return size == 0;
}

// The timeout covers the whole call and not each read. On timeout, close or error the bytes
// gathered so far are returned, so callers must check the size.
std::vector<uint8_t> Link::Receive(size_t size, int timeoutMs) {
    std::vector<uint8_t> out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < size && sock_ != -1) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(AsSocket(sock_), static_cast<int>(left.count())))
            break;
        char buf[4096];
        // Asks for no more than is still missing, which leaves later bytes in the socket for the
        // next call. For 5000 bytes, a full first read of 4096 leaves 904 to ask for.
        size_t want = size - out.size() < sizeof buf ? size - out.size() : sizeof buf;
        int n = recv(AsSocket(sock_), buf, static_cast<int>(want), 0);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// Makes a single read and returns whatever it gives, up to size. An empty result can mean timeout,
// closed connection or error alike.
std::vector<uint8_t> Link::ReceiveSome(size_t size, int timeoutMs) {
    std::vector<uint8_t> out(size);
    if (sock_ == -1 || !WaitReadable(AsSocket(sock_), timeoutMs))
        return {};
    int n = recv(AsSocket(sock_), reinterpret_cast<char*>(out.data()), static_cast<int>(size), 0);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

void Link::Close() {
    if (sock_ != -1)
        CloseSocket(AsSocket(sock_));
    sock_ = -1;
}

bool Control::Connect(std::string* error) {
    const char* path = std::getenv("QDSYSIM_CONTROL_FILE");
    // An unset variable and an empty one both fall back to the path set at build time.
    if (!path || !*path)
        path = QDSYSIM_CONTROL_FILE_DEFAULT;
    std::ifstream f(path);
    if (!f) {
        *error = std::string("cannot read ") + path + " (is the qdsysim fixture running?)";
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // fails the next check.
    nlohmann::json info = nlohmann::json::parse(text.str(), nullptr, false);
    if (!info.is_object() || !info.contains("port") || !info["port"].is_number_unsigned()) {
        *error = std::string("no control port in ") + path;
        return false;
    }
    return link_.Connect(info["port"].get<uint16_t>(), error);
}

nlohmann::json Control::Request(const nlohmann::json& request) {
    // dump() without indentation writes no line breaks and escapes those inside strings, so the
    // newline marks the end of the request.
    std::string line = request.dump() + "\n";
    if (!link_.Send(line.data(), line.size()))
        return {{"ok", false}, {"error", "control connection lost while sending"}};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
        // Checked between reads of up to a second each, so giving up can take about 11 s.
        if (std::chrono::steady_clock::now() > deadline)
            return {{"ok", false}, {"error", "no control answer within 10 s"}};
        std::vector<uint8_t> got = link_.ReceiveSome(65536, 1000);
        if (got.empty())
            continue;
        pending_.append(got.begin(), got.end());
    }
    std::string answer = pending_.substr(0, end);
    // Bytes behind the newline stay for the next request. If pending_ holds {"ok":true}, a newline
    // and {"o, then end is 11, 12 characters are removed and {"o remains.
    pending_.erase(0, end + 1);
    nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    if (parsed.is_discarded())
        return {{"ok", false}, {"error", "control answer is not JSON: " + answer}};
    return parsed;
}

}  // namespace qdsysim
