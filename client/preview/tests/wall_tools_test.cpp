// A wall window's tools against the Dremlib stand-in: capture, recording with its
// disk guard and roll-over, digital zoom, display type and the context menu; and
// the device tree's configuration dispatcher, talk and stream switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "live_tools.h"
#include "vistrel/held_clock.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "wall_tools_fixture.h"

CVistrelApp theApp;

namespace {

// The type-2 window's look at its player's windows as it closes, with an alarm of
// its channel in front, as the alarm thread may bring it there: its recording starts
// on the player the window is about to stop.
_CHANNEL_INFO__* g_alarmed = nullptr;
LONG WINAPI CountAfterAnAlarm(LONG instance, LONG player) {
    if (_CHANNEL_INFO__* c = g_alarmed) {
        g_alarmed = nullptr;
        HandleChannelAlarm(nullptr, c->DevID, c->ChannelID, 1, 0);
        // Long enough a file to be a recording worth its end-time name.
        const std::wstring path = c->AlarmRecordPath;
        if (!path.empty()) rig::PumpUntil([&] { return Bytes(path) >= 64 * 1024; });
    }
    return DVR_GetPlayWndCount(instance, player);
}

// Seconds of the day of "HHMMSS".
int Seconds(const std::wstring& hhmmss) {
    return std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(2, 2)) * 60 + std::stoi(hhmmss.substr(4, 2));
}

// The helpers' clock held at the second it was made.
using vistrel_test::HeldClock;

}  // namespace

// ---- capture ----

TEST_F(WallToolsTest, CaptureWritesThePictureShowsTheNoticeAndLogs) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    ASSERT_TRUE(AllDrawn());
    W(0).Capture();
    const std::wstring folder = root_ + L"\\Capture\\Preview\\T0_07000";
    const std::vector<std::wstring> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    // CH1_<date>_<time>.bmp
    EXPECT_EQ(files[0].substr(0, 4), L"CH1_");
    EXPECT_EQ(files[0].size(), std::wstring(L"CH1_20261215_004500.bmp").size()) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 4), L".bmp");
    EXPECT_GT(Bytes(folder + L"\\" + files[0]), 30u * 1024);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, 1);
    EXPECT_EQ(notices_[0].message, folder + L"\\");
    EXPECT_EQ(notices_[0].path, folder + L"\\" + files[0]);
    EXPECT_EQ(BackText(), Line(256));

    // The device tree's capture-all posts to every window of the device.
    ASSERT_NO_FATAL_FAILURE(Play(1, dev_[0], 1));
    ASSERT_TRUE(AllDrawn());
    device_.SetCurrentItem(Dev(dev_[0])->TreeItem);
    ClockAhead clock;
    clock.Advance(1);  // a new second: new names
    device_.OnCaptureAll();
    EXPECT_TRUE(rig::PumpUntil([&] { return notices_.size() == 3; }));
    EXPECT_EQ(FilesIn(folder).size(), 3u);
    EXPECT_TRUE(LogLines("warning").empty());
}

TEST_F(WallToolsTest, ATooShortType2PictureAndARefusedCaptureLog257WithoutNotice) {
    ASSERT_NO_FATAL_FAILURE(Play(2, dev_[2], 0));
    Fault("picture", true);
    W(2).Capture();
    Fault("picture", false);
    EXPECT_EQ(BackText(), Line(257));
    EXPECT_TRUE(notices_.empty());
    // The same short picture is good enough for other types.
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    Fault("picture", true);
    W(0).Capture();
    Fault("picture", false);
    EXPECT_EQ(BackText(), Line(256));
    // The library's refusal: a window whose player is gone.
    Fault("start", false);
    const LONG player = W(0).Channel()->LiveHandle;
    W(0).Channel()->LiveHandle = 123;
    W(0).Capture();
    W(0).Channel()->LiveHandle = player;
    EXPECT_EQ(BackText(), Line(257));
    EXPECT_EQ(notices_.size(), 1u);
    // A path the library's 260 bytes cannot hold is refused, not cut.
    theApp.m_strCapturePath = (root_ + L"\\" + std::wstring(230, L'c')).c_str();
    Control("{\"op\":\"clear_log\"}");
    W(0).Capture();
    EXPECT_EQ(BackText(), Line(257));
    EXPECT_TRUE(LogLines("DVR_CapturePicture(").empty());
}

// Two captures within one second keep both pictures, each named by its own second.
TEST_F(WallToolsTest, TwoCapturesWithinOneSecondKeepBothPictures) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    ASSERT_TRUE(AllDrawn());
    HeldClock clock;
    notices_.clear();
    W(0).Capture();
    W(0).Capture();
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_NE(notices_[0].path, notices_[1].path);
    const std::wstring folder = notices_[0].path.substr(0, notices_[0].path.rfind(L'\\'));
    const std::vector<std::wstring> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    for (const std::wstring& f : files) EXPECT_EQ(f.size(), std::wstring(L"CH1_20240517_142301.bmp").size()) << f;
    EXPECT_EQ(files[0].substr(0, 13), files[1].substr(0, 13));  // one day
}

// ---- recording ----

