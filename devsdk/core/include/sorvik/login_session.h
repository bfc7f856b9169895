// The login of one device and its upkeep: attempt, then watch the online flag every few
// seconds and log in again after a loss, until the run flag is cleared. Progress goes to an
// event sink (200 attempt, 201 accepted, 203 lost, or a LoginCode).
//
// DeviceHandle is the caller's lasting handle: it outlives the device objects that come and go
// with each connection. Callers' threads take a reference to the current device for the length
// of one call (device()); the login thread deletes a lost device only once those calls ended.
// Stream slots are written under the handle's lock, which the reconnection pass takes too.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sorvik/device.h"
#include "sorvik/login.h"

namespace sorvik {

enum DeviceEvent : int { kEventAttempt = 200, kEventAccepted = 201, kEventLost = 203 };
constexpr int kMaxStreams = 16;

class DeviceHandle {
public:
    std::shared_ptr<Dvs> device() const;
    uint32_t idCode() const;
    uint32_t linkWord() const;
    uint32_t streamType() const { return streamType_; }
    void SetStreamType(uint32_t type) { streamType_ = type; }
    const char* address() const { return address_; }  // 64 bytes, zero-filled

    // Stream slots (opaque to the core). Add: false when all 16 are taken.
    bool AddStream(void* stream);
    // Empties every slot holding it; returns how many.
    int RemoveStream(void* stream);
    int streamCount() const;
    void ForEachStream(const std::function<void(void* stream)>& fn) const;

    // Login thread only.
    void Attach(std::shared_ptr<Dvs> device, uint32_t idCode, uint32_t linkWord, const char* address);
    std::shared_ptr<Dvs> Detach();

private:
    mutable std::mutex lock_;
    std::shared_ptr<Dvs> device_;
    uint32_t idCode_ = 0;
    uint32_t linkWord_ = 0;
    std::atomic<uint32_t> streamType_{0};
    char address_[64] = {};
    void* streams_[kMaxStreams] = {};
    int streamCount_ = 0;
};

// Stops (optionally) and deletes a device once no caller holds it any more.
void RetireDevice(std::shared_ptr<Dvs> device, bool stop);

struct SessionSettings {
    std::string address;
    uint16_t port = 0;
    std::string user;        // first 8 bytes used
    LoginPassword password;  // the session keeps it for the logins after a loss
    Timings timings;
};

class LoginSession {
public:
    using EventSink = std::function<void(int code)>;
    using RunFlag = std::function<bool()>;
    using ConnectTimeout = std::function<uint32_t()>;  // ms, read at every attempt

    LoginSession(SessionSettings settings, EventSink events, RunFlag running, ConnectTimeout timeout);

    // The login thread's body: returns when the run flag is clear (after at least one attempt).
    void Run();

    // The handle made at the first accepted login (null before); it stays across reconnections.
    std::shared_ptr<DeviceHandle> handle() const;
    // Called (on the login thread, under the handle's lock) for every stream after a reconnection.
    void SetReconnectHook(std::function<void(void* stream, uint32_t idCode, uint32_t linkWord)> hook) {
        reconnected_ = std::move(hook);
    }
    // Called (on the login thread) once per reconnection with the handle, after the streams:
    // streams the handle's slots do not hold (live audio) take the new details here.
    using HandleHook = std::function<void(const DeviceHandle* handle, uint32_t idCode, uint32_t linkWord)>;
    void SetHandleReconnectHook(HandleHook hook) {
        handleReconnected_ = std::move(hook);
    }
    // The last failure code of an attempt (as the last error shows it).
    int lastCode() const { return lastCode_; }

private:
    bool Attempt(bool reconnection);
    bool Pause(int ms);  // false when the run flag was cleared

    const SessionSettings settings_;
    EventSink events_;
    RunFlag running_;
    ConnectTimeout timeout_;
    std::function<void(void*, uint32_t, uint32_t)> reconnected_;
    HandleHook handleReconnected_;
    mutable std::mutex lock_;
    std::shared_ptr<DeviceHandle> handle_;
    std::atomic<int> lastCode_{0};
};

// Logout, after the login thread ended: stops the handle's device (CLIENT_TCP_CLOSE) and deletes
// it once no call holds it. Returns the last error to set: -1 to leave it (no handle was ever
// made), 3 when the handle had no device, 0 when the device was stopped.
int EndLogin(const LoginSession& session);

}  // namespace sorvik
