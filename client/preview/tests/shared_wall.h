// A host window and its wall made once per process and never destroyed: the wall's
// 64 windows cost more than the rest of a test's set-up. After each test the
// fixture destroys what the test left on the host and checks that the wall is as
// made, so a test that leaves state behind fails instead of leaking into the next.
#pragma once
#include <vector>

#include "video_wall.h"
#include "winrig.h"

namespace walltest {

struct SharedWall {
    CWnd host;
    CDlgPreVideoMng wall;
    std::vector<int> made;  // page, zoom, selection, split count after CreateWall

    // Makes the host with the title and size, and its wall, on first use; place then sets the wall out.
    template <class Place>
    void MakeOnce(const wchar_t* title, const CRect& rect, Place place) {
        if (host.m_hWnd) return;
        host.CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP | WS_VISIBLE, rect, nullptr, 0);
        wall.CreateWall(&host, 1);
        place(wall);
        made = State();
    }
    std::vector<int> State() const { return {wall.m_nPage, wall.m_bZoomed, wall.m_nSelected, wall.m_nSplitCount}; }
    // The wall as CreateWall left it, no window showing a channel.
    bool AsMade() const {
        if (State() != made) return false;
        for (const CDlgPreVideo* w : wall.m_pVideo)
            if (!w || w->m_pDevice || w->m_pChannel) return false;
        return GetPreviewWall() == &wall;
    }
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
