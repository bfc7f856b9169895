// Firmware upgrade page of both newer setup frames: the operator chooses a file,
// starts DVR_Upgrade, and the page polls the progress once a second (timer 1500)
// until the device reports 100 (the frame then ends with ID_CFG_RELOGIN) or -1.
// Everything runs on the user-interface thread. The frame owns the page; the
// page owns the upgrade handle and releases it on every way out (CloseUpgrade).
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_frame_base.h"
#include "setup_new_res.h"

class CDlgDvrsetupNewUpgrade : public CDialog, public NewSetupDeviceLink {
    DECLARE_DYNAMIC(CDlgDvrsetupNewUpgrade)
public:
    enum { IDD = IDD_NEW_UPGRADE };
    CDlgDvrsetupNewUpgrade() : CDialog(IDD) {}

    LONG m_hUpgrade = 0;                  // running upgrade, 0 none
    UINT m_nPollMs = 1000;                // period of timer 1500
    CProgressCtrl m_progress;
    CStatic m_staticPercent;

    // Releases a running upgrade: bar and text back to 0, Start enabled, handle
    // closed. Nothing without a handle or a device.
    void CloseUpgrade();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

protected:
    void ShowUpgradeProgress(int percent);
    afx_msg void OnChooseFile();
    afx_msg void OnStartUpgrade();
    afx_msg void OnStopUpgrade();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()
};

// The V2 frame's form of the page; the same behaviour.
class CDlgDvrCfgPageUpgrade : public CDlgDvrsetupNewUpgrade {
    DECLARE_DYNAMIC(CDlgDvrCfgPageUpgrade)
};
