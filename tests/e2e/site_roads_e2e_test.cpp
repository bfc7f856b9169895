// A grown site of 500 devices with 16 channels each (site_folder.h): the sign-in loads every
// device and channel into each tree in the stored order, and a channel and a device renamed, an
// area of about a hundred devices deleted, "log in all" of an area of fifty and a device that
// reports another channel count at its login keep every tree in step with the database. Correctness at size, not time:
// every wait is for its event, with room for a loaded machine.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "site_folder.h"

using namespace e2e;
using vistrel::localdb::BigSiteShape;
using vistrel::localdb::LoadOrder;
using vistrel::localdb::LoadRow;
using vistrel::localdb::SeededSite;

namespace {

const int kMenuRenameChannel = 0, kMenuDeviceProperties = 0, kMenuAreaDelete = 3, kMenuAreaLoginAll = 7;
const int kChannelName = 1919, kDevName = 1035;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The device trees' rows the site loads into (the root area shows the language's name); with
// `withChannels` false its areas and devices only.
std::vector<Row> Expected(const SeededSite& site, int channels, const std::wstring& rootName, bool withChannels) {
    std::vector<Row> rows;
    for (const LoadRow& r : LoadOrder(site, channels))
        if (withChannels || r.kind != LoadRow::kChannel)
            rows.push_back({r.depth, r.depth == 0 ? rootName : Wide(r.name)});
    return rows;
}

// Where two row lists first differ, for the failure's message.
std::string FirstDifference(const std::vector<Row>& have, const std::vector<Row>& want) {
    for (size_t i = 0; i < have.size() && i < want.size(); ++i)
        if (!(have[i] == want[i]))
            return "row " + std::to_string(i) + ": \"" + Narrow(have[i].text) + "\" at depth " +
                   std::to_string(have[i].depth) + ", wanted \"" + Narrow(want[i].text) + "\" at depth " +
                   std::to_string(want[i].depth);
    return std::to_string(have.size()) + " rows, wanted " + std::to_string(want.size());
}

// The poll-group tree's rows: the root, then each group with its entries in the order seeded.
std::vector<Row> ExpectedGroups(const SeededSite& site, const BigSiteShape& shape, const std::wstring& rootName) {
    std::vector<Row> rows = {{0, rootName}};
    int inGroup = shape.entriesPerGroup, group = 0;
    for (int ch = 0; ch < shape.channels; ++ch)
        for (size_t d = 0; d < site.devices.size(); ++d) {
            if (!site.devices[d].polled[size_t(ch)]) continue;
            if (inGroup == shape.entriesPerGroup) {
                char name[32];
                std::snprintf(name, sizeof name, "Round %03d", ++group);
                rows.push_back({1, Wide(name)});
                inGroup = 0;
            }
            rows.push_back({2, Wide(vistrel::localdb::SeededChannelName(site.devices[d].number, ch + 1))});
            ++inGroup;
        }
    return rows;
}

}  // namespace

