/*
 * Answers the refresh and save messages by running the shared flows over the page's shadow state,
 * then copies its loaded flag to m_bLoaded.
 */
#include "new_setup_page.h"

#include "client_messages.h"
#include "mfc_helpers.h"

using namespace vistrel::newsetup;

IMPLEMENT_DYNAMIC(CNewSetupPage, CDialog)

BEGIN_MESSAGE_MAP(CNewSetupPage, CDialog)
    ON_MESSAGE(WM_CFG_REFRESH, &CNewSetupPage::OnCfgRefresh)
    ON_MESSAGE(WM_CFG_SAVE, &CNewSetupPage::OnCfgSave)
END_MESSAGE_MAP()

BOOL CNewSetupPage::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

LRESULT CNewSetupPage::OnCfgRefresh(WPARAM, LPARAM) {
    RunRefresh(m_state, Steps());
    m_bLoaded = m_state.loaded;
    return 0;
}

LRESULT CNewSetupPage::OnCfgSave(WPARAM, LPARAM) {
    vistrel::devcfg::RunSave(m_state, Steps(), Rules());
    m_bLoaded = m_state.loaded;
    return 0;
}

void CNewSetupPage::ReadNewItem() {
    m_state.ItemChanged();
    // Called directly, not posted, so the read has been run when this returns.
    OnCfgRefresh(0, 0);
}
