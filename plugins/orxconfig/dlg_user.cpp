/*
 * Edits the device's user table in a copy kept by the page. Opening the page reads the whole
 * record, FillList makes a row for each slot in use, and the row's item data holds the slot number
 * through which the button handlers reach the record. The nested dialogs work on their own copy of
 * one entry and give it back in m_entry, which the caller takes over only after IDOK, so Cancel
 * changes nothing at any level. Name and password are checked while typing and again on OK, and
 * the device sees the result only when OnSave writes the whole record.
 */
#include "dlg_user.h"

#include <cstring>
#include <string>

#include "event_page.h"
#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/orxcfg/page_ops.h"
#include "vistrel/text_convert.h"

using namespace vistrel::orxcfg;

namespace {

// Handed to CheckEditNumber for names and passwords. The space is not in the set.
const wchar_t kNameCharacters[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@~!@#$%^&*():;<>,.'\"/?{}\\[]+-_=";
// Serves both as the edits' limit, which counts characters, and as the limit on GBK bytes in
// OnNameChange. The two differ for Chinese text: eight such characters pass the edit's limit but
// take 16 bytes.
constexpr size_t kFieldBytes = 8;
const wchar_t kNoRights[] = L"普通用户没有用户管理权限";

// strnlen stops at the end of the field, so a name that fills it without a closing zero is still
// read correctly.
std::string NameBytes(const OrxUserEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

// Compares the exact bytes, so case counts: "Admin" is not the administrator's entry.
bool IsAdminEntry(const OrxUserEntry& e) { return NameBytes(e) == "admin"; }

// A right's box and its field: offset and width in the entry (byte 45: bit 0 only).
struct RightBox {
    int id;
    size_t offset;
    size_t width;
};
// Loading and storing both walk this table, so a new row takes effect in both directions. A width
// must not exceed 4, because the value passes through a uint32_t, and offset plus width must stay
// inside the entry, which is 48 bytes (720 / 15).
const RightBox kRights[] = {{IDC_ORX_PRIV_SEARCH, 20, 4},
                            {IDC_ORX_PRIV_SYSTEM, 24, 1},
                            {IDC_ORX_PRIV_MANUAL, 25, 1},
                            {IDC_ORX_PRIV_LOG, 26, 1},
                            {IDC_ORX_PRIV_PTZ, 27, 1},
                            {IDC_ORX_PRIV_BACKUP, 28, 1},
                            {IDC_ORX_PRIV_REMOTE_PLAYBACK, 32, 4},
                            {IDC_ORX_PRIV_REMOTE_CHANNELS, 36, 4},
                            {IDC_ORX_PRIV_REMOTE_SETTINGS, 40, 1},
                            {IDC_ORX_PRIV_REMOTE_LOG, 41, 1},
                            {IDC_ORX_PRIV_REMOTE_PTZ, 42, 1},
                            {IDC_ORX_PRIV_REMOTE_INFO, 43, 1},
                            {IDC_ORX_PRIV_REMOTE_MOBILE, 44, 1}};
constexpr size_t kRestartByte = 45;

// With the whole text selected, the next key typed replaces it.
void SelectAllOf(CWnd* dlg, int id) {
    CWnd* edit = dlg->GetDlgItem(id);
    edit->SetFocus();
    static_cast<CEdit*>(edit)->SetSel(0, -1);
}

}  // namespace

// ---- DlgUser ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(DlgUser, DlgPageBase)
    ON_BN_CLICKED(IDC_ORX_USER_ADD, &DlgUser::OnAdd)
    ON_BN_CLICKED(IDC_ORX_USER_MODIFY, &DlgUser::OnModify)
    ON_BN_CLICKED(IDC_ORX_USER_DELETE, &DlgUser::OnDelete)
    ON_BN_CLICKED(IDC_ORX_USER_SAVE, &DlgUser::OnSave)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_ORX_USER_LIST, &DlgUser::OnItemChanged)
END_MESSAGE_MAP()

DlgUser::DlgUser(CWnd* parent, int instance, int loginId, LPCWSTR userName, uint32_t supportedLanguages)
    : DlgPageBase(IDD_ORX_USER, parent),
      m_instance(instance),
      m_loginId(loginId),
      m_userName(userName ? userName : L""),
      m_anyNameCharacters((supportedLanguages & 1) != 0),
      m_calls(instance, loginId),
      m_session(m_calls, OrxRecord::User, 0) {}

// Translates the text itself, so callers pass the untranslated string. A style of 0 gives a plain
// box with an OK button.
void DlgUser::Notice(LPCWSTR text, UINT style) {
    ShowMessageBox(TranslateText(text), TranslateText(L"用户管理"), style);
}

BOOL DlgUser::OnInitDialog() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgUser");
    GetDlgItem(IDC_ORX_USER_RESTORE)->ShowWindow(SW_HIDE);
    m_list.SubclassDlgItem(IDC_ORX_USER_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_ONECLICKACTIVATE | LVS_EX_FLATSB);
    m_list.InsertColumn(0, TranslateText(L"用户名"), LVCFMT_CENTER, 200);
    UpdateButtons();
    // Without a login the page opens with an empty list. OnAdd and OnSave test the login again for
    // the same reason.
    if (m_loginId == 0) return TRUE;

