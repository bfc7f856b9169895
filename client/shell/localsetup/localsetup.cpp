/*
 * Runs the local settings window: a frame that creates its four pages at once and shows one at a
 * time, the code of three of those pages, and the two name dialogs used by the poll-group editor.
 * The pages take their starting values from theApp or the database. Saving the storage page
 * changes theApp first and the settings file after it, while deleting a user goes through a
 * savepoint and changes the list only once that is committed. The frame and the poll-group editor
 * both ask IsPollingRunning whether poll groups may be changed.
 */
#include "localsetup.h"

#include <afxdlgs.h>
#include <shellapi.h>
#include <shlobj.h>

#include "core_helpers.h"
#include "dialogs.h"
#include "event_log.h"
#include "lang_ids.h"
#include "local_setup_seams.h"
#include "mfc_helpers.h"
#include "settings_file.h"
#include "vistrel/disk_guard.h"
#include "vistrel_app.h"

namespace {

// Null until set through the functions below, and read without a lock. Null means that polling
// counts as stopped, that folders open through ShellExecute and that MeasureDisk gives the disk's
// size.
PollingStateQuery g_pollingQuery = nullptr;
ShellOpenHandler g_shellOpen = nullptr;
DiskSizeQuery g_diskSize = nullptr;

uint64_t DiskSizeMB(const CString& folder) {
    if (g_diskSize) return g_diskSize(folder);
    uint64_t free = 0, total = 0;
    // The shift by 20 divides by 1,048,576 and drops the remainder: 1,073,741,824 bytes give 1024
    // MB. 0 tells the callers that the size is unknown.
    return MeasureDisk(folder, &free, &total) ? total >> 20 : 0;
}

void ShellOpenFolder(HWND owner, const CString& folder) {
    if (g_shellOpen) {
        g_shellOpen(folder);
        return;
    }
    ::ShellExecuteW(owner, L"open", folder, nullptr, nullptr, SW_SHOW);
}

// Our own texts (after the shared table): an older language file lacks them, and
// gets the shared table's general failure text instead.
CString LangOr(int index) {
    CString s = GetLangString(index);
    return s.IsEmpty() ? GetLangString(lang::kOperationFailed) : s;
}

CString Number(uint64_t n) { return CString(std::to_wstring(n).c_str()); }

// Why a reserve is refused, with its bounds in MB.
CString ReserveRefusal(uint64_t diskMB) {
    const CString least = Number(vistrel::kLeastReserveMB);
    // With an unknown disk size only the lower bound can be named; otherwise the text gives both,
    // the disk's size being the upper one.
    if (!diskMB) return FillTexts(LangOr(lang::kReservedDiskSpaceLeast), {least});
    return FillTexts(LangOr(lang::kReservedDiskSpaceBounds), {least, Number(diskMB)});
}

}  // namespace

void SetPollingStateQuery(PollingStateQuery query) { g_pollingQuery = query; }
bool IsPollingRunning() { return g_pollingQuery && g_pollingQuery(); }
void SetShellOpenHandler(ShellOpenHandler handler) { g_shellOpen = handler; }
void SetDiskSizeQuery(DiskSizeQuery query) { g_diskSize = query; }

// ---- frame ----

BEGIN_MESSAGE_MAP(CDlgLocalsetupBase, CDialog)
    ON_BN_CLICKED(IDC_LS_BTN_PARAM, &CDlgLocalsetupBase::OnParamPage)
    ON_BN_CLICKED(IDC_LS_BTN_USER, &CDlgLocalsetupBase::OnUserPage)
    ON_BN_CLICKED(IDC_LS_BTN_GROUP, &CDlgLocalsetupBase::OnGroupPage)
    ON_BN_CLICKED(IDC_LS_BTN_TUTK, &CDlgLocalsetupBase::OnTutkPage)
END_MESSAGE_MAP()

