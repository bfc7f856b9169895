// Channel-name and privacy-mask pages of the newer setup.
#include "new_live_pages.h"

#include <cstring>

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

// ---- channel name

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewLiveBase, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewLiveBase, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewLiveBase::OnSelchangeChannel)
    ON_CBN_SELCHANGE(IDC_NEW_LIVE_SHOW_NAME, &CDlgDvrsetupNewLiveBase::OnSelchangeShowName)
END_MESSAGE_MAP()

void CDlgDvrsetupNewLiveBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboChannel);
    DDX_Control(pDX, IDC_NEW_LIVE_SHOW_NAME, m_comboShowName);
    DDX_Control(pDX, IDC_NEW_LIVE_NAME, m_editName);
    DDX_Text(pDX, IDC_NEW_LIVE_NAME, m_strName);
    // DDV_MaxChars must directly follow the DDX call of its control, because it acts on the
    // control handled last. The record takes its name from the control in ReadChannelNameCfg, not
    // from m_strName.
    DDV_MaxChars(pDX, m_strName, 12);
}

BOOL CDlgDvrsetupNewLiveBase::OnInitDialog() {
    // The base call runs DoDataExchange, which binds the member controls to their windows, so it
    // comes before any filling. m_nChannelCount must be set by now, since the channel list is
    // built only here.
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_LIVE_CHANNEL_LABEL, GetLangString(lang::kChannelLabels));
    SetDlgItemText(IDC_NEW_LIVE_SHOW_LABEL, GetLangString(lang::kShowChannelName));
    SetDlgItemText(IDC_NEW_LIVE_NAME_LABEL, GetLangString(lang::kChannelNameLiveViewPage));
    AddNumberedEntries(m_comboChannel, lang::kChannelNamePrefixS, m_nChannelCount);
    AddOffOn(m_comboShowName);
    m_editName.m_nInputMode = 1;
    m_editName.m_nMaxLength = NewChannelNameCfg::kNameWriteBytes;
    m_editName.m_bFreeInput = TRUE;
    return TRUE;
}

