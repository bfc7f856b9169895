// File playback of Sorvik.dll under Wine: a four-channel PS file made from the simulator's clips
// played locally in four windows, and a simulator recording played remotely; captures of the
// still channel against the decoder's picture, the play codes with the speed label, seeks, the
// end, the refused opens, and a device reboot during remote playback.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "play_files.h"
#include "region_check.h"
#include "sorvik/ps_format.h"
#include "sorvik_test_kit.h"
#include "vistrel/file_io.h"
#include "winrig.h"

namespace {

using namespace sorvik_test;

constexpr int kW = 704, kH = 576;

struct Windows {
    HWND w[4];
    Windows(const char* title) {
        for (int i = 0; i < 4; ++i)
            w[i] = VideoWindow(kW / 2, kH / 2, (std::string(title) + " " + std::to_string(i + 1)).c_str(),
                               (i % 2) * (kW / 2 + 20), (i / 2) * (kH / 2 + 40));
    }
    ~Windows() {
        for (HWND h : w) DestroyWindow(h);
    }
};

bool PictureSizeIs(DVS_PLAY p, DWORD channel, DWORD w, DWORD h) {
    DWORD gw = 0, gh = 0;
    return FN(DVS_GetPictureSize)(p, channel, &gw, &gh) && gw == w && gh == h;
}

// Captures a channel (counted as the export counts it) and counts its pixels apart from the
// still channel's first picture (or the given one); -1 when the capture failed.
int CaptureApart(DVS_PLAY p, DWORD channel, const char* name, const std::vector<unsigned>* than = nullptr) {
    const std::string bmp = Out(name);
    DeleteFileA(bmp.c_str());
    if (!FN(DVS_CapturePicture)(p, channel, bmp.c_str())) return -1;
    const Bytes file = ReadFile(bmp);
    if (file.size() < 54 || vistrel::LoadU32(&file[18]) != uint32_t(kW)) return -1;
    int maxDiff = 0;
    return PixelsApart(file, than ? *than : Reference(kW, kH), kW, kH, &maxDiff);
}

// Pixels of a capture's top right corner (where the speed label goes) apart from the still
// channel's picture; -1 when the capture failed.
int LabelCornerApart(DVS_PLAY p, DWORD channel, const char* name) {
    const std::string bmp = Out(name);
    DeleteFileA(bmp.c_str());
    if (!FN(DVS_CapturePicture)(p, channel, bmp.c_str())) return -1;
    const std::vector<unsigned> got = BmpPixels(ReadFile(bmp), kW, kH), want = Reference(kW, kH);
    if (got.empty() || want.size() != got.size()) return -1;
    int apart = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = kW - 64; x < kW; ++x) {
            const unsigned a = got[size_t(y) * kW + x], b = want[size_t(y) * kW + x];
            for (int k = 0; k < 24; k += 8)
                if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 6) {
                    ++apart;
                    break;
                }
        }
    return apart;
}

// At the end the last picture stays: a later capture shows it unchanged. It is the still
// channel's last key frame, whose burnt-in label the encoder made a little differently.
void ExpectLastPictureKept(DVS_PLAY p, DWORD channel) {
    const int apart = CaptureApart(p, channel, "end.bmp");
    EXPECT_GE(apart, 0);
    EXPECT_LT(apart, kW * kH / 50);
    const std::vector<unsigned> last = BmpPixels(ReadFile(Out("end.bmp")), kW, kH);
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(CaptureApart(p, channel, "end_later.bmp", &last), 0);
}

// The picture settings without the channel name, so that a capture holds the picture alone.
void HideName(DVS_PLAY p, DWORD channelFrom1) {
    uint8_t info[12] = {};
    EXPECT_TRUE(FN(DVS_SetImageInfo)(p, channelFrom1, info));
}

