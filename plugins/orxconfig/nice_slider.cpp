/*
 * Turns left-button presses and drags into thumb positions and posts them to the parent. The
 * button handlers share m_bDragging, which routes moves and the release either to the base class
 * or to SetPosFromPoint, and m_bDragChanged, which remembers whether this drag has moved the
 * thumb.
 */
#include "nice_slider.h"

#include "vistrel/orxcfg/page_ops.h"

BEGIN_MESSAGE_MAP(CNiceSliderCtrl, CSliderCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

bool CNiceSliderCtrl::SetPosFromPoint(CPoint point) {
    const int minimum = GetRangeMin(), maximum = GetRangeMax();
    RECT channel{};
    SendMessage(TBM_GETCHANNELRECT, 0, LPARAM(&channel));
    // A vertical trackbar reports its channel rectangle turned: left and right
    // hold its top and bottom.
    const bool vertical = (GetStyle() & TBS_VERT) != 0;
    const int pos = vistrel::orxcfg::SliderPosFromPoint(vertical ? point.y : point.x, channel.left, channel.right,
                                                        minimum, maximum);
    // Returning false for an unchanged position keeps the handlers from posting a track message
    // for mouse movement within one step.
    if (pos == GetPos()) return false;
    SetPos(pos);
    return true;
}

void CNiceSliderCtrl::NotifyParent(int code) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    ::PostMessageW(parent, WM_HSCROLL, MAKEWPARAM(code, GetPos()), LPARAM(m_hWnd));
}

// The base handler is not called, so the trackbar's own tracking does not start beside this one.
void CNiceSliderCtrl::OnLButtonDown(UINT, CPoint point) {
    m_bDragging = true;
    m_bDragChanged = false;
    ::SetCapture(m_hWnd);
    ::SetFocus(m_hWnd);
    if (SetPosFromPoint(point)) {
        m_bDragChanged = true;
        NotifyParent(SB_THUMBTRACK);
    }
}

void CNiceSliderCtrl::OnMouseMove(UINT nFlags, CPoint point) {
    if (!m_bDragging) {
        CSliderCtrl::OnMouseMove(nFlags, point);
        return;
    }
    if (SetPosFromPoint(point)) {
        m_bDragChanged = true;
        NotifyParent(SB_THUMBTRACK);
    }
}

void CNiceSliderCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
    if (!m_bDragging) {
        CSliderCtrl::OnLButtonUp(nFlags, point);
        return;
    }
    m_bDragging = false;
    ::ReleaseCapture();
    // The release point counts too, since it may differ from the last move.
    if (SetPosFromPoint(point)) {
        m_bDragChanged = true;
        NotifyParent(SB_THUMBTRACK);
    }
    // Pressing and releasing on the current position posts nothing.
    if (m_bDragChanged) {
        NotifyParent(SB_THUMBPOSITION);
        m_bDragChanged = false;
    }
}
