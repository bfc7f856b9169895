// Skinned horizontal slider: channel and thumb bitmaps from BMP files, an
// integer range, mouse drags and keys; reports to its parent by posting
// WM_SLIDER_MOVING / WM_SLIDER_MOVED.
#pragma once
#include "afxwin.h"

#include "client_messages.h"
#include "mem_dc.h"

class CBitmapSlider : public CStatic {
public:
    CBitmapSlider();
    ~CBitmapSlider() override;

    BOOL SetChannelImages(CString normal, CString active, CString fill, BOOL bTransparent = FALSE,
                          COLORREF transparentColour = 0xFF000000, int pickX = 0, int pickY = 0);
    BOOL SetThumbImages(CString normal, CString active, CString disabled, BOOL bTransparent = TRUE,
                        COLORREF transparentColour = 0xFF000000, int pickX = 0, int pickY = 0);
    void SetRange(int nMin, int nMax);
    // Kept while the operator drags the thumb, shown when the drag ends without a report.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Pixel of the thumb centre for a position and back; a degenerate range or
    // track maps everything to the left end.
    int PosToPixel(int pos) const;
    int PixelToPos(int x) const;

    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    int m_nOwnerPos = 0;  // set by the owner or reported to it last
    int m_nPage = 20;
    CRect m_rcClient;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nThumbWidth = 0, m_nThumbHeight = 0;
    int m_nMarginLeft = 0, m_nMarginRight = 0;
    int m_nMarginTop = 0;
    int m_nThumbBgX = -1, m_nThumbBgY = 0;
    int m_nGrabOffset = 0;
    BOOL m_bChannelFill = FALSE;
    BOOL m_bFitToChannel = FALSE;
    BOOL m_bChannelActive = FALSE;
    BOOL m_bThumbActive = FALSE;
    BOOL m_bTransparentChannel = FALSE;
    BOOL m_bTransparentThumb = FALSE;
    BOOL m_bThumb = FALSE;
    BOOL m_bChannel = FALSE;
    BOOL m_bDragging = FALSE;
    BOOL m_bFocus = FALSE;
    BOOL m_bEnabled = TRUE;
    BOOL m_bThumbDisabled = FALSE;
    // For an owner that also moves the thumb: cleared by every press on the enabled
    // control, never set again here; the owner sets it and reads it to learn whether
    // the operator pressed the slider since.
    BOOL m_bAutoPosAllowed = TRUE;

    HBITMAP m_hChannel = nullptr, m_hChannelMask = nullptr;
    HBITMAP m_hChannelActive = nullptr, m_hChannelActiveMask = nullptr;
    HBITMAP m_hChannelFill = nullptr;
    HBITMAP m_hThumb = nullptr, m_hThumbMask = nullptr;
    HBITMAP m_hThumbActive = nullptr, m_hThumbActiveMask = nullptr;
    HBITMAP m_hThumbBg = nullptr;
    HBITMAP m_hThumbDisabled = nullptr, m_hThumbDisabledMask = nullptr;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseChannel();
    void ReleaseThumb();
    void Post(UINT msg);
    void MoveTo(int nPos);  // clamps, no report
    // The drag is over with nothing reported: the thumb goes back to the owner's position.
    void EndDragUnreported();
    bool m_inSize = false;
};
