// Live players: starts and their answers, windows and draw callbacks, the
// picture and stream calls, and the pictures and recordings taken of them.
#define DREMLIB_BUILD
#include <cstring>
#include <string>
#include <vector>

#include "dremsim/media.h"
#include "dremsim/picture.h"
#include "local_shell.h"
#include "playback_shell.h"
#include "render.h"
#include "shell.h"

using namespace dremshell;

namespace {

// Only logs a mismatch between instance and player; the calling function carries on with the
// player's own type.
void WarnType(const char* name, LONG instance, const dremsim::Player& p) {
    if (TypeOf(instance) != p.devType)
        g_log.Warn(std::string(name) + ": instance " + std::to_string(instance) + " for a player of device type " +
                   std::to_string(p.devType));
}

// Sends the answer of a play request: a player handle, or -1 for failure, in WPARAM. A failed post
// is logged and not tried again.
void Post(HWND notify, LONG result) {
    if (!PostMessageW(notify, WM_REALPLAY_RESULT, WPARAM(result), 0))
        g_log.Warn("realplay answer " + std::to_string(result) + ": PostMessage to " + Hex(notify) + " failed");
}

// Writes the whole picture to the path rather than just testing it; false means the write failed.
bool Writable(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    WindowsFileSystem fs;
    return dremsim::WritePictureFile(fs, Utf8(path), bytes);
}

}  // namespace

// Answers in two steps. A return of 1 means only that the request was taken; the player handle or
// -1 follows as WM_REALPLAY_RESULT, posted from the callback given to RequestPlay. When the call
// itself returns -1, no request was made and no message follows.
LONG WINAPI DVR_RealPlay(LONG instance, LONG loginId, LONG channel, HWND videoWnd, HWND notifyWnd, DWORD stream,
                         LONG mode, LONG last) {
    const char* name = "DVR_RealPlay";
    std::string args = Args(instance, loginId, channel, videoWnd, notifyWnd, stream, mode, last);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, LONG(-1), DVR_ERR_NOT_INIT, "DVR_Init not called");
    const int type = TypeOf(instance);
    if (type < 0) return Fail(name, args, LONG(-1), DVR_ERR_PARAMETER, "unknown instance");
    // Bad windows are only warned about here. The notify window is tested again once the answer is
    // ready, and that test does stop the player.
    if (!IsWindow(notifyWnd)) g_log.Warn("DVR_RealPlay: the notify window is not a window");
    if (videoWnd && !IsWindow(videoWnd)) g_log.Warn("DVR_RealPlay: the video window is not a window");
    // Type 2 takes the video window's slot there: 0 live windows, 1 map pop-ups, 2 setup pages.
    const bool slotted = type == 2 && mode >= 0 && mode <= 2;
    // A nonzero value that is no slot is logged and otherwise ignored: type 2 with 5 warns and
    // plays in slot 0, type 0 with 1 warns as well.
    if (mode != 0 && !slotted)
        g_log.Warn("DVR_RealPlay: seventh argument " + std::to_string(mode) +
                   (type == 2 ? " (expected a window slot 0-2)" : " (expected 0)"));
    if (type != 2 && last != 0) g_log.Warn("DVR_RealPlay: last argument " + std::to_string(last) + " (expected 0)");
    if ((type == 0 || type == 3) && stream != 0 && stream != 0x80000000u)
        g_log.Warn("DVR_RealPlay: stream argument " + std::to_string(stream) + " (expected 0 or 0x80000000)");
    dremsim::PlayRequest req;
    req.devType = type;
    req.loginId = loginId;
    req.channel = channel;
    req.stream = stream;
    req.videoWindow = reinterpret_cast<uintptr_t>(videoWnd);
    req.slot = slotted ? int(mode) : 0;
    req.notifyWindow = reinterpret_cast<uintptr_t>(notifyWnd);
    // Logged before the request, so the call stands in the log ahead of whatever its answer adds.
    LogCall(name, args, "1");
    // A waiting request must not keep the engine alive. If the engine is gone when the answer
    // comes, the callback returns without posting anything.
    std::weak_ptr<dremsim::Engine> weak = engine;
    engine->RequestPlay(req, [weak, req, notifyWnd](int32_t handle, const std::string& why) {
        auto engine = weak.lock();
        if (!engine) return;
        if (handle < 0) {
            g_log.Warn("DVR_RealPlay answer -1: " + why);
            Post(notifyWnd, -1);
            return;
        }
        const bool sub = dremsim::SubStreamOf(req.devType, req.stream);
        std::string problem;
        auto decoder = ClipDecoder::Open(ClipPath(req.channel, sub), problem);
        if (!decoder) {
            // The engine already holds a player under this handle. The caller will be told -1 and
            // could never stop it, so it is stopped here.
            engine->StopPlayer(handle);
            g_log.Warn("DVR_RealPlay answer -1: no live video: " + problem + " (" + Utf8(ClipPath(req.channel, sub)) +
                       ")");
            Post(notifyWnd, -1);
            return;
        }
        // The window may have been destroyed while the request was waiting. Without it nobody
        // would learn the handle, and the player would run on unowned.
        if (!IsWindow(notifyWnd)) {
            engine->StopPlayer(handle);
            g_log.Warn("DVR_RealPlay answer " + std::to_string(handle) +
                       ": the notify window is gone; the player is stopped");
            return;
        }
        // The device can be missing by now; the renderer is then given 0 x 0 as its sub-stream
        // size.
        auto device = engine->DeviceOf(req.loginId);
        // The renderer starts before the handle is posted, so a caller that reacts to the message
        // at once finds it in place.
        StartRenderer(engine, handle, std::move(decoder), sub, device ? device->subWidth : 0,
                      device ? device->subHeight : 0);
        g_log.Add("realplay answer " + std::to_string(handle) + " to " + Hex(notifyWnd));
        Post(notifyWnd, handle);
    });
    // This path does not end in Done, so it clears the last error itself.
    g_lastError = DVR_ERR_NONE;
    return 1;
}

