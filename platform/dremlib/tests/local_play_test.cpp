// Dremlib.dll's local file player through dremlib.h, on recordings written by
// its control entry, under the manual clock: each family opens its own file
// and no other, times and positions, family 1's channels in their windows,
// family 2's key frames and end notice, the family-0 display callback with its
// BMP conversion, captures, a close that no callback outlives, a callback that
// closes its own file, callbacks taken away while one of them runs, and two
// files' callbacks taking each other's away.
#include "dremlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "winrig.h"

namespace {

// The message number handed to the library together with the sink's window when family 2 starts.
// The sink is later searched for this number, so nothing else sent to that window may use it.
constexpr UINT kNotify = 0x68D;

// Sends one JSON command to the control entry. The reply buffer is 1 MiB of zeros, so an entry
// that writes nothing yields an empty string, and the returned text ends at the first zero byte. A
// caller that has to tell failure from success passes result and checks it, as Write does.
std::string Control(const std::string& cmd, LONG* result = nullptr) {
    std::vector<char> reply(1 << 20);
    LONG r = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (result) *result = r;
    return reply.data();
}

// Searches the whole log, so a match may come from an earlier step. A check that something was not
// logged needs a clear_log just before the call it is about.
bool Logged(const std::string& part) { return Control("{\"op\":\"log\"}").find(part) != std::string::npos; }
// Moves the library's manual clock and returns without waiting for pictures or messages that
// follow from it. Checks on those pump with a time limit afterwards.
void Advance(int ms) { Control("{\"op\":\"clock\",\"advance_ms\":" + std::to_string(ms) + "}"); }
LONG Inst(int family) { return DVR_GetInstance(family); }

// Ends in a backslash, so file names are appended directly. A directory that exists already makes
// the create call fail, which is ignored. Each wide character is cut to one char, so the program's
// path has to be plain ASCII.
std::string Dir() {
    std::wstring w = rig::ProgramDir() + L"local\\";
    CreateDirectoryW(w.c_str(), nullptr);
    return std::string(w.begin(), w.end());
}

// A recording of a family written at once; channels from 0; 10:00:00 to the end time.
std::string Write(int family, const std::string& channels, const std::string& end, const std::string& file) {
    // The path is kept in two spellings: with backslashes for the Windows calls and the return
    // value, with forward slashes for the command, because a backslash would start an escape
    // inside the JSON string.
    const std::string path = Dir() + file;
    std::string fixed = path;
    for (char& c : fixed)
        if (c == '\\') c = '/';
    // A file left by an earlier run goes first, so it cannot pass for the new recording when the
    // write fails.
    DeleteFileA(path.c_str());
    LONG r = 0;
    const std::string reply = Control(R"({"op":"write_recording","family":)" + std::to_string(family) +
                                      R"(,"channels":[)" + channels +
                                      R"(],"sub":true,"start":"2026-12-14 10:00:00","end":"2026-12-14 )" + end +
                                      R"(","path":")" + fixed + "\"}",
                                      &r);
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_GE(r, 0) << reply;
    return path;
}

// Gives -1 for a file that cannot be found, which differs from an empty file's 0. The high half is
// widened to 64 bits before the shift; as a 32-bit value it could not be shifted by 32.
long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    return (long long)a.nFileSizeHigh << 32 | a.nFileSizeLow;
}

// A borderless black window that stays on top, so that a capture shows what was drawn in it and
// not a window above. Registering the class again for a second window fails and does no harm. The
// destructor destroys the window, so an object must not be copied: the copy would destroy the same
// window again.
struct VideoWindow {
    HWND hwnd;
    VideoWindow(int x, int w, int h) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"DremlibLocalVideo";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, x, 10, w, h, nullptr,
                               nullptr, wc.hInstance, nullptr);
        rig::Pump();
    }
    ~VideoWindow() { DestroyWindow(hwnd); }
};

// Tells a drawn picture from the black background. The mask drops the low four bits of each
// colour, so 0x0F0F0F still counts as black while 0x100000 counts as lit.
bool Lit(HWND w) {
    rig::Image shot = rig::Capture(w, true);
    for (unsigned p : shot.pixels)
        if (p & 0xF0F0F0) return true;
    return false;
}

class LocalPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
        // An absolute time, so that a test does not depend on how far the one before it moved the
        // clock.
        Control(R"({"op":"clock","at":"2026-12-14 12:00:00"})");
    }
    // The cleanup comes before the log is emptied, so what it logs does not reach the next test's
    // checks. Windows local to a test body are destroyed by then, while sink_ is a member and
    // still exists.
    void TearDown() override {
        DVR_Cleanup();
        Control(R"({"op":"clear_log"})");
    }
    rig::MessageSink sink_;
};

TEST_F(LocalPlay, EachFamilyOpensOnlyItsOwnFile) {
    const std::string files[4] = {Write(0, "0", "10:00:03", "f0.avi"), Write(1, "0,2,3", "10:00:03", "f1.dat"),
                                  Write(2, "0", "10:00:03", "f2.dat"), Write(3, "0", "10:00:03", "f3.avi")};
    std::vector<HWND> windows(16, nullptr);
    for (int family = 0; family < 4; ++family) {
        for (int file = 0; file < 4; ++file) {
            LONG handle = -1;
            DWORD mask = 0;
            // Families 0 and 3 are opened on a port the caller picks, here 100. Families 1 and 2
            // pass 0 and use the handle that comes back. Family 1 alone is given its windows at
            // the open; the others get one when they start playing.
            const BOOL ok = DVR_OpenLocalPlay(family, family == 0 || family == 3 ? 100 : 0, files[file].c_str(),
                                              family == 1 ? windows.data() : nullptr, family == 1 ? 16 : 0, &handle,
                                              &mask);
            EXPECT_EQ(ok != 0, family == file) << "family " << family << ", file " << file;
            if (!ok) continue;
            // One bit for each channel in the file: channels 0, 2 and 3 give 1 + 4 + 8 = 0b1101,
            // and channel 0 alone gives 1.
            EXPECT_EQ(mask, family == 1 ? 0b1101u : 1u);
            if (family == 0 || family == 3) {
                EXPECT_EQ(handle, 100);
            }
            LONG start = -1, end = -1;
            // The length counts the last second too: 10:00:00 to 10:00:03 is 4 seconds.
            EXPECT_EQ(DVR_GetFileTime(Inst(family), handle, &start, &end), 4) << family;
            EXPECT_EQ(DVR_CloseLocalPlay(Inst(family), handle), 1);
            EXPECT_EQ(DVR_CloseLocalPlay(Inst(family), handle), 0) << "closed once";
        }
    }
    // A foreign file and a file that is not there.
    const std::string foreign = Dir() + "foreign.avi";
    FILE* f = std::fopen(foreign.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("RIFF\x10\0\0\0AVI LIST", f);
    std::fclose(f);
    LONG handle = 0;
    DWORD mask = 0;
    for (int family = 0; family < 4; ++family) {
        EXPECT_EQ(DVR_OpenLocalPlay(family, 101, foreign.c_str(), windows.data(), family == 1 ? 16 : 0, &handle, &mask),
                  0);
        EXPECT_EQ(DVR_OpenLocalPlay(family, 101, (Dir() + "none.avi").c_str(), windows.data(),
                                    family == 1 ? 16 : 0, &handle, &mask),
                  0);
    }
    EXPECT_EQ(DVR_OpenLocalPlay(0, 116, files[0].c_str(), nullptr, 0, &handle, &mask), 0) << "ports are 100-115";
    // The refused opens above may have logged warnings; emptying the log leaves the next call as
    // the one source of a match.
    Control(R"({"op":"clear_log"})");
    EXPECT_EQ(DVR_LocalPlayControl(Inst(1), 0, nullptr, nullptr, 0, 0), 0);
    EXPECT_FALSE(Logged("warning")) << "handle 0 with code 0 is refused harmlessly";
}

// Memory running out while a file's frames are read or its thread starts (a 32-bit
// process with many big files open): the open fails with its error, nothing of it
// stays, and the library carries on.
TEST_F(LocalPlay, AnOpenThatRunsOutOfMemoryFailsAndLeavesNothing) {
    const std::string files[4] = {Write(0, "0", "10:00:03", "m0.avi"), Write(1, "0,2", "10:00:03", "m1.dat"),
                                  Write(2, "0", "10:00:03", "m2.dat"), Write(3, "0", "10:00:03", "m3.avi")};
    std::vector<HWND> windows(16, nullptr);
    for (const char* fault : {"local_memory", "local_thread"})
        for (int family = 0; family < 4; ++family) {
            SCOPED_TRACE(std::string(fault) + " family " + std::to_string(family));
            const LONG port = family == 0 || family == 3 ? 100 : 0;
            LONG handle = -1;
            DWORD mask = 0;
            // The same call is made with the fault on and off, so the fault is the one difference
            // between the failed open and the good one.
            auto open = [&] {
                return DVR_OpenLocalPlay(family, port, files[family].c_str(), family == 1 ? windows.data() : nullptr,
                                         family == 1 ? 16 : 0, &handle, &mask);
            };
            // Builds for example {"op":"fault","local_memory":true}. The fault is switched off
            // again below before the second open, which has to succeed.
            Control(std::string(R"({"op":"fault",")") + fault + R"(":true})");
            EXPECT_EQ(open(), 0);
            EXPECT_EQ(DVR_GetLastError(Inst(family)), DVR_ERR_NO_MEMORY);
            EXPECT_TRUE(Logged("out of memory"));
            Control(std::string(R"({"op":"fault",")") + fault + R"(":false})");
            ASSERT_EQ(open(), 1) << "the port or key is free again";
            EXPECT_EQ(DVR_CloseLocalPlay(Inst(family), handle), 1);
        }
}

TEST_F(LocalPlay, FamilyZeroPlaysToOneAndSeeksInMilliseconds) {
    const std::string path = Write(0, "0", "10:00:09", "seek.avi");
    VideoWindow video(10, 352, 288);
    LONG scratch = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(0, 105, path.c_str(), nullptr, 0, &scratch, &mask), 1);
    ASSERT_EQ(DVR_GetFileTime(Inst(0), 105, nullptr, nullptr), 10);
    EXPECT_EQ(DVR_GetPlayPos(Inst(0), 105, 0, 0), 0.0f);
    // For family 0 the codes used here are 1 to play, 3 to pause, 4 to go on and 2 to stop. They
    // differ by family: family 1 is started with code 3.
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 105, video.hwnd, nullptr, 0, 1), 1);
    Advance(2000);
    EXPECT_EQ(DVR_GetPlayedTime(Inst(0), 105), 2);
    EXPECT_TRUE(rig::PumpUntil([&] { return Lit(video.hwnd); })) << "the picture is drawn";
    // The slider's 50 of a 10-second file.
    ASSERT_EQ(DVR_SetPlayedTime(Inst(0), 105, 10 * 50 * 10), 1);
    // The seek was given in milliseconds, 10 * 50 * 10 = 5000, but the time is read back in whole
    // seconds. The position is a fraction of the length, 5000 / 10000 = 0.5.
    EXPECT_EQ(DVR_GetPlayedTime(Inst(0), 105), 5);
    EXPECT_FLOAT_EQ(DVR_GetPlayPos(Inst(0), 105, 0, 0), 0.5f);
    // One millisecond past the 10000 of the file. The refused seek must leave the position alone,
    // which the 5 read after the pause confirms.
    EXPECT_EQ(DVR_SetPlayedTime(Inst(0), 105, 10001), 0);
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 105, nullptr, nullptr, 0, 3), 1);
    Advance(60000);
    EXPECT_EQ(DVR_GetPlayedTime(Inst(0), 105), 5) << "paused";
    ASSERT_EQ(DVR_SetBackwardFlag(Inst(0), 105, 0), 1);
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 105, video.hwnd, nullptr, 0, 4), 1);
    // From second 5, six more seconds would reach 11 in a file of 10, so the position has to stop
    // at the end.
    Advance(6000);
    EXPECT_EQ(DVR_GetPlayPos(Inst(0), 105, 0, 0), 1.0f) << "exactly 1 at the end";
    EXPECT_EQ(DVR_LocalPlayControl(Inst(0), 105, nullptr, nullptr, 0, 2), 1);
    EXPECT_EQ(DVR_CloseLocalPlay(Inst(0), 105), 1);
}

