// Vistrel.exe as a whole against the stand-in's demo devices: a poll group shown channel by
// channel on the wall, an alarm's reactions and their end; a wall window's capture and
// recording and the playback of that recording on the local page; the exit while a device
// reconnects and another still logs in; recordings on a disk that fills.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "process_figures.h"
#include "program_folder.h"
#include "vistrel/time_scale.h"
#include "winrig.h"

namespace {

using namespace e2e;
using rig::ProcessFigures;

const int kGroupTab = 1317, kGroupTree = 1318;
const int kMenuGroupShow = 0, kMenuGroupStop = 1;
const int kWallMenuRecord = 1;  // capture, then start or stop recording
const int kPblPause = 1087;
const int kLocalMenuCapture = 1;  // open, then capture
const int kInfoMessage = 1048;
const int kAlarmTab = 1012, kOperationList = 1011;

std::wstring Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[16];
    swprintf(text, 16, L"%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return text;
}

// The one wall window shown, "" when none or several show.
std::wstring OnlyShown(HWND main) {
    const auto shown = ShownWall(main);
    return shown.size() == 1 ? shown[0].second : L"";
}

// The information pop-up's message as it shows it, without the line breaks it puts in to fit.
std::wstring InfoMessage(HWND info) {
    std::wstring text = rig::Text(info, kInfoMessage);
    text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    return text;
}

// The information pop-up of the client with this title, once it has slid up whole into the
// work area's bottom right corner (it rises from below the work area's bottom edge).
HWND ShownInfo(DWORD pid, const std::wstring& title) {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    for (HWND w : TopWindows(pid)) {
        RECT r;
        GetWindowRect(w, &r);
        if (GetDlgItem(w, kInfoMessage) && rig::Text(w) == title && r.bottom <= work.bottom && r.bottom - r.top > 20)
            return w;
    }
    return nullptr;
}

// The pop-up as the screen shows it once painted, kept as screenshots\NAME.png: true when its
// grey ground shows (a window that is not painted leaves what lay under it).
bool ShotOfInfo(HWND info, const wchar_t* name) {
    const unsigned kInfoGround = 0x525252;
    // The pointer resting on the pop-up holds it up: it slides away five seconds after it
    // came, which a loaded machine can spend before the shot.
    POINT was{};
    GetCursorPos(&was);
    const POINT at = CentreOf(info);
    SetCursorPos(at.x, at.y);
    rig::Image shot;
    const bool painted = rig::PumpUntil(
        [&] {
            shot = rig::Capture(info, true);
            return std::count(shot.pixels.begin(), shot.pixels.end(), kInfoGround) * 20 > long(shot.pixels.size());
        },
        15000);
    Shot(info, name);
    SetCursorPos(was.x, was.y);
    return painted;
}

// A right click on a window as a hand gives it, and the entry at `position` of the menu it opens
// (separators not counted) chosen; true once `done`.
bool ChooseFromWindowMenu(DWORD pid, HWND target, int position, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const POINT at = CentreOf(target);
        SetCursorPos(at.x, at.y);
        rig::PumpUntil([&] { return WindowFromPoint(at) == target || IsChild(target, WindowFromPoint(at)); }, 2000);
        RightClickAt(at);
        HWND menu = nullptr;
        if (!rig::PumpUntil([&] { return (menu = VisibleMenu(pid)) != nullptr; }, 5000)) continue;
        PickMenuEntry(menu, position);
        if (rig::PumpUntil(done, 15000)) return true;
        if (VisibleMenu(pid)) Key(VK_ESCAPE);
        rig::PumpUntil([&] { return VisibleMenu(pid) == nullptr; }, 5000);
    }
    return false;
}

// Alarm settings of a channel row: M enable, flicker, voice, voice file, video, record, capture;
// L enable, flicker, voice, voice file; S the same.
const char kEveryReaction[] = "'1', '1', '1', '0', '1', '1', '1', '1', '1', '1', '0', '1', '1', '1', '0'";

// The channel rows of a device as the client makes them at its first login, and their ids.
std::vector<long long> SeedChannels(vistrel::db::Connection& db, const std::string& devId, int count,
                                    const char* alarms = kEveryReaction) {
    using vistrel::db::Value;
    const std::string word = Narrow(LanguageString(kEnglish, 330));
    std::vector<long long> ids;
    for (int n = 1; n <= count; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d", word.c_str(), n);
        int64_t id = -1;
        if (!db.Insert("INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
                       "SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
                       "AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
                       "AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) VALUES (?, ?, ?, '0', '0', '-1', "
                       "'1', " + std::string(alarms) + ")",
                       {Value(atoi(devId.c_str())), Value(std::to_string(n)), Value(std::string(name))}, &id))
            return {};
        ids.push_back(id);
    }
    return ids;
}

struct GroupChannel {
    const char* device;
    int channel;  // from 1
};

// A poll group of the user "admin" with a dwell time, as the poll-group editor stores it:
// its channels named "device_channel".
bool SeedPollGroup(const ProgramFolder& folder, const char* name, int seconds,
                   const std::vector<GroupChannel>& channels) {
    auto db = folder.OpenDatabase();
    if (!db) return false;
    using vistrel::db::Value;
    int64_t group = -1;
    if (!db->Insert("INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES (?, ?, 'admin')",
                    {Value(name), Value(seconds)}, &group))
        return false;
    for (const char* device : {"Demo NVR", "Demo IPC"}) {
        const auto ids =
            Texts(folder, std::string("SELECT * FROM [DeviceInfoMng] WHERE ServerName = '") + device + "'", "DevID");
        if (ids.size() != 1) return false;
        const std::vector<long long> rows = SeedChannels(*db, ids[0], device == std::string("Demo NVR") ? 4 : 1);
        for (const GroupChannel& c : channels) {
            if (c.device != std::string(device)) continue;
            if (c.channel < 1 || c.channel > int(rows.size())) return false;
            char entry[96];
            std::snprintf(entry, sizeof entry, "%s_%s%02d", device, Narrow(LanguageString(kEnglish, 330)).c_str(),
                          c.channel);
            int64_t id = -1;
            if (!db->Insert(
                    "INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) VALUES (?, ?, ?, ?)",
                    {Value(std::string(entry)), Value(group), Value(int64_t(rows[size_t(c.channel - 1)])),
                     Value(atoi(ids[0].c_str()))},
                    &id))
                return false;
        }
    }
    return true;
}

