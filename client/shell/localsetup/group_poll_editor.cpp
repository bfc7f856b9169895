// The poll-group editor page: copies of the preview's trees, the context-menu
// commands and the drop of a channel onto a group.
#include "client_db.h"
#include "client_seams.h"
#include "device_model.h"
#include "dialogs.h"
#include "lang_ids.h"
#include "localsetup.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "vistrel_app.h"

namespace {

// Positions in the image list that LoadTreeImages fills. Nodes copied from the preview bring their
// image numbers with them, so both trees must use lists in the same order.
enum { IMG_ROOT = 0, IMG_ONLINE = 4, IMG_GROUP = 9, IMG_OFFLINE = 12 };

// ChNo counts from 0 while the reported count counts from 1: with 4 reported channels, 0 to 3 can
// be online and 4 cannot. A null server or channel is offline.
bool IsChannelOnline(const _SERVER_INFO__* server, const _CHANNEL_INFO__* channel) {
    return server && server->LoggedIn && channel && channel->ChNo >= 0 &&
           channel->ChNo + 1 <= ReportedChannelCount(server);
}

// Looks up device and channel by the IDs in the entry; a lookup that gives null ends as offline in
// the overload above.
bool IsChannelOnline(const _GROUP_CHN_INFO_* entry) {
    return IsChannelOnline(FindServerInfo(entry->DevID), FindChannelInfo(entry->ChannelID));
}

// The first node carrying that item data, searching from start and its following
// siblings, each with its subtree.
HTREEITEM FindNodeByData(CTreeCtrl& tree, HTREEITEM start, DWORD_PTR data) {
    for (HTREEITEM item = start; item; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        // Depth first: a node's whole subtree is searched before its next sibling. A leaf passes a
        // null start, which ends the recursion at the loop's test.
        if (HTREEITEM found = FindNodeByData(tree, tree.GetChildItem(item), data)) return found;
    }
    return nullptr;
}

// The preview's group node of a group ID (groups are the root's children).
HTREEITEM FindPreviewGroup(int groupId) {
    CTreeCtrl* tree = PreviewTrees().groupTree;
    // The preview may be absent or have no window. The callers take null as "nothing to update
    // there" and still finish their own tree.
    if (!tree || !tree->GetSafeHwnd()) return nullptr;
    HTREEITEM root = tree->GetRootItem();
    for (HTREEITEM g = root ? tree->GetChildItem(root) : nullptr; g; g = tree->GetNextSiblingItem(g))
        if (tree->GetItemData(g) == DWORD_PTR(groupId)) return g;
    return nullptr;
}

// The preview's channel nodes carry the address of their entry, not its ID. The address is only
// compared here, so the result means something only while the entry is alive.
HTREEITEM FindPreviewChannel(const _GROUP_CHN_INFO_* entry) {
    CTreeCtrl* tree = PreviewTrees().groupTree;
    if (!tree || !tree->GetSafeHwnd()) return nullptr;
    return FindNodeByData(*tree, tree->GetRootItem(), DWORD_PTR(entry));
}

// The editor's label for a group: "Gate" and 10 give "Gate_10s". The preview shows the bare name,
// so a text read from the editor's group node must not go to the preview or the database.
CString GroupLabel(const CString& name, int seconds) {
    CString text;
    text.Format(L"%s_%ds", name.GetString(), seconds);
    return text;
}

// Copies what lies below source, not source itself, keeping order, text, both images and item
// data. Item data is copied as a bare value: a pointer in the copy still refers to an object the
// copy does not own.
void CopySubtree(CTreeCtrl& from, HTREEITEM source, CTreeCtrl& to, HTREEITEM dest) {
    for (HTREEITEM child = from.GetChildItem(source); child; child = from.GetNextSiblingItem(child)) {
        int image = 0, selected = 0;
        from.GetItemImage(child, image, selected);
        HTREEITEM node = to.InsertItem(from.GetItemText(child), image, selected, dest, TVI_LAST);
        to.SetItemData(node, from.GetItemData(child));
        CopySubtree(from, child, to, node);
    }
}

void CopyTree(CTreeCtrl* from, CTreeCtrl& to) {
    // Emptied before the source is tested, so a missing preview leaves an empty tree rather than
    // an old one.
    to.DeleteAllItems();
    if (!from || !from->GetSafeHwnd()) return;
    // Only the first root and what lies below it are copied; siblings of the root would be left
    // out.
    HTREEITEM source = from->GetRootItem();
    if (!source) return;
    int image = 0, selected = 0;
    from->GetItemImage(source, image, selected);
    HTREEITEM root = to.InsertItem(from->GetItemText(source), image, selected, TVI_ROOT, TVI_LAST);
    to.SetItemData(root, from->GetItemData(source));
    CopySubtree(*from, source, to, root);
}

void ShowRefusal(int text, UINT style = 0) { ShowMessageBox(GetLangString(text), L"", style); }

}  // namespace

