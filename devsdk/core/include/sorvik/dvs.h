// Dvs: the device object's operations as the exports call them, one per export that works on
// a device handle (plus the login's wait for the device information). DvsPro16 (device.h)
// implements them all for the QDSY protocol; the bodies here answer an operation's failure
// value for a device object that does not offer it.
// Callers' threads call them while holding a reference (see DeviceHandle); the object has no
// lock of its own.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sorvik/command_connection.h"
#include "sorvik/tcp_socket.h"

namespace sorvik {

// One found recording file as the search hands it to the caller.
struct RecordFileItem {
    uint32_t reserved;
    char name[64];       // code page 936, as the device sent it
    uint32_t start[6];   // local year, month, day, hour, minute, second
    uint32_t end[6];
    uint32_t value;      // the device's file value
    uint32_t reserved2;
};
static_assert(sizeof(RecordFileItem) == 124, "RecordFileItem is 124 bytes");

// The most items a search writes: one day list's entries (a range lies within one day).
constexpr uint32_t kMaxRecordFileItems = 163;

// The caller's search record: the item count and the caller's array (room for
// kMaxRecordFileItems items).
struct RecordSearchResult {
    uint32_t reserved[2];
    uint32_t count;
    RecordFileItem* items;
};
static_assert(offsetof(RecordSearchResult, count) == 8, "count at 8");
static_assert(sizeof(void*) != 4 || sizeof(RecordSearchResult) == 16, "RecordSearchResult is 16 bytes");

// Results of PTZControl / PTZData.
enum PtzResult : int { kPtzDone = 0, kPtzBadCommand = 2, kPtzBadChannel = 4 };

class Dvs {
public:
    virtual ~Dvs() = default;
    virtual void Stop() {}
    // Waits up to ms for DEVICE_INFO and keeps a copy; false when it did not come.
    virtual bool WaitDeviceInfo(int ms) = 0;
    // 420 bytes into out and the "new" flag cleared; false (out zeroed) offline or none yet.
    virtual bool GetDeviceInfo(uint8_t* out) = 0;
    // Record search (times: start and end year, month, day, hour, minute, second; result a
    // RecordSearchResult). 0 done, 2 a list could not be read.
    virtual int QueryRecordFile(const uint32_t times[12], uint32_t type, void* result) { return 7; }
    // 0 opened; refusals 1, 2, 3.
    virtual int OpenRemotePlay(const void* file, void* const* windows, uint32_t* channelMask, uint32_t windowCount) {
        return 1;
    }
    virtual void CloseRemotePlay() {}
    virtual void SetRemotePlayChannel(uint32_t channelMask) {}
    virtual void RemotePlayControl(uint32_t code) {}
    // Year, month, day, hour, minute, second of the playback; false when there is none.
    virtual bool GetRemotePlayTime(uint32_t out[6]) { return false; }
    virtual void StartRemotePlayAudio(uint32_t channel) {}
    virtual void StopRemotePlayAudio() {}
    virtual void SetRemoteAudioVolume(uint32_t volume) {}
    virtual void SeekRemotePlay(uint32_t seconds) {}
    virtual int PTZControl(uint32_t channel, uint32_t command, uint32_t value) = 0;
    // block: u32 first word, u32 mode, u32 data length, data.
    virtual int PTZData(uint32_t channel, const uint8_t* block) = 0;
    virtual int PTZCruise(const void* record1032) { return 0; }
    virtual void StartListen(AlarmSink sink) = 0;
    virtual void StopListen() = 0;
    virtual int CapturePicture(uint32_t channel, const char* path) { return 0; }
    virtual void SetImageInfo(uint32_t channel, const void* settings) {}
    virtual int GetPictureSize(uint32_t channel, uint32_t* width, uint32_t* height) { return 0; }
    virtual int SetDisplayRegion(uint32_t channel, uint32_t a, uintptr_t region, uint32_t c, uint32_t enable) { return 0; }
    // Configuration records: 1 read, 0 failed, or 101 for a reply of another length.
    virtual uint32_t GetConfig(uint32_t command, void* buffer, uint32_t size) { return 0; }
    virtual int GetCruise(void* buffer1040) { return 0; }
    virtual int SetConfig(uint32_t command, const void* record, uint32_t size) { return 0; }
    virtual int PlayIsEnd() { return 1; }
    virtual int DumpOpen(const void* file, const char* target, uint32_t word1, uint32_t word2, uint32_t channelMask,
                         bool selfPlaying, bool systemFolder) {
        return 0;
    }
    virtual void DumpClose() {}
    // -1 no download (or it failed: see DumpFailed), 65535 finished, else the MiB so far.
    virtual int DumpProgress() { return -1; }
    // Whether the download of this device object ended without finishing.
    virtual bool DumpFailed() const { return false; }
    virtual int SpeechStart(const char* address, uint16_t talkPort) { return 0; }
    virtual void SpeechStop() {}
    virtual bool IsOnSpeech() const { return false; }
    // Channel readers: channels 1 to 16 of the current device information; false otherwise.
    virtual bool GetChannelAudioByte(int channel, uint8_t* out) const = 0;
    virtual bool GetDeviceByte(uint8_t* out) const = 0;                    // video standard byte (offset 400)
    virtual bool GetChannelName(int channel, std::string* gbk) const = 0;  // up to 16 bytes, cut at a zero
    virtual bool GetChannelByte(int channel, bool first, uint8_t* out) const = 0;
    virtual bool IsOnline() const = 0;
    virtual bool GetUserNetRight(uint8_t out16[16]) { return false; }
    virtual uint32_t GetDvrVersion() const = 0;
    // 0 done, 1 offline, 7 failed.
    virtual int GetLinkNum(uint32_t* count) { return IsOnline() ? 7 : 1; }
    virtual bool ChnnlNameChanged() const = 0;
    virtual int RequestEmailTest() { return IsOnline() ? 7 : 1; }
    virtual int GetRemoteFileInfo(void* file) { return 0; }
    virtual int SetAlarmIn(uint32_t channel, uint32_t state) { return IsOnline() ? 7 : 1; }
    virtual int SetAlarmOut(uint32_t channel, uint32_t state) { return IsOnline() ? 7 : 1; }
    // 1 sent or offline, 0 failed or unknown code.
    virtual int DVRControl(uint32_t code) { return IsOnline() ? 0 : 1; }

    void SetPort(uint16_t port) { port_ = port; }
    uint16_t port() const { return port_; }
    // The device's address as given at the login (code page 936), cut to at most 32 bytes after
    // the last whole character that fits.
    void SetHostName(const std::string& name);
    const std::string& hostName() const { return hostName_; }
    void SetFluencyFirst() { fluency_ = true; }
    bool fluencyFirst() const { return fluency_; }

    // The address text: with the literal flag the host name as it is, else the first IPv4
    // address of the host name's look-up as dotted text. An empty host name or a failed
    // look-up (traced with its error code) leaves the text as it was. Valid until the next call.
    using Resolver = int (*)(const char* name, uint32_t* ipv4);  // 0, or an error code
    const char* Address(bool literal);
    // The look-up the address takes (tests replace it); ResolveIpv4 by default.
    void SetResolver(Resolver resolver) { resolver_ = resolver; }

private:
    std::atomic<uint16_t> port_{0};
    std::string hostName_;
    char address_[33] = {};
    Resolver resolver_ = ResolveIpv4;
    std::atomic<bool> fluency_{false};
};

}  // namespace sorvik
