// The plug-in's language text files on Windows: CStdioFileEx reads a file's
// lines (UTF-16LE with byte-order mark, or the system's ANSI code page),
// CIniFile keeps them for section and key lookups, CMutiLanguage loads
// "DvrConfig<n>.txt" from the host program's folder and translates dialogs
// and built-in texts. The line and lookup rules are in orxconfig/lang_text.h.
//
// One CMutiLanguage lives in the application object; the caller's thread uses
// it (TranslateDialog holds its lock while it walks a dialog).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "afxmt.h"
#include "afxwin.h"
#include "orxconfig/lang_text.h"

class CStdioFileEx : public CStdioFile {
public:
    // Reading as text decides by the first two bytes: FF FE reads UTF-16LE.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    BOOL ReadString(CString& rString) override;
    static bool IsUnicodeTextFile(LPCTSTR path);

    BYTE isUnicode = 0;
    UINT openFlags = 0;
    int codePage = -1;  // the system's ANSI code page

private:
    std::vector<std::wstring> m_lines;
    size_t m_next = 0;
};

class CIniFile {
public:
    // Reads every line of the file; false when it cannot be opened.
    bool Load(LPCTSTR path);
    int FindKey(const CString& section, const CString& key) const;
    bool GetValue(const CString& section, const CString& key, CString& value) const;
    const orxlang::IniLines& lines() const { return m_lines; }

    CString path;

private:
    orxlang::IniLines m_lines;
    CStdioFileEx m_file;
};

class CMutiLanguage {
public:
    CMutiLanguage();
    // 1 for number 0 (built-in texts), the file load's result for 1 to 20, 0 otherwise.
    int LoadLanguage(int number);
    // Translates the dialog's caption and its direct children from section className.
    void TranslateDialog(CWnd* dialog, const char* className);
    CString TranslateText(LPCWSTR text) const;

    int languageNumber = 0;
    CString folder;
    CString filePath;
    static constexpr int kLanguageCount = 20;

private:
    void TranslateControl(const CString& section, CWnd* child);

    std::unique_ptr<CIniFile> m_ini;
    CWnd* m_dialog = nullptr;
    CWnd* m_child = nullptr;
    CCriticalSection m_lock;
};

// The application's language object (orx_app.cpp).
CMutiLanguage& OrxLanguage();
inline CString TranslateText(LPCWSTR text) { return OrxLanguage().TranslateText(text); }
