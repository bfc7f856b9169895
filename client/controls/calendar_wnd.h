// The month calendar of the playback bars: one month as a grid of days in the
// Gregorian or (with the Persia setting) the Persian calendar, a caption with
// the selected date and a navigation bar. The owner reads m_dtSelected and
// marks the days that hold recordings; nothing is sent to it.
#pragma once
#include <afxwin.h>

#include "calendar_bars.h"
#include "calendar_nav.h"

class CCalendarWnd : public CWnd {
    DECLARE_DYNAMIC(CCalendarWnd)
public:
    CCalendarWnd();
    ~CCalendarWnd() override;

    virtual BOOL Create(DWORD dwStyle, int x, int y, CWnd* pParent);
    void ClearMarkedDays();
    // index 0..30 marks day index + 1 of the shown month (any thread).
    void MarkDay(int index);
    int DaysInMonth(int year, int month) const;
    void UpdateToolBarColours();
    void OnToolBarButton(int button);
    // Sets the shown and selected date; a Gregorian date outside the range is
    // refused with a beep (FALSE).
    BOOL SetSelectedDate(const vistrel::calnav::CalDate& date);
    void LayoutDays();

    // The beep of a navigation that cannot move; tests put their own.
    static void (*s_pfnBeep)();

    COLORREF m_crBack, m_crLight, m_crDark, m_crText;
    COLORREF m_crSelBack, m_crSelText;
    COLORREF m_crTodayBack, m_crTodayText;
    COLORREF m_crMarkBack;
    CFont m_fontDay;
    BOOL m_bMarked[31];
    CCalendarToolBarWnd m_wndToolBar;
    CCalendarCaptionWnd m_wndCaption;
    CRect m_rcDays;
    vistrel::calnav::CalDate m_dtSelected;
    int m_nPressedDay = 0;
    int m_nCaptionHeight = 36;
    CRect m_rcDayCells[31];
    int m_nDaysInMonth = 0;
    vistrel::calnav::CalDate m_dtMin, m_dtMax;
    // The calendar in use, read from the Persia setting at construction.
    bool m_bPersia = false;

    // Today's year, month and day in the calendar in use.
    vistrel::calnav::CalDate Today() const;
    int DayAt(CPoint point) const;
    bool DayInRange(int day) const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    void InvalidateDay(int day, int inflate = 0);
};
