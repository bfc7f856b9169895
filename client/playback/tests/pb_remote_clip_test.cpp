// Clips of the remote-playback windows against the stand-in: the size split
// into files whose end and start times meet, a restart that fails, and the disk
// guard (a full disk, a file that stops growing). The files are left for
// pb_media_files.sh, which reads them with ffprobe and ffmpeg.
#include "core_helpers.h"
#include "lang_ids.h"
#include "open_event.h"
#include "pb_remote_fixture.h"
#include "posted_objects.h"
#include "vistrel/disk_guard.h"
#include "vistrel/helper_env.h"

using namespace pbtest;

namespace {

std::vector<std::wstring> g_clipBoxes;
int RecordClipBox(const CString& text, const CString&, UINT) {
    g_clipBoxes.push_back(text.GetString());
    return IDOK;
}

// The client's clock, moved by hand (2026-12-17 12:00:00 UTC at first).
class HandClock : public vistrel::HelperEnvironment {
public:
    int64_t Now() const override { return now; }
    int64_t now = 1797508800;
};

std::wstring Leaf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

// The fixture's world with right 13 (clips) for channel 0 of the type-2 device's
// user too: enable byte at 303, its channel map at 360 of the user record.
json ClipWorld() {
    json w = World();
    std::string hex = RightsHex();
    hex.resize(74 * 2, '0');
    hex.replace(15 * 2, 2, "01");
    hex.replace(72 * 2, 2, "01");
    w["devices"][2]["users"][0]["rights"] = hex;
    return w;
}

class RemoteClipTest : public RemotePlaybackTest {
protected:
    RemoteClipTest() { world_ = &ClipWorld; }
    void SetUp() override {
        RemotePlaybackTest::SetUp();
        saveEnv_ = &vistrel::GetHelperEnvironment();
        vistrel::SetHelperEnvironment(&clock_);
        saveBox_ = ClientDialogs().showMessageBox;
        ClientDialogs().showMessageBox = &RecordClipBox;
        g_clipBoxes.clear();
        page_.freeSpaceMB = [] { return 1e6f; };
        frame_.showInfo = [this](int kind, const CString&, const CString&) { infos_.push_back(kind); };
        events_.onMessage = [this](const rig::MessageSink::Message& m) {
            auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
            if (row && row->text == GetLangString(lang::kRemotePlaybackStopped)) ++stopsLogged_;
            if (row && row->text == GetLangString(lang::kRecordingStoppedDiskFull)) ++diskFullsLogged_;
            if (row && row->text == GetLangString(lang::kFailedStopRecording)) ++failedStopsLogged_;
            CString still;
            still.Format(GetLangString(lang::kRecordingFileNotGrowing), Recordings::StillSeconds());
            if (row && row->text == still) ++stillsLogged_;
        };
        saveVideo_ = theApp.m_strVideoPath;
        saveSize_ = theApp.m_nRecFileSize;
        saveReserve_ = theApp.m_nReserveSize;
        // A short root: a clip path must fit the channel's 128 characters.
        theApp.m_strVideoPath = Root() + L"video";
        theApp.m_nRecFileSize = 1;
    }
    void TearDown() override {
        theApp.m_strVideoPath = saveVideo_;
        std::error_code ec;
        std::filesystem::remove_all(Root(), ec);
        theApp.m_nRecFileSize = saveSize_;
        theApp.m_nReserveSize = saveReserve_;
        Control({{"op", "fault"}, {"disk_full", false}, {"stop_save", false}});
        frame_.showInfo = nullptr;
        page_.freeSpaceMB = nullptr;
        ClientDialogs().showMessageBox = saveBox_;
        vistrel::SetHelperEnvironment(saveEnv_);
        RemotePlaybackTest::TearDown();
    }
    // Plays ms of recorded time in steps the drawer follows.
    void Play(int ms) {
        for (int done = 0; done < ms; done += 200) {
            const int64_t drawn = Playbacks()[0].value("frames_drawn", int64_t(0));
            Control({{"op", "clock"}, {"advance_ms", 200}});
            ASSERT_TRUE(rig::PumpUntil([&] { return Playbacks()[0].value("frames_drawn", int64_t(0)) > drawn; }));
        }
    }
    void StartPlaying(int t) {
        Check(t, {0});
        Search();
        ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
        Settle();
        ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    }
    static std::wstring Root() { return rig::ProgramDir() + L"pbclip\\"; }
    void SplitTimer() { win(0).SendMessage(WM_TIMER, CDlgPbRemoteVideo::kClipSizeTimer); }
    void DiskLook() { ChannelRecordings().Look(); }
    std::wstring ClipPath() { return Channel(3, 0)->RemoteClipPath; }