// A number in the local_files reply after key (-1: not there).
long long ReplyNumber(const std::string& key) {
    const std::string reply = Control(R"({"op":"local_files"})");
    const size_t at = reply.find(key);
    // The number is read from right after the key up to the first character that is no digit, so
    // the key has to include its quotes, colon and opening brace. The first match in the reply is
    // the one taken.
    return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + key.size());
}

// A seek in a long file decodes from the key frame before the target, forwards or backwards,
// not every frame between the old place and the new one (the close waited for that).
TEST_F(LocalPlay, ASeekInALongFileDecodesOneGroupOfPictures) {
    const std::string path = Write(0, "0", "10:02:00", "long.avi");  // 3000 CIF frames, a key frame every 25
    VideoWindow video(10, 352, 288);
    LONG scratch = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(0, 104, path.c_str(), nullptr, 0, &scratch, &mask), 1);
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 104, video.hwnd, nullptr, 0, 1), 1);
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 104, nullptr, nullptr, 0, 3), 1);
    // The first picture has to be shown before the loop starts, or its decoding would be counted
    // against the first seek.
    ASSERT_TRUE(rig::PumpUntil([] { return ReplyNumber("\"shown\":{\"0\":") == 0; }));
    struct Seek {
        LONG ms;
        long long frame;
    };
    // A frame lasts 40 ms, so 110520 / 40 = 2763 and 119960 / 40 = 2999. The order makes long
    // jumps in both directions: forward, back to the start, forward to the end and back again.
    for (const Seek& s : {Seek{110520, 2763}, Seek{40, 1}, Seek{119960, 2999}, Seek{0, 0}}) {
        SCOPED_TRACE(s.ms);
        const long long before = ReplyNumber("\"units_decoded\":");
        ASSERT_GE(before, 0);
        ASSERT_EQ(DVR_SetPlayedTime(Inst(0), 104, s.ms), 1);
        ASSERT_TRUE(rig::PumpUntil([&] { return ReplyNumber("\"shown\":{\"0\":") == s.frame; }));
        // Frame 2999 is the dearest target: its key frame is 2975, so 25 frames are decoded. Two
        // more are allowed. Frame 2763 needs 14, from key frame 2750.
        EXPECT_LE(ReplyNumber("\"units_decoded\":") - before, 25 + 2);
    }
    EXPECT_EQ(DVR_CloseLocalPlay(Inst(0), 104), 1);
}

