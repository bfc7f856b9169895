// Exports of play handles: local file playback (kind 2, a LocalFilePlayer of its own) and
// playback of a device recording (kind 1, through the device object it was opened on). A
// remote play does not keep its device object alive: each call holds the device handle's
// current object for its length, and once that is no longer the play's (the link was lost, or
// the login ended) the play's calls fail as a closed handle's do. Handles are known by a
// registry, so a freed or foreign pointer counts as null; a call holds its handle's entry, so
// a close meanwhile frees it afterwards.
#define SORVIK_BUILD
#include <afxwin.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "play_devices.h"
#include "sorvik.h"
#include "sorvik/local_player.h"
#include "sorvik_internal.h"
#include "win_file_system.h"

using sorvik_dll::Held;
using sorvik_dll::HoldDevice;
using sorvik_dll::SetLastErrorCode;

#define MODULE_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

namespace sorvik_dll {

namespace {

constexpr uint32_t kRemote = 1;
constexpr uint32_t kLocal = 2;

struct PlayEntry {
    DvsPlayHandle record{};  // what the caller's handle points at
    std::unique_ptr<sorvik::LocalFilePlayer> local;
    // Kind 1: the login's handle and the device object the play was opened on.
    DVS_HANDLE owner = nullptr;
    std::weak_ptr<sorvik::DeviceHandle> core;
    std::weak_ptr<sorvik::Dvs> device;
    ~PlayEntry() { local.reset(); }
};

std::mutex g_playLock;
// Never destroyed: at the end of a process that left plays open, their threads are gone, maybe
// inside the reader's lock, and closing them from the library's unload would wait forever.
std::map<const void*, std::shared_ptr<PlayEntry>>& g_plays = *new std::map<const void*, std::shared_ptr<PlayEntry>>;
WinFileSystem g_playFiles;

std::shared_ptr<PlayEntry> Find(const void* p) {
    std::lock_guard<std::mutex> lock(g_playLock);
    auto it = g_plays.find(p);
    return it == g_plays.end() ? nullptr : it->second;
}

// The entry of a handle of this kind (0: any); else last error 3 and null.
std::shared_ptr<PlayEntry> Hold(const void* p, uint32_t kind) {
    auto e = Find(p);
    if (!e || (kind && e->record.kind != kind)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return nullptr;
    }
    return e;
}

// A call with nothing to report on a handle of the kind: FALSE (last error 3) for
// another handle, else the call made, last error 0 and TRUE.
template <class Call>
BOOL Act(const void* p, uint32_t kind, Call call) {
    auto e = Hold(p, kind);
    if (!e) return FALSE;
    call(*e);
    SetLastErrorCode(0);
    return TRUE;
}

// The device object of a remote play for one call: false (last error 3) once the handle holds
// another object or none.
bool HoldPlayDevice(const PlayEntry& e, Held* d) {
    d->core = e.core.lock();
    d->device = d->core ? d->core->device() : nullptr;
    const bool same = d->device && !e.device.owner_before(d->device) && !d->device.owner_before(e.device);
    if (!same) {
        *d = Held();
        SetLastErrorCode(DVS_ERR_HANDLE);
    }
    return same;
}

// Act on the device object of a remote play.
template <class Call>
BOOL ActRemote(const void* p, Call call) {
    auto e = Hold(p, kRemote);
    Held d;
    if (!e || !HoldPlayDevice(*e, &d)) return FALSE;
    call(*d.device);
    SetLastErrorCode(0);
    return TRUE;
}

DVS_PLAY Register(std::shared_ptr<PlayEntry> e) {
    DVS_PLAY p = &e->record;
    std::lock_guard<std::mutex> lock(g_playLock);
    g_plays[p] = std::move(e);
    return p;
}

std::shared_ptr<PlayEntry> Unregister(const void* p) {
    std::lock_guard<std::mutex> lock(g_playLock);
    auto it = g_plays.find(p);
    if (it == g_plays.end()) return nullptr;
    auto e = it->second;
    g_plays.erase(it);
    return e;
}

}  // namespace

void ForgetRemotePlays(DVS_HANDLE h) {
    std::lock_guard<std::mutex> lock(g_playLock);
    for (auto it = g_plays.begin(); it != g_plays.end();) {
        if (it->second->record.kind == kRemote && it->second->owner == h)
            it = g_plays.erase(it);
        else
            ++it;
    }
}

bool PlayGetPictureSize(void* p, DWORD channel, DWORD* width, DWORD* height, BOOL* result) {
    auto e = Find(p);
    if (!e) return false;
    uint32_t w = 0, h = 0;
    int r = 0;
    if (e->record.kind == kLocal) {
        sorvik::IPlayView* v = channel < sorvik::kPlayChannels ? e->local->view(channel) : nullptr;
        r = v ? v->GetPictureSize(&w, &h) : 0;
    } else {
        Held d;
        if (!HoldPlayDevice(*e, &d)) {
            *result = FALSE;
            return true;
        }
        r = d.device->GetPictureSize(channel, &w, &h);
    }
    if (r && width) *width = w;
    if (r && height) *height = h;
    *result = r != 0;
    return true;
}

bool PlaySetDisplayRegion(void* p, DWORD channel, DWORD a, DWORD_PTR region, DWORD c, DWORD enable, BOOL* result) {
    auto e = Find(p);
    if (!e) return false;
    if (e->record.kind == kLocal) {
        sorvik::IPlayView* v = channel < sorvik::kPlayChannels ? e->local->view(channel) : nullptr;
        *result = v ? v->SetDisplayRegion(a, region, c, enable) : FALSE;
    } else {
        Held d;
        *result = HoldPlayDevice(*e, &d) ? d.device->SetDisplayRegion(channel, a, region, c, enable) : FALSE;
    }
    return true;
}

bool PlaySetImageInfo(void* p, DWORD channel, void* settings, BOOL* result) {
    auto e = Find(p);
    if (!e) return false;
    *result = TRUE;
    const uint32_t index = channel - 1;  // counted from 1
    if (!settings) return true;
    if (e->record.kind == kLocal) {
        const uint8_t* b = static_cast<const uint8_t*>(settings);
        const int values[5] = {b[4], b[5], b[6], b[7], b[8]};
        if (sorvik::IPlayView* v = index < sorvik::kPlayChannels ? e->local->view(index) : nullptr)
            v->SetImageInfo(values);
    } else {
        Held d;
        if (HoldPlayDevice(*e, &d))
            d.device->SetImageInfo(index, settings);
        else
            *result = FALSE;
    }
    return true;
}

}  // namespace sorvik_dll

