// Alarm reactions under Wine against the Dremlib stand-in: alarm buffers are
// injected through its control entry and reach SdkMessageCallback on the
// library's thread; the frame is a message-only window, the e-map pop-ups and
// the map view are fakes, the sound thread's sleep and player are seams.
#include "alarm_reactions.h"
#include "recordings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "lang_ids.h"
#include "model_fixture.h"
#include "model_queries.h"
#include "posted_objects.h"
#include "process_figures.h"
#include "vistrel/helper_env.h"
#include "winrig.h"

// The application object of this test program.
CVistrelApp theApp;

namespace {

constexpr UINT kEventRowMessage = WM_APP + 77;

std::string Control(const std::string& cmd, LONG* result = nullptr) {
    std::vector<char> reply(1 << 20);
    LONG r = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (result) *result = r;
    return reply.data();
}

int CountLogged(const std::string& part) {
    std::string text = Control("{\"op\":\"log\"}");
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

class FixedClock : public vistrel::HelperEnvironment {
public:
    FixedClock() {
        std::tm tm{};
        tm.tm_year = 2024 - 1900;
        tm.tm_mon = 4;
        tm.tm_mday = 17;
        tm.tm_hour = 14;
        tm.tm_min = 23;
        tm.tm_sec = 1;
        tm.tm_isdst = -1;
        now_ = std::mktime(&tm);
    }
    int64_t Now() const override { return now_; }

private:
    std::time_t now_;
};

// Virtual time of the sound threads: each sleep adds its milliseconds.
std::atomic<long long> g_soundNow{0};
void VirtualSleep(DWORD ms) {
    g_soundNow += ms;
    Sleep(1);
}
struct Played {
    long long at;
    std::wstring path;
};
std::mutex g_playedMu;
std::vector<Played> g_played;
void RecordPlay(const wchar_t* path) {
    std::lock_guard<std::mutex> lock(g_playedMu);
    g_played.push_back({g_soundNow.load(), path});
}
std::vector<Played> PlayedSoFar() {
    std::lock_guard<std::mutex> lock(g_playedMu);
    return g_played;
}

// Lock-order violations seen while a test runs (the checker is on for them).
std::mutex g_violationMu;
std::vector<std::string> g_violations;
void RecordViolation(const char* message) {
    std::lock_guard<std::mutex> lock(g_violationMu);
    g_violations.push_back(message);
}

class FakeMapVideo : public IAlarmMapVideo {
public:
    int state[16] = {};
    _CHANNEL_INFO__* channel[16] = {};
    std::vector<std::string> calls;
    int GetFreeMapVideoIndex() override {
        for (int i = 0; i < 16; ++i)
            if (state[i] == 0) return i;
        return -1;
    }
    int GetPlayState(int index) override { return state[index]; }
    void SetChannel(int index, _CHANNEL_INFO__* c, _SERVER_INFO__*) override { channel[index] = c; }
    void StartPlay(int index, int mode) override {
        state[index] = mode;
        channel[index]->MapVideoIndex = static_cast<signed char>(index);
        channel[index]->MapVideoHandle = 500 + index;
        calls.push_back("start " + std::to_string(index) + " mode " + std::to_string(mode));
    }
    void StopPlay(int index) override {
        state[index] = 0;
        channel[index]->MapVideoIndex = -1;
        channel[index]->MapVideoHandle = -1;
        channel[index] = nullptr;
        calls.push_back("stop " + std::to_string(index));
    }
};

class FakeMapView : public IAlarmMapView {
public:
    struct Pin {
        int kind;
        _CHANNEL_INFO__* channel;
        int mapId = 0;
    };
    std::vector<Pin> pins;
    struct Look {
        int pin, look;
    };
    std::mutex mu;
    std::vector<Look> looks;
    std::vector<std::pair<int, int>> mapAlarms;
    int cleared = 0;
    int GetPinCount() override { return int(pins.size()); }
    int GetPinKind(int i) override { return pins[i].kind; }
    int GetPinChannelId(int i) override { return pins[i].channel ? pins[i].channel->ChannelID : 0; }
    int GetPinMapId(int i) override { return pins[i].mapId; }
    void SetPinAlarmLook(int i, int look) override {
        std::lock_guard<std::mutex> lock(mu);
        looks.push_back({i, look});
    }
    void ClearHandledPins() override {
        std::lock_guard<std::mutex> lock(mu);
        ++cleared;
    }
    void SetChannelAlarm(int mapId, int look) override {
        std::lock_guard<std::mutex> lock(mu);
        mapAlarms.push_back({mapId, look});
    }
    void ResetAlarmLooks() override {}
    std::vector<Look> Looks() {
        std::lock_guard<std::mutex> lock(mu);
        return looks;
    }
};

// The main frame's part: a message sink whose messages run the frame's handlers.
class Frame {
public:
    Frame() {
        sink_.onMessage = [this](const rig::MessageSink::Message& m) { Handle(m.msg, m.wParam, m.lParam); };
    }
    void Handle(UINT m, WPARAM wp, LPARAM lp) {
        switch (m) {
        case WM_DEVICE_EVENT:
            if (wp == DVR_EVENT_LOGIN_OK) loginId = reinterpret_cast<DvrLoginBlock*>(lp)->loginId;
            break;
        case WM_SDK_ALARM:
            ++alarmMessages;
            OnSdkAlarmMessage(wp, lp);
            break;
        case kEventRowMessage: {
            auto row = vistrel::Posted().Take<EventLogRow>(kEventRowMessage, lp);
            if (!row) break;
            rows.push_back(*row);
            break;
        }
        }
    }

private:
    rig::MessageSink sink_;

public:
    HWND hwnd = sink_.hwnd();
    AlarmHost* host = nullptr;
    LONG loginId = 0;
    int alarmMessages = 0;
    std::vector<EventLogRow> rows;
};

std::wstring W(const CString& s) { return s.GetString(); }

std::atomic<float> g_alarmFreeMB{1e6f};

// The alarm's save call with the channel's player taken meanwhile, as a wall window's
// close takes it under the channel lock while the alarm's save is under way.
std::atomic<_CHANNEL_INFO__*> g_takenDuringSave{nullptr};
LONG WINAPI SaveWhileThePlayerIsTaken(LONG instance, LONG player, const char* path, LONG a, LONG b, LONG c) {
    const LONG r = DVR_SaveRealData(instance, player, path, a, b, c);
    if (_CHANNEL_INFO__* ch = g_takenDuringSave.exchange(nullptr)) {
        CSingleLock hold(&g_csChannel, TRUE);
        ch->LiveHandle = -1;
    }
    return r;
}

LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    return (LONGLONG(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

void DeleteTree(const CString& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(dir + L"\\*", &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            CString name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            CString full = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(full);
            else
                DeleteFileW(full);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir);
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE f =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) bytes.append(buf, n);
    CloseHandle(f);
    return bytes;
}

using rig::ProcessFigures;

// This test program's threads and memory.
ProcessFigures OwnFigures() { return ProcessFigures::Of(GetCurrentProcessId()); }

// The device's name: every character a file name cannot hold, and a trailing dot.
const wchar_t kDeviceName[] = L"Gate:1/ A.";
const wchar_t kSafeName[] = L"Gate_1_ A";

class AlarmReactions : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        vistrel::SetHelperEnvironment(&clock_);
        saved_[0] = theApp.m_strVideoPath;
        saved_[1] = theApp.m_strCapturePath;
        saved_[2] = theApp.m_strSavePath;
        theApp.m_strVideoPath = dir_ + L"video";
        theApp.m_strCapturePath = dir_ + L"pic";
        theApp.m_strSavePath = dir_ + L"save";
        theApp.m_bExiting = 0;
        {
            std::lock_guard<std::mutex> lock(g_violationMu);
            g_violations.clear();
        }
        vistrel::lockorder::SetViolationHandler(RecordViolation);
        vistrel::lockorder::SetChecking(true);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        theApp.LoadLanguageFile(CString(rig::ProgramDir().c_str()) + L"Language\\English.xml");
        ASSERT_EQ(W(GetLangString(lang::kMotionDetectionSetupTreeBranch)), L"Motion Detection");

        frame_.host = &host_;
        host_.m_hFrame = frame_.hwnd;
        host_.m_pMapVideo = &popups_;
        host_.m_pMapView = &map_;
        SetAlarmHost(&host_);
        SetEventListWindow(frame_.hwnd, kEventRowMessage);
        SetAlarmSleeper(VirtualSleep);
        SetAlarmSoundPlayer(RecordPlay);
        g_alarmFreeMB = 1e6f;
        ChannelRecordings().calls.freeSpaceMB = [] { return g_alarmFreeMB.load(); };
        g_soundNow = 0;
        {
            std::lock_guard<std::mutex> lock(g_playedMu);
            g_played.clear();
        }

        Control("{\"op\":\"clear_log\"}");  // the log outlives DVR_Cleanup: count this test's lines
        ASSERT_TRUE(DVR_Init("", "", "", ""));
        LONG r = 0;
        std::string reply =
            Control(R"({"op":"world","world":{"devices":[{"name":"Gate","type":2,"address":"192.0.2.60","port":8000,)"
                    R"("users":[{"name":"admin","password":"pw"}],"channels":4}]}})",
                    &r);
        ASSERT_GE(r, 0) << reply;
        DVR_SetDVRMessageCallBack(2, SdkMessageCallback, &host_);
        inst_ = DVR_GetInstance(2);
        std::memset(&block_, 0, sizeof block_);
        std::strcpy(block_.address, "192.0.2.60");
        block_.port = 8000;
        std::strcpy(block_.userName, "admin");
        std::strcpy(block_.password, "pw");
        block_.notifyWnd = frame_.hwnd;
        block_.flag = 1;
        block_.deviceInfo = &info_;
        ASSERT_EQ(DVR_Login(inst_, &block_), 1);
        ASSERT_TRUE(rig::PumpUntil([&] { return frame_.loginId != 0; }));
        ASSERT_EQ(DVR_SetupAlarmChan(inst_, frame_.loginId), 1);

        server_ = AddDevice(1, 4, 4);
        g_csAlarm.Lock();
        ClearDeviceAlarms(1, {});  // as at a login: nothing told to an earlier test's device 1 stays
        g_csAlarm.Unlock();
        wcscpy_s(server_->ServerName, kDeviceName);
        server_->DevPort = 8000;
        server_->Instance = inst_;
        SetDeviceLoginId(server_, frame_.loginId);
        for (int i = 0; i < 4; ++i) {
            _CHANNEL_INFO__* c = AddChannel(100 + i, 1, i);
            c->LiveHandle = -1;
            c->WallIndex = c->MapVideoIndex = -1;
            c->MapVideoHandle = -1;
            ch_[i] = c;
        }
    }

    void TearDown() override {
        for (auto* c : ch_)
            if (c) c->SoundOn[0] = c->SoundOn[1] = c->SoundOn[2] = 0;
        rig::PumpUntil([] { return SoundingAlarms() == 0; }, 5000);
        EXPECT_EQ(SoundingAlarms(), 0);
        StopAlarmFlicker(&host_);
        DVR_SetDVRMessageCallBack(2, nullptr, nullptr);
        DVR_Logout(inst_, &block_);
        // What a test left recording ends with the connection, as the logout's answer ends it.
        ChannelRecordings().ConnectionEnded(server_->DevID);
        DVR_Cleanup();
        rig::Pump();
        vistrel::lockorder::SetChecking(false);
        vistrel::lockorder::SetViolationHandler(nullptr);
        {
            std::lock_guard<std::mutex> lock(g_violationMu);
            EXPECT_TRUE(g_violations.empty()) << g_violations.front();
        }
        SetAlarmHost(nullptr);
        SetAlarmSleeper(nullptr);
        SetAlarmSoundPlayer(nullptr);
        ChannelRecordings().calls.freeSpaceMB = SaveFolderFreeSpaceMB;
        SetEventListWindow(nullptr, 0);
        theApp.m_bExiting = 0;
        theApp.m_arrLangStrings.Clear();
        vistrel::SetHelperEnvironment(nullptr);
        theApp.m_strVideoPath = saved_[0];
        theApp.m_strCapturePath = saved_[1];
        theApp.m_strSavePath = saved_[2];
        for (const wchar_t* d : {L"video", L"pic", L"save"}) DeleteTree(dir_ + d);
        CoUninitialize();
        ModelTest::TearDown();
    }

    // Injects entries {kind, channel, state} and waits until the callback
    // returned and what it posted was handled.
    void Inject(const std::vector<std::array<int, 3>>& entries, int command = 0) {
        std::string list;
        for (const auto& e : entries) {
            if (!list.empty()) list += ",";
            list += "{\"kind\":" + std::to_string(e[0]) + ",\"channel\":" + std::to_string(e[1]) +
                    ",\"state\":" + std::to_string(e[2]) + "}";
        }
        Settle("{\"op\":\"alarm\",\"login_id\":" + std::to_string(frame_.loginId) +
               ",\"command\":" + std::to_string(command) + ",\"entries\":[" + list + "]}");
    }
    void InjectRaw(const std::string& hex) {
        Settle("{\"op\":\"alarm_raw\",\"login_id\":" + std::to_string(frame_.loginId) + ",\"hex\":\"" + hex + "\"}");
    }
    void Settle(const std::string& cmd) {
        LONG r = 0;
        std::string reply = Control(cmd, &r);
        ASSERT_GE(r, 0) << reply;
        Control("{\"op\":\"flush\"}");
        rig::Pump();
    }
    // A live handle for the channel from the stand-in.
    LONG Live(int i, const std::string& options = "") {
        std::string reply = Control("{\"op\":\"live\",\"login_id\":" + std::to_string(frame_.loginId) +
                                    ",\"channel\":" + std::to_string(i) + options + "}");
        size_t p = reply.find("\"player\":");
        LONG player = p == std::string::npos ? -1 : std::stol(reply.substr(p + 9));
        ch_[i]->LiveHandle = player;
        return player;
    }
    std::wstring AlarmFolder(const CString& base) const {
        return std::wstring(base.str()) + L"\\Alarm\\" + kSafeName + L"_08000\\";
    }
    static void EnableM(_CHANNEL_INFO__* c, int flicker, int voice, int voiceIndex, int video, int capture,
                        int record) {
        c->AlarmEnableM = 1;
        c->AlarmFlickerM = flicker;
        c->AlarmVoiceM = voice;
        c->VoiceFileIndexM = voiceIndex;
        c->AlarmVideoM = video;
        c->AlarmCaptureM = capture;
        c->AlarmRecordM = record;
    }

    FixedClock clock_;
    CString saved_[3];
    Frame frame_;
    AlarmHost host_;
    FakeMapVideo popups_;
    FakeMapView map_;
    LONG inst_ = 0;
    DvrLoginBlock block_{};
    NewDeviceInfo info_{};
    _SERVER_INFO__* server_ = nullptr;
    _CHANNEL_INFO__* ch_[4] = {};
};

}  // namespace

