// The device tree model over a seeded database with a fake owner tree and a fake
// mirror: no window.
#include "device_tree_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "big_site.h"
#include "client_seams.h"
#include "device_tree_fixture.h"
#include "device_tree_rules.h"
#include "lang_ids.h"
#include "language_table.h"

using namespace treetest;
using namespace vistrel::model;

namespace {

// A tree of items in memory; it also counts the views the model closes.
class FakeTree : public DeviceTreeModel::Owner {
public:
    struct Node {
        void* record = nullptr;
        CString text;
        int image = -1;
        HTREEITEM parent = nullptr;
        std::vector<HTREEITEM> children;
        bool expanded = false;
    };

    HTREEITEM InsertItem(HTREEITEM parent, const CString& text, int image, void* record) override {
        HTREEITEM item = HTREEITEM(++last_);
        if (inserts) *inserts += 'o';
        nodes_[item] = {record, text, image, parent, {}};
        ChildList(parent).push_back(item);
        return item;
    }
    void SetItemImage(HTREEITEM item, int image) override { nodes_.at(item).image = image; }
    void SetItemText(HTREEITEM item, const CString& text) override { nodes_.at(item).text = text; }
    void DeleteItem(HTREEITEM item) override {
        for (HTREEITEM c : std::vector<HTREEITEM>(nodes_.at(item).children)) DeleteItem(c);
        auto& siblings = ChildList(nodes_.at(item).parent);
        siblings.erase(std::find(siblings.begin(), siblings.end(), item));
        nodes_.erase(item);
    }
    void DeleteAllItems() override {
        nodes_.clear();
        top_.clear();
    }
    void ExpandItem(HTREEITEM item) override { nodes_.at(item).expanded = true; }
    void* RecordOf(HTREEITEM item) override { return nodes_.count(item) ? nodes_.at(item).record : nullptr; }
    CString TextOf(HTREEITEM item) override { return nodes_.at(item).text; }
    int ImageOf(HTREEITEM item) override { return nodes_.at(item).image; }
    HTREEITEM ParentOf(HTREEITEM item) override {
        HTREEITEM p = nodes_.at(item).parent;
        return p == TVI_ROOT ? nullptr : p;
    }
    std::vector<HTREEITEM> ChildrenOf(HTREEITEM item) override { return ChildList(item); }
    void CloseViewsOfDevice(_SERVER_INFO__* server) override { closedDevices.push_back(server->DevID); }
    void CloseViewsOfChannel(_CHANNEL_INFO__* channel) override { closedChannels.push_back(channel->ChannelID); }
    void StopPlaybackOfChannel(_CHANNEL_INFO__*) override {}
    void RedrawMap() override { ++redraws; }

    // The texts below an item (TVI_ROOT: the top level).
    std::vector<std::wstring> Texts(HTREEITEM parent) {
        std::vector<std::wstring> out;
        for (HTREEITEM c : ChildList(parent)) out.push_back(nodes_.at(c).text.GetString());
        return out;
    }
    HTREEITEM Find(const wchar_t* text) {
        for (const auto& [item, node] : nodes_)
            if (node.text == text) return item;
        return nullptr;
    }
    const Node& At(HTREEITEM item) { return nodes_.at(item); }
    size_t Size() const { return nodes_.size(); }

