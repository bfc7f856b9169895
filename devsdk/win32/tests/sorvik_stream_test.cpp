// Live channel streams of Sorvik.dll against the run's device simulator: a still-picture channel
// opened, played, shown and captured (compared with the decoder's picture through the colour
// formula), main and sub stream, fluency-first mode, a recording compared with what the device
// sent, a reconnection after the device rebooted, and the refused opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qdsysim_control.h"
#include "region_check.h"
#include "sorvik.h"
#include "sorvik/ps_file.h"
#include "sorvik_dll_access.h"
#include "sorvik_test_kit.h"
#include "vistrel/bytes.h"
#include "vistrel/file_io.h"
#include "winrig.h"

namespace {

using namespace sorvik_test;

// Turns each pair of hex digits into one byte, so "1c00" gives 0x1c, 0x00. An odd last digit is
// dropped, an empty string gives no bytes, and a pair that std::stoi cannot parse, such as "zz",
// throws.
Bytes Unhex(const std::string& s) {
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// False both when the call fails and when the size differs, so it can serve as the condition of a
// PumpUntil that waits for a stream's picture.
bool PictureSizeIs(DVS_STREAM s, DWORD w, DWORD h) {
    DWORD gw = 0, gh = 0;
    return FN(DVS_GetPictureSize)(s, 0, &gw, &gh) && gw == w && gh == h;
}

TEST(SorvikStreams, ShowsAndCapturesAStillChannel) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 4}}));
    HWND wnd = VideoWindow(704, 576, "Sorvik live: CH2");
    DVS_STREAM stream = nullptr;
    ASSERT_TRUE(FN(DVS_OpenRealStream)(s.login.handle, 2, wnd, &stream)) << FN(DVS_GetLastError)();
    EXPECT_EQ(s.login.handle->streamCount, 1u);
    EXPECT_EQ(s.login.handle->streams[0], stream);
    EXPECT_EQ(FN(DVS_GetRealChnnl)(stream), 2u);
    BYTE audio = 0;
    EXPECT_TRUE(FN(DVS_GetRealBiAudio)(stream, &audio));
    EXPECT_EQ(audio, 2);
    // An open stream reports 720 x 576 until it has a picture. The still channel's own size is 704
    // x 576, so the wait below cannot be met by this initial value.
    EXPECT_TRUE(PictureSizeIs(stream, 720, 576)) << "before the first picture";
    // No name, so that the capture holds the picture alone.
    uint8_t info[12] = {};
    EXPECT_TRUE(FN(DVS_SetImageInfo)(stream, 1, info));
    ASSERT_EQ(FN(DVS_PlayRealStream)(stream, 0), TRUE);
    ASSERT_TRUE(PumpUntil([&] { return PictureSizeIs(stream, 704, 576); }, 10000));
    // The condition is never true, so this is a plain wait of 600 ms that keeps dispatching window
    // messages, and its false result is ignored. The size can be known before the renderer is
    // ready for it.
    PumpUntil([] { return false; }, 600);

    const std::string bmp = Out("capture_ch2.bmp");
    // A capture left by an earlier run must not pass for this one.
    DeleteFileA(bmp.c_str());
    ASSERT_EQ(FN(DVS_RealCapBmp)(stream, bmp.c_str()), TRUE);
    const Bytes file = ReadFile(bmp);
    // The header checks below index up to byte 29, so a shorter file has to end the test here.
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(vistrel::LoadU32(&file[2]), file.size());
    // 54 is the 14-byte file header plus the 40-byte info header. The height at offset 22 is
    // positive, which means the bottom row comes first; PixelsApart reads the file in that order.
    EXPECT_EQ(vistrel::LoadU32(&file[10]), 54u);
    EXPECT_EQ(vistrel::LoadU32(&file[18]), 704u);
    EXPECT_EQ(vistrel::LoadU32(&file[22]), 576u);
    ASSERT_EQ(vistrel::LoadU16(&file[28]), 24);
    // Reference gives an empty vector when its YUV file is missing or is not exactly 704 * 576 * 3
    // / 2 = 608256 bytes long, hence the size check that follows.
    const std::vector<unsigned> want = Reference(704, 576);
    ASSERT_EQ(want.size(), 704u * 576u) << "reference picture missing";
    WriteBmp24(Out("reference_ch2.bmp"), 704, 576, want);
    // Has to start at 0: PixelsApart returns early for a file that is too short, counting all
    // 405504 pixels as apart without writing the largest difference.
    int maxDiff = 0;
    const int off = PixelsApart(file, want, 704, 576, &maxDiff);
    // 704 * 576 / 200 is 2027, so fewer than 2027 pixels, about half a percent of the picture, may
    // differ by more than 2 in a colour channel.
    EXPECT_LT(off, 704 * 576 / 200) << "pixels more than 2 apart; largest difference " << maxDiff;

    // The operator's view.
    FN(SetVideoLoss)(nullptr, DvsWideText{L"ignored"});
    FN(SetVideoLoss)(stream, DvsWideText{L"Signal check"});
    // Differs from the all-zero block above in its last byte only. The name is switched on after
    // the capture was compared, since its pixels would count as differences from the reference.
    uint8_t named[12] = {0, 0, 0, 0, 0, 0, 0, 1};
    FN(DVS_SetImageInfo)(stream, 1, named);
    EXPECT_EQ(FN(DVS_SetChName)(stream, "Gate 2"), 0);
    PumpUntil([] { return false; }, 800);
    // Nothing compares this screenshot; it is left in the output folder to be looked at.
    rig::SavePng(rig::Capture(wnd, rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/live_ch2_window.png");

    EXPECT_TRUE(FN(DVS_StopRealStream)(stream));
    EXPECT_TRUE(FN(DVS_CloseRealStream)(stream, s.login.handle));
    EXPECT_EQ(s.login.handle->streamCount, 0u);
    // The variable still holds the old handle value. The call has to recognise it as closed and
    // refuse with error 3, the code that the test of two simultaneous closes expects too.
    EXPECT_FALSE(FN(DVS_PlayRealStream)(stream, 0)) << "a closed stream counts as null";
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
    DestroyWindow(wnd);
}

// The display region of a live stream (whose channel argument is not used): a quarter of the
// still channel's picture fills a window of that size; enable 0 gives the whole picture back.
TEST(SorvikStreams, TheDisplayRegionOfAStreamFillsItsWindow) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 4}}));
    HWND wnd = VideoWindow(352, 288, "Sorvik live: region");
    DVS_STREAM stream = nullptr;
    ASSERT_TRUE(FN(DVS_OpenRealStream)(s.login.handle, 2, wnd, &stream)) << FN(DVS_GetLastError)();
    uint8_t info[12] = {};
    EXPECT_TRUE(FN(DVS_SetImageInfo)(stream, 1, info));
    ASSERT_EQ(FN(DVS_PlayRealStream)(stream, 0), TRUE);
    ASSERT_TRUE(PumpUntil([&] { return PictureSizeIs(stream, 704, 576); }, 10000));
    const std::vector<unsigned> picture = Reference(704, 576);
    ASSERT_EQ(picture.size(), 704u * 576u) << "reference picture missing";
    const struct {
        const char* what;
        bool high;  // the rectangle's placement
        RECT rect;
        DWORD enable;
        // Top left corner in the picture and the distance between sampled pixels. A 352 x 288
        // quarter matches the window one to one, step 1; the whole 704 x 576 picture is halved
        // both ways, step 2.
        int x0, y0, step;  // what the window then shows
    } rows[] = {
        {"the bottom right quarter, its rectangle placed high", true, {352, 288, 704, 576}, 1, 352, 288, 1},
        {"the top left quarter", false, {0, 0, 352, 288}, 1, 0, 0, 1},
        {"enable 0: the whole picture, whatever the rectangle", false, {352, 288, 704, 576}, 0, 0, 0, 2},
    };
    // 352 * 288 / 100 is 1013, so about one percent of the window's pixels may be off.
    const int limit = 352 * 288 / 100;
    // The stream knows the size before its renderer is set up for it (with the whole picture).
    ASSERT_TRUE(PumpUntil([&] { return WindowApart(wnd, picture, 704, 0, 0, 2) < limit; }, 10000));
    for (const auto& r : rows) {
        // The DLL gets the rectangle as an address inside an integer argument, so this object has
        // to stay alive until the call below has returned.
        PlacedRect placed(r.high, r.rect);
        ASSERT_NE(placed.rect, nullptr) << r.what;
        EXPECT_TRUE(FN(DVS_SetDisplayRegion)(stream, 7, 0, DWORD_PTR(placed.rect), 0, r.enable)) << r.what;
        // The result is dropped on purpose: the check after it measures once more, and a failure
        // then prints how many pixels were off.
        PumpUntil([&] { return WindowApart(wnd, picture, 704, r.x0, r.y0, r.step) < limit; }, 5000);
        EXPECT_LT(WindowApart(wnd, picture, 704, r.x0, r.y0, r.step), limit) << r.what;
    }
    // Closed while it is still playing, with no DVS_StopRealStream before it.
    EXPECT_TRUE(FN(DVS_CloseRealStream)(stream, s.login.handle));
    DestroyWindow(wnd);
}

