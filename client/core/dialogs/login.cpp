/*
 * Gives the dialogs their shared look (icon, stretched background, rounded top), fills the
 * language list and wraps password hashing and checking for wide strings. The login dialog builds
 * on these: opening it loads the chosen language and lists the users, and OnOK compares the typed
 * password with the stored one. A password that verifies in an older form is written back as a new
 * hash before the dialog closes. The caller sets m_nMode before DoModal and reads the user and
 * language from members afterwards. A refused login shows the notice dialog and leaves the login
 * open.
 */
#include "dialogs.h"

#include "client_db.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "password_hash.h"
#include "settings_file.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"
#include "xml_doc.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// Sets the caption only. The picture comes from a separate SetPngImage call, so a language change
// can redo the text without loading the picture again.
void SkinButton(DlgPngButton& button, int textId, int fontHeight) {
    button.SetButtonText(0, 2, GetLangString(textId), kWhite, fontHeight, FALSE);
}

}  // namespace

// ---- the shared look ----

HICON LoadAppIcon(int size) {
    // LR_SHARED leaves the handle with the system, which hands out the same one for repeated
    // loads. Callers must not destroy it.
    return HICON(
        ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_VISTREL), IMAGE_ICON, size, size, LR_SHARED));
}

// Call this from a WM_PAINT handler only: CPaintDC begins and ends the paint cycle, which also
// marks the window as painted.
void PaintDialogSkin(CWnd* dialog, CBitmap& background) {
    CPaintDC dc(dialog);
    CRect rc;
    dialog->GetClientRect(&rc);
    const int W = rc.Width(), H = rc.Height();
    BITMAP bm{};
    // The pieces below sample column 20, so the picture must be at least 21 wide. They set aside
    // 40 rows at the top and 10 at the bottom, so a height under 50 would give a negative source
    // height.
    if (!background.GetSafeHandle() || !background.GetBitmap(&bm) || bm.bmWidth < 21 || bm.bmHeight < 50) {
        // No picture: a plain ground with a title band, never an empty window.
        dc.FillSolidRect(0, 0, W, H, RGB(44, 48, 56));
        dc.FillSolidRect(0, 0, W, 40, RGB(32, 50, 84));
        return;
    }
    const int bmH = bm.bmHeight;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&background);
    struct Piece {
        int dx, dy, dw, dh, sx, sy, sw, sh;
    };
    // Destination rectangle first, then source. For a 300 by 200 window and a picture 100 high,
    // the body is 296 by 150 at (2, 40), stretched from one column of 50 rows, and the bottom band
    // starts at row 190 from picture row 90. The right-hand pieces reuse the picture's left
    // columns.
    const Piece pieces[] = {
        {0, 0, W, 40, 20, 0, 1, 30},                  // title band
        {0, 40, 2, H - 50, 0, 40, 2, bmH - 50},       // left border
        {2, 40, W - 4, H - 50, 20, 40, 1, bmH - 50},  // body
        {W - 2, 40, 2, H - 50, 0, 40, 2, bmH - 50},   // right border
        {0, H - 10, 2, 10, 0, bmH - 10, 2, 10},       // bottom left
        {2, H - 10, W - 4, 10, 20, bmH - 10, 1, 10},  // bottom band
        {W - 2, H - 10, 2, 10, 0, bmH - 10, 2, 10},   // bottom right
    };
    for (const auto& p : pieces) dc.StretchBlt(p.dx, p.dy, p.dw, p.dh, &mem, p.sx, p.sy, p.sw, p.sh, SRCCOPY);
    // The picture has to leave the memory DC before that DC goes away, because a bitmap can be
    // selected into only one DC at a time and must be free for the next paint.
    mem.SelectObject(old);
}

// Joins a plain rectangle from row 20 down with a rounded rectangle over the whole height. The top
// corners are therefore round, while the plain part fills in the bottom ones. The region has a
// fixed size and must be built again whenever the window's size changes.
void SetDialogShape(CWnd* dialog) {
    CRect rc;
    dialog->GetWindowRect(&rc);
    const int W = rc.Width(), H = rc.Height();
    CRgn square, round, shape;
    square.CreateRectRgn(0, 20, W, H);
    round.CreateRoundRectRgn(0, 0, W + 1, H, 20, 20);
    // CombineRgn needs a destination region that already exists, so an empty one is made first.
    shape.CreateRectRgn(0, 0, 0, 0);
    shape.CombineRgn(&square, &round, RGN_OR);
    dialog->SetWindowRgn(HRGN(shape.Detach()), TRUE);  // the window owns it now
}

