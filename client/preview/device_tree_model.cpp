// The device tree's rows, records and items in every tree.
#include "device_tree_model.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "client_db.h"
#include "client_seams.h"
#include "device_connection_rules.h"
#include "device_dialog_rules.h"
#include "device_password.h"
#include "device_tree_rules.h"
#include "lang_ids.h"
#include "language_table.h"
#include "live_players.h"
#include "mfc_helpers.h"
#include "model_list_ops.h"
#include "model_queries.h"
#include "record_tree_ctrl.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::model;

namespace {

CString Text(const Recordset& rs, LPCWSTR column) { return GetFieldText(GetField(rs, column)); }
int Int(const Recordset& rs, LPCWSTR column) { return GetFieldInt(GetField(rs, column)); }

// The item of each record in each registered mirror tree, as the model put it there. Others
// rebuild mirror trees too: an item is used only while it still carries its record, and one
// that does not is looked for again. A tree window made anew starts with none.
struct RecordItems {
    HWND window = nullptr;
    std::unordered_map<const void*, HTREEITEM> items;
};
std::unordered_map<const void*, HTREEITEM>& ItemsOf(const CTreeCtrl& tree) {
    static std::unordered_map<const CTreeCtrl*, RecordItems> trees;
    RecordItems& known = trees[&tree];
    if (known.window != tree.m_hWnd) {
        known.items.clear();
        known.window = tree.m_hWnd;
    }
    return known.items;
}

// A registered mirror tree: its item of a record is the one carrying the record as data.
class TreeCtrlMirror : public DeviceTreeModel::Mirror {
public:
    explicit TreeCtrlMirror(CTreeCtrl& tree) : t(tree), items(ItemsOf(tree)) {}

    void Insert(const void* parent, const CString& text, int image, void* record) override {
        if (!t.m_hWnd) return;
        HTREEITEM under = parent ? Find(parent) : TVI_ROOT;
        if (!under) return;
        if (HTREEITEM copy = InsertDataItem(t, under, text, image, DWORD_PTR(record))) items[record] = copy;
    }
    void SetImage(const void* record, int image) override {
        if (HTREEITEM item = Find(record)) t.SetItemImage(item, image, image);
    }
    void SetText(const void* record, const CString& text) override {
        if (HTREEITEM item = Find(record)) t.SetItemText(item, text);
    }
    void Remove(const void* record) override {
        HTREEITEM item = Find(record);
        if (!item) return;
        Forget(t.GetChildItem(item));
        items.erase(record);
        t.DeleteItem(item);
    }
    void Clear() override {
        items.clear();
        if (t.m_hWnd) t.DeleteAllItems();
    }

private:
    HTREEITEM Find(const void* record) {
        if (!t.m_hWnd) return nullptr;
        auto known = items.find(record);
        if (known != items.end() && t.GetItemData(known->second) == DWORD_PTR(record)) return known->second;
        HTREEITEM found = FindTreeItemByData(t, nullptr, DWORD_PTR(record));
        if (found)
            items[record] = found;
        else if (known != items.end())
            items.erase(known);
        return found;
    }
    // The records of the items from first on (its siblings and their subtrees) leave the map.
    void Forget(HTREEITEM first) {
        for (HTREEITEM c = first; c; c = t.GetNextSiblingItem(c)) {
            items.erase(reinterpret_cast<const void*>(t.GetItemData(c)));
            Forget(t.GetChildItem(c));
        }
    }
    CTreeCtrl& t;
    std::unordered_map<const void*, HTREEITEM>& items;
};

// The device tree as the model last made it, without a window: every change of the trees
// reaches it first, as it reaches the mirror trees. For each record its parent, image and
// children in order; its text is the record's name, or the one set when that differs. A tree
// made after the load (the poll-group editor's) is copied from here, not read item by item
// from the preview's control (under Wine a tree view looks an item up among all its items).
class RecordTree : public DeviceTreeModel::Mirror {
public:
    struct Node {
        const void* parent = nullptr;
        int image = 0;
        std::vector<void*> children;
        std::unique_ptr<CString> text;  // when it is not the record's name
    };

