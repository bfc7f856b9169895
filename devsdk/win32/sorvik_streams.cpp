// Exports of live channel streams: a LiveStream is the caller's stream handle, a channel stream
// (devsdk/core DeviceStream) with the library's renderer and a decoder-kit decoder. Streams are
// known by a registry, so a freed or foreign pointer counts as null. A call holds its stream by
// a count, so a close that comes meanwhile waits for it before the stream is destroyed.
#define SORVIK_BUILD
#include <afxwin.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "handed_out.h"
#include "render.h"
#include "sorvik.h"
#include "sorvik_internal.h"
#include "win_file_system.h"

using sorvik_dll::Find;
using sorvik_dll::Held;
using sorvik_dll::SetLastErrorCode;

#define MODULE_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

namespace sorvik_dll {

namespace {

// The renderer is a base of its own so that it outlives the stream that draws with it.
struct RenderHolder {
    CRender render;
};

// The silence after which a playing stream reconnects: SORVIK_STREAM_SILENCE_MS when it holds a
// positive count of milliseconds, 10 s otherwise.
uint32_t SilenceMs() {
    char text[16] = {};
    const DWORD n = GetEnvironmentVariableA("SORVIK_STREAM_SILENCE_MS", text, sizeof text);
    if (n == 0 || n >= sizeof text) return sorvik::DeviceStream::kSilenceMs;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text, &end, 10);
    return *end == '\0' && ms > 0 && ms <= 0x7FFFFFFF ? uint32_t(ms) : sorvik::DeviceStream::kSilenceMs;
}

sorvik::DeviceStream::Deps StreamDeps(CRender* render, vistrel::IFileSystem* fs) {
    sorvik::DeviceStream::Deps deps;
    deps.silenceMs = SilenceMs();
    deps.renderer = render;
    std::unique_ptr<HiStreamDecoder> decoder(new HiStreamDecoder);
    if (decoder->ok()) deps.decoder = std::move(decoder);
    deps.fs = fs;
    return deps;
}

WinFileSystem g_files;

class LiveStream : private RenderHolder, public sorvik::DeviceStream {
public:
    LiveStream() : DeviceStream(StreamDeps(&render, &g_files)) {}
    CRender& renderer() { return render; }
    std::shared_ptr<sorvik::DeviceHandle> owner;  // the handle whose slot holds it
};

HandedOut<LiveStream> g_liveStreams;

// A call's hold on a registered stream; empty for a null, unknown or closing one.
class StreamHold : public HandedOut<LiveStream>::Hold {
public:
    explicit StreamHold(const void* p) : Hold(g_liveStreams, p) {}
};

// The export's check: last error 3 for a stream that is not (or no longer) open.
bool Known(const StreamHold& s) {
    if (!s) SetLastErrorCode(DVS_ERR_HANDLE);
    return bool(s);
}

// Takes the stream out of the registry and waits for the calls holding it; null when it was
// not registered (or another close took it first).
LiveStream* TakeStream(const void* p) { return g_liveStreams.Take(p); }

std::wstring Wide(const std::string& gbk, size_t maxChars) {
    wchar_t buf[64] = {};
    const size_t limit = maxChars < 63 ? maxChars : 63;
    if (gbk.empty()) return std::wstring();
    int n = MultiByteToWideChar(936, 0, gbk.data(), int(gbk.size()), buf, int(limit));
    if (n <= 0) {
        // Too long for the buffer: convert whole, then cut.
        std::wstring all(gbk.size(), L'\0');
        n = MultiByteToWideChar(936, 0, gbk.data(), int(gbk.size()), &all[0], int(all.size()));
        all.resize(n > 0 ? size_t(n) : 0);
        return all.substr(0, limit);
    }
    return std::wstring(buf, size_t(n));
}

}  // namespace

void SetStreamLink(void* stream, uint32_t idCode, uint32_t linkWord) {
    StreamHold s(stream);
    if (s) s->SetLink(idCode, linkWord);
}

}  // namespace sorvik_dll

using sorvik_dll::LiveStream;

static_assert(sizeof(DvsWideText) == sizeof(void*), "SetVideoLoss's text is one pointer");

extern "C" {

BOOL WINAPI DVS_OpenRealStream(DVS_HANDLE h, DWORD channelArg, HWND window, DVS_STREAM* out) {
    MODULE_STATE;
    if (out) *out = nullptr;
    Held d;
    if (!Find(h, &d)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return FALSE;
    }
    const uint8_t channel = uint8_t(channelArg & 0xFF);
    // A channel above 32 has no bit in the channel mask: refused before connecting.
    if (channel > 32 || !d.device) {
        SetLastErrorCode(DVS_ERR_STREAM);
        return FALSE;
    }
    if (d.core->streamCount() >= sorvik::kMaxStreams) {
        SetLastErrorCode(DVS_ERR_CREATE);
        return FALSE;
    }
    std::unique_ptr<LiveStream> s(new (std::nothrow) LiveStream);
    if (!s) {
        SetLastErrorCode(DVS_ERR_CREATE);
        return FALSE;
    }
    std::string gbk;
    uint8_t audio = 0, standard = 0;
    if (channel >= 1 && channel <= 16) {
        d.device->GetChannelName(channel, &gbk);
        d.device->GetChannelAudioByte(channel, &audio);
    }
    d.device->GetDeviceByte(&standard);
    s->SetDeviceByte(standard);
    s->SetChannelName(sorvik_dll::Wide(gbk, 34), gbk);
    s->SetLink(d.core->idCode(), d.core->linkWord());
    const std::string address(d.core->address(), strnlen(d.core->address(), 64));
    const uint16_t port = uint16_t(d.device->port() - 2);
    if (!s->OpenRealStream(window, address, port, channel, audio, d.core->streamType(), d.device->fluencyFirst())) {
        SetLastErrorCode(DVS_ERR_STREAM);
        return FALSE;
    }
    sorvik_dll::g_liveStreams.Add(s.get());
    if (!d.core->AddStream(s.get())) {
        sorvik_dll::TakeStream(s.get());
        SetLastErrorCode(DVS_ERR_CREATE);
        return FALSE;
    }
    s->owner = d.core;
    sorvik_dll::MirrorStreams(h, *d.core);
    if (out) *out = s.get();
    s.release();
    SetLastErrorCode(0);
    return TRUE;
}

BOOL WINAPI DVS_CloseRealStream(DVS_STREAM stream, DVS_HANDLE h) {
    MODULE_STATE;
    LiveStream* s = sorvik_dll::TakeStream(stream);
    if (!s) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return FALSE;
    }
    Held d;
    if (Find(h, &d) && d.core->RemoveStream(s) > 0) sorvik_dll::MirrorStreams(h, *d.core);
    // Never leave a freed stream in the slots of the handle that opened it.
    if (s->owner && s->owner != d.core) s->owner->RemoveStream(s);
    s->CloseRealStream();
    delete s;
    SetLastErrorCode(0);
    return TRUE;
}

