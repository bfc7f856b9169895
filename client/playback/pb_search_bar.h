// The part both playback pages' search bars share: the background picture, the
// calendar, the file-type box with its label and the search button. The local
// and remote bars derive from it and add their own boxes and search.
// User-interface thread only; the bar owns its background picture.
#pragma once
#include <afxwin.h>

#include "calendar_wnd.h"
#include "png_button.h"
#include "small_controls.h"

namespace Gdiplus {
class Image;
}

// The search calendar of both playback pages, created at (x, y) of parent in the pages' colours.
void CreateSearchCalendar(CCalendarWnd& calendar, CWnd* parent, int x, int y);

class CPbSearchBar : public CDialog {
public:
    ~CPbSearchBar() override;

    CCalendarWnd m_wndCalendar;
    CComboBox m_cmbFileType;
    CColorStatic m_stcFileType;
    CPngButton m_btnSearch;
    Gdiplus::Image* m_pBackground = nullptr;

protected:
    explicit CPbSearchBar(UINT idd) : CDialog(idd) {}
    // From OnInitDialog: the background, the calendar at (8, calendarTop), the search
    // button, the file types (language strings firstType..lastType, the first selected)
    // and their label.
    void SetUpSearchBar(int calendarTop, int firstType, int lastType);
    // From OnSize: the calendar from top down to the search button, centred at the bottom.
    void PlaceCalendarAndSearch(int cx, int cy, int top);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
