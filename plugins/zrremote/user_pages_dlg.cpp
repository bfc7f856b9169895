/*
 * Reads the device's account table into CDlgUserPara::m_Record and lists it, each row pointing
 * back to its table entry by index. The add and edit dialogs gather their controls into a UserForm
 * and leave the checks to zrremote functions, whose refusals they show while staying open. The
 * rights dialog works per entry, on a copy that it writes back whole. All three change the record
 * in memory, so RefreshPage has to succeed first and OnSet has to follow before the device sees
 * anything. The online page only reads, either at once through RefreshPage or two seconds after
 * its button, by a timer.
 */
#include "user_pages_dlg.h"

#include <cstring>
#include <memory>

#include "remote_calls.h"

using vistrel::devcfg::RemoteOnlineUser;
using vistrel::devcfg::RemoteUserCfg;
using vistrel::devcfg::RemoteUserEntry;

namespace {

// The control must exist, since the pointer is dereferenced unchecked. GetDlgItem may hand out a
// temporary MFC object, so use the reference within the current handler and do not store it.
CComboBox& Combo(CWnd* dlg, int id) { return *static_cast<CComboBox*>(dlg->GetDlgItem(id)); }

const int kAddMac[6] = {1247, 1248, 1249, 1250, 1251, 1252};
// The position in the array, not the id, decides which part of the MAC address a box holds: mac[0]
// is box 1256, mac[1] is 1255 and mac[2] is 1260. Sorting these ids would shuffle the address.
const int kEditMac[6] = {1256, 1255, 1260, 1257, 1258, 1259};

// The fields both user dialogs share.
zrremote::UserForm TakeForm(CWnd* dlg, int confirmId, const int (&mac)[6]) {
    zrremote::UserForm f;
    f.name = ItemText(dlg, IDC_USER_NAME).GetString();
    f.password = ItemText(dlg, IDC_USER_PASSWORD).GetString();
    f.confirm = ItemText(dlg, confirmId).GetString();
    f.address = ItemText(dlg, IDC_USER_ADDRESS).GetString();
    // The combo index itself is the type: 0 is Normal and 1 is Operator in the lists the dialogs
    // fill. With nothing selected it is CB_ERR, which is -1.
    f.type = Combo(dlg, IDC_USER_TYPE).GetCurSel();
    for (size_t i = 0; i < 6; ++i) f.mac[i] = ItemText(dlg, mac[i]).GetString();
    return f;
}

// The confirm and MAC boxes have different ids in the two dialogs, so the caller passes them in.
// EM_LIMITTEXT restrains what the user types or pastes; text set by the program is not cut.
void LimitFields(CWnd* dlg, int confirmId, const int (&mac)[6]) {
    dlg->SendDlgItemMessage(IDC_USER_NAME, EM_LIMITTEXT, zrremote::kUserNameBytes);
    dlg->SendDlgItemMessage(IDC_USER_PASSWORD, EM_LIMITTEXT, zrremote::kPasswordBytes);
    dlg->SendDlgItemMessage(confirmId, EM_LIMITTEXT, zrremote::kPasswordBytes);
    // 15 characters hold the longest dotted IPv4 address, such as 255.255.255.255.
    dlg->SendDlgItemMessage(IDC_USER_ADDRESS, EM_LIMITTEXT, 15);
    for (int id : mac) dlg->SendDlgItemMessage(id, EM_LIMITTEXT, 2);
}

}  // namespace

// ---- User config -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgUserPara, CRemotePage)
    ON_BN_CLICKED(IDC_USER_ADD, &CDlgUserPara::OnAdd)
    ON_BN_CLICKED(IDC_USER_DELETE, &CDlgUserPara::OnDelete)
    ON_BN_CLICKED(IDC_USER_EDIT, &CDlgUserPara::OnEdit)
    ON_BN_CLICKED(IDC_USER_RIGHTS, &CDlgUserPara::OnAuthority)
    ON_BN_CLICKED(IDC_SET, &CDlgUserPara::OnSet)