BOOL CDlgLocalsetupBase::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(128));
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_hIcon));

    // All four pages live as long as the frame; ShowPage only changes which one is visible. Their
    // OnInitDialog runs here, so fields and lists are filled when the window opens, not at each
    // change of page, and text typed on a hidden page is kept.
    m_dlgParam.Create(IDD_LOCALSETUP_PARAM, this);
    m_dlgUser.Create(IDD_LOCALSETUP_USER, this);
    m_dlgGroupPoll.Create(IDD_LOCALSETUP_GROUPPOLL, this);
    m_dlgTutk.Create(IDD_LOCALSETUP_TUTK, this);

    CRect rc;
    GetDlgItem(IDC_LS_PAGE_AREA)->GetWindowRect(&rc);
    // GetWindowRect gives screen coordinates, but the pages are placed in the frame's client area.
    // With the margins below, an area of (10, 40) to (610, 440) becomes (15, 48) to (605, 435).
    ScreenToClient(&rc);
    rc.left += 5;
    rc.top += 8;
    rc.right -= 5;
    rc.bottom -= 5;
    for (CDialog* page : {static_cast<CDialog*>(&m_dlgParam), static_cast<CDialog*>(&m_dlgUser),
                          static_cast<CDialog*>(&m_dlgGroupPoll), static_cast<CDialog*>(&m_dlgTutk)})
        if (page->GetSafeHwnd()) page->MoveWindow(&rc, TRUE);

    SetWindowText(GetLangString(lang::kLocalSettingsFrameCaption));
    SetDlgItemText(IDC_LS_BTN_PARAM, GetLangString(lang::kStorageLog));
    SetDlgItemText(IDC_LS_BTN_USER, GetLangString(lang::kUserManagementLocalSettings));
    SetDlgItemText(IDC_LS_BTN_GROUP, GetLangString(lang::kPollGroupsLocalSettings));
    SetDlgItemText(IDC_LS_BTN_TUTK, GetLangString(lang::kTUTKServers));
    // Only the button goes: the page is still created, so the page numbers do not shift.
    if (!theApp.m_bEnableTutk) GetDlgItem(IDC_LS_BTN_TUTK)->ShowWindow(SW_HIDE);
    ShowPage(0);
    return TRUE;
}

void CDlgLocalsetupBase::ShowPage(int index) {
    // The index picks from this array and from titles below, so both must keep the same order.
    CDialog* pages[] = {&m_dlgParam, &m_dlgUser, &m_dlgGroupPoll, &m_dlgTutk};
    for (CDialog* page : pages)
        if (page->GetSafeHwnd()) page->ShowWindow(SW_HIDE);
    // Tested after the hiding: an index outside 0 to 3 leaves no page visible and the title as it
    // was.
    if (index < 0 || index > 3) return;
    if (pages[index]->GetSafeHwnd()) pages[index]->ShowWindow(SW_SHOW);
    static const int titles[] = {lang::kStorageLog, lang::kUserManagementLocalSettings, lang::kPollGroupsLocalSettings,
                                 lang::kTUTKServers};
    int title = titles[index];
    // Decided when the page is shown; polling that starts or stops later does not change the title
    // until the next ShowPage.
    if (index == 2 && IsPollingRunning()) title = lang::kPollGroupsReadOnly;
    SetDlgItemText(IDC_LS_TITLE, GetLangString(title));
    CRect rc(200, 50, 300, 70);
    InvalidateRect(&rc, TRUE);
}

// FilterDialogKeys sees each message first; MFC's own dialog handling gets only those it did not
// take. The pages below do the same.
BOOL CDlgLocalsetupBase::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// ---- P2P server page ----

BOOL CDlgLocalsetupTutk::OnInitDialog() {
    CDialog::OnInitDialog();
    // The loop reaches the four labels by adding 0 to 3 to the first ID, so they must be
    // consecutive. The label, hint and field controls are addressed in the same way.
    static_assert(lang::kTUTKServer4 == lang::kTUTKServer1 + 3);
    for (int i = 0; i < 4; ++i) {
        SetDlgItemText(IDC_LST_LABEL1 + i, GetLangString(lang::kTUTKServer1 + i));
        SetDlgItemText(IDC_LST_HINT1 + i, GetLangString(lang::kSetInstallationReadOnly));
        // Stored texts are zero-terminated within their 64 bytes; a damaged one is cut there.
        const char* text = theApp.m_szTutkServer[i];
        int length = int(strnlen(text, sizeof theApp.m_szTutkServer[i]));
        wchar_t wide[64] = {};
        // 936 is the code page for simplified Chinese. Because the length is passed, the call adds
        // no terminator; the zeroed buffer and the limit of 63 characters provide it.
        if (length > 0) ::MultiByteToWideChar(936, 0, text, length, wide, 63);
        SetDlgItemText(IDC_LST_FIELD1 + i, wide);
    }
    return TRUE;
}

