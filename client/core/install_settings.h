// Settings of the installation that the settings file does not hold: the database
// password, kept in "Vistrel.dbkey" beside the program (UTF-8, first line). Without
// that file the installation's default applies.
#pragma once
#include <string>

constexpr const wchar_t* kDefaultDbPassword = L"qorda";
constexpr const wchar_t* kDbPasswordFile = L"Vistrel.dbkey";

// The password to open the database with; false with a reason when the file exists but
// cannot be read or holds an empty password (an empty password is refused).
bool LoadDbPassword(const std::wstring& appDir, std::wstring* password, std::wstring* error);
