// The device object of one connected device: owns the command connection and answers the
// device-information, channel and PTZ operations. The login thread creates it after an
// accepted login and deletes it at logout or after a loss (never while a caller holds it:
// see DeviceHandle). Callers' threads use it through a shared reference.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sorvik/command_connection.h"

namespace sorvik {

// Results of PtzControl / PtzData.
enum PtzResult : int { kPtzDone = 0, kPtzBadCommand = 2, kPtzBadChannel = 4 };

constexpr uint32_t kMaxPtzBlock = 204780;  // first word, mode, data length and data

class Device {
public:
    Device(std::unique_ptr<TcpSocket> socket, uint16_t port, uint32_t idCode, uint32_t ipv4, const LoginWords& words,
           const Timings& timings);
    ~Device();  // ends the connection's threads and closes it
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Sends CLIENT_TCP_CLOSE and closes the connection (logout).
    void Stop();
    // Waits up to ms for DEVICE_INFO and keeps a copy; false when it did not come.
    bool WaitDeviceInfo(int ms);

    // 420 bytes of the current device information into out; clears the "new" flag. False (out
    // zeroed) when offline or none arrived.
    bool GetDeviceInfo(uint8_t* out);
    bool ChnnlNameChanged() const { return conn_->deviceInfoNew(); }
    bool IsOnline() const { return conn_->online(); }
    uint32_t DvrVersion() const { return conn_->words().firmware; }

    // Channel readers, channels 1 to 16 of the current device information; false otherwise.
    bool ChannelAudioByte(int channel, uint8_t* out) const;
    bool ChannelName(int channel, std::string* gbk) const;  // up to 16 bytes, cut at a zero
    bool ChannelByte(int channel, bool first, uint8_t* out) const;
    bool DeviceByte(uint8_t* out) const;  // video standard byte (offset 400)
    uint8_t ChannelCount() const { return info_[401]; }

    // PTZ_COMMAND for commands 1 to 30 (value only for 10, 11, 16, 23), sent when online.
    int PtzControl(uint32_t channel, uint32_t command, uint32_t value);
    // PTZ_DATA with the caller's block (u32 first word, mode, data length, data), sent when
    // online and when the block fits.
    int PtzData(uint32_t channel, const uint8_t* block);

    void StartListen(AlarmSink sink) { conn_->SetAlarmSink(std::move(sink)); }
    void StopListen() { conn_->ClearAlarmSink(); }
    void SetFluencyFirst() { fluency_ = true; }
    bool fluencyFirst() const { return fluency_; }

    CommandConnection& connection() { return *conn_; }

private:
    bool CurrentInfo(uint8_t* out) const;

    std::unique_ptr<CommandConnection> conn_;
    uint8_t info_[kDeviceInfoSize] = {};  // the copy taken at the login
    std::atomic<bool> fluency_{false};
};

}  // namespace sorvik
