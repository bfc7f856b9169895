// The newer motion page: detection settings and the cell grid over live video.
#include <algorithm>
#include <cstring>

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_alarm_pages.h"
#include "new_combo.h"
#include "new_live_pages.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// Drops the fraction towards zero, so 23.47 becomes 23 and -0.5 becomes 0. The explicit conversion
// is also needed because a braced list does not accept a double where an integer is expected.
int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmMotionBase, CSetupVideoPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmMotionBase, CSetupVideoPage)
    ON_CBN_SELCHANGE(IDC_NEW_MOTION_ENABLE, &CDlgDvrsetupNewAlarmMotionBase::OnSelchangeMotionEnable)
    ON_BN_CLICKED(IDC_NEW_MOTION_CLEAR, &CDlgDvrsetupNewAlarmMotionBase::OnClearCells)
    ON_BN_CLICKED(IDC_NEW_MOTION_ALL, &CDlgDvrsetupNewAlarmMotionBase::OnSelectAllCells)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CDlgDvrsetupNewAlarmMotionBase::CDlgDvrsetupNewAlarmMotionBase()
    : CSetupVideoPage(IDD), m_delays{5, 10, 20, 30, 60, 120, 65535} {}

// The video was given this page as the user pointer of its draw callback, so it is closed here,
// before the members that the callback reads are destroyed.
CDlgDvrsetupNewAlarmMotionBase::~CDlgDvrsetupNewAlarmMotionBase() { m_video.Close(0); }

void CDlgDvrsetupNewAlarmMotionBase::DoDataExchange(CDataExchange* pDX) {
    CSetupVideoPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboChannel);
    DDX_Control(pDX, IDC_NEW_MOTION_DELAY, m_comboDelay);
    DDX_Control(pDX, IDC_NEW_MOTION_SENSITIVITY, m_comboSensitivity);
    DDX_Control(pDX, IDC_NEW_MOTION_ENABLE, m_comboEnable);
    DDX_Control(pDX, IDC_NEW_MOTION_DRAW, m_btnDraw);
    DDX_Control(pDX, IDC_NEW_MOTION_VIDEO, m_stcVideo);
}

BOOL CDlgDvrsetupNewAlarmMotionBase::OnInitDialog() {
    CSetupVideoPage::OnInitDialog();
    const std::pair<int, int> texts[] = {{IDC_NEW_MOTION_CHANNEL_LABEL, lang::kChannelLabels},
                                         {IDC_NEW_MOTION_ENABLE_LABEL, lang::kEnableMotionPageLabel},
                                         {IDC_NEW_MOTION_DELAY_LABEL, lang::kDelaySMotionPageLabel},
                                         {IDC_NEW_MOTION_SENS_LABEL, lang::kSensitivityMotionPageLabel},
                                         {IDC_NEW_MOTION_VIDEO, lang::kVideo},
                                         {IDC_NEW_MOTION_CLEAR, lang::kClearAllAreaEditors},
                                         {IDC_NEW_MOTION_ALL, lang::kSelectAll},
                                         {IDC_NEW_MOTION_DRAW, lang::kStartDrawingAreaEditors839},
                                         {IDC_NEW_MOTION_GROUP, lang::kAreaEditors}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, GetLangString(text));
    // Without a device no channel is added. The combo then has no selection, and LoadMotionCfg
    // treats that as having no channel.
    AddNumberedEntries(m_comboChannel, lang::kChannelNamePrefixS, m_pDevice ? ReportedChannelCount(m_pDevice) : 0);
    AddOffOn(m_comboEnable);
    // Entries go in table order because ShowMotionCfg and ReadMotionCfg use the combo index
    // directly as an index into m_delays.
    for (int i = 0; i < kListedDelays; ++i) {
        CString t;
        t.Format(L"%u", unsigned(m_delays[i]));
        m_comboDelay.AddString(t);
    }
    for (int n = 0; n < 8; ++n) {
        CString t;
        // Only the label depends on the flag. The fourth entry reads 3 or 4, but its index is 3
        // either way, and the index is what the record is matched against.
        t.Format(L"%d", m_bSensitivityFromZero ? n : n + 1);
        m_comboSensitivity.AddString(t);
    }
    m_comboSensitivity.SetCurSel(0);
    // The base OnInitDialog must have run first, since it is the data exchange that gives
    // m_stcVideo its window handle.
    m_video.Attach(CSetupLiveVideo::Road::Shared, m_stcVideo.m_hWnd, m_hWnd, DVR_DrawCallback(&MotionDrawCallback),
                   this);
    Publish();
    return TRUE;
}