    HandClock clock_;
    std::vector<int> infos_;
    int stopsLogged_ = 0;        // event-log rows saying a remote playback stopped
    int diskFullsLogged_ = 0;    // event-log rows saying a recording stopped on a full disk
    int failedStopsLogged_ = 0;  // event-log rows saying a recording would not stop
    int stillsLogged_ = 0;       // event-log rows saying a recording's file has not grown
    const vistrel::HelperEnvironment* saveEnv_ = nullptr;
    int (*saveBox_)(const CString&, const CString&, UINT) = nullptr;
    CString saveVideo_;
    int saveSize_ = 0, saveReserve_ = 0;
};

// A DevType 3 clip that reaches RecFileSize goes on in a file named at the
// split; the old one gets the split's time as its end.
TEST_F(RemoteClipTest, SplitAtTheRecordSizeGivesFilesWhoseTimesMeet) {
    StartPlaying(3);
    win(0).StartClip();
    ASSERT_TRUE(g_clipBoxes.empty()) << CW2A(g_clipBoxes[0].c_str()) << Control({{"op", "log"}}).dump();
    ASSERT_EQ(Channel(3, 0)->RemoteClipping, 1);
    const std::wstring first = ClipPath();
    const std::wstring folder = Root() + L"video\\Remote Playback Record\\T3_07000\\";
    EXPECT_EQ(first, folder + L"CH01_20261217_120000.avi");
    SplitTimer();
    EXPECT_EQ(ClipPath(), first) << "below 1 MB nothing happens";
    for (int i = 0; i < 60 && FileSizeOf(first.c_str()) < (1u << 20); ++i) Play(200);
    ASSERT_GE(FileSizeOf(first.c_str()), 1u << 20);

    clock_.now += 7;
    Control({{"op", "clear_log"}});
    SplitTimer();
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 1);
    EXPECT_EQ(win(0).Clipping(), 1);
    EXPECT_EQ(ClipPath(), folder + L"CH01_20261217_120007.avi");
    const std::wstring firstDone = folder + L"CH01_20261217_120000-120007.avi";
    EXPECT_GT(FileSizeOf(firstDone.c_str()), 1u << 20) << "renamed with the split's time";
    EXPECT_EQ(FileSizeOf(first.c_str()), 0u);
    const auto stops = LogLines("DVR_StopSaveRealData(");
    ASSERT_EQ(stops.size(), 1u);

    Play(1000);
    for (int i = 0; i < 100 && FileSizeOf(ClipPath().c_str()) <= 40u * 1024; ++i) ASSERT_NO_FATAL_FAILURE(Play(200));
    clock_.now += 5;
    win(0).StopClip();
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 0);
    EXPECT_EQ(ClipPath(), L"");
    const std::wstring secondDone = folder + L"CH01_20261217_120007-120012.avi";
    EXPECT_GT(FileSizeOf(secondDone.c_str()), 30u * 1024);
    EXPECT_EQ(infos_, std::vector<int>{2});
    auto all = LogLines("DVR_StopSaveRealData(");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(LogLines("warning").empty()) << LogLines("warning")[0];

    // Left for the script: each file with the frames its stop reported.
    const std::wstring out = rig::ProgramDir() + L"screenshots\\pb_clips\\";
    ::CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    ::CreateDirectoryW(out.c_str(), nullptr);
    FILE* list = _wfopen((out + L"frames.txt").c_str(), L"wb");
    ASSERT_TRUE(list);
    const std::wstring files[] = {firstDone, secondDone};
    for (int i = 0; i < 2; ++i) {
        const std::string& line = all[size_t(i)];
        const size_t at = line.find(" frames");
        ASSERT_NE(at, std::string::npos) << line;
        const long frames = std::atol(line.c_str() + line.rfind(' ', at - 1) + 1);
        EXPECT_GT(frames, 0) << line;
        ASSERT_TRUE(::CopyFileW(files[i].c_str(), (out + Leaf(files[i])).c_str(), FALSE));
        std::fprintf(list, "%s %ld\n", std::string(CW2A(Leaf(files[i]).c_str())).c_str(), frames);
    }
    std::fclose(list);
    win(0).StopPlay();
    Settle();
}

// A restart the library refuses at the split ends the clip as a failed start
// does, never a clip shown recording that writes nothing.
TEST_F(RemoteClipTest, RefusedRestartAtTheSplitEndsTheClip) {
    StartPlaying(3);
    win(0).StartClip();
    ASSERT_EQ(Channel(3, 0)->RemoteClipping, 1);
    const std::wstring first = ClipPath();
    for (int i = 0; i < 60 && FileSizeOf(first.c_str()) < (1u << 20); ++i) Play(200);
    Control({{"op", "fault"}, {"save", true}});
    clock_.now += 3;
    SplitTimer();
    Control({{"op", "fault"}, {"save", false}});
    ASSERT_EQ(g_clipBoxes.size(), 1u);
    EXPECT_EQ(g_clipBoxes[0], GetLangString(lang::kFailedStartRecording).GetString());
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 0);
    EXPECT_EQ(ClipPath(), L"");
    EXPECT_EQ(win(0).Clipping(), 0);
    const std::wstring firstDone = first.substr(0, first.size() - 4) + L"-120003.avi";
    EXPECT_GT(FileSizeOf(firstDone.c_str()), 1u << 20) << "the old file is finished";
    win(0).StopPlay();
    Settle();
}

