// The newer setup frame's pages that other work fills in: each has its class
// name, dialog template and the parameters the frame gives it before its window
// exists, and nothing more yet (it answers no page message).
// User-interface thread; the frame owns the objects, a page owns nothing it is given.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "setup_new_res.h"

class CDlgDvrsetupNewNetBase : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetBase)
public:
    enum { IDD = IDD_NEW_NET_BASE };
    CDlgDvrsetupNewNetBase() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgDvrsetupNewNetEmail : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetEmail)
public:
    enum { IDD = IDD_NEW_NET_EMAIL };
    CDlgDvrsetupNewNetEmail() : CDialog(IDD) {}
    void SetDevice(_SERVER_INFO__* device) { m_pDevice = device; }
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgDvrsetupNewNetFtp : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetFtp)
public:
    enum { IDD = IDD_NEW_NET_FTP };
    CDlgDvrsetupNewNetFtp() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgDvrsetupNewNetDDNS : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetDDNS)
public:
    enum { IDD = IDD_NEW_NET_DDNS };
    CDlgDvrsetupNewNetDDNS() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgDvrsetupNewNetUpnp : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetUpnp)
public:
    enum { IDD = IDD_NEW_NET_UPNP };
    CDlgDvrsetupNewNetUpnp() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};
