/*
 * Runs the settings read and the language file helpers against an in-memory document, without an
 * XML parser. Doc answers from two maps, and an absent key stands for a missing element or
 * attribute, which is how a cut file is imitated. Most tests start from the complete document of
 * Shipped, change the values under test, call ReadSettings on a fresh AppSettings and compare its
 * members. Whether m_strLangFile is empty before that call decides if the fallback to the first
 * language can act.
 */
#include "settings_core.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <vector>

namespace {

// A settings document of element texts and "name/attr/index" attributes.
class Doc : public SettingsSource {
public:
    std::map<std::wstring, std::wstring> texts, attributes;
    bool Text(const std::wstring& name, std::wstring* text) const override {
        auto it = texts.find(name);
        if (it == texts.end()) return false;
        *text = it->second;
        return true;
    }
    bool Attribute(const std::wstring& name, const std::wstring& attr, std::wstring* value, int index) const override {
        auto it = attributes.find(name + L"/" + attr + L"/" + std::to_wstring(index));
        if (it == attributes.end()) return false;
        *value = it->second;
        return true;
    }
};

// A complete document: cursel 2 counts from 1 and so selects entry 1, the only one given a path.
// Tests change single values of their own copy.
Doc Shipped() {
    Doc d;
    for (const wchar_t* n : {L"EnableTutk", L"Persia", L"TestNetSpeed", L"DefaultAlarmEnable"}) d.texts[n] = L"0";
    for (const wchar_t* n : {L"TutkServer1", L"TutkServer2", L"TutkServer3", L"TutkServer4", L"SaveFilePath"})
        d.texts[n] = L"";
    d.texts[L"VersionInfo"] = L"1.0";
    d.texts[L"ReserveSize"] = L"256";
    d.texts[L"RecFileSize"] = L"30";
    d.texts[L"DefaultCodeStream"] = L"1";
    d.attributes[L"Language/cursel/0"] = L"2";
    d.attributes[L"language/path/1"] = L"English.xml";
    return d;
}

const std::wstring kApp = L"C:\\Vistrel\\";

}  // namespace

TEST(SettingsCore, LanguageFileNamesThatLeaveTheFolderAreRefused) {
    struct Case {
        const wchar_t* name;
        bool taken;
    };
    // Two dots are refused anywhere in a name, so a..b.xml falls too although it names no parent
    // folder; the colon rule covers both drives and stream names.
    const Case cases[] = {
        {L"English.xml", true},           {L"Chinese Simplified.xml", true}, {L"..\\Vistrel.xml", false},
        {L"../../etc/passwd", false},     {L"..", false},                    {L"a..b.xml", false},
        {L"C:\\Windows\\win.ini", false}, {L"sub\\English.xml", false},      {L"sub/English.xml", false},
        {L"English.xml:stream", false},   {L"\\\\server\\share\\x.xml", false}, {L"", false},
    };
    for (const Case& c : cases) {
        Doc d = Shipped();
        d.attributes[L"language/path/1"] = c.name;
        AppSettings s;
        // A file name set beforehand keeps ReadSettings from falling back to the first language,
        // so a refused name shows as "kept" and the number 1 stored before the check stays.
        s.m_strLangFile = L"kept";
        ReadSettings(d, kApp, &s);
        EXPECT_EQ(s.m_strLangFile, c.taken ? kApp + L"Language\\" + c.name : L"kept") << c.name;
        EXPECT_EQ(IsPlainFileName(c.name), c.taken) << c.name;
        EXPECT_EQ(s.m_nLanguage, 1) << "what was read before stays";
    }
}

// A selection that names no usable language entry falls back to the first language's texts:
// an empty language file would leave every text of the interface blank.
TEST(SettingsCore, LanguageSelectionAtTheEdgesOfTheNumbers) {
    struct Case {
        const wchar_t* cursel;
        const wchar_t* path1;  // the second entry's path
        int language;
        const wchar_t* file;
    };
    // Over the 259 characters allowed. Declared outside the table because the last case keeps a
    // pointer into it, which must stay valid while the cases are used.
    const std::wstring tooLong(261, L'x');
    // Entry 0 is given Other.xml, which differs from the fallback's English.xml: the first row
    // thus shows a real choice of entry 0, while number 0 with English.xml shows the fallback. For
    // cursel 3 the index 2 has no path; -99999999999 is clamped to INT_MIN and becomes -1.
    const Case cases[] = {
        {L"1", L"English.xml", 0, L"Other.xml"},
        {L"2", L"English.xml", 1, L"English.xml"},
        {L"3", L"English.xml", 0, L"English.xml"},  // past the entries
        {L"0", L"English.xml", 0, L"English.xml"},
        {L"-2147483648", L"English.xml", 0, L"English.xml"},
        {L"-99999999999", L"English.xml", 0, L"English.xml"},
        {L"2147483647", L"English.xml", 0, L"English.xml"},
        {L"x", L"English.xml", 0, L"English.xml"},
        {L"2", L"..\\Vistrel.xml", 0, L"English.xml"},
        {L"2", tooLong.c_str(), 0, L"English.xml"},
    };
    for (const Case& c : cases) {
        Doc d = Shipped();
        d.attributes[L"Language/cursel/0"] = c.cursel;
        d.attributes[L"language/path/0"] = L"Other.xml";
        d.attributes[L"language/path/1"] = c.path1;
        AppSettings s;
        ReadSettings(d, kApp, &s);
        EXPECT_EQ(s.m_nLanguage, c.language) << c.cursel << " " << c.path1;
        EXPECT_EQ(s.m_strLangFile, kApp + L"Language\\" + c.file) << c.cursel << " " << c.path1;
    }
}

