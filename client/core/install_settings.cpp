#include "install_settings.h"

#include <windows.h>

#include <vector>

#include "vistrel/text_convert.h"

bool LoadDbPassword(const std::wstring& appDir, std::wstring* password, std::wstring* error) {
    const std::wstring path = appDir + kDbPasswordFile;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            *password = kDefaultDbPassword;
            return true;
        }
        *error = L"cannot read " + path;
        return false;
    }
    std::vector<char> buf(4096);
    DWORD n = 0;
    BOOL ok = ReadFile(f, buf.data(), DWORD(buf.size()), &n, nullptr);
    CloseHandle(f);
    if (!ok) return *error = L"cannot read " + path, false;
    std::string text(buf.data(), n);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.empty()) return *error = L"the database password in " + path + L" is empty", false;
    *password = vistrel::Utf8ToWide(text);
    return true;
}

bool LoadDeviceDefaults(const std::wstring& appDir, DeviceDefaults* defaults, std::wstring* error) {
    const std::wstring path = appDir + kDeviceDefaultsFile;
    *defaults = DeviceDefaults();
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
        *error = L"cannot read " + path;
        return false;
    }
    std::vector<char> buf(4096);
    DWORD n = 0;
    BOOL ok = ReadFile(f, buf.data(), DWORD(buf.size()), &n, nullptr);
    CloseHandle(f);
    if (!ok) return *error = L"cannot read " + path, false;
    std::string text(buf.data(), n);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t at = 0, lineNo = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::wstring value = vistrel::Utf8ToWide(eq == std::string::npos ? std::string() : line.substr(eq + 1));
        if (key == "password" && eq != std::string::npos) {
            defaults->password = value;
        } else if (key == "address" && eq != std::string::npos && !value.empty()) {
            defaults->address = value;
        } else {
            // The line itself is not quoted: it may hold a password.
            *error = L"line " + std::to_wstring(lineNo) + L" of " + path + L" is not \"password=\" or \"address=\"";
            *defaults = DeviceDefaults();
            return false;
        }
    }
    return true;
}
