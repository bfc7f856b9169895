// CNewSetupPage: the read/write protocol of a newer setup page. WM_CFG_REFRESH
// reads the page's record and shows it, WM_CFG_SAVE takes the controls and writes
// what changed, both through the page's Steps() under its Rules(); m_bLoaded
// follows the shadow state. Dialog keys are filtered as on every setup page. The
// frame owns the page; user-interface thread.
#pragma once
#include <afxwin.h>

#include "new_setup_core.h"
#include "new_setup_frame_base.h"

class CNewSetupPage : public CDialog, public NewSetupDeviceLink {
    DECLARE_DYNAMIC(CNewSetupPage)
public:
    explicit CNewSetupPage(UINT idd) : CDialog(idd) {}

    int m_bLoaded = 0;
    vistrel::newsetup::ShadowState m_state;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    virtual vistrel::newsetup::PageSteps Steps() = 0;
    // The flow's rules: the frame's (kNewSetupFlow) unless the page keeps others.
    virtual vistrel::devcfg::FlowRules Rules() const { return vistrel::newsetup::kNewSetupFlow; }
    // The page now edits another item: read and show it at once.
    void ReadNewItem();
    afx_msg LRESULT OnCfgRefresh(WPARAM, LPARAM);
    afx_msg LRESULT OnCfgSave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
