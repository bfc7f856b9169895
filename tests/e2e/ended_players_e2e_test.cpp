// Vistrel.exe as a whole while every view of live video holds a player: eight wall windows,
// six e-map pop-ups that alarms opened, one opened from a map pin and a setup page's
// preview. The stand-in's world is replaced under the running client (every connection
// closed, 206): the client passes the library no handle of an ended player, and the next
// login opens the wall's channels again.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "winrig.h"

namespace {

using namespace e2e;

const int kMapPageButton = 1001, kMapView = 123, kPinId = 0xFFFF;
const int kNewSetupStatus = 1527, kNewSetupName = 2036, kNewSetupTree = 1524, kNewSetupMaskVideo = 1935;
const int kWallChannels = 8, kAlarmChannels = 6;
const int kPinChannel = 15;  // from 1

// The demo world with a sixteen-channel NVR.
std::string SixteenChannelWorld() {
    std::string world = DemoWorld(false);
    const std::string nvr = R"("name": "Demo NVR", "type": 2, "address": "192.0.2.12", "port": 6000, "channels": )";
    const size_t at = world.find(nvr);
    if (at != std::string::npos) world.replace(at + nvr.size(), 1, "16");
    return world;
}

// The NVR's sixteen channel rows: 1-8 saved on the wall at positions 0-7, 9-14 with an alarm
// video pop-up, the rest plain. The ids in channel order.
std::vector<long long> SeedNvrChannels(const ProgramFolder& folder) {
    using vistrel::db::Value;
    const auto devIds = Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Demo NVR'", "DevID");
    auto db = folder.OpenDatabase();
    if (devIds.size() != 1 || !db) return {};
    const std::string word = Narrow(LanguageString(kEnglish, 330));
    std::vector<long long> ids;
    for (int n = 1; n <= 16; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d", word.c_str(), n);
        const bool wall = n <= kWallChannels, alarm = n > kWallChannels && n <= kWallChannels + kAlarmChannels;
        int64_t id = -1;
        if (!db->Insert("INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
                        "SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
                        "AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
                        "AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) VALUES (?, ?, ?, ?, '0', ?, '0', "
                        "?, '0', '0', '0', ?, '0', '0', '0', '0', '0', '0', '0', '0', '0', '0')",
                        {Value(atoi(devIds[0].c_str())), Value(std::to_string(n)), Value(std::string(name)),
                         Value(wall ? "1" : "0"), Value(std::to_string(wall ? n - 1 : -1)), Value(alarm ? "1" : "0"),
                         Value(alarm ? "1" : "0")},
                        &id))
            return {};
        ids.push_back(id);
    }
    return ids;
}

// A map shown at the start, with a pin of the channel; the pin's label.
std::wstring SeedMapWithPin(const ProgramFolder& folder, long long channelId, int channel) {
    using vistrel::db::Value;
    rig::Image picture;
    picture.width = 320;
    picture.height = 200;
    picture.pixels.assign(size_t(picture.width) * picture.height, 0x5A8CC8);
    const std::wstring path = folder.Dir() + L"site.bmp";
    const auto devIds = Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Demo NVR'", "DevID");
    auto db = folder.OpenDatabase();
    if (!rig::SaveBmp(picture, path) || devIds.size() != 1 || !db) return L"";
    int64_t map = -1;
    if (!db->Insert("INSERT INTO [MapPicMng] (MapName, ParentMapID, MapPath, DefaultMap) VALUES ('Site', '-1', ?, "
                    "'TRUE')",
                    {Value(Narrow(path))}, &map))
        return L"";
    wchar_t name[64];
    swprintf(name, 64, L"Demo NVR %s%02d", LanguageString(kEnglish, 330).c_str(), channel);
    int64_t pin = -1;
    if (!db->Insert("INSERT INTO [MapHotPointMng] (MapID, PinX, PinY, ChannelID, DevID, PinName, TextRgb) VALUES "
                    "(?, '120', '80', ?, ?, ?, '#4fd1d1')",
                    {Value(map), Value(int64_t(channelId)), Value(atoi(devIds[0].c_str())), Value(Narrow(name))},
                    &pin))
        return L"";
    return name;
}

// The players the stand-in runs.
int Players(const ProgramFolder& folder) {
    const std::string list = folder.Control(R"({"op":"players"})");
    int n = 0;
    for (size_t at = list.find("\"player\":"); at != std::string::npos; at = list.find("\"player\":", at + 1)) ++n;
    return n;
}

// The log's warnings from `from` on.
std::vector<std::string> WarningsFrom(const std::vector<std::string>& log, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].find("warning") != std::string::npos) out.push_back(log[i]);
    return out;
}