TEST_F(AlarmReactions, BufferEntriesTheirOffsetsAndUnknownKinds) {
    ch_[1]->AlarmState[ALARM_STATE_M] = 5;
    // 45 bytes: kind 1 with channel 2 at offset 4 and a decoy 3 at offset 8;
    // kind 0 (state 0) with channel 1 at offset 8 and a decoy 0 at offset 4;
    // then 5 bytes that make no entry.
    InjectRaw(
        "01000000 02000000 03000000 00000000 07000000"
        "00000000 00000000 01000000 00000000 00000000"
        "ffffffffff");
    EXPECT_EQ(ch_[2]->AlarmState[ALARM_STATE_S], 7);
    EXPECT_EQ(ch_[3]->AlarmState[ALARM_STATE_S], 0) << "the decoy's channel";
    EXPECT_EQ(ch_[1]->AlarmState[ALARM_STATE_M], 0);
    ASSERT_EQ(frame_.rows.size(), 2u);
    const CString on = GetLangString(lang::kOn), off = GetLangString(lang::kOff);
    EXPECT_EQ(W(frame_.rows[0].text), W(GetLangString(lang::kSensorAlarmSetupTreeBranch) + L" " + on));
    EXPECT_EQ(W(frame_.rows[1].text), W(GetLangString(lang::kMotionDetectionSetupTreeBranch) + L" " + off));
    for (const auto& row : frame_.rows) {
        EXPECT_EQ(row.kind, LOG_ALARM);
        EXPECT_EQ(W(row.device), kDeviceName);
    }
    EXPECT_NE(W(frame_.rows[0].channel), W(frame_.rows[1].channel));

    // Kind 2 is L; kind 7 is told by its number, without a channel; a channel the
    // device does not have is dropped; another command is not served.
    Inject({{2, 3, 1}, {7, 0, 1}, {0, 9, 1}});
    EXPECT_EQ(ch_[3]->AlarmState[ALARM_STATE_L], 1);
    ASSERT_EQ(frame_.rows.size(), 4u);
    EXPECT_EQ(W(frame_.rows[2].text), W(GetLangString(lang::kVideoLossSetupTreeBranch) + L" " + on));
    EXPECT_EQ(W(frame_.rows[3].text), W(GetLangString(lang::kUnknownAlarmKind) + L" 7"));
    EXPECT_TRUE(frame_.rows[3].channel.IsEmpty());
    Inject({{0, 1, 1}}, 1);
    EXPECT_EQ(frame_.rows.size(), 4u);
    EXPECT_EQ(ch_[1]->AlarmState[ALARM_STATE_M], 0);
    EXPECT_EQ(CountLogged("message callback returned 0"), 1);

    // The same events are lines of the day's alarm log (code page 936).
    const std::string log = ReadBytes(std::wstring((theApp.m_strSavePath + L"\\AlarmLog\\2024-05-17.log").str()));
    int lines = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 1)) ++lines;
    EXPECT_EQ(lines, 4);
    EXPECT_NE(log.find("Sensor Alarm On"), std::string::npos);
    EXPECT_NE(log.find("Gate:1/ A."), std::string::npos);
}

