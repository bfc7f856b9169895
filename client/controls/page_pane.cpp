/*
 * Creates a child window of zero size and erases its whole client area with one stored colour.
 */
#include "page_pane.h"

BEGIN_MESSAGE_MAP(CPagePane, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CPagePane::CreatePane(CWnd* parent, UINT id, COLORREF colour) {
    // Stored before CreateEx, since a visible window may be erased during creation.
    m_colour = colour;
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
    return CreateEx(0, cls, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
                    parent, id);
}

BOOL CPagePane::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, m_colour);
    return TRUE;
}