    const OrxReadStatus status = m_session.Read(&m_record, sizeof m_record);
    if (status != OrxReadStatus::Loaded) {
        // A failed read is reported too, so an empty list is not taken for an empty table.
        Notice(status == OrxReadStatus::VersionMismatch ? L"DVR版本不匹配！" : L"获取用户参数失败", MB_ICONERROR);
        EnableItem(this, IDC_ORX_USER_SAVE, false);
        return TRUE;
    }
    EnableItem(this, IDC_ORX_USER_SAVE, true);
    FillList();
    return TRUE;
}

// Free slots are skipped, so row and slot numbers can differ: with slots 0 and 2 in use, row 1
// carries slot 2. Code that goes from a row to the record must use the item data, not the row.
void DlgUser::FillList() {
    m_list.DeleteAllItems();
    for (size_t k = 0; k < kOrxUsers; ++k) {
        if (!m_record.user[k].inUse) continue;
        const int row = m_list.InsertItem(m_list.GetItemCount(), ReadOrxText(m_record.user[k].name).c_str());
        m_list.SetItemData(row, DWORD_PTR(k));
    }
    // Emptying the list also dropped the selection, so Modify and Delete have to be disabled
    // again.
    UpdateButtons();
}

// Starting at -1 searches from the first row; the result is -1 when no row is selected.
int DlgUser::SelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

void DlgUser::UpdateButtons() {
    // Each row stands for one used slot, so a full list means a full table.
    EnableItem(this, IDC_ORX_USER_ADD, m_list.GetItemCount() < int(kOrxUsers));
    const bool selected = SelectedRow() >= 0;
    EnableItem(this, IDC_ORX_USER_MODIFY, selected);
    EnableItem(this, IDC_ORX_USER_DELETE, selected);
}

void DlgUser::OnItemChanged(NMHDR*, LRESULT* pResult) {
    UpdateButtons();
    if (pResult) *pResult = 0;
}

void DlgUser::OnAdd() {
    if (!IsAdmin()) return Notice(kNoRights, MB_ICONINFORMATION);
    if (m_loginId == 0) return Notice(L"没有登录DVR", MB_ICONERROR);
    OrxUserEntry blank{};
    DlgUserParam dlg(this, true, blank, m_userName, m_anyNameCharacters);
    if (dlg.DoModal() != IDOK) return;
    // The name is tested before AddOrxUser runs, so a duplicate leaves the record unchanged and
    // what was typed is dropped.
    if (OrxUserNameTaken(m_record, dlg.m_entry.name)) return Notice(L"用户名重复", MB_ICONINFORMATION);
    const int k = AddOrxUser(m_record, dlg.m_entry);
    if (k < 0) return;
    // The row is appended at the end, even if slot k lies before slots already listed. The next
    // FillList puts the rows in slot order.
    const int row = m_list.InsertItem(m_list.GetItemCount(), ReadOrxText(m_record.user[k].name).c_str());
    m_list.SetItemData(row, DWORD_PTR(k));
    UpdateButtons();
}

void DlgUser::OnModify() {
    const int row = SelectedRow();
    if (row < 0) return Notice(L"请选择要修改的用户", MB_ICONINFORMATION);
    const size_t k = size_t(m_list.GetItemData(row));
    // The item data is about to index the table, so a value outside it is refused.
    if (k >= kOrxUsers) return;
    // The record holds names as GBK bytes while the login name is wide text, so the login name is
    // converted before the two are compared. A user other than the administrator gets past this
    // test only for the entry with his own name.
    const std::string own = vistrel::WideToGbk(std::wstring_view(m_userName.GetString(), m_userName.GetLength()));
    if (!IsAdmin() && own != NameBytes(m_record.user[k])) return Notice(kNoRights, MB_ICONINFORMATION);
    DlgUserParam dlg(this, false, m_record.user[k], m_userName, m_anyNameCharacters);
    if (dlg.DoModal() != IDOK) return;
    // No test for a duplicate name is needed here: when modifying, the dialog disables the name
    // edit and leaves the name bytes alone.
    m_record.user[k] = dlg.m_entry;
    m_list.SetItemText(row, 0, ReadOrxText(m_record.user[k].name).c_str());
}