    void Insert(const void* parent, const CString& text, int image, void* record) override {
        auto under = parent ? nodes_.find(parent) : nodes_.end();
        if (parent && under == nodes_.end()) return;  // as a mirror without the parent
        Remove(record);                               // a record's memory used again
        (parent ? under->second.children : top_).push_back(record);
        Node& n = nodes_[record];
        n.parent = parent;
        n.image = image;
        SetText(record, text);
    }
    void SetImage(const void* record, int image) override {
        auto it = nodes_.find(record);
        if (it != nodes_.end()) it->second.image = image;
    }
    void SetText(const void* record, const CString& text) override {
        auto it = nodes_.find(record);
        if (it == nodes_.end()) return;
        if (text == NameOf(record))
            it->second.text.reset();
        else
            it->second.text = std::make_unique<CString>(text);
    }
    void Remove(const void* record) override {
        auto it = nodes_.find(record);
        if (it == nodes_.end()) return;
        std::vector<void*>& siblings = it->second.parent ? nodes_[it->second.parent].children : top_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), record));
        Drop(record);
    }
    void Clear() override {
        nodes_.clear();
        top_.clear();
    }

    const std::vector<void*>& Top() const { return top_; }
    const Node& Of(const void* record) const { return nodes_.at(record); }
    CString TextOf(const void* record) const {
        const Node& n = Of(record);
        return n.text ? *n.text : NameOf(record);
    }
    static BYTE KindOf(const void* record) { return *static_cast<const BYTE*>(record); }

private:
    static CString NameOf(const void* record) {
        switch (KindOf(record)) {
        case NODE_AREA: return static_cast<const _AREA_INFO__*>(record)->AreaName;
        case NODE_SERVER: return static_cast<const _SERVER_INFO__*>(record)->ServerName;
        default: return static_cast<const _CHANNEL_INFO__*>(record)->ChName;
        }
    }
    void Drop(const void* record) {
        auto it = nodes_.find(record);
        if (it == nodes_.end()) return;
        const std::vector<void*> children = std::move(it->second.children);
        nodes_.erase(it);
        for (const void* c : children) Drop(c);
    }
    std::unordered_map<const void*, Node> nodes_;
    std::vector<void*> top_;
};

RecordTree& ShownTree() {
    static RecordTree tree;
    return tree;
}

// The tree in memory, then each registered mirror tree for the time of a call.
template <class F>
void ForEachRegisteredMirror(F f) {
    f(ShownTree());
    const auto& trees = MirrorTrees();
    for (INT_PTR i = 0; i < trees.GetSize(); ++i) {
        TreeCtrlMirror mirror(*trees[i]);
        f(mirror);
    }
}

// The poll-group tree's items of the channel's first entry.
void ShowInGroupTree(const _CHANNEL_INFO__* channel, int image) {
    CTreeCtrl* groups = PreviewTrees().groupTree;
    _GROUP_CHN_INFO_* entry = FindGroupChannelByChannel(channel->ChannelID);
    if (groups && groups->m_hWnd && entry && entry->TreeItem) groups->SetItemImage(entry->TreeItem, image, image);
}

}  // namespace

void SetRecordAddress(_SERVER_INFO__* s, const CString& address) {
    s->AddressTooLong = vistrel::devdlg::AddressFitsRecord(address.GetString()) ? 0 : 1;
    if (s->AddressTooLong)
        s->DevIP[0] = 0;
    else
        SetField(s->DevIP, address);
}

void DeviceTreeModel::AddMirror(Mirror* mirror) {
    if (mirror && std::find(m_mirrors.begin(), m_mirrors.end(), mirror) == m_mirrors.end()) m_mirrors.push_back(mirror);
}

