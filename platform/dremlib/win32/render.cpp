#include "render.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "dib.h"
#include "shell.h"
#include "vistrel/window_seen.h"

namespace dremshell {
namespace {

using Clock = std::chrono::steady_clock;

// Where a render thread's time goes, summed in microseconds of wall time (spans on one thread
// never overlap), for the players query and the wall benchmark.
enum Step { kDecode, kConvert, kEffects, kLoad, kCaptions, kKeep, kRecord, kCallback, kScale, kShow, kSteps };
const char* const kStepNames[kSteps] = {"us_decode", "us_convert", "us_effects",  "us_load",  "us_captions",
                                        "us_keep",   "us_record",  "us_callback", "us_scale", "us_show"};

class StepSpan {
public:
    StepSpan(std::atomic<int64_t>* steps, Step step) : to_(steps[step]), t0_(Clock::now()) {}
    ~StepSpan() {
        to_ += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0_).count();
    }
    StepSpan(const StepSpan&) = delete;
    StepSpan& operator=(const StepSpan&) = delete;

private:
    std::atomic<int64_t>& to_;
    Clock::time_point t0_;
};

struct Renderer {
    int32_t handle = 0;
    std::shared_ptr<dremsim::Engine> engine;
    std::unique_ptr<ClipDecoder> decoder;  // the thread's own
    bool sub = false;
    int subWidth = 0, subHeight = 0;  // the device's sub-stream picture size; 0: the clip's
    std::thread thread;
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> generation{0};  // bumped when a window or a callback goes
    std::atomic<int64_t> frames{0}, callbacks{0};
    std::atomic<int64_t> unseen{0};  // window frames left out: nobody saw the window
    std::atomic<int64_t> steps[kSteps] = {};
    std::mutex mu;  // the fields below
    std::condition_variable cv;
    bool stop = false;
    bool calling = false;  // a frame with callbacks is being drawn
    std::optional<dremsim::Picture> current;
    std::optional<dremsim::Picture> composed;  // the last picture a picture-sized callback drew on
    std::deque<std::pair<Clock::time_point, size_t>> sent;
    // The render thread's own: buffers of the pictures kept before, filled again.
    dremsim::Picture spare, spareComposed;
};

// Keeps fresh as the last picture; fresh is left with the buffer of the one before.
void Keep(std::optional<dremsim::Picture>& kept, dremsim::Picture& fresh) {
    if (kept) std::swap(*kept, fresh);
    else kept = std::move(fresh);
}

std::mutex g_mu;
// Never destroyed: a process that ends without DVR_Cleanup leaves its threads behind.
std::map<int32_t, std::shared_ptr<Renderer>>& g_renderers = *new std::map<int32_t, std::shared_ptr<Renderer>>;

std::shared_ptr<Renderer> Find(int32_t player) {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_renderers.find(player);
    return it == g_renderers.end() ? nullptr : it->second;
}

// The source rectangle of the display region, clamped to the picture.
RECT SourceOf(const dremsim::Region& region, int w, int h) {
    RECT r{0, 0, w, h};
    if (region.whole) return r;
    r.left = region.left < 0 ? 0 : region.left > w ? w : region.left;
    r.top = region.top < 0 ? 0 : region.top > h ? h : region.top;
    r.right = region.right > w ? w : region.right;
    r.bottom = region.bottom > h ? h : region.bottom;
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, w, h};
    return r;
}

void Call(const dremsim::DrawHook& hook, int32_t player, HDC dc, int w, int h) {
    void* user = reinterpret_cast<void*>(hook.user);
    switch (hook.form) {
    case dremsim::DrawForm::PlayerDc:
        reinterpret_cast<DVR_DrawCallbackWordDc>(hook.callback)(LONG(player), dc, user);
        break;
    case dremsim::DrawForm::DcSize:
        reinterpret_cast<DVR_DrawCallbackDcSize>(hook.callback)(dc, LONG(w), LONG(h), user);
        break;
    case dremsim::DrawForm::WordDcSize:
        reinterpret_cast<DVR_DrawCallbackWordDcSize>(hook.callback)(LONG(player), dc, LONG(w), LONG(h), user);
        break;
    case dremsim::DrawForm::None: break;
    }
}

