// Motion and cover area editors and the privacy-mask page.
#include "classic_setup.h"
#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
using namespace vistrel::devcfg;

namespace {

// The video static in its dialog's client coordinates, and its client size.
struct VideoPlace {
    // The static's outer rectangle, border included, because it comes from GetWindowRect. w and h
    // come from the client area, so they can be smaller than rect's own width and height.
    CRect rect;
    int w = 0, h = 0;
    CPoint Relative(CPoint p) const { return p - rect.TopLeft(); }
    // Pins a point to the video, so a drag that leaves the picture continues along its border. The
    // limits are inclusive: with w = 300, a point 340 pixels right of the left edge gives x = 300,
    // and one 20 pixels left of it gives 0.
    CPoint Clamped(CPoint p) const {
        const CPoint r = Relative(p);
        return CPoint(ClampInt(r.x, 0, w), ClampInt(r.y, 0, h));
    }
    // Takes a point in dialog coordinates, as the mouse handlers receive it. PtInRect leaves out
    // the right and bottom edges, and an empty rectangle contains no point.
    bool Inside(CPoint p) const { return rect.PtInRect(p) != FALSE; }
};

// Measures the static afresh on each call. Without a window the result stays all zero, so Inside
// refuses every press and Clamped returns 0, 0.
VideoPlace PlaceOf(CWnd* dialog, CStatic& video) {
    VideoPlace v;
    if (!video.m_hWnd) return v;
    video.GetWindowRect(&v.rect);
    // GetWindowRect answers in screen coordinates, while mouse messages carry dialog client
    // coordinates. Without this conversion the hit test would depend on where the dialog stands on
    // the screen.
    dialog->ScreenToClient(&v.rect);
    CRect client;
    video.GetClientRect(&client);
    v.w = client.Width();
    v.h = client.Height();
    return v;
}

// The handle test covers a box that is not yet bound to its control; such a box counts as not
// ticked.
bool Ticked(const CButton& box) { return box.m_hWnd && box.GetCheck() == BST_CHECKED; }

void Edge(HDC dc, const PixelRect& r) {
    RECT rc = {r.left, r.top, r.right, r.bottom};
    ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}

void FillWhite(HDC dc, const PixelRect& r) {
    RECT rc = {r.left, r.top, r.right, r.bottom};
    // Made and deleted within the call, because this runs from draw callbacks and a brush left
    // behind by each call would use up the process's GDI handles.
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc, &rc, white);
    ::DeleteObject(white);
}

void SetTexts(CWnd* w, std::initializer_list<std::pair<int, int>> idAndString) {
    for (const auto& [id, text] : idAndString) w->SetDlgItemText(id, GetLangString(text));
}

}  // namespace

// ---- motion area editor ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupAlarmMobileArea, CDialog)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_DESTROY()
    ON_BN_CLICKED(3, &CDlgDvrsetupAlarmMobileArea::OnClear)
    ON_CBN_SELCHANGE(1180, &CDlgDvrsetupAlarmMobileArea::OnSensitivityChanged)
    ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgDvrsetupAlarmMobileArea::OnRealPlayResult)
END_MESSAGE_MAP()

CDlgDvrsetupAlarmMobileArea::~CDlgDvrsetupAlarmMobileArea() { m_video.Close(0); }

void CDlgDvrsetupAlarmMobileArea::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // DDX_Control binds these members during CDialog::OnInitDialog. Code that fills the combo or
    // measures the video has to come after that base call.
    DDX_Control(pDX, 1180, m_comboSensitivity);
    DDX_Control(pDX, 1181, m_stcVideo);
    DDX_Control(pDX, 1182, m_btnDraw);
}

