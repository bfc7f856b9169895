/*
 * Maintains the P2PServer and P2PGroup tables through two small entry dialogs and a main dialog
 * with a group tree and a server tree. An entry dialog checks its input and then calls m_store, a
 * callback set by the main dialog, so a failed write keeps the entry dialog open; the trees change
 * only after the write succeeded. Dragging a server onto a group writes its id into ServerID1 or
 * ServerID2, as its type decides, and -1 marks a free slot. Items carry database ids as data, and
 * an item's tree and level tell whether the id is a group's or a server's. Menu commands act on
 * m_hRClickItem, which a right click sets and a deletion clears.
 */
#include "pre_p2p.h"

#include "client_db.h"
#include "client_seams.h"
#include "device_dialog_rules.h"
#include "device_password.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "vistrel_app.h"

using namespace vistrel::devdlg;

namespace {

void ShowText(const CString& text) { ClientDialogs().showMessageBox(text, CString(), 0); }
bool Ask(int text) {
    // Closing the box without a choice returns IDCANCEL and so counts as no.
    return ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

constexpr int kImgRoot = 0, kImgGroup = 9, kImgServer = 25;

CString ItemText(CWnd* dlg, int id) {
    CString s;
    dlg->GetDlgItemText(id, s);
    return s;
}

// Reads one column of one row as a number. An empty result gives -1, the same value that marks a
// free group slot, so callers test for one value only; text that is not a number gives 0.
int FieldInt(LPCWSTR table, LPCWSTR column, int id) {
    const CString v = GetFieldWhere(table, column, L"ID", id);
    return v.IsEmpty() ? -1 : _wtoi(v);
}

// Builds the tree text from the stored row, so the row must be written before its item is added.
CString ServerText(int serverId) {
    return ServerItemText(GetFieldWhere(L"P2PServer", L"ServerName", L"ID", serverId).GetString(),
                          GetFieldWhere(L"P2PServer", L"ServerIP", L"ID", serverId).GetString(),
                          FieldInt(L"P2PServer", L"ServerType", serverId))
        .c_str();
}

// Writes a server row (insert when id is -1) with its password protected, inside a
// savepoint that is rolled back unless the password reads back; the row's id, or -1.
// No box is shown while the savepoint is open (its message loop would let other windows
// write into what the rollback undoes).
int StoreServer(const CDlgPreP2PServerCfg& d) {
    // Done before the savepoint opens, so the box about a failure can be shown without breaking
    // the rule above.
    const CString stored = ProtectDevicePassword(d.m_strPassword);
    if (stored.IsEmpty()) {
        ShowText(GetLangString(lang::kPasswordCouldNotStored));
        return -1;
    }
    long id = d.m_nServerID;
    // Starts true, so a failed commit does not bring up the password message below; only a failed
    // read-back clears it.
    bool readsBack = true;
    {
        // The block ends the savepoint: each way out without a commit rolls the write back, and
        // does so before the box after the block appears.
        DbSavepoint write("p2p_server");
        if (!write.open()) return -1;
        bool ok;
        if (id < 0) {
            // id takes the new row's number, so the read-back below works alike for insert and
            // update.
            id = ExecuteInsert(
                L"INSERT INTO P2PServer (ServerName, ServerIP, UserName, UserPsw, ServerType) "
                L"VALUES (?, ?, ?, ?, ?)",
                {d.m_strName, d.m_strAddress, d.m_strUser, stored, d.m_nType});
            ok = id >= 0;
        } else {
            ok = ExecuteSql(
                     L"UPDATE P2PServer SET ServerName = ?, ServerIP = ?, UserName = ?, UserPsw = ?, "
                     L"ServerType = ? WHERE ID = ?",
                     {d.m_strName, d.m_strAddress, d.m_strUser, stored, d.m_nType, int(id)}) != FALSE;
        }
        if (!ok) return -1;  // the database layer shows why
        // Reads the column back inside the savepoint and compares it with the typed password. A
        // value cut short or altered on its way into the table fails here and is undone, instead
        // of failing at a later login.
        readsBack = UnprotectDevicePassword(GetFieldWhere(L"P2PServer", L"UserPsw", L"ID", int(id))) == d.m_strPassword;
        if (readsBack && write.Commit()) return int(id);
    }
    // Reached after a mismatch or a failed commit; by now the savepoint is closed and a box may be
    // shown.
    if (!readsBack) ShowText(GetLangString(lang::kPasswordCouldNotStored));
    return -1;
}

}  // namespace

// ---- server dialog ----

BOOL CDlgPreP2PServerCfg::PreTranslateMessage(MSG* pMsg) {
    // A message taken by the key filter goes no further; the rest gets the normal dialog handling.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPreP2PServerCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kP2PServer));
    const struct {
        int id, text;
    } labels[] = {{IDC_P2P_SERVER_NAME_LABEL, lang::kServerName},
                  {IDC_P2P_SERVER_IP_LABEL, lang::kServerAddress},
                  {IDC_P2P_SERVER_USER_LABEL, lang::kUserNameP2PServerDialog},
                  {IDC_P2P_SERVER_PSW_LABEL, lang::kPasswordP2PServerDialog},
                  {IDC_P2P_SERVER_TYPE_LABEL, lang::kServerType},
                  {IDOK, lang::kOKButtonDialogs326},
                  {IDCANCEL, lang::kCancelButtonDialogs}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_P2P_SERVER_TYPE));
    type->AddString(GetLangString(lang::kType0));
    type->AddString(GetLangString(lang::kType1));
    // Any type other than 0 is shown as the second entry. For a stored server this is display
    // only, since OnOK reads the box back in mode 0 alone.
    type->SetCurSel(m_nType == 0 ? 0 : 1);
    const struct {
        int id, limit;
        const CString* value;
    } edits[] = {{IDC_P2P_SERVER_NAME, 31, &m_strName},
                 {IDC_P2P_SERVER_IP, 31, &m_strAddress},
                 {IDC_P2P_SERVER_USER, 31, &m_strUser},
                 {IDC_P2P_SERVER_PSW, 15, &m_strPassword}};
    for (const auto& e : edits) {
        SetDlgItemText(e.id, *e.value);
        // The limit holds for typing, not for text set by the program, so a longer stored value
        // still appears whole.
        static_cast<CEdit*>(GetDlgItem(e.id))->SetLimitText(e.limit);
        // Mode 2 is for viewing: the fields are locked here and OnOK skips the store.
        if (m_nMode == 2) GetDlgItem(e.id)->EnableWindow(FALSE);
    }
    if (m_nMode != 0) type->EnableWindow(FALSE);  // a stored server keeps its type
    return TRUE;
}

