// LAN device search of the stand-in: the devices of the world that answer a search
// (their 1112-byte search records) and the search worker that reports them one by
// one on a thread of its own. The worker calls back with no lock held; Stop()
// waits for it, so nothing is reported after Stop() returns (unless called from
// the callback itself, which only asks the worker to end).
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dremsim {

constexpr size_t kSearchRecordBytes = 1112;

// What one device tells a search. Any field may be empty or zero.
struct LanEntry {
    std::string name;  // UTF-8, up to 36 bytes (a whole field has no terminating zero)
    int channels = 0;
    int mediaPort = 0;
    int webPort = 0;
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 6> mac{};
    std::string uid;  // up to 20 bytes
};

// The record: name at 0, channel count 36, media port 38, web port 40, IPv4 44,
// MAC 60, UID 66; everything else zero.
std::vector<uint8_t> EncodeSearchRecord(const LanEntry& entry);
// "a.b.c.d" into four bytes; false for anything else.
bool ParseIpv4(const std::string& text, std::array<uint8_t, 4>& out);

class LanSearch {
public:
    // A record, or null once at the end of the search.
    using Report = std::function<void(const uint8_t* record)>;

    LanSearch() = default;
    ~LanSearch() { Stop(); }
    LanSearch(const LanSearch&) = delete;
    LanSearch& operator=(const LanSearch&) = delete;

    // Starts reporting the entries, gap apart (the first after one gap), then
    // the end. false when a search still runs (its end not yet reported).
    bool Start(std::vector<LanEntry> entries, std::chrono::milliseconds gap, Report report);
    // Ends a running search without reporting its end, and waits for the worker.
    void Stop();
    bool Running() const;

private:
    void Run(std::vector<LanEntry> entries, std::chrono::milliseconds gap, Report report);
    void JoinFinished();  // joins a worker that is done (not on the worker itself)

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::thread worker_;
    bool running_ = false;
    bool stop_ = false;
};

}  // namespace dremsim
