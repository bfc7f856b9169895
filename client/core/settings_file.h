// The settings file "Vistrel.xml": read once at start-up into the application's
// settings, and written back element by element (never created or extended).
#pragma once
#include <string>
#include <vector>

// The settings as start-up reads them, with the values they keep when the file is
// missing or reading stops early.
struct AppSettings {
    int m_bEnableTutk = 0;
    char m_szTutkServer[5][64] = {};  // entries 1 to 4, code page 936
    int m_bPersia = 0;
    int m_bTestNetSpeed = 0;
    std::wstring m_strVersionInfo;
    std::wstring m_strSavePath, m_strCapturePath, m_strVideoPath;
    int m_nReserveSize = 256;
    int m_nRecFileSize = 30;
    int m_nDefaultCodeStream = 1;
    int m_bDefaultAlarmEnable = 0;
    int m_nLanguage = 0;
    std::wstring m_strLangFile;
};

// Reads the file at path into s (appDir ends with a backslash). Reading stops at the
// first missing element or attribute; what was read before stays. A value longer than
// its member holds (63 bytes for the P2P server texts, 259 characters otherwise) is
// refused: the member keeps its value and reading goes on.
void LoadSettings(const std::wstring& path, const std::wstring& appDir, AppSettings* s);

// The decimal number a settings text begins with (blanks and one sign allowed), 0 when none.
int SettingsInt(const std::wstring& text);

// One value a writer owns: an element's text, or (attr non-empty) an attribute of the
// first element of that name.
struct SettingsWrite {
    std::wstring element, attr, value;
};
// Loads the whole file afresh, replaces each owned value in order and saves it: the
// document goes to path + ".new", which then replaces the file. Any failure (a
// missing element or attribute, a write that fails) saves nothing and leaves the
// file as it was.
bool WriteSettings(const std::wstring& path, const std::vector<SettingsWrite>& values);

// Test seam: called before each step of saving (create, write, flush, replace) with
// its number from 1; a false return fails that step. Null: every step runs.
using SettingsWriteStepHook = bool (*)(int step);
void SetSettingsWriteStepHook(SettingsWriteStepHook hook);