BOOL CDlgDvrsetupAlarmMobileArea::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgDvrsetupAlarmMobileArea::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kDetectionArea));
    SetTexts(this, {{1182, lang::kStartDrawingAreaEditors386},
                    {3, lang::kClearAreaEditors},
                    {1361, lang::kSensitivityAreaEditors},
                    {IDOK, lang::kOKButtonDialogs326},
                    {IDCANCEL, lang::kCancelButtonDialogs}});
    // Off takes index 0 and the digits 1 to 6 take the index of the same number, so the selected
    // index is itself the sensitivity. The 7 passed to ComboIndexOf below is this number of
    // entries.
    m_comboSensitivity.AddString(GetLangString(lang::kOff));
    for (int n = 1; n <= 6; ++n) {
        CString s;
        s.Format(L"%d", n);
        m_comboSensitivity.AddString(s);
    }
    // The dialog works on its own copies of the sensitivity and the grid. Nothing in its handlers
    // here writes to the page's record.
    if (m_pPage) {
        const ClassicPictureCfg& r = m_pPage->m_record;
        m_nSensitivity = r.motionSensitivity;
        m_comboSensitivity.SetCurSel(ComboIndexOf(r.motionSensitivity, 7));
        m_grid = r.motionGrid;
    }
    // The shapes are published before the video is attached, so the first draw callback already
    // finds the stored grid.
    Publish();
    // The callback gets this object as its user pointer and casts it back. The video must
    // therefore be closed before the object goes, which OnDestroy and the destructor both see to.
    m_video.Attach(CSetupLiveVideo::Road::Classic, m_stcVideo.m_hWnd, m_hWnd, DVR_DrawCallback(&DrawMotionGrid), this);
    if (m_pFrame && m_pPage) m_video.Start(m_pFrame->m_pDevice, m_pPage->m_nChannel);
    return TRUE;
}

// The draw callback reads the copy in m_shapes and not the members themselves. A change to the
// grid, the drag rectangle or the drag flag stays invisible until this is called.
void CDlgDvrsetupAlarmMobileArea::Publish() { m_shapes.Store({m_grid, m_rcDrag, m_bDragging != 0}); }

void CALLBACK CDlgDvrsetupAlarmMobileArea::DrawMotionGrid(LONG, HDC dc, void* user) {
    auto* self = static_cast<CDlgDvrsetupAlarmMobileArea*>(user);
    // Loaded once per call, so the cells and the drag outline come from the same published state
    // even if the mouse moves meanwhile. A cell at row 2, column 3 starts at x = 3 and y = 2 times
    // kMotionCellPixels.
    const ClassicMotionShapes s = self->m_shapes.Load();
    for (int r = 0; r < int(MotionGrid::kRows); ++r)
        for (int c = 0; c < int(MotionGrid::kColumns); ++c)
            if (s.grid.cells[r][c] == 1)
                Edge(dc, {c * kMotionCellPixels, r * kMotionCellPixels, c * kMotionCellPixels + kMotionCellPixels,
                          r * kMotionCellPixels + kMotionCellPixels});
    if (s.dragging) Edge(dc, s.drag);
    ::SetBkMode(dc, TRANSPARENT);
}

void CDlgDvrsetupAlarmMobileArea::OnLButtonDown(UINT flags, CPoint point) {
    const VideoPlace v = PlaceOf(this, m_stcVideo);
    if (Ticked(m_btnDraw) && v.Inside(point)) {
        const CPoint p = v.Relative(point);
        const int x = SnapToCell(p.x), y = SnapToCell(p.y);
        // Both corners start at the same snapped point. OnMouseMove then moves right and bottom,
        // while left and top stay as the anchor.
        m_rcDrag = {x, y, x, y};
        m_bDragging = 1;
        Publish();
    }
    CDialog::OnLButtonDown(flags, point);
}

void CDlgDvrsetupAlarmMobileArea::OnMouseMove(UINT flags, CPoint point) {
    // m_bDragging is set by a press inside the video with drawing ticked. Moving in with the
    // button already held from elsewhere starts no drag.
    if (Ticked(m_btnDraw) && m_bDragging && (flags & MK_LBUTTON)) {
        const CPoint p = PlaceOf(this, m_stcVideo).Clamped(point);
        m_rcDrag.right = SnapToCell(p.x);
        m_rcDrag.bottom = SnapToCell(p.y);
        Publish();
    }
    CDialog::OnMouseMove(flags, point);
}