TEST(SettingsCore, ShippedFileAndLimits) {
    Doc d = Shipped();
    // 63 bytes and the terminating zero fill the 64-byte entry exactly.
    d.texts[L"TutkServer2"] = std::wstring(63, L'x');
    d.texts[L"TutkServer3"] = std::wstring(64, L'y');  // refused: no room for its zero
    d.texts[L"VersionInfo"] = std::wstring(260, L'v');
    AppSettings s;
    s.m_strVersionInfo = L"kept";
    ReadSettings(d, kApp, &s);
    EXPECT_EQ(std::string(s.m_szTutkServer[2]), std::string(63, 'x'));
    EXPECT_EQ(std::string(s.m_szTutkServer[3]), "");
    EXPECT_EQ(s.m_strVersionInfo, L"kept");
    EXPECT_EQ(s.m_strSavePath, kApp + L"VSL Files");
    EXPECT_EQ(s.m_strVideoPath, kApp + L"VSL Files\\Video");
    EXPECT_EQ(s.m_nLanguage, 1);
    EXPECT_EQ(s.m_strLangFile, kApp + L"Language\\English.xml");
}

// A file cut short (or none at all) still gives folders under the program's and the first
// language's texts; what was read before the cut stays.
TEST(SettingsCore, ACutFileKeepsDefaultFoldersAndLanguage) {
    // Must list the elements in the order ReadUpToLanguage asks for them; otherwise a prefix of
    // this list would not stand for a file cut at that point.
    const std::vector<const wchar_t*> order = {L"EnableTutk",   L"TutkServer1", L"TutkServer2",  L"TutkServer3",
                                               L"TutkServer4",  L"Persia",      L"TestNetSpeed", L"VersionInfo",
                                               L"SaveFilePath", L"ReserveSize", L"RecFileSize",  L"DefaultCodeStream",
                                               L"DefaultAlarmEnable"};
    // Includes the full list: with all 13 texts but no attributes the read stops at cursel.
    for (size_t kept = 0; kept <= order.size(); ++kept) {
        SCOPED_TRACE(kept);
        const Doc shipped = Shipped();
        Doc d;
        for (size_t i = 0; i < kept; ++i) d.texts[order[i]] = shipped.texts.at(order[i]);
        AppSettings s;
        ReadSettings(d, kApp, &s);
        EXPECT_EQ(s.m_strSavePath, kApp + L"VSL Files");
        EXPECT_EQ(s.m_strCapturePath, kApp + L"VSL Files\\Capture");
        EXPECT_EQ(s.m_strVideoPath, kApp + L"VSL Files\\Video");
        EXPECT_EQ(s.m_strLangFile, kApp + L"Language\\English.xml");
        EXPECT_EQ(s.m_nLanguage, 0);
    }
    // A folder and language read before stay.
    Doc d = Shipped();
    d.texts[L"SaveFilePath"] = L"D:\\Rec";
    // With all texts present and no attributes the read stops at the language, after the folder
    // was stored.
    d.attributes.clear();
    AppSettings s;
    ReadSettings(d, kApp, &s);
    EXPECT_EQ(s.m_strVideoPath, L"D:\\Rec\\Video");
    EXPECT_EQ(s.m_strLangFile, kApp + L"Language\\English.xml");
}

TEST(SettingsCore, LanguageFilesToTryAfterTheChosenOne) {
    const std::wstring dir = L"C:\\P\\Language\\";
    struct Case {
        const char* what;
        std::wstring chosen;
        std::vector<std::wstring> inFolder;
        std::vector<std::wstring> tried;
    };
    // In the first row English.xml and the chosen file are also in the folder, yet appear once. In
    // the last the empty chosen path is skipped, and so are the two names IsPlainFileName refuses.
    const Case cases[] = {
        {"the chosen one, the first shipped one, the rest by name", dir + L"Chinese Simplified.xml",
         {L"Persian.xml", L"Chinese Simplified.xml", L"English.xml", L"Arabic.xml"},
         {dir + L"Chinese Simplified.xml", dir + L"English.xml", dir + L"Arabic.xml", dir + L"Persian.xml"}},
        {"the first shipped one chosen, and gone", dir + L"English.xml", {L"Chinese Simplified.xml"},
         {dir + L"English.xml", dir + L"Chinese Simplified.xml"}},
        {"an empty folder", dir + L"English.xml", {}, {dir + L"English.xml"}},
        {"no name that leaves the folder", L"", {L"..", L"a\\b.xml", L"Ok.xml"}, {dir + L"English.xml", dir + L"Ok.xml"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageFilesToTry(c.chosen, dir, c.inFolder), c.tried) << c.what;
}

TEST(SettingsCore, ListedLanguageFindsTheEntryNamingAFile) {
    Doc d;
    d.attributes[L"Language/count/0"] = L"2";
    d.attributes[L"language/path/0"] = L"English.xml";
    d.attributes[L"language/path/1"] = L"Chinese Simplified.xml";
    // The second row differs from its entry by case alone; the empty name matches none, as the
    // lengths differ.
    const struct {
        const wchar_t* file;
        int entry;
    } cases[] = {{L"English.xml", 0}, {L"chinese simplified.XML", 1}, {L"Other.xml", -1}, {L"", -1}};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ListedLanguage(d, cases[i].file), cases[i].entry) << "case " << i;
    d.attributes[L"Language/count/0"] = L"1";  // an entry past the count is not listed
    EXPECT_EQ(ListedLanguage(d, L"Chinese Simplified.xml"), -1);
    // An empty document has no count attribute, which gives -1 before any entry is compared.
    EXPECT_EQ(ListedLanguage(Doc(), L"English.xml"), -1);
}