TEST_F(AlarmReactions, EventsOfRecordsGoneMeanwhileAreDropped) {
    QueueAlarmEvent(&host_, {99, -1, L"x"});
    QueueAlarmEvent(&host_, {1, 555, L"x"});
    QueueAlarmEvent(&host_, {1, ch_[0]->ChannelID, L"kept"});
    rig::Pump();
    ASSERT_EQ(frame_.rows.size(), 1u);
    EXPECT_EQ(W(frame_.rows[0].text), L"kept");
    // Pop-up work for a channel that is gone does nothing.
    OnAlarmMapVideoMessage(&host_, 555, ALARM_MAP_VIDEO_START);
    EXPECT_TRUE(popups_.calls.empty());
}

// Any program can post WM_SDK_ALARM to the frame: it carries nothing, and only takes what
// the reactions queued (once).
TEST_F(AlarmReactions, AnAlarmMessageFromElsewhereOnlyTakesWhatWasQueued) {
    SdkAlarmEvent outside{1, ch_[0]->ChannelID, L"forged"};
    PostMessageW(frame_.hwnd, WM_SDK_ALARM, WPARAM(&outside), 0);
    rig::Pump();
    EXPECT_TRUE(frame_.rows.empty());
    QueueAlarmEvent(&host_, {1, ch_[0]->ChannelID, L"ours"});
    PostMessageW(frame_.hwnd, WM_SDK_ALARM, 0, 0);
    PostMessageW(frame_.hwnd, WM_SDK_ALARM, 0, 0);
    rig::Pump();
    ASSERT_EQ(frame_.rows.size(), 1u);
    EXPECT_EQ(W(frame_.rows[0].text), L"ours");
    EXPECT_EQ(W(outside.text), L"forged") << "the posted address was not read";
}

