/*
 * Adds a device, edits one or shows its properties, and keeps the database row, the record in
 * memory and the tree item in step. The opener sets the members, the mode above all, before
 * DoModal; OnInitDialog puts them into the controls, and OnOK checks the input, copies it back and
 * calls InsertDevice or UpdateDevice. Both write inside a savepoint and read the password back
 * before they commit, and they touch the record and the tree only after that. The last methods
 * belong to the device tree and open this dialog for the current item.
 */
#include "pre_device_cfg.h"

#include "client_db.h"
#include "client_seams.h"
#include "device_dialog_rules.h"
#include "device_password.h"
#include "device_tree_rules.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "pre_device.h"
#include "pre_p2p.h"
#include "pre_search.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::devdlg;

namespace {

void ShowText(const CString& text) { ClientDialogs().showMessageBox(text, CString(), 0); }

// Takes a long long, so an unsigned port is written as it is and cannot turn negative on the way
// to the text.
CString Num(long long v) {
    CString s;
    s.Format(L"%lld", v);
    return s;
}

CString ItemText(CWnd* dlg, int id) {
    CString s;
    dlg->GetDlgItemText(id, s);
    return s;
}

// The stored password of the row, unprotected, equals the clear one.
bool PasswordReadsBack(int devId, const CString& password) {
    CString clear;
    // A stored text that cannot be unprotected counts as a failure just like one that gives a
    // different password.
    return ReadDevicePassword(GetFieldWhere(L"DeviceInfoMng", L"LoginPsw", L"DevID", devId), &clear) &&
           clear == password;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPreDeviceCfg, CDialog)
    ON_CBN_SELCHANGE(IDC_DEV_LOGIN_TYPE, &CDlgPreDeviceCfg::OnSelchangeLoginType)
    ON_CBN_SELCHANGE(IDC_DEV_TYPE, &CDlgPreDeviceCfg::OnSelchangeDevType)
    ON_BN_CLICKED(IDC_DEV_EDIT_GROUPS, &CDlgPreDeviceCfg::OnEditGroups)
    ON_EN_CHANGE(IDC_DEV_UID, &CDlgPreDeviceCfg::OnChangeTutkUid)
END_MESSAGE_MAP()

CDlgPreDeviceCfg::CDlgPreDeviceCfg(CWnd* pParent)
    : CDialog(IDD_PRE_DEVICE_CFG, pParent),
      m_strAddress(theApp.m_strDefaultDeviceIP),
      m_strPassword(theApp.m_strDefaultDevicePsw) {}

BOOL CDlgPreDeviceCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgPreDeviceCfg::DoDataExchange(CDataExchange* pDX) {
    // Only the controls are attached here. Their values are moved by hand in OnInitDialog and
    // OnOK, so the members do not change before the input has passed its checks.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DEV_LOGIN_TYPE, m_cmbLoginType);
    DDX_Control(pDX, IDC_DEV_AUTO_LOGIN, m_cmbAutoLogin);
    DDX_Control(pDX, IDC_DEV_TYPE, m_cmbDevType);
    DDX_Control(pDX, IDC_DEV_GROUP, m_cmbGroup);
    DDX_Control(pDX, IDC_DEV_LOGIN_NAME, m_editLoginName);
    DDX_Control(pDX, IDC_DEV_UID, m_editUid);
    DDX_Control(pDX, IDC_DEV_NO_GROUP, m_stNoGroup);
}

BOOL CDlgPreDeviceCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_DEV_NAME, m_strName);
    SetDlgItemText(IDC_DEV_ADDRESS, m_strAddress);
    SetDlgItemText(IDC_DEV_PORT, Num(m_nPort));
    SetDlgItemText(IDC_DEV_LOGIN_NAME, m_strLoginName);
    SetDlgItemText(IDC_DEV_PASSWORD, m_strPassword);
    SetDlgItemText(IDC_DEV_P2P_ID, m_strP2pID);

    // These limits hold for typing and pasting; a text set by the program may be longer. OnOK
    // therefore still checks the values.
    const struct {
        int id, limit;
    } limits[] = {{IDC_DEV_NAME, 31},       {IDC_DEV_ADDRESS, int(kDeviceAddressUnits)},
                  {IDC_DEV_PORT, 6},        {IDC_DEV_PASSWORD, 31},
                  {IDC_DEV_LOGIN_NAME, 31}, {IDC_DEV_P2P_ID, 31}};
    for (const auto& l : limits) static_cast<CEdit*>(GetDlgItem(l.id))->SetLimitText(l.limit);
    // Letters and digits; the login block holds 31 bytes of it.
    m_editLoginName.m_nInputMode = 2;
    m_editLoginName.m_nMaxLength = 31;

    // Editing and viewing share the properties caption.
    SetWindowText(GetLangString(m_nMode == kDeviceAdd ? lang::kAddDeviceDialogCaptionMode
                                                      : lang::kDevicePropertiesDialogCaptionEdit));
    // EnableForLoginType leaves at once in view mode, so nothing later switches these fields on
    // again.
    if (m_nMode == kDeviceView)
        for (int id : {IDC_DEV_NAME, IDC_DEV_PORT, IDC_DEV_LOGIN_NAME, IDC_DEV_ADDRESS, IDC_DEV_PASSWORD,
                       IDC_DEV_AUTO_LOGIN, IDC_DEV_TYPE, IDC_DEV_LOGIN_TYPE, IDC_DEV_UID})
            GetDlgItem(id)->EnableWindow(FALSE);

    const struct {
        int id, text;
    } labels[] = {{IDC_DEV_LOGIN_TYPE_LABEL, lang::kLoginType},
                  {IDC_DEV_NAME_LABEL, lang::kDeviceNameDialog},
                  {IDC_DEV_ADDRESS_LABEL, lang::kAddressDeviceDialog},
                  {IDC_DEV_PORT_LABEL, lang::kPortDeviceDialog},
                  {IDC_DEV_UID_LABEL, lang::kUID},
                  {IDC_DEV_LOGIN_NAME_LABEL, lang::kUserNameDeviceDialog},
                  {IDC_DEV_PASSWORD_LABEL, lang::kPasswordDeviceDialog},
                  {IDC_DEV_AUTO_LOGIN_LABEL, lang::kAutoLogin},
                  {IDC_DEV_TYPE_LABEL, lang::kDeviceTypeDialog}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    // The position in the list is the stored value: 0 is no and 1 is yes, and for the login type 0
    // is IP and 1 is TUTK. Another order would change the meaning of saved rows.
    m_cmbAutoLogin.AddString(GetLangString(lang::kNoDeviceDialogAuto));
    m_cmbAutoLogin.AddString(GetLangString(lang::kYes));
    m_cmbLoginType.AddString(GetLangString(lang::kIP));
    if (theApp.m_bEnableTutk) m_cmbLoginType.AddString(GetLangString(lang::kTUTK));
    // Here the stored value is the item data and not the position: the first entry stands for 2,
    // the second for 3.
    m_cmbDevType.SetItemData(m_cmbDevType.AddString(L"Quendal"), 2);
    m_cmbDevType.SetItemData(m_cmbDevType.AddString(L"NVR-V2"), 3);
    m_cmbAutoLogin.SetCurSel(m_nAutoLogin);
    m_cmbLoginType.SetCurSel(m_nLoginType);  // no item for TUTK while TUTK is off: none selected
    // A device type without an entry selects nothing, and SelectedDevType then falls back to the
    // member.
    for (int i = 0; i < m_cmbDevType.GetCount(); ++i)
        if (int(m_cmbDevType.GetItemData(i)) == m_nDevType) m_cmbDevType.SetCurSel(i);

    // Skipped for viewing, because it sets the login type to IP for every device type but 2, and
    // the dialog would show something other than what is stored.
    if (m_nMode != kDeviceView) ApplyDevType();
    if (m_nMode == kDeviceAdd) {
        // Follows ApplyDevType, which may have changed the login type. A new device is named after
        // its address or its UID, and gets the general name when that is empty.
        CString name = SelectedLoginType() == 0 ? m_strAddress : m_strTutkID;
        if (name.IsEmpty()) name = GetLangString(lang::kNewDevice);
        SetDlgItemText(IDC_DEV_NAME, name);
    }
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs102));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelExitButtonDialogs));
    GetDlgItem(IDC_DEV_NAME)->SetFocus();
    // OnOK overwrites the members, so the values at opening are kept apart. UpdateDevice compares
    // against them to see whether the connection has changed.
    m_nOpenPort = int(m_nPort);
    m_strOpenAddress = m_strAddress;
    m_nOpenLoginType = m_nLoginType;
    m_strOpenUid = m_strTutkID;

    m_stNoGroup.m_crTextColor = RGB(255, 0, 0);
    m_stNoGroup.SetWindowText(GetLangString(lang::kNoP2PGroupSet));
    FillP2PGroups();

    if (!theApp.m_bEnableTutk)
        for (int id : {IDC_DEV_UID_FRAME, IDC_DEV_UID_LABEL, IDC_DEV_UID}) GetDlgItem(id)->ShowWindow(SW_HIDE);
    m_editUid.SetLimitText(26);
    // Setting the text raises EN_CHANGE, which runs OnChangeTutkUid just as typing does.
    m_editUid.SetWindowText(m_strTutkID);  // the formatter shows it in groups
    return FALSE;                          // the focus is in the name field
}

