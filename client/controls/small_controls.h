// Small skinned controls bound to dialog items by subclassing: a colour
// swatch button, a transparent label in its own colour, an edit box with an
// input rule, an image panel, and an edit box that tells its owner whether
// the character being processed is Backspace.
#pragma once
#include "afxwin.h"

namespace Gdiplus {
class Image;
}

// The text for one line of width pixels in the DC's font: whole when it fits, else cut with
// an ellipsis between whole characters.
CString FitTextLine(CDC& dc, const CString& text, int width);

// Owner-drawn swatch of m_crSwatch with a drop-down mark; the same look in
// every state.
class CColorBtn : public CButton {
public:
    COLORREF m_crSwatch = RGB(255, 0, 0);
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void PreSubclassWindow() override;
};

// Label drawn in m_crTextColor over its parent's background. With SS_ENDELLIPSIS in its
// style it draws one line, cut with an ellipsis between whole characters.
class CColorStatic : public CStatic {
public:
    CColorStatic();
    COLORREF m_crTextColor;
    // What the label draws in its width now (its whole text when it fits or is not cut).
    CString DrawnText();

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void EraseInParent();
};

// Edit box with an input rule: mode 0 digits, 1 any text limited in bytes of
// UTF-8, 2 ASCII letters and digits (m_nMaxLength characters in modes 0 and 2).
// Without m_bFreeInput nothing is pasted, whichever way the paste comes, and
// in mode 1 text that arrives otherwise than by a typed character or the
// program's own WM_SETTEXT (an input method's result, say) is cut back to the
// limit as with free input.
class CQdEdit : public CEdit {
public:
    int m_nInputMode = 0;
    unsigned m_nMaxLength = 0;
    BOOL m_bFreeInput = 0;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Whether a typed character is accepted into the current text.
    bool Accepts(UINT c) const;

protected:
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg LRESULT OnPaste(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()

private:
    bool m_bSettingText = false;
};

// Panel that paints an image file over a solid background, stretched or fitted
// with its proportions kept (never enlarged).
class CShowStaic : public CStatic {
public:
    CShowStaic();
    ~CShowStaic() override;

    // The path may be of any length.
    void SetImageFile(LPCWSTR path, int keepAspect, int buffered, COLORREF background);
    // Where an image of iw x ih goes in an area of w x h.
    static CRect PlaceImage(int w, int h, int iw, int ih, bool keepAspect);

    COLORREF m_crBack = RGB(0, 0, 0);
    int m_bKeepAspect = 0;
    int m_bBuffered = 1;
    Gdiplus::Image* m_pImage = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void DrawImage(HDC dc, int w, int h);
};

// Edit box whose m_bBackspace is 1 exactly while a typed Backspace is processed.
class CUIDEditOw : public CEdit {
public:
    BOOL m_bBackspace = 0;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()
};
