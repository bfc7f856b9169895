/*
 * Shows the motion area as a grid and flips a cell on each click, directly in m_grid, so the
 * caller must work on a copy if a cancelled edit is to be dropped.
 */
#include "dlg_set_area.h"

#include "muti_language.h"
#include "resource.h"

using namespace vistrel::orxcfg;

BEGIN_MESSAGE_MAP(DlgSetArea, CDialog)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

DlgSetArea::DlgSetArea(CWnd* parent) : CDialog(IDD_ORX_SET_AREA, parent) {}

BOOL DlgSetArea::OnInitDialog() {
    CDialog::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgSetArea");
    m_static.SubclassDlgItem(IDC_ORX_GRID, this);
    // Limits the drawn grid to the size the area data can hold, so no cell outside it can be hit
    // or painted.
    const int columns = m_grid.columns > kOrxAreaColumns ? int(kOrxAreaColumns) : m_grid.columns;
    const int rows = m_grid.rows > kOrxAreaRows ? int(kOrxAreaRows) : m_grid.rows;
    m_static.Setup(columns, rows, true,
                   [this](int c, int r) { return AreaCell(m_grid, size_t(c), size_t(r)) ? kAreaOn : kAreaOff; });
    return TRUE;
}

void DlgSetArea::OnLButtonDown(UINT nFlags, CPoint point) {
    int column = 0, row = 0;
    if (m_static.HitFromOwner(this, point, &column, &row)) {
        // The paint callback reads m_grid, so the cell is changed before it is invalidated.
        SetAreaCell(m_grid, size_t(column), size_t(row), AreaCell(m_grid, size_t(column), size_t(row)) ? 0 : 1);
        m_nLastColumn = column;
        m_nLastRow = row;
        m_static.InvalidateCell(column, row);
    }
    CDialog::OnLButtonDown(nFlags, point);
}