// Without a selection the stored type stands. With TUTK off and a stored type of 1 the list has no
// such entry, GetCurSel gives -1 and 1 is returned, so the type is not turned into IP by accident.
int CDlgPreDeviceCfg::SelectedLoginType() const {
    const int sel = m_cmbLoginType.GetCurSel();
    return sel >= 0 ? sel : m_nLoginType;
}

int CDlgPreDeviceCfg::SelectedDevType() const {
    const int sel = m_cmbDevType.GetCurSel();
    // Returns the item data, not the position: position 0 gives 2.
    return sel >= 0 ? int(m_cmbDevType.GetItemData(sel)) : m_nDevType;
}

int CDlgPreDeviceCfg::SelectedGroup() const {
    const int sel = m_cmbGroup.GetCurSel();
    // Gives -1 when no group is selected, as with an empty list; OnOK stores that value as the
    // device's group.
    return sel >= 0 ? int(m_cmbGroup.GetItemData(sel)) : -1;
}

void CDlgPreDeviceCfg::EnableForLoginType() {
    if (m_nMode == kDeviceView) return;
    // An IP login uses address and port, any other the UID, so just the fields in use can be
    // edited.
    const bool ip = SelectedLoginType() == 0;
    GetDlgItem(IDC_DEV_ADDRESS)->EnableWindow(ip);
    GetDlgItem(IDC_DEV_PORT)->EnableWindow(ip);
    GetDlgItem(IDC_DEV_UID)->EnableWindow(!ip);
}

