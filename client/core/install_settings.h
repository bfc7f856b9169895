// Settings of the installation that the settings file does not hold: the database
// password, kept in "Vistrel.dbkey" beside the program (UTF-8, first line), and the
// password and address a new device is given, kept in "Vistrel.devdefaults" (UTF-8
// lines "password=..." and "address=..."). Without a file the installation's
// defaults apply. None of them is ever logged.
#pragma once
#include <string>

constexpr const wchar_t* kDefaultDbPassword = L"qorda";
constexpr const wchar_t* kDbPasswordFile = L"Vistrel.dbkey";

// Why an installation file was refused; the operator is shown it with the file's path.
struct InstallFileError {
    enum Kind {
        kNone,
        kUnreadable,            // the file cannot be read
        kNotThisUser,           // a protected password that does not unprotect for this Windows user
        kEmptyDbPassword,       // an empty database password (refused)
        kDbPasswordNotWritten,  // a new installation's password could not be kept
        kBadDefaultsLine,       // a line of another kind than "password=" or "address="
    };
    Kind kind = kNone;
    std::wstring path;
    int line = 0;  // kBadDefaultsLine: from 1
};
// What the operator reads for it, in the loaded language.
std::wstring InstallFileErrorText(const InstallFileError& error);

// The password to open the database with. The file's first line is the password in clear
// (written by hand or by older installations) or its form protected for the Windows user
// who made it ("dpapi:" and Base64). Without the file, a database that exists keeps the
// default; for one still to be made a random password is made and kept protected in the
// file, which is read back before it is used. false with the reason when the file cannot
// be read or written, does not unprotect here, or holds an empty password; the files are
// then left as they were.
bool LoadDbPassword(const std::wstring& appDir, bool databaseExists, std::wstring* password,
                    InstallFileError* error);

constexpr const wchar_t* kDefaultDevicePassword = L"57395184";
constexpr const wchar_t* kDefaultDeviceAddress = L"192.168.1.10";
constexpr const wchar_t* kDeviceDefaultsFile = L"Vistrel.devdefaults";

struct DeviceDefaults {
    std::wstring password = kDefaultDevicePassword;
    std::wstring address = kDefaultDeviceAddress;
};
// The defaults of a new device; a missing line keeps its default. false with a
// reason when the file exists but cannot be read or holds a line of another kind.
bool LoadDeviceDefaults(const std::wstring& appDir, DeviceDefaults* defaults, InstallFileError* error);