// Reads straight into m_cfg and copies to m_shadow only on success. With no channel selected
// (GetCurSel gives -1) m_cfg is zeroed and the load counts as failed.
int CDlgDvrsetupNewLiveBase::LoadChannelNameCfg() {
    const int channel = m_comboChannel.GetCurSel();
    if (channel < 0) {
        std::memset(&m_cfg, 0, sizeof m_cfg);
        return 0;
    }
    if (!NewCfgGet(Device(), NewChannelNameCfg::kCommand, channel, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewLiveBase::ShowChannelNameCfg() {
    SelectIndex(m_comboShowName, m_cfg.showName);
    m_editName.SetWindowText(m_cfg.Name().c_str());
    // Selecting an entry from code sends no CBN_SELCHANGE, so the handler is called by hand to
    // match the name box to the flag.
    OnSelchangeShowName();
}

void CDlgDvrsetupNewLiveBase::ReadChannelNameCfg() {
    m_cfg.showName = IndexOr(m_comboShowName, m_shadow.showName);
    CString text;
    m_editName.GetWindowText(text);
    m_cfg.SetName(text.GetString());
}

bool CDlgDvrsetupNewLiveBase::IsChannelNameCfgChanged() const {
    return m_cfg.showName != m_shadow.showName || m_cfg.Name() != m_shadow.Name();
}

PageSteps CDlgDvrsetupNewLiveBase::Steps() {
    return {[this] { return LoadChannelNameCfg() != 0; },
            [this] { ShowChannelNameCfg(); },
            [this] {
                ReadChannelNameCfg();
                return true;
            },
            [this] { return IsChannelNameCfgChanged(); },
            [this] {
                // m_shadow moves on only after a successful write; after a failed one the edits
                // still differ from it, so the page still counts as changed.
                if (!NewCfgSet(Device(), NewChannelNameCfg::kCommand, m_comboChannel.GetCurSel(), &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewLiveBase::OnSelchangeChannel() { OnSelchangeReload(this, &m_state); }

// Index 0 and the no-selection value -1 both disable the name box; index 1 enables it.
void CDlgDvrsetupNewLiveBase::OnSelchangeShowName() { m_editName.EnableWindow(m_comboShowName.GetCurSel() > 0); }

// ---- privacy masks

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewLiveShelter, CSetupVideoPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewLiveShelter, CSetupVideoPage)
    ON_BN_CLICKED(IDC_NEW_MASK_CLEAR, &CDlgDvrsetupNewLiveShelter::OnClearMasks)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CDlgDvrsetupNewLiveShelter::~CDlgDvrsetupNewLiveShelter() { m_video.Close(0); }

void CDlgDvrsetupNewLiveShelter::SetMaskDevice(_SERVER_INFO__* device) {
    if (!device) return;
    m_pDevice = device;
    m_nChannelCount = ReportedChannelCount(device);
}

void CDlgDvrsetupNewLiveShelter::DoDataExchange(CDataExchange* pDX) {
    CSetupVideoPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboChannel);
    DDX_Control(pDX, IDC_NEW_MASK_VIDEO, m_stcVideo);
    DDX_Control(pDX, IDC_NEW_MASK_DRAW, m_btnDraw);
}

BOOL CDlgDvrsetupNewLiveShelter::OnInitDialog() {
    CSetupVideoPage::OnInitDialog();
    SetDlgItemText(IDC_NEW_MASK_CHANNEL_LABEL, GetLangString(lang::kChannelLabels));
    SetDlgItemText(IDC_NEW_MASK_VIDEO, GetLangString(lang::kVideo));
    SetDlgItemText(IDC_NEW_MASK_CLEAR, GetLangString(lang::kClearAllAreaEditors));
    SetDlgItemText(IDC_NEW_MASK_DRAW, GetLangString(lang::kStartDrawingAreaEditors839));
    SetDlgItemText(IDC_NEW_MASK_GROUP, GetLangString(lang::kAreaEditors));
    AddNumberedEntries(m_comboChannel, lang::kChannelNamePrefixS, m_nChannelCount);
    // m_stcVideo has a window only once the base OnInitDialog has run. The page itself is the
    // callback's user pointer, so it must outlive the drawing; the destructor closes the video.
    m_video.Attach(CSetupLiveVideo::Road::Shared, m_stcVideo.m_hWnd, m_hWnd, DVR_DrawCallback(&MaskDrawCallback), this);
    Publish();
    return TRUE;
}

// Stores everything DrawMasks needs as one value, so a new count is not paired with old masks.
// Code that changes the masks, the count or the drag must call this afterwards, or the picture
// keeps the former shapes.
void CDlgDvrsetupNewLiveShelter::Publish() {
    NewMaskShapes s{};
    std::memcpy(s.masks, m_cfg.masks, sizeof s.masks);
    s.count = m_nMaskCount;
    s.dragging = m_bDragging != 0;
    s.drag = {m_nStartX, m_nStartY, m_nEndX, m_nEndY};
    VideoSize(&s.ww, &s.wh);
    m_shapes.Store(s);
}

int CDlgDvrsetupNewLiveShelter::LoadOsdMaskCfg() {
    const int channel = m_comboChannel.GetCurSel();
    if (channel < 0) {
        std::memset(&m_cfg, 0, sizeof m_cfg);
        return 0;
    }
    return ReadMaskRecord(channel) ? 1 : 0;
}

bool CDlgDvrsetupNewLiveShelter::ReadMaskRecord(int channel) {
    NewOsdMaskCfg read;
    if (!NewCfgGet(m_pDevice, NewOsdMaskCfg::kCommand, channel, &read, sizeof read)) return false;
    m_shadow = read;
    return true;
}

void CDlgDvrsetupNewLiveShelter::TakeMasks() {
    // Starts from the record as read and lays the edited masks over it, so the write sends the
    // other fields back unchanged.
    NewOsdMaskCfg record = m_shadow;
    std::memcpy(record.masks, m_cfg.masks, sizeof record.masks);
    m_cfg = record;
}

// Compares slot by slot. Coordinates count only when the slot is in use on both sides, so leftover
// numbers in an unused slot are no change, while two different masks in swapped slots are one.
bool CDlgDvrsetupNewLiveShelter::IsMaskCfgChanged() const {
    for (size_t i = 0; i < NewOsdMaskCfg::kMasks; ++i) {
        const MaskRect &a = m_cfg.masks[i], &b = m_shadow.masks[i];
        if (a.inUse != b.inUse) return true;
        if (a.inUse && b.inUse && (a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height)) return true;
    }
    return false;
}

PageSteps CDlgDvrsetupNewLiveShelter::Steps() {
    return {[this] { return LoadOsdMaskCfg() != 0; },
            [this] {
                m_cfg = m_shadow;
                m_nMaskCount = int(m_cfg.MaskCount());
                // A drag begun on the former channel is dropped, so releasing the button can't add
                // it to the new channel's masks. Publishing before StartVideo lets the new
                // channel's drawing begin with its own masks.
                m_bDragging = 0;
                Publish();
                StopVideo();
                m_nVideoChannel = m_comboChannel.GetCurSel();
                StartVideo();
            },
            [this] {
                TakeMasks();
                return true;
            },
            [this] { return IsMaskCfgChanged(); },
            [this] {
                if (!NewCfgSet(m_pDevice, NewOsdMaskCfg::kCommand, m_comboChannel.GetCurSel(), &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewLiveShelter::OnClearMasks() {
    for (MaskRect& m : m_cfg.masks) m = MaskRect{};
    // Only the page's copy is cleared; the device keeps its masks until the write step. m_shadow
    // is left alone, so IsMaskCfgChanged can notice the clearing.
    m_nMaskCount = 0;
    Publish();
}

void CALLBACK CDlgDvrsetupNewLiveShelter::MaskDrawCallback(HDC dc, LONG width, LONG height, void* user) {
    static_cast<const CDlgDvrsetupNewLiveShelter*>(user)->DrawMasks(dc, int(width), int(height));
}

void CDlgDvrsetupNewLiveShelter::DrawMasks(HDC dc, int width, int height) const {
    const NewMaskShapes s = m_shapes.Load();
    for (int i = 0; i < s.count && i < int(NewOsdMaskCfg::kMasks); ++i)
        Edge(dc, MaskInPicture(s.masks[i], width, height));
    // The drag is in window pixels, hence the published window size. Once all mask slots are
    // filled it is not drawn, as it couldn't be stored.
    if (s.dragging && s.count < int(NewOsdMaskCfg::kMasks))
        Edge(dc, WindowRectInPicture(s.drag, s.ww, s.wh, width, height));
}

void CDlgDvrsetupNewLiveShelter::OnLButtonDown(UINT flags, CPoint point) {
    if (m_btnDraw.GetCheck() != BST_CHECKED) return;
    const CRect video = VideoRect();
    if (!video.PtInRect(point) || m_nMaskCount >= int(NewOsdMaskCfg::kMasks)) return;
    // Points are kept relative to the video's corner. With the video at (20, 30), a click at (120,
    // 80) starts at (100, 50) and ends at (101, 51), so the rectangle isn't empty before the mouse
    // moves.
    m_nStartX = point.x - video.left;
    m_nStartY = point.y - video.top;
    m_nEndX = m_nStartX + 1;
    m_nEndY = m_nStartY + 1;
    m_bDragging = 1;
    Publish();
    CDialog::OnLButtonDown(flags, point);
}

void CDlgDvrsetupNewLiveShelter::OnMouseMove(UINT flags, CPoint point) {
    if (m_btnDraw.GetCheck() != BST_CHECKED) return;
    if (flags & MK_LBUTTON) {
        const CRect video = VideoRect();
        // Holds the end inside the video: with a width of 352 and a left edge at 20, x = 500 gives
        // 480, cut to 352, and x = 5 gives -15, raised to 0. m_bDragging isn't tested here, but
        // DrawMasks ignores the end point unless it is set.
        m_nEndX = ClampInt(point.x - video.left, 0, video.Width());
        m_nEndY = ClampInt(point.y - video.top, 0, video.Height());
        Publish();
    }
    CDialog::OnMouseMove(flags, point);
}

void CDlgDvrsetupNewLiveShelter::OnLButtonUp(UINT flags, CPoint point) {
    if (m_btnDraw.GetCheck() != BST_CHECKED) return;
    if (m_bDragging && m_nMaskCount < int(NewOsdMaskCfg::kMasks)) {
        const CRect video = VideoRect();
        // The new mask goes to index m_nMaskCount, so filled slots must run from 0 without gaps.
        // With two masks stored, this one takes slot 2 and the count becomes 3. The check above
        // keeps the index inside the array.
        m_cfg.masks[m_nMaskCount] = MaskFromDrag(m_nStartX, m_nStartY, m_nEndX, m_nEndY, video.Width(), video.Height());
        ++m_nMaskCount;
    }
    m_bDragging = 0;
    Publish();
    CDialog::OnLButtonUp(flags, point);
}