void CDlgPreDeviceCfg::ApplyDevType() {
    const int sel = m_cmbDevType.GetCurSel();
    // Only device type 2 leaves the login type open. Choosing the entry with value 3, or having
    // none selected, sets the login type to position 0 and locks the list.
    if (sel >= 0 && m_cmbDevType.GetItemData(sel) == 2) {
        if (m_nMode != kDeviceView) m_cmbLoginType.EnableWindow(TRUE);
    } else {
        m_cmbLoginType.SetCurSel(0);
        if (m_nMode != kDeviceView) m_cmbLoginType.EnableWindow(FALSE);
    }
    // Called directly, because SetCurSel from code sends no selection change and the fields would
    // keep their old state.
    EnableForLoginType();
}

void CDlgPreDeviceCfg::FillP2PGroups() {
    // The list is filled again after the groups were edited, so the old entries must go first.
    m_cmbGroup.ResetContent();
    CArray<int, int> groups;
    ListCompleteP2PGroups(groups);
    // With no complete group the list stays empty and m_nP2PGroup keeps its value until OnOK reads
    // the selection.
    if (groups.IsEmpty()) return;
    int chosen = -1;
    for (INT_PTR i = 0; i < groups.GetSize(); ++i) {
        // AddString tells where the entry went; the group's id is attached at that position, since
        // the position itself says nothing about the id.
        const int at = m_cmbGroup.AddString(GetFieldWhere(L"P2PGroup", L"GroupName", L"ID", groups[i]));
        m_cmbGroup.SetItemData(at, DWORD_PTR(groups[i]));
        if (groups[i] == m_nP2PGroup) chosen = at;
    }
    // The device's group is not in the list, for instance because it was deleted: the first entry
    // is taken, and the member follows so that both agree.
    if (chosen < 0) {
        chosen = 0;
        m_nP2PGroup = int(m_cmbGroup.GetItemData(0));
    }
    m_cmbGroup.SetCurSel(chosen);
}

