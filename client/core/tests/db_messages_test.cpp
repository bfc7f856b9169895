// What the operator reads of the database's failures: start-up's refusals naming the files in
// the loaded language, a burst of failing operations as one box, and a damaged file said once
// and no more written.
#include "db_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "client_db.h"
#include "install_settings.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace {

std::string Bytes(const CString& path) {
    std::ifstream f(path.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Put(const CString& path, const std::string& bytes) {
    std::ofstream(path.GetString(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// Handles what was posted to this thread until nothing is left: the running message is done.
void RunUntilIdle() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

class DbMessages : public ::testing::Test {
public:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = CString(tmp) + L"vistrel_dbmsg_" + CString(std::wstring(test.begin(), test.end())) + L"\\";
        CreateDirectoryW(dir_, nullptr);
        theApp.SetAppDirectory(dir_);
        theApp.m_strDbPassword = L"qorda";
        keyFile_ = dir_ + kDbPasswordFile;
        DeleteFileW(theApp.m_strDbPath);
        DeleteFileW(keyFile_);
    }
    void TearDown() override {
        SetDbConnection(nullptr);
        theApp.m_pConnection.reset();
        conn_.reset();
        SetDbErrorSink(nullptr);
        RunUntilIdle();
        theApp.m_arrLangStrings.Clear();
        DeleteFileW(theApp.m_strDbPath);
        DeleteFileW(keyFile_);
        RemoveDirectoryW(dir_);
        CoUninitialize();
    }
    void UseLanguage(const wchar_t* file) {
        ASSERT_TRUE(theApp.LoadLanguageFile(CString(rig::ProgramDir().c_str()) + L"Language\\" + file));
    }
    // The client's database with a channel table of many pages.
    void MakeDatabase() {
        ASSERT_EQ(theApp.CreateDatabaseFile(theApp.m_strDbPath), 1);
        std::string error;
        auto conn = vistrel::db::Connection::Open(vistrel::WideToUtf8(theApp.m_strDbPath.str()), "qorda",
                                                  vistrel::db::Connection::Mode::OpenExisting, &error);
        ASSERT_TRUE(conn) << error;
        ASSERT_TRUE(conn->Execute("BEGIN"));
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(conn->Execute("INSERT INTO [CarmeraInfoMng] ([DevID], [ChName]) VALUES (?, ?)",
                                      {vistrel::db::Value(i / 16), vistrel::db::Value(std::string(150, 'c'))}));
        ASSERT_TRUE(conn->Execute("COMMIT"));
    }
    // The client's connection to a new database, texts in English.
    void OpenInEnglish() {
        UseLanguage(L"English.xml");
        MakeDatabase();
        CString error;
        ASSERT_TRUE(theApp.OpenConnection(&error)) << vistrel::WideToUtf8(error.str());
    }
    // A failed statement's box, with the count of the failures after it.
    static CString FailureBox(int more = 0) {
        const CString one = FillTexts(GetLangString(lang::kDbOperationFailed), {theApp.m_strDbPath});
        if (more == 0) return one;
        return one + L"\r\n\r\n" + FillTexts(GetLangString(lang::kDbMoreFailures), {CString(std::to_wstring(more))});
    }
    // 1 KiB of noise over a page in the middle of the file; the file's bytes after it.
    std::string DamageAMiddlePage() {
        std::string bytes = Bytes(theApp.m_strDbPath);
        const size_t middle = bytes.size() / 1024 / 2 * 1024;
        for (size_t i = 0; i < 1024; ++i) bytes[middle + i] = char((i * 7919 + 13) >> 3);
        Put(theApp.m_strDbPath, bytes);
        return bytes;
    }

    CString dir_, keyFile_;
    std::unique_ptr<vistrel::db::Connection> conn_;
};

}  // namespace

// Each refused database gets its own text in the loaded language with the file's path; a
// password that does not open the database names the password file that held it.
TEST_F(DbMessages, StartUpRefusalsNameTheFilesInTheLoadedLanguage) {
    struct Case {
        const char* what;
        std::function<void(DbMessages*)> spoil;
        int text;
        bool keyFileFirst;  // the text names the password file, then the database
    };
    const Case cases[] = {
        {"no bytes", [](DbMessages*) { Put(theApp.m_strDbPath, ""); }, lang::kDbEmptyAtStart, false},
        {"a password file whose password does not open it",
         [](DbMessages* t) {
             t->MakeDatabase();
             Put(t->keyFile_, "another\r\n");
             theApp.m_strDbPassword = L"another";
         },
         lang::kDbKeyFileDoesNotOpen, true},
        {"no password file, made with another password",
         [](DbMessages* t) {
             t->MakeDatabase();
             theApp.m_strDbPassword = L"another";
         },
         lang::kDbDefaultKeyDoesNotOpen, false},
        {"a damaged page in the middle",
         [](DbMessages* t) {
             t->MakeDatabase();
             t->DamageAMiddlePage();
         },
         lang::kDbDamagedAtStart, false},
        {"cut inside a page",
         [](DbMessages* t) {
             t->MakeDatabase();
             Put(theApp.m_strDbPath, Bytes(theApp.m_strDbPath).substr(0, 3000));
         },
         lang::kDbDamagedAtStart, false},
    };
    for (const wchar_t* language : {L"English.xml", L"Chinese Simplified.xml"}) {
        UseLanguage(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            DeleteFileW(theApp.m_strDbPath);
            DeleteFileW(keyFile_);
            theApp.m_strDbPassword = L"qorda";
            ASSERT_NO_FATAL_FAILURE(c.spoil(this));
            const std::string before = Bytes(theApp.m_strDbPath);
            CString error;
            EXPECT_FALSE(theApp.OpenConnection(&error));
            const CString other = c.text == lang::kDbKeyFileDoesNotOpen || c.text == lang::kDbDefaultKeyDoesNotOpen
                                      ? keyFile_
                                      : CString();
            const CString expected = c.keyFileFirst ? FillTexts(GetLangString(c.text), {keyFile_, theApp.m_strDbPath})
                                                    : FillTexts(GetLangString(c.text), {theApp.m_strDbPath, other});
            EXPECT_EQ(error, expected) << vistrel::WideToUtf8(error.str());
            EXPECT_NE(error.Find(theApp.m_strDbPath), -1);
            EXPECT_TRUE(Bytes(theApp.m_strDbPath) == before) << "the database changed";
        }
    }
}

// The database cannot tell a password that does not open the file from a damaged first page: a
// first page overwritten past its salt is refused as a wrong password is. So the message names
// both causes and what to do for each, with the password file in place and without it.
TEST_F(DbMessages, ARefusedPasswordAlsoNamesADamagedFirstPage) {
    struct Words {
        const wchar_t* language;
        const wchar_t* damaged;   // the second cause
        const wchar_t* database;  // what to do for it
    };
    const Words words[] = {
        {L"English.xml", L"first page is damaged", L"put back a copy of the database"},
        {L"Chinese Simplified.xml", L"\x7b2c\x4e00\x9875\x5df2\x635f\x574f",
         L"\x653e\x56de\x6570\x636e\x5e93\x7684\x526f\x672c"},
    };
    for (const Words& w : words) {
        UseLanguage(w.language);
        for (bool keyFile : {true, false}) {
            SCOPED_TRACE(vistrel::WideToUtf8(w.language) +
                         (keyFile ? ", password file in place" : ", no password file"));
            DeleteFileW(theApp.m_strDbPath);
            DeleteFileW(keyFile_);
            ASSERT_NO_FATAL_FAILURE(MakeDatabase());
            if (keyFile) Put(keyFile_, "qorda\r\n");
            std::string bytes = Bytes(theApp.m_strDbPath);
            for (size_t i = 16; i < 1024; ++i) bytes[i] = char((i * 7919 + 13) >> 3);
            Put(theApp.m_strDbPath, bytes);
            CString error;
            EXPECT_FALSE(theApp.OpenConnection(&error));
            const std::string shown = vistrel::WideToUtf8(error.str());
            EXPECT_EQ(error,
                      keyFile
                          ? FillTexts(GetLangString(lang::kDbKeyFileDoesNotOpen), {keyFile_, theApp.m_strDbPath})
                          : FillTexts(GetLangString(lang::kDbDefaultKeyDoesNotOpen), {theApp.m_strDbPath, keyFile_}));
            EXPECT_NE(error.Find(w.damaged), -1) << shown;
            EXPECT_NE(error.Find(w.database), -1) << shown;
            EXPECT_NE(error.Find(keyFile_), -1) << shown;
            EXPECT_TRUE(Bytes(theApp.m_strDbPath) == bytes) << "the database changed";
        }
    }
}

// The failures one message's handling meets show as one box once it is done: the first one's
// text and how many followed. Those met while the box shows make the next one.
TEST_F(DbMessages, ABurstOfFailuresIsOneBox) {
    ASSERT_NO_FATAL_FAILURE(OpenInEnglish());
    std::vector<CString> boxes;
    bool failWhileShown = true;
    SetDbErrorSink(
        [&](const CString& m) {
            boxes.push_back(m);
            if (failWhileShown) {
                failWhileShown = false;
                ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
            }
        },
        true);
    for (int i = 0; i < 22; ++i) ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
    EXPECT_TRUE(boxes.empty()) << "a box inside the running message";
    RunUntilIdle();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], FailureBox(21));
    EXPECT_EQ(boxes[1], FailureBox());

    // The next burst, after the loop went idle.
    ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
    RunUntilIdle();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], FailureBox());
}

