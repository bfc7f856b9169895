// Sorvik.dll as a caller sees it: its exported names, the handle checks of every export, and a
// login through a window against the run's device simulator at the library's real timings.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qdsysim_control.h"
#include "sorvik.h"
#include "sorvik/ps_file.h"
#include "handle_census.h"
#include "sorvik_dll_access.h"
#include "vistrel/text_convert.h"
#include "win_file_system.h"
#include "vistrel/file_io.h"
#include "vistrel/high_place.h"
#include "vistrel/time_scale.h"
#include "winrig.h"

namespace {

using sorvik_test::Dll;
using sorvik_test::kNames;
using sorvik_test::SimulatorLogin;

TEST(SorvikDll, ExportsEveryListedName) {
    ASSERT_NE(Dll(), nullptr) << GetLastError();
    EXPECT_EQ(sizeof kNames / sizeof kNames[0], 88u);
    for (const char* n : kNames) EXPECT_NE(GetProcAddress(Dll(), n), nullptr) << n;
}

#if defined(__i386__)
// Calls f with four argument words as a caller-cleans caller; returns how far the stack pointer
// moved over the call and the caller's own cleanup (0 when the callee left the arguments).
long StackDrift(FARPROC f, const long args[4], long* result) {
    long drift, value;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 12(%%ebx)\n\t"
        "pushl 8(%%ebx)\n\t"
        "pushl 4(%%ebx)\n\t"
        "pushl (%%ebx)\n\t"
        "call *%%edi\n\t"
        "addl $16, %%esp\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%esi, %%ecx\n\t"
        : "=c"(drift), "=a"(value)
        : "b"(args), "D"(f)
        : "edx", "esi", "memory", "cc");
    *result = value;
    return drift;
}

TEST(SorvikDll, WaveInExportsLeaveTheCallersStackBalanced) {
    const long open[4] = {1, 8000, 16, 0};
    long handle = 0;
    FARPROC openFn = GetProcAddress(Dll(), "?WaveIn_Open@@YAPAXHHH@Z");
    ASSERT_NE(openFn, nullptr);
    EXPECT_EQ(StackDrift(openFn, open, &handle), 0);
    int got = 0;
    unsigned char buffer[16];
    const long dump[4] = {handle, reinterpret_cast<long>(buffer), 0, reinterpret_cast<long>(&got)};
    for (const char* name : {"?WaveIn_Start@@YAHPAX@Z", "?WaveIn_Stop@@YAHPAX@Z", "?WaveIn_Reset@@YAHPAX@Z",
                             "?WaveIn_Dump@@YAHPAXPAEHPAH@Z", "?WaveIn_Close@@YAHPAX@Z"}) {
        long result = -1;
        FARPROC f = GetProcAddress(Dll(), name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(StackDrift(f, dump, &result), 0) << name;
        EXPECT_EQ(result, std::strstr(name, "Dump") ? 1 : 0) << name;  // size 0: out length 0 and 1
    }
}
#endif

// A caller-cleans export by name, through void(*)() to its own type.
template <typename F>
F Cdecl(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(Dll(), name)));
}

TEST(SorvikDll, WaveInCallsOnNullAndUnknownHandles) {
    using Open = void*(__cdecl*)(int, int, int);
    using One = int(__cdecl*)(void*);
    using Dump = int(__cdecl*)(void*, unsigned char*, int, int*);
    auto close = Cdecl<One>("?WaveIn_Close@@YAHPAX@Z");
    auto dump = Cdecl<Dump>("?WaveIn_Dump@@YAHPAXPAEHPAH@Z");
    auto open = Cdecl<Open>("?WaveIn_Open@@YAPAXHHH@Z");
    ASSERT_TRUE(close && dump && open);
    EXPECT_EQ(close(nullptr), 0);
    int got = 7;
    unsigned char buffer[8];
    EXPECT_EQ(dump(nullptr, buffer, 8, &got), 1);
    EXPECT_EQ(got, 7);
    int unknown = 0;
    EXPECT_EQ(dump(&unknown, buffer, 8, &got), 1);  // not a handle of the library
    EXPECT_EQ(close(&unknown), 0);
    EXPECT_EQ(open(0, 8000, 16), nullptr);
}

TEST(SorvikDll, VoiceCodecExportsRoundTrip) {
    using Reset = int32_t(__cdecl*)(void*, int32_t);
    using Encode = int32_t(__cdecl*)(void*, const int16_t*, uint8_t*, int32_t);
    using Decode = int32_t(__cdecl*)(void*, const uint8_t*, int16_t*, int32_t*);
    auto encReset = Cdecl<Reset>("HI_VOICE_EncReset");
    auto decReset = Cdecl<Reset>("HI_VOICE_DecReset");
    auto encode = Cdecl<Encode>("HI_VOICE_EncodeFrame");
    auto decode = Cdecl<Decode>("HI_VOICE_DecodeFrame");
    ASSERT_TRUE(encReset && decReset && encode && decode);
    static uint8_t enc[1024], dec[1024];
    ASSERT_EQ(encReset(enc, 3), 0);
    ASSERT_EQ(decReset(dec, 3), 0);
    int16_t pcm[320], back[320];
    for (int i = 0; i < 320; ++i) pcm[i] = static_cast<int16_t>((i % 40 - 20) * 300);
    uint8_t frame[168];
    ASSERT_EQ(encode(enc, pcm, frame, 320), 0);
    int32_t samples = 0;
    ASSERT_EQ(decode(dec, frame, back, &samples), 0);
    EXPECT_EQ(samples, 320);
}