TEST_F(WallToolsTest, RecordingWritesTheTypesExtensionAndItsStopGivesTheEndTimeName) {
    const wchar_t* ext[] = {L".mp4", L".h264", L".avi", L".avi"};
    for (int t = 0; t < 4; ++t) ASSERT_NO_FATAL_FAILURE(Play(t, dev_[t], 0));
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        _CHANNEL_INFO__* ch = W(t).Channel();
        W(t).StartRecording();
        ASSERT_TRUE(ch->Recording);
        const std::wstring name = ch->RecordFileName;
        EXPECT_EQ(name.substr(name.rfind(L'.')), ext[t]);
        EXPECT_EQ(name.find(RecordFolder(Dev(dev_[t])->ServerName) + L"\\CH01_"), 0u) << name;
        EXPECT_EQ(Image(ch), 7);
        EXPECT_EQ(Saved(ch, L"SaveRecord"), L"1");
        EXPECT_TRUE(W(t).m_btnRecord.m_bPressed);
        EXPECT_EQ(W(t).m_btnRecord.m_nFontWeight, 700);
        EXPECT_EQ(BackText(), Line(258));
    }
    W(0).ShowBitRate();
    W(0).SendMessage(WM_TIMER, 6, 0);
    rig::PumpUntil(  // pictures drawn for the screenshot
        [&] {
            for (int t = 0; t < 4; ++t)
                if (LitPixels(t) < 1000) return false;
            return true;
        },
        2000);
    Shot(L"wall_recording.png");
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        _CHANNEL_INFO__* ch = W(t).Channel();
        ASSERT_TRUE(Grown(ch, 64 * 1024));
        const std::wstring name = ch->RecordFileName;
        const std::wstring folder = name.substr(0, name.rfind(L'\\'));
        notices_.clear();
        W(t).StopRecording();
        EXPECT_FALSE(ch->Recording);
        EXPECT_EQ(ch->RecordFileName[0], L'\0');
        EXPECT_EQ(Bytes(name), 0u);  // renamed
        const std::vector<std::wstring> files = FilesIn(folder);
        ASSERT_EQ(files.size(), 1u);
        const std::wstring stem = name.substr(folder.size() + 1, name.rfind(L'.') - folder.size() - 1);
        EXPECT_EQ(files[0].substr(0, stem.size() + 1), stem + L"-") << files[0];
        EXPECT_EQ(files[0].size(), stem.size() + 7 + std::wstring(ext[t]).size()) << files[0];
        EXPECT_EQ(Image(ch), 5);
        EXPECT_EQ(Saved(ch, L"SaveRecord"), L"0");
        EXPECT_FALSE(W(t).m_btnRecord.m_bPressed);
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].kind, 2);
        EXPECT_EQ(notices_[0].message, folder);
        EXPECT_EQ(BackText(), Line(260));
        // Kept for the outside reader (check_live_records.sh).
        if (::GetEnvironmentVariableW(L"VISTREL_KEEP_RECORDS", nullptr, 0)) {
            const std::wstring kept = rig::ProgramDir() + L"wall_records";
            ::CreateDirectoryW(kept.c_str(), nullptr);
            ::CopyFileW((folder + L"\\" + files[0]).c_str(),
                        (kept + L"\\T" + std::to_wstring(t) + L"_" + files[0]).c_str(), FALSE);
        }
    }
    EXPECT_TRUE(LogLines("warning").empty());
}

TEST_F(WallToolsTest, TheDeviceTreeRecordsAndStopsEveryShownChannelOfADevice) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[3], 0));
    ASSERT_NO_FATAL_FAILURE(Play(1, dev_[3], 2));
    device_.SetCurrentItem(Dev(dev_[3])->TreeItem);
    device_.OnRecordAll();
    EXPECT_TRUE(W(0).Channel()->Recording);
    EXPECT_TRUE(W(1).Channel()->Recording);
    EXPECT_FALSE(Channel(dev_[3], 1)->Recording);  // shown nowhere
    EXPECT_EQ(LogLines("DVR_SaveRealData(").size(), 2u);
    device_.OnStopRecordAll();
    EXPECT_FALSE(W(0).Channel()->Recording);
    EXPECT_FALSE(W(1).Channel()->Recording);
    EXPECT_EQ(LogLines("DVR_StopSaveRealData(").size(), 2u);
}

TEST_F(WallToolsTest, AFileUnder30KiBKeepsItsNameWithoutNoticeAndTheButtonToggles) {
    ASSERT_NO_FATAL_FAILURE(Play(2, dev_[2], 1));
    _CHANNEL_INFO__* ch = W(2).Channel();
    const std::wstring folder = RecordFolder(L"T2");
    auto click = [&] {
        W(2).SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PRE_VIDEO_RECORD, BN_CLICKED), LPARAM(W(2).m_btnRecord.m_hWnd));
    };
    // The stream goes on between the two clicks: a frame recorded there (each carries the
    // world's padding) makes the file larger than 30 KiB, and that try is made again.
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 20) << "every try recorded a frame";
        notices_.clear();
        click();
        ASSERT_TRUE(ch->Recording);
        const std::wstring name = ch->RecordFileName;
        click();
        EXPECT_FALSE(ch->Recording);
        const std::vector<std::wstring> files = FilesIn(folder);
        ASSERT_EQ(files.size(), 1u);
        if (Bytes(folder + L"\\" + files[0]) >= 30u * 1024) {
            ASSERT_TRUE(::DeleteFileW((folder + L"\\" + files[0]).c_str()));
            continue;
        }
        EXPECT_EQ(files[0], name.substr(name.rfind(L'\\') + 1));
        EXPECT_TRUE(notices_.empty());
        EXPECT_EQ(BackText(), Line(260));
        break;
    }
}