bool PictureForm(dremsim::DrawForm f) { return f == dremsim::DrawForm::DcSize || f == dremsim::DrawForm::WordDcSize; }

// What the render thread keeps of each window it draws into: the back buffer (a 32-bit DIB
// section, the format the window's BitBlt takes as it is, kept while the window keeps its
// size: a bitmap made and freed per window per frame cost more than drawing into it), the
// scaler's tables and whether anybody saw the window when last asked.
class BackBuffers {
public:
    struct Back {
        Dib dib;
        dremsim::BgrxScaler scaler;
        vistrel::UnseenWatch watch;
    };
    Back& Of(uintptr_t window) { return backs_[window]; }
    // The window's back buffer, w x h; null on failure.
    Back* For(uintptr_t window, int w, int h) {
        Back& b = backs_[window];
        return b.dib.Ensure(w, h, 32) ? &b : nullptr;
    }
    // Lets go of the buffers of windows the player no longer draws into.
    void KeepOnly(const std::vector<std::pair<int, uintptr_t>>& windows) {
        for (auto it = backs_.begin(); it != backs_.end();) {
            bool kept = false;
            for (const auto& sw : windows) kept = kept || sw.second == it->first;
            it = kept ? std::next(it) : backs_.erase(it);
        }
    }

private:
    std::map<uintptr_t, Back> backs_;
};

// The part of the picture src scaled into the back buffer, nearest pixel, as a COLORONCOLOR
// StretchBlt would (Wine's took longer than the decode's half).
void ScaleInto(BackBuffers::Back& back, const Dib& picture, const RECT& src) {
    GdiFlush();
    dremsim::BgrxScaler::Source in;
    in.bgr = picture.bits();
    in.stride = picture.stride();
    in.bytes = size_t(picture.stride()) * picture.height();
    in.left = src.left;
    in.top = src.top;
    in.width = src.right - src.left;
    in.height = src.bottom - src.top;
    back.scaler.Scale(in, back.dib.bits(), back.dib.stride(), back.dib.width(), back.dib.height());
}

// One frame of a player on its render thread: the picture, then each window.
class Frame {
public:
    Frame(Renderer& r, const dremsim::Player& p) : r_(r), p_(p), hooks_(p.hooks), gen_(r.generation) {}