END_MESSAGE_MAP()

void CDlgUserPara::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_USER_LIST, m_List);
}

BOOL CDlgUserPara::OnInitDialog() {
    CRemotePage::OnInitDialog();
    int column = 0;
    for (const wchar_t* name : {L"Number", L"User name", L"User type"})
        m_List.InsertColumn(column++, name, LVCFMT_LEFT, 90);
    m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    return TRUE;
}

// Returns 1 when the table was read and listed, 0 when not logged in or when the read failed. A
// failed read does not rebuild the list, so the earlier rows stay on screen.
int CDlgUserPara::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteUserCfg::kGetCommand, 0, &m_Record, sizeof m_Record)) {
        // The cleared table is never written over the device's accounts.
        GetDlgItem(IDC_SET)->EnableWindow(FALSE);
        ShowMessage(L"Get user config failed");
        return 0;
    }
    GetDlgItem(IDC_SET)->EnableWindow(TRUE);
    Rebuild();
    return 1;
}

// Must run after every change to names, types or entries, because the rows hold copies of the
// texts and indices into m_Record. It also drops the selection.
void CDlgUserPara::Rebuild() {
    m_List.DeleteAllItems();
    int row = 0;
    for (const zrremote::UserRow& r : zrremote::UserRows(m_Record)) {
        m_List.InsertItem(row, r.number.c_str());
        m_List.SetItemData(row, DWORD_PTR(r.entry));  // names may repeat: rows keep their entry
        m_List.SetItemText(row, 1, r.name.c_str());
        m_List.SetItemText(row, 2, r.type.c_str());
        ++row;
    }
}

// Goes by the entry index kept in the row, not by the row number: if row 2 carries entry 5, the
// result is 5. The name is copied from the row's text before the entry is checked, so it is filled
// in even when the result is -1 for a selected row.
int CDlgUserPara::SelectedEntry(CString* name) {
    int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return -1;
    if (name) *name = m_List.GetItemText(row, 1);
    const DWORD_PTR entry = m_List.GetItemData(row);
    // The index is compared unsigned, so a negative value stored in a row would turn huge and be
    // rejected too. The name test rejects rows whose entry is now empty, as after a read that
    // failed on the cleared record.
    return entry < RemoteUserCfg::kUsers && m_Record.users[entry].name[0] ? int(entry) : -1;
}

void CDlgUserPara::OnAdd() {
    // A full table is refused here, before the user fills in a form that could not be stored.
    if (m_List.GetItemCount() >= int(RemoteUserCfg::kUsers)) {
        ShowMessage(zrremote::UserMessage(zrremote::UserResult::Full));
        return;
    }
    CDlgUserParaAdd dlg(&m_Record, DeviceInfo()[52], this);
    if (dlg.DoModal() == IDOK) Rebuild();
}

void CDlgUserPara::OnDelete() {
    // Without a selection the button does nothing, not even show a message.
    if (m_List.GetNextItem(-1, LVNI_SELECTED) < 0) return;
    CString name;
    int entry = SelectedEntry(&name);
    // Tested before the question, so the user is not asked to confirm a deletion that will be
    // refused.
    if (zrremote::IsProtectedUser(name.GetString())) {
        ShowMessage(zrremote::UserMessage(zrremote::UserResult::Protected));
        return;
    }
    if (AskOkCancel(L"Sure to delete the user ?", L"Warning") != IDOK) return;
    zrremote::DeleteUser(m_Record, entry);
    Rebuild();
}

void CDlgUserPara::OnEdit() {
    m_nEditEntry = SelectedEntry();
    if (m_nEditEntry < 0) return;
    CDlgUserParaEdit dlg(&m_Record, m_nEditEntry, this);
    if (dlg.DoModal() == IDOK) Rebuild();
}