// A start-up that ends before the message loop runs still shows the failures it gathered.
TEST_F(DbMessages, AStartUpThatEndsShowsItsGatheredFailures) {
    ASSERT_NO_FATAL_FAILURE(OpenInEnglish());
    std::vector<CString> boxes;
    SetDbErrorSink([&](const CString& m) { boxes.push_back(m); }, true);
    ClientStartUp() = ClientStartUpHooks();
    ClientStartUp().initInstance = [](CVistrelApp&) {
        ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
        ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
        return FALSE;
    };
    EXPECT_FALSE(theApp.InitInstance());
    ClientStartUp() = ClientStartUpHooks();
    EXPECT_EQ(boxes, std::vector<CString>{FailureBox(1)});
    RunUntilIdle();
    EXPECT_EQ(boxes.size(), 1u) << "shown twice";
}

// A message of another kind (the log's lost lines) shown while a burst gathers is a box of its
// own: it is not counted among the database's failures, whichever came first.
TEST_F(DbMessages, AnotherKindOfMessageIsNotCountedInABurst) {
    ASSERT_NO_FATAL_FAILURE(OpenInEnglish());
    std::vector<CString> boxes;
    SetDbErrorSink([&](const CString& m) { boxes.push_back(m); }, true);
    for (bool logFirst : {true, false}) {
        SCOPED_TRACE(logFirst ? "the log's message first" : "the database's failures first");
        boxes.clear();
        if (logFirst) ShowErrorLater(L"lines lost");
        ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
        ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
        if (!logFirst) ShowErrorLater(L"lines lost");
        RunUntilIdle();
        std::sort(boxes.begin(), boxes.end());
        std::vector<CString> want = {L"lines lost", FailureBox(1)};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(boxes, want);
    }
}

