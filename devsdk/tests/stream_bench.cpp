// Throughput of the live stream's receive path (StreamSocket's receive thread into a StreamFifo
// that a consumer drains) against a plain TCP receive of the same bytes from the same sender
// thread over loopback, and against a plain receive that hands the bytes to a consumer thread
// through a ring of the fifo's size (what any receive that delivers to another thread pays,
// without the stream's parsing and records). Prints all three and the ratios; not a test.
// Build: preset native-release.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sorvik/qdsy_packet.h"
#include "sorvik/stream_socket.h"
#include "vistrel/bytes.h"

using namespace sorvik;
using Clock = std::chrono::steady_clock;

namespace {

// One pass: throughput, and the process's CPU time and context switches (all threads, the
// sender's included) per MB; the CPU time of the receiving stage per MB (the library's receive
// thread: the process's less the sender's and the consumer's; the plain path's receiving thread).
struct Pass {
    double mbPerS = 0;
    double cpuMsPerMb = 0;
    double switchesPerMb = 0;
    double receiverMsPerMb = 0;
};

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Usage {
    double cpu;
    long switches;
    static Usage Now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_nvcsw + u.ru_nivcsw};
    }
};

// others: CPU seconds of the threads other than the receiving stage.
Pass Measure(double seconds, size_t bytes, const Usage& before, double others) {
    const Usage after = Usage::Now();
    const double mb = double(bytes) / 1e6;
    return {mb / seconds, (after.cpu - before.cpu) * 1e3 / mb, double(after.switches - before.switches) / mb,
            (after.cpu - before.cpu - others) * 1e3 / mb};
}

constexpr uint32_t kPayload = 60000;
constexpr int kFrames = 2000;  // about 120 MB

std::vector<uint8_t> Stream() {
    std::vector<uint8_t> out;
    std::vector<uint8_t> frame(4 + 24 + kPayload + 4);
    std::memcpy(frame.data(), "QDSY", 4);
    frame[4 + 7] = 3;  // audio: never dropped, so every byte arrives
    vistrel::StoreU32(frame.data() + 4 + 20, kPayload);
    for (uint32_t i = 0; i < kPayload; ++i) frame[28 + i] = uint8_t(i * 13);
    std::memcpy(frame.data() + 28 + kPayload, "qdsy", 4);
    for (int i = 0; i < kFrames; ++i) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

int Listen(uint16_t* port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, 1);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return s;
}