void CDlgPreP2PServerCfg::OnOK() {
    const CString name = ItemText(this, IDC_P2P_SERVER_NAME), address = ItemText(this, IDC_P2P_SERVER_IP),
                  user = ItemText(this, IDC_P2P_SERVER_USER), password = ItemText(this, IDC_P2P_SERVER_PSW);
    // The look-ups run only for text that is not empty. ServerRefusal weighs their results
    // together with the four texts and returns 0 to accept, or the id of the message to show.
    const bool nameTaken = !name.IsEmpty() && P2PServerNameExists(name, m_nServerID);
    const bool addressTaken = !address.IsEmpty() && P2PServerIPExists(address, m_nServerID);
    if (int refusal = ServerRefusal(name.GetString(), nameTaken, address.GetString(), addressTaken, user.GetString(),
                                    password.GetString())) {
        ShowText(GetLangString(refusal));
        return;
    }
    // The members must be set before m_store runs, because the callback reads them from the
    // dialog. After a failed store they hold the new text while the dialog stays open, so callers
    // use them only after IDOK.
    m_strName = name;
    m_strAddress = address;
    m_strUser = user;
    m_strPassword = password;
    // A stored server keeps its type (one of another number than 0 or 1 too).
    if (m_nMode == 0) m_nType = static_cast<CComboBox*>(GetDlgItem(IDC_P2P_SERVER_TYPE))->GetCurSel();
    // Returning without EndDialog leaves the dialog open with the input in place, so the operator
    // can correct it or cancel.
    if (m_nMode != 2 && m_store && !m_store(*this)) return;
    EndDialog(IDOK);
}