void DlgUser::OnDelete() {
    if (!IsAdmin()) return Notice(kNoRights, MB_ICONINFORMATION);
    const int row = SelectedRow();
    if (row < 0) return Notice(L"请选择要删除的用户", MB_ICONINFORMATION);
    const size_t k = size_t(m_list.GetItemData(row));
    if (k >= kOrxUsers) return;
    // Tests the stored entry and not the text of the row, and comes before the question, so the
    // administrator's entry cannot reach DeleteOrxUser from here.
    if (IsAdminEntry(m_record.user[k])) return Notice(L"超级用户不允许删除", 0);
    if (ShowMessageBox(TranslateText(L"确实要删除该用户"), TranslateText(L"用户管理"), MB_OKCANCEL) != IDOK) return;
    DeleteOrxUser(m_record, k);
    // Building the list anew takes the slot numbers from the changed record, so no row keeps one
    // from before the deletion.
    FillList();
}

// One write carries all additions, changes and deletions made since the page opened. A failure
// disables nothing, so Save can be pressed again.
void DlgUser::OnSave() {
    if (m_loginId == 0) return;
    const bool written = m_session.Write(&m_record, sizeof m_record) == OrxWriteStatus::Written;
    Notice(written ? L"设置用户参数成功" : L"设置用户参数失败", written ? MB_ICONINFORMATION : MB_ICONERROR);
}

// ---- DlgUserParam ----------------------------------------------------------

BEGIN_MESSAGE_MAP(DlgUserParam, CDialog)
    ON_EN_CHANGE(IDC_ORX_UP_NAME, &DlgUserParam::OnNameChange)
    ON_EN_CHANGE(IDC_ORX_UP_PASSWORD, &DlgUserParam::OnPasswordChange)
    ON_BN_CLICKED(IDC_ORX_UP_RIGHTS, &DlgUserParam::OnRights)
END_MESSAGE_MAP()

DlgUserParam::DlgUserParam(CWnd* parent, bool add, const OrxUserEntry& entry, LPCWSTR userName, bool anyNameCharacters)
    : CDialog(IDD_ORX_USER_PARAM, parent),
      m_entry(entry),
      m_bAdd(add),
      m_userName(userName ? userName : L""),
      m_anyNameCharacters(anyNameCharacters) {}

BOOL DlgUserParam::OnInitDialog() {
    CDialog::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgUserParam");
    SetWindowText(TranslateText(L"用户参数"));
    // The limit applies to what the user types or pastes, not to text set by the program.
    for (int id : {IDC_ORX_UP_NAME, IDC_ORX_UP_PASSWORD, IDC_ORX_UP_CONFIRM})
        static_cast<CEdit*>(GetDlgItem(id))->SetLimitText(UINT(kFieldBytes));
    if (m_bAdd) {
        std::memset(&m_entry, 0, sizeof m_entry);
    } else {
        // Setting an edit's text raises its change notification at once. The flag keeps the
        // handlers quiet while the stored values go in.
        m_bFilling = true;
        const CString name = ReadOrxText(m_entry.name).c_str(), password = ReadOrxText(m_entry.password).c_str();
        SetDlgItemText(IDC_ORX_UP_NAME, name);
        EnableItem(this, IDC_ORX_UP_NAME, false);
        SetDlgItemText(IDC_ORX_UP_CONFIRM, password);
        // Must be set before the password goes into its edit below, because that step runs
        // OnPasswordChange, which passes this value to CheckEditNumber.
        m_lastGoodPassword = password;
        m_bFilling = false;
        // Setting the password empties the confirmation, which the user types again.
        SetDlgItemText(IDC_ORX_UP_PASSWORD, password);
    }
    // A new entry is all zeros here and so does not count as the administrator's; the
    // administrator can therefore set rights while adding a user.
    EnableItem(this, IDC_ORX_UP_RIGHTS, m_userName == L"admin" && !IsAdminEntry(m_entry));
    return TRUE;
}

void DlgUserParam::OnNameChange() {
    if (m_bFilling || !m_bAdd) return;
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_ORX_UP_NAME));
    // Chinese names are let through only if the device offers language 0 and the program itself
    // runs in language 0. Otherwise the fixed character set applies.
    if (m_anyNameCharacters && OrxLanguage().languageNumber == 0) {
        CString text;
        edit->GetWindowText(text);
        if (text.GetLength() > 0 &&
            vistrel::WideToGbk(std::wstring_view(text.GetString(), size_t(text.GetLength()))).size() > kFieldBytes) {
            // Four Chinese characters take 8 bytes and stay; a fifth makes 10, so the last one is
            // cut. Setting the text raises the notification again, so a longer paste is shortened
            // one character at a time until it fits.
            edit->SetWindowText(text.Left(text.GetLength() - 1));
            SelectAllOf(this, IDC_ORX_UP_NAME);
        }
        return;
    }
    if (!CheckEditNumber(kNameCharacters, m_lastGoodName, 0, 0, false, false, L"", edit))
        SelectAllOf(this, IDC_ORX_UP_NAME);
}

