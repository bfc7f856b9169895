// The local file player's exports: the clock is dremsim::LocalPlayTable; each
// open file has a thread of the library that decodes the frames its clock
// shows and draws them into their windows, calls the family-0 display
// callback and the family-2 draw callback, and posts family 2's end notice.
// Taking a callback away (from another thread) returns once no call of it runs.
#define DREMLIB_BUILD
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "decoder.h"
#include "dib.h"
#include "dremsim/local_play.h"
#include "dremsim/picture.h"
#include "local_shell.h"
#include "shell.h"
#include "window_dc.h"

using namespace dremshell;

namespace {

constexpr LONG kDisplayBgr24 = 1;  // the display callback's buffer: top-down BGR, 3 bytes a pixel
// Goes out as the wParam of family 2's end notice; the lParam is 0.
constexpr WPARAM kLocalEnd = 11;
// 536,870,912 bytes, the limit on the summed frame sizes of one file, since an open file keeps its
// frames in memory.
constexpr uint64_t kMaxLocalBytes = uint64_t(512) << 20;

// The table is built on the first call, and C++ lets one thread build it while others wait, so the
// exports need no set-up step.
dremsim::LocalPlayTable& Table() {
    static auto* table = new dremsim::LocalPlayTable;  // never destroyed: exports may run at exit
    return *table;
}

// Shared by the map, the file's own thread and whichever export is using it; the last holder frees
// it. What is filled in before the thread starts (family, key, engine, channels, where) is read
// without a lock afterwards. Where both mutexes are needed, drawing is taken first and mu inside
// it, so nobody may ask for drawing while holding mu.
struct LocalFile {
    int family = 0;
    int32_t key = 0;
    std::shared_ptr<dremsim::Engine> engine;
    // A channel's index in this list is its slot, which also indexes units and the thread's
    // decoders.
    std::vector<int> channels;                             // the media's channels, in order
    std::vector<std::vector<std::vector<uint8_t>>> units;  // per channel; moved to the thread's decoders
    // A frame whose channel is not in the list has no entry, and the thread passes over it.
    std::map<size_t, std::pair<size_t, size_t>> where;     // media frame -> (channel slot, unit)
    // Must be joined or detached before the file is freed, because destroying a joinable
    // std::thread ends the process.
    std::thread thread;
    std::atomic<bool> stop{false};
    // 0 until the thread runs; compared with the caller's id to tell a close made from one of the
    // file's own callbacks.
    std::atomic<DWORD> threadId{0};
    std::mutex drawing;                     // held while the callbacks are read and called: taking one away waits
    std::atomic<int> removalsWaiting{0};    // callbacks being taken away, waiting for a call
    std::atomic<uint64_t> unitsDecoded{0};  // by every channel's decoder