// The dialog gets a pointer straight into m_Record, so its OK changes the table at once in memory;
// OnSet still has to send it.
void CDlgUserPara::OnAuthority() {
    m_nRightsEntry = SelectedEntry();
    if (m_nRightsEntry < 0) return;
    CDlgUserParaAuthority dlg(&m_Record.users[m_nRightsEntry], DeviceInfo()[52], DeviceInfo()[53], this);
    dlg.DoModal();
}

// Sends the whole table in one call, not just the changed accounts. The record is kept on failure,
// so Set can be pressed again.
void CDlgUserPara::OnSet() {
    ShowMessage(remote::SetConfig(RemoteUserCfg::kSetCommand, 0, &m_Record, sizeof m_Record)
                    ? L"Set user config succeed"
                    : L"Set user config failed");
}

// ---- Add and edit dialogs ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgUserParaAdd, CDialog)
    ON_BN_CLICKED(IDC_USER_OK, &CDlgUserParaAdd::OnAdd)
    ON_BN_CLICKED(IDC_USER_CANCEL, &CDlgUserParaAdd::OnCancelButton)
END_MESSAGE_MAP()

BOOL CDlgUserParaAdd::OnInitDialog() {
    CDialog::OnInitDialog();
    FillCombo(Combo(this, IDC_USER_TYPE), {L"Normal", L"Operator"});
    Combo(this, IDC_USER_TYPE).SetCurSel(0);
    LimitFields(this, IDC_USER_ADD_CONFIRM, kAddMac);
    return TRUE;
}

// On a refusal the dialog stays open with the typed values, so the user can correct them. The
// channel count goes along for the new account's setup.
void CDlgUserParaAdd::OnAdd() {
    zrremote::UserResult r = zrremote::AddUser(*m_pRecord, TakeForm(this, IDC_USER_ADD_CONFIRM, kAddMac), m_nChannels);
    if (r != zrremote::UserResult::Ok) {
        ShowMessage(zrremote::UserMessage(r));
        return;
    }
    EndDialog(IDOK);
}

void CDlgUserParaAdd::OnCancelButton() { EndDialog(IDCANCEL); }

// The OK button has its own id, not IDOK. A plain IDOK command therefore goes to CDialog::OnOK,
// which closes the dialog without OnSave; the page then sees IDOK and merely rebuilds an unchanged
// list.
BEGIN_MESSAGE_MAP(CDlgUserParaEdit, CDialog)
    ON_BN_CLICKED(IDC_USER_OK, &CDlgUserParaEdit::OnSave)
    ON_BN_CLICKED(IDC_USER_CANCEL, &CDlgUserParaEdit::OnCancelButton)
END_MESSAGE_MAP()

BOOL CDlgUserParaEdit::OnInitDialog() {
    CDialog::OnInitDialog();
    LimitFields(this, IDC_USER_EDIT_CONFIRM, kEditMac);
    zrremote::UserEditView v = zrremote::ShowUserEdit(m_pRecord->users[m_nEntry]);
    m_bAdministrator = v.administrator;
    SetDlgItemText(IDC_USER_NAME, v.form.name.c_str());
    CComboBox& type = Combo(this, IDC_USER_TYPE);
    if (v.administrator) {
        // This one-item list breaks the usual link between index and type: index 0 here means
        // admin, not Normal. OnSave allows for that.
        FillCombo(type, {L"admin"});
        type.SetCurSel(0);
        GetDlgItem(IDC_USER_NAME)->EnableWindow(FALSE);
        type.EnableWindow(FALSE);
    } else {
        FillCombo(type, {L"Normal", L"Operator"});
        // A stored type other than 0 or 1 has no item in the list, so a type of 2 leaves the combo
        // with no selection instead of showing a wrong one.
        type.SetCurSel(v.form.type <= 1 ? v.form.type : -1);
        // The default user's name and password are locked, while type, address and MAC stay open.
        // TakeForm still reads the disabled boxes, so their values reach EditUser unchanged.
        if (v.defaultUser)
            for (int id : {IDC_USER_NAME, IDC_USER_PASSWORD, IDC_USER_EDIT_CONFIRM})
                GetDlgItem(id)->EnableWindow(FALSE);
    }
    SetDlgItemText(IDC_USER_PASSWORD, v.form.password.c_str());
    SetDlgItemText(IDC_USER_EDIT_CONFIRM, v.form.confirm.c_str());
    SetDlgItemText(IDC_USER_ADDRESS, v.form.address.c_str());
    for (size_t i = 0; i < 6; ++i) SetDlgItemText(kEditMac[i], v.form.mac[i].c_str());
    return TRUE;
}

