// Record search and playback by time of Dremlib.dll over the core's tables.
// Each playback has a thread of the library that draws the picture of its
// channels at the clock's position (the channel's clip decoded at that frame,
// the device's name and time written on it, the DevType 2 overlay called
// before the stretch) into the caller's windows. Start answers and ends of
// DevType 2 are posted on the engine's thread in order with every other answer.
#define DREMLIB_BUILD
#include "dremlib.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "decoder.h"
#include "dib.h"
#include "local_shell.h"
#include "playback_shell.h"
#include "shell.h"
#include "vistrel/text_convert.h"
#include "window_dc.h"

using namespace dremshell;

namespace {

// State shared between one playback's drawing thread and the exported calls. The map, the thread's
// lambda and any caller in progress hold it by shared_ptr, so it outlives its removal from
// g_drawers. The fields under mu may be touched from either side. The atomics are read without a
// lock, so they need not agree with each other at any one instant.
struct Drawer {
    int32_t handle = 0;
    std::shared_ptr<dremsim::Engine> engine;
    std::thread thread;
    // Stays 0 until the thread runs. No Win32 thread has id 0, so an early comparison with
    // GetCurrentThreadId never matches by mistake.
    std::atomic<DWORD> threadId{0};
    std::mutex mu;  // the fields below
    std::condition_variable cv;
    bool stop = false;
    bool ended = false;  // the end was posted (DevType 2)
    // The three overlay fields are set together by RegisterPlaybackDraw and read together by
    // DrawOne. The mask is indexed by channel, but refs is indexed by the position of the window
    // in the playback's target list.
    uintptr_t overlay = 0;
    uint32_t overlayMask = 0;
    uintptr_t refs[16] = {};
    // The thread holds this through a whole tick, callbacks included. Taking it from another
    // thread therefore waits for the current tick; taking it from inside a callback would lock a
    // mutex its own thread already holds.
    std::mutex drawing;  // held while a frame draws: a stop waits for it
    std::atomic<int64_t> frames{0}, callbacks{0};
    // A volume of -1 means it was never set. Nothing here plays sound; the values are only
    // reported by PlaybackStats.
    std::atomic<int64_t> soundOn{0}, volume{-1};     // the playback sound, kept as state
    std::map<int, dremsim::Picture> shown;           // the last picture of each channel (under mu)
    std::map<int, RECT> regions;                     // cropped channels (under mu)
    std::map<int, std::vector<uint32_t>> unitSizes;  // each channel's clip frames in bytes (under mu)
    std::set<int> clips;                             // channels being recorded (under mu)
};

// Guards g_drawers only. It is released before a Drawer's mu is taken and before any join, so a
// callback that calls back into the library can still look up its playback.
std::mutex g_playbackMu;
// Never destroyed: a process that ends without DVR_Cleanup leaves its threads behind.
std::map<int32_t, std::shared_ptr<Drawer>>& g_drawers = *new std::map<int32_t, std::shared_ptr<Drawer>>;

// Hands out a shared_ptr, so the Drawer stays valid for the caller even if another thread stops
// the playback right after the lookup. Being found does not mean it still runs: callers that need
// the state ask the engine for a View as well.
std::shared_ptr<Drawer> FindDrawer(int32_t h) {
    std::lock_guard<std::mutex> lock(g_playbackMu);
    auto it = g_drawers.find(h);
    return it == g_drawers.end() ? nullptr : it->second;
}

// The line is logged before the post: whoever takes the message finds it in the log.
// A window gone since the caller's stop is no fault of the caller: the end of a stopped
// playback is answered late, and a program closing destroys its windows right after.
void PostLogged(HWND notify, UINT msg, const char* msgName, int32_t handle, const std::string& detail,
                bool stopped = false) {
    g_log.Add(std::string("message ") + msgName + " playback=" + std::to_string(handle) + detail);
    if (PostMessageW(notify, msg, WPARAM(handle), 0)) return;
    const std::string line = std::string(msgName) + " to " + Hex(notify) + " failed";
    // Only a post that answers a stop gets the milder log line, and only if the window is really
    // gone. A failed post to a window that still exists, or during a running playback, stays a
    // warning.
    if (stopped && !IsWindow(notify))
        g_log.Add(line + " (the window is gone)");
    else
        g_log.Warn(line);
}

// Every kind of end uses this one message: end of data, a lost connection and a stop. The window
// receives only the handle in wParam; the reason goes to the log alone.
void PostFailed(HWND notify, int32_t handle, const char* why, bool stopped = false) {
    PostLogged(notify, WM_PLAYBACK_FAILED, "WM_PLAYBACK_FAILED", handle, std::string(" (") + why + ")", stopped);
}

// The post runs later on the engine's thread, which keeps it in order with the other answers. The
// lambda keeps why as a bare pointer, so pass only string literals or text that lives as long as
// the process.
void PostEnd(const std::shared_ptr<dremsim::Engine>& engine, HWND notify, int32_t handle, const char* why,
             bool stopped = false) {
    engine->Answer([notify, handle, why, stopped] { PostFailed(notify, handle, why, stopped); });
}

// Takes civil seconds, not milliseconds, so callers divide positionMs by 1000 first. A four-digit
// year gives 19 characters, which fits the buffer with its terminator.
std::string PlaybackTimeText(int64_t civil) {
    const dremsim::CivilTime t = dremsim::FromCivilSeconds(civil);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return b;
}

// Decoder state of one channel, owned by the drawing thread and used without a lock. The frame
// number starts at -1, which no real frame has, so the first draw always decodes.
struct ChannelClip {
    std::unique_ptr<ClipDecoder> decoder;
    int64_t frame = -1;
    dremsim::Picture picture;
};

// Draws one channel into one window on the drawing thread: decode if the frame changed, write
// captions, call the overlay, crop, stretch. The caller holds d.drawing. d.mu is taken only for
// short reads and writes, never across the decode or the callback. The parameter k is the position
// of the target in the list and selects the caller's ref value.
void DrawOne(Drawer& d, const dremsim::PlaybackView& v, const std::string& name, int channel, uintptr_t window,
             size_t k, ChannelClip& clip, Dib& base) {
    HWND wnd = reinterpret_cast<HWND>(window);
    if (!IsWindow(wnd)) return;
    const int64_t frame = d.engine->Playbacks().FrameAt(v.positionMs, int64_t(clip.decoder->Frames()));
    // While the position stays on one frame, as in a pause, the decode is skipped, but captions,
    // overlay and stretch still run. That way a window that was covered or resized is painted
    // again on the next tick.
    if (frame != clip.frame) {
        bool recording = false;
        {
            // The flag is copied out so that mu is free during the decode. A clip started after
            // this point gets its first units when the next new frame is decoded.
            std::lock_guard<std::mutex> lock(d.mu);
            recording = d.clips.count(channel) != 0;
        }
        // A clip holds every unit decoded on the way, so its stream stays whole.
        const uint32_t padding = d.engine->RecordPadding();
        const ClipDecoder::UnitSink sink = [&](const std::vector<uint8_t>& unit, bool key) {
            Recordings().Append({d.handle, channel}, unit.data(), unit.size(), key, padding);
        };
        // On failure clip.frame keeps its old value, so the same frame is tried again at the next
        // tick. Nothing is drawn this time and the window keeps what it showed.
        if (!clip.decoder->DecodeFrame(size_t(frame), clip.picture, recording ? &sink : nullptr)) return;
        clip.frame = frame;
        // This copy is what captures, picture size queries and new clips see. It is taken before
        // captions and overlay are drawn, so it holds the bare decoded picture.
        std::lock_guard<std::mutex> lock(d.mu);
        d.shown[channel] = clip.picture;
    }
    const dremsim::Picture& p = clip.picture;
    if (!base.Ensure(p.width, p.height)) return;
    base.Load(p);
    CaptionOnLine(base.dc(), p.width, p.height, name, 0);
    CaptionOnLine(base.dc(), p.width, p.height, PlaybackTimeText(v.positionMs / 1000), 1);
    uintptr_t overlay = 0, ref = 0;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        // A stop set while this picture was being decoded ends the draw here, before the callback
        // is called. StopDrawer sets the flag under the same mutex.
        if (d.stop) return;
        // Bit n of the mask stands for channel n, counted from 0: a mask of 0x5 calls the overlay
        // for channels 0 and 2 only.
        if (d.overlay && (d.overlayMask >> channel & 1)) {
            overlay = d.overlay;
            // The caller's array has 16 entries, so targets from the seventeenth on get a null ref
            // instead of a read past the end.
            ref = k < 16 ? d.refs[k] : 0;
        }
    }
    if (overlay) {
        // Called without d.mu, because the callback may call exports that lock it, such as a stop
        // of this very playback. It draws on the picture at full size, before cropping and
        // stretching, so its coordinates are picture pixels and not window pixels.
        reinterpret_cast<DVR_DrawCallbackDcSize>(overlay)(base.dc(), LONG(p.width), LONG(p.height),
                                                          reinterpret_cast<void*>(ref));
        ++d.callbacks;
    }
    RECT src{0, 0, p.width, p.height};
    {
        std::lock_guard<std::mutex> lock(d.mu);
        auto it = d.regions.find(channel);
        if (it != d.regions.end()) {
            // The region is stored as the caller gave it and is clipped against the current
            // picture on each draw. On a 704 x 576 picture, a region of (600, 400, 800, 700)
            // becomes (600, 400, 704, 576), so 104 x 176 pixels fill the window.
            src.left = std::max<LONG>(0, it->second.left), src.top = std::max<LONG>(0, it->second.top);
            src.right = std::min<LONG>(p.width, it->second.right),
            src.bottom = std::min<LONG>(p.height, it->second.bottom);
            // A region wholly outside the picture is empty after clipping. With left at 800 and a
            // picture 704 wide, right becomes 704, which is not beyond left, so the whole picture
            // is shown rather than an empty stretch.
            if (src.right <= src.left || src.bottom <= src.top) src = RECT{0, 0, p.width, p.height};
        }
    }
    {
        const WindowDc dc(wnd);
        if (!dc.dc()) return;
        // COLORONCOLOR drops surplus rows and columns instead of combining them, which is what the
        // default mode does and which spoils colours when a picture shrinks.
        SetStretchBltMode(dc.dc(), COLORONCOLOR);
        StretchBlt(dc.dc(), 0, 0, dc.width(), dc.height(), base.dc(), src.left, src.top, src.right - src.left,
                   src.bottom - src.top, SRCCOPY);
    }
    // Counts each channel drawn, not each tick: a playback with two windows adds two per round.
    ++d.frames;
}