// Written on the library's thread and read by the test, hence atomic. g_bmp is a plain string, so
// it has to be set before the callback is registered and left alone while the file plays.
std::atomic<int> g_frames{0};
std::atomic<int> g_converted{0};
std::atomic<DWORD> g_thread{0};
std::atomic<LONG> g_port{0};
std::string g_bmp;

void CALLBACK Display(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG, LONG type, LONG) {
    g_thread = GetCurrentThreadId();
    g_port = port;
    // The old count is compared, so the fourth call converts its picture and no other call does,
    // even if that conversion fails. The counter rises after the conversion has returned, so a
    // test that sees 1 finds the BMP written.
    if (g_frames++ == 3 && DVR_ConvertToBmpFile(DVR_GetInstance(0), buffer, size, width, height, type, g_bmp.c_str()))
        ++g_converted;
}

TEST_F(LocalPlay, FamilyZeroDisplayCallbackWritesABmpAndCloseWaitsForIt) {
    const std::string path = Write(0, "1", "10:00:04", "display.avi");
    g_bmp = Dir() + "display.bmp";
    DeleteFileA(g_bmp.c_str());
    VideoWindow video(10, 352, 288);
    LONG scratch = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(0, 100, path.c_str(), nullptr, 0, &scratch, &mask), 1);
    ASSERT_EQ(DVR_SetDisplayCallBack(Inst(0), 100, Display), 1);
    EXPECT_EQ(DVR_SetDisplayCallBack(Inst(0), 101, Display), 0) << "no file on that port";
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 100, video.hwnd, nullptr, 0, 1), 1);
    // Each round moves the clock by one frame of 40 ms and then pumps for 30 ms of real time; a
    // condition that is never true turns PumpUntil into a plain wait with messages handled. The
    // fourth frame needs a few of the 20 rounds.
    for (int i = 0; i < 20 && g_converted == 0; ++i) {
        Advance(40);
        rig::PumpUntil([&] { return false; }, 30);
    }
    ASSERT_EQ(g_converted, 1);
    EXPECT_NE(g_thread, GetCurrentThreadId()) << "on the library's thread";
    EXPECT_EQ(g_port, 100);
    // A BMP has 14 + 40 bytes of headers, then 3 bytes a pixel. A row of 352 * 3 = 1056 bytes
    // divides by 4 and needs no padding, so the file is 54 + 304128 = 304182 bytes.
    EXPECT_EQ(FileSize(g_bmp), 54 + 352 * 288 * 3);
    // Playing, with the clock held, the window is repainted with the frame it has, which does not
    // reach the callback again.
    auto repainted = [&] {
        // The window is painted black by the test itself, so light in it afterwards can come only
        // from a new repaint, not from the picture that was there.
        HDC dc = GetDC(video.hwnd);
        RECT all{0, 0, 352, 288};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(video.hwnd, dc);
        return rig::PumpUntil([&] { return Lit(video.hwnd); });
    };
    ASSERT_TRUE(repainted());
    // Counted after a first repaint, so that a frame still on its way when the clock stopped is
    // not taken for one caused by the two repaints below.
    const int held = g_frames;
    ASSERT_TRUE(repainted());
    ASSERT_TRUE(repainted());
    EXPECT_EQ(g_frames, held) << "a repaint while playing is no new frame";
    // Bad buffers are refused.
    std::vector<char> small(10);
    EXPECT_EQ(DVR_ConvertToBmpFile(Inst(0), small.data(), 10, 352, 288, 1, g_bmp.c_str()), 0);
    EXPECT_EQ(DVR_ConvertToBmpFile(Inst(0), nullptr, 0, 0, 0, 1, g_bmp.c_str()), 0);
    // Paused, the held picture still reaches the callback as the window is repainted.
    ASSERT_EQ(DVR_LocalPlayControl(Inst(0), 100, nullptr, nullptr, 0, DVR_LP_PAUSE), 1);
    const int paused = g_frames;
    // Two more calls are asked for, because a single one might have been under way when the pause
    // came.
    EXPECT_TRUE(rig::PumpUntil([&] { return g_frames > paused + 1; }));

    ASSERT_EQ(DVR_CloseLocalPlay(Inst(0), 100), 1);
    // Read after the close has returned, since frames may arrive until then. The clock and the
    // pumping below give a late call the chance to show itself.
    const int after = g_frames;
    Advance(1000);
    rig::PumpUntil([&] { return false; }, 200);
    EXPECT_EQ(g_frames, after) << "no callback after the close";
}