void CDlgPreDeviceCfg::OnSelchangeLoginType() { EnableForLoginType(); }
void CDlgPreDeviceCfg::OnSelchangeDevType() { ApplyDevType(); }

void CDlgPreDeviceCfg::OnEditGroups() {
    CDlgPreP2PCfg dlg(this);
    dlg.DoModal();
    // Both steps run however the group dialog was closed, as groups may have changed in either
    // case.
    EnableForLoginType();
    FillP2PGroups();
}

void CDlgPreDeviceCfg::OnChangeTutkUid() {
    CString text;
    m_editUid.GetWindowText(text);
    if (text == m_strUidShown) return;  // the echo of the formatter's own write
    // Read before the text is replaced, because SetWindowText moves the caret and the formatter
    // needs to know where the user was.
    m_editUid.GetSel(m_nUidSelStart, m_nUidSelEnd);
    m_strUidRaw = text;
    const UidFormat f = FormatUid(text.GetString(), m_nUidSelEnd, m_editUid.m_bBackspace != FALSE);
    // Must be set before SetWindowText: that call raises EN_CHANGE at once, and the nested call
    // returns only because it finds this very text.
    m_strUidShown = f.text.c_str();
    if (m_strUidShown != text) m_editUid.SetWindowText(m_strUidShown);
    // Puts the caret where the formatter moved it, which allows for separators added or removed
    // before it.
    m_editUid.SetSel(f.caret, f.caret);
    m_editUid.SendMessage(EM_SCROLLCARET);
}

// Whether another device of the client user has the media folder of that name and
// port: the two would share their recordings and pictures. A device keeping its stored
// folder is let be, even when older rows already share it.
static bool MediaFolderTaken(const std::wstring& name, uint32_t port, int ownId) {
    // Compares finished folder names and not the raw name and port, so two different entries that
    // lead to the same folder are found too.
    const std::wstring folder = vistrel::DeviceFolderName(name, int(port));
    auto rs = OpenRecordset(L"SELECT DevID, ServerName, DevPort FROM DeviceInfoMng WHERE UserName = ?",
                            {theApp.m_strCurUser});
    bool taken = false;
    // A query that gives no recordset skips the loop and reports the folder as free.
    for (; rs && rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
        const std::wstring stored = vistrel::DeviceFolderName(GetFieldText(GetField(*rs, L"ServerName")).GetString(),
                                                              GetFieldInt(GetField(*rs, L"DevPort")));
        // Case is ignored, as it is in Windows folder names.
        if (_wcsicmp(stored.c_str(), folder.c_str()) != 0) continue;
        // Ends the search at once, even after a match. When device 7 is edited and rows 5 and 7
        // both have the folder, row 5 sets taken, but row 7 then shows that the device merely
        // keeps its own.
        if (GetFieldInt(GetField(*rs, L"DevID")) == ownId) return false;
        taken = true;
    }
    return taken;
}