BOOL CDlgLocalsetupTutk::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// ---- storage and log parameters page ----

BEGIN_MESSAGE_MAP(CDlgLocalsetupParam, CDialog)
    ON_BN_CLICKED(IDC_LSP_SAVE, &CDlgLocalsetupParam::OnSave)
    ON_BN_CLICKED(IDC_LSP_BROWSE, &CDlgLocalsetupParam::OnBrowse)
    ON_BN_CLICKED(IDC_LSP_OPENLOG, &CDlgLocalsetupParam::OnOpenLogFolder)
    ON_CBN_SELCHANGE(IDC_LSP_LOGTYPE, &CDlgLocalsetupParam::OnLogTypeChange)
END_MESSAGE_MAP()

void CDlgLocalsetupParam::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LSP_LBL_SAVEPATH, m_lblSavePath);
    DDX_Control(pDX, IDC_LSP_LBL_RESERVE, m_lblReserve);
    DDX_Control(pDX, IDC_LSP_LBL_RECSIZE, m_lblRecSize);
    DDX_Control(pDX, IDC_LSP_LBL_ALARM, m_lblAlarm);
    DDX_Control(pDX, IDC_LSP_MB1, m_lblMb1);
    DDX_Control(pDX, IDC_LSP_MB2, m_lblMb2);
    DDX_Control(pDX, IDC_LSP_ALARM, m_comboAlarm);
    DDX_Control(pDX, IDC_LSP_LOGTYPE, m_comboLogType);
}

BOOL CDlgLocalsetupParam::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the label and combo members used from here
    // on.
    CDialog::OnInitDialog();
    m_lblSavePath.SetWindowText(GetLangString(lang::kSavePath));
    m_lblReserve.SetWindowText(GetLangString(lang::kReservedDiskSpace));
    m_lblRecSize.SetWindowText(GetLangString(lang::kRecordFileSize));
    m_lblAlarm.SetWindowText(GetLangString(lang::kAlarmNewChannels));
    m_lblMb1.SetWindowText(L"MB");
    m_lblMb2.SetWindowText(L"MB");
    SetDlgItemText(IDC_LSP_BROWSE, GetLangString(lang::kBrowseStoragePage));
    SetDlgItemText(IDC_LSP_OPENLOG, GetLangString(lang::kOn));
    SetDlgItemText(IDC_LSP_SAVE, GetLangString(lang::kSaveStoragePage));
    SetDlgItemText(IDC_LSP_LOG_GROUP, GetLangString(lang::kLog));
    SetDlgItemText(IDC_LSP_LBL_LOGTYPE, GetLangString(lang::kLogType));
    SetDlgItemText(IDC_LSP_LBL_LOGPATH, GetLangString(lang::kLogFolder));

    SetDlgItemText(IDC_LSP_SAVEPATH, theApp.m_strSavePath);
    CString number;
    number.Format(L"%d", theApp.m_nReserveSize);
    SetDlgItemText(IDC_LSP_RESERVE, number);
    number.Format(L"%d", theApp.m_nRecFileSize);
    SetDlgItemText(IDC_LSP_RECSIZE, number);

    // The order of the entries is the stored value: index 0 is off, 1 is on. OnSave takes the
    // index over as it is.
    m_comboAlarm.AddString(GetLangString(lang::kOff));
    m_comboAlarm.AddString(GetLangString(lang::kOn));
    m_comboAlarm.SetCurSel(theApp.m_bDefaultAlarmEnable);  // out of range: nothing selected
    m_comboLogType.AddString(GetLangString(lang::kAlarmLog));
    m_comboLogType.AddString(GetLangString(lang::kOperationLog));
    m_comboLogType.SetCurSel(0);
    // Called by hand because SetCurSel sends no selection-change message, and after it because the
    // path depends on the selected kind.
    ShowLogPath();
    return TRUE;
}

BOOL CDlgLocalsetupParam::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// Index 1 is the operation log; anything else, including no selection (-1), counts as the alarm
// log.
int CDlgLocalsetupParam::LogKind() { return m_comboLogType.GetCurSel() == 1 ? LOG_OPERATION : LOG_ALARM; }