TEST_F(WallToolsTest, RightElevenRefusesAType2Recording) {
    ASSERT_NO_FATAL_FAILURE(Play(1, dev_[2], 0));
    ASSERT_TRUE(Dev(dev_[2])->Rights);
    W(1).StartRecording();
    ASSERT_TRUE(W(1).Channel()->Recording);  // the account holds right 11
    W(1).StopRecording();
    _SERVER_INFO__* nr = Dev(nr_);
    ASSERT_TRUE(nr->Rights);
    // The NR account has no right 15 either: its window is given the channel and told its
    // stream plays, and ends as when its device's connection ends.
    W(2).TakeChannel(nr, Channel(nr_, 0));
    W(2).OnPlayStarted();
    ASSERT_TRUE(W(2).IsPlaying());
    W(2).StartRecording();
    EXPECT_EQ(BackText(), Line(1001));
    EXPECT_EQ(LogLines("DVR_SaveRealData(").size(), 1u);
    W(2).PlayerEnded();
    EXPECT_FALSE(W(2).IsPlaying());
}

TEST_F(WallToolsTest, APathTooLongForTheChannelRecordIsRefusedNotCut) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    theApp.m_strVideoPath = (root_ + L"\\" + std::wstring(80, L'v')).c_str();
    W(0).StartRecording();
    EXPECT_FALSE(W(0).Channel()->Recording);
    EXPECT_EQ(W(0).Channel()->RecordFileName[0], L'\0');
    EXPECT_EQ(BackText(), Line(259));
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back().text, Line(259));
    EXPECT_TRUE(LogLines("DVR_SaveRealData(").empty());
}

TEST_F(WallToolsTest, RecordingsRollOverBySizeIntoFilesWhoseTimesMeet) {
    theApp.m_nRecFileSize = 1;
    CDlgPreVideo::s_nSizeCheckPeriod = 200;  // 2 s in the client: a file would wait up to that long past 1 MB
    ASSERT_NO_FATAL_FAILURE(Play(3, dev_[3], 0));
    _CHANNEL_INFO__* ch = W(3).Channel();
    W(3).StartRecording();
    ASSERT_TRUE(ch->Recording);
    const std::wstring folder = RecordFolder(L"T3");
    // A file takes data from its first key frame on (one a second) and the stand-in writes about
    // 2.5 MB a second, so the check finds 1 MB before the next key frame: a file lasts about a second.
    ASSERT_TRUE(rig::PumpUntil([&] { return FilesIn(folder).size() >= 3; }, 20000));
    ASSERT_TRUE(Grown(ch, 64 * 1024));  // the last file ends valid too
    W(3).StopRecording();
    const std::vector<std::wstring> files = FilesIn(folder);
    ASSERT_GE(files.size(), 3u);
    // CH01_YYYYMMDD_HHMMSS-hhmmss.avi, in start order.
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        ASSERT_EQ(files[i].size(), 31u);
        EXPECT_EQ(files[i].substr(27), L".avi");
        if (i + 1 < files.size()) {
            EXPECT_GE(Bytes(folder + L"\\" + files[i]), 1u << 20);
        }
        if (i == 0) continue;
        const int end = Seconds(files[i - 1].substr(21, 6)), start = Seconds(files[i].substr(14, 6));
        EXPECT_LE(std::abs(start - end), 1) << files[i - 1];
    }
    // Only the stop speaks.
    EXPECT_EQ(notices_.size(), 1u);
    const std::vector<std::wstring> texts = Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), Line(258)), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), Line(260)), 1);
    EXPECT_TRUE(LogLines("warning").empty());
}

TEST_F(WallToolsTest, TheRolloverMessageStartsANewFileAtTheNextCheck) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 2));
    _CHANNEL_INFO__* ch = W(0).Channel();
    W(0).StartRecording();
    const std::wstring first = ch->RecordFileName;
    W(0).SendMessage(WM_TIMER, 5, 0);
    EXPECT_EQ(ch->RecordFileName, first);  // far below 30 MB
    ClockAhead clock;
    clock.Advance(1);
    W(0).PostMessage(WM_RECORD_ROLLOVER, 0, 0);
    rig::Pump();
    EXPECT_TRUE(W(0).Restarting());
    W(0).SendMessage(WM_TIMER, 5, 0);
    EXPECT_NE(ch->RecordFileName, first);
    EXPECT_FALSE(W(0).Restarting());
    EXPECT_TRUE(ch->Recording);
    EXPECT_EQ(FilesIn(RecordFolder(L"T0")).size(), 2u);
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(BackText(), Line(258));
}

// A roll-over asked for just before the operator's stop neither hides the stop's notice nor
// splits the next recording; one asked for while nothing records is dropped.
TEST_F(WallToolsTest, ARolloverLeftByAStoppedRecordingIsForgotten) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 1));
    _CHANNEL_INFO__* ch = W(0).Channel();
    W(0).StartRecording();
    ASSERT_TRUE(Grown(ch, 64 * 1024));
    W(0).PostMessage(WM_RECORD_ROLLOVER, 0, 0);
    rig::Pump();
    notices_.clear();
    W(0).StopRecording();
    ASSERT_FALSE(ch->Recording);
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_FALSE(W(0).Restarting());
    W(0).PostMessage(WM_RECORD_ROLLOVER, 0, 0);
    rig::Pump();
    EXPECT_FALSE(W(0).Restarting());
    ClockAhead clock;
    clock.Advance(1);
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    const std::wstring next = ch->RecordFileName;
    clock.Advance(1);
    W(0).SendMessage(WM_TIMER, 5, 0);
    EXPECT_EQ(ch->RecordFileName, next);
}

