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
#include "window_dc.h"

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
    // Counts nothing when steps is null.
    StepSpan(std::atomic<int64_t>* steps, Step step) : to_(steps ? &steps[step] : nullptr), t0_(Clock::now()) {}
    ~StepSpan() {
        if (to_) *to_ += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0_).count();
    }
    StepSpan(const StepSpan&) = delete;
    StepSpan& operator=(const StepSpan&) = delete;

private:
    std::atomic<int64_t>* to_;
    Clock::time_point t0_;
};

// A frame's full-size picture: converted, adjusted, resized to width x height when that is
// not the frame's size, and captioned, on base; no frame (null): black width x height.
// work is scratch. Steps, when given, get the time of each part.
bool MakePicture(const dremsim::Planes* frame, int width, int height, const dremsim::Effects& effects,
                 const Captions& captions, Dib& base, dremsim::Picture& work, std::atomic<int64_t>* steps) {
    if (!frame) {
        work.width = width;
        work.height = height;
        work.bgr.assign(size_t(width) * height * 3, 0);
    } else if (effects.Neutral() && width == frame->width && height == frame->height) {
        // A picture shown as decoded is converted straight into the DIB.
        StepSpan span(steps, kConvert);
        if (!base.Ensure(frame->width, frame->height)) return false;
        GdiFlush();
        dremsim::I420ToBgrRows(*frame, base.bits(), base.stride());
        work.bgr.clear();
    } else {
        {
            StepSpan span(steps, kConvert);
            dremsim::I420ToBgr(*frame, work);
        }
        StepSpan span(steps, kEffects);
        dremsim::ApplyEffects(effects, work);
        if (width != frame->width || height != frame->height) work = dremsim::Resized(work, width, height);
    }
    if (!work.bgr.empty()) {
        StepSpan span(steps, kLoad);
        if (!base.Ensure(work.width, work.height)) return false;
        base.Load(work);
    }
    StepSpan span(steps, kCaptions);
    DrawCaptions(base.dc(), width, height, captions);
    return true;
}

// What a frame's full-size picture is made of, kept instead of the picture when no window
// needed it: the decoded planes, held by reference (a copy of them, half the bytes of the
// picture, only when that cannot be had).
struct Makings {
    std::shared_ptr<const dremsim::Planes> held;
    int frameWidth = 0, frameHeight = 0;
    std::vector<uint8_t> y, u, v;  // the copy: rows packed
    int width = 0, height = 0;     // the picture's
    dremsim::Effects effects;
    Captions captions;

    void Take(const dremsim::Planes& p, std::shared_ptr<const dremsim::Planes> ref) {
        held = std::move(ref);
        if (held) return;
        frameWidth = p.width;
        frameHeight = p.height;
        const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
        auto copy = [](std::vector<uint8_t>& to, const uint8_t* from, int stride, int w, int h) {
            to.resize(size_t(w) * h);
            for (int r = 0; r < h; ++r) std::memcpy(to.data() + size_t(r) * w, from + size_t(r) * stride, size_t(w));
        };
        copy(y, p.y, p.yStride, p.width, p.height);
        copy(u, p.u, p.uStride, cw, ch);
        copy(v, p.v, p.vStride, cw, ch);
    }
    dremsim::Planes Planes() const {
        if (held) return *held;
        const int cw = (frameWidth + 1) / 2;
        return dremsim::Planes{y.data(), u.data(), v.data(), frameWidth, cw, cw, frameWidth, frameHeight};
    }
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
    std::atomic<int64_t> unseen{0};                  // window frames left out: nobody saw the window
    std::atomic<int64_t> onePass{0};                 // frames shown without their full-size picture
    std::atomic<int64_t> made{0}, madeWhenAsked{0};  // full-size pictures, on the thread and for callers
    std::atomic<int64_t> steps[kSteps] = {};
    std::mutex mu;  // the fields below
    std::condition_variable cv;
    bool stop = false;
    bool calling = false;  // a frame with callbacks is being drawn
    // The last picture: current, or made from makings when asked (pending). Counted by kept;
    // index is its frame's in the clip (-1: none, NO SIGNAL).
    std::optional<dremsim::Picture> current;
    std::optional<Makings> makings;
    bool pending = false;
    uint64_t kept = 0;
    int64_t index = -1;
    int64_t shownIndex = -1;                   // the same of the last picture drawn into the windows
    std::optional<dremsim::Picture> composed;  // the last picture a picture-sized callback drew on
    std::deque<std::pair<Clock::time_point, size_t>> sent;
    // The render thread's own: buffers of the pictures kept before, filled again.
    dremsim::Picture spare, spareComposed;
    Makings spareMakings;
};

