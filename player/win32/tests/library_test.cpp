// The library's start and stop and its timer service, in-process (the library's objects are
// linked into this test). Waits are for calls to happen, bounded, never measured.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "library.h"
#include "qdplay/qdplay.h"

namespace qdplay {
namespace {

// Polls until done() or about 10 s passed.
template <class F>
bool Eventually(F done) {
    // The bound is on the number of polls, not on the clock: Sleep(10) may last longer than 10 ms,
    // so on a loaded machine the limit stretches instead of failing the test early.
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    // One more look after the last sleep, so that a condition met during that sleep does not count
    // as a timeout.
    return done();
}

// The library and its timer service are shared by the whole process, so every test here must leave
// them stopped. There is no SetUp that starts the library: some tests need to choose the optional
// libraries first, and one needs it stopped.
class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after a test that already stopped the library and after one that left early at a
        // failed ASSERT. The extra stop is harmless, since a stop without a start also answers
        // kOk.
        DeinitPlayLib();
        // Put back for the next test, because a test may have replaced the names and the loading
        // test depends on these three.
        SetOptionalLibraries({L"hi_h264dec_w1.dll", L"avutil-57.dll", L"avcodec-59.dll"});
    }
};

TEST_F(LibraryTest, StartsWithoutTheOptionalLibraries) {
    // Set before the start, because the start is what tries to load them. With names that cannot
    // be loaded, the start must still succeed and leave the pointers null.
    SetOptionalLibraries({L"no_such_decoder.dll", L"no_such_avutil.dll", L"no_such_avcodec.dll"});
    EXPECT_EQ(InitPlayLib(), kOk);
    EXPECT_EQ(Lib().watermarkDecoder, nullptr);
    EXPECT_EQ(Lib().avcodec, nullptr);
    EXPECT_TRUE(TimerService::Instance().Running());
}

TEST_F(LibraryTest, LoadsTheOptionalLibrariesAndFreesThemAtStop) {
    ASSERT_EQ(InitPlayLib(), kOk);
    // These three checks need the real DLLs where the test program can load them; unlike the start
    // itself, this test fails without them.
    EXPECT_NE(Lib().watermarkDecoder, nullptr);
    EXPECT_NE(Lib().avutil, nullptr);
    EXPECT_NE(Lib().avcodec, nullptr);
    EXPECT_EQ(DeinitPlayLib(), kOk);
    // Lib() can still be read after the stop, and its pointer must be null by then, so that
    // nothing calls into a library that was freed.
    EXPECT_EQ(Lib().avcodec, nullptr);
    EXPECT_FALSE(TimerService::Instance().Running());
}

TEST_F(LibraryTest, ASecondStartKeepsOneTimerServiceAndEachMonitorOnce) {
    ASSERT_EQ(InitPlayLib(), kOk);
    // Both counts are taken after the first start and serve as the baseline: a second start that
    // added a timer or listed the monitors again would change them.
    const int timers = TimerService::Instance().TimerCount();
    const size_t monitors = Lib().monitors.size();
    EXPECT_GE(timers, 1);
    EXPECT_LE(timers, 3);
    // Starts again with no stop in between, which must answer kOk and not an error.
    ASSERT_EQ(InitPlayLib(), kOk);
    EXPECT_EQ(TimerService::Instance().TimerCount(), timers);
    EXPECT_EQ(Lib().monitors.size(), monitors);
    // Windows' own monitor count is the reference, with a floor of one: a count of 0 or 1 expects
    // one entry, a count of 3 expects three. The list is therefore expected to have a first entry
    // even where the system reports no monitor.
    EXPECT_EQ(size_t(GetSystemMetrics(SM_CMONITORS) < 2 ? 1 : GetSystemMetrics(SM_CMONITORS)), monitors);
    std::set<std::string> seen;
    for (const Monitor& m : Lib().monitors) {
        // The key is the raw bytes of the device field, with the length given so that zero bytes
        // do not cut it short. insert().second is false when the same key is already in the set,
        // which is how a monitor listed twice shows up.
        std::string key(reinterpret_cast<const char*>(&m.device), sizeof m.device);
        EXPECT_TRUE(seen.insert(key).second);
    }
    const RECT& r = Lib().monitors[0].rect;
    EXPECT_GT(r.right - r.left, 0);
}