// Copies the grid, the drag box and the window size into one value that DrawMotionCells loads
// whole, so the drawing never reads m_cfg in the middle of an edit. Code that changes the cells or
// the drag has to call this afterwards, or the picture goes on showing the old shapes.
void CDlgDvrsetupNewAlarmMotionBase::Publish() {
    NewMotionShapes s{};
    s.grid.rows = m_cfg.rows;
    s.grid.columns = m_cfg.columns;
    std::memcpy(s.grid.cells, m_cfg.cells, sizeof s.grid.cells);
    // The handle is tested first because GetCheck needs an existing button window.
    s.dragging = m_bDragging && m_btnDraw.m_hWnd && m_btnDraw.GetCheck() == BST_CHECKED;
    s.drag = {m_nStartX, m_nStartY, m_nEndX, m_nEndY};
    VideoSize(&s.ww, &s.wh);
    m_shapes.Store(s);
}

// A good read goes to m_shadow only; the show step then copies it into m_cfg. A failed read leaves
// both records as they were, while a missing channel selection clears m_cfg. Returns 1 on success
// and 0 otherwise.
int CDlgDvrsetupNewAlarmMotionBase::LoadMotionCfg() {
    if (!m_pDevice) return 0;
    const int channel = m_comboChannel.GetCurSel();
    if (channel < 0) {
        std::memset(&m_cfg, 0, sizeof m_cfg);
        return 0;
    }
    NewMotionCfg read;
    if (!NewCfgGet(m_pDevice, NewMotionCfg::kCommand, channel, &read, sizeof read)) return 0;
    m_shadow = read;
    return 1;
}

void CDlgDvrsetupNewAlarmMotionBase::ShowMotionCfg() {
    SelectIndex(m_comboEnable, m_cfg.enabled);
    // A delay no entry shows leaves no selection, and goes back as read.
    int delay = -1;
    for (int i = 0; i < kListedDelays; ++i)
        if (m_delays[i] == m_cfg.delaySeconds) {
            delay = i;
            break;
        }
    m_comboDelay.SetCurSel(delay);
    SelectIndex(m_comboSensitivity, m_cfg.sensitivity);
    // SetCurSel sends no selection-change notice, so the handler is called by hand to bring the
    // two dependent combos in line with the loaded value.
    OnSelchangeMotionEnable();
    Publish();
}

void CDlgDvrsetupNewAlarmMotionBase::ReadMotionCfg() {
    // The cells are the page's; the rest of the record as last read.
    NewMotionCfg record = m_shadow;
    std::memcpy(record.cells, m_cfg.cells, sizeof record.cells);
    m_cfg = record;
    m_cfg.enabled = IndexOr(m_comboEnable, m_shadow.enabled);
    const int delay = m_comboDelay.GetCurSel();
    // If the device sent 45, which is not in the table, the selection is -1 and the 45 from
    // m_shadow is kept. The range test also protects the index into m_delays.
    m_cfg.delaySeconds = delay >= 0 && delay < kListedDelays ? uint16_t(m_delays[delay]) : m_shadow.delaySeconds;
    m_cfg.sensitivity = IndexOr(m_comboSensitivity, m_shadow.sensitivity);
}

// Compares the three fields behind the controls by value and everything from byte 16 to the end as
// raw bytes. A difference in the first 16 bytes outside those three fields does not count as a
// change.
bool CDlgDvrsetupNewAlarmMotionBase::IsMotionCfgChanged() const {
    if (m_cfg.enabled != m_shadow.enabled || m_cfg.delaySeconds != m_shadow.delaySeconds ||
        m_cfg.sensitivity != m_shadow.sensitivity)
        return true;
    const auto* a = reinterpret_cast<const uint8_t*>(&m_cfg);
    const auto* b = reinterpret_cast<const uint8_t*>(&m_shadow);
    return std::memcmp(a + 16, b + 16, sizeof m_cfg - 16) != 0;
}