void DeviceTreeModel::RemoveMirror(Mirror* mirror) {
    m_mirrors.erase(std::remove(m_mirrors.begin(), m_mirrors.end(), mirror), m_mirrors.end());
}

// ---- load ----

void DeviceTreeModel::RecountChannelRows(Item deviceItem) {
    auto* s = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    if (!s) return;
    s->ChannelRows = CountStoredChannels(int(s->DevID));
    // The load that could not count the rows may not have read them either.
    if (s->ChannelRows > 0 && m_owner.ChildrenOf(deviceItem).empty())
        LoadChannels(s->DevID, deviceItem, ChannelState::kIdle, true);
}

CString DeviceTreeModel::StoredAddress(const _SERVER_INFO__& s) {
    return s.AddressTooLong ? GetFieldWhere(L"DeviceInfoMng", L"DevIP", L"DevID", int(s.DevID)) : CString(s.DevIP);
}

std::map<long, DeviceTreeModel::SavedView> DeviceTreeModel::SavedViews(int devId) {
    std::map<long, SavedView> saved;
    auto rs = OpenRecordset(
        L"SELECT ChannelID, SavePreview, SaveWndIndex, SaveRecord FROM [CarmeraInfoMng] WHERE DevID = ?", {devId});
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
        if (_wtoi(Text(*rs, L"SavePreview")))
            saved[Int(*rs, L"ChannelID")] = {_wtoi(Text(*rs, L"SaveWndIndex")), _wtoi(Text(*rs, L"SaveRecord")) != 0};
    return saved;
}

// ---- areas, devices and channels added, renamed and deleted ----

_AREA_INFO__* DeviceTreeModel::AddArea(Item parentItem, int areaId, const CString& name) {
    ScopedLock<CModelLock> lock(g_csArea);
    _AREA_INFO__* area = NewAreaInfo();
    area->AreaID = areaId;
    SetField(area->AreaName, name);
    area->TreeItem = Insert(parentItem, area->AreaName, kImgArea, area);
    AddAreaInfo(area);
    return area;
}

void DeviceTreeModel::RenameArea(_AREA_INFO__* area, const CString& name) {
    g_csArea.Lock();
    SetField(area->AreaName, name);
    g_csArea.Unlock();
    Rename(area->TreeItem, area->AreaName);
}

void DeviceTreeModel::RenameChannel(_CHANNEL_INFO__* channel, const CString& name) {
    SetField(channel->ChName, name);
    Rename(channel->TreeItem, channel->ChName);
    ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = ? WHERE ChannelID = ?", {name, int(channel->ChannelID)});
}

bool DeviceTreeModel::DeleteDeviceRows(int devId) {
    for (LPCWSTR sql :
         {L"DELETE FROM [DeviceInfoMng] WHERE DevID = ?", L"DELETE FROM [CarmeraInfoMng] WHERE DevID = ?",
          L"DELETE FROM [MapHotPointMng] WHERE DevID = ?", L"DELETE FROM [GroupPollChnMng] WHERE DevID = ?"})
        if (!ExecuteSql(sql, {devId})) return false;
    return true;
}

