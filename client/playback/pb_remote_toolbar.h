// The remote-playback video area's bottom strip: the tool bar (dialog 196) whose
// buttons act on the selected playback window or the whole page, and the split
// bars (dialogs 275 remote, 278 local) that choose the windows per page. The
// video area (the local window manager) owns and places them. User-interface
// thread only.
#pragma once
#include <afxwin.h>

#include <initializer_list>

#include "bitmap_slider.h"
#include "pb_page_core.h"
#include "pb_remote_page.h"
#include "png_button.h"
#include "res/playback_res.h"

namespace Gdiplus {
class Image;
}
// The bars' paint: the picture stretched over the client area, or the fallback colour without one.
void PaintBackground(CDialog* dlg, Gdiplus::Image* image, COLORREF fallback = RGB(44, 50, 60));

// A tool bar button: its skin picture, its tip (a language string) and, unless Keep, whether it is enabled.
struct PbToolButton {
    CPngButton& button;
    const wchar_t* skin;
    int tip;
    vistrel::pbcore::Btn enabled = vistrel::pbcore::Btn::Keep;
};
void SetUpToolButtons(std::initializer_list<PbToolButton> buttons);
// A volume or speed slider of the tool bars: the skin's channel pictures (plain and active), the
// shared thumb, 10-pixel margins, steps of 1 over 0..max, at start.
void SetUpToolSlider(CBitmapSlider& slider, const wchar_t* channel, const wchar_t* active, int max, int start,
                     bool transparentThumb);

class CDlgPbRemoteToolbar : public CDialog {
public:
    explicit CDlgPbRemoteToolbar(PbRemotePage& page) : CDialog(IDD_PB_REMOTE_TOOLBAR), m_page(page) {}
    ~CDlgPbRemoteToolbar() override;
    void SetButtonSet(vistrel::pbcore::ButtonSet set);
    // Active look: flag and label weight 700; inactive: 400.
    static void ShowActive(CPngButton& button, bool active);
    int Volume() const { return m_sldVolume.m_hWnd ? m_sldVolume.GetPos() : 30; }

    afx_msg void OnPlay();
    afx_msg void OnPause();
    afx_msg void OnStop();
    afx_msg void OnSingleFrame();
    afx_msg void OnCapture();
    afx_msg void OnClip();
    afx_msg void OnSound();
    afx_msg void OnZoom();
    afx_msg void OnDownload();
    afx_msg void OnFullScreen();
    afx_msg void OnPrevPage();
    afx_msg void OnNextPage();

    CPngButton m_btnSound, m_btnZoom, m_btnPlay, m_btnPause, m_btnStop, m_btnFrame, m_btnDownload, m_btnCapture,
        m_btnClip, m_btnFullScreen, m_btnPrevPage, m_btnNextPage;
    CBitmapSlider m_sldVolume;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    CDlgPbRemoteVideo* Selected() const;
    PbRemotePage& m_page;
    Gdiplus::Image* m_pBackground = nullptr;
};

// Eight buttons for 1, 4, 6, 7, 8, 9, 13 and 16 windows per page; the two bars
// differ in their control ids and in the video area they drive (Apply).
class CPbSplitBar : public CDialog {
public:
    static constexpr int kCounts[8] = {1, 4, 6, 7, 8, 9, 13, 16};
    CPbSplitBar(UINT idd, const int (&ids)[8]) : CDialog(idd), m_pIds(ids) {}
    ~CPbSplitBar() override;
    CPngButton m_btn[8];

protected:
    virtual void Apply(int count) = 0;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    const int* m_pIds;
    Gdiplus::Image* m_pBackground = nullptr;
};

class CDlgPbRemoteSplit : public CPbSplitBar {
public:
    static constexpr int kIds[8] = {IDC_PB_SPLIT_1, IDC_PB_SPLIT_4, IDC_PB_SPLIT_6,  IDC_PB_SPLIT_7,
                                    IDC_PB_SPLIT_8, IDC_PB_SPLIT_9, IDC_PB_SPLIT_13, IDC_PB_SPLIT_16};
    explicit CDlgPbRemoteSplit(PbRemotePage& page) : CPbSplitBar(IDD_PB_REMOTE_SPLIT, kIds), m_page(page) {}

protected:
    void Apply(int count) override;

private:
    PbRemotePage& m_page;
};

class PbLocalPage;

// The local page's bar, driving the window manager of its page.
class CDlgPbLocalSplit : public CPbSplitBar {
public:
    static constexpr int kIds[8] = {IDC_PBL_SPLIT_1, IDC_PBL_SPLIT_4, IDC_PBL_SPLIT_6,  IDC_PBL_SPLIT_7,
                                    IDC_PBL_SPLIT_8, IDC_PBL_SPLIT_9, IDC_PBL_SPLIT_13, IDC_PBL_SPLIT_16};
    explicit CDlgPbLocalSplit(PbLocalPage& page) : CPbSplitBar(IDD_PB_LOCAL_SPLIT, kIds), m_page(page) {}

protected:
    void Apply(int count) override;

private:
    PbLocalPage& m_page;
};
