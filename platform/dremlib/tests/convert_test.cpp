// Dremlib.dll's conversion of its raw recordings into AVI files through
// dremlib.h: the name beside the source, the reports from the library's thread,
// the family kept for the local player, refused sources, and stops (while
// running, from the callback, after the end and at cleanup) that no callback
// outlives.
#include "dremlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "vistrel/high_place.h"
#include "winrig.h"

namespace {

// Runs one JSON command through the library's control entry. The 1 MiB buffer starts zeroed, so
// the reply reads as a terminated string even when nothing was written to it.
std::string Control(const std::string& cmd, LONG* result = nullptr) {
    std::vector<char> reply(1 << 20);
    LONG r = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (result) *result = r;
    return reply.data();
}

bool Logged(const std::string& part) { return Control("{\"op\":\"log\"}").find(part) != std::string::npos; }

// Narrowing copies each wide character on its own, which holds for ASCII paths only. A folder that
// already exists makes the create call fail harmlessly, so its result is not looked at.
std::string Dir() {
    std::wstring w = rig::ProgramDir() + L"convert\\";
    CreateDirectoryW(w.c_str(), nullptr);
    return std::string(w.begin(), w.end());
}

// A raw recording written at once (family 0: one channel, 1: a dump); channels from 0.
std::string Write(int family, const std::string& channels, const std::string& end, const std::string& file) {
    const std::string path = Dir() + file;
    // The path travels inside a JSON string, where a backslash would begin an escape, so the
    // command gets forward slashes. The caller gets the backslash form, which the tests compare
    // with the names the library reports.
    std::string fixed = path;
    for (char& c : fixed)
        if (c == '\\') c = '/';
    DeleteFileA(path.c_str());
    LONG r = 0;
    // Every recording starts at 10:00:00, so the end time alone sets the length: "10:00:03" gives
    // three seconds and "10:02:00" gives two minutes.
    const std::string reply = Control(
        R"({"op":"write_recording","family":)" + std::to_string(family) + R"(,"channels":[)" + channels +
            R"(],"sub":true,"start":"2026-12-14 10:00:00","end":"2026-12-14 )" + end + R"(","path":")" + fixed + "\"}",
        &r);
    EXPECT_GE(r, 0) << reply;
    return path;
}

long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    // -1 tells a missing file from an empty one, which gives 0.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    return (long long)a.nFileSizeHigh << 32 | a.nFileSizeLow;
}

// What the callback saw: each call's code and percent, its thread and the file name.
struct Reports {
    // Guards calls, name and thread, which the library's thread writes while the test polls.
    std::mutex mu;
    std::vector<std::pair<int, int>> calls;
    std::string name;
    DWORD thread = 0;
    int stopAt = -1;  // the callback stops its own conversion at this percent
    LONG handle = 0;
    std::atomic<bool> stopped{false};  // that stop has returned

    std::vector<std::pair<int, int>> Calls() {
        std::lock_guard<std::mutex> lock(mu);
        return calls;
    }
    // Code 1 is progress, so a last call with another code means the conversion has ended. With no
    // calls yet it has not.
    bool Ended() {
        auto c = Calls();
        return !c.empty() && c.back().first != 1;
    }
};

void CALLBACK Report(WORD code, char* name, LONG length, LONG percent, void* user) {
    auto* r = static_cast<Reports*>(user);
    {
        // The lock ends with this block, before the stop below, so the test can go on reading the
        // calls while the stop runs.
        std::lock_guard<std::mutex> lock(r->mu);
        r->calls.push_back({code, int(percent)});
        r->name.assign(name, size_t(length));
        r->thread = GetCurrentThreadId();
    }
    if (code == 1 && percent == r->stopAt) {
        DVR_StopH264ToAvi(2, r->handle);
        // Set only after the stop has returned, so a test that sees it knows the whole stop is
        // over and not merely begun.
        r->stopped = true;
    }
}

// Sleeps between looks without pumping messages, since the reports come on the library's thread
// and not through this thread's queue. One last look after the timeout catches a result that came
// during the final sleep.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

