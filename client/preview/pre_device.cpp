#include "pre_device.h"

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "client_db.h"
#include "client_seams.h"
#include "device_dialog_rules.h"
#include "device_password.h"
#include "device_tree_rules.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_list_ops.h"
#include "model_queries.h"
#include "pre_device_dialogs.h"
#include "preview_pages.h"
#include "record_tree_ctrl.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::model;

namespace {

// A stored text into a record's field, cut on a character boundary.
template <size_t N>
void SetField(WCHAR (&field)[N], const CString& text) {
    const std::wstring s(text.GetString());
    const size_t n = vistrel::FitWide(s, N - 1);
    wmemcpy(field, s.data(), n);
    field[n] = 0;
}

CString Text(const Recordset& rs, LPCWSTR column) { return GetFieldText(GetField(rs, column)); }
int Int(const Recordset& rs, LPCWSTR column) { return GetFieldInt(GetField(rs, column)); }

bool KeyEquals(const CString& a, const CString& b) { return AreaKeyEquals(a.GetString(), b.GetString()); }

struct AreaRow {
    CString key, name;
};

// Depth-first walk of an item's subtree, the item itself last.
template <class F>
void ForEachBelow(CTreeCtrl& tree, HTREEITEM item, F f) {
    for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) ForEachBelow(tree, c, f);
    f(item);
}

void CopyItems(CTreeCtrl& from, HTREEITEM source, CTreeCtrl& to, HTREEITEM dest) {
    for (HTREEITEM c = from.GetChildItem(source); c; c = from.GetNextSiblingItem(c)) {
        int image = 0, selected = 0;
        from.GetItemImage(c, image, selected);
        HTREEITEM copy = to.InsertItem(from.GetItemText(c), image, selected, dest, TVI_LAST);
        to.SetItemData(copy, from.GetItemData(c));
        CopyItems(from, c, to, copy);
    }
}

}  // namespace

void SetRecordAddress(_SERVER_INFO__* s, const CString& address) {
    s->AddressTooLong = vistrel::devdlg::AddressFitsRecord(address.GetString()) ? 0 : 1;
    if (s->AddressTooLong)
        s->DevIP[0] = 0;
    else
        SetField(s->DevIP, address);
}

BEGIN_MESSAGE_MAP(CDlgPreDevice, CDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_NOTIFY(NM_RCLICK, IDC_PRE_DEVICE_TREE, &CDlgPreDevice::OnRClickTree)
    ON_NOTIFY(NM_DBLCLK, IDC_PRE_DEVICE_TREE, &CDlgPreDevice::OnDblClkTree)
    ON_MESSAGE(WM_TREE_DROP, &CDlgPreDevice::OnTreeDrop)
    ON_MESSAGE(WM_DEVICE_EVENT, &CDlgPreDevice::OnDeviceEvent)
    ON_COMMAND(ID_AREA_ADD, &CDlgPreDevice::OnAddArea)
    ON_COMMAND(ID_AREA_RENAME, &CDlgPreDevice::OnRenameArea)
    ON_COMMAND(ID_AREA_ADD_DEVICE, &CDlgPreDevice::OnAddDevice)
    ON_COMMAND(ID_AREA_DELETE, &CDlgPreDevice::OnDeleteArea)
    ON_COMMAND(ID_AREA_SEARCH, &CDlgPreDevice::OnSearchDevice)
    ON_COMMAND(ID_AREA_EXPAND, &CDlgPreDevice::OnExpandAll)
    ON_COMMAND(ID_AREA_COLLAPSE, &CDlgPreDevice::OnCollapseAll)
    ON_COMMAND(ID_AREA_LOGIN_ALL, &CDlgPreDevice::OnLoginAll)
    ON_COMMAND(ID_AREA_LOGOUT_ALL, &CDlgPreDevice::OnLogoutAll)
    ON_COMMAND(ID_DEVICE_PROPERTIES, &CDlgPreDevice::OnDeviceProperties)
    ON_COMMAND(ID_DEVICE_DELETE, &CDlgPreDevice::OnDeleteDevice)
    ON_COMMAND(ID_DEVICE_LOGIN, &CDlgPreDevice::OnLogin)
    ON_COMMAND(ID_DEVICE_LOGOUT, &CDlgPreDevice::OnLogout)
    ON_COMMAND(ID_DEVICE_CONFIG, &CDlgPreDevice::OnRemoteConfig)
    ON_COMMAND(ID_DEVICE_TALK, &CDlgPreDevice::OnTalk)
    ON_COMMAND(ID_DEVICE_OPEN_ALL, &CDlgPreDevice::OnOpenAll)
    ON_COMMAND(ID_DEVICE_CLOSE_ALL, &CDlgPreDevice::OnCloseAll)
    ON_COMMAND(ID_DEVICE_CAPTURE_ALL, &CDlgPreDevice::OnCaptureAll)
    ON_COMMAND(ID_DEVICE_RECORD_ALL, &CDlgPreDevice::OnRecordAll)
    ON_COMMAND(ID_DEVICE_STOP_RECORD_ALL, &CDlgPreDevice::OnStopRecordAll)
    ON_COMMAND(ID_DEVICE_MAIN_STREAM, &CDlgPreDevice::OnMainStreamAll)
    ON_COMMAND(ID_DEVICE_SUB_STREAM, &CDlgPreDevice::OnSubStreamAll)
    ON_COMMAND(ID_CHANNEL_RENAME, &CDlgPreDevice::OnRenameChannel)
    ON_COMMAND(ID_CHANNEL_ALARM, &CDlgPreDevice::OnAlarmLinkage)
    ON_COMMAND(ID_CHANNEL_MAIN_STREAM, &CDlgPreDevice::OnChannelMainStream)
    ON_COMMAND(ID_CHANNEL_SUB_STREAM, &CDlgPreDevice::OnChannelSubStream)
END_MESSAGE_MAP()

void CDlgPreDevice::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRE_DEVICE_TREE, m_treeDevice);
}

