// The plug-in's language classes on Windows: both fixture encodings through
// CIniFile (the code-page one in the system's code page, 936 in this run),
// LoadLanguage's file name, and TranslateDialog over a combo box, a list view
// and a tab control.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "muti_language.h"
#include "winrig.h"

namespace {

// The application's language object, as orx_app.cpp gives it to the plug-in.
CMutiLanguage g_language;

// The name is appended directly, so ProgramDir must end with a separator.
CString Fixture(const wchar_t* name) { return (rig::ProgramDir() + name).c_str(); }

INT_PTR CALLBACK Quiet(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

}  // namespace

// Supplies the function that muti_language.h declares, so the tests link without the plug-in's
// application object.
CMutiLanguage& OrxLanguage() { return g_language; }

TEST(OrxLanguageFiles, BothEncodingsReadTheSameEntries) {
    EXPECT_EQ(GetACP(), 936u) << "the run sets a Chinese locale";
    CIniFile unicode, codePage;
    ASSERT_TRUE(unicode.Load(Fixture(L"lang_utf16_crlf.txt")));
    ASSERT_TRUE(codePage.Load(Fixture(L"lang_cp936_lf.txt")));
    // One fixture ends its lines with CR LF and the other with LF, so equal lists also show that
    // no line-end character stays in a line.
    EXPECT_EQ(unicode.lines().lines(), codePage.lines().lines());
    CString value;
    ASSERT_TRUE(codePage.GetValue(L"StringTable", L"\u663e\u793a\u8bbe\u7f6e", value));
    EXPECT_STREQ(value, L"\u663e\u793a Display");
    // The miss is exactly -2, so a test against -1 alone would not catch it.
    EXPECT_EQ(codePage.FindKey(L"DlgUser", L"1201"), -2);
    EXPECT_FALSE(CIniFile().Load(Fixture(L"no_such_file.txt")));
}

// One object goes through all the loads in turn, so each step also checks what the previous one
// left behind: the failed load of 7 must drop the texts of 4.
TEST(OrxLanguageFiles, LoadLanguageByNumber) {
    CMutiLanguage lang;
    EXPECT_EQ(lang.LoadLanguage(0), 1);
    EXPECT_STREQ(lang.TranslateText(L"系统配置"), L"系统配置");
    EXPECT_EQ(lang.LoadLanguage(21), 0);
    EXPECT_EQ(lang.LoadLanguage(4), 1) << "DvrConfig4.txt beside the program";
    EXPECT_STREQ(lang.TranslateText(L"系统配置"), L"System");
    // The tail is 15 characters: the backslash, the ten of DvrConfig4 and the four of the
    // extension.
    EXPECT_TRUE(lang.filePath.Right(15) == L"\\DvrConfig4.txt");
    EXPECT_EQ(lang.LoadLanguage(7), 0) << "no such file";
    EXPECT_STREQ(lang.TranslateText(L"系统配置"), L"系统配置");
}

TEST(OrxLanguageFiles, TranslateDialogWithListsAndTabs) {
    // A language file in the program's folder with entries for the test dialog.
    const wchar_t* text =
        L"\xFEFF[TestDialog]\r\n0=Translated caption\r\n1001=\\nX\\n\\nZ\r\n1002=ignored\\nFirst\\n\\nThird\r\n"
        L"1003=ignored\\nTab A\\nTab B\r\n1004=Button\r\n65535=never\r\n";
    std::wstring path = rig::ProgramDir() + L"DvrConfig9.txt";
    // CREATE_ALWAYS replaces a file left by a run that stopped at a failed assertion before the
    // deletion at the end.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    // wchar_t has two bytes on Windows, and FEFF is stored as FF FE, the mark that selects
    // UTF-16LE. The terminating null is not written.
    WriteFile(f, text, DWORD(wcslen(text) * 2), &wrote, nullptr);
    CloseHandle(f);

    HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(200), nullptr, Quiet, 0);
    ASSERT_TRUE(dlg);
    HWND combo = GetDlgItem(dlg, 1001);
    for (const wchar_t* item : {L"one", L"two", L"three"}) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(item));
    // A combo box cannot change an item's text in place; the item must be deleted and inserted
    // again, which loses its data. The 77 shows whether the translation carries it over.
    SendMessageW(combo, CB_SETITEMDATA, 1, 77);
    HWND list = GetDlgItem(dlg, 1002);
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 60;
        wchar_t name[8];
        wsprintfW(name, L"c%d", i);
        col.pszText = name;
        SendMessageW(list, LVM_INSERTCOLUMNW, i, LPARAM(&col));
    }
    HWND tab = GetDlgItem(dlg, 1003);
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        wchar_t name[8];
        wsprintfW(name, L"t%d", i);
        item.pszText = name;
        SendMessageW(tab, TCM_INSERTITEMW, i, LPARAM(&item));
    }

    CMutiLanguage lang;
    ASSERT_EQ(lang.LoadLanguage(9), 1);
    // In the file \n is a literal backslash and n that separates parts, and what precedes the
    // first one is not used. 1001 therefore gives X, an empty part and Z for items 0 to 2, 1002
    // drops "ignored" and names columns 0 and 2, and 1003 has two parts for three tabs.
    lang.TranslateDialog(CWnd::FromHandle(dlg), "TestDialog");

    EXPECT_EQ(rig::Text(dlg), L"Translated caption") << "key 0: the dialog's own id";
    auto comboItem = [&](int i) {
        wchar_t buf[32] = {};
        // CB_GETLBTEXT takes no buffer size, so the buffer must be larger than the longest item.
        SendMessageW(combo, CB_GETLBTEXT, i, LPARAM(buf));
        return std::wstring(buf);
    };
    EXPECT_EQ(comboItem(0), L"X");
    EXPECT_EQ(comboItem(1), L"two") << "an empty part keeps the item";
    EXPECT_EQ(comboItem(2), L"Z");
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 77);
    auto column = [&](int i) {
        wchar_t buf[32] = {};
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT;
        col.pszText = buf;
        col.cchTextMax = 32;
        SendMessageW(list, LVM_GETCOLUMNW, i, LPARAM(&col));
        return std::wstring(buf);
    };
    EXPECT_EQ(column(0), L"First");
    EXPECT_EQ(column(1), L"c1");
    EXPECT_EQ(column(2), L"Third");
    auto tabText = [&](int i) {
        wchar_t buf[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buf;
        item.cchTextMax = 32;
        SendMessageW(tab, TCM_GETITEMW, i, LPARAM(&item));
        return std::wstring(buf);
    };
    EXPECT_EQ(tabText(0), L"Tab A");
    EXPECT_EQ(tabText(1), L"Tab B");
    EXPECT_EQ(tabText(2), L"t2") << "beyond the value: kept";
    EXPECT_EQ(rig::Text(dlg, 1004), L"Button");
    // The file does have an entry for 65535, so finding the old text shows that this id is
    // skipped, not merely missing.
    EXPECT_NE(rig::FindChild(dlg, L"Static", L"静态"), nullptr) << "id 65535 keeps its text";
    DestroyWindow(dlg);
    DeleteFileW(path.c_str());
}
