/*
 * Registers a user or changes a password in the UserMng table. The caller sets m_nMode before
 * DoModal: 0 is the registration at startup, with a language choice, 1 adds a further user and 2
 * gives an existing user a new password. OnOK runs the entries through the refusal check, hashes
 * the password, writes the row and only then fills the result members and closes. A failure at any
 * of these steps leaves the dialog open for another try.
 */
#include "dialogs.h"

#include "client_db.h"
#include "lang_ids.h"
#include "vistrel_app.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// UserID of the first row (in UserID order) whose UserName is exactly name; -1 when none.
int FindUserId(const CString& name) {
    auto rs = OpenRecordset(L"SELECT UserID, UserName FROM [UserMng] ORDER BY UserID ASC");
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
        if (GetFieldText(GetField(*rs, L"UserName")) == name) return GetFieldInt(GetField(*rs, L"UserID"));
    return -1;
}

}  // namespace

// Compares with regard to case. A table that did not open also gives false, since FindUserId
// returns -1 for it too.
bool UserExists(CString name) { return FindUserId(name) != -1; }

bool IsValidPasswordText(CString text) { return vistrel::dialogs::IsValidPasswordText(text.str()); }

BEGIN_MESSAGE_MAP(CDlgRegist, CDialog)
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_CBN_SELCHANGE(IDC_LANGUAGE_COMBO, &CDlgRegist::OnSelchangeLanguage)
END_MESSAGE_MAP()

CDlgRegist::CDlgRegist(CWnd* pParent) : CDialog(IDD_DLG_REGIST, pParent) {}

void CDlgRegist::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_REGIST_USER_EDIT, m_edtUser);
    DDX_Control(pDX, IDC_PASSWORD_EDIT, m_edtPassword);
    DDX_Control(pDX, IDC_CONFIRM_EDIT, m_edtConfirm);
    DDX_Control(pDX, IDC_LANGUAGE_COMBO, m_cmbLanguage);
    DDX_Control(pDX, IDC_REGIST_TITLE, m_stcTitle);
    DDX_Control(pDX, IDC_USER_LABEL, m_stcUser);
    DDX_Control(pDX, IDC_PASSWORD_LABEL, m_stcPassword);
    DDX_Control(pDX, IDC_CONFIRM_LABEL, m_stcConfirm);
    DDX_Control(pDX, IDC_LANGUAGE_LABEL, m_stcLanguage);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnExit);
}

// Sets captions only, so it can run again after a language change while the button pictures stay.
void CDlgRegist::SetButtonTexts(int fontHeight) {
    m_btnOK.SetButtonText(0, 2, GetLangString(lang::kOKButtonDialogs102), kWhite, fontHeight, FALSE);
    m_btnExit.SetButtonText(0, 2, GetLangString(lang::kCancelExitButtonDialogs), kWhite, fontHeight, FALSE);
}

BOOL CDlgRegist::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = LoadAppIcon(32);
    SetIcon(m_hIcon, TRUE);
    SetIcon(LoadAppIcon(16), FALSE);

    // These limits hold for typing and pasting only. A name put in with SetWindowText, as mode 2
    // does below, is not cut at 31 characters.
    m_edtUser.SetLimitText(31);
    m_edtPassword.SetLimitText(15);
    m_edtConfirm.SetLimitText(15);

    m_bmpBack.LoadBitmap(IDB_DIALOG_BG);
    for (DlgColorStatic* s : {&m_stcTitle, &m_stcUser, &m_stcPassword, &m_stcConfirm, &m_stcLanguage})
        s->m_crTextColor = kWhite;
    m_stcUser.SetWindowText(GetLangString(lang::kUserNameRegistrationDialog));
    m_stcPassword.SetWindowText(GetLangString(lang::kPasswordRegistrationDialog));
    m_stcConfirm.SetWindowText(GetLangString(lang::kConfirmPasswordRegistrationDialog));
    m_stcLanguage.SetWindowText(GetLangString(lang::kLanguage));

    const int title = m_nMode == 0 ? lang::kRegisterUser : lang::kUserAccount;
    m_stcTitle.SetWindowText(GetLangString(title));
    SetWindowText(GetLangString(title));
    // The language can be chosen only in mode 0.
    if (m_nMode != 0) {
        m_stcLanguage.ShowWindow(SW_HIDE);
        m_cmbLanguage.ShowWindow(SW_HIDE);
    }
    // The name is fixed while a password is being changed. OnOK still reads it from the disabled
    // field, so m_strEditUser must be set before DoModal.
    if (m_nMode == 2) {
        m_edtUser.SetWindowText(m_strEditUser);
        m_edtUser.SetReadOnly(TRUE);
        m_edtUser.EnableWindow(FALSE);
    }

    SetButtonTexts(14);
    m_btnOK.SetPngImage(theApp.m_strSkinDir + L"btn_normal.png");
    m_btnExit.SetPngImage(theApp.m_strSkinDir + L"btn_normal.png");

    FillLanguageCombo(m_cmbLanguage);
    // Shows the current language without loading its file again, because SetCurSel sends no change
    // notification.
    m_cmbLanguage.SetCurSel(theApp.m_nLanguage);

    if (m_nMode == 1) ShiftRowsDown();

    // The focus goes to the first field the user can fill in, which in mode 2 is the password.
    // FALSE is returned so that the dialog manager leaves it there.
    if (m_nMode == 2)
        m_edtPassword.SetFocus();
    else
        m_edtUser.SetFocus();
    return FALSE;
}

