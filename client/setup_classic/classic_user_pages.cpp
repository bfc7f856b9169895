// Device users: the page, the user dialog and the channel-rights dialog.
#include "classic_setup.h"
#include "client_seams.h"
#include "core_helpers.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
using vistrel::devcfg::ClassicUserCfg;
using vistrel::devcfg::ClassicUserEntry;
namespace cfg = vistrel::cfg;

namespace {

// Plain rights: check box and entry byte, in the page's member order.
const struct {
    int box;
    // Offset handed to ClassicUserEntry's Right and SetRight; the same table serves showing and
    // storing, so a row cannot be read from one byte and written to another.
    size_t byte;
    int caption;
} kRights[] = {
    {1270, 52, lang::kLocalLogQuery},
    {1271, 51, lang::kLocalParameterSettings},
    {1268, 53, lang::kLocalAdministration},
    {1269, 57, lang::kLocalShutdownReboot},
    {1277, 84, lang::kRemoteLogQuery},
    {1278, 83, lang::kRemoteParameterSettings},
    {1275, 90, lang::kRemoteSerialPortControl},
    {1276, 88, lang::kRemoteVideoOutputControl},
    {1281, 86, lang::kTwoWayTalk},
    {1282, 89, lang::kRemoteArmingOutputs},
    {1279, 85, lang::kRemoteAdministration},
    {1280, 93, lang::kRemoteShutdownReboot},
};
// Per-channel rights: button and list, with the button's caption.
const struct {
    int button;
    // Index into the entry's channelRights; button 1286, for example, opens list 2.
    size_t list;
    int caption;
} kChannelRights[] = {
    {1272, 0, lang::kRemotePreview},
    {1285, 1, lang::kLocalPlaybackDeviceUserPer},
    {1286, 2, lang::kRemotePlaybackDeviceUserPer},
    {1283, 3, lang::kLocalManualRecord},
    {1284, 4, lang::kRemoteManualRecord},
    {1287, 5, lang::kLocalPTZControl},
    {1288, 6, lang::kRemotePTZControl},
    {1289, 7, lang::kLocalBackup},
};

CString Wide(const std::wstring& s) { return CString(s.c_str()); }

}  // namespace

// ---- page ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupUserBase, CClassicCfgPage)
    ON_BN_CLICKED(IDC_CSU_ADD, &CDlgDvrsetupUserBase::OnAddUser)
    ON_BN_CLICKED(IDC_CSU_MODIFY, &CDlgDvrsetupUserBase::OnModifyUser)
    ON_BN_CLICKED(IDC_CSU_DELETE, &CDlgDvrsetupUserBase::OnDeleteUser)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CSU_LIST, &CDlgDvrsetupUserBase::OnUserSelChanged)
    ON_CONTROL_RANGE(BN_CLICKED, 1272, 1272, &CDlgDvrsetupUserBase::OnChannelRightButton)
    ON_CONTROL_RANGE(BN_CLICKED, 1283, 1289, &CDlgDvrsetupUserBase::OnChannelRightButton)
END_MESSAGE_MAP()

CDlgDvrsetupUserBase::CDlgDvrsetupUserBase() : CClassicRecordPage(IDD_CS_USERS, true) {
    // Takes three language strings with consecutive ids starting at the low one, so the array
    // index equals the stored priority value. The user dialog's OnOK relies on the same sequence.
    for (int p = 0; p < 3; ++p) m_strPriority[p] = GetLangString(lang::kLowDeviceUserPriority + p);
}

void CDlgDvrsetupUserBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CSU_LIST, m_listUsers);
}

BOOL CDlgDvrsetupUserBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{IDC_CSU_ADD, lang::kAddDeviceUserPage},
                  {IDC_CSU_MODIFY, lang::kModifyDeviceUserPage},
                  {IDC_CSU_DELETE, lang::kDeleteDeviceUserPage},
                  {IDC_CSU_RIGHTS_LABEL, lang::kRightsDeviceUserPage523},
                  {IDC_CSU_GROUP_LOCAL, lang::kLocalRights},
                  {IDC_CSU_GROUP_REMOTE, lang::kRemoteRights},
                  {IDC_CSU_GROUP_CHANNELS, lang::kChannelRights}});
    for (const auto& r : kRights) SetDlgItemText(r.box, GetLangString(r.caption));
    for (const auto& c : kChannelRights) SetDlgItemText(c.button, GetLangString(c.caption));
    m_listUsers.InsertColumn(0, GetLangString(lang::kUserNameDeviceListColumn), LVCFMT_LEFT, 90);
    m_listUsers.InsertColumn(1, GetLangString(lang::kPriorityDeviceUserList), LVCFMT_LEFT, 90);
    m_listUsers.InsertColumn(2, GetLangString(lang::kMACAddressDeviceUserList), LVCFMT_LEFT, 200);
    m_listUsers.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    return TRUE;
}

// Seeding the scratch buffer, and not reading straight into m_record, keeps the shown users whole
// if the device call fails halfway.
bool CDlgDvrsetupUserBase::ReadScratch(int item) {
    m_scratch = m_record;  // the user record is read over the last one, not zeroed
    return GetConfig(ClassicUserCfg::kGetCommand, item, &m_scratch, sizeof m_scratch);
}

// Values 0 to 2 have names; any other is shown as its number, so 7 gives "7".
CString CDlgDvrsetupUserBase::PriorityName(int priority) const {
    if (priority >= 0 && priority < 3) return m_strPriority[priority];
    CString s;
    s.Format(L"%d", priority);
    return s;
}

// The row number is also the index into m_record.users, which the rest of the page depends on. A
// row at or past the end is inserted first, so callers add users in order, one at a time.
// Inserting raises list notices, hence the m_bFilling bracket around the calls.
void CDlgDvrsetupUserBase::SetRow(int row) {
    const ClassicUserEntry& e = m_record.users[row];
    if (row >= m_listUsers.GetItemCount()) m_listUsers.InsertItem(row, L"");
    m_listUsers.SetItemText(row, 0, Wide(cfg::ReadGbk(e.name)));
    m_listUsers.SetItemText(row, 1, PriorityName(e.priority));
    m_listUsers.SetItemText(row, 2, Wide(MacText(e.mac)));
}

// Changes the list's highlight alone; the caller sets m_nSelUser and shows the rights. The list
// sends its notice while SetItemState runs, so the flag covers it.
void CDlgDvrsetupUserBase::SelectRow(int row) {
    m_bFilling = true;  // the selection set here moves no rights
    m_listUsers.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_bFilling = false;
}

// Rebuilds the list from the record and selects the first user. The ticks on screen are not stored
// first: they belong to the previous contents, and storing them would overwrite the rights of
// whichever user now has that index.
void CDlgDvrsetupUserBase::FillUserList() {
    m_bFilling = true;
    m_listUsers.DeleteAllItems();
    m_bFilling = false;
    m_nUsers = 0;
    m_nSelUser = -1;
    const int count = int(m_record.UserCount());
    for (int u = 0; u < count; ++u) {
        m_bFilling = true;
        SetRow(u);
        m_bFilling = false;
        ++m_nUsers;
    }
    if (m_nUsers > 0) {
        // Set by hand, because OnUserSelChanged ignores the selection SelectRow makes.
        m_nSelUser = 0;
        SelectRow(0);
    }
    ShowUserRights();
}

// With no user selected every box is cleared and the label goes back to its plain text, so no
// rights of a removed user stay visible.
void CDlgDvrsetupUserBase::ShowUserRights() {
    const ClassicUserEntry* e = m_nSelUser >= 0 ? m_record.User(size_t(m_nSelUser)) : nullptr;
    for (const auto& r : kRights) CheckDlgButton(r.box, e && e->Right(r.byte) ? BST_CHECKED : BST_UNCHECKED);
    CString label = GetLangString(lang::kRightsDeviceUserPage523);
    if (e) label = Wide(cfg::ReadGbk(e->name)) + L" " + label;
    SetDlgItemText(IDC_CSU_RIGHTS_LABEL, label);
}