PageSteps CDlgDvrsetupNewAlarmMotionBase::Steps() {
    return {[this] { return LoadMotionCfg() != 0; },
            [this] {
                // Editing starts from the record just read, and an unfinished drag is dropped
                // because it belonged to the previous picture. ShowMotionCfg ends with Publish,
                // which also takes the old box off the video.
                m_cfg = m_shadow;
                m_bDragging = 0;
                StopVideo();
                // The channel changes between the stop and the start, so StopVideo still sees the
                // old number and StartVideo sees the new one.
                m_nVideoChannel = m_comboChannel.GetCurSel();
                StartVideo();
                ShowMotionCfg();
            },
            [this] {
                ReadMotionCfg();
                return true;
            },
            [this] { return IsMotionCfgChanged(); },
            [this] {
                if (!NewCfgSet(m_pDevice, NewMotionCfg::kCommand, m_comboChannel.GetCurSel(), &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                // The shadow follows only after the device has accepted the record. After a failed
                // save the page therefore still counts as changed.
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewAlarmMotionBase::OnSelchangeMotionEnable() {
    // With no selection GetCurSel gives -1, which counts as off.
    const BOOL on = m_comboEnable.GetCurSel() > 0;
    m_comboDelay.EnableWindow(on);
    m_comboSensitivity.EnableWindow(on);
}

void CDlgDvrsetupNewAlarmMotionBase::OnClearCells() {
    std::memset(m_cfg.cells, 0, sizeof m_cfg.cells);
    Publish();
}

void CDlgDvrsetupNewAlarmMotionBase::OnSelectAllCells() {
    // Fills the whole mask whatever the grid size; DrawMotionCells still visits only the rows and
    // columns of the grid. The device sees the change only when the page is saved.
    std::memset(m_cfg.cells, 0xFF, sizeof m_cfg.cells);
    Publish();
}

void CALLBACK CDlgDvrsetupNewAlarmMotionBase::MotionDrawCallback(HDC dc, LONG width, LONG height, void* user) {
    // The user pointer is the page itself, as passed to Attach in OnInitDialog.
    static_cast<const CDlgDvrsetupNewAlarmMotionBase*>(user)->DrawMotionCells(dc, int(width), int(height));
}

void CDlgDvrsetupNewAlarmMotionBase::DrawMotionCells(HDC dc, int width, int height) const {
    const NewMotionShapes s = m_shapes.Load();
    const vistrel::cfg::GridShape g = s.grid.Grid();  // cut to the mask
    for (size_t r = 0; r < g.rows; ++r)
        for (size_t c = 0; c < g.columns; ++c)
            if (s.grid.Cell(r, c))
                Edge(dc, MotionCellInPicture(int(r), int(c), int(g.rows), int(g.columns), width, height));
    if (s.dragging && s.ww > 0 && s.wh > 0) {
        // The drag is kept in window pixels but drawn in picture pixels. With a 704 wide picture
        // in a 300 wide window the factor is about 2.347, so a left edge of 10 lands on 23. The
        // test above keeps a window size of zero out of the division.
        const double sx = double(width) / s.ww, sy = double(height) / s.wh;
        Edge(dc,
             {Trunc(s.drag.left * sx), Trunc(s.drag.top * sy), Trunc(s.drag.right * sx), Trunc(s.drag.bottom * sy)});
    }
}

void CDlgDvrsetupNewAlarmMotionBase::OnLButtonDown(UINT flags, CPoint point) {
    const CRect video = VideoRect();
    if (m_btnDraw.GetCheck() != BST_CHECKED || !video.PtInRect(point)) return;
    // Positions are kept relative to the video, not the page: with the video's left edge at 20, a
    // press at 50 gives 30. Start and end begin equal, so a click without movement is a box of no
    // size.
    m_nStartX = m_nEndX = point.x - video.left;
    m_nStartY = m_nEndY = point.y - video.top;
    m_bDragging = 1;
    Publish();
    CDialog::OnLButtonDown(flags, point);
}

void CDlgDvrsetupNewAlarmMotionBase::OnMouseMove(UINT flags, CPoint point) {
    if (m_btnDraw.GetCheck() != BST_CHECKED || !m_bDragging) return;
    if (flags & MK_LBUTTON) {
        const CRect video = VideoRect();
        // The end is capped at the right and bottom edges, so in a 352 wide video a pointer at 400
        // gives 352.
        m_nEndX = std::min(int(point.x - video.left), int(video.Width()));
        m_nEndY = std::min(int(point.y - video.top), int(video.Height()));
        Publish();
    }
    CDialog::OnMouseMove(flags, point);
}

void CDlgDvrsetupNewAlarmMotionBase::OnLButtonUp(UINT flags, CPoint point) {
    if (m_btnDraw.GetCheck() != BST_CHECKED) return;
    if (m_bDragging) {
        const CRect video = VideoRect();
        // The drag was recorded in window pixels, so it is turned into cells with the window size
        // and not the picture size. Only m_cfg changes here; the save step sends it on.
        const CellRange range =
            MotionDragCells(m_cfg, m_nStartX, m_nStartY, m_nEndX, m_nEndY, video.Width(), video.Height());
        ToggleMotionCells(m_cfg, range);
        m_nStartX = m_nStartY = m_nEndX = m_nEndY = 0;
    }
    // Cleared before Publish so that the new snapshot shows the changed cells without the drag
    // box.
    m_bDragging = 0;
    Publish();
    CDialog::OnLButtonUp(flags, point);
}