void CDlgDvrsetupAlarmMobileArea::OnLButtonUp(UINT flags, CPoint point) {
    if (Ticked(m_btnDraw) && m_bDragging) {
        const VideoPlace v = PlaceOf(this, m_stcVideo);
        // A drag up or to the left leaves right below left or bottom below top, for example left
        // 80 and right 32. The corners are put in order before the cells are marked.
        m_rcDrag = ClampedTo(Normalised(m_rcDrag), v.w, v.h);
        MarkMotionCells(m_grid, m_rcDrag, v.w, v.h);
        // Cleared before Publish, so one snapshot both drops the outline and shows the newly
        // marked cells.
        m_bDragging = 0;
        Publish();
    }
    CDialog::OnLButtonUp(flags, point);
}

void CDlgDvrsetupAlarmMobileArea::OnClear() {
    // Empties the dialog's copy; the grid in the page's record is not touched here.
    m_grid = MotionGrid{};
    Publish();
}

void CDlgDvrsetupAlarmMobileArea::OnSensitivityChanged() {
    const int sel = m_comboSensitivity.GetCurSel();
    // GetCurSel gives -1 when nothing is selected; the last valid sensitivity is then kept.
    if (sel >= 0) m_nSensitivity = sel;
}

LRESULT CDlgDvrsetupAlarmMobileArea::OnRealPlayResult(WPARAM wParam, LPARAM) {
    m_video.OnAnswer(LONG(wParam));
    return 0;
}

void CDlgDvrsetupAlarmMobileArea::OnDestroy() {
    m_video.Close();  // no draw callback reaches a window that is gone
    CDialog::OnDestroy();
}

// ---- cover area editor ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupAlarmShelterArea, CDialog)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(3, &CDlgDvrsetupAlarmShelterArea::OnClear)
    ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgDvrsetupAlarmShelterArea::OnRealPlayResult)
END_MESSAGE_MAP()

CDlgDvrsetupAlarmShelterArea::~CDlgDvrsetupAlarmShelterArea() { m_video.Close(0); }

void CDlgDvrsetupAlarmShelterArea::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1246, m_comboSensitivity);
    DDX_Control(pDX, 1244, m_stcVideo);
    DDX_Control(pDX, 1243, m_btnDraw);
}

BOOL CDlgDvrsetupAlarmShelterArea::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgDvrsetupAlarmShelterArea::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kCoverArea));
    SetTexts(this, {{1243, lang::kStartDrawingAreaEditors386},
                    {3, lang::kClearAreaEditors},
                    {1245, lang::kSensitivityAreaEditors},
                    {IDOK, lang::kOKButtonDialogs326},
                    {IDCANCEL, lang::kCancelButtonDialogs}});
    for (int s : {lang::kLowCoverEditor, lang::kMediumCoverEditor, lang::kHighCoverEditor})
        m_comboSensitivity.AddString(GetLangString(s));
    // m_bShown decides whether there is an area at all. m_rect may hold old corners while it is 0.
    m_bShown = 0;
    if (m_pPage) {
        const ClassicPictureCfg& r = m_pPage->m_record;
        // A stored level of 0 is taken as 1. Levels 1 to 3 map to entries 0 to 2, so 3 selects
        // High; a level such as 5 selects nothing.
        m_nLevel = r.coverLevel ? int(r.coverLevel) : 1;
        m_comboSensitivity.SetCurSel(m_nLevel >= 1 && m_nLevel <= 3 ? m_nLevel - 1 : -1);
        if (!r.coverArea.Empty()) {
            const VideoPlace v = PlaceOf(this, m_stcVideo);
            // The record's area is in its own scale. The editor keeps window pixels from here on
            // and converts back in OnOK, with the video size measured again.
            m_rect = ScaleAreaToWindow(r.coverArea, v.w, v.h);
            m_bShown = 1;
        }
    }
    Publish();
    m_video.Attach(CSetupLiveVideo::Road::Classic, m_stcVideo.m_hWnd, m_hWnd, DVR_DrawCallback(&DrawCoverArea), this);
    if (m_pFrame && m_pPage) m_video.Start(m_pFrame->m_pDevice, m_pPage->m_nChannel);
    return TRUE;
}