// A burst of alarms comes through one message on its way at a time, not one each (a window
// thread's queue holds 10,000 posted messages by default, and a post past that fails): every
// alarm reaches the list and the day's log, in the order the device sent them.
TEST_F(AlarmReactions, ABurstReachesTheListAndTheLogInOrderThroughOneMessage) {
    std::vector<std::array<int, 3>> burst;
    for (int i = 0; i < 1200; ++i) burst.push_back({i / 2 % 3, i / 6 % 4, 1 - i % 2});
    std::string list;
    for (const auto& e : burst)
        list += std::string(list.empty() ? "" : ",") + "{\"kind\":" + std::to_string(e[0]) +
                ",\"channel\":" + std::to_string(e[1]) + ",\"state\":" + std::to_string(e[2]) + "}";
    LONG r = 0;
    const std::string reply = Control(
        "{\"op\":\"alarm\",\"login_id\":" + std::to_string(frame_.loginId) + ",\"entries\":[" + list + "]}", &r);
    ASSERT_GE(r, 0) << reply;
    Control("{\"op\":\"flush\"}");  // every entry through the callback; nothing handled here yet
    ASSERT_GE(QueuedAlarmWork(), burst.size()) << "an event each, and the M alarms' pop-up work";
    int waiting = 0;
    MSG m;
    while (PeekMessageW(&m, frame_.hwnd, WM_SDK_ALARM, WM_SDK_ALARM, PM_REMOVE)) ++waiting;
    EXPECT_EQ(waiting, 1);
    PostMessageW(frame_.hwnd, WM_SDK_ALARM, 0, 0);  // in place of the one taken off
    ASSERT_TRUE(rig::PumpUntil([&] { return frame_.rows.size() == burst.size(); }, 60000)) << frame_.rows.size();
    EXPECT_EQ(QueuedAlarmWork(), 0u);

    // "channel kind on|off" in the order sent.
    const int kinds[] = {lang::kMotionDetectionSetupTreeBranch, lang::kSensorAlarmSetupTreeBranch,
                         lang::kVideoLossSetupTreeBranch};
    std::vector<std::wstring> want, listed;
    for (const auto& e : burst)
        want.push_back(std::to_wstring(e[1] + 1) + L" " +
                       W(GetLangString(kinds[e[0]]) + L" " + GetLangString(e[2] ? lang::kOn : lang::kOff)));
    for (const EventLogRow& row : frame_.rows) listed.push_back(W(row.channel) + L" " + W(row.text));
    EXPECT_EQ(listed, want);
    // Each line ends with the text.
    const std::string log = ReadBytes(std::wstring((theApp.m_strSavePath + L"\\AlarmLog\\2024-05-17.log").str()));
    std::vector<std::wstring> logged, texts;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        logged.push_back(std::wstring(line.begin() + long(line.rfind("    ") + 4), line.end()));
    }
    for (const EventLogRow& row : frame_.rows) texts.push_back(W(row.text));
    EXPECT_EQ(logged, texts);
}

// A channel record taken out of the model as RemoveChannelsOfServer takes it; its bytes
// are kept so that a later write into it shows. The caller frees it.
struct RemovedChannel {
    explicit RemovedChannel(_CHANNEL_INFO__* c) : record(c), bytes(sizeof *c) {
        g_csChannel.Lock();
        g_ChannelList.RemoveAt(g_ChannelList.Find(c));
        std::memcpy(bytes.data(), c, sizeof *c);
        g_csChannel.Unlock();
    }
    bool Unchanged() const { return std::memcmp(bytes.data(), record, sizeof *record) == 0; }
    _CHANNEL_INFO__* record;
    std::vector<char> bytes;
};

// The device tree frees a device's channel records on this thread whenever it
// rebuilds its rows. Here the library's thread is in the middle of an alarm of
// such a channel when the record leaves the model: held where a start waits for
// a logout (g_csAlarmLogout), or where an end waits for the flicker cycle
// (g_csAlarm). It writes nothing into the record afterwards.
TEST_F(AlarmReactions, AChannelRemovedWhileItsAlarmIsUnderWayIsNotWritten) {
    struct Case {
        const char* what;
        int channel, state;
        CModelLock* gate;
    } cases[] = {{"start", 1, 1, &g_csAlarmLogout}, {"end", 2, 0, &g_csAlarm}};
    for (const Case& c : cases) {
        EnableM(ch_[c.channel], 1, 1, 0, 0, 0, 0);
        if (c.state == 0) {
            Inject({{0, c.channel, 1}});
            ASSERT_EQ(ch_[c.channel]->FlickerOn[ALARM_M], 1) << c.what;
        }
        ch_[c.channel]->AlarmState[ALARM_STATE_M] = 7;
        c.gate->Lock();
        LONG r = 0;
        const std::string reply = Control("{\"op\":\"alarm\",\"login_id\":" + std::to_string(frame_.loginId) +
                                              ",\"entries\":[{\"kind\":0,\"channel\":" + std::to_string(c.channel) +
                                              ",\"state\":" + std::to_string(c.state) + "}]}",
                                          &r);
        // The entry was taken: its state is stored, and an end asks for the flicker lock.
        const bool underWay = r >= 0 && rig::PumpUntil(
                                            [&] {
                                                g_csChannel.Lock();
                                                const bool stored =
                                                    ch_[c.channel]->AlarmState[ALARM_STATE_M] == c.state;
                                                g_csChannel.Unlock();
                                                return stored && (c.state || host_.m_bAlarmLockWanted);
                                            },
                                            10000);
        RemovedChannel gone(ch_[c.channel]);
        ch_[c.channel] = nullptr;
        c.gate->Unlock();
        ASSERT_TRUE(underWay) << c.what << " " << reply;
        Control("{\"op\":\"flush\"}");
        rig::Pump();
        EXPECT_TRUE(gone.Unchanged()) << c.what << ": flicker " << gone.record->FlickerOn[ALARM_M] << ", sound "
                                      << gone.record->SoundOn[ALARM_M];
        rig::PumpUntil([] { return SoundingAlarms() == 0; }, 5000);
        FreeChannelInfo(gone.record);
    }
}

TEST_F(AlarmReactions, RecordingAndPicture) {
    EnableM(ch_[1], 0, 0, 0, 0, 1, 1);
    Live(1);
    Inject({{0, 1, 1}});
    const std::wstring avi = AlarmFolder(theApp.m_strVideoPath) + L"CH02_20240517_142301.avi";
    const std::wstring bmp = AlarmFolder(theApp.m_strCapturePath) + L"CH2_20240517_142301.bmp";
    EXPECT_EQ(ch_[1]->AlarmRecording, 1);
    EXPECT_EQ(std::wstring(ch_[1]->AlarmRecordPath), avi);
    const LONGLONG first = FileSize(avi);
    EXPECT_GE(first, 30 * 1024);
    EXPECT_GE(FileSize(bmp), 30 * 1024);

    // A second active entry starts no second recording (a picture again).
    Inject({{0, 1, 1}});
    EXPECT_EQ(CountLogged("DVR_SaveRealData("), 1);
    EXPECT_EQ(CountLogged("DVR_CapturePicture("), 2);
    EXPECT_TRUE(rig::PumpUntil([&] { return FileSize(avi) > first; }, 3000)) << "the recording grows";

    Inject({{0, 1, 0}});
    EXPECT_EQ(ch_[1]->AlarmRecording, 0);
    EXPECT_EQ(ch_[1]->AlarmRecordPath[0], 0);
    EXPECT_EQ(FileSize(avi), -1);
    EXPECT_GE(FileSize(AlarmFolder(theApp.m_strVideoPath) + L"CH02_20240517_142301-142301.avi"), 30 * 1024);
}

