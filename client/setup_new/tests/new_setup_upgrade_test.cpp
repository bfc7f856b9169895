// The firmware upgrade page in both frames: file choice through the common-dialog
// seam, start, progress by WM_TIMER 1500 as the test posts it, the end by 100 or
// -1, stop, and closing the frame while an upgrade runs.
#include <gtest/gtest.h>

#include <afxdlgs.h>

#include "lang_ids.h"
#include "v2_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Global because the dialog handler is a plain function without access to the fixture. It is read
// when the dialog opens, so a test sets it before the click on Choose, and it keeps its value
// until it is set again.
std::wstring g_chosen;  // the path the file dialog answers; empty: Cancel
// Takes the place of the file dialog, so no window opens and the test does not block. A cancel
// leaves the caller's buffer untouched.
INT_PTR AnswerFileDialog(AfxCommonDialogKind kind, void* ofn, void*) {
    EXPECT_EQ(kind, afxFileOpen);
    auto* o = static_cast<OPENFILENAMEW*>(ofn);
    EXPECT_TRUE(o->Flags & OFN_HIDEREADONLY);
    if (g_chosen.empty()) return IDCANCEL;
    wcsncpy(o->lpstrFile, g_chosen.c_str(), o->nMaxFile - 1);
    return IDOK;
}

// Creates a two-byte file under one fixed name in the temp folder, replacing a file left there
// before. The caller deletes it when the test ends.
std::wstring FirmwareFile() {
    wchar_t path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, path);
    wcscat(path, L"v2_firmware.bin");
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, "fw", 2, &written, nullptr);
    ::CloseHandle(file);
    return path;
}

bool StartEnabled(CDlgDvrsetupNewUpgrade& page) {
    return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, IDC_NEW_UPGRADE_START)) != 0;
}

// The two frames name the same page differently. These overloads hide that, so the templates below
// can run one script on both frames.
CDlgDvrsetupNewUpgrade& UpgradePage(CDlgDvrsetupNewBase& f) { return f.m_dlgUpgrade; }
CDlgDvrsetupNewUpgrade& UpgradePage(CDlgDvrCfgNewV2& f) { return f.m_pageUpgrade; }
// Walks the top level of the tree only, where both frames keep this item. Without a match it
// returns null, the page does not open and the script's next condition stays false.
HTREEITEM UpgradeItem(CDlgDvrsetupNewBase& f) {
    for (HTREEITEM i = f.m_treePages.GetRootItem(); i; i = f.m_treePages.GetNextSiblingItem(i))
        if (f.m_treePages.GetItemText(i) == GetLangString(lang::kFirmwareUpgrade)) return i;
    return nullptr;
}
HTREEITEM UpgradeItem(CDlgDvrCfgNewV2& f) {
    for (HTREEITEM i = f.m_treePages.GetRootItem(); i; i = f.m_treePages.GetNextSiblingItem(i))
        if (f.m_treePages.GetItemText(i) == GetLangString(lang::kFirmwareUpgrade)) return i;
    return nullptr;
}

