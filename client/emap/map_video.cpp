// The map's live-video pop-up.
#include <algorithm>

#include "client_messages.h"
#include "emap_pages.h"
#include "event_log.h"
#include "mfc_helpers.h"
#include "users_base.h"
#include "vistrel/text_helpers.h"
#include "vistrel_app.h"

namespace {

const DWORD kCloseWaitMs = 3000;

// The caption cut with an ellipsis to the title bar's room between the icon and the close
// box: a longer one would be clipped there in the middle of a character.
CString FitCaption(HWND wnd, const CString& caption) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return caption;
    RECT r;
    ::GetWindowRect(wnd, &r);
    const int room = (r.right - r.left) - 2 * ::GetSystemMetrics(SM_CXFIXEDFRAME) - ::GetSystemMetrics(SM_CXSMICON) -
                     ::GetSystemMetrics(SM_CXSIZE) - 12;
    // Measured bold: a title bar may draw its text bolder than the metrics tell.
    LOGFONTW look = metrics.lfCaptionFont;
    look.lfWeight = std::max<LONG>(look.lfWeight, FW_BOLD);
    HFONT font = ::CreateFontIndirectW(&look);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    const std::wstring fitted = vistrel::FitOneLine(std::wstring_view(caption.GetString(), size_t(caption.GetLength())),
                                                    room, [dc](std::wstring_view s) {
                                                        SIZE size = {};
                                                        ::GetTextExtentPoint32W(dc, s.data(), int(s.size()), &size);
                                                        return int(size.cx);
                                                    });
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(font);
    return CString(fitted.c_str());
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgMapVideo, CDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgMapVideo::OnRealPlayResult)
    ON_MESSAGE(WM_MAPVIDEO_SHOW, &CDlgMapVideo::OnMapVideoShow)
END_MESSAGE_MAP()

void CDlgMapVideo::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAP_VIDEO_AREA, m_stcVideo);
}

BOOL CDlgMapVideo::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

BOOL CDlgMapVideo::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgMapVideo::SetChannel(_CHANNEL_INFO__* channel, _SERVER_INFO__* device) {
    m_pChannel = channel;
    m_pDevice = device;
    UpdateTitle();
}

void CDlgMapVideo::UpdateTitle() {
    if (!m_hWnd || !m_pDevice || !m_pChannel) return;
    CString caption;
    caption.Format(L"%s-%s", m_pDevice->ServerName, m_pChannel->ChName);
    SetWindowText(FitCaption(m_hWnd, caption));
}

CDlgMapVideo::~CDlgMapVideo() { ChannelPlayers().Drop(this); }

size_t CDlgMapVideo::PendingStarts() const { return ChannelPlayers().Waiting(this); }

void CDlgMapVideo::Free() {
    m_nPlayState = 0;
    m_nPendingState = 0;
    m_pDevice = nullptr;
    m_pChannel = nullptr;
}

void CDlgMapVideo::StartPlay(int state) {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c || !m_hWnd || m_nPlayState != 0) return;
    // Another pop-up shows the channel or waits for its start: this one is not needed.
    if (c->MapVideoIndex >= 0 && c->MapVideoIndex != m_nIndex) {
        Free();
        return;
    }
    m_nPlayState = 1;
    const vistrel::model::DeviceKind& kind = KindOf(d->DevType);
    uint32_t stream = 0;
    int32_t flag = 0;
    if (!vistrel::model::LiveStartArguments(kind.live.popupStream, c->SaveCodeStream, d->NewDevInfo.deviceMode, &stream,
                                            &flag)) {
        Free();
        return;
    }
    // The live-view right the wall asks: a refusal is logged, whoever asked (operator or alarm).
    if (kind.accountRights && d->Rights && !d->Rights->CheckRight(kRightLiveView, c->ChNo)) {
        AddEventLog(LOG_OPERATION, d, c, GetLangString(lang::kNoPermission));
        Free();
        return;
    }
    LivePlayers::Request r;
    r.role = LivePlayers::Role::MapPopup;
    r.device = d;
    r.channel = c;
    r.video = m_stcVideo.m_hWnd;
    r.notify = m_hWnd;
    r.stream = stream;
    r.mode = kind.live.sharedPlayers ? kPopupSlot : 0;
    r.last = flag;
    r.index = m_nIndex;
    switch (ChannelPlayers().Open(this, r)) {
    case LivePlayers::Opened::Joined:
        PostMessage(WM_MAPVIDEO_SHOW, SW_SHOW, 0);
        m_nPlayState = state;
        break;
    case LivePlayers::Opened::Asked: m_nPendingState = state; break;
    // Another start of the channel is outstanding, or the library refused at once: not needed.
    case LivePlayers::Opened::Busy:
    case LivePlayers::Opened::Refused: Free(); break;
    }
}

LRESULT CDlgMapVideo::OnRealPlayResult(WPARAM wParam, LPARAM) {
    switch (ChannelPlayers().Answer(this, LONG(wParam))) {
    case LivePlayers::Answered::Started:
        PostMessage(WM_MAPVIDEO_SHOW, SW_SHOW, 0);
        m_nPlayState = m_nPendingState;
        m_nPendingState = 0;
        break;
    case LivePlayers::Answered::Failed: Free(); break;
    case LivePlayers::Answered::Dropped: break;
    }
    return 0;
}

void CDlgMapVideo::StopPlay() {
    // Starts still awaited are given up: their streams stop when the answers come.
    ChannelPlayers().Cancel(this);
    // Off the screen before the stream's stop, and the caller's work after it, hold the thread.
    Hide();
    if (m_nPlayState == 0) return;
    ChannelPlayers().Leave(this);
    Free();  // lets go of the channel too
    if (m_hWnd) SetWindowText(L"");
}

// The owner let go of the player and wants no start of the pop-up: the stop asks nothing of the library.
void CDlgMapVideo::PlayerEnded() { StopPlay(); }

void CDlgMapVideo::OnClose() { StopPlay(); }

void CDlgMapVideo::OnDestroy() {
    StopPlay();
    ChannelPlayers().Close(this, m_hWnd, kCloseWaitMs);
    CDialog::OnDestroy();
}

void CDlgMapVideo::Hide() {
    if (m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
}

// A show queued by a start that has since been stopped brings nothing back.
LRESULT CDlgMapVideo::OnMapVideoShow(WPARAM wParam, LPARAM) {
    if (int(wParam) == SW_HIDE || m_nPlayState < 2)
        Hide();
    else
        ShowWindow(int(wParam));
    return 0;
}