TEST(SorvikPlay, PlaysALocalFileInFourWindows) {
    const std::string path = WriteFourChannels("four.ps");
    Windows win("Sorvik local");
    DVS_PLAY play = nullptr;
    DWORD mask = 0;
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(path.c_str(), win.w, 4, &play, &mask)) << FN(DVS_GetLastError)();
    EXPECT_EQ(mask, 0xFu);
    EXPECT_EQ(play->kind, 2u);
    EXPECT_STREQ(play->fileName, path.substr(0, 63).c_str());
    int32_t begin = 0, end = 0;
    EXPECT_TRUE(FN(DVS_GetDuration)(play, &begin, &end));
    EXPECT_EQ(uint32_t(begin), kBegin);
    HideName(play, 2);
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(PictureSizeIs(play, 1, 720, 576)) << "nothing plays before the first code";

    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
    ASSERT_TRUE(PumpUntil([&] {
        for (DWORD ch = 0; ch < 4; ++ch)
            if (!PictureSizeIs(play, ch, kW, kH)) return false;
        return true;
    }, 10000));
    // Each window shows its own channel: the still channel 2 is the decoder's picture, the others are not.
    EXPECT_LT(CaptureApart(play, 1, "local_ch2.bmp"), kW * kH / 200);
    for (DWORD ch : {0u, 2u, 3u}) EXPECT_GT(CaptureApart(play, ch, "local_other.bmp"), kW * kH / 4) << ch;
    EXPECT_FALSE(FN(DVS_CapturePicture)(play, 16, Out("none.bmp").c_str()));
    rig::SavePng(rig::Capture(win.w[1], rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/local_ch2_window.png");

    // To the end: the last picture stays.
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(play) == TRUE; }, 10000));
    int32_t now = 0;
    EXPECT_TRUE(FN(DVS_GetLocalPlayCurTime)(play, &now));
    EXPECT_EQ(uint32_t(now), kBegin + 1);
    ExpectLastPictureKept(play, 1);

    // Fast backward shows "x2" on the picture; normal play takes it away again.
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 1));
    EXPECT_GT(LabelCornerApart(play, 1, "local_x2.bmp"), 20) << "the speed label";
    rig::SavePng(rig::Capture(win.w[1], rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/local_x2_window.png");
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 7));
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 6));
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 5));
    EXPECT_FALSE(FN(DVS_LocalPlayControl)(play, 4));
    EXPECT_EQ(FN(DVS_GetLastError)(), 4);
    EXPECT_TRUE(FN(DVS_SeekLocalPlay)(play, 1, kBegin, 0));
    EXPECT_FALSE(FN(DVS_SeekLocalPlay)(play, 2, kBegin, 0));
    EXPECT_EQ(FN(DVS_GetLastError)(), 4);
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
    EXPECT_EQ(LabelCornerApart(play, 1, "local_again.bmp"), 0);

    EXPECT_TRUE(FN(DVS_CloseLocalPlay)(play));
    EXPECT_FALSE(FN(DVS_LocalPlayControl)(play, 3)) << "a closed handle counts as null";
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

// The display region of a channel chosen in turn through the export: the window shows that
// part of the picture (at the end, where the last picture is drawn again every 40 ms). The
// picture is the channel's capture; `result` what the export answers for this kind of play.
void ExpectRegionsShown(DVS_PLAY p, DWORD channel, HWND window, const std::vector<unsigned>& picture, BOOL result) {
    ASSERT_EQ(picture.size(), size_t(kW) * kH);
    const RECT bottomRight = {kW / 2, kH / 2, kW, kH}, topLeft = {0, 0, kW / 2, kH / 2};
    struct Row {
        const char* what;
        bool high;  // the rectangle's placement
        const RECT* rect;
        DWORD enable;
        int x0, y0, step;  // what the window then shows
    } rows[] = {
        {"the bottom right quarter", false, &bottomRight, 1, kW / 2, kH / 2, 1},
        {"the top left quarter, its rectangle placed high", true, &topLeft, 1, 0, 0, 1},
        {"no rectangle: the region stays", false, nullptr, 1, 0, 0, 1},
        {"enable 0: the whole picture, whatever the rectangle", false, &bottomRight, 0, 0, 0, 2},
    };
    for (const Row& r : rows) {
        PlacedRect placed(r.high, r.rect ? *r.rect : RECT{});
        ASSERT_NE(placed.rect, nullptr) << r.what;
        if (r.high && sizeof(void*) == 8) {
            EXPECT_GT(uintptr_t(placed.rect), uintptr_t(0xFFFFFFFFu)) << r.what;
        }
        const DWORD_PTR region = r.rect ? DWORD_PTR(placed.rect) : 0;
        EXPECT_EQ(FN(DVS_SetDisplayRegion)(p, channel, 0, region, 0, r.enable), result) << r.what;
        const int limit = kW * kH / 4 / 500;
        PumpUntil([&] { return WindowApart(window, picture, kW, r.x0, r.y0, r.step) < limit; }, 5000);
        EXPECT_LT(WindowApart(window, picture, kW, r.x0, r.y0, r.step), limit) << r.what;
    }
    // A channel of 16 or more has no renderer.
    PlacedRect placed(false, bottomRight);
    EXPECT_EQ(FN(DVS_SetDisplayRegion)(p, 16, 0, DWORD_PTR(placed.rect), 0, 1), FALSE);
}

