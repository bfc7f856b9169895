/*
 * Fills AppSettings from a parsed settings document and works out which language files to load.
 * ReadSettings runs ReadLanguage, which first runs ReadUpToLanguage; elements are asked for in a
 * fixed order, and the first missing one ends the whole read through the false results. An empty,
 * overlong or non-numeric text does not end it. ReadSettings sets the folder default before that
 * read and the language default after it, so both hold wherever the read stopped.
 */
#include "settings_core.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>

#include "vistrel/text_convert.h"

namespace {

constexpr size_t kMaxChars = 259;

}  // namespace

int SettingsInt(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) neg = text[i++] == L'-';
    long long v = 0;
    // Accumulating stops once v has passed INT_MAX, so v stays far inside long long: for
    // 99999999999 it halts at 9999999999 and INT_MAX is returned.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (v <= INT_MAX) v = v * 10 + (text[i] - L'0');
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

bool IsPlainFileName(std::wstring_view name) {
    if (name.empty() || name.find(L"..") != std::wstring_view::npos) return false;
    return name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

namespace {

void SetSaveFolder(const std::wstring& folder, AppSettings* s) {
    s->m_strSavePath = folder;
    s->m_strCapturePath = folder + L"\\Capture";
    s->m_strVideoPath = folder + L"\\Video";
}

// Reads up to the language choice; false when reading stopped before it.
bool ReadUpToLanguage(const SettingsSource& doc, const std::wstring& appDir, AppSettings* s) {
    std::wstring text;
    auto read = [&](const wchar_t* name) { return doc.Text(name, &text); };
    auto fits = [&] { return text.size() <= kMaxChars; };
    // False means a missing element and ends the read; an overlong text returns true and leaves
    // the member alone.
    auto readInt = [&](const wchar_t* name, int* member, int ifEmpty) {
        if (!read(name)) return false;
        if (fits()) *member = text.empty() ? ifEmpty : SettingsInt(text);
        return true;
    };

    if (!readInt(L"EnableTutk", &s->m_bEnableTutk, 0)) return false;
    for (int i = 1; i <= 4; ++i) {
        if (!read((L"TutkServer" + std::to_wstring(i)).c_str())) return false;
        const std::string gbk = vistrel::WideToGbk(text);
        // The limit counts GBK bytes, not characters, and keeps one byte for the zero: 31 two-byte
        // characters (62 bytes) fit, 32 do not.
        if (gbk.size() < sizeof s->m_szTutkServer[i]) {  // a longer one is refused
            // Clearing first supplies the terminator and leaves no tail of a longer earlier text.
            std::memset(s->m_szTutkServer[i], 0, sizeof s->m_szTutkServer[i]);
            std::memcpy(s->m_szTutkServer[i], gbk.data(), gbk.size());
        }
    }
    if (!readInt(L"Persia", &s->m_bPersia, 0)) return false;
    if (!readInt(L"TestNetSpeed", &s->m_bTestNetSpeed, 0)) return false;
    if (!read(L"VersionInfo")) return false;
    if (fits()) s->m_strVersionInfo = text;
    if (!read(L"SaveFilePath")) return false;
    if (fits()) SetSaveFolder(text.empty() ? appDir + L"VSL Files" : text, s);
    if (!readInt(L"ReserveSize", &s->m_nReserveSize, 256)) return false;
    if (!readInt(L"RecFileSize", &s->m_nRecFileSize, 30)) return false;
    if (!readInt(L"DefaultCodeStream", &s->m_nDefaultCodeStream, 1)) return false;
    // An empty element gives 1 here, while a missing one leaves the struct's 0.
    if (!readInt(L"DefaultAlarmEnable", &s->m_bDefaultAlarmEnable, 1)) return false;
    return true;
}

// Reads the chosen language's file name; any stop leaves m_strLangFile as it was.
void ReadLanguage(const SettingsSource& doc, const std::wstring& appDir, AppSettings* s) {
    std::wstring text;
    auto fits = [&] { return text.size() <= kMaxChars; };
    if (!ReadUpToLanguage(doc, appDir, s) || !doc.Attribute(L"Language", L"cursel", &text, 0)) return;
    if (fits()) {
        const int cursel = SettingsInt(text);  // from 1; anything else selects none
        s->m_nLanguage = cursel > 0 ? cursel - 1 : -1;
    }
    // m_nLanguage is used even if cursel was refused as too long; -1 or a number past the entries
    // finds no path and ends here.
    if (!doc.Attribute(L"language", L"path", &text, s->m_nLanguage)) return;
    if (fits() && IsPlainFileName(text)) s->m_strLangFile = appDir + L"Language\\" + text;
}

}  // namespace

void ReadSettings(const SettingsSource& doc, const std::wstring& appDir, AppSettings* s) {
    // A file cut short (or none) keeps folders under the program's and the first language.
    if (s->m_strSavePath.empty()) SetSaveFolder(appDir + L"VSL Files", s);
    ReadLanguage(doc, appDir, s);
    // Without a language file every text of the interface would be blank.
    if (s->m_strLangFile.empty()) {
        s->m_strLangFile = appDir + L"Language\\" + kFirstLanguageFile;
        // The number was stored before the path was looked up, so with cursel 3 and two entries a
        // 2 must be reset here.
        s->m_nLanguage = 0;
    }
}

int ListedLanguage(const SettingsSource& doc, const std::wstring& fileName) {
    std::wstring text;
    if (!doc.Attribute(L"Language", L"count", &text, 0)) return -1;
    const int count = SettingsInt(text);
    // A count above the real entries ends at the first missing path. The four-iterator std::equal
    // also compares lengths, so a mere prefix does not match.
    for (int i = 0; i < count && doc.Attribute(L"language", L"path", &text, i); ++i)
        if (std::equal(text.begin(), text.end(), fileName.begin(), fileName.end(),
                       [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
            return i;
    return -1;
}

std::vector<std::wstring> LanguageFilesToTry(const std::wstring& chosen, const std::wstring& languageDir,
                                             std::vector<std::wstring> inFolder) {
    std::vector<std::wstring> order;
    auto add = [&](const std::wstring& path) {
        if (!path.empty() && std::find(order.begin(), order.end(), path) == order.end()) order.push_back(path);
    };
    add(chosen);
    add(languageDir + kFirstLanguageFile);
    std::sort(inFolder.begin(), inFolder.end());
    for (const std::wstring& name : inFolder)
        if (IsPlainFileName(name)) add(languageDir + name);
    return order;
}
