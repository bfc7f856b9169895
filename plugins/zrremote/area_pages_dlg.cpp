/*
 * Runs the channel pages that read a device record, show it in controls and over a live picture,
 * and write it back. A preview start is answered later by a window message; an answer still wanted
 * leads to OnPreviewStarted, which reads the record, fills the controls and sets a draw callback.
 * Mouse handlers feed the page's overlay, and the callbacks draw snapshots of it on other threads.
 * The area box switches between showing the stored areas and drawing new ones. Set does nothing
 * until a read has succeeded, and then sends the whole record, so fields without a control go back
 * as read. The video loss page has no preview and reads its record directly.
 */
#include "area_pages_dlg.h"

#include <cstring>

#include "alarm_pages_dlg.h"
#include "remote_calls.h"

using vistrel::devcfg::RemoteMaskCfg;
using vistrel::devcfg::RemoteMotionCfg;
using vistrel::devcfg::RemoteTamperCfg;
using vistrel::devcfg::RemoteVideoLossCfg;
using zrremote::AreaOverlay;
using zrremote::AreaRect;

namespace {

// ---- Draw callbacks (Dremlib's render threads; user word: the page's overlay) ----

void Outline(HDC dc, const AreaRect& r) {
    RECT rc{r.left, r.top, r.right, r.bottom};
    ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}

// Mask page, display: the areas read, filled white.
int CALLBACK DrawMaskAreas(LONG, HDC dc, LONG width, LONG height, void* user) {
    // The areas are taken for the size of the picture being drawn, which need not be the size of
    // the preview control. Working on one snapshot also keeps the list steady if the dialog's
    // thread changes the overlay during the loop.
    AreaOverlay::Snapshot s = static_cast<AreaOverlay*>(user)->Take(uint32_t(width), uint32_t(height));
    // The brush is made and deleted within one call. Without the delete each drawn picture would
    // leave a GDI object behind.
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    for (const AreaRect& r : s.shown) {
        RECT rc{r.left, r.top, r.right, r.bottom};
        ::FillRect(dc, &rc, white);
    }
    ::DeleteObject(white);
    // SetBkMode returns the previous mode, or zero when it fails, and that becomes the callback's
    // result.
    return ::SetBkMode(dc, TRANSPARENT);
}

// Tampering page, display: the area read (or last drawn).
int CALLBACK DrawTamperArea(LONG, HDC dc, LONG width, LONG height, void* user) {
    AreaOverlay::Snapshot s = static_cast<AreaOverlay*>(user)->Take(uint32_t(width), uint32_t(height));
    for (const AreaRect& r : s.shown) Outline(dc, r);
    return ::SetBkMode(dc, TRANSPARENT);
}

// Motion page, display: the watched cells.
int CALLBACK DrawMotionGrid(LONG, HDC dc, LONG width, LONG height, void* user) {
    // The grid holds flags, not pixels, so CellRect works out each cell's rectangle from the size
    // of this picture.
    AreaOverlay::Snapshot s = static_cast<AreaOverlay*>(user)->Take(uint32_t(width), uint32_t(height));
    for (int row = 0; row < zrremote::kGridRows; ++row)
        for (int col = 0; col < zrremote::kGridColumns; ++col)
            if (s.grid[size_t(row)][size_t(col)])
                Outline(dc, zrremote::CellRect(row, col, uint32_t(width), uint32_t(height)));
    return ::SetBkMode(dc, TRANSPARENT);
}

// All three pages while the user draws: the drawn rectangles.
int CALLBACK DrawEditAreas(LONG, HDC dc, LONG width, LONG height, void* user) {
    // Reads the drawn list and not the shown one, so stored areas do not appear while this
    // callback is set.
    AreaOverlay::Snapshot s = static_cast<AreaOverlay*>(user)->Take(uint32_t(width), uint32_t(height));
    for (const AreaRect& r : s.drawn) Outline(dc, r);
    return ::SetBkMode(dc, TRANSPARENT);
}

// A control the page does not have is skipped, so shared code may pass ids that exist on some
// pages and not on others.
void EnableItem(CWnd* page, int id, bool on) {
    if (CWnd* w = page->GetDlgItem(id)) w->EnableWindow(on);
}
int Selection(CComboBox& list) { return list.GetCurSel(); }

// The day list on Monday and the periods empty.
void ResetDays(CWnd* page, CComboBox& days, int& day) {
    // SetCurSel sends no selection message, so the day handler does not run and both the index and
    // the period rows have to be reset here.
    day = 0;
    days.SetCurSel(0);
    ShowPeriods(page, zrremote::PeriodTexts{});
}

}  // namespace