// ---- group dialog ----

BOOL CDlgPreP2PGroupCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPreP2PGroupCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kP2PGroup));
    SetDlgItemText(IDC_P2P_GROUP_NAME_LABEL, GetLangString(lang::kGroupNameP2PDialog));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    SetDlgItemText(IDC_P2P_GROUP_NAME, m_strName);
    static_cast<CEdit*>(GetDlgItem(IDC_P2P_GROUP_NAME))->SetLimitText(31);
    return TRUE;
}

void CDlgPreP2PGroupCfg::OnOK() {
    const CString name = ItemText(this, IDC_P2P_GROUP_NAME);
    // Works as in the server dialog: 0 accepts, and another value is the id of the message to
    // show.
    if (int refusal = GroupRefusal(name.GetString(), !name.IsEmpty() && P2PGroupNameExists(name, m_nGroupID))) {
        ShowText(GetLangString(refusal));
        return;
    }
    m_strName = name;
    // A failed write keeps the dialog open, as for a server.
    if (m_store && !m_store(*this)) return;
    EndDialog(IDOK);
}

// ---- P2P dialog ----

BEGIN_MESSAGE_MAP(CDlgPreP2PCfg, CDialog)
    ON_BN_CLICKED(IDC_P2P_ADD_SERVER, &CDlgPreP2PCfg::OnAddServer)
    ON_BN_CLICKED(IDC_P2P_ADD_GROUP, &CDlgPreP2PCfg::OnAddGroup)
    ON_MESSAGE(WM_TREE_DROP, &CDlgPreP2PCfg::OnTreeDrop)
    ON_NOTIFY(NM_RCLICK, IDC_P2P_SERVER_TREE, &CDlgPreP2PCfg::OnRClickServerTree)
    ON_NOTIFY(NM_RCLICK, IDC_P2P_GROUP_TREE, &CDlgPreP2PCfg::OnRClickGroupTree)
    ON_COMMAND(ID_P2P_EDIT_SERVER, &CDlgPreP2PCfg::OnEditServer)
    ON_COMMAND(ID_P2P_DELETE_SERVER, &CDlgPreP2PCfg::OnDeleteServer)
    ON_COMMAND(ID_P2P_RENAME_GROUP, &CDlgPreP2PCfg::OnRenameGroup)
    ON_COMMAND(ID_P2P_DELETE_GROUP, &CDlgPreP2PCfg::OnDeleteGroup)
    ON_COMMAND(ID_P2P_REMOVE_SERVER, &CDlgPreP2PCfg::OnRemoveServerFromGroup)
END_MESSAGE_MAP()

BOOL CDlgPreP2PCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgPreP2PCfg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_P2P_GROUP_TREE, m_treeGroup);
    DDX_Control(pDX, IDC_P2P_SERVER_TREE, m_treeServer);
}

BOOL CDlgPreP2PCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Drags start in the server tree and aim at the group tree. The drop comes back to this dialog
    // as WM_TREE_DROP and ends in OnTreeDrop.
    m_treeServer.m_bEnableDrag = TRUE;
    m_treeServer.m_nDragMode = 4;
    m_treeServer.m_pTargetDlg = this;
    m_treeServer.m_pTargetTree = &m_treeGroup;
    m_imgList.Create(18, 18, ILC_COLOR32 | ILC_MASK, 0, 2);
    LoadTreeImages(m_imgList, theApp.m_strSkinDir);
    // Both trees use the same image list and do not own it, so it is a member that lasts as long
    // as they do.
    m_treeGroup.SetImageList(&m_imgList, TVSIL_NORMAL);
    m_treeServer.SetImageList(&m_imgList, TVSIL_NORMAL);
    // The trees are filled after the base call attached them and after the images were set.
    LoadGroupTree();
    LoadServerTree();
    SetWindowText(GetLangString(lang::kP2PSettings));
    SetDlgItemText(IDC_P2P_ADD_SERVER, GetLangString(lang::kAddServer));
    SetDlgItemText(IDC_P2P_ADD_GROUP, GetLangString(lang::kAddGroupP2PSettingsDialog));
    return TRUE;
}

