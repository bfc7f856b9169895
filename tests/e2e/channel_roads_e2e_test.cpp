// Vistrel.exe as a whole against devices with many channels: a device that comes back with
// fewer channels, then more, keeps what the operator gave the channels that stay; a 64-channel
// device opens a high channel for an account granted only that one, and all 64 on a 64-window
// wall for an account granted all. Two devices dropped again and again get no call while down.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "winrig.h"

namespace {

using namespace e2e;
using vistrel::db::Value;

std::string Device(const char* name, int channels, const std::string& users, int port = 6000) {
    return std::string(R"({"name": ")") + name + R"(", "type": 2, "address": "192.0.2.60", "port": )" +
           std::to_string(port) + R"(, "channels": )" + std::to_string(channels) + R"(, "users": [)" + users + "]}";
}

const char* const kAdmin = R"({"name": "admin", "password": "pw"})";

std::unique_ptr<vistrel::db::Connection> OpenDatabase(const ProgramFolder& folder) { return folder.OpenDatabase(); }

// A device row of "admin" on 192.0.2.60; its DevID, -1 when refused.
int64_t SeedDevice(vistrel::db::Connection& db, const char* name, const char* login, const char* port = "6000") {
    int64_t id = -1;
    db.Insert(
        "INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, AreaID, "
        "AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) VALUES ('admin', ?, '192.0.2.60', ?, ?, "
        "'pw', 1, '1', '2', '0', '', '', -1)",
        {Value(name), Value(port), Value(login)}, &id);
    return id;
}

// The item's children with their texts.
std::vector<std::pair<HTREEITEM, std::wstring>> Children(HWND tree, const RemoteBuffer& buf, HTREEITEM item) {
    std::vector<std::pair<HTREEITEM, std::wstring>> out;
    for (HTREEITEM c = item ? HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))) : nullptr; c;
         c = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(c))))
        out.emplace_back(c, ItemText(tree, c, buf));
    return out;
}

std::vector<std::wstring> ChildTexts(HWND tree, const RemoteBuffer& buf, HTREEITEM item) {
    std::vector<std::wstring> out;
    for (const auto& c : Children(tree, buf, item)) out.push_back(c.second);
    return out;
}

std::wstring DefaultName(int n) {
    wchar_t text[64];
    swprintf(text, 64, L"%ls%02d", LanguageString(kEnglish, 330).c_str(), n);
    return text;
}

// A language text with its "%d" filled in order.
std::string Filled(int index, std::vector<int> numbers) {
    std::string text = Narrow(LanguageString(kEnglish, index));
    for (int n : numbers) {
        const size_t at = text.find("%d");
        if (at == std::string::npos) break;
        text.replace(at, 2, std::to_string(n));
    }
    return text;
}

// The channels of the call log's DVR_RealPlay calls, in order.
std::vector<int> RealPlayChannels(const ProgramFolder& folder) {
    std::vector<int> out;
    for (const std::string& line : CallsOf(folder, "DVR_RealPlay(")) {
        int instance = 0, login = 0, channel = -1;
        if (std::sscanf(line.c_str(), "DVR_RealPlay(%d, %d, %d", &instance, &login, &channel) == 3)
            out.push_back(channel);
    }
    return out;
}

// The client logged in as admin, its device tree and the tree's item menus.
struct LoggedIn {
    explicit LoggedIn(const ProgramFolder& folder)
        : client(folder),
          main(client.Started() ? client.Login(L"Pass1") : nullptr),
          tree(main ? TreeOf(main, kDeviceTree) : nullptr),
          menu(client, folder, main, tree) {}
    bool Ready() const { return main && tree && menu.buf_.Ok(); }

    Client client;
    HWND main, tree;
    TreeMenu menu;
};

// The login id the stand-in gave the device's connection, 0 without one.
int LoginIdOf(const ProgramFolder& folder, const std::string& device) {
    const std::string reply = folder.Control(R"({"op": "connections"})");
    const std::string key = "\"device\":\"" + device + "\",\"login_id\":";
    const size_t at = reply.find(key);
    return at == std::string::npos ? 0 : std::atoi(reply.c_str() + at + key.size());
}

// The wall windows that show, by title.
std::vector<std::wstring> WallTitles(HWND main) {
    std::vector<std::wstring> out;
    for (const auto& window : ShownWall(main)) out.push_back(window.second);
    return out;
}

}  // namespace