TEST_F(LocalPlay, FamilyOneDrawsEachChannelInItsWindowAndCaptures) {
    const std::string path = Write(1, "0,2,3", "10:00:02", "dump.dat");
    // Held by pointer, because a growing vector of VideoWindow would copy its elements and destroy
    // the windows of the old ones.
    std::vector<std::unique_ptr<VideoWindow>> shown;
    std::vector<HWND> windows(16);
    for (int i = 0; i < 4; ++i) {
        // The windows start at 10, 190, 370 and 550 and are 176 wide, so none covers another in a
        // capture. A window's index in the list is the channel it shows.
        shown.push_back(std::make_unique<VideoWindow>(10 + i * 180, 176, 144));
        windows[size_t(i)] = shown.back()->hwnd;
    }
    LONG handle = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(1, 0, path.c_str(), windows.data(), 16, &handle, &mask), 1);
    ASSERT_EQ(mask, 0b1101u);
    LONG start = 0, end = 0;
    ASSERT_EQ(DVR_GetFileTime(Inst(1), handle, &start, &end), 3);
    // The end lies one past the last second: 10:00:00 to 10:00:02 is 3 seconds long, and end -
    // start is 3 as well.
    EXPECT_EQ(end - start, 3);
    ASSERT_EQ(DVR_SetLocalPlayChannel(Inst(1), handle, mask), 1);
    ASSERT_EQ(DVR_LocalPlayControl(Inst(1), handle, nullptr, nullptr, 0, 3), 1);
    Advance(1000);
    EXPECT_TRUE(rig::PumpUntil([&] { return Lit(windows[0]) && Lit(windows[2]) && Lit(windows[3]); }));
    EXPECT_FALSE(Lit(windows[1])) << "no channel 1 in the file";
    // Family 1 tells and takes times on the same scale as the file's start, where family 0 counts
    // from 0.
    EXPECT_EQ(DVR_GetPlayedTime(Inst(1), handle), start + 1);
    ASSERT_EQ(DVR_SetPlayedTime(Inst(1), handle, start + 2), 1);
    EXPECT_EQ(DVR_GetPlayedTime(Inst(1), handle), start + 2);

    const std::string bmp = Dir() + "ch03.bmp";
    DeleteFileA(bmp.c_str());
    // Tried again until it succeeds, since the picture may not be decoded yet after the seek. The
    // capture has the recording's full 352 by 288, although the window is 176 by 144.
    EXPECT_TRUE(rig::PumpUntil([&] { return DVR_PlayBackCaptureFile(Inst(1), handle, 2, bmp.c_str()) != 0; }));
    EXPECT_EQ(FileSize(bmp), 54 + 352 * 288 * 3);
    EXPECT_EQ(DVR_PlayBackCaptureFile(Inst(1), handle, 1, bmp.c_str()), 0) << "no picture in window 1";

    EXPECT_EQ(DVR_StartPlayAudio(Inst(1), handle, 2, 4), 1);
    EXPECT_TRUE(Logged("local sound on"));
    EXPECT_EQ(DVR_SetPlayVolume_s(Inst(1), handle, 30, 0, 0), 0) << "mode 4 only";
    EXPECT_EQ(DVR_SetPlayVolume_s(Inst(1), handle, 30, 4, 0), 1);
    EXPECT_EQ(DVR_StopPlayAudio(Inst(1), handle, 0, 4), 1);
    EXPECT_TRUE(Logged("local sound off"));
    EXPECT_EQ(DVR_LocalPlayControl(Inst(1), handle, nullptr, nullptr, 0, 8), 1);
    EXPECT_EQ(DVR_CloseLocalPlay(Inst(1), handle), 1);
}

