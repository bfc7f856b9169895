// The local playback page with a found recording in its file list, and the H.264-to-AVI
// converter it opens, once per shipped language: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "client_languages.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "dremlib.h"
#include "pb_h264_to_avi.h"
#include "playback_pages.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace {

nlohmann::json SimControl(const nlohmann::json& cmd) {
    std::vector<char> reply(1 << 16);
    EXPECT_TRUE(DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()))) << reply.data();
    return nlohmann::json::parse(reply.data(), nullptr, false);
}

class LocalPlaybackLanguages : public treetest::DatabaseFixture,
                               public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        languageFile_ = clientlang::FileName(GetParam());
        theApp.m_nLanguage = GetParam().code;
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        theApp.m_strVideoPath = dir_ + L"video";
        theApp.m_strCapturePath = dir_ + L"pic";
        _SERVER_INFO__* s = NewServerInfo();
        wcscpy(s->ServerName, L"Front");
        s->DevPort = 8000;
        g_csServer.Lock();
        g_ServerList.AddTail(s);
        g_csServer.Unlock();
        host_.CreateEx(0, AfxRegisterWndClass(0), L"local", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 700), nullptr, 0);
        ASSERT_TRUE(page_.Create(IDD_MAIN_PB_LOCAL, &host_));
        page_.MoveWindow(0, 0, 1100, 700);
        page_.ShowWindow(SW_SHOW);
        page_.m_dlgLeft.m_dlgBar.FillDeviceCombo();
        page_.m_dlgLeft.m_dlgBar.m_wndCalendar.SetSelectedDate({2026, 12, 17, 0, 0});
        rig::Pump();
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
    void Look(HWND window, const std::wstring& shot) {
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        for (const std::wstring& p : rig::ShotAndCheck(window, shot, GetParam(), check_)) ADD_FAILURE() << p;
    }
    CWnd host_;
    CMainPbLocalDlg page_;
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
    Look(host_.m_hWnd, L"playback-local");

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