TEST(SorvikStreams, PlaysMainAndSubStreamsInNormalAndFluencyMode) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 2}}));
    HWND wnd = VideoWindow(352, 288, "Sorvik live: modes");
    struct Case {
        const char* name;
        DWORD type;
        bool fluency;
        DWORD w, h;
    } cases[] = {{"main, normal", 0, false, 704, 576},
                 {"sub, normal", 1, false, 352, 288},
                 {"main, fluency first", 0, true, 704, 576},
                 {"sub, fluency first", 1, true, 352, 288}};
    for (const Case& c : cases) {
        // Fluency-first is set on the login, not on a stream, and nothing here takes it back. The
        // normal cases therefore have to stand before the fluency cases in the table.
        if (c.fluency) FN(DVS_SetFluenceFirst)(s.login.handle);
        // Set before the open, so that the stream opened next is asked for with this type.
        ASSERT_TRUE(FN(DVS_SetStreamType)(s.login.handle, c.type)) << c.name;
        DVS_STREAM stream = nullptr;
        ASSERT_TRUE(FN(DVS_OpenRealStream)(s.login.handle, 1, wnd, &stream)) << c.name;
        ASSERT_TRUE(FN(DVS_PlayRealStream)(stream, 0)) << c.name;
        EXPECT_FALSE(FN(DVS_PlayRealStream)(stream, 0)) << c.name << ": already rendering";
        EXPECT_TRUE(PumpUntil([&] { return PictureSizeIs(stream, c.w, c.h); }, 10000)) << c.name;
        // Comparing addresses works only because c is a reference into the array; with a copy the
        // screenshot would never be taken.
        if (&c == &cases[0]) {  // the moving test pattern, scaled into the window
            PumpUntil([] { return false; }, 500);
            rig::SavePng(rig::Capture(wnd, rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/live_ch1_window.png");
        }
        EXPECT_TRUE(FN(DVS_CloseRealStream)(stream, s.login.handle)) << c.name;
    }
    bool sub = false;
    // The picture size alone does not show what was requested, so the log is searched for a
    // request (info type 7) whose payload byte 8 is 1. The minimum of 24 hex digits means 12
    // bytes, which keeps index 8 in range.
    for (const auto& e : s.Log())
        if (e.value("event", "") == "packet" && e.value("info_type", 0) == 7 && e.value("payload", "").size() >= 24)
            sub = sub || Unhex(e["payload"])[8] == 1;
    EXPECT_TRUE(sub) << "a sub stream was asked for";
    DestroyWindow(wnd);
}

TEST(SorvikStreams, RecordsWhatTheDeviceSentFromTheFirstKeyFrame) {
    Session s;
    // With log_sent the simulator's log also holds the header and payload of what it sent, which
    // the recording is compared with at the end.
    ASSERT_TRUE(s.Start({{"channels", 2}, {"log_sent", true}}));
    DVS_STREAM stream = nullptr;
    // No window and no play call: recording has to work on a stream that is only open.
    ASSERT_TRUE(FN(DVS_OpenRealStream)(s.login.handle, 2, nullptr, &stream));
    const std::string path = Out("live_ch2.ps");
    ASSERT_TRUE(FN(DVS_SaveRealDataStart)(stream, path.c_str())) << FN(DVS_GetLastError)();
    PumpUntil([] { return false; }, 1500);
    EXPECT_TRUE(FN(DVS_SaveRealDataStop)(stream));
    vistrel::StdFileSystem fs;
    sorvik::CPSFile r(fs);
    uint32_t mask = 0;
    ASSERT_TRUE(r.Open(path.c_str(), &mask));
    // One bit per channel, counted from channel 1: channel 2 is 1 << 1 = 2.
    EXPECT_EQ(mask, 2u);
    const uint8_t* header = r.GetFileHeader();
    EXPECT_EQ(vistrel::LoadU32(header), 34u);
    EXPECT_EQ(vistrel::LoadU32(header + 20), 0xFFFFu);
    EXPECT_STREQ(reinterpret_cast<const char*>(header + 40 + 16), "CH2");
    EXPECT_EQ(header[392 + 1], 5);
    EXPECT_EQ(header[444 + 60], 1);
    EXPECT_EQ(header[444 + 119], 1);
    EXPECT_NE(vistrel::LoadU32(header + 1404), 0u);
    std::vector<Bytes> recorded;
    for (int ok = r.First(); ok; ok = r.ReadNext()) {
        // Index packets belong to the file and were not sent by the device, so they would shift
        // the comparison by position.
        if (r.GetFrameType() == sorvik::kPacketIndex) continue;
        Bytes p(r.GetPacketHead().GetRawHeader(), r.GetPacketHead().GetRawHeader() + 24);
        p.insert(p.end(), r.GetPayload(), r.GetPayload() + r.GetPayloadLength());
        recorded.push_back(p);
    }
    std::vector<Bytes> sent;
    for (const auto& e : s.Log()) {
        if (e.value("event", "") != "sent") continue;
        Bytes p = Unhex(e["header"]);
        // Recorded headers are expected to hold 2 at this byte, so the sent ones are given the
        // same value before whole packets are compared.
        p[8] = 2;  // the stream's audio byte
        const Bytes payload = Unhex(e["payload"]);
        p.insert(p.end(), payload.begin(), payload.end());
        sent.push_back(p);
    }
    ASSERT_GE(recorded.size(), 20u);
    // The device may have sent more after the recording stopped, so the sent list can be longer
    // but not shorter. This also keeps sent[i] in range below.
    ASSERT_GE(sent.size(), recorded.size());
    EXPECT_EQ(recorded[0][11], 0) << "a key frame first";
    // Equal positions from 0 on mean that the recording starts with the first packet sent and has
    // no gap, repeat or swap.
    for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(recorded[i], sent[i]) << "packet " << i;
    EXPECT_TRUE(FN(DVS_CloseRealStream)(stream, s.login.handle));
    DeleteFileA(path.c_str());
}

// Live audio of channel 2 while channel 2 is recorded: its frames land in the recording with byte 8
// = 2, the stop leaves the device sending, and a play with audio byte 0 keeps the channel.
TEST(SorvikStreams, RecordsLiveAudioAndKeepsItFlowingAfterTheStop) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 2}, {"audio", {1, 2, 0}}}));
    DVS_STREAM stream = nullptr, audio = nullptr;
    ASSERT_TRUE(FN(DVS_OpenRealStream)(s.login.handle, 2, nullptr, &stream));
    const std::string path = Out("live_audio.ps");
    ASSERT_TRUE(FN(DVS_SaveRealDataStart)(stream, path.c_str())) << FN(DVS_GetLastError)();
    ASSERT_TRUE(FN(DVS_OpenAudioStream)(s.login.handle, 0, 0, &audio)) << FN(DVS_GetLastError)();
    // Opening again with a variable that already holds the handle succeeds and leaves it as it
    // was. No second stream comes of it: after one close, the next close fails.
    DVS_STREAM same = audio;
    EXPECT_TRUE(FN(DVS_OpenAudioStream)(s.login.handle, 0, 0, &same));
    EXPECT_EQ(same, audio);
    EXPECT_TRUE(FN(DVS_PlayRealAudio)(s.login.handle, audio, 2));
    EXPECT_TRUE(FN(DVS_PlayRealAudio)(s.login.handle, audio, 3)) << "audio byte 0 keeps channel 2";
    EXPECT_EQ(FN(DVS_SetAudioVolume)(audio, 50), FALSE);
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(FN(DVS_StopRealAudio)(audio), FALSE);
    PumpUntil([] { return false; }, 500);
    // Counts the play commands (info type 27) that begin with the given 16 hex digits, two
    // little-endian words: "1c00000002000000" is command 0x1c with argument 2. Each call fetches
    // the whole log again, so the counts add up over the test.
    auto controls = [&](const std::string& payload) {
        int n = 0;
        for (const auto& e : s.Log())
            if (e.value("event", "") == "packet" && e.value("info_type", 0) == 27 &&
                e.value("payload", "").compare(0, 16, payload) == 0)
                ++n;
        return n;
    };
    EXPECT_EQ(controls("1c00000002000000"), 2);
    EXPECT_EQ(controls("1c00000000000000"), 0) << "a recorded audio stream keeps flowing";
    EXPECT_TRUE(FN(DVS_SaveRealDataStop)(stream));
    EXPECT_TRUE(FN(DVS_CloseAudioStream)(audio));
    // Only once the recording has ended and the audio stream is closed may the command with
    // argument 0 reach the device, and just once. It is polled because it may arrive after the
    // close has returned.
    EXPECT_TRUE(PumpUntil([&] { return controls("1c00000000000000") == 1; }, 3000));
    EXPECT_FALSE(FN(DVS_CloseAudioStream)(audio)) << "a closed stream is unknown";
    EXPECT_TRUE(FN(DVS_CloseRealStream)(stream, s.login.handle));

    vistrel::StdFileSystem fs;
    sorvik::CPSFile r(fs);
    uint32_t mask = 0;
    ASSERT_TRUE(r.Open(path.c_str(), &mask));
    int audioPackets = 0;
    for (int ok = r.First(); ok; ok = r.ReadNext()) {
        if (r.GetFrameType() != sorvik::kPacketAudio) continue;
        const uint8_t* head = r.GetPacketHead().GetRawHeader();
        EXPECT_EQ(vistrel::LoadU32(head), 1u);
        EXPECT_EQ(head[8], 2);
        ++audioPackets;
    }
    EXPECT_GE(audioPackets, 10);
    DeleteFileA(path.c_str());
}