void CDlgUserParaEdit::OnSave() {
    zrremote::UserForm f = TakeForm(this, IDC_USER_EDIT_CONFIRM, kEditMac);
    // The administrator's combo holds only "admin" at index 0, which would otherwise be passed on
    // as type 0, Normal. -1 passes no list type instead.
    if (m_bAdministrator) f.type = -1;
    zrremote::UserResult r = zrremote::EditUser(*m_pRecord, m_nEntry, f);
    if (r != zrremote::UserResult::Ok) {
        ShowMessage(zrremote::UserMessage(r));
        return;
    }
    EndDialog(IDOK);
}

void CDlgUserParaEdit::OnCancelButton() { EndDialog(IDCANCEL); }

// ---- Rights ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgUserParaAuthority, CDialog)
    ON_CBN_SELCHANGE(IDC_RIGHT_LOCAL_KIND, &CDlgUserParaAuthority::OnLocalKind)
    ON_CBN_SELCHANGE(IDC_RIGHT_REMOTE_KIND, &CDlgUserParaAuthority::OnRemoteKind)
    ON_NOTIFY(NM_CLICK, IDC_RIGHT_LOCAL_TREE, &CDlgUserParaAuthority::OnLocalTree)
    ON_NOTIFY(NM_CLICK, IDC_RIGHT_REMOTE_TREE, &CDlgUserParaAuthority::OnRemoteTree)
    ON_BN_CLICKED(IDC_USER_OK, &CDlgUserParaAuthority::OnSave)
END_MESSAGE_MAP()

void CDlgUserParaAuthority::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RIGHT_LOCAL_KIND, m_Local.kinds);
    DDX_Control(pDX, IDC_RIGHT_LOCAL_TREE, m_Local.tree);
    DDX_Control(pDX, IDC_RIGHT_REMOTE_KIND, m_Remote.kinds);
    DDX_Control(pDX, IDC_RIGHT_REMOTE_TREE, m_Remote.tree);
}

// Channels of a kind can be changed only while the right that opens them is ticked, and not at all
// for the administrator. The check boxes have consecutive ids, so right 3 on the remote side is
// IDC_RIGHT_REMOTE + 3. It reads the box as it stands now, not m_Entry.
bool CDlgUserParaAuthority::Editable(bool remote, int kind) {
    if (m_bAdmin) return false;
    int right = zrremote::OpeningRight(remote, kind);
    return right >= 0 && IsDlgButtonChecked((remote ? IDC_RIGHT_REMOTE : IDC_RIGHT_LOCAL) + right) == BST_CHECKED;
}