class UpgradeTest : public V2SetupTest {
protected:
    void SetUp() override {
        V2SetupTest::SetUp();
        boxes_.clear();
        // The handler applies to the whole process, so TearDown has to remove it or later tests
        // would get its answers.
        AfxSetCommonDialogHandler(AnswerFileDialog);
    }
    void TearDown() override {
        AfxSetCommonDialogHandler(nullptr);
        V2SetupTest::TearDown();
    }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> out;
        for (const Box& b : boxes_) out.push_back(b.text);
        return out;
    }
    static std::wstring Lang(int n) { return GetLangString(n).GetString(); }

    // Choices and refusals, then 57 and 100: the frame ends for a relogin.
    template <class Frame>
    void RunToCompletion() {
        Login();
        Control(R"({"op":"upgrade_script","progress":[57,100]})");
        const std::wstring firmware = FirmwareFile();
        Frame f;
        CDlgDvrsetupNewUpgrade& page = UpgradePage(f);
        Script s;
        s.Then([&] { return f.GetSafeHwnd() && f.m_hCurItem; }, [&] { f.m_treePages.SelectItem(UpgradeItem(f)); });
        s.Then([&] { return page.GetSafeHwnd() && page.IsWindowVisible(); },
               [&] {
                   // Ten minutes, set before Start, so that the page's own timer does not tick
                   // during the test and take a value from the scripted progress list.
                   page.m_nPollMs = 600000;  // the test posts the ticks
                   // The login has filled the log. Clearing it lets the check below show that
                   // neither click called the device library.
                   Control("{\"op\":\"clear_log\"}");
                   Click(page, IDC_NEW_UPGRADE_START);  // no path
                   Click(page, IDC_NEW_UPGRADE_STOP);   // nothing running
                   EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{Lang(598)});
                   EXPECT_TRUE(LogLines("DVR_").empty());
                   // 200 characters, 400 bytes in code page 936: more than the library's 260
                   g_chosen = L"C:\\" + std::wstring(200, L'\u4E2D');
                   Click(page, IDC_NEW_UPGRADE_CHOOSE);
                   Click(page, IDC_NEW_UPGRADE_START);
                   EXPECT_EQ(BoxTexts().back(), Lang(596));
                   EXPECT_TRUE(LogLines("DVR_Upgrade(").empty());
                   g_chosen.clear();
                   Click(page, IDC_NEW_UPGRADE_CHOOSE);
                   // A cancelled dialog leaves the path box empty, although a path was chosen
                   // before.
                   EXPECT_EQ(rig::Text(page.m_hWnd, IDC_NEW_UPGRADE_PATH), L"");
                   g_chosen = firmware;
                   Click(page, IDC_NEW_UPGRADE_CHOOSE);
                   EXPECT_EQ(rig::Text(page.m_hWnd, IDC_NEW_UPGRADE_PATH), firmware);
                   Click(page, IDC_NEW_UPGRADE_START);
                   EXPECT_NE(page.m_hUpgrade, 0);
                   EXPECT_FALSE(StartEnabled(page));
                   page.PostMessage(WM_TIMER, IDT_NEW_UPGRADE_PROGRESS);
               });
        s.Then([&] { return page.m_progress.GetPos() == 57; },
               [&] {
                   EXPECT_EQ(rig::Text(page.m_hWnd, IDC_NEW_UPGRADE_PERCENT), L"57%");
                   page.PostMessage(WM_TIMER, IDT_NEW_UPGRADE_PROGRESS);
               });
        // The second tick gets 100, and the page itself ends the frame with the code that asks for
        // a new login. That is why the script has no step after it.
        EXPECT_EQ(Run(f, s, 0, 0, true), ID_CFG_RELOGIN);
        EXPECT_EQ(BoxTexts().back(), Lang(597));
        EXPECT_EQ(page.m_hUpgrade, 0);
        EXPECT_EQ(LogLines("DVR_CloseUpgradeHandle(").size(), 1u);
        // Two ticks were posted and two progress calls made, so no tick of the page's own came
        // between them. The handle is closed exactly once.
        EXPECT_EQ(LogLines("DVR_GetUpgradeProgress(").size(), 2u);
        ::DeleteFileW(firmware.c_str());
    }

    // -1 goes back to idle with 596; a second upgrade is stopped by closing the frame.
    template <class Frame>
    void RunFailureAndClose() {
        Login();
        Control(R"({"op":"upgrade_script","progress":[-1]})");
        g_chosen = FirmwareFile();
        Frame f;
        CDlgDvrsetupNewUpgrade& page = UpgradePage(f);
        Script s;
        s.Then([&] { return f.GetSafeHwnd() && f.m_hCurItem; }, [&] { f.m_treePages.SelectItem(UpgradeItem(f)); });
        s.Then([&] { return page.GetSafeHwnd() && page.IsWindowVisible(); },
               [&] {
                   page.m_nPollMs = 600000;
                   Click(page, IDC_NEW_UPGRADE_CHOOSE);
                   Click(page, IDC_NEW_UPGRADE_START);
                   page.PostMessage(WM_TIMER, IDT_NEW_UPGRADE_PROGRESS);
               });
        // The page clears the handle when the tick returns -1, and that is the sign that it is
        // idle again.
        s.Then([&] { return page.m_hUpgrade == 0; },
               [&] {
                   EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{Lang(596)});
                   EXPECT_TRUE(StartEnabled(page));
                   EXPECT_EQ(rig::Text(page.m_hWnd, IDC_NEW_UPGRADE_PERCENT), L"0%");
                   // No new file is chosen here: the path survives a failed upgrade, so Start
                   // works again at once.
                   Click(page, IDC_NEW_UPGRADE_START);
                   EXPECT_NE(page.m_hUpgrade, 0);
                   // No tick is posted for the second upgrade, so it is still running when the
                   // frame closes. The close has to stop it, which gives the second
                   // DVR_CloseUpgradeHandle call; the first belongs to the failed run.
                   f.PostMessage(WM_CLOSE);
               });
        EXPECT_EQ(Run(f, s, 0, 0, true), IDCANCEL);
        EXPECT_EQ(page.m_hUpgrade, 0);
        EXPECT_EQ(LogLines("DVR_CloseUpgradeHandle(").size(), 2u);
        ::DeleteFileW(g_chosen.c_str());
    }
};

}  // namespace

TEST_F(UpgradeTest, NewFrameRunsAnUpgradeToItsEnd) { RunToCompletion<CDlgDvrsetupNewBase>(); }
TEST_F(UpgradeTest, V2FrameRunsAnUpgradeToItsEnd) { RunToCompletion<CDlgDvrCfgNewV2>(); }
TEST_F(UpgradeTest, NewFrameFailedUpgradeAndCloseMidUpgrade) { RunFailureAndClose<CDlgDvrsetupNewBase>(); }
TEST_F(UpgradeTest, V2FrameFailedUpgradeAndCloseMidUpgrade) { RunFailureAndClose<CDlgDvrCfgNewV2>(); }
