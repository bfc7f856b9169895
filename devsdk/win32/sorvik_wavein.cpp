// The microphone capture exports (caller-cleans, exported under the decorated names of the .def)
// over the core's WaveInCapture. Only handles this library handed out and has not closed count;
// any other counts as null.
#include <windows.h>

#include <mutex>
#include <set>

#include "sorvik/sound.h"
#include "wave_devices.h"

namespace {

std::mutex gLock;
std::set<sorvik::WaveInCapture*>& Live() {
    static std::set<sorvik::WaveInCapture*> live;
    return live;
}

// Runs f on a live handle under the lock (Close takes it out first).
template <typename F>
void WithCapture(void* h, F f) {
    std::lock_guard<std::mutex> g(gLock);
    auto* c = static_cast<sorvik::WaveInCapture*>(h);
    if (h && Live().count(c)) f(c);
}

}  // namespace

extern "C" {

void* __cdecl SorvikWaveIn_Open(int channels, int rate, int bits) {
    auto c = sorvik::WaveInCapture::Open(sorvik_dll::MakeWaveIn(), channels, rate, bits);
    if (!c) return nullptr;
    std::lock_guard<std::mutex> g(gLock);
    Live().insert(c.get());
    return c.release();
}

int __cdecl SorvikWaveIn_Close(void* h) {
    sorvik::WaveInCapture* c = nullptr;
    {
        std::lock_guard<std::mutex> g(gLock);
        auto* p = static_cast<sorvik::WaveInCapture*>(h);
        if (h && Live().erase(p)) c = p;
    }
    delete c;
    return 0;
}

int __cdecl SorvikWaveIn_Reset(void* h) {
    WithCapture(h, [](sorvik::WaveInCapture* c) { c->Reset(); });
    return 0;
}

int __cdecl SorvikWaveIn_Start(void* h) {
    WithCapture(h, [](sorvik::WaveInCapture* c) { c->Start(); });
    return 0;
}

int __cdecl SorvikWaveIn_Stop(void* h) {
    WithCapture(h, [](sorvik::WaveInCapture* c) { c->Stop(); });
    return 0;
}

int __cdecl SorvikWaveIn_Dump(void* h, unsigned char* buffer, int size, int* outLength) {
    if (!buffer && size > 0) return 1;
    int result = 1;
    WithCapture(h, [&](sorvik::WaveInCapture* c) { result = c->Dump(buffer, size, outLength); });
    return result;
}

}  // extern "C"
