// What the operator reads of the database's failures, in the loaded language with the files'
// paths: why start-up did not open the database, and what an operation met during a run.
// Without a language table the path and the database's own words stand in.
#pragma once
#include <afxwin.h>

#include "local_db.h"

// Why the database at dbPath was not opened. keyFile is the password file's path, named as the
// one whose password does not open the database when it exists (keyFileExists); otherwise as the
// missing file that may have held the database's password. A password that does not open the
// database is told beside a damaged first page, which looks the same, with what to do for each.
CString DbOpenRefusalText(const vistrel::localdb::OpenRefusal& why, const CString& dbPath, const CString& keyFile,
                          bool keyFileExists);
// A failure an operation on the database at dbPath met during a run.
CString DbErrorText(const vistrel::localdb::Error& error, const CString& dbPath);
// An operation found no open database.
CString DbNotOpenText(const CString& dbPath);