TEST(SorvikPlay, TheDisplayRegionOfALocalChannelFillsItsWindow) {
    const std::string path = WriteFourChannels("region.ps");
    Windows win("Sorvik local region");
    DVS_PLAY play = nullptr;
    DWORD mask = 0;
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(path.c_str(), win.w, 4, &play, &mask)) << FN(DVS_GetLastError)();
    HideName(play, 2);
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(play) == TRUE; }, 10000));
    ASSERT_TRUE(FN(DVS_CapturePicture)(play, 1, Out("region_local.bmp").c_str()));
    ExpectRegionsShown(play, 1, win.w[1], BmpPixels(ReadFile(Out("region_local.bmp")), kW, kH), TRUE);
    rig::SavePng(rig::Capture(win.w[1], rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/region_local_window.png");
    EXPECT_TRUE(FN(DVS_CloseLocalPlay)(play));
}

// The channel choice shows the chosen channels that the file has: only their renderers get
// pictures (704 x 576); the others keep the size they were opened with (720 x 576).
TEST(SorvikPlay, ALocalPlayShowsTheChosenChannelsOfTheFile) {
    const struct {
        uint32_t fileMask;
        DWORD chosen;
        uint32_t shown;
    } rows[] = {{0xF, 0x2, 0x2}, {0xF, 0x9, 0x9}, {0x7, 0xC, 0x4}};
    Windows win("Sorvik local channels");
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "file 0x" << std::hex << r.fileMask << ", chosen 0x" << r.chosen);
        const std::string path = WriteFourChannels(("channels" + std::to_string(++n) + ".ps").c_str(), r.fileMask);
        DVS_PLAY play = nullptr;
        DWORD mask = 0;
        ASSERT_TRUE(FN(DVS_OpenLocalPlay)(path.c_str(), win.w, 4, &play, &mask)) << FN(DVS_GetLastError)();
        FN(DVS_LocalPlayControl)(play, 4);  // refused: last error 4
        EXPECT_TRUE(FN(DVS_SetLocalPlayChannel)(play, r.chosen));
        EXPECT_EQ(FN(DVS_GetLastError)(), 0);
        EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
        EXPECT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(play) == TRUE; }, 10000));
        for (DWORD ch = 0; ch < 4; ++ch)
            EXPECT_TRUE(PictureSizeIs(play, ch, (r.shown >> ch) & 1 ? kW : 720, kH)) << "channel " << ch;
        EXPECT_TRUE(FN(DVS_CloseLocalPlay)(play));
    }
    EXPECT_FALSE(FN(DVS_SetLocalPlayChannel)(nullptr, 1));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

