// The two child windows of the month calendar: the caption strip (selected
// date and weekday names) and the navigation bar (year and month steps with
// auto-repeat, and today).
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "calendar_nav.h"

class CCalendarWnd;

class CCalendarCaptionWnd : public CWnd {
public:
    CCalendarCaptionWnd();
    virtual BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);

    CCalendarWnd* m_pOwner = nullptr;
    CRect m_rcNames[7];
    CString m_strNames[7];
    vistrel::calnav::CalDate m_dtCaption;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CCalendarToolBarWnd : public CWnd {
public:
    CCalendarToolBarWnd();
    virtual BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);

    COLORREF m_crLight, m_crDark;
    COLORREF m_crText;
    CString m_strToday;
    CImageList m_imageList;
    int m_nImageWidth = 0, m_nImageHeight = 0;
    CCalendarWnd* m_pOwner = nullptr;
    CRect m_rcButtons[5];
    int m_nHotButton = -1;
    int m_nPressedButton = -1;
    int m_nButtonSize = 0;
    int m_nBarHeight = 0;
    CToolTipCtrl m_toolTip;
    BOOL m_bFastRepeat = FALSE;
    int m_nRepeatCount = 0;
    // Period of the running auto-repeat timer, 0 when none runs.
    UINT m_nTimerPeriod = 0;

    int ButtonAt(CPoint point) const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    void StartTimer(UINT period);
    void StopTimer();
    void RepaintButton(int button);
};