namespace {

// Tells the system that the press landed on a title bar, so that its own move loop drags the
// window. The message is posted, so it is handled after the current click handler has returned.
void DragByCaption(CWnd* dialog, CPoint point) {
    dialog->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

}  // namespace

// ---- language list ----

void FillLanguageCombo(CComboBox& combo) {
    // Entries go in at their position in the settings file, so a combo index can serve directly as
    // theApp.m_nLanguage. Settings that do not load, or that have no count, leave the list as it
    // was.
    XmlDoc doc;
    if (!LoadXmlDocument(theApp.m_strSettingsPath.str(), doc)) return;
    std::wstring countText;
    if (!doc.Attribute(L"Language", L"count", &countText)) return;
    const int count = SettingsInt(countText);
    for (int i = 0; i < count; ++i) {
        std::wstring name;
        // A missing name ends the list early, and the entries already inserted stay.
        if (!doc.Attribute(L"language", L"name", &name, i)) return;
        combo.InsertString(i, CString(vistrel::dialogs::LanguageShownName(name)));
    }
}

CString GetLanguageFileName(CString shown) { return CString(vistrel::dialogs::LanguageFileName(shown.str())); }

// The file holds the choice counted from one: index 0 is written as "1". A selection of -1 would
// become "0", which RunStartupSignIn avoids by taking over only indexes from 0 up.
bool WriteLanguageChoice(const CString& settingsPath, int languageIndex) {
    return WriteSettings(settingsPath.str(), {{L"Language", L"cursel", std::to_wstring(languageIndex + 1)}});
}

// ---- client passwords ----

CString HashClientPassword(CString password) {
    // The hash is taken over the UTF-8 bytes of the password. Callers treat an empty result as a
    // failure and do not store it.
    return CString(vistrel::Utf8ToWide(vistrel::db::HashPassword(vistrel::WideToUtf8(password.str()))));
}

// Uses the same UTF-8 conversion as HashClientPassword. If the two differed, passwords with
// characters outside ASCII would no longer match their hashes.
bool VerifyClientPassword(CString typed, CString stored) {
    return vistrel::db::VerifyPassword(vistrel::WideToUtf8(typed.str()), vistrel::WideToUtf8(stored.str()));
}

namespace {

// Zero stands for the normal limit, kPasswordIterations.
unsigned g_rehashBelow = 0;

// Whether a stored password that verified is kept in an older form: plain, or hashed with
// fewer iterations than a new hash gets.
bool NeedsRehash(const CString& stored) {
    const std::string text = vistrel::WideToUtf8(stored.str());
    if (vistrel::db::IsPlainPasswordForm(text)) return true;
    vistrel::db::PasswordHashParts parts;
    const unsigned below = g_rehashBelow ? g_rehashBelow : vistrel::db::kPasswordIterations;
    // Text that does not parse as a hash gives false and is left alone. The comparison is strict:
    // with a limit of 1000, a hash of 1000 iterations is kept and one of 999 is replaced.
    return vistrel::db::ParsePasswordHash(text, &parts) && parts.iterations < below;
}

}  // namespace

// The setting holds for the whole process until it is set back to 0, as DialogTest::TearDown does.
void SetClientPasswordRehashBelow(unsigned iterations) { g_rehashBelow = iterations; }

// ---- notice dialog ----

BEGIN_MESSAGE_MAP(CDlgLoginError, CDialog)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CDlgLoginError::CDlgLoginError(CWnd* pParent) : CDialog(IDD_DLG_LOGIN_ERROR, pParent) {}

BOOL CDlgLoginError::OnInitDialog() {
    CDialog::OnInitDialog();
    m_stcMessage.SubclassDlgItem(IDC_LOGIN_ERROR_TEXT, this);
    m_stcTitle.SubclassDlgItem(IDC_LOGIN_ERROR_TITLE, this);
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_stcMessage.m_crTextColor = kWhite;
    m_stcTitle.m_crTextColor = kWhite;
    // The text is read here once, so SetMessage has to be called before DoModal.
    m_stcMessage.SetWindowText(m_strMessage);
    m_stcTitle.SetWindowText(GetLangString(lang::kNote));
    SetWindowText(GetLangString(lang::kNote));
    SkinButton(m_btnOK, lang::kOKButtonDialogs102, 16);
    m_btnOK.SetPngImage(theApp.m_strSkinDir + L"btn_normal.png");
    m_bmpBack.LoadBitmap(IDB_DIALOG_BG);
    SetDialogShape(this);
    return FALSE;
}

void CDlgLoginError::OnPaint() { PaintDialogSkin(this, m_bmpBack); }

void CDlgLoginError::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    SetDialogShape(this);
}

void CDlgLoginError::OnLButtonDown(UINT nFlags, CPoint point) {
    DragByCaption(this, point);
    CDialog::OnLButtonDown(nFlags, point);
}

// ---- login dialog ----

