/*
 * Lays out and paints a dialog panel that holds one control under a titled header. A resize refits
 * the control through FitTreeOnSize, and a paint goes through PaintMapPanel, which reads the
 * control's current position to frame it. Both reach the control through PanelControl(), and
 * pictures not loaded are skipped.
 */
#include "tree_panel.h"

#include <gdiplus.h>

#include "mfc_helpers.h"
#include "vistrel_app.h"

void FitTreeOnSize(CWnd* panel, CWnd* tree) {
    // A resize can arrive before the control has its window.
    if (!tree || !tree->m_hWnd) return;
    CRect client;
    panel->GetClientRect(&client);
    // Leaves 15 pixels at the sides and bottom: a 300 by 400 client gives 270 by 318, ending at
    // 285, 385.
    tree->MoveWindow(15, 67, client.Width() - 30, client.Height() - 82);
    tree->Invalidate();
}

void PaintMapPanel(CDialog* panel, CWnd* tree, Gdiplus::Image* ground, Gdiplus::Image* header, const CString& text,
                   int fontHeight) {
    CPaintDC dc(panel);
    CRect client;
    panel->GetClientRect(&client);
    if (ground) DrawImageInRect(&dc, client, TRUE, ground);
    const CRect head(0, 0, 243, 64);
    if (header) DrawImageInRect(&dc, head, TRUE, header);
    CFont font;
    font.CreateFont(fontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    CRect textRect = head;
    dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font must leave the DC before its destructor deletes it.
    dc.SelectObject(old);
    if (tree && tree->m_hWnd) {
        CRect r;
        tree->GetWindowRect(&r);
        panel->ScreenToClient(&r);
        // The frame lies outside the control, which would otherwise cover it: left 15 becomes 13,
        // top 67 becomes 65.
        r.InflateRect(2, 2, 3, 3);
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
        dc.Rectangle(&r);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
}

BEGIN_MESSAGE_MAP(CTreePanel, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CTreePanel::~CTreePanel() {
    delete m_pBackground;
    delete m_pHeader;
}

void CTreePanel::LoadPanelPictures() {
    // Frees the earlier pair, so a repeated call does not leak.
    delete m_pBackground;
    delete m_pHeader;
    m_pBackground = LoadSkinImage(L"Preview_list_bk.png");
    m_pHeader = LoadSkinImage(L"Playback_btn_device.png");
}

BOOL CTreePanel::PreTranslateMessage(MSG* pMsg) { return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg); }

void CTreePanel::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    FitTreeOnSize(this, &PanelControl());
}

void CTreePanel::OnPaint() {
    PaintMapPanel(this, &PanelControl(), m_pBackground, m_pHeader, GetLangString(m_nTitle), m_nTitleHeight);
}
