/*
 * Converts device passwords between clear text and their stored form, and rewrites database values
 * still held in clear. Protecting runs the text's bytes through the Windows data protection and
 * then Base64; reading reverses this, or passes a value without the prefix through unchanged. Bulk
 * reading shares the values out among threads by a common counter. The rewriting functions collect
 * clear values first and then update row by row.
 */
#include "device_password.h"

#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "client_db.h"

namespace {

const wchar_t kPrefix[] = L"dpapi:";
// The array counts its terminator, so 7 - 1 gives 6 characters.
const int kPrefixLength = int(sizeof kPrefix / sizeof kPrefix[0]) - 1;

}  // namespace

CString ProtectDevicePassword(const CString& password) {
    // The size is in bytes and leaves the terminator out: 8 characters make 16 bytes. Reading
    // divides by the character size again and passes the length explicitly.
    DATA_BLOB in = {DWORD(password.GetLength() * sizeof(WCHAR)),
                    reinterpret_cast<BYTE*>(const_cast<LPWSTR>(password.GetString()))};
    DATA_BLOB out = {};
    // With the UI forbidden, the call fails rather than showing a prompt, which would block a
    // worker thread or start-up.
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return CString();
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CString text;
    // The first call only asks for the buffer size; the second fills it. Without line breaks the
    // stored text stays on one line.
    if (CryptBinaryToStringW(out.pbData, out.cbData, flags, nullptr, &chars)) {
        std::vector<wchar_t> buffer(chars + 1);
        if (CryptBinaryToStringW(out.pbData, out.cbData, flags, buffer.data(), &chars))
            text = CString(kPrefix) + buffer.data();
    }
    LocalFree(out.pbData);
    return text;
}

// Only the prefix is tested, so a damaged value still counts as protected and is never taken for a
// clear password.
bool IsProtectedDevicePassword(const CString& stored) {
    return stored.GetLength() >= kPrefixLength && stored.Left(kPrefixLength) == kPrefix;
}

bool ReadDevicePassword(const CString& stored, CString* clear) {
    *clear = CString();
    if (!IsProtectedDevicePassword(stored)) {
        *clear = stored;
        return true;
    }
    const CString body = stored.Mid(kPrefixLength);
    // Asks for the decoded size first. An empty body or a size of zero is refused here, before
    // there is a blob to unprotect.
    DWORD bytes = 0;
    if (body.IsEmpty() ||
        !CryptStringToBinaryW(body, body.GetLength(), CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr) ||
        bytes == 0)
        return false;
    std::vector<BYTE> blob(bytes);
    if (!CryptStringToBinaryW(body, body.GetLength(), CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr, nullptr))
        return false;
    DATA_BLOB in = {bytes, blob.data()};
    DATA_BLOB out = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    *clear = CString(reinterpret_cast<LPCWSTR>(out.pbData), int(out.cbData / sizeof(WCHAR)));
    // The system's buffer holds the clear password, so it is overwritten before it is given back.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

void ReadDevicePasswords(const std::vector<CString>& stored, std::vector<CString>* clear, std::vector<bool>* readable,
                         const std::function<void(size_t taken)>& progress) {
    const size_t n = stored.size();
    clear->assign(n, CString());
    // Chars rather than vector<bool>: threads write neighbouring elements at once, and packed bits
    // would share a byte and race.
    std::vector<char> ok(n, 0);
    std::atomic<size_t> next{0};
    auto work = [&](bool tell) {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            ok[i] = ReadDevicePassword(stored[i], &(*clear)[i]);
            // The counter includes values helpers are still reading. It also runs past n as each
            // thread looks for more work, hence the cap.
            if (tell) progress(std::min(next.load(), n));
        }
    };
    // A thread for every 32 values, up to the cores (at most 8); this thread is one of them.
    const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, n / 32 + 1});
    // For 100 values on eight cores the count is 100 / 32 + 1 = 4, so three helpers start. Below
    // 32 values everything runs on the calling thread.
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work, false);
    // An empty progress function turns the reports off; calling it would throw.
    work(bool(progress));
    for (std::thread& t : helpers) t.join();
    readable->assign(ok.begin(), ok.end());
}

CString UnprotectDevicePassword(const CString& stored) {
    CString clear;
    ReadDevicePassword(stored, &clear);
    return clear;
}

void ProtectPasswordsStoredInClear(LPCWSTR table, LPCWSTR keyColumn, LPCWSTR column,
                                   const std::vector<std::pair<int, CString>>& inClear) {
    // Names cannot be bound as parameters, so they go into the text, while the values are bound.
    // The last condition keeps a password changed since it was read from being overwritten.
    const CString sql = CString(L"UPDATE [") + table + L"] SET " + column + L" = ? WHERE " + keyColumn + L" = ? AND " +
                        column + L" = ?";
    for (const auto& [key, clear] : inClear) {
        const CString protectedForm = ProtectDevicePassword(clear);
        if (!protectedForm.IsEmpty()) ExecuteSql(sql, {protectedForm, key, clear});
    }
}

void ProtectP2PServerPasswords() {
    std::vector<std::pair<int, CString>> inClear;
    {
        // The inner block ends the recordset's scope before the updates to the same table begin. A
        // later run finds the converted values prefixed and skips them.
        auto rs = OpenRecordset(L"SELECT ID, UserPsw FROM [P2PServer] ORDER BY ID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            const FieldValue value = GetField(*rs, L"UserPsw");  // NULL in a new database's servers
            const CString stored = GetFieldText(value);
            if (!value.IsNull() && !IsProtectedDevicePassword(stored))
                inClear.push_back({GetFieldInt(GetField(*rs, L"ID")), stored});
        }
    }
    ProtectPasswordsStoredInClear(L"P2PServer", L"ID", L"UserPsw", inClear);
}
