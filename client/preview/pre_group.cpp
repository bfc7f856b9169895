/*
 * Builds a two-level tree from the group and entry tables and turns clicks, drops and menu
 * commands on its items into calls on the video wall and the poll host. A group item carries its
 * database id as item data, while a channel item carries a pointer to its _GROUP_CHN_INFO_ entry,
 * so handlers check an item's level before they read its data. ChannelOf looks up the device and
 * channel records by id at each use instead of keeping pointers to them. The menu commands act on
 * m_hSelItem, which clicks and drops set beforehand. Starting a poll clears the wall, fills it
 * with one group and locks its buttons until the stop command unlocks them.
 */
#include "pre_group.h"

#include <unordered_map>
#include <vector>

#include "client_db.h"
#include "client_seams.h"
#include "device_tree_model.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "record_tree_ctrl.h"
#include "vistrel_app.h"

namespace {

enum { IMG_ROOT = 0, IMG_GROUP = 9, IMG_LOADED = 12 };

// The smallest square wall that holds n windows; 0 when n is above 64.
int SmallestSquareWall(int n) {
    // Tries sides 1 to 8. For n = 5, walls of 1 and 4 are too small and 9 is returned; n = 0
    // already fits the wall of 1.
    for (int side = 1; side <= 8; ++side)
        if (side * side >= n) return side * side;
    return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPreGroup, CDialog)
    ON_WM_SIZE()
    ON_NOTIFY(NM_RCLICK, IDC_PRE_GROUP_TREE, &CDlgPreGroup::OnRClickTree)
    ON_NOTIFY(NM_DBLCLK, IDC_PRE_GROUP_TREE, &CDlgPreGroup::OnDblClkTree)
    ON_COMMAND(ID_POLLGROUP_OPEN, &CDlgPreGroup::OnOpenGroup)
    ON_COMMAND(ID_POLLGROUP_CLOSE, &CDlgPreGroup::OnCloseGroup)
    ON_MESSAGE(WM_TREE_DROP, &CDlgPreGroup::OnTreeDrop)
    ON_COMMAND(ID_POLLGROUP_SHOW, &CDlgPreGroup::OnShowGroup)
    ON_COMMAND(ID_POLLGROUP_STOP, &CDlgPreGroup::OnStopGroup)
END_MESSAGE_MAP()

CDlgPreGroup::~CDlgPreGroup() { FreeMenuData(); }

void CDlgPreGroup::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRE_GROUP_TREE, m_tree);
}

BOOL CDlgPreGroup::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_tree; the tree cannot be set up or
    // filled before it.
    CDialog::OnInitDialog();
    SetUpSideTree(m_tree, m_imgList);
    LoadTree();
    m_tree.m_nDragMode = 1;
    return TRUE;
}

void CDlgPreGroup::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // A size message can arrive before the tree control is attached, when there is no window to
    // move.
    if (m_tree.m_hWnd) m_tree.MoveWindow(0, 0, cx, cy);
}

CDlgPreVideoMng* CDlgPreGroup::Wall() { return m_pWall ? m_pWall : GetPreviewWall(); }

