// The device object's remote-playback operations: they forward to its remote player.
#include <cstring>
#include <ctime>

#include "sorvik/device.h"
#include "vistrel/date_time.h"

namespace sorvik {

namespace {

// Lets the remote player use the command connection through the RemoteLink interface. It only
// borrows the connection, which must therefore outlive any call made through the link.
class ConnectionLink : public RemoteLink {
public:
    ConnectionLink(CommandConnection& conn, int waitMs) : conn_(conn), waitMs_(waitMs) {}
    bool Send(uint32_t infoType, const void* payload, uint32_t size) override {
        return conn_.Send(infoType, payload, size);
    }
    bool Ask(uint32_t infoType, const void* payload, uint32_t size, int32_t code, std::vector<uint8_t>* answer,
             int waitMs) override {
        return conn_.Ask(infoType, payload, size, code, answer, waitMs);
    }
    bool online() const override { return conn_.online(); }
    // The stored wait is only offered to the player; Ask uses the wait given with each call.
    int waitMs() const override { return waitMs_; }

private:
    CommandConnection& conn_;
    const int waitMs_;
};

std::mutex g_depsLock;
PlayDeps& Devices() {
    static PlayDeps deps;
    return deps;
}

PlayDeps PlayDevices() {
    std::lock_guard<std::mutex> lock(g_depsLock);
    return Devices();
}

}  // namespace

// MakeRemotePlayer takes a copy, so a change here reaches only players made later.
void SetPlayDevices(const PlayDeps& deps) {
    std::lock_guard<std::mutex> lock(g_depsLock);
    Devices() = deps;
}

// Builds a chain: the link refers to the connection, the player to the link, and the connection
// hands playback data to a file inside the player. Because of that last step the destructor ends
// the connection before it frees the player.
void DvsPro16::MakeRemotePlayer() {
    link_.reset(new ConnectionLink(*conn_, timings_.replyWaitMs));
    player_.reset(new RemoteFilePlayer(link_.get(), PlayDevices()));
    conn_->SetPlaybackSink(&player_->file());
}

// Returns 0 when opened, 1 for missing windows or a player that will not open, 2 when the file is
// missing or cannot be opened, and 3 when its index cannot be loaded. Any earlier playback is
// closed before the file argument is checked, so codes 2 and 3 leave nothing playing.
int DvsPro16::OpenRemotePlay(const void* file, void* const* windows, uint32_t* channelMask, uint32_t windowCount) {
    if (!windows) return 1;
    std::lock_guard<std::mutex> lock(playLock_);
    player_->ClosePlayer();
    player_->StopAudio();
    if (!file) return 2;
    // Exactly kFileNameSize bytes are read from the caller, whatever the name's length; the extra
    // byte keeps a full-length name terminated.
    char name[kFileNameSize + 1] = {};
    std::memcpy(name, file, kFileNameSize);
    RemotePSFile& f = player_->file();
    if (!f.OpenFile(name)) return 2;
    if (!f.LoadIndex()) return 3;
    f.ClearEndReached();
    if (!player_->Open(windows, channelMask, windowCount)) return 1;
    // Asks for all 16 channels. If none ends up shown the player is closed again, yet the call
    // still returns 0.
    player_->SetChannel(0xFFFF);
    if (player_->shownMask() == 0) player_->ClosePlayer();
    return 0;
}

void DvsPro16::CloseRemotePlay() {
    std::lock_guard<std::mutex> lock(playLock_);
    player_->ClosePlayer();
    player_->StopAudio();
}

void DvsPro16::SetRemotePlayChannel(uint32_t channelMask) { player_->SetChannel(channelMask & 0xFFFF); }
void DvsPro16::RemotePlayControl(uint32_t code) { player_->Control(int(code)); }
void DvsPro16::StartRemotePlayAudio(uint32_t channel) {
    // Channels count from 0 here, unlike in CapturePicture, so with 4 channels 0 to 3 are
    // accepted.
    if (channel < ChannelCount()) player_->StartAudio(channel);
}
void DvsPro16::StopRemotePlayAudio() { player_->StopAudio(); }
void DvsPro16::SetRemoteAudioVolume(uint32_t volume) { player_->SetVolume(volume); }
void DvsPro16::SeekRemotePlay(uint32_t seconds) { player_->Seek(seconds); }
int DvsPro16::PlayIsEnd() { return player_->file().IsAtEnd() ? 1 : 0; }

bool DvsPro16::GetRemotePlayTime(uint32_t out[6]) {
    const uint32_t t = player_->file().GetCurLtime();
    // Zero stands for no position yet; out is left untouched.
    if (t == 0) return false;
    std::tm tm{};
    if (!vistrel::LocalTimeParts(int64_t(t), &tm)) return false;
    // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 come out as
    // 2024 and 1.
    const uint32_t v[6] = {uint32_t(tm.tm_year + 1900), uint32_t(tm.tm_mon + 1), uint32_t(tm.tm_mday),
                           uint32_t(tm.tm_hour), uint32_t(tm.tm_min), uint32_t(tm.tm_sec)};
    std::memcpy(out, v, sizeof v);
    return true;
}

int DvsPro16::CapturePicture(uint32_t channel, const char* path) {
    // Channels count from 1; nothing outside the 16 renderers.
    if (channel == 0 || channel > kPlayChannels || channel > ChannelCount()) return 0;
    IPlayView* v = player_->view(channel - 1);
    return v ? v->Capture(path) : 0;
}

void DvsPro16::SetImageInfo(uint32_t channel, const void* settings) {
    if (!settings || channel > ChannelCount()) return;
    const auto* b = static_cast<const uint8_t*>(settings);
    // Only bytes 4 to 8 are used, so the settings must span at least 9 bytes.
    const int values[5] = {b[4], b[5], b[6], b[7], b[8]};
    player_->SetImageInfo(channel, values);
}

int DvsPro16::GetPictureSize(uint32_t channel, uint32_t* width, uint32_t* height) {
    IPlayView* v = player_->view(channel);
    return v ? v->GetPictureSize(width, height) : 0;
}

int DvsPro16::SetDisplayRegion(uint32_t channel, uint32_t a, uintptr_t region, uint32_t c, uint32_t enable) {
    if (IPlayView* v = player_->view(channel)) v->SetDisplayRegion(a, region, c, enable);
    return 0;
}

// With no file open, opens the named one and returns the channel mask from its header, or 0 on
// failure. With one already open, the file object is asked about the name instead of calling
// OpenFile, which keeps a running playback's file in place.
int DvsPro16::GetRemoteFileInfo(void* file) {
    if (!file) return 0;
    char name[kFileNameSize + 1] = {};
    std::memcpy(name, file, kFileNameSize);
    RemotePSFile& f = player_->file();
    if (!f.fileOpened()) return f.OpenFile(name) ? int(LoadU32(f.header() + kHdrChannelMask)) : 0;
    return int(f.FileInfo(name));
}

}  // namespace sorvik