TEST(SorvikStreams, ReconnectsWithTheNewLinkAfterTheDeviceRebooted) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 1}}));
    HWND wnd = VideoWindow(352, 288, "Sorvik live: reconnection");
    DVS_STREAM stream = nullptr;
    // A second of silence before the reconnection instead of the default 10 s (read when the
    // stream is made; the core's tests hold the default).
    SetEnvironmentVariableA("SORVIK_STREAM_SILENCE_MS", "1000");
    const BOOL opened = FN(DVS_OpenRealStream)(s.login.handle, 1, wnd, &stream);
    // Cleared before the result is checked: a failed assertion leaves the test at once, and the
    // short silence would then apply to streams of later tests.
    SetEnvironmentVariableA("SORVIK_STREAM_SILENCE_MS", nullptr);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(FN(DVS_PlayRealStream)(stream, 0));
    ASSERT_TRUE(PumpUntil([&] { return PictureSizeIs(stream, 704, 576); }, 10000));
    const uint32_t idcode = 0x5A5A0001, link = 0x00C0FFEE;
    ASSERT_TRUE(
        s.control
            .Request({{"op", "reboot"}, {"id", s.dev["id"]}, {"down_ms", 500}, {"idcode", idcode}, {"link_word", link}})
            .value("ok", false));
    // Kept apart from the wait's own result. The wait ends at the first stream request logged with
    // the new IDCode; this flag tells whether its payload holds the link word in bytes 0 to 3 and
    // the IDCode in bytes 4 to 7.
    bool asked = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& e : s.Log())
                if (e.value("event", "") == "packet" && e.value("info_type", 0) == 7 &&
                    e.value("idcode", 0u) == idcode) {
                    const Bytes p = Unhex(e["payload"]);
                    asked = p.size() >= 8 && vistrel::LoadU32(p.data()) == link && vistrel::LoadU32(&p[4]) == idcode;
                    return true;
                }
            // Every poll fetches the whole log, so this slows the polling down beyond PumpUntil's
            // own 10 ms.
            Sleep(50);
            return false;
        },
        45000));
    EXPECT_TRUE(asked) << "the stream request carries the new IDCode and link word";
    EXPECT_EQ(s.login.handle->IDCode, idcode);
    const std::string bmp = Out("after_reboot.bmp");
    EXPECT_TRUE(PumpUntil([&] { return FN(DVS_RealCapBmp)(stream, bmp.c_str()) == TRUE; }, 10000)) << "pictures resume";
    EXPECT_TRUE(FN(DVS_CloseRealStream)(stream, s.login.handle));
    DestroyWindow(wnd);
}

