/*
 * Draws a grid of coloured cells in a subclassed static control and turns the owner's mouse points
 * into cells. Setup stores the shape and a colour callback; OnPaint then asks that callback for
 * each cell's colour. The layout is never stored: painting, hit testing and cell invalidation each
 * derive it from the current client size, so they agree after a resize.
 */
#include "grid_static.h"

using namespace vistrel::orxcfg;

BEGIN_MESSAGE_MAP(GridStatic, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void GridStatic::Setup(int columns, int rows, bool lines, std::function<uint32_t(int, int)> colour) {
    m_columns = columns;
    m_rows = rows;
    m_lines = lines;
    // The callback is kept and called again at every paint, so whatever it captures must live as
    // long as the control can paint.
    m_colour = std::move(colour);
    if (GetSafeHwnd()) Invalidate(TRUE);
}

GridGeometry GridStatic::Geometry() const {
    RECT rc{};
    ::GetClientRect(GetSafeHwnd(), &rc);
    return GridGeometry(rc.right - rc.left, rc.bottom - rc.top, m_columns, m_rows);
}

bool GridStatic::HitFromOwner(CWnd* owner, CPoint point, int* column, int* row) const {
    POINT p{point.x, point.y};
    ::MapWindowPoints(owner->GetSafeHwnd(), GetSafeHwnd(), &p, 1);
    return Geometry().Hit(p.x, p.y, column, row);
}

void GridStatic::InvalidateCell(int column, int row) {
    CellRect c = Geometry().Cell(column, row);
    RECT rc{c.left, c.top, c.right, c.bottom};
    ::InvalidateRect(GetSafeHwnd(), &rc, FALSE);
}

// TRUE reports the background as erased; OnPaint fills the whole client area itself, which avoids
// a separate erase before each paint.
BOOL GridStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void GridStatic::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(GetSafeHwnd(), &ps);
    RECT rc{};
    ::GetClientRect(GetSafeHwnd(), &rc);
    HBRUSH back = ::CreateSolidBrush(kGridBackground);
    ::FillRect(dc, &rc, back);
    ::DeleteObject(back);
    const GridGeometry g = Geometry();
    if (m_lines) {
        // The lines end at the last whole cell: the strip beyond takes no clicks.
        const int right = m_columns * g.cellWidth, bottom = m_rows * g.cellHeight;
        HPEN pen = ::CreatePen(PS_SOLID, 0, kAreaOn);
        HGDIOBJ old = ::SelectObject(dc, pen);
        // One line more than there are cells closes the grid: 18 rows take 19 lines. LineTo leaves
        // out its end point, hence the + 1.
        for (int i = 0; i <= m_rows; ++i) {
            ::MoveToEx(dc, 0, i * g.cellHeight, nullptr);
            ::LineTo(dc, right + 1, i * g.cellHeight);
        }
        for (int i = 0; i <= m_columns; ++i) {
            ::MoveToEx(dc, i * g.cellWidth, 0, nullptr);
            ::LineTo(dc, i * g.cellWidth, bottom + 1);
        }
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    }
    if (m_colour) {
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_columns; ++c) {
                CellRect cell = g.Cell(c, r);
                RECT box{cell.left, cell.top, cell.right, cell.bottom};
                HBRUSH b = ::CreateSolidBrush(m_colour(c, r));
                ::FillRect(dc, &box, b);
                ::DeleteObject(b);
            }
        }
    }
    ::EndPaint(GetSafeHwnd(), &ps);
}
