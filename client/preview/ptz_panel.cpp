// The PTZ panel of the preview's lower tabs, and what the panels share.
#include "ptz_panels.h"

#include "client_messages.h"
#include "client_seams.h"
#include "event_log.h"
#include "lang_ids.h"
#include "ptz_core.h"
#include "video_wall.h"
#include "vistrel_app.h"
#include "wall_pages.h"

// ---- shared ----

BEGIN_MESSAGE_MAP(CPanelDialog, CDialog)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CPanelDialog::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(38, 42, 50));
    return TRUE;
}

BOOL CPanelDialog::PreTranslateMessage(MSG* pMsg) {
    // Returning TRUE stops the message here, before the dialog manager can turn the key into IDOK
    // or IDCANCEL.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Fills the target as far as it can and leaves the rest null. playing becomes true only with both
// records present, so a caller that tests it may use device and channel without further checks.
WallTarget SelectedWallTarget() {
    WallTarget t;
    CDlgPreVideoMng* wall = GetPreviewWall();
    if (!wall) return t;
    t.window = wall->SelectedWindow();
    if (!t.window) return t;
    t.device = t.window->Device();
    t.channel = t.window->Channel();
    // Polling hides windows, the selected one among them: a camera not shown is not driven.
    const bool hidden = wall->Polling() && t.window->m_hWnd &&
                        !(t.window->GetStyle() & WS_VISIBLE);
    // A device whose link is down is asked nothing until it is back.
    t.playing = t.window->IsPlaying() && t.device && t.channel && !hidden && t.device->LoggedIn;
    return t;
}

// Reads device and channel untested, so the target must have both. Kinds without account rights
// pass before any lookup, and only a refusal is logged.
bool WallRightAllowed(const WallTarget& t, int right) {
    if (!KindOf(t.device->DevType).accountRights || !t.device->Rights) return true;
    if (t.device->Rights->CheckRight(right, t.channel->ChNo)) return true;
    AddEventLog(LOG_OPERATION, t.device, t.channel, GetLangString(lang::kNoPermission));
    return false;
}

bool HeldChannel::FindOrEnd(CDialog* dlg, _SERVER_INFO__** d, _CHANNEL_INFO__** c) const {
    *d = FindServerInfo(int(devId));
    *c = FindChannelInfo(int(channelId));
    // Finding the records is not enough: the channel must still belong to the device and the login
    // must be the one the dialog began with. A held login of 0 fails even when it matches.
    if (*d && *c && (*c)->DevID == devId && (*d)->LoginID == loginId && loginId) return true;
    *d = nullptr;
    *c = nullptr;
    ClientDialogs().showMessageBox(GetLangString(lang::kOperationFailed), CString(), MB_OK);
    if (dlg->m_hWnd) dlg->EndDialog(IDCANCEL);
    return false;
}

bool PtzRightAllowed(const WallTarget& t) { return WallRightAllowed(t, kRightPtz); }

// ---- PTZ panel ----

CDlgPreSetPtz* CDlgPreSetPtz::s_holder = nullptr;

// The index is the pad index used throughout: 0 to 7 run clockwise from up, 8 to 13 are the plus
// and minus pairs of zoom, focus and iris, 14 is automatic. kPadPictures must keep the same order.
const UINT CDlgPreSetPtz::kPadIds[15] = {1004, 1024, 1009, 1026, 1010, 1025, 1008, 1023,
                                         1019, 1018, 1013, 1012, 1015, 1014, 1011};

namespace {

const wchar_t* const kPadPictures[15] = {L"PTZ_BTN_U.png",       L"PTZ_BTN_RU.png",      L"PTZ_BTN_R.png",
                                         L"PTZ_BTN_RD.png",      L"PTZ_BTN_D.png",       L"PTZ_BTN_LD.png",
                                         L"PTZ_BTN_L.png",       L"PTZ_BTN_LU.png",      L"PTZ_BTN_ZOOMIN.png",
                                         L"PTZ_BTN_ZOOMOUT.png", L"PTZ_BTN_ZOOMIN.png",  L"PTZ_BTN_ZOOMOUT.png",
                                         L"PTZ_BTN_ZOOMIN.png",  L"PTZ_BTN_ZOOMOUT.png", L"PTZ_BTN_ROTATE.png"};

// Left and top of the direction and automatic buttons, by pad button.
struct Place {
    int button, x, y;
};
// Buttons 8 to 13 are absent because PlaceRows positions them.
const Place kPlaces[9] = {{7, 11, 15}, {0, 41, 11}, {1, 73, 15}, {6, 6, 45}, {14, 31, 35},
                          {2, 90, 45}, {5, 11, 77}, {4, 41, 94}, {3, 74, 77}};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPreSetPtz, CPanelDialog)
    ON_MESSAGE(WM_PTZ_PAD, &CDlgPreSetPtz::OnPtzPad)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgPreSetPtz::OnInitDialog() {
    CDialog::OnInitDialog();
    const CString skin = theApp.m_strSkinDir;
    for (int i = 0; i < 15; ++i) {
        m_btnPad[i].SubclassDlgItem(kPadIds[i], this);
        m_btnPad[i].SetPngImage(skin + kPadPictures[i]);
    }
    const UINT labels[3] = {IDC_ZOOM_LABEL, IDC_FOCUS_LABEL, IDC_IRIS_LABEL};
    // The loop below takes its texts from kZoom, kZoom + 1 and kZoom + 2, so the build stops if
    // the iris text moves from third place.
    static_assert(lang::kIris == lang::kZoom + 2);
    for (int i = 0; i < 3; ++i) {
        m_label[i].SubclassDlgItem(labels[i], this);
        m_label[i].m_crTextColor = RGB(255, 255, 255);
        m_label[i].SetWindowText(GetLangString(lang::kZoom + i));
        m_label[i].Invalidate();
    }
    m_slider.SubclassDlgItem(IDC_SLIDER, this);
    m_slider.SetChannelImages(skin + L"Ptz_slider_channel.bmp", skin + L"Ptz_slider_channel.bmp", L"");
    m_slider.SetThumbImages(skin + L"Ptz_slider_thumb.bmp", skin + L"Ptz_slider_thumb.bmp", L"", FALSE);
    m_slider.m_nMarginLeft = 11;
    m_slider.m_nMarginRight = 14;
    m_slider.m_nMarginTop = 0;
    m_slider.SetRange(1, 7);
    m_slider.SetPos(4);
    for (const Place& p : kPlaces)
        m_btnPad[p.button].SetWindowPos(nullptr, p.x, p.y, 100, 100, SWP_NOZORDER | SWP_NOREDRAW);
    PlaceRows();
    return TRUE;
}

void CDlgPreSetPtz::OnSize(UINT, int, int) { PlaceRows(); }

void CDlgPreSetPtz::PlaceRows() {
    // A size message can arrive before OnInitDialog has attached the controls. These two are the
    // last of their arrays to be attached; OnInitDialog calls this again once all are.
    if (!m_btnPad[14].m_hWnd || !m_label[2].m_hWnd) return;
    // Rows zoom, focus, iris: minus button, label, plus button.
    for (int row = 0; row < 3; ++row) {
        // Tops are 30, 62 and 94. Row 1, focus, takes button 11 as its minus and button 10 as its
        // plus.
        const int top = 30 + 32 * row;
        m_btnPad[9 + 2 * row].MoveWindow(128, top, 28, 27, FALSE);
        m_label[row].MoveWindow(160, top, 36, 27, FALSE);
        m_btnPad[8 + 2 * row].MoveWindow(198, top, 28, 27, FALSE);
    }
}

BOOL CDlgPreSetPtz::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(98, 83, 80));
    return TRUE;
}