std::atomic<int> g_draws{0};
void CALLBACK Draw(HDC dc, LONG width, LONG height, void*) {
    if (dc && width == 352 && height == 288) ++g_draws;
}

TEST_F(LocalPlay, FamilyTwoSeeksByKeyFrameAndPostsItsEnd) {
    const std::string path = Write(2, "0", "10:00:04", "nvr.dat");
    VideoWindow video(10, 352, 288);
    LONG handle = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(2, 0, path.c_str(), nullptr, 0, &handle, &mask), 1);
    const LONG keys = DVR_GetPlayFileIFrameCount(Inst(2), handle);
    // Key frame 1 is sought below, so the file needs at least two, numbered from 0.
    ASSERT_GT(keys, 1);
    ASSERT_EQ(DVR_LocalPlayControl(Inst(2), handle, video.hwnd, sink_.hwnd(), kNotify, 1), 1);
    ASSERT_EQ(DVR_RigisterDrawFun(Inst(2), handle, reinterpret_cast<DVR_DrawCallback>(Draw), 0, 0, nullptr, 4), 1);
    EXPECT_TRUE(rig::PumpUntil([&] { return g_draws > 0; }));
    ASSERT_EQ(DVR_SetPlayFileCurrentIFrameNo(Inst(2), handle, 1), 1);
    EXPECT_EQ(DVR_GetPlayFileCurrentIFrameNo(Inst(2), handle), 1);
    EXPECT_EQ(DVR_SetPlayFileCurrentIFrameNo(Inst(2), handle, keys + 1), 0);
    EXPECT_EQ(DVR_SetPlayedTime(Inst(2), handle, 1000), 0) << "family 2 seeks by key frame";
    ASSERT_EQ(DVR_SetPlayMode(Inst(2), handle, 16, 1), 1);
    EXPECT_EQ(DVR_SetPlayMode(Inst(2), handle, 2, 1), 0);
    EXPECT_TRUE(sink_.Seen(kNotify).empty());
    // The file is 5 seconds long, so this passes its end from any place in it. That no notice had
    // come was checked just before, while the clock stood.
    Advance(5000);
    ASSERT_TRUE(sink_.WaitFor(kNotify));
    EXPECT_EQ(sink_.Seen(kNotify)[0].wParam, 11u);
    // The first notice has already arrived; the extra pumping gives a second one time to show up
    // before the count.
    rig::PumpUntil([&] { return false; }, 100);
    EXPECT_EQ(sink_.Seen(kNotify).size(), 1u) << "once";
    EXPECT_EQ(DVR_LocalPlayControl(Inst(2), handle, nullptr, nullptr, 0, 2), 1);
    EXPECT_EQ(DVR_CloseLocalPlay(Inst(2), handle), 1);
}

// A draw callback that closes its own file, once, and keeps a handle of the thread it runs on.
std::atomic<LONG> g_ownHandle{0};
std::atomic<int> g_ownCalls{0};
std::atomic<BOOL> g_ownClosed{FALSE};
HANDLE g_ownThread = nullptr;
void CALLBACK CloseFromDraw(HDC, LONG, LONG, void*) {
    // The first call does the closing; a further call would return here and still be counted, so
    // the test's check for exactly 1 shows that none followed the close.
    if (g_ownCalls++) return;
    // A real handle, opened before the close, which the test can wait on from its own thread.
    // GetCurrentThread gives a pseudo handle that would mean whichever thread uses it.
    g_ownThread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    g_ownClosed = DVR_CloseLocalPlay(DVR_GetInstance(2), g_ownHandle);
}

