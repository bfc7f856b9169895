// The local playback page as its tests open it, for the device "Front" (port 8000) and the
// video and picture folders below the test's folder.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "device_model.h"
#include "dremlib.h"
#include "fake_page_host.h"
#include "playback_pages.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace pblocaltest {

// The main frame as the page sees it: what the tests put in its place.
using FakeFrame = FakePageHost;

// The page with the tests' message boxes and full screen (unset: the page's own).
class TestLocalPage : public CMainPbLocalDlg {
public:
    explicit TestLocalPage(PageHost& host) : CMainPbLocalDlg(host) {}
    void ShowMessage(int langIndex) override {
        if (showMessage)
            showMessage(langIndex);
        else
            CMainPbLocalDlg::ShowMessage(langIndex);
    }
    bool FullScreen() const override { return fullScreen ? fullScreen() : CMainPbLocalDlg::FullScreen(); }
    std::function<void(int langIndex)> showMessage;
    std::function<bool()> fullScreen;
};

// The stand-in started, the folders below dir and the device "Front" in the model.
inline void StartWithFront(const CString& dir) {
    static bool init = DVR_Init("", "", "", "") != 0;
    ASSERT_TRUE(init);
    theApp.m_strVideoPath = dir + L"video";
    theApp.m_strCapturePath = dir + L"pic";
    _SERVER_INFO__* s = NewServerInfo();
    wcscpy(s->ServerName, L"Front");
    s->DevPort = 8000;
    g_csServer.Lock();
    g_ServerList.AddTail(s);
    g_csServer.Unlock();
}

// The page in a top window of its own, with 17 Dec 2026 chosen.
inline void ShowLocalPage(CWnd& host, CMainPbLocalDlg& page) {
    host.CreateEx(0, AfxRegisterWndClass(0), L"local", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 700), nullptr, 0);
    ASSERT_TRUE(page.Create(IDD_MAIN_PB_LOCAL, &host));
    page.MoveWindow(0, 0, 1100, 700);
    page.ShowWindow(SW_SHOW);
    page.m_dlgLeft.m_dlgBar.FillDeviceCombo();
    page.m_dlgLeft.m_dlgBar.m_wndCalendar.SetSelectedDate({2026, 12, 17, 0, 0});
    rig::Pump();
}

}  // namespace pblocaltest
