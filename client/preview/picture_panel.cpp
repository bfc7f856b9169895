// The picture panel of the preview's lower tabs.
#include "left_tabs.h"

#include <gdiplus.h>

#include "client_messages.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "video_wall.h"
#include "vistrel_app.h"
#include "wall_pages.h"

// Shows the brightness, contrast, saturation and hue of the selected wall window on four sliders
// and writes changes back to the device. Refresh reads the values through the first of these
// replaceable pointers, WriteValues sends all four through the second when a slider moves, and
// ResetToDefaults uses the third before sending. The last known values are kept together with the
// channel they belong to, so that one channel's values are not written to another.
BOOL(WINAPI* CDlgPreSetVideo::s_pfnGetVideoEffect)(LONG, LONG, LONG, LONG*, LONG*, LONG*, LONG*) = DVR_GetVideoEffect;
BOOL(WINAPI* CDlgPreSetVideo::s_pfnSetVideoEffect)(LONG, LONG, LONG, LONG, LONG, LONG, LONG) = DVR_SetVideoEffect;
BOOL(WINAPI* CDlgPreSetVideo::s_pfnGetDefaultVideoEffect)(LONG, LONG, LONG*, LONG*, LONG*, LONG*) =
    DVR_GetDefaultVideoEffect;

namespace {

// One index means the same quantity in all these tables and in the value arrays: 0 brightness, 1
// contrast, 2 saturation, 3 hue. That is also the order of the library's arguments, so the tables
// must be changed together.
const UINT kSliderIds[4] = {1007, 1008, 1009, 1010};
const UINT kIconIds[4] = {1058, 1059, 1060, 1061};
const UINT kLabelIds[4] = {1512, 1513, 1514, 1515};
const wchar_t* const kIcons[4] = {L"SetVideo_Bright.png", L"SetVideo_Constrast.png", L"SetVideo_Saturation.png",
                                  L"SetVideo_Hue.png"};
const int kIconTips[4] = {lang::kBrightness, lang::kContrast, lang::kSaturation, lang::kHue};
const int kRowOf[4] = {0, 3, 2, 1};  // rows: brightness, hue, saturation, contrast

// The handle the picture calls take: the live player's or the login's, by the device's kind.
LONG EffectHandle(const WallTarget& t) {
    // Both pointers are used unchecked, so callers first make sure the target is playing.
    return KindOf(t.device->DevType).live.controlsOnPlayer ? t.channel->LiveHandle : t.device->LoginID;
}

// Keeps a device value within the sliders' range: -5 becomes 0 and 300 becomes 255.
int Clamp(LONG v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// False (and entry 1001) when the account may not change the picture of the channel.
bool PictureAllowed(const WallTarget& t) { return WallRightAllowed(t, kRightPicture); }

}  // namespace

CDlgPreSetVideo::~CDlgPreSetVideo() { delete m_pBack; }

// Attaches the controls of the dialog template to their skinned classes and loads the images. No
// device is asked here.
BOOL CDlgPreSetVideo::OnInitDialog() {
    CDialog::OnInitDialog();
    const CString skin = theApp.m_strSkinDir;
    m_pBack = Gdiplus::Image::FromFile(skin + L"Preview_list_bk.png");
    for (int i = 0; i < 4; ++i) {
        m_slider[i].SubclassDlgItem(kSliderIds[i], this);
        m_slider[i].SetChannelImages(skin + L"sliderChannel_VideoSet.bmp", skin + L"sliderChannel_AVideoSet.bmp",
                                     L"");
        m_slider[i].SetThumbImages(skin + L"sliderThumb_PlaySpeed.bmp", skin + L"sliderThumb_APlaySpeed.bmp",
                                   skin + L"sliderThumb_DPlaySpeed.bmp");
        m_slider[i].SetRange(0, 255);
        m_slider[i].SetPos(0);
        // The sliders stay locked until Refresh has read real values; moving them earlier would
        // send the placeholder zeros.
        m_slider[i].EnableWindow(FALSE);
        m_label[i].SubclassDlgItem(kLabelIds[i], this);
        m_label[i].m_crTextColor = RGB(255, 255, 255);
        m_icon[i].SubclassDlgItem(kIconIds[i], this);
        m_icon[i].SetImageFile(skin + kIcons[i], 0, 0, RGB(38, 42, 50));
    }
    if (m_toolTip.Create(this, TTS_ALWAYSTIP))
        for (int i = 0; i < 4; ++i) m_toolTip.AddTool(&m_icon[i], GetLangString(kIconTips[i]));
    m_btnDefault.SubclassDlgItem(IDC_DEFAULT, this);
    m_btnDefault.SetPngImage(skin + L"SetVideo_Default.png");
    m_btnDefault.SetToolTip(GetLangString(lang::kDefault));
    m_btnRefresh.SubclassDlgItem(IDC_REFRESH, this);
    m_btnRefresh.SetPngImage(skin + L"SetPreset_Refresh.png");
    m_btnRefresh.SetToolTip(GetLangString(lang::kRefreshVideoSettings));
    CRect r;
    GetClientRect(&r);
    // Size messages that came before the buttons were attached were ignored by Layout, so the
    // first placement is done here.
    Layout(r.Width(), r.Height());
    return TRUE;
}

void CDlgPreSetVideo::Layout(int cx, int cy) {
    // The refresh button is the last control attached in OnInitDialog, so once it has a window the
    // others have theirs too.
    if (!m_btnRefresh.m_hWnd) return;
    for (int i = 0; i < 4; ++i) {
        // Rows are 41 pixels apart: contrast has index 1 and row 3, so its top is 7 + 41 * 3 =
        // 130.
        const int row = 7 + 41 * kRowOf[i];
        m_icon[i].MoveWindow(21, row, 22, 22);
        m_slider[i].MoveWindow(58, row + 3, 136, 20);
        m_label[i].MoveWindow(201, row + 2, 19, 19);
    }
    // Both buttons follow the lower right corner and touch each other: at a width of 240, refresh
    // covers 120 to 170 and default starts at 170.
    m_btnDefault.MoveWindow(cx - 70, cy - 35, 50, 25);
    m_btnRefresh.MoveWindow(cx - 120, cy - 35, 50, 25);
}

BOOL CDlgPreSetVideo::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_DEFAULT) {
        ResetToDefaults();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_REFRESH) {
        // Posted, so the reading starts only after the click has been handled.
        PostMessage(WM_PANEL_REFRESH, 0, 0);
        return TRUE;
    }
    return CPanelDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPreSetVideo::PreTranslateMessage(MSG* pMsg) {
    // The tooltip sees the mouse over the icons only through this relay, which comes before the
    // base class can consume the message.
    if (m_toolTip.m_hWnd) m_toolTip.RelayEvent(pMsg);
    return CPanelDialog::PreTranslateMessage(pMsg);
}

