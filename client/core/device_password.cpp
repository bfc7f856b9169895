#include "device_password.h"

#include <wincrypt.h>

#include <vector>

namespace {

const wchar_t kPrefix[] = L"dpapi:";
const int kPrefixLength = int(sizeof kPrefix / sizeof kPrefix[0]) - 1;

}  // namespace

CString ProtectDevicePassword(const CString& password) {
    DATA_BLOB in = {DWORD(password.GetLength() * sizeof(WCHAR)),
                    reinterpret_cast<BYTE*>(const_cast<LPWSTR>(password.GetString()))};
    DATA_BLOB out = {};
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return CString();
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CString text;
    if (CryptBinaryToStringW(out.pbData, out.cbData, flags, nullptr, &chars)) {
        std::vector<wchar_t> buffer(chars + 1);
        if (CryptBinaryToStringW(out.pbData, out.cbData, flags, buffer.data(), &chars))
            text = CString(kPrefix) + buffer.data();
    }
    LocalFree(out.pbData);
    return text;
}

CString UnprotectDevicePassword(const CString& stored) {
    if (stored.GetLength() <= kPrefixLength || stored.Left(kPrefixLength) != kPrefix) return stored;
    const CString body = stored.Mid(kPrefixLength);
    DWORD bytes = 0;
    if (!CryptStringToBinaryW(body, body.GetLength(), CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr) ||
        bytes == 0)
        return stored;
    std::vector<BYTE> blob(bytes);
    if (!CryptStringToBinaryW(body, body.GetLength(), CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr, nullptr))
        return stored;
    DATA_BLOB in = {bytes, blob.data()};
    DATA_BLOB out = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return stored;
    CString clear(reinterpret_cast<LPCWSTR>(out.pbData), int(out.cbData / sizeof(WCHAR)));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return clear;
}