// The file's thread goes on from the callback after the close: it must not use what the close
// freed (heap-checked runs see a write into a freed block, or the thread faults).
TEST_F(LocalPlay, ADrawCallbackMayCloseItsOwnFile) {
    const std::string path = Write(2, "0", "10:00:04", "own.dat");
    VideoWindow video(10, 352, 288);
    LONG handle = 0;
    DWORD mask = 0;
    ASSERT_EQ(DVR_OpenLocalPlay(2, 0, path.c_str(), nullptr, 0, &handle, &mask), 1);
    // Stored before the callback is registered, because the callback may run at once and closes
    // whatever handle stands here.
    g_ownHandle = handle;
    ASSERT_EQ(DVR_LocalPlayControl(Inst(2), handle, video.hwnd, sink_.hwnd(), kNotify, 1), 1);
    ASSERT_EQ(DVR_RigisterDrawFun(Inst(2), handle, reinterpret_cast<DVR_DrawCallback>(CloseFromDraw), 0, 0, nullptr, 4),
              1);
    ASSERT_TRUE(rig::PumpUntil([&] { return g_ownThread != nullptr && g_ownClosed; }));
    // The thread ends by itself once the callback has returned.
    EXPECT_EQ(WaitForSingleObject(g_ownThread, 10000), WAIT_OBJECT_0);
    CloseHandle(g_ownThread);
    EXPECT_EQ(g_ownCalls, 1);
    EXPECT_EQ(DVR_CloseLocalPlay(Inst(2), handle), 0) << "closed once";
    EXPECT_EQ(DVR_GetPlayFileIFrameCount(Inst(2), handle), 0);
}

// A callback that, once armed, stays inside until the test starts taking it away and the
// removal waits for it: a removal that does not wait returns while it still runs.
struct SlowCallback {
    std::atomic<bool> armed{false}, inside{false};
    // Both events are manual-reset, so one that is set before the other side starts to wait is not
    // lost.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE taking = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~SlowCallback() {
        CloseHandle(entered);
        CloseHandle(taking);
    }
    void Run() {
        // One call takes the slow way; the exchange disarms it in the same step, so later frames
        // return at once.
        if (!armed.exchange(false)) return;
        inside = true;
        SetEvent(entered);
        // Two waits follow: for the test to announce the removal, then for the library to report
        // one removal waiting. Each is limited to 10 seconds, so a removal that does not wait
        // leaves inside true for the test to see, and the thread still gets out.
        WaitForSingleObject(taking, 10000);
        rig::PumpUntil([] { return Control(R"({"op":"local_files"})").find("\"removals_waiting\":1") != std::string::npos; },
                       10000);
        inside = false;
    }
};
SlowCallback* g_slow = nullptr;
void CALLBACK SlowDisplay(LONG, char*, LONG, LONG, LONG, LONG, LONG, LONG) { g_slow->Run(); }
void CALLBACK SlowDraw(HDC, LONG, LONG, void*) { g_slow->Run(); }

TEST_F(LocalPlay, TakingACallbackAwayWaitsForTheCallRunning) {
    // The two families register their callbacks through different functions; set hides this, with
    // on = false passing a null callback to take it away.
    struct Case {
        int family;
        const char* file;
        std::function<BOOL(LONG handle, bool on)> set;
    };
    const Case cases[] = {
        {0, "slow0.avi",
         [](LONG handle, bool on) { return DVR_SetDisplayCallBack(Inst(0), handle, on ? SlowDisplay : nullptr); }},
        {2, "slow2.dat",
         [](LONG handle, bool on) {
             return DVR_RigisterDrawFun(Inst(2), handle, on ? reinterpret_cast<DVR_DrawCallback>(SlowDraw) : nullptr, 0,
                                        0, nullptr, 4);
         }},
    };
    for (const Case& c : cases) {
        SlowCallback slow;
        g_slow = &slow;
        const std::string path = Write(c.family, "0", "10:00:04", c.file);
        VideoWindow video(10, 352, 288);
        LONG handle = 0;
        DWORD mask = 0;
        ASSERT_EQ(DVR_OpenLocalPlay(c.family, c.family == 0 ? 100 : 0, path.c_str(), nullptr, 0, &handle, &mask), 1);
        // The later calls for family 0 name the file by its port.
        if (c.family == 0) handle = 100;
        ASSERT_EQ(c.set(handle, true), 1) << c.family;
        slow.armed = true;
        ASSERT_EQ(DVR_LocalPlayControl(Inst(c.family), handle, video.hwnd, nullptr, 0, 1), 1);
        ASSERT_EQ(WaitForSingleObject(slow.entered, 10000), WAIT_OBJECT_0) << c.family;
        // This has to come before the removal. The removal waits for the running call, and that
        // call waits for this event, so in the other order the call would stay until its 10
        // seconds ran out.
        SetEvent(slow.taking);
        EXPECT_EQ(c.set(handle, false), 1) << c.family;
        EXPECT_FALSE(slow.inside) << "family " << c.family << ": taken away while a call ran";
        // The file is closed before slow and its events go at the end of the round, so no late
        // call can reach them through g_slow.
        EXPECT_EQ(DVR_CloseLocalPlay(Inst(c.family), handle), 1);
        g_slow = nullptr;
    }
}