// The loop of a drawing thread. It keeps no play position of its own: each tick asks the engine
// where the clock has brought the playback, so a late tick skips frames instead of running behind.
// The decoders and the bitmap are locals and are freed on this thread when it returns.
void RunDrawer(const std::shared_ptr<Drawer>& d) {
    d->threadId = GetCurrentThreadId();
    std::map<int, ChannelClip> clips;
    Dib base;
    bool warned = false;
    for (;;) {
        const int rate = d->engine->FrameRate();
        {
            std::unique_lock<std::mutex> lock(d->mu);
            // At 25 frames a second this waits 40 ms; a rate of zero or less is taken as 1, which
            // gives one second and avoids a division by zero. The predicate makes a stop end the
            // wait at once, even if it was set before the wait began.
            d->cv.wait_for(lock, std::chrono::milliseconds(1000 / (rate > 0 ? rate : 1)), [&] { return d->stop; });
            if (d->stop) return;
        }
        std::lock_guard<std::mutex> drawing(d->drawing);
        auto v = d->engine->Playbacks().View(d->handle, d->engine->Clock().NowMs());
        // The engine no longer knows the handle, so the thread ends by itself. The Drawer stays in
        // g_drawers until StopDrawer removes it and joins the thread.
        if (!v) return;
        const bool lost = d->engine->LinkOf(v->loginId) != dremsim::Link::Up;
        if ((lost || v->ended) && v->devType == 2) {
            std::lock_guard<std::mutex> lock(d->mu);
            // PlaybacksLost sets the same flag under the same mutex, so whichever side notices the
            // end first posts it and the other stays silent. The stop flag is tested too, because
            // a stop sends its own answer.
            if (!d->ended && !d->stop) {
                d->ended = true;
                PostEnd(d->engine, reinterpret_cast<HWND>(v->notify), d->handle,
                        lost ? "connection lost" : "end of data");
            }
        }
        // The thread goes on ticking without drawing, so windows keep their last picture. Drawing
        // resumes if the link comes back or a control call moves the playback out of these states.
        if (lost || v->state == dremsim::PlayState::Waiting || v->state == dremsim::PlayState::Ended) continue;
        auto device = d->engine->DeviceOf(v->loginId);
        if (!device) continue;
        const std::string name = d->engine->DeviceNameOf(v->loginId);
        size_t k = 0;
        // k counts every target, including those without a window or a decoder. The ref values are
        // picked by this position, so each path through the loop must advance it.
        for (const auto& [channel, window] : v->Targets()) {
            ChannelClip& clip = clips[channel];
            // The decoder is opened at the first tick that needs it and then kept, so a change of
            // the device's playbackSub later on does not switch a channel already open.
            if (!clip.decoder) {
                std::string why;
                clip.decoder = ClipDecoder::Open(ClipPath(channel, device->playbackSub), why);
                if (clip.decoder) {
                    std::lock_guard<std::mutex> lock(d->mu);
                    // Copied to the shared state so that DVR_GetpPlaybackBitRate can work from the
                    // caller's thread without touching the decoder.
                    d->unitSizes[channel] = clip.decoder->UnitSizes();
                }
                if (!clip.decoder) {
                    if (!warned) g_log.Warn("playback " + std::to_string(d->handle) + ": no picture: " + why);
                    warned = true;
                    // Dropping the entry makes the next tick try to open the clip again. The
                    // warning is given once per playback, not once per channel, so the log does
                    // not fill up at every tick.
                    clips.erase(channel);
                    ++k;
                    continue;
                }
            }
            if (window) DrawOne(*d, *v, name, channel, window, k, clip, base);
            ++k;
        }
    }
}