// A close from another thread waits for a call on the stream in progress (a capture waiting
// for a picture of a stream not played), and of two closes at once one frees the stream and the
// other finds it closed.
TEST(SorvikStreams, ACloseWaitsForACallInProgressAndFreesTheStreamOnce) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 4}}));
    HWND wnd = VideoWindow(704, 576, "Sorvik live: close");
    DVS_STREAM stream = nullptr;
    ASSERT_TRUE(FN(DVS_OpenRealStream)(s.login.handle, 2, wnd, &stream)) << FN(DVS_GetLastError)();
    const std::string bmp = Out("pending_capture.bmp");
    // The file's appearance is the signal that the capture has begun. A leftover file would let
    // the closers start too early.
    DeleteFileA(bmp.c_str());
    // order hands each call a rank as it returns, and finished counts the threads that are done.
    std::atomic<int> order{0}, finished{0};
    int capturedAt = -1, closedAt[2] = {-1, -1};
    BOOL closed[2] = {FALSE, FALSE};
    std::thread capture([&] {
        FN(DVS_RealCapBmp)(stream, bmp.c_str());
        capturedAt = order++;
        ++finished;
    });
    // The capture made its file and waits for a picture.
    ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesA(bmp.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000));
    std::thread closers[2];
    for (int i = 0; i < 2; ++i)
        closers[i] = std::thread([&, i] {
            closed[i] = FN(DVS_CloseRealStream)(stream, s.login.handle);
            closedAt[i] = order++;
            ++finished;
        });
    // The main thread made the window, so it goes on pumping messages instead of blocking in join.
    // This is an EXPECT because leaving the test with threads not joined would end the whole
    // program.
    EXPECT_TRUE(PumpUntil([&] { return finished == 3; }, 30000));
    capture.join();
    for (std::thread& t : closers) t.join();
    EXPECT_EQ(closed[0] + closed[1], 1) << "one close frees the stream";
    // Only the close that freed the stream must rank after the capture, for example capture 0 and
    // close 1. The other one may return at any moment, so its rank is not checked.
    const int winner = closed[0] ? 0 : 1;
    EXPECT_GT(closedAt[winner], capturedAt) << "the close came back before the capture";
    EXPECT_EQ(s.login.handle->streamCount, 0u);
    EXPECT_FALSE(FN(DVS_GetRealChnnl)(stream));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
    DestroyWindow(wnd);
}