void CDlgPreGroup::LoadTree() {
    m_tree.DeleteAllItems();
    HTREEITEM root =
        m_tree.InsertItem(GetLangString(lang::kPollGroupsGroupTreeRoot), IMG_ROOT, IMG_ROOT, TVI_ROOT, TVI_LAST);
    // Neither a group id nor an entry pointer. IsGroupItem and ChannelOf rule the root out before
    // its data is used.
    m_tree.SetItemData(root, DWORD_PTR(-1));
    // Before a login there is no database and nothing to list.
    if (!theApp.m_pConnection) return;

    struct Group {
        int id;
        CString name;
    };
    CArray<Group, const Group&> groups;
    auto rs = OpenRecordset(L"SELECT * FROM [GroupPollDirMng] order by ID asc");
    // IsOpen is tested first, so a query that did not open yields an empty list.
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
        // Names compare exactly: "Admin" does not see the groups of "admin".
        if (GetFieldText(GetField(*rs, L"UserName")) != theApp.m_strCurUser) continue;
        groups.Add({GetFieldInt(GetField(*rs, L"ID")), GetFieldText(GetField(*rs, L"GroupDirName"))});
    }
    rs->Close();

    // The entries read once, by group. Every group item goes in before any entry item: a tree
    // view may look for the parent an insert names among all items inserted before it.
    struct Entry {
        int id, devId, channelId;
        CString name;
    };
    std::unordered_map<int, std::vector<Entry>> entriesOf;
    {
        // One query serves all groups, and push_back keeps the ID order within each. Entries of
        // other users' groups are read too, but no listed group looks them up.
        auto rc = OpenRecordset(
            L"SELECT ID, ChannelName, GroupDirID, ChannelID, DevID FROM [GroupPollChnMng] "
            L"order by ID asc");
        for (; rc->IsOpen() && !rc->IsEOF(); rc->MoveNext())
            entriesOf[GetFieldInt(GetField(*rc, L"GroupDirID"))].push_back(
                {GetFieldInt(GetField(*rc, L"ID")), GetFieldInt(GetField(*rc, L"DevID")),
                 GetFieldInt(GetField(*rc, L"ChannelID")), GetFieldText(GetField(*rc, L"ChannelName"))});
    }
    // Runs parallel to groups: groupItems[g] is the tree item of groups[g].
    std::vector<HTREEITEM> groupItems;
    for (INT_PTR g = 0; g < groups.GetSize(); ++g)
        groupItems.push_back(InsertDataItem(m_tree, root, groups[g].name, IMG_GROUP, DWORD_PTR(groups[g].id)));
    for (INT_PTR g = 0; g < groups.GetSize(); ++g) {
        auto found = entriesOf.find(groups[g].id);
        if (found == entriesOf.end()) continue;
        for (const Entry& e : found->second) {
            // An entry whose device or channel has no record now is left out of the tree and the
            // list; its database row stays.
            if (!FindServerInfo(e.devId) || !FindChannelInfo(e.channelId)) continue;
            // The same pointer goes into the item's data and into the shared list, so an entry
            // must not be freed while its item can still be clicked.
            _GROUP_CHN_INFO_* entry = NewGroupChannel();
            entry->EntryID = e.id;
            entry->GroupID = groups[g].id;
            entry->ChannelID = e.channelId;
            entry->DevID = e.devId;
            entry->TreeItem = InsertDataItem(m_tree, groupItems[size_t(g)], e.name, IMG_LOADED, DWORD_PTR(entry));
            AddGroupChannel(entry);
        }
    }
    m_tree.Expand(root, TVE_EXPAND);
    m_tree.SelectItem(root);
}

bool CDlgPreGroup::IsGroupItem(HTREEITEM item) {
    // A group is a direct child of the root. The root has no parent, and a channel's parent is a
    // group, so both give false.
    HTREEITEM parent = item ? m_tree.GetParentItem(item) : nullptr;
    return parent && parent == m_tree.GetRootItem();
}

bool CDlgPreGroup::ChannelOf(HTREEITEM item, _SERVER_INFO__** server, _CHANNEL_INFO__** channel) {
    // Only items below a group hold an entry pointer. Without this test a group id or the root's
    // -1 would be dereferenced as one.
    if (!item || IsGroupItem(item) || item == m_tree.GetRootItem()) return false;
    auto* entry = reinterpret_cast<_GROUP_CHN_INFO_*>(m_tree.GetItemData(item));
    if (!entry) return false;
    *server = FindServerInfo(entry->DevID);
    *channel = FindChannelInfo(entry->ChannelID);
    // On false the out parameters may still have been written, one of them perhaps null, so
    // callers must not use them.
    return *server && *channel;
}

// Owner-drawn items refer to these records while the popup is open, so they are freed at the next
// fill or in the destructor, not when the menu is built.
void CDlgPreGroup::FreeMenuData() {
    for (INT_PTR i = 0; i < m_menuData.GetSize(); ++i) delete m_menuData[i];
    m_menuData.RemoveAll();
}