void StartDrawer(const std::shared_ptr<dremsim::Engine>& engine, int32_t handle) {
    auto d = std::make_shared<Drawer>();
    d->handle = handle;
    d->engine = engine;
    // The lock is held from before the thread starts until it is in the map. A callback that looks
    // up its own playback, or a stop from elsewhere, therefore finds a complete entry with its
    // thread member set.
    std::lock_guard<std::mutex> lock(g_playbackMu);
    d->thread = std::thread([d] { RunDrawer(d); });
    g_drawers[handle] = d;
}

// How a playback's drawing stops: a stop of the caller's (DVR_StopPlayBack, DVR_Cleanup) or
// the caller's logout, both warned of when a clip of it is still open, or the device side
// closing its connection, which closes the clips without a warning.
enum class PlaybackEnd { Stopped, LoggedOut, ConnectionClosed };

// Returns when no callback of the playback runs any more (at once on its own thread).
void StopDrawer(int32_t handle, PlaybackEnd end = PlaybackEnd::Stopped) {
    std::shared_ptr<Drawer> d;
    {
        std::lock_guard<std::mutex> lock(g_playbackMu);
        auto it = g_drawers.find(handle);
        if (it == g_drawers.end()) return;
        d = it->second;
        g_drawers.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(d->mu);
        d->stop = true;
    }
    d->cv.notify_all();
    // A stop from inside an overlay callback runs on the drawing thread, which cannot join itself.
    // It is detached instead, and the shared_ptr in its lambda keeps the Drawer alive until the
    // loop sees the stop flag and returns.
    if (d->threadId == GetCurrentThreadId())
        d->thread.detach();
    else if (d->thread.joinable())
        d->thread.join();
    // Clips are closed after the join, so the units of the last decoded frame are already in the
    // file.
    for (auto& [key, r] : Recordings().StopPlayer(handle)) {
        const char* how = end == PlaybackEnd::Stopped     ? " stopped"
                          : end == PlaybackEnd::LoggedOut ? " ended: its device logged out"
                                                          : " ended";
        const std::string line = "playback " + std::to_string(handle) + how + " while channel " +
                                 std::to_string(key.channel) + " recorded " + Quoted(r.path) + "; closed";
        if (end == PlaybackEnd::ConnectionClosed)
            g_log.Add(line);
        else
            g_log.Warn(line);
        WarnIfLost("playback " + std::to_string(handle), r);
    }
}

// What one exported call carries through its steps: the name and formatted arguments for the log,
// then whatever the lookup found. A null engine after the lookup means the library is not
// initialised, and NoLogin relies on this to choose the error.
struct PlaybackCall {
    PlaybackCall(const char* n, std::string a) : name(n), args(std::move(a)) {}
    const char* name;
    std::string args;
    std::shared_ptr<dremsim::Engine> engine;
    dremsim::DeviceRef device;
    int type = -1;
};

// The engine and the logged-in device of loginId; false (logged) when either is missing.
bool PlaybackDevice(PlaybackCall& c, LONG instance, LONG loginId) {
    c.engine = CurrentEngine();
    if (!c.engine) return false;
    c.device = c.engine->OnlineDeviceOf(loginId);
    if (!c.device) return false;
    c.type = c.device->type;
    // A mismatch is only warned of. From here on c.type, the type of the logged-in device, decides
    // how arguments are read, not the type of the instance.
    if (TypeOf(instance) != c.type)
        g_log.Warn(std::string(c.name) + ": instance " + std::to_string(instance) + " is not of device type " +
                   std::to_string(c.type));
    return true;
}

// Valid only after PlaybackDevice has failed. An engine that was found leaves the login id as the
// only possible cause.
LONG_PTR NoLogin(const PlaybackCall& c) { return c.engine ? DVR_ERR_NOT_LOGGED_IN : DVR_ERR_NOT_INIT; }
const char* NoLoginWhy(const PlaybackCall& c) { return c.engine ? "login id not logged in" : "DVR_Init not called"; }

// Taken anew for each search call, so a change of the faults or of the clock's day affects the
// next search opened.
dremsim::SearchSetup Setup(dremsim::Engine& e) {
    dremsim::SearchSetup s;
    const dremsim::Faults f = e.CurrentFaults();
    s.today = e.Clock().Today();
    s.refuse = f.search;
    s.busy = f.searchBusy;
    s.endless = f.searchEndless;
    return s;
}

// The playback of a handle, with a warning when it is unknown or stopped.
std::optional<dremsim::PlaybackView> PlaybackOf(PlaybackCall& c, LONG handle) {
    c.engine = CurrentEngine();
    if (!c.engine) return std::nullopt;
    return c.engine->Playbacks().View(handle, c.engine->Clock().NowMs());
}

}  // namespace