// Takes down the renderer, then the engine's player, then any recordings still open on it. Type
// and login mismatches are logged but do not prevent the stop.
BOOL WINAPI DVR_StopRealPlay(LONG instance, LONG player, LONG loginId) {
    const char* name = "DVR_StopRealPlay";
    std::string args = Args(instance, player, loginId);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto p = engine->PlayerOf(player);
    if (!p) {
        StopRenderer(player);  // one that ended by itself
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player");
    }
    // The requested fault returns before anything is taken down, so the player, its renderer and
    // its recordings stay as they were.
    if (engine->CurrentFaults().stop) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return FALSE;
    }
    WarnType(name, instance, *p);
    // A login id of 0 skips the comparison.
    if (loginId != 0 && loginId != p->loginId)
        g_log.Warn("DVR_StopRealPlay: login id " + std::to_string(loginId) + " for a player of login id " +
                   std::to_string(p->loginId));
    // The renderer was started with this engine and handle, so it ends before the player it works
    // for is removed.
    StopRenderer(player);
    engine->StopPlayer(player);
    // A player can hold two recordings, the window's and the alarm's; the loop reports each one
    // closed here and whether data was lost.
    for (auto& [key, r] : Recordings().StopPlayer(player)) {
        g_log.Warn("DVR_StopRealPlay: the player still recorded " + Quoted(r.path) + "; closed");
        WarnIfLost(name, r);
    }
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_PlayRealStream(LONG instance, LONG player) {
    const char* name = "DVR_PlayRealStream";
    std::string args = Args(instance, player);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    // The edit fails both for an unknown handle and for another device type, which is why the two
    // share one message.
    bool ok = engine->EditPlayer(player, [](dremsim::PlayerTable&, dremsim::Player& p) {
        if (p.devType != 1) return false;
        p.playing = true;
        return true;
    });
    if (!ok) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player of device type 1");
    return Done(name, args, BOOL(TRUE));
}

// Adds a window to a running player or takes one away, so that several windows can show one type 2
// player.
BOOL WINAPI DVR_InsertPlayWnd(LONG instance, LONG player, HWND videoWnd, LONG add, LONG slot) {
    const char* name = "DVR_InsertPlayWnd";
    std::string args = Args(instance, player, videoWnd, add, slot);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto p = engine->PlayerOf(player);
    if (!p) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player");
    if (p->devType != 2)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "only device type 2 shares players");
    // Only adding needs a living window. On removal the handle may belong to a window already
    // destroyed, and must still be accepted to clear its entry.
    if (add && !IsWindow(videoWnd)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a window");
    const uintptr_t w = reinterpret_cast<uintptr_t>(videoWnd);
    // The player table does the matching: it refuses a window that does not fit the player and
    // slot, and then nothing further happens.
    bool ok = engine->EditPlayer(
        player, [&](dremsim::PlayerTable& t, dremsim::Player&) { return t.SetWindow(player, w, add != 0, slot); });
    if (!ok)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "that window does not show the player in that slot");
    // Runs after the table edit, so the renderer is quiesced when the window is already out of the
    // table.
    if (!add) QuiesceRenderer(player);
    return Done(name, args, BOOL(TRUE));
}