void CDlgPreDeviceCfg::OnOK() {
    uint32_t port = 0;
    // The port is parsed first, whatever the login type, because the entry check below needs it as
    // a number.
    if (!ParsePort(ItemText(this, IDC_DEV_PORT).GetString(), &port)) {
        ShowText(AFX_IDP_PARSE_UINT_TEXT);
        GetDlgItem(IDC_DEV_PORT)->SetFocus();
        return;
    }
    DeviceEntry e;
    e.name = ItemText(this, IDC_DEV_NAME).GetString();
    e.address = ItemText(this, IDC_DEV_ADDRESS).GetString();
    e.loginName = ItemText(this, IDC_DEV_LOGIN_NAME).GetString();
    e.password = ItemText(this, IDC_DEV_PASSWORD).GetString();
    e.uidField = ItemText(this, IDC_DEV_UID).GetString();
    e.loginType = SelectedLoginType();
    e.port = port;
    const Refusal r = CheckDeviceEntry(e);
    // A first text id of 0 means that the entry is accepted. A second id, when there is one, is
    // added to the message, with a space if the refusal asks for it.
    if (r.first) {
        CString text = GetLangString(r.first);
        if (r.second) text += (r.spaced ? L" " : L"") + GetLangString(r.second);
        ShowText(text);
        return;
    }
    // Viewing ends here, before any member changes and before anything is written.
    if (m_nMode == kDeviceView) {
        EndDialog(IDOK);
        return;
    }
    // An edited device passes its own id, so that it may keep its folder; a new one has no row yet
    // and passes -1.
    if (MediaFolderTaken(e.name, port, m_nMode == kDeviceEdit ? m_nDevID : -1)) {
        ShowText(GetLangString(lang::kServerNameAlreadyExists));
        GetDlgItem(IDC_DEV_NAME)->SetFocus();
        return;
    }
    // The device takes only the first bytes at login: the operator hears of it now.
    if (PasswordCutAtLogin(SelectedDevType(), e.password)) ShowText(GetLangString(lang::kDeviceTakesOnly8));
    // The members change only now, after the last check that can refuse the input, because the two
    // write methods read them and not the controls.
    m_strName = e.name.c_str();
    m_strAddress = e.address.c_str();
    m_nPort = port;
    m_strLoginName = e.loginName.c_str();
    m_strPassword = e.password.c_str();
    // No selection gives -1, which must not be stored; the earlier value stays.
    if (m_cmbAutoLogin.GetCurSel() >= 0) m_nAutoLogin = m_cmbAutoLogin.GetCurSel();
    m_nDevType = SelectedDevType();
    m_nLoginType = e.loginType;
    m_strP2pID = ItemText(this, IDC_DEV_P2P_ID);
    m_nP2PGroup = SelectedGroup();
    // The dashes are there for display only; the UID is stored and compared without them.
    m_strTutkID = StripUidDashes(e.uidField).c_str();
    // When the write fails the dialog stays open with the input in place. The values kept at
    // opening are untouched, so a second attempt still compares with the right ones.
    if (!(m_nMode == kDeviceAdd ? InsertDevice() : UpdateDevice())) return;
    EndDialog(IDOK);
}

bool CDlgPreDeviceCfg::InsertDevice() {
    const CString stored = ProtectDevicePassword(m_strPassword);
    // An empty result means that the password could not be protected; the method stops before it
    // writes a row.
    if (stored.IsEmpty()) {
        ShowText(GetLangString(lang::kPasswordCouldNotStored));
        return false;
    }
    // The row goes again unless its password reads back. No box is shown while the savepoint
    // is open: its message loop would let other windows write into what the rollback undoes.
    long devId = -1;
    // Declared outside the block, so that the outcome is known after the savepoint has closed and
    // the box can be shown then.
    bool readsBack = true;
    {
        // The end of this block closes the savepoint, and whatever was not committed by then is
        // undone, on the early returns as well.
        DbSavepoint write("device_cfg");
        if (!write.open()) return false;
        devId = ExecuteInsert(
            L"INSERT INTO DeviceInfoMng (AreaID, UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, "
            L"AutoLogin, DevType, ConnectType, P2pID, P2PGroupID, TutkID) "
            L"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {m_nAreaID, theApp.m_strCurUser, m_strName, m_strAddress, Num(m_nPort), m_strLoginName, stored,
             Num(m_nAutoLogin), Num(m_nDevType), Num(m_nLoginType), m_strP2pID, m_nP2PGroup, m_strTutkID});
        if (devId < 0) return false;  // the database layer shows why
        // Read inside the savepoint, so a row with an unusable password can still be taken back.
        readsBack = PasswordReadsBack(int(devId), m_strPassword);
        if (readsBack && !write.Commit()) return false;
    }
    if (!readsBack) {
        ShowText(GetLangString(lang::kPasswordCouldNotStored));
        return false;
    }

    // The record is filled and added to the list under one lock, so a reader that takes the lock
    // finds it complete or not at all.
    g_csServer.Lock();
    _SERVER_INFO__* s = NewServerInfo();
    s->DevID = devId;
    s->AreaID = m_nAreaID;
    SetField(s->ServerName, m_strName);
    SetRecordAddress(s, m_strAddress);
    s->DevPort = LONG(m_nPort);
    SetField(s->LoginName, m_strLoginName);
    // The record holds the clear password, the row the protected one.
    SetField(s->LoginPsw, m_strPassword);
    s->AutoLogin = m_nAutoLogin;
    s->DevType = BYTE(m_nDevType);
    s->ConnectType = BYTE(m_nLoginType);
    SetField(s->P2pID, m_strP2pID);
    s->P2PGroupID = m_nP2PGroup;
    SetField(s->TutkID, m_strTutkID);
    s->Rights = new CUsersBase;
    // Without a tree or an area item the record is still added, but has no item. The item's data
    // is the record itself, so the record must exist first.
    if (m_pTree && m_hItem)
        s->TreeItem = m_pTree->Model().Insert(m_hItem, s->ServerName, vistrel::model::kImgDevIdle, s);
    AddServerInfo(s);
    g_csServer.Unlock();
    // Follows the insert, because an area without children cannot be expanded.
    if (m_pTree && m_hItem) m_pTree->m_treeDevice.Expand(m_hItem, TVE_EXPAND);
    m_pNewServer = s;
    m_nDevID = int(devId);
    return true;
}

