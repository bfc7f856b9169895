// The recordings' owner against a fake library that writes each recording's file itself: the
// disk's look over every running file, the library's report of a failed write, refused stops,
// an ended connection, and the one end that names a file with its end time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lang_ids.h"
#include "recordings.h"
#include "vistrel/helper_env.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace {

using Kind = Recordings::Kind;
using Why = Recordings::Why;

// The library: the files it writes by handle and kind, what was asked, and its answers.
struct FakeRecorder {
    std::map<std::pair<LONG, LONG>, std::wstring> open;  // (handle, by) -> path
    std::vector<std::string> calls;
    BOOL stopAnswer = TRUE;
    ULONGLONG bitRate = 512000;
};
FakeRecorder* g_recorder = nullptr;
float g_recFreeMB = 1e6f;
struct LoggedEntry {
    LONG devId, channelId;
    std::wstring text;
};
std::vector<LoggedEntry> g_recEntries;

std::wstring WideOf(const char* gbk) { return std::wstring(CString(gbk).GetString()); }

void GrowFile(const std::wstring& path, size_t bytes) {
    HANDLE f = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const std::string data(bytes, 'r');
    DWORD written = 0;
    ::WriteFile(f, data.data(), DWORD(data.size()), &written, nullptr);
    ::CloseHandle(f);
}

LONG WINAPI FakeSave(LONG instance, LONG handle, const char* path, LONG by, LONG what, LONG channel) {
    g_recorder->calls.push_back("save " + std::to_string(instance) + " " + std::to_string(handle) + " " +
                                std::to_string(by) + " " + std::to_string(what) + " " + std::to_string(channel));
    g_recorder->open[{handle, by}] = WideOf(path);
    GrowFile(WideOf(path), 40 * 1024);  // long enough to keep
    return 1;
}
BOOL WINAPI FakeStopSave(LONG instance, LONG handle, LONG by, LONG what, LONG channel) {
    g_recorder->calls.push_back("stop " + std::to_string(instance) + " " + std::to_string(handle) + " " +
                                std::to_string(by) + " " + std::to_string(what) + " " + std::to_string(channel));
    if (g_recorder->stopAnswer) g_recorder->open.erase({handle, by});
    return g_recorder->stopAnswer;
}
ULONGLONG WINAPI FakeBitRate(LONG, LONG) { return g_recorder->bitRate; }
void FakeLog(LONG devId, LONG channelId, const CString& text) {
    g_recEntries.push_back({devId, channelId, text.GetString()});
}

struct RecordingSeen : RecordingView {
    bool runs = true;
    std::vector<std::pair<Why, bool>> stopped;
    bool StreamRuns() override { return runs; }
    void RecordingStopped(Why why, bool kept) override { stopped.emplace_back(why, kept); }
};

// The client's clock, moved by hand (2026-12-17 10:00:05 UTC at first).
class RecordingClock : public vistrel::HelperEnvironment {
public:
    int64_t Now() const override { return now; }
    int64_t now = 1797501605;
};

class RecordingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_recorder = &lib_;
        g_recFreeMB = 1e6f;
        g_recEntries.clear();
        rec_.calls.save = FakeSave;
        rec_.calls.stopSave = FakeStopSave;
        rec_.calls.liveBitRate = FakeBitRate;
        rec_.calls.freeSpaceMB = [] { return g_recFreeMB; };
        rec_.calls.log = FakeLog;
        saved_ = &vistrel::GetHelperEnvironment();
        vistrel::SetHelperEnvironment(&clock_);
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the language file is read through MSXML
        theApp.LoadLanguageFile(CString(rig::ProgramDir().c_str()) + L"Language\\English.xml");
        ASSERT_EQ(Line(lang::kFailedStopRecording), L"Failed to stop recording");
        reserve_ = theApp.m_nReserveSize;
        theApp.m_nReserveSize = 256;
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        dir_ = std::wstring(tmp) + L"vistrel_recordings_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        rig::RemoveFolderTree(dir_);
        ::CreateDirectoryW(dir_.c_str(), nullptr);
        RemoveAllModelRecords();
        AddDevice(1, 2, 11, 101);
        AddDevice(2, 2, 12, 102);
        AddChannel(100, 1, 0, 1000);
        AddChannel(101, 1, 1, 1001);
        AddChannel(200, 2, 0, 1100);
    }
    void TearDown() override {
        RemoveAllModelRecords();
        rig::RemoveFolderTree(dir_);
        theApp.m_nReserveSize = reserve_;
        theApp.m_arrLangStrings.Clear();
        vistrel::SetHelperEnvironment(saved_);
        ::CoUninitialize();
        g_recorder = nullptr;
    }
    static void AddDevice(LONG devId, BYTE type, LONG instance, LONG login) {
        _SERVER_INFO__* s = NewServerInfo();
        s->DevID = devId;
        s->DevType = type;
        s->Instance = instance;
        s->LoginID = login;
        s->LoggedIn = 1;
        AddServerInfo(s);
    }
    static void AddChannel(LONG id, LONG devId, LONG chNo, LONG player) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = id;
        c->DevID = devId;
        c->ChNo = chNo;
        c->LiveHandle = player;
        AddChannelInfo(c);
    }
    static _CHANNEL_INFO__* Ch(LONG id) { return FindChannelInfo(id); }
    // A running recording: the wall window's or the alarm's on the channel's player, or a clip
    // of playback 3000; its path.
    std::wstring Begin(Kind kind, LONG channelId, RecordingSeen* view = nullptr) {
        const _CHANNEL_INFO__* c = Ch(channelId);
        Recordings::Request r;
        r.kind = kind;
        r.view = view;
        r.devId = c->DevID;
        r.channelId = channelId;
        r.instance = 10 + c->DevID;
        r.handle = kind == Kind::Clip ? 3000 : c->LiveHandle;
        r.channel = c->ChNo;
        r.devType = 2;
        r.path = dir_ + L"CH0" + std::to_wstring(c->ChNo + 1) + L"_20261217_095000_" + std::to_wstring(int(kind)) +
                 L"_" + std::to_wstring(channelId) + L".avi";
        EXPECT_EQ(rec_.Start(r), Recordings::Started::Started);
        return r.path;
    }
    static bool Exists(const std::wstring& path) {
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The path with the end time the hand clock gives before its extension.
    static std::wstring Ended(const std::wstring& path, const wchar_t* end = L"-100005") {
        return path.substr(0, path.size() - 4) + end + L".avi";
    }
    static std::vector<std::wstring> Texts(LONG channelId) {
        std::vector<std::wstring> out;
        for (const LoggedEntry& e : g_recEntries)
            if (e.channelId == channelId) out.push_back(e.text);
        return out;
    }
    static std::wstring Line(int text) { return GetLangString(text).GetString(); }

    FakeRecorder lib_;
    Recordings rec_;
    RecordingClock clock_;
    const vistrel::HelperEnvironment* saved_ = nullptr;
    int reserve_ = 0;
    std::wstring dir_;
};

}  // namespace