BOOL CDlgPreDevice::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpSideTree(m_treeDevice, m_imgList);
    ReloadTree();
    CopyToMirrors();
    if (m_bLoginAtStart) LoginLogoutBranch(m_treeDevice.GetRootItem(), FALSE, FALSE);
    m_treeDevice.m_bEnableDrag = TRUE;
    m_treeDevice.m_nDragMode = 0;
    m_treeDevice.m_pTargetDlg = this;
    if (!m_nTimer) m_nTimer = SetTimer(kRightsTimer, DeviceSessions::kRightsRefreshMs, nullptr);
    return TRUE;
}

BOOL CDlgPreDevice::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgPreDevice::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (m_treeDevice.m_hWnd) m_treeDevice.MoveWindow(0, 0, cx, cy);
}

void CDlgPreDevice::OnDestroy() {
    CDialog::OnDestroy();
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    RemoveAllModelRecords();
}

CDlgPreVideoMng* CDlgPreDevice::Wall() { return m_pWall ? m_pWall : GetPreviewWall(); }

// ---- load ----

void CDlgPreDevice::ReloadTree() {
    m_treeDevice.DeleteAllItems();
    m_hCurItem = nullptr;
    // Before a login there is no database and nothing to show.
    if (!theApp.m_pConnection) return;
    ProtectP2PServerPasswords();
    LoadAreas(L"00000", TVI_ROOT);
    HTREEITEM first = m_treeDevice.GetRootItem();
    if (!first) return;
    ForEachBelow(m_treeDevice, first, [&](HTREEITEM item) {
        if (KindOf(item) == NODE_AREA) m_treeDevice.Expand(item, TVE_EXPAND);
    });
}

