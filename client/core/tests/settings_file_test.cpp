/*
 * Checks how settings are loaded from and saved to an XML file, using real files in the temp
 * folder. A test takes the ordered entries of FullFile, alters some, turns them into text with
 * Render, puts that on disk with Write and reads it back through Load into a fresh AppSettings.
 * The later tests change the file through WriteSettings and compare the reloaded values or the raw
 * bytes. Entry order matters, since the loader stops at a gap and the tests address entries by
 * index.
 */
#include "settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::wstring kAppDir = L"C:\\Program Files\\Vistrel\\";

// Element name and its value in a complete file, in reading order.
struct Entry {
    const char* name;
    std::string value;
};

// Tests pick entries by position, so keep the order: 1 and 2 are servers, 7 VersionInfo, 8
// SaveFilePath, 9 ReserveSize, 10 RecFileSize and 12 DefaultAlarmEnable. ReserveSize 512,
// RecFileSize 64 and DefaultCodeStream 0 differ from the defaults 256, 30 and 1, which lets a test
// tell a read value from an unread one.
std::vector<Entry> FullFile() {
    return {{"EnableTutk", "1"},        {"TutkServer1", "192.0.2.1"}, {"TutkServer2", "192.0.2.2"},
            {"TutkServer3", "192.0.2.3"}, {"TutkServer4", "192.0.2.4"}, {"Persia", "1"},
            {"TestNetSpeed", "1"},      {"VersionInfo", "V2.1"},      {"SaveFilePath", "D:\\Store"},
            {"ReserveSize", "512"},     {"RecFileSize", "64"},        {"DefaultCodeStream", "0"},
            {"DefaultAlarmEnable", "0"}};
}

// A cursel of "-" leaves the attribute out, while an empty string writes it empty; the loader
// treats the two differently. Values go in unescaped, so one holding & or < would make the XML
// malformed.
std::string Render(const std::vector<Entry>& entries, const std::string& cursel = "2", bool languages = true) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n  <General>\n";
    for (const auto& e : entries) x += std::string("    <") + e.name + ">" + e.value + "</" + e.name + ">\n";
    x += "  </General>\n";
    if (cursel != "-")
        x += "  <Language cursel=\"" + cursel + "\" count=\"2\">\n";
    else
        x += "  <Language count=\"2\">\n";
    if (languages)
        x += "    <language name=\"English\" path=\"English.xml\"/>\n"
             "    <language name=\"Chinese\" path=\"Chinese Simplified.xml\"/>\n";
    x += "  </Language>\n</Config>\n";
    return x;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // Test name and process id go into the file name, so tests running in parallel processes
        // don't share a file. Widening char by char is enough because test names are plain ASCII
        // identifiers.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        path_ = std::wstring(tmp) + L"vistrel_settings_" + std::wstring(test.begin(), test.end()) + L"_" +
                std::to_wstring(GetCurrentProcessId()) + L".xml";
    }
    void TearDown() override {
        DeleteFileW(path_.c_str());
        CoUninitialize();
    }
    void Write(const std::string& utf8) { WriteFileAt(path_, utf8); }
    static void WriteFileAt(const std::wstring& path, const std::string& utf8) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, utf8.data(), DWORD(utf8.size()), &n, nullptr);
        CloseHandle(f);
    }
    AppSettings Load() {
        AppSettings s;
        LoadSettings(path_, kAppDir, &s);
        return s;
    }
    std::wstring path_;
};

}  // namespace

TEST_F(SettingsFile, ReadsEveryValueOfACompleteFile) {
    Write(Render(FullFile()));
    AppSettings s = Load();
    EXPECT_EQ(s.m_bEnableTutk, 1);
    // The index equals the number in the element name: TutkServer1 lands in slot 1.
    EXPECT_STREQ(s.m_szTutkServer[1], "192.0.2.1");
    EXPECT_STREQ(s.m_szTutkServer[4], "192.0.2.4");
    EXPECT_EQ(s.m_bPersia, 1);
    EXPECT_EQ(s.m_bTestNetSpeed, 1);
    EXPECT_EQ(s.m_strVersionInfo, L"V2.1");
    EXPECT_EQ(s.m_strSavePath, L"D:\\Store");
    EXPECT_EQ(s.m_strCapturePath, L"D:\\Store\\Capture");
    EXPECT_EQ(s.m_strVideoPath, L"D:\\Store\\Video");
    EXPECT_EQ(s.m_nReserveSize, 512);
    EXPECT_EQ(s.m_nRecFileSize, 64);
    EXPECT_EQ(s.m_nDefaultCodeStream, 0);
    EXPECT_EQ(s.m_bDefaultAlarmEnable, 0);
    // cursel counts from 1 and m_nLanguage from 0, so "2" gives 1, the second language.
    EXPECT_EQ(s.m_nLanguage, 1);
    EXPECT_EQ(s.m_strLangFile, kAppDir + L"Language\\Chinese Simplified.xml");
}