TEST_F(AlarmReactions, RecordingEdgeCases) {
    const std::wstring folder = AlarmFolder(theApp.m_strVideoPath);
    // A short file keeps its first name.
    EnableM(ch_[0], 0, 0, 0, 0, 0, 1);
    Live(0, ",\"record_bytes\":1000,\"grow_bytes\":0");
    Inject({{0, 0, 1}});
    ASSERT_EQ(ch_[0]->AlarmRecording, 1);
    Inject({{0, 0, 0}});
    EXPECT_EQ(ch_[0]->AlarmRecording, 0);
    EXPECT_GE(FileSize(folder + L"CH01_20240517_142301.avi"), 0);

    // A stop the library refuses keeps flag and path: no new recording starts.
    EnableM(ch_[1], 0, 0, 0, 0, 0, 1);
    Live(1, ",\"fail_stop\":true");
    Inject({{0, 1, 1}});
    Inject({{0, 1, 0}});
    EXPECT_EQ(ch_[1]->AlarmRecording, 1);
    EXPECT_EQ(std::wstring(ch_[1]->AlarmRecordPath), folder + L"CH02_20240517_142301.avi");
    Inject({{0, 1, 1}});
    EXPECT_EQ(CountLogged("DVR_SaveRealData("), 2);

    // A start the library refuses leaves no state; the next entry tries again.
    EnableM(ch_[2], 0, 0, 0, 0, 0, 1);
    Live(2, ",\"fail_save\":true");
    const size_t rows = frame_.rows.size();
    Inject({{0, 2, 1}});
    EXPECT_EQ(ch_[2]->AlarmRecording, 0);
    EXPECT_EQ(ch_[2]->AlarmRecordPath[0], 0);
    // ... and is told in the event list.
    bool told = false;
    for (size_t r = rows; r < frame_.rows.size(); ++r)
        told |= W(frame_.rows[r].text) == W(GetLangString(lang::kFailedStartRecording));
    EXPECT_TRUE(told);
    Inject({{0, 2, 1}});
    EXPECT_EQ(CountLogged("DVR_SaveRealData("), 4);

    // A path that would not fit the channel's field is not made at all, and that is told too.
    const CString video = theApp.m_strVideoPath;
    theApp.m_strVideoPath = video + L"\\" + CString(std::wstring(90, L'v').c_str());
    EnableM(ch_[3], 0, 0, 0, 0, 0, 1);
    Live(3);
    const size_t rowsBefore = frame_.rows.size();
    Inject({{0, 3, 1}});
    EXPECT_EQ(ch_[3]->AlarmRecording, 0);
    EXPECT_EQ(CountLogged("DVR_SaveRealData("), 4);
    told = false;
    for (size_t r = rowsBefore; r < frame_.rows.size(); ++r)
        told |= W(frame_.rows[r].text) == W(GetLangString(lang::kFailedStartRecording));
    EXPECT_TRUE(told) << "a path too long for the channel";
    theApp.m_strVideoPath = video;
}

// A recording started on a player taken from the channel meanwhile (a wall window's close)
// is kept by nobody: it ends at once as the alarm's, under its end-time name, with no flag.
TEST_F(AlarmReactions, ATakenPlayersRecordingEnds) {
    EnableM(ch_[1], 0, 0, 0, 0, 0, 1);
    const LONG player = Live(1);
    g_takenDuringSave = ch_[1];
    ChannelRecordings().calls.save = SaveWhileThePlayerIsTaken;
    Inject({{0, 1, 1}});
    ChannelRecordings().calls.save = DVR_SaveRealData;
    EXPECT_EQ(ch_[1]->AlarmRecording, 0);
    EXPECT_EQ(ch_[1]->AlarmRecordPath[0], 0);
    EXPECT_EQ(CountLogged("DVR_SaveRealData("), 1);
    EXPECT_EQ(CountLogged("DVR_StopSaveRealData(" + std::to_string(inst_) + ", " + std::to_string(player) +
                          ", 1, 0, -1) = 1"),
              1);
    const std::wstring folder = AlarmFolder(theApp.m_strVideoPath);
    EXPECT_EQ(FileSize(folder + L"CH02_20240517_142301.avi"), -1);
    EXPECT_GE(FileSize(folder + L"CH02_20240517_142301-142301.avi"), 0);
}

// Below the free-disk reserve an alarm neither records nor takes a picture, and says so
// in the event list; at the reserve it does both.
TEST_F(AlarmReactions, AlarmsKeepTheDiskReserve) {
    struct Case {
        float freeMB;
        bool made;
    };
    const Case cases[] = {{255, false}, {256, true}};
    theApp.m_nReserveSize = 256;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeMB);
        g_alarmFreeMB = c.freeMB;
        EnableM(ch_[i], 0, 0, 0, 0, 1, 1);
        Live(i);
        Control("{\"op\":\"clear_log\"}");
        const size_t rows = frame_.rows.size();
        Inject({{0, i, 1}});
        EXPECT_EQ(CountLogged("DVR_SaveRealData("), c.made ? 1 : 0);
        EXPECT_EQ(CountLogged("DVR_CapturePicture("), c.made ? 1 : 0);
        EXPECT_EQ(ch_[i]->AlarmRecording, c.made ? 1 : 0);
        bool told = false;
        for (size_t r = rows; r < frame_.rows.size(); ++r)
            told |= W(frame_.rows[r].text) == W(GetLangString(lang::kNotEnoughFreeDiskDownloadClipRefused));
        EXPECT_EQ(told, !c.made);
        Inject({{0, i, 0}});
        EXPECT_EQ(ch_[i]->AlarmRecording, 0);
        ++i;
    }
}

TEST_F(AlarmReactions, ChannelNotLiveOrDeviceLoggedOut) {
    // Not playing live: no recording and no picture, but sound, flicker and pop-up.
    EnableM(ch_[0], 1, 1, 0, 1, 1, 1);
    Inject({{0, 0, 1}});
    EXPECT_EQ(CountLogged("DVR_SaveRealData("), 0);
    EXPECT_EQ(CountLogged("DVR_CapturePicture("), 0);
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_M], 1);
    EXPECT_EQ(ch_[0]->FlickerOn[ALARM_M], 1);
    EXPECT_EQ(popups_.calls, std::vector<std::string>({"start 0 mode 3"}));
    Inject({{0, 0, 0}});
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_M], 0);
    EXPECT_EQ(ch_[0]->FlickerOn[ALARM_M], 0);

    // A device that is not logged in: logged, no reaction, and no state left for the next login.
    server_->LoggedIn = 0;
    const size_t rows = frame_.rows.size();
    Inject({{0, 0, 1}});
    EXPECT_EQ(frame_.rows.size(), rows + 1);
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_M], 0);
    EXPECT_EQ(ch_[0]->AlarmState[ALARM_STATE_M], 0);
    EXPECT_EQ(popups_.calls.size(), 2u);
}

