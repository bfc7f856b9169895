// GridStatic: a static control subclassed to paint a grid of coloured cells
// (the area editor's 22 x 18 grid, the recording page's week by hours). The
// owner gives the size and a colour per cell; the static paints its grey
// background, optional red lines and the cells one pixel inside their lines.
// Clicks go to the owner (the static is transparent to the mouse).
#pragma once
#include <cstdint>
#include <functional>

#include "afxwin.h"
#include "vistrel/orxcfg/page_ops.h"

class GridStatic : public CWnd {
public:
    // columns x rows cells; colour(column, row) as a COLORREF; lines draws the red grid lines.
    void Setup(int columns, int rows, bool lines, std::function<uint32_t(int, int)> colour);
    vistrel::orxcfg::GridGeometry Geometry() const;
    // The cell under a point in the owner's client coordinates.
    bool HitFromOwner(CWnd* owner, CPoint point, int* column, int* row) const;
    void InvalidateCell(int column, int row);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    int m_columns = 1;
    int m_rows = 1;
    bool m_lines = false;
    std::function<uint32_t(int, int)> m_colour;
};