bool DeviceTreeModel::DeleteArea(Item top) {
    std::vector<_SERVER_INFO__*> servers;
    std::vector<_AREA_INFO__*> areas;
    for (Item item : Below(top)) {
        if (auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER))
            servers.push_back(s);
        else if (auto* a = RecordOf<_AREA_INFO__>(item, NODE_AREA))
            areas.push_back(a);
    }
    {
        // Rows: the devices of every client user in these areas, then the areas; all or none.
        // A box's message loop could free the records used below: errors are shown afterwards.
        LaterDbErrors later;
        DbSavepoint write("delete_area");
        if (!write.open()) return false;
        std::vector<std::pair<std::wstring, int>> stored;
        {
            auto rs = OpenRecordset(L"SELECT DevID, AreaID FROM [DeviceInfoMng] ORDER BY DevID ASC");
            if (!rs->IsOpen()) return false;
            for (; !rs->IsEOF(); rs->MoveNext())
                stored.push_back({Text(*rs, L"AreaID").GetString(), Int(*rs, L"DevID")});
        }
        std::vector<long> areaIds;
        for (const _AREA_INFO__* a : areas) areaIds.push_back(a->AreaID);
        std::vector<int> below;
        for (const _SERVER_INFO__* s : servers) below.push_back(s->DevID);
        for (int devId : DevicesOfDeletedAreas(stored, areaIds, below))
            if (!DeleteDeviceRows(devId)) return false;
        for (const _AREA_INFO__* a : areas)
            if (!ExecuteSql(L"DELETE FROM [DevAreaMng] WHERE AreaID = ?", {int(a->AreaID)})) return false;
        if (!write.Commit()) return false;
    }
    for (_SERVER_INFO__* s : servers) m_owner.CloseViewsOfDevice(s);
    // Items first (they still read the records), then the records.
    Delete(top);
    for (const _AREA_INFO__* a : areas) RemoveAreaInfo(a->AreaID);
    for (_SERVER_INFO__* s : servers) {
        const int devId = s->DevID;
        RemoveChannelsOfServer(devId);
        RemoveServerInfo(devId);
    }
    m_owner.RedrawMap();
    return true;
}

bool DeviceTreeModel::DeleteDevice(Item item) {
    _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!server) return false;
    const int devId = server->DevID;
    {
        LaterDbErrors later;
        DbSavepoint write("delete_device");
        if (!write.open() || !DeleteDeviceRows(devId) || !write.Commit()) return false;
    }
    m_owner.CloseViewsOfDevice(server);
    Delete(item);
    RemoveChannelsOfServer(devId);
    RemoveServerInfo(devId);
    m_owner.RedrawMap();
    return true;
}

bool DeviceTreeModel::RemoveChannelRows(Item deviceItem) {
    auto* s = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    if (!s) return false;
    const std::vector<Item> children = m_owner.ChildrenOf(deviceItem);
    if (children.empty()) return true;
    const int devId = s->DevID;
    {
        // A box's message loop could free the records used below: errors are shown afterwards.
        LaterDbErrors later;
        DbSavepoint write("remove_channel_rows");
        if (!write.open()) return false;
        for (LPCWSTR sql :
             {L"DELETE FROM [MapHotPointMng] WHERE DevID = ?", L"DELETE FROM [GroupPollChnMng] WHERE DevID = ?",
              L"DELETE FROM [CarmeraInfoMng] WHERE DevID = ?"})
            if (!ExecuteSql(sql, {devId})) return false;
        if (!write.Commit()) return false;
    }
    // The views that show these channels go before their records.
    m_owner.CloseViewsOfDevice(s);
    for (Item c : children) {
        if (auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL)) m_owner.StopPlaybackOfChannel(ch);
        Delete(c);
    }
    RemoveChannelsOfServer(devId);
    m_owner.RedrawMap();
    return true;
}

namespace {

// A channel row with the default name and settings; its ChannelID, -1 when refused.
long InsertDefaultChannelRow(int devId, int number) {
    CString name;
    name.Format(L"%s%02d", GetLangString(lang::kChannelNamePrefixS).GetString(), number);
    const int stream = theApp.m_nDefaultCodeStream, alarm = theApp.m_bDefaultAlarmEnable;
    return ExecuteInsert(
        L"INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
        L"SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
        L"AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
        L"AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) "
        L"VALUES (?, ?, ?, '0', '0', '-1', ?, ?, '1', '1', '0', '1', '1', '1', ?, '1', '1', '0', ?, "
        L"'1', '1', '0')",
        {devId, number, name, stream, alarm, alarm, alarm});
}

}  // namespace