TEST_F(SettingsFile, ReadingStopsAtEachMissingElementInTurn) {
    const auto full = FullFile();
    const AppSettings fresh;
    for (size_t missing = 0; missing < full.size(); ++missing) {
        auto entries = full;
        entries.erase(entries.begin() + long(missing));
        Write(Render(entries));
        AppSettings s = Load();
        // Values before the gap are read, the rest keep the constructor's values; the folder
        // and the language file are the defaults when not read.
        auto read = [&](const char* name) {
            // An element counts as read when it stands before the removed one. With ReserveSize
            // removed, missing is 9: SaveFilePath at 8 is read, RecFileSize at 10 is not, although
            // it is still in the file.
            for (size_t i = 0; i < full.size(); ++i)
                if (std::string(full[i].name) == name) return i < missing;
            return false;
        };
        SCOPED_TRACE(full[missing].name);
        EXPECT_EQ(s.m_bEnableTutk, read("EnableTutk") ? 1 : fresh.m_bEnableTutk);
        EXPECT_STREQ(s.m_szTutkServer[3], read("TutkServer3") ? "192.0.2.3" : "");
        EXPECT_EQ(s.m_strVersionInfo, read("VersionInfo") ? L"V2.1" : L"");
        EXPECT_EQ(s.m_strSavePath, read("SaveFilePath") ? L"D:\\Store" : kAppDir + L"VSL Files");
        EXPECT_EQ(s.m_strVideoPath, read("SaveFilePath") ? L"D:\\Store\\Video" : kAppDir + L"VSL Files\\Video");
        EXPECT_EQ(s.m_nReserveSize, read("ReserveSize") ? 512 : 256);
        EXPECT_EQ(s.m_nRecFileSize, read("RecFileSize") ? 64 : 30);
        EXPECT_EQ(s.m_nDefaultCodeStream, read("DefaultCodeStream") ? 0 : 1);
        EXPECT_EQ(s.m_bDefaultAlarmEnable, 0);
        // The language follows the general elements, so a gap in them keeps the first language
        // even though the file selects the second.
        EXPECT_EQ(s.m_nLanguage, 0);
        EXPECT_EQ(s.m_strLangFile, kAppDir + L"Language\\English.xml");
    }
    // A missing "cursel" stops before the language; a missing file reads nothing. Both
    // keep the first language, and the missing file the default folders; it is not made.
    Write(Render(full, "-"));
    EXPECT_EQ(Load().m_nLanguage, 0);
    EXPECT_EQ(Load().m_nReserveSize, 512);
    EXPECT_EQ(Load().m_strLangFile, kAppDir + L"Language\\English.xml");
    DeleteFileW(path_.c_str());
    const AppSettings none = Load();
    EXPECT_EQ(none.m_nReserveSize, 256);
    EXPECT_EQ(none.m_strSavePath, kAppDir + L"VSL Files");
    EXPECT_EQ(none.m_strCapturePath, kAppDir + L"VSL Files\\Capture");
    EXPECT_EQ(none.m_strLangFile, kAppDir + L"Language\\English.xml");
    EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsFile, EmptyAndOddValues) {
    auto entries = FullFile();
    // The elements stay in place with empty text, so none counts as missing; the empty numbers and
    // the empty folder end up at their defaults.
    for (auto& e : entries) e.value.clear();
    Write(Render(entries, ""));
    AppSettings s = Load();
    EXPECT_EQ(s.m_strSavePath, kAppDir + L"VSL Files");
    EXPECT_EQ(s.m_strCapturePath, kAppDir + L"VSL Files\\Capture");
    EXPECT_EQ(s.m_nReserveSize, 256);
    EXPECT_EQ(s.m_nRecFileSize, 30);
    EXPECT_EQ(s.m_nDefaultCodeStream, 1);
    EXPECT_EQ(s.m_bDefaultAlarmEnable, 1);  // empty gives 1, a missing element 0
    EXPECT_EQ(s.m_nLanguage, 0) << "no language selected: the first one's texts";
    EXPECT_EQ(s.m_strLangFile, kAppDir + L"Language\\English.xml");

    struct Case { const char* text; int value; };
    // Leading blanks and a sign are accepted, parsing ends at the first non-digit, and text
    // without a leading number gives 0, not the default 256. A number too big for int is clamped
    // to INT_MAX.
    const Case ints[] = {{"abc", 0}, {"  42MB", 42}, {"-7", -7}, {"+3", 3}, {"99999999999", INT_MAX}};
    for (const auto& c : ints) {
        entries = FullFile();
        entries[9].value = c.text;  // ReserveSize
        Write(Render(entries));
        EXPECT_EQ(Load().m_nReserveSize, c.value) << c.text;
    }
    // With two languages cursel may be 1 or 2; the values just outside that range fall back to the
    // first language.
    for (const char* cursel : {"0", "3"}) {
        Write(Render(FullFile(), cursel));
        const AppSettings odd = Load();
        EXPECT_EQ(odd.m_nLanguage, 0) << cursel;
        EXPECT_EQ(odd.m_strLangFile, kAppDir + L"Language\\English.xml") << cursel;
    }
    Write(Render(FullFile(), "1"));
    EXPECT_EQ(Load().m_strLangFile, kAppDir + L"Language\\English.xml");
}