bool dremshell::IsPlayback(int32_t handle) { return FindDrawer(handle) != nullptr; }

BOOL dremshell::RegisterPlaybackDraw(LONG instance, LONG handle, DVR_DrawCallback callback, LONG mask, void* refs,
                                     LONG slot, const std::string& args) {
    // The name is that of the export which passes the call on here, so that the log shows what the
    // program called.
    const char* name = "DVR_RigisterDrawFun";
    auto d = FindDrawer(handle);
    if (!d) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a playback");
    auto v = d->engine->Playbacks().View(handle, d->engine->Clock().NowMs());
    if (!v || v->devType != 2 || slot != DVR_SOURCE_PLAYBACK || TypeOf(instance) != 2)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "playback overlays are of device type 2, slot 3");
    {
        std::lock_guard<std::mutex> lock(d->mu);
        d->overlay = reinterpret_cast<uintptr_t>(callback);
        d->overlayMask = uint32_t(mask);
        // The caller's array lives only during the call.
        std::memset(d->refs, 0, sizeof d->refs);
        // Reads all 16 entries whatever the mask says, so a caller's array must be of full size.
        // Without an array every ref is null.
        if (refs) std::memcpy(d->refs, refs, sizeof d->refs);
    }
    // After a callback is cleared, the caller may free what it uses. Taking the drawing lock waits
    // for the tick that may still be inside the old callback. On the drawing thread itself the
    // lock is already held, so waiting there would deadlock.
    if (!callback && d->threadId != GetCurrentThreadId()) std::lock_guard<std::mutex> wait(d->drawing);
    return Done(name, args, BOOL(TRUE), "playback overlay");
}

// Reports a lost connection to the windows of type 2 playbacks at once, without waiting for their
// next tick. The message is posted directly from the calling thread and not queued through the
// engine. The threads keep running; only EndPlayback or a stop ends them.
void dremshell::PlaybacksLost(int32_t loginId) {
    auto engine = CurrentEngine();
    if (!engine) return;
    for (int32_t h : engine->Playbacks().Handles(loginId)) {
        auto v = engine->Playbacks().View(h, engine->Clock().NowMs());
        auto d = FindDrawer(h);
        if (!v || !d || v->devType != 2) continue;
        {
            std::lock_guard<std::mutex> lock(d->mu);
            if (d->ended || d->stop) continue;
            d->ended = true;
        }
        PostFailed(reinterpret_cast<HWND>(v->notify), h, "connection lost");
    }
}

void dremshell::EndPlayback(int32_t handle, bool loggedOut) {
    auto engine = CurrentEngine();
    if (!engine) return;
    // The drawing stops before the engine's record goes, so no overlay callback is still running
    // for a handle the engine has given up.
    StopDrawer(handle, loggedOut ? PlaybackEnd::LoggedOut : PlaybackEnd::ConnectionClosed);
    // False means the engine no longer had this playback, so its end is not logged a second time.
    if (!engine->Playbacks().Stop(handle)) return;
    if (loggedOut)
        g_log.Warn("playback " + std::to_string(handle) + " ended: its device logged out");
    else
        g_log.Add("playback " + std::to_string(handle) + " ended with its connection");
}

void dremshell::StopAllPlaybacks() {
    std::map<int32_t, std::shared_ptr<Drawer>> all;
    {
        std::lock_guard<std::mutex> lock(g_playbackMu);
        // StopDrawer locks g_playbackMu and erases from the map, so the loop must run over a copy
        // with the lock released. Joining under the lock would also block a callback that looks up
        // a playback, and the join would never return.
        all = g_drawers;
    }
    for (auto& [h, d] : all) StopDrawer(h);
}

// ---- record search ----------------------------------------------------------

LONG WINAPI DVR_FindFile_V40(LONG instance, LONG loginId, FindCondV40* cond) {
    PlaybackCall c{"DVR_FindFile_V40", Args(instance, loginId, static_cast<const void*>(cond))};
    // The device is not known yet, so the failure value has to follow the type of the instance.
    const LONG fail = TypeOf(instance) == 1 ? 0 : -1;
    if (!PlaybackDevice(c, instance, loginId)) return Fail(c.name, c.args, fail, LONG(NoLogin(c)), NoLoginWhy(c));
    if (!cond) return Fail(c.name, c.args, fail, DVR_ERR_PARAMETER, "no condition");
    std::string why;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(cond);
    if (c.type == 0) {
        const int32_t h = c.engine->Searches().OpenV40(*c.device, bytes, Setup(*c.engine), &why);
        if (h < 0) return Fail(c.name, c.args, LONG(-1), DVR_ERR_PARAMETER, why);
        return Done(c.name, c.args, LONG(h));
    }
    if (c.type == 1) {
        if (!cond->items) return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "no item buffer (offset 172)");
        if (!dremsim::ListSearch(*c.device, bytes, reinterpret_cast<uint8_t*>(cond->items), Setup(*c.engine), &why))
            return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, why);
        return Done(c.name, c.args, LONG(1), std::to_string(cond->itemCount) + " items");
    }
    return Fail(c.name, c.args, fail, DVR_ERR_NOT_SUPPORTED,
                "device type " + std::to_string(c.type) + " searches with DVR_FindFile");
}

LONG WINAPI DVR_FindNextFile_V30(LONG instance, LONG find, RecordFileEntry* entry) {
    const char* name = "DVR_FindNextFile_V30";
    const std::string args = Args(instance, find, static_cast<const void*>(entry));
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, LONG(-1), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (!entry) return Fail(name, args, LONG(-1), DVR_ERR_PARAMETER, "no entry");
    // Negative means that the handle is no open search. Other results are passed on unchanged, and
    // only kFindFound puts a file name in the log, taken from the entry just filled.
    const int32_t r = engine->Searches().NextV40(find, reinterpret_cast<uint8_t*>(entry));
    if (r < 0) return Fail(name, args, LONG(-1), DVR_ERR_PARAMETER, "not an open V40 search (closed or unknown)");
    return Done(name, args, LONG(r), r == dremsim::kFindFound ? dremsim::Quote(entry->fileName, 100) : std::string());
}