LONG WINAPI DVR_GetPlayWndCount(LONG instance, LONG player) {
    const char* name = "DVR_GetPlayWndCount";
    std::string args = Args(instance, player);
    auto engine = CurrentEngine();
    // A missing engine is treated like an unknown player, so this call reports a parameter error
    // where others report DVR_ERR_NOT_INIT.
    auto p = engine ? engine->PlayerOf(player) : std::nullopt;
    if (!p) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not a running player");
    return Done(name, args, LONG(p->windows.size()));
}

// Routes by kind of handle: playback first, then local play, then live players. The mask reaches
// only the playback branch, and the reserved argument is merely logged.
BOOL WINAPI DVR_RigisterDrawFun(LONG instance, LONG player, DVR_DrawCallback callback, LONG mask, LONG reserved,
                                void* user, LONG slot) {
    const char* name = "DVR_RigisterDrawFun";
    std::string args = Args(instance, player, static_cast<const void*>(callback), mask, reserved, user, slot);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (IsPlayback(player)) return RegisterPlaybackDraw(instance, player, callback, mask, user, slot, args);
    if (IsLocalPlay(instance, player)) return RegisterLocalDraw(instance, player, callback, user, slot, args);
    auto p = engine->PlayerOf(player);
    if (!p) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player");
    WarnType(name, instance, *p);
    std::string why;
    // The table decides whether this slot may have a callback and fills in the reason if not.
    // Function and user pointer are stored as plain integers.
    bool ok = engine->EditPlayer(player, [&](dremsim::PlayerTable& t, dremsim::Player&) {
        return t.Register(player, slot, reinterpret_cast<uintptr_t>(callback), reinterpret_cast<uintptr_t>(user), why);
    });
    if (!ok) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    // A null callback takes the registration away. The renderer is quiesced after the table
    // changed, since the caller may free its user data once this returns.
    if (!callback) QuiesceRenderer(player);
    dremsim::DrawForm form;
    // Looked up only to name the draw form in the log; the registration has already succeeded.
    dremsim::DrawFormFor(p->devType, slot, form, why);
    return Done(name, args, BOOL(TRUE), std::string("form ") + dremsim::FormName(form));
}

// Gives the index of a type 0 player. DVR_GetPictureSize and DVR_SetDisplayRegion accept such an
// index in place of the handle.
LONG WINAPI DVR_GetRealPlayerIndex(LONG instance, LONG player) {
    const char* name = "DVR_GetRealPlayerIndex";
    std::string args = Args(instance, player);
    auto engine = CurrentEngine();
    auto p = engine ? engine->PlayerOf(player) : std::nullopt;
    if (!p) return Fail(name, args, LONG(-1), DVR_ERR_PARAMETER, "not a running player");
    if (p->devType != 0)
        return Fail(name, args, LONG(-1), DVR_ERR_NOT_SUPPORTED, "player indexes are of device type 0");
    return Done(name, args, LONG(p->index));
}

// Works on a login and channel instead of one player handle, so it can switch several players at
// once, or none.
BOOL WINAPI DVR_ChangeCodeStream(LONG instance, LONG loginId, LONG channel, LONG mainStream) {
    const char* name = "DVR_ChangeCodeStream";
    std::string args = Args(instance, loginId, channel, mainStream);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto device = engine->OnlineDeviceOf(loginId);
    if (!device) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "login id not logged in");
    // Channels count from 0: a device with 4 channels takes 0 to 3 and refuses 4.
    if (channel < 0 || channel >= device->channels)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER,
                    "channel out of 0.." + std::to_string(device->channels - 1) + " (counted from 0)");
    // An unexpected value is logged but not refused. Anything other than 0 means main, so 2 warns
    // and then selects the main stream.
    if (mainStream != 0 && mainStream != 1)
        g_log.Warn("DVR_ChangeCodeStream: stream " + std::to_string(mainStream) + " (expected 1 main or 0 sub)");
    // The count of affected players is only logged; a count of 0 is still a success.
    int n = engine->ChangeStream(loginId, channel, mainStream != 0);
    return Done(name, args, BOOL(TRUE),
                std::to_string(n) + " players on the " + (mainStream ? "main" : "sub") + " stream");
}