BEGIN_MESSAGE_MAP(CDlgLocalsetupGroupPoll, CDialog)
    ON_NOTIFY(NM_RCLICK, IDC_LSG_GROUPTREE, &CDlgLocalsetupGroupPoll::OnGroupTreeRClick)
    ON_COMMAND(ID_POLL_EDITOR_ADD_GROUP, &CDlgLocalsetupGroupPoll::OnAddGroup)
    ON_COMMAND(ID_POLL_EDITOR_EDIT_GROUP, &CDlgLocalsetupGroupPoll::OnEditGroup)
    ON_COMMAND(ID_POLL_EDITOR_DELETE_GROUP, &CDlgLocalsetupGroupPoll::OnDeleteGroup)
    ON_COMMAND(ID_POLL_EDITOR_RENAME_CHANNEL, &CDlgLocalsetupGroupPoll::OnRenameChannel)
    ON_COMMAND(ID_POLL_EDITOR_DELETE_CHANNEL, &CDlgLocalsetupGroupPoll::OnDeleteChannel)
    ON_MESSAGE(WM_TREE_DROP, &CDlgLocalsetupGroupPoll::OnTreeDrop)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgLocalsetupGroupPoll::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LSG_DEVTREE, m_treeDevice);
    DDX_Control(pDX, IDC_LSG_GROUPTREE, m_treeGroup);
    DDX_Control(pDX, IDC_LSG_HINT_DEV, m_lblDeviceHint);
    DDX_Control(pDX, IDC_LSG_HINT_GROUP, m_lblGroupHint);
}

BOOL CDlgLocalsetupGroupPoll::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgLocalsetupGroupPoll::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the tree and label members to their
    // controls. They have no window before it.
    CDialog::OnInitDialog();
    m_lblDeviceHint.SetWindowText(GetLangString(lang::kDragChannelIntoPoll));
    m_lblGroupHint.SetWindowText(GetLangString(lang::kRightClickRootAdd));

    m_treeDevice.m_bEnableDrag = TRUE;
    m_treeDevice.m_nDragMode = 3;
    m_treeDevice.m_pTargetDlg = this;
    m_treeDevice.m_pTargetTree = &m_treeGroup;

    LoadTreeImages(m_imgList, theApp.m_strSkinDir);
    m_treeDevice.SetImageList(&m_imgList, TVSIL_NORMAL);
    LoadDeviceTree();
    // The preview tree applies its later changes (channels dropped or added) to this copy.
    RegisterMirrorTree(&m_treeDevice);
    if (HTREEITEM root = m_treeDevice.GetRootItem()) m_treeDevice.Expand(root, TVE_EXPAND);

    m_treeGroup.SetImageList(&m_imgList, TVSIL_NORMAL);
    // The order is fixed: LoadGroupTree swaps the copied entry addresses for IDs, and
    // LabelGroupTree then looks the entries up by those IDs. Labelling appends the seconds to
    // whatever text it finds, so it may run only once for each load; a second run would turn
    // "Gate_10s" into "Gate_10s_10s".
    LoadGroupTree();
    LabelGroupTree();
    if (HTREEITEM root = m_treeGroup.GetRootItem()) m_treeGroup.Expand(root, TVE_EXPAND);

    // While polling runs the page is for reading only. Dragging is switched off here, and the
    // menu, its commands and the drop each ask again, because polling can also start after the
    // page has opened.
    if (IsPollingRunning()) m_treeDevice.m_bEnableDrag = FALSE;
    return TRUE;
}

