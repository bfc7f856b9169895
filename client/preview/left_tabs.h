// The two tab dialogs of the preview page's left pane. The upper one (dialog 268)
// switches between the device tree and the poll-group tree; the lower one (dialog
// 166) between the PTZ, preset, cruise and picture panels, and posts
// WM_PANEL_REFRESH to the preset, cruise and picture panels when their tab is
// clicked. Each owns its panels and shows one at a time. The left pane creates and
// places both; user-interface thread only.
#pragma once
#include <afxwin.h>

#include "pre_device.h"
#include "ptz_panels.h"
#include "bitmap_slider.h"
#include "png_button.h"
#include "small_controls.h"

namespace Gdiplus {
class Image;
}

class CDlgPreGroup;

#define IDD_PRE_LEFT_TOP 268
#define IDD_PRE_LEFT_BOTTOM 166
#define IDD_PRE_SET_VIDEO 137
#define IDC_TAB_DEVICE 1316
#define IDC_TAB_GROUP 1317
#define IDC_TAB_PTZ 1009
#define IDC_TAB_PRESET 1010
#define IDC_TAB_CRUISE 1008
#define IDC_TAB_PICTURE 1007

// The picture panel: brightness, contrast, saturation and hue of the channel in
// the wall's selected window, read on WM_PANEL_REFRESH, written when a slider is
// let go, reset to the device's defaults by its button.
class CDlgPreSetVideo : public CPanelDialog {
public:
    enum { IDC_DEFAULT = 1057, IDC_REFRESH = 1056 };
    CDlgPreSetVideo() : CPanelDialog(IDD_PRE_SET_VIDEO) {}
    ~CDlgPreSetVideo() override;
    void Refresh();
    void WriteValues();
    void ResetToDefaults();

    CBitmapSlider m_slider[4];  // brightness, contrast, saturation, hue
    CColorStatic m_label[4];
    CShowStaic m_icon[4];
    CPngButton m_btnDefault, m_btnRefresh;
    CToolTipCtrl m_toolTip;  // the four icons' tips
    int m_last[4] = {};
    CopyOwner m_lastOwner;  // the channel m_last was read from or written to

    // The device library's picture calls (tests replace them).
    static BOOL(WINAPI* s_pfnGetVideoEffect)(LONG, LONG, LONG, LONG*, LONG*, LONG*, LONG*);
    static BOOL(WINAPI* s_pfnSetVideoEffect)(LONG, LONG, LONG, LONG, LONG, LONG, LONG);
    static BOOL(WINAPI* s_pfnGetDefaultVideoEffect)(LONG, LONG, LONG*, LONG*, LONG*, LONG*);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Layout(int cx, int cy);
    void ShowPositions(const int values[4]);
    void UpdateLabels(int devType);
    Gdiplus::Image* m_pBack = nullptr;
};

class CDlgPreLeftTop : public CPanelDialog {
public:
    explicit CDlgPreLeftTop(PreviewHost& host);
    ~CDlgPreLeftTop() override;
    // Shows the device tree (0) or the poll-group tree (1) and latches its tab.
    void ShowList(int list);

    CDlgPreDevice m_dlgDevice;
    CDlgPreGroup* m_pDlgGroup;
    CPngButton m_btnDevice, m_btnGroup;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnDeviceTab();
    afx_msg void OnGroupTab();
    DECLARE_MESSAGE_MAP()

private:
    Gdiplus::Image* m_pBack = nullptr;
};

class CDlgPreLeftBottom : public CPanelDialog {
public:
    CDlgPreLeftBottom() : CPanelDialog(IDD_PRE_LEFT_BOTTOM) {}
    ~CDlgPreLeftBottom() override;
    // Shows panel i (0 PTZ, 1 presets, 2 cruise, 3 picture); the last three get WM_PANEL_REFRESH.
    void ShowPanel(int i);
    CWnd* Panel(int i);

    CDlgPreSetPtz m_dlgPtz;
    CDlgPreSetPreset m_dlgPreset;
    CDlgPreSetCruiseLine m_dlgCruise;
    CDlgPreSetVideo m_dlgVideo;
    CPngButton m_btnTab[4];  // PTZ, presets, cruise, picture

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    Gdiplus::Image* m_pBack = nullptr;
};