    std::mutex mu;  // the fields below
    DVR_DisplayCallback display = nullptr;
    // Kept untyped and cast back to the DC-and-size form when called.
    void* draw = nullptr;
    void* drawUser = nullptr;
    std::map<int, dremsim::Picture> pictures;  // last picture by channel
    // Counts within the channel, from 0, so it is not the media frame number used in where.
    std::map<int, size_t> shown;               // its frame number in the channel
    // In picture pixels; a channel with no entry is drawn whole.
    std::map<int, RECT> regions;
    bool sound = false;
    int volume = 50;
};

// Guards the map alone. It is never held while a thread is being joined: that thread may be in a
// callback which calls an export that needs this lock.
std::mutex g_localMu;
std::map<std::pair<int, int32_t>, std::shared_ptr<LocalFile>> g_localFiles;

// The returned pointer keeps the file alive after the lock goes, even if another thread closes it
// meanwhile. Null when no such file is open.
std::shared_ptr<LocalFile> FindFile(LONG instance, LONG key) {
    std::lock_guard<std::mutex> lock(g_localMu);
    auto it = g_localFiles.find({TypeOf(instance), int32_t(key)});
    return it == g_localFiles.end() ? nullptr : it->second;
}

// Stretches the region, or the whole pw by ph picture when region is null, over the full width and
// height of the DC without keeping the aspect ratio. A region of 100,50,300,250 gives a source of
// 200 by 200 pixels at 100,50. A window that is gone is skipped quietly, as its owner may destroy
// it at any time.
void DrawInto(HWND window, const Dib& dib, int pw, int ph, const RECT* region) {
    if (!window || !IsWindow(window)) return;
    RECT src = region ? *region : RECT{0, 0, pw, ph};
    const WindowDc dc(window);
    if (!dc.dc()) return;
    // HALFTONE averages source pixels when shrinking; the default mode would drop or combine whole
    // lines.
    SetStretchBltMode(dc.dc(), HALFTONE);
    StretchBlt(dc.dc(), 0, 0, dc.width(), dc.height(), dib.dc(), src.left, src.top, src.right - src.left,
               src.bottom - src.top, SRCCOPY);
}

// The thread holds the file: a callback that closes it returns into a file that is still there.
// Set on every file's thread: a removal made from its callbacks does not wait, so that two files
// whose callbacks take each other's away cannot wait for each other.
thread_local bool t_fileThread = false;

void RunFile(const std::shared_ptr<LocalFile>& f);

// Out of memory decoding, the file shows no more pictures; it stays open until closed.
void RunLocalFile(const std::shared_ptr<LocalFile>& f) {
    // Stored before any callback can run, so that a close made inside one is recognised by
    // FinishLocalFile and does not join its own thread.
    f->threadId = GetCurrentThreadId();
    t_fileThread = true;
    try {
        RunFile(f);
    } catch (const std::bad_alloc&) {
        // Building the message allocates too, and an exception that leaves a thread's function
        // ends the process, so a second failure is swallowed here.
        try {
            g_log.Warn("local file " + std::to_string(f->key) + ": out of memory decoding, the file stopped");
        } catch (const std::bad_alloc&) {}
    }
}

// One pass about every 10 ms: ask the table what the clock shows now, decode and draw each target
// that is new or due for a repaint, then look for the end. The loop leaves when stop is set or the
// table no longer knows the file.
void RunFile(const std::shared_ptr<LocalFile>& f) {
    std::vector<std::unique_ptr<ClipDecoder>> decoders(f->channels.size());
    // A channel whose decoder could not be made stays off for good: its units were moved out in
    // the attempt, so a second try would have nothing to work from.
    std::vector<bool> failed(f->channels.size());
    // The + 1 lets the map's default of 0 mean that nothing is drawn yet: media frame 0 is stored
    // as 1, so the first look at it finds 0 and counts it as fresh.
    std::map<int, size_t> last;  // frame + 1 drawn per channel
    Dib dib;
    DWORD repaint = 0;
    while (!f->stop) {
        // Taken once a pass, so the state, position and targets used below belong to the same
        // moment.
        auto v = Table().View(f->family, f->key, f->engine->Clock().NowMs());
        if (!v) break;
        // The unsigned difference survives the tick counter's wrap: from 4294967196 to 100 it is
        // 200 ms, not a huge number.
        const bool refresh = GetTickCount() - repaint > 250;  // windows repainted by their owners
        if (refresh) repaint = GetTickCount();
        for (const auto& t : v->targets) {
            auto at = f->where.find(t.frame);
            if (at == f->where.end() || failed[at->second.first]) continue;
            const size_t slot = at->second.first;
            // Media frame numbers are compared here, so a target that stays on one frame is
            // decoded once and afterwards only repainted.
            const bool fresh = last[t.channel] != t.frame + 1;
            if (!fresh && !refresh) continue;
            dremsim::Picture picture;
            if (fresh) {
                // Made when the channel first has a frame to show, so channels that are never
                // shown cost no decoder.
                if (!decoders[slot]) {
                    std::string why;
                    decoders[slot] = ClipDecoder::FromUnits(std::move(f->units[slot]), why);
                    if (!decoders[slot]) {
                        failed[slot] = true;
                        g_log.Warn("local file " + std::to_string(f->key) + ": " + why);
                        continue;
                    }
                }
                // The counter is read before and after because reaching one frame may take several
                // units; the difference is added even when the decode fails.
                const uint64_t sentBefore = decoders[slot]->UnitsDecoded();
                const bool decoded = decoders[slot]->DecodeFrame(at->second.second, picture, nullptr, &f->stop);
                f->unitsDecoded += decoders[slot]->UnitsDecoded() - sentBefore;
                // last is left as it was, so the same frame is tried again on the next pass if the
                // clock still shows it.
                if (!decoded) continue;
                last[t.channel] = t.frame + 1;
                std::lock_guard<std::mutex> lock(f->mu);
                // Stored under mu because captures and size queries read it from their callers'
                // threads.
                f->pictures[t.channel] = picture;
            } else {
                std::lock_guard<std::mutex> lock(f->mu);
                // Present for sure: a frame that is not fresh was decoded and stored on an earlier
                // pass.
                picture = f->pictures[t.channel];
            }
            // A fresh frame counts as shown once its callbacks ran: whoever sees it shown sees
            // what they were handed.
            auto noteShown = [&] {
                // A repaint changes nothing here, as its frame was noted when it was fresh.
                if (!fresh) return;
                std::lock_guard<std::mutex> lock(f->mu);
                f->shown[t.channel] = at->second.second;
            };
            // With nothing to draw the callbacks are skipped, but the frame still counts as shown;
            // last already holds it, so it is not decoded again.
            if (picture.width <= 0 || !dib.Ensure(picture.width, picture.height)) {
                noteShown();
                continue;
            }
            dib.Load(picture);
            RECT region{};
            bool cropped;
            {
                // Held over both the reading of the pointers and the calls. A removal first stores
                // null under mu and then takes this mutex, so once it gets it the old callback has
                // returned and later passes read null.
                std::lock_guard<std::mutex> drawing(f->drawing);
                DVR_DisplayCallback display;
                void *draw, *user;
                {
                    // Released before the callbacks run: they may call exports that lock mu, and
                    // std::mutex cannot be taken twice by one thread.
                    std::lock_guard<std::mutex> lock(f->mu);
                    display = f->display;
                    draw = f->draw;
                    user = f->drawUser;
                    auto r = f->regions.find(t.channel);
                    cropped = r != f->regions.end();
                    // Copied out, as the region may be changed or erased as soon as mu is
                    // released.
                    if (cropped) region = r->second;
                }
                // Each frame once, and a paused file's held picture on each repaint.
                if ((fresh || (refresh && v->state == dremsim::LocalState::Paused)) && display) {
                    // The buffer lives only for the length of the call; a callback that wants to
                    // keep the picture must copy it.
                    std::vector<uint8_t> copy = picture.bgr;  // the callback may write into it
                    display(f->key, reinterpret_cast<char*>(copy.data()), LONG(copy.size()), picture.width,
                            picture.height, LONG(v->positionMs), kDisplayBgr24, 0);
                }
                // Runs on repaints as well as fresh frames, since Load has just put the bare
                // picture back. It draws into the bitmap before DrawInto copies that to the
                // window, so its drawing appears together with the picture.
                if (draw) {
                    reinterpret_cast<DVR_DrawCallbackDcSize>(draw)(dib.dc(), picture.width, picture.height, user);
                    // GDI may hold a thread's drawing calls in a batch; this completes them before
                    // the bitmap is used again.
                    GdiFlush();
                }
            }
            // Outside the drawing lock, so painting a window does not hold up the removal of a
            // callback.
            DrawInto(reinterpret_cast<HWND>(t.window), dib, picture.width, picture.height, cropped ? &region : nullptr);
            noteShown();
        }
        // TakeEnd stands first in the condition, so it is called on each full pass for files of
        // every family, also where no notice goes out. The notice is posted, not sent: the
        // window's thread may be waiting in a close for this very thread to end.
        if (Table().TakeEnd(f->family, f->key, f->engine->Clock().NowMs()) && f->family == 2 && v->notify)
            PostMessageW(reinterpret_cast<HWND>(v->notify), v->notifyMessage, kLocalEnd, 0);
        // Keeps the loop to about 100 passes a second at most.
        Sleep(10);
    }
}

// Ends the file's thread; returns when no callback of it runs, except on that thread.
void FinishLocalFile(const std::shared_ptr<LocalFile>& f) {
    f->stop = true;
    // Nothing to wait for when the thread never started or was already joined or detached.
    if (!f->thread.joinable()) return;
    // A thread cannot join itself. Detached, it returns from the callback, finds stop set and
    // leaves the loop; its own shared_ptr keeps the file alive until then.
    if (f->threadId == GetCurrentThreadId())
        f->thread.detach();
    else
        f->thread.join();
}

// A scripted fault of the local calls: logged, the last error set.
bool LocalFault(bool dremsim::Faults::*which, const char* name, const std::string& args) {
    auto engine = CurrentEngine();
    if (!engine || !(engine->CurrentFaults().*which)) return false;
    LogCall(name, args, "0", "fault asked for");
    g_lastError = DVR_ERR_NOT_SUPPORTED;
    return true;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

namespace dremshell {

bool IsLocalPlay(LONG instance, LONG key) { return FindFile(instance, key) != nullptr; }

// Returns false, with the outputs untouched, when the file is not open. Family 1 picks the picture
// by channel; the others use their first channel and ignore the argument. Until a picture is
// decoded the size is taken as 704 by 576.
bool LocalPictureSize(LONG instance, LONG key, LONG channel, int32_t* width, int32_t* height) {
    auto f = FindFile(instance, key);
    if (!f) return false;
    std::lock_guard<std::mutex> lock(f->mu);
    const int c = f->family == 1 ? int(channel) : f->channels[0];
    auto p = f->pictures.find(c);
    *width = p == f->pictures.end() ? 704 : p->second.width;
    *height = p == f->pictures.end() ? 576 : p->second.height;
    return true;
}

// A null or empty region, or one that covers the whole picture, removes the crop; others are
// clipped to the picture. For a 704 by 576 picture, -10,-10,360,300 is kept as 0,0,360,300, while
// 0,0,704,576 clears the crop. The shown text tells the caller which of the two happened.
bool SetLocalRegion(LONG instance, LONG key, LONG channel, const RECT* region, std::string* shown) {
    auto f = FindFile(instance, key);
    if (!f) return false;
    std::lock_guard<std::mutex> lock(f->mu);
    const int c = f->family == 1 ? int(channel) : f->channels[0];
    auto p = f->pictures.find(c);
    const int w = p == f->pictures.end() ? 704 : p->second.width, h = p == f->pictures.end() ? 576 : p->second.height;
    if (!region || region->right <= region->left || region->bottom <= region->top ||
        (region->left <= 0 && region->top <= 0 && region->right >= w && region->bottom >= h)) {
        f->regions.erase(c);
        *shown = "whole picture";
        return true;
    }
    RECT r{std::max<LONG>(0, region->left), std::max<LONG>(0, region->top), std::min<LONG>(w, region->right),
           std::min<LONG>(h, region->bottom)};
    // Nothing is redrawn here: the file's thread picks the region up with its next fresh frame or
    // repaint.
    f->regions[c] = r;
    *shown = "region " + RectText(r);
    return true;
}

// A negative value leaves that setting alone: on -1 with volume 30 changes just the volume, and on
// 0 with volume -1 just clears the sound flag.
bool SetLocalSound(LONG instance, LONG key, int on, int volume) {
    auto f = FindFile(instance, key);
    if (!f) return false;
    std::lock_guard<std::mutex> lock(f->mu);
    if (on >= 0) f->sound = on != 0;
    if (volume >= 0) f->volume = volume;
    return true;
}

// Saves the channel's last decoded picture, whole and without the draw callback's additions, as a
// BMP file. Nothing is decoded for it, so it fails until the thread has stored a picture.
BOOL CaptureLocalFile(LONG instance, LONG key, LONG channel, const char* path, const std::string& args) {
    const char* name = "DVR_PlayBackCaptureFile";
    auto f = FindFile(instance, key);
    if (!f) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a local file");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    dremsim::Picture picture;
    auto engine = CurrentEngine();
    // Tested before the channel and the picture, so the faulty file is written, and success
    // returned, even when nothing has been shown yet.
    if (engine && engine->CurrentFaults().picture) {
        std::vector<uint8_t> bmp(1024, 0);  // a picture too short to be one
        bmp[0] = 'B';
        bmp[1] = 'M';
        WindowsFileSystem fs;
        if (!dremsim::WritePictureFile(fs, Utf8(wide), bmp))
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot write " + ShownPath(wide));
        return Done(name, args, BOOL(TRUE), ShownPath(wide) + " (1 KiB, fault)");
    }
    {
        std::lock_guard<std::mutex> lock(f->mu);
        if (f->family == 1 && channel < 0)
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "family 1 takes a window index");
        // A wrong channel is only warned about for these families, because the first channel is
        // used whatever was passed.
        if (f->family != 1 && channel != -1)
            g_log.Warn(std::string(name) + ": channel " + std::to_string(channel) + " for family " +
                       std::to_string(f->family) + " (-1 expected)");
        auto p = f->pictures.find(f->family == 1 ? int(channel) : f->channels[0]);
        if (p == f->pictures.end()) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no picture shown yet");
        // Copied so that the file is built and written with mu released; a slow disk then does not
        // hold up the file's thread.
        picture = p->second;
    }
    const std::vector<uint8_t> bmp = dremsim::BmpFile(picture);
    WindowsFileSystem fs;
    if (!dremsim::WritePictureFile(fs, Utf8(wide), bmp))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot write " + ShownPath(wide));
    return Done(name, args, BOOL(TRUE), ShownPath(wide));
}

// Putting another callback in place does not wait, so the old one may still be in its last call on
// return; only a null callback waits. A caller taking one away must not hold anything that the
// callback itself waits for.
BOOL RegisterLocalDraw(LONG instance, LONG key, DVR_DrawCallback callback, void* user, LONG slot,
                       const std::string& args) {
    const char* name = "DVR_RigisterDrawFun";
    auto f = FindFile(instance, key);
    if (!f) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a local file");
    if (f->family != 2 || slot != DVR_SOURCE_LOCAL)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "local files take draw callbacks of family 2, slot 4");
    {
        // The function and its user value change under one lock, so the thread never calls one
        // callback with the other's value.
        std::lock_guard<std::mutex> lock(f->mu);
        f->draw = reinterpret_cast<void*>(callback);
        f->drawUser = user;
    }
    // Taken away: returns once no call of the old one runs (but on a file's thread).
    if (!callback && !t_fileThread) {
        // Raised before the lock is asked for, so LocalFilesJson can report a removal that is
        // still waiting. mu is already released here; holding it would deadlock with the thread,
        // which takes drawing first and then mu.
        ++f->removalsWaiting;
        std::lock_guard<std::mutex> wait(f->drawing);
        --f->removalsWaiting;
    }
    return Done(name, args, BOOL(TRUE), "form hdc-size (local)");
}

std::string LocalFilesJson() {
    std::vector<std::shared_ptr<LocalFile>> files;
    {
        // Only the pointers are gathered under this lock, so the files' own locks and the table
        // are used without holding up opens and closes.
        std::lock_guard<std::mutex> lock(g_localMu);
        for (const auto& [id, f] : g_localFiles) files.push_back(f);
    }
    auto engine = CurrentEngine();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& f : files) {
        nlohmann::json shown = nlohmann::json::object();
        {
            std::lock_guard<std::mutex> lock(f->mu);
            // Channel numbers become text because the keys of a JSON object must be strings.
            for (const auto& [channel, frame] : f->shown) shown[std::to_string(channel)] = frame;
        }
        nlohmann::json entry{{"family", f->family},
                             {"key", f->key},
                             {"shown", shown},
                             {"removals_waiting", f->removalsWaiting.load()},
                             {"units_decoded", f->unitsDecoded.load()}};
        // State and position are left out when there is no engine or the table has no entry for
        // the file any more.
        if (auto v = engine ? Table().View(f->family, f->key, engine->Clock().NowMs()) : std::nullopt) {
            entry["state"] = dremsim::LocalStateName(v->state);
            entry["position_ms"] = v->positionMs;
        }
        list.push_back(entry);
    }
    return nlohmann::json{{"local_files", list}}.dump();
}