// The sender: accepts, answers a stream request when asked to, then sends the bytes. *cpu: its
// thread's CPU seconds.
void Send(int listener, bool answer, const std::vector<uint8_t>& bytes, double* cpu) {
    const double start = ThreadCpu();
    int c = accept(listener, nullptr, nullptr);
    if (answer) {
        uint8_t request[32];
        size_t got = 0;
        while (got < 32) {
            const ssize_t n = recv(c, request + got, 32 - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        uint8_t accept[24];
        const uint32_t word = 0;
        BuildPacket(&word, 4, 8, 0, accept, sizeof accept);
        send(c, accept, sizeof accept, 0);
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(c, bytes.data() + sent, std::min<size_t>(bytes.size() - sent, 1 << 16), 0);
        if (n <= 0) break;
        sent += size_t(n);
    }
    shutdown(c, SHUT_WR);
    uint8_t drain[64];
    while (recv(c, drain, sizeof drain, 0) > 0) {}
    close(c);
    *cpu = ThreadCpu() - start;
}

Pass LibraryPath(const std::vector<uint8_t>& bytes) {
    const Usage before = Usage::Now();
    const double consumerStart = ThreadCpu();
    uint16_t port = 0;
    const int listener = Listen(&port);
    double senderCpu = 0;
    std::thread sender([&] { Send(listener, true, bytes, &senderCpu); });
    StreamFifo fifo;
    StreamSocket socket;
    uint32_t ipv4 = 0;
    ParseIpv4("127.0.0.1", &ipv4);
    const auto start = Clock::now();
    if (!OpenStream(socket, ipv4, port, &fifo, nullptr, 1, 1, 0)) {
        std::fprintf(stderr, "stream open failed\n");
        return {};
    }
    std::vector<uint8_t> out(kStreamFifoCapacity);
    uint64_t payload = 0;
    while (payload < uint64_t(kFrames) * kPayload) {
        const uint32_t n = fifo.Get(out.data(), uint32_t(out.size()));
        if (n == 0) {
            fifo.WaitForData(10);
            continue;
        }
        payload += n - 24;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    socket.Close();
    sender.join();
    close(listener);
    return Measure(seconds, bytes.size(), before, senderCpu + ThreadCpu() - consumerStart);
}

// The bytes received handed to a consumer thread through a ring of the fifo's size, taken out
// 64 KB at a time: one lock and one wake-up a hand-over, no parsing.
class HandOff {
public:
    HandOff() : ring_(kStreamFifoCapacity), consumer_([this] { Consume(); }) {}
    ~HandOff() { Finish(); }
    void Put(const uint8_t* p, size_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        while (n > 0) {
            cv_.wait(lock, [&] { return stored_ < ring_.size(); });
            const size_t k = std::min(n, std::min(ring_.size() - stored_, ring_.size() - write_));
            std::memcpy(ring_.data() + write_, p, k);
            write_ = (write_ + k) % ring_.size();
            stored_ += k;
            p += k;
            n -= k;
            cv_.notify_all();
        }
    }
    // Waits until the consumer has taken everything; its thread's CPU seconds.
    double Finish() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        if (consumer_.joinable()) consumer_.join();
        return consumerCpu_;
    }

private:
    void Consume() {
        const double start = ThreadCpu();
        std::vector<uint8_t> out(1 << 16);
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            cv_.wait(lock, [&] { return stored_ > 0 || done_; });
            if (stored_ == 0) break;
            const size_t n = std::min(std::min(stored_, out.size()), ring_.size() - read_);
            std::memcpy(out.data(), ring_.data() + read_, n);
            read_ = (read_ + n) % ring_.size();
            stored_ -= n;
            cv_.notify_all();
        }
        consumerCpu_ = ThreadCpu() - start;
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<uint8_t> ring_;
    size_t stored_ = 0, read_ = 0, write_ = 0;
    bool done_ = false;
    double consumerCpu_ = 0;
    std::thread consumer_;
};

// handOff: the bytes go to a consumer thread (HandOff), else they are dropped.
Pass PlainPath(const std::vector<uint8_t>& bytes, bool handOff) {
    const Usage before = Usage::Now();
    uint16_t port = 0;
    const int listener = Listen(&port);
    double senderCpu = 0;
    std::thread sender([&] { Send(listener, false, bytes, &senderCpu); });
    const auto start = Clock::now();
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int size = int(kStreamBufferSize);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<uint8_t> buf(kStreamBufferSize);
    size_t got = 0;
    std::unique_ptr<HandOff> consumer(handOff ? new HandOff : nullptr);
    while (got < bytes.size()) {
        const ssize_t n = recv(s, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        got += size_t(n);
        if (consumer) consumer->Put(buf.data(), size_t(n));
    }
    const double consumerCpu = consumer ? consumer->Finish() : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(s);
    sender.join();
    close(listener);
    return Measure(seconds, got, before, senderCpu + consumerCpu);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::vector<uint8_t> bytes = Stream();
    double load[3] = {};
    if (getloadavg(load, 3) == 3) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    // The first pass of any path runs at a fraction of the speed of all later ones (the
    // machine maps the sender's pages afresh), so one pass of each goes uncounted.
    LibraryPath(bytes);
    PlainPath(bytes, false);
    PlainPath(bytes, true);
    // Rounds alternate the paths; the medians damp what other programs do to the machine.
    std::vector<Pass> library, plain, handed;
    std::vector<double> ratio, handedRatio;
    for (int round = 0; round < rounds; ++round) {
        library.push_back(LibraryPath(bytes));
        plain.push_back(PlainPath(bytes, false));
        handed.push_back(PlainPath(bytes, true));
        ratio.push_back(plain.back().mbPerS > 0 ? library.back().mbPerS / plain.back().mbPerS : 0.0);
        handedRatio.push_back(handed.back().mbPerS > 0 ? library.back().mbPerS / handed.back().mbPerS : 0.0);
    }
    auto median = [](const std::vector<Pass>& passes, double Pass::*field) {
        std::vector<double> v;
        for (const Pass& p : passes) v.push_back(p.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto row = [&](const char* name, const std::vector<Pass>& passes, const char* what) {
        std::printf("%-24s %7.1f   %7.3f   %7.1f      %7.3f   (%s)\n", name, median(passes, &Pass::mbPerS),
                    median(passes, &Pass::cpuMsPerMb), median(passes, &Pass::switchesPerMb),
                    median(passes, &Pass::receiverMsPerMb), what);
    };
    auto ratios = [](const char* against, std::vector<double> r, const char* goal) {
        std::sort(r.begin(), r.end());
        std::printf("ratio library / %s: %.2f median, %.2f best, %.2f worst%s\n", against, r[r.size() / 2], r.back(),
                    r.front(), goal);
    };
    std::printf("medians of %d rounds        MB/s   CPU ms/MB  switches/MB  receiver CPU ms/MB\n", rounds);
    row("stream receive path", library, "socket, parser, fifo, consumer");
    row("plain TCP receive", plain, "the same bytes, dropped");
    row("plain, handed over", handed, "the same bytes to a consumer thread through a ring of the fifo's size");
    if (getloadavg(load, 3) == 3) std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    ratios("plain", ratio, " (goal at least 0.9 median)");
    ratios("plain handed over", handedRatio, "");
    return 0;
}
