/*
 * Loads the language file for a number and puts its texts into dialogs. CStdioFileEx reads the
 * whole file on Open and hands out lines, CIniFile collects them into a lookup table, and
 * CMutiLanguage uses that table for dialogs, their child controls and single strings. LoadLanguage
 * comes first; until then, or after a failed load, lookups find nothing and built-in texts stay.
 */
#include "muti_language.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

std::wstring FromAnsi(std::string_view s) {
    if (s.empty()) return std::wstring();
    // The first call only measures. With an explicit length no terminator is counted or written,
    // so the string has exactly n characters; a failed conversion gives an empty one.
    int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, s.data(), int(s.size()), &w[0], n);
    return w;
}

std::wstring FromGbk(const char* s) {
    int n = MultiByteToWideChar(936, 0, s, -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(936, 0, s, -1, &w[0], n);
    // The length -1 makes the count include the terminator, which is cut here. On failure the
    // string was given one character, so this leaves it empty.
    w.resize(w.size() - 1);
    return w;
}

CString Decimal(int value) {
    CString s;
    s.Format(L"%d", value);
    return s;
}

}  // namespace

bool CStdioFileEx::IsUnicodeTextFile(LPCTSTR path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that can't be opened counts as not Unicode; the Open that follows reports the error.
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char b[2] = {};
    DWORD got = 0;
    bool unicode = ReadFile(h, b, 2, &got, nullptr) && got == 2 && b[0] == 0xFF && b[1] == 0xFE;
    CloseHandle(h);
    return unicode;
}

BOOL CStdioFileEx::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    openFlags = nOpenFlags;
    m_lines.clear();
    m_next = 0;
    // modeRead is zero and can't be tested as a bit, so reading is recognised by the absence of
    // the create and write flags.
    const bool readText = !(nOpenFlags & (CFile::modeCreate | CFile::modeWrite | CFile::modeReadWrite)) &&
                          !(nOpenFlags & CFile::typeBinary);
    // On this path m_lines stays empty, so ReadString returns FALSE at once.
    if (!readText) return CStdioFile::Open(lpszFileName, nOpenFlags, pError);
    isUnicode = IsUnicodeTextFile(lpszFileName) ? 1 : 0;
    // The whole file is read in binary; the lines are cut as the text reader would.
    UINT flags = (nOpenFlags & ~CFile::typeText) | CFile::typeBinary;
    if (!CStdioFile::Open(lpszFileName, flags, pError)) return FALSE;
    std::string bytes;
    char buf[8192];
    for (;;) {
        UINT n = CFile::Read(buf, sizeof buf);
        if (n == 0) break;
        bytes.append(buf, n);
    }
    m_lines = orxlang::ReadTextLines(bytes, FromAnsi);
    return TRUE;
}

BOOL CStdioFileEx::ReadString(CString& rString) {
    if (m_next >= m_lines.size()) return FALSE;
    rString = m_lines[m_next++].c_str();
    return TRUE;
}

