#include "render.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "shell.h"

namespace dremshell {
namespace {

using Clock = std::chrono::steady_clock;

struct Renderer {
    int32_t handle = 0;
    std::shared_ptr<dremsim::Engine> engine;
    std::unique_ptr<ClipDecoder> decoder;  // the thread's own
    bool sub = false;
    std::thread thread;
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> generation{0};  // bumped when a window or a callback goes
    std::atomic<int64_t> frames{0}, callbacks{0};
    std::mutex mu;  // the fields below
    std::condition_variable cv;
    bool stop = false;
    bool calling = false;  // a frame with callbacks is being drawn
    std::optional<dremsim::Picture> current;
    std::deque<std::pair<Clock::time_point, size_t>> sent;
};

std::mutex g_mu;
// Never destroyed: a process that ends without DVR_Cleanup leaves its threads behind.
std::map<int32_t, std::shared_ptr<Renderer>>& g_renderers = *new std::map<int32_t, std::shared_ptr<Renderer>>;

std::shared_ptr<Renderer> Find(int32_t player) {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_renderers.find(player);
    return it == g_renderers.end() ? nullptr : it->second;
}

// A top-down 24-bit DIB section with its memory DC.
class Dib {
public:
    ~Dib() { Release(); }
    bool Ensure(int w, int h) {
        if (dc_ && w == w_ && h == h_) return true;
        Release();
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bmp_ = dc_ ? CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0) : nullptr;
        if (!bmp_) {
            Release();
            return false;
        }
        old_ = SelectObject(dc_, bmp_);
        w_ = w;
        h_ = h;
        stride_ = (w * 3 + 3) & ~3;
        return true;
    }
    void Load(const dremsim::Picture& p) {
        GdiFlush();
        for (int y = 0; y < h_; ++y)
            std::memcpy(static_cast<uint8_t*>(bits_) + size_t(y) * stride_, p.bgr.data() + size_t(y) * w_ * 3,
                        size_t(w_) * 3);
    }
    void Store(dremsim::Picture& p) const {
        GdiFlush();
        p.width = w_;
        p.height = h_;
        p.bgr.resize(size_t(w_) * h_ * 3);
        for (int y = 0; y < h_; ++y)
            std::memcpy(p.bgr.data() + size_t(y) * w_ * 3, static_cast<const uint8_t*>(bits_) + size_t(y) * stride_,
                        size_t(w_) * 3);
    }
    void CopyFrom(const Dib& other) {
        GdiFlush();
        std::memcpy(bits_, other.bits_, size_t(stride_) * h_);
    }
    HDC dc() const { return dc_; }

private:
    void Release() {
        if (dc_ && old_) SelectObject(dc_, old_);
        if (bmp_) DeleteObject(bmp_);
        if (dc_) DeleteDC(dc_);
        dc_ = nullptr;
        bmp_ = nullptr;
        old_ = nullptr;
        bits_ = nullptr;
    }
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
    int w_ = 0, h_ = 0, stride_ = 0;
};

void Caption(HDC dc, int w, int h, const std::string& text, bool centre) {
    HFONT font =
        CreateFontW(-(h / 14 > 10 ? h / 14 : 10), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::wstring wide(text.begin(), text.end());
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (n > 0) {
        wide.assign(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
    }
    RECT rc{8, 8, w - 8, h - 8};
    UINT flags = centre ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_RIGHT | DT_TOP | DT_SINGLELINE;
    DrawTextW(dc, wide.c_str(), int(wide.size()), &rc, flags);
    SelectObject(dc, old);
    DeleteObject(font);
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

void Run(const std::shared_ptr<Renderer>& r) {
    r->threadId = GetCurrentThreadId();
    Dib base, scratch;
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
            if (p) r->calling = true;
        }
        if (!p) {
            g_log.Warn("player " + std::to_string(r->handle) + " ended: its device logged out");
            return;
        }
        next += std::chrono::milliseconds(1000 / (rate > 0 ? rate : 1));
        if (next < Clock::now()) next = Clock::now();
        unsigned gen = r->generation;

        if (p->playing) {
            const dremsim::Link link = r->engine->LinkOf(p->loginId);
            const std::vector<uint8_t>* unit = nullptr;
            bool key = false;
            if (p->sub != r->sub) {
                std::string why;
                auto d = ClipDecoder::Open(ClipPath(p->channel, p->sub), why);
                if (d) {
                    r->decoder = std::move(d);
                    r->sub = p->sub;
                } else if (!warnedStream) {
                    warnedStream = true;
                    g_log.Warn("player " + std::to_string(r->handle) + ": stream not switched: " + why);
                }
            }
            bool ok = true;
            if (link == dremsim::Link::Lost) {
                picture.width = p->sub ? 352 : 704;
                picture.height = p->sub ? 288 : 576;
                picture.bgr.assign(size_t(picture.width) * picture.height * 3, 0);
            } else {
                ok = r->decoder->Next(picture, unit, key);
                if (ok) dremsim::ApplyEffects(r->engine->EffectsOf(p->loginId, p->channel), picture);
            }
            if (ok && base.Ensure(picture.width, picture.height)) {
                base.Load(picture);
                Caption(base.dc(), picture.width, picture.height, r->engine->DeviceNameOf(p->loginId), false);
                if (link == dremsim::Link::Lost) Caption(base.dc(), picture.width, picture.height, "NO SIGNAL", true);
                dremsim::Picture shown;
                base.Store(shown);
                if (unit) {
                    Recordings().Append(r->handle, unit->data(), unit->size(), key);
                    if (uint32_t pad = r->engine->RecordPadding()) {
                        auto filler = dremsim::FillerUnit(pad);
                        Recordings().Append(r->handle, filler.data(), filler.size(), false);
                    }
                }
                {
                    std::lock_guard<std::mutex> lock(r->mu);
                    r->current = std::move(shown);
                    const auto now = Clock::now();
                    if (unit) r->sent.push_back({now, unit->size()});
                    while (!r->sent.empty() && now - r->sent.front().first > std::chrono::seconds(1))
                        r->sent.pop_front();
                }
                // Each window in its slot's form; what was taken away meanwhile is skipped.
                auto hooks = p->hooks;
                auto windows = p->windows;
                auto still = [&](int slot, uintptr_t window, int hookSlot, dremsim::DrawHook* hook) {
                    if (r->stopping) return false;
                    if (r->generation == gen) return true;
                    gen = r->generation;
                    auto fresh = r->engine->PlayerOf(r->handle);
                    if (!fresh) return false;
                    hooks = fresh->hooks;
                    bool present = false;
                    for (const auto& sw : fresh->windows) present = present || sw == std::make_pair(slot, window);
                    if (hook) {
                        auto it = hooks.find(hookSlot);
                        if (it == hooks.end()) return false;
                        *hook = it->second;
                    }
                    return present;
                };
                for (const auto& [slot, window] : windows) {
                    if (!still(slot, window, slot, nullptr)) continue;
                    HWND wnd = reinterpret_cast<HWND>(window);
                    if (!IsWindow(wnd)) continue;
                    RECT client{};
                    GetClientRect(wnd, &client);
                    const int cw = client.right, ch = client.bottom;
                    if (cw <= 0 || ch <= 0) continue;
                    // The window given to DVR_RealPlay takes the callback of any slot.
                    auto it = hooks.find(slot);
                    if (it == hooks.end() && slot == 0) it = hooks.begin();
                    dremsim::DrawHook hook = it == hooks.end() ? dremsim::DrawHook{} : it->second;
                    const int hookSlot = it == hooks.end() ? slot : it->first;
                    HDC source = base.dc();
                    if (hook.callback && PictureForm(hook.form) && scratch.Ensure(picture.width, picture.height)) {
                        scratch.CopyFrom(base);
                        if (still(slot, window, hookSlot, &hook)) {
                            Call(hook, r->handle, scratch.dc(), picture.width, picture.height);
                            ++r->callbacks;
                        }
                        source = scratch.dc();
                    }
                    HDC dc = GetDC(wnd);
                    if (!dc) continue;
                    HDC back = CreateCompatibleDC(dc);
                    HBITMAP bitmap = CreateCompatibleBitmap(dc, cw, ch);
                    HGDIOBJ old = SelectObject(back, bitmap);
                    const RECT src = SourceOf(p->region, picture.width, picture.height);
                    SetStretchBltMode(back, COLORONCOLOR);
                    StretchBlt(back, 0, 0, cw, ch, source, src.left, src.top, src.right - src.left,
                               src.bottom - src.top, SRCCOPY);
                    if (hook.callback && hook.form == dremsim::DrawForm::PlayerDc &&
                        still(slot, window, hookSlot, &hook)) {
                        Call(hook, r->handle, back, cw, ch);
                        ++r->callbacks;
                    }
                    if (!r->stopping) BitBlt(dc, 0, 0, cw, ch, back, 0, 0, SRCCOPY);
                    SelectObject(back, old);
                    DeleteObject(bitmap);
                    DeleteDC(back);
                    ReleaseDC(wnd, dc);
                    ++r->frames;
                }
            }
        }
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
                   bool sub) {
    auto r = std::make_shared<Renderer>();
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
    return {{"frames_drawn", r->frames.load()},
            {"callbacks_called", r->callbacks.load()},
            {"bit_rate", int64_t(LiveBitRate(player))}};
}

}  // namespace dremshell
