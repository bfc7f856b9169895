// The page layouts of both playback window managers: a page of 1 to 16 windows
// in the wall's cells, one window enlarged over the area, and the way back to
// the page. User-interface thread only. Video is a playback window that keeps
// its cell (Cell, SetCell); the manager owns the array of 16.
#pragma once
#include <afxwin.h>

#include <cstddef>

#include "core_helpers.h"
#include "pb_page_core.h"

// Lays out the windows of page (perPage of them) in the cells of area, each keeping its
// cell, and hides the others (every window first with hideAll). While one is enlarged the
// page stays hidden and the selected window, when on the page, fills the area less 2
// pixels. Repaints area. False, with nothing moved, when area has no layout for perPage.
template <class Video, std::size_t N>
bool LayOutPlaybackPage(CWnd* owner, Video (&windows)[N], const CRect& area, int page, int perPage, bool hideAll,
                        bool enlarged, int selected) {
    static_assert(N == vistrel::pbcore::kPbWindows, "the slots wrap over 16 windows");
    namespace pb = vistrel::pbcore;
    RECT cells[N] = {};
    if (!::CalcWallLayout(area, perPage, RECT{2, 2, 0, 0}, cells)) return false;
    bool placed[N] = {};
    for (int slot = 0; slot < perPage; ++slot) placed[pb::WindowInSlot(page, perPage, slot)] = true;
    for (std::size_t i = 0; i < N; ++i)
        if ((hideAll || !placed[i]) && windows[i].m_hWnd) windows[i].ShowWindow(SW_HIDE);
    for (int slot = 0; slot < perPage; ++slot) {
        Video& w = windows[pb::WindowInSlot(page, perPage, slot)];
        w.SetCell(cells[slot]);
        if (!w.m_hWnd) continue;
        w.MoveWindow(&w.Cell(), FALSE);
        if (!enlarged) w.ShowWindow(SW_SHOW);
    }
    if (enlarged && selected >= 0 && selected < int(N) && placed[selected]) {
        CRect big = area;
        big.DeflateRect(2, 2);
        windows[selected].MoveWindow(&big, FALSE);
        windows[selected].ShowWindow(SW_SHOW);
    }
    owner->InvalidateRect(&area);
    return true;
}

// Back from an enlargement: every window hidden, then the page's windows shown in their cells.
template <class Video, std::size_t N>
void ShowPlaybackPage(Video (&windows)[N], int page, int perPage) {
    for (Video& w : windows)
        if (w.m_hWnd) w.ShowWindow(SW_HIDE);
    for (int slot = 0; slot < perPage; ++slot) {
        Video& w = windows[vistrel::pbcore::WindowInSlot(page, perPage, slot)];
        w.MoveWindow(&w.Cell());
        w.ShowWindow(SW_SHOW);
    }
}

// Enlarges window index over the owner's client area (less 2 pixels in full screen, else
// less 1 pixel and the bars' strip at the bottom); the other windows are hidden.
template <class Video, std::size_t N>
void EnlargePlaybackWindow(CWnd* owner, Video (&windows)[N], int index, bool fullScreen, int strip) {
    if (index < 0 || index >= int(N)) return;
    CRect r;
    owner->GetClientRect(&r);
    if (fullScreen)
        r.DeflateRect(2, 2);
    else
        r = CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1 - strip);
    for (int i = 0; i < int(N); ++i)
        if (i != index && windows[i].m_hWnd) windows[i].ShowWindow(SW_HIDE);
    windows[index].MoveWindow(&r);
    windows[index].ShowWindow(SW_SHOW);
    owner->InvalidateRect(&r);
}
