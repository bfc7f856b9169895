// CDlgDvrCfgNewV2: the setup frame of DevType 2 devices of version "2.6.25".
// Until its pages exist it is an empty modal frame that holds what the device
// tree's dispatcher hands it; closing it ends the modal run with IDCANCEL.
// User-interface thread.
#pragma once
#include <afxwin.h>

#include "device_model.h"

class CDlgDvrCfgNewV2 : public CDialog {
public:
    CDlgDvrCfgNewV2();

    _SERVER_INFO__* m_pDevice = nullptr;  // set by the dispatcher; not owned
    int m_bListedModel = 0;
    int m_bSensorAlarms = 0;  // the frame adds its further pages
    DWORD m_nModelCode = 0;
};