void CloseAllLocalPlays() {
    std::map<std::pair<int, int32_t>, std::shared_ptr<LocalFile>> files;
    {
        std::lock_guard<std::mutex> lock(g_localMu);
        // Empties the map in one step: from here on the exports no longer find these files, and
        // the threads are joined below with the lock released.
        files.swap(g_localFiles);
    }
    for (auto& [id, f] : files) {
        g_log.Warn("DVR_Cleanup: local file " + std::to_string(id.second) + " of family " + std::to_string(id.first) +
                   " still open");
        // The thread ends before the table entry goes, the same order as in DVR_CloseLocalPlay.
        FinishLocalFile(f);
        Table().Close(id.first, id.second);
    }
}

}  // namespace dremshell

// Reads the frames of the whole file into memory, opens it in the table, publishes it in the map
// and starts its thread. The outputs are written only on success, and each may be null. The disk
// file is not needed after this call.
BOOL WINAPI DVR_OpenLocalPlay(LONG family, LONG port, const char* path, HWND* windows, LONG count, LONG* handle,
                              DWORD* channelMask) {
    const char* name = "DVR_OpenLocalPlay";
    const std::string args = Args(family, port, path, static_cast<const void*>(windows), count,
                                  static_cast<const void*>(handle), static_cast<const void*>(channelMask));
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (family < 0 || family > 3) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no such family");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    std::vector<uintptr_t> list;
    if (family == 1) {
        if (!windows || count < 1 || count > 16)
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "family 1 takes an array of 1 to 16 windows");
        for (LONG i = 0; i < count; ++i) list.push_back(reinterpret_cast<uintptr_t>(windows[i]));
    } else if (windows || count) {
        // The array is dropped with a warning and the open goes on.
        g_log.Warn(std::string(name) + ": a window array for family " + std::to_string(family));
    }
    WindowsFileSystem fs;
    auto file = fs.Open(Utf8(wide), vistrel::FileMode::Read);
    if (!file) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot open " + ShownPath(wide));
    // A 32-bit process holding several big files may run out of address space: the open
    // fails and what it had read goes with it.
    const auto noMemory = [&] {
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NO_MEMORY, "out of memory reading " + ShownPath(wide));
    };
    dremsim::LocalMedia media;
    std::string why;
    try {
        if (!dremsim::ReadLocalMedia(*file, &media, &why))
            return Done(name, args, BOOL(FALSE), why);  // refusing a file is the answer, not a fault
    } catch (const std::bad_alloc&) {
        return noMemory();
    }

    auto f = std::make_shared<LocalFile>();
    f->family = int(family);
    f->engine = engine;
    f->channels = media.channels;
    uint64_t total = 0;
    int32_t key = 0;
    try {
        // One list for each channel, in the order of the channel list, so the slot found below
        // fits both.
        f->units.resize(media.channels.size());
        // The index i becomes the key in where, and RunFile looks up the table's target frames by
        // it, so frames must keep their media numbers even when some are skipped.
        for (size_t i = 0; i < media.frames.size(); ++i) {
            const auto& fr = media.frames[i];
            size_t slot = 0;
            while (slot < media.channels.size() && media.channels[slot] != fr.channel) ++slot;
            if (slot == media.channels.size()) continue;
            // Waits until total is above 0, so the made-up failure comes with frames already read
            // and tests that they are released.
            if (total && engine->CurrentFaults().localMemory) throw std::bad_alloc();
            // Checked before the frame's buffer is allocated. With 500 MiB read, a frame of 12 MiB
            // just fits; one byte more is refused.
            if ((total += fr.size) > kMaxLocalBytes)
                return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "the file is too large for the stand-in");
            std::vector<uint8_t> unit(fr.size);
            if (file->ReadAt(fr.offset, unit.data(), unit.size()) != unit.size())
                return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "the file cannot be read");
            // The list's size before the push is the new unit's number. With channels 0 and 3 and
            // frames of channels 0, 3, 0, the entries are 0 to (0,0), 1 to (1,0) and 2 to (0,1).
            f->where[i] = {slot, f->units[slot].size()};
            f->units[slot].push_back(std::move(unit));
        }
        // Has to follow the loop, as media is moved away here. A key of 0 means refused, with the
        // reason in why.
        key = Table().Open(int(family), int32_t(port), std::move(media), std::move(list), &why);
    } catch (const std::bad_alloc&) {
        f.reset();  // the frames read so far go before the failure is logged
        return noMemory();
    }
    if (!key) {
        // rfind from position 0 tests for a prefix. A file of another family is an ordinary
        // answer, like an unreadable format above, so it goes through Done. The test depends on
        // the table's wording: changing the text there changes the result here.
        if (why.rfind("the file is of family", 0) == 0) return Done(name, args, BOOL(FALSE), why);
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    }
    // Set before the file enters the map and before its thread starts, since both sides read it
    // without a lock.
    f->key = key;
    auto view = Table().View(int(family), key, engine->Clock().NowMs());
    // Short of memory or address space the entry or the thread may not come:
    // the file is closed again and its port or key is free.
    try {
        {
            std::lock_guard<std::mutex> lock(g_localMu);
            g_localFiles[{int(family), key}] = f;
        }
        // Thrown after the entry is in the map, so the made-up failure takes the same way back as
        // a real one.
        if (engine->CurrentFaults().localThread)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // The thread gets its own copy of the shared_ptr. The map entry exists already, so
        // callbacks can find the file from the first call on.
        f->thread = std::thread(RunLocalFile, f);
    } catch (const std::exception&) {
        {
            std::lock_guard<std::mutex> lock(g_localMu);
            // Does nothing if the insertion itself was what failed.
            g_localFiles.erase({int(family), key});
        }
        Table().Close(int(family), key);
        // Gives the frames back before the failure is logged, which needs memory of its own.
        f.reset();
        return noMemory();
    }
    if (handle) *handle = key;
    if (channelMask) *channelMask = view ? view->channelMask : 0;
    return Done(name, args, BOOL(TRUE), "key " + std::to_string(key) + " " + ShownPath(wide));
}

