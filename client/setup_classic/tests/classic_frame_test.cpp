// The classic setup frame on a DevType 0 device of the stand-in: the first
// read, the tree, the status line, page switches, keys, and a screenshot.
#include "classic_fixture.h"
#include "lang_ids.h"

CVistrelApp theApp;

using namespace setuptest;

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
// Registered while globals are built, so MFC is initialized before the first test. GoogleTest
// takes ownership of the object, so it must not be deleted here.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Reads of a command in the call log.
size_t Reads(int command) {
    size_t n = 0;
    // The number is matched with its commas and spaces, so 1100 is not found inside 11005. A line
    // counts once, and a number that is the last argument is not matched.
    for (const std::string& l : LogLines("DVR_GetDVRConfig("))
        if (l.find(", " + std::to_string(command) + ", ") != std::string::npos) ++n;
    return n;
}

class ClassicFrameTest : public SetupFixture {};

TEST_F(ClassicFrameTest, OpeningReadsTheDevicePageOnceAndBuildsTheTree) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        EXPECT_EQ(Reads(1100), 1u);
        // Together with the count above this proves that opening made no other configuration read.
        EXPECT_EQ(LogLines("DVR_GetDVRConfig(").size(), 1u);
        const std::wstring label = GetLangString(lang::kDeviceParameters).GetString();
        EXPECT_EQ(StatusOf(dlg),
                  std::wstring(GetLangString(lang::kReading)) + L" " + label + L" " + std::wstring(GetLangString(lang::kSucceeded)));
        EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_CS_TITLE), label);
        EXPECT_EQ(rig::Text(dlg.m_hWnd), std::wstring(GetLangString(lang::kRemoteConfigurationSetupWindowTitle)));

        std::vector<std::wstring> groups, children;
        for (HTREEITEM g = dlg.m_tree.GetRootItem(); g; g = dlg.m_tree.GetNextSiblingItem(g)) {
            groups.push_back(dlg.m_tree.GetItemText(g).GetString());
            for (HTREEITEM c = dlg.m_tree.GetChildItem(g); c; c = dlg.m_tree.GetNextSiblingItem(c))
                children.push_back(dlg.m_tree.GetItemText(c).GetString());
        }
        std::vector<std::wstring> want;
        for (int s : {566, 570, 573, 574, 575, 576, 580, 586, 587, 588}) want.push_back(GetLangString(s).GetString());
        EXPECT_EQ(groups, want);
        // A failed ASSERT leaves just this body. RunFrame still closes the frame, and the indexes
        // below stay within the list, which runs through the groups in tree order.
        ASSERT_EQ(children.size(), 20u);
        EXPECT_EQ(children[15], L"UPNP");
        EXPECT_EQ(children[5], std::wstring(GetLangString(lang::kPTZDecoder)));
        EXPECT_TRUE(dlg.m_dlgDeviceInfo.IsWindowVisible());
        EXPECT_FALSE(dlg.m_dlgNet.GetSafeHwnd());  // pages get windows when first shown
    });
}

TEST_F(ClassicFrameTest, AGroupShowsItsFirstChildAndReadsAgain) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        Control("{\"op\":\"clear_log\"}");
        SelectPage(dlg, GetLangString(lang::kNetworkSettings), true);
        EXPECT_TRUE(dlg.m_dlgNet.IsWindowVisible());
        EXPECT_FALSE(dlg.m_dlgDeviceInfo.IsWindowVisible());
        EXPECT_EQ(Reads(1000), 1u);
        const std::wstring label = GetLangString(lang::kNetworkSettings).GetString();
        EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_CS_TITLE), label);
        EXPECT_EQ(StatusOf(dlg),
                  std::wstring(GetLangString(lang::kReading)) + L" " + label + L" " + std::wstring(GetLangString(lang::kSucceeded)));
        EXPECT_TRUE(dlg.m_tree.GetItemState(FindItem(dlg, GetLangString(lang::kNetworkSettings), true), TVIS_EXPANDED) & TVIS_EXPANDED);

        // Its child item shows the same page and reads again.
        SelectPage(dlg, 581);
        // The log was not cleared in between: one read came from the group and one from its child.
        EXPECT_EQ(Reads(1000), 2u);
        // A failed read reports failure.
        FailNext("get", 1000);
        ClickRefresh(dlg);
        EXPECT_EQ(StatusOf(dlg), std::wstring(GetLangString(lang::kReading)) + L" " + std::wstring(GetLangString(lang::kNetworkClassicSetupTree)) + L" " +
                                     std::wstring(GetLangString(lang::kFailed)));
    });
}

TEST_F(ClassicFrameTest, SetOnTheVersionsPageStaysInProgressUntilAnotherPage) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 568);
        Control("{\"op\":\"clear_log\"}");
        // ClickSet would wait here for its whole timeout, because Set stays disabled on this page.
        rig::Click(dlg.m_hWnd, IDC_CS_SET);
        PumpNothingMore();
        EXPECT_EQ(StatusOf(dlg), std::wstring(GetLangString(lang::kSaving)) + L" " + std::wstring(GetLangString(lang::kVersionInformation)) + L" " +
                                     std::wstring(GetLangString(lang::kInProgress)));
        EXPECT_FALSE(dlg.m_btnSet.IsWindowEnabled());
        EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
        SelectPage(dlg, 567);
        EXPECT_TRUE(dlg.m_btnSet.IsWindowEnabled());
    });
}

TEST_F(ClassicFrameTest, EnterAndEscapeDoNothing) {
    // Starts false and is checked after the frame has closed, so a body that did not run fails the
    // test too.
    bool stillOpen = false;
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 567);
        dlg.m_dlgDeviceInfo.GetDlgItem(IDC_CSI_NAME)->SetFocus();
        for (UINT vk : {VK_RETURN, VK_ESCAPE}) mfctest::PostKey(::GetFocus(), vk);
        // The keys are tried twice, with the focus in a page's edit and then in the frame's own
        // tree.
        dlg.m_tree.SetFocus();
        for (UINT vk : {VK_RETURN, VK_ESCAPE}) mfctest::PostKey(::GetFocus(), vk);
        PumpNothingMore();
        stillOpen = dlg.IsWindowVisible() != FALSE;
    });
    EXPECT_TRUE(stillOpen);
}

// One picture per page (classic_setup_<label>.png beside the program); the network page is the one asked for.
TEST_F(ClassicFrameTest, ScreenshotsOfThePages) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        const struct {
            int label;
            const wchar_t* file;
        } pages[] = {{581, L"network"},   {567, L"device"}, {568, L"versions"},  {569, L"daylight"},
                     {582, L"pppoe"},     {583, L"ddns"},   {584, L"ntp"},       {0, L"upnp"},
                     {574, L"serial"},    {573, L"ptz"},    {587, L"users"},     {571, L"osd"},
                     {575, L"record"},    {577, L"motion"}, {578, L"cover"},     {579, L"video_loss"},
                     {586, L"exception"}, {589, L"disk"},   {590, L"disk_group"}};
        for (const auto& p : pages) {
            // Label 0 marks the page whose tree text is the literal UPNP instead of a language
            // string.
            SelectPage(dlg, p.label ? GetLangString(p.label) : CString(L"UPNP"));
            dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const rig::Image img = rig::CaptureSettled(dlg.m_hWnd);
            ASSERT_GT(img.width, 0);
            EXPECT_TRUE(rig::SavePng(img, rig::ProgramDir() + L"classic_setup_" + p.file + L".png"));
        }
    });
}

}  // namespace