BOOL WINAPI DVS_PlayRealStream(DVS_STREAM stream, DWORD) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    return sorvik_dll::Known(s) ? s->PlayRealStream(nullptr) : FALSE;
}

BOOL WINAPI DVS_StopRealStream(DVS_STREAM stream) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    if (!sorvik_dll::Known(s)) return FALSE;
    s->StopRealStream();
    SetLastErrorCode(0);
    return TRUE;
}

void WINAPI SetVideoLoss(DVS_STREAM stream, DvsWideText text) {
    sorvik_dll::StreamHold s(stream);
    if (s) s->renderer().SetCenterText(text.text);
}

int WINAPI DVS_SetChName(DVS_STREAM stream, const char* name) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    if (!sorvik_dll::Known(s)) return 3;
    const std::string gbk = name ? name : "";
    s->SetChannelName(sorvik_dll::Wide(gbk, 34), gbk);
    SetLastErrorCode(0);
    return 0;
}

DWORD WINAPI DVS_GetRealChnnl(DVS_STREAM stream) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    return sorvik_dll::Known(s) ? s->channel() : 0;
}

BOOL WINAPI DVS_GetRealBiAudio(DVS_STREAM stream, BYTE* audio) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    if (!sorvik_dll::Known(s)) return FALSE;
    if (audio) *audio = s->audioByte();
    return TRUE;
}

BOOL WINAPI DVS_SaveRealDataStart(DVS_STREAM stream, const char* path) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    if (!sorvik_dll::Known(s)) return FALSE;
    const int r = s->SaveRealDataStart(path);
    if (r != 0) {
        SetLastErrorCode(r == 1 ? 17 : r == 2 ? 19 : 20);
        return FALSE;
    }
    SetLastErrorCode(0);
    return TRUE;
}

BOOL WINAPI DVS_SaveRealDataStop(DVS_STREAM stream) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    if (!sorvik_dll::Known(s)) return FALSE;
    // Stopped either way; a recording that lost packets or its last index gets the code of
    // a recording that could not be written at its start.
    if (!s->SaveRealDataStop()) {
        SetLastErrorCode(19);
        return FALSE;
    }
    SetLastErrorCode(0);
    return TRUE;
}

BOOL WINAPI DVS_RealCapBmp(DVS_STREAM stream, const char* path) {
    MODULE_STATE;
    sorvik_dll::StreamHold s(stream);
    return sorvik_dll::Known(s) ? s->renderer().bmpCap(path) : FALSE;
}

BOOL WINAPI DVS_GetPictureSize(void* p, DWORD channel, DWORD* width, DWORD* height) {
    MODULE_STATE;
    BOOL r;
    if (sorvik_dll::PlayGetPictureSize(p, channel, width, height, &r)) return r;
    sorvik_dll::StreamHold s(p);
    if (!sorvik_dll::Known(s)) return FALSE;
    uint32_t w = 0, hgt = 0;
    if (!s->GetPictureSize(&w, &hgt) || !width || !height) return FALSE;
    *width = w;
    *height = hgt;
    return TRUE;
}

BOOL WINAPI DVS_SetDisplayRegion(void* p, DWORD channel, DWORD a, DWORD_PTR region, DWORD c, DWORD enable) {
    MODULE_STATE;
    BOOL r;
    if (sorvik_dll::PlaySetDisplayRegion(p, channel, a, region, c, enable, &r)) return r;
    sorvik_dll::StreamHold s(p);
    if (!sorvik_dll::Known(s)) return FALSE;
    return s->renderer().SetDisplayRegion(int(a), reinterpret_cast<const RECT*>(region), int(c), int(enable));
}

BOOL WINAPI DVS_SetImageInfo(void* p, DWORD channel, void* settings) {
    MODULE_STATE;
    BOOL r;
    if (sorvik_dll::PlaySetImageInfo(p, channel, settings, &r)) return r;
    sorvik_dll::StreamHold s(p);
    if (!sorvik_dll::Known(s)) return FALSE;
    if (settings) {
        const uint8_t* b = static_cast<const uint8_t*>(settings);
        const int values[5] = {b[4], b[5], b[6], b[7], b[8]};
        s->renderer().SetImageInfo(values);
    }
    return TRUE;
}

}  // extern "C"