// Writes the row as InsertDevice does, with protecting, savepoint and reading back, but then
// changes the existing record in place, so pointers to it stay valid.
bool CDlgPreDeviceCfg::UpdateDevice() {
    const CString stored = ProtectDevicePassword(m_strPassword);
    if (stored.IsEmpty()) {
        ShowText(GetLangString(lang::kPasswordCouldNotStored));
        return false;
    }
    bool readsBack = true;
    {
        DbSavepoint write("device_cfg");
        if (!write.open()) return false;
        if (!ExecuteSql(L"UPDATE DeviceInfoMng SET ServerName = ?, DevIP = ?, DevPort = ?, LoginName = ?, "
                        L"LoginPsw = ?, AutoLogin = ?, DevType = ?, ConnectType = ?, P2pID = ?, P2PGroupID = ?, "
                        L"TutkID = ? WHERE DevID = ?",
                        {m_strName, m_strAddress, Num(m_nPort), m_strLoginName, stored, Num(m_nAutoLogin),
                         Num(m_nDevType), Num(m_nLoginType), m_strP2pID, m_nP2PGroup, m_strTutkID, m_nDevID}))
            return false;
        readsBack = PasswordReadsBack(m_nDevID, m_strPassword);
        if (readsBack && !write.Commit()) return false;
    }
    if (!readsBack) {
        ShowText(GetLangString(lang::kPasswordCouldNotStored));
        return false;
    }
    // The tree item leads straight to the record; without one it is looked up by device id.
    auto* s = m_pTree && m_hItem ? reinterpret_cast<_SERVER_INFO__*>(m_pTree->m_treeDevice.GetItemData(m_hItem))
                                 : FindServerInfo(m_nDevID);
    // The row is already committed, so a missing record is no failure: there is simply nothing in
    // memory to update.
    if (!s || s->NodeKind != NODE_SERVER) return true;
    SetField(s->ServerName, m_strName);
    SetRecordAddress(s, m_strAddress);
    SetField(s->LoginName, m_strLoginName);
    SetField(s->LoginPsw, m_strPassword);
    // The password just stored was read back successfully. AskStoredPassword looks at this flag to
    // decide whether the login may go on.
    s->PasswordUnreadable = 0;
    s->DevPort = LONG(m_nPort);
    s->AutoLogin = m_nAutoLogin;
    s->DevType = BYTE(m_nDevType);
    s->ConnectType = BYTE(m_nLoginType);
    SetField(s->P2pID, m_strP2pID);
    s->P2PGroupID = m_nP2PGroup;
    SetField(s->TutkID, m_strTutkID);
    // Goes through the model rather than the control, so that the copies of the tree get the new
    // name as well.
    if (m_pTree && s->TreeItem) m_pTree->Model().Rename(s->TreeItem, s->ServerName);
    // Only login type, port, address and UID are compared. A new name or password alone leaves the
    // channel rows in place, while a changed connection may lead to a different device, whose
    // channels need not match them.
    if (ConnectionChanged(
            {m_nOpenLoginType, uint32_t(m_nOpenPort), m_strOpenAddress.GetString(), m_strOpenUid.GetString()},
            {m_nLoginType, uint32_t(m_nPort), m_strAddress.GetString(), m_strTutkID.GetString()})) {
        // Refused, the old channels stay: the next login fits them to the new device's count.
        if (!m_pTree || !s->TreeItem || m_pTree->Model().RemoveChannelRows(s->TreeItem)) s->ChannelRows = 0;
    }
    return true;
}

