// A program folder of its own for each dialog test: settings file, language files and
// button picture copied in, a fresh database open on theApp, database errors recorded.
#pragma once
#include <afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs.h"
#include "testkit.h"
#include "vistrel_app.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a UserMng row with this stored password (as is); its UserID.
    int AddUser(const CString& name, const CString& storedPassword);
    // The stored form of a password hashed with few iterations, so that a login costs
    // little; the stored form carries its count, so the check runs as in production. A
    // login keeps it as it is: the fixture makes logins rehash only below this count.
    static constexpr unsigned kQuickIterations = 1000;
    static CString QuickHash(const CString& password);
    CString StoredPassword(int userId);
    int UserCount();
    // Loads the language file of that name from the program folder.
    void UseLanguage(const wchar_t* file);

    CString dir_;
    std::vector<CString> dbErrors_;
};

// Rectangle of a dialog's control in the dialog's client coordinates.
CRect ControlRect(HWND dlg, int id);
bool IsShown(HWND dlg, int id);
std::wstring ControlText(HWND dlg, int id);
// Selects combo entry index and tells the dialog, as a user's choice does.
void ChooseComboEntry(HWND dlg, int id, int index);
// Folder of the test data copied beside the test program.
CString TestData();