void CDlgPreDevice::LoadAreas(const CString& parentKey, HTREEITEM parentItem) {
    std::vector<AreaRow> rows;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [DevAreaMng] ORDER BY AreaID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            const CString parent = Text(*rs, L"ParentAreaID");
            if (KeyEquals(parent, parentKey)) rows.push_back({Text(*rs, L"AreaID"), Text(*rs, L"AreaName")});
        }
        rs->Close();
    }
    for (const AreaRow& row : rows) {
        const int areaId = _wtoi(row.key);
        const CString name = row.name == L"Device list" ? GetLangString(lang::kDeviceList) : row.name;
        g_csArea.Lock();
        _AREA_INFO__* area = NewAreaInfo();
        area->AreaID = areaId;
        SetField(area->AreaName, name);
        HTREEITEM item = m_treeDevice.InsertItem(area->AreaName, kImgArea, kImgArea, parentItem, TVI_LAST);
        m_treeDevice.SetItemData(item, DWORD_PTR(area));
        area->TreeItem = item;
        AddAreaInfo(area);
        g_csArea.Unlock();

        std::vector<int> devices;
        std::vector<std::pair<int, CString>> inClear;  // passwords an older client stored in clear
        {
            auto rs = OpenRecordset(L"SELECT * FROM [DeviceInfoMng] ORDER BY DevID ASC");
            for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
                // Client user names compare exactly.
                if (!KeyEquals(Text(*rs, L"AreaID"), row.key) || Text(*rs, L"UserName") != theApp.m_strCurUser)
                    continue;
                _SERVER_INFO__* s = NewServerInfo();
                s->AreaID = areaId;
                s->DevID = Int(*rs, L"DevID");
                SetField(s->ServerName, Text(*rs, L"ServerName"));
                s->DevType = BYTE(Int(*rs, L"DevType"));
                s->AutoLogin = Int(*rs, L"AutoLogin");
                s->DevPort = Int(*rs, L"DevPort");
                // An address the record cannot hold whole is not cut: the login reports it instead.
                SetRecordAddress(s, Text(*rs, L"DevIP"));
                const CString stored = Text(*rs, L"LoginPsw");
                CString password;
                s->PasswordUnreadable = ReadDevicePassword(stored, &password) ? 0 : 1;
                SetField(s->LoginPsw, password);
                if (!s->PasswordUnreadable && !IsProtectedDevicePassword(stored))
                    inClear.push_back({int(s->DevID), stored});
                SetField(s->LoginName, Text(*rs, L"LoginName"));
                s->ConnectType = BYTE(Int(*rs, L"ConnectType"));
                SetField(s->P2pID, Text(*rs, L"P2pID"));
                const CString group = Text(*rs, L"P2PGroupID");
                s->P2PGroupID = group.IsEmpty() ? -1 : _wtoi(group);
                SetField(s->TutkID, Text(*rs, L"TutkID"));
                s->RestorePending = 1;
                devices.push_back(s->DevID);
                g_csServer.Lock();
                s->ChannelRows = CountStoredChannels(int(s->DevID));  // -1: unknown, read again at login
                s->OpenEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
                s->Rights = new CUsersBase;
                HTREEITEM dev = m_treeDevice.InsertItem(s->ServerName, kImgDevIdle, kImgDevIdle, item, TVI_LAST);
                m_treeDevice.SetItemData(dev, DWORD_PTR(s));
                s->TreeItem = dev;
                AddServerInfo(s);
                g_csServer.Unlock();
            }
            rs->Close();
        }
        ProtectPasswordsStoredInClear(L"DeviceInfoMng", L"DevID", L"LoginPsw", inClear);
        for (int devId : devices)
            if (_SERVER_INFO__* s = FindServerInfo(devId)) LoadChannels(devId, s->TreeItem);
        LoadAreas(row.key, item);
    }
}

void CDlgPreDevice::LoadChannels(int devId, HTREEITEM deviceItem, int image, bool allTrees,
                                 const std::vector<long>* only) {
    struct Pin {
        int id;
        CString channel;
    };
    std::vector<Pin> pins;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [MapHotPointMng] ORDER BY PinID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
            pins.push_back({Int(*rs, L"PinID"), Text(*rs, L"ChannelID")});
        rs->Close();
    }
    const CString word = GetLangString(lang::kChannelNamePrefixS);
    auto rs = OpenRecordset(L"SELECT * FROM [CarmeraInfoMng] ORDER BY ChannelID ASC");
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
        if (Int(*rs, L"DevID") != devId) continue;
        if (only && std::find(only->begin(), only->end(), long(Int(*rs, L"ChannelID"))) == only->end()) continue;
        const CString shown(ChannelDisplayName(Text(*rs, L"ChName").GetString(), word.GetString()).c_str());
        g_csChannel.Lock();
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = Int(*rs, L"ChannelID");
        c->DevID = devId;
        c->ChNo = Int(*rs, L"ChNo") - 1;
        SetField(c->ChName, shown);
        c->SaveCodeStream = Int(*rs, L"SaveCodeStream");
        c->AlarmEnableM = Int(*rs, L"AlarmEnableM");
        c->AlarmFlickerM = Int(*rs, L"AlarmFlickerM");
        c->AlarmVoiceM = Int(*rs, L"AlarmVoiceM");
        c->VoiceFileIndexM = Int(*rs, L"VoiceFileIndexM");
        c->AlarmVideoM = Int(*rs, L"AlarmVideoM");
        c->AlarmCaptureM = Int(*rs, L"AlarmCaptureM");
        c->AlarmRecordM = Int(*rs, L"AlarmRecordM");
        c->AlarmEnableL = Int(*rs, L"AlarmEnableL");
        c->AlarmFlickerL = Int(*rs, L"AlarmFlickerL");
        c->AlarmVoiceL = Int(*rs, L"AlarmVoiceL");
        c->VoiceFileIndexL = Int(*rs, L"VoiceFileIndexL");
        c->AlarmEnableS = Int(*rs, L"AlarmEnableS");
        c->AlarmFlickerS = Int(*rs, L"AlarmFlickerS");
        c->AlarmVoiceS = Int(*rs, L"AlarmVoiceS");
        c->VoiceFileIndexS = Int(*rs, L"VoiceFileIndexS");
        c->WallIndex = c->PlaybackIndex = c->MapVideoIndex = -1;
        c->LiveHandle = c->PlaybackHandle = c->MapVideoHandle = c->CfgPreviewHandle = -1;
        c->OpenEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        CString id;
        id.Format(L"%ld", long(c->ChannelID));
        for (const Pin& p : pins)
            if (KeyEquals(p.channel, id)) {
                c->PinID = p.id;
                c->HasPin = 1;
                break;
            }
        HTREEITEM item = allTrees ? InsertItemAll(deviceItem, c->ChName, image, c)
                                  : m_treeDevice.InsertItem(c->ChName, image, image, deviceItem, TVI_LAST);
        if (!allTrees) m_treeDevice.SetItemData(item, DWORD_PTR(c));
        c->TreeItem = item;
        AddChannelInfo(c);
        g_csChannel.Unlock();
    }
    rs->Close();
}