// ---- Preview -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPreviewPage, CChannelPage)
    ON_MESSAGE(WM_REALPLAY_RESULT, &CPreviewPage::OnRealPlayResult)
END_MESSAGE_MAP()

BOOL CPreviewPage::OnInitDialog() {
    CChannelPage::OnInitDialog();
    // The order matters: a page may move the control first, then its final rectangle is measured.
    // GetWindowRect gives screen coordinates, and the mouse handlers get page coordinates, hence
    // the conversion before the rectangle is kept.
    PlacePreview();
    GetDlgItem(IDC_PREVIEW)->GetWindowRect(&m_PreviewRect);
    ScreenToClient(&m_PreviewRect);
    m_Overlay.SetPreviewSize(m_PreviewRect.Width(), m_PreviewRect.Height());
    return TRUE;
}

// Marks the record as unread first, so Set cannot send the previous channel's record while the new
// preview is on its way. Clearing m_bHidden lets the coming answer be accepted again after a
// pause.
void CPreviewPage::StartPreview() {
    SetRead(false);
    m_bHidden = false;
    StopRefused();
    if (m_lPreview != -1) {
        StopPlayer(m_lPreview);
        m_lPreview = -1;
    }
    // Counts accepted requests alone. A refused request brings no answer, and counting it would
    // make the answer of a good start look outdated.
    if (remote::RealPlay(m_nPosition, GetDlgItem(IDC_PREVIEW)->GetSafeHwnd(), m_hWnd) != -1) ++m_nPending;
}

// Takes over or discards the player of one start. With two quick channel changes m_nPending is 2:
// the first answer lowers it to 1 and its player is stopped, the second lowers it to 0 and its
// player is kept.
LRESULT CPreviewPage::OnRealPlayResult(WPARAM wParam, LPARAM) {
    const LONG handle = LONG(wParam);
    if (m_nPending > 0) --m_nPending;
    // Answers are in request order: while a later start is pending, the page
    // is hidden or the dialog closes, this player is not wanted.
    if (m_bClosing || m_bHidden || m_nPending > 0) {
        // A negative handle is a failed start and leaves nothing to stop.
        if (handle >= 0) StopPlayer(handle);
        return 0;
    }
    // The page stays unread after a failed start, because StartPreview cleared the read state and
    // OnPreviewStarted is not reached.
    if (handle < 0) {
        m_lPreview = -1;
        return 0;
    }
    // The handle must be stored before the call below, because Register does nothing while
    // m_lPreview is -1.
    m_lPreview = handle;
    OnPreviewStarted();
    return 0;
}

// m_bClosing stays set, unlike m_bHidden, which the next StartPreview clears. After this call no
// answer is turned into a running preview.
void CPreviewPage::StopPreview() {
    m_bClosing = true;
    PausePreview();
}

void CPreviewPage::PausePreview() {
    // Must be set before the queue is emptied below, since OnRealPlayResult looks at it to stop
    // the players instead of keeping them.
    m_bHidden = true;
    StopRefused();
    if (m_lPreview != -1) {
        StopPlayer(m_lPreview);
        m_lPreview = -1;
    }
    // Handles the answers already in the queue now, so that their players are stopped and not lost
    // with the message. The window check is needed because PeekMessage with a null window would
    // take such messages for any window of this thread.
    MSG msg;
    while (m_hWnd && ::PeekMessageW(&msg, m_hWnd, WM_REALPLAY_RESULT, WM_REALPLAY_RESULT, PM_REMOVE))
        OnRealPlayResult(msg.wParam, msg.lParam);
}

// Removing the callback also serves as the test of whether a refused handle is still a player:
// success keeps it for another try, failure forgets it.
void CPreviewPage::StopPlayer(LONG player) {
    if (remote::StopRealPlay(player)) return;
    // Still drawing: the page may not outlive its callback. The library takes the callback
    // off a player it still runs; one that ended by itself refuses, and is dropped (its
    // number may be someone else's next). The last error is no evidence: any thread's call
    // may have set it since.
    if (remote::RegisterDraw(player, nullptr, &m_Overlay)) m_Refused.push_back(player);
}

// The list is swapped out first because StopPlayer may add to m_Refused, which would break a loop
// running over that same vector. Each player thus gets one new attempt per call.
void CPreviewPage::StopRefused() {
    std::vector<LONG> players;
    players.swap(m_Refused);
    for (LONG player : players) StopPlayer(player);
}

// The library keeps the overlay's address as user word, so the overlay must stay alive and in
// place as long as a callback is set.
void CPreviewPage::Register(DVR_DrawCallbackWordDcSize callback) {
    if (m_lPreview != -1) remote::RegisterDraw(m_lPreview, callback, &m_Overlay);
}