bool DeviceTreeModel::FitChannelRows(Item deviceItem, int count) {
    auto* s = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    if (!s || count <= 0) return false;
    const int devId = s->DevID;
    // A box's message loop could free the records used below: errors are shown afterwards.
    LaterDbErrors later;
    ChannelRowFit fit;
    std::vector<long> added;
    {
        DbSavepoint write("channel_rows");
        if (!write.open()) return false;
        // The stored rows decide, not the records: a load that failed has none of them.
        std::vector<StoredChannelRow> rows;
        {
            auto rs = OpenRecordset(
                L"SELECT ChannelID, ChNo FROM [CarmeraInfoMng] WHERE DevID = ? "
                L"ORDER BY ChannelID ASC",
                {devId});
            if (!rs->IsOpen()) return false;
            for (; !rs->IsEOF(); rs->MoveNext())
                rows.push_back({GetFieldInt(GetField(*rs, L"ChannelID")), GetFieldInt(GetField(*rs, L"ChNo"))});
        }
        fit = vistrel::model::FitChannelRows(rows, count);
        for (long id : fit.dropped)
            for (LPCWSTR sql : {L"DELETE FROM [MapHotPointMng] WHERE ChannelID = ?",
                                L"DELETE FROM [GroupPollChnMng] WHERE ChannelID = ?",
                                L"DELETE FROM [CarmeraInfoMng] WHERE ChannelID = ?"})
                if (!ExecuteSql(sql, {id})) return false;
        for (int n : fit.added) {
            const long id = InsertDefaultChannelRow(devId, n);
            if (id < 0) return false;
            added.push_back(id);
        }
        if (!write.Commit()) return false;
    }
    RemoveChannelRecords(s, fit.dropped);
    if (!added.empty()) LoadChannels(devId, deviceItem, ChannelState::kIdle, true, &added);
    m_owner.ExpandItem(deviceItem);
    return true;
}

void DeviceTreeModel::RemoveChannelRecords(_SERVER_INFO__* s, const std::vector<long>& channelIds) {
    const std::set<long> listed(channelIds.begin(), channelIds.end());
    std::vector<_CHANNEL_INFO__*> doomed;
    for (_CHANNEL_INFO__* ch : ChannelsOfDevice(s->DevID))
        if (listed.count(ch->ChannelID)) doomed.push_back(ch);
    if (doomed.empty()) return;
    // The views that show these channels go before their records.
    for (_CHANNEL_INFO__* ch : doomed) m_owner.CloseViewsOfChannel(ch);
    // Every poll entry of the channels, with its item in the group tree.
    CTreeCtrl* groups = PreviewTrees().groupTree;
    std::vector<int> entries;
    {
        ScopedLock<CModelLock> lock(g_csGroupChn);
        for (long id : channelIds) {
            auto [from, to] = g_GroupChnList.Having(1, id);
            for (auto it = from; it != to; ++it) {
                _GROUP_CHN_INFO_* e = it->second;
                if (groups && groups->m_hWnd && e->TreeItem) groups->DeleteItem(e->TreeItem);
                e->TreeItem = nullptr;
                entries.push_back(e->EntryID);
            }
        }
    }
    for (int entry : entries) RemoveGroupChannel(entry);
    // Items first (they still read the records), then the records.
    for (_CHANNEL_INFO__* ch : doomed) Delete(ch->TreeItem);
    RemoveChannelInfos(doomed);
    // The shown map loads again without the channels' hot points.
    m_owner.RedrawMap();
}

// ---- items ----

BYTE DeviceTreeModel::KindOf(Item item) {
    const BYTE* record = item ? static_cast<const BYTE*>(m_owner.RecordOf(item)) : nullptr;
    return record ? *record : BYTE(0xFF);
}

_SERVER_INFO__* DeviceTreeModel::ServerOfChannel(Item channelItem) {
    return channelItem ? RecordOf<_SERVER_INFO__>(m_owner.ParentOf(channelItem), NODE_SERVER) : nullptr;
}