// ---- items and records ----

BYTE CDlgPreDevice::KindOf(HTREEITEM item) {
    const BYTE* record = item ? reinterpret_cast<const BYTE*>(m_treeDevice.GetItemData(item)) : nullptr;
    return record ? *record : BYTE(0xFF);
}

_SERVER_INFO__* CDlgPreDevice::ServerOfChannel(HTREEITEM channelItem) {
    return channelItem ? RecordOf<_SERVER_INFO__>(m_treeDevice.GetParentItem(channelItem), NODE_SERVER) : nullptr;
}

int CDlgPreDevice::ImageOf(HTREEITEM item) {
    int image = -1, selected = -1;
    if (item) m_treeDevice.GetItemImage(item, image, selected);
    return image;
}

// ---- mirrors ----

void CDlgPreDevice::CopyToMirrors() {
    const auto& mirrors = MirrorTrees();
    for (INT_PTR i = 0; i < mirrors.GetSize(); ++i) {
        CTreeCtrl* tree = mirrors[i];
        if (!tree->m_hWnd) continue;
        tree->DeleteAllItems();
        CopyItems(m_treeDevice, TVI_ROOT, *tree, TVI_ROOT);
    }
}

void CDlgPreDevice::SetItemImageAll(HTREEITEM item, int image) {
    if (!item) return;
    m_treeDevice.SetItemImage(item, image, image);
    const DWORD_PTR data = m_treeDevice.GetItemData(item);
    const auto& mirrors = MirrorTrees();
    for (INT_PTR i = 0; i < mirrors.GetSize(); ++i)
        if (HTREEITEM other = FindTreeItemByData(*mirrors[i], nullptr, data))
            mirrors[i]->SetItemImage(other, image, image);
    if (auto* channel = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL)) {
        CTreeCtrl* groups = PreviewTrees().groupTree;
        _GROUP_CHN_INFO_* entry = FindGroupChannelByChannel(channel->ChannelID);
        if (groups && groups->m_hWnd && entry && entry->TreeItem) groups->SetItemImage(entry->TreeItem, image, image);
    }
}

void CDlgPreDevice::RenameItemAll(HTREEITEM item, const CString& text) {
    if (!item) return;
    m_treeDevice.SetItemText(item, text);
    const DWORD_PTR data = m_treeDevice.GetItemData(item);
    const auto& mirrors = MirrorTrees();
    for (INT_PTR i = 0; i < mirrors.GetSize(); ++i)
        if (HTREEITEM other = FindTreeItemByData(*mirrors[i], nullptr, data)) mirrors[i]->SetItemText(other, text);
}

HTREEITEM CDlgPreDevice::InsertItemAll(HTREEITEM parent, const CString& text, int image, void* record) {
    const DWORD_PTR parentData = m_treeDevice.GetItemData(parent);
    const auto& mirrors = MirrorTrees();
    for (INT_PTR i = 0; i < mirrors.GetSize(); ++i)
        if (HTREEITEM other = FindTreeItemByData(*mirrors[i], nullptr, parentData)) {
            HTREEITEM copy = mirrors[i]->InsertItem(text, image, image, other, TVI_LAST);
            mirrors[i]->SetItemData(copy, DWORD_PTR(record));
        }
    HTREEITEM item = m_treeDevice.InsertItem(text, image, image, parent, TVI_LAST);
    m_treeDevice.SetItemData(item, DWORD_PTR(record));
    return item;
}