void CDlgDvrsetupAlarmShelterArea::Publish() {
    ClassicRectShapes s{};
    // The array has room for several masks, but this editor publishes at most one. A count of 0
    // hides the rectangle whatever m_rect holds.
    s.count = m_bShown ? 1 : 0;
    s.rects[0] = m_rect;
    m_shapes.Store(s);
}

void CALLBACK CDlgDvrsetupAlarmShelterArea::DrawCoverArea(LONG, HDC dc, void* user) {
    const ClassicRectShapes s = static_cast<CDlgDvrsetupAlarmShelterArea*>(user)->m_shapes.Load();
    if (s.count) FillWhite(dc, s.rects[0]);
}

void CDlgDvrsetupAlarmShelterArea::OnLButtonDown(UINT flags, CPoint point) {
    const VideoPlace v = PlaceOf(this, m_stcVideo);
    if (Ticked(m_btnDraw) && v.Inside(point)) {
        const CPoint p = v.Relative(point);
        // There is one cover area, so a new press replaces the previous rectangle instead of
        // adding to it.
        m_rect = {p.x, p.y, p.x, p.y};
        m_bShown = 1;
        Publish();
    }
    CDialog::OnLButtonDown(flags, point);
}

void CDlgDvrsetupAlarmShelterArea::OnMouseMove(UINT flags, CPoint point) {
    if (Ticked(m_btnDraw) && (flags & MK_LBUTTON)) {
        const CPoint p = PlaceOf(this, m_stcVideo).Clamped(point);
        m_rect.right = p.x;
        m_rect.bottom = p.y;
        Publish();
    }
    CDialog::OnMouseMove(flags, point);
}

void CDlgDvrsetupAlarmShelterArea::OnClear() {
    // Clearing the flag is enough: the overlay disappears, and OnOK then hands back an empty area.
    m_bShown = 0;
    Publish();
}

void CDlgDvrsetupAlarmShelterArea::OnOK() {
    const VideoPlace v = PlaceOf(this, m_stcVideo);
    // m_area and m_nLevel are the results, set before EndDialog while the controls can still be
    // read. The corners are put in order first, since a drag may run up or to the left.
    m_area = m_bShown ? ScaleWindowToArea(Normalised(m_rect), v.w, v.h) : CoverArea{};
    // Reverses the mapping in OnInitDialog: entry 0 gives level 1 and entry 2 gives level 3. With
    // no selection, -1 gives 0.
    m_nLevel = m_comboSensitivity.GetCurSel() + 1;
    EndDialog(IDOK);
}

LRESULT CDlgDvrsetupAlarmShelterArea::OnRealPlayResult(WPARAM wParam, LPARAM) {
    m_video.OnAnswer(LONG(wParam));
    return 0;
}

void CDlgDvrsetupAlarmShelterArea::OnDestroy() {
    // WM_DESTROY reaches the dialog before its child windows are destroyed, so the video is closed
    // while the static it draws on still exists.
    m_video.Close();
    CDialog::OnDestroy();
}

// ---- privacy-mask page ----

BEGIN_MESSAGE_MAP(CDlgDvrSetupShowShelter, CClassicCfgPage)
    ON_CBN_SELCHANGE(1138, &CDlgDvrSetupShowShelter::OnChannelChanged)
    ON_CBN_SELCHANGE(1139, &CDlgDvrSetupShowShelter::OnSwitchChanged)
    ON_BN_CLICKED(1140, &CDlgDvrSetupShowShelter::OnClear)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_CFG_PREVIEW_START, &CDlgDvrSetupShowShelter::OnPreviewStart)
    ON_MESSAGE(WM_CFG_PREVIEW_STOP, &CDlgDvrSetupShowShelter::OnPreviewStop)
    ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgDvrSetupShowShelter::OnRealPlayResult)