void CDlgLocalsetupGroupPoll::OnDestroy() {
    // Done while the tree's window still exists, so the preview has no chance to pass a change on
    // to a destroyed control.
    UnregisterMirrorTree(&m_treeDevice);
    CDialog::OnDestroy();
}

void CDlgLocalsetupGroupPoll::LoadDeviceTree() {
    // A copy routine supplied with the preview trees takes precedence; without one the preview's
    // device tree is copied node by node.
    if (PreviewTrees().copyDeviceTree)
        PreviewTrees().copyDeviceTree(m_treeDevice);
    else
        CopyTree(PreviewTrees().deviceTree, m_treeDevice);
}

// source must be a node of the preview's device tree and dest one of this page's. Only the nodes
// below source are added, so the caller provides the node for source itself. Without a preview
// tree nothing is copied.
void CDlgLocalsetupGroupPoll::CopyDeviceSubtree(HTREEITEM source, HTREEITEM dest) {
    if (PreviewTrees().deviceTree) CopySubtree(*PreviewTrees().deviceTree, source, m_treeDevice, dest);
}

void CDlgLocalsetupGroupPoll::LoadGroupTree() {
    CopyTree(PreviewTrees().groupTree, m_treeGroup);
    TakeEntryIds(m_treeGroup.GetRootItem());
}

// The preview's channel nodes below item carry their entries (live while the preview
// shows them); the copies carry the entry IDs, which stay safe to use when the preview
// frees an entry while this page is open.
void CDlgLocalsetupGroupPoll::TakeEntryIds(HTREEITEM item) {
    for (HTREEITEM c = item ? m_treeGroup.GetChildItem(item) : nullptr; c; c = m_treeGroup.GetNextSiblingItem(c)) {
        // From the root this first meets the group nodes, whose data is already the group ID and
        // stays as it is, and goes down into them to reach the channels.
        if (!IsChannelNode(c)) {
            TakeEntryIds(c);
            continue;
        }
        // Valid only on a fresh copy, where the data is still an address. Run twice, it would take
        // an entry ID for a pointer and read through it.
        auto* entry = reinterpret_cast<_GROUP_CHN_INFO_*>(m_treeGroup.GetItemData(c));
        m_treeGroup.SetItemData(c, entry ? DWORD_PTR(entry->EntryID) : 0);
    }
}

// A channel node whose entry the preview has dropped (its device came back with
// other channels): the row is gone with it, so the node goes too.
void CDlgLocalsetupGroupPoll::DropStaleNode(HTREEITEM item) {
    m_treeGroup.DeleteItem(item);
    // The commands work on m_hRClickItem, so it must not keep the handle of a node that is gone.
    if (m_hRClickItem == item) m_hRClickItem = nullptr;
}

