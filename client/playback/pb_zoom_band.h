// The digital-zoom drag of both playback windows: the red rubber band their draw
// hooks paint over the picture. Called on Dremlib's drawing thread; it reads the
// window's drag points, which the user-interface thread writes.
#pragma once
#include <windows.h>

#include "mfc_helpers.h"
#include "pb_page_core.h"

// Video has the drag's m_ptStart, m_ptCurrent and the picture area m_szArea; the
// picture is width x height. Nothing is drawn for a drag too small to mark.
template <class Video>
void DrawZoomBand(HDC dc, const Video& w, int width, int height) {
    vistrel::pbcore::Region r{};
    if (!vistrel::pbcore::RubberBand({int(w.m_ptStart[0]), int(w.m_ptStart[1])},
                                     {int(w.m_ptCurrent[0]), int(w.m_ptCurrent[1])}, int(w.m_szArea[0]),
                                     int(w.m_szArea[1]), width, height, &r))
        return;
    DrawRubberBand(dc, RECT{r.left, r.top, r.right, r.bottom});
}