TEST_F(WallToolsTest, ARefusedStopKeepsRecordingEverywhere) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    _CHANNEL_INFO__* ch = W(0).Channel();
    W(0).StartRecording();
    const std::wstring first = ch->RecordFileName;
    Fault("stop_save", true);
    W(0).StopRecording();
    EXPECT_TRUE(ch->Recording);
    EXPECT_EQ(Image(ch), 7);
    EXPECT_EQ(Saved(ch, L"SaveRecord"), L"1");
    EXPECT_EQ(BackText(), Line(261));
    // At a roll-over the old file goes on and the next check tries again.
    W(0).PostMessage(WM_RECORD_ROLLOVER, 0, 0);
    rig::Pump();
    W(0).SendMessage(WM_TIMER, 5, 0);
    EXPECT_EQ(ch->RecordFileName, first);
    EXPECT_TRUE(W(0).Restarting());
    Fault("stop_save", false);
    ClockAhead clock;
    clock.Advance(1);
    W(0).SendMessage(WM_TIMER, 5, 0);
    EXPECT_NE(ch->RecordFileName, first);
    EXPECT_TRUE(ch->Recording);
}

// A window closed while its recording's stop is refused leaves no channel marked as
// recording that nothing records: either the window goes on playing and recording, or
// the recording ends under its end-time name. The channel records again afterwards.
TEST_F(WallToolsTest, AWindowClosedWhileItsRecordingStopIsRefusedLeavesNoStaleRecording) {
    struct Case {
        const char* how;
        void (*close)(CDlgPreVideo& w, _SERVER_INFO__* d, _CHANNEL_INFO__* ch);
    };
    const Case cases[] = {
        {"close button", [](CDlgPreVideo& w, _SERVER_INFO__*, _CHANNEL_INFO__*) { w.CloseChannel(); }},
        {"stream switch", [](CDlgPreVideo& w, _SERVER_INFO__* d, _CHANNEL_INFO__* ch) { w.ReopenChannel(d, ch); }},
        {"device removed", [](CDlgPreVideo& w, _SERVER_INFO__*, _CHANNEL_INFO__*) { w.ForgetChannel(); }},
    };
    ClockAhead clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
        _SERVER_INFO__* d = W(0).Device();
        _CHANNEL_INFO__* ch = W(0).Channel();
        clock.Advance(1);
        W(0).StartRecording();
        ASSERT_TRUE(ch->Recording);
        const std::wstring first = ch->RecordFileName;
        const std::wstring folder = first.substr(0, first.rfind(L'\\'));
        const std::wstring stem = first.substr(folder.size() + 1, first.rfind(L'.') - folder.size() - 1);
        ASSERT_TRUE(Grown(ch, 64 * 1024));
        Fault("stop_save", true);
        c.close(W(0), d, ch);
        Fault("stop_save", false);
        ASSERT_TRUE(rig::PumpUntil([&] {
            Settle();
            return !W(0).IsOpening();
        }));
        if (W(0).IsPlaying()) {
            EXPECT_EQ(W(0).Channel(), ch);
            EXPECT_TRUE(ch->Recording);
            EXPECT_EQ(ch->RecordFileName, first);
            const uint64_t bytes = Bytes(first);
            EXPECT_TRUE(rig::PumpUntil([&] { return Bytes(first) > bytes; })) << "the file goes on";
            W(0).StopRecording();
        } else {
            EXPECT_FALSE(ch->Recording);
            EXPECT_EQ(ch->RecordFileName[0], L'\0');
            EXPECT_EQ(Bytes(first), 0u) << "renamed";
            bool ended = false;
            for (const std::wstring& f : FilesIn(folder)) ended |= f.rfind(stem + L"-", 0) == 0;
            EXPECT_TRUE(ended) << "no end-time name for " << stem;
            ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
        }
        EXPECT_FALSE(ch->Recording);
        clock.Advance(1);
        W(0).StartRecording();
        EXPECT_TRUE(ch->Recording);
        EXPECT_NE(ch->RecordFileName, first);
        EXPECT_TRUE(Grown(ch, 1));
        W(0).StopRecording();
        EXPECT_FALSE(ch->Recording);
        W(0).CloseChannel();
        ASSERT_FALSE(W(0).IsPlaying());
    }
}

// A logout ends the device's players, so a window whose recording's stop is refused
// lets go of its channel then: the recording ends under its end-time name with the player.
TEST_F(WallToolsTest, ALogoutEndsAWindowWhoseRecordingStopIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    ClockAhead clock;
    clock.Advance(1);
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    const std::wstring first = ch->RecordFileName;
    const std::wstring folder = first.substr(0, first.rfind(L'\\'));
    const std::wstring stem = first.substr(folder.size() + 1, first.rfind(L'.') - folder.size() - 1);
    ASSERT_TRUE(Grown(ch, 64 * 1024));
    Fault("stop_save", true);
    device_.LogoutDevice(d->TreeItem);
    Fault("stop_save", false);
    Settle();
    EXPECT_FALSE(W(0).IsPlaying());
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(ch->LiveHandle, -1);
    EXPECT_EQ(Bytes(first), 0u) << "renamed";
    bool ended = false;
    for (const std::wstring& f : FilesIn(folder)) ended |= f.rfind(stem + L"-", 0) == 0;
    EXPECT_TRUE(ended) << "no end-time name for " << stem;
    texts_.clear();
    W(0).CloseChannel();
    for (const std::wstring& t : Texts()) EXPECT_NE(t, Line(255)) << "a stop of a player gone";
}