// May be called from the file's own callbacks. From any other thread it returns once the file's
// thread has ended, so none of its callbacks runs afterwards.
BOOL WINAPI DVR_CloseLocalPlay(LONG instance, LONG handle) {
    const char* name = "DVR_CloseLocalPlay";
    const std::string args = Args(instance, handle);
    std::shared_ptr<LocalFile> f;
    {
        std::lock_guard<std::mutex> lock(g_localMu);
        auto it = g_localFiles.find({TypeOf(instance), int32_t(handle)});
        if (it != g_localFiles.end()) {
            f = it->second;
            // Looked up and erased under one lock, so of two closes at the same time one gets the
            // file and the other is told it is not open.
            g_localFiles.erase(it);
        }
    }
    if (!f) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open local file");
    FinishLocalFile(f);
    Table().Close(f->family, f->key);
    return Done(name, args, BOOL(TRUE));
}

// Returns the total and, where the pointers are given, the start and end times.
LONG WINAPI DVR_GetFileTime(LONG instance, LONG handle, LONG* start, LONG* end) {
    const char* name = "DVR_GetFileTime";
    const std::string args = Args(instance, handle, static_cast<const void*>(start), static_cast<const void*>(end));
    int64_t total, s, e;
    if (!Table().FileTime(TypeOf(instance), handle, &total, &s, &e))
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not an open local file");
    // Comes after the lookup, so a wrong handle is still reported as such while the fault is on.
    if (LocalFault(&dremsim::Faults::localTime, name, args)) return 0;
    if (start) *start = LONG(s);
    if (end) *end = LONG(e);
    return Done(name, args, LONG(total), std::to_string(s) + " to " + std::to_string(e));
}

