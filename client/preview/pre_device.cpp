/*
 * Shows the areas, devices and channels as a tree and turns menu commands, double-clicks and drops
 * into changes of the model and of the wall's windows. A right-click or an activation stores the
 * item in m_hCurItem; the command that follows reads the record behind that item and stops when it
 * is of the wrong kind. Rows, records and items are changed through m_model, which calls back into
 * the nested TreeView for its work on this tree control and on the views of channels. Handlers
 * that open a dialog or a box run a message loop in between, so they copy handles or ids first.
 */
#include "pre_device.h"

#include <thread>
#include <vector>

#include "client_db.h"
#include "client_messages.h"
#include "client_seams.h"
#include "device_tree_rules.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_list_ops.h"
#include "model_queries.h"
#include "pre_device_dialogs.h"
#include "preview_pages.h"
#include "record_tree_ctrl.h"
#include "vistrel_app.h"

using namespace vistrel::model;

// A menu command carries no item of its own. Its handler takes m_hCurItem, so whatever triggers
// one of these ids must have set the current item before.
BEGIN_MESSAGE_MAP(CDlgPreDevice, CDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_NOTIFY(NM_RCLICK, IDC_PRE_DEVICE_TREE, &CDlgPreDevice::OnRClickTree)
    ON_NOTIFY(NM_DBLCLK, IDC_PRE_DEVICE_TREE, &CDlgPreDevice::OnDblClkTree)
    ON_MESSAGE(WM_TREE_DROP, &CDlgPreDevice::OnTreeDrop)
    ON_MESSAGE(WM_DEVICE_EVENT, &CDlgPreDevice::OnDeviceEvent)
    ON_MESSAGE(WM_DEVICE_RIGHTS, &CDlgPreDevice::OnDeviceRights)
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
    // Attaches m_treeDevice to its control. This runs inside CDialog::OnInitDialog, so the tree is
    // usable right after that call and has no window before it.
    DDX_Control(pDX, IDC_PRE_DEVICE_TREE, m_treeDevice);
}

BOOL CDlgPreDevice::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpSideTree(m_treeDevice, m_imgList);
    // The load fills the mirror trees registered by now (the e-map's and the remote playback's).
    ReloadTree();
    // Needs the items of ReloadTree. Neither logout nor force is asked for, so the walk logs in
    // only the devices set to AutoLogin that are not already logging in.
    if (m_bLoginAtStart) LoginLogoutBranch(m_treeDevice.GetRootItem(), FALSE, FALSE);
    m_treeDevice.m_bEnableDrag = TRUE;
    m_treeDevice.m_nDragMode = 0;
    m_treeDevice.m_pTargetDlg = this;
    // SetTimer returns 0 on failure, and m_nTimer then stays 0, which OnDestroy takes as nothing
    // to kill.
    if (!m_nTimer) m_nTimer = SetTimer(kRightsTimer, DeviceSessions::kRightsTickMs, nullptr);
    return TRUE;
}

BOOL CDlgPreDevice::PreTranslateMessage(MSG* pMsg) {
    // A message the filter takes is reported as handled, so it is neither translated nor
    // dispatched any further.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgPreDevice::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created, before the tree control is
    // attached; MoveWindow needs its window.
    if (m_treeDevice.m_hWnd) m_treeDevice.MoveWindow(0, 0, cx, cy);
}

void CDlgPreDevice::OnDestroy() {
    CDialog::OnDestroy();
    // The timer ends before the records are freed, so that no tick works on a record that is gone.
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    RemoveAllModelRecords();
}

// The wall given by UseWall goes first; otherwise the page's wall is asked for at each call. The
// result may be null, so callers test it before use.
CDlgPreVideoMng* CDlgPreDevice::Wall() { return m_pWall ? m_pWall : GetPreviewWall(); }

// ---- load ----

void CDlgPreDevice::ReloadTree() {
    // The reload deletes every item, so a handle kept from before would point at nothing.
    m_hCurItem = nullptr;
    // The trees draw once the load is over, not at each of its inserts.
    std::vector<CTreeCtrl*> trees = {&m_treeDevice};
    // A registered mirror tree may have no window yet or any more, and SetRedraw needs one.
    for (INT_PTR i = 0; i < MirrorTrees().GetSize(); ++i)
        if (MirrorTrees()[i]->m_hWnd) trees.push_back(MirrorTrees()[i]);
    // The list is built once, so the trees that are switched off here are exactly those switched
    // on again after the load.
    for (CTreeCtrl* t : trees) t->SetRedraw(FALSE);
    m_model.Reload();
    for (CTreeCtrl* t : trees) t->SetRedraw(TRUE);
    HTREEITEM first = m_treeDevice.GetRootItem();
    // An empty tree has nothing to expand.
    if (!first) return;
    // The areas below the first top-level item open, deepest first.
    const auto& areas = m_model.LoadedAreas();
    // Walks the loaded areas backwards and skips the pairs that do not belong to the first
    // top-level item, so the other top-level branches stay as loaded.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it)
        if (it->first == first) m_treeDevice.Expand(it->second, TVE_EXPAND);
}

