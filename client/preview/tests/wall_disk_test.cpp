// The disk guard of a wall window's recordings against the stand-in, through the recordings'
// owner: the reserve and a full disk at the start and while they run, refused stops, and the
// files that stand still while the stream runs on a disk with room, for the window's own
// recording and an alarm's.
#include <string>

#include "lang_ids.h"
#include "vistrel/disk_guard.h"
#include "wall_tools_fixture.h"

namespace {

void DiskCheck() { ChannelRecordings().Look(); }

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
    DiskCheck();
    EXPECT_TRUE(ch->Recording);
    g_freeMB = 100;
    DiskCheck();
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
    DiskCheck();
    EXPECT_EQ(ch->AlarmRecording, 1);
    g_freeMB = 100;
    DiskCheck();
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
    DiskCheck();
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
// stop, and once however many looks find it so: the recording goes on marked, and the first
// look whose stop goes through stops it with the disk-full entry.
TEST_F(WallToolsTest, ARefusedStopOfTheWindowsRecordingIsLoggedOnceNotAsAStop) {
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
    for (int look = 0; look < 3; ++look) DiskCheck();
    EXPECT_TRUE(ch->Recording);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{Line(261)});
    EXPECT_EQ(LogLines("DVR_StopSaveRealData(").size(), 3u) << "each look tries again";
    Fault("stop_save", false);
    DiskCheck();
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
    DiskCheck();
    EXPECT_TRUE(ch->Recording);
    EXPECT_EQ(ch->AlarmRecording, 1);
    texts_.clear();
    g_freeMB = 0;
    DiskCheck();
    EXPECT_FALSE(ch->Recording);
    EXPECT_EQ(ch->AlarmRecording, 0);
    EXPECT_EQ(Bytes(path), 0u) << "the alarm's file renamed";
    const std::wstring full = Line(lang::kRecordingStoppedDiskFull);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{full, Line(260), full}));
    EndMotionAlarm(d, ch);
}

// The library's writes fail while the disk has room (the stand-in's fault; its report of the
// failure does not reach this wall): the window's and the alarm's files stand still while the
// picture goes on. That is no evidence about the disk: each recording gets the entry that its
// file has not grown, once, and goes on.
TEST_F(WallToolsTest, FilesThatStandStillOnADiskWithRoomAreToldOnceAndRecordOn) {
    theApp.m_nReserveSize = 0;
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    _SERVER_INFO__* d = W(0).Device();
    _CHANNEL_INFO__* ch = W(0).Channel();
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    std::wstring alarmPath;
    ASSERT_NO_FATAL_FAILURE(StartAlarmRecording(d, ch, &alarmPath));
    texts_.clear();
    Fault("disk_full", true);
    int looks = 0;
    CString still;
    still.Format(GetLangString(lang::kRecordingFileNotGrowing), Recordings::StillSeconds());
    const std::vector<std::wstring> told = {still.GetString(), still.GetString()};
    EXPECT_TRUE(rig::PumpUntil([&] {
        DiskCheck();
        ++looks;
        return Texts() == told;
    })) << looks
        << " looks";
    EXPECT_GE(looks, vistrel::RecordingWatch::LooksOf(Recordings::StillSeconds()));
    for (int look = 0; look < 5; ++look) DiskCheck();
    EXPECT_EQ(Texts(), told) << "once a recording";
    EXPECT_TRUE(ch->Recording) << "the recordings go on";
    EXPECT_EQ(ch->AlarmRecording, 1);
    EXPECT_TRUE(W(0).IsPlaying());
    Fault("disk_full", false);
    const uint64_t bytes = Bytes(alarmPath);
    EXPECT_TRUE(rig::PumpUntil([&] { return Bytes(alarmPath) > bytes; })) << "written again";
    EndMotionAlarm(d, ch);
}