BOOL WINAPI DVR_FindClose_V30(LONG instance, LONG find) {
    const char* name = "DVR_FindClose_V30";
    const std::string args = Args(instance, find);
    auto engine = CurrentEngine();
    // Without an engine the second test is skipped, and the caller gets the same parameter error
    // as for an unknown handle.
    if (!engine || !engine->Searches().CloseV40(find))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open V40 search");
    return Done(name, args, BOOL(TRUE));
}

// The search call of device types 2 and 3. Here 0 is the failure value, so a handle is never 0,
// unlike in DVR_FindFile_V40, where a type 0 search may get 0.
LONG WINAPI DVR_FindFile(LONG instance, LONG loginId, DWORD mask, PackedDateTime* start, PackedDateTime* end,
                         LONG fileType) {
    PlaybackCall c{"DVR_FindFile", Args(instance, loginId, mask, static_cast<const void*>(start),
                                        static_cast<const void*>(end), fileType)};
    if (!PlaybackDevice(c, instance, loginId)) return Fail(c.name, c.args, LONG(0), LONG(NoLogin(c)), NoLoginWhy(c));
    if (c.type != 2 && c.type != 3)
        return Fail(c.name, c.args, LONG(0), DVR_ERR_NOT_SUPPORTED,
                    "device type " + std::to_string(c.type) + " searches with DVR_FindFile_V40");
    if (!start || !end) return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "no span");
    std::string why;
    const int32_t h =
        c.engine->Searches().OpenFindFile(*c.device, mask, reinterpret_cast<const uint8_t*>(start),
                                          reinterpret_cast<const uint8_t*>(end), fileType, Setup(*c.engine), &why);
    if (!h) return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, why);
    return Done(c.name, c.args, LONG(h));
}

BOOL WINAPI DVR_FindNextFile(LONG instance, LONG find, FindFileItem* item, LONG fileType) {
    const char* name = "DVR_FindNextFile";
    const std::string args = Args(instance, find, static_cast<const void*>(item), fileType);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (!item) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no item");
    const int r = engine->Searches().NextFindFile(find, reinterpret_cast<uint8_t*>(item), fileType);
    if (r < 0) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open FindFile search");
    // A result of 0 goes back as FALSE but is logged as a completed call, since it is not an
    // error. Only a negative result, for a handle that is not open, sets one.
    return Done(name, args, BOOL(r));
}

BOOL WINAPI DVR_FindFileClose(LONG instance, LONG find, LONG fileType) {
    const char* name = "DVR_FindFileClose";
    const std::string args = Args(instance, find, fileType);
    auto engine = CurrentEngine();
    if (!engine || !engine->Searches().CloseFindFile(find))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open FindFile search");
    return Done(name, args, BOOL(TRUE));
}

// ---- playback by time ---------------------------------------------------------

LONG WINAPI DVR_PlayBackByTime_V40(LONG instance, LONG loginId, PlaybackWindowList* windows, PlaybackCond* cond,
                                   LONG_PTR fifth, LONG sixth) {
    PlaybackCall c{"DVR_PlayBackByTime_V40", Args(instance, loginId, static_cast<const void*>(windows),
                                                  static_cast<const void*>(cond), (long long)fifth, sixth)};
    const int itype = TypeOf(instance);
    const LONG fail = itype == 1 || itype == 2 ? 0 : -1;
    if (!PlaybackDevice(c, instance, loginId)) return Fail(c.name, c.args, fail, LONG(NoLogin(c)), NoLoginWhy(c));
    // From here the failure value follows the device instead of the instance, because the device's
    // type is now known.
    const LONG refused = c.type == 1 || c.type == 2 ? 0 : -1;
    HWND notify = c.type >= 2 ? reinterpret_cast<HWND>(fifth) : nullptr;
    std::string why;
    dremsim::PlaybackStart req;
    req.devType = c.type;
    req.loginId = loginId;
    req.notify = reinterpret_cast<uintptr_t>(notify);
    bool ok = windows && cond;
    if (!ok) why = "no window list or condition";
    if (ok)
        ok = dremsim::ReadPlaybackCond(*c.device, reinterpret_cast<const uint8_t*>(cond), nullptr, &req.channelMask,
                                       &req.start, &req.stop, &why);
    if (ok && c.type == 1) {
        const char* file = reinterpret_cast<const char*>(fifth);
        if (!file)
            ok = false, why = "no file name (fifth argument)";
        else
            req.fileName.assign(vistrel::FieldText(file, 64));
    }
    // Only a warning: the playback still starts, and its messages then fail to post, each with a
    // log line of its own.
    if (ok && c.type >= 2 && !IsWindow(notify)) g_log.Warn(std::string(c.name) + ": the notify window is not a window");
    if (ok && c.engine->CurrentFaults().playback) ok = false, why = "playback starts fail (fault)";
    int32_t handle = 0;
    if (ok) {
        // The order of the windows is kept, and empty entries are passed on too, since the engine
        // pairs windows with channels.
        for (HWND w : windows->windows) req.windows.push_back(reinterpret_cast<uintptr_t>(w));
        auto files = dremsim::FilesOf(c.device->type, c.device->channels, c.device->recordings, c.device->recordDays,
                                      c.engine->Clock().Today(), req.start, req.stop);
        handle = c.engine->Playbacks().Start(req, files, c.engine->Clock().NowMs(), &why);
        // The drawer is in the map before the type 2 answer is queued, so a program that reacts to
        // the message at once, for example by registering an overlay, finds its playback.
        if (handle) StartDrawer(c.engine, handle);
    }
    // The channels of the condition (from 0), for the log.
    std::string channels;
    // A mask of 0x5 is logged as "channels 0,2". A refused start lists nothing, as its mask may
    // not have been read.
    if (ok)
        for (int ch = 0; ch < 32; ++ch)
            if (req.channelMask >> ch & 1) channels += (channels.empty() ? "channels " : ",") + std::to_string(ch);
    if (c.type == 2) {
        // The outcome goes out as a message, in order with the other answers.
        if (!handle) g_log.Warn(std::string(c.name) + ": start refused: " + why);
        c.engine->Answer(
            [notify, handle] { PostLogged(notify, WM_PLAYBACK_STARTED, "WM_PLAYBACK_STARTED", handle, ""); });
        return Done(c.name, c.args, LONG(1), (channels.empty() ? "" : channels + "; ") + "answer posted");
    }
    if (!handle) return Fail(c.name, c.args, refused, DVR_ERR_PARAMETER, why);
    return Done(c.name, c.args, LONG(handle), channels);
}