void CDlgRegist::ShiftRowsDown() {
    ShiftWindowsDown(this,
                     {&m_stcUser, &m_stcPassword, &m_stcConfirm, &m_stcLanguage, &m_edtUser, &m_edtPassword,
                      &m_edtConfirm, &m_cmbLanguage},
                     15);
}

// Runs when the user picks an entry. The list is hidden outside mode 0, so the registration title
// is the right one here.
void CDlgRegist::OnSelchangeLanguage() {
    LoadChosenLanguage(m_cmbLanguage);
    m_stcUser.SetWindowText(GetLangString(lang::kUserNameLoginDialog));
    m_stcPassword.SetWindowText(GetLangString(lang::kPasswordLoginDialog));
    m_stcConfirm.SetWindowText(GetLangString(lang::kConfirmPasswordRegistrationDialog));
    m_stcLanguage.SetWindowText(GetLangString(lang::kLanguage));
    SetButtonTexts(16);
    SetWindowText(GetLangString(lang::kRegisterUser));
    m_stcTitle.SetWindowText(GetLangString(lang::kRegisterUser));
}

void CDlgRegist::OnOK() {
    CString name, password, confirmation;
    m_edtUser.GetWindowText(name);
    m_edtPassword.GetWindowText(password);
    m_edtConfirm.GetWindowText(confirmation);
    // Adding a user or changing a password leaves the logged-in session's user alone.
    if (m_nMode == 0) theApp.m_strCurUser = name;

    // The result is 0 when the entries are accepted, otherwise the id of the text that explains
    // the refusal. The lookup is passed in as a function, so the check itself needs no database
    // access.
    const int refusal =
        vistrel::dialogs::RegistrationRefusal(m_nMode, name.str(), password.str(), confirmation.str(),
                                              [](const std::wstring& n) { return UserExists(CString(n)); });
    if (refusal != 0) {
        CDlgLoginError error(this);
        error.SetMessage(GetLangString(refusal));
        error.DoModal();
        return;
    }

    // An empty text would be stored as the plain form of the empty password.
    const CString hashed = HashClientPassword(password);
    if (hashed.IsEmpty()) {
        ShowMessageBox(GetLangString(lang::kOperationFailed), nullptr, 0);
        return;
    }
    int userId = -1;
    if (m_nMode == 2) {
        // One row, found by its exact name: a user whose name differs only in case keeps
        // its password.
        userId = FindUserId(name);
        // The user may have been removed while the dialog was open. No row is written in that
        // case.
        if (userId == -1) {
            CString text = GetLangString(lang::kUserSNoLonger);
            // Replace is used instead of Format, so a percent sign in the name or elsewhere in the
            // translated text stays plain text.
            text.Replace(L"%s", name);
            ShowMessageBox(text, nullptr, 0);
            return;
        }
        // The row is addressed by UserID, not by name, so exactly the user found above gets the
        // new hash.
        if (!ExecuteSql(L"UPDATE [UserMng] SET UserPsw = ? WHERE UserID = ?", {hashed, userId}))
            return;  // the error was shown; the dialog stays open
    } else {
        // ExecuteInsert gives the new row's UserID, which becomes m_nUserID, or -1 on failure.
        userId = int(ExecuteInsert(L"INSERT INTO [UserMng] (UserName, UserPsw) VALUES (?, ?)",
                                   {name, hashed}));
        if (userId == -1) return;  // the error was shown; nothing was stored, the dialog stays open
    }
    // Set only after the write has succeeded, so a caller that sees IDOK can rely on them. The
    // language index is -1 when the list is empty; RunStartupSignIn then keeps its own.
    m_strUser = name;
    m_nLanguageSel = m_cmbLanguage.GetCurSel();
    m_nUserID = userId;
    EndDialog(IDOK);
}

void CDlgRegist::OnPaint() { PaintDialogSkin(this, m_bmpBack); }

void CDlgRegist::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    SetDialogShape(this);
}

void CDlgRegist::OnLButtonDown(UINT nFlags, CPoint point) {
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    CDialog::OnLButtonDown(nFlags, point);
}
