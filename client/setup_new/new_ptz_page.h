// PTZ page of the newer setup frames: per channel the PTZ switch, baud rate,
// protocol and head address of the channel's serial line (record 0xD01). The
// frame gives the page its device before creating its window; the page reports
// through PostCfgResult. User-interface thread.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_page_records.h"

class CDlgDvrsetupNewPtz : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewPtz)
public:
    enum { IDD = IDD_NEW_PTZ };
    CDlgDvrsetupNewPtz() : CNewSetupPage(IDD) {}

    vistrel::devcfg::NewPtzCfg m_cfg{}, m_shadow{};
    CComboBox m_comboChannel, m_comboEnable, m_comboBaud, m_comboProtocol, m_comboAddress;

    // Zero the working copy and read 0xD01 of the chosen channel; FALSE without a device.
    int LoadRecord();
    void FillControls();
    // Lists without a selection keep the value read.
    void ReadControls();
    bool IsChanged() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeChannel();
    afx_msg void OnSelchangeEnable();
    DECLARE_MESSAGE_MAP()
};

// The V2 frame's form; the same page.
class CDlgDvrCfgPagePtz : public CDlgDvrsetupNewPtz {
    DECLARE_DYNAMIC(CDlgDvrCfgPagePtz)
};
