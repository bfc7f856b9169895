// Vistrel.exe refusing to start: its database password file cannot be read or was protected
// for another Windows user, the database cannot be created, the database it finds does not
// open with the password, has no bytes or is damaged, or no language file reads. Each time it
// says why in the operator's language, naming the file, ends, and leaves the database file and
// the password file as they were. A language file that does not read gives way to another.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "db.h"
#include "e2e_helpers.h"
#include "lang_ids.h"
#include "program_folder.h"
#include "winrig.h"

namespace {

using e2e::Narrow;
using e2e::ProgramFolder;

// A database file as an earlier run leaves it, keyed with key.
bool MakeDatabase(const ProgramFolder& folder, const std::string& key) {
    std::string error;
    auto c = vistrel::db::Connection::Open(Narrow(folder.Dir() + L"Vistrel.mdb"), key,
                                           vistrel::db::Connection::Mode::CreateIfMissing, &error);
    return c && c->Execute("CREATE TABLE kept(v TEXT)") && c->Execute("INSERT INTO kept VALUES('row')");
}

bool PutFile(const ProgramFolder& folder, const wchar_t* name, const std::string& bytes) {
    FILE* f = _wfopen((folder.Dir() + name).c_str(), L"wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// The settings file choosing the second shipped language (Chinese).
bool ChooseChinese(const ProgramFolder& folder) {
    std::string xml = folder.ReadFile(L"Vistrel.xml");
    const size_t at = xml.find("cursel=\"1\"");
    return at != std::string::npos && PutFile(folder, L"Vistrel.xml", xml.replace(at, 10, "cursel=\"2\""));
}

// A language file's entry with the paths put in for its "%s", in order.
std::wstring Message(const wchar_t* languageFile, int index, std::initializer_list<std::wstring> paths) {
    std::wstring text = e2e::LanguageString(languageFile, index);
    size_t from = 0;
    for (const std::wstring& path : paths) {
        const size_t at = text.find(L"%s", from);
        if (at == std::wstring::npos) break;
        text.replace(at, 2, path);
        from = at + path.size();
    }
    return text;
}

struct Found {
    DWORD pid;
    const std::wstring* part;
    HWND dialog;
};

BOOL CALLBACK FindPartInChild(HWND child, LPARAM l) {
    auto* f = reinterpret_cast<Found*>(l);
    if (rig::Text(child).find(*f->part) == std::wstring::npos) return TRUE;
    f->dialog = GetAncestor(child, GA_ROOT);
    return FALSE;
}

BOOL CALLBACK FindPartInTop(HWND top, LPARAM l) {
    auto* f = reinterpret_cast<Found*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(top, &pid);
    if (pid != f->pid || !IsWindowVisible(top)) return TRUE;
    EnumChildWindows(top, FindPartInChild, l);
    return f->dialog ? FALSE : TRUE;
}

// The visible window of the process that shows a text holding part.
HWND WaitShowing(DWORD pid, const std::wstring& part) {
    Found f{pid, &part, nullptr};
    rig::PumpUntil(
        [&] {
            EnumWindows(FindPartInTop, LPARAM(&f));
            return f.dialog != nullptr;
        },
        30000);
    return f.dialog;
}

struct Case {
    const char* what;
    std::function<bool(const ProgramFolder&)> prepare;
    std::function<std::wstring(const ProgramFolder&)> shown;  // part of the message
    // A language file that does not read: its notice is answered first.
    std::function<std::wstring(const ProgramFolder&)> unreadableLanguage = nullptr;
};

// Answers the window of the process that shows a text holding part with OK, after its screenshot
// (screenshots\SHOT.png) when named; false when none shows.
void AnswerWindow(HWND window, const wchar_t* shot) {
    if (shot) rig::SavePng(rig::CaptureSettled(window), rig::ProgramDir() + L"screenshots\\" + shot + L".png");
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(window, IDOK)));
}
bool Answer(DWORD pid, const std::wstring& part, const wchar_t* shot = nullptr) {
    HWND window = WaitShowing(pid, part);
    if (window) AnswerWindow(window, shot);
    return window != nullptr;
}

// Whether a child of window shows a text holding part.
bool Shows(HWND window, const std::wstring& part) {
    Found f{0, &part, nullptr};
    EnumChildWindows(window, FindPartInChild, LPARAM(&f));
    return f.dialog != nullptr;
}

// The notice that the language file does not read, in both shipped languages whichever loaded:
// answered as Answer does (in one language too); false when no window shows it in both.
bool AnswerLanguageNotice(DWORD pid, const std::wstring& file, const wchar_t* shot = nullptr) {
    const std::wstring inEnglish = Message(L"English.xml", lang::kLanguageFileUnreadable, {file});
    const std::wstring inChinese = Message(L"Chinese Simplified.xml", lang::kLanguageFileUnreadable, {file});
    HWND window = WaitShowing(pid, inChinese);
    if (!window) window = WaitShowing(pid, inEnglish);
    if (!window) return false;
    const bool both = Shows(window, inEnglish) && Shows(window, inChinese);
    if (!both) ADD_FAILURE() << "the notice is in one language only:\n" << e2e::DescribeTopWindows(pid);
    AnswerWindow(window, shot);
    return both;
}

// Noise of a fixed pattern, as a failing disk leaves it.
std::string Noise(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 2463534242u;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    return bytes;
}

}  // namespace