ULONGLONG WINAPI DVR_GetLiveBitRate(LONG instance, LONG player) {
    const char* name = "DVR_GetLiveBitRate";
    std::string args = Args(instance, player);
    auto engine = CurrentEngine();
    // The failure value 0 is also a possible rate, so a caller has to look at the last error to
    // tell them apart.
    if (!engine || !engine->PlayerOf(player))
        return Fail(name, args, ULONGLONG(0), DVR_ERR_PARAMETER, "not a running player");
    return Done(name, args, ULONGLONG(LiveBitRate(player)));
}

// Looks for a live player by handle or index first, then a local play, then a playback, and
// reports the size of the first that matches.
BOOL WINAPI DVR_GetPictureSize(LONG instance, LONG player, LONG channel, LONG* width, LONG* height, LONG mode) {
    const char* name = "DVR_GetPictureSize";
    std::string args = Args(instance, player, channel, width, height, mode);
    auto engine = CurrentEngine();
    auto p = engine ? engine->PlayerByHandleOrIndex(player) : std::nullopt;
    // Tested before any lookup result is used, because each branch below writes through both
    // pointers.
    if (!width || !height) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no place for the size");
    // The fallbacks run only when no live player matches, so a number known to both means the live
    // player.
    if (!p && engine) {
        // LONG is a long and int32_t an int on Windows. They have equal size but are different
        // types, so the helpers need their own variables.
        int32_t w = 0, h = 0;
        if (LocalPictureSize(instance, player, channel, &w, &h)) {
            *width = w;
            *height = h;
            return Done(name, args, BOOL(TRUE), std::to_string(w) + " x " + std::to_string(h) + " (local)");
        }
        if (PlaybackPictureSize(player, channel, &w, &h)) {
            *width = w;
            *height = h;
            return Done(name, args, BOOL(TRUE), std::to_string(w) + " x " + std::to_string(h) + " (playback)");
        }
    }
    if (!p) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player or player index");
    // Uses the handle from the found player, since the argument may have been an index.
    auto size = CurrentPictureSize(p->handle);
    // Stands in until a picture size is known: 352 x 288 for the sub stream, 704 x 576 for the
    // main one.
    LONG w = p->sub ? 352 : 704, h = p->sub ? 288 : 576;
    if (size) w = size->first, h = size->second;
    *width = w;
    *height = h;
    return Done(name, args, BOOL(TRUE), std::to_string(w) + " x " + std::to_string(h));
}

