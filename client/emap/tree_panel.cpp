/*
 * Panel dialog that refits its control on each resize and paints two skin pictures and a title
 * around it; the panel owns both pictures.
 */
#include "tree_panel.h"

#include <gdiplus.h>

#include "emap_pages.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

BEGIN_MESSAGE_MAP(CTreePanel, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CTreePanel::~CTreePanel() {
    delete m_pBackground;
    delete m_pHeader;
}

void CTreePanel::LoadPanelPictures() {
    // Deletes whatever the members hold before reloading, so they must be null or owned pictures;
    // repeated calls then leak nothing.
    delete m_pBackground;
    delete m_pHeader;
    m_pBackground = LoadSkinImage(L"Preview_list_bk.png");
    m_pHeader = LoadSkinImage(L"Playback_btn_device.png");
}

BOOL CTreePanel::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CTreePanel::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    FitTreeOnSize(this, &PanelControl());
}

void CTreePanel::OnPaint() {
    PaintMapPanel(this, &PanelControl(), m_pBackground, m_pHeader, GetLangString(m_nTitle), m_nTitleHeight);
}
