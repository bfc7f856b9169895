// Two pages of the newer setup frame's network side: the ports page (HTTP and
// server port, record 0x602) and the bandwidth page, which measures for about
// thirteen seconds how fast the device sends test data and switches the device's
// test mode. The frame owns the objects and creates their windows; everything
// runs on the user-interface thread (the bandwidth test inside its button handler).
#pragma once
#include <afxwin.h>

#include "new_setup_core.h"
#include "new_setup_frame_base.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewNetAdvanced : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetAdvanced)
public:
    enum { IDD = IDD_NEW_NET_ADVANCED };
    CDlgDvrsetupNewNetAdvanced() : CNewSetupPage(IDD) {}

    CQdEdit m_editHttpPort;
    CQdEdit m_editServerPort;
    vistrel::devcfg::NewNetPortCfg m_cfg{};     // working copy
    vistrel::devcfg::NewNetPortCfg m_shadow{};  // last record read from or written to the device

    // Zero the working copy and read 0x602: success shadow = working copy,
    // failure working copy = shadow. Nonzero on success.
    int LoadPortCfg();
    void RecordToControls();
    // Ports from the edits; false (record unchanged) when a value is refused:
    // above 65535, not digits, or 0 where the device did not hold 0.
    bool ControlsToRecord();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    DECLARE_MESSAGE_MAP()
};

// A page without a record: Refresh empties the result and hides the buttons.
class CDlgDvrsetupNewBandwidthSpeed : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewBandwidthSpeed)
public:
    enum { IDD = IDD_NEW_BANDWIDTH };
    CDlgDvrsetupNewBandwidthSpeed() : CNewSetupPage(IDD) {}

    // The one-second waits of the bandwidth test go through here (tests replace it).
    static void(WINAPI* s_pfnSleep)(DWORD ms);

    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnStartSpeedTest();
    afx_msg void OnStartDeviceTest();
    afx_msg void OnStopDeviceTest();
    DECLARE_MESSAGE_MAP()

private:
    void ShowResult(const CString& text);
};