// Where the chosen kind's lines are: below the save folder, or beside the program while its disk
// cannot be written.
void CDlgLocalsetupParam::ShowLogPath() {
    CString folder = CLogWriter::GetInstance()->FolderOf(LogKind());
    // For display only: "D:\Data\Log\" is shown as "D:\Data\Log". OnOpenLogFolder asks for the
    // folder again and does not read this field.
    folder.TrimRight(L'\\');
    SetDlgItemText(IDC_LSP_LOGPATH, folder);
}

void CDlgLocalsetupParam::OnBrowse() {
    CString title = GetLangString(lang::kSavePath);
    BROWSEINFOW bi = {};
    bi.hwndOwner = m_hWnd;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE;
    // Returns null when the user cancels; otherwise an ID list that belongs to this function and
    // is freed below.
    LPITEMIDLIST pidl = AfxShBrowseForFolder(&bi);
    if (!pidl) return;
    wchar_t path[MAX_PATH] = {};
    // The choice only fills the field and takes effect with OnSave. An item without a file-system
    // path leaves the field as it was.
    if (::SHGetPathFromIDListW(pidl, path)) SetDlgItemText(IDC_LSP_SAVEPATH, path);
    ::CoTaskMemFree(pidl);
}

void CDlgLocalsetupParam::OnOpenLogFolder() {
    const CString path = CLogWriter::GetInstance()->FolderOf(LogKind());
    // The folder may not exist yet, and the shell cannot open one that is missing.
    CreateDirectoryPath(path);
    ShellOpenFolder(m_hWnd, path);
}

// Checks the file size and the reserve before it changes anything, so a refusal leaves theApp and
// the file as they were and puts the focus on the field at fault. After that the values go into
// theApp, and WriteStorageSettings writes them from there.
void CDlgLocalsetupParam::OnSave() {
    CString text;
    GetDlgItemText(IDC_LSP_RECSIZE, text);
    int recSize = SettingsInt(std::wstring(text.GetString()));
    // A file size below 1 MB would start a new file for every write. Refused before
    // anything changes.
    if (recSize < 1) {
        ShowMessageBox(LangOr(lang::kRecordFileSizeMust), nullptr, 0);
        GetDlgItem(IDC_LSP_RECSIZE)->SetFocus();
        return;
    }
    // The reserve keeps room on the folder's disk for what every recording can write
    // between two looks at its free space, and cannot be more than that disk holds.
    CString folder;
    GetDlgItemText(IDC_LSP_SAVEPATH, folder);
    // Measured for the folder in the field, which may lie on another disk than the one in use so
    // far.
    const uint64_t diskMB = DiskSizeMB(folder);
    GetDlgItemText(IDC_LSP_RESERVE, text);
    const vistrel::ReserveCheck reserve = vistrel::CheckReserveText(text.GetString(), diskMB);
    // A disk too small for any reserve holds no recording, but the other fields are saved: the
    // reserve stays as it was, and the message says so.
    const bool diskTooSmall = reserve.fault == vistrel::ReserveFault::DiskTooSmall;
    if (reserve.fault != vistrel::ReserveFault::None && !diskTooSmall) {
        ShowMessageBox(ReserveRefusal(diskMB), nullptr, 0);
        GetDlgItem(IDC_LSP_RESERVE)->SetFocus();
        return;
    }
    // All three paths are set together: "D:\Rec" gives "D:\Rec\Capture" and "D:\Rec\Video".
    theApp.SetMediaPaths(folder, folder + L"\\Capture", folder + L"\\Video");
    if (!diskTooSmall) theApp.m_nReserveSize = reserve.megabytes;
    // Shows the reserve now in force. With a disk that is too small, the typed number gives way to
    // the old one.
    SetDlgItemText(IDC_LSP_RESERVE, Number(uint64_t(theApp.m_nReserveSize)));
    theApp.m_nRecFileSize = recSize;
    int alarm = m_comboAlarm.GetCurSel();
    if (alarm == 0 || alarm == 1) theApp.m_bDefaultAlarmEnable = alarm;  // no selection keeps the value
    // Built after the reserve is settled, because the text for a small disk names the value that
    // was kept.
    const CString saved =
        diskTooSmall
            ? FillTexts(LangOr(lang::kSaveFolderDiskTooSmall),
                        {Number(diskMB), Number(vistrel::kLeastReserveMB), Number(uint64_t(theApp.m_nReserveSize))})
            : GetLangString(lang::kSettingsSaved);
    // WriteStorageSettings shows the success text itself, so only a failure is reported here.
    if (!WriteStorageSettings(saved)) ShowMessageBox(LangOr(lang::kSettingsCouldNotWritten), nullptr, 0);
}