BOOL CDlgUserParaAuthority::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the combos and trees; they cannot be used
    // before it.
    CDialog::OnInitDialog();
    for (int i = 0; i < zrremote::kLocalRights; ++i)
        CheckDlgButton(IDC_RIGHT_LOCAL + i, m_Entry.localRights[i] ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < zrremote::kRemoteRights; ++i)
        CheckDlgButton(IDC_RIGHT_REMOTE + i, m_Entry.remoteRights[i] ? BST_CHECKED : BST_UNCHECKED);
    FillCombo(m_Local.kinds, {L"Local playback", L"Local record", L"Local PTZ control", L"Local backup"});
    FillCombo(m_Remote.kinds, {L"Remote playback", L"Remote preview", L"Remote manual record", L"Remote PTZ control"});
    // Has to be set before the loop below, as Editable tests it. Editable also reads the right
    // check boxes, which is why they are filled first.
    m_bAdmin = zrremote::IsAdminUser(m_Entry);
    for (bool remote : {false, true}) {
        Side& s = remote ? m_Remote : m_Local;
        // Check boxes set after creation, so the ticks hold once the dialog shows.
        s.tree.ModifyStyle(0, TVS_CHECKBOXES);
        s.kinds.SetCurSel(s.kind);
        // The states must be loaded before BuildTree, which takes its ticks from them.
        s.states = zrremote::LoadChannels(zrremote::KindChannels(m_Entry, remote, s.kind), m_nChannels);
        s.editable = Editable(remote, s.kind);
    }
    BuildTree(m_Local);
    BuildTree(m_Remote);
    if (m_bAdmin) {
        for (int i = 0; i < zrremote::kLocalRights; ++i) GetDlgItem(IDC_RIGHT_LOCAL + i)->EnableWindow(FALSE);
        for (int i = 0; i < zrremote::kRemoteRights; ++i) GetDlgItem(IDC_RIGHT_REMOTE + i)->EnableWindow(FALSE);
    }
    return TRUE;
}

// Rebuilds the tree from s.states and does not touch m_Entry. A device without channels gets a
// disabled tree.
void CDlgUserParaAuthority::BuildTree(Side& s) {
    if (m_nChannels <= 0) {
        s.tree.EnableWindow(FALSE);
        return;
    }
    s.tree.DeleteAllItems();
    HTREEITEM last = nullptr;
    // The second bound keeps the index inside s.states when the device reports more channels than
    // there are slots.
    for (int i = 0; i < m_nChannels && i < zrremote::kChannelSlots; ++i) {
        CString text;
        // The label counts from the device's first channel number while the item data counts from
        // 0: with m_nFirst at 1, item 0 reads Camera1.
        text.Format(L"Camera%d", m_nFirst + i);
        last = s.tree.InsertItem(text);
        s.tree.SetItemData(last, DWORD_PTR(i));
        TreeView_SetCheckState(s.tree.m_hWnd, last, s.states[size_t(i)]);
    }
    s.tree.Expand(s.tree.GetRootItem(), TVE_EXPAND);
    if (last) s.tree.SelectItem(last);
}

// Writes the ticks into m_Entry under the kind s.kind names, so s.kind and s.states must belong
// together when it is called.
void CDlgUserParaAuthority::StoreStates(Side& s, bool remote) {
    zrremote::StoreChannels(zrremote::KindChannels(m_Entry, remote, s.kind), s.states, m_nChannels);
}

void CDlgUserParaAuthority::ChangeKind(Side& s, bool remote) {
    // Must come before s.kind changes. Going from kind 0 to kind 2, the ticks on show belong to
    // kind 0; stored later, they would overwrite the channels of kind 2.
    StoreStates(s, remote);
    // No selection gives -1, which falls back to kind 0.
    s.kind = s.kinds.GetCurSel() < 0 ? 0 : s.kinds.GetCurSel();
    s.states = zrremote::LoadChannels(zrremote::KindChannels(m_Entry, remote, s.kind), m_nChannels);
    s.editable = Editable(remote, s.kind);
    BuildTree(s);
}

void CDlgUserParaAuthority::OnLocalKind() { ChangeKind(m_Local, false); }
void CDlgUserParaAuthority::OnRemoteKind() { ChangeKind(m_Remote, true); }

// Keeps s.states in step with the ticks, because StoreStates saves from there and not from the
// tree. Clicks that hit no channel, or a side that is not editable, change nothing.
void CDlgUserParaAuthority::Click(Side& s, LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(s.tree, s.editable, &state);
    if (index < 0 || index >= zrremote::kChannelSlots || !s.editable) return;
    s.states[size_t(index)] = state;
    *pResult = 0;
}

void CDlgUserParaAuthority::OnLocalTree(NMHDR*, LRESULT* pResult) { Click(m_Local, pResult); }
void CDlgUserParaAuthority::OnRemoteTree(NMHDR*, LRESULT* pResult) { Click(m_Remote, pResult); }