void CDlgPreDevice::RemovePollEntries(HTREEITEM item) {
    std::vector<_GROUP_CHN_INFO_*> doomed;
    std::set<LONG> devices;
    LONG channelId = 0;
    bool channel = false;
    ForEachBelow(m_treeDevice, item, [&](HTREEITEM node) {
        if (auto* s = RecordOf<_SERVER_INFO__>(node, NODE_SERVER)) devices.insert(s->DevID);
    });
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
        if (channel) break;  // a channel takes its first entry only
    }
    g_csGroupChn.Unlock();
}

void CDlgPreDevice::DeleteItemAll(HTREEITEM item) {
    if (!item) return;
    const DWORD_PTR data = m_treeDevice.GetItemData(item);
    const auto& mirrors = MirrorTrees();
    for (INT_PTR i = 0; i < mirrors.GetSize(); ++i)
        if (HTREEITEM other = FindTreeItemByData(*mirrors[i], nullptr, data)) mirrors[i]->DeleteItem(other);
    RemovePollEntries(item);
    if (m_hCurItem == item) m_hCurItem = nullptr;
    m_treeDevice.DeleteItem(item);
}

// ---- context menus ----

void CDlgPreDevice::FreeMenuData() {
    for (INT_PTR i = 0; i < m_menuData.GetSize(); ++i) delete m_menuData[i];
    m_menuData.RemoveAll();
}

void CDlgPreDevice::FillContextMenu(CMenu& menu, HTREEITEM item) {
    FreeMenuData();
    std::vector<MenuEntry> entries;
    switch (KindOf(item)) {
    case NODE_AREA: entries = AreaMenu(item == m_treeDevice.GetRootItem()); break;
    case NODE_SERVER: {
        const auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
        DeviceMenuState state;
        state.image = ImageOf(item);
        state.devType = s->DevType;
        state.loggingIn = s->LoggingIn;
        state.loggedIn = s->LoggedIn;
        state.loginId = s->LoginID;
        state.talkHandle = s->TalkHandle;
        state.talkByte = s->NewDevInfo.talk;
        state.otherTalk = FindFirstRecord(g_ServerList, g_csServer,
                                          [s](_SERVER_INFO__* o) { return o != s && o->TalkHandle != 0; }) != nullptr;
        const PreviewFrameLink& link = PreviewFrame();
        state.pollBusy = link.GroupPoll() != 0 || link.WallGroup() != 0;
        entries = DeviceMenu(state);
        break;
    }
    case NODE_CHANNEL: {
        const _SERVER_INFO__* s = ServerOfChannel(item);
        const auto* c = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL);
        entries = ChannelMenu(s ? s->DevType : -1, c->SaveCodeStream);
        break;
    }
    default: return;
    }
    for (const MenuEntry& e : entries) {
        auto* data = new MenuItemData;
        m_menuData.Add(data);
        if (!e.id) {
            data->m_nKind = 0;
            menu.AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(data));
            continue;
        }
        data->m_strText = GetLangString(e.text);
        data->m_nKind = 1;
        const UINT flags = MF_OWNERDRAW | (e.enabled ? MF_ENABLED : MF_GRAYED) | (e.checked ? MF_CHECKED : 0);
        menu.AppendMenu(flags, e.id, reinterpret_cast<LPCTSTR>(data));
    }
}

void CDlgPreDevice::OnRClickTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    m_treeDevice.ScreenToClient(&client);
    UINT flags = 0;
    HTREEITEM item = m_treeDevice.HitTest(client, &flags);
    if (!item) return;
    m_hCurItem = item;
    m_treeDevice.SelectItem(item);
    CMyMenu menu(KindOf(item) == NODE_CHANNEL ? 150 : 200, 20);
    menu.CreatePopupMenu();
    FillContextMenu(menu, item);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---- area commands ----

