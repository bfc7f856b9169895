/*
 * Turns device entries into fixed-size search records and hands them one at a time from a worker
 * thread to a callback, with a null pointer marking the end of the list. Start, Stop and Running
 * share the flags and the thread handle under one mutex, which is released while the callback
 * runs, so the callback can call Stop. A search that sees the stop flag ends without the null
 * report.
 */
#include "dremsim/lan.h"

#include <cstring>

#include "vistrel/bytes.h"

namespace dremsim {

std::vector<uint8_t> EncodeSearchRecord(const LanEntry& e) {
    std::vector<uint8_t> r(kSearchRecordBytes, 0);
    std::memcpy(r.data(), e.name.data(), e.name.size() < 36 ? e.name.size() : 36);
    vistrel::StoreU16(r.data() + 36, uint16_t(e.channels));
    vistrel::StoreU16(r.data() + 38, uint16_t(e.mediaPort));
    vistrel::StoreU16(r.data() + 40, uint16_t(e.webPort));
    std::memcpy(r.data() + 44, e.ip.data(), 4);
    std::memcpy(r.data() + 60, e.mac.data(), 6);
    std::memcpy(r.data() + 66, e.uid.data(), e.uid.size() < 20 ? e.uid.size() : 20);
    return r;
}

bool ParseIpv4(const std::string& text, std::array<uint8_t, 4>& out) {
    std::array<uint8_t, 4> ip{};
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        int v = 0, digits = 0;
        // The digit limit keeps v at 999 or less; a fourth digit fails the dot or end check.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3)
            v = v * 10 + (text[i++] - '0'), ++digits;
        if (digits == 0 || v > 255) return false;
        ip[size_t(part)] = uint8_t(v);
    }
    if (i != text.size()) return false;
    out = ip;
    return true;
}

bool LanSearch::Start(std::vector<LanEntry> entries, std::chrono::milliseconds gap, Report report) {
    JoinFinished();
    std::lock_guard<std::mutex> lock(mu_);
    // Still joinable here when called from the callback itself, since JoinFinished cannot join its
    // own thread.
    if (running_ || worker_.joinable()) return false;
    running_ = true;
    stop_ = false;
    worker_ = std::thread(&LanSearch::Run, this, std::move(entries), gap, std::move(report));
    return true;
}

void LanSearch::Run(std::vector<LanEntry> entries, std::chrono::milliseconds gap, Report report) {
    for (const LanEntry& e : entries) {
        {
            // No gap, no wait: a timed wait of nothing still sleeps for the timer's slack.
            std::unique_lock<std::mutex> lock(mu_);
            if (gap.count() > 0) cv_.wait_for(lock, gap, [this] { return stop_; });
            if (stop_) break;
        }
        const std::vector<uint8_t> record = EncodeSearchRecord(e);
        report(record.data());
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A new search may start once the end is being reported; it waits for this thread.
        running_ = false;
        if (stop_) return;
    }
    report(nullptr);
}

void LanSearch::Stop() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
        if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) return;  // from the callback
        // Taken out under the lock but joined outside it, because Run needs mu_ to finish.
        worker.swap(worker_);
    }
    cv_.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
}

bool LanSearch::Running() const {
    std::lock_guard<std::mutex> lock(mu_);
    return running_;
}

void LanSearch::JoinFinished() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (running_ || !worker_.joinable() || worker_.get_id() == std::this_thread::get_id()) return;
        worker.swap(worker_);
    }
    worker.join();
}

}  // namespace dremsim