TEST_F(LibraryTest, RecordsAreCalledAcrossStartAndStopCycles) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(InitPlayLib(), kOk) << cycle;
        // Counter and record are new in each cycle, so calls from an earlier cycle cannot satisfy
        // the wait. The counter is atomic because the callback may raise it on the service's
        // thread while this one reads it.
        std::atomic<int> calls{0};
        TimerRecord r;
        // Two calls take about 80 ms, far inside the limit of Eventually, and the 100 ms sleep
        // further down spans two and a half periods.
        r.periodMs = 40;
        r.callback = [&] { ++calls; };
        ASSERT_TRUE(TimerService::Instance().Add(&r));
        // Waiting for a second call shows that the record repeats and is not dropped after its
        // first call.
        EXPECT_TRUE(Eventually([&] { return calls >= 2; })) << cycle;
        // The callback refers to calls and r, which end with this pass of the loop, so the removal
        // has to be complete before the scope closes.
        TimerService::Instance().Remove(&r);
        // Read only after Remove has returned, because calls may still arrive up to that moment.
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
        // Remove must not wait for the callback in progress when it is called from that same
        // callback, or it would wait for itself forever.
        TimerService::Instance().Remove(&r);
    };
    ASSERT_TRUE(TimerService::Instance().Add(&r));
    // The callback counts before it removes the record, so once listed is false the single
    // expected call is already in the counter.
    EXPECT_TRUE(Eventually([&] { return !r.listed; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(LibraryTest, DeinitDropsRecordsStillRegistered) {
    ASSERT_EQ(InitPlayLib(), kOk);
    TimerRecord r;
    r.callback = [] {};
    ASSERT_TRUE(TimerService::Instance().Add(&r));
    ASSERT_EQ(DeinitPlayLib(), kOk);
    // The service works on the record it was handed and clears listed in it, so a record has to
    // stay alive until Remove or the stop has returned.
    EXPECT_FALSE(r.listed);
    TimerService::Instance().Remove(&r);  // returns at once
}

// The settings file beside the module (this test program) gives the descrambling key, read
// once per process on first use.
// Settings() keeps what the process read first, so the file is read here through
// the same loader, from the path Settings() reads.
TEST(LibrarySettings, TheKeyComesFromTheFileBesideTheModule) {
    wchar_t path[MAX_PATH];
    // A null module means the running program, and n is the path's length without the terminating
    // zero.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring ini(path, n);
    // Keeps everything up to and including the last separator: C:\t\a.exe gives C:\t\QDPlay.ini.
    // With no separator, npos + 1 wraps to 0 and the bare file name remains.
    ini = ini.substr(0, ini.find_last_of(L"\\/") + 1) + L"QDPlay.ini";
    EXPECT_EQ(SettingsPath(), ini);
    // Drops the four characters of .ini and adds the process id, for example QDPlay_1234.ini. A
    // real settings file beside the program is not overwritten, and test runs in parallel do not
    // share a file.
    ini = ini.substr(0, ini.size() - 4) + L"_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    // Binary mode keeps the \r\n pairs as written; text mode would turn each \n into \r\n and
    // leave a doubled \r.
    FILE* f = _wfopen(ini.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fputs("; test\r\nScrambleKey=0004080c 0105090d 02060a0e 03070b0f\r\nWatermarkText=Other\r\n", f);
    fclose(f);
    const PlayerSettings settings = LoadSettings(ini);
    // Removed before the checks, so that a failed ASSERT leaves no file behind, and because the
    // last check needs the file to be missing.
    _wremove(ini.c_str());
    ASSERT_TRUE(settings.scrambleKey.has_value());
    EXPECT_EQ(settings.watermarkText, "Other");
    const AesDecryptor key(*settings.scrambleKey);
    uint8_t block[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                         0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    // Decrypting in place tests the order of the key's bytes and not just their presence: a key
    // assembled in another order would not give 00, 11, 22 and so on up to ff.
    key.DecryptBlock(block);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], uint8_t(i * 0x11)) << i;
    // The same path again after the removal: the loader must read the file each time, as a
    // remembered result would still hold the key.
    EXPECT_FALSE(LoadSettings(ini).scrambleKey.has_value()) << "a missing file configures no key";
}

TEST_F(LibraryTest, NothingRegistersWhileTheLibraryIsStopped) {
    TimerRecord r;
    r.callback = [] {};
    // This test never starts the library, so Add has to refuse the record, and the Remove that
    // follows must accept one that was never listed.
    EXPECT_FALSE(TimerService::Instance().Add(&r));
    TimerService::Instance().Remove(&r);
    EXPECT_EQ(DeinitPlayLib(), kOk) << "a stop without a start";
}

// An instance whose every operation throws, as one that runs out of memory would.
class ThrowingInstance : public CPlayInstance {
public:
    // Reached through QDPlayDestroyPlayInstance, so even the destroy has an exception to contain.
    void Unlink() override { throw std::bad_alloc(); }
    int AddSyncPlayInstance(unsigned int) override { throw std::bad_alloc(); }
    int StartPlay() override { throw std::bad_alloc(); }
    int StopPlay() override { throw std::bad_alloc(); }
    int SetPlayWnd(HWND, int) override { throw std::bad_alloc(); }
    void InsertPlayWnd(HWND, int, int) override { throw std::bad_alloc(); }
    int GetPlayWndCount() override { throw std::bad_alloc(); }
    HWND GetPlayWnd() override { throw std::bad_alloc(); }
    int SetPlayMode(int) override { throw std::bad_alloc(); }
    int GetPlayMode() override { throw std::bad_alloc(); }
    void SetBackwardFlag(int) override { throw std::bad_alloc(); }
    int Startlocalrecord(const char*, unsigned int, unsigned int) override { throw std::bad_alloc(); }
    int SwitchRecordFile(const char*, unsigned int, unsigned int) override { throw std::bad_alloc(); }
    int Stoplocalrecord(unsigned int) override { throw std::bad_alloc(); }
    int SetOsdString(int, __osd_info_t*) override { throw std::bad_alloc(); }
    int RemoveOsdstring(int) override { throw std::bad_alloc(); }
    int CapturePicture(const char*) override { throw std::bad_alloc(); }
    int CapturePictureBuf(unsigned char*) override { throw std::bad_alloc(); }
    int GetPlayPicSize(int*, int*) override { throw std::bad_alloc(); }
    int GetListFrameNum() override { throw std::bad_alloc(); }
    int GetCurrentFrameNo() override { throw std::bad_alloc(); }
    int FindIndexByTime(uint64_t) override { throw std::bad_alloc(); }
    uint64_t GetIndexTime(int) override { throw std::bad_alloc(); }
    void SetAuxValue(uint32_t) override { throw std::bad_alloc(); }
    void RePaint() override { throw std::bad_alloc(); }
    int AdjustViewArea(int, int, int, int) override { throw std::bad_alloc(); }
    int RegisterDrawFun(QDDrawFun, void*, int) override { throw std::bad_alloc(); }
    int RegisterDecCallback(QDDecFun, unsigned int) override { throw std::bad_alloc(); }
    int SetRenderEffect(int) override { throw std::bad_alloc(); }
    void RenderActualProportion(int) override { throw std::bad_alloc(); }
    int SetNetPlayBufNum(int) override { throw std::bad_alloc(); }
    int GetNetPlayBufNum() override { throw std::bad_alloc(); }
    int InputNetFrame(const uint8_t*, int) override { throw std::bad_alloc(); }
    int SetCushionRange(int, int) override { throw std::bad_alloc(); }
    int SetCallbackMessage(HWND, unsigned int, void*) override { throw std::bad_alloc(); }
    int OpenPlayFile(const char*, short) override { throw std::bad_alloc(); }
    int ClosePlayFile() override { throw std::bad_alloc(); }
    int GetPlayFileTimeRange(uint64_t*, uint64_t*) override { throw std::bad_alloc(); }
    int GetPlayFileIFrameCount() override { throw std::bad_alloc(); }
    uint64_t GetCurPlayedTime() override { throw std::bad_alloc(); }
    int SetCurPlayedTime(uint64_t) override { throw std::bad_alloc(); }
    void SetCurPlayFrameNo(int) override { throw std::bad_alloc(); }
    bool StartH264ToAvi(const char*, QDProgressFun, unsigned int, const char*) override { throw std::bad_alloc(); }
    bool StopH264ToAvi() override { throw std::bad_alloc(); }
    int StartDualTalk(AudioTalkConfig_t*) override { throw std::bad_alloc(); }
    int StopDualTalk() override { throw std::bad_alloc(); }
    int RegisterSetDualCallback(QDDualFun, unsigned int) override { throw std::bad_alloc(); }
    int OpenSound() override { throw std::bad_alloc(); }
    int CloseSound() override { throw std::bad_alloc(); }
    int SetPlayVolume_s(int) override { throw std::bad_alloc(); }
    int GetPlayVolume_s() override { throw std::bad_alloc(); }
    int SetMute_s(int) override { throw std::bad_alloc(); }
    int GetMute_s() override { throw std::bad_alloc(); }
    uint64_t GetPlayFileTimeLastIFrame() override { throw std::bad_alloc(); }
    int SetDisplayType(int, int) override { throw std::bad_alloc(); }
    int SetRecordType(uint16_t) override { throw std::bad_alloc(); }
    uint16_t GetRecordType() override { throw std::bad_alloc(); }
    int RegisterBmpCapCallbackFun(QDBmpCapFun, void*) override { throw std::bad_alloc(); }
    int SetCaptureQueueLimit(int) override { throw std::bad_alloc(); }
    int GetCaptureQueueLimit() override { throw std::bad_alloc(); }
};

// The arguments live at namespace scope because the lambdas of the rows capture nothing, as their
// conversion to a plain function pointer requires.
unsigned char g_buffer[64];
int g_width, g_height;
unsigned __int64 g_start, g_end;
// An arbitrary value, not a window that was created. It is only passed along, since the instance
// throws and the unknown handle leads to no instance.
const HWND kWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));

// Builds one initializer of a Row: the call's text for failure messages and a lambda that makes
// the call later. The expression must name its handle h, the lambda's parameter. Every result
// becomes an int64_t, so that int, 64-bit and window results fit one comparison.
#define ROW(expr) {#expr, [](unsigned h) -> int64_t { return int64_t(expr); }}
// For exports that return nothing. Both calls yield 0, so the comparison itself cannot fail; what
// such a row tests is that the call returns without an exception.
#define VOID_ROW(expr) {#expr, [](unsigned h) -> int64_t { expr; return 0; }}

// No exception leaves an export: each answers as for a handle that names no instance.
TEST(QDPlayExportBoundary, AnOperationThatThrowsAnswersLikeNoInstance) {
    struct Row {
        const char* name;
        int64_t (*call)(unsigned h);
    } rows[] = {
        ROW(QDPlayAddSyncPlayInstance(h, 0u)),
        ROW(QDPlaySetPlayWnd(h, kWindow, 0)),
        VOID_ROW(QDPlayInsertPlayWnd(h, kWindow, 1, 1)),
        ROW(QDPlayGetPlayWndCount(h)),
        ROW(uintptr_t(QDPlayGetPlayWnd(h))),
        ROW(QDPlayGetPlayPicSize(h, &g_width, &g_height)),
        ROW(QDPlayAdjustViewArea(h, 0, 10, 0, 10)),
        ROW(QDPlaySetRenderEffect(h, 1)),
        VOID_ROW(QDPlayRenderActualProportion(h, 1)),
        ROW(QDPlaySetDisplayType(h, 1, 0)),
        VOID_ROW(QDPlayRePaint(h)),
        ROW(QDPlaySetOsdString(h, 0, nullptr)),
        ROW(QDPlayRemoveOsdstring(h, 0)),
        ROW(QDPlayRegisterDrawFun(h, nullptr, nullptr, 0)),
        ROW(QDPlayCapturePicture(h, "x.bmp")),
        ROW(QDPlayCapturePictureBuf(h, g_buffer)),
        ROW(QDPlayRegisterBmpCapCallbackFun(h, nullptr, nullptr)),
        ROW(QDPlayInputNetFrame(h, g_buffer, int(sizeof g_buffer))),
        ROW(QDPlaySetNetPlayBufNum(h, 10)),
        ROW(QDPlayGetNetPlayBufNum(h)),
        ROW(QDPlayGetListFrameNum(h)),
        ROW(QDPlaySetCallbackMessage(h, kWindow, 0x400u, nullptr)),
        ROW(QDPlaySetCushionRange(h, 1, 200)),
        ROW(QDPlayRegisterDecCallback(h, nullptr, 0u)),
        ROW(QDPlayStartPlay(h)),
        ROW(QDPlayStopPlay(h)),
        ROW(QDPlaySetPlayMode(h, 4)),
        ROW(QDPlayGetPlayMode(h)),
        ROW(QDPlayGetCurPlayedTime(h)),
        ROW(QDPlayGetCurrentFrameNo(h)),
        VOID_ROW(QDPlaySetBackwardFlag(h, 1)),
        ROW(QDPlaySetCurPlayedTime(h, 5ull)),
        VOID_ROW(QDPlaySetCurPlayFrameNo(h, 3)),
        ROW(QDPlayOpenPlayFile(h, "x.avi", short(1))),
        ROW(QDPlayClosePlayFile(h)),
        ROW(QDPlayGetPlayFileTimeRange(h, g_start, g_end)),
        ROW(QDPlayGetPlayFileIFrameCount(h)),
        ROW(QDPlayGetPlayFileTimeLastIFrame(h)),
        ROW(QDPlayStartlocalrecord(h, "a.avi", 1u, 0u)),
        ROW(QDPlaySwitchRecordFile(h, "b.avi", 1u, 0u)),
        ROW(QDPlayStoplocalrecord(h, 0u)),
        ROW(QDPlayStartH264ToAvi(h, "a.264", nullptr, 0u, "a.avi")),
        ROW(QDPlayStopH264ToAvi(h)),
        ROW(QDPlayOpenSound(h)),
        ROW(QDPlayCloseSound(h)),
        ROW(QDPlaySetPlayVolume_s(h, 50)),
        ROW(QDPlayGetPlayVolume_s(h)),
        ROW(QDPlaySetMute_s(h, 1)),
        ROW(QDPlayGetMute_s(h)),
        ROW(QDPlayStartDualTalk(h, nullptr)),
        ROW(QDPlayStopDualTalk(h)),
        ROW(QDPlayRegisterSetDualCallback(h, nullptr, 0u)),
    };
    // Registered directly, since the create export offers no way to supply an instance of one's
    // own. From here the exports find it by handle like any other, and no library start is needed
    // for that.
    const unsigned int h = AddInstance(std::make_shared<ThrowingInstance>());
    ASSERT_NE(h, 0u);
    // A handle this test never registered, far enough from h not to meet the one just given out.
    const unsigned int nobody = h + 1000;
    // The expected answer is not written down per export but taken from the same export with the
    // unknown handle. For QDPlayGetNetPlayBufNum that is -1, so the throwing instance must give -1
    // too.
    for (const Row& r : rows) EXPECT_EQ(r.call(h), r.call(nobody)) << r.name;
    EXPECT_EQ(QDPlayDestroyPlayInstance(h), kOk);
    EXPECT_EQ(QDPlayGetNetPlayBufNum(h), -1) << "gone although its Unlink threw";
}

#undef ROW
#undef VOID_ROW

}  // namespace
}  // namespace qdplay