TEST(SorvikDll, VoiceCodecVersionAndTranscodingExports) {
    using Version = int32_t(__cdecl*)(char*, int32_t);
    using TransReset = int32_t(__cdecl*)(void*, int32_t, int32_t);
    using TransFrame = int32_t(__cdecl*)(void*, const uint8_t*, uint8_t*, int32_t*);
    auto version = Cdecl<Version>("HI_VOICE_GetVersion");
    auto transReset = Cdecl<TransReset>("HI_VOICE_TransCodeReset");
    auto transFrame = Cdecl<TransFrame>("HI_VOICE_TransCodeFrame");
    ASSERT_TRUE(version && transReset && transFrame);
    char text[64];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(version(text, sizeof text), 0);
    EXPECT_NE(std::strstr(text, "type 3"), nullptr) << text;
    char cut[8];
    ASSERT_EQ(version(cut, sizeof cut), 0);
    EXPECT_EQ(std::strlen(cut), 7u) << "cut to the buffer";
    EXPECT_EQ(std::string(cut), std::string(text, 7));
    EXPECT_EQ(version(nullptr, 8), -1);
    EXPECT_EQ(version(text, 0), -1);

    // Transcoding is not offered: the length (the fourth argument) comes back 0.
    static uint8_t state[1024];
    uint8_t in[168] = {}, out[168] = {};
    int32_t length = 9;
    EXPECT_EQ(transReset(state, 3, 1), -5);
    EXPECT_EQ(transFrame(state, in, out, &length), -5);
    EXPECT_EQ(length, 0);
}

TEST(SorvikDll, TellsItsVersionBeforeInit) {
    ASSERT_NE(FN(DVS_GetSDKVersion), nullptr);
    EXPECT_EQ(FN(DVS_GetSDKVersion)(), 0x20001u);
    ASSERT_TRUE(FN(DVS_Init)());
    FN(DVS_Cleanup)();
    EXPECT_EQ(FN(DVS_GetSDKVersion)(), 0x20001u);
}

// Null handles: each export's failure value and the last error it leaves (from 0).
TEST(SorvikDll, NullHandlesGiveEachExportsFailure) {
    ASSERT_TRUE(FN(DVS_Init)());
    uint8_t buf[1040] = {};
    DWORD word = 0;
    DVS_STREAM stream = nullptr;
    DVS_PLAY play = nullptr;
    HWND windows[1] = {};
    struct Row {
        const char* name;
        std::function<long()> call;
        long result;
        int lastError;
    } rows[] = {
        {"DVS_IsOnline", [] { return long(FN(DVS_IsOnline)(nullptr)); }, 0, 3},
        {"DVS_StartListen", [] { return long(FN(DVS_StartListen)(nullptr)); }, 0, 3},
        {"DVS_StopListen", [] { return long(FN(DVS_StopListen)(nullptr)); }, 0, 3},
        {"DVS_GetDeviceInfo", [&] { return long(FN(DVS_GetDeviceInfo)(nullptr, buf)); }, 0, 3},
        {"DVS_GetDvrVersion", [] { return long(FN(DVS_GetDvrVersion)(nullptr)); }, 3, 3},
        {"DVS_ChnnlNameChanged", [] { return long(FN(DVS_ChnnlNameChanged)(nullptr)); }, 0, 3},
        {"DVS_SetFluenceFirst", [] { return long(FN(DVS_SetFluenceFirst)(nullptr)); }, 3, 3},
        {"DVS_SetStreamType", [] { return long(FN(DVS_SetStreamType)(nullptr, 0)); }, 0, 3},
        {"DVS_OpenRealStream", [&] { return long(FN(DVS_OpenRealStream)(nullptr, 1, nullptr, &stream)); }, 0, 3},
        {"DVS_CloseRealStream", [] { return long(FN(DVS_CloseRealStream)(nullptr, nullptr)); }, 0, 3},
        {"DVS_SetChName", [] { return long(FN(DVS_SetChName)(nullptr, "x")); }, 3, 3},
        {"DVS_OpenAudioStream", [&] { return long(FN(DVS_OpenAudioStream)(nullptr, 0, 0, &stream)); }, 0, 3},
        {"DVS_StopRealAudio", [] { return long(FN(DVS_StopRealAudio)(nullptr)); }, 0, 0},
        {"DVS_SetAudioVolume", [] { return long(FN(DVS_SetAudioVolume)(nullptr, 5)); }, 0, 0},
        {"DVS_SpeechStart", [] { return long(FN(DVS_SpeechStart)(nullptr)); }, 0, 3},
        {"DVS_PTZControl", [] { return long(FN(DVS_PTZControl)(nullptr, 1, 1, 0)); }, 0, 3},
        {"DVS_PTZCruise", [&] { return long(FN(DVS_PTZCruise)(nullptr, buf)); }, 0, 3},
        {"DVS_QueryRecordFile",
         [&] { return long(FN(DVS_QueryRecordFile)(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, buf)); }, 0, 3},
        {"DVS_OpenRemotePlay", [&] { return long(FN(DVS_OpenRemotePlay)(nullptr, buf, windows, &word, 1, &play)); }, 0,
         3},
        {"DVS_GetRemotePlayTime", [&] { return long(FN(DVS_GetRemotePlayTime)(nullptr, &word)); }, 0, 3},
        {"DVS_DumpProgress", [] { return long(FN(DVS_DumpProgress)(nullptr)); }, -1, 3},
        {"DVS_OpenLocalPlay without windows",
         [&] { return long(FN(DVS_OpenLocalPlay)("a.ps", nullptr, 1, &play, &word)); }, 0, 4},
        {"DVS_PlayIsEnd", [] { return long(FN(DVS_PlayIsEnd)(nullptr)); }, 1, 3},
        {"DVS_GetPictureSize", [&] { return long(FN(DVS_GetPictureSize)(nullptr, 0, &word, &word)); }, 0, 3},
        {"DVS_GetUserNetRight", [&] { return long(FN(DVS_GetUserNetRight)(nullptr, buf)); }, 0, 11},
        {"DVS_GetLinkNum", [&] { return long(FN(DVS_GetLinkNum)(nullptr, &word)); }, 3, 3},
        {"DVS_RequestEmailTest", [] { return long(FN(DVS_RequestEmailTest)(nullptr)); }, 3, 3},
        {"DVS_SetAlarmIn", [] { return long(FN(DVS_SetAlarmIn)(nullptr, 1, 1)); }, 3, 3},
        {"DVS_SetAlarmOut", [] { return long(FN(DVS_SetAlarmOut)(nullptr, 1, 1)); }, 3, 3},
        {"DVS_DVRControl", [] { return long(FN(DVS_DVRControl)(nullptr, 0, 0)); }, 0, 3},
        {"ORX_GetConfig", [&] { return long(FN(ORX_GetConfig)(nullptr, 4, buf, 484, 0)); }, 0, 3},
        {"ORX_SetConfig", [&] { return long(FN(ORX_SetConfig)(nullptr, 4, buf, 484)); }, 0, 3},
        {"ORX_GetConfig_CheckCruise_Ex", [&] { return long(FN(ORX_GetConfig_CheckCruise_Ex)(nullptr, buf)); }, 0, 3},
        {"DVS_Login", [] { return long(FN(DVS_Login)(nullptr)); }, 0, 0},
        {"DVS_Logout", [] { return long(FN(DVS_Logout)(nullptr)); }, 1, 0},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(FN(DVS_Init)());  // last error 0
        EXPECT_EQ(r.call(), r.result) << r.name;
        EXPECT_EQ(FN(DVS_GetLastError)(), r.lastError) << r.name;
    }
    // A type other than 0 or 1 leaves the last error as it was.
    FN(DVS_IsOnline)(nullptr);
    EXPECT_EQ(FN(DVS_SetStreamType)(nullptr, 2), FALSE);
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

// --- a login through a message-only window ---------------------------------------------

std::mutex g_lock;
std::vector<WPARAM> g_events;
struct Alarm {
    int32_t type;
    uintptr_t handle;
    DvsAlarmReport report;
    uint32_t length;
    std::string address;
    uint16_t port;
    uintptr_t user;
};
std::vector<Alarm> g_alarms;

// Records the event codes posted to it in g_events.
struct EventWindow {
    rig::MessageSink sink;
    EventWindow() {
        sink.onMessage = [](const rig::MessageSink::Message& m) {
            if (m.msg != WM_DEVICE_EVENT) return;
            std::lock_guard<std::mutex> g(g_lock);
            g_events.push_back(m.wParam);
        };
    }
};

void CALLBACK OnAlarm(int32_t type, uintptr_t handle, DvsAlarmReport* report, uint32_t length, char* address,
                      uint16_t port, uintptr_t user) {
    std::lock_guard<std::mutex> g(g_lock);
    g_alarms.push_back({type, handle, *report, length, address, port, user});
}

// Pumps messages until cond holds or ms (times the test time scale) pass.
bool PumpUntil(const std::function<bool()>& cond, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms) * vistrel::testing::TimeScale();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (cond()) return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        Sleep(5);
    }
}

