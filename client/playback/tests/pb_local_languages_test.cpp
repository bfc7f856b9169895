// The local playback page with a found recording in its file list, the list's menu and
// the H.264-to-AVI converter it opens, once per shipped language: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "client_languages.h"
#include "menu_look.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "dremlib.h"
#include "pb_h264_to_avi.h"
#include "pb_local_fixture.h"
#include "playback_pages.h"
#include "stand_in_control.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace {

nlohmann::json SimControl(const nlohmann::json& cmd) {
    return nlohmann::json::parse(treetest::Control(cmd.dump()), nullptr, false);
}

class LocalPlaybackLanguages : public treetest::DatabaseFixture,
                               public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        languageFile_ = clientlang::FileName(GetParam());
        theApp.m_nLanguage = GetParam().code;
        DatabaseFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(pblocaltest::StartWithFront(dir_));
        ASSERT_NO_FATAL_FAILURE(pblocaltest::ShowLocalPage(host_, page_));
        // The device's name, and the converter's, which its caption shows in every language.
        check_ = clientlang::KeptTexts({L"Front", L"H264ToAvi"});
    }
    void TearDown() override {
        page_.CloseAll();
        page_.DestroyWindow();
        host_.DestroyWindow();
        DatabaseFixture::TearDown();
        languageFile_ = L"English.xml";
        theApp.m_nLanguage = 0;
    }
    void Look(HWND window, const std::wstring& shot) { clientlang::Look(window, shot, GetParam(), check_); }
    CWnd host_;
    pblocaltest::FakeFrame frame_;
    pblocaltest::TestLocalPage page_{frame_};
    rig::TextCheck check_;
};

}  // namespace

TEST_P(LocalPlaybackLanguages, PageWithAFoundRecordingAndTheConverter) {
    const CString folder = theApp.m_strVideoPath + L"\\Preview Record\\Front_08000\\";
    ::SHCreateDirectoryExW(nullptr, folder, nullptr);
    const CString source = folder + L"CH01_20261217_100000-100003.h264";
    std::string path(CW2A(source, CP_UTF8));
    for (char& c : path)
        if (c == '\\') c = '/';
    const nlohmann::json written = SimControl({{"op", "write_recording"},
                                               {"family", 0},
                                               {"channels", {0}},
                                               {"sub", true},
                                               {"start", "2026-12-17 10:00:00"},
                                               {"end", "2026-12-17 10:00:03"},
                                               {"path", path}});
    ASSERT_FALSE(written.contains("error")) << written.dump();
    CDlgPbLocalBar& bar = page_.m_dlgLeft.m_dlgBar;
    bar.m_cmbDevice.SetCurSel(0);
    bar.m_cmbFileType.SetCurSel(0);
    bar.m_cmbChannel.SetCurSel(0);
    rig::Click(bar.m_hWnd, IDC_PBL_SEARCH);
    ASSERT_TRUE(rig::PumpUntil([&] { return page_.m_dlgLeft.m_dlgDevice.m_list.GetItemCount() > 0; }));
    // The page is a pop-up its host owns, not a child of it: looked at itself, on top.
    page_.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Look(page_.m_hWnd, L"playback-local");

    CDlgPbLocalDevice& list = page_.m_dlgLeft.m_dlgDevice;
    list.m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    NMHDR click{list.m_list.m_hWnd, UINT_PTR(IDC_PBL_LIST), UINT(NM_RCLICK)};
    clientlang::LookMenuOf([&] { list.SendMessage(WM_NOTIFY, click.idFrom, LPARAM(&click)); }, L"playback-local-menu",
                           GetParam(), check_);

    CDlgH264ToAvi converter;
    converter.m_strPath = source;
    ASSERT_TRUE(converter.Create(IDD_H264_TO_AVI, &host_));
    converter.ShowWindow(SW_SHOW);
    rig::Pump();
    Look(converter.m_hWnd, L"playback-converter");
    converter.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Each, LocalPlaybackLanguages, ::testing::ValuesIn(clientlang::kLanguages),
                         clientlang::ParamName);