// With the preview's corner at 22, 41 the page point 100, 91 becomes 78, 50. Points left of or
// above the preview give negative values.
CPoint CPreviewPage::ToPreview(CPoint page) const { return page - m_PreviewRect.TopLeft(); }

// ---- Alarm handling controls -------------------------------------------------------------

void AlarmControls::Enable(CWnd* page, bool on) {
    for (int id : boxes) EnableItem(page, id, on);
    EnableItem(page, IDC_REC_DAY, on);
    // Eight rows of four controls, with row starts five ids apart, so one id between rows is
    // passed over. For i = 6 the offset is 5 * 1 + 2 = 7, and the last one, i = 31, gives 5 * 7 +
    // 3 = 38.
    for (int i = 0; i < 32; ++i) EnableItem(page, IDC_REC_PERIOD_FIRST + 5 * (i / 4) + i % 4, on);
    FillAlarmOutTree(*tree, flags);
    // Reads the trigger box, so a caller that changes the ticks has to do so before calling
    // Enable.
    tree->EnableWindow(on && Ticked(page, boxes[zrremote::kTriggerBox]));
}

// The boxes are ticked before Enable runs, because Enable decides from the trigger box whether the
// tree can be used.
void AlarmControls::Show(CWnd* page, uint32_t reactions, const uint8_t outputs[4], int slots, bool on) {
    zrremote::ReactionBoxes b = zrremote::ShowReactions(reactions);
    for (int i = 0; i < zrremote::kReactionBoxes; ++i) Tick(page, boxes[i], b[size_t(i)]);
    // Outputs past the slot count are shown as off whatever the record holds: with two slots,
    // flags 2 and 3 become 0.
    for (int i = 0; i < 4; ++i) flags[i] = i < slots && outputs[i] != 0;
    Enable(page, on);
}

// Position i in boxes must mean the same reaction as position i in ReactionBoxes, here and in
// Show. The pages therefore list their ids in a fixed order: monitor, audio, center, e-mail,
// trigger.
uint32_t AlarmControls::Reactions(CWnd* page) const {
    zrremote::ReactionBoxes b{};
    for (int i = 0; i < zrremote::kReactionBoxes; ++i) b[size_t(i)] = Ticked(page, boxes[i]);
    return zrremote::ReactionBits(b);
}

void AlarmControls::Store(uint8_t outputs[4], int slots) const {
    // Entries past the slot count are left alone. With two slots, outputs[2] and outputs[3] go
    // back to the device as they were read.
    for (int i = 0; i < slots && i < 4; ++i) outputs[i] = uint8_t(flags[i] ? 1 : 0);
}

// Ticking or clearing the trigger box does not touch the record. The chosen outputs stay in flags,
// and Store copies them when the user presses Set.
void AlarmControls::OnTrigger(CWnd* page) {
    tree->EnableWindow(Ticked(page, boxes[zrremote::kTriggerBox]));
    FillAlarmOutTree(*tree, flags);
}

void AlarmControls::OnTreeClick(LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(*tree, true, &state);
    // Results outside the four flags are ignored. The flags, not the tree's check marks, are what
    // Store writes and what the tree is refilled from.
    if (index >= 0 && index < 4) flags[index] = state;
    *pResult = 0;
}

// ---- Mask ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaHA, CPreviewPage)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CDlgChanParaHA::OnChannel)
    ON_BN_CLICKED(IDC_HA_AREA, &CDlgChanParaHA::OnArea)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaHA::OnSet)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CDlgChanParaHA::DoDataExchange(CDataExchange* pDX) {
    CPreviewPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHAN_LIST, m_cbChannel);
}

// Returns 1 once the preview has been requested; the record itself is read later, in
// OnPreviewStarted. Without a login nothing on the page changes.
int CDlgChanParaHA::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    FillChannels(m_cbChannel, DeviceInfo()[53]);
    Tick(this, IDC_HA_ENABLE, false);
    Tick(this, IDC_HA_AREA, false);
    StartPreview();
    return 1;
}

void CDlgChanParaHA::OnPreviewStarted() {
    std::memset(&m_Record, 0, sizeof m_Record);
    // On failure the page keeps its unread state, so the zeroed record cannot be sent by OnSet.
    if (!remote::GetConfig(RemoteMaskCfg::kGetCommand, ChannelArg(), &m_Record, sizeof m_Record)) {
        ShowMessage(L"Get hide area area failed");
        return;
    }
    SetRead(true);
    // The areas are put in the overlay before the callback is set, so the first picture drawn by
    // it already shows this channel's masks.
    m_Overlay.SetShown(zrremote::MaskPreviewAreas(m_Record));
    Register(DrawMaskAreas);
    Tick(this, IDC_HA_ENABLE, m_Record.enabled != 0);
    Tick(this, IDC_HA_AREA, false);
    m_bSession = false;
}