// A damaged page met during a run (the file passed no check: it was damaged after the start) is
// said once, in the loaded language; every write after it is refused unshown, and the file stays.
TEST_F(DbMessages, ADamagedFileMetDuringARunIsSaidOnceAndNotWritten) {
    UseLanguage(L"Chinese Simplified.xml");
    MakeDatabase();
    const std::string damaged = DamageAMiddlePage();
    std::string why;
    conn_ = vistrel::db::Connection::Open(vistrel::WideToUtf8(theApp.m_strDbPath.str()), "qorda",
                                          vistrel::db::Connection::Mode::OpenExisting, &why);
    ASSERT_TRUE(conn_) << why;
    SetDbConnection(conn_.get());
    std::vector<CString> shown;
    SetDbErrorSink([&](const CString& m) { shown.push_back(m); });

    EXPECT_EQ(CountRows(L"SELECT * FROM [CarmeraInfoMng]"), 0);
    EXPECT_FALSE(ExecuteSql(L"UPDATE [CarmeraInfoMng] SET [ChName] = 'x'"));
    EXPECT_EQ(ExecuteInsert(L"INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('a')"), -1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], FillTexts(GetLangString(lang::kDbDamagedRun), {theApp.m_strDbPath}));
    EXPECT_EQ(shown.size(), 1u);
    SetDbConnection(nullptr);
    conn_.reset();
    EXPECT_TRUE(Bytes(theApp.m_strDbPath) == damaged) << "the damaged file was written";
}

// Met after another failure of the same burst, the damaged file still leads its box: said once,
// it is not counted away among the others.
TEST_F(DbMessages, ADamagedFileLeadsTheBurstItEnds) {
    UseLanguage(L"English.xml");
    MakeDatabase();
    DamageAMiddlePage();
    std::string why;
    conn_ = vistrel::db::Connection::Open(vistrel::WideToUtf8(theApp.m_strDbPath.str()), "qorda",
                                          vistrel::db::Connection::Mode::OpenExisting, &why);
    ASSERT_TRUE(conn_) << why;
    SetDbConnection(conn_.get());
    std::vector<CString> boxes;
    SetDbErrorSink([&](const CString& m) { boxes.push_back(m); }, true);
    ExecuteSql(L"INSERT INTO [Nowhere] VALUES (1)");
    CountRows(L"SELECT * FROM [CarmeraInfoMng]");
    ExecuteSql(L"UPDATE [CarmeraInfoMng] SET [ChName] = 'x'");
    RunUntilIdle();
    const CString damaged = FillTexts(GetLangString(lang::kDbDamagedRun), {theApp.m_strDbPath});
    EXPECT_EQ(boxes,
              std::vector<CString>{damaged + L"\r\n\r\n" + FillTexts(GetLangString(lang::kDbMoreFailures), {L"1"})});
}