// Gives -1 for a null item, and also when the control cannot tell the image, since the variable
// then keeps its start value.
int CDlgPreDevice::ImageOf(HTREEITEM item) {
    int image = -1, selected = -1;
    if (item) m_treeDevice.GetItemImage(item, image, selected);
    return image;
}

// ---- the tree's part of the model ----

HTREEITEM CDlgPreDevice::TreeView::InsertItem(HTREEITEM parent, const CString& text, int image, void* record) {
    // The record's address becomes the item's data; RecordOf below casts it back. The item does
    // not own the record.
    return InsertDataItem(t.m_treeDevice, parent, text, image, DWORD_PTR(record));
}

void CDlgPreDevice::TreeView::SetItemImage(HTREEITEM item, int image) {
    // The same index serves as normal and as selected image, so selecting an item does not change
    // its state icon.
    t.m_treeDevice.SetItemImage(item, image, image);
}

void CDlgPreDevice::TreeView::SetItemText(HTREEITEM item, const CString& text) {
    t.m_treeDevice.SetItemText(item, text);
}

void CDlgPreDevice::TreeView::DeleteItem(HTREEITEM item) {
    // Forgets the current item before its handle dies, so a later command starts from null and not
    // from a deleted item. DeleteAllItems has no such step: ReloadTree clears the handle itself
    // beforehand.
    if (t.m_hCurItem == item) t.m_hCurItem = nullptr;
    t.m_treeDevice.DeleteItem(item);
}

void CDlgPreDevice::TreeView::DeleteAllItems() { t.m_treeDevice.DeleteAllItems(); }

void CDlgPreDevice::TreeView::ExpandItem(HTREEITEM item) { t.m_treeDevice.Expand(item, TVE_EXPAND); }

void* CDlgPreDevice::TreeView::RecordOf(HTREEITEM item) {
    // TVI_ROOT is a marker and no real item, so it has no data to read; it gives null just as a
    // null item does.
    return item && item != TVI_ROOT ? reinterpret_cast<void*>(t.m_treeDevice.GetItemData(item)) : nullptr;
}

CString CDlgPreDevice::TreeView::TextOf(HTREEITEM item) { return t.m_treeDevice.GetItemText(item); }

int CDlgPreDevice::TreeView::ImageOf(HTREEITEM item) { return t.ImageOf(item); }

HTREEITEM CDlgPreDevice::TreeView::ParentOf(HTREEITEM item) { return t.m_treeDevice.GetParentItem(item); }

// Returns a copy of the handles, so the caller may delete items while it goes through the list.
// For TVI_ROOT the children are the first top-level item and its siblings.
std::vector<HTREEITEM> CDlgPreDevice::TreeView::ChildrenOf(HTREEITEM item) {
    std::vector<HTREEITEM> children;
    CTreeCtrl& tree = t.m_treeDevice;
    for (HTREEITEM c = item == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(item); c;
         c = tree.GetNextSiblingItem(c))
        children.push_back(c);
    return children;
}

void CDlgPreDevice::TreeView::CloseViewsOfDevice(_SERVER_INFO__* server) { t.CloseViewsOfDevice(server); }

void CDlgPreDevice::TreeView::CloseViewsOfChannel(_CHANNEL_INFO__* ch) {
    // The views go in order: first the wall windows that show the channel, then the host's use of
    // it is stopped, and last the host is told that the record is being freed.
    if (CDlgPreVideoMng* wall = t.Wall()) wall->CloseWindowsOfChannel(ch);
    t.m_host.ChannelStopped(ch);
    t.m_host.ChannelFreed(ch);
}

void CDlgPreDevice::TreeView::StopPlaybackOfChannel(_CHANNEL_INFO__* ch) { t.m_host.ChannelStopped(ch); }

void CDlgPreDevice::TreeView::RedrawMap() { t.m_host.DevicesDeleted(); }

// ---- context menus ----