void CDlgChanParaHA::OnChannel() {
    // GetCurSel gives -1 when nothing is selected, and that counts as the first channel.
    m_nPosition = m_cbChannel.GetCurSel() < 0 ? 0 : m_cbChannel.GetCurSel();
    StartPreview();
}

void CDlgChanParaHA::OnArea() {
    if (m_lPreview == -1) return;
    const bool on = Ticked(this, IDC_HA_AREA);
    // Ticking the box is enough to start a session. The drawn list is then empty, so pressing Set
    // before any Ctrl-press applies an empty list and not the masks that were read.
    if (on) {
        Register(nullptr);
        m_Overlay.ClearDrawn();
        m_Overlay.SetShown({});
        m_bSession = true;
    }
    EnableItem(this, IDC_SET, on && m_bRead);
}

void CDlgChanParaHA::OnLButtonDown(UINT flags, CPoint point) {
    if (Ticked(this, IDC_HA_AREA) && (flags & MK_CONTROL)) {
        // OnArea took the callback off, so the first Ctrl-press is what makes the drawn rectangles
        // visible.
        Register(DrawEditAreas);
        CPoint p = ToPreview(point);
        m_Overlay.Press(p.x, p.y, 1);
        m_bSession = true;
    }
    CPreviewPage::OnLButtonDown(flags, point);
}

void CDlgChanParaHA::OnMouseMove(UINT flags, CPoint point) {
    // Ctrl is needed for the press but not for the drag, so the user may let go of it while
    // pulling the rectangle out.
    if (Ticked(this, IDC_HA_AREA) && (flags & MK_LBUTTON)) {
        CPoint p = ToPreview(point);
        m_Overlay.Drag(p.x, p.y);
    }
    CPreviewPage::OnMouseMove(flags, point);
}

// Works on the record as read and changes the enable flag and, after a drawing session, the areas.
void CDlgChanParaHA::OnSet() {
    if (!m_bRead) return;
    m_Record.enabled = Ticked(this, IDC_HA_ENABLE) ? 1 : 0;
    // Without drawing since the read the areas go back as read.
    if (m_bSession) zrremote::ApplyMaskAreas(m_Record, m_Overlay.Drawn());
    ShowMessage(remote::SetConfig(RemoteMaskCfg::kSetCommand, ChannelArg(), &m_Record, sizeof m_Record)
                    ? L"Set hide area config succeed"
                    : L"Set hide area config failed");
}

// ---- Area alarms --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAreaAlarmPage, CPreviewPage)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CAreaAlarmPage::OnChannel)
    ON_CBN_SELCHANGE(IDC_REC_DAY, &CAreaAlarmPage::OnDay)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CAreaAlarmPage::DoDataExchange(CDataExchange* pDX) {
    CPreviewPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHAN_LIST, m_cbChannel);
    DDX_Control(pDX, IDC_SENSITIVITY, m_cbSensitivity);
    DDX_Control(pDX, IDC_REC_DAY, m_cbDay);
    DDX_Control(pDX, IDC_ALARMOUT_TREE, m_AlarmTree);
}

int CAreaAlarmPage::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    // Clears the last values so they do not stand on the page until the new record arrives. The
    // box ids in m_Alarm are filled by the derived page's OnInitDialog, which must therefore have
    // run before.
    Tick(this, m_nEnableId, false);
    Tick(this, m_nAreaId, false);
    m_cbSensitivity.SetCurSel(0);
    for (int id : m_Alarm.boxes) Tick(this, id, false);
    ResetDays(this, m_cbDay, m_nDay);
    FillChannels(m_cbChannel, DeviceInfo()[53]);
    StartPreview();
    return 1;
}

void CAreaAlarmPage::OnChannel() {
    m_nPosition = m_cbChannel.GetCurSel() < 0 ? 0 : m_cbChannel.GetCurSel();
    StartPreview();
}

void CAreaAlarmPage::OnDay() {
    // The day index and the period rows must change together, because StorePeriods writes the
    // visible rows to the day in m_nDay. Periods come from the record, so rows typed for another
    // day and not yet stored with Set are replaced.
    m_nDay = m_cbDay.GetCurSel() < 0 ? 0 : m_cbDay.GetCurSel();
    ShowPeriods(this, zrremote::ShowGuardDay(Guard(), m_nDay));
}

void CAreaAlarmPage::OnTrigger() { m_Alarm.OnTrigger(this); }