// Serves both trees. The item data is the server's id in either one, which lets
// RenameServerEntries find a server's items under the groups.
HTREEITEM CDlgPreP2PCfg::AddServerEntry(CTreeCtrl& tree, HTREEITEM parent, int serverId) {
    HTREEITEM item = tree.InsertItem(ServerText(serverId), kImgServer, kImgServer, parent, TVI_LAST);
    tree.SetItemData(item, DWORD_PTR(serverId));
    return item;
}

void CDlgPreP2PCfg::LoadGroupTree() {
    m_treeGroup.DeleteAllItems();
    // DeleteAllItems makes the old handles invalid, so the remembered one must go too.
    m_hRClickItem = nullptr;
    HTREEITEM root = m_treeGroup.InsertItem(GetLangString(lang::kPollGroupsGroupTreeRoot), kImgRoot, kImgRoot, TVI_ROOT, TVI_LAST);
    m_treeGroup.SetItemData(root, DWORD_PTR(-1));
    // The rows are copied first and the recordset is released at the end of its block; the loop
    // below then runs further queries for each group.
    std::vector<std::pair<int, CString>> groups;
    {
        auto rs = OpenRecordset(L"SELECT ID, GroupName FROM P2PGroup ORDER BY ID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
            groups.push_back({GetFieldInt(GetField(*rs, L"ID")), GetFieldText(GetField(*rs, L"GroupName"))});
    }
    for (const auto& [id, name] : groups) {
        HTREEITEM group = m_treeGroup.InsertItem(name, kImgGroup, kImgGroup, root, TVI_LAST);
        m_treeGroup.SetItemData(group, DWORD_PTR(id));
        // ServerID1 is listed before ServerID2. FieldInt gives -1 for a free slot and for an empty
        // field, and both are skipped.
        for (LPCWSTR slot : {L"ServerID1", L"ServerID2"}) {
            const int server = FieldInt(L"P2PGroup", slot, id);
            if (server != -1) AddServerEntry(m_treeGroup, group, server);
        }
    }
    m_treeGroup.Expand(root, TVE_EXPAND);
    m_treeGroup.SelectItem(root);
}

void CDlgPreP2PCfg::LoadServerTree() {
    m_treeServer.DeleteAllItems();
    HTREEITEM root = m_treeServer.InsertItem(GetLangString(lang::kServerList), kImgRoot, kImgRoot, TVI_ROOT, TVI_LAST);
    m_treeServer.SetItemData(root, DWORD_PTR(-1));
    // Ids are collected before any item is added, because AddServerEntry queries the table again
    // for each server's text.
    std::vector<int> servers;
    {
        auto rs = OpenRecordset(L"SELECT ID FROM P2PServer ORDER BY ID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) servers.push_back(GetFieldInt(GetField(*rs, L"ID")));
    }
    for (int id : servers) AddServerEntry(m_treeServer, root, id);
    m_treeServer.Expand(root, TVE_EXPAND);
    m_treeServer.SelectItem(root);
}

void CDlgPreP2PCfg::OnAddServer() {
    CDlgPreP2PServerCfg dlg(this);
    int newId = -1;
    // Runs inside the dialog's OnOK. Capturing newId by reference works because DoModal returns
    // before this function ends.
    dlg.m_store = [&](CDlgPreP2PServerCfg& d) { return (newId = StoreServer(d)) >= 0; };
    // IDOK alone is not enough; the item needs a valid row id.
    if (dlg.DoModal() != IDOK || newId < 0) return;
    HTREEITEM root = m_treeServer.GetRootItem();
    AddServerEntry(m_treeServer, root, newId);
    m_treeServer.Expand(root, TVE_EXPAND);
}

void CDlgPreP2PCfg::OnAddGroup() {
    CDlgPreP2PGroupCfg dlg(this);
    long newId = -1;
    dlg.m_store = [&](CDlgPreP2PGroupCfg& d) {
        // A new group starts with both slots free.
        newId =
            ExecuteInsert(L"INSERT INTO P2PGroup (GroupName, ServerID1, ServerID2) VALUES (?, -1, -1)", {d.m_strName});
        return newId >= 0;
    };
    if (dlg.DoModal() != IDOK || newId < 0) return;
    HTREEITEM root = m_treeGroup.GetRootItem();
    HTREEITEM item = m_treeGroup.InsertItem(dlg.m_strName, kImgGroup, kImgGroup, root, TVI_LAST);
    // The id of the new row goes into the item, so rename, delete and drop work on it without a
    // reload.
    m_treeGroup.SetItemData(item, DWORD_PTR(newId));
    m_treeGroup.Expand(root, TVE_EXPAND);
}

LRESULT CDlgPreP2PCfg::OnTreeDrop(WPARAM wParam, LPARAM) {
    const auto dragged = reinterpret_cast<HTREEITEM>(wParam);
    CPoint point;
    ::GetCursorPos(&point);
    m_treeGroup.ScreenToClient(&point);
    HTREEITEM hit = m_treeGroup.HitTest(point);
    HTREEITEM root = m_treeGroup.GetRootItem();
    const bool groupHit = hit && hit != root;
    // Finds the group of the drop point: a hit on a group is that group, and a hit on a server
    // below it is the server's parent. The root or empty space leaves it null.
    HTREEITEM group = !groupHit                                ? nullptr
                      : m_treeGroup.GetParentItem(hit) == root ? hit
                                                               : m_treeGroup.GetParentItem(hit);
    const int groupId = group ? int(m_treeGroup.GetItemData(group)) : -1;
    // The dragged handle belongs to the server tree, so its data must be read from there and not
    // from the group tree.
    const int serverId = int(m_treeServer.GetItemData(dragged));
    // The slots come from the database, not from the items shown. A free slot, or no group, stays
    // -1 and its type below is -1 as well.
    const int slot1 = group ? FieldInt(L"P2PGroup", L"ServerID1", groupId) : -1;
    const int slot2 = group ? FieldInt(L"P2PGroup", L"ServerID2", groupId) : -1;
    const int type1 = slot1 != -1 ? FieldInt(L"P2PServer", L"ServerType", slot1) : -1;
    const int type2 = slot2 != -1 ? FieldInt(L"P2PServer", L"ServerType", slot2) : -1;
    const int type = FieldInt(L"P2PServer", L"ServerType", serverId);
    // All checks come before the write, so a refused drop changes neither table nor tree.
    if (int refusal = DropRefusal(groupHit, slot1, slot2, type1, type2, type)) {
        ShowText(GetLangString(refusal));
        return 0;
    }
    // A placeholder can stand for a value but not for a column name, hence two whole statements.
    // Slot 1 goes to ServerID1, any other result to ServerID2.
    LPCWSTR slot = SlotOfType(type) == 1 ? L"UPDATE P2PGroup SET ServerID1 = ? WHERE ID = ?"
                                         : L"UPDATE P2PGroup SET ServerID2 = ? WHERE ID = ?";
    // The item is added only after the row was updated, which keeps the tree in step with the
    // table.
    if (!ExecuteSql(slot, {serverId, groupId})) return 0;
    AddServerEntry(m_treeGroup, group, serverId);
    m_treeGroup.Expand(group, TVE_EXPAND);
    return 0;
}

// Chooses the commands from the tree and the item's level. In the server tree a child of the root
// can be edited or deleted; in the group tree a group can be renamed or deleted, and a server
// below it removed. A root gets an empty list, and RClick then shows no menu.
std::vector<std::pair<UINT, int>> CDlgPreP2PCfg::MenuEntries(const CTreeCtrl& tree, HTREEITEM item) const {
    if (!item) return {};
    HTREEITEM root = tree.GetRootItem();
    HTREEITEM parent = tree.GetParentItem(item);
    if (&tree == &m_treeServer)
        return parent && parent == root ? std::vector<std::pair<UINT, int>>{{ID_P2P_EDIT_SERVER, lang::kEditServer},
                                                                            {ID_P2P_DELETE_SERVER, lang::kDeleteServer}}
                                        : std::vector<std::pair<UINT, int>>{};
    if (parent && parent == root)
        return {{ID_P2P_RENAME_GROUP, lang::kRenameGroup}, {ID_P2P_DELETE_GROUP, lang::kDeleteGroupP2PTreeMenu}};
    if (parent && tree.GetParentItem(parent) == root) return {{ID_P2P_REMOVE_SERVER, lang::kRemoveGroup}};
    return {};
}

void CDlgPreP2PCfg::RClick(CTreeCtrl& tree) {
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    tree.ScreenToClient(&client);
    HTREEITEM item = tree.HitTest(client);
    // One member serves both trees. The menu offers only commands of the clicked tree, so each
    // handler uses the handle with the control it came from. A click on empty space stores null.
    m_hRClickItem = item;
    if (!item) return;
    tree.SelectItem(item);
    const auto entries = MenuEntries(tree, item);
    if (entries.empty()) return;
    CMenu menu;
    menu.CreatePopupMenu();
    for (const auto& [id, text] : entries) menu.AppendMenu(MF_STRING, id, GetLangString(text));
    // The command is posted to this dialog and handled after the popup closed, hence the stored
    // item.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CDlgPreP2PCfg::OnRClickServerTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    RClick(m_treeServer);
}

void CDlgPreP2PCfg::OnRClickGroupTree(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    RClick(m_treeGroup);
}

// Walks every group, because one server can be in several, and matches by id, since the old text
// need not be unique.
void CDlgPreP2PCfg::RenameServerEntries(int serverId, const CString& text) {
    HTREEITEM root = m_treeGroup.GetRootItem();
    for (HTREEITEM g = m_treeGroup.GetChildItem(root); g; g = m_treeGroup.GetNextSiblingItem(g))
        for (HTREEITEM e = m_treeGroup.GetChildItem(g); e; e = m_treeGroup.GetNextSiblingItem(e))
            if (int(m_treeGroup.GetItemData(e)) == serverId) m_treeGroup.SetItemText(e, text);
}

void CDlgPreP2PCfg::OnEditServer() {
    HTREEITEM item = m_hRClickItem;
    if (!item || m_treeServer.GetParentItem(item) != m_treeServer.GetRootItem()) return;
    const int serverId = int(m_treeServer.GetItemData(item));
    CArray<int, int> groups;
    ListP2PGroupsOfServer(serverId, groups);
    bool locked = false;
    // One group that is logging in is enough to lock the server: with three groups and only the
    // second logging in, the dialog opens in mode 2.
    for (INT_PTR i = 0; i < groups.GetSize(); ++i) locked = locked || IsP2PGroupLoggingIn(groups[i]);
    CDlgPreP2PServerCfg dlg(this);
    dlg.m_nMode = locked ? 2 : 1;
    dlg.m_nServerID = serverId;
    dlg.m_strName = GetFieldWhere(L"P2PServer", L"ServerName", L"ID", serverId);
    dlg.m_strAddress = GetFieldWhere(L"P2PServer", L"ServerIP", L"ID", serverId);
    dlg.m_strUser = GetFieldWhere(L"P2PServer", L"UserName", L"ID", serverId);
    dlg.m_strPassword = UnprotectDevicePassword(GetFieldWhere(L"P2PServer", L"UserPsw", L"ID", serverId));
    // Kept from the row, since a stored server's type is not read from the dialog; StoreServer
    // writes the same number back.
    dlg.m_nType = FieldInt(L"P2PServer", L"ServerType", serverId);
    dlg.m_store = [](CDlgPreP2PServerCfg& d) { return StoreServer(d) >= 0; };
    // In the locked mode OK stores nothing, so there is no new text to show.
    if (dlg.DoModal() != IDOK || locked) return;
    const CString text = ServerItemText(dlg.m_strName.GetString(), dlg.m_strAddress.GetString(), dlg.m_nType).c_str();
    m_treeServer.SetItemText(item, text);
    // The server also appears below its groups, and those items need the new text too.
    RenameServerEntries(serverId, text);
}

void CDlgPreP2PCfg::OnDeleteServer() {
    HTREEITEM item = m_hRClickItem;
    if (!item || m_treeServer.GetParentItem(item) != m_treeServer.GetRootItem()) return;
    const int serverId = int(m_treeServer.GetItemData(item));
    // A server still in a group is refused before the question, since the group's slot would go on
    // naming a deleted row.
    if (IsP2PServerInGroup(serverId)) {
        ShowText(GetLangString(lang::kServerBelongsGroupCannot));
        return;
    }
    if (!Ask(lang::kSureWantDeleteServer)) return;
    if (!ExecuteSql(L"DELETE FROM P2PServer WHERE ID = ?", {serverId})) return;
    // The item goes only after its row, so a failed delete leaves it in the tree.
    m_treeServer.DeleteItem(item);
    // The handle is invalid after DeleteItem, and a later command must not use it.
    m_hRClickItem = nullptr;
}

void CDlgPreP2PCfg::OnRenameGroup() {
    HTREEITEM item = m_hRClickItem;
    if (!item || m_treeGroup.GetParentItem(item) != m_treeGroup.GetRootItem()) return;
    const int groupId = int(m_treeGroup.GetItemData(item));
    CDlgPreP2PGroupCfg dlg(this);
    dlg.m_strName = m_treeGroup.GetItemText(item);
    // Passed to the name check in OnOK together with the new name.
    dlg.m_nGroupID = groupId;
    // The dialog sets m_strName before it calls this, so d holds the checked new name.
    dlg.m_store = [groupId](CDlgPreP2PGroupCfg& d) {
        return ExecuteSql(L"UPDATE P2PGroup SET GroupName = ? WHERE ID = ?", {d.m_strName, groupId}) != FALSE;
    };
    if (dlg.DoModal() != IDOK) return;
    m_treeGroup.SetItemText(item, dlg.m_strName);
}

void CDlgPreP2PCfg::OnDeleteGroup() {
    HTREEITEM item = m_hRClickItem;
    if (!item || m_treeGroup.GetParentItem(item) != m_treeGroup.GetRootItem()) return;
    const int groupId = int(m_treeGroup.GetItemData(item));
    // A group that is in use is refused before the question is asked.
    if (IsP2PGroupUsed(groupId)) {
        ShowText(GetLangString(lang::kGroupUsedDeviceCannot));
        return;
    }
    if (!Ask(lang::kSureWantDeleteGroup)) return;
    if (!ExecuteSql(L"DELETE FROM P2PGroup WHERE ID = ?", {groupId})) return;
    // Removes the server items below the group as well. The servers' own rows stay, and so do
    // their items in the server tree.
    m_treeGroup.DeleteItem(item);
    m_hRClickItem = nullptr;
}

void CDlgPreP2PCfg::OnRemoveServerFromGroup() {
    HTREEITEM item = m_hRClickItem;
    HTREEITEM group = item ? m_treeGroup.GetParentItem(item) : nullptr;
    // The item must be two levels below the root. For a group item the parent is the root, which
    // has no parent itself, so the command stops here.
    if (!group || m_treeGroup.GetParentItem(group) != m_treeGroup.GetRootItem()) return;
    const int serverId = int(m_treeGroup.GetItemData(item));
    const int groupId = int(m_treeGroup.GetItemData(group));
    if (IsP2PGroupUsed(groupId)) {
        ShowText(GetLangString(lang::kGroupUsedDeviceCannot));
        return;
    }
    if (!Ask(lang::kSureWantRemoveServer)) return;
    // Finds the column that holds the server now: with slots 4 and 9, server 9 gives ServerID2.
    LPCWSTR column = FieldInt(L"P2PGroup", L"ServerID1", groupId) == serverId   ? L"ServerID1"
                     : FieldInt(L"P2PGroup", L"ServerID2", groupId) == serverId ? L"ServerID2"
                                                                                : nullptr;
    if (!column) return;  // the group no longer holds it
    CString sql;
    // The column name cannot be a placeholder, so it is formatted in; it is one of the two
    // literals above. The group id is still bound as a value.
    sql.Format(L"UPDATE P2PGroup SET %s = -1 WHERE ID = ?", column);
    if (!ExecuteSql(sql, {groupId})) return;
    // Only the entry below this group goes; the server stays in P2PServer and can be dragged in
    // again.
    m_treeGroup.DeleteItem(item);
    m_hRClickItem = nullptr;
}