TEST_F(AlarmReactions, PopUpOpenedByTheAlarmClosesWithIt) {
    EnableM(ch_[0], 0, 0, 0, 1, 0, 0);
    EnableM(ch_[1], 0, 0, 0, 1, 0, 0);
    Inject({{0, 0, 1}});
    ASSERT_EQ(popups_.state[0], kMapVideoAlarmMode);
    EXPECT_EQ(popups_.channel[0], ch_[0]);
    Inject({{0, 0, 1}});  // already shown: not a second one
    EXPECT_EQ(popups_.state[1], 0);
    Inject({{0, 0, 0}});
    EXPECT_EQ(popups_.state[0], 0);
    EXPECT_EQ(ch_[0]->MapVideoIndex, -1);

    // Opened from the map (mode 1): the alarm neither opens another nor closes it.
    popups_.SetChannel(4, ch_[1], server_);
    popups_.StartPlay(4, 1);
    Inject({{0, 1, 1}});
    Inject({{0, 1, 0}});
    EXPECT_EQ(popups_.state[4], 1);
    EXPECT_EQ(popups_.GetFreeMapVideoIndex(), 0);

    // All sixteen busy: the video reaction is skipped.
    for (int i = 0; i < 16; ++i)
        if (!popups_.state[i]) popups_.state[i] = 2;
    const size_t calls = popups_.calls.size();
    Inject({{0, 0, 1}});
    EXPECT_EQ(popups_.calls.size(), calls);
    EXPECT_EQ(ch_[0]->MapVideoIndex, -1);
}

TEST_F(AlarmReactions, SoundsPlayEveryThreeSecondsByTurns) {
    EnableM(ch_[0], 0, 1, 0, 0, 0, 0);
    ch_[1]->AlarmEnableL = ch_[1]->AlarmVoiceL = 1;
    ch_[1]->VoiceFileIndexL = 1;
    Inject({{0, 0, 1}, {2, 1, 1}});
    ASSERT_TRUE(rig::PumpUntil([] { return PlayedSoFar().size() >= 4; }, 10000));
    std::vector<Played> played = PlayedSoFar();
    const std::wstring voice = std::wstring(theApp.m_strAlarmVoiceDir.str());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(played[i].at, 3000LL * (i + 1))
            << i << " " << std::string(played[i].path.end() - 5, played[i].path.end());
        // One cycle each, by turns.
        if (i > 0) {
            EXPECT_NE(played[i].path, played[i - 1].path) << i;
        }
        EXPECT_TRUE(played[i].path == voice + L"AlarmVoice_1.WAV" || played[i].path == voice + L"AlarmVoice_2.WAV");
    }
    // The M alarm ends: its thread ends at its next check; L sounds alone, each cycle.
    Inject({{0, 0, 0}});
    ASSERT_TRUE(rig::PumpUntil([] { return SoundingAlarms() == 1; }, 5000));
    const size_t before = PlayedSoFar().size();
    ASSERT_TRUE(rig::PumpUntil([&] { return PlayedSoFar().size() >= before + 2; }, 10000));
    played = PlayedSoFar();
    EXPECT_EQ(played[before + 1].at - played[before].at, 3000);
    EXPECT_EQ(played[before + 1].path, voice + L"AlarmVoice_2.WAV");

    // Voice switched off in the settings ends the sound too.
    ch_[1]->AlarmVoiceL = 0;
    EXPECT_TRUE(rig::PumpUntil([] { return SoundingAlarms() == 0; }, 5000));
    EXPECT_EQ(ch_[1]->SoundOn[ALARM_L], 0);
}

TEST_F(AlarmReactions, SoundIndexOutsideTheTwoFilesPlaysNothing) {
    ch_[2]->AlarmEnableS = ch_[2]->AlarmVoiceS = 1;
    ch_[2]->VoiceFileIndexS = 5;
    Inject({{1, 2, 1}});
    ASSERT_TRUE(rig::PumpUntil([] { return g_soundNow.load() > 7000; }, 10000));
    EXPECT_TRUE(PlayedSoFar().empty());
    EXPECT_EQ(SoundingAlarms(), 1);
    ch_[2]->VoiceFileIndexS = -1;
    ASSERT_TRUE(rig::PumpUntil([] { return g_soundNow.load() > 14000; }, 10000));
    EXPECT_TRUE(PlayedSoFar().empty());
}

TEST_F(AlarmReactions, PinsOfAnAlarmedChannelFlickerAndEndNormal) {
    EnableM(ch_[0], 1, 0, 0, 0, 0, 0);
    ch_[1]->FlickerOn[ALARM_L] = 1;  // flag without its settings: cleared by the thread
    map_.pins = {{0, ch_[0], 7}, {1, ch_[0], 3}, {0, ch_[1], 7}, {0, nullptr, 7}, {0, ch_[0], 7}};
    Inject({{0, 0, 1}});  // before the thread: its first cycle starts with the alarm look
    ASSERT_TRUE(StartAlarmFlicker(&host_));
    ASSERT_TRUE(rig::PumpUntil([&] { return map_.Looks().size() >= 8; }, 5000));
    EXPECT_EQ(ch_[1]->FlickerOn[ALARM_L], 0);
    int last[5] = {-1, -1, -1, -1, -1};
    int changes = 0;
    for (const auto& l : map_.Looks()) {
        ASSERT_TRUE(l.pin == 0 || l.pin == 4) << "only the hot points of the alarmed channel: " << l.pin;
        if (last[l.pin] != -1 && last[l.pin] != l.look) ++changes;
        last[l.pin] = l.look;
    }
    EXPECT_GE(changes, 4) << "alarm look and normal look in turn";
    {
        std::lock_guard<std::mutex> lock(map_.mu);
        ASSERT_FALSE(map_.mapAlarms.empty());
        EXPECT_EQ(map_.mapAlarms[0], std::make_pair(7, 1));  // the marking starts at the hot point's map
        EXPECT_GT(map_.cleared, 0);
    }

    // The stop waits for the cycle: the pins are left in the normal look.
    Inject({{0, 0, 0}});
    EXPECT_EQ(ch_[0]->FlickerOn[ALARM_M], 0);
    const size_t n = map_.Looks().size();
    EXPECT_EQ(map_.Looks().back().look, 0);
    Sleep(50);  // nothing more happens: many cycles of the thread at the test's sleeper
    EXPECT_EQ(map_.Looks().size(), n);
    StopAlarmFlicker(&host_);
    EXPECT_EQ(host_.m_hFlickerThread, nullptr);
}