void CAreaAlarmPage::OnLButtonDown(UINT flags, CPoint point) {
    if (!Ticked(this, m_nEnableId)) {
        CPreviewPage::OnLButtonDown(flags, point);
        return;
    }
    // Drawing needs the enable box, the area box and Ctrl together. OnDrawStarted then lets the
    // page note that its stored area is to be replaced.
    if (Ticked(this, m_nAreaId) && (flags & MK_CONTROL)) {
        Register(DrawEditAreas);
        CPoint p = ToPreview(point);
        m_Overlay.Press(p.x, p.y, 0);
        OnDrawStarted();
    }
}

void CAreaAlarmPage::OnMouseMove(UINT flags, CPoint point) {
    if (Ticked(this, m_nEnableId) && Ticked(this, m_nAreaId) && (flags & MK_LBUTTON)) {
        CPoint p = ToPreview(point);
        m_Overlay.Drag(p.x, p.y);
    }
    CPreviewPage::OnMouseMove(flags, point);
}

bool CAreaAlarmPage::StorePeriods() {
    // ApplyGuardDay returns null when it accepts the periods and otherwise the text to show. Just
    // the day on display is handed over; the other days stay as they are in the record.
    if (const wchar_t* message = zrremote::ApplyGuardDay(Guard(), m_nDay, TakePeriods(this))) {
        ShowMessage(message);
        return false;
    }
    return true;
}

// ---- Motion detection ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaMD, CAreaAlarmPage)
    ON_BN_CLICKED(IDC_MD_ENABLE, &CDlgChanParaMD::OnEnable)
    ON_BN_CLICKED(IDC_MD_AREA, &CDlgChanParaMD::OnArea)
    ON_BN_CLICKED(IDC_MD_TRIGGER, &CDlgChanParaMD::OnTrigger)
    ON_NOTIFY(NM_CLICK, IDC_RECORD_TREE, &CDlgChanParaMD::OnRecordTree)
    ON_NOTIFY(NM_CLICK, IDC_ALARMOUT_TREE, &CDlgChanParaMD::OnAlarmTree)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaMD::OnSet)
END_MESSAGE_MAP()

void CDlgChanParaMD::DoDataExchange(CDataExchange* pDX) {
    CAreaAlarmPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RECORD_TREE, m_RecordTree);
}

BOOL CDlgChanParaMD::OnInitDialog() {
    CAreaAlarmPage::OnInitDialog();
    // The position in this list is what the sensitivity conversions take and return, so entries
    // cannot be moved or added without changing those too.
    FillCombo(m_cbSensitivity, {L"close", L"0--lowest", L"1", L"2", L"3", L"4", L"5--highest"});
    FillDays(m_cbDay);
    // Check boxes set after creation, so the ticks hold once the page shows.
    m_RecordTree.ModifyStyle(0, TVS_CHECKBOXES);
    m_AlarmTree.ModifyStyle(0, TVS_CHECKBOXES);
    // Keeps the address of this page's own tree, and starts with all four output flags at 0.
    m_Alarm =
        AlarmControls{{IDC_MD_MONITOR, IDC_MD_AUDIO, IDC_MD_CENTER, IDC_MD_EMAIL, IDC_MD_TRIGGER}, &m_AlarmTree, {}};
    return TRUE;
}

// Both trees are filled again here, from m_Channels and the output flags, so these have to be up
// to date before the call.
void CDlgChanParaMD::EnableAll(bool on) {
    EnableItem(this, IDC_MD_AREA, on);
    EnableItem(this, IDC_SENSITIVITY, on);
    m_RecordTree.EnableWindow(on);
    FillRecordTree();
    m_Alarm.Enable(this, on);
}

void CDlgChanParaMD::FillRecordTree() {
    m_RecordTree.DeleteAllItems();
    // Limited to 16, the size of m_Channels, even if the device reports more channels.
    const int channels = DeviceInfo()[52] < 16 ? DeviceInfo()[52] : 16;
    for (int i = 0; i < channels; ++i) {
        CString text;
        // Labels count from the device's first channel number: if that is 1, item 0 reads Camera1;
        // if it is 33, item 0 reads Camera33.
        text.Format(L"Camera%d", DeviceInfo()[53] + i);
        HTREEITEM item = m_RecordTree.InsertItem(text);
        m_RecordTree.SetItemData(item, DWORD_PTR(1000 + i));
        m_RecordTree.SetCheck(item, m_Channels[i]);
    }
    m_RecordTree.Expand(m_RecordTree.GetRootItem(), TVE_EXPAND);
}