LONG WINAPI DVR_GetPlayFileIFrameCount(LONG instance, LONG handle) {
    const char* name = "DVR_GetPlayFileIFrameCount";
    const std::string args = Args(instance, handle);
    const int n = Table().KeyFrameCount(TypeOf(instance), handle);
    // A negative count means no such file; 0 is a valid answer.
    if (n < 0) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not an open local file");
    if (LocalFault(&dremsim::Faults::localTime, name, args)) return 0;
    return Done(name, args, LONG(n));
}

// The port is the file's key here. As with draw callbacks, only a null callback waits for a
// running call to finish.
BOOL WINAPI DVR_SetDisplayCallBack(LONG instance, LONG port, DVR_DisplayCallback callback) {
    const char* name = "DVR_SetDisplayCallBack";
    const std::string args = Args(instance, port, callback);
    auto f = FindFile(instance, port);
    if (!f) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open local file");
    if (f->family != 0) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "display callbacks are family 0's");
    if (LocalFault(&dremsim::Faults::localDisplay, name, args)) return FALSE;
    {
        std::lock_guard<std::mutex> lock(f->mu);
        f->display = callback;
    }
    // Taken away: returns once no call of the old one runs (but on a file's thread).
    if (!callback && !t_fileThread) {
        ++f->removalsWaiting;
        std::lock_guard<std::mutex> wait(f->drawing);
        --f->removalsWaiting;
    }
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_SetLocalPlayChannel(LONG instance, LONG handle, DWORD mask) {
    const char* name = "DVR_SetLocalPlayChannel";
    const std::string args = Args(instance, handle, mask);
    if (TypeOf(instance) != 1) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "channels are family 1's");
    if (!Table().SetChannels(1, handle, mask))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open local file");
    return Done(name, args, BOOL(TRUE));
}

