/*
 * Exercises the application object and the helpers around it: derived paths, folder creation, test
 * settings from the environment, language strings, the password-protected database and the
 * start-up hooks. The fixture points the shared theApp at a temp folder of its own, and
 * SetAppDirectory derives from it the paths that tests use and TearDown deletes. Database errors
 * go to a sink that collects them in shown_, so a test can count the messages. theApp lives across
 * tests, so state left in it carries over to the next one.
 */
#include "vistrel_app.h"

#include "lang_ids.h"
#include "vistrel/helper_env.h"

#include <gtest/gtest.h>

#include <vector>

CVistrelApp theApp;

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = CString(tmp) + L"vistrel_app_" + CString(std::wstring(test.begin(), test.end())) + L"\\";
        CreateDirectoryW(dir_, nullptr);
        theApp.SetAppDirectory(dir_);
        theApp.m_strDbPassword = L"qorda";
        SetDbErrorSink([this](const CString& m) { shown_.push_back(m); });
    }
    // Order matters: the connection is let go while COM is still initialised and before its
    // database file is deleted, and the folder goes after the files because RemoveDirectoryW takes
    // only an empty one. The sink is cleared because it holds a pointer to this fixture object.
    void TearDown() override {
        SetDbConnection(nullptr);
        theApp.m_pConnection.reset();
        SetDbErrorSink(nullptr);
        DeleteFileW(theApp.m_strDbPath);
        DeleteFileW(theApp.m_strSettingsPath);
        RemoveDirectoryW(dir_);
        CoUninitialize();
    }
    CString dir_;
    std::vector<CString> shown_;
};

}  // namespace

TEST_F(AppTest, PathsDeriveFromTheProgramFolder) {
    EXPECT_EQ(theApp.m_strDbPath, dir_ + L"Vistrel.mdb");
    EXPECT_EQ(theApp.m_strSettingsPath, dir_ + L"Vistrel.xml");
    EXPECT_EQ(theApp.m_strSkinDir, dir_ + L"Skin_file01\\");
    EXPECT_EQ(theApp.m_strAlarmVoiceDir, dir_ + L"AlarmVoice\\");
    EXPECT_EQ(theApp.GetLanguageFilePath(L"English.xml"), dir_ + L"Language\\English.xml");
    // Slots count from 0 and file names from 1, so slot 1 holds number 2.
    EXPECT_EQ(theApp.m_strVoiceFile[1], L"AlarmVoice_2.WAV");
    CString exeDir = GetAppDirectory();
    EXPECT_EQ(exeDir.Right(1), L"\\");
    EXPECT_NE(GetFileAttributesW(exeDir + L"client_core_tests.exe"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AppTest, HelpersReadTheApplicationsSettings) {
    theApp.InstallHelperEnvironment();
    // Set after the install, yet seen below: the environment reads the application's current
    // fields and not a copy made when it was installed.
    theApp.m_bPersia = 1;
    theApp.m_strSavePath = L"D:\\Saved";
    EXPECT_TRUE(vistrel::GetHelperEnvironment().Persia());
    EXPECT_EQ(vistrel::GetHelperEnvironment().SavePath(), L"D:\\Saved");
    theApp.m_bPersia = 0;
    theApp.m_strSavePath.Empty();
    vistrel::SetHelperEnvironment(nullptr);
}

TEST_F(AppTest, CreateDirectoryPathMakesLevelsUpToTheLastBackslash) {
    // Text after the last backslash is taken as a file name and not created: the first path makes
    // one and two, the second makes three but not four.
    CreateDirectoryPath(dir_ + L"one\\two\\");
    EXPECT_NE(GetFileAttributesW(dir_ + L"one\\two"), INVALID_FILE_ATTRIBUTES);
    CreateDirectoryPath(dir_ + L"three\\four");
    EXPECT_NE(GetFileAttributesW(dir_ + L"three"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(dir_ + L"three\\four"), INVALID_FILE_ATTRIBUTES);
    for (const wchar_t* d : {L"one\\two", L"one", L"three"}) RemoveDirectoryW(dir_ + d);
}

// Only a whole number inside the bounds is taken: anything else leaves the program's own value.
TEST(TestSetting, TakesAWholeNumberInsideTheBoundsOnly) {
    const struct {
        const wchar_t* value;  // null: unset
        int expected;
    } cases[] = {{nullptr, 1000}, {L"250", 250}, {L"50", 50}, {L"1000", 1000}, {L"49", 1000},
                 {L"1001", 1000}, {L"-5", 1000}, {L"", 1000}, {L"250x", 1000}, {L"4294967346", 1000}};
    // 4294967346 is 2^32 + 50; cut to 32 bits it would be 50 and pass as in range, so the overflow
    // has to be noticed. The bounds 50 and 1000 are themselves valid.
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"VISTREL_TEST_SOME_MS", c.value);
        EXPECT_EQ(TestSetting(L"SOME_MS", 50, 1000, 1000), c.expected) << (c.value ? c.value : L"unset");
    }
    SetEnvironmentVariableW(L"VISTREL_TEST_SOME_MS", nullptr);
}

TEST_F(AppTest, LanguageStringsFromTheLoadedFile) {
    CString file = dir_ + L"lang.xml";
    HANDLE f = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char xml[] = "<t><string>Vistrel</string><string>OK</string></t>";
    DWORD n = 0;
    WriteFile(f, xml, sizeof xml - 1, &n, nullptr);
    CloseHandle(f);
    theApp.LoadLanguageFile(file);
    // Ids pick strings by position: the first string answers kVistrel, the second kLivePreview. An
    // id with no string in the file, or one below 0, gives an empty text.
    EXPECT_EQ(GetLangString(lang::kVistrel), L"Vistrel");
    EXPECT_EQ(GetLangString(lang::kLivePreview), L"OK");
    EXPECT_EQ(GetLangString(lang::kRemotePlaybackMainToolBar), L"");
    EXPECT_EQ(GetLangString(-1), L"");
    DeleteFileW(file);
}

TEST_F(AppTest, NewDatabaseOpensWithItsPasswordOnly) {
    ASSERT_EQ(theApp.CreateDatabaseFile(theApp.m_strDbPath), 1);
    EXPECT_EQ(theApp.CreateDatabaseSchema(), 1);
    EXPECT_EQ(theApp.CreateDatabaseFile(theApp.m_strDbPath), 0);  // never over an existing file

    // A refused password is reported through error and not through the sink; shown_ is still empty
    // further down.
    theApp.m_strDbPassword = L"wrong";
    CString error;
    EXPECT_FALSE(theApp.OpenConnection(&error));
    EXPECT_FALSE(error.IsEmpty());
    theApp.m_strDbPassword = L"qorda";
    ASSERT_TRUE(theApp.OpenConnection(&error));

    EXPECT_EQ(CountRows(L"SELECT * FROM [UserMng]"), 0);
    EXPECT_EQ(ExecuteInsert(L"INSERT INTO [VideoInfo] ([VideoChannelNum]) VALUES (?)", {4}), 1);
    EXPECT_EQ(GetFieldWhere(L"VideoInfo", L"VideoChannelNum", L"ID", 1), L"4");
    // The apostrophe and the Chinese characters travel as a parameter, so the quote can't end an
    // SQL literal.
    const CString name = L"\u7528\u6237 O'Neil";
    EXPECT_GT(ExecuteInsert(L"INSERT INTO [UserMng] ([UserName], [UserPsw]) VALUES (?, ?)", {name, L"x"}), 0);
    auto rs = OpenRecordset(L"SELECT * FROM [UserMng] WHERE [UserName] = ?", {name});
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(GetFieldText(GetField(*rs, L"UserName")), name);
    EXPECT_EQ(GetFieldInt(GetField(*rs, L"UserID")), 1);
    EXPECT_TRUE(shown_.empty());

    EXPECT_FALSE(ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].Find(L"Nowhere"), -1);
}