// ---- the device tree's openers ----

void CDlgPreDevice::OnAddDevice() {
    auto* area = RecordOf<_AREA_INFO__>(m_hCurItem, NODE_AREA);
    if (!area) return;
    CDlgPreDeviceCfg dlg(this);
    dlg.m_nMode = kDeviceAdd;
    dlg.m_nAreaID = area->AreaID;
    // Selects the entry with value 2, the one that leaves the login type open to choice.
    dlg.m_nDevType = 2;
    dlg.m_pTree = this;
    // For a new device this is the area's item, below which InsertDevice puts the device; for an
    // existing one it is the device's own item.
    dlg.m_hItem = m_hCurItem;
    // The result needs no handling here: on OK the row, the record and the item have already been
    // made.
    dlg.DoModal();
}

void CDlgPreDevice::OnSearchDevice() {
    auto* area = RecordOf<_AREA_INFO__>(m_hCurItem, NODE_AREA);
    if (!area) return;
    CDlgPreSearchDevice dlg(this);
    dlg.m_nAreaID = area->AreaID;
    dlg.m_pTree = this;
    // The search dialog gets the area's id for the rows and its item for the tree, as both are
    // needed to add a device there.
    dlg.m_hAreaItem = m_hCurItem;
    dlg.DoModal();
}

// The device dialog on a device of the tree: its record's fields, its password as stored.
void CDlgPreDevice::FillDeviceDialog(CDlgPreDeviceCfg& dlg, const _SERVER_INFO__& s, HTREEITEM item) {
    // Replaces the default address and password set by the constructor. The mode is not set here,
    // so the caller has to choose it before DoModal.
    dlg.m_strName = s.ServerName;
    dlg.m_nPort = UINT(s.DevPort);
    dlg.m_strLoginName = s.LoginName;
    // A stored address the record could not hold is shown whole, so that OK keeps or replaces it.
    dlg.m_strAddress = DeviceTreeModel::StoredAddress(s);
    dlg.m_strPassword = s.LoginPsw;
    dlg.m_nAutoLogin = s.AutoLogin;
    dlg.m_nDevType = s.DevType;
    dlg.m_nLoginType = s.ConnectType;
    dlg.m_strP2pID = s.P2pID;
    dlg.m_nP2PGroup = s.P2PGroupID;
    dlg.m_strTutkID = s.TutkID;
    dlg.m_nDevID = s.DevID;
    dlg.m_nAreaID = s.AreaID;
    dlg.m_pTree = this;
    // With the tree and the item set, UpdateDevice reaches the record directly and renames the
    // item.
    dlg.m_hItem = item;
}

bool CDlgPreDevice::AskStoredPassword(HTREEITEM item) {
    auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!s) return false;
    // A readable password needs no question, so the login can go on at once.
    if (!s->PasswordUnreadable) return true;
    if (ClientDialogs().showMessageBox(GetLangString(lang::kStoredPasswordDeviceCannot), CString(), MB_OKCANCEL) !=
        IDOK)
        return false;
    CDlgPreDeviceCfg dlg(this);
    FillDeviceDialog(dlg, *s, item);
    dlg.m_nMode = kDeviceEdit;
    // The record has no usable password to offer, so the field starts empty and the user types it
    // anew.
    dlg.m_strPassword = CString();
    // A stored password clears the flag (UpdateDevice).
    return dlg.DoModal() == IDOK && !s->PasswordUnreadable;
}

void CDlgPreDevice::OnDeviceProperties() {
    auto* s = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    if (!s) return;
    CDlgPreDeviceCfg dlg(this);
    FillDeviceDialog(dlg, *s, m_hCurItem);
    // While the device is logged in or logging in, as LoggingIn shows, its data can be viewed but
    // not changed under the running connection.
    dlg.m_nMode = s->LoggingIn ? kDeviceView : kDeviceEdit;
    // OK clears the flag in view mode too; Cancel leaves it as it was.
    if (dlg.DoModal() == IDOK) s->RestorePending = 0;
}