// Eight named channels with a setting, pins and poll entries on two of them; the device comes
// back with three channels, then with eight again.
TEST(VistrelRoads, ADeviceBackWithFewerChannelsThenMoreKeepsWhatTheStayingChannelsHad) {
    ProgramFolder folder(L"roads_channel_count");
    auto world = [](int channels) { return R"({"devices": [)" + Device("Yard NVR", channels, kAdmin) + "]}"; };
    ASSERT_TRUE(folder.SetWorld(world(8)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    const char* const names[] = {"Gate", "Door", "Hall", "Dock", "Lane", "Shed", "Roof", "Yard"};
    int64_t devId = -1, group = -1;
    std::vector<int64_t> ids;
    {
        auto db = OpenDatabase(folder);
        ASSERT_TRUE(db);
        devId = SeedDevice(*db, "Yard NVR", "admin");
        ASSERT_GT(devId, 0);
        for (int n = 1; n <= 8; ++n) {
            // Channels 2 and 6: the M alarm's sound file 3 instead of 0.
            const char* sound = n == 2 || n == 6 ? "3" : "0";
            int64_t id = -1;
            ASSERT_TRUE(db->Insert(
                "INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
                "SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
                "AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
                "AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) VALUES (?, ?, ?, '0', '0', '-1', '1', "
                "'1', '1', '1', ?, '1', '1', '1', '1', '1', '1', '0', '1', '1', '1', '0')",
                {Value(devId), Value(std::to_string(n)), Value(names[n - 1]), Value(sound)}, &id));
            ids.push_back(id);
        }
        ASSERT_TRUE(
            db->Insert("INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES ('Rounds', 5, "
                       "'admin')",
                       {}, &group));
        for (int n : {2, 6}) {
            const Value id(ids[size_t(n - 1)]);
            ASSERT_TRUE(
                db->Execute("INSERT INTO MapHotPointMng (MapID, PinX, PinY, ChannelID, PinName, DevID, TextRgb) "
                            "VALUES (1, '10', '10', ?, ?, ?, '0')",
                            {id, Value(std::string("Yard NVR ") + names[n - 1]), Value(devId)}));
            ASSERT_TRUE(
                db->Execute("INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) "
                            "VALUES (?, ?, ?, ?)",
                            {Value(std::string("Yard NVR_") + names[n - 1]), Value(group), id, Value(devId)}));
        }
    }
    auto column = [&](const std::string& table, const char* what) {
        return Texts(folder,
                     "SELECT * FROM [" + table + "] WHERE DevID = " + std::to_string(devId) + " ORDER BY " +
                         (table == "CarmeraInfoMng" ? "ChannelID" : "ID"),
                     what);
    };
    auto pins = [&] {
        return Texts(folder,
                     "SELECT * FROM [MapHotPointMng] WHERE DevID = " + std::to_string(devId) + " ORDER BY PinID",
                     "ChannelID");
    };

    LoggedIn s(folder);
    ASSERT_TRUE(s.Ready());
    HWND main = s.main, tree = s.tree;
    TreeMenu& menu = s.menu;
    const RemoteBuffer& buf = menu.buf_;
    auto channels = [&] { return ChildTexts(tree, buf, menu.Item(L"Yard NVR")); };
    std::vector<std::wstring> eight;
    for (const char* n : names) eight.push_back(std::wstring(n, n + strlen(n)));
    // The same count at the login: the rows as they are.
    ASSERT_TRUE(rig::PumpUntil(
        [&] { return ItemImage(tree, menu.Item(L"Yard NVR"), buf) == kDeviceLoggedInImage && channels() == eight; },
        30000))
        << Narrow(channels().empty() ? L"" : channels()[0]);

    // Back with three channels: the world replaced closes the connection; logged in again.
    struct Step {
        int channels;
        std::vector<std::wstring> shown;
        std::string line;
    } steps[] = {
        {3, {L"Gate", L"Door", L"Hall"}, Filled(1024, {3, 8, 3})},
        {8,
         {L"Gate", L"Door", L"Hall", DefaultName(4), DefaultName(5), DefaultName(6), DefaultName(7), DefaultName(8)},
         Filled(1025, {8, 3})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.channels);
        const std::string reply = folder.Control(R"({"op": "world", "world": )" + world(step.channels) + "}");
        ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
        ASSERT_TRUE(
            rig::PumpUntil([&] { return ItemImage(tree, menu.Item(L"Yard NVR"), buf) == kDeviceIdleImage; }, 20000));
        ASSERT_TRUE(menu.ChooseFromMenu(menu.Item(L"Yard NVR"), kMenuLogin, [&] {
            return ItemImage(tree, menu.Item(L"Yard NVR"), buf) == kDeviceLoggedInImage &&
                   channels().size() == size_t(step.channels);
        }));
        EXPECT_EQ(channels(), step.shown);
        std::vector<std::string> stored;
        for (const std::wstring& n : step.shown) stored.push_back(Narrow(n));
        EXPECT_EQ(column("CarmeraInfoMng", "ChName"), stored);
        // Channel 2 keeps its row, setting, pin and poll entry; channel 6's went at three.
        const std::vector<std::string> rows = column("CarmeraInfoMng", "ChannelID");
        const std::vector<std::string> sounds = column("CarmeraInfoMng", "VoiceFileIndexM");
        ASSERT_EQ(rows.size(), size_t(step.channels));
        ASSERT_EQ(sounds.size(), size_t(step.channels));
        EXPECT_EQ(rows[1], std::to_string(ids[1]));
        EXPECT_EQ(sounds[1], "3");
        EXPECT_EQ(pins(), std::vector<std::string>{std::to_string(ids[1])});
        EXPECT_EQ(column("GroupPollChnMng", "ChannelID"), std::vector<std::string>{std::to_string(ids[1])});
        EXPECT_TRUE(rig::PumpUntil(
            [&] {
                return LinesWith(OperationLog(folder), {"Yard NVR", step.line}) == 1;
            },
            10000))
            << OperationLog(folder);
        ParkPointer(main);
        Shot(main, (L"roads_channel_count_" + std::to_wstring(step.channels)).c_str());
    }
    // Channel 6 came back as a new channel: none of its old row, setting, pin or entry.
    EXPECT_EQ(column("CarmeraInfoMng", "VoiceFileIndexM"),
              std::vector<std::string>({"0", "3", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(Texts(folder, "SELECT * FROM [CarmeraInfoMng] WHERE ChannelID = " + std::to_string(ids[5]), "ChName"),
              std::vector<std::string>{});

    ASSERT_TRUE(s.client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// Two devices dropped again and again, as fast as their events come: one goes down, the other
// drops and is back at once, then the first is back. A device that is down gets no call until it
// is back (but the release of its alarm channel at the loss); the run ends with no warning.
TEST(VistrelRoads, DevicesDroppedAgainAndAgainGetNoCallWhileDown) {
    ProgramFolder folder(L"roads_drops");
    ASSERT_TRUE(folder.SetWorld(R"({"frame_rate": 5, "devices": [)" + Device("Yard A", 2, kAdmin, 6000) + ", " +
                                Device("Yard B", 2, kAdmin, 6001) + "]}"));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    {
        auto db = OpenDatabase(folder);
        ASSERT_TRUE(db);
        ASSERT_GT(SeedDevice(*db, "Yard A", "admin", "6000"), 0);
        ASSERT_GT(SeedDevice(*db, "Yard B", "admin", "6001"), 0);
    }
    LoggedIn s(folder);
    ASSERT_TRUE(s.Ready());
    TreeMenu& menu = s.menu;
    auto image = [&](const wchar_t* device) { return ItemImage(s.tree, menu.Item(device), menu.buf_); };
    const int kDeviceLoggingInImage = 3;  // also while its link is down
    for (const wchar_t* device : {L"Yard A", L"Yard B"})
        ASSERT_TRUE(rig::PumpUntil([&] { return image(device) == kDeviceLoggedInImage; }, 30000)) << Narrow(device);
    // Yard A's channels on the wall, the first selected: its players go on through the drops, and
    // the panels of the selected window read it again once it is back.
    ASSERT_TRUE(menu.ChooseFromMenu(menu.Item(L"Yard A"), kMenuOpenAll, [&] {
        const auto titles = WallTitles(s.main);
        return std::count(titles.begin(), titles.end(), L"Yard A-" + DefaultName(2)) == 1;
    }));
    const int a = LoginIdOf(folder, "Yard A"), b = LoginIdOf(folder, "Yard B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The reads of the account's rights (the users' records, command 0x701) with a login id.
    auto reads = [&](int id) {
        return Count(folder.CallLog(), "DVR_GetDVRConfig(258, " + std::to_string(id) + ", 0x701, ");
    };
    auto control = [&](const std::string& command) {
        const std::string reply = folder.Control(command);
        return reply.rfind("!", 0) != 0 ? std::string() : reply;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(control(R"({"op": "reachable", "name": "Yard A", "value": false})"), "");
        ASSERT_TRUE(rig::PumpUntil([&] { return image(L"Yard A") == kDeviceLoggingInImage; }, 10000));
        const int readsOfB = reads(b);
        ASSERT_EQ(control(R"({"op": "drop", "name": "Yard B"})"), "");
        ASSERT_TRUE(
            rig::PumpUntil([&] { return reads(b) > readsOfB && image(L"Yard B") == kDeviceLoggedInImage; }, 10000));
        const int readsOfA = reads(a);
        ASSERT_EQ(control(R"({"op": "reachable", "name": "Yard A", "value": true})"), "");
        ASSERT_TRUE(
            rig::PumpUntil([&] { return reads(a) > readsOfA && image(L"Yard A") == kDeviceLoggedInImage; }, 10000));
    }
    ParkPointer(s.main);
    Shot(s.main, L"roads_drops_back");

    ASSERT_TRUE(s.client.AnswerExitPrompt(s.main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    const std::vector<std::string> log = folder.CallLog();
    for (const std::string& line : log) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
    // Between each loss of Yard A and its return, no call names its login id.
    const std::string lost = "event 203 login_id=" + std::to_string(a),
                      back = "event 204 login_id=" + std::to_string(a);
    bool down = false;
    int losses = 0;
    for (const std::string& line : log) {
        if (line == lost) {
            down = true;
            ++losses;
        } else if (line == back) {
            down = false;
        } else if (down && line.rfind("DVR_", 0) == 0 && line.rfind("DVR_CloseAlarmChan(", 0) != 0) {
            int instance = 0, login = 0;
            if (std::sscanf(line.c_str() + line.find('('), "(%d, %d", &instance, &login) == 2)
                EXPECT_NE(login, a) << line;
        }
    }
    EXPECT_EQ(losses, 20);
}

// A device drops and is back while another goes down, on devices slow to answer (each answer
// waits 200 ms): the client hears of the second device's loss only after the first is back. The
// return reads the account's rights of the device that came back, never those of the other (the
// library refuses a login id that is down). A few rounds, over before the periodic refresh of
// every device's rights (30 s after the tree opens), which would meet the same race.
TEST(VistrelRoads, ADeviceBackWhileAnotherGoesDownReadsOnlyItsOwnRights) {
    ProgramFolder folder(L"roads_drops_crossed");
    ASSERT_TRUE(folder.SetWorld(R"({"frame_rate": 5, "devices": [)" + Device("Yard A", 2, kAdmin, 6000) + ", " +
                                Device("Yard B", 2, kAdmin, 6001) + "]}"));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    {
        auto db = OpenDatabase(folder);
        ASSERT_TRUE(db);
        ASSERT_GT(SeedDevice(*db, "Yard A", "admin", "6000"), 0);
        ASSERT_GT(SeedDevice(*db, "Yard B", "admin", "6001"), 0);
    }
    SetEnvironmentVariableW(L"DREMLIB_SIM_ANSWER_DELAY_MS", L"200");  // the client starts with it
    LoggedIn s(folder);
    SetEnvironmentVariableW(L"DREMLIB_SIM_ANSWER_DELAY_MS", nullptr);
    ASSERT_TRUE(s.Ready());
    auto image = [&](const wchar_t* device) { return ItemImage(s.tree, s.menu.Item(device), s.menu.buf_); };
    const int kDeviceLoggingInImage = 3;  // also while its link is down
    for (const wchar_t* device : {L"Yard A", L"Yard B"})
        ASSERT_TRUE(rig::PumpUntil([&] { return image(device) == kDeviceLoggedInImage; }, 30000)) << Narrow(device);
    const int a = LoginIdOf(folder, "Yard A"), b = LoginIdOf(folder, "Yard B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    auto reads = [&](int id) {
        return Count(folder.CallLog(), "DVR_GetDVRConfig(258, " + std::to_string(id) + ", 0x701, ");
    };
    auto control = [&](const std::string& command) {
        const std::string reply = folder.Control(command);
        return reply.rfind("!", 0) != 0 ? std::string() : reply;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int readsOfB = reads(b);
        // Yard B's loss and return go out first, Yard A's loss after them.
        ASSERT_EQ(control(R"({"op": "drop", "name": "Yard B"})"), "");
        ASSERT_EQ(control(R"({"op": "reachable", "name": "Yard A", "value": false})"), "");
        ASSERT_TRUE(rig::PumpUntil(
            [&] {
                return reads(b) > readsOfB && image(L"Yard B") == kDeviceLoggedInImage &&
                       image(L"Yard A") == kDeviceLoggingInImage;
            },
            10000));
        const int readsOfA = reads(a);
        ASSERT_EQ(control(R"({"op": "reachable", "name": "Yard A", "value": true})"), "");
        ASSERT_TRUE(
            rig::PumpUntil([&] { return reads(a) > readsOfA && image(L"Yard A") == kDeviceLoggedInImage; }, 10000));
    }
    ASSERT_TRUE(s.client.AnswerExitPrompt(s.main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// One 64-channel device reached by two accounts: "op" holds the live right for channel 40 only,
// "admin" every right. The operator opens channel 40 as op; channel 39 is refused; "Open All" of
// the admin's device fills the 64-window wall.
TEST(VistrelRoads, ASixtyFourChannelDeviceOpensTheChannelsItsAccountHolds) {
    ProgramFolder folder(L"roads_wide");
    // Right bytes from record byte 288: the live right's enable (300 + 5) and, in its map (312 +
    // 16 x 5), channel 40's bit: 0-based 39 is bit 7 of map byte 4.
    std::string rights(2 * (396 - 288 + 1), '0');
    rights.replace(2 * (305 - 288), 2, "01");
    rights.replace(2 * (396 - 288), 2, "80");
    const std::string op = R"({"name": "op", "password": "pw", "rights": ")" + rights + R"("})";
    ASSERT_TRUE(folder.SetWorld(R"({"frame_rate": 5, "devices": [)" +
                                Device("Wide NVR", 64, std::string(kAdmin) + ", " + op) + "]}"));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    {
        auto db = OpenDatabase(folder);
        ASSERT_TRUE(db);
        ASSERT_GT(SeedDevice(*db, "Wide op", "op"), 0);
        ASSERT_GT(SeedDevice(*db, "Wide admin", "admin"), 0);
        ASSERT_TRUE(db->Execute("INSERT OR REPLACE INTO VideoInfo (ID, VideoChannelNum) VALUES (1, 64)"));
    }

    LoggedIn s(folder);
    ASSERT_TRUE(s.Ready());
    HWND main = s.main, tree = s.tree;
    TreeMenu& menu = s.menu;
    const RemoteBuffer& buf = menu.buf_;
    for (const wchar_t* device : {L"Wide op", L"Wide admin"})
        ASSERT_TRUE(rig::PumpUntil(
            [&] {
                return ItemImage(tree, menu.Item(device), buf) == kDeviceLoggedInImage &&
                       Children(tree, buf, menu.Item(device)).size() == 64;
            },
            30000))
            << Narrow(device);
    // The account's rights are read at the login (the users' records, command 0x701).
    // Users 0 (admin), 1 (op) and the empty 2 of each device.
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), ", 0x701, ") >= 6; }, 15000));

    // As op: channel 39 is refused with a line of the operation log, channel 40 plays.
    const auto opChannels = Children(tree, buf, menu.Item(L"Wide op"));
    const std::string refused = Narrow(LanguageString(kEnglish, 1001));
    DoubleClickAt(PointAtItem(tree, buf, opChannels[38].first));
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            return LinesWith(OperationLog(folder), {"Wide op", "    39    ", refused}) == 1;
        },
        15000))
        << OperationLog(folder);
    const std::wstring forty = L"Wide op-" + DefaultName(40);
    DoubleClickAt(PointAtItem(tree, buf, opChannels[39].first));
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            const auto titles = WallTitles(main);
            return std::count(titles.begin(), titles.end(), forty) == 1;
        },
        15000));
    EXPECT_EQ(RealPlayChannels(folder), std::vector<int>{39});
    EXPECT_EQ(LinesWith(OperationLog(folder), {"Wide op", "    40    ", refused}), 0);
    ParkPointer(main);
    Shot(main, L"roads_wide_channel_40");

    // As admin, from the wall's first window: every channel, one window each.
    ASSERT_TRUE(menu.ChooseFromMenu(menu.Item(L"Wide admin"), kMenuOpenAll,
                                    [&] { return RealPlayChannels(folder).size() >= 65; }));
    std::vector<int> played = RealPlayChannels(folder);
    std::sort(played.begin(), played.end());
    std::vector<int> expected;
    for (int c = 0; c < 64; ++c) expected.push_back(c);
    expected.insert(expected.begin() + 39, 39);  // op's channel 40 before
    EXPECT_EQ(played, expected);
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            const auto titles = WallTitles(main);
            return std::count_if(titles.begin(), titles.end(),
                                 [](const std::wstring& t) { return t.rfind(L"Wide admin-", 0) == 0; }) == 64;
        },
        60000))
        << WallTitles(main).size();
    EXPECT_EQ(LinesWith(OperationLog(folder), {"Wide admin", refused}), 0);
    ParkPointer(main);
    Shot(main, L"roads_wide_open_all");

    ASSERT_TRUE(s.client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(s.client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// Remote playback of channel 17 of a 64-channel device: the search places it in the first
// window, asks the device for channel 17 alone, and the playback draws channel 17 there.
TEST(VistrelRoads, RemotePlaybackOfChannelSeventeenOfASixtyFourChannelDevicePlays) {
    ProgramFolder folder(L"roads_wide_playback");
    std::string device = Device("Wide NVR", 64, kAdmin);
    device.insert(device.size() - 1, R"(, "record_days": [{"last_days": 1, "channels": [17]}])");
    ASSERT_TRUE(folder.SetWorld(R"({"frame_rate": 5, "devices": [)" + device + "]}"));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    {
        auto db = OpenDatabase(folder);
        ASSERT_TRUE(db);
        ASSERT_GT(SeedDevice(*db, "Wide NVR", "admin"), 0);
    }

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    HWND tree = OpenRemotePage(main);
    ASSERT_NE(tree, nullptr);
    RemoteBuffer buf(client.Pid(), 4096);
    ASSERT_TRUE(buf.Ok());
    std::vector<std::pair<HTREEITEM, std::wstring>> channels;
    ASSERT_TRUE(rig::PumpUntil(
        [&] { return (channels = Children(tree, buf, DeviceItem(tree, buf, L"Wide NVR"))).size() == 64; }, 30000))
        << channels.size();
    ASSERT_EQ(channels[16].second, DefaultName(17));
    SetCheck(tree, channels[16].first, buf);

    HWND search = ControlOf(main, kPbSearch, kPbFileType);
    ASSERT_NE(search, nullptr);
    HWND window = FirstRemoteWindow(main);
    ASSERT_NE(window, nullptr);
    Press(GetParent(search), kPbSearch);
    const std::wstring title = L"Wide NVR-" + DefaultName(17);
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(window, kPbTitle) == title; }, 20000))
        << Narrow(rig::Text(window, kPbTitle));
    // The title comes with the placement, before the search thread asks the device; the
    // bar, busy from then on, comes back once the thread has ended.
    HWND play = ControlOf(main, kPbPlay, kPbPause);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(rig::PumpUntil(
        [&] { return IsWindowEnabled(GetParent(search)) != FALSE && IsWindowEnabled(play) != FALSE; }, 20000));
    // One search, of channel 17 alone (bit 16 of the mask).
    const std::vector<std::string> searches = CallsOf(folder, "DVR_FindFile(");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_NE(searches[0].find(", 65536, "), std::string::npos) << searches[0];

    Press(GetParent(play), kPbPlay);
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(window, kPbTime) != L"00:00:00"; }, 20000))
        << Narrow(rig::Text(window, kPbTime));
    const std::vector<std::string> starts = CallsOf(folder, "DVR_PlayBackByTime_V40(");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].find("(channels 16;"), std::string::npos) << starts[0];
    // The library draws channel 17 into the video area of the window titled with it.
    const std::string playbacks = folder.Control(R"({"op": "playbacks"})");
    const std::string drawn =
        R"("windows":[{"channel":16,"window":)" + std::to_string(uintptr_t(GetDlgItem(window, kPbVideo))) + "}]";
    EXPECT_NE(playbacks.find(drawn), std::string::npos) << playbacks;
    EXPECT_EQ(rig::Text(window, kPbTitle), title);
    ParkPointer(main);
    Shot(main, L"roads_wide_channel_17_playing");

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}
