// The live-preview page (dialog 131): the left pane with the device and poll-group
// trees above and the control panels below, the right pane with the live wall
// above and the event lists below, and the page's live sound. The main frame owns
// the page and creates it once; user-interface thread only.
#pragma once
#include <afxwin.h>

#include <afxcmn.h>

#include <functional>

#include "device_model.h"
#include "event_lists.h"
#include "left_tabs.h"
#include "pre_device.h"
#include "png_button.h"
#include "page_pane.h"
#include "video_wall.h"

#define IDD_MAIN_PREVIEW 131

// The left pane: the tabs of the trees above, the tabs of the panels in the bottom
// kBottomHeight pixels.
class CDlgPreMngLeft : public CPagePane {
public:
    static constexpr int kBottomHeight = 242;
    explicit CDlgPreMngLeft(PreviewHost& host) : m_dlgLeftTop(host) {}
    CDlgPreLeftTop m_dlgLeftTop;
    CDlgPreLeftBottom m_dlgLeftBottom;
    CDlgPreDevice& m_dlgDevice = m_dlgLeftTop.m_dlgDevice;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// The right pane: the wall over the event lists (kEventListHeight pixels high) or,
// with the lists hidden, the wall alone.
class CDlgPreMngRight : public CPagePane {
public:
    static constexpr int kEventListHeight = 130;
    explicit CDlgPreMngRight(PreviewHost& host) : m_dlgVideoMng(host) {}
    CDlgPreVideoMng m_dlgVideoMng;
    CDlgPreExcuteInfo m_dlgExcuteInfo;

    bool EventListsShown() const { return m_bShowEventLists != 0; }
    // The lists shown or hidden, the tool bar's button with them; the pane is laid out
    // again now or, posted, soon.
    void ShowEventLists(bool shown, bool now);

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    int m_bShowEventLists = 1;
};

class CMainPreviewDlg : public CDialog {
public:
    static constexpr int kLeftWidth = 244;
    explicit CMainPreviewDlg(PreviewHost& host) : CDialog(IDD_MAIN_PREVIEW), m_dlgLeft(host), m_dlgRight(host) {}
    CDlgPreMngLeft m_dlgLeft;
    CDlgPreMngRight m_dlgRight;
    // Live sound of the preview: on, live audio follows the wall's selected window.
    bool SoundOn() const { return m_bSoundOn != 0; }
    void SetSoundOn(bool on) { m_bSoundOn = on ? 1 : 0; }
    // Start and stop the audio of the wall's selected window (nothing for an idle
    // window, a started one or a stopped one); both log what they did.
    void StartLiveAudio();
    void StopLiveAudio();
    // The volume slider moved: kept for the next start, and set on the selected
    // window when its audio is on.
    void SetLiveVolume(int volume);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int m_bSoundOn = 0;
};
