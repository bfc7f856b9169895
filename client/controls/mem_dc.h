// Off-screen painting for the controls: draw into a CMemDC made over the
// target device context and a rectangle of it (in the target's logical
// coordinates, so drawing code keeps its coordinates); the picture is copied
// to the target when the CMemDC goes. On a printer it draws straight through.
// Used on the user-interface thread inside a paint or draw-item handler;
// objects selected into it must be deselected before it goes.
#pragma once
#include "afxwin.h"

class CMemDC : public CDC {
public:
    // bCopyTarget: starts from the target's pixels, else from its background colour.
    CMemDC(CDC* pTarget, const RECT* pRect = nullptr, BOOL bCopyTarget = FALSE);
    ~CMemDC() override;
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

private:
    CBitmap m_bitmap;
    HBITMAP m_hOldBitmap = nullptr;
    CDC* m_pTarget;
    CRect m_rect;
    BOOL m_bMemDC;
};

// Hands a mouse message of a control to its tool tip, which shows and hides its tips from them.
inline void RelayToolTip(CToolTipCtrl& tip, HWND from, UINT message, UINT nFlags, CPoint point) {
    if (!tip.m_hWnd) return;
    MSG msg{};
    msg.hwnd = from;
    msg.message = message;
    msg.wParam = nFlags;
    msg.lParam = MAKELPARAM(point.x, point.y);
    tip.RelayEvent(&msg);
}
