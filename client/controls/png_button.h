// Push button skinned by one PNG strip of four state pictures (normal, hover,
// pressed, disabled) side by side. The button takes the shape of the picture's
// non-transparent pixels, shows an optional Arial caption and a tool tip, and
// buttons of the PTZ pad report press and release to their parent with
// WM_PTZ_PAD (a pressed pad button that loses the mouse capture reports its release
// too, so that the camera never keeps moving).
#pragma once
#include "afxcmn.h"
#include "afxwin.h"

namespace Gdiplus {
class Bitmap;
}

#include "client_messages.h"

// lParam of WM_PTZ_PAD for a release; a press carries 0.
#define PTZ_PAD_RELEASE 14

// Pad index of a control id of the PTZ pad, or -1 for any other id.
int PtzPadIndex(int controlId);

class CPngButton : public CButton {
    DECLARE_DYNAMIC(CPngButton)
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    CPngButton();
    ~CPngButton() override;

    void SetPngImage(LPCTSTR path);
    void SetButtonText(int xOffset, int yOffset, CString text, COLORREF colour, int fontHeight, BOOL vertical);
    void SetToolTip(LPCTSTR text);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The state whose shape the window has (-1 before the first paint).
    int ShownState() const { return m_nRgnState; }
    // Shape of a state in the button's coordinates (owned by the button).
    HRGN StateShape(int state) const { return state >= 0 && state < 4 ? m_hClipRgn[state] : nullptr; }
    int PictureWidth() const { return m_nImageWidth; }
    int PictureHeight() const { return m_nImageHeight; }
    int StateWidth() const { return m_nStateWidth; }
    int PadIndex() const { return m_nPadIndex; }
    BOOL IsHover() const { return m_bHover; }
    // The tool tip control, made when first needed after SetToolTip (null before).
    CToolTipCtrl* ToolTip();

    BOOL m_bPressed = 0;
    int m_nFontWeight = 400;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseHover(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FreeShapes();
    void FreePicture();
    void MakeToolTip();

    BOOL m_bTracking = 0;
    BOOL m_bHover = 0;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nStateWidth = 0;
    Gdiplus::Bitmap* m_pImage = nullptr;
    CRect m_rcButton;
    HRGN m_hWndRgn[4] = {};
    HRGN m_hClipRgn[4] = {};
    CString m_strCaption;
    COLORREF m_crCaption = 0;
    UINT m_nFormat = DT_CENTER;
    int m_nOffsetX = 0, m_nOffsetY = 0;
    BOOL m_bWholeRect = 1;
    CToolTipCtrl* m_pToolTip = nullptr;
    CString m_strTip;
    CRect m_rcTip;
    bool m_bTipPending = false;  // a text is set, its control not made yet
    int m_nFontHeight = 18;
    BOOL m_bVertical = 0;
    int m_nPadIndex = 0;
    bool m_bPadDown = false;  // a pad press not yet released
    int m_nRgnState = -1;
};
