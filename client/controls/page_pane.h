// The plain pane the pages of the main frame are made of.
#pragma once
#include <afxwin.h>

// A plain child pane of a page, painted in one colour.
class CPagePane : public CWnd {
public:
    BOOL CreatePane(CWnd* parent, UINT id, COLORREF colour);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_colour = 0;
};
