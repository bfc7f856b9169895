// The settings file "Vistrel.xml": read once at start-up into the application's
// settings, and written back element by element (never created or extended).
#pragma once
#include <string>
#include <vector>

#include "settings_core.h"

// Reads the file at path into s (appDir ends with a backslash) as ReadSettings does; a
// file that does not load leaves s as it was.
void LoadSettings(const std::wstring& path, const std::wstring& appDir, AppSettings* s);

// ListedLanguage of the file at path; -1 when it does not load.
int ListedLanguageIn(const std::wstring& path, const std::wstring& fileName);

// One value a writer owns: an element's text, or (attr non-empty) an attribute of the
// first element of that name.
struct SettingsWrite {
    std::wstring element, attr, value;
};
// Loads the whole file afresh, replaces each owned value in order and saves it: the
// document goes to path + ".new", which then replaces the file. Any failure (a
// missing element or attribute, a write that fails) saves nothing and leaves the
// file as it was.
bool WriteSettings(const std::wstring& path, const std::vector<SettingsWrite>& values);

// Test seam: called before each step of saving (create, write, flush, replace) with
// its number from 1; a false return fails that step. Null: every step runs.
using SettingsWriteStepHook = bool (*)(int step);
void SetSettingsWriteStepHook(SettingsWriteStepHook hook);