void CDlgUserParaAuthority::OnSave() {
    // ChangeKind stores a kind only when the user leaves it, so the kind still on show on each
    // side has to be stored here.
    StoreStates(m_Local, false);
    StoreStates(m_Remote, true);
    // Rights are written back as plain 0 or 1. Any nonzero value was shown as ticked, so a stored
    // 5 comes back as 1.
    for (int i = 0; i < zrremote::kLocalRights; ++i)
        m_Entry.localRights[i] = IsDlgButtonChecked(IDC_RIGHT_LOCAL + i) == BST_CHECKED ? 1 : 0;
    for (int i = 0; i < zrremote::kRemoteRights; ++i)
        m_Entry.remoteRights[i] = IsDlgButtonChecked(IDC_RIGHT_REMOTE + i) == BST_CHECKED ? 1 : 0;
    *m_pTarget = m_Entry;
    EndDialog(IDOK);
}

// ---- Users online ------------------------------------------------------------------------

namespace {

constexpr UINT_PTR kRefreshTimer = 1;

}  // namespace

BEGIN_MESSAGE_MAP(CDlgUserParaOnline, CRemotePage)
    ON_BN_CLICKED(IDC_ONLINE_REFRESH, &CDlgUserParaOnline::OnRefresh)
    ON_WM_TIMER()
END_MESSAGE_MAP()

void CDlgUserParaOnline::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ONLINE_LIST, m_List);
}

BOOL CDlgUserParaOnline::OnInitDialog() {
    CRemotePage::OnInitDialog();
    const struct {
        const wchar_t* name;
        int width;
    } columns[] = {
        {L"Number", 60}, {L"User name", 80}, {L"Login mode", 80}, {L"Login time", 150}, {L"IP address", 100}};
    int column = 0;
    for (const auto& c : columns) m_List.InsertColumn(column++, c.name, LVCFMT_LEFT, c.width);
    m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    return TRUE;
}

// The list is emptied before the read, so a failure leaves it blank instead of showing users who
// may have gone.
int CDlgUserParaOnline::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_List.DeleteAllItems();
    // GetLoginUsers is given no buffer size, so the array is made for the full kMax entries. It is
    // zeroed and lives on the heap.
    auto users = std::make_unique<OnlineUserEntry[]>(RemoteOnlineUser::kMax);
    LONG count = 0;
    if (!remote::GetLoginUsers(&count, users.get())) {
        ShowMessage(L"Get user online failed");
        return 0;
    }
    int row = 0;
    // OnlineRows gets the buffer as raw bytes with its full size as well as the reported count.
    for (const zrremote::OnlineRow& r : zrremote::OnlineRows(reinterpret_cast<const uint8_t*>(users.get()),
                                                             RemoteOnlineUser::kMax * sizeof(OnlineUserEntry), count)) {
        m_List.InsertItem(row, r.number.c_str());
        m_List.SetItemText(row, 1, r.name.c_str());
        m_List.SetItemText(row, 2, r.mode.c_str());
        m_List.SetItemText(row, 3, r.time.c_str());
        m_List.SetItemText(row, 4, r.address.c_str());
        ++row;
    }
    return 1;
}

void CDlgUserParaOnline::OnRefresh() {
    // The device needs a moment before its list is current; the dialog keeps painting meanwhile.
    m_List.DeleteAllItems();
    // Setting the same timer id again restarts it, so several clicks within two seconds lead to
    // one read.
    SetTimer(kRefreshTimer, 2000);
}

void CDlgUserParaOnline::PausePreview() {
    // The page may be hidden before its window was created, and KillTimer needs a window.
    if (m_hWnd) KillTimer(kRefreshTimer);
}

void CDlgUserParaOnline::OnTimer(UINT_PTR id) {
    if (id != kRefreshTimer) return;
    // Windows timers repeat, so this makes it a single read. It is stopped before RefreshPage so
    // that a message loop run in there cannot deliver another tick.
    KillTimer(kRefreshTimer);
    RefreshPage();
}
