// The pin of a hot point (camera) or hot area (link) on the e-map view: a
// picture with two looks side by side (normal, alarm) over a label, centred
// on its anchor. Dragged inside the visible map it moves itself and posts
// WM_MAPPIN_POINT_MOVED / WM_MAPPIN_AREA_MOVED; other clicks are passed to the
// view as plain button messages without coordinates.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>
#include <gdiplus.h>

#include <memory>

#include "client_messages.h"

class CMapPin : public CWnd {
    DECLARE_DYNAMIC(CMapPin)
public:
    CMapPin();
    ~CMapPin() override;

    BOOL CreatePin(const POINT& anchor, LPCTSTR imagePath, LPCTSTR label, DWORD style, CWnd* parent, UINT id,
                   COLORREF labelColour);
    // Sized to the label up to its room (at most kMaxWidth), centred on the anchor; a longer
    // label is drawn cut.
    void FitToLabel(CString label);
    CString GetPinName() const { return m_strLabel; }
    // The label as the pin draws it in its width now.
    CString DrawnLabel();
    static constexpr int kMaxWidth = 96;
    // The width its neighbours on the map leave it (the view sets it); never below the picture's.
    int m_nRoom = kMaxWidth;

    // The visible part of the map picture in the view's client coordinates;
    // the e-map view connects its own, else the view's client area is used.
    static BOOL (*s_pfnGetVisibleMapRect)(CWnd* view, CRect* rect);

    BOOL m_bDragging = FALSE;
    CPoint m_ptPress;
    // The picture, decoded once for all the pins that show the same file (user-interface thread).
    std::shared_ptr<Gdiplus::Bitmap> m_image;
    Gdiplus::Bitmap* m_pImage = nullptr;
    CRect m_rcPin;
    BOOL m_bCreated = FALSE;
    int m_nFontHeight = 12;
    int m_nFontWeight = 400;
    BOOL m_bPressed = FALSE;
    BOOL m_bTracking = FALSE;
    volatile LONG m_nAlarmLook = 0;
    CString m_strImagePath;
    COLORREF m_crLabel = 0;
    int m_nHotPointId = 0;
    int m_nHotAreaId = 0;
    int m_nChannelId = 0;  // a hot point's channel: the record is looked up by it when used
    CString m_strLabel;
    int m_nKind = -1;
    CPoint m_ptAnchor;
    BOOL m_bMoved = FALSE;

    // Kept for the map view; the pin does not use them.
    CString m_strViewText1, m_strViewText2;
    int m_nMapId = 0;
    int m_nViewValue1 = 0, m_nViewValue2 = 0, m_nViewValue3 = 0;
    CList<CMapPin*, CMapPin*> m_lstViewPins;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    void PostToView(UINT message);
    void EndPress();
    int ImageWidth() const;
    int ImageHeight() const;
    void CreateLabelFont(CFont* font) const;
    // Where the label goes in the client area.
    CRect LabelRect() const;
};
