// Plain account dialogs that start-up, the tool bar's unlock and the exit prompt use
// until the skinned login and registration dialogs are installed in ClientDialogs():
// same control ids, same results, no skin.
#include "fallback_dialogs.h"

#include <vector>

#include "client_db.h"
#include "password_hash.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"
#include "xml_doc.h"

namespace {

// The static labels use the ids 1026, 1027, 1031 and 1032, written as plain numbers in Run and
// Label; both places must keep the same ones.
enum { kUserCombo = 1023, kPassword = 1024, kUserEdit = 1028, kConfirm = 1030, kLanguage = 1033 };

// An in-memory dialog template with a few controls.
class TemplateBuilder {
public:
    // Writes the header in the order Windows reads it: the DLGTEMPLATE, menu, class, title, and
    // then the point size and face name, which must follow because DS_SETFONT is set. Nothing may
    // be put between these parts.
    TemplateBuilder(const wchar_t* title, short cx, short cy) {
        Align(4);
        DLGTEMPLATE t = {};
        t.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.cx = cx;
        t.cy = cy;
        Put(&t, sizeof t);
        Word(0);  // menu
        Word(0);  // class
        String(title);
        Word(8);
        String(L"MS Shell Dlg");
    }
    void Control(const wchar_t* cls, const wchar_t* text, WORD id, DWORD style, short x, short y, short cx, short cy) {
        // Windows expects each item on a 4-byte boundary, and the strings before it can end on any
        // even offset.
        Align(4);
        DLGITEMTEMPLATE it = {};
        it.style = style | WS_CHILD | WS_VISIBLE;
        it.x = x;
        it.y = y;
        it.cx = cx;
        it.cy = cy;
        it.id = id;
        Put(&it, sizeof it);
        String(cls);
        String(text);
        // Zero bytes of creation data; the word is part of the item even when there is none.
        Word(0);
        // The control count sits in the header at the start of the buffer. The address is taken
        // afresh each time, because the inserts above may have moved the buffer.
        ++reinterpret_cast<DLGTEMPLATE*>(data_.data())->cdit;
    }
    // Points into data_, so it holds only until the next Control call and while the builder lives.
    LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(data_.data()); }

private:
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        data_.insert(data_.end(), b, b + n);
    }
    void Word(WORD w) { Put(&w, sizeof w); }
    void String(const wchar_t* s) { Put(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
    void Align(size_t a) {
        while (data_.size() % a) data_.push_back(0);
    }
    std::vector<BYTE> data_;
};

// Fills the combo from the settings document, using the language count and then one name for each
// index. A document that does not load or has no count leaves the list empty; a missing name ends
// the filling and keeps the names before it.
void FillLanguages(CComboBox& combo) {
    XmlDoc doc;
    if (!LoadXmlDocument(theApp.m_strSettingsPath.str(), doc)) return;
    std::wstring count;
    if (!doc.Attribute(L"Language", L"count", &count)) return;
    const int n = _wtoi(count.c_str());
    for (int i = 0; i < n; ++i) {
        std::wstring name;
        if (!doc.Attribute(L"language", L"name", &name, i)) return;
        // InsertString puts the name at exactly this position without sorting, so the combo index
        // equals the language index. OnInitDialog selects by that number and OnOK returns it.
        combo.InsertString(i, name.c_str());
    }
}

// Two names have files called differently; any other name is the file name itself, so "French"
// gives "French.xml".
CString LanguageFileOf(const CString& name) {
    if (name == L"Simplified") return L"Chinese Simplified.xml";
    if (name == L"Traditional") return L"Chinese Traditional.xml";
    return name + L".xml";
}

// One class for both dialogs: m_bRegist chooses the controls and the work of OnOK. For a login,
// m_nMode indexes the three titles in Label, so it must be 0, 1 or 2, and only mode 0 lets the
// user pick an account. m_strUser and m_nLanguageSel are filled when OnOK succeeds.
class CAccountDlg : public CDialog {
public:
    CAccountDlg(bool regist, int mode) : m_bRegist(regist), m_nMode(mode) {}
    CString m_strUser;
    int m_nLanguageSel = -1;

    // Builds the template with blank texts, which Label fills in once the window exists.
    // InitModalIndirect keeps only the pointer, so the builder has to stay alive until DoModal
    // returns.
    INT_PTR Run() {
        TemplateBuilder t(L"", 200, 110);
        t.Control(L"STATIC", L"", 1026, 0, 10, 12, 60, 10);
        if (m_bRegist) t.Control(L"EDIT", L"", kUserEdit, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 75, 10, 115, 13);
        else t.Control(L"COMBOBOX", L"", kUserCombo, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 75, 10, 115, 90);
        t.Control(L"STATIC", L"", 1027, 0, 10, 30, 60, 10);
        t.Control(L"EDIT", L"", kPassword, WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 75, 28, 115, 13);
        if (m_bRegist) {
            t.Control(L"STATIC", L"", 1031, 0, 10, 48, 60, 10);
            t.Control(L"EDIT", L"", kConfirm, WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 75, 46, 115, 13);
        }
        t.Control(L"STATIC", L"", 1032, 0, 10, 66, 60, 10);
        // The height of a drop-down combo box includes its opened list, hence 80 here against 13
        // for an edit field.
        t.Control(L"COMBOBOX", L"", kLanguage, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 75, 64, 115, 80);
        t.Control(L"BUTTON", L"", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 88, 50, 15);
        t.Control(L"BUTTON", L"", IDCANCEL, WS_TABSTOP, 110, 88, 50, 15);
        InitModalIndirect(t.Get());
        return DoModal();
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_language.SubclassDlgItem(kLanguage, this);
        FillLanguages(m_language);
        // Selected before ReloadLanguage runs below, since that takes the language file from the
        // current selection.
        m_language.SetCurSel(theApp.m_nLanguage);
        if (m_bRegist) {
            static_cast<CEdit*>(GetDlgItem(kUserEdit))->SetLimitText(31);
            static_cast<CEdit*>(GetDlgItem(kPassword))->SetLimitText(15);
            static_cast<CEdit*>(GetDlgItem(kConfirm))->SetLimitText(15);
        } else {
            m_users.SubclassDlgItem(kUserCombo, this);
            // Stays at the first entry when the logged-in user is not in the table.
            int current = 0;
            auto rs = OpenRecordset(L"SELECT UserName FROM [UserMng] ORDER BY UserID");
            for (; rs && !rs->IsEOF(); rs->MoveNext()) {
                CString name = GetFieldText(GetField(*rs, L"UserName"));
                int at = m_users.AddString(name);
                if (name == theApp.m_strLoginUser) current = at;
            }
            // Mode 0 starts on the first account by UserID; the other modes start on the logged-in
            // user, whom the disabled combo below then fixes.
            m_users.SetCurSel(m_nMode == 0 ? 0 : current);
            if (m_nMode != 0) {
                m_users.EnableWindow(FALSE);
                m_language.ShowWindow(SW_HIDE);
                GetDlgItem(1032)->ShowWindow(SW_HIDE);
            }
        }
        // A login loads the file of the selected language before Label reads its strings;
        // registration keeps the strings already loaded.
        if (!m_bRegist) ReloadLanguage();
        Label();
        GetDlgItem(m_bRegist ? kUserEdit : kPassword)->SetFocus();
        // FALSE tells Windows that the focus was set here; TRUE would move it to the first control
        // with a tab stop.
        return FALSE;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The strings must be loaded again before Label, which takes its texts from the loaded
        // language.
        if (LOWORD(wParam) == kLanguage && HIWORD(wParam) == CBN_SELCHANGE) {
            ReloadLanguage();
            Label();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    // The dialog closes only through CDialog::OnOK at the end. Each earlier return leaves it open
    // with the input in place.
    void OnOK() override {
        CString user, password;
        GetDlgItemText(m_bRegist ? kUserEdit : kUserCombo, user);
        GetDlgItemText(kPassword, password);
        if (m_bRegist) {
            CString confirm;
            GetDlgItemText(kConfirm, confirm);
            if (user.IsEmpty() || password.IsEmpty() || password != confirm) {
                // One message at a time, in this order: 333 for an empty user name, 335 for an
                // empty password, 336 when the two passwords differ.
                ClientDialogs().showLoginError(GetLangString(user.IsEmpty() ? 333 : password.IsEmpty() ? 335 : 336));
                return;
            }
            // The table receives the result of HashPassword, not the typed text. The password goes
            // through UTF-8 here and in the login check; both sides must convert alike or the
            // comparison fails.
            CString hashed(vistrel::Utf8ToWide(vistrel::db::HashPassword(vistrel::WideToUtf8(password.str()))));
            if (!ExecuteSql(L"INSERT INTO [UserMng] (UserName, UserPsw) VALUES (?, ?)", {user, hashed})) return;
            if (m_nMode == 0) theApp.m_strCurUser = user;
        } else {
            theApp.m_strCurUser = user;
            bool match = false;
            auto rs = OpenRecordset(L"SELECT UserName, UserPsw FROM [UserMng] ORDER BY UserID");
            for (; rs && !rs->IsEOF(); rs->MoveNext()) {
                // The names are compared here, not in the query, and the first row that matches
                // decides, whatever its password check gives.
                if (GetFieldText(GetField(*rs, L"UserName")) != user) continue;
                CString stored = GetFieldText(GetField(*rs, L"UserPsw"));
                match = vistrel::db::VerifyPassword(vistrel::WideToUtf8(password.str()),
                                                    vistrel::WideToUtf8(stored.str()));
                break;
            }
            // An unknown name, a query that gave no rows and a wrong password all end in the same
            // message.
            if (!match) {
                ClientDialogs().showLoginError(GetLangString(340));
                return;
            }
        }
        // Copied while the controls still exist; after DoModal the window is gone and Run can read
        // only these members.
        m_strUser = user;
        m_nLanguageSel = m_language.GetCurSel();
        CDialog::OnOK();
    }

private:
    void ReloadLanguage() {
        CString shown;
        // GetCurSel is negative without a selection, and GetLBText must not be called then.
        if (m_language.GetCurSel() >= 0) m_language.GetLBText(m_language.GetCurSel(), shown);
        theApp.m_strLangFile = theApp.GetLanguageFilePath(LanguageFileOf(shown));
        theApp.LoadLanguageFile(theApp.m_strLangFile);
    }
    void Label() {
        // Indexed by mode: 0 shows string 97, 1 shows 99 and 2 shows 98.
        static const int kTitles[] = {97, 99, 98};
        SetWindowText(GetLangString(m_bRegist ? 105 : kTitles[m_nMode]));
        SetDlgItemText(1026, GetLangString(m_bRegist ? 107 : 100));
        SetDlgItemText(1027, GetLangString(m_bRegist ? 108 : 101));
        if (m_bRegist) SetDlgItemText(1031, GetLangString(109));
        SetDlgItemText(1032, GetLangString(104));
        SetDlgItemText(IDOK, GetLangString(102));
        SetDlgItemText(IDCANCEL, GetLangString(103));
    }

    bool m_bRegist;
    int m_nMode;
    CComboBox m_users, m_language;
};

// Writes the two results only after IDOK, so a cancelled dialog leaves the caller's values alone.
INT_PTR Run(bool regist, int mode, CString* user, int* languageSel) {
    CAccountDlg dlg(regist, mode);
    INT_PTR r = dlg.Run();
    if (r == IDOK) {
        *user = dlg.m_strUser;
        *languageSel = dlg.m_nLanguageSel;
    }
    // A dialog that could not be created returns neither button, and counts as cancelled.
    return r == IDOK ? IDOK : IDCANCEL;
}

}  // namespace

INT_PTR RunFallbackLogin(int mode, CString* user, int* languageSel) { return Run(false, mode, user, languageSel); }

INT_PTR RunFallbackRegist(int mode, CString* user, int* languageSel) { return Run(true, mode, user, languageSel); }