LRESULT CDlgPreSetPtz::OnPtzPad(WPARAM wParam, LPARAM lParam) {
    // The release stops the camera the press moved, though polling hid its window
    // or another window was selected since. A view that closes lets go of the press
    // first (ReleaseHeldOn): a type 3 stop goes on the view's player.
    if (lParam == PTZ_PAD_RELEASE && ReleaseHeld()) return 0;
    // The release of a press a closing view let go of is spent: the selected window may
    // play another camera by now.
    const bool spent = m_releaseSpent;
    // Cleared by a press as well as a release, so a spent mark cannot swallow the release of a
    // later press.
    m_releaseSpent = false;
    if (lParam == PTZ_PAD_RELEASE && spent) return 0;
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return 0;
    // m_held has room for one press, so the earlier camera must get its stop before the new press
    // overwrites the record.
    if (lParam != PTZ_PAD_RELEASE) ReleaseHeld();  // a press not let go of first
    if (SendPtzCommand(t.device, t.channel, int(wParam), lParam) && lParam != PTZ_PAD_RELEASE) {
        // Kept by IDs rather than pointers, since the records are looked up again at the release.
        // A press that was not sent is not recorded.
        m_held = {t.device->DevID, t.channel->ChannelID, int(wParam)};
        s_holder = this;
    }
    return 0;
}