void CDlgPreDevice::FreeMenuData() {
    // The menu's items hold bare pointers to these entries, so they must live as long as the menu
    // can still be drawn. They are therefore freed at the next fill and not when the menu closes.
    for (INT_PTR i = 0; i < m_menuData.GetSize(); ++i) delete m_menuData[i];
    m_menuData.RemoveAll();
}

// Builds the entries from the item's kind and state, then appends them as owner-drawn items. Since
// the data of the previous fill is freed first, only the menu filled last may still be shown.
void CDlgPreDevice::FillContextMenu(CMenu& menu, HTREEITEM item) {
    FreeMenuData();
    std::vector<MenuEntry> entries;
    switch (KindOf(item)) {
    // The first top-level item gets its own variant of the area menu; OnDeleteArea refuses that
    // item as well.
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
        // Looks under the server list's lock for any device but this one with a talk handle,
        // because talk is offered to one device at a time.
        state.otherTalk = FindFirstRecord(g_ServerList, g_csServer,
                                          [s](_SERVER_INFO__* o) { return o != s && o->TalkHandle != 0; }) != nullptr;
        state.pollBusy = m_host.Polling();
        entries = DeviceMenu(state);
        break;
    }
    case NODE_CHANNEL: {
        const _SERVER_INFO__* s = ServerOfChannel(item);
        const auto* c = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL);
        // A channel whose parent gives no device record is passed with device type -1.
        entries = ChannelMenu(s ? s->DevType : -1, c->SaveCodeStream);
        break;
    }
    default: return;
    }
    for (const MenuEntry& e : entries) {
        auto* data = new MenuItemData;
        m_menuData.Add(data);
        // An entry without a command id is a separator. It still gets its own data, with kind 0,
        // because it is owner-drawn too.
        if (!e.id) {
            data->m_nKind = 0;
            menu.AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(data));
            continue;
        }
        data->m_strText = GetLangString(e.text);
        data->m_nKind = 1;
        const UINT flags = MF_OWNERDRAW | (e.enabled ? MF_ENABLED : MF_GRAYED) | (e.checked ? MF_CHECKED : 0);
        // With MF_OWNERDRAW the last argument is not read as text: Windows hands the pointer back
        // as item data when the entry is measured and drawn.
        menu.AppendMenu(flags, e.id, reinterpret_cast<LPCTSTR>(data));
    }
}

void CDlgPreDevice::OnRClickTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // The notification brings no position, so the cursor is asked. The screen point is kept for
    // the menu, and a copy is converted for the hit test.
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    m_treeDevice.ScreenToClient(&client);
    UINT flags = 0;
    HTREEITEM item = m_treeDevice.HitTest(client, &flags);
    if (!item) return;
    // Set before the menu opens. The chosen command is posted as WM_COMMAND and handled after this
    // method has returned, when the handler has just m_hCurItem to go by.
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
    // The dialog runs a message loop in which the current item can change; the new area must still
    // go below the item it was asked for.
    const HTREEITEM parentItem = m_hCurItem;
    CDlgPreAreaCfg dlg(this);
    dlg.m_nMode = CDlgPreAreaCfg::kAdd;
    dlg.m_nParentAreaID = parent->AreaID;
    dlg.m_strParentName = parent->AreaName;
    if (dlg.DoModal() != IDOK) return;
    _AREA_INFO__* area = m_model.AddArea(parentItem, dlg.m_nAreaID, dlg.m_strAreaName);
    m_treeDevice.SelectItem(area->TreeItem);
    // Makes the new area current, so that a further command acts on it and not on its parent.
    m_hCurItem = area->TreeItem;
}

void CDlgPreDevice::OnRenameArea() {
    auto* area = RecordOf<_AREA_INFO__>(m_hCurItem, NODE_AREA);
    if (!area) return;
    CDlgPreAreaCfg dlg(this);
    dlg.m_nMode = CDlgPreAreaCfg::kRename;
    dlg.m_nAreaID = area->AreaID;
    dlg.m_strAreaName = area->AreaName;
    auto* parent = RecordOf<_AREA_INFO__>(m_treeDevice.GetParentItem(m_hCurItem), NODE_AREA);
    // An area at the top has no parent record; the dialog then gets parent id 0 and an empty name.
    dlg.m_nParentAreaID = parent ? parent->AreaID : 0;
    dlg.m_strParentName = parent ? parent->AreaName : L"";
    if (dlg.DoModal() != IDOK) return;
    m_model.RenameArea(area, dlg.m_strAreaName);
}

