// The platform-neutral part of TcpSocket.
#include "sorvik/tcp_socket.h"

#include <cstdio>
#include <cstring>

namespace sorvik {

// Gives up after this many failed waits in a row, not in total: with waitMs 1000 and failures 3,
// about three seconds without progress. A false return may come after part of the data has gone
// out.
bool TcpSocket::SendAll(const void* data, size_t size, int waitMs, int failures) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int failed = 0;
    while (size > 0) {
        if (WaitWritable(waitMs) != Wait::Ready) {
            if (++failed >= failures) return false;
            continue;
        }
        long n = Send(p, size);
        if (n == kFailed) return false;
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        }
        failed = 0;
    }
    return true;
}

bool ParseIpv4(const char* text, uint32_t* ipv4) {
    if (!text) return false;
    uint8_t bytes[4];
    const char* s = text;
    for (int i = 0; i < 4; ++i) {
        if (*s < '0' || *s > '9') return false;
        unsigned v = 0;
        int digits = 0;
        while (*s >= '0' && *s <= '9') {
            v = v * 10 + unsigned(*s++ - '0');
            // Checked at each digit, so v cannot overflow: "256" fails on its value, "0001" on its
            // fourth digit.
            if (++digits > 3 || v > 255) return false;
        }
        bytes[i] = uint8_t(v);
        if (i < 3 && *s++ != '.') return false;
    }
    if (*s != '\0') return false;
    // Written only on success, first number at the lowest address, which is the network order
    // sin_addr expects.
    std::memcpy(ipv4, bytes, 4);
    return true;
}

void FormatIpv4(uint32_t ipv4, char* out, size_t outSize) {
    uint8_t b[4];
    std::memcpy(b, &ipv4, 4);
    std::snprintf(out, outSize, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

}  // namespace sorvik