TEST(VistrelSite, FiveHundredDevicesLoadInOrderAndStayInStepThroughRenamesADeletionAndLogins) {
    ProgramFolder folder(L"site500");
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    BigSiteShape shape;
    shape.devices = 500;
    SeededSite site;
    std::string error;
    ASSERT_TRUE(SeedSite(folder, shape, &site, &error)) << error;
    // Every device answers; "Site 0021" reports 12 channels instead of its 16 stored ones.
    const size_t fewer = 20;
    ASSERT_TRUE(folder.SetWorld(SiteWorld(site, shape, site.devices.size(), {{fewer, 12}})));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    // While the list loads, the pages' place says how far it has come (read without a message:
    // the client's thread is busy), and nothing of it is left once the main window is up.
    HWND dlg = WaitDialogWithChild(client.Pid(), kUserCombo);
    ASSERT_NE(dlg, nullptr);
    SetText(dlg, kPasswordEdit, L"Pass1");
    Press(dlg, IDOK);
    const std::wstring title = LanguageString(kEnglish, 0);
    std::wstring progress;
    HWND main = nullptr;
    auto progressWindow = [&](HWND top) { return FindWindowExW(top, nullptr, L"VistrelLoadProgress", nullptr); };
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (HWND top : TopWindows(client.Pid())) {
                wchar_t text[128] = {};
                if (HWND shown = progressWindow(top); shown && progress.empty())
                    if (InternalGetWindowText(shown, text, 128) > 0) progress = text;
                if (InternalGetWindowText(top, text, 128) > 0 && title == text) main = top;
            }
            return main != nullptr;
        },
        60000))
        << "no main window after the login; the client shows:\n"
        << DescribeTopWindows(client.Pid());
    bool told = false;
    for (int done = 0; done <= shape.devices && !told; ++done) {
        wchar_t want[128];
        swprintf(want, 128, LanguageString(kEnglish, 1108).c_str(), done, shape.devices);
        told = progress == want;
    }
    EXPECT_TRUE(told) << "the load's progress: \"" << Narrow(progress) << "\"";
    EXPECT_EQ(progressWindow(main), nullptr);
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (const SiteTree& t : kSiteTrees) {
                HWND tree = AnyTreeOf(main, t.id);
                if (!tree || TreeCount(tree, 2000) != SiteTreeItems(site, shape, t.id)) return false;
            }
            return true;
        },
        180000))
        << "the trees were not filled";
    const RemoteBuffer buf_(client.Pid(), 4096);
    const TreeReader trees[] = {{client.Pid(), AnyTreeOf(main, kDeviceTree)},
                                {client.Pid(), AnyTreeOf(main, kMapDeviceTree)},
                                {client.Pid(), AnyTreeOf(main, kPbTree)}};
    const TreeReader& preview = trees[0];
    // The devices' items, by name, in the order of a walk of areas and devices.
    auto deviceImages = [&](const TreeReader& t) {
        std::vector<std::pair<std::wstring, int>> out;
        const std::vector<TreeReader::Item> items = t.Items(false);
        const std::vector<Row> rows = t.Rows(false);
        for (size_t i = 0; i < items.size(); ++i)
            if (rows[i].text.rfind(L"Site ", 0) == 0)
                out.push_back({rows[i].text, ItemImage(t.Tree(), items[i].item, buf_)});
        return out;
    };
    auto shownLoggedIn = [&](const std::vector<std::wstring>& names) {
        int n = 0;
        for (const auto& [name, image] : deviceImages(preview))
            n += image == kDeviceLoggedInImage && std::find(names.begin(), names.end(), name) != names.end();
        return n == int(names.size());
    };
    // The devices that log in by themselves do so first: the checks below read a settled tree.
    std::vector<std::wstring> autoLogins;
    for (const auto& d : site.devices)
        if (d.autoLogin) autoLogins.push_back(Wide(d.name));
    ASSERT_TRUE(rig::PumpUntil([&] { return shownLoggedIn(autoLogins); }, 120000));
    const std::wstring rootName = LanguageString(kEnglish, 126);
    // The preview's tree whole (when asked); in every tree the areas and devices, and the channels
    // of the first device of each area (each tree holds every item: the counts).
    // Channels renamed on the way: seeded name, shown name.
    std::vector<std::pair<std::wstring, std::wstring>> renamed;
    auto expected = [&](const SeededSite& now, bool withChannels) {
        std::vector<Row> rows = Expected(now, shape.channels, rootName, withChannels);
        for (Row& r : rows)
            for (const auto& [from, to] : renamed)
                if (r.text == from) r.text = to;
        return rows;
    };
    auto checkTrees = [&](const SeededSite& now, bool previewWhole, const char* when) {
        const std::vector<Row> whole = expected(now, true);
        if (previewWhole) {
            const std::vector<Row> have = preview.Rows(true);
            EXPECT_TRUE(have == whole) << when << ", the preview's tree: " << FirstDifference(have, whole);
        }
        const std::vector<Row> devices = expected(now, false);
        for (const TreeReader& t : trees) {
            const std::vector<TreeReader::Item> items = t.Items(false);
            const std::vector<Row> rows = t.Rows(false);
            EXPECT_TRUE(rows == devices) << when << ", tree " << GetDlgCtrlID(t.Tree()) << ": "
                                         << FirstDifference(rows, devices);
            for (size_t i = 1; i + 1 < rows.size() && rows == devices; ++i) {
                if (rows[i - 1].text.rfind(L"Site ", 0) == 0 || rows[i].text.rfind(L"Site ", 0) != 0) continue;
                std::vector<std::wstring> shown, want;
                for (const auto& c : t.Children(items[i].item)) shown.push_back(c.second);
                for (auto w = std::find(whole.begin(), whole.end(), rows[i]) + 1;
                     w != whole.end() && w->depth > rows[i].depth; ++w)
                    want.push_back(w->text);
                EXPECT_EQ(shown, want) << when << ", tree " << GetDlgCtrlID(t.Tree()) << ", " << Narrow(rows[i].text);
            }
        }
    };
    checkTrees(site, true, "signed in");
    {
        const TreeReader groups(client.Pid(), AnyTreeOf(main, kPreGroupTree));
        const std::vector<Row> have = groups.Rows(true);
        const std::vector<Row> want = ExpectedGroups(site, shape, have.empty() ? L"" : have[0].text);
        EXPECT_TRUE(have == want) << "the poll-group tree: " << FirstDifference(have, want);
    }

    HWND tree = preview.Tree();
    TreeMenu menu(client, folder, main, tree);
    // An item of the preview's tree by the texts on its way down from an area's child.
    auto itemOf = [&](const std::wstring& device, const std::wstring& channel = L"") {
        for (const TreeReader::Item& i : preview.Items(false)) {
            if (ItemText(tree, i.item, menu.buf_) != device) continue;
            if (channel.empty()) return i.item;
            for (const auto& c : preview.Children(i.item))
                if (c.second == channel) return c.first;
        }
        return HTREEITEM(nullptr);
    };
    // A dialog that the menu entry opens: a new window of the process holding the control.
    auto opens = [&](HTREEITEM item, int entry, int control) {
        const std::set<HWND> before = TopWindows(client.Pid());
        HWND dlg = nullptr;
        menu.ChooseFromMenu(item, entry, [&] {
            for (HWND w : TopWindows(client.Pid()))
                if (!before.count(w) && GetDlgItem(w, control)) return (dlg = w) != nullptr;
            return false;
        });
        return dlg;
    };
    auto answer = [&](HWND dlg, int button) {
        Press(dlg, button);
        return rig::PumpUntil([&] { return !IsWindow(dlg); }, 30000);
    };

    // A channel and a device renamed: their rows and every tree take the names.
    const size_t renamedChannelOf = 110, renamedDevice = 100;
    HWND rename = opens(itemOf(L"Site 0111", L"Cam 0111-05"), kMenuRenameChannel, kChannelName);
    ASSERT_NE(rename, nullptr);
    SetText(rename, kChannelName, L"Gate camera");
    ASSERT_TRUE(answer(rename, IDOK));
    EXPECT_EQ(Texts(folder,
                    "SELECT ChName FROM [CarmeraInfoMng] WHERE ChannelID = " +
                        std::to_string(site.devices[renamedChannelOf].channelIds[4]),
                    "ChName"),
              std::vector<std::string>{"Gate camera"});
    HWND properties = opens(itemOf(L"Site 0101"), kMenuDeviceProperties, kDevName);
    ASSERT_NE(properties, nullptr);
    SetText(properties, kDevName, L"Site 0101 east");
    ASSERT_TRUE(answer(properties, IDOK));
    EXPECT_EQ(Texts(folder,
                    "SELECT ServerName FROM [DeviceInfoMng] WHERE DevID = " +
                        std::to_string(site.devices[renamedDevice].devId),
                    "ServerName"),
              std::vector<std::string>{"Site 0101 east"});

    // "Area 004" with "Area 005" below it and their devices deleted: rows, records and items.
    std::vector<int64_t> goneAreas;
    for (const auto& a : site.areas)
        if (a.name == "Area 004" || a.name == "Area 005") goneAreas.push_back(a.id);
    HWND confirm = opens(itemOf(L"Area 004"), kMenuAreaDelete, IDOK);
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(answer(confirm, IDOK));
    auto gone = [&](int64_t area) { return std::find(goneAreas.begin(), goneAreas.end(), area) != goneAreas.end(); };
    SeededSite left = site;
    left.devices.erase(
        std::remove_if(left.devices.begin(), left.devices.end(), [&](const auto& d) { return gone(d.areaId); }),
        left.devices.end());
    left.areas.erase(std::remove_if(left.areas.begin(), left.areas.end(), [&](const auto& a) { return gone(a.id); }),
                     left.areas.end());
    ASSERT_GT(site.devices.size() - left.devices.size(), 90u);
    for (auto& d : left.devices)
        if (d.devId == site.devices[renamedDevice].devId) d.name = "Site 0101 east";
    const int leftItems = 1 + int(left.areas.size()) + int(left.devices.size()) * (1 + shape.channels);
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            for (const TreeReader& t : trees)
                if (TreeCount(t.Tree(), 2000) != leftItems) return false;
            return true;
        },
        60000));
    EXPECT_EQ(Texts(folder, "SELECT COUNT(*) AS n FROM [DeviceInfoMng]", "n"),
              std::vector<std::string>{std::to_string(left.devices.size())});
    EXPECT_EQ(Texts(folder, "SELECT COUNT(*) AS n FROM [CarmeraInfoMng]", "n"),
              std::vector<std::string>{std::to_string(left.devices.size() * size_t(shape.channels))});
    renamed.push_back({L"Cam 0111-05", L"Gate camera"});
    checkTrees(left, false, "after the renames and the deletion");
    for (const TreeReader& t : trees) {
        std::vector<std::wstring> shown;
        for (const TreeReader::Item& i : t.Items(false))
            if (ItemText(t.Tree(), i.item, buf_) == L"Site 0111")
                for (const auto& c : t.Children(i.item)) shown.push_back(c.second);
        EXPECT_EQ(shown.size(), size_t(shape.channels)) << "tree " << GetDlgCtrlID(t.Tree());
        EXPECT_EQ(std::count(shown.begin(), shown.end(), L"Gate camera"), 1) << "tree " << GetDlgCtrlID(t.Tree());
    }

    // Log in all of "Area 003" (some fifty devices): each logs in; "Site 0021" keeps 12 channels,
    // its other four rows go with their items in every tree.
    int64_t area3 = 0;
    for (const auto& a : site.areas)
        if (a.name == "Area 003") area3 = a.id;
    std::vector<std::wstring> inArea3 = autoLogins;
    for (const auto& d : left.devices)
        if (d.areaId == area3) inArea3.push_back(Wide(d.name));
    ASSERT_GT(inArea3.size(), autoLogins.size() + 40);
    ASSERT_EQ(site.devices[fewer].areaId, area3);
    const int before = Count(folder.CallLog(), "event 201 ");
    ASSERT_TRUE(menu.ChooseFromMenu(itemOf(L"Area 003"), kMenuAreaLoginAll,
                                    [&] { return Count(folder.CallLog(), "event 201 ") > before; }));
    EXPECT_TRUE(rig::PumpUntil([&] { return shownLoggedIn(inArea3); }, 300000)) << "not every device shows logged in";
    const std::string fewerId = std::to_string(site.devices[fewer].devId);
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            return Texts(folder, "SELECT COUNT(*) AS n FROM [CarmeraInfoMng] WHERE DevID = " + fewerId, "n") ==
                   std::vector<std::string>{"12"};
        },
        60000));
    std::vector<std::wstring> twelve;
    for (int ch = 1; ch <= 12; ++ch) twelve.push_back(Wide(vistrel::localdb::SeededChannelName(21, ch)));
    for (const TreeReader& t : trees) {
        std::vector<std::wstring> shown;
        for (const TreeReader::Item& i : t.Items(false))
            if (ItemText(t.Tree(), i.item, buf_) == L"Site 0021")
                for (const auto& c : t.Children(i.item)) shown.push_back(c.second);
        EXPECT_EQ(shown, twelve) << "tree " << GetDlgCtrlID(t.Tree());
    }
    ParkPointer(main);
    Shot(main, L"site_500_logged_in");
}
