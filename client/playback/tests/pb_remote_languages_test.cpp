// The remote playback page after a search (channel tree, search bar with its calendar,
// time bar, playback windows and tool bar) and its download dialog once per shipped
// language: a screenshot of each (screenshots\languages\NAME-LANGUAGE.png) and the text
// checks (every text fits its control; a Chinese screen has no English fallback and
// draws Chinese glyphs).
#include "client_languages.h"
#include "pb_remote_download.h"
#include "pb_remote_fixture.h"
#include "pb_remote_toolbar.h"

using namespace pbtest;

namespace {

class RemotePlaybackLanguages : public RemotePlaybackTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        languageFile_ = clientlang::FileName(GetParam());
        theApp.m_nLanguage = GetParam().code;
        RemotePlaybackTest::SetUp();
        check_ = clientlang::KeptTexts({L"T0", L"T1", L"T2", L"T3"});  // the seeded devices' names
    }
    void TearDown() override {
        if (auto* dlg = page_.DownloadDialog()) dlg->DestroyWindow();
        rig::Pump();
        RemotePlaybackTest::TearDown();
        languageFile_ = L"English.xml";
        theApp.m_nLanguage = 0;
    }
    void Look(HWND window, const std::wstring& shot) { clientlang::Look(window, shot, GetParam(), check_); }
    rig::TextCheck check_;
};

}  // namespace

TEST_P(RemotePlaybackLanguages, PageAfterASearchAndTheDownloadDialog) {
    Check(2, {0});
    Search();
    // The page is a pop-up its host owns, not a child of it: looked at itself, on top.
    page_.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Look(page_.m_hWnd, L"playback-remote");

    CDlgPbRemoteToolbar& toolbar = page_.m_dlgRight.m_dlgVideoMng.m_dlgToolbar;
    toolbar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PB_TB_DOWNLOAD, BN_CLICKED),
                        LPARAM(toolbar.GetDlgItem(IDC_PB_TB_DOWNLOAD)->m_hWnd));
    auto* dlg = page_.DownloadDialog();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(rig::PumpUntil([&] { return dlg->m_list.IsWindowEnabled() != FALSE; }));
    Look(dlg->m_hWnd, L"playback-download");
}

// The time bar's row names fit the name column: each name within its rectangle in the
// bar's font, each rectangle inside its row's cell (between the row's lines) and clear of
// the time area that starts at the column's right edge.
TEST_P(RemotePlaybackLanguages, TimeBarRowNamesFitTheirColumn) {
    namespace tb = vistrel::timebar;
    constexpr int kGap = 4;  // between a name and the time area
    CVideoRecordTimeCtrl& bar = timeBar();
    for (int i = 0; i < 16; ++i) {
        const CRect r = CVideoRecordTimeCtrl::RowNameRect(i);
        const int top = tb::kHeaderHeight + tb::kRowHeight * i;
        EXPECT_GE(r.left, 0) << i;
        EXPECT_LE(r.right, tb::kLeftMargin - kGap) << i << ": touches the time area";
        EXPECT_GE(r.top, top + 3) << i << ": over the row's lines";
        EXPECT_LE(r.bottom, top + tb::kRowHeight) << i << ": over the next row's lines";
    }
    CClientDC dc(&bar);
    CFont* old = dc.SelectObject(bar.RowNameFont());
    const CRect cell = CVideoRecordTimeCtrl::RowNameRect(0);
    for (int row = 0; row < tb::kRowCount; ++row) {
        const wchar_t* name = bar.m_pRows[row].m_szName;
        ASSERT_NE(name[0], L'\0') << row;
        SIZE size{};
        ASSERT_TRUE(::GetTextExtentPoint32W(dc.m_hDC, name, int(wcslen(name)), &size));
        EXPECT_LE(size.cx, cell.Width()) << CW2A(name, CP_UTF8) << " cut at the sides";
        EXPECT_LE(size.cy, cell.Height()) << CW2A(name, CP_UTF8) << " cut at the top or bottom";
    }
    dc.SelectObject(old);
}

INSTANTIATE_TEST_SUITE_P(Each, RemotePlaybackLanguages, ::testing::ValuesIn(clientlang::kLanguages),
                         clientlang::ParamName);