using sorvik_dll::PlayEntry;

extern "C" {

BOOL WINAPI DVS_OpenRemotePlay(DVS_HANDLE h, void* file, HWND* windows, DWORD* channelMask, DWORD count,
                               DVS_PLAY* play) {
    MODULE_STATE;
    if (play) *play = nullptr;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    if (!windows) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    const int r = d.device->OpenRemotePlay(file, reinterpret_cast<void* const*>(windows),
                                           reinterpret_cast<uint32_t*>(channelMask), count);
    if (r == 1 || r == 2 || r == 3) {
        SetLastErrorCode(r == 1 ? DVS_ERR_CREATE : r == 2 ? DVS_ERR_CONNECT : DVS_ERR_REMOTE_PLAY);
        return FALSE;
    }
    SetLastErrorCode(0);
    if (r != 0 || !play) return TRUE;
    auto e = std::make_shared<PlayEntry>();
    e->owner = h;
    e->core = d.core;
    e->device = d.device;
    e->record.kind = sorvik_dll::kRemote;
    e->record.player = d.device.get();
    if (file) std::memcpy(e->record.fileName, file, sizeof e->record.fileName);
    *play = sorvik_dll::Register(std::move(e));
    return TRUE;
}
BOOL WINAPI DVS_CloseRemotePlay(DVS_PLAY p) {
    MODULE_STATE;
    if (!sorvik_dll::Hold(p, sorvik_dll::kRemote)) return FALSE;
    auto e = sorvik_dll::Unregister(p);
    Held d;
    // A play whose device object went has nothing left to close.
    if (e && sorvik_dll::HoldPlayDevice(*e, &d)) d.device->CloseRemotePlay();
    SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_SetRemotePlayChannel(DVS_PLAY p, DWORD mask) {
    MODULE_STATE;
    return sorvik_dll::ActRemote(p, [&](sorvik::Dvs& d) { d.SetRemotePlayChannel(mask); });
}
BOOL WINAPI DVS_RemotePlayControl(DVS_PLAY p, DWORD code) {
    MODULE_STATE;
    return sorvik_dll::ActRemote(p, [&](sorvik::Dvs& d) { d.RemotePlayControl(code); });
}
BOOL WINAPI DVS_GetRemotePlayTime(DVS_PLAY p, DWORD* dateTime6) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, sorvik_dll::kRemote);
    Held d;
    if (!e || !sorvik_dll::HoldPlayDevice(*e, &d)) return FALSE;
    uint32_t t[6];
    if (!d.device->GetRemotePlayTime(t)) {
        SetLastErrorCode(DVS_ERR_CREATE);
        return FALSE;
    }
    if (!dateTime6) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    for (int i = 0; i < 6; ++i) dateTime6[i] = t[i];
    SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_StartRemotePlayAudio(DVS_PLAY p, DWORD channel) {
    MODULE_STATE;
    return sorvik_dll::ActRemote(p, [&](sorvik::Dvs& d) { d.StartRemotePlayAudio(channel); });
}
BOOL WINAPI DVS_StopRemotePlayAudio(DVS_PLAY p) {
    MODULE_STATE;
    return sorvik_dll::ActRemote(p, [&](sorvik::Dvs& d) { d.StopRemotePlayAudio(); });
}
BOOL WINAPI DVS_SetRemoteAudioVolume(DVS_PLAY p, DWORD volume) {
    MODULE_STATE;
    return sorvik_dll::ActRemote(p, [&](sorvik::Dvs& d) { d.SetRemoteAudioVolume(volume); });
}
BOOL WINAPI DVS_SeekRemotePlay(DVS_PLAY p, DWORD mode, DWORD seconds, DWORD) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, sorvik_dll::kRemote);
    Held d;
    if (!e || !sorvik_dll::HoldPlayDevice(*e, &d)) return FALSE;
    if (mode == 1) d.device->SeekRemotePlay(seconds);
    return TRUE;
}