BOOL WINAPI DVR_SetRemotePlayChannel(LONG instance, LONG handle, DWORD mask) {
    PlaybackCall c{"DVR_SetRemotePlayChannel", Args(instance, handle, mask)};
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running playback");
    // The warning does not stop the call: the channel mask is replaced for every device type. The
    // drawing thread picks up the new targets at its next tick.
    if (v->devType != 1) g_log.Warn(std::string(c.name) + ": playback of device type " + std::to_string(v->devType));
    c.engine->Playbacks().SetChannels(handle, mask);
    return Done(c.name, c.args, BOOL(TRUE));
}

// For the type 2 seek, value is a pointer to a time record. For every other code it is logged but
// not used, so it may hold anything.
LONG WINAPI DVR_PlayBackControl(LONG instance, LONG handle, LONG code, LONG_PTR value) {
    PlaybackCall c{"DVR_PlayBackControl", Args(instance, handle, code, (long long)value)};
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "not a running playback");
    std::string why;
    // One clock reading serves both the action and the view taken after it, so the logged state
    // belongs to the same instant.
    const int64_t now = c.engine->Clock().NowMs();
    if (v->devType == 2 && code == DVR_PB2_SEEK) {
        const auto* at = reinterpret_cast<const PackedDateTime*>(value);
        auto device = c.engine->DeviceOf(v->loginId);
        if (!at || !device) return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "no time to seek to");
        dremsim::CivilTime t{at->year, at->month, at->day, at->hour, at->minute, at->second};
        // Checked before the conversion to seconds, so that a record with fields out of range is
        // refused and does not become a jump to some other time.
        if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
            t.second > 59)
            return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "not a real time to seek to");
        // The program gives wire time, while positions are kept in the device's own time.
        // DVR_GetPlayBackOsdTime converts the other way.
        const int64_t target = dremsim::WireToDevice(*device, dremsim::ToCivilSeconds(t), nullptr);
        c.engine->Playbacks().Seek(handle, target, now, &why);
        return Done(c.name, c.args, LONG(1), "seek to " + PlaybackTimeText(target));
    }
    if (!c.engine->Playbacks().Control(handle, code, now, &why))
        return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, why);
    auto after = c.engine->Playbacks().View(handle, now);
    return Done(c.name, c.args, LONG(1), after ? dremsim::PlayStateName(after->state) : "");
}

BOOL WINAPI DVR_StopPlayBack(LONG instance, LONG handle, HWND notify) {
    PlaybackCall c{"DVR_StopPlayBack", Args(instance, handle, static_cast<const void*>(notify))};
    // The view is taken before anything stops, because the type of the playback and the window
    // from its start are needed below, when the engine no longer has them.
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running playback");
    StopDrawer(handle);
    c.engine->Playbacks().Stop(handle);
    if (v->devType == 2) {
        // The window given with the stop takes precedence; if it is null or already destroyed, the
        // one from the start gets the answer. The answer is sent whether or not an end was posted
        // before.
        HWND target = IsWindow(notify) ? notify : reinterpret_cast<HWND>(v->notify);
        PostEnd(c.engine, target, handle, "stopped", true);
    }
    return Done(c.name, c.args, BOOL(TRUE));
}

LONG WINAPI DVR_GetPlayBackPlayerIndex(LONG instance, LONG handle) {
    PlaybackCall c{"DVR_GetPlayBackPlayerIndex", Args(instance, handle)};
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, LONG(-1), DVR_ERR_PARAMETER, "not a running playback");
    // For type 0 the index returned here can stand in for the handle in the picture size and
    // region calls, which search by it as well.
    if (v->devType != 0)
        return Fail(c.name, c.args, LONG(-1), DVR_ERR_NOT_SUPPORTED, "player indexes are of device type 0");
    return Done(c.name, c.args, LONG(v->playerIndex));
}

BOOL WINAPI DVR_SetDecCallBack(LONG instance, LONG playerIndex, DVR_DecodeCallback callback) {
    PlaybackCall c{"DVR_SetDecCallBack", Args(instance, playerIndex, static_cast<const void*>(callback))};
    c.engine = CurrentEngine();
    // There is no table of player indexes, so every playback is asked for its own. The callback is
    // not stored, and without an engine the search falls through to the same failure as an unknown
    // index.
    if (c.engine)
        for (int32_t h : c.engine->Playbacks().Handles()) {
            auto v = c.engine->Playbacks().View(h, c.engine->Clock().NowMs());
            if (v && v->devType == 0 && v->playerIndex == playerIndex)
                return Done(c.name, c.args, BOOL(TRUE), callback ? "decode callbacks not simulated" : "");
        }
    return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "not the player index of a playback");
}

// Checks the handle and no more: the drawing thread repaints the windows at every tick in any
// case.
BOOL WINAPI DVR_RefreshPlay(LONG instance, LONG handle) {
    PlaybackCall c{"DVR_RefreshPlay", Args(instance, handle)};
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running playback");
    return Done(c.name, c.args, BOOL(TRUE));
}

// The record behind time has a layout that depends on the device type, hence the void pointer. The
// caller must supply the record that belongs to the type of this playback.
BOOL WINAPI DVR_GetPlayBackOsdTime(LONG instance, LONG handle, void* time) {
    PlaybackCall c{"DVR_GetPlayBackOsdTime", Args(instance, handle, static_cast<const void*>(time))};
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running playback");
    if (!time) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "no time record");
    auto device = c.engine->DeviceOf(v->loginId);
    int64_t wire = v->positionMs / 1000;
    // If the device can no longer be found, the device's own time is written without conversion.
    if (device) wire = dremsim::DeviceToWire(*device, wire, nullptr);
    dremsim::WriteOsdTime(v->devType, wire, static_cast<uint8_t*>(time));
    return Done(c.name, c.args, BOOL(TRUE), PlaybackTimeText(wire));
}