// The client logged in against the demo devices, every one of them logged in.
struct Session {
    explicit Session(const ProgramFolder& folder) : client(folder) {
        if (!client.Started()) return;
        main = client.Login(L"Pass1");
        if (!main) return;
        if (!rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 5; }, 30000)) main = nullptr;
        if (!main) return;
        // A poll group shows only channels of devices the client counts as logged in.
        RemoteBuffer buf(client.Pid(), 4096);
        if (!DemoDevicesShownLoggedIn(main, buf)) main = nullptr;
        if (!main) return;
        pages = PageButtons(main);
    }
    Client client;
    HWND main = nullptr, pages = nullptr;
};

bool HasSound(const std::wstring& path) {
    const std::string data = ReadAll(path);
    return std::any_of(data.begin(), data.end(), [](char c) { return c != 0; });
}

// Pumps messages until ms (times the tests' time scale) have passed since `since` (a GetTickCount).
void PumpUntilPassed(DWORD since, DWORD ms) {
    const DWORD span = ms * DWORD(vistrel::testing::TimeScale());
    while (GetTickCount() - since < span) {
        rig::Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

TEST(VistrelRoads, PollGroupShownChannelByChannelAndAnAlarmsReactionsOnceUntilItEnds) {
    ProgramFolder folder(L"roads_alarm");
    DeleteFileW((rig::ProgramDir() + L"screenshots\\roads_alarm_record.avi").c_str());  // kept for e2e_media_files.sh
    const std::wstring sound = ProgramFolder::SoundFile();
    ASSERT_FALSE(sound.empty()) << "VISTREL_SOUND_FILE names no file for the sound device";
    ASSERT_TRUE(folder.SetWorld(DemoWorld(false)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    ASSERT_TRUE(SeedPollGroup(folder, "Road group", 5, {{"Demo NVR", 1}, {"Demo NVR", 2}, {"Demo IPC", 1}}));

    Session s(folder);
    ASSERT_NE(s.main, nullptr);
    ASSERT_NE(s.pages, nullptr);
    const DWORD pid = s.client.Pid();
    HWND main = s.main;

    // The poll-group tab: the group with its three channels.
    HWND tab = ControlOf(main, kGroupTab);
    ASSERT_NE(tab, nullptr);
    Press(GetParent(tab), kGroupTab);
    HWND groups = nullptr;
    ASSERT_TRUE(rig::PumpUntil([&] { return (groups = TreeOf(main, kGroupTree)) != nullptr; }, 15000));
    TreeMenu menu(s.client, folder, main, groups);
    ASSERT_TRUE(menu.buf_.Ok());
    HTREEITEM group = nullptr;
    ASSERT_TRUE(
        rig::PumpUntil([&] { return (group = DeviceItem(groups, menu.buf_, L"Road group")) != nullptr; }, 10000));
    const std::wstring word = LanguageString(kEnglish, 330);
    const std::vector<std::wstring> cycle = {L"Demo NVR-" + word + L"01", L"Demo NVR-" + word + L"02",
                                             L"Demo IPC-" + word + L"01"};

    // Shown from its menu: each channel in turn alone on the wall, from the first again after the last.
    // The first channel as first seen alone: a later look may fall in a step of the polling.
    // The window shows alone before its stream starts, under its idle title until then.
    const std::wstring idle = LanguageString(kEnglish, 186) + L" ";
    std::wstring shown;
    ASSERT_TRUE(menu.ChooseFromMenu(group, kMenuGroupShow, [&] {
        shown = OnlyShown(main);
        return !shown.empty() && shown.rfind(idle, 0) != 0;
    })) << Narrow(shown);
    EXPECT_EQ(Count(folder.CallLog(), "DVR_RealPlay("), 3) << "the group's channels open once";
    auto at = std::find(cycle.begin(), cycle.end(), shown);
    ASSERT_NE(at, cycle.end()) << Narrow(shown);
    EXPECT_EQ(at, cycle.begin()) << "the first channel first";
    for (int step = 1; step <= 3; ++step) {
        const std::wstring next = cycle[size_t((at - cycle.begin()) + step) % cycle.size()];
        std::wstring now;
        // A dwell of 5 s: the next one comes without a pause of its own, shown alone.
        EXPECT_TRUE(rig::PumpUntil(
            [&] {
                now = OnlyShown(main);
                return !now.empty() && now != shown;
            },
            20000))
            << "after " << Narrow(shown);
        EXPECT_EQ(now, next);
        shown = now;
        ParkPointer(main);
        Shot(main, (L"roads_polling_" + std::to_wstring(step)).c_str());
    }
    EXPECT_EQ(Count(folder.CallLog(), "DVR_RealPlay("), 3) << "the polling opens nothing";

    // Stopped: the group's three windows show together.
    ASSERT_TRUE(menu.ChooseFromMenu(group, kMenuGroupStop, [&] { return ShownWall(main).size() == 4; }));
    std::vector<std::wstring> titles;
    for (const auto& w : ShownWall(main)) titles.push_back(w.second);
    for (const std::wstring& t : cycle) EXPECT_EQ(std::count(titles.begin(), titles.end(), t), 1) << Narrow(t);
    ParkPointer(main);
    Shot(main, L"roads_polling_stopped");

    // An alarm of the NVR's first channel, which plays live: each reaction once.
    const std::wstring media = folder.Dir() + L"VSL Files\\";
    const std::wstring logFile = media + L"AlarmLog\\" + TodaysLogName();
    DeleteFileW(sound.c_str());
    ASSERT_FALSE(HasSound(sound));
    HWND alarms = nullptr;
    for (HWND w : Descendants(main))
        if (!alarms && GetDlgCtrlID(w) == kAlarmList && rig::ClassOf(w) == WC_LISTVIEWW) alarms = w;
    ASSERT_NE(alarms, nullptr);
    const std::wstring raised = LanguageString(kEnglish, 834) + L" " + LanguageString(kEnglish, 324);
    const std::wstring ended = LanguageString(kEnglish, 834) + L" " + LanguageString(kEnglish, 325);
    auto rows = [&](const std::wstring& text) {
        int n = 0;
        for (const auto& row : ListRows(alarms, menu.buf_))
            n += std::count(row.begin(), row.end(), L"Demo NVR") && std::count(row.begin(), row.end(), text);
        return n;
    };
    auto logLines = [&](const std::wstring& text) { return LinesWith(ReadAll(logFile), {"Demo NVR", Narrow(text)}); };
    ASSERT_EQ(rows(raised), 0);
    auto alarm = [&](int state) {
        return folder.Control(R"({"op":"alarm","name":"Demo NVR","entries":[{"kind":0,"channel":0,"state":)" +
                              std::to_string(state) + "}]}");
    };
    std::string reply = alarm(1);
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;

    EXPECT_TRUE(rig::PumpUntil([&] { return rows(raised) == 1; }, 10000)) << "the event list's row";
    EXPECT_TRUE(rig::PumpUntil([&] { return logLines(raised) == 1; }, 10000)) << "the day log's line";
    EXPECT_TRUE(rig::PumpUntil([&] { return ShownPopups(pid).size() == 1; }, 15000)) << "the video pop-up";
    EXPECT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_SaveRealData(") == 1; }, 10000));
    EXPECT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_CapturePicture(") == 1; }, 10000));
    std::vector<std::wstring> pictures;
    EXPECT_TRUE(
        rig::PumpUntil([&] { return (pictures = FilesBelow(media + L"Capture\\Alarm\\")).size() == 1; }, 10000));
    if (pictures.size() == 1) {
        EXPECT_EQ(pictures[0].rfind(media + L"Capture\\Alarm\\Demo NVR_06000\\CH1_" + Today() + L"_", 0), 0u)
            << Narrow(pictures[0]);
    }
    // The event list's alarm tab, as the operator turns to it.
    HWND alarmTab = GetDlgItem(GetParent(alarms), kAlarmTab);
    ASSERT_NE(alarmTab, nullptr);
    ASSERT_TRUE(ClickUntil(alarmTab, [&] { return IsWindowVisible(alarms) != FALSE; }));
    // The sound file plays 3 s after the alarm began.
    EXPECT_TRUE(rig::PumpUntil([&] { return HasSound(sound); }, 15000)) << "the alarm sound";
    ParkPointer(main);
    Shot(main, L"roads_alarm_raised");
    if (!ShownPopups(pid).empty()) Shot(ShownPopups(pid)[0], L"roads_alarm_popup");
    // Once, while it lasts.
    EXPECT_EQ(rows(raised), 1);
    EXPECT_EQ(logLines(raised), 1);
    EXPECT_EQ(ShownPopups(pid).size(), 1u);
    EXPECT_EQ(Count(folder.CallLog(), "DVR_SaveRealData("), 1);
    EXPECT_EQ(Count(folder.CallLog(), "DVR_CapturePicture("), 1);
    EXPECT_EQ(Count(folder.CallLog(), "DVR_RealPlay("), 3) << "the pop-up joins the wall's stream";
    EXPECT_EQ(Count(folder.CallLog(), "DVR_InsertPlayWnd("), 1);

    // Its end: the pop-up goes, the recording gets its end time, rows and lines say so, no more sound.
    reply = alarm(0);
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    EXPECT_TRUE(rig::PumpUntil([&] { return rows(ended) == 1; }, 10000));
    EXPECT_TRUE(rig::PumpUntil([&] { return logLines(ended) == 1; }, 10000));
    EXPECT_TRUE(rig::PumpUntil([&] { return ShownPopups(pid).empty(); }, 15000));
    EXPECT_EQ(Count(folder.CallLog(), "DVR_InsertPlayWnd("), 2) << "the pop-up leaves the stream";
    EXPECT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_StopSaveRealData(") == 1; }, 10000));
    const std::vector<std::wstring> records = OneRenamedRecording(media + L"Video\\Alarm\\", 10000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(RecordingRenamed(FileName(records[0]))) << Narrow(records[0]);
    EXPECT_EQ(records[0].rfind(media + L"Video\\Alarm\\Demo NVR_06000\\CH01_" + Today() + L"_", 0), 0u)
        << Narrow(records[0]);
    EXPECT_TRUE(KeepForCheck(records[0], L"roads_alarm_record.avi"));
    ParkPointer(main);
    Shot(main, L"roads_alarm_ended");
    // A sound begun before the end plays out (a second from the end); after that none starts, for
    // longer than a whole 3-second cycle. Timed: neither the client nor the sound device shows
    // when a sound has played out or when the client's sound thread has gone.
    PumpUntilPassed(GetTickCount(), 1500);  // from here: a sound started late under Wine opens its device late
    DeleteFileW(sound.c_str());
    PumpUntilPassed(GetTickCount(), 4500);
    EXPECT_EQ(GetFileAttributesW(sound.c_str()), INVALID_FILE_ATTRIBUTES) << "a sound after the end";
    EXPECT_EQ(rows(raised), 1);
    EXPECT_EQ(Count(folder.CallLog(), "DVR_SaveRealData("), 1);

    ASSERT_TRUE(s.client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// A storm of alarms from a 255-channel device, each of its channels alarming in all three kinds
// with a sound: the client keeps about the threads and memory it had, and has them back once the
// alarms end. The storm comes in one message of 1,200 entries, its end in another with 55
// entries of two kinds the client does not know, which it lists once each.
TEST(VistrelRoads, AnAlarmStormOfA255ChannelDeviceKeepsTheClientsThreadsBounded) {
    constexpr int kChannels = 255;
    ProgramFolder folder(L"roads_storm");
    ASSERT_TRUE(folder.SetWorld(R"({"devices": [{"name": "Storm NVR", "type": 2, "address": "192.0.2.70", )"
                                R"("port": 6000, "channels": 255, "users": [{"name": "admin", "password": "57395184"}]}]})"));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    {
        std::string error;
        auto db = folder.OpenDatabase(&error);
        ASSERT_TRUE(db) << error;
        int64_t devId = -1;
        ASSERT_TRUE(db->Insert("INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, "
                               "AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) VALUES ('admin', "
                               "'Storm NVR', '192.0.2.70', '6000', 'admin', '57395184', 1, '1', '2', '0', '', '', -1)",
                               {}, &devId));
        // A sound for each kind (L the second one) and flicker; nothing that opens video.
        ASSERT_EQ(SeedChannels(*db, std::to_string(devId), kChannels,
                               "'1', '1', '1', '0', '0', '0', '0', '1', '1', '1', '1', '1', '1', '1', '0'")
                      .size(),
                  size_t(kChannels));
    }
    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_SetupAlarmChan(") == 1; }, 60000));
    const DWORD pid = client.Pid();
    const std::wstring logFile = folder.Dir() + L"VSL Files\\AlarmLog\\" + TodaysLogName();
    auto logged = [&] { return LinesWith(ReadAll(logFile), {"Storm NVR"}); };

    std::string storm, ends;
    int entries = 0;
    for (int i = 0; entries < 1200; ++i, ++entries) {
        // Past the first round some end and start again.
        const int state = i < 3 * kChannels || i % 2 ? 1 : 0;
        storm += std::string(entries ? "," : "") + "{\"kind\":" + std::to_string((i / kChannels) % 3) +
                 ",\"channel\":" + std::to_string(i % kChannels) + ",\"state\":" + std::to_string(state) + "}";
    }
    for (int i = 0; i < 3 * kChannels; ++i)
        ends += std::string(i ? "," : "") + "{\"kind\":" + std::to_string(i / kChannels) +
                ",\"channel\":" + std::to_string(i % kChannels) + ",\"state\":0}";
    for (int i = 0; i < 55; ++i) ends += std::string(",{\"kind\":") + (i % 2 ? "99" : "3") + ",\"channel\":0}";

    const int linesBefore = logged();
    const ProcessFigures before = ProcessFigures::Of(pid);
    ProcessFigures during = before;
    auto peak = [&] {
        const ProcessFigures now = ProcessFigures::Of(pid);
        during.threads = std::max(during.threads, now.threads);
        during.committedMB = std::max(during.committedMB, now.committedMB);
    };
    std::string reply = folder.Control(R"({"op":"alarm","name":"Storm NVR","entries":[)" + storm + "]}");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    // Every entry a line of the day's log, and the first sound played.
    const std::wstring sound = ProgramFolder::SoundFile();
    if (!sound.empty()) DeleteFileW(sound.c_str());
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            peak();
            return logged() == linesBefore + entries && (sound.empty() || HasSound(sound));
        },
        120000))
        << logged() << " lines";
    reply = folder.Control(R"({"op":"alarm","name":"Storm NVR","entries":[)" + ends + "]}");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            peak();
            return logged() == linesBefore + entries + 2 + 3 * kChannels;
        },
        120000))
        << logged() << " lines";
    const std::string unknown = Narrow(LanguageString(kEnglish, 1023));
    for (const char* kind : {" 3", " 99"})
        EXPECT_EQ(LinesWith(ReadAll(logFile), {"Storm NVR", unknown + kind}), 1) << kind;
    ProcessFigures after;
    rig::PumpUntil(
        [&] {
            after = ProcessFigures::Of(pid);
            return after.threads <= before.threads;
        },
        15000);
    std::printf("client under a storm of %d entries: threads %d before, %d at most during, %d after; committed MB "
                "%.1f / %.1f / %.1f\n",
                entries, before.threads, during.threads, after.threads, before.committedMB, during.committedMB,
                after.committedMB);
    std::fflush(stdout);
    // The sound worker, and the threads of the sound device that the first sound opens.
    EXPECT_LE(during.threads, before.threads + 12);
    EXPECT_LT(during.committedMB - before.committedMB, 64.0);
    EXPECT_LE(after.threads, before.threads + 1);

    // The alarm list as the operator turns to it: a row for each unknown kind.
    HWND alarms = nullptr;
    for (HWND w : Descendants(main))
        if (!alarms && GetDlgCtrlID(w) == kAlarmList && rig::ClassOf(w) == WC_LISTVIEWW) alarms = w;
    ASSERT_NE(alarms, nullptr);
    HWND operations = GetDlgItem(GetParent(alarms), kOperationList);
    EXPECT_TRUE(ClickUntil(GetDlgItem(GetParent(alarms), kAlarmTab),
                           [&] { return IsWindowVisible(alarms) && !IsWindowVisible(operations); }));
    RemoteBuffer buf(pid, 4096);
    ASSERT_TRUE(buf.Ok());
    HWND header = HWND(SendMessageW(alarms, LVM_GETHEADER, 0, 0));
    const int event = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) - 1 : 0;
    std::vector<int> unknownRows;
    for (int i = 0, n = int(SendMessageW(alarms, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i)
        if (Narrow(ListText(alarms, i, event, buf)).rfind(unknown, 0) == 0) unknownRows.push_back(i);
    ASSERT_EQ(unknownRows.size(), 2u);
    SendMessageW(alarms, LVM_ENSUREVISIBLE, WPARAM(unknownRows[1]), FALSE);
    ParkPointer(main);
    Shot(main, L"roads_alarm_storm");
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// The wall windows that show a channel of the device, with their titles.
std::map<HWND, std::wstring> WallWindowsOf(HWND main, const std::wstring& device) {
    std::map<HWND, std::wstring> out;
    for (const auto& [window, title] : ShownWall(main))
        if (title.rfind(device + L"-", 0) == 0) out[window] = title;
    return out;
}

// The settings file's element gets the text as its value.
bool SetSetting(const ProgramFolder& folder, const std::string& name, const std::string& value) {
    std::string settings = folder.ReadFile(L"Vistrel.xml");
    const size_t open = settings.find("<" + name + ">"), close = settings.find("</" + name + ">");
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    settings.replace(open + name.size() + 2, close - open - name.size() - 2, value);
    FILE* f = _wfopen((folder.Dir() + L"Vistrel.xml").c_str(), L"wb");
    if (!f) return false;
    const bool written = fwrite(settings.data(), 1, settings.size(), f) == settings.size();
    return fclose(f) == 0 && written;
}

// The seconds of video a growing AVI recording holds: its header's frame count, which the
// writer keeps current at each key frame, times its frame time; 0 before it is an AVI file.
double RecordedSeconds(const std::wstring& path) {
    unsigned char head[52] = {};
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return 0;
    const size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n < sizeof head || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "AVI ", 4) != 0 ||
        memcmp(head + 24, "avih", 4) != 0)
        return 0;
    uint32_t usPerFrame = 0, frames = 0;
    memcpy(&usPerFrame, head + 32, 4);
    memcpy(&frames, head + 48, 4);
    return double(frames) * usPerFrame / 1e6;
}

// The video area of the wall window whose title starts with the text.
HWND WallVideoOf(HWND main, const std::wstring& title) {
    for (const auto& [window, text] : ShownWall(main))
        if (text.rfind(title, 0) == 0) return GetDlgItem(window, kWallVideo);
    return nullptr;
}

// The local page's window that plays the file (its title is the file's name).
HWND LocalWindowOf(HWND main, const std::wstring& name) {
    for (HWND w : Descendants(main))
        if (GetDlgCtrlID(w) == kPbTitle && IsWindowVisible(w) && GetDlgItem(GetParent(w), kPblPosition) &&
            rig::Text(w) == name)
            return GetParent(w);
    return nullptr;
}

TEST(VistrelRoads, WallCaptureAndRecordingWhereTheSettingsSayThenPlayedAndCapturedOnTheLocalPage) {
    ProgramFolder folder(L"roads_local");
    DeleteFileW((rig::ProgramDir() + L"screenshots\\roads_local_capture.bmp").c_str());  // kept for e2e_media_files.sh
    ASSERT_TRUE(folder.SetWorld(DemoWorld(false)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    // The local settings' save folder: a folder of its own.
    const std::wstring media = folder.Dir() + L"Road media";
    ASSERT_TRUE(SetSetting(folder, "SaveFilePath", Narrow(media)));

    Session s(folder);
    ASSERT_NE(s.main, nullptr);
    ASSERT_NE(s.pages, nullptr);
    const DWORD pid = s.client.Pid();
    HWND main = s.main;
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    TreeMenu road(s.client, folder, main, tree);
    const RemoteBuffer& buf = road.buf_;
    ASSERT_TRUE(buf.Ok());

    // The NVR's first channel, opened on the wall with a double-click on its row.
    HTREEITEM channel = nullptr;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            HTREEITEM nvr = road.Item(L"Demo NVR");
            channel = nvr ? HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(nvr))) : nullptr;
            return channel != nullptr;
        },
        20000));
    HWND video = nullptr;
    for (int attempt = 0; attempt < 3 && !video; ++attempt) {
        DoubleClickAt(PointAtItem(tree, buf, channel));
        rig::PumpUntil([&] { return (video = WallVideoOf(main, L"Demo NVR-")) != nullptr; }, 8000);
    }
    ASSERT_NE(video, nullptr);
    HWND window = GetParent(video);

    // The window's capture button: a picture below the settings' folder, and the pop-up that names it.
    const std::wstring captured = LanguageString(kEnglish, 227), recorded = LanguageString(kEnglish, 228);
    ASSERT_FALSE(captured.empty());
    ASSERT_TRUE(ClickUntil(GetDlgItem(window, kWallCapture),
                           [&] { return Count(folder.CallLog(), "DVR_CapturePicture(") >= 1; }));
    std::vector<std::wstring> pictures;
    EXPECT_TRUE(
        rig::PumpUntil([&] { return (pictures = FilesBelow(media + L"\\Capture\\Preview\\")).size() == 1; }, 20000));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].rfind(media + L"\\Capture\\Preview\\Demo NVR_06000\\CH1_" + Today() + L"_", 0), 0u)
        << Narrow(pictures[0]);
    HWND info = nullptr;
    EXPECT_TRUE(rig::PumpUntil([&] { return (info = ShownInfo(pid, captured)) != nullptr; }, 15000))
        << "the capture's pop-up";
    if (info) {
        EXPECT_EQ(InfoMessage(info), pictures[0].substr(0, pictures[0].find_last_of(L'\\') + 1));
        EXPECT_TRUE(ShotOfInfo(info, L"roads_local_wall_capture_info"));
    }

    // Recording started from the window's menu, stopped with its button.
    ASSERT_TRUE(ChooseFromWindowMenu(pid, video, kWallMenuRecord,
                                     [&] { return Count(folder.CallLog(), "DVR_SaveRealData(") >= 1; }));
    EXPECT_EQ(Count(folder.CallLog(), "DVR_SaveRealData("), 1);
    ParkPointer(main);
    // Seven seconds of video in the file: time enough to see it play and pause it before its end.
    std::vector<std::wstring> growing;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            growing = FilesBelow(media + L"\\Video\\Preview Record\\");
            return growing.size() == 1 && RecordedSeconds(growing[0]) >= 7;
        },
        30000))
        << (growing.size() == 1 ? RecordedSeconds(growing[0]) : -1.0) << " s recorded";
    Shot(main, L"roads_local_recording");
    ASSERT_TRUE(ClickUntil(GetDlgItem(window, kWallRecord),
                           [&] { return Count(folder.CallLog(), "DVR_StopSaveRealData(") >= 1; }));
    const std::vector<std::wstring> records = OneRenamedRecording(media + L"\\Video\\Preview Record\\", 20000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(RecordingRenamed(FileName(records[0]))) << Narrow(records[0]);
    EXPECT_EQ(records[0].rfind(media + L"\\Video\\Preview Record\\Demo NVR_06000\\CH01_" + Today() + L"_", 0), 0u)
        << Narrow(records[0]);
    EXPECT_TRUE(rig::PumpUntil([&] { return (info = ShownInfo(pid, recorded)) != nullptr; }, 15000))
        << "the recording's pop-up";
    if (info) {
        EXPECT_TRUE(ShotOfInfo(info, L"roads_local_wall_record_info"));
    }
    const std::wstring record = FileName(records[0]);

    // The local page finds it under its day, kind "Preview Record", and plays it on a double-click.
    Press(s.pages, kLocalPageButton);
    HWND kind = nullptr;
    ASSERT_TRUE(rig::PumpUntil([&] { return (kind = ControlOf(main, kPblFileType, kPblSearch)) != nullptr; }, 15000));
    HWND bar = GetParent(kind);
    SendMessageW(kind, CB_SETCURSEL, 0, 0);
    HWND device = GetDlgItem(bar, kPblDevice);
    const LRESULT nvr = SendMessageW(device, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Demo NVR"));
    ASSERT_GE(nvr, 0);
    SendMessageW(device, CB_SETCURSEL, WPARAM(nvr), 0);
    HWND files = ControlOf(main, kPblList);
    ASSERT_NE(files, nullptr);
    Press(bar, kPblSearch);
    ASSERT_TRUE(rig::PumpUntil([&] { return SendMessageW(files, LVM_GETITEMCOUNT, 0, 0) == 1; }, 10000));
    EXPECT_EQ(ListText(files, 0, 1, buf), L"CH01");
    EXPECT_EQ(ListText(files, 0, 4, buf), L"AVI");
    RECT row = {};
    row.left = LVIR_BOUNDS;
    buf.Put(0, &row, sizeof row);
    SendMessageW(files, LVM_GETITEMRECT, 0, LPARAM(buf.At(0)));
    buf.Get(0, &row, sizeof row);
    POINT on = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ClientToScreen(files, &on);
    HWND local = nullptr;
    for (int attempt = 0; attempt < 3 && !local; ++attempt) {
        SetCursorPos(on.x, on.y);
        rig::PumpUntil([&] { return WindowFromPoint(on) == files; }, 2000);
        DoubleClickAt(on);
        rig::PumpUntil([&] { return (local = LocalWindowOf(main, record)) != nullptr; }, 8000);
    }
    ASSERT_NE(local, nullptr) << "the window playing " << Narrow(record);
    // The window tries the player's families in turn: one takes the file.
    int opened = 0;
    for (const std::string& line : folder.CallLog())
        opened += line.rfind("DVR_OpenLocalPlay(", 0) == 0 && line.find(") = 1") != std::string::npos;
    EXPECT_EQ(opened, 1);
    // It plays: the time text runs.
    std::wstring first;
    EXPECT_TRUE(rig::PumpUntil([&] { return !(first = rig::Text(local, kPbTime)).empty(); }, 10000));
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(local, kPbTime) != first; }, 10000)) << Narrow(first);
    // Paused with the tool bar before it plays to its end, which would close it.
    HWND pause = ControlOf(main, kPblPause, kPblPlay);
    ASSERT_NE(pause, nullptr);
    const int paused = Count(folder.CallLog(), ") = 1 (paused)");
    ASSERT_TRUE(ClickUntil(pause, [&] { return Count(folder.CallLog(), ") = 1 (paused)") > paused; }))
        << (Count(folder.CallLog(), "(ended)") ? "it played to its end first" : "no pause");
    ParkPointer(main);
    Shot(main, L"roads_local_paused");

    // Captured from the window's menu: a picture of the local playback and the pop-up naming its folder.
    const auto before = FilesBelow(media + L"\\Capture\\");
    std::vector<std::wstring> after;
    ASSERT_TRUE(ChooseFromWindowMenu(pid, GetDlgItem(local, kPbVideo), kLocalMenuCapture, [&] {
        return (after = FilesBelow(media + L"\\Capture\\")).size() > before.size();
    }));
    std::wstring picture;
    for (const std::wstring& f : after)
        if (std::find(before.begin(), before.end(), f) == before.end()) picture = f;
    EXPECT_EQ(picture.find(media + L"\\Capture\\Preview\\"), std::wstring::npos) << Narrow(picture);
    const std::wstring pictureFolder = picture.substr(0, picture.find_last_of(L'\\') + 1);
    EXPECT_TRUE(rig::PumpUntil(
        [&] { return (info = ShownInfo(pid, captured)) != nullptr && InfoMessage(info) == pictureFolder; }, 15000))
        << "the local capture's pop-up: " << (info ? Narrow(InfoMessage(info)) : "none");
    // The pop-up's shot first: it stays five seconds.
    if (info) {
        EXPECT_TRUE(ShotOfInfo(info, L"roads_local_capture_info"));
    }
    EXPECT_TRUE(KeepForCheck(picture, L"roads_local_capture.bmp"));
    ParkPointer(main);
    Shot(main, L"roads_local_captured");

    ASSERT_TRUE(s.client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// A device whose connection is lost keeps its session (it reconnects) and one whose login is
// not answered yet has one too: the exit closes both before the library is cleaned up, and the
// lost device's recording is stopped and named with its end time.
TEST(VistrelRoads, ExitClosesTheSessionsOfADeviceThatReconnectsAndOfALoginNotAnswered) {
    ProgramFolder folder(L"roads_exit");
    std::string world = DemoWorld(false);
    const std::string hang = R"({"op": "login_fault", "name": "Demo ORX", "hang": true})";
    world.insert(world.rfind(']'), hang);
    ASSERT_TRUE(folder.SetWorld(world));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 4; }, 30000));
    ASSERT_EQ(Count(folder.CallLog(), "DVR_Login("), 5) << "Demo ORX asked, never answered";
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    TreeMenu road(client, folder, main, tree);
    ASSERT_TRUE(road.buf_.Ok());

    // The DVR's first channel on the wall, recording.
    HTREEITEM channel = nullptr;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            HTREEITEM dvr = road.Item(L"Demo DVR");
            channel = dvr ? HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(dvr))) : nullptr;
            return channel != nullptr;
        },
        20000));
    HWND video = nullptr;
    for (int attempt = 0; attempt < 3 && !video; ++attempt) {
        DoubleClickAt(PointAtItem(tree, road.buf_, channel));
        rig::PumpUntil([&] { return (video = WallVideoOf(main, L"Demo DVR-")) != nullptr; }, 8000);
    }
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(ClickUntil(GetDlgItem(GetParent(video), kWallRecord),
                           [&] { return Count(folder.CallLog(), "DVR_SaveRealData(") >= 1; }));

    // Once the file is long enough to keep (30 KiB), its connection is lost with no way back:
    // the client says it reconnects.
    const std::wstring media = folder.Dir() + L"VSL Files\\";
    auto kept = [&] {
        const std::vector<std::wstring> files = FilesBelow(media + L"Video\\Preview Record\\");
        WIN32_FILE_ATTRIBUTE_DATA a = {};
        return files.size() == 1 && GetFileAttributesExW(files[0].c_str(), GetFileExInfoStandard, &a) &&
               (a.nFileSizeHigh || a.nFileSizeLow >= 30 * 1024);
    };
    ASSERT_TRUE(rig::PumpUntil(kept, 20000));
    const std::string reply = folder.Control(R"({"op":"reachable","name":"Demo DVR","value":false})");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    const std::string reconnecting = Narrow(LanguageString(kEnglish, 366));
    ASSERT_FALSE(reconnecting.empty());
    ASSERT_TRUE(rig::PumpUntil([&] { return LinesWith(OperationLog(folder), {"Demo DVR", reconnecting}) == 1; }, 15000));

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    // This start's calls (the registration's start wrote the same log first), up to the cleanup.
    const std::vector<std::string> log = folder.CallLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("DVR_Cleanup(", 0), 0u) << log.back();
    auto start =
        std::find_if(log.rbegin(), log.rend(), [](const std::string& l) { return l.rfind("DVR_Init(", 0) == 0; });
    ASSERT_NE(start, log.rend());
    const std::vector<std::string> before(start.base() - 1, log.end() - 1);
    EXPECT_EQ(Count(before, "DVR_StopSaveRealData("), 1);
    EXPECT_EQ(Count(before, "DVR_StopRealPlay("), 1);
    // One logout of each of the five: the lost device's and the unanswered login's too.
    EXPECT_EQ(Count(before, "DVR_Logout("), 5);
    // The DVR's recording, CH01_yyyymmdd_hhmmss-hhmmss.mp4.
    const std::vector<std::wstring> records = FilesBelow(media + L"Video\\Preview Record\\");
    ASSERT_EQ(records.size(), 1u);
    const std::wstring record = FileName(records[0]);
    EXPECT_TRUE(record.size() == 31 && record.rfind(L"CH01_", 0) == 0 && record[20] == L'-' &&
                record.compare(27, 4, L".mp4") == 0)
        << Narrow(records[0]);
    for (const std::string& line : before) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// The disk fills under a reserve of 0 while the NVR's four channels record: the stand-in's