class Convert : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DVR_Init("a", "b", "c", "d")); }
    void TearDown() override {
        // Cleaning up first means that the lines the cleanup logs are cleared too, so the next
        // test finds none of them.
        DVR_Cleanup();
        Control(R"({"op":"clear_log"})");
    }
};

TEST_F(Convert, WritesAnAviBesideTheSourceWithoutOverwriting) {
    const std::string source = Write(0, "2", "10:00:03", "CH03_20261214_100000-100003.h264");
    const std::string taken = Dir() + "CH03_20261214_100000-100003.avi";
    FILE* f = std::fopen(taken.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("an older file", f);
    std::fclose(f);
    const std::string want = Dir() + "CH03_20261214_100000-100003_1.avi";
    // A file left by an earlier run would occupy the "_1" name and change the name the library
    // picks.
    DeleteFileA(want.c_str());

    vistrel_test::HighPlaced<Reports> placed;  // above 4 GiB on win64
    Reports& r = *placed;
    LONG handle = 0;
    ASSERT_EQ(DVR_H264ToAvi(2, &handle, source.c_str(), Report, &r, nullptr), 1);
    EXPECT_GT(handle, 0);
    ASSERT_TRUE(WaitFor([&] { return r.Ended(); }));
    std::vector<std::pair<int, int>> want_calls;
    // A full conversion makes 101 calls: percents 1 to 100 with code 1, then code 2 at 100.
    for (int p = 1; p <= 100; ++p) want_calls.push_back({1, p});
    want_calls.push_back({2, 100});
    EXPECT_EQ(r.Calls(), want_calls) << "each whole percent, then the end";
    EXPECT_NE(r.thread, GetCurrentThreadId()) << "from the library's thread";
    EXPECT_EQ(r.name, want);
    // "an older file" is 13 bytes, so an unchanged size shows that the name was passed over and
    // not written to.
    EXPECT_EQ(FileSize(taken), 13) << "the older file is left alone";
    EXPECT_GT(FileSize(want), 0);
    EXPECT_EQ(DVR_StopH264ToAvi(2, handle), 1) << "a finished conversion is ended";
    // This has to come before the second stop, which logs a warning on purpose.
    EXPECT_FALSE(Logged("warning")) << Control("{\"op\":\"log\"}");
    EXPECT_EQ(DVR_StopH264ToAvi(2, handle), 0) << "once";
    EXPECT_TRUE(Logged("warning: DVR_StopH264ToAvi: no such conversion"));

    // The same recording for the local player, family 0 only.
    LONG port = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(0, 103, want.c_str(), nullptr, 0, &port, &mask), 1);
    EXPECT_EQ(mask, 0b100u) << "channel 2";
    // The number is one more than end minus start: seconds 00 to 03 give 4 here, and 00 to 02 give
    // 3 for the dump below.
    EXPECT_EQ(DVR_GetFileTime(DVR_GetInstance(0), 103, nullptr, nullptr), 4);
    EXPECT_EQ(DVR_CloseLocalPlay(DVR_GetInstance(0), 103), 1);
    std::vector<HWND> windows(16, nullptr);
    EXPECT_EQ(DVR_OpenLocalPlay(1, 0, want.c_str(), windows.data(), 16, &port, &mask), 0);
}

// A dump of three channels: three streams, the family-1 player shows its channels.
TEST_F(Convert, DumpKeepsItsChannelsForTheLocalPlayer) {
    const std::string source = Write(1, "0,2,3", "10:00:02", "dump.dat");
    const std::string avi = Dir() + "dump.avi";
    DeleteFileA(avi.c_str());
    Reports r;
    LONG handle = 0;
    ASSERT_EQ(DVR_H264ToAvi(2, &handle, source.c_str(), Report, &r, nullptr), 1);
    ASSERT_TRUE(WaitFor([&] { return r.Ended(); }));
    EXPECT_EQ(r.Calls().back(), std::make_pair(2, 100));
    EXPECT_EQ(r.name, avi);
    DVR_StopH264ToAvi(2, handle);
    std::vector<HWND> windows(16, nullptr);
    LONG key = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(1, 0, avi.c_str(), windows.data(), 16, &key, &mask), 1);
    // Bits 0, 2 and 3 stand for the channels written; bit 1 stays clear because the dump has no
    // channel 1.
    EXPECT_EQ(mask, 0b1101u);
    LONG start = 0, end = 0;
    EXPECT_EQ(DVR_GetFileTime(DVR_GetInstance(1), key, &start, &end), 3);
    EXPECT_EQ(DVR_CloseLocalPlay(DVR_GetInstance(1), key), 1);
}

