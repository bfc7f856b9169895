/*
 * Builds and clears away the surroundings each dialog test runs in. One environment starts MFC and
 * GDI+ for the whole program; then SetUp makes a folder for the test, points theApp at it and
 * opens a fresh database, and TearDown undoes this. All tests share the one theApp, so SetUp
 * resets the fields that an earlier test may have changed. The free functions at the end read and
 * drive a dialog's controls by window handle.
 */
#include "dialogs_fixture.h"

#include <gdiplus.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/fresh_database.h"
#include "client_db.h"
#include "password_hash.h"
#include "vistrel/text_convert.h"
#include "winrig.h"

CVistrelApp theApp;

namespace {

// GDI+, the framework's module state and quick key derivation for the whole program.
class DialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Done by hand because the test program does not start through MFC's own WinMain.
        AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW);
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&token_, &in, nullptr);
        UseQuickKeyDerivation();
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};
// Initialising this variable registers the environment before main runs. GoogleTest takes
// ownership and deletes the object, so nothing here may.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

void CopyInto(const CString& from, const CString& to) { ::CopyFileW(from, to, FALSE); }

// dir must end in a backslash, because names are appended to it directly. Contents go first, since
// RemoveDirectoryW takes only empty folders. A missing folder does no harm.
void RemoveTree(const CString& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(dir + L"*", &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            CString name = fd.cFileName;
            // Following these two entries would recurse into the folder itself and its parent.
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(dir + name + L"\\");
            else
                ::DeleteFileW(dir + name);
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(dir);
}

}  // namespace

CString TestData() { return CString(rig::ProgramDir()) + L"testdata\\dialogs\\"; }

void DialogTest::SetUp() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t tmp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, tmp);
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A slash would act as a path separator: test "Shows/0" gets the folder vistrel_dlg_Shows_0.
    std::replace(test.begin(), test.end(), '/', '_');  // a parameterised test's name
    dir_ = CString(tmp) + L"vistrel_dlg_" + CString(std::wstring(test.begin(), test.end())) + L"\\";
    // Clears what an interrupted earlier run may have left.
    RemoveTree(dir_);
    ::CreateDirectoryW(dir_, nullptr);
    ::CreateDirectoryW(dir_ + L"Language", nullptr);
    ::CreateDirectoryW(dir_ + L"Skin_file01", nullptr);
    CopyInto(TestData() + L"Vistrel.xml", dir_ + L"Vistrel.xml");
    CopyInto(TestData() + L"Language\\English.xml", dir_ + L"Language\\English.xml");
    CopyInto(TestData() + L"Language\\Chinese Simplified.xml", dir_ + L"Language\\Chinese Simplified.xml");
    CopyInto(TestData() + L"Skin_file01\\btn_normal.png", dir_ + L"Skin_file01\\btn_normal.png");

    // Comes before UseLanguage, which asks theApp for the language file's path.
    theApp.SetAppDirectory(dir_);
    theApp.m_strDbPassword = L"qorda";
    theApp.m_nLanguage = 0;
    theApp.m_strLoginUser.Empty();
    theApp.m_strCurUser.Empty();
    UseLanguage(L"English.xml");
    ASSERT_TRUE(CopyFreshDatabase(theApp.m_strDbPath, L"vistrel_dlg"));
    CString why;
    ASSERT_TRUE(theApp.OpenConnection(&why)) << why.GetString();
    // The sink holds this fixture's pointer, so TearDown has to remove it before the fixture is
    // destroyed.
    SetDbErrorSink([this](const CString& m) { dbErrors_.push_back(m); });
    // A quick hash has exactly this count and so is not below the limit. Plain passwords are still
    // rehashed at login.
    SetClientPasswordRehashBelow(kQuickIterations);
}

// The connection is released before the folder is removed, since a database file held open could
// not be deleted. COM is closed last, after its users are gone.
void DialogTest::TearDown() {
    SetClientPasswordRehashBelow(0);
    SetDbErrorSink(nullptr);
    SetDbConnection(nullptr);
    theApp.m_pConnection.reset();
    RemoveTree(dir_);
    ::CoUninitialize();
}

void DialogTest::UseLanguage(const wchar_t* file) {
    theApp.m_strLangFile = theApp.GetLanguageFilePath(file);
    theApp.LoadLanguageFile(theApp.m_strLangFile);
}

int DialogTest::AddUser(const CString& name, const CString& storedPassword) {
    return int(ExecuteInsert(L"INSERT INTO [UserMng] (UserName, UserPsw) VALUES (?, ?)", {name, storedPassword}));
}

CString DialogTest::QuickHash(const CString& password) {
    // Same conversions as HashClientPassword, but with the small iteration count.
    return CString(vistrel::Utf8ToWide(vistrel::db::HashPassword(vistrel::WideToUtf8(password.str()), kQuickIterations)));
}

CString DialogTest::StoredPassword(int userId) { return GetFieldWhere(L"UserMng", L"UserPsw", L"UserID", userId); }

int DialogTest::UserCount() { return CountTableRows(L"UserMng"); }

CRect ControlRect(HWND dlg, int id) {
    RECT rc{};
    HWND w = ::GetDlgItem(dlg, id);
    ::GetWindowRect(w, &rc);
    ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
    return CRect(rc);
}

// Reads the control's own visible bit. IsWindowVisible would also be false whenever the dialog
// itself is not shown.
bool IsShown(HWND dlg, int id) { return (::GetWindowLongW(::GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0; }

std::wstring ControlText(HWND dlg, int id) { return rig::Text(dlg, id); }

void ChooseComboEntry(HWND dlg, int id, int index) {
    // CB_SETCURSEL does not notify the parent, so the selection change message is sent separately.
    HWND combo = ::GetDlgItem(dlg, id);
    ::SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}
