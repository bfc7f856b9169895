// The disk guard of a wall window's recordings against the stand-in: the reserve and a
// full disk at the start and while they run, and the files that stop growing while the
// stream runs (the stand-in's writes failing as on a full disk), for the window's own
// recording and an alarm's.
#include <string>

#include "lang_ids.h"
#include "vistrel/disk_guard.h"
#include "wall_tools_fixture.h"

namespace {

void DiskCheck(CDlgPreVideo& w) { w.SendMessage(WM_TIMER, 4, 0); }

}  // namespace

TEST_F(WallToolsTest, TheReserveGuardsTheStartAndStopsARunningRecording) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[0], 0));
    _CHANNEL_INFO__* ch = W(0).Channel();
    g_freeMB = 255;  // one MB below the reserve
    W(0).StartRecording();
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(BackText(), Line(146));
    EXPECT_TRUE(LogLines("DVR_SaveRealData(").empty());
    g_freeMB = 256;  // equal is enough
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    EXPECT_EQ(BackText(), Line(258));
    W(0).SendMessage(WM_TIMER, 4, 0);
    EXPECT_TRUE(ch->Recording);
    g_freeMB = 100;
    W(0).SendMessage(WM_TIMER, 4, 0);
    EXPECT_FALSE(ch->Recording);
    const std::vector<std::wstring> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], Line(147));
    EXPECT_EQ(texts.back(), Line(260));
}

// The window's disk check ends an alarm's recording too once the free space falls below
// the reserve, under the file's end-time name.
TEST_F(WallToolsTest, TheReserveEndsARunningAlarmRecording) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    std::wstring path;
    ASSERT_NO_FATAL_FAILURE(StartAlarmRecording(d, ch, &path));
    W(0).SendMessage(WM_TIMER, 4, 0);
    EXPECT_EQ(ch->AlarmRecording, 1);
    g_freeMB = 100;
    W(0).SendMessage(WM_TIMER, 4, 0);
    EXPECT_EQ(ch->AlarmRecording, 0);
    EXPECT_EQ(Bytes(path), 0u) << "renamed";
    EXPECT_EQ(BackText(), Line(147));
    EndMotionAlarm(d, ch);
}

// A refused stop of an alarm's recording keeps it going and marked: the disk check
// tries again, and a window's close ends it with the player under its end-time name.
TEST_F(WallToolsTest, ARefusedStopKeepsAnAlarmRecordingMarked) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    std::wstring path;
    ASSERT_NO_FATAL_FAILURE(StartAlarmRecording(d, ch, &path));
    g_freeMB = 100;
    Fault("stop_save", true);
    W(0).SendMessage(WM_TIMER, 4, 0);
    EXPECT_EQ(ch->AlarmRecording, 1);
    EXPECT_EQ(ch->AlarmRecordPath, path);
    EXPECT_EQ(BackText(), Line(261));
    const uint64_t bytes = Bytes(path);
    EXPECT_TRUE(rig::PumpUntil([&] { return Bytes(path) > bytes; })) << "the file goes on";
    W(0).CloseChannel();
    Fault("stop_save", false);
    EXPECT_FALSE(W(0).IsPlaying());
    EXPECT_EQ(ch->AlarmRecording, 0);
    EXPECT_EQ(ch->AlarmRecordPath[0], 0);
    EXPECT_EQ(Bytes(path), 0u) << "renamed";
    EndMotionAlarm(d, ch);
}

// A refused stop of the window's recording on a full disk is logged as refused, not as a
// stop: the recording goes on marked, and the next look stops it with the disk-full entry.
TEST_F(WallToolsTest, ARefusedStopOfTheWindowsRecordingIsNotLoggedAsAStop) {
    theApp.m_nReserveSize = 0;
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _CHANNEL_INFO__* ch = W(0).Channel();
    g_freeMB = 1;
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    Texts();  // the start's entry
    texts_.clear();
    g_freeMB = 0;
    Fault("stop_save", true);
    DiskCheck(W(0));
    EXPECT_TRUE(ch->Recording);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{Line(261)});
    Fault("stop_save", false);
    DiskCheck(W(0));
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{Line(261), Line(lang::kRecordingStoppedDiskFull), Line(260)}));
}

// With a reserve of 0 a full disk still refuses a start and stops what records, the
// window's recording and the alarm's, with the entry that says the disk is full.
TEST_F(WallToolsTest, AFullDiskStopsRecordingsWhateverTheReserve) {
    theApp.m_nReserveSize = 0;
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    g_freeMB = 0.5f;  // the whole MB below the free bytes: none
    W(0).StartRecording();
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(BackText(), Line(146));
    g_freeMB = 1;
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    std::wstring path;
    ASSERT_NO_FATAL_FAILURE(StartAlarmRecording(d, ch, &path));
    DiskCheck(W(0));
    EXPECT_TRUE(ch->Recording);
    EXPECT_EQ(ch->AlarmRecording, 1);
    texts_.clear();
    g_freeMB = 0;
    DiskCheck(W(0));
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(ch->AlarmRecording, 0);
    EXPECT_EQ(Bytes(path), 0u) << "the alarm's file renamed";
    const std::wstring full = Line(lang::kRecordingStoppedDiskFull);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{full, Line(260), full}));
    EndMotionAlarm(d, ch);
}

// The library's writes fail (the disk filled under a reserve of 0): the window's and the
// alarm's files stop growing while the picture goes on, and both recordings stop with the
// disk-full entry at the look that finds them standing still; files that grow are left be.
TEST_F(WallToolsTest, RecordingsWhoseFilesStopGrowingStopAsOnAFullDisk) {
    theApp.m_nReserveSize = 0;
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    std::wstring alarmPath;
    ASSERT_NO_FATAL_FAILURE(StartAlarmRecording(d, ch, &alarmPath));
    const std::wstring own = ch->RecordFileName;
    for (int look = 0; look <= 2 * vistrel::RecordingWatch::kStalledLooks; ++look) {
        const uint64_t bytes = Bytes(own), alarmBytes = Bytes(alarmPath);
        DiskCheck(W(0));
        ASSERT_TRUE(rig::PumpUntil([&] { return Bytes(own) > bytes && Bytes(alarmPath) > alarmBytes; }));
    }
    EXPECT_TRUE(ch->Recording) << "growing files go on";
    EXPECT_EQ(ch->AlarmRecording, 1);

    texts_.clear();
    Fault("disk_full", true);
    int looks = 0;
    EXPECT_TRUE(rig::PumpUntil([&] {
        DiskCheck(W(0));
        ++looks;
        return !ch->Recording && !ch->AlarmRecording;
    })) << looks << " looks";
    EXPECT_GT(looks, vistrel::RecordingWatch::kStalledLooks);
    Fault("disk_full", false);
    EXPECT_TRUE(W(0).IsPlaying()) << "the picture goes on";
    const std::wstring full = Line(lang::kRecordingStoppedDiskFull);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{full, Line(260), full}));
    EXPECT_FALSE(LogLines("lost data").empty()) << "the stand-in's writes failed";
    EndMotionAlarm(d, ch);
}
