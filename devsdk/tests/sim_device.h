// A device of the run's QDSY simulator for the SDK's tests, with scaled-down timings.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qdsysim_control.h"
#include "sorvik/login.h"
#include "sorvik/tcp_socket.h"
#include "sorvik/timings.h"
#include "vistrel/time_scale.h"

namespace sorvik {

inline Timings FastTimings() {
    Timings t;
    t.connectWaitMs = 1000;
    t.deviceInfoWaitMs = 1000;
    t.retryPauseMs = 100;
    t.onlineCheckMs = 50;
    t.flagPollMs = 5;
    t.keepAliveMs = 60000;
    t.replyWaitMs = 3000;
    t.sendWaitMs = 100;
    t.receiveSliceMs = 20;
    return t;
}

// Polls cond every 2 ms up to ms milliseconds (times the test time scale); true when it held.
inline bool Eventually(const std::function<bool()>& cond, int ms = 3000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms) * vistrel::testing::TimeScale();
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Polls cond for as long as the work moves on: false once progress() stood still for stallMs, or
// after capMs in all (both times the test time scale). A loaded machine that runs the work slower
// gets the time it needs; work that stands still fails as soon.
inline bool EventuallyWhileMoving(const std::function<bool()>& cond, const std::function<int64_t()>& progress,
                                  int stallMs, int capMs) {
    const int scale = vistrel::testing::TimeScale();
    const auto start = std::chrono::steady_clock::now();
    auto moved = start;
    int64_t seen = progress();
    while (!cond()) {
        const auto now = std::chrono::steady_clock::now();
        const int64_t p = progress();
        if (p != seen) {
            seen = p;
            moved = now;
        }
        if (now - moved > std::chrono::milliseconds(stallMs) * scale ||
            now - start > std::chrono::milliseconds(capMs) * scale)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SimDevice {
public:
    explicit SimDevice(nlohmann::json settings = nlohmann::json::object()) {
        StartSockets();
        std::string error;
        connected_ = control_.Connect(&error);
        EXPECT_TRUE(connected_) << error;
        if (!settings.contains("users")) settings["users"] = {{"admin", "1234"}};
        settings["op"] = "create_device";
        dev_ = control_.Request(settings);
        EXPECT_TRUE(dev_.value("ok", false)) << dev_.dump();
    }
    ~SimDevice() {
        if (connected_ && dev_.value("ok", false)) control_.Request({{"op", "remove_device"}, {"id", dev_["id"]}});
    }
    uint16_t port() const { return dev_.value("port", uint16_t(0)); }
    uint32_t idCode() const { return dev_.value("idcode", 0u); }
    uint32_t linkWord() const { return dev_.value("link_word", 0u); }

    nlohmann::json Do(nlohmann::json request) {
        request["id"] = dev_["id"];
        nlohmann::json answer = control_.Request(request);
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
        return answer;
    }
    void Faults(const nlohmann::json& faults) { Do({{"op", "faults"}, {"faults", faults}}); }
    // Entries of the device's log with this event (and InfoType, for packets).
    std::vector<nlohmann::json> Log(const std::string& event, int infoType = -1) {
        std::vector<nlohmann::json> out;
        const nlohmann::json log = Do({{"op", "log"}});
        for (const auto& e : log["entries"])
            if (e.value("event", "") == event && (infoType < 0 || e.value("info_type", -1) == infoType))
                out.push_back(e);
        return out;
    }

    LoginParams Params(const char* user = "admin", const char* password = "1234") const {
        LoginParams p;
        p.address = "127.0.0.1";
        p.port = port();
        p.user = user;
        p.password = password;
        p.connectTimeoutMs = 2000;
        return p;
    }

private:
    qdsysim::Control control_;
    nlohmann::json dev_;
    bool connected_ = false;
};

}  // namespace sorvik