BOOL WINAPI DVR_PlayIsEnd(LONG instance, LONG handle) {
    PlaybackCall c{"DVR_PlayIsEnd", Args(instance, handle)};
    auto v = PlaybackOf(c, handle);
    if (!v) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running playback");
    // FALSE stands both for a playback still running and for an unknown handle; only the second
    // sets an error.
    return Done(c.name, c.args, BOOL(v->ended));
}

std::vector<std::pair<std::string, int64_t>> dremshell::PlaybackStats(int32_t handle) {
    auto d = FindDrawer(handle);
    if (!d) return {};
    return {{"frames_drawn", d->frames.load()},
            {"callbacks_called", d->callbacks.load()},
            {"sound_on", d->soundOn.load()},
            {"sound_volume", d->volume.load()}};
}

namespace {
// A playback by its handle or, for type 0, its player index.
std::shared_ptr<Drawer> PlaybackOf(int32_t player) {
    if (auto d = FindDrawer(player)) return d;
    std::vector<std::shared_ptr<Drawer>> all;
    {
        std::lock_guard<std::mutex> lock(g_playbackMu);
        for (auto& [h, d] : g_drawers) all.push_back(d);
    }
    for (auto& d : all) {
        auto v = d->engine->Playbacks().View(d->handle, d->engine->Clock().NowMs());
        if (v && v->devType == 0 && v->playerIndex == player) return d;
    }
    return nullptr;
}
}  // namespace

// Tries the channel's own last picture, then that of the lowest channel drawn so far, then falls
// back to 704 x 576. A player that is not found leaves width and height untouched.
bool dremshell::PlaybackPictureSize(int32_t player, int channel, int32_t* width, int32_t* height) {
    auto d = PlaybackOf(player);
    if (!d) return false;
    std::lock_guard<std::mutex> lock(d->mu);
    auto it = d->shown.find(channel);
    if (it == d->shown.end() && !d->shown.empty()) it = d->shown.begin();
    *width = it == d->shown.end() ? 704 : it->second.width;
    *height = it == d->shown.end() ? 576 : it->second.height;
    return true;
}

bool dremshell::SetPlaybackRegion(int32_t player, int channel, const RECT* region, std::string* shown) {
    auto d = PlaybackOf(player);
    if (!d) return false;
    int32_t w = 0, h = 0;
    // Called before d->mu is taken, because it locks the same mutex and std::mutex cannot be
    // locked twice by one thread.
    PlaybackPictureSize(player, channel, &w, &h);
    std::lock_guard<std::mutex> lock(d->mu);
    // A missing, empty or inverted rectangle, or one that covers the picture, removes the crop. On
    // a 704 x 576 picture (0, 0, 704, 576) means whole, while (0, 0, 352, 288) is stored and shows
    // the top left quarter.
    const bool whole = !region || region->right <= region->left || region->bottom <= region->top ||
                       (region->left <= 0 && region->top <= 0 && region->right >= w && region->bottom >= h);
    if (whole)
        d->regions.erase(channel);
    else
        d->regions[channel] = *region;
    *shown = whole ? "whole picture" : "region";
    return true;
}

bool dremshell::SetPlaybackSound(int32_t handle, int on, int volume) {
    auto d = FindDrawer(handle);
    if (!d) return false;
    // A negative value leaves the setting as it is, so on and volume can be changed one at a time.
    if (on >= 0) d->soundOn = on;
    if (volume >= 0) d->volume = volume;
    return true;
}

BOOL WINAPI DVR_PlayBackCaptureFile(LONG instance, LONG playback, LONG channel, const char* path) {
    const char* name = "DVR_PlayBackCaptureFile";
    std::string args = Args(instance, playback, channel, path);
    // Local files are tested first, because their keys are looked up together with the family of
    // the instance and they have no Drawer.
    if (IsLocalPlay(instance, playback)) return CaptureLocalFile(instance, playback, channel, path, args);
    auto d = FindDrawer(playback);
    if (!d) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a playback");
    auto v = d->engine->Playbacks().View(playback, d->engine->Clock().NowMs());
    if (!v) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a playback");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    // Type 1 counts channels from 1, type 2 from 0; types 0 and 3 take 0 for their one channel.
    int ch = -1;
    if (v->devType == 1 || v->devType == 2) {
        ch = v->devType == 1 ? int(channel) - 1 : int(channel);
        // Channel argument 3 means channel 2 for type 1 and channel 3 for type 2. If the argument
        // fits only when counted the other way, the log says so, but the call still fails: the
        // number is never corrected silently.
        const bool shown = ch >= 0 && ch < 32 && (v->channelMask >> ch & 1);
        const int other = v->devType == 1 ? int(channel) : int(channel) - 1;
        if (!shown && other >= 0 && other < 32 && (v->channelMask >> other & 1))
            g_log.Warn(std::string(name) + ": channel argument " + std::to_string(channel) +
                       " in the wrong base for type " + std::to_string(v->devType));
        if (!shown) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no such channel in this playback");
    } else {
        if (channel != 0)
            g_log.Warn(std::string(name) + ": channel argument " + std::to_string(channel) + " for type " +
                       std::to_string(v->devType) + " (0 expected)");
        // Takes the lowest channel in the mask. With an empty mask ch stays -1, no picture is
        // found under it, and the call fails as if nothing had been drawn.
        for (int c = 0; c < 32 && ch < 0; ++c)
            if (v->channelMask >> c & 1) ch = c;
    }
    std::vector<uint8_t> bmp;
    // With this fault set the call still succeeds, so a program meets a file that begins like a
    // bitmap but is no picture.
    if (d->engine->CurrentFaults().picture) {
        bmp.assign(1024, 0);  // a picture too short to be one
        bmp[0] = 'B';
        bmp[1] = 'M';
    } else {
        std::lock_guard<std::mutex> lock(d->mu);
        auto it = d->shown.find(ch);
        if (it == d->shown.end()) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no picture drawn yet");
        // The bitmap is built from the bare decoded picture, so it has no captions, no overlay and
        // no crop. The lock ends with this block, before the slow write to disk.
        bmp = dremsim::BmpFile(it->second);
    }
    WindowsFileSystem fs;
    if (!dremsim::WritePictureFile(fs, Utf8(wide), bmp))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot write " + ShownPath(wide));
    return Done(name, args, BOOL(TRUE), ShownPath(wide));
}

