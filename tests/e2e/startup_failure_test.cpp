// Vistrel.exe refusing to start: its database password file cannot be read, the database
// cannot be created, or the database it finds was keyed with another password.
// Each time it says why, ends, and leaves the database file as it was.
#include <gtest/gtest.h>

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
    const Case cases[] = {
        {"password file unreadable",
         [](const ProgramFolder& f) {
             return MakeDatabase(f, "qorda") && CreateDirectoryW((f.Dir() + L"Vistrel.dbkey").c_str(), nullptr);
         },
         [](const ProgramFolder&) { return std::wstring(L"cannot read "); }},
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
    }
}