// Chooses which part of the picture a player shows. The arguments for window, show and mode are
// logged but do not affect the result.
BOOL WINAPI DVR_SetDisplayRegion(LONG instance, LONG player, LONG channel, LONG reserved, RECT* region, HWND videoWnd,
                                 LONG show, LONG mode) {
    const char* name = "DVR_SetDisplayRegion";
    std::string args =
        Args(instance, player, channel, reserved, static_cast<const void*>(region), videoWnd, show, mode);
    auto engine = CurrentEngine();
    auto p = engine ? engine->PlayerByHandleOrIndex(player) : std::nullopt;
    if (!p && engine) {
        // The rectangle is added to the logged arguments here for local and playback handles, and
        // further down for live ones. A call never passes through both with a region, because
        // without a live player it returns in between.
        if (region)
            args += " {" + std::to_string(region->left) + "," + std::to_string(region->top) + "," +
                    std::to_string(region->right) + "," + std::to_string(region->bottom) + "}";
        std::string shown;
        // Local play is tried before playback, in the same order as in DVR_GetPictureSize. Each
        // takes a null region as well.
        if (SetLocalRegion(instance, player, channel, region, &shown))
            return Done(name, args, BOOL(TRUE), shown + " (local)");
        if (SetPlaybackRegion(player, channel, region, &shown))
            return Done(name, args, BOOL(TRUE), shown + " (playback)");
    }
    if (!p) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player or player index");
    auto size = CurrentPictureSize(p->handle);
    // The size is needed to recognise a rectangle that covers everything; before the first picture
    // the stream's usual size serves.
    const LONG w = size ? size->first : p->sub ? 352 : 704, h = size ? size->second : p->sub ? 288 : 576;
    // Stays a whole-picture region unless a usable part is given, so a null pointer undoes an
    // earlier region.
    dremsim::Region r;
    std::string shown = "whole picture";
    if (region) {
        args += " {" + std::to_string(region->left) + "," + std::to_string(region->top) + "," +
                std::to_string(region->right) + "," + std::to_string(region->bottom) + "}";
        // Both empty and covering rectangles mean the whole picture. At 704 x 576, {0,0,0,0} is
        // empty and {0,0,704,576} is full, while {100,50,300,200} is neither and is kept as a
        // region.
        const bool empty = region->right <= region->left || region->bottom <= region->top;
        const bool full = region->left <= 0 && region->top <= 0 && region->right >= w && region->bottom >= h;
        if (!empty && !full) {
            r.whole = false;
            r.left = region->left;
            r.top = region->top;
            r.right = region->right;
            r.bottom = region->bottom;
            shown = "region";
        }
    }
    // The player found above is a copy, so the change has to go through EditPlayer to reach the
    // one in the table.
    engine->EditPlayer(p->handle, [&](dremsim::PlayerTable&, dremsim::Player& q) {
        q.region = r;
        return true;
    });
    return Done(name, args, BOOL(TRUE), shown);
}

BOOL WINAPI DVR_SetDisplayType(LONG instance, LONG player, LONG type, LONG reserved) {
    const char* name = "DVR_SetDisplayType";
    std::string args = Args(instance, player, type, reserved);
    auto engine = CurrentEngine();
    if (!engine || !engine->PlayerOf(player))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player");
    // Refused before the edit, so the stored display type stays within 0 to 3.
    if (type < 0 || type > 3) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "display type out of 0..3");
    engine->EditPlayer(player, [&](dremsim::PlayerTable&, dremsim::Player& q) {
        q.displayType = int(type);
        return true;
    });
    return Done(name, args, BOOL(TRUE));
}

// ---- pictures and recordings -----------------------------------------------

namespace {

// Compares the last four characters without regard to case, so "clip.AVI" counts. The length test
// keeps the pointer from starting before a shorter string.
bool IsAviPath(const std::wstring& path) {
    return path.size() >= 4 && _wcsicmp(path.c_str() + path.size() - 4, L".avi") == 0;
}

// A live player's recording as AVI: the picture shown so far, else its stream's size.
dremsim::AviFormat LiveAviFormat(dremsim::Engine& engine, const dremsim::Player& p) {
    dremsim::AviFormat format;
    // An AVI needs a positive frame rate, so 25 is used when the engine gives none.
    format.frameRate = engine.FrameRate() > 0 ? engine.FrameRate() : 25;
    format.family = dremsim::FamilyRecord(p.devType, {p.channel});
    // The size is taken once, when the recording starts; a recording begun before the first
    // picture gets the stream's usual size.
    auto size = CurrentPictureSize(p.handle);
    format.width = size ? size->first : p.sub ? 352 : 704;
    format.height = size ? size->second : p.sub ? 288 : 576;
    return format;
}

}  // namespace

