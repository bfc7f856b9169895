// Sound of Sorvik.dll under Wine, through Wine's file sound device (what is played lands in the
// file VISTREL_SOUND_FILE names): the live audio of a simulator channel and the sound of a
// local recording's channel, each decoded from voice frames and compared with its tone.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "play_files.h"
#include "sorvik_test_kit.h"

namespace {

using namespace sorvik_test;

// What was played since the sound device was last opened (the file starts anew with each
// open), zero samples (Wine fills gaps with them) left out.
std::vector<int16_t> Played() {
    char unixPath[1024] = {};
    if (!GetEnvironmentVariableA("VISTREL_SOUND_FILE", unixPath, sizeof unixPath)) return {};
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    const Bytes raw = ReadFile(path);
    std::vector<int16_t> kept;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const int16_t s = int16_t(raw[i] | raw[i + 1] << 8);
        if (s != 0) kept.push_back(s);
    }
    return kept;
}

// The share of the energy at hz, per 320-sample frame, averaged.
double ToneShare(const std::vector<int16_t>& s, double hz) {
    const double w = 2 * 3.14159265358979 * hz / 8000, c = 2 * std::cos(w);
    double sum = 0;
    size_t blocks = 0;
    for (size_t at = 0; at + 320 <= s.size(); at += 320, ++blocks) {
        double s1 = 0, s2 = 0, total = 0;
        for (size_t i = at; i < at + 320; ++i) {
            const double s0 = s[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
            total += double(s[i]) * s[i];
        }
        sum += total > 0 ? 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (320.0 * total) : 0;
    }
    return blocks ? sum / double(blocks) : 0;
}

TEST(SorvikSound, LiveAudioOfAChannelPlaysTheDevicesTone) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 4}}));
    DVS_STREAM audio = nullptr;
    ASSERT_TRUE(FN(DVS_OpenAudioStream)(s.login.handle, 0, 0, &audio)) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_PlayRealAudio)(s.login.handle, audio, 1));
    PumpUntil([] { return false; }, 2500);
    FN(DVS_StopRealAudio)(audio);
    EXPECT_TRUE(FN(DVS_CloseAudioStream)(audio));
    const std::vector<int16_t> played = Played();
    ASSERT_GE(played.size(), 8000u) << "a second of sound at least";
    EXPECT_GT(ToneShare(played, 440), 0.8);
}

TEST(SorvikSound, ALocalRecordingPlaysTheChosenChannelsSound) {
    const std::string path = WriteFourChannels("sound.ps");
    HWND windows[4] = {};
    DVS_PLAY play = nullptr;
    DWORD mask = 0;
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(path.c_str(), windows, 4, &play, &mask));
    EXPECT_TRUE(FN(DVS_StartLocalPlayAudio)(play, 0));
    EXPECT_TRUE(FN(DVS_SetLocalAudioVolume)(play, 100));
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(play) == TRUE; }, 10000));
    PumpUntil([] { return false; }, 800);  // what is queued plays out
    EXPECT_TRUE(FN(DVS_CloseLocalPlay)(play));
    const std::vector<int16_t> played = Played();
    ASSERT_GE(played.size(), 4000u);
    EXPECT_GT(ToneShare(played, kLocalToneHz), 0.8);
}

}  // namespace