TEST(SorvikStreams, RefusesTheSeventeenthStreamAndChannelsWithoutABit) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 4}}));
    DvsDeviceHandle* h = s.login.handle;
    DVS_STREAM streams[16] = {};
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(FN(DVS_OpenRealStream)(h, 0, nullptr, &streams[i])) << i;
    EXPECT_EQ(h->streamCount, 16u);
    // Starts as a non-null value to show that a refused open sets it to null.
    DVS_STREAM more = reinterpret_cast<DVS_STREAM>(1);
    EXPECT_FALSE(FN(DVS_OpenRealStream)(h, 0, nullptr, &more));
    EXPECT_EQ(FN(DVS_GetLastError)(), 1);
    EXPECT_EQ(more, nullptr);
    EXPECT_EQ(h->streamCount, 16u);
    // Makes room again, so that the next refusal comes from the channel number (error 16) and not
    // from the limit of 16 streams (error 1).
    EXPECT_TRUE(FN(DVS_CloseRealStream)(streams[15], h));
    EXPECT_FALSE(FN(DVS_OpenRealStream)(h, 33, nullptr, &more));
    EXPECT_EQ(FN(DVS_GetLastError)(), 16);
    EXPECT_EQ(h->streamCount, 15u);
    // 0x120 is 288, and its low byte 0x20 is 32, the highest channel accepted here; 33 was refused
    // just before.
    EXPECT_TRUE(FN(DVS_OpenRealStream)(h, 0x120, nullptr, &more)) << "the channel's low byte: 32";
    EXPECT_EQ(FN(DVS_GetRealChnnl)(more), 32u);
    EXPECT_FALSE(FN(DVS_SaveRealDataStart)(more, Out("never.ps").c_str())) << "channel 32 has no header place";
    EXPECT_EQ(FN(DVS_GetLastError)(), 19);
    EXPECT_TRUE(FN(DVS_CloseRealStream)(more, h));
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(FN(DVS_CloseRealStream)(streams[i], h));
    EXPECT_EQ(h->streamCount, 0u);
    for (const auto& e : s.Log()) {
        if (e.value("event", "") == "packet" && e.value("info_type", 0) == 27) {
            // Digits 8 to 15 are the command's argument word. Zero in each command means that no
            // stream of this test asked the device for a channel.
            EXPECT_EQ(e.value("payload", "").substr(8, 8), "00000000") << "channel 0 never starts the device";
        }
    }
}

