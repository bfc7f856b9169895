/*
 * Builds and tears down the device object around its command connection, and answers questions
 * about the device from the information block that connection keeps. Each channel getter copies
 * the block and picks bytes at fixed offsets, with channels counted from 1 to 16. Talk runs on a
 * separate speech object guarded by its own lock, while camera movement goes out as commands on
 * the connection. A process-wide setting supplies the file system for downloads and is read once,
 * when a device is constructed. Teardown order matters, because the player and the connection's
 * receive thread use each other.
 */
#include "sorvik/device.h"

#include <algorithm>
#include <cstring>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"
#include "vistrel/text_convert.h"

namespace sorvik {

namespace {
vistrel::IFileSystem& DiskFiles() {
    static vistrel::StdFileSystem fs;
    return fs;
}

struct DownloadFiles {
    vistrel::IFileSystem* fs = nullptr;
    PSWriter::PlayerFolder folder;
};
std::mutex g_downloadLock;
DownloadFiles& Downloads() {
    static DownloadFiles files;
    return files;
}

// Copies the pair under the lock, so a device under construction never mixes the file system of
// one SetDownloadFiles call with the folder of another.
DownloadFiles CurrentDownloadFiles() {
    std::lock_guard<std::mutex> lock(g_downloadLock);
    return Downloads();
}
}  // namespace

// Reaches only devices constructed afterwards. The file system is kept as a plain pointer, so it
// must outlive the devices that use it; null selects the ordinary disk.
void SetDownloadFiles(vistrel::IFileSystem* fs, PSWriter::PlayerFolder folder) {
    std::lock_guard<std::mutex> lock(g_downloadLock);
    Downloads().fs = fs;
    Downloads().folder = std::move(folder);
}

void Dvs::SetHostName(const std::string& name) { hostName_ = name.substr(0, vistrel::FitGbk(name, 32)); }

// Without a host name the stored address is returned. Otherwise the name is stored as it stands
// (literal) or resolved to dotted form, and a failed lookup, or no resolver, leaves the previous
// address in place. The pointer leads into the object, so a later call may change the text behind
// it.
const char* Dvs::Address(bool literal) {
    if (hostName_.empty()) return address_;
    // Zero-filled and copied one byte short of its size, so the name stays terminated even when it
    // is cut.
    char name[sizeof address_] = {};
    std::memcpy(name, hostName_.data(), std::min(hostName_.size(), sizeof name - 1));
    if (literal) {
        std::memcpy(address_, name, sizeof address_);
        return address_;
    }
    uint32_t ipv4 = 0;
    const int error = resolver_ ? resolver_(name, &ipv4) : -1;
    if (error != 0) {
        Trace("Error code = %d\n", error);
        return address_;
    }
    FormatIpv4(ipv4, address_, sizeof address_);
    return address_;
}

DvsPro16::DvsPro16(std::unique_ptr<TcpSocket> socket, uint16_t port, uint32_t idCode, uint32_t ipv4,
                   const LoginWords& words, const Timings& timings)
    : timings_(timings),
      conn_(new CommandConnection(std::move(socket), words, idCode, ipv4, port, timings)),
      fs_(&DiskFiles()) {
    // The file system is settled before the connection starts, and the player comes last because
    // its link refers to conn_.
    DownloadFiles files = CurrentDownloadFiles();
    SetFileSystem(files.fs, std::move(files.folder));
    conn_->Start();
    MakeRemotePlayer();
}

DvsPro16::~DvsPro16() {
    Trace("\n>>>>Start---->DvsPro16::~DvsPro16()>>>\n");
    SpeechStop();
    // Joins the download thread, which reads from conn_, so this has to come before the connection
    // is destroyed.
    DumpClose();
    player_->ClosePlayer();  // its thread sends on the connection
    player_->StopAudio();
    conn_.reset();           // the receive thread hands replies to the player's file until it ends
    player_.reset();
    Trace("\n>>>>End---->DvsPro16::~DvsPro16()>>>\n");
}

// Works as a switch: a call during a running talk stops it and returns 0. It returns 1 only when a
// new talk has started, so 0 can mean stopped as well as failed.
int DvsPro16::SpeechStart(const char* address, uint16_t talkPort) {
    std::lock_guard<std::mutex> g(speechLock_);
    if (speech_) {
        const bool ended = speech_->ended();
        speech_.reset();  // stops it
        if (!ended) return 0;
        // One the device ended is only cleared away: a new talk starts.
    }
    auto talk = std::make_unique<DvrSpeech>(SpeechDevices());
    if (!talk->ok() || !IsOnline()) return 0;
    uint8_t payload[12];
    vistrel::StoreU32(payload, conn_->words().linkWord);
    vistrel::StoreU32(payload + 4, conn_->idCode());
    vistrel::StoreU32(payload + 8, 0);
    uint8_t request[32];
    const uint32_t size = BuildPacket(payload, sizeof payload, STREAM_REQUEST, conn_->idCode(), request, sizeof request);
    if (talk->Start(address, talkPort, request, size) != 0) return 0;
    speech_ = std::move(talk);
    return 1;
}

void DvsPro16::SpeechStop() {
    std::lock_guard<std::mutex> g(speechLock_);
    speech_.reset();
}

bool DvsPro16::IsOnSpeech() const {
    std::lock_guard<std::mutex> g(speechLock_);
    return speech_ && !speech_->ended();
}

void DvsPro16::SetFileSystem(vistrel::IFileSystem* fs, PSWriter::PlayerFolder folder) {
    fs_ = fs ? fs : &DiskFiles();
    playerFolder_ = std::move(folder);
}

void DvsPro16::Stop() { conn_->Stop(); }

// Clears the stored block first, so a wait that times out does not leave an earlier device's
// answer in info_.
bool DvsPro16::WaitDeviceInfo(int ms) {
    std::memset(info_, 0, sizeof info_);
    if (!conn_->WaitDeviceInfo(ms)) return false;
    return conn_->DeviceInfo(info_);
}

bool DvsPro16::CurrentInfo(uint8_t* out) const { return conn_->DeviceInfo(out); }

bool DvsPro16::GetDeviceInfo(uint8_t* out) {
    std::memset(out, 0, kDeviceInfoSize);
    if (!conn_->online() || !CurrentInfo(out)) return false;
    // The "new" mark goes only after a successful copy; a failed call leaves it for the next one.
    conn_->ClearDeviceInfoNew();
    return true;
}

bool DvsPro16::GetChannelAudioByte(int channel, uint8_t* out) const {
    uint8_t info[kDeviceInfoSize];
    if (channel < 1 || channel > 16 || !CurrentInfo(info)) return false;
    *out = info[367 + channel];
    return true;
}

bool DvsPro16::GetChannelName(int channel, std::string* gbk) const {
    uint8_t info[kDeviceInfoSize];
    if (channel < 1 || channel > 16 || !CurrentInfo(info)) return false;
    const char* name = reinterpret_cast<const char*>(info + 16 * channel);
    // Channel 1's name lies at bytes 16 to 31, channel 16's at 256 to 271. A name filling its 16
    // bytes has no terminator, hence the bounded length.
    gbk->assign(name, strnlen(name, 16));
    return true;
}

bool DvsPro16::GetChannelByte(int channel, bool first, uint8_t* out) const {
    uint8_t info[kDeviceInfoSize];
    if (channel < 1 || channel > 16 || !CurrentInfo(info)) return false;
    *out = info[(first ? 335 : 351) + channel];
    return true;
}

bool DvsPro16::GetDeviceByte(uint8_t* out) const {
    uint8_t info[kDeviceInfoSize];
    if (!CurrentInfo(info)) return false;
    *out = info[400];
    return true;
}

// Reports kPtzDone for a valid request even when the device is offline or the send fails; the
// other codes concern the arguments only.
int DvsPro16::PTZControl(uint32_t channel, uint32_t command, uint32_t value) {
    if (channel > ChannelCount()) return kPtzBadChannel;
    if (command < 1 || command > 30) return kPtzBadCommand;
    // Only these commands carry the caller's value; for the rest a zero word is sent.
    const bool withValue = command == 10 || command == 11 || command == 16 || command == 23;
    if (conn_->online()) {
        vistrel::ByteWriter w;
        w.u32(channel);
        w.u32(command);
        w.u32(withValue ? value : 0);
        conn_->Send(PTZ_COMMAND, w.data().data(), uint32_t(w.size()));
    }
    return kPtzDone;
}

// The block starts with three words: one skipped here, the mode and the data length. No size is
// passed in, so the caller must supply 12 readable bytes, plus the stated length in mode 31.
int DvsPro16::PTZData(uint32_t channel, const uint8_t* block) {
    if (channel > ChannelCount()) return kPtzBadChannel;
    if (!block) return kPtzBadCommand;
    vistrel::ByteReader r(block, 12);
    r.u32();
    const uint32_t mode = r.u32();
    const uint32_t length = r.u32();
    Trace("mode=%d datalen=%d item=%d\n", int(mode), int(length), int(length / 8));
    // Subtracting from the limit avoids adding 12 to a length near the 32-bit maximum, which would
    // wrap.
    if (length > kMaxPtzBlock - 12) {
        Trace("message datas are too long:left=%d need=%d\n", int(kMaxPtzBlock), int(length + 12));
        return kPtzDone;
    }
    // Data follows the header only in mode 31: with length 16 that sends 28 bytes, in another mode
    // 12.
    if (conn_->online()) conn_->Send(PTZ_DATA, block, 12 + (mode == 31 ? length : 0));
    return kPtzDone;
}

}  // namespace sorvik
