// A new database as the client makes it, for fixtures: made once per process for each
// password and pair of P2P servers in the application object, then copied for each test;
// and quick key derivation for the programs whose tests open one each.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include "vistrel/text_convert.h"
#include "vistrel_app.h"

// Copies the new database to path (which must not exist); prefix names the kept files.
inline bool CopyFreshDatabase(const CString& path, const wchar_t* prefix) {
    struct Made {
        std::string key;
        CString file;
    };
    static struct Files {
        std::vector<Made> made;
        ~Files() {
            for (const Made& m : made) ::DeleteFileW(m.file);
        }
    } files;
    const std::string key = vistrel::WideToUtf8(theApp.m_strDbPassword.str()) + '\n' + theApp.m_szTutkServer[0] + '\n' +
                            theApp.m_szTutkServer[1];
    for (const Made& m : files.made)
        if (m.key == key) return ::CopyFileW(m.file, path, TRUE) != 0;
    wchar_t tmp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, tmp);
    CString file;
    file.Format(L"%s%s_%lu_fresh%u.mdb", tmp, prefix, ::GetCurrentProcessId(), unsigned(files.made.size()));
    ::DeleteFileW(file);
    if (theApp.CreateDatabaseFile(file) != 1) return false;
    files.made.push_back({key, file});
    return ::CopyFileW(file, path, TRUE) != 0;
}

// Key derivation of the process's later connections with a count of 2 instead of the
// library's default (about 0.2 s under Wine for each database a test opens): for tests
// in which the derivation plays no part. Call it before the first database is made.
inline void UseQuickKeyDerivation() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter = 2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