void CDlgPreGroup::FillGroupMenu(CMenu& menu, HTREEITEM group) {
    FreeMenuData();
    const int groupId = group ? int(m_tree.GetItemData(group)) : 0;
    const bool empty = !group || !m_tree.GetChildItem(group);
    const bool busy = m_host.Polling();
    struct Entry {
        UINT id;
        int text;
        bool grey;
    };
    // Stop is enabled only for the group on the wall: with WallGroup() 7, group 7 can be stopped
    // and group 5 is greyed, and a WallGroup() of 0 greys it for every group. Start is greyed only
    // while polling; a group with no channel online is refused later, in OnShowGroup.
    const Entry entries[] = {{ID_POLLGROUP_SHOW, lang::kStartGroupPollingPollMenuOperation, busy},
                             {ID_POLLGROUP_STOP, lang::kStopGroupPollingPollMenuOperation,
                              !(m_host.WallGroup() != 0 && m_host.WallGroup() == groupId)},
                             {0, 0, false},
                             {ID_POLLGROUP_OPEN, lang::kOpenAllChannels, empty || busy},
                             {ID_POLLGROUP_CLOSE, lang::kCloseAllChannels, empty || busy}};
    for (const Entry& e : entries) {
        auto* data = new MenuItemData;
        m_menuData.Add(data);
        // Id 0 marks the separator.
        if (!e.id) {
            data->m_nKind = 0;
            menu.AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(data));
            continue;
        }
        data->m_strText = GetLangString(e.text);
        data->m_nKind = 1;
        // With MF_OWNERDRAW the last argument is the item's data, not its text, hence the cast.
        menu.AppendMenu(MF_OWNERDRAW | (e.grey ? MF_GRAYED : MF_ENABLED), e.id, reinterpret_cast<LPCTSTR>(data));
    }
}

void CDlgPreGroup::OnRClickTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    m_tree.ScreenToClient(&client);
    UINT flags = 0;
    HTREEITEM item = m_tree.HitTest(client, &flags);
    // Stored even when null, so a click on empty space clears the target and later commands do
    // nothing.
    m_hSelItem = item;
    if (!item) return;
    m_tree.SelectItem(item);
    if (!IsGroupItem(item)) return;  // the root or a channel
    CMyMenu menu(200, 20);
    menu.CreatePopupMenu();
    FillGroupMenu(menu, item);
    // The chosen command is posted and handled after the popup has closed, so the handlers take
    // the group from m_hSelItem.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CDlgPreGroup::ActivateItem(HTREEITEM item) {
    if (!item) return;
    m_hSelItem = item;
    m_tree.SelectItem(item);
    _SERVER_INFO__* server = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    CDlgPreVideoMng* wall = Wall();
    if (!wall || !ChannelOf(item, &server, &channel)) return;
    // The channel's state decides. Any action other than open or close leaves the wall as it is.
    const vistrel::model::ChannelActivation action = ActivationOf(DeviceTreeModel::StateOf(*channel));
    if (action == vistrel::model::ChannelActivation::kOpen) {
        CDlgPreVideo& w = *wall->SelectedWindow();
        // The selected window gives up whatever it shows before it takes the channel.
        w.CloseChannel();
        w.OpenChannel(server, channel);
    } else if (action == vistrel::model::ChannelActivation::kClose) {
        int shown = wall->FindWindowOfChannel(channel);
        if (shown >= 0) wall->Window(shown)->CloseChannel();
    }
}

void CDlgPreGroup::OnDblClkTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    CPoint point;
    ::GetCursorPos(&point);
    m_tree.ScreenToClient(&point);
    UINT flags = 0;
    ActivateItem(m_tree.HitTest(point, &flags));
}

void CDlgPreGroup::OpenGroupOnWall(HTREEITEM item, int first) {
    CDlgPreVideoMng* wall = Wall();
    if (!wall || !item || first < 0) return;
    int k = first;
    // k moves on only for a channel that resolves, so a missing one leaves no gap: from first = 2,
    // children A, a missing one and C land in windows 2 and 3. There is no wrap-around; channels
    // past the last window are not opened.
    for (HTREEITEM c = m_tree.GetChildItem(item); c && k < CDlgPreVideoMng::kWindows;
         c = m_tree.GetNextSiblingItem(c)) {
        _SERVER_INFO__* server = nullptr;
        _CHANNEL_INFO__* channel = nullptr;
        if (!ChannelOf(c, &server, &channel)) continue;
        // A channel already on the wall is closed there first, so that it does not play in two
        // windows.
        int shown = wall->FindWindowOfChannel(channel);
        if (shown >= 0) wall->Window(shown)->CloseChannel();
        CDlgPreVideo& w = *wall->Window(k);
        w.CloseChannel();
        // A channel the device does not report now waits in its window unopened.
        if (channel->ChNo >= 0 && channel->ChNo < ReportedChannelCount(server) && server->LoggedIn)
            w.OpenChannel(server, channel);
        else if (!w.IsPlaying())  // a window whose stop failed keeps its channel
            w.TakeChannel(server, channel);
        ++k;
    }
}