// Every channel row of the device: rows kept from an earlier login while the
// device reports no channels can be open too, and must close with the rest.
std::vector<DeviceTreeModel::Item> DeviceTreeModel::ChannelItems(Item deviceItem) {
    std::vector<Item> items;
    if (!RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER)) return items;
    for (Item c : m_owner.ChildrenOf(deviceItem))
        if (RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL)) items.push_back(c);
    return items;
}

std::vector<DeviceTreeModel::Item> DeviceTreeModel::Below(Item item) {
    std::vector<Item> items;
    for (Item c : m_owner.ChildrenOf(item)) {
        std::vector<Item> more = Below(c);
        items.insert(items.end(), more.begin(), more.end());
    }
    items.push_back(item);
    return items;
}

template <class F>
void DeviceTreeModel::ForEachMirror(F f) {
    ForEachRegisteredMirror(f);
    // A copy: a mirror may remove itself.
    for (Mirror* m : std::vector<Mirror*>(m_mirrors)) f(*m);
}

void DeviceTreeModel::InsertInMirrors(const void* parentRecord, const CString& text, int image, void* record) {
    ForEachMirror([&](Mirror& m) { m.Insert(parentRecord, text, image, record); });
}

void DeviceTreeModel::CopyIntoMirrors(const std::vector<MirrorCopy>& copies,
                                      const std::function<void(size_t done, size_t of)>& tell) {
    size_t mirrors = 0;
    ForEachMirror([&](Mirror&) { ++mirrors; });
    size_t done = 0;
    ForEachMirror([&](Mirror& m) {
        for (const MirrorCopy& c : copies) {
            m.Insert(c.parent, c.text, c.image, c.record);
            if (tell) tell(++done, mirrors * copies.size());
        }
    });
}

void DeviceTreeModel::ClearMirrors() {
    ForEachMirror([](Mirror& m) { m.Clear(); });
}

void DeviceTreeModel::CopyToMirrors() {
    struct Copy {
        DeviceTreeModel& model;
        Mirror& to;
        void Below(Item from, const void* parent) {
            for (Item c : model.m_owner.ChildrenOf(from)) {
                void* record = model.m_owner.RecordOf(c);
                to.Insert(parent, model.m_owner.TextOf(c), model.m_owner.ImageOf(c), record);
                Below(c, record);
            }
        }
    };
    ForEachMirror([&](Mirror& m) {
        m.Clear();
        Copy{*this, m}.Below(TVI_ROOT, nullptr);
    });
}

void DeviceTreeModel::CopyShownTreeInto(CTreeCtrl& tree) {
    if (!tree.m_hWnd) return;
    const RecordTree& shown = ShownTree();
    auto& items = ItemsOf(tree);
    items.clear();
    tree.SetRedraw(FALSE);
    tree.DeleteAllItems();
    // Areas and devices first, each below its parent's item; then the channels below theirs, so
    // that an insert names a parent near the front of the control's item list.
    std::vector<std::pair<HTREEITEM, void*>> channels;
    std::function<void(const std::vector<void*>&, HTREEITEM)> place = [&](const std::vector<void*>& records,
                                                                          HTREEITEM parent) {
        for (void* r : records) {
            if (RecordTree::KindOf(r) == NODE_CHANNEL) {
                channels.push_back({parent, r});
                continue;
            }
            HTREEITEM item = InsertDataItem(tree, parent, shown.TextOf(r), shown.Of(r).image, DWORD_PTR(r));
            if (!item) continue;
            items[r] = item;
            place(shown.Of(r).children, item);
        }
    };
    place(shown.Top(), TVI_ROOT);
    for (const auto& [parent, r] : channels)
        if (HTREEITEM item = InsertDataItem(tree, parent, shown.TextOf(r), shown.Of(r).image, DWORD_PTR(r)))
            items[r] = item;
    tree.SetRedraw(TRUE);
}

