/*
 * Keeps a device logged in: Run attempts a login, watches the connection, and starts over when it
 * is lost, for as long as the running flag holds. The DeviceHandle survives reconnection, so
 * registered streams stay in place while Attach and Detach swap the device beneath them. Device
 * calls hold shared references, and RetireDevice waits for those to end before it lets the object
 * go. EndLogin takes the device out of the same handle and stops it.
 */
#include "sorvik/login_session.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "sorvik/trace.h"

namespace sorvik {

// The returned copy keeps the device alive for the caller even if it is detached meanwhile, so it
// should be released soon: RetireDevice waits for it.
std::shared_ptr<Dvs> DeviceHandle::device() const {
    std::lock_guard<std::mutex> lock(lock_);
    return device_;
}

uint32_t DeviceHandle::idCode() const {
    std::lock_guard<std::mutex> lock(lock_);
    return idCode_;
}

uint32_t DeviceHandle::linkWord() const {
    std::lock_guard<std::mutex> lock(lock_);
    return linkWord_;
}

bool DeviceHandle::AddStream(void* stream) {
    std::lock_guard<std::mutex> lock(lock_);
    for (void*& slot : streams_) {
        if (!slot) {
            slot = stream;
            ++streamCount_;
            return true;
        }
    }
    return false;
}

// Clears each slot that holds the stream, so one added twice gives 2. Null is ignored because it
// marks a free slot and would otherwise be counted.
int DeviceHandle::RemoveStream(void* stream) {
    std::lock_guard<std::mutex> lock(lock_);
    int removed = 0;
    for (void*& slot : streams_) {
        if (stream && slot == stream) {
            slot = nullptr;
            ++removed;
        }
    }
    streamCount_ -= removed;
    return removed;
}

int DeviceHandle::streamCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return streamCount_;
}

// The callback runs with the lock held, and std::mutex is not recursive, so it must not call back
// into this handle's locking methods.
void DeviceHandle::ForEachStream(const std::function<void(void*)>& fn) const {
    std::lock_guard<std::mutex> lock(lock_);
    for (void* slot : streams_)
        if (slot) fn(slot);
}

void DeviceHandle::Attach(std::shared_ptr<Dvs> device, uint32_t idCode, uint32_t linkWord, const char* address) {
    std::lock_guard<std::mutex> lock(lock_);
    device_ = std::move(device);
    idCode_ = idCode;
    linkWord_ = linkWord;
    std::memset(address_, 0, sizeof address_);
    // Copying one byte less than the zeroed buffer holds keeps the terminator; a longer address is
    // cut.
    std::strncpy(address_, address, sizeof address_ - 1);
}

std::shared_ptr<Dvs> DeviceHandle::Detach() {
    std::lock_guard<std::mutex> lock(lock_);
    // The move leaves device_ null, so when Run and EndLogin both try to detach, just one of them
    // gets the device.
    return std::move(device_);
}

// The caller must move in its reference and keep no copy, and the device must already be out of
// its handle. Otherwise the count may never fall to 1 and the wait does not end.
void RetireDevice(std::shared_ptr<Dvs> device, bool stop) {
    if (!device) return;
    if (stop) device->Stop();
    // Calls in progress hold their own reference; the last one ends before the object goes.
    while (device.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device.reset();
}

LoginSession::LoginSession(SessionSettings settings, EventSink events, RunFlag running, ConnectTimeout timeout)
    : settings_(std::move(settings)),
      events_(std::move(events)),
      running_(std::move(running)),
      timeout_(std::move(timeout)) {}

std::shared_ptr<DeviceHandle> LoginSession::handle() const {
    std::lock_guard<std::mutex> lock(lock_);
    return handle_;
}

// Sleeps in short steps so that a cleared running flag is noticed early, and returns false in that
// case. With 250 ms and a step of 100 the sleeps are about 100, 100 and 50.
bool LoginSession::Pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const int step = settings_.timings.flagPollMs > 0 ? settings_.timings.flagPollMs : 1;
    while (running_()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(left < step ? left : step));
    }
    return false;
}

bool LoginSession::Attempt(bool reconnection) {
    LoginParams p;
    p.address = settings_.address.c_str();
    p.port = settings_.port;
    p.user = settings_.user.c_str();
    p.password = settings_.password.c_str();
    p.connectTimeoutMs = timeout_ ? timeout_() : 5000;
    LoginResult r = AttemptLogin(p, settings_.timings);
    if (r.code != kLoginAccepted) {
        lastCode_ = r.code;
        if (r.hadSocket) events_(r.code);
        return false;
    }
    std::shared_ptr<DeviceHandle> handle = this->handle();
    const bool fresh = !handle;
    if (fresh) handle = std::make_shared<DeviceHandle>();
    handle->SetStreamType(0);
    auto device =
        std::make_shared<DvsPro16>(std::move(r.socket), settings_.port, r.idCode, r.ipv4, r.words, settings_.timings);
    if (!device->WaitDeviceInfo(settings_.timings.deviceInfoWaitMs)) {
        // The device was never attached, so no other code needs to be told before it is dropped.
        RetireDevice(std::move(device), false);
        lastCode_ = kLoginNoConnection;
        events_(kLoginNoConnection);
        return false;
    }
    device->SetHostName(settings_.address);
    device->SetPort(settings_.port);
    // Attaching comes before the callbacks, so streams told of the reconnection already find the
    // new device in the handle.
    handle->Attach(device, r.idCode, r.words.linkWord, settings_.address.c_str());
    if (reconnection && reconnected_)
        handle->ForEachStream([&](void* s) { reconnected_(s, r.idCode, r.words.linkWord); });
    if (reconnection && handleReconnected_) handleReconnected_(handle.get(), r.idCode, r.words.linkWord);
    lastCode_ = 0;
    if (fresh) {
        std::lock_guard<std::mutex> lock(lock_);
        // A first handle is published once it has its device; later logins reuse it.
        handle_ = handle;
    }
    events_(kEventAccepted);
    return true;
}

void LoginSession::Run() {
    bool reconnection = false;
    do {
        events_(kEventAttempt);
        if (!Attempt(reconnection)) {
            // The result can be ignored, since continue in a do loop goes on to test the running
            // flag.
            Pause(settings_.timings.retryPauseMs);
            continue;
        }
        reconnection = true;
        std::shared_ptr<DeviceHandle> handle = this->handle();
        while (running_()) {
            std::shared_ptr<Dvs> device = handle->device();
            if (!device || !device->IsOnline()) {
                // This reference must go before RetireDevice, which would otherwise wait for it
                // forever.
                device.reset();
                RetireDevice(handle->Detach(), false);
                events_(kEventLost);
                break;
            }
            // Released before the pause, so that EndLogin does not have to wait out the check
            // interval.
            device.reset();
            if (!Pause(settings_.timings.onlineCheckMs)) break;
        }
    } while (running_());
}

// Returns -1 when no login ever succeeded, 3 when the device is already detached, and 0 after
// stopping it. The running flag should be cleared beforehand, because Run treats a missing device
// as a lost one and logs in again.
int EndLogin(const LoginSession& session) {
    std::shared_ptr<DeviceHandle> handle = session.handle();
    if (!handle) return -1;
    std::shared_ptr<Dvs> device = handle->Detach();
    if (!device) return 3;
    RetireDevice(std::move(device), true);
    return 0;
}

}  // namespace sorvik