void CDlgPreDevice::OnAddArea() {
    auto* parent = RecordOf<_AREA_INFO__>(m_hCurItem, NODE_AREA);
    if (!parent) return;
    const HTREEITEM parentItem = m_hCurItem;
    CDlgPreAreaCfg dlg(this);
    dlg.m_nMode = CDlgPreAreaCfg::kAdd;
    dlg.m_nParentAreaID = parent->AreaID;
    dlg.m_strParentName = parent->AreaName;
    if (dlg.DoModal() != IDOK) return;
    g_csArea.Lock();
    _AREA_INFO__* area = NewAreaInfo();
    area->AreaID = dlg.m_nAreaID;
    SetField(area->AreaName, dlg.m_strAreaName);
    HTREEITEM item = InsertItemAll(parentItem, area->AreaName, kImgArea, area);
    area->TreeItem = item;
    m_treeDevice.SelectItem(item);
    m_hCurItem = item;
    AddAreaInfo(area);
    g_csArea.Unlock();
}

void CDlgPreDevice::OnRenameArea() {
    auto* area = RecordOf<_AREA_INFO__>(m_hCurItem, NODE_AREA);
    if (!area) return;
    CDlgPreAreaCfg dlg(this);
    dlg.m_nMode = CDlgPreAreaCfg::kRename;
    dlg.m_nAreaID = area->AreaID;
    dlg.m_strAreaName = area->AreaName;
    auto* parent = RecordOf<_AREA_INFO__>(m_treeDevice.GetParentItem(m_hCurItem), NODE_AREA);
    dlg.m_nParentAreaID = parent ? parent->AreaID : 0;
    dlg.m_strParentName = parent ? parent->AreaName : L"";
    if (dlg.DoModal() != IDOK) return;
    g_csArea.Lock();
    SetField(area->AreaName, dlg.m_strAreaName);
    g_csArea.Unlock();
    RenameItemAll(area->TreeItem, area->AreaName);
}

void CDlgPreDevice::OnExpandAll() { m_treeDevice.ExpandBranch(m_hCurItem, TVE_EXPAND); }
void CDlgPreDevice::OnCollapseAll() { m_treeDevice.ExpandBranch(m_hCurItem, TVE_COLLAPSE); }

// ---- deletion ----

void CDlgPreDevice::CloseViewsOfDevice(_SERVER_INFO__* server) {
    if (CDlgPreVideoMng* wall = Wall()) wall->CloseWindowsOfDevice(server);
    const PreviewFrameLink& link = PreviewFrame();
    g_csChannel.Lock();
    std::vector<_CHANNEL_INFO__*> channels;
    for (POSITION pos = g_ChannelList.GetHeadPosition(); pos;) {
        _CHANNEL_INFO__* c = g_ChannelList.GetNext(pos);
        if (c->DevID == server->DevID) channels.push_back(c);
    }
    g_csChannel.Unlock();
    if (link.closeMapVideo)
        for (_CHANNEL_INFO__* c : channels) link.closeMapVideo(c);
    if (link.releasePlaybackOfChannel)
        for (_CHANNEL_INFO__* c : channels) link.releasePlaybackOfChannel(c);
}

void CDlgPreDevice::DeleteDeviceRows(int devId) {
    // Each statement runs even when one before it failed (the failure is shown).
    for (LPCWSTR sql :
         {L"DELETE FROM [DeviceInfoMng] WHERE DevID = ?", L"DELETE FROM [CarmeraInfoMng] WHERE DevID = ?",
          L"DELETE FROM [MapHotPointMng] WHERE DevID = ?", L"DELETE FROM [GroupPollChnMng] WHERE DevID = ?"})
        ExecuteSql(sql, {devId});
}

void CDlgPreDevice::OnDeleteArea() {
    HTREEITEM top = m_hCurItem;
    if (!RecordOf<_AREA_INFO__>(top, NODE_AREA) || top == m_treeDevice.GetRootItem()) return;
    std::vector<_SERVER_INFO__*> servers;
    std::vector<_AREA_INFO__*> areas;
    m_bBusyBelow = FALSE;
    ForEachBelow(m_treeDevice, top, [&](HTREEITEM item) {
        if (auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER)) {
            servers.push_back(s);
            if (DeviceBlocksDeletion(ImageOf(item), s->Instance, s->LoggingIn)) m_bBusyBelow = TRUE;
        } else if (auto* a = RecordOf<_AREA_INFO__>(item, NODE_AREA)) {
            areas.push_back(a);
        }
    });
    if (m_bBusyBelow) {
        ClientDialogs().showMessageBox(GetLangString(lang::kLogOutAllDevicesDeleteRefusedWhile), CString(), MB_OK);
        return;
    }
    if (ClientDialogs().showMessageBox(GetLangString(lang::kSureWantDeleteArea), CString(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;

    // Rows: the devices of every client user in these areas, then the areas.
    std::vector<int> devIds;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [DeviceInfoMng] ORDER BY DevID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            const CString key = Text(*rs, L"AreaID");
            for (const _AREA_INFO__* a : areas) {
                CString areaKey;
                areaKey.Format(L"%ld", long(a->AreaID));
                if (KeyEquals(key, areaKey)) {
                    devIds.push_back(Int(*rs, L"DevID"));
                    break;
                }
            }
        }
        rs->Close();
    }
    for (const _SERVER_INFO__* s : servers) devIds.push_back(s->DevID);
    for (int devId : std::set<int>(devIds.begin(), devIds.end())) DeleteDeviceRows(devId);
    for (const _AREA_INFO__* a : areas) ExecuteSql(L"DELETE FROM [DevAreaMng] WHERE AreaID = ?", {int(a->AreaID)});

    for (_SERVER_INFO__* s : servers) CloseViewsOfDevice(s);
    // Items first (they still read the records), then the records.
    DeleteItemAll(top);
    for (const _AREA_INFO__* a : areas) RemoveAreaInfo(a->AreaID);
    g_csServer.Lock();
    for (_SERVER_INFO__* s : servers) {
        const int devId = s->DevID;
        RemoveChannelsOfServer(devId);
        RemoveServerInfo(devId);
    }
    g_csServer.Unlock();
    if (PreviewFrame().redrawMap) PreviewFrame().redrawMap();
}