void CDlgPreDevice::OnExpandAll() { m_treeDevice.ExpandBranch(m_hCurItem, TVE_EXPAND); }
void CDlgPreDevice::OnCollapseAll() { m_treeDevice.ExpandBranch(m_hCurItem, TVE_COLLAPSE); }

// ---- deletion ----

void CDlgPreDevice::CloseViewsOfDevice(_SERVER_INFO__* server) {
    // The wall's windows let go of the device first; then the host is told of each of its
    // channels, taken by device id.
    if (CDlgPreVideoMng* wall = Wall()) wall->CloseWindowsOfDevice(server);
    for (_CHANNEL_INFO__* c : ChannelsOfDevice(server->DevID)) m_host.ChannelFreed(c);
}

void CDlgPreDevice::OnDeleteArea() {
    // Kept apart from m_hCurItem, which may change while the boxes below are open.
    HTREEITEM top = m_hCurItem;
    if (!RecordOf<_AREA_INFO__>(top, NODE_AREA) || top == m_treeDevice.GetRootItem()) return;
    // Starts afresh at each attempt and keeps the answer of the last one for BusyBelow. One busy
    // device anywhere below the area refuses the whole deletion, before the user is asked to
    // confirm.
    m_bBusyBelow = FALSE;
    for (HTREEITEM item : m_model.Below(top))
        if (auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
            s && DeviceBlocksDeletion(ImageOf(item), s->Instance, s->LoggingIn))
            m_bBusyBelow = TRUE;
    if (m_bBusyBelow) {
        ClientDialogs().showMessageBox(GetLangString(lang::kLogOutAllDevicesDeleteRefusedWhile), CString(), MB_OK);
        return;
    }
    if (ClientDialogs().showMessageBox(GetLangString(lang::kSureWantDeleteArea), CString(),
                                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    CWaitCursor wait;
    // Held before the first item goes, so a large branch disappears in one drawing instead of item
    // by item.
    HoldTreeDrawing();
    m_model.DeleteArea(top);
}

void CDlgPreDevice::OnDeleteDevice() {
    HTREEITEM item = m_hCurItem;
    _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    // Only a device that shows the idle image may be deleted; a null item gives no record and ends
    // here as well.
    if (!server || ImageOf(item) != kImgDevIdle) return;
    if (ClientDialogs().showMessageBox(GetLangString(lang::kSureWantDeleteDevice), CString(),
                                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // A login still under way is ended first, so that no event reaches the freed record.
    if (server->Instance && server->LoggingIn == 1) DVR_Logout(server->Instance, &server->LoginBlock);
    // Read now, because the parent can no longer be asked for once the item is deleted.
    HTREEITEM parent = m_treeDevice.GetParentItem(item);
    // Refused by the database: the error is shown and the device stays as it was.
    if (!m_model.DeleteDevice(item)) return;
    if (parent) {
        m_treeDevice.SelectItem(parent);
        m_hCurItem = parent;
    }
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
    const ChannelActivation action = ActivationOf(DeviceTreeModel::StateOf(*channel));
    if (action == ChannelActivation::kOpen) {
        CDlgPreVideo& w = *wall->SelectedWindow();
        // The selected window may show another channel, which is closed before the new one opens
        // in it.
        w.CloseChannel();
        w.OpenChannel(server, channel);
    } else if (action == ChannelActivation::kClose) {
        // The channel is closed in the window it occupies, which need not be the selected one. A
        // WallIndex without a window gives null and nothing happens.
        if (CDlgPreVideo* w = wall->Window(channel->WallIndex)) w->CloseChannel();
    }
}

void CDlgPreDevice::OnDblClkTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    CPoint point;
    ::GetCursorPos(&point);
    m_treeDevice.ScreenToClient(&point);
    UINT flags = 0;
    // A double-click beside the items gives a null handle, which ActivateItem ignores.
    ActivateItem(m_treeDevice.HitTest(point, &flags));
}

LRESULT CDlgPreDevice::DropOnWall(HTREEITEM item, CPoint screen) {
    CDlgPreVideoMng* wall = Wall();
    const int hit = wall ? wall->HitTest(screen) : -1;
    // A missing wall counts like a point outside it. The selection is not touched until both the
    // window and the channel are known to be valid.
    if (hit < 0) return -1;
    auto* channel = RecordOf<_CHANNEL_INFO__>(item, NODE_CHANNEL);
    _SERVER_INFO__* server = ServerOfChannel(item);
    if (!channel || !server) return -1;
    m_hCurItem = item;
    m_treeDevice.SelectItem(item);
    wall->SelectWindow(hit);
    CDlgPreVideo& w = *wall->Window(hit);
    // The target is emptied before the channel's other window is looked up. A channel shown in
    // window 2 and dropped on window 5 closes 5, then 2, and opens in 5, so it moves and is not
    // shown twice.
    w.CloseChannel();
    const int shown = wall->FindWindowOfChannel(channel);
    if (shown >= 0) wall->Window(shown)->CloseChannel();
    w.OpenChannel(server, channel);
    return 1;
}

LRESULT CDlgPreDevice::OnTreeDrop(WPARAM wParam, LPARAM) {
    CPoint screen;
    ::GetCursorPos(&screen);
    // The message carries the dragged item in wParam; the drop point is the cursor's position now.
    return DropOnWall(HTREEITEM(wParam), screen);
}

void CDlgPreDevice::OnOpenAll() {
    _SERVER_INFO__* server = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    CDlgPreVideoMng* wall = Wall();
    if (!server || !wall) return;
    // Filling starts at the selected position, and k advances only for a channel that gets a
    // window. From position 3, three usable channels take 3, 4 and 5, unless kWindows ends the run
    // earlier.
    int k = wall->SelectedPosition();
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c && k < CDlgPreVideoMng::kWindows;
         c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        // Channel numbers count from 0: with a reported count of 4, channels 0 to 3 are opened and
        // a row numbered 4 is passed over without using up a window.
        if (!channel || channel->ChNo >= ReportedChannelCount(server)) continue;
        const int shown = wall->FindWindowOfChannel(channel);
        // A channel already on the wall leaves its old window first, so that it ends up in one
        // place.
        if (shown >= 0) wall->Window(shown)->CloseChannel();
        CDlgPreVideo& w = *wall->Window(k++);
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
        // Goes by the window each channel occupies; a channel that is not on the wall gives null
        // and is skipped.
        if (CDlgPreVideo* w = wall->Window(channel->WallIndex)) w->CloseChannel();
    }
}

void CDlgPreDevice::OnCaptureAll() {
    CDlgPreVideoMng* wall = Wall();
    if (!RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER) || !wall) return;
    // The thread gets window handles only: it never touches a record or a tree item.
    std::vector<HWND> targets;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (CDlgPreVideo* w = channel ? wall->Window(channel->WallIndex) : nullptr) targets.push_back(w->m_hWnd);
    }
    HWND tree = m_treeDevice.m_hWnd;
    // Works on copies of plain handles, since MFC's window objects belong to the thread that made
    // them. The thread is detached: enabling the tree sends messages to the user-interface thread,
    // so waiting here for the end could block both.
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
        CDlgPreVideo* w = channel ? wall->Window(channel->WallIndex) : nullptr;
        // A channel already recording is left alone, so its running recording is not started a
        // second time.
        if (w && !channel->Recording) w->StartRecording();
    }
}