// A recording whose device closes the connection (206 without a logout): the file ended with
// its player and gets its end-time name, no stop asked; its mark stays, so the next login
// records again.
TEST_F(WallToolsTest, ARecordingEndedWithItsConnectionRecordsAgainAtTheNextLogin) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    _CHANNEL_INFO__* ch = W(0).Channel();
    ClockAhead clock;
    clock.Advance(1);
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    const std::wstring first = ch->RecordFileName;
    const std::wstring folder = first.substr(0, first.rfind(L'\\'));
    const std::wstring stem = first.substr(folder.size() + 1, first.rfind(L'.') - folder.size() - 1);
    ASSERT_TRUE(Grown(ch, 64 * 1024));
    Control(WorldJson());  // a new world closes every connection
    Settle();
    EXPECT_FALSE(W(0).IsPlaying());
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(Bytes(first), 0u) << "renamed";
    bool ended = false;
    for (const std::wstring& f : FilesIn(folder)) ended |= f.rfind(stem + L"-", 0) == 0;
    EXPECT_TRUE(ended) << "no end-time name for " << stem;
    EXPECT_EQ(Saved(ch, L"SaveRecord"), L"1");
    EXPECT_TRUE(LogLines("DVR_StopSaveRealData(").empty()) << "the recording ended with its player";
    for (const std::string& line : LogLines("warning")) ADD_FAILURE() << line;

    clock.Advance(1);
    device_.LoginDevice(Dev(dev_[0])->TreeItem);
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return W(0).IsPlaying() && ch->Recording;
    }));
    EXPECT_NE(std::wstring(ch->RecordFileName), first);
}

TEST_F(WallToolsTest, AFailedRestartEndsTheRecordingAsAFailedStartDoes) {
    ASSERT_NO_FATAL_FAILURE(Play(2, dev_[2], 0));
    _CHANNEL_INFO__* ch = W(2).Channel();
    W(2).StartRecording();
    ASSERT_TRUE(ch->Recording);
    Fault("save", true);
    W(2).PostMessage(WM_RECORD_ROLLOVER, 0, 0);
    rig::Pump();
    W(2).SendMessage(WM_TIMER, 5, 0);
    Fault("save", false);
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(ch->RecordFileName[0], L'\0');
    EXPECT_EQ(Saved(ch, L"SaveRecord"), L"0");
    EXPECT_EQ(Image(ch), 5);
    EXPECT_FALSE(W(2).m_btnRecord.m_bPressed);
    EXPECT_EQ(BackText(), Line(259));
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back().text, Line(259));
    // Timers off: the next checks do nothing.
    const size_t calls = LogLines("DVR_SaveRealData(").size();
    W(2).SendMessage(WM_TIMER, 5, 0);
    EXPECT_EQ(LogLines("DVR_SaveRealData(").size(), calls);
}

TEST_F(WallToolsTest, AStopWhileTheClientClosesKeepsTheSavedMark) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    _CHANNEL_INFO__* ch = W(0).Channel();
    W(0).StartRecording();
    frame_.closing = 1;
    W(0).StopRecording();
    frame_.closing = 0;
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(Saved(ch, L"SaveRecord"), L"1");
}

// An alarm recording as the alarm thread starts it (an .avi on every device
// type), ended by closing its window: the end time goes before the ".avi".
TEST_F(WallToolsTest, ClosingAWindowEndsItsAlarmRecordingWithTheEndTimeName) {
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        ASSERT_NO_FATAL_FAILURE(Play(t, dev_[t], 0));
        _SERVER_INFO__* d = W(t).Device();
        _CHANNEL_INFO__* ch = W(t).Channel();
        const std::wstring name = vistrel::AlarmRecordFileName(ch->ChNo + 1, vistrel::WritingTime());
        std::wstring path;
        ASSERT_TRUE(vistrel::BuildMediaPath(theApp.m_strVideoPath.str(), vistrel::MediaKind::AlarmRecord, d->ServerName,
                                            d->DevPort, name, &path));
        const std::wstring folder = path.substr(0, path.rfind(L'\\'));
        Recordings::Request r;
        r.kind = Recordings::Kind::Alarm;
        r.devId = d->DevID;
        r.channelId = ch->ChannelID;
        r.instance = d->Instance;
        r.handle = ch->LiveHandle;
        r.devType = d->DevType;
        r.path = path;
        ASSERT_EQ(ChannelRecordings().Start(r), Recordings::Started::Started);
        ASSERT_EQ(ch->AlarmRecording, 1);
        ASSERT_TRUE(rig::PumpUntil([&] { return Bytes(path) >= 64 * 1024; }));
        W(t).CloseChannel();
        EXPECT_EQ(ch->AlarmRecording, 0);
        const std::vector<std::wstring> files = FilesIn(folder);
        ASSERT_EQ(files.size(), 1u);
        const std::wstring stem = name.substr(0, name.size() - 4);  // CH01_YYYYMMDD_HHMMSS
        EXPECT_EQ(files[0].substr(0, stem.size() + 1), stem + L"-") << files[0];
        EXPECT_EQ(files[0].size(), stem.size() + 7 + 4) << files[0];
        EXPECT_EQ(files[0].substr(files[0].size() - 4), L".avi") << files[0];
    }
}

