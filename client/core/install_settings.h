// Settings of the installation that the settings file does not hold: the database
// password, kept in "Vistrel.dbkey" beside the program (UTF-8, first line), and the
// password and address a new device is given, kept in "Vistrel.devdefaults" (UTF-8
// lines "password=..." and "address=..."). Without a file the installation's
// defaults apply. None of them is ever logged.
#pragma once
#include <string>

constexpr const wchar_t* kDefaultDbPassword = L"qorda";
constexpr const wchar_t* kDbPasswordFile = L"Vistrel.dbkey";

// The password to open the database with; false with a reason when the file exists but
// cannot be read or holds an empty password (an empty password is refused).
bool LoadDbPassword(const std::wstring& appDir, std::wstring* password, std::wstring* error);

constexpr const wchar_t* kDefaultDevicePassword = L"57395184";
constexpr const wchar_t* kDefaultDeviceAddress = L"192.168.1.10";
constexpr const wchar_t* kDeviceDefaultsFile = L"Vistrel.devdefaults";

struct DeviceDefaults {
    std::wstring password = kDefaultDevicePassword;
    std::wstring address = kDefaultDeviceAddress;
};
// The defaults of a new device; a missing line keeps its default. false with a
// reason when the file exists but cannot be read or holds a line of another kind.
bool LoadDeviceDefaults(const std::wstring& appDir, DeviceDefaults* defaults, std::wstring* error);
