// The stand-in's engine: the connection table, alarm channels and held
// answers, with one worker thread of its own that delivers every answer.
// Answers reach the Sink on the worker thread with no engine lock held.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dremsim/call_log.h"
#include "dremsim/connections.h"
#include "vistrel/task_queue.h"

namespace dremsim {

// A live stream of a channel, made by the control entry (tests): its player
// handle stands for what a started live video would give, and recordings and
// pictures are taken of it. The options shape what the stand-in writes.
struct LiveStream {
    int32_t player = 0;
    int32_t loginId = 0;
    int channel = 0;              // 0-based
    uint32_t recordBytes = 32768; // written when a recording starts
    uint32_t growBytes = 4096;    // appended every 100 ms while it runs
    bool failSave = false;        // DVR_SaveRealData answers 0
    bool failStop = false;        // DVR_StopSaveRealData answers 0 (the file stays open)
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void OnDeviceEvent(const DeviceEvent& event) = 0;
    virtual void OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& bytes) = 0;
};

class Engine {
public:
    Engine(World world, Sink& sink, CallLog& log);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Client calls (any thread). Answers follow on the worker; before they
    // are posted, beforeAnswer runs on the caller's thread (for a log line).
    bool Login(const LoginRequest& req, std::string& why, const std::function<void()>& beforeAnswer = {});
    bool Logout(uint64_t key, const std::function<void()>& beforeAnswer = {});
    bool SetupAlarm(int32_t loginId);
    bool CloseAlarm(int32_t loginId);
    bool Online(int32_t loginId) const;
    std::optional<Connection> ByLoginId(int32_t loginId) const;
    std::optional<SimDevice> DeviceOf(int32_t loginId) const;

    // Live streams: a player handle for a channel of a logged-in device
    // (0 and why when refused); the stream of a player handle.
    int32_t OpenLive(LiveStream options, std::string& why);
    std::optional<LiveStream> Live(int32_t player) const;

    // Control (tests).
    bool Drop(const DeviceSelector& sel, std::string& why);
    bool SetReachable(const DeviceSelector& sel, bool reachable, std::string& why);
    // Message callback buffer for a login id; dropped at delivery when the
    // login id has no alarm channel.
    void Inject(int32_t command, int32_t loginId, std::vector<uint8_t> bytes);
    int32_t LoginIdOf(const DeviceSelector& sel) const;  // 0 when not connected
    void Hold();     // answers wait from here on
    void Release();  // held answers go out in order
    void SetWorld(World world);
    std::vector<Connection> Connections() const;
    World CurrentWorld() const;

    // Waits until everything posted so far has been delivered (or held).
    void Flush();
    // Nothing is delivered after this returns. Idempotent.
    void Shutdown();
    bool OnWorker() const { return queue_.OnWorker(); }

private:
    using Work = std::function<void()>;
    void Post(Work work);
    void Deliver(const std::vector<DeviceEvent>& events);
    void DeliverOne(const DeviceEvent& e);
    std::string DeviceName(int index) const;  // under mu_

    Sink& sink_;
    CallLog& log_;
    mutable std::mutex mu_;
    ConnectionTable table_;
    std::set<int32_t> armed_;
    std::map<int32_t, LiveStream> lives_;
    int32_t nextPlayer_ = 1000;
    bool held_ = false;
    bool stopped_ = false;
    std::vector<Work> deferred_;
    vistrel::TaskQueue queue_;  // last: its worker stops before the rest goes
};

}  // namespace dremsim
