// A host window and its wall made once per process and never destroyed: the wall's
// 64 windows cost more than the rest of a test's set-up. After each test the
// fixture destroys what the test left on the host and checks that the wall is as
// made, so a test that leaves state behind fails instead of leaking into the next.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "fake_preview_host.h"
#include "video_wall.h"
#include "winrig.h"

namespace walltest {

// The wall's windows in position order.
inline std::vector<CDlgPreVideo*> WallWindows(const CDlgPreVideoMng& wall) {
    std::vector<CDlgPreVideo*> windows;
    for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i) windows.push_back(wall.Window(i));
    return windows;
}

struct SharedWall {
    CWnd host;
    FakePreviewHost frame;  // what the wall and its windows ask of the main frame
    CDlgPreVideoMng wall{frame};
    std::vector<std::pair<std::string, int>> made;  // State() after CreateWall
    std::vector<const CDlgPreVideo*> windows;       // the windows after CreateWall
    CRect placed;                                   // the wall's rectangle on the host after CreateWall

    // Makes the host with the title and size, and its wall, on first use; place then sets the wall out.
    template <class Place>
    void MakeOnce(const wchar_t* title, const CRect& rect, Place place) {
        if (host.m_hWnd) return;
        host.CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP | WS_VISIBLE, rect, nullptr, 0);
        wall.CreateWall(&host, 1);
        place(wall);
        for (const CDlgPreVideo* w : WallWindows(wall)) windows.push_back(w);
        wall.GetWindowRect(&placed);
        host.ScreenToClient(&placed);
        made = State();
    }
    // What a test may change on the wall, its tool bar and its windows, by name.
    std::vector<std::pair<std::string, int>> State() const {
        const CDlgPreToolBar& bar = wall.m_dlgToolBar;
        CRect area;
        if (wall.m_hWnd) {
            wall.GetWindowRect(&area);
            host.ScreenToClient(&area);
        }
        std::vector<std::pair<std::string, int>> s = {{"wall left", int(area.left)},
                                                      {"wall top", int(area.top)},
                                                      {"wall right", int(area.right)},
                                                      {"wall bottom", int(area.bottom)},
                                                      {"page", wall.Page()},
                                                      {"zoomed", wall.Zoomed()},
                                                      {"selected", wall.SelectedPosition()},
                                                      {"split", wall.SplitCount()},
                                                      {"digital zoom", wall.DigitalZoom()},
                                                      {"full screen", wall.FullScreen()},
                                                      {"page for sound", wall.SoundPage() != nullptr},
                                                      {"preview wall", GetPreviewWall() == &wall},
                                                      {"volume", bar.Volume()},
                                                      {"poll count", bar.PollCount()},
                                                      {"talking", bar.Talking()},
                                                      {"sound before talk", bar.SoundBeforeTalk()},
                                                      {"volume slider", bar.m_sliderVolume.GetPos()},
                                                      {"split pop-up", bar.WindowMode() != nullptr},
                                                      {"sound button", bar.m_btnSound.m_bPressed},
                                                      {"event list button", bar.m_btnEventList.m_bPressed},
                                                      {"poll button", bar.m_btnPoll.m_bPressed},
                                                      {"zoom button", bar.m_btnZoom.m_bPressed},
                                                      {"previous page", ::IsWindowEnabled(bar.m_btnPrev.m_hWnd)},
                                                      {"next page", ::IsWindowEnabled(bar.m_btnNext.m_hWnd)}};
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i) {
            const CDlgPreVideo* w = wall.Window(i);
            const std::string at = " " + std::to_string(i);
            s.push_back({"restore" + at, wall.Remembered(i).remembered});
            if (i < int(windows.size())) s.push_back({"window" + at, w == windows[i]});
            if (!w || !w->m_hWnd) {
                s.push_back({"missing" + at, 1});
                continue;
            }
            const bool visible = ::IsWindowVisible(w->m_hWnd) != 0;
            CRect r;  // where it shows; a hidden window is placed again before it shows
            if (visible) ::GetWindowRect(w->m_hWnd, &r);
            s.insert(s.end(), {{"device" + at, w->Device() != nullptr},
                               {"channel" + at, w->Channel() != nullptr},
                               {"zoomed" + at, w->Zoomed()},
                               {"playing" + at, w->IsPlaying()},
                               {"audio" + at, w->HasAudio()},
                               {"audio on" + at, w->AudioOn()},
                               {"bit rate" + at, w->ShowsBitRate()},
                               {"region zoomed" + at, w->RegionZoomed()},
                               {"display type" + at, w->DisplayType()},
                               {"restarting" + at, w->Restarting()},
                               {"restart record" + at, w->RecordsWhenPlaying()},
                               {"button down" + at, w->ButtonDown()},
                               {"visible" + at, visible},
                               {"left" + at, int(r.left)},
                               {"top" + at, int(r.top)},
                               {"right" + at, int(r.right)},
                               {"bottom" + at, int(r.bottom)}});
        }
        return s;
    }
    // The names of what differs from the wall as made; empty when it is as made.
    std::string Changed() const {
        const auto now = State();
        std::string changed;
        for (size_t i = 0; i < now.size(); ++i)
            if (i >= made.size() || now[i] != made[i]) changed += now[i].first + "; ";
        return changed;
    }
    bool AsMade() const { return Changed().empty(); }
    // Destroys whatever a test left on the host (children and owned windows, but for the wall
    // and the tool tips of its buttons), as the host's destruction took it.
    void DestroyLeftovers() {
        std::vector<HWND> left = {host.m_hWnd};
        ::EnumThreadWindows(::GetCurrentThreadId(), AddOwnedByFirst, LPARAM(&left));
        for (HWND c = ::GetWindow(host.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            if (c != wall.m_hWnd) left.push_back(c);
        for (size_t i = 1; i < left.size(); ++i) ::DestroyWindow(left[i]);
    }

private:
    static BOOL CALLBACK AddOwnedByFirst(HWND w, LPARAM list) {
        auto* windows = reinterpret_cast<std::vector<HWND>*>(list);
        if (::GetWindow(w, GW_OWNER) == windows->front() && rig::ClassOf(w) != TOOLTIPS_CLASSW) windows->push_back(w);
        return TRUE;
    }
};

// The process's one shared host and wall.
inline SharedWall& TheSharedWall() {
    static SharedWall* shared = new SharedWall;
    return *shared;
}

}  // namespace walltest