void CDlgPreDevice::OnDeleteDevice() {
    HTREEITEM item = m_hCurItem;
    _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!server || ImageOf(item) != kImgDevIdle) return;
    if (ClientDialogs().showMessageBox(GetLangString(lang::kSureWantDeleteDevice), CString(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // A login still under way is ended first, so that no event reaches the freed record.
    if (server->Instance && server->LoggingIn == 1) DVR_Logout(server->Instance, &server->LoginBlock);
    const int devId = server->DevID;
    DeleteDeviceRows(devId);
    CloseViewsOfDevice(server);
    HTREEITEM parent = m_treeDevice.GetParentItem(item);
    DeleteItemAll(item);
    if (parent) {
        m_treeDevice.SelectItem(parent);
        m_hCurItem = parent;
    }
    RemoveChannelsOfServer(devId);
    RemoveServerInfo(devId);
    if (PreviewFrame().redrawMap) PreviewFrame().redrawMap();
}

// ---- the wall ----

void CDlgPreDevice::ActivateItem(HTREEITEM item) {
    if (!item) return;
    m_hCurItem = item;
    m_treeDevice.SelectItem(item);
    auto* channel = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL);
    _SERVER_INFO__* server = ServerOfChannel(item);
    CDlgPreVideoMng* wall = Wall();
    if (!channel || !server || !wall) return;
    const int image = ImageOf(item);
    if (image == kImgChnIdle) {
        CDlgPreVideo& w = *wall->m_pVideo[wall->m_nSelected];
        w.CloseChannel();
        w.OpenChannel(server, channel);
    } else if ((image == kImgChnShown || image == kImgChnRecording) && channel->WallIndex >= 0 &&
               channel->WallIndex < CDlgPreVideoMng::kWindows) {
        wall->m_pVideo[channel->WallIndex]->CloseChannel();
    }
}

void CDlgPreDevice::OnDblClkTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    CPoint point;
    ::GetCursorPos(&point);
    m_treeDevice.ScreenToClient(&point);
    UINT flags = 0;
    ActivateItem(m_treeDevice.HitTest(point, &flags));
}

LRESULT CDlgPreDevice::DropOnWall(HTREEITEM item, CPoint screen) {
    CDlgPreVideoMng* wall = Wall();
    const int hit = wall ? wall->HitTest(screen) : -1;
    if (hit < 0) return -1;
    auto* channel = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL);
    _SERVER_INFO__* server = ServerOfChannel(item);
    if (!channel || !server) return -1;
    m_hCurItem = item;
    m_treeDevice.SelectItem(item);
    wall->SelectWindow(hit);
    CDlgPreVideo& w = *wall->m_pVideo[hit];
    w.CloseChannel();
    const int shown = wall->FindWindowOfChannel(channel);
    if (shown >= 0) wall->m_pVideo[shown]->CloseChannel();
    w.OpenChannel(server, channel);
    return 1;
}

LRESULT CDlgPreDevice::OnTreeDrop(WPARAM wParam, LPARAM) {
    CPoint screen;
    ::GetCursorPos(&screen);
    return DropOnWall(HTREEITEM(wParam), screen);
}