// Between selections the ticks exist just in the check boxes. This must run while m_nSelUser still
// names the user they belong to; with nobody selected it does nothing.
void CDlgDvrsetupUserBase::StoreUserRights() {
    ClassicUserEntry* e = m_nSelUser >= 0 ? m_record.User(size_t(m_nSelUser)) : nullptr;
    if (!e) return;
    for (const auto& r : kRights) e->SetRight(r.byte, IsDlgButtonChecked(r.box) == BST_CHECKED);
}

void CDlgDvrsetupUserBase::OnUserSelChanged(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    if (m_bFilling) return;
    const int row = m_listUsers.GetNextItem(-1, LVNI_SELECTED);
    // Moving from row 0 to row 2 can raise a notice for the row that loses the selection, when
    // none is selected yet; that one is ignored. A click on empty space ends here too, so
    // m_nSelUser and the ticks stay with the last user.
    if (row < 0 || row == m_nSelUser) return;
    // The order matters: the ticks go to the old user first, then the index moves, then the new
    // user's rights replace them. With the index moved first, the new user would receive the old
    // one's rights.
    StoreUserRights();
    m_nSelUser = row;
    ShowUserRights();
}

// Adds to the record in memory and to the list; nothing is sent to the device here. The selection
// stays where it was, so the ticks on screen still belong to the same user.
void CDlgDvrsetupUserBase::OnAddUser() {
    if (m_nUsers >= int(ClassicUserCfg::kMaxUsers)) {
        ClientDialogs().showMessageBox(GetLangString(lang::kNoMoreUsersCan), CString(), MB_OK);
        return;
    }
    CDlgDvrsetupUserBaseCfg dlg;
    dlg.m_nMode = 0;
    dlg.m_pPage = this;
    if (dlg.DoModal() != IDOK) return;
    size_t count = size_t(m_nUsers);
    if (!AddUser(m_record, count, dlg.m_entry)) return;
    m_bFilling = true;
    // m_nUsers still holds the old count, which is the index of the new entry: with three users
    // the row is 3, and the count becomes 4 just below.
    SetRow(m_nUsers);
    m_bFilling = false;
    m_nUsers = int(count);
}

void CDlgDvrsetupUserBase::OnModifyUser() {
    if (m_nSelUser < 0) return;
    StoreUserRights();  // the dialog's copy carries the ticks shown
    CDlgDvrsetupUserBaseCfg dlg;
    dlg.m_nMode = 1;
    dlg.m_pPage = this;
    // The dialog edits a copy, so Cancel leaves the record as it was apart from the ticks stored
    // above.
    dlg.m_entry = m_record.users[m_nSelUser];
    if (dlg.DoModal() != IDOK) return;
    m_record.users[m_nSelUser] = dlg.m_entry;
    m_bFilling = true;
    SetRow(m_nSelUser);
    m_bFilling = false;
    // Needed even though the selection is unchanged, because the label carries the user's name,
    // which may have been edited.
    ShowUserRights();
}

