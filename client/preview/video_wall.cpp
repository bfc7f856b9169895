/*
 * Shows live channels in a grid of child windows split into pages, and provides a small pop-up
 * that picks how many cells a page has. The wall keeps each window in an array indexed by its
 * position. The split count and page decide which positions are visible, and the geometry itself
 * comes from wallcore. Page turns, resizes and new split counts end in LayoutPage, which moves,
 * hides and shows the windows. Selection decides which window gets the frame and live audio, while
 * zoom hides the others without losing their cells. SuspendAll remembers what was playing by ID,
 * so ResumeAll can look the records up again.
 */
#include "video_wall.h"

#include <gdiplus.h>

#include "client_db.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "preview_pages.h"
#include "vistrel_app.h"

namespace {
// Not an owner: set once CreateWall has succeeded, and cleared by ClearPreviewWall or by the
// destructor of the wall it points to.
CDlgPreVideoMng* g_wall = nullptr;
const COLORREF kSelectionColour = RGB(171, 108, 84);

CRect ToCRect(const wallcore::WallRect& r) { return CRect(r.left, r.top, r.right, r.bottom); }
}  // namespace

CDlgPreVideoMng* GetPreviewWall() { return g_wall; }
void ClearPreviewWall() { g_wall = nullptr; }

// ---- wall ----