// Each change of the password empties the confirmation, so a confirmation typed for an earlier
// password cannot match by accident.
void DlgUserParam::OnPasswordChange() {
    if (m_bFilling) return;
    EnableItem(this, IDC_ORX_UP_CONFIRM, true);
    SetDlgItemText(IDC_ORX_UP_CONFIRM, L"");
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_ORX_UP_PASSWORD));
    if (!CheckEditNumber(kNameCharacters, m_lastGoodPassword, 0, 0, false, false, L"", edit))
        SelectAllOf(this, IDC_ORX_UP_PASSWORD);
}

// The typed name and password are not yet in m_entry at this point. OnOK writes them later into
// the entry that comes back, so the chosen rights are kept.
void DlgUserParam::OnRights() {
    DlgUserPrivilege dlg(this, m_entry);
    if (dlg.DoModal() == IDOK) m_entry = dlg.m_entry;
}

// The tests come before the writes, and each failed one returns without calling CDialog::OnOK, so
// the dialog stays open and m_entry is unchanged.
void DlgUserParam::OnOK() {
    CString name, password, confirm;
    GetDlgItemText(IDC_ORX_UP_NAME, name);
    GetDlgItemText(IDC_ORX_UP_PASSWORD, password);
    GetDlgItemText(IDC_ORX_UP_CONFIRM, confirm);
    if (name.IsEmpty()) {
        ShowMessageBox(TranslateText(L"用户名不能为空"), L"", 0);
        return;
    }
    if (password.IsEmpty() || confirm.IsEmpty()) {
        ShowMessageBox(TranslateText(L"密码不能为空"), L"", 0);
        return;
    }
    if (password != confirm) {
        ShowMessageBox(TranslateText(L"两次输入的密码不符，请重新输入"),
                       TranslateText(m_bAdd ? L"添加用户" : L"修改用户"), MB_ICONERROR);
        return;
    }
    if (m_bAdd) WriteOrxText(m_entry.name, name.GetString());
    WriteOrxText(m_entry.password, password.GetString());
    CDialog::OnOK();
}

// ---- DlgUserPrivilege ------------------------------------------------------

DlgUserPrivilege::DlgUserPrivilege(CWnd* parent, const OrxUserEntry& entry)
    : CDialog(IDD_ORX_USER_PRIVILEGE, parent), m_entry(entry) {}

BOOL DlgUserPrivilege::OnInitDialog() {
    CDialog::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgUserPrivilege");
    SetWindowText(TranslateText(L"设置用户权限"));
    // The backup box is hidden but still has a row in kRights, so its right is loaded into the
    // hidden box and stored from there on OK.
    for (int id : {IDC_ORX_PRIV_DISPLAY, IDC_ORX_PRIV_BACKUP, IDC_ORX_PRIV_TIME}) GetDlgItem(id)->ShowWindow(SW_HIDE);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m_entry);
    for (const RightBox& r : kRights) {
        // Cleared for each row, because a one-byte field fills only the first byte of v.
        uint32_t v = 0;
        std::memcpy(&v, bytes + r.offset, r.width);
        SetCheck(this, r.id, v != 0);
    }
    SetCheck(this, IDC_ORX_PRIV_REMOTE_RESTART, (bytes[kRestartByte] & 1) != 0);
    return TRUE;
}

void DlgUserPrivilege::OnOK() {
    auto* bytes = reinterpret_cast<uint8_t*>(&m_entry);
    for (const RightBox& r : kRights) {
        const uint32_t v = Checked(this, r.id) ? 1 : 0;
        // A ticked box gives 01 for width 1 and 01 00 00 00 for width 4. A nonzero value other
        // than 1 is therefore stored as 1 after OK.
        std::memcpy(bytes + r.offset, &v, r.width);  // little-endian
    }
    // Changes bit 0 and keeps the other seven: 0x06 with the box ticked becomes 0x07, and 0x07
    // with it cleared becomes 0x06.
    bytes[kRestartByte] = uint8_t((bytes[kRestartByte] & 0xFE) | (Checked(this, IDC_ORX_PRIV_REMOTE_RESTART) ? 1 : 0));
    CDialog::OnOK();
}