bool EndsWith(const std::vector<WPARAM>& tail) {
    return g_events.size() >= tail.size() && std::equal(tail.begin(), tail.end(), g_events.end() - tail.size());
}

std::string Hex(const uint8_t* b, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

TEST(SorvikDll, LogsInReportsAlarmsReconnectsAndLogsOut) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    uint8_t info[420];
    for (size_t i = 0; i < sizeof info; ++i) info[i] = uint8_t(i * 3 + 5);
    info[401] = 4;
    nlohmann::json dev = control.Request(
        {{"op", "create_device"}, {"users", {{"admin", "1234"}}}, {"info_hex", Hex(info, sizeof info)}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();

    auto events = std::make_unique<EventWindow>();
    HWND window = events->sink.hwnd();
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(FN(DVS_Init)());
    // The user value carries a whole address: one above 4 GiB on win64.
    vistrel_test::HighPlaced<int> user(4242);
    FN(DVS_SetDVRMessCallBack)(OnAlarm, reinterpret_cast<uintptr_t>(user.get()));
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    login.notifyWindow = window;
    EXPECT_EQ(FN(DVS_Login)(&login), FALSE);
    ASSERT_TRUE(PumpUntil([] { return EndsWith({DVS_EVENT_ATTEMPT, DVS_EVENT_ACCEPTED}); }, 10000));
    DvsDeviceHandle* h = login.handle;
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->address, "127.0.0.1");
    EXPECT_EQ(h->IDCode, dev["idcode"].get<uint32_t>());
    EXPECT_EQ(h->linkWord, dev["link_word"].get<uint32_t>());

    uint8_t got[420];
    ASSERT_TRUE(FN(DVS_GetDeviceInfo)(h, got));
    EXPECT_EQ(Hex(got, sizeof got), Hex(info, sizeof info));
    EXPECT_TRUE(FN(DVS_IsOnline)(h));
    EXPECT_EQ(FN(DVS_GetDvrVersion)(h), 0x30020u);
    EXPECT_FALSE(FN(DVS_PTZControl)(h, 1, 31, 0));
    EXPECT_EQ(FN(DVS_GetLastError)(), 4) << "PTZ data without a block";
    EXPECT_FALSE(FN(DVS_PTZControl)(h, 1, 34, 0));
    EXPECT_EQ(FN(DVS_GetLastError)(), 4);
#ifdef _WIN64
    // The DWORD argument cannot carry a block pointer: the block commands are refused.
    static uint8_t block[64] = {};
    for (DWORD command : {31u, 32u, 33u, 35u}) {
        EXPECT_FALSE(FN(DVS_PTZControl)(h, 1, command, DWORD(reinterpret_cast<uintptr_t>(block)))) << command;
        EXPECT_EQ(FN(DVS_GetLastError)(), 4) << command;
        EXPECT_FALSE(FN(DVS_PTZControl)(h, 5, command, DWORD(reinterpret_cast<uintptr_t>(block)))) << command;
        EXPECT_EQ(FN(DVS_GetLastError)(), 1) << command << ": channel above the count";
    }
#endif
    EXPECT_FALSE(FN(DVS_PTZControl)(h, 5, 1, 0));
    EXPECT_EQ(FN(DVS_GetLastError)(), 1) << "channel above the count";
    EXPECT_TRUE(FN(DVS_PTZControl)(h, 4, 1, 0));

    ASSERT_TRUE(FN(DVS_StartListen)(h));
    control.Request({{"op", "alarm"}, {"id", dev["id"]}, {"kind", "in"}, {"type", 2}, {"channel", 3}, {"state", 1}});
    ASSERT_TRUE(PumpUntil([] { return !g_alarms.empty(); }, 5000));
    {
        std::lock_guard<std::mutex> g(g_lock);
        const Alarm& a = g_alarms[0];
        EXPECT_EQ(a.type, 1);
        EXPECT_EQ(a.handle, reinterpret_cast<uintptr_t>(h));
        EXPECT_EQ(a.report.length, 16u);
        EXPECT_EQ(a.report.type, 1u);
        EXPECT_EQ(a.report.channel, 3u);
        EXPECT_EQ(a.report.state, 1u);
        EXPECT_EQ(a.length, 16u);
        EXPECT_EQ(a.address, "127.0.0.1");
        EXPECT_EQ(a.port, login.port);
        ASSERT_EQ(a.user, reinterpret_cast<uintptr_t>(user.get()));
        EXPECT_EQ(*reinterpret_cast<const int*>(a.user), 4242);
    }

    // A drop is noticed at the next online check (5 s) and logged in again with the same handle.
    control.Request({{"op", "drop"}, {"id", dev["id"]}});
    ASSERT_TRUE(PumpUntil([] { return EndsWith({DVS_EVENT_LOST, DVS_EVENT_ATTEMPT, DVS_EVENT_ACCEPTED}); }, 15000));
    EXPECT_EQ(login.handle, h);
    EXPECT_TRUE(FN(DVS_IsOnline)(h));
    // Listening carries over to the new connection.
    control.Request({{"op", "alarm"}, {"id", dev["id"]}, {"kind", "out"}, {"channel", 2}, {"state", 1}});
    ASSERT_TRUE(PumpUntil([] { return g_alarms.size() >= 2; }, 5000));

    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    EXPECT_EQ(FN(DVS_GetLastError)(), 0);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        nlohmann::json log = control.Request({{"op", "log"}, {"id", dev["id"]}});
        for (const auto& e : log["entries"])
            if (e.value("event", "") == "packet" && e.value("info_type", 0) == 40) closed = true;
        if (!closed) Sleep(20);
    }
    EXPECT_TRUE(closed) << "CLIENT_TCP_CLOSE reached the device";
    // The freed handle counts as null; a second logout changes nothing.
    ASSERT_TRUE(FN(DVS_Init)());
    EXPECT_FALSE(FN(DVS_IsOnline)(h));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    FN(DVS_Cleanup)();
    events.reset();
    CloseHandle(stopped);
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// A callback that stays in until released, noting its return in g_stopOrder.
std::mutex g_stopLock;
std::condition_variable g_stopChanged;
bool g_inCallback = false, g_releaseCallback = false;
std::vector<std::string> g_stopOrder;

void CALLBACK HeldAlarm(int32_t, uintptr_t, DvsAlarmReport*, uint32_t, char*, uint16_t, uintptr_t) {
    std::unique_lock<std::mutex> g(g_stopLock);
    g_inCallback = true;
    g_stopChanged.notify_all();
    g_stopChanged.wait(g, [] { return g_releaseCallback; });
    g_stopOrder.push_back("callback returned");
    g_stopChanged.notify_all();
}

// Alarm callbacks stop when told: a callback set to none is not called for the next alarm, and
// a stop from another thread returns only after a delivery in progress ended, so the caller may
// free what the callback uses once it returns.
TEST(SorvikDll, AlarmCallbacksStopWhenTold) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    auto alarm = [&](int channel) {
        control.Request(
            {{"op", "alarm"}, {"id", dev["id"]}, {"kind", "in"}, {"type", 1}, {"channel", channel}, {"state", 1}});
    };
    ASSERT_TRUE(FN(DVS_Init)());
    FN(DVS_SetDVRMessCallBack)(OnAlarm, 77);
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    FN(DVS_Login)(&login);
    ASSERT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
    DvsDeviceHandle* h = login.handle;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_alarms.clear();
    }
    ASSERT_TRUE(FN(DVS_StartListen)(h));
    alarm(1);
    ASSERT_TRUE(PumpUntil([] { return g_alarms.size() == 1; }, 5000));
    FN(DVS_SetDVRMessCallBack)(nullptr, 0);
    alarm(2);
    // The device answers after the alarm it sent first: once the answer is in, the alarm was handled.
    DWORD links = 0;
    ASSERT_EQ(FN(DVS_GetLinkNum)(h, &links), 0);
    FN(DVS_SetDVRMessCallBack)(OnAlarm, 77);
    alarm(3);
    ASSERT_TRUE(PumpUntil([] { return g_alarms.size() >= 2; }, 5000));
    {
        std::lock_guard<std::mutex> g(g_lock);
        ASSERT_EQ(g_alarms.size(), 2u);
        EXPECT_EQ(g_alarms[0].report.channel, 1u);
        EXPECT_EQ(g_alarms[1].report.channel, 3u) << "none for the alarm without a callback";
    }

    const struct {
        const char* name;
        std::function<void()> stop;
    } stops[] = {
        {"DVS_StopListen", [&] { FN(DVS_StopListen)(h); }},
        {"DVS_SetDVRMessCallBack", [] { FN(DVS_SetDVRMessCallBack)(nullptr, 0); }},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        {
            std::lock_guard<std::mutex> g(g_stopLock);
            g_inCallback = g_releaseCallback = false;
            g_stopOrder.clear();
        }
        FN(DVS_SetDVRMessCallBack)(HeldAlarm, 0);
        ASSERT_TRUE(FN(DVS_StartListen)(h));
        alarm(4);
        {
            std::unique_lock<std::mutex> g(g_stopLock);
            ASSERT_TRUE(g_stopChanged.wait_for(g, std::chrono::seconds(10), [] { return g_inCallback; }));
        }
        std::thread stopper([&] {
            stop.stop();
            std::lock_guard<std::mutex> g(g_stopLock);
            g_stopOrder.push_back("stopped");
            g_stopChanged.notify_all();
        });
        {
            // A stop that does not wait returns at once; it has the chance before the release.
            std::unique_lock<std::mutex> g(g_stopLock);
            g_stopChanged.wait_for(g, std::chrono::milliseconds(500), [] { return !g_stopOrder.empty(); });
            g_releaseCallback = true;
            g_stopChanged.notify_all();
        }
        stopper.join();
        std::lock_guard<std::mutex> g(g_stopLock);
        EXPECT_EQ(g_stopOrder, (std::vector<std::string>{"callback returned", "stopped"}));
    }

    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    FN(DVS_Cleanup)();
    CloseHandle(stopped);
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// Listening and the stream type changed on other threads while the handle logs out: a call's
// hold on the device keeps the logout from freeing the handle until the call ended, so the calls
// act on the live handle or fail, and the freed handle counts as null afterwards.
TEST(SorvikDll, HandleCallsRacingALogoutLeaveItFreed) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    ASSERT_TRUE(FN(DVS_Init)());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        HANDLE stopped = nullptr;
        DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
        FN(DVS_Login)(&login);
        ASSERT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
        DvsDeviceHandle* h = login.handle;
        std::atomic<bool> done{false};
        std::atomic<int> calls{0};
        std::vector<std::thread> callers;
        const std::function<void()> loops[] = {
            [&] { FN(DVS_StopListen)(h); },
            [&] { FN(DVS_StopListen)(h); },
            [&] { FN(DVS_SetStreamType)(h, 1); },
            [&] { FN(DVS_StartListen)(h); },
        };
        for (const auto& call : loops)
            callers.emplace_back([&] {
                while (!done) {
                    call();
                    ++calls;
                }
            });
        // Not an ASSERT: the callers are joined below whatever happens.
        EXPECT_TRUE(PumpUntil([&] { return calls > 100; }, 10000));
        EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
        done = true;
        for (std::thread& t : callers) t.join();
        EXPECT_FALSE(FN(DVS_IsOnline)(h));
        EXPECT_EQ(FN(DVS_GetLastError)(), 3);
        EXPECT_FALSE(FN(DVS_StartListen)(h));
        CloseHandle(stopped);
    }
    FN(DVS_Cleanup)();
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// After kCycles rounds of something, no kind of handle has one more open for each round. A
// handle made once may come at any round: a lock's wait event is made at its first contention.
constexpr int kCycles = 4;
void ExpectNoneLeftPerCycle(const std::set<ULONG_PTR>& before) {
    const auto left = sorvik_test::NewHandles(before);
    for (const auto& kind : left) EXPECT_LT(kind.second, kCycles) << sorvik_test::Describe(left);
}

