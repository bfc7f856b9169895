// CNewSetupFrame: what both newer setup frames (the New frame and the V2 frame)
// give their pages, and the one way a page uses it. The frame hands each page
// its device before the page's window exists (NewSetupDeviceLink::SetDevice),
// and a page reads no other (Device(), or the link's m_pDevice behind it). A
// page reports a request's end only through PostCfgResult, which the frame
// turns into its status line.
//
// User-interface thread. The frame keeps the device record's pointer; neither
// it nor a page owns the record.
#pragma once
#include <afxwin.h>

#include "device_model.h"

#define ID_CFG_RELOGIN 555  // modal result: the device restarts after an upgrade; log it out

// The device record, the model facts and the status routine of a newer frame.
class CNewSetupFrame : public CDialog {
    DECLARE_DYNAMIC(CNewSetupFrame)
public:
    explicit CNewSetupFrame(UINT idd) : CDialog(idd) {}
    _SERVER_INFO__* m_pDevice = nullptr;  // set by the dispatcher; not owned
    int m_bListedModel = 0;
    DWORD m_nModelCode = 0;
    // The status line for a page's report (direction 1 read, 0 write, 2 check).
    virtual void ShowCfgStatus(int direction, int result) = 0;
};

// The frame a page lives in (its parent), or null when the parent is none.
CNewSetupFrame* NewSetupFrameOf(CWnd* page);

// A page's device: given by its frame when the page's window is created (or by
// whoever hosts the page), read by the page at each call. Null: nothing reaches
// the library.
class NewSetupDeviceLink {
public:
    virtual ~NewSetupDeviceLink() = default;
    void SetDevice(_SERVER_INFO__* device) { m_pDevice = device; }
    _SERVER_INFO__* Device() const { return m_pDevice; }

protected:
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
};

// A page's report: WM_CFG_RESULT (direction, result) posted to its parent, the
// frame, which shows it on the status line. Nothing without a parent.
void PostCfgResult(CWnd* page, int direction, int result);