BOOL WINAPI DVS_OpenLocalPlay(const char* path, HWND* windows, DWORD count, DVS_PLAY* play, DWORD* channelMask) {
    MODULE_STATE;
    if (play) *play = nullptr;
    if (!windows || !play) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    auto e = std::make_shared<PlayEntry>();
    e->local.reset(new (std::nothrow) sorvik::LocalFilePlayer(sorvik_dll::g_playFiles, sorvik_dll::MakePlayDeps()));
    uint32_t mask = 0;
    if (!e->local || !e->local->Open(path, reinterpret_cast<void* const*>(windows), count, &mask)) {
        SetLastErrorCode(DVS_ERR_CREATE);
        return FALSE;
    }
    if (channelMask) *channelMask = mask;
    e->record.kind = sorvik_dll::kLocal;
    e->record.player = e->local.get();
    // The path up to its terminator, at most 64 bytes, zero-filled.
    for (size_t i = 0; path && i < sizeof e->record.fileName && path[i]; ++i) e->record.fileName[i] = path[i];
    *play = sorvik_dll::Register(std::move(e));
    SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_CloseLocalPlay(DVS_PLAY p) {
    MODULE_STATE;
    if (!sorvik_dll::Hold(p, sorvik_dll::kLocal)) return FALSE;
    auto e = sorvik_dll::Unregister(p);
    if (e) e->local->Close();
    SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_GetDuration(DVS_PLAY p, int32_t* begin, int32_t* end) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, sorvik_dll::kLocal);
    if (!e) return FALSE;
    uint32_t b = 0, t = 0;
    if (!e->local->Duration(&b, &t)) return FALSE;
    if (begin) *begin = int32_t(b);
    if (end) *end = int32_t(t);
    return TRUE;
}
BOOL WINAPI DVS_SetLocalPlayChannel(DVS_PLAY p, DWORD mask) {
    MODULE_STATE;
    return sorvik_dll::Act(p, sorvik_dll::kLocal, [&](PlayEntry& e) { e.local->SetChannel(mask); });
}
BOOL WINAPI DVS_LocalPlayControl(DVS_PLAY p, DWORD code) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, sorvik_dll::kLocal);
    if (!e) return FALSE;
    if (!e->local->Control(int(code))) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    if (code <= 8) SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_GetLocalPlayCurTime(DVS_PLAY p, int32_t* time) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, sorvik_dll::kLocal);
    if (!e) return FALSE;
    const uint32_t t = e->local->CurrentTime();
    if (time) *time = int32_t(t);
    SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_StartLocalPlayAudio(DVS_PLAY p, DWORD channel) {
    MODULE_STATE;
    return sorvik_dll::Act(p, sorvik_dll::kLocal, [&](PlayEntry& e) { e.local->StartAudio(channel); });
}
BOOL WINAPI DVS_StopLocalPlayAudio(DVS_PLAY p) {
    MODULE_STATE;
    return sorvik_dll::Act(p, sorvik_dll::kLocal, [&](PlayEntry& e) { e.local->StopAudio(); });
}
BOOL WINAPI DVS_SetLocalAudioVolume(DVS_PLAY p, DWORD volume) {
    MODULE_STATE;
    return sorvik_dll::Act(p, sorvik_dll::kLocal, [&](PlayEntry& e) { e.local->SetVolume(volume); });
}
BOOL WINAPI DVS_SeekLocalPlay(DVS_PLAY p, DWORD mode, DWORD time, DWORD) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, sorvik_dll::kLocal);
    if (!e) return FALSE;
    if (mode != 1) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    e->local->Seek(time);
    SetLastErrorCode(0);
    return TRUE;
}
BOOL WINAPI DVS_PlayIsEnd(DVS_PLAY p) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, 0);
    if (!e) return TRUE;
    if (e->record.kind == sorvik_dll::kLocal) return e->local->IsAtEnd();
    Held d;
    return !sorvik_dll::HoldPlayDevice(*e, &d) || d.device->PlayIsEnd();
}
BOOL WINAPI DVS_CapturePicture(DVS_PLAY p, DWORD channel, const char* path) {
    MODULE_STATE;
    auto e = sorvik_dll::Hold(p, 0);
    if (!e) return FALSE;
    if (e->record.kind == sorvik_dll::kLocal) {
        sorvik::IPlayView* v = channel < sorvik::kPlayChannels ? e->local->view(channel) : nullptr;
        return v ? v->Capture(path) : FALSE;
    }
    Held d;
    if (!sorvik_dll::HoldPlayDevice(*e, &d)) return FALSE;
    d.device->CapturePicture(channel, path);  // counted from 1; nothing outside 1 to 16
    return TRUE;
}

}  // extern "C"
