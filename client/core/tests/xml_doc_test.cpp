/*
 * Checks XmlDoc's reading, changing and saving on real files, and that a document it refuses
 * leaves the settings and language readers with nothing as well. Each test gets its own folder
 * under the temporary path, writes doc.xml there and loads it through LoadXmlDocument or the
 * reader under test. SetUp starts COM before any document is made, and the documents are locals of
 * the test bodies, so they release their parsers before TearDown ends COM.
 */
#include "xml_doc.h"

#include "language_table.h"
#include "settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

class XmlDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // A folder name outside code page 936 must work.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name keeps the folders of this suite apart; it is widened character by
        // character, which is enough because a test name is a plain C++ identifier.
        dir_ = std::wstring(tmp) + L"vistrel_xml_\u00e9\u0627_" + std::wstring(test.begin(), test.end()) + L"\\";
        CreateDirectoryW(dir_.c_str(), nullptr);
        path_ = dir_ + L"doc.xml";
    }
    void TearDown() override {
        // RemoveDirectoryW takes only an empty folder, so the file goes first and a test that adds
        // other files must delete them itself.
        DeleteFileW(path_.c_str());
        RemoveDirectoryW(dir_.c_str());
        CoUninitialize();
    }
    void Write(const char* utf8) {
        HANDLE f = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, utf8, DWORD(strlen(utf8)), &n, nullptr);
        CloseHandle(f);
    }
    std::wstring dir_, path_;
};

}  // namespace

TEST_F(XmlDocTest, FindsElementsByNameInDocumentOrderAnywhere) {
    Write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<root><a><string>one</string><b><string>two <i>and</i> more</string></b></a>"
          "<string/><string>\xe4\xb8\xad</string><Language cursel=\"2\" count=\"3\"/></root>");
    XmlDoc doc;
    ASSERT_EQ(LoadXmlDocument(path_, doc), 1);
    EXPECT_EQ(doc.Count(L"string"), 4);
    // Four elements match at different depths: the second sits inside b and its text runs through
    // the nested i, the third is empty and the last holds the three UTF-8 bytes of U+4E2D.
    auto texts = doc.AllTexts(L"string");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], L"one");
    EXPECT_EQ(texts[1], L"two and more");
    EXPECT_EQ(texts[2], L"");
    EXPECT_EQ(texts[3], L"\u4e2d");
    std::wstring v;
    EXPECT_TRUE(doc.Attribute(L"Language", L"cursel", &v));
    EXPECT_EQ(v, L"2");
    EXPECT_FALSE(doc.Attribute(L"Language", L"missing", &v));
    EXPECT_FALSE(doc.Attribute(L"Nowhere", L"cursel", &v));
    // Valid indexes here are 0 to 3, so 4 is one past the end; -1 is turned away before the list
    // is asked.
    EXPECT_FALSE(doc.Text(L"string", &v, 4));
    EXPECT_FALSE(doc.Text(L"string", &v, -1));
}

TEST_F(XmlDocTest, ReplacesOnlyWhatExistsAndSaves) {
    Write("<root><x>old</x><Language cursel=\"1\"/></root>");
    XmlDoc doc;
    ASSERT_EQ(LoadXmlDocument(path_, doc), 1);
    EXPECT_TRUE(doc.SetText(L"x", L"new"));
    EXPECT_TRUE(doc.SetAttribute(L"Language", L"cursel", L"3"));
    EXPECT_FALSE(doc.SetText(L"y", L"never"));
    EXPECT_FALSE(doc.SetAttribute(L"Language", L"count", L"9"));
    ASSERT_TRUE(doc.Save(path_));

    // A second object reads the file back, so the values are proved to be on disk and not just in
    // the first object's tree.
    XmlDoc again;
    ASSERT_EQ(LoadXmlDocument(path_, again), 1);
    std::wstring v;
    EXPECT_TRUE(again.Text(L"x", &v));
    EXPECT_EQ(v, L"new");
    EXPECT_TRUE(again.Attribute(L"Language", L"cursel", &v));
    EXPECT_EQ(v, L"3");
    EXPECT_EQ(again.Count(L"y"), 0);
    EXPECT_FALSE(again.Attribute(L"Language", L"count", &v));
}

TEST_F(XmlDocTest, MissingOrBrokenFilesFail) {
    XmlDoc missing;
    EXPECT_EQ(LoadXmlDocument(dir_ + L"none.xml", missing), 0);
    Write("<root><unclosed></root>");
    XmlDoc broken;
    EXPECT_EQ(LoadXmlDocument(path_, broken), 0);
    EXPECT_EQ(broken.Count(L"root"), 0);
    // This object never went through LoadXmlDocument, so it has no parser and its calls return
    // before touching COM or the file.
    XmlDoc never;
    std::wstring v;
    EXPECT_FALSE(never.Text(L"x", &v));
    EXPECT_FALSE(never.Save(path_));
}

