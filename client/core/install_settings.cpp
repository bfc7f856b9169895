#include "install_settings.h"

#include <windows.h>

#include <vector>

#include "vistrel/text_convert.h"

namespace {

enum class FileRead { Text, Missing, Failed };

// The first 4 KiB of a file, less a UTF-8 byte-order mark.
FileRead ReadHead(const std::wstring& path, std::string* text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Failed;
    }
    std::vector<char> buf(4096);
    DWORD n = 0;
    BOOL ok = ReadFile(f, buf.data(), DWORD(buf.size()), &n, nullptr);
    CloseHandle(f);
    if (!ok) return FileRead::Failed;
    text->assign(buf.data(), n);
    if (text->size() >= 3 && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    return FileRead::Text;
}

}  // namespace

bool LoadDbPassword(const std::wstring& appDir, std::wstring* password, std::wstring* error) {
    const std::wstring path = appDir + kDbPasswordFile;
    std::string text;
    const FileRead read = ReadHead(path, &text);
    if (read == FileRead::Missing) {
        *password = kDefaultDbPassword;
        return true;
    }
    if (read == FileRead::Failed) return *error = L"cannot read " + path, false;
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.empty()) return *error = L"the database password in " + path + L" is empty", false;
    *password = vistrel::Utf8ToWide(text);
    return true;
}

bool LoadDeviceDefaults(const std::wstring& appDir, DeviceDefaults* defaults, std::wstring* error) {
    const std::wstring path = appDir + kDeviceDefaultsFile;
    *defaults = DeviceDefaults();
    std::string text;
    const FileRead read = ReadHead(path, &text);
    if (read == FileRead::Missing) return true;
    if (read == FileRead::Failed) return *error = L"cannot read " + path, false;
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