bool CDlgLocalsetupParam::WriteStorageSettings(const CString& savedText) {
    auto number = [](int v) { return std::to_wstring(v); };
    std::vector<SettingsWrite> values = {
        {L"SaveFilePath", L"", std::wstring(theApp.m_strSavePath.GetString())},
        {L"ReserveSize", L"", number(theApp.m_nReserveSize)},
        {L"RecFileSize", L"", number(theApp.m_nRecFileSize)},
        {L"DefaultAlarmEnable", L"", number(theApp.m_bDefaultAlarmEnable)},
    };
    // On failure nothing is shown here and the caller reports it. theApp already holds the new
    // values by then.
    if (!WriteSettings(std::wstring(theApp.m_strSettingsPath.GetString()), values)) return false;
    // The log folder can lie below the save folder just changed, so its field is read anew.
    ShowLogPath();
    ShowMessageBox(savedText, nullptr, 0);
    return true;
}

// ---- client users page ----

BEGIN_MESSAGE_MAP(CDlgLocalsetupUser, CDialog)
    ON_BN_CLICKED(IDC_LSU_ADD, &CDlgLocalsetupUser::OnAddUser)
    ON_BN_CLICKED(IDC_LSU_DELETE, &CDlgLocalsetupUser::OnDeleteUser)
    ON_BN_CLICKED(IDC_LSU_MODIFY, &CDlgLocalsetupUser::OnModifyUser)
    ON_NOTIFY(NM_CLICK, IDC_LSU_LIST, &CDlgLocalsetupUser::OnClickUserList)
END_MESSAGE_MAP()

void CDlgLocalsetupUser::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LSU_LIST, m_listUser);
}

BOOL CDlgLocalsetupUser::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_LSU_ADD, GetLangString(lang::kAddClientUsersPage));
    SetDlgItemText(IDC_LSU_MODIFY, GetLangString(lang::kModifyClientUsersPage));
    SetDlgItemText(IDC_LSU_DELETE, GetLangString(lang::kDeleteClientUsersPage));
    // The three headings are read as consecutive IDs; the assert stops the build if the last is no
    // longer two above the first.
    static_assert(lang::kPasswordClientUsersList == lang::kNoClientUsersList + 2);
    for (int i = 0; i < 3; ++i)
        m_listUser.InsertColumn(i, GetLangString(lang::kNoClientUsersList + i), LVCFMT_CENTER, 90);
    m_listUser.SetExtendedStyle(m_listUser.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    LoadUserList();
    // No row is selected yet; OnClickUserList enables both buttons once one is.
    GetDlgItem(IDC_LSU_MODIFY)->EnableWindow(FALSE);
    GetDlgItem(IDC_LSU_DELETE)->EnableWindow(FALSE);
    return TRUE;
}

BOOL CDlgLocalsetupUser::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

namespace {
// The number is only the place in the list: users with the IDs 3, 7 and 9 show as 1, 2 and 3. The
// real ID travels in the item data, from which OnDeleteUser takes it. The last column is a fixed
// text, since no password is read for the list.
void AppendUserRow(CListCtrl& list, int number, const CString& name, int userId) {
    CString seq;
    seq.Format(L"%d", number);
    int row = list.InsertItem(list.GetItemCount(), seq);
    list.SetItemText(row, 1, name);
    list.SetItemText(row, 2, L"******");
    list.SetItemData(row, DWORD_PTR(userId));
}
}  // namespace

void CDlgLocalsetupUser::LoadUserList() {
    auto rs = OpenRecordset(L"SELECT UserID, UserName FROM UserMng ORDER BY UserID ASC");
    if (!rs) return;
    int n = 0;
    while (!rs->IsEOF()) {
        AppendUserRow(m_listUser, ++n, GetFieldText(GetField(*rs, L"UserName")), GetFieldInt(GetField(*rs, L"UserID")));
        // Leaves the loop when the move fails; IsEOF might then stay false and the loop would not
        // end.
        if (!rs->MoveNext()) break;
    }
}