bool CIniFile::Load(LPCTSTR file) {
    // Cleared before opening, so a failed load leaves an unloaded table rather than the previous
    // file's texts.
    m_lines.Clear();
    path = file;
    if (!m_file.Open(file, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) return false;
    std::vector<std::wstring> lines;
    CString line;
    while (m_file.ReadString(line)) lines.emplace_back(line.GetString());
    m_file.Close();
    m_lines.Load(std::move(lines));
    return true;
}

int CIniFile::FindKey(const CString& section, const CString& key) const {
    return m_lines.FindKey(section.GetString(), key.GetString());
}

bool CIniFile::GetValue(const CString& section, const CString& key, CString& value) const {
    // The caller's value is assigned only after a successful lookup and is otherwise untouched.
    std::wstring v;
    if (!m_lines.GetValue(section.GetString(), key.GetString(), v)) return false;
    value = v.c_str();
    return true;
}

CMutiLanguage::CMutiLanguage() : m_ini(std::make_unique<CIniFile>()) {}

int CMutiLanguage::LoadLanguage(int number) {
    // A new table drops the previous language, whatever the outcome below.
    m_ini = std::make_unique<CIniFile>();
    languageNumber = number;
    // Number 0 needs no file: the empty table makes each lookup fail, which keeps the built-in
    // texts, and this counts as success.
    if (number == 0) return 1;
    wchar_t module[MAX_PATH] = {};
    // A null module means the running program, so the language files are looked for beside its
    // executable, not beside the plug-in.
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    folder = module;
    int slash = folder.ReverseFind(L'\\');
    if (slash >= 0) folder = folder.Left(slash);
    if (number < 0 || number > kLanguageCount) return 0;
    filePath.Format(L"%s\\DvrConfig%d.txt", folder.GetString(), number);
    return m_ini->Load(filePath) ? 1 : 0;
}

void CMutiLanguage::TranslateDialog(CWnd* dialog, const char* className) {
    if (!dialog || !dialog->GetSafeHwnd()) return;
    CSingleLock lock(&m_lock, TRUE);
    m_dialog = dialog;
    CString section = FromGbk(className ? className : "").c_str();
    CString value;
    // The dialog's own control id is the key of its caption; a missing or empty entry keeps the
    // present one.
    if (m_ini->GetValue(section, Decimal(dialog->GetDlgCtrlID()), value) && !value.IsEmpty())
        dialog->SetWindowText(value);
    // Walks the direct children only; controls nested inside a child are not visited.
    for (HWND h = ::GetWindow(dialog->GetSafeHwnd(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        m_child = CWnd::FromHandle(h);
        TranslateControl(section, m_child);
    }
    m_child = nullptr;
    m_dialog = nullptr;
}

void CMutiLanguage::TranslateControl(const CString& section, CWnd* child) {
    HWND h = child->GetSafeHwnd();
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    CString name = cls;
    name.TrimRight();
    const int id = ::GetDlgCtrlID(h);
    CString value;
    if (!m_ini->GetValue(section, Decimal(id), value)) return;
    if (name.CompareNoCase(L"ComboBox") == 0) {
        std::vector<std::wstring> items = orxlang::ComboItems(value.GetString());
        int count = int(::SendMessageW(h, CB_GETCOUNT, 0, 0));
        // Stops at the shorter of the two lists, so extra translations add no items and extra
        // items keep their text. Deleting an item also discards its item data and, if it was
        // selected, the selection; set both after translating.
        for (int i = 0; i < count && size_t(i) < items.size(); ++i) {
            if (items[size_t(i)].empty()) continue;
            ::SendMessageW(h, CB_DELETESTRING, WPARAM(i), 0);
            ::SendMessageW(h, CB_INSERTSTRING, WPARAM(i), LPARAM(items[size_t(i)].c_str()));
        }
        return;
    }
    std::vector<std::wstring> parts = orxlang::TitleParts(value.GetString());
    if (name.CompareNoCase(WC_LISTVIEWW) == 0) {
        HWND header = reinterpret_cast<HWND>(::SendMessageW(h, LVM_GETHEADER, 0, 0));
        int count = header ? int(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        // Parts match columns by position, and an empty part leaves its title alone:
        // "\nName\n\nSize" renames columns 0 and 2.
        for (int i = 0; i < count && size_t(i) < parts.size(); ++i) {
            if (parts[size_t(i)].empty()) continue;
            LVCOLUMNW col{};
            // With only the text flag set, width, alignment and order of the column stay as they
            // are.
            col.mask = LVCF_TEXT;
            col.pszText = const_cast<LPWSTR>(parts[size_t(i)].c_str());
            ::SendMessageW(h, LVM_SETCOLUMNW, WPARAM(i), LPARAM(&col));
        }
        return;
    }
    if (name.CompareNoCase(WC_TABCONTROLW) == 0) {
        int count = int(::SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count && size_t(i) < parts.size(); ++i) {
            if (parts[size_t(i)].empty()) continue;
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(parts[size_t(i)].c_str());
            ::SendMessageW(h, TCM_SETITEMW, WPARAM(i), LPARAM(&item));
        }
        return;
    }
    // Ids 0, -1 and 65535 (-1 in 16 bits) are left out, as labels commonly share the id -1. An
    // empty value does not blank the control.
    if (id >= 1 && id <= 65534 && !value.IsEmpty()) ::SetWindowTextW(h, value);
}

CString CMutiLanguage::TranslateText(LPCWSTR text) const {
    // A null text is looked up as an empty string.
    return orxlang::TranslateText(m_ini->lines(), text ? text : L"").c_str();
}