TEST_F(Convert, SourcesThatAreNoH264StartNothing) {
    const std::string avi = Dir() + "clip.avi";
    Control(R"({"op":"write_recording","family":2,"channels":[0],"sub":true,"start":"2026-12-14 10:00:00",)"
            R"("end":"2026-12-14 10:00:01","path":")" +
            [&] {
                std::string p = avi;
                for (char& c : p)
                    if (c == '\\') c = '/';
                return p;
            }() +
            "\"}");
    const std::string text = Dir() + "notes.h264";
    FILE* f = std::fopen(text.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a video", f);
    std::fclose(f);
    Reports r;
    // A recording that is already an AVI, a text file and a missing file are each refused at the
    // call itself, with the handle left at 0.
    for (const std::string& path : {avi, text, Dir() + "missing.h264"}) {
        LONG handle = 0;
        EXPECT_EQ(DVR_H264ToAvi(2, &handle, path.c_str(), Report, &r, nullptr), 0) << path;
        EXPECT_EQ(handle, 0) << path;
    }
    // clip.avi is taken by the source itself, so an output would have been named clip_1.avi.
    EXPECT_EQ(FileSize(Dir() + "clip_1.avi"), -1) << "no file made";
    EXPECT_EQ(FileSize(Dir() + "notes.avi"), -1) << "no file made";
    EXPECT_EQ(DVR_H264ToAvi(2, nullptr, text.c_str(), Report, &r, nullptr), 0);
    // Gives a conversion wrongly started above the time to report.
    Sleep(50);
    EXPECT_TRUE(r.Calls().empty());
}

// Stops while running, from the callback itself and at cleanup: no callback afterwards.
TEST_F(Convert, NoCallbackOutlivesAStop) {
    // Two minutes of video keep the conversion busy long enough to be stopped midway.
    const std::string source = Write(0, "0", "10:02:00", "long.h264");
    {
        // Each Reports lives only in its own block, so a callback coming after the stop would
        // write to a dead object.
        Reports r;
        LONG handle = 0;
        ASSERT_EQ(DVR_H264ToAvi(2, &handle, source.c_str(), Report, &r, nullptr), 1);
        ASSERT_TRUE(WaitFor([&] { return !r.Calls().empty(); }));
        EXPECT_EQ(DVR_StopH264ToAvi(2, handle), 1);
        const size_t seen = r.Calls().size();
        Sleep(100);  // nothing more happens
        EXPECT_EQ(r.Calls().size(), seen);
        EXPECT_LT(seen, 101u) << "stopped before the end";
    }
    {
        Reports r;
        r.stopAt = 3;
        // The handle goes straight into the Reports, where the callback reads it to stop its own
        // conversion.
        ASSERT_EQ(DVR_H264ToAvi(2, &r.handle, source.c_str(), Report, &r, nullptr), 1);
        // Its own stop, not the log line of the one above.
        ASSERT_TRUE(WaitFor([&] { return r.stopped.load(); }));
        Sleep(100);  // nothing more happens
        const auto calls = r.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), std::make_pair(1, 3)) << "nothing after the stop in the callback";
    }
    {
        Reports r;
        LONG handle = 0;
        ASSERT_EQ(DVR_H264ToAvi(2, &handle, source.c_str(), Report, &r, nullptr), 1);
        DVR_Cleanup();
        const size_t seen = r.Calls().size();
        Sleep(100);  // nothing more happens
        EXPECT_EQ(r.Calls().size(), seen);
        EXPECT_TRUE(Logged("not stopped"));
        // The last check and TearDown expect an initialised library.
        ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
    }
    EXPECT_EQ(DVR_StopH264ToAvi(2, 12345), 0);
}

}  // namespace