// Two files whose display callbacks, both running, take each other's callback away: neither
// removal waits for the other file's call, which waits for it in turn.
struct CrossRemoval {
    // Index 0 stands for port 100 and index 1 for port 101. The entered events are manual-reset
    // because two sides wait for each of them, the other file's callback and the test; an
    // auto-reset event would let just one through.
    HANDLE entered[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE done[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> armed[2] = {{true}, {true}};
    ~CrossRemoval() {
        for (HANDLE h : {entered[0], entered[1], done[0], done[1]}) CloseHandle(h);
    }
    void Run(LONG port) {
        const int me = port == 100 ? 0 : 1, other = 1 - me;
        if (!armed[me].exchange(false)) return;
        SetEvent(entered[me]);
        // Goes on only when the other callback is inside too, so both removals happen while both
        // calls run. If the other never comes, done stays unset and the test fails.
        if (WaitForSingleObject(entered[other], 10000) != WAIT_OBJECT_0) return;
        // Set after the removal has returned with success; a removal that hangs or is refused
        // leaves it unset.
        if (DVR_SetDisplayCallBack(Inst(0), 100 + other, nullptr)) SetEvent(done[me]);
    }
};
CrossRemoval* g_cross = nullptr;
void CALLBACK CrossDisplay(LONG port, char*, LONG, LONG, LONG, LONG, LONG, LONG) { g_cross->Run(port); }

TEST_F(LocalPlay, CallbacksOfTwoFilesMayTakeEachOthersAway) {
    const std::string path = Write(0, "0", "10:00:04", "cross.avi");
    CrossRemoval cross;
    g_cross = &cross;
    VideoWindow left(10, 352, 288), right(370, 352, 288);
    const HWND windows[] = {left.hwnd, right.hwnd};
    // Both files get their callbacks before either plays, since each callback needs the other to
    // arrive within 10 seconds.
    for (LONG port : {100, 101}) {
        LONG scratch = 0;
        DWORD mask = 0;
        ASSERT_EQ(DVR_OpenLocalPlay(0, port, path.c_str(), nullptr, 0, &scratch, &mask), 1);
        ASSERT_EQ(DVR_SetDisplayCallBack(Inst(0), port, CrossDisplay), 1);
    }
    for (LONG port : {100, 101})
        ASSERT_EQ(DVR_LocalPlayControl(Inst(0), port, windows[port - 100], nullptr, 0, 1), 1);
    // Waits up to 50 ms for both callbacks to be inside and otherwise moves the clock one frame
    // further, at most 200 times, which is 8 seconds on the clock.
    for (int i = 0; i < 200 && WaitForMultipleObjects(2, cross.entered, TRUE, 50) == WAIT_TIMEOUT; ++i) Advance(40);
    // Longer than the 10 seconds a callback may wait for the other, so a slow start is not
    // mistaken for two removals blocking each other.
    const bool ended = WaitForMultipleObjects(2, cross.done, TRUE, 20000) == WAIT_OBJECT_0;
    ASSERT_TRUE(ended) << "the two removals wait for each other";
    // Both files are closed before g_cross is cleared and cross is destroyed, as their callbacks
    // use it.
    for (LONG port : {100, 101}) EXPECT_EQ(DVR_CloseLocalPlay(Inst(0), port), 1);
    g_cross = nullptr;
}

}  // namespace