void CDlgLocalsetupUser::OnClickUserList(NMHDR*, LRESULT* pResult) {
    BOOL selected = m_listUser.GetFirstSelectedItemPosition() != nullptr;
    GetDlgItem(IDC_LSU_MODIFY)->EnableWindow(selected);
    GetDlgItem(IDC_LSU_DELETE)->EnableWindow(selected);
    *pResult = 0;
}

void CDlgLocalsetupUser::OnAddUser() {
    CDlgRegist dlg;
    dlg.m_nMode = 1;
    if (dlg.DoModal() != IDOK) return;
    int n = m_listUser.GetItemCount();
    // The row is built from the name and ID the dialog hands back, without reading the list again.
    AppendUserRow(m_listUser, n + 1, dlg.m_strUser, dlg.m_nUserID);
}

void CDlgLocalsetupUser::OnModifyUser() {
    POSITION pos = m_listUser.GetFirstSelectedItemPosition();
    if (!pos) return;
    int row = m_listUser.GetNextSelectedItem(pos);
    CDlgRegist dlg;
    dlg.m_nMode = 2;
    dlg.m_strEditUser = m_listUser.GetItemText(row, 1);
    dlg.DoModal();
}

void CDlgLocalsetupUser::OnDeleteUser() {
    POSITION pos = m_listUser.GetFirstSelectedItemPosition();
    if (!pos) return;
    int row = m_listUser.GetNextSelectedItem(pos);
    CString name = m_listUser.GetItemText(row, 1);
    // The account in use is refused before the question is asked.
    if (name == theApp.m_strLoginUser) {
        ShowMessageBox(GetLangString(lang::kUserWhoLoggedIn), nullptr, 0);
        return;
    }
    CString question;
    question.Format(L"%s %s?", GetLangString(lang::kSureWantDeleteUserClientUsersPage).GetString(), name.GetString());
    if (ShowMessageBox(question, nullptr, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    const int userId = int(m_listUser.GetItemData(row));
    // The user and their data go together or not at all; the operations' errors are shown
    // once the savepoint is closed.
    bool deleted = false;
    {
        DbSavepoint write("delete_user");
        if (!write.open()) return;
        // The account goes by ID and its data by name, the key the data tables hold.
        // DeleteUserData opens no savepoint of its own and relies on this one to cover its
        // statements. Commit is reached only when everything before it succeeded.
        deleted =
            ExecuteSql(L"DELETE FROM UserMng WHERE UserID = ?", {userId}) && DeleteUserData(name) && write.Commit();
    }
    // The list follows the database: after a failure the row stays.
    if (deleted) m_listUser.DeleteItem(row);
}

// Deletes the devices, poll groups and dependent rows of a user and returns false at the first
// failure, with the earlier statements already run. The caller must therefore hold a savepoint.
// The row in UserMng is the caller's part.
bool DeleteUserData(CString userName) {
    // No name means no data to look for, which counts as success.
    if (userName.IsEmpty()) return true;
    std::vector<int> devices;
    auto rs = OpenRecordset(L"SELECT DevID FROM DeviceInfoMng WHERE UserName = ? ORDER BY DevID ASC", {userName});
    // A failed query must not pass for a user without devices, or the rows tied to those devices
    // would stay behind.
    if (!rs->IsOpen()) return false;
    // The IDs are collected first, because the statements below delete the very rows that name
    // them.
    for (; !rs->IsEOF(); rs->MoveNext()) devices.push_back(GetFieldInt(GetField(*rs, L"DevID")));
    rs->Close();
    // Once a statement fails, ok stays false and each later && skips its statement, so the rest of
    // the function does nothing.
    bool ok = true;
    for (int devId : devices) {
        ok = ok && ExecuteSql(L"DELETE FROM MapHotPointMng WHERE DevID = ?", {devId});
        ok = ok && ExecuteSql(L"DELETE FROM GroupPollChnMng WHERE DevID = ?", {devId});
        ok = ok && ExecuteSql(L"DELETE FROM CarmeraInfoMng WHERE DevID = ?", {devId});
    }
    // Comes after the loop, so the hot points, poll entries and cameras go before the devices they
    // refer to.
    ok = ok && ExecuteSql(L"DELETE FROM DeviceInfoMng WHERE UserName = ?", {userName});
    // Poll groups are listed by their owner's name: a later user of that name must not get them.
    ok = ok && ExecuteSql(
                   L"DELETE FROM GroupPollChnMng WHERE GroupDirID IN "
                   L"(SELECT ID FROM GroupPollDirMng WHERE UserName = ?)",
                   {userName});
    // After the channel rows, which the statement above finds through this table.
    ok = ok && ExecuteSql(L"DELETE FROM GroupPollDirMng WHERE UserName = ?", {userName});
    return ok;
}

// ---- poll-group name dialogs ----

namespace {

// Empty names and names with a single quote are refused with the prefix, a blank
// and the reason; true when the name may be used.
bool CheckName(const CString& name, const CString& prefix) {
    int reason = name.IsEmpty()                                ? lang::kMustNotEmpty
                 : !IsTextFreeOfQuote(std::wstring_view(name)) ? lang::kMustNotContainSingle
                                                               : 0;
    if (!reason) return true;
    ShowMessageBox(prefix + L" " + GetLangString(reason), nullptr, 0);
    return false;
}

void FocusAllText(CEdit& edit) {
    edit.SetFocus();
    edit.SetSel(0, -1);
    edit.SendMessage(EM_SCROLLCARET);
}

}  // namespace

// The dialog counts on five entries in its loop and its range test, so a change of length must be
// made there too. The first entry is also the preset for a new group.
const int CDlgLocalsetupGroupPollCfgDir::kDwellTimes[5] = {5, 10, 15, 20, 30};

void CDlgLocalsetupGroupPollCfgDir::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LSD_NAME, m_edtName);
    DDX_Control(pDX, IDC_LSD_DWELL, m_cmbDwell);
}