// writes fail as on a full disk and it reports the failed writes, while the pictures go on.
// Every window stops its recording with the entry that says the disk is full, then the
// ordinary stop; the channels' record marks go and the files end with their end time.
TEST(VistrelRoads, RecordingsOnADiskThatFillsStopWithTheirOwnEntry) {
    ProgramFolder folder(L"roads_full_disk");
    ASSERT_TRUE(folder.SetWorld(DemoWorld(false)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    ASSERT_TRUE(SetSetting(folder, "ReserveSize", "0"));
    Session s(folder);
    ASSERT_NE(s.main, nullptr);
    HWND main = s.main;
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    TreeMenu menu(s.client, folder, main, tree);
    ASSERT_TRUE(menu.buf_.Ok());
    ASSERT_TRUE(menu.ChooseFromMenu(menu.Item(L"Demo NVR"), kMenuOpenAll,
                                    [&] { return WallWindowsOf(main, L"Demo NVR").size() == 4; }));
    std::vector<HWND> windows;
    for (const auto& w : WallWindowsOf(main, L"Demo NVR")) windows.push_back(w.first);
    for (size_t i = 0; i < windows.size(); ++i) {
        HWND record = GetDlgItem(windows[i], kWallRecord);
        ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowEnabled(record) != FALSE; }, 15000)) << i;
        ASSERT_TRUE(ClickUntil(record, [&] { return Count(folder.CallLog(), "DVR_SaveRealData(") >= int(i) + 1; }));
    }
    const std::wstring media = folder.Dir() + L"VSL Files\\Video\\Preview Record\\";
    auto recordedSeconds = [&] {
        std::vector<double> seconds;
        for (const std::wstring& f : FilesBelow(media)) seconds.push_back(RecordedSeconds(f));
        return seconds;
    };
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            const std::vector<double> seconds = recordedSeconds();
            return seconds.size() == 4 && *std::min_element(seconds.begin(), seconds.end()) >= 2;
        },
        30000));
    auto marked = [&] {
        return Texts(folder, "SELECT ChNo FROM [CarmeraInfoMng] WHERE SaveRecord = 1", "ChNo").size();
    };
    EXPECT_EQ(marked(), 4u);

    const std::string reply = folder.Control(R"({"op":"fault","disk_full":true})");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    const std::string full = Narrow(LanguageString(kEnglish, 1060)), stopped = Narrow(LanguageString(kEnglish, 260));
    ASSERT_FALSE(full.empty());
    EXPECT_TRUE(rig::PumpUntil([&] { return LinesWith(OperationLog(folder), {"Demo NVR", full}) == 4; }, 60000))
        << LinesWith(OperationLog(folder), {"Demo NVR", full}) << " of 4 stopped on the full disk";
    // The ordinary stop's line ends with its text.
    EXPECT_TRUE(rig::PumpUntil([&] { return LinesWith(OperationLog(folder), {"Demo NVR", stopped + "\r"}) == 4; }, 10000));
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(LinesWith(OperationLog(folder), {"Demo NVR", "    " + std::to_string(ch) + "    ", full}), 1) << ch;
    std::vector<std::wstring> files;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            files = FilesBelow(media);
            return files.size() == 4 && std::all_of(files.begin(), files.end(), [](const std::wstring& f) {
                       const std::wstring name = FileName(f);
                       return name.size() == 31 && name[20] == L'-' && name.compare(27, 4, L".avi") == 0;
                   });
        },
        10000))
        << "the files named with their end";
    EXPECT_EQ(marked(), 0u) << "the record marks go";
    for (HWND w : windows) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, kWallRecord))) << "the pictures go on";
    ParkPointer(main);
    Shot(main, L"roads_full_disk");
    folder.Control(R"({"op":"fault","disk_full":false})");

    ASSERT_TRUE(s.client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    // The stand-in's word for each file that lost what it could not write, and nothing else.
    for (const std::string& line : folder.CallLog())
        EXPECT_TRUE(line.find("warning") == std::string::npos || line.find("lost data") != std::string::npos) << line;
}