void CDlgPreDevice::OnOpenAll() {
    _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    CDlgPreVideoMng* wall = Wall();
    if (!server || !wall) return;
    int k = wall->m_nSelected;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c && k < CDlgPreVideoMng::kWindows;
         c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (!channel || channel->ChNo >= ReportedChannelCount(server)) continue;
        const int shown = wall->FindWindowOfChannel(channel);
        if (shown >= 0) wall->m_pVideo[shown]->CloseChannel();
        CDlgPreVideo& w = *wall->m_pVideo[k++];
        w.CloseChannel();
        w.OpenChannel(server, channel);
    }
}

void CDlgPreDevice::OnCloseAll() {
    _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    CDlgPreVideoMng* wall = Wall();
    if (!server || !wall) return;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (!channel || channel->ChNo >= ReportedChannelCount(server)) continue;
        if (channel->WallIndex >= 0 && channel->WallIndex < CDlgPreVideoMng::kWindows)
            wall->m_pVideo[channel->WallIndex]->CloseChannel();
    }
}

void CDlgPreDevice::OnCaptureAll() {
    CDlgPreVideoMng* wall = Wall();
    if (!RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER) || !wall) return;
    // The thread gets window handles only: it never touches a record or a tree item.
    std::vector<HWND> targets;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (channel && channel->WallIndex >= 0 && channel->WallIndex < CDlgPreVideoMng::kWindows)
            targets.push_back(wall->m_pVideo[channel->WallIndex]->m_hWnd);
    }
    HWND tree = m_treeDevice.m_hWnd;
    std::thread([tree, targets] {
        ::EnableWindow(tree, FALSE);
        for (HWND w : targets) ::PostMessageW(w, WM_CAPTURE_REQUEST, 0, 0);
        ::EnableWindow(tree, TRUE);
    }).detach();
}

void CDlgPreDevice::OnRecordAll() {
    CDlgPreVideoMng* wall = Wall();
    if (!RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER) || !wall) return;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (channel && channel->WallIndex >= 0 && channel->WallIndex < CDlgPreVideoMng::kWindows && !channel->Recording)
            wall->m_pVideo[channel->WallIndex]->StartRecording();
    }
}

void CDlgPreDevice::OnStopRecordAll() {
    CDlgPreVideoMng* wall = Wall();
    if (!RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER) || !wall) return;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (channel && channel->WallIndex >= 0 && channel->WallIndex < CDlgPreVideoMng::kWindows && channel->Recording)
            wall->m_pVideo[channel->WallIndex]->StopRecording();
    }
}

// ---- channel commands ----

void CDlgPreDevice::OnRenameChannel() {
    auto* channel = RecordOf<_CHANNEL_INFO__>(m_hCurItem, NODE_CHANNEL);
    if (!channel) return;
    const int channelId = channel->ChannelID;
    CDlgPreChannelCfg dlg(this);
    dlg.m_strName = m_treeDevice.GetItemText(m_hCurItem);
    if (dlg.DoModal() != IDOK) return;
    // A login may have removed the channel while the dialog was open.
    channel = FindChannelInfo(channelId);
    if (!channel) {
        ClientDialogs().showMessageBox(GetLangString(lang::kOperationFailed), CString(), MB_OK);
        return;
    }
    // A failed write's box runs a message loop that may free the record: it comes once
    // the record is no longer used.
    HeldDbErrors held;
    SetField(channel->ChName, dlg.m_strName);
    RenameItemAll(channel->TreeItem, channel->ChName);
    ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = ? WHERE ChannelID = ?", {dlg.m_strName, int(channel->ChannelID)});
    CDlgPreVideoMng* wall = Wall();
    if (wall && channel->WallIndex >= 0 && channel->WallIndex < CDlgPreVideoMng::kWindows)
        wall->m_pVideo[channel->WallIndex]->UpdateTitle();
    if (channel->MapVideoIndex >= 0 && PreviewFrame().retitleMapVideo) PreviewFrame().retitleMapVideo(channel);
    if (PreviewFrame().retitlePlayback) PreviewFrame().retitlePlayback(channel);
}

void CDlgPreDevice::OnAlarmLinkage() {
    auto* channel = RecordOf<_CHANNEL_INFO__>(m_hCurItem, NODE_CHANNEL);
    _SERVER_INFO__* server = ServerOfChannel(m_hCurItem);
    if (!channel || !server) return;
    CDlgPreChnAlarmCfg dlg(this);
    dlg.m_pServer = server;
    dlg.m_pChannel = channel;
    dlg.m_pTree = &m_treeDevice;
    dlg.DoModal();
}
