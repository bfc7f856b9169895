// DlgSetArea (dialog 1159): the modal motion area editor. The caller puts an
// AreaGridData into m_grid, runs it and reads m_grid back on IDOK. Each left
// click on the grid toggles one cell.
#pragma once
#include "afxwin.h"
#include "grid_static.h"
#include "vistrel/orxcfg/records.h"

class DlgSetArea : public CDialog {
public:
    explicit DlgSetArea(CWnd* parent);
    BOOL OnInitDialog() override;

    vistrel::orxcfg::AreaGridData m_grid{};
    int m_nLastColumn = -1;
    int m_nLastRow = -1;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    GridStatic m_static;
};