TEST(SorvikPlay, RefusedAndEmptyLocalFiles) {
    HWND w[1] = {nullptr};
    DVS_PLAY play = reinterpret_cast<DVS_PLAY>(1);
    DWORD mask = 0;
    EXPECT_FALSE(FN(DVS_OpenLocalPlay)(Out("missing.ps").c_str(), w, 1, &play, &mask));
    EXPECT_EQ(FN(DVS_GetLastError)(), 1);
    EXPECT_EQ(play, nullptr);
    // A file without channels opens and leaves a closed player.
    const std::string empty = WriteFourChannels("nochannels.ps", 0);
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(empty.c_str(), w, 1, &play, &mask));
    EXPECT_EQ(mask, 0u);
    int32_t begin = 0, end = 0;
    EXPECT_FALSE(FN(DVS_GetDuration)(play, &begin, &end)) << "no header held";
    EXPECT_TRUE(FN(DVS_CloseLocalPlay)(play));
}

struct RemoteSession : Session {
    DVS_PLAY play = nullptr;
    bool Open(HWND* windows) {
        char file[64] = "rec.ps";
        DWORD mask = 0xF;
        return FN(DVS_OpenRemotePlay)(login.handle, file, windows, &mask, 4, &play) == TRUE;
    }
};

nlohmann::json Recorded() {
    return {{"channels", 4},
            {"recordings", {{{"name", "rec.ps"}, {"channels", {1, 2, 3, 4}}, {"seconds", 2}, {"audio", true}}}}};
}

TEST(SorvikPlay, PlaysADeviceRecordingRemotely) {
    RemoteSession s;
    ASSERT_TRUE(s.Start(Recorded()));
    char file[64] = "rec.ps";
    EXPECT_EQ(FN(DVS_GetRemoteFileInfo)(s.login.handle, file), 0xF);
    Windows win("Sorvik remote");
    char missing[64] = "missing.ps";
    DWORD mask = 0xF;
    DVS_PLAY none = nullptr;
    EXPECT_FALSE(FN(DVS_OpenRemotePlay)(s.login.handle, missing, win.w, &mask, 4, &none));
    EXPECT_EQ(FN(DVS_GetLastError)(), 7);
    ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
    EXPECT_EQ(s.play->kind, 1u);
    HideName(s.play, 2);
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    ASSERT_TRUE(PumpUntil([&] {
        for (DWORD ch = 0; ch < 4; ++ch)
            if (!PictureSizeIs(s.play, ch, kW, kH)) return false;
        return true;
    }, 10000));
    // The play draws from its open on, so pictures made before the name was hidden still carry
    // it: wait for one made after.
    int apart = -1;
    EXPECT_TRUE(PumpUntil([&] {
        apart = CaptureApart(s.play, 2, "remote_ch2.bmp");  // channels count from 1 here
        return apart >= 0 && apart < kW * kH / 200;
    }, 10000)) << apart;
    DWORD when[6] = {};
    EXPECT_TRUE(FN(DVS_GetRemotePlayTime)(s.play, when));
    EXPECT_EQ(when[0], 2025u);
    for (DWORD code : {7u, 6u, 5u, 9u}) EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, code)) << code;
    EXPECT_TRUE(FN(DVS_SeekRemotePlay)(s.play, 1, 1, 0));
    EXPECT_TRUE(FN(DVS_SeekRemotePlay)(s.play, 2, 0, 0)) << "other modes do nothing";
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    PumpUntil([] { return false; }, 300);
    // Fast backward from the second second shows "x2"; normal play takes it away.
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 1));
    EXPECT_GT(LabelCornerApart(s.play, 2, "remote_x2.bmp"), 20) << "the speed label";
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    EXPECT_EQ(LabelCornerApart(s.play, 2, "remote_again.bmp"), 0);
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(s.play) == TRUE; }, 15000));
    ExpectLastPictureKept(s.play, 2);
    rig::SavePng(rig::Capture(win.w[1], rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/remote_ch2_window.png");
    EXPECT_TRUE(FN(DVS_CloseRemotePlay)(s.play));
    EXPECT_FALSE(FN(DVS_RemotePlayControl)(s.play, 3));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

// Pixels of what the screen shows of a window that are not dark.
int LitPixels(HWND w) {
    const rig::Image shown = rig::Capture(w, rig::From::Screen);
    int lit = 0;
    for (unsigned c : shown.pixels)
        if ((c & 0xFF) > 40 || ((c >> 8) & 0xFF) > 40 || ((c >> 16) & 0xFF) > 40) ++lit;
    return lit;
}

// The remote channel choice: the device is told the chosen channels that the recording has
// (play command 29 with their mask), and only their windows show pictures.
TEST(SorvikPlay, ARemotePlayShowsTheChosenChannelsOfTheRecording) {
    const struct {
        std::vector<int> recorded;
        DWORD chosen;
        uint32_t shown;
    } rows[] = {{{1, 2, 3, 4}, 0x2, 0x2}, {{1, 2, 3}, 0xC, 0x4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "chosen 0x" << std::hex << r.chosen);
        RemoteSession s;
        ASSERT_TRUE(s.Start({{"channels", 4},
                             {"recordings", {{{"name", "rec.ps"}, {"channels", r.recorded}, {"seconds", 2}}}}}));
        Windows win("Sorvik remote channels");
        ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
        FN(DVS_RemotePlayControl)(nullptr, 3);  // last error 3
        EXPECT_TRUE(FN(DVS_SetRemotePlayChannel)(s.play, r.chosen));
        EXPECT_EQ(FN(DVS_GetLastError)(), 0);
        std::vector<uint32_t> sent;
        EXPECT_TRUE(PumpUntil([&] { return !(sent = s.PlayCommands(29)).empty() && sent.back() == r.shown; }, 5000))
            << (sent.empty() ? 0 : sent.back());
        EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
        EXPECT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(s.play) == TRUE; }, 15000));
        for (DWORD ch = 0; ch < 4; ++ch) {
            if ((r.shown >> ch) & 1) {
                EXPECT_TRUE(PumpUntil([&] { return LitPixels(win.w[ch]) > kW * kH / 4 / 20; }, 3000)) << ch;
            } else {
                EXPECT_EQ(LitPixels(win.w[ch]), 0) << "channel " << ch;
            }
        }
        EXPECT_TRUE(FN(DVS_CloseRemotePlay)(s.play));
    }
}