void CDlgChanParaMD::OnPreviewStarted() {
    Register(DrawMotionGrid);
    std::memset(&m_Record, 0, sizeof m_Record);
    // A failed read leaves the page unread, so the zeroed record stays out of reach of OnSet.
    if (!remote::GetConfig(RemoteMotionCfg::kGetCommand, ChannelArg(), &m_Record, sizeof m_Record)) {
        ShowMessage(L"Get motion detection config failed");
        return;
    }
    SetRead(true);
    // A read ends a drawing session.
    Tick(this, IDC_MD_AREA, false);
    m_Overlay.ClearDrawn();
    m_Overlay.SetGrid(zrremote::GridOf(m_Record));
    Tick(this, IDC_MD_ENABLE, m_Record.enabled != 0);
    m_cbSensitivity.SetCurSel(zrremote::MotionSensitivityPosition(m_Record.sensitivity));
    m_Alarm.Show(this, m_Record.reactions, m_Record.alarmOutputs, zrremote::AlarmOutputSlots(DeviceInfo()[49]),
                 m_Record.enabled != 0);
    // Channels the device does not have are set to off. This comes before EnableAll, which fills
    // the record tree from these values.
    for (int i = 0; i < 16; ++i) m_Channels[i] = i < DeviceInfo()[52] && m_Record.recordChannels[i] != 0;
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
    EnableAll(m_Record.enabled != 0);
}

void CDlgChanParaMD::OnEnable() { EnableAll(Ticked(this, IDC_MD_ENABLE)); }

// Marks the drawn rectangles on top of the record's grid, which ticking the area box has emptied,
// so the result holds the cells of this session. Rectangles are in preview pixels, hence the
// preview size passed along. The overlay gets the same grid, so the picture matches the record.
void CDlgChanParaMD::ApplyDrawnCells() {
    zrremote::MotionGrid grid = zrremote::GridOf(m_Record);
    for (const AreaRect& r : m_Overlay.Drawn())
        zrremote::MarkCells(grid, r, m_Overlay.PreviewWidth(), m_Overlay.PreviewHeight());
    zrremote::StoreGrid(m_Record, grid);
    m_Overlay.SetGrid(grid);
}

void CDlgChanParaMD::OnArea() {
    if (m_lPreview == -1) return;
    if (Ticked(this, IDC_MD_AREA)) {
        // The record's grid is emptied in memory as soon as the box is ticked. If nothing is drawn
        // afterwards, the next Set writes a grid without watched cells; reading the channel again
        // brings the device's grid back.
        zrremote::ClearGrid(m_Record);
        m_Overlay.SetGrid({});
        Register(nullptr);
        m_Overlay.ClearDrawn();
    } else {
        ApplyDrawnCells();
        Register(DrawMotionGrid);
    }
}

void CDlgChanParaMD::OnRecordTree(NMHDR*, LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(m_RecordTree, true, &state);
    if (index >= 0 && index < 16) m_Channels[index] = state;
    *pResult = 0;
}

void CDlgChanParaMD::OnAlarmTree(NMHDR*, LRESULT* pResult) { m_Alarm.OnTreeClick(pResult); }

void CDlgChanParaMD::OnSet() {
    // The periods are checked first, so a refused time sends nothing and leaves the other fields
    // of the record untouched.
    if (!m_bRead || !StorePeriods()) return;
    m_Record.enabled = Ticked(this, IDC_MD_ENABLE) ? 1 : 0;
    m_Record.sensitivity = zrremote::MotionSensitivityValue(Selection(m_cbSensitivity), m_Record.sensitivity);
    m_Record.reactions = m_Alarm.Reactions(this);
    const int channels = DeviceInfo()[52] < 16 ? DeviceInfo()[52] : 16;
    // Entries past the channel count keep the values read from the device.
    for (int i = 0; i < channels; ++i) m_Record.recordChannels[i] = m_Channels[i] ? 1 : 0;
    m_Alarm.Store(m_Record.alarmOutputs, zrremote::AlarmOutputSlots(DeviceInfo()[49]));
    // What is drawn is what is written.
    if (Ticked(this, IDC_MD_AREA)) ApplyDrawnCells();
    ShowMessage(remote::SetConfig(RemoteMotionCfg::kSetCommand, ChannelArg(), &m_Record, sizeof m_Record)
                    ? L"Set motion detection config succeed"
                    : L"Set motion detection config failed");
}

// ---- Tampering alarm -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaTamperingAlarm, CAreaAlarmPage)
    ON_BN_CLICKED(IDC_TA_ENABLE, &CDlgChanParaTamperingAlarm::OnEnable)
    ON_BN_CLICKED(IDC_TA_AREA, &CDlgChanParaTamperingAlarm::OnArea)
    ON_BN_CLICKED(IDC_TA_TRIGGER, &CDlgChanParaTamperingAlarm::OnTrigger)
    ON_NOTIFY(NM_CLICK, IDC_ALARMOUT_TREE, &CDlgChanParaTamperingAlarm::OnTree)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaTamperingAlarm::OnSet)