void CDlgLocalsetupGroupPoll::LabelGroupTree() {
    HTREEITEM root = m_treeGroup.GetRootItem();
    for (HTREEITEM g = root ? m_treeGroup.GetChildItem(root) : nullptr; g; g = m_treeGroup.GetNextSiblingItem(g)) {
        // The group's item data is its row ID in GroupPollDirMng, by which the dwell time is
        // looked up.
        int delay = GetPollGroupDelay(int(m_treeGroup.GetItemData(g)));
        m_treeGroup.SetItemText(g, GroupLabel(m_treeGroup.GetItemText(g), delay));
        for (HTREEITEM c = m_treeGroup.GetChildItem(g); c; c = m_treeGroup.GetNextSiblingItem(c)) {
            const _GROUP_CHN_INFO_* entry = FindGroupChannel(int(m_treeGroup.GetItemData(c)));
            // An entry that is no longer found shows as offline; the node stays until a command
            // meets it and calls DropStaleNode.
            int image = entry && IsChannelOnline(entry) ? IMG_ONLINE : IMG_OFFLINE;
            m_treeGroup.SetItemImage(c, image, image);
        }
    }
}

// Depth alone tells the kinds apart: the root, groups directly below it, channels below the
// groups. The root has no parent and so is neither group nor channel.
bool CDlgLocalsetupGroupPoll::IsGroupNode(HTREEITEM item) {
    if (!item) return false;
    HTREEITEM parent = m_treeGroup.GetParentItem(item);
    return parent && parent == m_treeGroup.GetRootItem();
}

bool CDlgLocalsetupGroupPoll::IsChannelNode(HTREEITEM item) {
    // For the root or a group the parent is null or the root, and IsGroupNode gives false for
    // both.
    return item && IsGroupNode(m_treeGroup.GetParentItem(item));
}

void CDlgLocalsetupGroupPoll::OnGroupTreeRClick(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    if (IsPollingRunning()) return;
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    m_treeGroup.ScreenToClient(&client);
    UINT flags = 0;
    // Kept in a member because the menu's command reaches its handler as a message of its own and
    // the handlers work on this node, not on the selection. A click beside the nodes gives null,
    // which leads to the same "add group" menu as the root.
    m_hRClickItem = m_treeGroup.HitTest(client, &flags);
    if (m_hRClickItem) m_treeGroup.SelectItem(m_hRClickItem);

    CMenu menu;
    menu.CreatePopupMenu();
    if (IsChannelNode(m_hRClickItem)) {
        menu.AppendMenu(MF_STRING, ID_POLL_EDITOR_RENAME_CHANNEL, GetLangString(lang::kRenameChannelPollGroupMenu));
        menu.AppendMenu(MF_STRING, ID_POLL_EDITOR_DELETE_CHANNEL, GetLangString(lang::kDeleteChannel));
    } else if (IsGroupNode(m_hRClickItem)) {
        menu.AppendMenu(MF_STRING, ID_POLL_EDITOR_EDIT_GROUP, GetLangString(lang::kModifyGroup));
        menu.AppendMenu(MF_STRING, ID_POLL_EDITOR_DELETE_GROUP, GetLangString(lang::kDeleteGroupPollMenu));
    } else {
        menu.AppendMenu(MF_STRING, ID_POLL_EDITOR_ADD_GROUP, GetLangString(lang::kAddGroupPollMenu));
    }
    menu.TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this);
}