    std::vector<LONG> closedDevices, closedChannels;
    int redraws = 0;
    std::string* inserts = nullptr;  // 'o' for each insert, when given

private:
    std::vector<HTREEITEM>& ChildList(HTREEITEM parent) {
        return !parent || parent == TVI_ROOT ? top_ : nodes_.at(parent).children;
    }
    std::map<HTREEITEM, Node> nodes_;
    std::vector<HTREEITEM> top_;
    uintptr_t last_ = 0x1000;
};

// A copy that keeps records by record: parent record, text and image of each.
class FakeMirror : public DeviceTreeModel::Mirror {
public:
    struct Entry {
        const void* parent;
        std::wstring text;
        int image;
    };
    void Insert(const void* parent, const CString& text, int image, void* record) override {
        if (parent && !entries.count(parent)) return;
        if (inserts) *inserts += tag;
        entries[record] = {parent, text.GetString(), image};
        order.push_back(record);
    }
    void SetImage(const void* record, int image) override {
        if (entries.count(record)) entries[record].image = image;
    }
    void SetText(const void* record, const CString& text) override {
        if (entries.count(record)) entries[record].text = text.GetString();
    }
    void Remove(const void* record) override {
        std::vector<const void*> children;
        for (const auto& [r, e] : entries)
            if (e.parent == record) children.push_back(r);
        for (const void* c : children) Remove(c);
        entries.erase(record);
    }
    void Clear() override {
        entries.clear();
        order.clear();
    }
    std::map<const void*, Entry> entries;
    std::vector<const void*> order;
    std::string* inserts = nullptr;  // the tag for each insert, when given
    char tag = 'm';
};

// Seeded: "Device list" (1): Gate (Front, Door with a pin, Porch), Bobs (bob's), North: Deep (CH01).
// Poll group G holds Door.
class DeviceTreeModelTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        gate_ = AddDevice(L"1", L"Gate");
        AddDevice(L"1", L"Bobs", L"bob");
        north_ = AddArea(L"North", L"1");
        deep_ = AddDevice(Num(north_), L"Deep");
        bobsNorth_ = AddDevice(Num(north_), L"BobsNorth", L"bob");
        AddChannel(gate_, 1, L"Front");
        door_ = AddChannel(gate_, 2, L"Door");
        porch_ = AddChannel(gate_, 3, L"Porch");
        deepHall_ = AddChannel(deep_, 1, L"Hall");
        AddPin(gate_, door_);
        AddGroupRow(AddGroup(L"G"), door_, gate_);
        model_.AddMirror(&mirror_);
    }
    void TearDown() override {
        model_.RemoveMirror(&mirror_);
        DatabaseFixture::TearDown();
    }
    // The poll entries of the group rows, as the poll-group tree loads them (without a tree).
    void LoadPollEntries() {
        auto rs = OpenRecordset(L"SELECT * FROM GroupPollChnMng");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            _GROUP_CHN_INFO_* e = NewGroupChannel();
            e->EntryID = GetFieldInt(GetField(*rs, L"ID"));
            e->ChannelID = GetFieldInt(GetField(*rs, L"ChannelID"));
            e->DevID = GetFieldInt(GetField(*rs, L"DevID"));
            AddGroupChannel(e);
        }
    }
    std::vector<int> ChannelNumbers(int devId) {
        std::vector<int> out;
        auto rs = OpenRecordset(L"SELECT ChNo FROM CarmeraInfoMng WHERE DevID = ? ORDER BY ChNo", {devId});
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) out.push_back(GetFieldInt(GetField(*rs, L"ChNo")));
        return out;
    }

    int gate_ = 0, north_ = 0, deep_ = 0, bobsNorth_ = 0, door_ = 0, porch_ = 0, deepHall_ = 0;
    FakeTree tree_;
    FakeMirror mirror_;
    DeviceTreeModel model_{tree_};
};

}  // namespace

TEST_F(DeviceTreeModelTest, LoadsTheUsersAreasDevicesAndChannelsInStoredOrder) {
    model_.Reload();
    EXPECT_EQ(tree_.Texts(TVI_ROOT), std::vector<std::wstring>{GetLangString(lang::kDeviceList).GetString()});
    HTREEITEM list = tree_.Find(GetLangString(lang::kDeviceList));
    EXPECT_EQ(tree_.Texts(list), (std::vector<std::wstring>{L"Gate", L"North"}));
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    EXPECT_EQ(tree_.Texts(gate->TreeItem), (std::vector<std::wstring>{L"Front", L"Door", L"Porch"}));
    EXPECT_EQ(tree_.At(gate->TreeItem).image, kImgDevIdle);
    EXPECT_EQ(model_.ChannelItems(gate->TreeItem).size(), 3u);
    EXPECT_EQ(FindServerInfo(bobsNorth_), nullptr);
    // Channels load offline, and their records say so.
    _CHANNEL_INFO__* door = FindChannelInfo(door_);
    ASSERT_TRUE(door);
    EXPECT_EQ(tree_.At(door->TreeItem).image, kImgChnOffline);
    EXPECT_EQ(DeviceTreeModel::StateOf(*door), ChannelState::kOffline);
    EXPECT_TRUE(door->HasPin);
    EXPECT_EQ(model_.ServerOfChannel(door->TreeItem), gate);
    // Below: depth first, the item last.
    const std::vector<HTREEITEM> below = model_.Below(tree_.Find(L"North"));
    ASSERT_EQ(below.size(), 3u);
    EXPECT_EQ(below.back(), tree_.Find(L"North"));
}