BEGIN_MESSAGE_MAP(CDlgPreVideoMng, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgPreVideoMng::~CDlgPreVideoMng() {
    // Only the registered wall clears the pointer, so destroying another instance leaves it alone.
    if (g_wall == this) g_wall = nullptr;
    for (CDlgPreVideo*& w : m_pVideo) {
        // The window is destroyed while the object is still whole, because by the time the CWnd
        // destructor runs, the derived class's handlers are gone.
        if (w && w->m_hWnd) w->DestroyWindow();
        delete w;
        w = nullptr;
    }
}

BOOL CDlgPreVideoMng::CreateWall(CWnd* parent, UINT id) {
    if (!Create(IDD_PRE_VIDEO_MNG, parent)) return FALSE;
    SetDlgCtrlID(int(id));
    g_wall = this;
    CRect r;
    GetClientRect(&r);
    // OnSize ignores sizes that arrive before the child windows and toolbar exist, so the first
    // layout is requested here by hand.
    OnSize(SIZE_RESTORED, r.Width(), r.Height());
    return TRUE;
}

BOOL CDlgPreVideoMng::OnInitDialog() {
    CDialog::OnInitDialog();
    RegisterLiveVideoClass();
    for (int i = 0; i < kWindows; ++i) {
        auto* w = new CDlgPreVideo(m_host, this, i);
        // Stored before Create, so a window whose creation fails stays in the array without a
        // handle; Ready() then returns false and no layout runs.
        m_pVideo[i] = w;
        w->Create(IDD_PRE_VIDEO, this);
    }
    m_dlgToolBar.CreateBar(this);
    return FALSE;  // the wall takes no focus
}

BOOL CDlgPreVideoMng::PreTranslateMessage(MSG* pMsg) {
    if (FilterDialogKeys(pMsg)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Layout code dereferences the array entries without checking each one, so it relies on this test
// having passed first.
bool CDlgPreVideoMng::Ready() const {
    for (const CDlgPreVideo* w : m_pVideo)
        if (!w || !w->m_hWnd) return false;
    return m_hWnd != nullptr;
}

wallcore::WallRect CDlgPreVideoMng::ClientRect() const {
    CRect r;
    GetClientRect(&r);
    return {r.left, r.top, r.right, r.bottom};
}

CRect CDlgPreVideoMng::WallArea() const { return ToCRect(wallcore::WallArea(ClientRect(), m_bFullScreen != 0)); }

void CDlgPreVideoMng::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!Ready() || !m_dlgToolBar.m_hWnd) return;
    // Lays out the current page again by stepping away and back. Page 0 becomes 1 and PrevPage
    // lays out 0; page 2 becomes 1 and NextPage lays out 2.
    if (m_nPage == 0) {
        m_nPage = 1;
        PrevPage();
    } else {
        --m_nPage;
        NextPage();
    }
    m_dlgToolBar.MoveWindow(0, cy - kToolBarHeight, cx, kToolBarHeight, TRUE);
}

void CDlgPreVideoMng::PrevPage() {
    if (m_nPage <= 0) return;
    LayoutPage(m_nPage - 1);
}

// Pages count from 0, so the last one is PageCount - 1 and a call there does nothing.
void CDlgPreVideoMng::NextPage() {
    if (m_nPage >= wallcore::PageCount(m_nSplitCount) - 1) return;
    LayoutPage(m_nPage + 1);
}

// Gives the page's windows their cells, then shows either all of them or just the zoomed one.
// Returns with nothing changed if a window is missing or wallcore has no cells for this area and
// split.
void CDlgPreVideoMng::LayoutPage(int page) {
    if (!Ready()) return;
    const wallcore::WallRect area = wallcore::WallArea(ClientRect(), m_bFullScreen != 0);
    wallcore::WallRect cells[kWindows];
    if (!wallcore::PageCells(area, m_nSplitCount, cells)) return;
    bool onPage[kWindows] = {};
    for (int cell = 0; cell < m_nSplitCount; ++cell) {
        const int position = wallcore::WindowAtCell(page, m_nSplitCount, cell);
        // A cell with no window behind it gives a negative position, which must not be used as an
        // index.
        if (position >= 0) onPage[position] = true;
    }
    for (int i = 0; i < kWindows; ++i)
        if (!onPage[i]) m_pVideo[i]->ShowWindow(SW_HIDE);
    for (int cell = 0; cell < m_nSplitCount; ++cell) {
        const int position = wallcore::WindowAtCell(page, m_nSplitCount, cell);
        if (position < 0) continue;
        CDlgPreVideo* w = m_pVideo[position];
        // Cells are recorded even while zoomed, so leaving zoom after a resize puts the windows
        // back at the new size.
        w->SetCell(ToCRect(cells[cell]));
        const CRect placed = w->Cell();
        // Moved without repainting; the single RedrawWindow below covers the whole area once
        // everything is in place.
        w->MoveWindow(&placed, FALSE);
    }
    if (!m_bZoomed) {
        for (int i = 0; i < kWindows; ++i)
            if (onPage[i]) m_pVideo[i]->ShowWindow(SW_SHOW);
    } else {
        for (int i = 0; i < kWindows; ++i)
            if (i != m_nSelected) m_pVideo[i]->ShowWindow(SW_HIDE);
        CDlgPreVideo* w = m_pVideo[m_nSelected];
        const CRect zoom = ToCRect(wallcore::ZoomedLayoutRect(area));
        w->MoveWindow(&zoom, FALSE);
        w->ShowWindow(SW_SHOW);
    }
    const CRect invalid = ToCRect(area);
    RedrawWindow(&invalid, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // Must be set before SelectWindow below, because FrameRect looks up cells by m_nPage. The old
    // selection is then off the page, gets an empty rectangle and draws no frame.
    m_nPage = page;
    // The selection stays on a shown window: live audio and the panels follow it.
    if (!m_bZoomed && wallcore::CellOfWindow(page, m_nSplitCount, m_nSelected) < 0) {
        const int first = wallcore::WindowAtCell(page, m_nSplitCount, 0);
        if (first >= 0) {
            SelectWindow(first);
            PostPanelRefresh();
        }
    }
    m_dlgToolBar.UpdatePageButtons();
}

void CDlgPreVideoMng::SetSplitCount(int count) {
    if (!vistrel::IsWallSize(count)) return;
    // Zoom ends before the comparison, so picking the count already in use still returns from zoom
    // to the grid.
    if (m_bZoomed && m_pVideo[m_nSelected]) m_pVideo[m_nSelected]->ToggleZoom();
    if (count == m_nSplitCount) return;
    m_nSplitCount = count;
    // Written whole: a database whose row was never made (its first write lost) gets it now.
    if (theApp.m_pConnection)
        ExecuteSql(L"INSERT OR REPLACE INTO VideoInfo (ID, VideoChannelNum) VALUES (1, ?)", {count});
    if (Ready()) {
        // PrevPage steps from 1 to 0, so a new split starts at the first page. Without windows
        // yet, page 0 is just stored and the first OnSize lays it out.
        m_nPage = 1;
        PrevPage();
    } else {
        m_nPage = 0;
    }
}

// Leaves the window's stored cell, m_bZoomed and m_nSelected untouched; ShowZoom sets the flag
// before calling this, and the kept cell is where the window returns afterwards.
void CDlgPreVideoMng::ZoomWindow(int position) {
    if (!Ready() || position < 0 || position >= kWindows) return;
    const CRect zoom = ToCRect(wallcore::ZoomRect(ClientRect(), m_bFullScreen != 0));
    CDlgPreVideo* w = m_pVideo[position];
    w->MoveWindow(&zoom, TRUE);
    w->ShowWindow(SW_SHOW);
    for (int i = 0; i < kWindows; ++i)
        if (i != position) m_pVideo[i]->ShowWindow(SW_HIDE);
    InvalidateRect(&zoom, TRUE);
}

// While zoomed the answer is the same for any position. A position off the current page gives an
// empty rectangle, which DrawFrame skips.
CRect CDlgPreVideoMng::FrameRect(int position) const {
    if (m_bZoomed) return ToCRect(wallcore::ZoomedFrameRect(ClientRect(), m_bFullScreen != 0));
    if (wallcore::CellOfWindow(m_nPage, m_nSplitCount, position) < 0 || !m_pVideo[position]) return CRect();
    return m_pVideo[position]->Cell();
}

void CDlgPreVideoMng::DrawFrame(CDC* dc, const CRect& r, COLORREF colour) {
    if (r.IsRectEmpty()) return;
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    // The line runs just outside the rectangle so the child window cannot cover it. For a cell
    // from 10,10 to 110,90 the window fills pixels 10 to 109 and 10 to 89, and the frame runs
    // through 9,9 and 110,90.
    const POINT points[5] = {{r.left - 1, r.top - 1},
                             {r.right, r.top - 1},
                             {r.right, r.bottom},
                             {r.left - 1, r.bottom},
                             {r.left - 1, r.top - 1}};
    dc->Polyline(points, 5);
    // The pen is destroyed on return while the caller's device context lives on, so it must be
    // deselected first.
    dc->SelectObject(old);
}

void CDlgPreVideoMng::SelectWindow(int position) {
    if (position < 0 || position >= kWindows || !m_pVideo[position]) return;
    if (!m_bZoomed && m_hWnd) {
        CClientDC dc(this);
        // Black matches the wall's erased background, so this wipes the old frame. It has to run
        // while m_nSelected still holds the old position. If both positions are equal, the frame
        // is simply drawn again.
        DrawFrame(&dc, FrameRect(m_nSelected), RGB(0, 0, 0));
        DrawFrame(&dc, FrameRect(position), kSelectionColour);
    }
    if (position == m_nSelected) return;
    CDlgPreVideo* old = m_pVideo[m_nSelected];
    if (old && old->IsPlaying() && old->AudioOn()) StopLiveAudio();
    m_nSelected = position;
    CDlgPreVideo* now = m_pVideo[position];
    // A window that already has audio is left alone, so moving the selection onto it does not
    // start the sound twice.
    if (SoundOn() && now->IsPlaying() && !now->AudioOn()) StartLiveAudio();
}

BOOL CDlgPreVideoMng::OnEraseBkgnd(CDC* pDC) { return EraseBackgroundBlack(this, pDC); }

void CDlgPreVideoMng::OnPaint() {
    CPaintDC dc(this);
    if (Ready()) DrawFrame(&dc, FrameRect(m_nSelected), kSelectionColour);
}

// Takes screen coordinates; -1 means no window.
int CDlgPreVideoMng::HitTest(CPoint screen) {
    // Polling moves windows onto cells the layout gives others: no cell names its window then.
    if (!m_hWnd || Polling()) return -1;
    ScreenToClient(&screen);
    return wallcore::HitTest(ClientRect(), m_bFullScreen != 0, m_nSplitCount, m_nPage, m_bZoomed != 0, m_nSelected,
                             screen.x, screen.y);
}

void CDlgPreVideoMng::SwapWindows(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= kWindows || to >= kWindows) return;
    CDlgPreVideo* a = m_pVideo[from];
    CDlgPreVideo* b = m_pVideo[to];
    // Both cells are read before either window moves, since MoveTo hands each one the other's
    // cell.
    const CRect cellA = a->Cell(), cellB = b->Cell();
    a->MoveTo(to, cellB);
    b->MoveTo(from, cellA);
    for (CDlgPreVideo* w : {a, b}) {
        if (!w->IsPlaying() || !w->Channel()) {
            w->SetIdleTitle();
            continue;
        }
        // Runs after MoveTo, so Position() is already the new place and that is what gets stored
        // for the channel.
        UpdateChannelWindowIndex(w->Position(), w->Channel()->ChannelID);
    }
    // Keeps the rule that a window's array index equals its position. The window from the first
    // argument now sits at the second, and the selection goes there with it.
    m_pVideo[from] = b;
    m_pVideo[to] = a;
    SelectWindow(to);
}

// Closes playing windows and remembers them for ResumeAll. Recording windows keep running, and
// only their live audio is stopped, if the selected window has it on. Entries from an earlier call
// are dropped first.
void CDlgPreVideoMng::SuspendAll() {
    for (WallRestoreEntry& e : m_arrRestore) e = {};
    bool stayed = false;
    for (int i = 0; i < kWindows; ++i) {
        CDlgPreVideo* w = m_pVideo[i];
        if (!w || !w->IsPlaying() || !w->Channel() || !w->Device()) continue;
        if (w->Channel()->Recording) {
            stayed = true;
            continue;
        }
        // Copied before CloseChannel, and as IDs instead of pointers, because the records may be
        // rebuilt before ResumeAll looks them up.
        const WallRestoreEntry entry = {1, w->Device()->DevID, w->Channel()->ChannelID};
        w->CloseChannel();
        // A window whose stop failed still plays: nothing to reopen there.
        if (!w->IsPlaying()) m_arrRestore[i] = entry;
    }
    CDlgPreVideo* selected = m_pVideo[m_nSelected];
    if (stayed && selected && selected->IsPlaying() && selected->AudioOn()) StopLiveAudio();
}

void CDlgPreVideoMng::ResumeAll() {
    for (int i = 0; i < kWindows; ++i) {
        const WallRestoreEntry& e = m_arrRestore[i];
        CDlgPreVideo* w = m_pVideo[i];
        // Entries are not cleared here, so this check is what stops a second call from reopening
        // windows that are already playing or opening.
        if (!e.remembered || !w || w->IsPlaying() || w->IsOpening()) continue;
        _SERVER_INFO__* device = FindServerInfo(e.DevID);
        _CHANNEL_INFO__* channel = FindChannelInfo(e.ChannelID);
        // Records rebuilt or deleted meanwhile, a device logged out, a channel shown elsewhere: skipped.
        if (!device || !channel || channel->DevID != device->DevID || !device->LoggedIn) continue;
        if (FindWindowOfChannel(channel) >= 0) continue;
        w->OpenChannel(device, channel);
    }
    CDlgPreVideo* selected = m_pVideo[m_nSelected];
    // Tests for playing only, so a selected window that is still opening gets no audio from this
    // call.
    if (SoundOn() && selected && selected->IsPlaying() && !selected->AudioOn()) StartLiveAudio();
}

int CDlgPreVideoMng::FindWindowOfChannel(const _CHANNEL_INFO__* channel) {
    if (!channel) return -1;
    for (int i = 0; i < kWindows; ++i) {
        const CDlgPreVideo* w = m_pVideo[i];
        // An opening window counts as showing the channel, which keeps ResumeAll from opening it a
        // second time elsewhere.
        if (w && w->Channel() == channel && (w->IsPlaying() || w->IsOpening())) return i;
    }
    return -1;
}

void CDlgPreVideoMng::CloseAll() {
    for (CDlgPreVideo* w : m_pVideo)
        if (w) w->CloseChannel();
}

void CDlgPreVideoMng::CloseWindowsOfDevice(const _SERVER_INFO__* device) {
    for (CDlgPreVideo* w : m_pVideo)
        if (w && device && w->Device() == device) w->ForgetChannel();
}

void CDlgPreVideoMng::CloseWindowsOfChannel(const _CHANNEL_INFO__* channel) {
    for (CDlgPreVideo* w : m_pVideo)
        if (w && channel && w->Channel() == channel) w->ForgetChannel();
}

void CDlgPreVideoMng::ForgetAllChannels() {
    for (CDlgPreVideo* w : m_pVideo)
        if (w) w->ForgetChannel();
}

void CDlgPreVideoMng::ForgetStartsOfDevice(const _SERVER_INFO__* device) {
    for (CDlgPreVideo* w : m_pVideo)
        if (w && w->Device() == device && w->IsOpening()) w->ForgetChannel();
}

void CDlgPreVideoMng::ForgetRemembered() {
    // A zeroed entry has remembered at 0, so the next ResumeAll skips it.
    for (WallRestoreEntry& e : m_arrRestore) e = {};
}

CDlgPreVideo* CDlgPreVideoMng::ZoomedWindow() const {
    for (CDlgPreVideo* w : m_pVideo)
        if (w && w->Zoomed()) return w;
    return nullptr;
}

void CDlgPreVideoMng::ShowZoom(int position, bool zoomed) {
    m_bZoomed = zoomed ? 1 : 0;
    if (zoomed) {
        ZoomWindow(position);
        return;
    }
    // Set directly instead of through SelectWindow, so audio is not touched; the invalidation at
    // the end makes OnPaint draw the frame.
    m_nSelected = position;
    for (CDlgPreVideo* w : m_pVideo)
        if (w && w->m_hWnd) w->ShowWindow(SW_HIDE);
    for (int cell = 0; cell < m_nSplitCount; ++cell) {
        CDlgPreVideo* w = Window(wallcore::WindowAtCell(m_nPage, m_nSplitCount, cell));
        if (!w || !w->m_hWnd) continue;
        const CRect placed = w->Cell();
        w->MoveWindow(&placed, TRUE);
        w->ShowWindow(SW_SHOW);
    }
    CRect r;
    GetClientRect(&r);
    // Outside full screen the toolbar strip at the bottom is left out of the repaint.
    if (!m_bFullScreen) r.bottom -= wallcore::kToolBarHeight;
    InvalidateRect(&r, TRUE);
}

void CDlgPreVideoMng::HideAllWindows() {
    for (CDlgPreVideo* w : m_pVideo)
        if (w && w->m_hWnd) w->ShowWindow(SW_HIDE);
}

// Depends on the split count alone, not on the page; an invalid cell or a failed layout gives an
// empty rectangle.
CRect CDlgPreVideoMng::GetLayoutRect(int cell) {
    wallcore::WallRect cells[kWindows];
    if (!m_hWnd || cell < 0 || cell >= m_nSplitCount ||
        !wallcore::PageCells(wallcore::WallArea(ClientRect(), m_bFullScreen != 0), m_nSplitCount, cells))
        return CRect(0, 0, 0, 0);
    return ToCRect(cells[cell]);
}

void CDlgPreVideoMng::PlaceWindow(int position, const RECT& rect) {
    if (position < 0 || position >= kWindows || !m_pVideo[position] || !m_pVideo[position]->m_hWnd) return;
    CDlgPreVideo* w = m_pVideo[position];
    // The cell is recorded along with the move, so the selection frame and a later return from
    // zoom use this place.
    w->SetCell(CRect(rect));
    w->MoveWindow(&rect, TRUE);
    w->ShowWindow(SW_SHOW);
}

BOOL CDlgPreVideoMng::SoundOn() const { return m_pPreview && m_pPreview->SoundOn(); }

void CDlgPreVideoMng::StartLiveAudio() {
    if (m_pPreview) m_pPreview->StartLiveAudio();
}

void CDlgPreVideoMng::StopLiveAudio() {
    if (m_pPreview) m_pPreview->StopLiveAudio();
}

// ---- split pop-up ----

namespace {
struct SplitButton {
    UINT id;
    int count;
    const wchar_t* picture;
};
// The order is tied to the tooltip strings: OnInitDialog uses the same index for both.
const SplitButton kSplitButtons[11] = {
    {IDC_SPLIT_06, 6, L"Preview_split_06.png"},  {IDC_SPLIT_07, 7, L"Preview_split_07.png"},
    {IDC_SPLIT_08, 8, L"Preview_split_08.png"},  {IDC_SPLIT_09, 9, L"Preview_split_09.png"},
    {IDC_SPLIT_13, 13, L"Preview_split_13.png"}, {IDC_SPLIT_16, 16, L"Preview_split_16.png"},
    {IDC_SPLIT_20, 20, L"Preview_split_20.png"}, {IDC_SPLIT_25, 25, L"Preview_split_25.png"},
    {IDC_SPLIT_36, 36, L"Preview_split_36.png"}, {IDC_SPLIT_49, 49, L"Preview_split_49.png"},
    {IDC_SPLIT_64, 64, L"Preview_split_64.png"},
};
// Buttons of 40 x 30 pixels in rows of four, 6 pixels apart.
const int kSplitW = 40, kSplitH = 30, kSplitGap = 6;
}  // namespace

BEGIN_MESSAGE_MAP(DlgPreWindowMode, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_WM_ACTIVATEAPP()
END_MESSAGE_MAP()

DlgPreWindowMode::~DlgPreWindowMode() { delete m_pBack; }

int DlgPreWindowMode::CountOfButton(UINT id) {
    for (const SplitButton& b : kSplitButtons)
        if (b.id == id) return b.count;
    // Zero means the ID is not one of the split buttons, and OnCommand relies on that.
    return 0;
}

BOOL DlgPreWindowMode::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBack = Gdiplus::Image::FromFile(theApp.m_strSkinDir + L"Preview_split_bk.png");
    // GDI+ returns an object even when the file cannot be loaded, so the status decides. A null
    // m_pBack makes OnPaint fill with a plain colour.
    if (m_pBack && m_pBack->GetLastStatus() != Gdiplus::Ok) {
        delete m_pBack;
        m_pBack = nullptr;
    }
    // Tooltips are fetched as the first string ID plus k, so the eleven IDs must run without gaps
    // in table order; this checks that the ends are 10 apart.
    static_assert(lang::kN64Windows == lang::kN6Windows + 10);
    for (int k = 0; k < 11; ++k) {
        CPngButton& b = m_btn[k];
        b.SubclassDlgItem(kSplitButtons[k].id, this);
        b.SetPngImage(theApp.m_strSkinDir + kSplitButtons[k].picture);
        b.SetToolTip(GetLangString(lang::kN6Windows + k));
        // Button 5 falls in column 1, row 1, so its corner is at 6 + 46 = 52 and 6 + 36 = 42.
        b.MoveWindow(kSplitGap + (k % 4) * (kSplitW + kSplitGap), kSplitGap + (k / 4) * (kSplitH + kSplitGap), kSplitW,
                     kSplitH);
    }
    // Four columns and three rows hold the eleven buttons: 6 + 4 * 46 = 190 wide and 6 + 3 * 36 =
    // 114 high, before borders are added.
    CRect client(0, 0, kSplitGap + 4 * (kSplitW + kSplitGap), kSplitGap + 3 * (kSplitH + kSplitGap));
    ::AdjustWindowRectEx(&client, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL DlgPreWindowMode::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int count = CountOfButton(LOWORD(wParam));
    // Other commands and other button notifications go to the base class.
    if (!count || HIWORD(wParam) != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    ShowWindow(SW_HIDE);
    if (CDlgPreVideoMng* wall = m_pWall ? m_pWall : GetPreviewWall()) wall->SetSplitCount(count);
    return TRUE;
}

// OnPaint covers the whole client area, so erasing first would only cause flicker.
BOOL DlgPreWindowMode::OnEraseBkgnd(CDC*) { return TRUE; }

void DlgPreWindowMode::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    if (m_pBack)
        DrawImageInRect(&dc, r, 1, m_pBack);
    else
        dc.FillSolidRect(&r, RGB(40, 44, 52));
}

void DlgPreWindowMode::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    // Clicking elsewhere dismisses the pop-up. It is hidden, not destroyed, so its buttons and
    // background stay loaded.
    if (nState == WA_INACTIVE) ShowWindow(SW_HIDE);
}

void DlgPreWindowMode::OnActivateApp(BOOL bActive, DWORD dwThreadID) {
    CDialog::OnActivateApp(bActive, dwThreadID);
    if (!bActive) ShowWindow(SW_HIDE);
}