LRESULT CDlgPreSetVideo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PANEL_REFRESH:
        Refresh();
        return 0;
    case WM_SLIDER_MOVED:
        WriteValues();
        return 0;
    case WM_SIZE:
        Layout(LOWORD(lParam), HIWORD(lParam));
        // Leaving the switch instead of returning lets the base class handle the new size as well.
        break;
    case WM_ERASEBKGND: {
        CRect r;
        GetClientRect(&r);
        CDC* dc = CDC::FromHandle(HDC(wParam));
        // GDI+ hands back an image object even when the file could not be loaded, so its status is
        // tested besides the pointer; otherwise a plain colour fills the panel.
        if (m_pBack && m_pBack->GetLastStatus() == Gdiplus::Ok) DrawImageInRect(dc, r, TRUE, m_pBack);
        else dc->FillSolidRect(&r, RGB(38, 42, 50));
        return TRUE;
    }
    default:
        break;
    }
    return CPanelDialog::WindowProc(message, wParam, lParam);
}

void CDlgPreSetVideo::ShowPositions(const int values[4]) {
    for (int i = 0; i < 4; ++i) m_slider[i].SetPos(values[i]);
}

// The text comes from the sliders' current positions, so they have to be set before this is
// called.
void CDlgPreSetVideo::UpdateLabels(int devType) {
    for (int i = 0; i < 4; ++i)
        m_label[i].SetWindowText(CString(wallcore::PictureLabel(devType, m_slider[i].GetPos()).c_str()));
}