// An empty database file opens with any key but holds no tables: it is refused with a
// reason naming it, and left empty.
TEST_F(AppTest, AnEmptyDatabaseFileIsRefused) {
    HANDLE f = CreateFileW(theApp.m_strDbPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    CString error;
    EXPECT_FALSE(theApp.OpenConnection(&error));
    EXPECT_NE(error.Find(theApp.m_strDbPath), -1) << error.GetString();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(theApp.m_strDbPath, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(CountTableRows(L"UserMng"), 0);  // no connection is left behind
}

TEST_F(AppTest, OperationsWithoutAConnectionAreNeutral) {
    EXPECT_EQ(CountTableRows(L"UserMng"), 0);
    EXPECT_EQ(GetLastRowField(L"UserMng", L"UserID"), -1);
    EXPECT_EQ(GetFieldWhere(L"UserMng", L"UserName", L"UserID", 1), L"");
    EXPECT_FALSE(OpenRecordset(L"SELECT 1")->IsOpen());
    // One message from each of the four calls, though each also returns its neutral value: 0, -1,
    // an empty text and a recordset that isn't open.
    EXPECT_EQ(shown_.size(), 4u);
}

TEST(AppStartUp, RunsWhatTheProgramHandsIn) {
    // Nothing handed in: nothing to start, and messages pass unfiltered.
    ClientStartUp() = ClientStartUpHooks();
    EXPECT_FALSE(theApp.InitInstance());
    MSG key = {nullptr, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_FALSE(theApp.PreTranslateMessage(&key));

    // Static, so the lambdas can use them without capturing anything.
    static CVistrelApp* started = nullptr;
    static UINT filtered = 0;
    ClientStartUp().initInstance = [](CVistrelApp& app) {
        started = &app;
        return TRUE;
    };
    ClientStartUp().preTranslateMessage = [](MSG* msg) {
        filtered = msg->message;
        return BOOL(msg->message == WM_KEYDOWN);
    };
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_EQ(started, &theApp);
    EXPECT_TRUE(theApp.PreTranslateMessage(&key));  // taken by the filter
    MSG up = {nullptr, WM_KEYUP, 'A', 0, 0, {}};
    EXPECT_FALSE(theApp.PreTranslateMessage(&up));  // seen, passed on
    EXPECT_EQ(filtered, UINT(WM_KEYUP));
    ClientStartUp() = ClientStartUpHooks();
}
