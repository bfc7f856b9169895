// The live-preview page (dialog 131) and the parts of it that the main frame and
// its tool bar reach: the two panes, the wall with its tool bar, the device tree.
// The rest of the page comes later.
#pragma once
#include <afxwin.h>

#include <afxcmn.h>

#include <functional>

#include "device_model.h"
#include "pre_device.h"
#include "png_button.h"
#include "preview_link.h"
#include "video_wall.h"

#define IDD_MAIN_PREVIEW 131

class CDlgPreGroup;

// The upper left pane: it holds the poll-group tree.
class CDlgPreLeftTop : public CPagePane {
public:
    CDlgPreLeftTop();
    ~CDlgPreLeftTop() override;
    CDlgPreGroup* m_pDlgGroup;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgPreMngLeft : public CPagePane {
public:
    CDlgPreDevice m_dlgDevice;
    CDlgPreLeftTop m_dlgLeftTop;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgPreMngRight : public CPagePane {
public:
    int m_bShowEventList = 1;
    CDlgPreVideoMng m_dlgVideoMng;
};

class CMainPreviewDlg : public CDialog {
public:
    CMainPreviewDlg() : CDialog(IDD_MAIN_PREVIEW) {}
    CDlgPreMngLeft m_dlgLeft;
    CDlgPreMngRight m_dlgRight;
    // Live audio of the wall's selected window (built with the page's sound button).
    int m_bSoundOn = 0;
    void StartLiveAudio() {}
    void StopLiveAudio() {}

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