    // The next picture (decoded, or NO SIGNAL while the connection is lost)
    // with the device's name on it, fed to a recording and kept for captures.
    bool Prepare(Dib& base, dremsim::Picture& picture, bool& warnedStream) {
        const dremsim::Link link = r_.engine->LinkOf(p_.loginId);
        SwitchStream(warnedStream);
        const std::vector<uint8_t>* unit = nullptr;
        bool key = false;
        const bool sized = p_.sub && r_.subWidth > 0;
        if (link == dremsim::Link::Lost) {
            picture.width = sized ? r_.subWidth : p_.sub ? 352 : 704;
            picture.height = sized ? r_.subHeight : p_.sub ? 288 : 576;
            picture.bgr.assign(size_t(picture.width) * picture.height * 3, 0);
        } else {
            const dremsim::Effects effects = r_.engine->EffectsOf(p_.loginId, p_.channel);
            // A picture shown as decoded is converted straight into the DIB.
            const ClipDecoder::Canvas canvas = [&base](int w, int h, int* stride) -> uint8_t* {
                if (!base.Ensure(w, h)) return nullptr;
                GdiFlush();
                *stride = base.stride();
                return base.bits();
            };
            int64_t convertUs = 0;
            {
                StepSpan span(r_.steps, kDecode);
                if (!r_.decoder->Next(picture, unit, key, &convertUs, effects.Neutral() && !sized ? &canvas : nullptr))
                    return false;
            }
            r_.steps[kDecode] -= convertUs;  // the picture's conversion within it is a step of its own
            r_.steps[kConvert] += convertUs;
            StepSpan span(r_.steps, kEffects);
            dremsim::ApplyEffects(effects, picture);
            if (sized) picture = dremsim::Resized(picture, r_.subWidth, r_.subHeight);
        }
        if (!picture.bgr.empty()) {
            StepSpan span(r_.steps, kLoad);
            if (!base.Ensure(picture.width, picture.height)) return false;
            base.Load(picture);
        }
        {
            StepSpan span(r_.steps, kCaptions);
            CaptionOnLine(base.dc(), picture.width, picture.height, r_.engine->DeviceNameOf(p_.loginId), 0);
            if (link == dremsim::Link::Lost) CaptionCentred(base.dc(), picture.width, picture.height, "NO SIGNAL");
            // Where the channel's camera was moved to.
            if (auto conn = r_.engine->ByLoginId(p_.loginId); conn && conn->device >= 0) {
                const std::string ptz = Config().PtzCaption(conn->device, p_.channel);
                if (!ptz.empty()) CaptionOnLine(base.dc(), picture.width, picture.height, ptz, 1);
            }
        }
        // Into the buffer of the picture kept before last: a new 1.2 MB buffer a frame on
        // every player's thread cost more than the drawing.
        {
            StepSpan span(r_.steps, kKeep);
            base.Store(r_.spare);
        }
        if (unit) {
            StepSpan span(r_.steps, kRecord);
            Record(*unit, key);
        }
        std::lock_guard<std::mutex> lock(r_.mu);
        Keep(r_.current, r_.spare);
        const auto now = Clock::now();
        if (unit) r_.sent.push_back({now, unit->size()});
        while (!r_.sent.empty() && now - r_.sent.front().first > std::chrono::seconds(1)) r_.sent.pop_front();
        return true;
    }

    // Each window in its slot's form; what was taken away meanwhile is skipped, and so is a
    // window nobody sees (hidden, on a hidden parent, in a minimised top-level window or
    // covered by a maximised one): no scaling, no copy, no draw callback, as the player
    // library does.
    void DrawWindows(const Dib& base, Dib& scratch, const dremsim::Picture& picture, BackBuffers& backs) {
        for (const auto& [slot, window] : p_.windows) {
            if (!Still(slot, window, slot, nullptr)) continue;
            HWND wnd = reinterpret_cast<HWND>(window);
            if (!IsWindow(wnd)) continue;
            if (backs.Of(window).watch.Unseen(wnd, GetTickCount())) {
                ++r_.unseen;
                continue;
            }
            RECT client{};
            GetClientRect(wnd, &client);
            if (client.right <= 0 || client.bottom <= 0) continue;
            DrawWindow(slot, window, client.right, client.bottom, base, scratch, picture, backs);
        }
    }

private:
    void SwitchStream(bool& warned) {
        if (p_.sub == r_.sub) return;
        std::string why;
        auto d = ClipDecoder::Open(ClipPath(p_.channel, p_.sub), why);
        if (d) {
            r_.decoder = std::move(d);
            r_.sub = p_.sub;
        } else if (!warned) {
            warned = true;
            g_log.Warn("player " + std::to_string(r_.handle) + ": stream not switched: " + why);
        }
    }

    void Record(const std::vector<uint8_t>& unit, bool key) {
        Recordings().Append(r_.handle, unit.data(), unit.size(), key, r_.engine->RecordPadding());
    }

    // Whether the window (and the hook of hookSlot, refreshed into *hook) is
    // still there: re-read when a window or a callback was taken away.
    bool Still(int slot, uintptr_t window, int hookSlot, dremsim::DrawHook* hook) {
        if (r_.stopping) return false;
        if (r_.generation == gen_) return true;
        gen_ = r_.generation;
        auto fresh = r_.engine->PlayerOf(r_.handle);
        if (!fresh) return false;
        hooks_ = fresh->hooks;
        bool present = false;
        for (const auto& sw : fresh->windows) present = present || sw == std::make_pair(slot, window);
        if (hook) {
            auto it = hooks_.find(hookSlot);
            if (it == hooks_.end()) return false;
            *hook = it->second;
        }
        return present;
    }

