// The library's start and stop and its timer service, in-process (the library's objects are
// linked into this test). Waits are for calls to happen, bounded, never measured.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "library.h"

namespace qdplay {
namespace {

// Polls until done() or about 10 s passed.
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        DeinitPlayLib();
        SetOptionalLibraries({L"hi_h264dec_w1.dll", L"avutil-57.dll", L"avcodec-59.dll"});
    }
};

TEST_F(LibraryTest, StartsWithoutTheOptionalLibraries) {
    SetOptionalLibraries({L"no_such_decoder.dll", L"no_such_avutil.dll", L"no_such_avcodec.dll"});
    EXPECT_EQ(InitPlayLib(), kOk);
    EXPECT_EQ(Lib().watermarkDecoder, nullptr);
    EXPECT_EQ(Lib().avcodec, nullptr);
    EXPECT_TRUE(TimerService::Instance().Running());
}

TEST_F(LibraryTest, LoadsTheOptionalLibrariesAndFreesThemAtStop) {
    ASSERT_EQ(InitPlayLib(), kOk);
    EXPECT_NE(Lib().watermarkDecoder, nullptr);
    EXPECT_NE(Lib().avutil, nullptr);
    EXPECT_NE(Lib().avcodec, nullptr);
    EXPECT_EQ(DeinitPlayLib(), kOk);
    EXPECT_EQ(Lib().avcodec, nullptr);
    EXPECT_FALSE(TimerService::Instance().Running());
}

TEST_F(LibraryTest, ASecondStartKeepsOneTimerServiceAndEachMonitorOnce) {
    ASSERT_EQ(InitPlayLib(), kOk);
    const int timers = TimerService::Instance().TimerCount();
    const size_t monitors = Lib().monitors.size();
    EXPECT_GE(timers, 1);
    EXPECT_LE(timers, 3);
    ASSERT_EQ(InitPlayLib(), kOk);
    EXPECT_EQ(TimerService::Instance().TimerCount(), timers);
    EXPECT_EQ(Lib().monitors.size(), monitors);
    EXPECT_EQ(size_t(GetSystemMetrics(SM_CMONITORS) < 2 ? 1 : GetSystemMetrics(SM_CMONITORS)), monitors);
    std::set<std::string> seen;
    for (const Monitor& m : Lib().monitors) {
        std::string key(reinterpret_cast<const char*>(&m.device), sizeof m.device);
        EXPECT_TRUE(seen.insert(key).second);
    }
    const RECT& r = Lib().monitors[0].rect;
    EXPECT_GT(r.right - r.left, 0);
}

TEST_F(LibraryTest, RecordsAreCalledAcrossStartAndStopCycles) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(InitPlayLib(), kOk) << cycle;
        std::atomic<int> calls{0};
        TimerRecord r;
        r.periodMs = 40;
        r.callback = [&] { ++calls; };
        ASSERT_TRUE(TimerService::Instance().Add(&r));
        EXPECT_TRUE(Eventually([&] { return calls >= 2; })) << cycle;
        TimerService::Instance().Remove(&r);
        const int after = calls;
        EXPECT_FALSE(r.listed);
        Sleep(100);  // nothing more happens: two periods
        EXPECT_EQ(calls, after) << "no call after the removal returned";
        ASSERT_EQ(DeinitPlayLib(), kOk);
    }
}

TEST_F(LibraryTest, ARecordStopsItselfFromItsCallback) {
    ASSERT_EQ(InitPlayLib(), kOk);
    std::atomic<int> calls{0};
    TimerRecord r;
    r.periodMs = 1;
    r.callback = [&] {
        ++calls;
        TimerService::Instance().Remove(&r);
    };
    ASSERT_TRUE(TimerService::Instance().Add(&r));
    EXPECT_TRUE(Eventually([&] { return !r.listed; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(LibraryTest, DeinitDropsRecordsStillRegistered) {
    ASSERT_EQ(InitPlayLib(), kOk);
    TimerRecord r;
    r.callback = [] {};
    ASSERT_TRUE(TimerService::Instance().Add(&r));
    ASSERT_EQ(DeinitPlayLib(), kOk);
    EXPECT_FALSE(r.listed);
    TimerService::Instance().Remove(&r);  // returns at once
}

// The settings file beside the module (this test program) gives the descrambling key, read
// once per process on first use.
// Settings() keeps what the process read first, so the file is read here through
// the same loader, from the path Settings() reads.
TEST(LibrarySettings, TheKeyComesFromTheFileBesideTheModule) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring ini(path, n);
    ini = ini.substr(0, ini.find_last_of(L"\\/") + 1) + L"QDPlay.ini";
    EXPECT_EQ(SettingsPath(), ini);
    ini = ini.substr(0, ini.size() - 4) + L"_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    FILE* f = _wfopen(ini.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fputs("; test\r\nScrambleKey=0004080c 0105090d 02060a0e 03070b0f\r\nWatermarkText=Other\r\n", f);
    fclose(f);
    const PlayerSettings settings = LoadSettings(ini);
    _wremove(ini.c_str());
    ASSERT_TRUE(settings.scrambleKey.has_value());
    EXPECT_EQ(settings.watermarkText, "Other");
    const AesDecryptor key(*settings.scrambleKey);
    uint8_t block[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                         0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    key.DecryptBlock(block);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], uint8_t(i * 0x11)) << i;
    EXPECT_FALSE(LoadSettings(ini).scrambleKey.has_value()) << "a missing file configures no key";
}

TEST_F(LibraryTest, NothingRegistersWhileTheLibraryIsStopped) {
    TimerRecord r;
    r.callback = [] {};
    EXPECT_FALSE(TimerService::Instance().Add(&r));
    TimerService::Instance().Remove(&r);
    EXPECT_EQ(DeinitPlayLib(), kOk) << "a stop without a start";
}

}  // namespace
}  // namespace qdplay
