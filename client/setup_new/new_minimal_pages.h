// The newer setup frame's pages that other work fills in: each has its class
// name, dialog template and the parameters the frame gives it before its window
// exists, and nothing more yet (it answers no page message).
// User-interface thread; the frame owns the objects, a page owns nothing it is given.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "setup_new_res.h"

// Holds the channel count for the channel-name page. The constructor only notes the dialog
// template; the window comes with Create or DoModal, which leaves room to call SetChannelCount in
// between.
class CDlgDvrsetupNewLiveBase : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewLiveBase)
public:
    enum { IDD = IDD_NEW_LIVE_BASE };
    CDlgDvrsetupNewLiveBase() : CDialog(IDD) {}
    void SetChannelCount(int count) { m_nChannelCount = count; }
    int m_nChannelCount = 0;
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// Keeps a device together with its channel count. SetMaskDevice sets both, so writing one member
// directly can leave them out of step.
class CDlgDvrsetupNewLiveShelter : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewLiveShelter)
public:
    enum { IDD = IDD_NEW_LIVE_SHELTER };
    CDlgDvrsetupNewLiveShelter() : CDialog(IDD) {}
    void SetMaskDevice(_SERVER_INFO__* device);
    int m_nChannelCount = 0;
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// Carries only the device pointer; SetDevice stores it as given, null included, so code that uses
// it has to check.
class CDlgDvrsetupNewRecordBase : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordBase)
public:
    enum { IDD = IDD_NEW_RECORD_BASE };
    CDlgDvrsetupNewRecordBase() : CDialog(IDD) {}
    void SetDevice(_SERVER_INFO__* device) { m_pDevice = device; }
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// Takes its model values and device in one call, so that they describe the same device. Until
// SetStreamModel runs, the numbers are 0 and the device is null.
class CDlgDvrsetupNewRecordCodeStream : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordCodeStream)
public:
    enum { IDD = IDD_NEW_RECORD_STREAM };
    CDlgDvrsetupNewRecordCodeStream() : CDialog(IDD) {}
    void SetStreamModel(DWORD modelCode, int streamModel, int listedModel, _SERVER_INFO__* device);
    DWORD m_nModelCode = 0;
    int m_bStreamModel = 0;
    int m_bListedModel = 0;
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// Takes no parameters and keeps no state of its own; the key filter is its only addition to
// CDialog.
class CDlgDvrsetupNewRecordOverlying : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordOverlying)
public:
    enum { IDD = IDD_NEW_RECORD_OVERLAY };
    CDlgDvrsetupNewRecordOverlying() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgDvrsetupNewRecordRecycle : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordRecycle)
public:
    enum { IDD = IDD_NEW_RECORD_RECYCLE };
    CDlgDvrsetupNewRecordRecycle() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// The device pointer is plain and not owned, so the device must stay alive for as long as the page
// may use it.
class CDlgDvrsetupNewAlarmMotionBase : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmMotionBase)
public:
    enum { IDD = IDD_NEW_ALARM_MOTION };
    CDlgDvrsetupNewAlarmMotionBase() : CDialog(IDD) {}
    void SetDevice(_SERVER_INFO__* device) { m_pDevice = device; }
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgDvrsetupNewNetCodeStream : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetCodeStream)
public:
    enum { IDD = IDD_NEW_NET_STREAM };
    CDlgDvrsetupNewNetCodeStream() : CDialog(IDD) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// Keeps the channel count and its own copy of the login name, so the caller's string need not
// outlive SetConnection.
class CDlgDvrsetupNewUserBase : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewUserBase)
public:
    enum { IDD = IDD_NEW_USER_BASE };
    CDlgDvrsetupNewUserBase() : CDialog(IDD) {}
    void SetConnection(int channelCount, const char* loginUserGbk);
    int m_nChannelCount = 0;
    // Holds at most 258 bytes and a terminating zero. A Chinese character takes two bytes in GBK,
    // so 129 of them fit.
    char m_szLoginUser[259] = {};  // GBK
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// Like the other device pages it starts with a null pointer, and a later SetDevice call simply
// replaces the pointer without releasing the former device.
class CDlgDvrsetupNewPtz : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewPtz)
public:
    enum { IDD = IDD_NEW_PTZ };
    CDlgDvrsetupNewPtz() : CDialog(IDD) {}
    void SetDevice(_SERVER_INFO__* device) { m_pDevice = device; }
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    BOOL PreTranslateMessage(MSG* pMsg) override;
};