// The changes that set a channel's record, in the order a session brings them; the
// state is the record's, the owner's tree and the mirror only show it.
TEST_F(DeviceTreeModelTest, AChannelsStateIsReadFromItsRecordAsItsChangesSetIt) {
    model_.Reload();
    model_.CopyToMirrors();
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    _CHANNEL_INFO__* door = FindChannelInfo(door_);
    ASSERT_TRUE(gate && door);
    auto wall = [&](LONG live, LONG recording, ChannelState shown) {
        door->LiveHandle = live;
        door->Recording = recording;
        DeviceTreeModel::ShowChannel(door, shown);  // no preview tree here: the record only
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        ChannelState state;
        int image;  // in the owner and the mirror; -1: a wall change, which reaches the preview's trees only
    } steps[] = {
        {"loaded", [] {}, ChannelState::kOffline, kImgChnOffline},
        {"logged in", [&] { model_.ShowChannelsLoggedIn(gate->TreeItem); }, ChannelState::kIdle, kImgChnIdle},
        {"playing", [&] { wall(7, 0, ChannelState::kLive); }, ChannelState::kLive, -1},
        {"recording", [&] { wall(7, 1, ChannelState::kRecording); }, ChannelState::kRecording, -1},
        {"link lost", [&] { model_.ShowChannelsOffline(gate->TreeItem); }, ChannelState::kOffline, kImgChnOffline},
        // Its kind shows a view that outlived the link again, as live.
        {"logged in again", [&] { model_.ShowChannelsLoggedIn(gate->TreeItem); }, ChannelState::kRecording,
         kImgChnShown},
        // One that does not: the channel is idle while its old player lasts.
        {"logged in, other kind",
         [&] {
             model_.ShowChannelsOffline(gate->TreeItem);
             gate->DevType = 0;
             model_.ShowChannelsLoggedIn(gate->TreeItem);
         },
         ChannelState::kIdle, kImgChnIdle},
        {"recording ended", [&] { wall(7, 0, ChannelState::kLive); }, ChannelState::kLive, -1},
        {"stopped", [&] { wall(-1, 0, ChannelState::kIdle); }, ChannelState::kIdle, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(DeviceTreeModel::StateOf(*door), s.state);
        if (s.image < 0) continue;
        EXPECT_EQ(tree_.At(door->TreeItem).image, s.image);
        EXPECT_EQ(mirror_.entries.at(door).image, s.image);
    }
    // An image decides nothing: shown offline, the idle channel stays idle.
    model_.SetImage(door->TreeItem, kImgChnOffline);
    EXPECT_EQ(mirror_.entries.at(door).image, kImgChnOffline);
    EXPECT_EQ(DeviceTreeModel::StateOf(*door), ChannelState::kIdle);
    // The device's other channels went through the same changes.
    EXPECT_EQ(DeviceTreeModel::StateOf(*FindChannelInfo(porch_)), ChannelState::kIdle);
    EXPECT_EQ(DeviceTreeModel::StateOf(*FindChannelInfo(deepHall_)), ChannelState::kOffline);
}

TEST_F(DeviceTreeModelTest, MirrorsFollowInsertsRenamesAndDeletesWithThePollEntries) {
    model_.Reload();
    model_.CopyToMirrors();
    LoadPollEntries();
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    EXPECT_EQ(mirror_.entries.size(), tree_.Size());
    EXPECT_EQ(mirror_.entries.at(gate).text, L"Gate");
    // An area added below Gate's area reaches the mirror under the same parent.
    _AREA_INFO__* area = model_.AddArea(tree_.ParentOf(gate->TreeItem), 77, L"East");
    ASSERT_TRUE(area && mirror_.entries.count(area));
    EXPECT_EQ(mirror_.entries.at(area).parent, tree_.RecordOf(tree_.ParentOf(gate->TreeItem)));
    model_.RenameArea(area, L"West");
    EXPECT_EQ(std::wstring(area->AreaName), L"West");
    EXPECT_EQ(mirror_.entries.at(area).text, L"West");
    // A deleted channel takes its poll entry; its record is the deleter's.
    _CHANNEL_INFO__* door = FindChannelInfo(door_);
    ASSERT_TRUE(FindGroupChannelByChannel(door_));
    model_.Delete(door->TreeItem);
    EXPECT_EQ(FindGroupChannelByChannel(door_), nullptr);
    EXPECT_EQ(mirror_.entries.count(door), 0u);
    EXPECT_EQ(FindChannelInfo(door_), door);
    EXPECT_EQ(tree_.Texts(gate->TreeItem), (std::vector<std::wstring>{L"Front", L"Porch"}));
}

TEST_F(DeviceTreeModelTest, FittingAReportedCountDropsAndAddsRowsRecordsAndItems) {
    model_.Reload();
    model_.CopyToMirrors();
    LoadPollEntries();
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    // Two channels: Porch (3) goes with its views; the poll entry of Door stays.
    ASSERT_TRUE(model_.FitChannelRows(gate->TreeItem, 2));
    EXPECT_EQ(ChannelNumbers(gate_), (std::vector<int>{1, 2}));
    EXPECT_EQ(tree_.closedChannels, std::vector<LONG>{porch_});
    EXPECT_EQ(FindChannelInfo(porch_), nullptr);
    EXPECT_EQ(tree_.Texts(gate->TreeItem), (std::vector<std::wstring>{L"Front", L"Door"}));
    EXPECT_NE(FindGroupChannelByChannel(door_), nullptr);
    // Four: two default rows, idle in the owner and the mirror.
    ASSERT_TRUE(model_.FitChannelRows(gate->TreeItem, 4));
    EXPECT_EQ(ChannelNumbers(gate_), (std::vector<int>{1, 2, 3, 4}));
    const std::vector<HTREEITEM> items = model_.ChannelItems(gate->TreeItem);
    ASSERT_EQ(items.size(), 4u);
    auto* added = static_cast<_CHANNEL_INFO__*>(tree_.RecordOf(items[3]));
    EXPECT_EQ(added->ChNo, 3);
    EXPECT_EQ(tree_.At(items[3]).image, kImgChnIdle);
    EXPECT_EQ(DeviceTreeModel::StateOf(*added), ChannelState::kIdle);
    EXPECT_EQ(mirror_.entries.at(added).parent, gate);
    EXPECT_TRUE(tree_.At(gate->TreeItem).expanded);
    EXPECT_FALSE(model_.FitChannelRows(gate->TreeItem, 0));
}

// Loaded while the channel table could not be read: the count is unknown, not 0, and a
// recount once it reads again brings the stored channels, idle, into every tree.
TEST_F(DeviceTreeModelTest, ARecountAfterAnUnreadableLoadBringsTheStoredChannels) {
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoMng RENAME TO CarmeraInfoAside"));
    model_.Reload();
    model_.CopyToMirrors();
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoAside RENAME TO CarmeraInfoMng"));
    EXPECT_FALSE(g_dbErrors.empty());
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->ChannelRows, -1);
    EXPECT_TRUE(model_.ChannelItems(gate->TreeItem).empty());
    g_dbErrors.clear();
    model_.RecountChannelRows(gate->TreeItem);
    EXPECT_TRUE(g_dbErrors.empty());
    EXPECT_EQ(gate->ChannelRows, 3);
    EXPECT_EQ(tree_.Texts(gate->TreeItem), (std::vector<std::wstring>{L"Front", L"Door", L"Porch"}));
    _CHANNEL_INFO__* door = FindChannelInfo(door_);
    ASSERT_TRUE(door);
    EXPECT_EQ(DeviceTreeModel::StateOf(*door), ChannelState::kIdle);
    EXPECT_EQ(mirror_.entries.at(door).image, kImgChnIdle);
    EXPECT_EQ(mirror_.entries.at(door).parent, gate);
    // Shown already: a recount loads nothing twice.
    model_.RecountChannelRows(gate->TreeItem);
    EXPECT_EQ(model_.ChannelItems(gate->TreeItem).size(), 3u);
}