BEGIN_MESSAGE_MAP(CDlgLogin, CDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_SIZE()
    ON_CBN_SELCHANGE(IDC_LANGUAGE_COMBO, &CDlgLogin::OnSelchangeLanguage)
END_MESSAGE_MAP()

CDlgLogin::CDlgLogin(CWnd* pParent) : CDialog(IDD_DLG_LOGIN, pParent) {}

// Runs from CDialog::OnInitDialog, so the control members can be used only after that base call.
void CDlgLogin::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_USER_LABEL, m_stcUser);
    DDX_Control(pDX, IDC_PASSWORD_LABEL, m_stcPassword);
    DDX_Control(pDX, IDC_LANGUAGE_LABEL, m_stcLanguage);
    DDX_Control(pDX, IDC_LOGIN_TITLE, m_stcTitle);
    DDX_Control(pDX, IDC_LOGIN_USER_COMBO, m_cmbUser);
    DDX_Control(pDX, IDC_PASSWORD_EDIT, m_edtPassword);
    DDX_Control(pDX, IDC_LANGUAGE_COMBO, m_cmbLanguage);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnExit);
}

void CDlgLogin::SetButtonTexts() {
    SkinButton(m_btnOK, lang::kOKButtonDialogs102, 16);
    SkinButton(m_btnExit, lang::kCancelExitButtonDialogs, 16);
}

BOOL CDlgLogin::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = LoadAppIcon(32);
    SetIcon(m_hIcon, TRUE);
    SetIcon(LoadAppIcon(16), FALSE);
    m_bmpBack.LoadBitmap(IDB_DIALOG_BG);

    for (DlgColorStatic* s : {&m_stcUser, &m_stcPassword, &m_stcLanguage, &m_stcTitle}) s->m_crTextColor = kWhite;
    m_stcUser.SetWindowText(GetLangString(lang::kUserNameLoginDialog));
    m_stcPassword.SetWindowText(GetLangString(lang::kPasswordLoginDialog));
    m_stcLanguage.SetWindowText(GetLangString(lang::kLanguage));

    SetButtonTexts();
    m_btnOK.SetPngImage(theApp.m_strSkinDir + L"btn_normal.png");
    m_btnExit.SetPngImage(theApp.m_strSkinDir + L"btn_normal.png");

    FillLanguageCombo(m_cmbLanguage);
    // An empty list, or an index past its end, leaves nothing selected, and LoadChosenLanguage
    // then returns without a change.
    m_cmbLanguage.SetCurSel(theApp.m_nLanguage);
    // SetCurSel sends no change notification, so the handler is called by hand. It also sets the
    // login title, which the other modes replace further down, so it has to run before them.
    OnSelchangeLanguage();

    int remembered = 0;
    bool loginUserSeen = false;
    {
        auto rs = OpenRecordset(L"SELECT UserName FROM [UserMng] ORDER BY UserID ASC");
        for (int i = 0; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext(), ++i) {
            CString name = GetFieldText(GetField(*rs, L"UserName"));
            m_cmbUser.AddString(name);
            // The row's position is used as the combo index, which is right only while the list
            // keeps insertion order. The first match wins: for rows A, B, B and login user B the
            // result is 1. Without a match it stays 0.
            if (!loginUserSeen && name == theApp.m_strLoginUser) {
                remembered = i;
                loginUserSeen = true;
            }
        }
    }

    // Mode 0 is the login with a free choice of user and language. Mode 1 (unlock) and the other
    // modes (exit confirmation) fix the user to the remembered entry and hide the language row.
    if (m_nMode == 0) {
        SetWindowText(GetLangString(lang::kUserLogin));
        m_stcTitle.SetWindowText(GetLangString(lang::kUserLogin));
        m_cmbUser.SetCurSel(0);
    } else {
        m_stcLanguage.ShowWindow(SW_HIDE);
        m_cmbLanguage.ShowWindow(SW_HIDE);
        m_cmbUser.SetCurSel(remembered);
        m_cmbUser.EnableWindow(FALSE);
        ShiftRowsDown();
        const int title = m_nMode == 1 ? lang::kUnlock : lang::kExitConfirmation;
        SetWindowText(GetLangString(title));
        m_stcTitle.SetWindowText(GetLangString(title));
    }
    m_edtPassword.SetFocus();
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first
    // control.
    return FALSE;
}

// The windows must be children of dialog, because MoveWindow takes parent client coordinates. The
// shift is relative: with dy 15 a control at row 60 goes to 75, and a second call takes it to 90.
void ShiftWindowsDown(CWnd* dialog, std::initializer_list<CWnd*> windows, int dy) {
    for (CWnd* w : windows) {
        CRect rc;
        w->GetWindowRect(&rc);
        dialog->ScreenToClient(&rc);
        rc.OffsetRect(0, dy);
        w->MoveWindow(&rc, TRUE);
    }
}