void CDlgLocalsetupGroupPoll::OnAddGroup() {
    if (IsPollingRunning()) return;
    // Asked before the dialog opens, so a full table refuses before a name has been typed.
    if (CountTableRows(L"GroupPollDirMng") >= kMaxRows) {
        ShowRefusal(lang::kNoMorePollGroups);
        return;
    }
    CDlgLocalsetupGroupPollCfgDir dlg(this);
    dlg.m_nMode = 0;
    // The same value as the entry the dialog selects in mode 0, the first of the list.
    dlg.m_nDelayTime = CDlgLocalsetupGroupPollCfgDir::kDwellTimes[0];
    if (dlg.DoModal() != IDOK || IsPollingRunning()) return;
    long id = ExecuteInsert(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES (?, ?, ?)",
                            {dlg.m_strName, dlg.m_nDelayTime, theApp.m_strCurUser});
    if (id < 0) return;  // shown by the database layer; no node for a row that is not there

    HTREEITEM root = m_treeGroup.GetRootItem();
    if (root) {
        HTREEITEM node =
            m_treeGroup.InsertItem(GroupLabel(dlg.m_strName, dlg.m_nDelayTime), IMG_GROUP, IMG_GROUP, root, TVI_LAST);
        // The new row's ID becomes the item data in both trees. Editing, deleting and dropping
        // read it back as the group ID, and FindPreviewGroup finds the preview's node by it.
        m_treeGroup.SetItemData(node, DWORD_PTR(id));
        m_treeGroup.Expand(root, TVE_EXPAND);
    }
    CTreeCtrl* preview = PreviewTrees().groupTree;
    if (preview && preview->GetSafeHwnd()) {
        if (HTREEITEM proot = preview->GetRootItem()) {
            // The preview gets the name without the seconds.
            HTREEITEM node = preview->InsertItem(dlg.m_strName, IMG_GROUP, IMG_GROUP, proot, TVI_LAST);
            preview->SetItemData(node, DWORD_PTR(id));
            preview->Expand(proot, TVE_EXPAND);
        }
    }
}

void CDlgLocalsetupGroupPoll::OnEditGroup() {
    if (IsPollingRunning() || !IsGroupNode(m_hRClickItem)) return;
    HTREEITEM item = m_hRClickItem;
    int id = int(m_treeGroup.GetItemData(item));
    CDlgLocalsetupGroupPollCfgDir dlg(this);
    dlg.m_nMode = 1;
    dlg.m_nDelayTime = GetPollGroupDelay(id);
    // Taken by ID and not from the node's text, which carries the seconds: changing "Gate_10s" to
    // 15 seconds would otherwise give "Gate_10s_15s".
    dlg.m_strName = GetPollGroupName(id);
    // Polling may have started while the dialog was up (a group's own timer, another road).
    if (dlg.DoModal() != IDOK || IsPollingRunning()) return;
    if (!ExecuteSql(L"UPDATE GroupPollDirMng SET GroupDirName = ?, DelayTime = ? WHERE ID = ?",
                    {dlg.m_strName, dlg.m_nDelayTime, id}))
        return;
    // Reached only after the row was updated, so a failed statement leaves both trees as they
    // were.
    m_treeGroup.SetItemText(item, GroupLabel(dlg.m_strName, dlg.m_nDelayTime));
    if (HTREEITEM node = FindPreviewGroup(id)) PreviewTrees().groupTree->SetItemText(node, dlg.m_strName);
}