// The ticks are not stored first, since they belong to the user being removed. DeleteUser changes
// the record and the count and returns the index to select next, negative for none.
void CDlgDvrsetupUserBase::OnDeleteUser() {
    if (m_nSelUser < 0) return;
    if (ClientDialogs().showMessageBox(GetLangString(lang::kSureWantDeleteUserDevicePage), CString(),
                                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    const int row = m_nSelUser;
    size_t count = size_t(m_nUsers);
    const int next = DeleteUser(m_record, count, size_t(row));
    m_nUsers = int(count);
    // Without the flag, the notice from removing the row could store the deleted user's ticks into
    // another entry, since m_nSelUser still has the old index.
    m_bFilling = true;
    m_listUsers.DeleteItem(row);
    m_bFilling = false;
    // Set before ShowUserRights, which reads the entry through it.
    m_nSelUser = next;
    ShowUserRights();
    if (next >= 0) SelectRow(next);
}

// One handler for all eight buttons; the id picks the list. The dialog works on a copy of the
// flags, and the record takes them back on OK alone.
void CDlgDvrsetupUserBase::OnChannelRightButton(UINT id) {
    if (m_nSelUser < 0) return;
    ClassicUserEntry& e = m_record.users[m_nSelUser];
    for (const auto& c : kChannelRights) {
        if (c.button != int(id)) continue;
        CDlgDvrsetupUserBaseChannel dlg;
        // The dialog needs the frame for the device's channel count, which decides how many boxes
        // it shows.
        dlg.m_pFrame = Frame();
        std::memcpy(dlg.m_flags, e.channelRights[c.list], sizeof dlg.m_flags);
        if (dlg.DoModal() == IDOK) std::memcpy(e.channelRights[c.list], dlg.m_flags, sizeof dlg.m_flags);
        return;
    }
}

// ---- user dialog ----

BOOL CDlgDvrsetupUserBaseCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

bool CDlgDvrsetupUserBaseCfg::CheckMacText(const CString& text) {
    return vistrel::classic::CheckMacText(std::wstring_view(text.GetString(), size_t(text.GetLength())));
}

BOOL CDlgDvrsetupUserBaseCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kUserDeviceDialogCaption));
    for (auto p : {std::pair<int, int>{IDC_CSUE_LABEL_NAME, lang::kUserNameDeviceDialogLabel},
                   {IDC_CSUE_LABEL_PASSWORD, lang::kPasswordDeviceUserDialog},
                   {IDC_CSUE_LABEL_CONFIRM, lang::kConfirmPasswordDeviceUserDialog},
                   {IDC_CSUE_LABEL_PRIORITY, lang::kPriorityDeviceUserDialog},
                   {IDC_CSUE_LABEL_MAC, lang::kMACAddressDeviceUserDialog},
                   {IDOK, lang::kOKButtonDialogs326},
                   {IDCANCEL, lang::kCancelButtonDialogs}})
        SetDlgItemText(p.first, GetLangString(p.second));
    // These limits hold for typing; text the program sets later is not cut by them.
    SendDlgItemMessage(IDC_CSUE_NAME, EM_LIMITTEXT, 31);
    SendDlgItemMessage(IDC_CSUE_PASSWORD, EM_LIMITTEXT, 15);
    SendDlgItemMessage(IDC_CSUE_CONFIRM, EM_LIMITTEXT, 15);
    auto* priority = static_cast<CComboBox*>(GetDlgItem(IDC_CSUE_PRIORITY));
    // Mode 1 edits an existing entry; in any other mode the priority starts at 0, the low one.
    const int stored = m_nMode == 1 ? m_entry.priority : 0;
    // A user with priority 2 can be neither renamed nor given another priority: the list offers
    // the high entry alone, and both controls are disabled. The entry sits at index 0 although its
    // value is 2, which is why OnOK matches the text and not the index.
    if (stored == 2) {
        priority->AddString(GetLangString(lang::kHighDeviceUserPriority));
        priority->SetCurSel(0);
        GetDlgItem(IDC_CSUE_NAME)->EnableWindow(FALSE);
        priority->EnableWindow(FALSE);
    } else {
        priority->AddString(GetLangString(lang::kLowDeviceUserPriority));
        priority->AddString(GetLangString(lang::kNormal));
        if (stored > 2) {
            // A priority without a name shows its number and stays unless another is picked.
            CString number;
            number.Format(L"%d", stored);
            priority->AddString(number);
            priority->SetCurSel(2);
        } else {
            // Low and normal are added in that order, so the stored 0 or 1 is also the list index.
            priority->SetCurSel(stored);
        }
    }
    if (m_nMode == 1) {
        SetDlgItemText(IDC_CSUE_NAME, cfg::ReadGbk(m_entry.name).c_str());
        const std::wstring password = cfg::ReadGbk(m_entry.password);
        SetDlgItemText(IDC_CSUE_PASSWORD, password.c_str());
        // The confirmation is filled as well, so OK passes the comparison when the password is
        // left alone.
        SetDlgItemText(IDC_CSUE_CONFIRM, password.c_str());
        SetDlgItemText(IDC_CSUE_MAC, MacText(m_entry.mac).c_str());
    }
    return TRUE;
}

