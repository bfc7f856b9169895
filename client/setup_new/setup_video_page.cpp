/*
 * Connects a page to the live video of its channel. The frame's preview messages, the play result
 * and the window's destruction are all passed to m_video, and m_nPlayer mirrors its player, with
 * -1 after a stop or destruction. The drawing helpers work from the video control's rectangle.
 */
#include "setup_video_page.h"

#include "client_messages.h"
#include "mfc_helpers.h"
#include "new_setup_jobs.h"
#include "setup_new_res.h"

using namespace vistrel::newsetup;

IMPLEMENT_DYNAMIC(CSetupVideoPage, CNewSetupPage)

BEGIN_MESSAGE_MAP(CSetupVideoPage, CNewSetupPage)
    ON_MESSAGE(WM_CFG_PREVIEW_START, &CSetupVideoPage::OnCfgPreviewStart)
    ON_MESSAGE(WM_CFG_PREVIEW_STOP, &CSetupVideoPage::OnCfgPreviewStop)
    ON_MESSAGE(WM_REALPLAY_RESULT, &CSetupVideoPage::OnRealPlayResult)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CSetupVideoPage::OnSelchangeChannel)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CSetupVideoPage::StartVideo() {
    if (!m_pDevice) return;
    m_video.Start(m_pDevice, m_nVideoChannel);
    // Read here and again in OnRealPlayResult, because the answer to a start can arrive later as a
    // message and change the player.
    m_nPlayer = m_video.Player();
}

void CSetupVideoPage::StopVideo() {
    if (!m_pDevice) return;
    m_video.Stop();
    m_nPlayer = -1;
}

CRect CSetupVideoPage::VideoRect() {
    CRect r;
    m_stcVideo.GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

void CSetupVideoPage::VideoSize(int* width, int* height) {
    // Without the control both outputs keep the caller's values, so a caller that wants 0 x 0 must
    // set them beforehand.
    if (!m_stcVideo.m_hWnd) return;
    CRect c;
    m_stcVideo.GetClientRect(&c);
    *width = c.Width();
    *height = c.Height();
}

void CSetupVideoPage::Edge(HDC dc, const vistrel::devcfg::PixelRect& r) {
    RECT rc = {r.left, r.top, r.right, r.bottom};
    ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT CSetupVideoPage::OnCfgPreviewStart(WPARAM, LPARAM) {
    StartVideo();
    return 0;
}

LRESULT CSetupVideoPage::OnCfgPreviewStop(WPARAM, LPARAM) {
    StopVideo();
    return 0;
}

LRESULT CSetupVideoPage::OnRealPlayResult(WPARAM wParam, LPARAM) {
    m_video.OnAnswer(LONG(wParam));
    m_nPlayer = m_video.Player();
    return 0;
}

void CSetupVideoPage::OnSelchangeChannel() { OnSelchangeReload(this, &m_state); }

void CSetupVideoPage::OnDestroy() {
    m_video.Close();  // no draw callback reaches a page that is gone
    m_nPlayer = -1;
    CDialog::OnDestroy();
}