// Logging in and out again and again leaves no handle and no thread behind.
TEST(SorvikDll, LoginsAndLogoutsLeaveNoHandleOrThread) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    ASSERT_TRUE(FN(DVS_Init)());
    const int threadsAtStart = sorvik_test::Threads();
    auto cycle = [&] {
        HANDLE stopped = nullptr;
        DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
        EXPECT_EQ(FN(DVS_Login)(&login), FALSE);
        EXPECT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
        EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
        CloseHandle(stopped);
        EXPECT_TRUE(PumpUntil([&] { return sorvik_test::Threads() <= threadsAtStart; }, 10000));
    };
    cycle();  // first use
    const std::set<ULONG_PTR> before = sorvik_test::OpenHandles();
    for (int i = 0; i < kCycles; ++i) cycle();
    ExpectNoneLeftPerCycle(before);
    FN(DVS_Cleanup)();
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// DVS_Logout returns once every thread of the login has ended, the login thread too, also when
// that one lingers after its work: a caller may unload the library next.
TEST(SorvikDll, NoThreadOfTheLoginOutlivesTheLogout) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    ASSERT_TRUE(FN(DVS_Init)());
    const std::set<DWORD> threadsAtStart = sorvik_test::ThreadIds();
    // The library's threads begin in the C runtime's thread start; the system's own timer and
    // sound threads begin elsewhere and may come and go meanwhile.
    auto libraryThreads = [&] {
        std::set<DWORD> ids;
        for (DWORD id : sorvik_test::ThreadIds()) {
            if (threadsAtStart.count(id)) continue;
            HANDLE t = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
            if (!t) continue;
            const std::string start = sorvik_test::ThreadStart(ULONG_PTR(t));
            CloseHandle(t);
            if (start.rfind("msvcrt.dll+", 0) == 0 || start.rfind("ucrtbase.dll+", 0) == 0) ids.insert(id);
        }
        return ids;
    };
    SetEnvironmentVariableA("SORVIK_LOGIN_TAIL_MS", "500");
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    FN(DVS_Login)(&login);
    SetEnvironmentVariableA("SORVIK_LOGIN_TAIL_MS", nullptr);
    EXPECT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
    EXPECT_FALSE(libraryThreads().empty()) << "the login's threads are not told apart";
    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    const std::set<DWORD> left = libraryThreads();
    EXPECT_TRUE(left.empty()) << left.size() << " thread(s) still running";
    CloseHandle(stopped);
    PumpUntil([&] { return sorvik_test::Threads() <= int(threadsAtStart.size()); }, 10000);
    FN(DVS_Cleanup)();
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// A logout that finds the login before its thread has started waits for that thread: when the
// logout returns, the thread has run and ended (the stop event is set), and nothing of the login
// touches the record afterwards.
TEST(SorvikDll, ALogoutBeforeTheLoginThreadStartsWaitsForIt) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    ASSERT_TRUE(FN(DVS_Init)());
    const std::string name = "SorvikDllTestLoginStart" + std::to_string(GetCurrentProcessId());
    HANDLE known = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(known, nullptr);
    SetEnvironmentVariableA("SORVIK_LOGIN_START_EVENT", name.c_str());
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    std::thread caller([&] { FN(DVS_Login)(&login); });
    EXPECT_EQ(WaitForSingleObject(known, 10000), WAIT_OBJECT_0);
    SetEnvironmentVariableA("SORVIK_LOGIN_START_EVENT", nullptr);
    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0) << "the logout returned before the login thread ended";
    caller.join();
    WaitForSingleObject(stopped, 10000);  // a thread left running is done with the record before it goes
    CloseHandle(stopped);
    CloseHandle(known);
    FN(DVS_Cleanup)();
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// Two logouts of one record at once (the login thread lingering, so they overlap): one tears the
// login down, the other returns when it is done; nothing is freed or closed twice, and the
// record logs in again. What was freed twice shows in a heap-checked run (VISTREL_HEAPCHECK=1).
TEST(SorvikDll, TwoLogoutsOfOneLoginAtOnceEndItOnce) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    ASSERT_TRUE(FN(DVS_Init)());
    const std::set<ULONG_PTR> handlesBefore = sorvik_test::OpenHandles();
    for (int round = 0; round < 3; ++round) {
        SetEnvironmentVariableA("SORVIK_LOGIN_TAIL_MS", "300");
        HANDLE stopped = nullptr;
        DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
        FN(DVS_Login)(&login);
        SetEnvironmentVariableA("SORVIK_LOGIN_TAIL_MS", nullptr);
        ASSERT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
        std::atomic<int> returned{0};
        std::thread other([&] {
            if (FN(DVS_Logout)(&login)) ++returned;
        });
        EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
        other.join();
        EXPECT_EQ(returned.load(), 1);
        CloseHandle(stopped);
    }
    // Nothing of the logins stays open. A handle closed twice only lowers the count, so it goes
    // unseen here; what is freed twice shows in the heap-checked run (VISTREL_HEAPCHECK=1).
    PumpUntil([&] { return sorvik_test::OpenHandles().size() <= handlesBefore.size(); }, 10000);
    EXPECT_LE(sorvik_test::OpenHandles().size(), handlesBefore.size());
    FN(DVS_Cleanup)();
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// Threads the library did not start (the system's timer and sound threads among them) come and
// go while it is loaded, and leave nothing of theirs open.
TEST(SorvikDll, OtherThreadsEndingLeaveNoHandle) {
    ASSERT_NE(Dll(), nullptr);
    struct Thread {
        static DWORD WINAPI Main(void*) { return 0; }
    };
    auto cycle = [] {
        HANDLE t = CreateThread(nullptr, 0, Thread::Main, nullptr, 0, nullptr);
        ASSERT_NE(t, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    };
    cycle();  // first use
    const std::set<ULONG_PTR> before = sorvik_test::OpenHandles();
    for (int i = 0; i < kCycles; ++i) cycle();
    ExpectNoneLeftPerCycle(before);
}

// The connect time bounds the login's wait for the reply (in whole seconds; the second
// argument is ignored): a reply held back 2.5 s misses a 1 s wait, and the next attempt, with
// the time given back, logs in.
TEST(SorvikDll, TheConnectTimeBoundsTheWaitForTheLoginReply) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"users", {{"admin", "1234"}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    control.Request({{"op", "faults"},
                     {"id", dev["id"]},
                     {"faults", {{{"kind", "delay"}, {"conn", "command"}, {"info_type", 3}, {"ms", 2500}, {"count", 1}}}}});

    auto events = std::make_unique<EventWindow>();
    HWND window = events->sink.hwnd();
    ASSERT_NE(window, nullptr);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_events.clear();
    }
    ASSERT_TRUE(FN(DVS_Init)());
    FN(DVS_SetConnectTime)(1000, 60000);
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    login.notifyWindow = window;
    FN(DVS_Login)(&login);
    ASSERT_TRUE(PumpUntil([] { return g_events.size() >= 2; }, 10000));
    FN(DVS_SetConnectTime)(5000, 0);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_events[0], WPARAM(DVS_EVENT_ATTEMPT));
        EXPECT_EQ(g_events[1], WPARAM(8)) << "no reply within the wait";
    }
    EXPECT_TRUE(PumpUntil([] { return EndsWith({DVS_EVENT_ATTEMPT, DVS_EVENT_ACCEPTED}); }, 15000));
    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    FN(DVS_Cleanup)();
    events.reset();
    CloseHandle(stopped);
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// Configuration, search and downloads through the exports (a plain one, one to a Chinese name, a
// self-playing one), then a download that breaks off.
TEST(SorvikDll, ReadsConfigurationSearchesAndDownloads) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request(
        {{"op", "create_device"},
         {"users", {{"admin", "1234"}}},
         {"rights", "0102030405060708090a0b0c0d0e0f10"},
         {"recordings", {{{"name", "rec01.ps"}, {"channels", {1}}, {"seconds", 2}, {"start", 1765727950}}}}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    const nlohmann::json rec = control.Request({{"op", "describe"}, {"id", dev["id"]}})["recordings"][0];

    ASSERT_TRUE(FN(DVS_Init)());
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    FN(DVS_Login)(&login);
    ASSERT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
    DvsDeviceHandle* h = login.handle;

    uint8_t system[80];
    std::memset(system, 0xEE, sizeof system);
    EXPECT_EQ(FN(ORX_GetConfig)(h, 5, system, 80, 0), 1u);
    EXPECT_EQ(system[0], 0);
    EXPECT_EQ(FN(ORX_GetConfig)(h, 4, system, 844, 0), 0u);  // 848, 840 or 808 at this firmware
    EXPECT_EQ(FN(ORX_GetConfig)(nullptr, 5, system, 80, 0), 0u);
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
    uint8_t channel[680] = {1, 2, 3};
    EXPECT_TRUE(FN(ORX_SetConfig)(h, 2000, channel, sizeof channel));
    uint8_t rights[16] = {};
    EXPECT_TRUE(FN(DVS_GetUserNetRight)(h, rights));
    EXPECT_EQ(Hex(rights, 16), "0102030405060708090a0b0c0d0e0f10");
    DWORD links = 0;
    EXPECT_EQ(FN(DVS_GetLinkNum)(h, &links), 0);
    EXPECT_GE(links, 1u);
    EXPECT_EQ(FN(DVS_DVRControl)(h, 2, 0), FALSE);

    EXPECT_FALSE(FN(DVS_QueryRecordFile)(h, 2025, 12, 14, 0, 0, 0, 2025, 12, 14, 23, 59, 59, 0, nullptr));
    EXPECT_EQ(FN(DVS_GetLastError)(), 4);

    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // A self-playing download takes the player program from the folder of the running program.
    wchar_t programPath[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, programPath, MAX_PATH), 0u);
    *wcsrchr(programPath, L'\\') = 0;
    wcscat(programPath, L"\\player.exe");
    std::vector<uint8_t> program(300, 0x90);
    program[0] = 'M';
    program[1] = 'Z';
    {
        HANDLE f = CreateFileW(programPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        WriteFile(f, program.data(), DWORD(program.size()), &put, nullptr);
        CloseHandle(f);
        ASSERT_EQ(put, program.size());
    }
    struct Case {
        const char* name;
        const char* file;  // code page 936
        DWORD selfPlaying;
    };
    const Case cases[] = {
        {"plain", "sorvik_dll_download.ps", 0},
        {"chinese name", "sorvik_dll_\xc2\xbc\xcf\xf1.ps", 0},  // two characters in code page 936
        {"self-playing", "sorvik_dll_download.exe", 1},
    };
    // -1 with last error 0: no download was opened (the last error was 4 before the call).
    ASSERT_EQ(FN(DVS_GetLastError)(), 4);
    EXPECT_EQ(FN(DVS_DumpProgress)(h), -1);
    EXPECT_EQ(FN(DVS_GetLastError)(), 0);
    char file[124] = "rec01.ps";
    sorvik_dll::WinFileSystem disk;
    auto download = [&](const Case& c) {
        const std::string target = std::string(folder) + c.file;
        ASSERT_TRUE(FN(DVS_DumpOpen)(h, file, target.c_str(), 0, 0, 0, c.selfPlaying, 0)) << c.name;
        const bool done = PumpUntil([&] { return FN(DVS_DumpProgress)(h) == 65535; }, 10000);
        FN(DVS_DumpClose)(h);
        ASSERT_TRUE(done) << c.name;
        EXPECT_EQ(FN(DVS_DumpProgress)(h), -1) << c.name;
        ASSERT_NE(GetFileAttributesW(vistrel::GbkToWide(target).c_str()), INVALID_FILE_ATTRIBUTES)
            << c.name << ": not under the name asked for";
        if (c.selfPlaying) {
            std::vector<uint8_t> start(program.size() + sorvik::kSelfPlayMarkerSize);
            auto f = disk.Open(target, vistrel::FileMode::Read);
            ASSERT_TRUE(f) << c.name;
            ASSERT_EQ(f->ReadAt(0, start.data(), start.size()), start.size()) << c.name;
            EXPECT_TRUE(std::equal(program.begin(), program.end(), start.begin())) << c.name;
            EXPECT_EQ(std::memcmp(start.data() + program.size(), sorvik::kSelfPlayMarker, sorvik::kSelfPlayMarkerSize),
                      0)
                << c.name;
        }
        sorvik::CPSFile r(disk);
        uint32_t mask = 0;
        ASSERT_TRUE(r.Open(target.c_str(), &mask)) << c.name;
        EXPECT_EQ(r.PrefixSize(), c.selfPlaying ? program.size() + sorvik::kSelfPlayMarkerSize : 0u) << c.name;
        size_t packets = 0;
        uint64_t bytes = 0;
        auto take = [&] {
            if (r.GetFrameType() == sorvik::kPacketIndex) return;
            ++packets;
            bytes += sorvik::kPesPacketHeaderSize + r.GetPayloadLength();
        };
        ASSERT_TRUE(r.First()) << c.name;
        take();
        while (r.ReadNext()) take();
        EXPECT_EQ(packets, rec["packets"].get<size_t>()) << c.name;
        EXPECT_EQ(bytes, rec["size"].get<uint64_t>() - 1428) << c.name;
    };
    for (const Case& c : cases) {
        download(c);
        if (&c != &cases[0]) disk.Remove(std::string(folder) + c.file);
    }
    DeleteFileW(programPath);
    const std::string target = std::string(folder) + cases[0].file;

    // The device drops the data connection after a few packets: never finished.
    control.Request(
        {{"op", "faults"},
         {"id", dev["id"]},
         {"faults",
          {{{"kind", "short"}, {"conn", "data"}, {"info_type", 23}, {"skip", 3}, {"keep", 10}, {"then", "close"}}}}});
    ASSERT_TRUE(FN(DVS_DumpOpen)(h, file, target.c_str(), 0, 0, 0, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_DumpProgress)(h) == -1; }, 10000));
    EXPECT_EQ(FN(DVS_GetLastError)(), 7) << "failed";
    FN(DVS_DumpClose)(h);
    EXPECT_EQ(FN(DVS_DumpProgress)(h), -1);
    EXPECT_EQ(FN(DVS_GetLastError)(), 0) << "closed: none any more";
    DeleteFileA(target.c_str());

    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    FN(DVS_Cleanup)();
    CloseHandle(stopped);
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