// An alarm recording begun while its window closes ends with the window under its
// end-time name, and the channel's next alarm records again; the window stops the
// alarm's recording as the alarm's.
TEST_F(WallToolsTest, AnAlarmRecordingBegunWhileItsWindowClosesEndsWithIt) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    OnlyRecordOnMotion(ch);
    const std::wstring name = vistrel::AlarmRecordFileName(ch->ChNo + 1, vistrel::WritingTime());
    std::wstring path;
    ASSERT_TRUE(vistrel::BuildMediaPath(theApp.m_strVideoPath.str(), vistrel::MediaKind::AlarmRecord, d->ServerName,
                                        d->DevPort, name, &path));
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    g_alarmed = ch;
    ChannelPlayers().calls.getPlayWndCount = CountAfterAnAlarm;
    W(0).CloseChannel();
    ChannelPlayers().calls.getPlayWndCount = DVR_GetPlayWndCount;
    EXPECT_FALSE(W(0).IsPlaying());
    EXPECT_EQ(LogLines("DVR_SaveRealData(").size(), 1u) << "the alarm recorded";
    EXPECT_EQ(ch->AlarmRecording, 0);
    EXPECT_EQ(ch->AlarmRecordPath[0], 0);
    EXPECT_TRUE(LogLines("still recorded").empty()) << LogLines("still recorded")[0];
    const std::vector<std::wstring> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::wstring stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(files[0].substr(0, stem.size() + 1), stem + L"-") << files[0];

    // Opened again, the channel's next alarm records, and the window's close stops that as the alarm's.
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    Control("{\"op\":\"clear_log\"}");
    HandleChannelAlarm(nullptr, d->DevID, ch->ChannelID, 1, 0);
    EXPECT_EQ(ch->AlarmRecording, 1);
    ASSERT_EQ(LogLines("DVR_SaveRealData(").size(), 1u);
    W(0).CloseChannel();
    EXPECT_EQ(ch->AlarmRecording, 0);
    const std::vector<std::string> stops = LogLines("DVR_StopSaveRealData(");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].find(", 1, 0, -1) = 1"), std::string::npos) << stops[0];
    EXPECT_TRUE(LogLines("still recorded").empty()) << LogLines("still recorded")[0];
}

// The window's own recording and the alarm's recording of one live picture run side by
// side, whichever began first; the alarm's end leaves the window's going.
TEST_F(WallToolsTest, TheWindowsAndTheAlarmsRecordingsOfOnePictureRunSideBySide) {
    struct Case {
        int type;
        bool alarmFirst;
    };
    const Case cases[] = {{0, false}, {0, true}, {2, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.alarmFirst ? ", alarm first" : ", window first"));
        ASSERT_NO_FATAL_FAILURE(Play(0, dev_[c.type], 0));
        _SERVER_INFO__* d = W(0).Device();
        _CHANNEL_INFO__* ch = W(0).Channel();
        OnlyRecordOnMotion(ch);
        const auto alarm = [&](int state) { HandleChannelAlarm(nullptr, d->DevID, ch->ChannelID, state, 0); };
        if (c.alarmFirst) alarm(1);
        W(0).StartRecording();
        if (!c.alarmFirst) alarm(1);
        EXPECT_EQ(ch->Recording, 1);
        EXPECT_EQ(ch->AlarmRecording, 1);
        const std::wstring own = ch->RecordFileName, alarmed = ch->AlarmRecordPath;
        EXPECT_TRUE(rig::PumpUntil([&] { return Bytes(own) >= 64 * 1024 && Bytes(alarmed) >= 64 * 1024; }))
            << "both files grow";
        alarm(0);
        EXPECT_EQ(ch->AlarmRecording, 0);
        EXPECT_EQ(ch->Recording, 1);
        const uint64_t bytes = Bytes(own);
        EXPECT_TRUE(rig::PumpUntil([&] { return Bytes(own) > bytes; })) << "the window's file goes on";
        W(0).StopRecording();
        EXPECT_FALSE(ch->Recording);
        ch->AlarmEnableM = ch->AlarmRecordM = 0;
        W(0).CloseChannel();
        ASSERT_FALSE(W(0).IsPlaying());
    }
    EXPECT_TRUE(LogLines("still recorded").empty()) << LogLines("still recorded")[0];
}

// ---- bit rate, zoom, display type, menu ----

TEST_F(WallToolsTest, TheBitRateShowsWhileAskedFor) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    W(0).SendMessage(WM_COMMAND, ID_WALL_SHOW_BIT_RATE, 0);
    EXPECT_TRUE(W(0).ShowsBitRate());
    W(0).SendMessage(WM_TIMER, 6, 0);
    const std::wstring text = rig::Text(W(0).m_stcBitRate.m_hWnd);
    EXPECT_TRUE(text.find(L"KB/S") != std::wstring::npos || text.find(L"Byte/S") != std::wstring::npos) << text;
    W(0).SendMessage(WM_COMMAND, ID_WALL_HIDE_BIT_RATE, 0);
    EXPECT_FALSE(W(0).ShowsBitRate());
    EXPECT_EQ(rig::Text(W(0).m_stcBitRate.m_hWnd), L"");
}