// Files an attacker could leave in place of the settings or a language file, read through the
// program's own readers. None of them may load, expand entities, reach another file or hang.
TEST_F(XmlDocTest, HostileSettingsAndLanguageFilesAreRefused) {
    const std::wstring secret = dir_ + L"secret.txt";
    HANDLE f = CreateFileW(secret.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, "SECRET", 6, &n, nullptr);
    CloseHandle(f);
    std::string secretUrl;
    for (wchar_t c : secret) secretUrl += c < 0x80 ? char(c) : '?';

    // Each entity holds ten references to the one before, so l12 would expand to 10^12 copies of
    // lol, three million million characters, from less than a kilobyte of text.
    std::string laughs = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 12; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    // 100000 spaces and 20000 opening tags of three bytes make 160000 bytes, and no tag is closed.
    std::string deep(100000, ' ');
    for (int i = 0; i < 20000; ++i) deep += "<a>";
    const std::string settingsBody =
        "<EnableTutk>1</EnableTutk><TutkServer1>&x;</TutkServer1><VersionInfo>&x;</VersionInfo>"
        "<string>&x;</string>";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Several cases carry EnableTutk 1, so that a reader that took any of the file would show it.
    // The internal entity expands to a mere 1 and is still refused, because any document type at
    // all is enough.
    const Case cases[] = {
        {"billion laughs", "<?xml version=\"1.0\"?><!DOCTYPE Vistrel [" + laughs + "<!ENTITY x \"&l12;\">]><Vistrel>" +
                               settingsBody + "</Vistrel>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE Vistrel [<!ENTITY x SYSTEM \"file:///" + secretUrl +
                                "\">]><Vistrel>" + settingsBody + "</Vistrel>"},
        {"external subset", "<?xml version=\"1.0\"?><!DOCTYPE Vistrel SYSTEM \"http://127.0.0.1:9/x.dtd\"><Vistrel>"
                            "<EnableTutk>1</EnableTutk><string>s</string></Vistrel>"},
        {"parameter entity", "<?xml version=\"1.0\"?><!DOCTYPE Vistrel [<!ENTITY % p SYSTEM \"file:///" + secretUrl +
                                 "\"> %p;]><Vistrel><EnableTutk>1</EnableTutk><string>s</string></Vistrel>"},
        {"internal entity only", "<?xml version=\"1.0\"?><!DOCTYPE Vistrel [<!ENTITY x \"1\">]><Vistrel>" +
                                     settingsBody + "</Vistrel>"},
        {"unclosed", "<Vistrel><EnableTutk>1</EnableTutk><string>s</string>"},
        {"binary", std::string("\x00\xff\xfe<\x00V\x00\x01\x02", 10)},
        {"empty", ""},
        {"deep nesting", deep},
    };
    for (const Case& c : cases) {
        HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD w = 0;
        // Written by size, because strlen would stop at the leading zero byte of the binary case
        // and leave an empty file.
        WriteFile(h, c.bytes.data(), DWORD(c.bytes.size()), &w, nullptr);
        CloseHandle(h);

        XmlDoc doc;
        EXPECT_EQ(LoadXmlDocument(path_, doc), 0) << c.what;
        AppSettings s;
        LoadSettings(path_, dir_, &s);
        EXPECT_EQ(s.m_bEnableTutk, 0) << c.what;
        EXPECT_EQ(std::string(s.m_szTutkServer[1]), "") << c.what;
        EXPECT_EQ(s.m_strVersionInfo, L"") << c.what;
        LanguageTable table;
        table.Load(path_);
        EXPECT_EQ(table.Size(), 0) << c.what;
    }
    DeleteFileW(secret.c_str());
}

// A settings file naming a language file outside the language folder keeps the one known.
TEST_F(XmlDocTest, SettingsLanguagePathOutsideTheFolderIsRefused) {
    Write("<?xml version=\"1.0\" encoding=\"utf-8\"?><Vistrel><EnableTutk>0</EnableTutk>"
          "<TutkServer1/><TutkServer2/><TutkServer3/><TutkServer4/><Persia>0</Persia><TestNetSpeed>0</TestNetSpeed>"
          "<VersionInfo>1</VersionInfo><SaveFilePath/><ReserveSize>256</ReserveSize><RecFileSize>30</RecFileSize>"
          "<DefaultCodeStream>1</DefaultCodeStream><DefaultAlarmEnable>0</DefaultAlarmEnable>"
          "<Language cursel=\"1\"><language name=\"x\" path=\"..\\..\\Windows\\win.ini\"/></Language></Vistrel>");
    AppSettings s;
    // A value set beforehand tells a path that was refused from one that was cleared: the text
    // must come through the load unchanged.
    s.m_strLangFile = L"kept";
    LoadSettings(path_, dir_, &s);
    EXPECT_EQ(s.m_nLanguage, 0) << "the file was read";
    EXPECT_EQ(s.m_strLangFile, L"kept");
}