void CDlgPreSetPtz::ReleaseHeldOn(LONG channelId) {
    if (!s_holder || !channelId || s_holder->m_held.channelId != channelId) return;
    // ReleaseHeld clears s_holder, so the panel is kept in a local to set its mark afterwards.
    CDlgPreSetPtz* holder = s_holder;
    holder->ReleaseHeld();
    holder->m_releaseSpent = true;
}

bool CDlgPreSetPtz::ReleaseHeld() {
    if (!m_held.devId) return false;
    const HeldPress held = m_held;
    // Cleared before the stop is sent, so a further call finds nothing held and the stop is not
    // sent twice.
    m_held = {};
    if (s_holder == this) s_holder = nullptr;
    _SERVER_INFO__* device = FindServerInfo(held.devId);
    _CHANNEL_INFO__* channel = FindChannelInfo(held.channelId);
    if (device && channel && channel->DevID == device->DevID && device->LoggedIn)
        SendPtzCommand(device, channel, held.pad, PTZ_PAD_RELEASE);
    // True even when the records are gone or the device is logged out and no stop was sent: the
    // press is used up, and OnPtzPad must not pass its release on to the selected window.
    return true;
}

void CDlgPreSetPtz::OnDestroy() {
    // Destroying the panel during a press would otherwise leave the camera moving, as no button
    // remains to release it.
    ReleaseHeld();
    CPanelDialog::OnDestroy();
}

bool CDlgPreSetPtz::SendPtzCommand(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, int pad, LPARAM lParam) {
    // The rights check reads only device and channel, so the window stays null here.
    WallTarget t;
    t.device = device;
    t.channel = channel;
    if (!PtzRightAllowed(t)) return false;
    const bool release = lParam == PTZ_PAD_RELEASE;
    const ptzcore::PadCall c = ptzcore::PadCallFor(device->DevType, pad, release, channel->ChNo);
    if (!c.send) return false;
    // Kinds controlled through the player need the channel's live handle; the others take the
    // login id.
    const LONG link = c.liveHandle ? channel->LiveHandle : device->LoginID;
    if (link == -1) {  // the view whose player carries the call has closed
        AddEventLog(LOG_OPERATION, device, channel, GetLangString(lang::kPTZControlFailed));
        return false;
    }
    const BOOL ok = DVR_PTZControl(device->Instance, link, c.channel, LONG(c.command), c.stop, 0);
    if (KindOf(device->DevType).ptz.logRefusal && !release && !ok)
        AddEventLog(LOG_OPERATION, device, channel, GetLangString(lang::kPTZControlFailed));
    // True means the call was made, not that the device accepted it. A refused press is therefore
    // still held and gets its stop.
    return true;
}