TEST_F(WallToolsTest, DragsInDigitalZoomModeSetTheRegionByType) {
    for (int t = 0; t < 4; ++t) ASSERT_NO_FATAL_FAILURE(Play(t, dev_[t], 0));
    wall_.SetDigitalZoom(true);
    auto drag = [&](int position) {
        CDlgPreVideo& w = W(position);
        const CRect v = w.VideoRect();
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.left + 60, v.top + 50));
        WaitPastDragDelay();
        w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(v.left + 10, v.top + 10));
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(v.left + 10, v.top + 10));
    };
    Control("{\"op\":\"clear_log\"}");
    drag(0);
    std::vector<std::string> set = LogLines("DVR_SetDisplayRegion(");
    ASSERT_EQ(set.size(), 1u);
    const std::vector<std::string> index = LogLines("DVR_GetRealPlayerIndex(");
    ASSERT_EQ(index.size(), 1u);
    const std::string playerIndex = index[0].substr(index[0].rfind("= ") + 2);
    EXPECT_EQ(
        set[0].find("DVR_SetDisplayRegion(" + std::to_string(Dev(dev_[0])->Instance) + ", " + playerIndex + ", 0, 0, "),
        0u)
        << set[0];
    EXPECT_NE(set[0].find(", 1, 0 {"), std::string::npos) << set[0];  // shown in the video window
    drag(1);
    set = LogLines("DVR_SetDisplayRegion(");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_NE(set[1].find(", " + std::to_string(W(1).Channel()->LiveHandle) + ", 0, 0, "), std::string::npos) << set[1];
    EXPECT_FALSE(W(1).RegionZoomed());
    drag(2);
    set = LogLines("DVR_SetDisplayRegion(");
    ASSERT_EQ(set.size(), 3u);
    EXPECT_NE(set[2].find(", null, 0, 0 {"), std::string::npos) << set[2];
    EXPECT_NE(set[2].find("(region)"), std::string::npos) << set[2];
    EXPECT_TRUE(W(2).RegionZoomed());
    drag(3);
    EXPECT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 3u);
    // The L alarm keeps the picture whole.
    W(0).Channel()->AlarmState[ALARM_STATE_L] = 1;
    drag(0);
    W(0).Channel()->AlarmState[ALARM_STATE_L] = 0;
    EXPECT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 3u);
    // A click on the zoomed type-2 window shows the whole picture again.
    const CRect v = W(2).VideoRect();
    W(2).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.left + 5, v.top + 5));
    W(2).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(v.left + 5, v.top + 5));
    EXPECT_FALSE(W(2).RegionZoomed());
    set = LogLines("DVR_SetDisplayRegion(");
    ASSERT_EQ(set.size(), 4u);
    EXPECT_NE(set[3].find("{0,0,0,0}"), std::string::npos) << set[3];
    EXPECT_NE(set[3].find("whole picture"), std::string::npos) << set[3];
    // An idle window starts no drag in this mode.
    W(9).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.left + 60, v.top + 50));
    EXPECT_FALSE(W(9).ButtonDown());
    W(9).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(v.left + 60, v.top + 50));
    EXPECT_TRUE(LogLines("warning").empty());
}

// Another window takes the mouse during a drag (a dialog opens, a task switch): the drag ends
// there, its band leaves the picture and a late button-up neither zooms nor swaps. Whole drags
// still do.
TEST_F(WallToolsTest, ADragThatLosesTheMouseEndsThere) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    const rig::Canvas picture(352, 288);
    auto bandDrawn = [&](CDlgPreVideo& w) {
        picture.Clear();
        CDlgPreVideo::DrawLiveOverlayType0(w.Channel()->LiveHandle, picture.dc(), &w);
        ::GdiFlush();
        return std::any_of(picture.pixels(), picture.pixels() + picture.size(), [](uint32_t c) { return Red(c); });
    };
    struct Case {
        const char* name;
        int digitalZoom;
    };
    for (const Case c : {Case{"zoom", 1}, Case{"swap", 0}}) {
        wall_.SetDigitalZoom(c.digitalZoom != 0);
        CDlgPreVideo& w = W(0);
        const CRect v = w.VideoRect();
        CRect to;
        W(1).GetWindowRect(&to);
        CPoint end = to.CenterPoint();  // over window 1: where a swap drag drops
        w.ScreenToClient(&end);
        if (c.digitalZoom) end = CPoint(v.left + 10, v.top + 10);
        Control("{\"op\":\"clear_log\"}");
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.left + 60, v.top + 50));
        WaitPastDragDelay();
        w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(end.x, end.y));
        ASSERT_TRUE(w.Moved()) << c.name;
        EXPECT_EQ(bandDrawn(w), c.digitalZoom != 0) << c.name;
        host_.SetCapture();
        ::ReleaseCapture();
        EXPECT_FALSE(w.Moved()) << c.name;
        EXPECT_FALSE(w.ButtonDown()) << c.name;
        EXPECT_FALSE(bandDrawn(w)) << c.name << ": the band stays over every frame";
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
        EXPECT_TRUE(LogLines("DVR_SetDisplayRegion(").empty()) << c.name;
        EXPECT_EQ(wall_.Window(0), &w) << c.name;
        // The same drag with its button-up.
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.left + 60, v.top + 50));
        WaitPastDragDelay();
        w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(end.x, end.y));
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
        EXPECT_FALSE(w.Moved()) << c.name;
        EXPECT_EQ(::GetCapture(), nullptr) << c.name;
        if (c.digitalZoom)
            EXPECT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 1u) << c.name;
        else
            EXPECT_EQ(wall_.Window(1), &w) << c.name;
    }
}

namespace {
struct MenuState {
    UINT id;
    bool enabled, checked;
};
std::vector<MenuState> MenuOf(CDlgPreVideo& w) {
    CMenu menu;
    menu.CreatePopupMenu();
    CArray<MenuItemData*, MenuItemData*> data;
    w.BuildMenu(menu, data);
    std::vector<MenuState> out;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
        const UINT id = menu.GetMenuItemID(int(i));
        if (!id) continue;
        const UINT state = menu.GetMenuState(i, MF_BYPOSITION);
        out.push_back({id, !(state & (MF_GRAYED | MF_DISABLED)), (state & MF_CHECKED) != 0});
    }
    menu.DestroyMenu();
    for (INT_PTR i = 0; i < data.GetSize(); ++i) delete data[i];
    return out;
}
std::vector<UINT> EnabledIds(CDlgPreVideo& w) {
    std::vector<UINT> ids;
    for (const MenuState& m : MenuOf(w))
        if (m.enabled) ids.push_back(m.id);
    return ids;
}
}  // namespace