namespace {
// The playback's channel of a clip call (from 0), with a warning for one
// counted from 1; -1 when it shows no such channel.
int ClipChannel(const char* name, const dremsim::PlaybackView& v, LONG channel) {
    if (channel >= 0 && channel < 32 && (v.channelMask >> channel & 1)) return int(channel);
    if (channel >= 1 && channel <= 32 && (v.channelMask >> (channel - 1) & 1))
        g_log.Warn(std::string(name) + ": channel argument " + std::to_string(channel) +
                   " in the wrong base for type " + std::to_string(v.devType) + " (channels from 0)");
    return -1;
}
}  // namespace

LONG dremshell::StartPlaybackClip(LONG instance, LONG handle, const char* path, LONG channel, const std::string& args) {
    const char* name = "DVR_SaveRealData";
    auto d = FindDrawer(handle);
    auto v = d ? d->engine->Playbacks().View(handle, d->engine->Clock().NowMs()) : std::nullopt;
    if (!v) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not a playback");
    if (TypeOf(instance) != v->devType)
        g_log.Warn(std::string(name) + ": instance " + std::to_string(instance) + " for a playback of device type " +
                   std::to_string(v->devType));
    const int ch = ClipChannel(name, *v, channel);
    if (ch < 0) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "no such channel in this playback");
    std::wstring wide;
    if (!PathOf(path, wide))
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "path missing, empty or not terminated");
    // Decided after the arguments are checked but before any file is created, so a failure asked
    // for leaves nothing on disk.
    if (d->engine->CurrentFaults().save) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return 0;
    }
    dremsim::AviFormat format;
    format.frameRate = d->engine->FrameRate() > 0 ? d->engine->FrameRate() : 25;
    format.family = dremsim::FamilyRecord(v->devType, {ch});
    {
        std::lock_guard<std::mutex> lock(d->mu);
        auto it = d->shown.find(ch);
        auto device = d->engine->DeviceOf(v->loginId);
        const bool sub = device && device->playbackSub;
        // The size is fixed when the file is opened, and the drawing thread may not have decoded
        // anything by then. Without a picture it is assumed from the stream: 352 x 288 for the sub
        // stream, 704 x 576 otherwise.
        format.width = it != d->shown.end() ? it->second.width : sub ? 352 : 704;
        format.height = it != d->shown.end() ? it->second.height : sub ? 288 : 576;
    }
    const std::string utf8 = Utf8(wide);
    switch (Recordings().BeginAvi({handle, ch}, utf8, format)) {
    case dremsim::Recorder::Start::Started: break;
    case dremsim::Recorder::Start::AlreadyRecording:
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "this channel of the playback already records");
    case dremsim::Recorder::Start::CannotCreate:
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "cannot create " + Quoted(utf8));
    }
    {
        std::lock_guard<std::mutex> lock(d->mu);
        // Set only once the recorder is open, because from this moment the drawing thread hands it
        // every unit it decodes for the channel.
        d->clips.insert(ch);
    }
    return Done(name, args, LONG(1), ShownPath(wide));
}

BOOL dremshell::StopPlaybackClip(LONG instance, LONG handle, LONG channel, const std::string& args) {
    (void)instance;
    const char* name = "DVR_StopSaveRealData";
    auto d = FindDrawer(handle);
    auto v = d ? d->engine->Playbacks().View(handle, d->engine->Clock().NowMs()) : std::nullopt;
    if (!v) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a playback");
    if (d->engine->CurrentFaults().stopSave) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return FALSE;
    }
    const int ch = ClipChannel(name, *v, channel);
    {
        std::lock_guard<std::mutex> lock(d->mu);
        // Clearing the mark first makes the next decode run without a sink before the file is
        // closed below. For a refused channel, -1, there is nothing to erase.
        d->clips.erase(ch);
    }
    auto r = ch < 0 ? std::nullopt : Recordings().Stop({handle, ch});  // closed before the answer
    if (!r) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "this channel of the playback does not record");
    // The clip has ended either way: a caller told FALSE would take it for still running.
    WarnIfLost(name, *r);
    return Done(name, args, BOOL(TRUE),
                Quoted(r->path) + " " + std::to_string(r->size) + " bytes " + std::to_string(r->frames) + " frames");
}

// Bits of the frames the position passed in its last second.
ULONGLONG WINAPI DVR_GetpPlaybackBitRate(LONG instance, LONG playback, LONG channel) {
    const char* name = "DVR_GetpPlaybackBitRate";
    std::string args = Args(instance, playback, channel);
    auto d = FindDrawer(playback);
    auto v = d ? d->engine->Playbacks().View(playback, d->engine->Clock().NowMs()) : std::nullopt;
    if (!v) return Fail(name, args, ULONGLONG(0), DVR_ERR_PARAMETER, "not a playback");
    if (channel < 0 || channel >= 32 || !(v->channelMask >> channel & 1)) {
        if (channel >= 1 && channel <= 32 && (v->channelMask >> (channel - 1) & 1))
            g_log.Warn(std::string(name) + ": channel argument " + std::to_string(channel) + " in the wrong base");
        return Fail(name, args, ULONGLONG(0), DVR_ERR_PARAMETER, "no such channel in this playback");
    }
    std::vector<uint32_t> sizes;
    {
        std::lock_guard<std::mutex> lock(d->mu);
        auto it = d->unitSizes.find(channel);
        // Copied so that the sum runs without the lock. The sizes are missing until the drawing
        // thread has opened the channel's clip.
        if (it != d->unitSizes.end()) sizes = it->second;
    }
    if (sizes.empty()) return Done(name, args, ULONGLONG(0), "no frames yet");
    const int64_t n = int64_t(sizes.size());
    const int64_t last = d->engine->Playbacks().FrameAt(v->positionMs, n);
    const int rate = d->engine->FrameRate() > 0 ? d->engine->FrameRate() : 25;
    ULONGLONG bits = 0;
    // Counts back one second of frames and wraps at the start of the clip, as the remainder of a
    // negative number is negative in C++. With 100 frames and the position at frame 2, i = 3 gives
    // -1, then 99, the last frame. A clip shorter than a second is counted more than once. At 25
    // frames of 5000 bytes the result is 1000000 bits.
    for (int i = 0; i < rate; ++i) bits += ULONGLONG(sizes[size_t(((last - i) % n + n) % n)]) * 8;
    return Done(name, args, bits);
}