BOOL CDlgLocalsetupGroupPollCfgDir::OnInitDialog() {
    CDialog::OnInitDialog();
    // Limits typing only; a longer stored name set by SetWindowText still appears whole.
    m_edtName.SetLimitText(31);
    SetWindowText(GetLangString(m_nMode == 1 ? lang::kModifyGroup : lang::kAddGroupPollMenu));
    for (int seconds : kDwellTimes) {
        CString entry;
        entry.Format(L"%dS", seconds);
        m_cmbDwell.AddString(entry);
    }
    // A new group starts with the first entry. When editing, the stored time is looked up: 15
    // gives index 2, while 12 is not in the list, leaves nothing selected and is kept by OnOK.
    int sel = m_nMode == 0 ? 0 : -1;
    for (int i = 0; m_nMode == 1 && i < 5; ++i)
        if (kDwellTimes[i] == m_nDelayTime) sel = i;
    m_cmbDwell.SetCurSel(sel);
    SetDlgItemText(IDC_LSD_NAME_LABEL, GetLangString(lang::kGroupNamePollDialog));
    SetDlgItemText(IDC_LSD_DWELL_LABEL, GetLangString(lang::kDwellTimePollGroupDialog));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    m_edtName.SetWindowText(m_strName);
    FocusAllText(m_edtName);
    // FALSE because FocusAllText has already set the focus; TRUE would let the dialog move it to
    // its first control.
    return FALSE;
}

// A refused name leaves the dialog open and both members untouched, so the caller reads changed
// values only after IDOK.
void CDlgLocalsetupGroupPollCfgDir::OnOK() {
    int sel = m_cmbDwell.GetCurSel();
    CString name;
    m_edtName.GetWindowText(name);
    if (!CheckName(name, GetLangString(lang::kGroupNamePollDialog))) return;
    // A stored dwell time that is not in the list stays as it was.
    if (sel >= 0 && sel < 5) m_nDelayTime = kDwellTimes[sel];
    m_strName = name;
    EndDialog(IDOK);
}

void CDlgLocalsetupCfg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LSC_NAME, m_edtName);
}

BOOL CDlgLocalsetupCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kRenameChannelPollGroupMenu));
    SetDlgItemText(IDC_LSC_NAME_LABEL, GetLangString(lang::kChannelNameDialogs));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    m_edtName.SetLimitText(31);
    m_edtName.SetWindowText(m_strName);
    FocusAllText(m_edtName);
    // FALSE keeps the focus on the name, as in the group dialog.
    return FALSE;
}

void CDlgLocalsetupCfg::OnOK() {
    CString name, prefix;
    m_edtName.GetWindowText(name);
    // The refusal opens with the field's own label, read back from the dialog.
    GetDlgItemText(IDC_LSC_NAME_LABEL, prefix);
    if (!CheckName(name, prefix)) return;
    m_strName = name;
    EndDialog(IDOK);
}