void CDlgPreDevice::OnStopRecordAll() {
    CDlgPreVideoMng* wall = Wall();
    if (!RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER) || !wall) return;
    for (HTREEITEM c = m_treeDevice.GetChildItem(m_hCurItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        CDlgPreVideo* w = channel ? wall->Window(channel->WallIndex) : nullptr;
        if (w && channel->Recording) w->StopRecording();
    }
}

// ---- channel commands ----

void CDlgPreDevice::OnRenameChannel() {
    auto* channel = RecordOf<_CHANNEL_INFO__>(m_hCurItem, NODE_CHANNEL);
    if (!channel) return;
    // The id outlives the record: it is looked up again after the dialog, because the pointer may
    // be stale by then.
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
    m_model.RenameChannel(channel, dlg.m_strName);
    CDlgPreVideoMng* wall = Wall();
    // The title is renewed after the rename, so it shows the new name; a channel outside the wall
    // has no window to update.
    if (CDlgPreVideo* w = wall ? wall->Window(channel->WallIndex) : nullptr) w->UpdateTitle();
    m_host.ChannelRenamed(channel);
}

void CDlgPreDevice::OnAlarmLinkage() {
    auto* channel = RecordOf<_CHANNEL_INFO__>(m_hCurItem, NODE_CHANNEL);
    _SERVER_INFO__* server = ServerOfChannel(m_hCurItem);
    // The dialog needs the channel and its device, and an item of another kind provides no
    // channel.
    if (!channel || !server) return;
    CDlgPreChnAlarmCfg dlg(this);
    dlg.m_pServer = server;
    dlg.m_pChannel = channel;
    dlg.m_pTree = &m_treeDevice;
    dlg.DoModal();
}
