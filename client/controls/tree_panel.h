// The side panels of the e-map and playback pages: a tree (or list) under a
// header picture with a bold title, over the list background picture. Derived
// panels name their control and title; the panel owns both pictures.
// User-interface thread only.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

namespace Gdiplus {
class Image;
}

// Paints a side panel: ground, header with its text, and a frame around the tree.
void PaintMapPanel(CDialog* panel, CWnd* tree, Gdiplus::Image* ground, Gdiplus::Image* header, const CString& text,
                   int fontHeight);
// Moves a panel's tree to x 15, y 67, client width - 30 by client height - 82.
void FitTreeOnSize(CWnd* panel, CWnd* tree);

class CTreePanel : public CDialog {
public:
    ~CTreePanel() override;

    Gdiplus::Image* m_pBackground = nullptr;
    Gdiplus::Image* m_pHeader = nullptr;

protected:
    // titleIndex: the header's language string, drawn titleHeight pixels high.
    CTreePanel(UINT idd, int titleIndex, int titleHeight)
        : CDialog(idd), m_nTitle(titleIndex), m_nTitleHeight(titleHeight) {}
    // The tree or list fitted below the header and framed.
    virtual CWnd& PanelControl() = 0;
    // From OnInitDialog: the background and header pictures.
    void LoadPanelPictures();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    int m_nTitle;
    int m_nTitleHeight;
};