// DVR_LocalPlayControl hands its code to the table as it is, so the public header and the table
// must agree on the numbers; a difference stops the build here.
static_assert(dremsim::kLocalCodes.play == DVR_LP_PLAY && dremsim::kLocalCodes.pause == DVR_LP_PAUSE &&
                  dremsim::kLocalCodes.resume == DVR_LP_RESUME && dremsim::kLocalCodes.step == DVR_LP_STEP &&
                  dremsim::kLocalCodes.stop == DVR_LP_STOP,
              "local play codes");
static_assert(dremsim::kLocalCodes1.play == DVR_LP1_PLAY && dremsim::kLocalCodes1.pause == DVR_LP1_PAUSE &&
                  dremsim::kLocalCodes1.step == DVR_LP1_STEP && dremsim::kLocalCodes1.stop == DVR_LP1_STOP,
              "family 1's local play codes");
// Needed for the same reason by DVR_SetPlayMode, which passes the speed on unchanged.
static_assert(dremsim::kSpeedNormal == DVR_SPEED_NORMAL && dremsim::kSpeedHalf == DVR_SPEED_HALF &&
                  dremsim::kSpeedSixteenth == DVR_SPEED_SIXTEENTH && dremsim::kSpeedDouble == DVR_SPEED_DOUBLE &&
                  dremsim::kSpeedNinefold == DVR_SPEED_NINEFOLD,
              "speed codes");