// Talk on the network record's talk port: the request, 200-byte voice frames from the capture
// device (silence under Wine), and a second start that stops it.
TEST(SorvikStreams, TalkStartsOnTheTalkPortAndASecondStartStopsIt) {
    Session s;
    ASSERT_TRUE(s.Start(nlohmann::json::object()));
    EXPECT_FALSE(FN(DVS_SpeechStart)(nullptr));
    EXPECT_FALSE(FN(DVS_IsOnSpeech)(s.login.handle));
    ASSERT_TRUE(FN(DVS_SpeechStart)(s.login.handle));
    EXPECT_TRUE(FN(DVS_IsOnSpeech)(s.login.handle));
    // Counts the talk connection's log entries of one kind and checks each as it passes. The
    // entries must have a "problem" key, because operator[] on a const json object may not be used
    // with a missing one.
    auto talk = [&](const char* event) {
        int n = 0;
        for (const auto& e : s.Log()) {
            if (e.value("conn", "") != "talk" || e.value("event", "") != event) continue;
            EXPECT_TRUE(e["problem"].is_null()) << e.dump();
            if (std::string(event) == "frame") {
                EXPECT_EQ(e.value("length", 0), 168) << e.dump();
            }
            if (std::string(event) == "packet") {
                EXPECT_EQ(e.value("info_type", 0), 7) << e.dump();
            }
            ++n;
        }
        return n;
    };
    EXPECT_TRUE(PumpUntil([&] { return talk("packet") == 1; }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return talk("frame") >= 5; }, 10000));
    // A start during a talk acts as a switch: it ends the talk and returns FALSE. The start after
    // it begins a new talk, which DVS_SpeechStop then ends.
    EXPECT_FALSE(FN(DVS_SpeechStart)(s.login.handle));
    EXPECT_FALSE(FN(DVS_IsOnSpeech)(s.login.handle));
    EXPECT_TRUE(FN(DVS_SpeechStart)(s.login.handle));
    FN(DVS_SpeechStop)(s.login.handle);
    EXPECT_FALSE(FN(DVS_IsOnSpeech)(s.login.handle));
}