END_MESSAGE_MAP()

// The preview is 352 x 288 pixels, half the device's picture space.
void CDlgChanParaTamperingAlarm::PlacePreview() { GetDlgItem(IDC_PREVIEW)->MoveWindow(22, 41, 352, 288); }

BOOL CDlgChanParaTamperingAlarm::OnInitDialog() {
    CAreaAlarmPage::OnInitDialog();
    // Off is not in this list: the enable box stands for it, and both are combined into one value
    // on Set.
    FillCombo(m_cbSensitivity, {L"low", L"medium", L"high"});
    FillDays(m_cbDay);
    m_AlarmTree.ModifyStyle(0, TVS_CHECKBOXES);
    m_Alarm =
        AlarmControls{{IDC_TA_MONITOR, IDC_TA_AUDIO, IDC_TA_CENTER, IDC_TA_EMAIL, IDC_TA_TRIGGER}, &m_AlarmTree, {}};
    return TRUE;
}

void CDlgChanParaTamperingAlarm::EnableAll(bool on) {
    EnableItem(this, IDC_TA_AREA, on);
    EnableItem(this, IDC_SENSITIVITY, on);
    m_Alarm.Enable(this, on);
}

void CDlgChanParaTamperingAlarm::OnPreviewStarted() {
    std::memset(&m_Record, 0, sizeof m_Record);
    // If the read fails, the preview goes on but the page stays unread and Set has no effect.
    if (!remote::GetConfig(RemoteTamperCfg::kGetCommand, ChannelArg(), &m_Record, sizeof m_Record)) {
        ShowMessage(L"Get tampering alarm config failed");
        return;
    }
    SetRead(true);
    Tick(this, IDC_TA_AREA, false);
    m_Overlay.ClearDrawn();
    // From here on the area in the record counts as current, until OnDrawStarted reports a new
    // rectangle.
    m_bDrawn = false;
    m_Overlay.SetShown({zrremote::PreviewRectOf(m_Record.area)});
    Register(DrawTamperArea);
    // One sensitivity value in the record yields both the tick of the enable box and the list
    // position; OnSet joins them again through TamperLevelValue.
    zrremote::TamperLevel level = zrremote::ShowTamperLevel(m_Record.sensitivity);
    Tick(this, IDC_TA_ENABLE, level.enabled);
    m_cbSensitivity.SetCurSel(level.position);
    m_Alarm.Show(this, m_Record.reactions, m_Record.alarmOutputs, zrremote::AlarmOutputSlots(DeviceInfo()[49]),
                 level.enabled);
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
    EnableAll(level.enabled);
}

void CDlgChanParaTamperingAlarm::OnEnable() { EnableAll(Ticked(this, IDC_TA_ENABLE)); }

void CDlgChanParaTamperingAlarm::OnTree(NMHDR*, LRESULT* pResult) { m_Alarm.OnTreeClick(pResult); }

void CDlgChanParaTamperingAlarm::OnArea() {
    if (m_lPreview == -1) return;
    if (Ticked(this, IDC_TA_AREA)) {
        m_Overlay.SetShown({});
        Register(nullptr);
    } else {
        // DrawTamperArea draws the shown list, so a new rectangle has to be copied there to stay
        // visible after drawing ends.
        if (m_bDrawn) m_Overlay.SetShown(m_Overlay.Drawn());
        Register(DrawTamperArea);
    }
}

void CDlgChanParaTamperingAlarm::OnSet() {
    if (!m_bRead || !StorePeriods()) return;
    // Clearing the enable box reaches the device through this value, as the page writes no
    // separate enable field.
    m_Record.sensitivity =
        zrremote::TamperLevelValue(Ticked(this, IDC_TA_ENABLE), Selection(m_cbSensitivity), m_Record.sensitivity);
    m_Record.reactions = m_Alarm.Reactions(this);
    m_Alarm.Store(m_Record.alarmOutputs, zrremote::AlarmOutputSlots(DeviceInfo()[49]));
    // Without a drawing since the read the rectangle goes back as read.
    std::vector<AreaRect> drawn = m_Overlay.Drawn();
    // The overlay is created for one rectangle, so the first entry is the one to use, and the
    // empty check protects the index. With the preview at half scale, x = 100 in the preview
    // stands for 200 in the device's space.
    if (m_bDrawn && !drawn.empty()) m_Record.area = zrremote::DeviceRectOf(drawn[0]);
    ShowMessage(remote::SetConfig(RemoteTamperCfg::kSetCommand, ChannelArg(), &m_Record, sizeof m_Record)
                    ? L"Set hide alarm config succeed"
                    : L"Set hide alarm config failed");
}