BOOL WINAPI DVR_LocalPlayControl(LONG instance, LONG handle, HWND video, HWND notify, UINT message, LONG code) {
    const char* name = "DVR_LocalPlayControl";
    const std::string args = Args(instance, handle, video, notify, message, code);
    // Answered with FALSE but not treated as a failure, and before the engine is looked at, so it
    // works without DVR_Init too.
    if (handle == 0 && code == DVR_LP_NONE) return Done(name, args, BOOL(FALSE), "no file");
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    // Family 1 has a play code of its own. The fault applies to open files only; an unknown handle
    // falls through to the table, which gives the reason.
    if (code == (TypeOf(instance) == 1 ? DVR_LP1_PLAY : DVR_LP_PLAY) && IsLocalPlay(instance, handle) &&
        LocalFault(&dremsim::Faults::localStart, name, args))
        return FALSE;
    std::string why;
    if (!Table().Control(TypeOf(instance), handle, int(code), reinterpret_cast<uintptr_t>(video),
                         reinterpret_cast<uintptr_t>(notify), message, engine->Clock().NowMs(), &why))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    // Asked again after the change, just to log the state the file ended up in.
    auto v = Table().View(TypeOf(instance), handle, engine->Clock().NowMs());
    return Done(name, args, BOOL(TRUE), v ? dremsim::LocalStateName(v->state) : "");
}