// The device ends the talk by closing the talk connection: the talk reports off, and the next
// start begins a new one.
TEST(SorvikStreams, ATalkTheDeviceEndedIsOffAndTheNextStartBeginsANewOne) {
    Session s;
    ASSERT_TRUE(s.Start(nlohmann::json::object()));
    ASSERT_TRUE(FN(DVS_SpeechStart)(s.login.handle));
    // Its next voice frame goes out cut short, then the device closes the connection.
    s.control.Request({{"op", "faults"},
                       {"id", s.dev["id"]},
                       {"faults", {{{"kind", "short"}, {"conn", "talk"}, {"keep", 4}, {"then", "close"}}}}});
    EXPECT_TRUE(PumpUntil([&] { return !FN(DVS_IsOnSpeech)(s.login.handle); }, 10000));
    // Without this the fault could cut the next talk short as well.
    s.control.Request({{"op", "clear_faults"}, {"id", s.dev["id"]}});
    // TRUE shows that the ended talk no longer counts as running; otherwise this start would only
    // have stopped it and returned FALSE.
    EXPECT_TRUE(FN(DVS_SpeechStart)(s.login.handle));
    EXPECT_TRUE(FN(DVS_IsOnSpeech)(s.login.handle));
    FN(DVS_SpeechStop)(s.login.handle);
    EXPECT_FALSE(FN(DVS_IsOnSpeech)(s.login.handle));
}

}  // namespace