    void DrawWindow(int slot, uintptr_t window, int cw, int ch, const Dib& base, Dib& scratch,
                    const dremsim::Picture& picture, BackBuffers& backs) {
        // The window given to DVR_RealPlay takes the callback of any slot.
        auto it = hooks_.find(slot);
        if (it == hooks_.end() && slot == 0) it = hooks_.begin();
        dremsim::DrawHook hook = it == hooks_.end() ? dremsim::DrawHook{} : it->second;
        const int hookSlot = it == hooks_.end() ? slot : it->first;
        const Dib* source = &base;
        std::optional<StepSpan> callbackSpan(std::in_place, r_.steps, kCallback);
        if (hook.callback && PictureForm(hook.form) && scratch.Ensure(picture.width, picture.height)) {
            scratch.CopyFrom(base);
            if (Still(slot, window, hookSlot, &hook)) {
                Call(hook, r_.handle, scratch.dc(), picture.width, picture.height);
                ++r_.callbacks;
                scratch.Store(r_.spareComposed);
                std::lock_guard<std::mutex> lock(r_.mu);
                Keep(r_.composed, r_.spareComposed);
            }
            source = &scratch;
        }
        callbackSpan.reset();
        BackBuffers::Back* back = backs.For(window, cw, ch);
        if (!back) return;
        const RECT src = SourceOf(p_.region, picture.width, picture.height);
        {
            StepSpan span(r_.steps, kScale);
            ScaleInto(*back, *source, src);
        }
        if (hook.callback && hook.form == dremsim::DrawForm::PlayerDc && Still(slot, window, hookSlot, &hook)) {
            StepSpan span(r_.steps, kCallback);
            const int saved = SaveDC(back->dib.dc());  // what the callback selects stays its own
            Call(hook, r_.handle, back->dib.dc(), cw, ch);
            RestoreDC(back->dib.dc(), saved);
            ++r_.callbacks;
        }
        StepSpan span(r_.steps, kShow);
        HWND wnd = reinterpret_cast<HWND>(window);
        HDC dc = GetDC(wnd);
        if (!dc) return;
        if (!r_.stopping) BitBlt(dc, 0, 0, cw, ch, back->dib.dc(), 0, 0, SRCCOPY);
        ReleaseDC(wnd, dc);
        ++r_.frames;
    }

    Renderer& r_;
    const dremsim::Player& p_;
    std::map<int, dremsim::DrawHook> hooks_;
    unsigned gen_;
};

void Run(const std::shared_ptr<Renderer>& r) {
    r->threadId = GetCurrentThreadId();
    Dib base, scratch;
    BackBuffers backs;
    dremsim::Picture picture;
    auto next = Clock::now();
    bool warnedStream = false;
    for (;;) {
        const int rate = r->engine->FrameRate();
        std::optional<dremsim::Player> p;
        {
            std::unique_lock<std::mutex> lock(r->mu);
            r->cv.wait_until(lock, next, [&] { return r->stop; });
            if (r->stop) return;
            p = r->engine->PlayerOf(r->handle);
            if (p) r->calling = true;  // taken with the copy: a removal waits for this frame
        }
        if (!p) {
            g_log.Warn("player " + std::to_string(r->handle) + " ended: its device logged out");
            return;
        }
        next += std::chrono::milliseconds(1000 / (rate > 0 ? rate : 1));
        if (next < Clock::now()) next = Clock::now();
        if (p->playing) {
            Frame frame(*r, *p);
            if (frame.Prepare(base, picture, warnedStream)) frame.DrawWindows(base, scratch, picture, backs);
        }
        backs.KeepOnly(p->windows);
        {
            std::lock_guard<std::mutex> lock(r->mu);
            r->calling = false;
        }
        r->cv.notify_all();
    }
}