BOOL WINAPI DVR_SetBackwardFlag(LONG instance, LONG handle, LONG backward) {
    const char* name = "DVR_SetBackwardFlag";
    const std::string args = Args(instance, handle, backward);
    auto engine = CurrentEngine();
    if (!engine || !Table().SetBackward(TypeOf(instance), handle, backward != 0, engine->Clock().NowMs()))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open local file");
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_SetPlayMode(LONG instance, LONG handle, LONG speed, LONG reserved) {
    const char* name = "DVR_SetPlayMode";
    const std::string args = Args(instance, handle, speed, reserved);
    auto engine = CurrentEngine();
    // Preset for the case without an engine: the condition below then stops before SetSpeed could
    // fill in a reason.
    std::string why = "DVR_Init not called";
    if (!engine || !Table().SetSpeed(TypeOf(instance), handle, int(speed), engine->Clock().NowMs(), &why))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    return Done(name, args, BOOL(TRUE));
}

LONG WINAPI DVR_GetPlayedTime(LONG instance, LONG handle) {
    const char* name = "DVR_GetPlayedTime";
    const std::string args = Args(instance, handle);
    auto engine = CurrentEngine();
    // -1 stands for a missing engine as well as an unknown file, so both end in the same failure.
    const int64_t t = engine ? Table().PlayedSeconds(TypeOf(instance), handle, engine->Clock().NowMs()) : -1;
    if (t < 0) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not an open local file");
    return Done(name, args, LONG(t));
}

float WINAPI DVR_GetPlayPos(LONG instance, LONG handle, LONG start, LONG end) {
    const char* name = "DVR_GetPlayPos";
    const std::string args = Args(instance, handle, start, end);
    auto engine = CurrentEngine();
    const float p = engine ? Table().Position(TypeOf(instance), handle, engine->Clock().NowMs()) : -1.0f;
    // 0 is a valid position, so only a negative value counts as failure.
    if (p < 0) return Fail(name, args, 0.0f, DVR_ERR_PARAMETER, "not an open local file");
    return Done(name, args, p);
}

BOOL WINAPI DVR_SetPlayedTime(LONG instance, LONG handle, LONG time) {
    const char* name = "DVR_SetPlayedTime";
    const std::string args = Args(instance, handle, time);
    auto engine = CurrentEngine();
    // The table's Seek takes a time for the other families but a key-frame number for family 2, so
    // a time must not reach it from here.
    if (TypeOf(instance) == 2) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "family 2 seeks by key frame");
    if (IsLocalPlay(instance, handle) && LocalFault(&dremsim::Faults::localSeek, name, args)) return FALSE;
    std::string why = "DVR_Init not called";
    if (!engine || !Table().Seek(TypeOf(instance), handle, time, engine->Clock().NowMs(), &why))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    return Done(name, args, BOOL(TRUE));
}

LONG WINAPI DVR_GetPlayFileCurrentIFrameNo(LONG instance, LONG handle) {
    const char* name = "DVR_GetPlayFileCurrentIFrameNo";
    const std::string args = Args(instance, handle);
    auto engine = CurrentEngine();
    const int n = engine ? Table().CurrentKeyFrame(TypeOf(instance), handle, engine->Clock().NowMs()) : -1;
    if (n < 0) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not an open local file");
    if (LocalFault(&dremsim::Faults::localTime, name, args)) return 0;
    return Done(name, args, LONG(n));
}

BOOL WINAPI DVR_SetPlayFileCurrentIFrameNo(LONG instance, LONG handle, LONG frame) {
    const char* name = "DVR_SetPlayFileCurrentIFrameNo";
    const std::string args = Args(instance, handle, frame);
    auto engine = CurrentEngine();
    if (TypeOf(instance) != 2)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "key-frame seeks are family 2's");
    std::string why = "DVR_Init not called";
    // The same Seek as in DVR_SetPlayedTime, with the key-frame number in place of the time.
    if (!engine || !Table().Seek(2, handle, frame, engine->Clock().NowMs(), &why))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    return Done(name, args, BOOL(TRUE));
}

// Meant to be handed what the display callback received: its buffer, size, width, height and type.
// It uses no open file, so it also works inside the callback.
BOOL WINAPI DVR_ConvertToBmpFile(LONG instance, char* buffer, LONG size, LONG width, LONG height, LONG type,
                                 const char* path) {
    const char* name = "DVR_ConvertToBmpFile";
    const std::string args = Args(instance, static_cast<const void*>(buffer), size, width, height, type, path);
    if (TypeOf(instance) != 0) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not family 0's instance");
    // The rows carry no padding, so the size must match exactly: 352 by 288 needs 304,128 bytes.
    // The 8192 limits keep the largest picture at 201,326,592 bytes.
    if (!buffer || type != kDisplayBgr24 || width < 1 || height < 1 || width > 8192 || height > 8192 ||
        int64_t(size) != int64_t(width) * height * 3)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a picture of the display callback");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    dremsim::Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.bgr.assign(reinterpret_cast<const uint8_t*>(buffer), reinterpret_cast<const uint8_t*>(buffer) + size);
    const std::vector<uint8_t> bmp = dremsim::BmpFile(picture);
    WindowsFileSystem fs;
    if (!dremsim::WritePictureFile(fs, Utf8(wide), bmp))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot write " + ShownPath(wide));
    return Done(name, args, BOOL(TRUE), ShownPath(wide));
}