// One look at the free space stops every running recording when the disk has not the room,
// each with its own entry and its view told; the fields go and each file is named with its end.
TEST_F(RecordingsTest, TheDisksRoomStopsEveryRecordingWithItsOwnEntry) {
    struct Case {
        const char* what;
        float freeMB;
        int reserve;
        int entry;  // 0: none, they record on
        Why why;
    };
    const Case cases[] = {
        {"room", 256, 256, 0, Why::DiskFull},
        {"below the reserve", 255, 256, lang::kRecordingStoppedFreeDisk, Why::BelowReserve},
        {"full whatever the reserve", 0.5f, 0, lang::kRecordingStoppedDiskFull, Why::DiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_recEntries.clear();
        g_recFreeMB = 1e6f;
        theApp.m_nReserveSize = c.reserve;
        RecordingSeen wall, clip;
        const std::wstring own = Begin(Kind::Window, 100, &wall), alarm = Begin(Kind::Alarm, 100),
                           cut = Begin(Kind::Clip, 200, &clip);
        EXPECT_EQ(Ch(100)->Recording, 1);
        EXPECT_EQ(std::wstring(Ch(100)->AlarmRecordPath), alarm);
        EXPECT_EQ(Ch(200)->RemoteClipping, 1);
        g_recFreeMB = c.freeMB;
        rec_.Look();
        if (!c.entry) {
            EXPECT_TRUE(g_recEntries.empty());
            EXPECT_TRUE(rec_.Records(Kind::Window, 100) && rec_.Records(Kind::Alarm, 100) &&
                        rec_.Records(Kind::Clip, 200));
            g_recFreeMB = 0;
            rec_.Look();
            continue;
        }
        EXPECT_EQ(Texts(100), (std::vector<std::wstring>{Line(c.entry), Line(c.entry)}));
        EXPECT_EQ(Texts(200), std::vector<std::wstring>{Line(c.entry)});
        for (RecordingSeen* v : {&wall, &clip})
            EXPECT_EQ(v->stopped, (std::vector<std::pair<Why, bool>>{{c.why, true}}));
        EXPECT_EQ(Ch(100)->Recording, 0);
        EXPECT_EQ(Ch(100)->AlarmRecording, 0);
        EXPECT_EQ(Ch(100)->RecordFileName[0], L'\0');
        EXPECT_EQ(Ch(200)->RemoteClipPath[0], L'\0');
        for (const std::wstring& p : {own, alarm, cut}) EXPECT_TRUE(Exists(Ended(p))) << p.c_str();
        EXPECT_TRUE(lib_.open.empty());
    }
}

// The library's report of a failed write is evidence about the disk: every recording running
// then stops as on a full disk, each with its entry, though the free space says there is room.
// A report of another connection's handle, or of one that records no more, changes nothing, and a
// recording begun after the report is not stopped by it.
TEST_F(RecordingsTest, AReportedFailedWriteStopsEveryRecordingRunningThen) {
    RecordingSeen wall, clip;
    Begin(Kind::Window, 100, &wall);
    Begin(Kind::Alarm, 101);
    Begin(Kind::Clip, 200, &clip);
    rec_.WriteFailed(102, SaveFailedEntry{1000, DVR_SAVE_BY_WINDOW, DVR_SAVE_LIVE, DVR_SAVE_ANY_CHANNEL});
    rec_.WriteFailed(101, SaveFailedEntry{1001, DVR_SAVE_BY_WINDOW, DVR_SAVE_LIVE, DVR_SAVE_ANY_CHANNEL});
    rec_.Look();
    EXPECT_TRUE(g_recEntries.empty()) << "another login's, and a kind that does not record";

    rec_.WriteFailed(101, SaveFailedEntry{1001, DVR_SAVE_BY_ALARM, DVR_SAVE_LIVE, DVR_SAVE_ANY_CHANNEL});
    const std::wstring full = Line(lang::kRecordingStoppedDiskFull);
    EXPECT_EQ(Texts(100), std::vector<std::wstring>{full});
    EXPECT_EQ(Texts(101), std::vector<std::wstring>{full});
    EXPECT_EQ(Texts(200), std::vector<std::wstring>{full});
    for (RecordingSeen* v : {&wall, &clip})
        EXPECT_EQ(v->stopped, (std::vector<std::pair<Why, bool>>{{Why::DiskFull, true}}));

    g_recEntries.clear();
    Begin(Kind::Window, 100, &wall);
    rec_.Look();
    EXPECT_TRUE(g_recEntries.empty());
    EXPECT_TRUE(rec_.Records(Kind::Window, 100));
}

// A stop the library refuses leaves the recording running; every look tries again, but the
// refusal is logged once per recording until its state changes: the disk fine again, then full
// again, says it once more; the stop that goes through ends it with the disk-full entry.
TEST_F(RecordingsTest, ARefusedStopIsLoggedOnceUntilItsStateChanges) {
    RecordingSeen wall;
    Begin(Kind::Window, 100, &wall);
    Begin(Kind::Alarm, 101);
    lib_.stopAnswer = FALSE;
    g_recFreeMB = 0;
    for (int look = 0; look < 4; ++look) rec_.Look();
    const std::wstring refused = Line(lang::kFailedStopRecording);
    EXPECT_EQ(Texts(100), std::vector<std::wstring>{refused});
    EXPECT_EQ(Texts(101), std::vector<std::wstring>{refused});
    EXPECT_EQ(lib_.calls.size(), 2u + 8u) << "two starts, then two stops a look";
    EXPECT_TRUE(wall.stopped.empty());
    EXPECT_EQ(Ch(100)->Recording, 1);

    g_recFreeMB = 1e6f;
    rec_.Look();
    g_recFreeMB = 0;
    rec_.Look();
    rec_.Look();
    EXPECT_EQ(Texts(100), (std::vector<std::wstring>{refused, refused}));

    lib_.stopAnswer = TRUE;
    rec_.Look();
    EXPECT_EQ(Texts(100), (std::vector<std::wstring>{refused, refused, Line(lang::kRecordingStoppedDiskFull)}));
    EXPECT_EQ(wall.stopped, (std::vector<std::pair<Why, bool>>{{Why::DiskFull, true}}));
    EXPECT_FALSE(rec_.Records(Kind::Alarm, 101));
}

// A device's connection ends: its recordings of every kind end with it, no call made, their
// fields cleared, their files named with the end time and their views told; another device's
// recording goes on.
TEST_F(RecordingsTest, AnEndedConnectionEndsItsRecordingsWithoutACall) {
    RecordingSeen wall, clip;
    const std::wstring own = Begin(Kind::Window, 100, &wall), alarm = Begin(Kind::Alarm, 101);
    const std::wstring other = Begin(Kind::Clip, 200, &clip);
    lib_.calls.clear();
    rec_.ConnectionEnded(1);
    EXPECT_TRUE(lib_.calls.empty());
    EXPECT_EQ(wall.stopped, (std::vector<std::pair<Why, bool>>{{Why::ConnectionEnded, true}}));
    EXPECT_TRUE(clip.stopped.empty());
    for (const std::wstring& p : {own, alarm}) EXPECT_TRUE(Exists(Ended(p))) << p.c_str();
    EXPECT_EQ(Ch(101)->AlarmRecording, 0);
    EXPECT_EQ(Ch(101)->AlarmRecordPath[0], L'\0');
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(rec_.Records(Kind::Clip, 200));
    EXPECT_TRUE(g_recEntries.empty()) << "the views say it";
}

// The library may let go of a file only after it told of its connection's end: the file keeps
// its start-only name while it is held, and the first look after names it with the time it
// ended.
TEST_F(RecordingsTest, AFileTheLibraryStillHoldsAtItsEndIsNamedOnceItLetsGo) {
    const std::wstring alarm = Begin(Kind::Alarm, 101);
    HANDLE held = ::CreateFileW(alarm.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    rec_.ConnectionEnded(1);
    EXPECT_EQ(Ch(101)->AlarmRecording, 0);
    EXPECT_TRUE(Exists(alarm)) << "held: not named yet";
    EXPECT_EQ(rec_.Unnamed(), 1u);
    clock_.now += 4;
    rec_.Look();
    EXPECT_TRUE(Exists(alarm)) << "still held";
    ::CloseHandle(held);
    clock_.now += 4;
    rec_.Look();
    EXPECT_FALSE(Exists(alarm));
    EXPECT_TRUE(Exists(Ended(alarm))) << "named with its end, 10:00:05";
    EXPECT_EQ(rec_.Unnamed(), 0u);
}