TEST_F(AlarmReactions, AlarmStormDuringShutdownEndsInTime) {
    for (int i = 0; i < 4; ++i) {
        EnableM(ch_[i], 1, 1, i % 2, 1, 1, 1);
        ch_[i]->AlarmEnableL = ch_[i]->AlarmFlickerL = ch_[i]->AlarmVoiceL = 1;
        Live(i);
    }
    map_.pins = {{0, ch_[0]}, {0, ch_[1]}, {0, ch_[2]}, {0, ch_[3]}};
    ASSERT_TRUE(StartAlarmFlicker(&host_));
    std::atomic<bool> stop{false};
    std::thread storm([&] {
        for (int n = 0; !stop && n < 2000; ++n) {
            std::string cmd = "{\"op\":\"alarm\",\"login_id\":" + std::to_string(frame_.loginId) + ",\"entries\":[";
            for (int i = 0; i < 4; ++i)
                cmd += std::string(i ? "," : "") + "{\"kind\":" + std::to_string(i % 2 ? 2 : 0) +
                       ",\"channel\":" + std::to_string(i) + ",\"state\":" + std::to_string((n + i) % 2) + "}";
            Control(cmd + "]}");
            Sleep(1);
        }
    });
    // The frame keeps serving messages for a while, then runs the exit
    // sequence without pumping, as its close handler does.
    rig::PumpUntil([] { return false; }, 400);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([done] {
        if (WaitForSingleObject(done, 20000) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "the exit sequence did not end: deadlock\n");
            std::fflush(stderr);
            ExitProcess(3);
        }
    });
    const DWORD t0 = GetTickCount();
    AlarmShutdownBegin(&host_);
    AlarmShutdownWaitSound();
    AlarmShutdownEnd();
    const DWORD took = GetTickCount() - t0;
    SetEvent(done);
    watchdog.join();
    CloseHandle(done);
    EXPECT_LT(took, 5000u);
    EXPECT_EQ(host_.m_hFlickerThread, nullptr);

    // From here on no callback is served and nothing more is logged.
    Control("{\"op\":\"flush\"}");
    rig::Pump();
    const int messages = frame_.alarmMessages;
    const int served = CountLogged("message callback returned 1");
    Inject({{0, 0, 1}});
    stop = true;
    storm.join();
    Control("{\"op\":\"flush\"}");
    rig::Pump();
    EXPECT_EQ(frame_.alarmMessages, messages);
    EXPECT_EQ(CountLogged("message callback returned 1"), served);
    EXPECT_GT(CountLogged("message callback returned 0"), 0);
    EXPECT_GT(served, 0);
    for (auto* c : ch_)
        if (c->AlarmRecording) DVR_StopSaveRealData(inst_, c->LiveHandle, 1, 0, -1);
}

TEST_F(AlarmReactions, SettingsSavedDuringAnActiveAlarmStartItsReaction) {
    Inject({{2, 0, 1}, {1, 1, 1}});  // L on channel 0, S on channel 1, both not enabled yet
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_L], 0);
    g_csAlarm.Lock();
    UpdateChannelAlarmSettings(ch_[0], 1, 1, 1, 1, 0, 0, 0, 0);
    UpdateChannelAlarmSettings(ch_[1], 2, 1, 1, 0, 0, 0, 0, 0);
    UpdateChannelAlarmSettings(ch_[2], 2, 1, 1, 1, 0, 0, 0, 0);  // its S alarm is not on
    g_csAlarm.Unlock();
    EXPECT_EQ(ch_[0]->FlickerOn[ALARM_L], 1);
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_L], 1);
    EXPECT_EQ(ch_[1]->FlickerOn[ALARM_S], 1);
    EXPECT_EQ(ch_[1]->SoundOn[ALARM_S], 0);
    EXPECT_EQ(ch_[2]->FlickerOn[ALARM_S], 0);
    EXPECT_EQ(ch_[2]->SoundOn[ALARM_S], 0);
    Inject({{2, 0, 0}});
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_L], 0);
    EXPECT_EQ(ch_[0]->FlickerOn[ALARM_L], 0);
}

// An alarm turned off by the operator while it is on: its end still ends what it
// started (recording under its end-time name, pop-up, sound and flicker).
TEST_F(AlarmReactions, AnAlarmDisabledWhileOnStillEnds) {
    EnableM(ch_[0], 1, 1, 0, 1, 0, 1);
    Live(0);
    Inject({{0, 0, 1}});
    ASSERT_EQ(ch_[0]->AlarmRecording, 1);
    ASSERT_EQ(popups_.state[0], kMapVideoAlarmMode);
    ASSERT_EQ(ch_[0]->SoundOn[ALARM_M], 1);
    g_csAlarm.Lock();
    UpdateChannelAlarmSettings(ch_[0], 0, 0, 1, 1, 0, 1, 0, 1);
    g_csAlarm.Unlock();
    Inject({{0, 0, 0}});
    EXPECT_EQ(CountLogged("DVR_StopSaveRealData("), 1);
    EXPECT_EQ(ch_[0]->AlarmRecording, 0);
    const std::wstring folder = AlarmFolder(theApp.m_strVideoPath);
    EXPECT_EQ(FileSize(folder + L"CH01_20240517_142301.avi"), -1);
    EXPECT_GE(FileSize(folder + L"CH01_20240517_142301-142301.avi"), 0);
    EXPECT_EQ(popups_.state[0], 0);
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_M], 0);
    EXPECT_EQ(ch_[0]->FlickerOn[ALARM_M], 0);
}

// An alarm state kept from a device that is not logged in starts nothing when its
// alarm is enabled: no end would come to stop the sound.
TEST_F(AlarmReactions, SettingsSavedForALoggedOutDeviceStartNothing) {
    server_->LoggedIn = 0;
    ch_[1]->AlarmState[ALARM_STATE_S] = 1;  // the callback keeps none for it; the check stands alone
    g_csAlarm.Lock();
    UpdateChannelAlarmSettings(ch_[1], 2, 1, 1, 1, 0, 0, 0, 0);
    g_csAlarm.Unlock();
    EXPECT_EQ(ch_[1]->SoundOn[ALARM_S], 0);
    EXPECT_EQ(ch_[1]->FlickerOn[ALARM_S], 0);
}

TEST_F(AlarmReactions, QuickEndAndRestartKeepsOneSoundThread) {
    EnableM(ch_[0], 0, 1, 0, 0, 0, 0);
    // Ended and begun again many times within one 100 ms check of the thread.
    SetAlarmSleeper([](DWORD ms) {
        g_soundNow += ms;
        Sleep(50);
    });
    for (int i = 0; i < 6; ++i) Inject({{0, 0, 1}, {0, 0, 0}, {0, 0, 1}});
    EXPECT_EQ(ch_[0]->SoundOn[ALARM_M], 1);
    SetAlarmSleeper(VirtualSleep);
    EXPECT_TRUE(rig::PumpUntil([] { return SoundingAlarms() == 1; }, 5000)) << SoundingAlarms();
    ASSERT_TRUE(rig::PumpUntil([] { return PlayedSoFar().size() >= 2; }, 10000));
    const std::vector<Played> played = PlayedSoFar();
    EXPECT_EQ(played[1].at - played[0].at, 3000) << "one sound per cycle";
}

