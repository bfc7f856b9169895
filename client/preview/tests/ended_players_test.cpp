// The wall once its device closed the connection (206, the stand-in's new world): the
// recordings of its players, the window's own and an alarm's, ended with the players, and
// no call names those players.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "live_wall_fixture.h"
#include "recordings.h"
#include "vistrel_app.h"

using namespace walltest;

namespace {

// Gives 0 for a missing file as well as an empty one. The test relies on both: it can poll before
// a recording exists, and later reads 0 as the old name being gone.
uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
    // The high half is widened before the shift, so high 1 and low 5 give 4294967301.
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// The files of the folder of a path whose names start with the path's stem and "-".
std::vector<std::wstring> EndedNamesOf(const std::wstring& path) {
    // The path needs a backslash and a later dot. In C:\v\cam.mp4 they stand at 4 and 8, so three
    // characters from 5 are taken and the stem is "cam-".
    const size_t slash = path.rfind(L'\\');
    const std::wstring stem = path.substr(slash + 1, path.rfind(L'.') - slash - 1) + L"-";
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW f;
    HANDLE h = ::FindFirstFileW((path.substr(0, slash) + L"\\" + stem + L"*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return out;
    // The find call has already filled in the first match, so it is stored before the next is
    // asked for.
    do out.push_back(f.cFileName);
    while (::FindNextFileW(h, &f));
    ::FindClose(h);
    return out;
}

class EndedPlayersTest : public LiveWallTest {
protected:
    std::string WorldJson() override { return World(R"("record_padding":100000,)"); }
    void SetUp() override {
        LiveWallTest::SetUp();
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        // The process id keeps test programs running at once out of each other's folder.
        root_ = std::wstring(tmp) + L"ep" + std::to_wstring(::GetCurrentProcessId());
        theApp.m_strVideoPath = (root_ + L"\\Video").c_str();
        theApp.m_nRecFileSize = 30;
        // A fixed figure keeps the machine's real disk space from deciding whether recording
        // starts; TearDown puts the real function back.
        ChannelRecordings().calls.freeSpaceMB = [] { return 1e6f; };
    }
    void TearDown() override {
        // The base closes the wall first, so the folder is removed only after its windows are done
        // with it.
        LiveWallTest::TearDown();
        ChannelRecordings().calls.freeSpaceMB = SaveFolderFreeSpaceMB;
        rig::RemoveFolderTree(root_);
    }
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void Play(int position, int devId, int chNo) {
        Open(position, devId, chNo);
        ASSERT_TRUE(rig::PumpUntil([&] {
            Settle();
            return W(position).IsPlaying() != 0;
        }));
    }

    std::wstring root_;
};

}  // namespace

TEST_F(EndedPlayersTest, TheWallsRecordingsEndWithTheirPlayersWithoutACallOnThem) {
    ASSERT_NO_FATAL_FAILURE(Play(0, dev_[2], 0));
    ASSERT_NO_FATAL_FAILURE(Play(1, dev_[2], 1));
    // The device tree owns these records until TearDown, so they stay readable after the players
    // end.
    _CHANNEL_INFO__* own = W(0).Channel();
    _CHANNEL_INFO__* alarmed = W(1).Channel();
    W(0).StartRecording();
    ASSERT_TRUE(own->Recording);
    alarmed->AlarmEnableM = alarmed->AlarmRecordM = 1;
    alarmed->AlarmFlickerM = alarmed->AlarmVoiceM = alarmed->AlarmVideoM = alarmed->AlarmCaptureM = 0;
    // The motion alarm as the library's message brings it: its state, then its reaction.
    alarmed->AlarmState[ALARM_STATE_M] = 1;
    HandleChannelAlarm(nullptr, alarmed->DevID, alarmed->ChannelID, 1, 0);
    ASSERT_EQ(alarmed->AlarmRecording, 1);
    // Copied now, because the alarm's path is cleared when its recording ends.
    const std::vector<std::wstring> paths = {own->RecordFileName, alarmed->AlarmRecordPath};
    for (const std::wstring& p : paths) ASSERT_TRUE(rig::PumpUntil([&] { return FileBytes(p) >= 64 * 1024; }));
    // From here the log holds only what the closed connection brings about.
    Control("{\"op\":\"clear_log\"}");

    Control(WorldJson());
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return !W(0).IsPlaying() && !W(1).IsPlaying();
    }));
    for (const char* call :
         {"DVR_StopSaveRealData(", "DVR_StopRealPlay(", "DVR_GetPlayWndCount(", "DVR_InsertPlayWnd("})
        EXPECT_TRUE(LogLines(call).empty()) << call;
    for (const std::string& line : LogLines("warning")) ADD_FAILURE() << line;
    EXPECT_EQ(own->Recording, 0);
    EXPECT_EQ(alarmed->AlarmRecording, 0);
    EXPECT_EQ(alarmed->AlarmRecordPath[0], L'\0');
    for (const _CHANNEL_INFO__* c : {own, alarmed}) {
        EXPECT_EQ(c->LiveHandle, -1);
        EXPECT_EQ(c->WallIndex, -1);
    }
    for (const std::wstring& p : paths) {
        // Old name gone and exactly one end-time name: each recording was kept, in one piece.
        EXPECT_EQ(FileBytes(p), 0u) << "renamed";
        EXPECT_EQ(EndedNamesOf(p).size(), 1u) << "an end-time name for " << p.c_str();
    }
    HandleChannelAlarm(nullptr, alarmed->DevID, alarmed->ChannelID, 0, 0);
    alarmed->AlarmEnableM = alarmed->AlarmRecordM = 0;
}
