// Sound of Sorvik.dll under Wine, through Wine's file sound device (what is played lands in the
// file VISTREL_SOUND_FILE names): the live audio of a simulator channel and the sound of a
// local recording's channel, each decoded from voice frames and compared with its tone.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Waits until the sound file holds n non-zero samples; what was played by then.
std::vector<int16_t> PlayedAtLeast(size_t n) {
    std::vector<int16_t> played;
    PumpUntil([&] { return (played = Played()).size() >= n; }, 15000);
    return played;
}

// Removes the sound file, while no sound device is open, so that a later look finds only what
// was played after.
void ForgetPlayed() {
    char unixPath[1024] = {};
    if (!GetEnvironmentVariableA("VISTREL_SOUND_FILE", unixPath, sizeof unixPath)) return;
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    DeleteFileA(path.c_str());
}

// The root mean square of samples [from, to).
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// A local play closed however its test ends.
struct LocalPlay {
    DVS_PLAY play = nullptr;
    ~LocalPlay() {
        if (play) FN(DVS_CloseLocalPlay)(play);
    }
};

TEST(SorvikSound, LiveAudioOfAChannelPlaysTheDevicesTone) {
    Session s;
    ASSERT_TRUE(s.Start({{"channels", 4}}));
    DVS_STREAM audio = nullptr;
    ASSERT_TRUE(FN(DVS_OpenAudioStream)(s.login.handle, 0, 0, &audio)) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_PlayRealAudio)(s.login.handle, audio, 1));
    const std::vector<int16_t> played = PlayedAtLeast(8000);
    FN(DVS_StopRealAudio)(audio);
    EXPECT_TRUE(FN(DVS_CloseAudioStream)(audio));
    ASSERT_GE(played.size(), 8000u) << "a second of sound at least";
    EXPECT_GT(ToneShare(played, 440), 0.8);
}

// Without windows: nothing is shown, and the sound keeps the recording's pace.
TEST(SorvikSound, ALocalRecordingPlaysTheChosenChannelsSound) {
    const std::string path = WriteFourChannels("sound.ps");
    HWND windows[4] = {};
    LocalPlay p;
    DWORD mask = 0;
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(path.c_str(), windows, 4, &p.play, &mask));
    EXPECT_TRUE(FN(DVS_StartLocalPlayAudio)(p.play, 0));
    EXPECT_TRUE(FN(DVS_SetLocalAudioVolume)(p.play, 100));
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(p.play, 3));
    EXPECT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(p.play) == TRUE; }, 15000)) << "the play reached the end";
    const std::vector<int16_t> played = PlayedAtLeast(4000);
    ASSERT_GE(played.size(), 4000u);
    EXPECT_GT(ToneShare(played, kLocalToneHz), 0.8);
}

// Stopping a local play's sound ends it and forgets the chosen channel: the sound stops short
// of what the play gives (it ends at the recording's last key frame, after 26 voice frames:
// 8320 samples), and choosing the same channel again brings it back.
TEST(SorvikSound, StoppingALocalPlaysSoundEndsItUntilAChannelIsChosenAgain) {
    const std::string path = WriteFourChannels("stop.ps");
    HWND windows[4] = {};
    LocalPlay p;
    DWORD mask = 0;
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(path.c_str(), windows, 4, &p.play, &mask));
    EXPECT_TRUE(FN(DVS_StartLocalPlayAudio)(p.play, 0));
    EXPECT_TRUE(FN(DVS_SetLocalAudioVolume)(p.play, 100));
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(p.play, 3));
    ASSERT_GE(PlayedAtLeast(1600).size(), 1600u);
    FN(DVS_LocalPlayControl)(p.play, 4);  // refused: last error 4
    EXPECT_TRUE(FN(DVS_StopLocalPlayAudio)(p.play));
    EXPECT_EQ(FN(DVS_GetLastError)(), 0);
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(p.play) == TRUE; }, 15000));
    EXPECT_LT(Played().size(), 4160u) << "less than half of the play's sound";

    EXPECT_TRUE(FN(DVS_StartLocalPlayAudio)(p.play, 0));
    EXPECT_TRUE(FN(DVS_SetLocalAudioVolume)(p.play, 100));
    EXPECT_TRUE(FN(DVS_SeekLocalPlay)(p.play, 1, kBegin, 0));
    const std::vector<int16_t> again = PlayedAtLeast(6000);
    EXPECT_GE(again.size(), 6000u);
    EXPECT_GT(ToneShare(again, kLocalToneHz), 0.8);
    EXPECT_FALSE(FN(DVS_StopLocalPlayAudio)(nullptr));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

// A remote play of a device recording with sound on channel 1 (two seconds, the device's
// 440 Hz tone), without windows.
struct RemoteSound : Session {
    DVS_PLAY play = nullptr;
    bool Open() {
        if (!Start({{"channels", 4},
                    {"recordings", {{{"name", "sound.ps"}, {"channels", {1}}, {"seconds", 2}, {"audio", true}}}}}))
            return false;
        char file[64] = "sound.ps";
        DWORD mask = 0xF;
        HWND windows[4] = {};
        return FN(DVS_OpenRemotePlay)(login.handle, file, windows, &mask, 4, &play) == TRUE;
    }
    ~RemoteSound() {
        if (play) FN(DVS_CloseRemotePlay)(play);
    }
};

