// Common dialogs answered through the seam: open with several files, save
// with filters and default extension, colour, folder.
#include <gtest/gtest.h>

#include <vector>

#include "testkit.h"
#include "winrig.h"

namespace {

// Carries data both ways between a test and Answer: the test sets answer and result, and Answer
// fills in the rest. Answer appends to filters without clearing it, so a second file dialog run
// with the same Seen adds its strings after those of the first.
struct Seen {
    AfxCommonDialogKind kind{};
    std::vector<std::wstring> filters;
    std::wstring defExt, initialFile;
    DWORD flags = 0;
    const wchar_t* answer = nullptr;  // text for the file buffer, '|' for each zero
    COLORREF color = 0;
    INT_PTR result = IDOK;
};

// Runs in place of the system dialog. The real type behind p depends on kind, so each branch must
// cast to the structure that belongs to its kind.
INT_PTR Answer(AfxCommonDialogKind kind, void* p, void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->kind = kind;
    if (kind == afxFileOpen || kind == afxFileSave) {
        auto* ofn = static_cast<OPENFILENAMEW*>(p);
        s->flags = ofn->Flags;
        s->defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
        // Has to be read before the answer is written, because the same buffer carries the initial
        // name in and the chosen path out.
        s->initialFile = ofn->lpstrFile;
        // The filter is a run of zero-terminated strings ended by an empty one, so each step skips
        // a string and its zero. A null filter yields no entries.
        for (const wchar_t* f = ofn->lpstrFilter; f && *f; f += wcslen(f) + 1) s->filters.push_back(f);
        if (s->answer) {
            size_t i = 0;
            // The bound keeps two places free: i stops at nMaxFile - 2 at the latest, so the zeros
            // below land inside the buffer. The text "dir|a|b" is stored as dir, zero, a, zero, b.
            for (const wchar_t* a = s->answer; *a && i + 2 < ofn->nMaxFile; ++a, ++i)
                ofn->lpstrFile[i] = *a == L'|' ? L'\0' : *a;
            // The first zero ends the last name and the second ends the list.
            ofn->lpstrFile[i] = ofn->lpstrFile[i + 1] = L'\0';
        }
    } else if (kind == afxColorPick) {
        auto* cc = static_cast<CHOOSECOLORW*>(p);
        s->flags = cc->Flags;
        // rgbResult is also both input and output, so the starting colour is saved before it is
        // replaced.
        s->color = cc->rgbResult;
        cc->rgbResult = RGB(12, 34, 56);
    } else if (kind == afxFolderBrowse) {
        auto* req = static_cast<AFX_FOLDER_REQUEST*>(p);
        s->initialFile = req->pInfo->lpszTitle ? req->pInfo->lpszTitle : L"";
        ::GetTempPathW(MAX_PATH, req->szPath);
        size_t n = wcslen(req->szPath);
        if (n > 3 && req->szPath[n - 1] == L'\\') req->szPath[n - 1] = L'\0';
    }
    return s->result;
}

// The handler keeps a bare pointer to the Seen, so declare the Seen first: it is then destroyed
// after the scope. The destructor also removes the handler when a failed ASSERT leaves the test
// early.
struct SeamScope {
    explicit SeamScope(Seen* s) { AfxSetCommonDialogHandler(Answer, s); }
    ~SeamScope() { AfxSetCommonDialogHandler(nullptr); }
};

TEST(CommonDialogTest, OpenWithSeveralFiles) {
    Seen seen;
    // A multiple choice comes back as the folder followed by bare names, which GetNextPathName has
    // to join into full paths.
    seen.answer = L"C:\\Video\\Preview|a.avi|b.avi|c.h264";
    SeamScope scope(&seen);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                    L"Video (*.avi;*.h264)|*.avi;*.h264|All files (*.*)|*.*||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen.kind, afxFileOpen);
    EXPECT_EQ(seen.filters, (std::vector<std::wstring>{L"Video (*.avi;*.h264)", L"*.avi;*.h264", L"All files (*.*)", L"*.*"}));
    EXPECT_TRUE(seen.flags & OFN_ALLOWMULTISELECT);
    // The test does not pass this flag, so the dialog class must add it. Without it a multi-select
    // dialog separates names with spaces instead of zeros.
    EXPECT_TRUE(seen.flags & OFN_EXPLORER);
    std::vector<CString> paths;
    for (POSITION pos = dlg.GetStartPosition(); pos;) paths.push_back(dlg.GetNextPathName(pos));
    EXPECT_EQ(paths, (std::vector<CString>{L"C:\\Video\\Preview\\a.avi", L"C:\\Video\\Preview\\b.avi",
                                           L"C:\\Video\\Preview\\c.h264"}));
    EXPECT_EQ(dlg.GetPathName(), CString(L"C:\\Video\\Preview\\a.avi"));

    // One file chosen in a multi-select dialog: the buffer holds its whole path.
    seen.answer = L"C:\\Video\\one.avi";
    CFileDialog single(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT);
    ASSERT_EQ(single.DoModal(), IDOK);
    POSITION pos = single.GetStartPosition();
    EXPECT_EQ(single.GetNextPathName(pos), CString(L"C:\\Video\\one.avi"));
    EXPECT_EQ(pos, nullptr);
}

TEST(CommonDialogTest, SaveWithDefaultsAndCancel) {
    Seen seen;
    seen.answer = L"D:\\Capture\\shot 01.bmp";
    SeamScope scope(&seen);
    CFileDialog dlg(FALSE, L"bmp", L"shot", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"Bitmap (*.bmp)|*.bmp||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen.kind, afxFileSave);
    EXPECT_EQ(seen.defExt, L"bmp");
    EXPECT_EQ(seen.initialFile, L"shot");
    EXPECT_EQ(dlg.GetPathName(), CString(L"D:\\Capture\\shot 01.bmp"));
    EXPECT_EQ(dlg.GetFileName(), CString(L"shot 01.bmp"));
    EXPECT_EQ(dlg.GetFileExt(), CString(L"bmp"));
    EXPECT_EQ(dlg.GetFileTitle(), CString(L"shot 01"));
    EXPECT_EQ(dlg.GetFolderPath(), CString(L"D:\\Capture"));

    seen.result = IDCANCEL;
    // With no answer, Answer leaves the file buffer as it found it.
    seen.answer = nullptr;
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST(CommonDialogTest, ColourAndFolder) {
    Seen seen;
    SeamScope scope(&seen);
    CColorDialog color(RGB(200, 100, 50), CC_FULLOPEN);
    ASSERT_EQ(color.DoModal(), IDOK);
    EXPECT_EQ(seen.color, RGB(200, 100, 50));
    // Without this flag, also not passed by the test, the system dialog ignores the starting
    // colour in rgbResult.
    EXPECT_TRUE(seen.flags & CC_RGBINIT);
    EXPECT_EQ(color.GetColor(), RGB(12, 34, 56));
    EXPECT_NE(color.m_cc.lpCustColors, nullptr);

    CString folder;
    ASSERT_TRUE(AfxBrowseForFolder(nullptr, L"Save folder", folder));
    EXPECT_EQ(seen.kind, afxFolderBrowse);
    EXPECT_EQ(seen.initialFile, L"Save folder");
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    CString expected(temp);
    expected.TrimRight(L"\\");
    EXPECT_EQ(folder.CompareNoCase(expected), 0) << mfctest::Narrow(folder);

    // Answer fills szPath even when it returns IDCANCEL, so "keep" survives only if the caller
    // checks the result before copying the path.
    seen.result = IDCANCEL;
    CString untouched(L"keep");
    EXPECT_FALSE(AfxBrowseForFolder(nullptr, L"Save folder", untouched));
    EXPECT_EQ(untouched, CString(L"keep"));
}

// A file or colour dialog started from inside a pop-up that a top-level window owns is owned by
// the pop-up and holds the top-level window too while it runs, as a dialog box does.
TEST(CommonDialogTest, FileAndColourDialogsOfAnOwnedPopUpHoldItsTopLevelWindow) {
    HWND top = ::CreateWindowExW(0, L"STATIC", L"top", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND popup = ::CreateWindowExW(0, L"STATIC", L"page", WS_POPUP | WS_VISIBLE, 20, 40, 300, 200, top, nullptr,
                                   nullptr, nullptr);
    HWND inside = ::CreateWindowExW(0, L"STATIC", L"list", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, popup, nullptr,
                                    nullptr, nullptr);
    ASSERT_TRUE(top && popup && inside);
    // topEnabled starts as TRUE, so the check below fails if the handler never runs.
    struct During {
        HWND owner = nullptr;
        HWND top = nullptr;
        BOOL topEnabled = TRUE;
    } during;
    during.top = top;
    AfxSetCommonDialogHandler(
        [](AfxCommonDialogKind kind, void* p, void* ctx) -> INT_PTR {
            auto* d = static_cast<During*>(ctx);
            d->owner = kind == afxColorPick ? static_cast<CHOOSECOLORW*>(p)->hwndOwner
                                            : static_cast<OPENFILENAMEW*>(p)->hwndOwner;
            // Has to be sampled inside the handler, since the window is expected to be enabled
            // again once DoModal returns.
            d->topEnabled = ::IsWindowEnabled(d->top);
            return IDCANCEL;
        },
        &during);
    // The parent passed is the child window, yet the owner expected below is the pop-up that
    // contains it.
    CFileDialog open(TRUE, nullptr, nullptr, 0, nullptr, CWnd::FromHandle(inside));
    CColorDialog color(0, 0, CWnd::FromHandle(inside));
    CCommonDialog* dialogs[2] = {&open, &color};
    for (CCommonDialog* d : dialogs) {
        // Reset for each dialog, so the second cannot pass on values left by the first.
        during = During{nullptr, top, TRUE};
        EXPECT_EQ(d->DoModal(), IDCANCEL);
        EXPECT_EQ(during.owner, popup);
        EXPECT_FALSE(during.topEnabled) << "the top-level window while the dialog runs";
        EXPECT_TRUE(::IsWindowEnabled(top)) << "the top-level window afterwards";
    }
    // No SeamScope is used here, so the handler is removed by hand before during goes out of
    // scope. Destroying top then takes the owned pop-up and its child with it.
    AfxSetCommonDialogHandler(nullptr);
    ::DestroyWindow(top);
}

}  // namespace