// The device requests and the cruise read through the exports with a live handle, and what the
// device received of each.
TEST(SorvikDll, DeviceRequestsReachTheDevice) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    uint8_t cruise[1032];
    for (size_t i = 0; i < sizeof cruise; ++i) cruise[i] = uint8_t(i * 7 + 1);
    nlohmann::json dev = control.Request(
        {{"op", "create_device"}, {"users", {{"admin", "1234"}}}, {"cruise", Hex(cruise, sizeof cruise)}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();
    // What the device logged of one event (of one InfoType for packets; keep-alives left out).
    auto received = [&](const char* event, int infoType = -1) {
        std::vector<nlohmann::json> out;
        const nlohmann::json log = control.Request({{"op", "log"}, {"id", dev["id"]}});
        for (const auto& e : log["entries"])
            if (e.value("event", "") == event && e.value("info_type", -1) != 41 &&
                (infoType < 0 || e.value("info_type", -1) == infoType))
                out.push_back(e);
        return out;
    };

    ASSERT_TRUE(FN(DVS_Init)());
    HANDLE stopped = nullptr;
    DvsLoginInfo login = SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
    FN(DVS_Login)(&login);
    ASSERT_TRUE(PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 10000));
    DvsDeviceHandle* h = login.handle;

    // The channel-name flag follows the device information that arrives; asking sends nothing.
    EXPECT_TRUE(FN(DVS_ChnnlNameChanged)(h)) << "the login's information, not read yet";
    uint8_t info[420];
    ASSERT_TRUE(FN(DVS_GetDeviceInfo)(h, info));
    EXPECT_FALSE(FN(DVS_ChnnlNameChanged)(h)) << "read";
    const size_t packets = received("packet").size();
    control.Request({{"op", "send"},
                     {"id", dev["id"]},
                     {"conn", "command"},
                     {"info_type", 14},
                     {"payload", Hex(info, sizeof info)}});
    EXPECT_TRUE(PumpUntil([&] { return FN(DVS_ChnnlNameChanged)(h) != FALSE; }, 5000)) << "new information";
    EXPECT_EQ(received("packet").size(), packets) << "no request for the flag";

    const auto words = [](std::initializer_list<uint32_t> values) {
        std::string hex;
        for (uint32_t v : values) {
            const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            hex += Hex(le, 4);
        }
        return hex;
    };
    uint8_t asked[1040] = {};
    asked[0] = 0x11;
    asked[4] = 0x22;
    const struct {
        const char* name;
        std::function<long()> call;
        long result;
        int infoType;
        std::string payload;
    } rows[] = {
        {"DVS_RequestEmailTest", [&] { return long(FN(DVS_RequestEmailTest)(h)); }, 0, 51, ""},
        {"DVS_SetAlarmIn", [&] { return long(FN(DVS_SetAlarmIn)(h, 3, 1)); }, 0, 42, words({1, 3, 1})},
        {"DVS_SetAlarmOut", [&] { return long(FN(DVS_SetAlarmOut)(h, 2, 0)); }, 0, 43, words({2, 0})},
        {"ORX_GetConfig_CheckCruise_Ex", [&] { return long(FN(ORX_GetConfig_CheckCruise_Ex)(h, asked)); }, TRUE, 55,
         words({0x11, 0x22})},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.call(), r.result) << r.name;
        std::vector<nlohmann::json> got;
        EXPECT_TRUE(PumpUntil([&] { return (got = received("packet", r.infoType)).size() == 1; }, 5000)) << r.name;
        if (got.size() != 1) continue;
        EXPECT_EQ(got[0].value("payload", "?"), r.payload) << r.name;
        EXPECT_TRUE(got[0]["problem"].is_null()) << r.name << ": " << got[0]["problem"];
    }
    EXPECT_EQ(Hex(asked, 8), words({0x11, 0x22})) << "the request's words stay at the head";
    EXPECT_EQ(Hex(asked + 8, sizeof cruise), Hex(cruise, sizeof cruise)) << "the device's cruise record";

    // The cruise write answers FALSE whatever happens; the device stores the record.
    uint8_t route[1032];
    for (size_t i = 0; i < sizeof route; ++i) route[i] = uint8_t(255 - i);
    EXPECT_EQ(FN(DVS_PTZCruise)(h, route), FALSE);
    std::vector<nlohmann::json> setups;
    ASSERT_TRUE(PumpUntil([&] { return (setups = received("setup")).size() == 1; }, 5000));
    EXPECT_EQ(setups[0].value("command", -1), 7);
    EXPECT_EQ(setups[0].value("record", ""), Hex(route, sizeof route));
    EXPECT_TRUE(setups[0]["problem"].is_null()) << setups[0]["problem"];

    EXPECT_EQ(FN(DVS_Logout)(&login), TRUE);
    FN(DVS_Cleanup)();
    CloseHandle(stopped);
    control.Request({{"op", "remove_device"}, {"id", dev["id"]}});
}

}  // namespace