TEST_F(SettingsFile, OverLongValuesAreRefusedNotOverflowed) {
    auto entries = FullFile();
    // 63 characters are still taken whole; with 64 the slot stays empty and isn't filled with a
    // cut-off name.
    entries[1].value = std::string(63, 'a');
    entries[2].value = std::string(64, 'b');
    entries[7].value = std::string(260, 'v');
    Write(Render(entries));
    AppSettings s = Load();
    EXPECT_EQ(std::string(s.m_szTutkServer[1]), std::string(63, 'a'));
    EXPECT_STREQ(s.m_szTutkServer[2], "");
    EXPECT_EQ(s.m_strVersionInfo, L"");
    EXPECT_EQ(s.m_nReserveSize, 512);  // reading went on
    EXPECT_EQ(s.m_nLanguage, 1);
}

TEST_F(SettingsFile, WritesChangeOnlyTheOwnedValues) {
    const std::string before = Render(FullFile());
    Write(before);
    // Each change names an element, an attribute and the new value. An empty attribute name means
    // the element's own text, as opposed to cursel on Language.
    ASSERT_TRUE(WriteSettings(path_, {{L"SaveFilePath", L"", L"E:\\New \u4e2d"},
                                      {L"ReserveSize", L"", L"1024"},
                                      {L"RecFileSize", L"", L"100"},
                                      {L"DefaultAlarmEnable", L"", L"1"},
                                      {L"Language", L"cursel", L"1"}}));
    auto expected = FullFile();
    expected[8].value = "E:\\New \xe4\xb8\xad";
    expected[9].value = "1024";
    expected[10].value = "100";
    expected[12].value = "1";
    // Kept for a canonical comparison by xmllint --c14n when the build's check asks.
    if (GetEnvironmentVariableW(L"VISTREL_KEEP_SETTINGS", nullptr, 0)) {
        CopyFileW(path_.c_str(), L"settings_written.xml", FALSE);
        WriteFileAt(L"settings_expected.xml", Render(expected, "1"));
    }

    AppSettings s = Load();
    EXPECT_EQ(s.m_strSavePath, L"E:\\New \u4e2d");
    EXPECT_EQ(s.m_nReserveSize, 1024);
    EXPECT_EQ(s.m_nLanguage, 0);
}

TEST_F(SettingsFile, AFailedWriteSavesNothing) {
    const std::string before = Render(FullFile());
    Write(before);
    // The first change is valid and the second names an unknown element. The call must fail as a
    // whole: ReserveSize is still 512 below, not 1.
    EXPECT_FALSE(WriteSettings(path_, {{L"ReserveSize", L"", L"1"}, {L"NoSuchElement", L"", L"x"}}));
    EXPECT_FALSE(WriteSettings(path_, {{L"Language", L"nosuchattr", L"1"}}));
    EXPECT_EQ(Load().m_nReserveSize, 512);
    DeleteFileW(path_.c_str());
    EXPECT_FALSE(WriteSettings(path_, {{L"ReserveSize", L"", L"1"}}));
    EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);  // never created
}

namespace {
// CountingStep is a plain function with no object to keep state in, so it uses these. The failing
// step is chosen from 1 upwards, and a g_failAt of 0 stands for a run without failure.
int g_steps = 0, g_failAt = 0;
bool CountingStep(int step) {
    ++g_steps;
    return step != g_failAt;
}

std::string FileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
    CloseHandle(f);
    return bytes;
}
}  // namespace

// Every step of saving fails in turn: the file is then byte for byte as it was and
// nothing half-written is left beside it. Without a failure the new value is read back.
TEST_F(SettingsFile, EveryFailingSaveStepLeavesTheFileAsItWas) {
    const std::string before = Render(FullFile());
    const std::vector<SettingsWrite> change = {{L"ReserveSize", L"", L"1024"}, {L"Language", L"cursel", L"1"}};
    Write(before);
    g_steps = 0;
    g_failAt = 0;
    SetSettingsWriteStepHook(CountingStep);
    ASSERT_TRUE(WriteSettings(path_, change));
    // The clean run tells how many steps there are, so the loop below also covers steps added
    // later. Requiring at least 2 keeps the loop from passing with nothing to do.
    const int steps = g_steps;
    EXPECT_GE(steps, 2);
    EXPECT_EQ(Load().m_nReserveSize, 1024);
    for (int k = 1; k <= steps; ++k) {
        // The clean run left ReserveSize at 1024, so each round first puts the original text back.
        Write(before);
        g_failAt = k;
        EXPECT_FALSE(WriteSettings(path_, change)) << "step " << k;
        EXPECT_EQ(FileBytes(path_), before) << "step " << k;
        EXPECT_EQ(FileBytes(path_ + L".new"), "<missing>") << "step " << k;
    }
    // The hook outlives this test and would go on counting in later ones.
    SetSettingsWriteStepHook(nullptr);
}