// Remote playback counts the region's channel from 0 (the capture's from 1), and the export
// answers 0 though the region is applied.
TEST(SorvikPlay, TheDisplayRegionOfARemoteChannelFillsItsWindow) {
    RemoteSession s;
    ASSERT_TRUE(s.Start(Recorded()));
    Windows win("Sorvik remote region");
    ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
    HideName(s.play, 2);
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(s.play) == TRUE; }, 15000));
    ASSERT_TRUE(FN(DVS_CapturePicture)(s.play, 2, Out("region_remote.bmp").c_str()));
    ExpectRegionsShown(s.play, 1, win.w[1], BmpPixels(ReadFile(Out("region_remote.bmp")), kW, kH), FALSE);
    EXPECT_TRUE(FN(DVS_CloseRemotePlay)(s.play));
}

// A reboot during remote playback: the login notices the loss and logs in again while the play
// is still open. The play ended with its device object: its calls fail as a closed handle's do,
// and closing it frees it.
TEST(SorvikPlay, ARebootDuringRemotePlaybackThenCloseEndsCleanly) {
    RemoteSession s;
    ASSERT_TRUE(s.Start(Recorded()));
    Windows win("Sorvik reboot");
    ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    ASSERT_TRUE(PumpUntil([&] { return PictureSizeIs(s.play, 0, kW, kH); }, 10000));
    s.control.Request({{"op", "reboot"}, {"id", s.dev["id"]}, {"down_ms", 500}});
    ASSERT_TRUE(PumpUntil([&] { return !FN(DVS_IsOnline)(s.login.handle); }, 15000));
    EXPECT_TRUE(PumpUntil([&] { return FN(DVS_IsOnline)(s.login.handle) == TRUE; }, 30000))
        << "logged in again with the play open";
    EXPECT_FALSE(FN(DVS_RemotePlayControl)(s.play, 4));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
    DWORD w = 0, h = 0;
    EXPECT_FALSE(FN(DVS_GetPictureSize)(s.play, 0, &w, &h));
    EXPECT_TRUE(FN(DVS_CloseRemotePlay)(s.play));
    EXPECT_FALSE(FN(DVS_CloseRemotePlay)(s.play));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

// Thread bodies for calls that may block: thread routines are stdcall on 32-bit Windows,
// which a lambda does not convert to.
DWORD WINAPI SeekToTheStart(void* play) { return FN(DVS_SeekRemotePlay)(static_cast<DVS_PLAY>(play), 1, 0, 0); }
DWORD WINAPI LogOut(void* login) { return FN(DVS_Logout)(static_cast<DvsLoginInfo*>(login)); }

// A device that sends no position report during backward play: a seek from another thread
// returns, and so does the logout after the device dropped the connection.
TEST(SorvikPlay, AMissingPositionReportHoldsUpNeitherASeekNorTheLogout) {
    RemoteSession s;
    ASSERT_TRUE(s.Start(Recorded()));
    Windows win("Sorvik no position");
    ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
    s.control.Request({{"op", "faults"},
                       {"id", s.dev["id"]},
                       {"faults", {{{"kind", "drop"}, {"conn", "command"}, {"info_type", 26}, {"count", -1}}}}});
    auto dropped = [&] {
        int n = 0;
        for (const auto& e : s.Log())
            if (e.value("event", "") == "fault" && e.value("info_type", 0) == 26) ++n;
        return n;
    };
    EXPECT_TRUE(FN(DVS_SeekRemotePlay)(s.play, 1, 1, 0));  // away from the start
    ASSERT_TRUE(PumpUntil([&] { return dropped() >= 1; }, 5000));
    const int before = dropped();
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 2));
    ASSERT_TRUE(PumpUntil([&] { return dropped() > before; }, 5000)) << "the report of the backward command";
    auto ends = [](HANDLE t) { return PumpUntil([&] { return WaitForSingleObject(t, 0) == WAIT_OBJECT_0; }, 10000); };
    HANDLE seek = CreateThread(nullptr, 0, SeekToTheStart, s.play, 0, nullptr);
    ASSERT_NE(seek, nullptr);
    const bool seekEnded = ends(seek);
    EXPECT_TRUE(seekEnded) << "the seek waits for the report";
    if (!seekEnded) FN(DVS_CloseRemotePlay)(s.play);  // lets it end
    WaitForSingleObject(seek, INFINITE);
    CloseHandle(seek);
    s.control.Request({{"op", "drop"}, {"id", s.dev["id"]}});
    HANDLE logout = CreateThread(nullptr, 0, LogOut, &s.login, 0, nullptr);
    ASSERT_NE(logout, nullptr);
    const bool logoutEnded = ends(logout);
    EXPECT_TRUE(logoutEnded) << "the logout waits";
    if (!logoutEnded) {
        FN(DVS_CloseRemotePlay)(s.play);  // lets it end
        WaitForSingleObject(logout, INFINITE);
    }
    CloseHandle(logout);
    CloseHandle(s.stopped);
    s.stopped = nullptr;  // logged out
}

// A logout with a remote play open ends the play: the logout returns and the play's handle
// counts as closed after it.
TEST(SorvikPlay, ALogoutWithARemotePlayOpenEndsThePlay) {
    RemoteSession s;
    ASSERT_TRUE(s.Start(Recorded()));
    Windows win("Sorvik logout");
    ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    ASSERT_TRUE(PumpUntil([&] { return PictureSizeIs(s.play, 0, kW, kH); }, 10000));
    HANDLE logout = CreateThread(nullptr, 0, LogOut, &s.login, 0, nullptr);
    ASSERT_NE(logout, nullptr);
    const bool ended = PumpUntil([&] { return WaitForSingleObject(logout, 0) == WAIT_OBJECT_0; }, 30000);
    EXPECT_TRUE(ended) << "the logout waits for the play";
    if (!ended) {
        FN(DVS_CloseRemotePlay)(s.play);  // lets it end
        PumpUntil([&] { return WaitForSingleObject(logout, 0) == WAIT_OBJECT_0; }, 30000);
    }
    CloseHandle(logout);
    EXPECT_FALSE(FN(DVS_RemotePlayControl)(s.play, 3));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
    EXPECT_FALSE(FN(DVS_CloseRemotePlay)(s.play));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

}  // namespace
