// CNiceSliderCtrl: a slider that jumps to the clicked point of its channel
// and follows the mouse while the left button is held, posting WM_HSCROLL
// (SB_THUMBTRACK on each move, SB_THUMBPOSITION at button up after a move)
// to its parent. Subclassed over a dialog's trackbar; user-interface thread.
#pragma once
#include "afxcmn.h"

class CNiceSliderCtrl : public CSliderCtrl {
public:
    // Moves the thumb to the position under point (client coordinates);
    // true when the position changed.
    bool SetPosFromPoint(CPoint point);
    // Posts WM_HSCROLL with code and the position; nothing without a parent.
    void NotifyParent(int code);

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    bool m_bDragging = false;
    bool m_bDragChanged = false;
};