END_MESSAGE_MAP()

CDlgDvrSetupShowShelter::~CDlgDvrSetupShowShelter() { m_video.Close(0); }

void CDlgDvrSetupShowShelter::DoDataExchange(CDataExchange* pDX) {
    CClassicCfgPage::DoDataExchange(pDX);
    DDX_Control(pDX, 1139, m_comboSwitch);
    DDX_Control(pDX, 1138, m_comboChannel);
    DDX_Control(pDX, 1482, m_stcVideo);
    DDX_Control(pDX, 1183, m_btnDraw);
}

BOOL CDlgDvrSetupShowShelter::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTexts(this, {{1137, lang::kChannelLabels},
                    {1483, lang::kPrivacyMaskPage},
                    {1140, lang::kClearMaskPage},
                    {1183, lang::kStartDrawingAreaEditors386}});
    const _SERVER_INFO__* device = Device();
    // Without a device the list stays empty. Otherwise entry 0 is labelled 01, so the selected
    // index is the 0-based channel.
    const int channels = device ? ReportedChannelCount(device) : 0;
    const CString name = GetLangString(lang::kChannelNamePrefixS);
    for (int n = 1; n <= channels; ++n) {
        CString s;
        s.Format(L"%s %02d", name.GetString(), n);
        m_comboChannel.AddString(s);
    }
    m_comboChannel.SetCurSel(0);
    m_comboSwitch.AddString(GetLangString(lang::kOff));
    m_comboSwitch.AddString(GetLangString(lang::kOn));
    m_comboSwitch.SetCurSel(0);
    // Reads the switch, so it has to follow SetCurSel. With Off preset, the Clear button stays
    // disabled until a record or the user turns the switch on.
    UpdateClear();
    Publish();
    // Attaching does not start the picture here; that happens in OnPreviewStart, when the page
    // gets WM_CFG_PREVIEW_START.
    m_video.Attach(CSetupLiveVideo::Road::Classic, m_stcVideo.m_hWnd, m_hWnd, DVR_DrawCallback(&DrawPrivacyMasks),
                   this);
    return TRUE;
}

void CDlgDvrSetupShowShelter::Publish() {
    ClassicRectShapes s{};
    s.count = m_nCount;
    // Rectangles past m_nCount are leftovers and are not copied; their places in s stay zero.
    for (int i = 0; i < m_nCount; ++i) s.rects[i] = m_rects[i];
    m_shapes.Store(s);
}

void CALLBACK CDlgDvrSetupShowShelter::DrawPrivacyMasks(LONG, HDC dc, void* user) {
    const ClassicRectShapes s = static_cast<CDlgDvrSetupShowShelter*>(user)->m_shapes.Load();
    for (int i = 0; i < s.count; ++i) FillWhite(dc, s.rects[i]);
}

void CDlgDvrSetupShowShelter::UpdateClear() {
    // Entry 1 is On; Off (0) and no selection (-1) both disable the button. SetCurSel sends no
    // CBN_SELCHANGE, so code that sets the switch must call this itself.
    if (CWnd* clear = GetDlgItem(1140)) clear->EnableWindow(m_comboSwitch.GetCurSel() > 0);
}

bool CDlgDvrSetupShowShelter::ReadScratch(int item) {
    m_nCount = 0;  // a failed read shows no masks
    Publish();
    return CClassicRecordPage::ReadScratch(item);
}

void CDlgDvrSetupShowShelter::RecordToControls() {
    const VideoPlace v = PlaceOf(this, m_stcVideo);
    m_nCount = 0;
    for (const CoverArea& mask : m_record.privacyMasks) {
        // Masks are taken as packed from the front, and the first empty one ends the list. If
        // slots 0 and 2 were used and slot 1 empty, just slot 0 would be shown.
        if (mask.Empty()) break;
        m_rects[m_nCount++] = ScaleAreaToWindow(mask, v.w, v.h);
    }
    Publish();
    m_comboSwitch.SetCurSel(ComboIndexOf(m_record.privacyMaskEnabled, 2));
    UpdateClear();
}