// With a reserve of 0 a full disk still refuses a clip and stops a running one, with the
// entry and the box that say the disk is full.
TEST_F(RemoteClipTest, AFullDiskRefusesAndStopsAClipWhateverTheReserve) {
    theApp.m_nReserveSize = 0;
    float freeMB = 0.5f;
    page_.freeSpaceMB = [&] { return freeMB; };
    StartPlaying(3);
    win(0).StartClip();
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 0);
    EXPECT_EQ(g_clipBoxes,
              std::vector<std::wstring>{GetLangString(lang::kNotEnoughFreeDiskDownloadClipRefused).GetString()});
    g_clipBoxes.clear();
    freeMB = 1;
    win(0).StartClip();
    ASSERT_EQ(Channel(3, 0)->RemoteClipping, 1);
    const std::wstring clip = ClipPath();
    // Enough for a clip the client keeps: a loaded machine draws fewer frames a step.
    ASSERT_NO_FATAL_FAILURE(Play(1000));
    for (int i = 0; i < 100 && FileSizeOf(clip.c_str()) <= 40u * 1024; ++i) ASSERT_NO_FATAL_FAILURE(Play(200));
    DiskLook();
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 1);
    freeMB = 0;
    DiskLook();
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 0);
    EXPECT_EQ(win(0).Clipping(), 0);
    EXPECT_EQ(ClipPath(), L"");
    EXPECT_EQ(g_clipBoxes, std::vector<std::wstring>{GetLangString(lang::kRecordingStoppedDiskFull).GetString()});
    EXPECT_TRUE(rig::PumpUntil([&] { return diskFullsLogged_ == 1; }));
    EXPECT_EQ(FileSizeOf(clip.c_str()), 0u) << "closed and named with its end";
    win(0).StopPlay();
    Settle();
}

// A stop the library refuses on a full disk leaves the clip running: each look tries again,
// the failed stop is logged once and no box shows; the first look whose stop is taken ends
// the clip with the disk-full entry and box, once.
TEST_F(RemoteClipTest, AStopRefusedOnAFullDiskIsTriedAtEachLookAndLoggedOnce) {
    float freeMB = 1e6f;
    page_.freeSpaceMB = [&] { return freeMB; };
    StartPlaying(3);
    win(0).StartClip();
    ASSERT_EQ(Channel(3, 0)->RemoteClipping, 1);
    ASSERT_NO_FATAL_FAILURE(Play(1000));
    freeMB = 0;
    Control({{"op", "fault"}, {"stop_save", true}});
    const size_t stops = LogLines("DVR_StopSaveRealData(").size();
    for (int look = 0; look < 3; ++look) DiskLook();
    EXPECT_EQ(LogLines("DVR_StopSaveRealData(").size(), stops + 3) << "each look tries again";
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 1);
    EXPECT_EQ(win(0).Clipping(), 1);
    EXPECT_TRUE(rig::PumpUntil([&] { return failedStopsLogged_ >= 1; }));
    rig::Pump();
    EXPECT_EQ(failedStopsLogged_, 1) << "once for the clip";
    EXPECT_TRUE(g_clipBoxes.empty()) << CW2A(g_clipBoxes[0].c_str());
    EXPECT_EQ(diskFullsLogged_, 0);
    Control({{"op", "fault"}, {"stop_save", false}});

    DiskLook();
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 0);
    EXPECT_EQ(win(0).Clipping(), 0);
    EXPECT_EQ(g_clipBoxes, std::vector<std::wstring>{GetLangString(lang::kRecordingStoppedDiskFull).GetString()});
    EXPECT_TRUE(rig::PumpUntil([&] { return diskFullsLogged_ >= 1; }));
    EXPECT_EQ(diskFullsLogged_, 1);
    win(0).StopPlay();
    Settle();
}