void CDlgPreGroup::OnOpenGroup() {
    if (CDlgPreVideoMng* wall = Wall()) OpenGroupOnWall(m_hSelItem, wall->SelectedPosition());
}

void CDlgPreGroup::OnCloseGroup() {
    CDlgPreVideoMng* wall = Wall();
    if (!wall || !m_hSelItem) return;
    for (HTREEITEM c = m_tree.GetChildItem(m_hSelItem); c; c = m_tree.GetNextSiblingItem(c)) {
        _SERVER_INFO__* server = nullptr;
        _CHANNEL_INFO__* channel = nullptr;
        if (!ChannelOf(c, &server, &channel)) continue;
        int shown = wall->FindWindowOfChannel(channel);
        if (shown >= 0) wall->Window(shown)->CloseChannel();
    }
}

LRESULT CDlgPreGroup::DropOnWall(HTREEITEM item, CPoint screen) {
    CDlgPreVideoMng* wall = Wall();
    int hit = wall ? wall->HitTest(screen) : -1;
    // A drop beside the wall returns before the selection or any window is touched.
    if (hit < 0) return -1;
    m_hSelItem = item;
    m_tree.SelectItem(item);
    _SERVER_INFO__* server = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    // A dragged group or root has no channel and also gives -1.
    if (!ChannelOf(item, &server, &channel)) return -1;
    wall->SelectWindow(hit);
    CDlgPreVideo& w = *wall->Window(hit);
    w.CloseChannel();
    // Searched after the target window was closed, so a hit is normally another window that showed
    // the channel.
    int shown = wall->FindWindowOfChannel(channel);
    if (shown >= 0) wall->Window(shown)->CloseChannel();
    w.OpenChannel(server, channel);
    return 1;
}

LRESULT CDlgPreGroup::OnTreeDrop(WPARAM wParam, LPARAM) {
    CPoint screen;
    ::GetCursorPos(&screen);
    // The message carries only the dragged item; the drop point is the cursor position at this
    // moment.
    return DropOnWall(HTREEITEM(wParam), screen);
}

void CDlgPreGroup::OnShowGroup() {
    if (!IsGroupItem(m_hSelItem)) return;
    CDlgPreVideoMng* wall = Wall();
    if (!wall) return;
    int group = int(m_tree.GetItemData(m_hSelItem));
    // Tested before CloseAll, so a refusal leaves the running pictures alone.
    if (!FindFirstOnlineGroupChannel(group)) {
        ClientDialogs().showMessageBox(GetLangString(lang::kNoChannelGroupOnline), L"", 0);
        return;
    }
    wall->CloseAll();
    // After CloseAll the group starts at window 0, so its channels that resolve fill the windows
    // without gaps in tree order.
    OpenGroupOnWall(m_hSelItem, 0);
    m_host.StartPollPage(group);
    wall->m_dlgToolBar.EnableWallButtons(FALSE);
    // One cell is enough, since the poll page shows one entry at a time.
    wall->SetSplitCount(1);
    AddEventLog(LOG_OPERATION, nullptr, nullptr, GetLangString(lang::kStartGroupPollingPollMenuOperation));
}

void CDlgPreGroup::OnStopGroup() {
    // Read before StopPollPage, because the count below still needs the group that was polled.
    int group = m_host.WallGroup();
    m_host.StopPollPage();
    CDlgPreVideoMng* wall = Wall();
    if (wall) {
        int size = SmallestSquareWall(CountGroupChannels(group));
        // Ten channels give a wall of 16. Above 64 the size is 0 and the split stays as it is.
        if (size) wall->SetSplitCount(size);
        // The page showed its entry over the first cell and hid the rest, whatever the count.
        wall->LayoutPage(0);
        wall->m_dlgToolBar.EnableWallButtons(TRUE);
    }
    AddEventLog(LOG_OPERATION, nullptr, nullptr, GetLangString(lang::kStopGroupPollingPollMenuOperation));
}
