// Vistrel.exe refusing to start: its database password file cannot be read or was protected
// for another Windows user, the database cannot be created, or the database it finds was
// keyed with another password. Each time it says why in the operator's language, ends, and
// leaves the database file and the password file as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "db.h"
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

// A language file's entry with the path put in for "%s".
std::wstring Message(const wchar_t* languageFile, int index, const std::wstring& path) {
    std::wstring text = e2e::LanguageString(languageFile, index);
    const size_t at = text.find(L"%s");
    return at == std::wstring::npos || text.empty() ? text : text.replace(at, 2, path);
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
    rig::PumpUntil([&] {
        EnumWindows(FindPartInTop, LPARAM(&f));
        return f.dialog != nullptr;
    }, 30000);
    return f.dialog;
}

struct Case {
    const char* what;
    std::function<bool(const ProgramFolder&)> prepare;
    std::function<std::wstring(const ProgramFolder&)> shown;  // part of the message
};

}  // namespace

TEST(VistrelExeStartup, FailuresSayWhyEndAndLeaveTheDatabaseAsItWas) {
    const wchar_t* const english = L"English.xml";
    const wchar_t* const chinese = L"Chinese Simplified.xml";
    const auto unreadableKey = [](const ProgramFolder& f) {
        return MakeDatabase(f, "qorda") && CreateDirectoryW((f.Dir() + L"Vistrel.dbkey").c_str(), nullptr);
    };
    const Case cases[] = {
        {"password file unreadable", unreadableKey,
         [&](const ProgramFolder& f) { return Message(english, 1026, f.Dir() + L"Vistrel.dbkey"); }},
        {"password file unreadable, Chinese chosen",
         [&](const ProgramFolder& f) { return unreadableKey(f) && ChooseChinese(f); },
         [&](const ProgramFolder& f) { return Message(chinese, 1026, f.Dir() + L"Vistrel.dbkey"); }},
        {"password file unreadable, the chosen language's file missing",
         [&](const ProgramFolder& f) {
             return unreadableKey(f) && ChooseChinese(f) &&
                    DeleteFileW((f.Dir() + L"Language\\" + chinese).c_str());
         },
         [&](const ProgramFolder& f) { return Message(english, 1026, f.Dir() + L"Vistrel.dbkey"); }},
        {"password file protected for another Windows user",
         [](const ProgramFolder& f) {
             // Base64 that is not data protected for this user: as a file brought from elsewhere.
             return MakeDatabase(f, "qorda") && PutFile(f, L"Vistrel.dbkey", "dpapi:aGVsbG8=\r\n");
         },
         [&](const ProgramFolder& f) { return Message(english, 1027, f.Dir() + L"Vistrel.dbkey"); }},
        {"database cannot be created",
         [](const ProgramFolder& f) {
             // The new database is built aside and moved into place: a folder of that name,
             // not empty, can be neither removed nor opened.
             const std::wstring aside = f.Dir() + L"Vistrel.mdb.new";
             return CreateDirectoryW(aside.c_str(), nullptr) && CreateDirectoryW((aside + L"\\kept").c_str(), nullptr);
         },
         [](const ProgramFolder&) { return std::wstring(L"Failed to create the local database."); }},
        {"database keyed with another password",
         [](const ProgramFolder& f) { return MakeDatabase(f, "another"); },
         [](const ProgramFolder&) { return std::wstring(L"not a database"); }},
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
        if (existed) EXPECT_TRUE(folder.ReadFile(L"Vistrel.dbkey") == keyBefore) << "the password file changed";
    }
}