// The remote play's sound starts for a channel below the device's count: the device is told
// the channel counted from 1 (play command 28), and the recording's sound plays, whatever the
// channel that carries it.
TEST(SorvikSound, RemotePlaySoundStartsForAChannelOfTheDevice) {
    const struct {
        DWORD channel;
        std::vector<uint32_t> sent;
        bool sounds;
    } rows[] = {{0, {1}, true}, {3, {4}, true}, {4, {}, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "channel " << r.channel);
        ForgetPlayed();
        RemoteSound s;
        ASSERT_TRUE(s.Open()) << FN(DVS_GetLastError)();
        FN(DVS_RemotePlayControl)(nullptr, 3);  // last error 3
        EXPECT_TRUE(FN(DVS_StartRemotePlayAudio)(s.play, r.channel));
        EXPECT_EQ(FN(DVS_GetLastError)(), 0);
        EXPECT_TRUE(FN(DVS_SetRemoteAudioVolume)(s.play, 100));
        EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
        if (r.sounds) {
            const std::vector<int16_t> played = PlayedAtLeast(8000);
            EXPECT_GE(played.size(), 8000u);
            EXPECT_GT(ToneShare(played, 440), 0.8);
        } else {
            EXPECT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(s.play) == TRUE; }, 15000));
            EXPECT_TRUE(Played().empty());
        }
        EXPECT_EQ(s.PlayCommands(28), r.sent);
    }
}

// Stopping the remote play's sound ends it and tells the device the stopped channel.
TEST(SorvikSound, RemotePlaySoundStops) {
    RemoteSound s;
    ASSERT_TRUE(s.Open()) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_StartRemotePlayAudio)(s.play, 2));
    EXPECT_TRUE(FN(DVS_SetRemoteAudioVolume)(s.play, 100));
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    ASSERT_GE(PlayedAtLeast(1600).size(), 1600u);
    FN(DVS_RemotePlayControl)(nullptr, 3);  // last error 3
    EXPECT_TRUE(FN(DVS_StopRemotePlayAudio)(s.play));
    EXPECT_EQ(FN(DVS_GetLastError)(), 0);
    ASSERT_TRUE(PumpUntil([&] { return FN(DVS_PlayIsEnd)(s.play) == TRUE; }, 15000));
    EXPECT_LT(Played().size(), 8000u) << "less than half of the recording's sound";
    EXPECT_EQ(s.PlayCommands(28), (std::vector<uint32_t>{3, 3}));
    EXPECT_FALSE(FN(DVS_StopRemotePlayAudio)(nullptr));
    EXPECT_EQ(FN(DVS_GetLastError)(), 3);
}

// The remote play's volume scales what is played from then on (volume 25 of 100: a quarter).
TEST(SorvikSound, RemotePlayVolumeScalesTheSound) {
    RemoteSound s;
    ASSERT_TRUE(s.Open()) << FN(DVS_GetLastError)();
    EXPECT_TRUE(FN(DVS_StartRemotePlayAudio)(s.play, 0));
    EXPECT_TRUE(FN(DVS_SetRemoteAudioVolume)(s.play, 100));
    EXPECT_TRUE(FN(DVS_RemotePlayControl)(s.play, 3));
    const size_t before = PlayedAtLeast(4000).size();
    ASSERT_GE(before, 4000u);
    FN(DVS_RemotePlayControl)(nullptr, 3);  // last error 3
    EXPECT_TRUE(FN(DVS_SetRemoteAudioVolume)(s.play, 25));
    EXPECT_EQ(FN(DVS_GetLastError)(), 0);
    const std::vector<int16_t> played = PlayedAtLeast(before + 8000);
    ASSERT_GE(played.size(), before + 8000);
    const double loud = Rms(played, 800, before), soft = Rms(played, before + 4000, played.size());
    EXPECT_GT(loud, 1000);
    EXPECT_NEAR(soft / loud, 0.25, 0.08) << loud << " " << soft;
}

// The child of the test below: its play thread stops inside a picture (holding the file's lock)
// and the program ends with the play open.
DWORD g_childMain = 0;
LONG CALLBACK StopThePlayThreadInAPicture(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != DBG_PRINTEXCEPTION_C || r->NumberParameters < 2 || GetCurrentThreadId() == g_childMain)
        return EXCEPTION_CONTINUE_SEARCH;
    // The renderer's trace of a picture, written while the play thread shows it.
    if (std::strstr(reinterpret_cast<const char*>(r->ExceptionInformation[1]), "width = ")) {
        SetEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, "sorvik_exit_test_in_picture"));
        Sleep(INFINITE);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(SorvikExit, DISABLED_Child) {
    HANDLE inPicture = CreateEventA(nullptr, TRUE, FALSE, "sorvik_exit_test_in_picture");
    HWND windows[4] = {};
    DVS_PLAY play = nullptr;
    DWORD mask = 0;
    ASSERT_TRUE(FN(DVS_OpenLocalPlay)(Out("exit.ps").c_str(), windows, 4, &play, &mask));
    EXPECT_TRUE(FN(DVS_StartLocalPlayAudio)(play, 0));
    g_childMain = GetCurrentThreadId();
    AddVectoredExceptionHandler(1, StopThePlayThreadInAPicture);
    EXPECT_TRUE(FN(DVS_LocalPlayControl)(play, 3));
    WaitForSingleObject(inPicture, INFINITE);
    std::exit(0);
}

// A program that ends with a play open ends: its end stopped the play thread wherever it was,
// and the library's unload must not wait for what that thread held.
TEST(SorvikExit, AProgramEndsWithAPlayOpen) {
    WriteFourChannels("exit.ps");
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command = std::string("\"") + exe + "\" --gtest_filter=SorvikExit.DISABLED_Child --gtest_also_run_disabled_tests";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    const bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(pi.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(ended) << "the program's end waits in the library's unload";
    EXPECT_EQ(code, 0u);
}

}  // namespace
