// A push button drawn from a strip of four pictures side by side (normal, hover,
// pressed, disabled), with the owner's "current" look (m_bPressed, m_nFontWeight)
// and a tool tip. Used by the main tool bar and the wall tool bar.
#pragma once
#include <afxwin.h>
#include <afxcmn.h>
#include <gdiplus.h>

#include <memory>

class CToolStripButton : public CButton {
public:
    CToolStripButton() = default;
    ~CToolStripButton() override;

    int m_bPressed = 0;
    int m_nFontWeight = 400;

    // Loads the strip (full path) and sizes the button to one of its four pictures.
    // A missing file leaves the button drawn as a plain framed face.
    void SetPngImage(LPCTSTR path);
    void SetToolTip(LPCTSTR text);
    bool HasImage() const { return m_pImage != nullptr; }

    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<Gdiplus::Bitmap> m_pImage;
    int m_nStateWidth = 0;
    int m_nHeight = 0;
    BOOL m_bHover = FALSE;
    BOOL m_bTracking = FALSE;
    CToolTipCtrl m_tip;
};