void Finish(const std::shared_ptr<Renderer>& r) {
    {
        std::lock_guard<std::mutex> lock(r->mu);
        r->stop = true;
    }
    r->stopping = true;
    r->cv.notify_all();
    if (!r->thread.joinable()) return;
    if (r->threadId == GetCurrentThreadId())
        r->thread.detach();  // ends after the callback returns
    else
        r->thread.join();
}

}  // namespace

void StartRenderer(const std::shared_ptr<dremsim::Engine>& engine, int32_t player, std::unique_ptr<ClipDecoder> decoder,
                   bool sub, int subWidth, int subHeight) {
    auto r = std::make_shared<Renderer>();
    r->subWidth = subWidth;
    r->subHeight = subHeight;
    r->handle = player;
    r->engine = engine;
    r->decoder = std::move(decoder);
    r->sub = sub;
    std::lock_guard<std::mutex> lock(g_mu);
    r->thread = std::thread([r] { Run(r); });
    g_renderers[player] = r;
}

void StopRenderer(int32_t player) {
    std::shared_ptr<Renderer> r;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        auto it = g_renderers.find(player);
        if (it == g_renderers.end()) return;
        r = it->second;
        g_renderers.erase(it);
    }
    Finish(r);
}

void StopAllRenderers() {
    std::map<int32_t, std::shared_ptr<Renderer>> all;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        all.swap(g_renderers);
    }
    for (auto& [h, r] : all) {
        std::lock_guard<std::mutex> lock(r->mu);
        r->stop = true;
        r->stopping = true;
    }
    for (auto& [h, r] : all) Finish(r);
}

void QuiesceRenderer(int32_t player) {
    auto r = Find(player);
    if (!r) return;
    ++r->generation;
    if (r->threadId == GetCurrentThreadId()) return;
    std::unique_lock<std::mutex> lock(r->mu);
    r->cv.wait(lock, [&] { return !r->calling; });
}

std::optional<dremsim::Picture> CurrentPicture(int32_t player) {
    auto r = Find(player);
    if (!r) return std::nullopt;
    std::lock_guard<std::mutex> lock(r->mu);
    return r->current;
}

std::optional<dremsim::Picture> ComposedPicture(int32_t player) {
    auto r = Find(player);
    if (!r) return std::nullopt;
    std::lock_guard<std::mutex> lock(r->mu);
    return r->composed;
}

uint64_t LiveBitRate(int32_t player) {
    auto r = Find(player);
    if (!r) return 0;
    std::lock_guard<std::mutex> lock(r->mu);
    const auto now = Clock::now();
    uint64_t bytes = 0;
    for (const auto& [when, n] : r->sent)
        if (now - when <= std::chrono::seconds(1)) bytes += n;
    return bytes * 8;
}

std::vector<std::pair<std::string, int64_t>> RendererStats(int32_t player) {
    auto r = Find(player);
    if (!r) return {};
    std::vector<std::pair<std::string, int64_t>> stats = {{"frames_drawn", r->frames.load()},
                                                          {"callbacks_called", r->callbacks.load()},
                                                          {"frames_unseen", r->unseen.load()},
                                                          {"bit_rate", int64_t(LiveBitRate(player))}};
    for (int i = 0; i < kSteps; ++i) stats.push_back({kStepNames[i], r->steps[i].load()});
    // The render thread's CPU time (user and kernel), -1 when it cannot be read.
    int64_t cpu = -1;
    if (HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, r->threadId)) {
        FILETIME created, ended, kernel, user;
        if (GetThreadTimes(t, &created, &ended, &kernel, &user)) {
            auto v = [](FILETIME f) { return int64_t(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime); };
            cpu = (v(kernel) + v(user)) / 10;
        }
        CloseHandle(t);
    }
    stats.push_back({"us_thread_cpu", cpu});
    return stats;
}

}  // namespace dremshell