bool CDlgDvrSetupShowShelter::ControlsToRecord() {
    const VideoPlace v = PlaceOf(this, m_stcVideo);
    // All slots are emptied first, so those past m_nCount do not keep masks from the last read.
    // With two masks drawn, slots 0 and 1 are filled and the rest end the list for
    // RecordToControls.
    for (CoverArea& mask : m_record.privacyMasks) mask = CoverArea{};
    m_record.privacyMaskEnabled = ComboValue(m_comboSwitch.GetCurSel(), m_record.privacyMaskEnabled);
    for (int i = 0; i < m_nCount; ++i) m_record.privacyMasks[i] = ScaleWindowToArea(m_rects[i], v.w, v.h);
    return true;
}

void CDlgDvrSetupShowShelter::OnChannelChanged() {
    // These messages are posted, so they run after this handler returns and in this order: stop,
    // start, refresh. By then m_nChannel holds the new channel, which OnPreviewStart uses.
    PostMessage(WM_CFG_PREVIEW_STOP);
    const int sel = m_comboChannel.GetCurSel();
    if (sel >= 0) m_nChannel = sel;
    PostMessage(WM_CFG_PREVIEW_START);
    PostMessage(WM_CFG_REFRESH);
    UpdateClear();
}

void CDlgDvrSetupShowShelter::OnClear() {
    m_nCount = 0;
    Publish();
}

void CDlgDvrSetupShowShelter::OnLButtonDown(UINT flags, CPoint point) {
    const VideoPlace v = PlaceOf(this, m_stcVideo);
    if (m_comboSwitch.GetCurSel() > 0 && Ticked(m_btnDraw) && v.Inside(point)) {
        // This test must come before the index is raised below. With all slots in use, another
        // press drops the whole set and becomes its first mask, which also keeps the write within
        // the array.
        if (m_nCount == int(ClassicPictureCfg::kPrivacyMasks)) m_nCount = 0;  // a new set
        const CPoint p = v.Relative(point);
        m_rects[m_nCount++] = {p.x, p.y, p.x, p.y};
        Publish();
    }
    CClassicCfgPage::OnLButtonDown(flags, point);
}

void CDlgDvrSetupShowShelter::OnMouseMove(UINT flags, CPoint point) {
    // The newest mask, at m_nCount - 1, is the one being stretched. The count test keeps the index
    // from becoming -1 when there are no masks, as after Clear.
    if (m_comboSwitch.GetCurSel() > 0 && Ticked(m_btnDraw) && (flags & MK_LBUTTON) && m_nCount >= 1) {
        const CPoint p = PlaceOf(this, m_stcVideo).Clamped(point);
        m_rects[m_nCount - 1].right = p.x;
        m_rects[m_nCount - 1].bottom = p.y;
        Publish();
    }
    CClassicCfgPage::OnMouseMove(flags, point);
}

LRESULT CDlgDvrSetupShowShelter::OnPreviewStart(WPARAM, LPARAM) {
    m_video.Start(Device(), m_nChannel);
    return 0;
}

LRESULT CDlgDvrSetupShowShelter::OnPreviewStop(WPARAM, LPARAM) {
    // Stops the picture but leaves the page able to start again, as a channel change does;
    // OnDestroy closes the video instead.
    m_video.Stop();
    return 0;
}

LRESULT CDlgDvrSetupShowShelter::OnRealPlayResult(WPARAM wParam, LPARAM) {
    m_video.OnAnswer(LONG(wParam));
    return 0;
}

void CDlgDvrSetupShowShelter::OnDestroy() {
    m_video.Close();  // the frame closing while the page shows
    CClassicCfgPage::OnDestroy();
}
