// The digital-zoom drag of both playback windows: the red rubber band their draw
// hooks paint over the picture. Called on Dremlib's drawing thread; it reads the
// window's drag points, which the user-interface thread writes.
#pragma once
#include <windows.h>

#include "mfc_helpers.h"
#include "pb_page_core.h"

// The drag from start to current in a video area of area[0] x area[1]; the picture is
// width x height. Nothing is drawn for a drag too small to mark.
inline void DrawZoomBand(HDC dc, const volatile LONG (&start)[2], const volatile LONG (&current)[2],
                         const volatile LONG (&area)[2], int width, int height) {
    vistrel::pbcore::Region r{};
    if (!vistrel::pbcore::RubberBand({int(start[0]), int(start[1])}, {int(current[0]), int(current[1])}, int(area[0]),
                                     int(area[1]), width, height, &r))
        return;
    DrawRubberBand(dc, RECT{r.left, r.top, r.right, r.bottom});
}

// A playback window's drag fields, set as a drag would leave them.
inline void SetZoomDrag(volatile LONG (&start)[2], volatile LONG (&current)[2], volatile LONG (&area)[2],
                        volatile LONG& moved, POINT from, POINT to, SIZE size, bool hasMoved) {
    start[0] = from.x, start[1] = from.y;
    current[0] = to.x, current[1] = to.y;
    area[0] = size.cx, area[1] = size.cy;
    moved = hasMoved ? 1 : 0;
}
