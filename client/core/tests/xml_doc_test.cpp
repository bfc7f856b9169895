#include "xml_doc.h"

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
        dir_ = std::wstring(tmp) + L"vistrel_xml_\u00e9\u0627_" + std::wstring(test.begin(), test.end()) + L"\\";
        CreateDirectoryW(dir_.c_str(), nullptr);
        path_ = dir_ + L"doc.xml";
    }
    void TearDown() override {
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
    XmlDoc never;
    std::wstring v;
    EXPECT_FALSE(never.Text(L"x", &v));
    EXPECT_FALSE(never.Save(path_));
}