// Keeps fresh as the last one; fresh is left with the buffer of the one before.
template <class T>
void Keep(std::optional<T>& kept, T& fresh) {
    if (kept)
        std::swap(*kept, fresh);
    else
        kept = std::move(fresh);
}

std::mutex g_renderMu;
// Never destroyed: a process that ends without DVR_Cleanup leaves its threads behind.
std::map<int32_t, std::shared_ptr<Renderer>>& g_renderers = *new std::map<int32_t, std::shared_ptr<Renderer>>;

std::shared_ptr<Renderer> Find(int32_t player) {
    std::lock_guard<std::mutex> lock(g_renderMu);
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
// scaler's tables, the masks of its captions and whether anybody saw the window when last asked.
class BackBuffers {
public:
    struct Back {
        Dib dib;
        dremsim::BgrxScaler scaler;
        dremsim::I420Scaler frameScaler;
        CaptionMask captions;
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

// One frame of a player on its render thread: the picture, then each window. A window no larger
// than the part shown gets its pixels converted and scaled from the decoded frame in one pass
// when every window is so (or there is none), the link is up and no callback draws on the
// picture itself; the full-size picture is then made only when a caller asks for it
// (CurrentPicture). A lost link's NO SIGNAL picture is always made at full size.
class Frame {
public:
    Frame(Renderer& r, const dremsim::Player& p) : r_(r), p_(p), hooks_(p.hooks), gen_(r.generation) {}

    // The next picture (decoded, or NO SIGNAL while the connection is lost) shown in each
    // window, fed to a recording and kept for captures.
    void Draw(Dib& base, Dib& scratch, dremsim::Picture& work, BackBuffers& backs, bool& warnedStream) {
        const dremsim::Link link = r_.engine->LinkOf(p_.loginId);
        SwitchStream(warnedStream);
        const std::vector<uint8_t>* unit = nullptr;
        bool key = false;
        const bool sized = p_.sub && r_.subWidth > 0;
        const bool lost = link == dremsim::Link::Lost;
        dremsim::Planes frame;
        dremsim::Effects effects;
        int width = sized ? r_.subWidth : p_.sub ? 352 : 704, height = sized ? r_.subHeight : p_.sub ? 288 : 576;
        if (!lost) {
            effects = r_.engine->EffectsOf(p_.loginId, p_.channel);
            StepSpan span(r_.steps, kDecode);
            if (!r_.decoder->NextPlanes(frame, unit, key)) return;
            if (!sized) width = frame.width, height = frame.height;
        }
        Captions captions;
        captions.lost = lost;
        captions.device = r_.engine->DeviceNameOf(p_.loginId);
        if (auto conn = r_.engine->TargetOf(p_.loginId); conn && conn->device >= 0)
            captions.ptz = Config().PtzCaption(conn->device, p_.channel);

        const RECT part = SourceOf(p_.region, width, height);
        const std::vector<Target> targets = Targets(backs);
        bool onePass = !lost;
        for (const auto& [slot, hook] : hooks_) onePass = onePass && !(hook.callback && PictureForm(hook.form));
        for (const Target& t : targets)
            onePass = onePass && t.w <= part.right - part.left && t.h <= part.bottom - part.top;
        if (onePass) {
            {
                StepSpan span(r_.steps, kKeep);
                r_.spareMakings.Take(frame, r_.decoder->HoldPlanes());
                r_.spareMakings.width = width;
                r_.spareMakings.height = height;
                r_.spareMakings.effects = effects;
                r_.spareMakings.captions = captions;
            }
            {
                std::lock_guard<std::mutex> lock(r_.mu);
                Keep(r_.makings, r_.spareMakings);
                r_.pending = true;
                KeptLocked(unit);
            }
            r_.spareMakings.held.reset();  // the frame before goes back to the decoder
        } else {
            if (!MakePicture(lost ? nullptr : &frame, width, height, effects, captions, base, work, r_.steps)) return;
            ++r_.made;
            // Into the buffer of the picture kept before last: a new 1.2 MB buffer a frame on
            // every player's thread cost more than the drawing.
            {
                StepSpan span(r_.steps, kKeep);
                base.Store(r_.spare);
            }
            std::lock_guard<std::mutex> lock(r_.mu);
            Keep(r_.current, r_.spare);
            r_.pending = false;
            KeptLocked(unit);
        }
        if (unit) {
            StepSpan span(r_.steps, kRecord);
            Record(*unit, key);
        }
        if (onePass && !targets.empty()) ++r_.onePass;
        for (const Target& t : targets) {
            if (!Still(t.slot, t.window, t.slot, nullptr)) continue;
            if (onePass)
                DrawScaled(t, frame, width, height, part, effects, captions, backs);
            else
                DrawWindow(t, base, scratch, width, height, part, backs);
        }
        std::lock_guard<std::mutex> lock(r_.mu);
        r_.shownIndex = unit ? r_.decoder->Shown() : -1;
    }

private:
    // A window to draw into, w x h.
    struct Target {
        int slot;
        uintptr_t window;
        int w, h;
    };

    // Each window in its slot's form; what was taken away meanwhile is skipped, and so is a
    // window nobody sees (hidden, on a hidden parent, in a minimised top-level window or
    // covered by a maximised one): no scaling, no copy, no draw callback, as the player
    // library does.
    std::vector<Target> Targets(BackBuffers& backs) {
        std::vector<Target> targets;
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
            targets.push_back(Target{slot, window, int(client.right), int(client.bottom)});
        }
        return targets;
    }

    // Called with r_.mu held once the picture or its makings are kept.
    void KeptLocked(const std::vector<uint8_t>* unit) {
        ++r_.kept;
        r_.index = unit ? r_.decoder->Shown() : -1;
        const auto now = Clock::now();
        if (unit) r_.sent.push_back({now, unit->size()});
        while (!r_.sent.empty() && now - r_.sent.front().first > std::chrono::seconds(1)) r_.sent.pop_front();
    }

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
        for (bool byAlarm : {false, true})
            Recordings().Append(dremsim::LiveRecordingKey(r_.handle, byAlarm), unit.data(), unit.size(), key,
                                r_.engine->RecordPadding());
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

    // The hook of the window's slot; the window given to DVR_RealPlay takes the callback of any slot.
    dremsim::DrawHook HookOf(int slot, int* hookSlot) const {
        auto it = hooks_.find(slot);
        if (it == hooks_.end() && slot == 0) it = hooks_.begin();
        *hookSlot = it == hooks_.end() ? slot : it->first;
        return it == hooks_.end() ? dremsim::DrawHook{} : it->second;
    }

    // The part of the full-size picture on base (or on the picture a callback drew on) scaled into the window.
    void DrawWindow(const Target& t, const Dib& base, Dib& scratch, int width, int height, const RECT& part,
                    BackBuffers& backs) {
        int hookSlot = 0;
        dremsim::DrawHook hook = HookOf(t.slot, &hookSlot);
        const Dib* source = &base;
        std::optional<StepSpan> callbackSpan(std::in_place, r_.steps, kCallback);
        if (hook.callback && PictureForm(hook.form) && scratch.Ensure(width, height)) {
            scratch.CopyFrom(base);
            if (Still(t.slot, t.window, hookSlot, &hook)) {
                Call(hook, r_.handle, scratch.dc(), width, height);
                ++r_.callbacks;
                scratch.Store(r_.spareComposed);
                std::lock_guard<std::mutex> lock(r_.mu);
                Keep(r_.composed, r_.spareComposed);
            }
            source = &scratch;
        }
        callbackSpan.reset();
        BackBuffers::Back* back = backs.For(t.window, t.w, t.h);
        if (!back) return;
        {
            StepSpan span(r_.steps, kScale);
            ScaleInto(*back, *source, part);
        }
        Show(t, hook, hookSlot, *back);
    }

    // The window's pixels straight from the decoded frame, adjusted, with the captions where
    // the picture's would be scaled to.
    void DrawScaled(const Target& t, const dremsim::Planes& frame, int width, int height, const RECT& part,
                    const dremsim::Effects& effects, const Captions& captions, BackBuffers& backs) {
        int hookSlot = 0;
        dremsim::DrawHook hook = HookOf(t.slot, &hookSlot);
        BackBuffers::Back* back = backs.For(t.window, t.w, t.h);
        if (!back) return;
        dremsim::I420Scaler::Part from;
        from.pictureWidth = width;
        from.pictureHeight = height;
        from.left = part.left;
        from.top = part.top;
        from.width = part.right - part.left;
        from.height = part.bottom - part.top;
        {
            StepSpan span(r_.steps, kScale);
            GdiFlush();
            back->frameScaler.Scale(frame, from, back->dib.bits(), back->dib.stride(), t.w, t.h);
        }
        if (!effects.Neutral()) {
            StepSpan span(r_.steps, kEffects);
            dremsim::ApplyEffectsRows(effects, back->dib.bits(), back->dib.stride(), t.w, t.h, 4);
        }
        {
            // From masks drawn when the texts or the window's size change: DrawText on every
            // window at every frame queued the render threads in the GDI.
            StepSpan span(r_.steps, kCaptions);
            const CaptionView view{from.left, from.top, from.width, from.height, t.w, t.h};
            if (!back->captions.Lay(width, height, captions, view, back->dib.bits(), back->dib.stride(), t.w, t.h))
                DrawCaptions(back->dib.dc(), width, height, captions, view);
        }
        Show(t, hook, hookSlot, *back);
    }

    // The window-sized callback on the back buffer, then the back buffer to the window.
    void Show(const Target& t, dremsim::DrawHook hook, int hookSlot, BackBuffers::Back& back) {
        if (hook.callback && hook.form == dremsim::DrawForm::PlayerDc && Still(t.slot, t.window, hookSlot, &hook)) {
            StepSpan span(r_.steps, kCallback);
            const int saved = SaveDC(back.dib.dc());  // what the callback selects stays its own
            Call(hook, r_.handle, back.dib.dc(), t.w, t.h);
            RestoreDC(back.dib.dc(), saved);
            ++r_.callbacks;
        }
        StepSpan span(r_.steps, kShow);
        {
            const WindowDc dc(reinterpret_cast<HWND>(t.window));
            if (!dc.dc()) return;
            if (!r_.stopping) BitBlt(dc.dc(), 0, 0, t.w, t.h, back.dib.dc(), 0, 0, SRCCOPY);
        }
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
    dremsim::Picture work;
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
            // A device that closed the connection ends its players; the caller's logout should not.
            if (r->engine->EndedByTheDevice(r->handle))
                g_log.Add("player " + std::to_string(r->handle) + " ended with its device's connection");
            else
                g_log.Warn("player " + std::to_string(r->handle) + " ended: its device logged out");
            return;
        }
        next += std::chrono::milliseconds(1000 / (rate > 0 ? rate : 1));
        if (next < Clock::now()) next = Clock::now();
        if (p->playing) {
            Frame frame(*r, *p);
            frame.Draw(base, scratch, work, backs, warnedStream);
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
    std::lock_guard<std::mutex> lock(g_renderMu);
    r->thread = std::thread([r] { Run(r); });
    g_renderers[player] = r;
}

void StopRenderer(int32_t player) {
    std::shared_ptr<Renderer> r;
    {
        std::lock_guard<std::mutex> lock(g_renderMu);
        auto it = g_renderers.find(player);
        if (it == g_renderers.end()) return;
        r = it->second;
        g_renderers.erase(it);
    }
    Finish(r);
}

bool HasRenderer(int32_t player) { return Find(player) != nullptr; }

void StopAllRenderers() {
    std::map<int32_t, std::shared_ptr<Renderer>> all;
    {
        std::lock_guard<std::mutex> lock(g_renderMu);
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
    std::optional<Makings> makings;
    uint64_t kept = 0;
    {
        std::lock_guard<std::mutex> lock(r->mu);
        if (!r->pending) return r->current;
        makings = r->makings;  // copied: the render thread goes on
        kept = r->kept;
    }
    const dremsim::Planes frame = makings->Planes();
    Dib base;
    dremsim::Picture picture;
    if (!MakePicture(&frame, makings->width, makings->height, makings->effects, makings->captions, base, picture,
                     nullptr))
        return std::nullopt;
    base.Store(picture);
    ++r->madeWhenAsked;
    std::lock_guard<std::mutex> lock(r->mu);
    if (r->kept == kept) {  // still the last: made once for every caller
        r->current = picture;
        r->pending = false;
    }
    return picture;
}

std::optional<std::pair<int, int>> CurrentPictureSize(int32_t player) {
    auto r = Find(player);
    if (!r) return std::nullopt;
    std::lock_guard<std::mutex> lock(r->mu);
    if (r->pending) return std::make_pair(r->makings->width, r->makings->height);
    if (r->current) return std::make_pair(r->current->width, r->current->height);
    return std::nullopt;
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
    std::vector<std::pair<std::string, int64_t>> stats = {
        {"frames_drawn", r->frames.load()},        {"callbacks_called", r->callbacks.load()},
        {"frames_unseen", r->unseen.load()},       {"frames_one_pass", r->onePass.load()},
        {"pictures_made", r->made.load()},         {"pictures_made_when_asked", r->madeWhenAsked.load()},
        {"bit_rate", int64_t(LiveBitRate(player))}};
    {
        std::lock_guard<std::mutex> lock(r->mu);
        stats.push_back({"picture_index", r->index});
        stats.push_back({"shown_index", r->shownIndex});
    }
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
