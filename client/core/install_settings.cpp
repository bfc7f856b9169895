/*
 * Turns two optional files in the application folder into the database password and the new-device
 * defaults, or into an InstallFileError that InstallFileErrorText words for the operator. Both
 * loaders read through ReadHead, which keeps a missing file apart from an unreadable one: the
 * first leads to a default or a new password, the second to an error. LoadDbPassword makes a
 * random password only when neither key file nor database exists, since it could not open a
 * database already keyed. On failure the password output is left untouched, while the device
 * defaults return to their built-in values.
 */
#include "install_settings.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "device_password.h"
#include "lang_ids.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {

enum class FileRead { Text, Missing, Failed };

// The first 4 KiB of a file, less a UTF-8 byte-order mark.
FileRead ReadHead(const std::wstring& path, std::string* text) {
    // Opening fails while another program has the file open for writing; that gives Failed, so a
    // key file in use is not mistaken for an absent one.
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
    // An empty file is Text with no characters, not Missing, so it does not lead to a new password
    // being made.
    text->assign(buf.data(), n);
    if (text->size() >= 3 && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    return FileRead::Text;
}

bool Fail(InstallFileError* error, InstallFileError::Kind kind, const std::wstring& path, int line = 0) {
    *error = InstallFileError{kind, path, line};
    return false;
}

// The password of the key file's first line, in clear or unprotected.
bool ReadDbPasswordFile(const std::wstring& path, std::wstring* password, InstallFileError* error) {
    std::string text;
    if (ReadHead(path, &text) != FileRead::Text) return Fail(error, InstallFileError::kUnreadable, path);
    text = text.substr(0, text.find_first_of("\r\n"));
    const CString line(vistrel::Utf8ToWide(text));
    CString clear;
    if (!ReadDevicePassword(line, &clear)) return Fail(error, InstallFileError::kNotThisUser, path);
    if (clear.IsEmpty()) return Fail(error, InstallFileError::kEmptyDbPassword, path);
    *password = clear.str();
    return true;
}

// 32 bytes of the system's random generator as 64 hexadecimal digits; empty when it failed.
std::wstring RandomDbPassword() {
    unsigned char bytes[32];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
    std::wstring text;
    // The high digit of a byte comes first, so 0xA7 becomes "a7".
    for (unsigned char b : bytes) {
        text += L"0123456789abcdef"[b >> 4];
        text += L"0123456789abcdef"[b & 15];
    }
    SecureZeroMemory(bytes, sizeof bytes);
    return text;
}

// Writes the bytes beside the file and moves them into place once whole; an existing file is
// never replaced.
bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
    const std::wstring fresh = path + L".new";
    HANDLE f = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    // A short write counts as a failure, and the flush comes before the move, so that the final
    // name does not stand for a file still partly unwritten.
    bool ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size() &&
              FlushFileBuffers(f);
    CloseHandle(f);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the path is already taken.
    ok = ok && MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(fresh.c_str());
    return ok;
}

bool MakeDbPasswordFile(const std::wstring& path, std::wstring* password, InstallFileError* error) {
    const std::wstring made = RandomDbPassword();
    const CString stored = made.empty() ? CString() : ProtectDevicePassword(CString(made));
    if (stored.IsEmpty() || !WriteNewFile(path, vistrel::WideToUtf8(stored.str()) + "\r\n"))
        return Fail(error, InstallFileError::kDbPasswordNotWritten, path);
    // The next start reads the file: the database is keyed only with what reads back.
    InstallFileError readBack;
    std::wstring read;
    // The reason in readBack is dropped: the caller gets kDbPasswordNotWritten whatever went
    // wrong. The file is removed so that the next start does not take its content for a password
    // in use.
    if (!ReadDbPasswordFile(path, &read, &readBack) || read != made) {
        DeleteFileW(path.c_str());
        return Fail(error, InstallFileError::kDbPasswordNotWritten, path);
    }
    *password = made;
    return true;
}

// The text with "%s" and "%d" put in at once, so that a path holding either stays as it is.
std::wstring Fill(const std::wstring& text, const std::wstring& s, int d) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L's' || text[i + 1] == L'd')) {
            out += text[i + 1] == L's' ? s : std::to_wstring(d);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::wstring InstallFileErrorText(const InstallFileError& error) {
    int text = -1;
    switch (error.kind) {
        case InstallFileError::kNone: return {};
        case InstallFileError::kUnreadable: text = lang::kFileSCannotRead; break;
        case InstallFileError::kNotThisUser: text = lang::kDatabasePasswordSCannot; break;
        case InstallFileError::kEmptyDbPassword: text = lang::kDatabasePasswordSEmpty; break;
        case InstallFileError::kDbPasswordNotWritten: text = lang::kDatabasePasswordNewInstallation; break;
        case InstallFileError::kBadDefaultsLine: text = lang::kLineDSNotPassword; break;
    }
    const std::wstring shown = GetLangString(text).str();
    // Without a language table the path still says which file it is.
    return shown.empty() ? error.path : Fill(shown, error.path, error.line);
}

bool LoadDbPassword(const std::wstring& appDir, bool databaseExists, std::wstring* password,
                    InstallFileError* error) {
    const std::wstring path = appDir + kDbPasswordFile;
    std::string text;
    // This read only tells the cases apart; ReadDbPasswordFile reads the file again for the
    // password.
    switch (ReadHead(path, &text)) {
        case FileRead::Missing:
            if (!databaseExists) return MakeDbPasswordFile(path, password, error);
            *password = kDefaultDbPassword;
            return true;
        case FileRead::Failed: return Fail(error, InstallFileError::kUnreadable, path);
        case FileRead::Text: break;
    }
    return ReadDbPasswordFile(path, password, error);
}

bool LoadDeviceDefaults(const std::wstring& appDir, DeviceDefaults* defaults, InstallFileError* error) {
    const std::wstring path = appDir + kDeviceDefaultsFile;
    *defaults = DeviceDefaults();
    std::string text;
    const FileRead read = ReadHead(path, &text);
    if (read == FileRead::Missing) return true;
    if (read == FileRead::Failed) return Fail(error, InstallFileError::kUnreadable, path);
    size_t at = 0;
    int lineNo = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // A "\r\n" pair counts as one line break. For "a\r\nb", at goes from 0 to 3 and then to 5,
        // past the size of 4, which ends the loop; compare may start at the very end and finds no
        // pair there.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Counted before empty lines are skipped, so lineNo is the line's place in the file.
        ++lineNo;
        if (line.empty()) continue;
        // The first "=" splits the line, so "password=a=b" gives the password "a=b". Keys are not
        // trimmed: " address=x" is refused.
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::wstring value = vistrel::Utf8ToWide(eq == std::string::npos ? std::string() : line.substr(eq + 1));
        // An empty password is accepted, an empty address is refused; when a key comes twice, the
        // later line holds.
        if (key == "password" && eq != std::string::npos) {
            defaults->password = value;
        } else if (key == "address" && eq != std::string::npos && !value.empty()) {
            defaults->address = value;
        } else {
            // The line itself is not quoted: it may hold a password.
            *defaults = DeviceDefaults();
            return Fail(error, InstallFileError::kBadDefaultsLine, path, lineNo);
        }
    }
    return true;
}