void CDlgLocalsetupGroupPoll::OnDeleteGroup() {
    if (IsPollingRunning() || !IsGroupNode(m_hRClickItem)) return;
    if (ShowMessageBox(GetLangString(lang::kSureWantDeletePoll), L"", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (IsPollingRunning()) return;  // started while the box was up
    HTREEITEM item = m_hRClickItem;
    int id = int(m_treeGroup.GetItemData(item));
    // The group and its channel rows go together or not at all; nothing in memory
    // changes unless they went.
    bool deleted = false;
    {
        DbSavepoint write("delete_poll_group");
        if (!write.open()) return;
        // The && chain stops at the first failure: the channel rows are deleted only after the
        // group's row, and Commit is reached only when both statements succeeded. The enclosing
        // block ends the savepoint before the trees are touched.
        deleted = ExecuteSql(L"DELETE FROM GroupPollDirMng WHERE ID = ?", {id}) &&
                  ExecuteSql(L"DELETE FROM GroupPollChnMng WHERE GroupDirID = ?", {id}) && write.Commit();
    }
    if (!deleted) return;

    // The nodes go before the entries they point to are freed.
    m_treeGroup.DeleteItem(item);
    m_hRClickItem = nullptr;
    if (HTREEITEM node = FindPreviewGroup(id)) PreviewTrees().groupTree->DeleteItem(node);

    // The IDs are gathered under the lock and the entries removed after it is released. Removing
    // inside the loop would change the list while pos still walks it.
    CArray<int, int> entries;
    g_csGroupChn.Lock();
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
        _GROUP_CHN_INFO_* entry = g_GroupChnList.GetNext(pos);
        if (entry->GroupID == id) entries.Add(entry->EntryID);
    }
    g_csGroupChn.Unlock();
    for (INT_PTR i = 0; i < entries.GetSize(); ++i) RemoveGroupChannel(entries[i]);
}

void CDlgLocalsetupGroupPoll::OnRenameChannel() {
    if (IsPollingRunning() || !IsChannelNode(m_hRClickItem)) return;
    HTREEITEM item = m_hRClickItem;
    const int entryId = int(m_treeGroup.GetItemData(item));
    // Tested before the dialog, so a node whose entry is gone is taken away instead of being
    // offered for renaming.
    if (!FindGroupChannel(entryId)) {
        DropStaleNode(item);
        return;
    }
    CDlgLocalsetupCfg dlg(this);
    dlg.m_nMode = 2;
    dlg.m_strName = m_treeGroup.GetItemText(item);
    if (dlg.DoModal() != IDOK || IsPollingRunning()) return;
    // The dialog's loop may have let the preview drop the entry.
    _GROUP_CHN_INFO_* entry = FindGroupChannel(entryId);
    if (!entry) {
        DropStaleNode(item);
        return;
    }
    if (!ExecuteSql(L"UPDATE GroupPollChnMng SET ChannelName = ? WHERE ID = ?", {dlg.m_strName, entryId})) return;
    m_treeGroup.SetItemText(item, dlg.m_strName);
    // Found by the entry's address, hence with the entry looked up after the dialog closed.
    if (HTREEITEM node = FindPreviewChannel(entry)) PreviewTrees().groupTree->SetItemText(node, dlg.m_strName);
}

void CDlgLocalsetupGroupPoll::OnDeleteChannel() {
    if (IsPollingRunning() || !IsChannelNode(m_hRClickItem)) return;
    HTREEITEM item = m_hRClickItem;
    const int entryId = int(m_treeGroup.GetItemData(item));
    if (!FindGroupChannel(entryId)) {
        DropStaleNode(item);
        return;
    }
    if (ShowMessageBox(GetLangString(lang::kSureWantRemoveChannel), L"", MB_OKCANCEL | MB_ICONQUESTION) != IDOK ||
        IsPollingRunning())
        return;
    // The box's loop may have let the preview drop the entry.
    _GROUP_CHN_INFO_* entry = FindGroupChannel(entryId);
    if (!entry) {
        DropStaleNode(item);
        return;
    }
    if (!ExecuteSql(L"DELETE FROM GroupPollChnMng WHERE ID = ?", {entryId})) return;
    // The order is row, editor node, preview node, entry. The preview's node is found through the
    // entry's address and carries it, so RemoveGroupChannel must come last.
    m_treeGroup.DeleteItem(item);
    m_hRClickItem = nullptr;
    if (HTREEITEM node = FindPreviewChannel(entry)) PreviewTrees().groupTree->DeleteItem(node);
    RemoveGroupChannel(entryId);
}

LRESULT CDlgLocalsetupGroupPoll::OnTreeDrop(WPARAM wParam, LPARAM) {
    CPoint point;
    ::GetCursorPos(&point);
    m_treeGroup.ScreenToClient(&point);
    UINT flags = 0;
    // wParam carries the dragged node of the device tree; the target is whatever lies under the
    // cursor now. A drop beside the nodes gives a null target, which AddChannelToGroup answers
    // with a hint.
    AddChannelToGroup(HTREEITEM(wParam), m_treeGroup.HitTest(point, &flags));
    return 0;
}

// Runs the checks first, then inserts the row, and only then adds the two nodes and the entry in
// memory. A refusal or a failed insert therefore leaves trees and list unchanged.
void CDlgLocalsetupGroupPoll::AddChannelToGroup(HTREEITEM dragged, HTREEITEM target) {
    if (IsPollingRunning() || !dragged) return;
    if (!target || target == m_treeGroup.GetRootItem()) {
        ShowRefusal(lang::kDropChannelOntoPoll);
        return;
    }
    if (CountTableRows(L"GroupPollChnMng") >= kMaxRows) {
        ShowRefusal(lang::kNoMoreChannelsCan);
        return;
    }
    // A drop on a channel counts for the group that channel is in.
    HTREEITEM group = IsGroupNode(target) ? target : m_treeGroup.GetParentItem(target);
    if (!IsGroupNode(group)) return;
    int groupId = int(m_treeGroup.GetItemData(group));

    // Only a channel node under its device node can be added.
    auto* channel = reinterpret_cast<_CHANNEL_INFO__*>(m_treeDevice.GetItemData(dragged));
    HTREEITEM deviceNode = m_treeDevice.GetParentItem(dragged);
    auto* server = deviceNode ? reinterpret_cast<_SERVER_INFO__*>(m_treeDevice.GetItemData(deviceNode)) : nullptr;
    // Item data of 0 or -1 is refused before it is read as a pointer. The dragged node must be a
    // channel and its parent a server, so dragging a whole device adds nothing and shows no
    // message.
    if (!channel || DWORD_PTR(channel) == DWORD_PTR(-1) || channel->NodeKind != NODE_CHANNEL || !server ||
        DWORD_PTR(server) == DWORD_PTR(-1) || server->NodeKind != NODE_SERVER)
        return;
    // The test takes no group: a channel already in the target group is refused just like one in
    // another group.
    if (IsChannelInPollGroups(channel->ChannelID)) {
        ShowRefusal(lang::kChannelAlreadyBelongsPoll);
        return;
    }
    CString name;
    // Device "Yard" and channel "Cam 1" give "Yard_Cam 1", which is stored in the row and shown in
    // both trees.
    name.Format(L"%s_%s", server->ServerName, channel->ChName);
    long entryId =
        ExecuteInsert(L"INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) VALUES (?, ?, ?, ?)",
                      {name, groupId, int(channel->ChannelID), int(channel->DevID)});
    if (entryId < 0) return;

    int image = 0, selected = 0;
    m_treeDevice.GetItemImage(dragged, image, selected);
    // The device tree's selected image serves for both states here, while the preview's node below
    // takes its image from the online state.
    HTREEITEM node = m_treeGroup.InsertItem(name, selected, selected, group, TVI_LAST);

    _GROUP_CHN_INFO_* entry = NewGroupChannel();
    entry->EntryID = entryId;
    entry->GroupID = groupId;
    entry->ChannelID = channel->ChannelID;
    entry->DevID = channel->DevID;
    // This tree keeps the ID and the preview's node the entry's address, the same split that
    // TakeEntryIds makes for a loaded tree. The other handlers count on it.
    m_treeGroup.SetItemData(node, DWORD_PTR(entryId));
    m_treeGroup.Expand(group, TVE_EXPAND);

    if (HTREEITEM pgroup = FindPreviewGroup(groupId)) {
        int look = IsChannelOnline(server, channel) ? IMG_ONLINE : IMG_OFFLINE;
        HTREEITEM pnode = PreviewTrees().groupTree->InsertItem(name, look, look, pgroup, TVI_LAST);
        PreviewTrees().groupTree->SetItemData(pnode, DWORD_PTR(entry));
        entry->TreeItem = pnode;
        PreviewTrees().groupTree->Expand(pgroup, TVE_EXPAND);
    }
    // Last, when the IDs and, if the preview shows the group, TreeItem are filled in, so the list
    // does not receive a half-filled entry.
    AddGroupChannel(entry);
}