// A device closes its connection itself while its channels show on the wall (the stand-in's new
// world closes every connection: 206 without a logout). The client asks nothing more of the
// players that connection took, the windows show stopped, and the device's next login opens
// the channels again in their windows.
TEST(VistrelRoads, ChannelsOfAConnectionTheDeviceClosedStopAndReopenAtTheNextLogin) {
    ProgramFolder folder(L"roads_closed");
    const std::string world = DemoWorld(false);
    ASSERT_TRUE(folder.SetWorld(world));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    Session s(folder);
    ASSERT_NE(s.main, nullptr);
    HWND main = s.main;
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    TreeMenu menu(s.client, folder, main, tree);
    ASSERT_TRUE(menu.buf_.Ok());

    // The windows that show a channel of the NVR, by window.
    auto nvrWindows = [&] { return WallWindowsOf(main, L"Demo NVR"); };
    auto litPixels = [](HWND window) {
        const rig::Image shot = rig::Capture(GetDlgItem(window, kWallVideo), true);
        return int(std::count_if(shot.pixels.begin(), shot.pixels.end(), [](unsigned c) { return c != 0; }));
    };
    ASSERT_TRUE(menu.ChooseFromMenu(menu.Item(L"Demo NVR"), kMenuOpenAll, [&] { return nvrWindows().size() == 4; }));
    const std::map<HWND, std::wstring> opened = nvrWindows();
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (const auto& w : opened)
                if (litPixels(w.first) < 1000) return false;
            return true;
        },
        15000));

    const size_t before = folder.CallLog().size();
    const std::string reply = folder.Control(R"({"op":"world","world":)" + world + "}");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    const std::wstring idle = LanguageString(kEnglish, 186);
    ASSERT_FALSE(idle.empty());
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            for (const auto& w : opened)
                if (rig::Text(GetDlgItem(w.first, kWallTitle)).rfind(idle, 0) != 0 || litPixels(w.first) > 0)
                    return false;
            return true;
        },
        15000))
        << "the windows still show the closed connection's channels";
    for (const DemoDevice& d : kDemo) {
        const std::wstring name(d.name, d.name + strlen(d.name));
        EXPECT_TRUE(rig::PumpUntil([&] { return ItemImage(tree, menu.Item(name), menu.buf_) == kDeviceIdleImage; }))
            << d.name;
    }
    for (const auto& w : opened) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.first, kWallRecord)));
    ParkPointer(main);
    Shot(main, L"roads_connection_closed");
    // No warning: a device that closes the connection ends its players.
    auto noWarning = [&](const std::vector<std::string>& log) {
        for (size_t i = before; i < log.size(); ++i) EXPECT_EQ(log[i].find("warning"), std::string::npos) << log[i];
    };
    noWarning(folder.CallLog());

    const int starts = Count(folder.CallLog(), "DVR_RealPlay(");
    EXPECT_TRUE(menu.ChooseFromMenu(menu.Item(L"Demo NVR"), kMenuLogin, [&] { return nvrWindows() == opened; }))
        << nvrWindows().size() << " of the NVR's four channels open again";
    EXPECT_EQ(Count(folder.CallLog(), "DVR_RealPlay("), starts + 4);
    ParkPointer(main);
    Shot(main, L"roads_connection_reopened");

    ASSERT_TRUE(s.client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    noWarning(folder.CallLog());
}

}  // namespace