// Each failed check returns before CDialog::OnOK, which keeps the dialog open. m_entry is written
// after all checks have passed, so a refused input changes nothing in it.
void CDlgDvrsetupUserBaseCfg::OnOK() {
    CString name, password, confirm, mac, priority;
    GetDlgItemText(IDC_CSUE_NAME, name);
    GetDlgItemText(IDC_CSUE_PASSWORD, password);
    GetDlgItemText(IDC_CSUE_CONFIRM, confirm);
    GetDlgItemText(IDC_CSUE_MAC, mac);
    GetDlgItemText(IDC_CSUE_PRIORITY, priority);
    if (name.IsEmpty()) {
        ClientDialogs().showMessageBox(GetLangString(lang::kEnterUserNameRegistrationDeviceDialogs), CString(), MB_OK);
        return;
    }
    if (password != confirm) {
        ClientDialogs().showMessageBox(GetLangString(lang::kPasswordsDoNotMatchPasswordConfirmationDiffers), CString(),
                                       MB_OK);
        return;
    }
    if (!CheckMacText(mac)) {
        ClientDialogs().showMessageBox(GetLangString(lang::kInvalidMACAddressFormatDeviceUserDialog), CString(), MB_OK);
        return;
    }
    // Name and password are written just when the text differs from what the stored bytes decode
    // to, so an untouched field keeps its bytes exactly as the device sent them.
    if (cfg::ReadGbk(m_entry.name) != name.GetString()) cfg::WriteGbk(m_entry.name, name.GetString());
    if (cfg::ReadGbk(m_entry.password) != password.GetString()) cfg::WriteGbk(m_entry.password, password.GetString());
    const std::string macGbk = WideToGbk(std::wstring_view(mac.GetString(), size_t(mac.GetLength())));
    uint8_t* m = m_entry.mac;
    // The six parts go straight into the entry's bytes, which is why CheckMacText has to accept
    // the text first.
    ParseMacText(macGbk, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    // The chosen text is compared with the three names and the matching offset becomes the value.
    // A priority shown as a number, such as 5, matches no name, so m_entry keeps it.
    for (int p = 0; p < 3; ++p)
        if (priority.CompareNoCase(GetLangString(lang::kLowDeviceUserPriority + p)) == 0) m_entry.priority = uint8_t(p);
    CDialog::OnOK();
}

// ---- channel dialog ----

BOOL CDlgDvrsetupUserBaseChannel::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgDvrsetupUserBaseChannel::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kChannelRights));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    const _SERVER_INFO__* device = m_pFrame ? m_pFrame->m_pDevice : nullptr;
    // At most 32 boxes can be shown; without a frame or device none are.
    const int shown = device ? std::min(ReportedChannelCount(device), 32) : 0;
    const CString name = GetLangString(lang::kChannelNamePrefixS);
    for (int i = 0; i < 32; ++i) {
        CString text;
        text.Format(L"%s%02d", name.GetString(), i + 1);
        SetDlgItemText(IDC_CSUC_FIRST + i, text);
        // All 32 boxes are loaded, shown or not, because OnOK reads all of them back; a box left
        // unloaded would clear the right of a channel beyond the shown count.
        CheckDlgButton(IDC_CSUC_FIRST + i, m_flags[i] ? BST_CHECKED : BST_UNCHECKED);
        if (i < shown) GetDlgItem(IDC_CSUC_FIRST + i)->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CDlgDvrsetupUserBaseChannel::OnOK() {
    // Flags come back as 0 or 1, so another non-zero value that was read, such as 5, is stored as
    // 1 after OK.
    for (int i = 0; i < 32; ++i) m_flags[i] = IsDlgButtonChecked(IDC_CSUC_FIRST + i) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}