void DeviceTreeModel::SetImage(Item item, int image) {
    if (!item) return;
    m_owner.SetItemImage(item, image);
    const void* record = m_owner.RecordOf(item);
    ForEachMirror([&](Mirror& m) { m.SetImage(record, image); });
    if (auto* channel = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL)) ShowInGroupTree(channel, image);
}

void DeviceTreeModel::Rename(Item item, const CString& text) {
    if (!item) return;
    m_owner.SetItemText(item, text);
    const void* record = m_owner.RecordOf(item);
    ForEachMirror([&](Mirror& m) { m.SetText(record, text); });
}

DeviceTreeModel::Item DeviceTreeModel::Insert(Item parent, const CString& text, int image, void* record) {
    // Only under the parent's counterpart: a mirror without it, or an item at the top, gets nothing.
    if (const void* parentRecord = m_owner.RecordOf(parent))
        ForEachMirror([&](Mirror& m) { m.Insert(parentRecord, text, image, record); });
    return m_owner.InsertItem(parent, text, image, record);
}

void DeviceTreeModel::RemovePollEntries(Item item) {
    std::set<LONG> devices;
    LONG channelId = 0;
    bool channel = false;
    for (Item node : Below(item))
        if (auto* s = RecordOf<_SERVER_INFO__>(node, NODE_SERVER)) devices.insert(s->DevID);
    if (auto* c = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL)) {
        channel = true;
        channelId = c->ChannelID;
    }
    CTreeCtrl* groups = PreviewTrees().groupTree;
    g_csGroupChn.Lock();
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
        POSITION at = pos;
        _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
        if (channel ? e->ChannelID != channelId : devices.count(e->DevID) == 0) continue;
        if (groups && groups->m_hWnd && e->TreeItem) groups->DeleteItem(e->TreeItem);
        g_GroupChnList.RemoveAt(at);
        FreeGroupChannel(e);
    }
    g_csGroupChn.Unlock();
}

void DeviceTreeModel::Delete(Item item) {
    if (!item) return;
    const void* record = m_owner.RecordOf(item);
    ForEachMirror([&](Mirror& m) { m.Remove(record); });
    RemovePollEntries(item);
    m_owner.DeleteItem(item);
}

// ---- channel state ----

ChannelState DeviceTreeModel::StateOf(const _CHANNEL_INFO__& c) {
    return ChannelStateOf({c.Offline != 0, c.StaleLive != 0}, c.LiveHandle != -1, c.Recording != 0);
}

void DeviceTreeModel::ShowChannelsOffline(Item deviceItem) {
    for (Item c : ChannelItems(deviceItem)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        channel->Offline = 1;
        channel->StaleLive = 0;
        SetImage(c, kImgChnOffline);
    }
}

void DeviceTreeModel::ShowChannelsLoggedIn(Item deviceItem) {
    const _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    for (Item c : ChannelItems(deviceItem)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        const bool live = channel->LiveHandle != -1;
        const ChannelMarks marks = MarksAfterLogin(server->DevType, live);
        channel->Offline = marks.offline;
        channel->StaleLive = marks.staleLive;
        SetImage(c, ChannelImageAfterLogin(server->DevType, live));
    }
}

void DeviceTreeModel::ShowChannel(_CHANNEL_INFO__* channel, ChannelState state) {
    if (!channel) return;
    channel->Offline = state == ChannelState::kOffline;
    channel->StaleLive = 0;
    const int image = ImageOfState(state);
    CTreeCtrl* tree = PreviewTrees().deviceTree;
    if (!tree || !tree->m_hWnd || !channel->TreeItem) return;
    tree->SetItemImage(channel->TreeItem, image, image);
    ForEachRegisteredMirror([&](Mirror& m) { m.SetImage(channel, image); });
    ShowInGroupTree(channel, image);
}
