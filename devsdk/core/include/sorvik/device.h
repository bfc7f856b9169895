// DvsPro16: the device object of one connected device. It owns the command connection and
// answers the device-information, channel and PTZ operations of Dvs. The login thread creates
// it after an accepted login and deletes it at logout or after a loss (never while a caller
// holds it: see DeviceHandle). Callers' threads use it through a shared reference.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sorvik/command_connection.h"
#include "sorvik/dvs.h"
#include "sorvik/ps_writer.h"
#include "sorvik/remote_player.h"
#include "sorvik/speech.h"
#include "vistrel/file_io.h"

namespace sorvik {

constexpr uint32_t kMaxPtzBlock = 204780;  // first word, mode, data length and data

// What remote players of device objects made from now on are built with (the DLL's renderers,
// decoders, sound and timer).
void SetPlayDevices(const PlayDeps& deps);
// What downloads of device objects made from now on write through: the file system (null: the
// files on disk) and the folder of the player program of self-playing files (empty: none, so
// self-playing downloads fail).
void SetDownloadFiles(vistrel::IFileSystem* fs, PSWriter::PlayerFolder folder);

class DvsPro16 : public Dvs {
public:
    DvsPro16(std::unique_ptr<TcpSocket> socket, uint16_t port, uint32_t idCode, uint32_t ipv4, const LoginWords& words,
             const Timings& timings);
    ~DvsPro16() override;  // ends the connection's threads and closes it
    DvsPro16(const DvsPro16&) = delete;
    DvsPro16& operator=(const DvsPro16&) = delete;

    // Sends CLIENT_TCP_CLOSE and closes the connection (logout).
    void Stop() override;
    bool WaitDeviceInfo(int ms) override;
    bool GetDeviceInfo(uint8_t* out) override;
    bool ChnnlNameChanged() const override { return conn_->deviceInfoNew(); }
    bool IsOnline() const override { return conn_->online(); }
    uint32_t GetDvrVersion() const override { return conn_->words().firmware; }

    bool GetChannelAudioByte(int channel, uint8_t* out) const override;
    bool GetChannelName(int channel, std::string* gbk) const override;
    bool GetChannelByte(int channel, bool first, uint8_t* out) const override;
    bool GetDeviceByte(uint8_t* out) const override;
    uint8_t ChannelCount() const { return info_[401]; }

    // PTZ_COMMAND for commands 1 to 30 (value only for 10, 11, 16, 23), sent when online.
    int PTZControl(uint32_t channel, uint32_t command, uint32_t value) override;
    // PTZ_DATA with the caller's block, sent when online and when the block fits.
    int PTZData(uint32_t channel, const uint8_t* block) override;

    // Configuration channel (config_channel.cpp): records checked against the catalogue and
    // the small requests; each waits for its answer on the caller's thread.
    uint32_t GetConfig(uint32_t command, void* buffer, uint32_t size) override;
    int SetConfig(uint32_t command, const void* record, uint32_t size) override;
    int GetCruise(void* buffer1040) override;
    int PTZCruise(const void* record1032) override;
    bool GetUserNetRight(uint8_t out16[16]) override;
    int GetLinkNum(uint32_t* count) override;
    int RequestEmailTest() override;
    int SetAlarmIn(uint32_t channel, uint32_t state) override;
    int SetAlarmOut(uint32_t channel, uint32_t state) override;
    int DVRControl(uint32_t code) override;
    // Record lists (16388 bytes each, zero-filled past a shorter answer; *received the bytes
    // that came); false offline or without an answer.
    bool ReadDateList(std::vector<uint8_t>* out, size_t* received = nullptr);
    bool ReadDayFiles(uint32_t day, std::vector<uint8_t>* out, size_t* received = nullptr);
    int QueryRecordFile(const uint32_t times[12], uint32_t type, void* result) override;
    // Download of a recording over the data connection into a PS file (download.cpp). One at
    // a time; a thread of its own reads the data connection. file: the 64-byte file name first.
    int DumpOpen(const void* file, const char* target, uint32_t word1, uint32_t word2, uint32_t channelMask,
                 bool selfPlaying, bool systemFolder) override;
    void DumpClose() override;
    int DumpProgress() override;
    bool DumpFailed() const override { return dumpActive_.load() && dumpState_.load() == kDumpFailed; }
    // Where downloads are written (default: what SetDownloadFiles gave); set before the first DumpOpen.
    void SetFileSystem(vistrel::IFileSystem* fs, PSWriter::PlayerFolder folder = {});

    // Protocol version 1 to 4 by the firmware of the login reply.
    int ProtocolVersion() const;

    // Talk (talk object of speech.h): a second start stops it and gives 0; 1 started. A talk the
    // device ended is off: IsOnSpeech is false, and the next start replaces it.
    int SpeechStart(const char* address, uint16_t talkPort) override;
    void SpeechStop() override;
    bool IsOnSpeech() const override;

    // Remote playback (device_play.cpp): the remote player of this device object.
    int OpenRemotePlay(const void* file, void* const* windows, uint32_t* channelMask, uint32_t windowCount) override;
    void CloseRemotePlay() override;
    void SetRemotePlayChannel(uint32_t channelMask) override;
    void RemotePlayControl(uint32_t code) override;
    bool GetRemotePlayTime(uint32_t out[6]) override;
    void StartRemotePlayAudio(uint32_t channel) override;
    void StopRemotePlayAudio() override;
    void SetRemoteAudioVolume(uint32_t volume) override;
    void SeekRemotePlay(uint32_t seconds) override;
    int CapturePicture(uint32_t channel, const char* path) override;
    void SetImageInfo(uint32_t channel, const void* settings) override;
    int GetPictureSize(uint32_t channel, uint32_t* width, uint32_t* height) override;
    int SetDisplayRegion(uint32_t channel, uint32_t a, uintptr_t region, uint32_t c, uint32_t enable) override;
    int PlayIsEnd() override;
    int GetRemoteFileInfo(void* file) override;
    RemoteFilePlayer& remotePlayer() { return *player_; }

    void StartListen(AlarmSink sink) override { conn_->SetAlarmSink(std::move(sink)); }
    void StopListen() override { conn_->ClearAlarmSink(); }

    CommandConnection& connection() { return *conn_; }

private:
    enum DumpState : int { kDumpRunning, kDumpDone, kDumpFailed };
    void MakeRemotePlayer();
    bool CurrentInfo(uint8_t* out) const;
    void DumpLoop();
    bool ReadDumpPacket(ReceivedPacket* packet);

    const Timings timings_;
    std::unique_ptr<CommandConnection> conn_;
    uint8_t info_[kDeviceInfoSize] = {};  // the copy taken at the login

    std::unique_ptr<RemoteLink> link_;
    std::unique_ptr<RemoteFilePlayer> player_;
    std::mutex playLock_;  // open and close of the remote player

    vistrel::IFileSystem* fs_;
    PSWriter::PlayerFolder playerFolder_;
    std::mutex dumpLock_;  // DumpOpen and DumpClose
    std::unique_ptr<PSWriter> writer_;
    std::thread dumpThread_;
    std::atomic<bool> dumpActive_{false};
    mutable std::mutex speechLock_;
    std::unique_ptr<DvrSpeech> speech_;  // a download thread was started and not yet closed
    std::atomic<bool> dumpEnd_{false};
    std::atomic<int> dumpState_{kDumpRunning};
    std::atomic<uint64_t> dumpTotal_{0};
    std::atomic<uint64_t> dumpReceived_{0};
};

}  // namespace sorvik