// How many colours a window shows on the screen (a picture many, a plain ground one).
int Colours(HWND wnd) {
    const rig::Image shot = rig::Capture(wnd, true);
    std::set<unsigned> seen(shot.pixels.begin(), shot.pixels.end());
    return int(seen.size());
}

// The map pin with the label, on the e-map page's view.
HWND PinOf(HWND view, const std::wstring& label) {
    for (HWND w : rig::Children(view))
        if (GetDlgCtrlID(w) == kPinId && GetParent(w) == view && IsWindowVisible(w) && rig::Text(w) == label) return w;
    return nullptr;
}

// The item of a tree of another process with this text below `parent` (null: the roots).
HTREEITEM ChildWithText(HWND tree, const RemoteBuffer& buf, HTREEITEM parent, const std::wstring& text) {
    HTREEITEM i = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, LPARAM(parent)));
    for (; i; i = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(i))))
        if (ItemText(tree, i, buf) == text) return i;
    return nullptr;
}

TEST(VistrelRoads, EveryViewOfAClosedConnectionsPlayersLetsGoOfThemWithoutACallOnThem) {
    ProgramFolder folder(L"roads_ended_players");
    const std::string world = SixteenChannelWorld();
    ASSERT_NE(world.find(R"("channels": 16)"), std::string::npos);
    ASSERT_TRUE(folder.SetWorld(world));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    const std::vector<long long> channels = SeedNvrChannels(folder);
    ASSERT_EQ(channels.size(), 16u);
    const std::wstring pinLabel = SeedMapWithPin(folder, channels[kPinChannel - 1], kPinChannel);
    ASSERT_FALSE(pinLabel.empty());

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    const DWORD pid = client.Pid();
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 5; }, 30000));
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    TreeMenu road(client, folder, main, tree);
    ASSERT_TRUE(road.buf_.Ok());
    ASSERT_TRUE(DemoDevicesShownLoggedIn(main, road.buf_));
    HWND pages = PageButtons(main);
    ASSERT_NE(pages, nullptr);

    // The login opens the eight saved channels on the wall.
    ASSERT_TRUE(rig::PumpUntil([&] { return Players(folder) == kWallChannels; }, 30000))
        << Players(folder) << " players";

    // Six alarms, each opening a pop-up with a player of its own.
    std::string entries;
    for (int n = kWallChannels; n < kWallChannels + kAlarmChannels; ++n)
        entries += std::string(entries.empty() ? "" : ",") + R"({"kind":0,"channel":)" + std::to_string(n) +
                   R"(,"state":1})";
    const std::string raised = folder.Control(R"({"op":"alarm","name":"Demo NVR","entries":[)" + entries + "]}");
    ASSERT_NE(raised.rfind("!", 0), 0u) << raised;
    ASSERT_TRUE(rig::PumpUntil([&] { return ShownPopups(pid).size() == size_t(kAlarmChannels); }, 30000))
        << ShownPopups(pid).size() << " pop-ups";

    // The map pin's pop-up: the e-map page, a double click on the pin.
    Press(pages, kMapPageButton);
    HWND view = nullptr, pin = nullptr;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (HWND w : Descendants(main))
                if (GetDlgCtrlID(w) == kMapView && IsWindowVisible(w)) view = w;
            return view && (pin = PinOf(view, pinLabel)) != nullptr;
        },
        15000));
    const POINT at = CentreOf(pin);
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            SetCursorPos(at.x, at.y);
            Sync(view);
            POINT p;
            return GetCursorPos(&p) && p.x == at.x && p.y == at.y;
        },
        5000));
    PostMessageW(view, WM_LBUTTONDBLCLK, 0, 0);
    ASSERT_TRUE(rig::PumpUntil([&] { return ShownPopups(pid).size() == size_t(kAlarmChannels + 1); }, 15000));

    // Back on the live page the wall plays again (it stops while another page shows).
    Press(pages, kPreviewPageButton);
    ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(tree) != FALSE; }, 15000));
    ASSERT_TRUE(rig::PumpUntil([&] { return Players(folder) == kWallChannels + kAlarmChannels + 1; }, 30000))
        << Players(folder) << " players";

    // The newer setup's privacy-mask page of the NVR: its preview joins the wall's first channel.
    HWND frame = road.OpenFromMenu(road.Item(L"Demo NVR"), [&](HWND w) {
        return rig::FindChild(w, kNewSetupStatus) && rig::FindChild(w, kNewSetupName);
    });
    ASSERT_NE(frame, nullptr);
    HWND pageTree = rig::FindChild(frame, kNewSetupTree);
    ASSERT_NE(pageTree, nullptr);
    HTREEITEM mask = nullptr;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            HTREEITEM branch = ChildWithText(pageTree, road.buf_, nullptr, LanguageString(kEnglish, 797));
            mask = branch ? ChildWithText(pageTree, road.buf_, branch, LanguageString(kEnglish, 800)) : nullptr;
            return mask != nullptr;
        },
        15000));
    SendMessageW(pageTree, TVM_SELECTITEM, TVGN_CARET, LPARAM(mask));
    auto joinedBySetup = [&] {
        for (const std::string& line : CallsOf(folder, "DVR_InsertPlayWnd("))
            if (line.find(", 1, 2) = 1") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(rig::PumpUntil(joinedBySetup, 15000)) << "the preview in slot 2";
    HWND preview = nullptr;
    for (HWND w : rig::Children(frame))
        if (GetDlgCtrlID(w) == kNewSetupMaskVideo && IsWindowVisible(w)) preview = w;
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(rig::PumpUntil([&] { return Colours(preview) > 4; }, 15000)) << "the preview shows the picture";
    ParkPointer(main);
    Shot(main, L"roads_ended_players_before");

    // The stand-in's world replaced: every connection closes.
    const size_t before = folder.CallLog().size();
    const std::string reply = folder.Control(R"({"op":"world","world":)" + world + "}");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    for (const DemoDevice& d : kDemo) {
        const std::wstring name(d.name, d.name + strlen(d.name));
        EXPECT_TRUE(rig::PumpUntil([&] { return ItemImage(tree, road.Item(name), road.buf_) == kDeviceIdleImage; }))
            << d.name;
    }
    EXPECT_TRUE(rig::PumpUntil([&] { return ShownPopups(pid).empty(); }, 15000))
        << ShownPopups(pid).size() << " pop-ups still show";
    const std::wstring idle = LanguageString(kEnglish, 186);
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            for (const auto& w : ShownWall(main))
                if (w.second.rfind(idle, 0) != 0) return false;
            return true;
        },
        15000))
        << "the wall still shows the closed connection's channels";
    ParkPointer(main);
    Shot(main, L"roads_ended_players_after");
    ASSERT_TRUE(road.Close(frame));
    Sync(main);
    const std::vector<std::string> after = folder.CallLog();
    EXPECT_EQ(Count(std::vector<std::string>(after.begin() + long(before), after.end()), "not a running player"), 0);
    for (const std::string& line : WarningsFrom(after, before)) ADD_FAILURE() << line;

    // The next login of the NVR opens the wall's eight channels again.
    EXPECT_TRUE(road.ChooseFromMenu(road.Item(L"Demo NVR"), kMenuLogin,
                                    [&] { return Players(folder) == kWallChannels; }))
        << Players(folder) << " players";

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    for (const std::string& line : WarningsFrom(folder.CallLog(), before)) ADD_FAILURE() << line;
}

}  // namespace
