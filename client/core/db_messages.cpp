/*
 * Turns a refused opening or a failed operation of the database into the message for the user.
 * Both switches pick a language text by the kind of failure and pass it to Filled with the paths
 * it concerns; kinds without a text of their own end at a general one. The error's detail is UTF-8
 * and reaches the message only when the language text is empty.
 */
#include "db_messages.h"

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {

using vistrel::db::Failure;
using vistrel::localdb::OpenRefusal;

CString Filled(int text, std::initializer_list<CString> parts, const std::string& detail) {
    const CString shown = GetLangString(text);
    if (!shown.IsEmpty()) return FillTexts(shown, parts);
    CString fallback = *parts.begin();
    return fallback + L": " + CString(vistrel::Utf8ToWide(detail));
}

}  // namespace

CString DbOpenRefusalText(const OpenRefusal& why, const CString& dbPath, const CString& keyFile, bool keyFileExists) {
    switch (why.kind) {
    case OpenRefusal::kEmpty: return Filled(lang::kDbEmptyAtStart, {dbPath}, why.detail);
    case OpenRefusal::kKeyRefused:
        // The order of the parts matters to the fallback, which names only the first: the key file
        // when it exists, otherwise the database.
        return keyFileExists ? Filled(lang::kDbKeyFileDoesNotOpen, {keyFile, dbPath}, why.detail)
                             : Filled(lang::kDbDefaultKeyDoesNotOpen, {dbPath, keyFile}, why.detail);
    case OpenRefusal::kDamaged: return Filled(lang::kDbDamagedAtStart, {dbPath}, why.detail);
    case OpenRefusal::kMissingTable:
        return Filled(lang::kDbLacksTable, {dbPath, CString(vistrel::Utf8ToWide(why.table))}, why.detail);
    case OpenRefusal::kNoAccess: return Filled(lang::kDbNoAccessAtStart, {dbPath}, why.detail);
    case OpenRefusal::kBusy: return Filled(lang::kDbBusyAtStart, {dbPath}, why.detail);
    case OpenRefusal::kNone:
    case OpenRefusal::kOther: break;
    }
    return Filled(lang::kDbOpenFailedAtStart, {dbPath}, why.detail);
}

CString DbErrorText(const vistrel::localdb::Error& error, const CString& dbPath) {
    switch (error.kind) {
    case Failure::kNotADatabase:
    case Failure::kDamaged: return Filled(lang::kDbDamagedRun, {dbPath}, error.text);
    case Failure::kDiskFull: return Filled(lang::kDbDiskFull, {dbPath}, error.text);
    case Failure::kNoAccess: return Filled(lang::kDbNoAccessRun, {dbPath}, error.text);
    case Failure::kBusy: return Filled(lang::kDbBusyRun, {dbPath}, error.text);
    case Failure::kNone:
    case Failure::kOther: break;
    }
    return Filled(lang::kDbOperationFailed, {dbPath}, error.text);
}

CString DbNotOpenText(const CString& dbPath) { return Filled(lang::kDbNotOpen, {dbPath}, "the database is not open"); }