// ---- Video loss -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaVL, CChannelPage)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CDlgChanParaVL::OnChannel)
    ON_CBN_SELCHANGE(IDC_REC_DAY, &CDlgChanParaVL::OnDay)
    ON_BN_CLICKED(IDC_VL_ENABLE, &CDlgChanParaVL::OnEnable)
    ON_BN_CLICKED(IDC_VL_TRIGGER, &CDlgChanParaVL::OnTrigger)
    ON_NOTIFY(NM_CLICK, IDC_ALARMOUT_TREE, &CDlgChanParaVL::OnTree)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaVL::OnSet)
END_MESSAGE_MAP()

void CDlgChanParaVL::DoDataExchange(CDataExchange* pDX) {
    CChannelPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHAN_LIST, m_cbChannel);
    DDX_Control(pDX, IDC_REC_DAY, m_cbDay);
    DDX_Control(pDX, IDC_ALARMOUT_TREE, m_AlarmTree);
}

BOOL CDlgChanParaVL::OnInitDialog() {
    CChannelPage::OnInitDialog();
    FillDays(m_cbDay);
    m_AlarmTree.ModifyStyle(0, TVS_CHECKBOXES);
    // The id order has to match the reaction order used by Show and Reactions. The tree pointer
    // refers to this page's own member.
    m_Alarm =
        AlarmControls{{IDC_VL_MONITOR, IDC_VL_AUDIO, IDC_VL_CENTER, IDC_VL_EMAIL, IDC_VL_TRIGGER}, &m_AlarmTree, {}};
    return TRUE;
}

// Without a preview to wait for, the record is read at once, and the result tells whether that
// read succeeded.
int CDlgChanParaVL::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    Tick(this, IDC_VL_ENABLE, false);
    for (int id : m_Alarm.boxes) Tick(this, id, false);
    ResetDays(this, m_cbDay, m_nDay);
    FillChannels(m_cbChannel, DeviceInfo()[53]);
    return ReadConfig();
}

int CDlgChanParaVL::ReadConfig() {
    // The cleared record is never written back over the device's.
    SetRead(false);
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteVideoLossCfg::kGetCommand, ChannelArg(), &m_Record, sizeof m_Record)) {
        ShowMessage(L"Get video lost config failed");
        return 0;
    }
    SetRead(true);
    Tick(this, IDC_VL_ENABLE, m_Record.enabled != 0);
    // Four outputs are shown here and four stored in OnSet; the two counts must stay equal, or
    // outputs would be hidden and then overwritten with 0, or shown and not saved.
    m_Alarm.Show(this, m_Record.reactions, m_Record.alarmOutputs, 4, m_Record.enabled != 0);
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
    return 1;
}

void CDlgChanParaVL::OnChannel() {
    m_nPosition = m_cbChannel.GetCurSel() < 0 ? 0 : m_cbChannel.GetCurSel();
    ReadConfig();
}

void CDlgChanParaVL::OnDay() {
    // OnSet stores the visible rows under m_nDay, so the index is changed in the same step as the
    // rows.
    m_nDay = m_cbDay.GetCurSel() < 0 ? 0 : m_cbDay.GetCurSel();
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
}

// Affects the controls alone; the enabled field of the record is written in OnSet.
void CDlgChanParaVL::OnEnable() { m_Alarm.Enable(this, Ticked(this, IDC_VL_ENABLE)); }

void CDlgChanParaVL::OnTrigger() { m_Alarm.OnTrigger(this); }

void CDlgChanParaVL::OnTree(NMHDR*, LRESULT* pResult) { m_Alarm.OnTreeClick(pResult); }

void CDlgChanParaVL::OnSet() {
    if (!m_bRead) return;
    // Runs before any other field is changed, so a refused period leaves the rest of the record as
    // it was and nothing is sent.
    if (const wchar_t* message = zrremote::ApplyGuardDay(m_Record.guard, m_nDay, TakePeriods(this))) {
        ShowMessage(message);
        return;
    }
    m_Record.enabled = Ticked(this, IDC_VL_ENABLE) ? 1 : 0;
    m_Record.reactions = m_Alarm.Reactions(this);
    m_Alarm.Store(m_Record.alarmOutputs, 4);
    ShowMessage(remote::SetConfig(RemoteVideoLossCfg::kSetCommand, ChannelArg(), &m_Record, sizeof m_Record)
                    ? L"Set video lost config succeed"
                    : L"Set video lost config failed");
}