TEST(VistrelExeStartup, FailuresSayWhyEndAndLeaveTheDatabaseAsItWas) {
    const wchar_t* const english = L"English.xml";
    const wchar_t* const chinese = L"Chinese Simplified.xml";
    const auto wrongKeyFile = [](const ProgramFolder& f) {
        return MakeDatabase(f, "qorda") && PutFile(f, L"Vistrel.dbkey", "another\r\n");
    };
    const auto unreadableKey = [](const ProgramFolder& f) {
        return MakeDatabase(f, "qorda") && CreateDirectoryW((f.Dir() + L"Vistrel.dbkey").c_str(), nullptr);
    };
    const Case cases[] = {
        {"password file unreadable", unreadableKey,
         [&](const ProgramFolder& f) { return Message(english, 1026, {f.Dir() + L"Vistrel.dbkey"}); }},
        {"password file unreadable, Chinese chosen",
         [&](const ProgramFolder& f) { return unreadableKey(f) && ChooseChinese(f); },
         [&](const ProgramFolder& f) { return Message(chinese, 1026, {f.Dir() + L"Vistrel.dbkey"}); }},
        {"password file unreadable, the chosen language's file missing",
         [&](const ProgramFolder& f) {
             return unreadableKey(f) && ChooseChinese(f) && DeleteFileW((f.Dir() + L"Language\\" + chinese).c_str());
         },
         [&](const ProgramFolder& f) { return Message(english, 1026, {f.Dir() + L"Vistrel.dbkey"}); },
         [&](const ProgramFolder& f) { return f.Dir() + L"Language\\" + chinese; }},
        {"password file protected for another Windows user",
         [](const ProgramFolder& f) {
             // Base64 that is not data protected for this user: as a file brought from elsewhere.
             return MakeDatabase(f, "qorda") && PutFile(f, L"Vistrel.dbkey", "dpapi:aGVsbG8=\r\n");
         },
         [&](const ProgramFolder& f) { return Message(english, 1027, {f.Dir() + L"Vistrel.dbkey"}); }},
        {"database cannot be created",
         [](const ProgramFolder& f) {
             // The new database is built aside and moved into place: a folder of that name,
             // not empty, can be neither removed nor opened.
             const std::wstring aside = f.Dir() + L"Vistrel.mdb.new";
             return CreateDirectoryW(aside.c_str(), nullptr) && CreateDirectoryW((aside + L"\\kept").c_str(), nullptr);
         },
         [](const ProgramFolder&) { return std::wstring(L"Failed to create the local database."); }},
        {"no password file, the database keyed with another password",
         [](const ProgramFolder& f) { return MakeDatabase(f, "another"); },
         [&](const ProgramFolder& f) {
             return Message(english, lang::kDbDefaultKeyDoesNotOpen,
                            {f.Dir() + L"Vistrel.mdb", f.Dir() + L"Vistrel.dbkey"});
         }},
        {"the password file's password does not open the database", wrongKeyFile,
         [&](const ProgramFolder& f) {
             return Message(english, lang::kDbKeyFileDoesNotOpen,
                            {f.Dir() + L"Vistrel.dbkey", f.Dir() + L"Vistrel.mdb"});
         }},
        {"the password file's password does not open the database, Chinese chosen",
         [&](const ProgramFolder& f) { return wrongKeyFile(f) && ChooseChinese(f); },
         [&](const ProgramFolder& f) {
             return Message(chinese, lang::kDbKeyFileDoesNotOpen,
                            {f.Dir() + L"Vistrel.dbkey", f.Dir() + L"Vistrel.mdb"});
         }},
        {"a database of no bytes", [](const ProgramFolder& f) { return PutFile(f, L"Vistrel.mdb", ""); },
         [&](const ProgramFolder& f) { return Message(english, lang::kDbEmptyAtStart, {f.Dir() + L"Vistrel.mdb"}); }},
        {"a database of no bytes, Chinese chosen",
         [](const ProgramFolder& f) { return PutFile(f, L"Vistrel.mdb", "") && ChooseChinese(f); },
         [&](const ProgramFolder& f) { return Message(chinese, lang::kDbEmptyAtStart, {f.Dir() + L"Vistrel.mdb"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder(L"startup");
        ASSERT_TRUE(c.prepare(folder));
        const std::string before = folder.ReadFile(L"Vistrel.mdb");
        const bool existed = GetFileAttributesW((folder.Dir() + L"Vistrel.mdb").c_str()) != INVALID_FILE_ATTRIBUTES;
        const std::string keyBefore = folder.ReadFile(L"Vistrel.dbkey");

        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(folder.Start(&pi));
        if (c.unreadableLanguage) {
            EXPECT_TRUE(AnswerLanguageNotice(pi.dwProcessId, c.unreadableLanguage(folder))) << "no notice before";
        }
        const std::wstring part = c.shown(folder);
        ASSERT_FALSE(part.empty());
        HWND message = WaitShowing(pi.dwProcessId, part);
        EXPECT_NE(message, nullptr) << "no window shows its reason";
        if (message) PostMessageW(message, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(message, IDOK)));
        const DWORD code = e2e::WaitExit(pi);
        if (code == ~0u) TerminateProcess(pi.hProcess, 99);
        EXPECT_NE(code, ~0u) << "it ends";
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);

        EXPECT_EQ(GetFileAttributesW((folder.Dir() + L"Vistrel.mdb").c_str()) != INVALID_FILE_ATTRIBUTES, existed);
        EXPECT_TRUE(folder.ReadFile(L"Vistrel.mdb") == before) << "the database file changed";
        if (existed) {
            EXPECT_TRUE(folder.ReadFile(L"Vistrel.dbkey") == keyBefore) << "the password file changed";
        }
    }
}

// One page in the middle of a working database overwritten with noise: start-up's check of the
// whole file finds it before the login, says so naming the file, ends, and the file keeps its bytes.
TEST(VistrelExeStartup, ADamagedPageInTheMiddleOfTheDatabaseIsFoundAtStartAndLeftAsItWas) {
    ProgramFolder folder(L"startup_damaged");
    ASSERT_NO_FATAL_FAILURE(e2e::RegisterAdmin(folder));
    ASSERT_TRUE(e2e::SeedDevices(folder));
    {
        auto conn = folder.OpenDatabase();
        ASSERT_TRUE(conn);
        ASSERT_TRUE(conn->Execute("BEGIN"));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(conn->Execute("INSERT INTO [CarmeraInfoMng] ([DevID], [ChNo], [ChName]) VALUES (?, ?, ?)",
                                      {vistrel::db::Value(1 + i / 16), vistrel::db::Value(i % 16 + 1),
                                       vistrel::db::Value("Camera " + std::to_string(i) + std::string(100, '.'))}));
        ASSERT_TRUE(conn->Execute("COMMIT"));
    }
    std::string bytes = folder.ReadFile(L"Vistrel.mdb");
    const size_t pages = bytes.size() / 1024;
    ASSERT_GE(pages, 54u);
    bytes.replace(pages / 2 * 1024, 1024, Noise(1024));
    ASSERT_TRUE(PutFile(folder, L"Vistrel.mdb", bytes));
    const std::string keyBefore = folder.ReadFile(L"Vistrel.dbkey");

    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(folder.Start(&pi));
    EXPECT_TRUE(Answer(pi.dwProcessId,
                       Message(L"English.xml", lang::kDbDamagedAtStart, {folder.Dir() + L"Vistrel.mdb"}),
                       L"startup_database_damaged"))
        << "no window names the damaged database; the client shows:\n"
        << e2e::DescribeTopWindows(pi.dwProcessId);
    const DWORD code = e2e::WaitExit(pi);
    if (code == ~0u) TerminateProcess(pi.hProcess, 99);
    EXPECT_NE(code, ~0u) << "it ends";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(folder.ReadFile(L"Vistrel.mdb") == bytes) << "the damaged database was written";
    EXPECT_TRUE(folder.ReadFile(L"Vistrel.dbkey") == keyBefore);
}

// The chosen language file missing, cut or noise: the other shipped language loads, says which
// file could not be read in both languages (the operator chose the one whose file is gone), and
// the registration dialog shows its texts. With no
// language file that reads, the one built-in text names the folder and the client ends, having
// made nothing.
TEST(VistrelExeStartup, ALanguageFileThatDoesNotReadGivesWayToAnotherOrEndsNamingTheFolder) {
    const wchar_t* const chinese = L"Chinese Simplified.xml";
    struct Spoil {
        const char* what;
        std::function<bool(const ProgramFolder&)> spoil;
    };
    const auto english = [](const ProgramFolder& f) { return f.Dir() + L"Language\\English.xml"; };
    const Spoil spoils[] = {
        {"removed", [&](const ProgramFolder& f) { return DeleteFileW(english(f).c_str()) != FALSE; }},
        {"cut and followed by garbage",
         [&](const ProgramFolder& f) {
             const std::string xml = e2e::ReadAll(english(f));
             return PutFile(f, L"Language\\English.xml", xml.substr(0, xml.size() / 2) + "<<<&&&");
         }},
        {"noise", [&](const ProgramFolder& f) { return PutFile(f, L"Language\\English.xml", Noise(20000)); }},
    };
    for (const Spoil& s : spoils) {
        SCOPED_TRACE(s.what);
        ProgramFolder folder(L"startup_language");
        ASSERT_TRUE(s.spoil(folder));
        e2e::Client client(folder);
        ASSERT_TRUE(client.Started());
        EXPECT_TRUE(AnswerLanguageNotice(client.Pid(), english(folder), L"startup_language_file"))
            << "no notice names the language file; the client shows:\n"
            << e2e::DescribeTopWindows(client.Pid());
        HWND regist = e2e::WaitDialogWithChild(client.Pid(), e2e::kConfirmEdit);
        ASSERT_NE(regist, nullptr);
        const std::wstring title = e2e::LanguageString(chinese, lang::kRegisterUser);
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(rig::Text(regist), title);
        e2e::Press(regist, IDCANCEL);
        EXPECT_NE(client.WaitExit(), ~0u) << "it ends";
    }

    {
        // At the login the list shows the language in use, which is not tried again, and the
        // settings file keeps the choice.
        ProgramFolder folder(L"startup_language_login");
        e2e::RegisterAdmin(folder);
        const std::string settings = folder.ReadFile(L"Vistrel.xml");
        ASSERT_TRUE(DeleteFileW(english(folder).c_str()));
        e2e::Client client(folder);
        ASSERT_TRUE(client.Started());
        const std::wstring notice = Message(chinese, lang::kLanguageFileUnreadable, {english(folder)});
        EXPECT_TRUE(AnswerLanguageNotice(client.Pid(), english(folder)));
        HWND login = e2e::WaitDialogWithChild(client.Pid(), e2e::kUserCombo);
        ASSERT_NE(login, nullptr) << e2e::DescribeTopWindows(client.Pid());
        EXPECT_EQ(rig::Text(GetDlgItem(login, e2e::kLanguageCombo)), L"\u7b80\u4f53\u4e2d\u6587");
        Found again{client.Pid(), &notice, nullptr};
        EnumWindows(FindPartInTop, LPARAM(&again));
        EXPECT_EQ(again.dialog, nullptr) << "the notice came twice";
        e2e::Press(login, IDCANCEL);
        EXPECT_NE(client.WaitExit(), ~0u) << "it ends";
        EXPECT_EQ(folder.ReadFile(L"Vistrel.xml"), settings);
    }

    ProgramFolder folder(L"startup_no_language");
    for (const wchar_t* file : {L"English.xml", chinese})
        ASSERT_TRUE(DeleteFileW((folder.Dir() + L"Language\\" + file).c_str()));
    ASSERT_TRUE(PutFile(folder, L"Language\\Other.xml", "<<<&&&"));
    e2e::Client client(folder);
    ASSERT_TRUE(client.Started());
    EXPECT_TRUE(Answer(client.Pid(), L"No language file in the folder " + folder.Dir() + L"Language\\ can be read",
                       L"startup_no_language_file"))
        << "no message names the language folder; the client shows:\n"
        << e2e::DescribeTopWindows(client.Pid());
    EXPECT_NE(client.WaitExit(), ~0u) << "it ends";
    EXPECT_EQ(GetFileAttributesW((folder.Dir() + L"Vistrel.mdb").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((folder.Dir() + L"Vistrel.dbkey").c_str()), INVALID_FILE_ATTRIBUTES);
}