// A device whose address changed loses its channels with their pins and poll entries: all of
// them, or, refused, none, with the items and records as they were. Door is in two poll
// groups: both its entries go from memory.
TEST_F(DeviceTreeModelTest, ChannelRowsGoWithTheirPinsAndPollEntriesOrNotAtAll) {
    AddGroupRow(AddGroup(L"H"), door_, gate_);
    model_.Reload();
    LoadPollEntries();
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    auto rows = [&] {
        std::vector<int> n;
        for (LPCWSTR table : {L"CarmeraInfoMng", L"MapHotPointMng", L"GroupPollChnMng"})
            n.push_back(CountRows(CString(L"SELECT * FROM ") + table + L" WHERE DevID = ?", {gate_}));
        return n;
    };
    auto entriesOfDoor = [&] {
        int n = 0;
        for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;)
            n += g_GroupChnList.GetNext(pos)->ChannelID == door_;
        return n;
    };
    ASSERT_EQ(rows(), (std::vector<int>{3, 1, 2}));
    ASSERT_EQ(entriesOfDoor(), 2);
    ASSERT_TRUE(
        ExecuteSql(L"CREATE TRIGGER RefuseDeletes BEFORE DELETE ON GroupPollChnMng "
                   L"BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    g_dbErrors.clear();
    EXPECT_FALSE(model_.RemoveChannelRows(gate->TreeItem));
    EXPECT_TRUE(rig::PumpUntil([] { return !g_dbErrors.empty(); })) << "shown once the call is over";
    EXPECT_EQ(rows(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(entriesOfDoor(), 2);
    EXPECT_EQ(tree_.Texts(gate->TreeItem), (std::vector<std::wstring>{L"Front", L"Door", L"Porch"}));
    EXPECT_NE(FindChannelInfo(door_), nullptr);
    EXPECT_TRUE(tree_.closedDevices.empty());

    ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER RefuseDeletes"));
    EXPECT_TRUE(model_.RemoveChannelRows(gate->TreeItem));
    EXPECT_EQ(rows(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(tree_.Texts(gate->TreeItem).empty());
    EXPECT_EQ(FindChannelInfo(door_), nullptr);
    EXPECT_EQ(entriesOfDoor(), 0);
    EXPECT_EQ(tree_.closedDevices, std::vector<LONG>{gate_});
}

TEST_F(DeviceTreeModelTest, AnAreaDeletionTakesEveryUsersRowsViewsItemsAndRecords) {
    model_.Reload();
    model_.CopyToMirrors();
    LoadPollEntries();
    HTREEITEM north = tree_.Find(L"North");
    _AREA_INFO__* area = static_cast<_AREA_INFO__*>(tree_.RecordOf(north));
    model_.DeleteArea(north);
    EXPECT_EQ(tree_.closedDevices, std::vector<LONG>{deep_});
    for (int dev : {deep_, bobsNorth_}) EXPECT_EQ(Rows(L"DeviceInfoMng", L"DevID", dev), 0) << dev;
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", deep_), 0);
    EXPECT_EQ(Rows(L"DevAreaMng", L"AreaID", north_), 0);
    EXPECT_EQ(FindServerInfo(deep_), nullptr);
    EXPECT_EQ(tree_.Find(L"North"), nullptr);
    EXPECT_EQ(mirror_.entries.count(area), 0u);
    EXPECT_EQ(tree_.redraws, 1);
    // A device: its rows, records and item.
    model_.DeleteDevice(FindServerInfo(gate_)->TreeItem);
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", gate_), 0);
    EXPECT_EQ(Rows(L"GroupPollChnMng", L"DevID", gate_), 0);
    EXPECT_EQ(FindServerInfo(gate_), nullptr);
    EXPECT_EQ(FindChannelInfo(door_), nullptr);
    EXPECT_EQ(FindGroupChannelByChannel(door_), nullptr);
    EXPECT_EQ(tree_.Texts(tree_.Find(GetLangString(lang::kDeviceList))), std::vector<std::wstring>{});
}

// A deletion the database refuses part way (its last statement, an area's row; a device's poll
// entries) takes back the rows it wrote and leaves the records, items and views as they were.
TEST_F(DeviceTreeModelTest, ADeletionTheDatabaseRefusesChangesNothing) {
    model_.Reload();
    model_.CopyToMirrors();
    LoadPollEntries();
    struct Case {
        const char* name;
        const wchar_t* table;
        std::function<bool()> remove;
    } cases[] = {
        {"area", L"DevAreaMng", [&] { return model_.DeleteArea(tree_.Find(L"North")); }},
        {"device", L"GroupPollChnMng", [&] { return model_.DeleteDevice(FindServerInfo(gate_)->TreeItem); }},
    };
    auto rows = [] {
        std::vector<int> n;
        for (LPCWSTR table :
             {L"DevAreaMng", L"DeviceInfoMng", L"CarmeraInfoMng", L"MapHotPointMng", L"GroupPollChnMng"})
            n.push_back(CountTableRows(table));
        return n;
    };
    const std::vector<int> before = rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ExecuteSql(CString(L"CREATE TRIGGER RefuseDeletes BEFORE DELETE ON ") + c.table +
                               L" BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        g_dbErrors.clear();
        EXPECT_FALSE(c.remove());
        EXPECT_TRUE(rig::PumpUntil([] { return !g_dbErrors.empty(); })) << "shown once the call is over";
        EXPECT_EQ(rows(), before);
        EXPECT_NE(FindServerInfo(deep_), nullptr);
        EXPECT_NE(FindServerInfo(gate_), nullptr);
        EXPECT_NE(FindChannelInfo(door_), nullptr);
        EXPECT_NE(tree_.Find(L"North"), nullptr);
        EXPECT_TRUE(tree_.closedDevices.empty());
        EXPECT_EQ(tree_.redraws, 0);
        ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER RefuseDeletes"));
    }
}

// A grown site (big_site.h: its rows written round the areas and devices) loads in the stored
// order into the owner's tree and the mirror alike, each channel under its own device with the
// first of its pins, each device with its count of rows; the other user's devices stay out.
TEST_F(DeviceTreeModelTest, AGrownSiteLoadsInStoredOrderWithEachChannelsOwnPin) {
    vistrel::localdb::BigSiteShape shape;
    shape.devices = 500;
    vistrel::localdb::SeededSite site;
    std::string error;
    ASSERT_TRUE(vistrel::localdb::SeedBigSite(theApp.m_pConnection.get(), shape, &site, &error)) << error;
    // A second pin of a pinned channel: the first one (by PinID) is the channel's.
    const auto& pinnedDevice = site.devices[6];  // its first channel is the seventh row written: pinned
    ASSERT_TRUE(pinnedDevice.pinned[0]);
    AddPin(int(pinnedDevice.devId), int(pinnedDevice.channelIds[0]));
    std::map<int64_t, int> firstPin;
    for (auto rs = OpenRecordset(L"SELECT PinID, ChannelID FROM MapHotPointMng ORDER BY PinID"); !rs->IsEOF();
         rs->MoveNext())
        firstPin.emplace(GetFieldInt(GetField(*rs, L"ChannelID")), GetFieldInt(GetField(*rs, L"PinID")));
    model_.Reload();

    // The seeded rows sit below the fixture's: "Device list" holds Gate first, then the
    // seeded devices, then North and the seeded areas.
    HTREEITEM list = tree_.Find(GetLangString(lang::kDeviceList));
    ASSERT_TRUE(list);
    std::vector<std::pair<int, const void*>> owner;  // depth and record, depth first
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        owner.push_back({depth, tree_.RecordOf(item)});
        for (HTREEITEM c : tree_.ChildrenOf(item)) walk(c, depth + 1);
    };
    for (HTREEITEM c : tree_.ChildrenOf(list))
        if (c != FindServerInfo(gate_)->TreeItem && tree_.TextOf(c) != L"North") walk(c, 1);
    std::vector<std::pair<int, const void*>> want;
    for (const vistrel::localdb::LoadRow& r : vistrel::localdb::LoadOrder(site, shape.channels)) {
        if (r.depth == 0) continue;
        const void* record = nullptr;
        if (r.kind == vistrel::localdb::LoadRow::kArea)
            record = tree_.RecordOf(tree_.Find(CString(r.name.c_str())));
        else if (r.kind == vistrel::localdb::LoadRow::kDevice)
            record = FindServerInfo(int(r.id));
        else
            record = FindChannelInfo(int(r.id));
        ASSERT_TRUE(record) << r.name;
        want.push_back({r.depth, record});
    }
    ASSERT_EQ(owner.size(), want.size());
    EXPECT_TRUE(owner == want) << "the owner's tree is not in the stored order";

    for (const auto& d : site.devices) {
        _SERVER_INFO__* s = FindServerInfo(int(d.devId));
        ASSERT_TRUE(s) << d.name;
        EXPECT_EQ(s->ChannelRows, shape.channels) << d.name;
        EXPECT_EQ(s->AreaID, d.areaId) << d.name;
        EXPECT_EQ(mirror_.entries.at(s).parent, tree_.RecordOf(tree_.ParentOf(s->TreeItem))) << d.name;
        for (int ch = 0; ch < shape.channels; ++ch) {
            _CHANNEL_INFO__* c = FindChannelInfo(int(d.channelIds[size_t(ch)]));
            ASSERT_TRUE(c) << d.name << " " << ch;
            EXPECT_EQ(c->DevID, d.devId);
            EXPECT_EQ(c->ChNo, ch);
            EXPECT_EQ(tree_.ParentOf(c->TreeItem), s->TreeItem);
            EXPECT_EQ(mirror_.entries.at(c).parent, s);
            EXPECT_EQ(c->HasPin != 0, d.pinned[size_t(ch)]) << d.name << " " << ch;
            if (c->HasPin) {
                EXPECT_EQ(c->PinID, firstPin.at(c->ChannelID));
            }
        }
    }
    // The mirror got every item below the same parent, siblings in the owner's order.
    std::map<const void*, std::vector<const void*>> mirrorChildren;
    for (const void* r : mirror_.order) mirrorChildren[mirror_.entries.at(r).parent].push_back(r);
    for (const auto& [depth, record] : owner) {
        std::vector<const void*> children;
        for (HTREEITEM c : tree_.ChildrenOf(static_cast<const BYTE*>(record)[0] == NODE_AREA
                                                ? static_cast<const _AREA_INFO__*>(record)->TreeItem
                                            : static_cast<const BYTE*>(record)[0] == NODE_SERVER
                                                ? static_cast<const _SERVER_INFO__*>(record)->TreeItem
                                                : static_cast<const _CHANNEL_INFO__*>(record)->TreeItem))
            children.push_back(tree_.RecordOf(c));
        EXPECT_EQ(mirrorChildren[record], children);
    }
    EXPECT_EQ(mirror_.entries.size(), tree_.Size());
}

namespace {

// Text, image, record and depth of each item, depth first.
using ItemRows = std::vector<std::tuple<std::wstring, int, const void*, int>>;

ItemRows RowsOf(FakeTree& tree, HTREEITEM parent = TVI_ROOT, int depth = 0) {
    ItemRows rows;
    for (HTREEITEM c : tree.ChildrenOf(parent)) {
        rows.emplace_back(tree.TextOf(c).GetString(), tree.ImageOf(c), tree.RecordOf(c), depth);
        for (auto& r : RowsOf(tree, c, depth + 1)) rows.push_back(r);
    }
    return rows;
}

ItemRows RowsOf(CTreeCtrl& tree, HTREEITEM first, int depth = 0) {
    ItemRows rows;
    for (HTREEITEM c = first; c; c = tree.GetNextSiblingItem(c)) {
        int image = -1, selected = -1;
        tree.GetItemImage(c, image, selected);
        rows.emplace_back(tree.GetItemText(c).GetString(), image, reinterpret_cast<const void*>(tree.GetItemData(c)),
                          depth);
        for (auto& r : RowsOf(tree, tree.GetChildItem(c), depth + 1)) rows.push_back(r);
    }
    return rows;
}

}  // namespace

// A tree made after the load (the poll-group editor's) is copied from the model's memory: the
// owner's items as they stand after renames, images, an added area, a deleted device and fitted
// channels, each below its parent in the owner's order; registered, the copy then follows the
// model as a mirror.
TEST_F(DeviceTreeModelTest, ATreeMadeLaterIsCopiedAsTheOwnersStandsAndFollowsIt) {
    model_.Reload();
    LoadPollEntries();
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    model_.RenameChannel(FindChannelInfo(door_), L"Back door");
    model_.SetImage(gate->TreeItem, kImgDevLoggedIn);
    model_.SetImage(FindChannelInfo(porch_)->TreeItem, kImgChnRecording);
    model_.RenameArea(model_.AddArea(tree_.ParentOf(gate->TreeItem), 77, L"East"), L"West");
    model_.DeleteDevice(FindServerInfo(deep_)->TreeItem);
    ASSERT_TRUE(model_.FitChannelRows(gate->TreeItem, 4));

    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"copy", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    CTreeCtrl copy;
    ASSERT_TRUE(copy.Create(WS_CHILD | TVS_HASBUTTONS, CRect(0, 0, 200, 300), &host, 1));
    copy.InsertItem(L"left from before");
    DeviceTreeModel::CopyShownTreeInto(copy);
    const ItemRows owner = RowsOf(tree_);
    ASSERT_EQ(owner.size(), tree_.Size());
    EXPECT_EQ(RowsOf(copy, copy.GetRootItem()), owner);

    RegisterMirrorTree(&copy);
    model_.SetImage(gate->TreeItem, kImgDevIdle);
    model_.RenameChannel(FindChannelInfo(porch_), L"Yard");
    model_.Delete(FindChannelInfo(door_)->TreeItem);
    ASSERT_TRUE(model_.FitChannelRows(gate->TreeItem, 5));
    EXPECT_EQ(RowsOf(copy, copy.GetRootItem()), RowsOf(tree_));
    UnregisterMirrorTree(&copy);
    host.DestroyWindow();
}

// A tree view keeps its items in an array that grows a few entries at a time: trees filled side
// by side leave holes behind each other's arrays at every growth (hundreds of MB at a site's size
// under Wine). A load fills the owner's tree, then each mirror in turn: a reload, and the channels
// a recount brings.
TEST_F(DeviceTreeModelTest, ALoadFillsOneTreeAtATime) {
    FakeMirror second;
    second.tag = 'n';
    std::string inserts;
    tree_.inserts = mirror_.inserts = second.inserts = &inserts;
    model_.AddMirror(&second);
    auto runs = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (out.empty() || out.back() != c) out += c;
        return out;
    };
    model_.Reload();
    EXPECT_EQ(runs(inserts), "omn");
    EXPECT_EQ(second.entries.size(), tree_.Size());

    // A device whose channels the load did not bring gets them on a recount.
    _SERVER_INFO__* deep = FindServerInfo(deep_);
    ASSERT_TRUE(deep);
    ASSERT_TRUE(model_.RemoveChannelRows(deep->TreeItem));
    AddChannel(deep_, 1, L"Hall");
    AddChannel(deep_, 2, L"Stairs");
    inserts.clear();
    model_.RecountChannelRows(deep->TreeItem);
    EXPECT_EQ(inserts, "oommnn");
    model_.RemoveMirror(&second);
}

// The load tells how far it has come, in the user's devices, as it goes: from none before the
// first item to all of them once every tree is filled, never back.
TEST_F(DeviceTreeModelTest, ALoadReportsItsProgressInDevicesAsItGoes) {
    struct Report {
        int done, total;
        size_t ownerItems, mirrorItems;
    };
    std::vector<Report> reports;
    SetLoadProgressSink([&](int done, int total) {
        reports.push_back({done, total, tree_.Size(), mirror_.entries.size()});
    });
    model_.Reload();
    SetLoadProgressSink(nullptr);
    ASSERT_FALSE(reports.empty());
    const int devices = 2;  // Gate and Deep; bob's are not this user's
    EXPECT_EQ(reports.front().done, 0);
    EXPECT_EQ(reports.front().ownerItems, 0u);
    EXPECT_EQ(reports.back().done, devices);
    EXPECT_EQ(reports.back().ownerItems, tree_.Size());
    EXPECT_EQ(reports.back().mirrorItems, tree_.Size());
    bool midway = false;
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].total, devices) << i;
        if (i) {
            EXPECT_GE(reports[i].done, reports[i - 1].done) << i;
        }
        midway = midway || (reports[i].ownerItems > 0 && reports[i].mirrorItems < tree_.Size());
    }
    EXPECT_TRUE(midway) << "no report while the trees filled";

    // Without a listener the load tells no one.
    reports.clear();
    model_.Reload();
    EXPECT_TRUE(reports.empty());
}
