// What start-up reads from the settings file "Vistrel.xml", apart from the XML parser: the
// settings with their kept values, the order and limits of the read, and the check of a
// language file name taken from the file. The program reads through an MSXML document; the
// read itself sees only element texts and attributes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The first language of the shipped list, in the language folder.
constexpr wchar_t kFirstLanguageFile[] = L"English.xml";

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

// The parsed settings document: the first element of a name anywhere in the tree, and an
// attribute of element number index of a name; false when either is missing.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual bool Text(const std::wstring& name, std::wstring* text) const = 0;
    virtual bool Attribute(const std::wstring& name, const std::wstring& attr, std::wstring* value,
                           int index) const = 0;
};

// Reads the document into s (appDir ends with a backslash). Reading stops at the first
// missing element or attribute; what was read before stays. An empty save folder becomes
// appDir "VSL Files", and an empty language file the first shipped one when reading stops
// before the language choice (a cut file, or none). A value longer than its member
// holds (63 bytes for the P2P server texts, 259 characters otherwise) is refused: the member
// keeps its value and reading goes on. So is a language file name that is not a plain name.
void ReadSettings(const SettingsSource& doc, const std::wstring& appDir, AppSettings* s);

// The decimal number a settings text begins with (blanks and one sign allowed), 0 when none.
int SettingsInt(const std::wstring& text);

// A name of a file inside the language folder: not empty, no path separator, no drive or
// stream colon and no "..".
bool IsPlainFileName(std::wstring_view name);

// The entry of the document's language list that names the language file fileName (a plain
// name, compared without case), -1 when none does.
int ListedLanguage(const SettingsSource& doc, const std::wstring& fileName);

// The language files start-up tries, in order, until one reads: the chosen one, the first
// shipped one, then the other language files found in the language folder (languageDir ends
// with a backslash; inFolder holds their names) in name order; each once.
std::vector<std::wstring> LanguageFilesToTry(const std::wstring& chosen, const std::wstring& languageDir,
                                             std::vector<std::wstring> inFolder);
