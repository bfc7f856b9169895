// File playback of Sorvik.dll under Wine: a four-channel PS file made from the simulator's clips
// played locally in four windows, and a simulator recording played remotely; captures of the
// still channel against the decoder's picture, the play codes with the speed label, seeks, the
// end, the refused opens, and a device reboot during remote playback.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hisi/annexb.h"
#include "hisi/hi_voice.h"
#include "sorvik/ps_format.h"
#include "sorvik/ps_writer.h"
#include "sorvik_test_kit.h"
#include "vistrel/file_io.h"
#include "winrig.h"

namespace {

using namespace sorvik_test;

constexpr uint32_t kBegin = 1765706400;
constexpr int kW = 704, kH = 576;

// Four channels from the simulator's main clips (two seconds, key frames every second) and a
// voice frame of channel 1 after each of its pictures.
std::string WriteFourChannels(const char* name, uint32_t channelMask = 0xF) {
    std::vector<Bytes> clips;
    std::vector<std::vector<hisi::ByteRange>> units;
    for (int ch = 1; ch <= 4; ++ch) {
        clips.push_back(ReadFile(std::string(SORVIK_TEST_MEDIA) + "/main_" + std::to_string(ch) + ".h264"));
        units.push_back(hisi::SplitAtDelimiters(clips.back().data(), clips.back().size()));
    }
    Bytes header(sorvik::kPsFileHeaderSize);
    vistrel::StoreU32(&header[sorvik::kHdrFormatTag], sorvik::kPsFormatTag);
    vistrel::StoreU32(&header[sorvik::kHdrChannelMask], channelMask);
    vistrel::StoreU32(&header[sorvik::kHdrSlotMask], 0xF);
    header[sorvik::kHdrVideoStandard] = 1;
    vistrel::StoreU32(&header[sorvik::kHdrTimeBegin], kBegin);
    vistrel::StoreU32(&header[sorvik::kHdrTimeEnd], kBegin + 1);
    const std::string path = Out(name);
    vistrel::StdFileSystem disk;
    sorvik::PSWriter w(disk);
    EXPECT_EQ(w.Open(path.c_str(), header.data(), sorvik::kPsFileHeaderSize, 1, 0, 0, 0), 1);
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    int16_t tone[HI_VOICE_FRAME_SAMPLES];
    for (size_t i = 0; i < 50; ++i) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            if (i >= units[ch].size()) continue;
            const uint8_t* au = clips[ch].data() + units[ch][i].offset;
            const uint32_t size = uint32_t(units[ch][i].size);
            sorvik::PesPacketHeader h;
            h.channel = ch;
            h.type = sorvik::kPacketVideo;
            h.frameKind = hisi::HasIdrSlice(au, size) ? 0 : 1;
            h.audioLink = uint8_t(ch + 1);
            h.timeStamp = uint32_t(i * 40);
            h.ltime = kBegin + uint32_t(i / 25);
            h.length = size;
            Bytes p(sorvik::kPesPacketHeaderSize);
            sorvik::WritePesPacketHeader(h, p.data());
            p.insert(p.end(), au, au + size);
            EXPECT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
            if (ch != 0) continue;
            for (int k = 0; k < HI_VOICE_FRAME_SAMPLES; ++k)
                tone[k] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 500 * double(i * 320 + k) / 8000));
            h.type = sorvik::kPacketAudio;
            h.frameKind = 0;
            h.length = HI_VOICE_FRAME_BYTES;
            p.assign(sorvik::kPesPacketHeaderSize + HI_VOICE_FRAME_BYTES, 0);
            sorvik::WritePesPacketHeader(h, p.data());
            HI_VOICE_EncodeFrame(state.data(), tone, p.data() + sorvik::kPesPacketHeaderSize, HI_VOICE_FRAME_SAMPLES);
            EXPECT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
        }
    }
    w.Close(false);
    return path;
}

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
// still channel's picture; -1 when the capture failed.
int CaptureApart(DVS_PLAY p, DWORD channel, const char* name) {
    const std::string bmp = Out(name);
    DeleteFileA(bmp.c_str());
    if (!FN(DVS_CapturePicture)(p, channel, bmp.c_str())) return -1;
    const Bytes file = ReadFile(bmp);
    if (file.size() < 54 || vistrel::LoadU32(&file[18]) != uint32_t(kW)) return -1;
    int maxDiff = 0;
    return PixelsApart(file, Reference(kW, kH), kW, kH, &maxDiff);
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
    EXPECT_LT(CaptureApart(play, 1, "local_end.bmp"), kW * kH / 200);

    // Fast backward shows "x2" on the picture; normal play takes it away again.
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 1));
    const int labelled = CaptureApart(play, 1, "local_x2.bmp");
    EXPECT_GT(labelled, 20) << "the speed label";
    EXPECT_LT(labelled, kW * kH / 50);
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
    const int unlabelled = CaptureApart(play, 1, "local_again.bmp");
    EXPECT_GE(unlabelled, 0);
    EXPECT_LT(unlabelled, kW * kH / 200);

    EXPECT_TRUE(FN(DVS_CloseLocalPlay)(play));
    EXPECT_FALSE(FN(DVS_LocalPlayControl)(play, 3)) << "a closed handle counts as null";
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
    EXPECT_LT(CaptureApart(s.play, 2, "remote_ch2.bmp"), kW * kH / 200);  // channels count from 1 here
    rig::SavePng(rig::Capture(win.w[1], rig::From::Screen), L"" SORVIK_TEST_OUT_W L"/remote_ch2_window.png");
    DWORD when[6] = {};
    EXPECT_TRUE(FN(DVS_GetRemotePlayTime)(s.play, when));
    EXPECT_EQ(when[0], 2025u);
    EXPECT_TRUE(FN(DVS_SeekRemotePlay)(s.play, 1, 1, 0));
    EXPECT_TRUE(FN(DVS_SeekRemotePlay)(s.play, 2, 0, 0)) << "other modes do nothing";
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(s.play) == TRUE; }, 15000));
    EXPECT_LT(CaptureApart(s.play, 2, "remote_end.bmp"), kW * kH / 200);
    EXPECT_TRUE(FN(DVS_CloseRemotePlay)(s.play));
    EXPECT_FALSE(FN(DVS_RemotePlayControl)(s.play, 3));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

TEST(SorvikPlay, ARebootDuringRemotePlaybackThenCloseEndsCleanly) {
    RemoteSession s;
    ASSERT_TRUE(s.Start(Recorded()));
    Windows win("Sorvik reboot");
    ASSERT_TRUE(s.Open(win.w)) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    ASSERT_TRUE(PumpUntil([&] { return PictureSizeIs(s.play, 0, kW, kH); }, 10000));
    s.control.Request({{"op", "reboot"}, {"id", s.dev["id"]}, {"down_ms", 500}});
    PumpUntil([&] { return !FN(DVS_IsOnline)(s.login.handle); }, 5000);
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 4));
    EXPECT_TRUE(FN(DVS_CloseRemotePlay)(s.play));
}

}  // namespace