// Starts a recording and returns 1, or 0 on failure. Playback handles go to their own clip code;
// the rest are recorded from a live entry or from a running player.
LONG WINAPI DVR_SaveRealData(LONG instance, LONG player, const char* path, LONG a, LONG b, LONG c) {
    const char* name = "DVR_SaveRealData";
    std::string args = Args(instance, player, path, a, b, c);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, LONG(0), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (IsPlayback(player)) return StartPlaybackClip(instance, player, path, c, args);
    auto live = engine->Live(player);
    // The player is looked up only when there is no live entry. After the next check exactly one
    // of the two is set, and the choice of recording below relies on that.
    auto p = live ? std::nullopt : engine->PlayerOf(player);
    if (!live && !p) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not a live player or playback handle");
    if (TypeOf(instance) < 0) g_log.Warn("DVR_SaveRealData: unknown instance");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "path missing or not terminated");
    // The fault can be set for one live entry or for the whole engine. It returns before a
    // recording is begun, so no file is started.
    if ((live && live->failSave) || engine->CurrentFaults().save) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return 0;
    }
    // The library writes into an existing folder; it creates none.
    std::string utf8 = Utf8(wide);
    // The window's and the alarm's recordings of one player are apart.
    const dremsim::RecordingKey key = dremsim::LiveRecordingKey(player, a == DVR_SAVE_BY_ALARM);
    // A live entry is recorded by its configured byte counts whatever the extension. For a player
    // the extension decides: "clip.avi" becomes an AVI, another name a recording fed in the
    // family's own record form.
    auto start = live              ? Recordings().Begin(key, utf8, {live->channel, live->recordBytes, live->growBytes})
                 : IsAviPath(wide) ? Recordings().BeginAvi(key, utf8, LiveAviFormat(*engine, *p))
                                   : Recordings().BeginFed(key, utf8, dremsim::FamilyRecord(p->devType, {p->channel}));
    switch (start) {
    case dremsim::Recorder::Start::Started: break;
    // The key includes the alarm flag, so a window recording does not block the alarm's on the
    // same player; only a second one of the same kind ends here.
    case dremsim::Recorder::Start::AlreadyRecording:
        return Fail(
            name, args, LONG(0), DVR_ERR_PARAMETER,
            a == DVR_SAVE_BY_ALARM ? "this player already records for the alarm" : "this player already records");
    case dremsim::Recorder::Start::CannotCreate:
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "cannot create " + Quoted(utf8));
    }
    return Done(name, args, LONG(1), ShownPath(wide));
}

// Ends the recording that was started with the same player and the same kind, window or alarm, so
// the fourth argument of the start call has to be matched by the third here.
BOOL WINAPI DVR_StopSaveRealData(LONG instance, LONG player, LONG a, LONG b, LONG c) {
    const char* name = "DVR_StopSaveRealData";
    std::string args = Args(instance, player, a, b, c);
    if (IsPlayback(player)) return StopPlaybackClip(instance, player, c, args);
    auto engine = CurrentEngine();
    // A missing engine is no error here: it only means there is no live entry and no fault, and an
    // open recording can still be closed.
    auto live = engine ? engine->Live(player) : std::nullopt;
    // The requested fault returns before the stop, so the recording really is still running when
    // the caller is told FALSE.
    if ((live && live->failStop) || (engine && engine->CurrentFaults().stopSave)) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return FALSE;
    }
    auto r = Recordings().Stop(dremsim::LiveRecordingKey(player, a == DVR_SAVE_BY_ALARM));  // closed before the answer
    if (!r) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "this player does not record");
    // The recording has ended either way: a caller told FALSE would take it for still running.
    WarnIfLost(name, *r);
    return Done(name, args, BOOL(TRUE), Quoted(r->path) + " " + std::to_string(r->size) + " bytes");
}

// Writes one bitmap file. A live entry gets a generated picture, a player the last decoded one.
BOOL WINAPI DVR_CapturePicture(LONG instance, LONG player, const char* path) {
    const char* name = "DVR_CapturePicture";
    std::string args = Args(instance, player, path);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto live = engine->Live(player);
    auto p = live ? std::nullopt : engine->PlayerOf(player);
    if (!live && !p) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a live player handle");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    std::vector<uint8_t> bmp;
    // Here the call still succeeds: a 1024-byte file that starts with "BM" and holds zeros after
    // it is written, so the fault shows only in the file's contents.
    if (engine->CurrentFaults().picture) {
        bmp.assign(1024, 0);  // a picture too short to be one
        bmp[0] = 'B';
        bmp[1] = 'M';
    } else if (live) {
        // One counter serves every live entry, so successive captures get different frame numbers.
        // It is atomic because calls may come from several threads.
        static std::atomic<uint32_t> frame{0};
        bmp = dremsim::PictureBmp(live->channel, frame++);
    } else {
        // A player that has just started may have no picture yet; the call then fails without
        // touching the file.
        auto picture = CurrentPicture(player);
        if (!picture) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no picture decoded yet");
        bmp = dremsim::BmpFile(*picture);
    }
    // A failed write is reported as a parameter error, the same code as for a bad path; the logged
    // text tells them apart.
    if (!Writable(wide, bmp))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot write " + ShownPath(wide));
    return Done(name, args, BOOL(TRUE), ShownPath(wide));
}
