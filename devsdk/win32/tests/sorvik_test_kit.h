// What the Wine tests of Sorvik.dll share: a pumped wait, files in the output folder, a
// logged-in device of the run's simulator, video windows and the still channel's reference
// picture. Defined inline: each test program includes it once.
#pragma once
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qdsysim_control.h"
#include "sorvik.h"
#include "sorvik_dll_access.h"
#include "video_window.h"
#include "vistrel/bytes.h"

namespace sorvik_test {

using Bytes = std::vector<uint8_t>;

inline bool PumpUntil(const std::function<bool()>& cond, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (cond()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        Sleep(10);
    }
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string Out(const char* name) {
    CreateDirectoryA(SORVIK_TEST_OUT, nullptr);
    return std::string(SORVIK_TEST_OUT) + "/" + name;
}

// A device of the simulator and a login to it.
class Session {
public:
    bool Start(nlohmann::json settings) {
        std::string error;
        if (!control.Connect(&error)) return false;
        settings["op"] = "create_device";
        settings["pace"] = "realtime";
        dev = control.Request(settings);
        if (!dev.value("ok", false)) return false;
        if (!FN(DVS_Init)()) return false;
        login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
        FN(DVS_Login)(&login);
        return PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000);
    }
    ~Session() {
        if (stopped) {
            FN(DVS_Logout)(&login);
            CloseHandle(stopped);
        }
        if (dev.contains("id")) control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
    }
    nlohmann::json Log() { return control.Request({{"op", "log"}, {"id", dev["id"]}})["entries"]; }
    // The arguments of the play command `command` (STREAM_CONTROL on the command connection:
    // command word, argument word) that the device received, in order.
    std::vector<uint32_t> PlayCommands(uint32_t command) {
        std::vector<uint32_t> out;
        for (const auto& e : Log()) {
            if (e.value("event", "") != "packet" || e.value("conn", "") != "command" || e.value("info_type", 0) != 27)
                continue;
            const std::string hex = e.value("payload", "");
            if (hex.size() < 16) continue;
            auto word = [&](size_t at) {
                uint32_t v = 0;
                for (int i = 3; i >= 0; --i) v = v << 8 | uint32_t(std::stoul(hex.substr(at + 2 * i, 2), nullptr, 16));
                return v;
            };
            if (word(0) == command) out.push_back(word(8));
        }
        return out;
    }

    qdsysim::Control control;
    nlohmann::json dev;
    DvsLoginInfo login = {};
    HANDLE stopped = nullptr;
};

// 24-bit bottom-up BMP of rows of 0x00RRGGBB.
inline void WriteBmp24(const std::string& path, int w, int h, const std::vector<unsigned>& px) {
    const int row = (w * 3 + 3) & ~3;
    Bytes b(54 + size_t(row) * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    vistrel::StoreU32(&b[2], uint32_t(b.size()));
    vistrel::StoreU32(&b[10], 54);
    vistrel::StoreU32(&b[14], 40);
    vistrel::StoreU32(&b[18], uint32_t(w));
    vistrel::StoreU32(&b[22], uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned c = px[size_t(h - 1 - y) * w + x];
            uint8_t* p = &b[54 + size_t(y) * row + x * 3];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The decoder's first picture of the still channel through the renderer's colour formula.
inline std::vector<unsigned> Reference(int w, int h) {
    const Bytes yuv = ReadFile(std::string(SORVIK_TEST_MEDIA) + "/main_2_first.yuv");
    std::vector<unsigned> out;
    if (yuv.size() != size_t(w) * h * 3 / 2) return out;
    const uint8_t* Y = yuv.data();
    const uint8_t* U = Y + w * h;
    const uint8_t* V = U + w * h / 4;
    auto p = [](int x, int c) { return (x * 8 * c) >> 16; };
    auto sat = [](int v) { return unsigned(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int l = Y[y * w + x] > 16 ? Y[y * w + x] - 16 : 0;
            const int u = U[(y / 2) * (w / 2) + x / 2] - 128, v = V[(y / 2) * (w / 2) + x / 2] - 128;
            const unsigned b = sat(p(l, 9576) + p(u, 16591));
            const unsigned g = sat(p(l, 9576) + p(u, -3218) + p(v, -6686));
            const unsigned r = sat(p(l, 9576) + p(v, 13123));
            out.push_back(r << 16 | g << 8 | b);
        }
    return out;
}

// The pixels of a 24-bit BMP file (w x h) as rows of 0x00RRGGBB, top row first; empty when
// the file is too short.
inline std::vector<unsigned> BmpPixels(const Bytes& bmp, int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<unsigned> out;
    if (bmp.size() < 54 + size_t(row) * h) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bmp[54 + size_t(h - 1 - y) * row + x * 3];
            out.push_back(unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0]);
        }
    return out;
}

// Pixels of a 24-bit BMP file (w x h) more than 2 apart from the wanted picture; *maxDiff the
// largest difference. All pixels count as apart when the file is too short.
inline int PixelsApart(const Bytes& bmp, const std::vector<unsigned>& want, int w, int h, int* maxDiff) {
    const int row = (w * 3 + 3) & ~3;
    if (bmp.size() < 54 + size_t(row) * h || want.size() != size_t(w) * h) return w * h;
    int off = 0;
    *maxDiff = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bmp[54 + size_t(h - 1 - y) * row + x * 3];
            const unsigned c = want[size_t(y) * w + x];
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(p[k]) - int((c >> (8 * k)) & 0xFF)));
            *maxDiff = std::max(*maxDiff, d);
            if (d > 2) ++off;
        }
    return off;
}

}  // namespace sorvik_test