void CDlgPreSetVideo::Refresh() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) {
        for (CBitmapSlider& s : m_slider) {
            s.EnableWindow(FALSE);
            s.SetPos(0);
        }
        return;
    }
    LONG v[4] = {};
    if (!s_pfnGetVideoEffect(t.device->Instance, EffectHandle(t), t.channel->ChNo + 1, &v[0], &v[1], &v[2], &v[3])) {
        // Values not read are not shown to be moved: another channel's would be written here.
        for (CBitmapSlider& s : m_slider) {
            s.EnableWindow(FALSE);
            s.SetPos(0);
        }
        return;
    }
    // The model code comes with the newer device information.
    const bool keep = KindOf(t.device->DevType).login.plan.info == vistrel::model::LoginInfo::kNewInfo &&
                      wallcore::PictureModelListed(t.device->NewDevInfo.modelCode);
    if (!keep)
        for (CBitmapSlider& s : m_slider) s.EnableWindow(TRUE);
    for (int i = 0; i < 4; ++i) m_last[i] = Clamp(v[i]);
    // Records whose values m_last holds. WriteValues compares this with the selected window before
    // it sends anything.
    m_lastOwner.Set(t);
    ShowPositions(m_last);
    UpdateLabels(t.device->DevType);
}

// One moved slider sends all four values, since the library call takes them together. That is why
// the panel has to hold the current values of this very channel first.
void CDlgPreSetVideo::WriteValues() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return;
    if (!PictureAllowed(t)) return;
    // The other three sliders show values of another channel: read this one's instead.
    if (!m_lastOwner.Is(t)) {
        Refresh();
        return;
    }
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = m_slider[i].GetPos();
    // Only brightness, contrast and saturation are judged; hue is not part of the test. A rejected
    // set is not sent, and the sliders jump back.
    if (!wallcore::PicturePlausible(v[0], v[1], v[2])) {
        ShowPositions(m_last);
        return;
    }
    // The new values become the last known ones only after the device took them; on failure the
    // sliders return to the previous set.
    if (s_pfnSetVideoEffect(t.device->Instance, EffectHandle(t), t.channel->ChNo, v[0], v[1], v[2], v[3])) {
        for (int i = 0; i < 4; ++i) m_last[i] = v[i];
    } else {
        ShowPositions(m_last);
    }
    UpdateLabels(t.device->DevType);
}

void CDlgPreSetVideo::ResetToDefaults() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return;
    if (!PictureAllowed(t)) return;
    LONG v[4] = {};
    // Unfilled defaults are never sent.
    if (!s_pfnGetDefaultVideoEffect(t.device->Instance, EffectHandle(t), &v[0], &v[1], &v[2], &v[3])) return;
    if (!s_pfnSetVideoEffect(t.device->Instance, EffectHandle(t), t.channel->ChNo, v[0], v[1], v[2], v[3])) return;
    // The device received the defaults as read, while the panel keeps them limited to the slider
    // range.
    for (int i = 0; i < 4; ++i) m_last[i] = Clamp(v[i]);
    // The panel now holds this channel's values, so the next slider move can be written without
    // reading again.
    m_lastOwner.Set(t);
    ShowPositions(m_last);
    UpdateLabels(t.device->DevType);
}