TEST_F(WallToolsTest, DisplayTypeItemsSetTheTypeAndMoveTheCheckMark) {
    ASSERT_NO_FATAL_FAILURE(Play(2, dev_[2], 0));
    auto checked = [&] {
        std::vector<UINT> ids;
        for (const MenuState& m : MenuOf(W(2)))
            if (m.checked) ids.push_back(m.id);
        return ids;
    };
    EXPECT_EQ(checked(), std::vector<UINT>{ID_WALL_DISPLAY_TYPE0});
    W(2).SendMessage(WM_COMMAND, ID_WALL_DISPLAY_TYPE3, 0);
    EXPECT_EQ(W(2).DisplayType(), 3);
    std::vector<std::string> set = LogLines("DVR_SetDisplayType(");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_NE(set[0].find(", " + std::to_string(W(2).Channel()->LiveHandle) + ", 3, 0) = 1"), std::string::npos)
        << set[0];
    EXPECT_EQ(checked(), std::vector<UINT>{ID_WALL_DISPLAY_TYPE3});
    W(2).SendMessage(WM_COMMAND, ID_WALL_DISPLAY_TYPE3, 0);  // the same type: no call
    EXPECT_EQ(LogLines("DVR_SetDisplayType(").size(), 1u);
    W(2).SendMessage(WM_COMMAND, ID_WALL_DISPLAY_TYPE1, 0);
    EXPECT_EQ(checked(), std::vector<UINT>{ID_WALL_DISPLAY_TYPE1});
    // A type the library refuses is not kept.
    Control("{\"op\":\"clear_log\"}");
    const LONG player = W(2).Channel()->LiveHandle;
    W(2).Channel()->LiveHandle = 99;
    W(2).SendMessage(WM_COMMAND, ID_WALL_DISPLAY_TYPE2, 0);
    W(2).Channel()->LiveHandle = player;
    EXPECT_EQ(W(2).DisplayType(), 1);
    // Closing the channel forgets the type.
    W(2).CloseChannel();
    EXPECT_EQ(W(2).DisplayType(), 0);
}

TEST_F(WallToolsTest, TheMenuOfAnIdleWindowOffersOnlyPagingAndFullScreen) {
    wall_.SetSplitCount(4);
    wall_.NextPage();
    EXPECT_EQ(EnabledIds(W(5)), (std::vector<UINT>{ID_VIDEO_PREV_PAGE, ID_VIDEO_NEXT_PAGE, ID_VIDEO_FULL_SCREEN}));
    wall_.PrevPage();
    EXPECT_EQ(EnabledIds(W(1)), (std::vector<UINT>{ID_VIDEO_NEXT_PAGE, ID_VIDEO_FULL_SCREEN}));
    ASSERT_NO_FATAL_FAILURE(Play(1, dev_[0], 0));
    EXPECT_EQ(EnabledIds(W(1)), (std::vector<UINT>{ID_VIDEO_CAPTURE, ID_VIDEO_START_RECORD, ID_WALL_CLOSE,
                                                   ID_WALL_SHOW_BIT_RATE, ID_VIDEO_NEXT_PAGE, ID_VIDEO_FULL_SCREEN}));
    // The menu's page item steps the wall.
    W(1).SendMessage(WM_COMMAND, ID_VIDEO_NEXT_PAGE, 0);
    EXPECT_EQ(wall_.Page(), 1);
}

// A window that only names a channel (a poll group laid out while the device was
// logged out) leaves alone the recording of the window that plays the channel, whether
// it is closed, forgotten or asked to stop recording; its menu offers no such stop.
TEST_F(WallToolsTest, AnIdleWindowNamingAChannelLeavesTheRecordingOfItsPlayerAlone) {
    struct Case {
        const char* how;
        void (*act)(CDlgPreVideo& w);
    };
    const Case cases[] = {
        {"close", [](CDlgPreVideo& w) { w.CloseChannel(); }},
        {"forget", [](CDlgPreVideo& w) { w.ForgetChannel(); }},
        {"menu stop", [](CDlgPreVideo& w) { w.SendMessage(WM_COMMAND, ID_VIDEO_STOP_RECORD, 0); }},
        {"record button",
         [](CDlgPreVideo& w) {
             w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PRE_VIDEO_RECORD, BN_CLICKED), LPARAM(w.m_btnRecord.m_hWnd));
         }},
    };
    _CHANNEL_INFO__* ch = Channel(dev_[0], 1);
    ASSERT_NO_FATAL_FAILURE(Play(5, dev_[0], 1));
    W(5).StartRecording();
    ASSERT_TRUE(ch->Recording);
    const std::wstring file = ch->RecordFileName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        W(3).TakeChannel(Dev(dev_[0]), ch);
        const std::vector<UINT> offered = EnabledIds(W(3));
        EXPECT_EQ(std::count(offered.begin(), offered.end(), UINT(ID_VIDEO_STOP_RECORD)), 0);
        c.act(W(3));
        W(3).TakeChannel(nullptr, nullptr);
        EXPECT_TRUE(ch->Recording);
        EXPECT_EQ(ch->RecordFileName, file);
        EXPECT_TRUE(W(5).m_btnRecord.m_bPressed);
        const uint64_t bytes = Bytes(file);
        EXPECT_TRUE(rig::PumpUntil([&] { return Bytes(file) > bytes; })) << "the file goes on";
    }
    W(5).StopRecording();
    EXPECT_FALSE(ch->Recording);
}
