/*
 * Gathers the factories and hooks from which the library's players get their picture view, stream
 * decoder, sound output, timer and speed label on Windows. RenderView adapts the view interface to
 * a CRender held by value, so the window's surfaces are released with the view. TimerSystem turns
 * the multimedia timer into an event to wait on. MakePlayDeps puts these behind factories, and
 * UsePlayDevices registers the result once per process.
 */
#include "play_devices.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>

#include "render.h"
#include "sorvik/device.h"
#include "wave_devices.h"

namespace sorvik_dll {

namespace {

class RenderView : public sorvik::IPlayView {
public:
    bool Init(int width, int height, void* window) override {
        // The cast selects the HWND overload of CRender::Init, which returns 1 or 0, rather than
        // the void pointer one.
        return render_.Init(width, height, static_cast<HWND>(window)) == 1;
    }
    void Close() override { render_.Close(); }
    void SetChannelName(const std::wstring& name) override { render_.SetChannelName(name.c_str()); }
    void DecodeAndShow(const uint8_t* data, uint32_t length, int width, int height, uint32_t ltime,
                       bool show) override {
        render_.DecodeAndShow(data, length, width, height, 0, ltime, show);
    }
    void Render(const sorvik::DecodedPicture& p, uint32_t ltime) override {
        render_.RenderYV12(p.y, p.yStride, p.u, p.v, p.uvStride, p.width, p.height, 0, ltime);
    }
    void Redraw(const sorvik::DecodedPicture* p) override {
        // Null planes make CRender::Redraw fall back on the copy it kept from DecodeAndShow.
        if (p) render_.Redraw(p->y, p->yStride, p->u, p->v, p->uvStride, p->width, p->height);
        else render_.Redraw(nullptr, 0, nullptr, nullptr, 0, 0, 0);
    }
    int Capture(const char* path) override { return render_.bmpCap(path); }
    int GetPictureSize(uint32_t* width, uint32_t* height) override {
        // CRender refuses null pointers, so it fills locals and the caller may leave out either
        // value.
        int w = 0, h = 0;
        const int r = render_.GetPictureSize(&w, &h);
        if (width) *width = uint32_t(w);
        if (height) *height = uint32_t(h);
        return r;
    }
    int SetDisplayRegion(uint32_t a, uintptr_t region, uint32_t c, uint32_t enable) override {
        return render_.SetDisplayRegion(int(a), reinterpret_cast<const RECT*>(region), int(c), int(enable));
    }
    void SetImageInfo(const int values[5]) override { render_.SetImageInfo(values); }

private:
    CRender render_;
};

// The periodic multimedia timer at the smallest period the system allows (at least 2 ms),
// with the timer resolution raised while it runs.
class TimerSystem : public sorvik::PlaySystem {
public:
    // Auto-reset: each successful wait uses up one tick, and ticks that pass with nobody waiting
    // merge into one.
    TimerSystem() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        TIMECAPS caps{};
        period_ = 2;
        if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
            // A minimum of 1 gives 2 and a minimum of 5 gives 5; if the query fails, 2 stays.
            period_ = caps.wPeriodMin > 2 ? caps.wPeriodMin : 2;
            if (period_ > caps.wPeriodMax) period_ = caps.wPeriodMax;
        }
    }
    ~TimerSystem() override {
        // The timer signals the event, so it must stop before the handle is closed.
        StopTimer();
        if (event_) CloseHandle(event_);
    }
    uint32_t NowMs() override { return timeGetTime(); }
    void StartTimer() override {
        // A second start does nothing, which keeps timeBeginPeriod and timeEndPeriod in pairs.
        if (timer_ || !event_) return;
        timeBeginPeriod(period_);
        timer_ = timeSetEvent(period_, 1, reinterpret_cast<LPTIMECALLBACK>(event_), 0,
                              TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
        if (!timer_) timeEndPeriod(period_);
    }
    void StopTimer() override {
        if (!timer_) return;
        timeKillEvent(timer_);
        timeEndPeriod(period_);
        timer_ = 0;
    }
    void WaitTimer(int maxMs) override {
        // Returns at the next tick or after maxMs, whichever comes first.
        if (timer_) WaitForSingleObject(event_, DWORD(maxMs));
        else PlaySystem::WaitTimer(maxMs);
    }

private:
    HANDLE event_;
    UINT period_;
    MMRESULT timer_ = 0;
};

}  // namespace

sorvik::PlayDeps MakePlayDeps() {
    sorvik::PlayDeps deps;
    deps.makeView = [](int) { return std::unique_ptr<sorvik::IPlayView>(new RenderView); };
    deps.makeDecoder = [](int width, int height) -> std::unique_ptr<sorvik::IStreamDecoder> {
        // Sizes are rounded up to whole macroblocks: a height of 1080 gives 1095 / 16 = 68.
        std::unique_ptr<HiStreamDecoder> d(new HiStreamDecoder((width + 15) / 16, (height + 15) / 16));
        if (!d->ok()) return nullptr;
        return d;
    };
    deps.makeOut = MakeWaveOut;
    deps.makeSystem = [] { return std::unique_ptr<sorvik::PlaySystem>(new TimerSystem); };
    deps.speedLabel = SetSpeedLabel;
    return deps;
}

void UsePlayDevices() {
    static std::once_flag once;
    std::call_once(once, [] { sorvik::SetPlayDevices(MakePlayDeps()); });
}

}  // namespace sorvik_dll