void LoadChosenLanguage(CComboBox& combo) {
    // Nothing chosen (an empty list): the language in use stays.
    const int sel = combo.GetCurSel();
    if (sel < 0) return;
    CString text;
    combo.GetLBText(sel, text);
    const CString file = GetLanguageFileName(text);
    // A name from the settings file that would leave the language folder: the table stays.
    if (!IsPlainFileName(file.str())) return;
    const CString path = theApp.GetLanguageFilePath(file);
    if (theApp.LoadLanguageFile(path)) {
        // Changed only after a successful load, so the failure path below can still find the entry
        // of the language in use.
        theApp.m_strLangFile = path;
        return;
    }
    // A file that does not read: the language in use stays chosen, and the operator is told.
    for (int i = 0; i < combo.GetCount(); ++i) {
        combo.GetLBText(i, text);
        // Whole paths are compared without regard to case, as Windows file names are.
        if (theApp.GetLanguageFilePath(GetLanguageFileName(text)).CompareNoCase(theApp.m_strLangFile) == 0) {
            // This sends no change notification, so the function is not entered again.
            combo.SetCurSel(i);
            break;
        }
    }
    ShowMessageBox(FillTexts(GetLangString(lang::kLanguageFileUnreadable), {path}), nullptr, 0);
}

void CDlgLogin::ShiftRowsDown() {
    ShiftWindowsDown(this, {&m_stcUser, &m_stcPassword, &m_cmbUser, &m_edtPassword}, 15);
}

void CDlgLogin::OnSelchangeLanguage() {
    // The unlock and exit prompts hide the list: the language in use stays, unread again.
    if (m_nMode == 0) LoadChosenLanguage(m_cmbLanguage);
    m_stcUser.SetWindowText(GetLangString(lang::kUserNameLoginDialog));
    m_stcPassword.SetWindowText(GetLangString(lang::kPasswordLoginDialog));
    m_stcLanguage.SetWindowText(GetLangString(lang::kLanguage));
    SetButtonTexts();
    SetWindowText(GetLangString(lang::kUserLogin));
    m_stcTitle.SetWindowText(GetLangString(lang::kUserLogin));
}

// Does not call CDialog::OnOK, which would close the dialog whatever the result. Only a verified
// password reaches EndDialog.
void CDlgLogin::OnOK() {
    CString name;
    const int sel = m_cmbUser.GetCurSel();
    if (sel >= 0) m_cmbUser.GetLBText(sel, name);
    theApp.m_strCurUser = name;

    bool found = false;
    CString stored;
    int userId = -1;
    {
        auto rs = OpenRecordset(L"SELECT UserID, UserName, UserPsw FROM [UserMng] ORDER BY UserID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            // Names are compared here and not in the query, so two users that differ only in case
            // stay apart. Of equal names the lowest UserID counts.
            if (GetFieldText(GetField(*rs, L"UserName")) == name) {
                stored = GetFieldText(GetField(*rs, L"UserPsw"));
                userId = GetFieldInt(GetField(*rs, L"UserID"));
                found = true;
                break;
            }
        }
    }
    CString typed;
    m_edtPassword.GetWindowText(typed);
    if (found && VerifyClientPassword(typed, stored)) {
        // An older file's plain password, or a hash of fewer iterations than today's, becomes a
        // hash of today's count now. A failed write keeps the stored value (the database layer
        // shows why), the login goes on, and the next one tries again.
        if (NeedsRehash(stored)) {
            const CString hashed = HashClientPassword(typed);
            // An empty hash is not written. The old value in the WHERE clause keeps the update
            // from overwriting a password that was changed after it was read above.
            if (!hashed.IsEmpty())
                ExecuteSql(L"UPDATE [UserMng] SET UserPsw = ? WHERE UserID = ? AND UserPsw = ?",
                           {hashed, userId, stored});
        }
        // The controls are gone once DoModal returns, so the results are copied to members. The
        // index is -1 when the list is empty.
        m_nLanguageSel = m_cmbLanguage.GetCurSel();
        m_strUser = name;
        EndDialog(IDOK);
        return;
    }
    // An unknown name and a wrong password get the same message, so the answer does not tell which
    // of the two was wrong.
    CDlgLoginError error(this);
    error.SetMessage(GetLangString(lang::kWrongUserNamePassword));
    error.DoModal();
}

void CDlgLogin::OnPaint() { PaintDialogSkin(this, m_bmpBack); }

void CDlgLogin::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    SetDialogShape(this);
}

void CDlgLogin::OnLButtonDown(UINT nFlags, CPoint point) {
    DragByCaption(this, point);
    CDialog::OnLButtonDown(nFlags, point);
}