// Entries of a kind the client does not know name neither a channel nor an alarm: each such
// kind is told once, by its number, however many entries of it come; a storm of them is no
// flood of empty rows.
TEST_F(AlarmReactions, UnknownKindsAreToldOnceEachByTheirNumber) {
    const CString motionOn = GetLangString(lang::kMotionDetectionSetupTreeBranch) + L" " + GetLangString(lang::kOn);
    const std::wstring unknown = W(GetLangString(lang::kUnknownAlarmKind)) + L" ";
    struct Case {
        int kind;
        const wchar_t* number;
    };
    const Case cases[] = {{3, L"3"}, {99, L"99"}, {-1, L"-1"}, {INT32_MIN, L"-2147483648"}, {INT32_MAX, L"2147483647"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const size_t rows = frame_.rows.size();
        Inject({{c.kind, 0, 1}, {c.kind, 1, 0}, {0, 2, 1}, {c.kind, 0, 1}, {c.kind, 9, 1}});
        Inject({{c.kind, 3, 0}, {c.kind, 0, 1}});
        ASSERT_EQ(frame_.rows.size(), rows + 2);
        EXPECT_EQ(W(frame_.rows[rows].text), unknown + c.number);
        EXPECT_TRUE(frame_.rows[rows].channel.IsEmpty());
        EXPECT_EQ(W(frame_.rows[rows].device), kDeviceName);
        EXPECT_EQ(W(frame_.rows[rows + 1].text), W(motionOn));
        Inject({{0, 2, 0}});
    }
    // Eight kinds of a device at most: the ninth and later ones are dropped unseen.
    size_t rows = frame_.rows.size();
    Inject({{4, 0, 1}, {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 1}});
    EXPECT_EQ(frame_.rows.size(), rows + 3);
    // Its alarms cleared with its link or login: a kind is told again.
    g_csAlarm.Lock();
    ClearDeviceAlarms(server_->DevID, {});
    g_csAlarm.Unlock();
    rows = frame_.rows.size();
    Inject({{99, 0, 1}, {99, 0, 1}});
    ASSERT_EQ(frame_.rows.size(), rows + 1);
    EXPECT_EQ(W(frame_.rows[rows].text), unknown + L"99");

    // No row begins with the state alone, and the day's log has a line for each row, no more.
    for (const auto& row : frame_.rows) EXPECT_NE(W(row.text).rfind(L" ", 0), 0u) << W(row.text).c_str();
    const std::string log = ReadBytes(std::wstring((theApp.m_strSavePath + L"\\AlarmLog\\2024-05-17.log").str()));
    int lines = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 1)) ++lines;
    EXPECT_EQ(size_t(lines), frame_.rows.size()) << log;
}

// A storm of a 255-channel device: 1,200 entries, every channel alarming in all three kinds
// with a sound. The sounds keep to one thread and the memory they had; a new alarm's sound
// takes its turn within a few cycles; once the alarms end, threads and memory are back.
TEST_F(AlarmReactions, AStormOfAlarmsKeepsThreadsAndMemoryBounded) {
    constexpr int kChannels = 255;
    server_->ChannelRows = kChannels;
    server_->DevInfo.channelCount = BYTE(kChannels);
    std::vector<_CHANNEL_INFO__*> all(ch_, ch_ + 4);
    for (int i = 4; i < kChannels; ++i) {
        _CHANNEL_INFO__* c = AddChannel(100 + i, 1, i);
        c->LiveHandle = c->MapVideoHandle = -1;
        c->WallIndex = c->MapVideoIndex = -1;
        all.push_back(c);
    }
    for (_CHANNEL_INFO__* c : all) {
        c->AlarmEnableM = c->AlarmVoiceM = c->AlarmEnableL = c->AlarmVoiceL = c->AlarmEnableS = c->AlarmVoiceS = 1;
        c->VoiceFileIndexM = c->VoiceFileIndexL = c->VoiceFileIndexS = 0;
    }
    // The new alarm after the storm: video loss of channel 0, the other sound.
    ch_[0]->VoiceFileIndexL = 1;
    std::vector<std::array<int, 3>> storm, ends;
    for (int i = 0; int(storm.size()) < 1200; ++i) {
        const int channel = i % kChannels, kind = (i / kChannels) % 3;
        if (channel == 0 && kind == 2) continue;
        // Past the first round some end and start again.
        storm.push_back({kind, channel, i < 3 * kChannels || i % 2 ? 1 : 0});
    }
    for (int i = 0; i < 3 * kChannels; ++i) ends.push_back({i / kChannels, i % kChannels, 0});

    const ProcessFigures before = OwnFigures();
    Inject(storm);
    ProcessFigures during = OwnFigures();
    const int sounding = SoundingAlarms();
    EXPECT_GT(sounding, 3 * kChannels / 2);

    const long long raised = g_soundNow.load();
    const size_t heard = PlayedSoFar().size();
    Inject({{2, 0, 1}});
    const std::wstring second = std::wstring(theApp.m_strAlarmVoiceDir.str()) + L"AlarmVoice_2.WAV";
    long long waited = -1;
    rig::PumpUntil(
        [&] {
            const ProcessFigures now = OwnFigures();
            during.threads = std::max(during.threads, now.threads);
            during.committedMB = std::max(during.committedMB, now.committedMB);
            during.workingSetMB = std::max(during.workingSetMB, now.workingSetMB);
            const std::vector<Played> played = PlayedSoFar();
            for (size_t i = heard; i < played.size() && waited < 0; ++i)
                if (played[i].path == second) waited = played[i].at - raised;
            return waited >= 0;
        },
        20000);

    Inject(ends);
    Inject({{2, 0, 0}});
    EXPECT_TRUE(rig::PumpUntil([] { return SoundingAlarms() == 0; }, 10000)) << SoundingAlarms();
    ProcessFigures after;
    rig::PumpUntil(
        [&] {
            after = OwnFigures();
            return after.threads <= before.threads;
        },
        10000);
    std::printf(
        "alarm storm of %zu entries, %d sounding: threads %d before, %d at most during, %d after; "
        "private MB %.1f / %.1f / %.1f; working set MB %.1f / %.1f / %.1f; the new alarm's sound after %lld ms\n",
        storm.size(), sounding, before.threads, during.threads, after.threads, before.committedMB, during.committedMB,
        after.committedMB, before.workingSetMB, during.workingSetMB, after.workingSetMB, waited);
    std::fflush(stdout);

    EXPECT_LE(during.threads, before.threads + 2) << "one sound worker";
    EXPECT_LT(during.committedMB - before.committedMB, 32.0);
    EXPECT_GE(waited, 0) << "the new alarm's sound was not heard";
    EXPECT_LE(waited, 9000) << "the new alarm's sound waited behind the storm's";
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LT(after.committedMB - before.committedMB, 16.0);
}
