// The two skinned controls the dialogs use, as seams: a static drawn in its own text
// colour on a transparent ground, and a push button with a picture and a caption.
// DlgColorStatic and DlgPngButton name the classes the dialogs hold; they can be
// pointed at the controls library's classes with the same operations.
#pragma once
#include <afxwin.h>

class CDlgColorStatic : public CStatic {
public:
    COLORREF m_crTextColor = ::GetSysColor(COLOR_BTNTEXT);

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CDlgPngButton : public CButton {
public:
    ~CDlgPngButton() override;
    // The strip of four state pictures (normal, hover, pressed, disabled) side by side.
    void SetPngImage(LPCTSTR path);
    void SetButtonText(int xOffset, int yOffset, CString text, COLORREF colour, int fontHeight, BOOL vertical);
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void PreSubclassWindow() override;
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    void* m_picture = nullptr;  // Gdiplus::Image
    CString m_caption;
    COLORREF m_colour = 0;
    int m_fontHeight = 18;
    int m_dx = 0, m_dy = 0;
};

using DlgColorStatic = CDlgColorStatic;
using DlgPngButton = CDlgPngButton;