// The library's writes fail while the disk has room (the stand-in's fault, its report not
// wired to this page): the clip's file stands still. While the playback is paused that says
// nothing; once it plays, the look that finds the file still for the stall's seconds tells it,
// once, and the clip goes on.
TEST_F(RemoteClipTest, AClipWhoseFileStandsStillOnADiskWithRoomIsToldOnceAndGoesOn) {
    theApp.m_nReserveSize = 0;
    StartPlaying(3);
    win(0).StartClip();
    ASSERT_EQ(Channel(3, 0)->RemoteClipping, 1);
    const int still = vistrel::RecordingWatch::LooksOf(Recordings::StillSeconds());
    Control({{"op", "fault"}, {"disk_full", true}});
    win(0).Pause();
    ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPaused);
    for (int look = 0; look <= 2 * still; ++look) DiskLook();
    rig::Pump();
    EXPECT_EQ(stillsLogged_, 0) << "a paused clip does not grow and says nothing";
    win(0).Resume();
    int looks = 0;
    for (; looks <= 2 * still && stillsLogged_ == 0; ++looks) {
        ASSERT_NO_FATAL_FAILURE(Play(200));
        DiskLook();
        rig::Pump();
    }
    EXPECT_EQ(stillsLogged_, 1) << looks << " looks";
    EXPECT_GE(looks, still);
    for (int look = 0; look < 3; ++look) {
        ASSERT_NO_FATAL_FAILURE(Play(200));
        DiskLook();
    }
    rig::Pump();
    EXPECT_EQ(stillsLogged_, 1) << "once for the clip";
    EXPECT_EQ(Channel(3, 0)->RemoteClipping, 1) << "the clip goes on";
    EXPECT_EQ(win(0).Clipping(), 1);
    EXPECT_TRUE(g_clipBoxes.empty());
    EXPECT_EQ(diskFullsLogged_, 0);
    Control({{"op", "fault"}, {"disk_full", false}});
    win(0).StopClip();
    win(0).StopPlay();
    Settle();
}

// A DevType 2 playback that ends by itself (end of the recording, or the link
// lost) ends its clip as a stop does: the file is closed and named with its end,
// the bit rate goes and the library's playback is released.
TEST_F(RemoteClipTest, DevTypeTwoPlaybackThatEndsByItselfEndsItsClip) {
    struct Case {
        const char* name;
        bool linkLost;
        int minute;  // the client's clock at the clip's start
    } cases[] = {{"end of the recording", false, 0}, {"link lost", true, 1}};
    const std::wstring folder = Root() + L"video\\Remote Playback Record\\T2_07000\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.now = 1797508800 + c.minute * 60;
        UncheckAll();
        ASSERT_NO_FATAL_FAILURE(StartPlaying(2));
        win(0).StartClip();
        ASSERT_EQ(Channel(2, 0)->RemoteClipping, 1);
        win(0).ShowBitRate();
        const std::wstring clip = Channel(2, 0)->RemoteClipPath;
        wchar_t name[64];
        swprintf(name, 64, L"CH01_20261217_12%02d00.avi", c.minute);
        ASSERT_EQ(clip, folder + name);
        // Enough of the recording for a clip the client keeps: a loaded machine draws fewer of
        // its frames a step, so the play goes on until the file holds it.
        for (int i = 0; i < 100 && FileSizeOf(clip.c_str()) <= 40u * 1024; ++i) ASSERT_NO_FATAL_FAILURE(Play(200));
        clock_.now += 5;
        stopsLogged_ = 0;
        if (c.linkLost) {
            Control({{"op", "reachable"}, {"name", "T2"}, {"value", false}});
            Control({{"op", "drop"}, {"name", "T2"}});
        } else {
            Control({{"op", "clock"}, {"advance_ms", 31 * 60 * 1000}});
        }
        ASSERT_TRUE(rig::PumpUntil([&] { return win(0).State() == CDlgPbRemoteVideo::kStopped; }, 10000));
        Settle();
        EXPECT_EQ(Channel(2, 0)->RemoteClipping, 0);
        EXPECT_EQ(std::wstring(Channel(2, 0)->RemoteClipPath), L"");
        EXPECT_EQ(win(0).Clipping(), 0);
        EXPECT_EQ(win(0).ShowingBitRate(), 0);
        swprintf(name, 64, L"CH01_20261217_12%02d00-12%02d05.avi", c.minute, c.minute);
        EXPECT_GT(FileSizeOf((folder + name).c_str()), 30u * 1024) << "closed and named with its end";
        EXPECT_EQ(FileSizeOf(clip.c_str()), 0u);
        EXPECT_TRUE(Playbacks().empty()) << Playbacks().dump();
        EXPECT_FALSE(OpenEventHeld(&Server(2)->OpenEvent));
        EXPECT_TRUE(g_clipBoxes.empty());
        EXPECT_EQ(stopsLogged_, 1);
        if (c.linkLost) {
            Control({{"op", "reachable"}, {"name", "T2"}, {"value", true}});
            EXPECT_TRUE(rig::PumpUntil([&] { return Server(2)->LoggedIn != 0; }, 20000));
        }
    }
}

}  // namespace
