/*
 * Edits a device's recording settings one channel at a time on a single in-memory record.
 * OnInitDialog fills the lists, reads the record, then the system record for the video standard,
 * and shows the first channel; edits stay in m_record until OnSave sends it whole. ExchangeChannel
 * moves values between the controls and one channel, and has to store before the channel changes,
 * before a copy and before a save, or what is on screen is lost. The weekly schedule bypasses it:
 * clicks on the grid write straight into m_record.
 */
#include "dlg_record_general.h"

#include <cstring>

#include "dlg_sel_channel.h"
#include "dremlib.h"
#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/orxcfg/page_ops.h"

using namespace vistrel::orxcfg;

// OnMode and OnCtlColor turn a control id into an array index by subtraction, so the four mode
// buttons and the four legend fields each need consecutive ids in the order of kModeValues.
BEGIN_MESSAGE_MAP(DlgRecordGeneral, DlgPageBase)
    ON_CBN_SELCHANGE(IDC_ORX_REC_CHANNEL, &DlgRecordGeneral::OnChannelChange)
    ON_CBN_SELCHANGE(IDC_ORX_REC_RESOLUTION, &DlgRecordGeneral::OnResolutionChange)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_ORX_MODE_NONE, IDC_ORX_MODE_NONE + 3, &DlgRecordGeneral::OnMode)
    ON_BN_CLICKED(IDC_ORX_COPY_DAY, &DlgRecordGeneral::OnCopyDay)
    ON_BN_CLICKED(IDC_ORX_REC_COPY, &DlgRecordGeneral::OnCopy)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgRecordGeneral::OnSave)
    ON_BN_CLICKED(IDC_ORX_RESTORE, &DlgRecordGeneral::OnRestore)
    ON_WM_LBUTTONDOWN()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {
// Schedule byte for each mode button, by position: the third button paints 3. The values skip 1,
// so the button index itself must not be stored. The legend brushes take their colours from the
// same table.
const uint8_t kModeValues[4] = {0, 2, 3, 4};
// Sunday first; the position picked in the two day lists is passed to CopyScheduleDay as the day
// index.
const wchar_t* const kDays[7] = {L"周日", L"周一", L"周二", L"周三", L"周四", L"周五", L"周六"};
}  // namespace

// Channels are held to 0..16, so 20 becomes 16 and -1 becomes 0; this also keeps the shift by the
// channel number in OnCopy inside the 32-bit mask.
DlgRecordGeneral::DlgRecordGeneral(CWnd* parent, int instance, int loginId, int channels, int audioIn,
                                   uint32_t boardType, uint32_t resolutionMask)
    : DlgPageBase(IDD_ORX_RECORD_GENERAL, parent),
      m_instance(instance),
      m_loginId(loginId),
      m_nChannels(channels < 0    ? 0
                  : channels > 16 ? 16
                                  : channels),
      m_audioIn(audioIn < 0 ? 0 : audioIn),
      m_boardType(boardType),
      m_resolutionMask(resolutionMask),
      m_calls(instance, loginId) {}

DlgRecordGeneral::~DlgRecordGeneral() {
    // The page owns these brushes. They stay null when the dialog was never initialised, hence the
    // test.
    for (HBRUSH b : m_legend)
        if (b) ::DeleteObject(b);
    if (m_gridBrush) ::DeleteObject(m_gridBrush);
}

void DlgRecordGeneral::Notice(LPCWSTR text, UINT style) {
    ShowMessageBox(TranslateText(text), TranslateText(L"录像参数"), style);
}

BOOL DlgRecordGeneral::OnInitDialog() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgRecordGeneral");
    GetDlgItem(IDC_ORX_RESTORE)->ShowWindow(SW_HIDE);
    for (int i = 0; i < 4; ++i) m_legend[i] = ::CreateSolidBrush(ScheduleColour(kModeValues[i]));
    m_gridBrush = ::CreateSolidBrush(kGridBackground);
    SetCheck(this, IDC_ORX_MODE_NONE, true);
    m_nRateIndex = 1;
    // The entries read 1, 2, 3 and so on, while the selected position is the zero-based index into
    // m_record.channel.
    for (int i = 0; i < m_nChannels; ++i)
        ComboAdd(this, IDC_ORX_REC_CHANNEL, std::to_wstring(i + 1).c_str(), DWORD_PTR(i));
    ComboSelect(this, IDC_ORX_REC_CHANNEL, 0);
    for (LPCWSTR q : {L"超低", L"低", L"普通", L"高", L"超高"}) ComboAdd(this, IDC_ORX_REC_QUALITY, TranslateText(q));
    ComboSelect(this, IDC_ORX_REC_QUALITY, 0);
    ComboAdd(this, IDC_ORX_REC_OVERLAY, TranslateText(L"否"));
    ComboAdd(this, IDC_ORX_REC_OVERLAY, TranslateText(L"是"));
    ComboSelect(this, IDC_ORX_REC_OVERLAY, 0);
    // "None" takes position 0, so position n is audio input n and the record's audio value can be
    // selected directly.
    ComboAdd(this, IDC_ORX_REC_AUDIO, TranslateText(L"无"));
    for (int i = 1; i <= m_audioIn; ++i) ComboAdd(this, IDC_ORX_REC_AUDIO, std::to_wstring(i).c_str());
    ComboSelect(this, IDC_ORX_REC_AUDIO, 0);
    const uint32_t firmware = uint32_t(DVR_GetDvrVersion(m_instance, m_loginId));
    for (const wchar_t* t : CyclicOverwriteTexts(firmware)) ComboAdd(this, IDC_ORX_REC_CYCLIC, TranslateText(t));
    ComboSelect(this, IDC_ORX_REC_CYCLIC, 0);
    for (const wchar_t* r : ResolutionNames(m_resolutionMask)) ComboAdd(this, IDC_ORX_REC_RESOLUTION, r);
    // Provisional list for index 1, matching the m_nRateIndex set above; it is rebuilt once the
    // video standard has been read.
    for (const FrameRateItem& f : FrameRateItems(1, false)) ComboAdd(this, IDC_ORX_REC_FRAME_RATE, f.text, f.code);
    ComboAdd(this, IDC_ORX_REC_PRE_EVENT, L"2", 2);
    ComboAdd(this, IDC_ORX_REC_PRE_EVENT, L"6", 3);
    if (CWnd* grid = GetDlgItem(IDC_ORX_GRID))
        grid->SetWindowPos(nullptr, kGridLeft, kGridTop, kGridWidth, kGridHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    m_grid.SubclassDlgItem(IDC_ORX_GRID, this);
    // The callback looks up m_nCurrent and the schedule at each call, so changing either needs
    // only an Invalidate to show the new colours.
    m_grid.Setup(int(kOrxScheduleHours), int(kOrxScheduleDays), false, [this](int hour, int day) {
        return ScheduleColour(m_record.channel[m_nCurrent].schedule[day][hour]);
    });
    PlaceGridLabels();
    for (int id : {IDC_ORX_FROM_DAY, IDC_ORX_TO_DAY}) {
        for (const wchar_t* d : kDays) ComboAdd(this, id, TranslateText(d));
        ComboSelect(this, id, 0);
    }
    // ReadRecord has already told the user and disabled the buttons; the page stays open with its
    // default lists.
    if (!ReadRecord()) return TRUE;
    uint8_t sys[kOrxSystemCfgSize] = {};
    int32_t r = m_calls.GetConfig(5, 0, sys, kOrxSystemCfgSize);
    // A device that refuses the size gets a second request 4 bytes shorter; sys is zeroed, so the
    // missing tail reads as 0.
    if (r == kOrxSizeRefused) r = m_calls.GetConfig(5, 0, sys, kOrxSystemCfgSize - 4);
    if (r == 0 || r == kOrxSizeRefused) {
        Notice(r == 0 ? L"获取录像参数失败" : L"DVR版本不匹配！", MB_ICONERROR);
        EnableItem(this, IDC_ORX_SAVE, false);
        EnableItem(this, IDC_ORX_RESTORE, false);
        return TRUE;
    }
    m_videoStandard = reinterpret_cast<const OrxSystemCfg*>(sys)->videoStandard;
    // Setting the index before ExchangeChannel lets that call find the frame-rate list already
    // built for this resolution, provided the resolution list has such an entry.
    m_nRateIndex = m_record.channel[0].resolution;
    FillFrameRates(FixedFrameRateBoard(m_boardType) ? 1 : m_nRateIndex, m_videoStandard);
    ExchangeChannel(false, 0);
    return TRUE;
}

// Hour labels above every second column, day labels beside the rows.
void DlgRecordGeneral::PlaceGridLabels() {
    // Each hour label spans two columns, so label 3 starts six cell widths from the left edge. Day
    // labels are 14 high and centred in their row: a cell height of 20 moves them down by 3.
    const GridGeometry g = m_grid.Geometry();
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    for (int h = 0; h < 12; ++h)
        if (CWnd* l = GetDlgItem(IDC_ORX_HOUR_LABEL1 + h))
            l->SetWindowPos(nullptr, kGridLeft + h * 2 * g.cellWidth, kGridTop - 16, 2 * g.cellWidth, 14, flags);
    for (int d = 0; d < 7; ++d)
        if (CWnd* l = GetDlgItem(IDC_ORX_DAY_LABEL1 + d))
            l->SetWindowPos(nullptr, kGridLeft - 22, kGridTop + d * g.cellHeight + (g.cellHeight - 14) / 2, 20, 14,
                            flags);
}

// Replaces the whole record, unsaved edits included. Any result but 0 and kOrxSizeRefused counts
// as success, and Save is enabled only then, so a record that failed to load is not written back.
bool DlgRecordGeneral::ReadRecord() {
    const int32_t r = m_calls.GetConfig(0, -1, &m_record, kOrxRecordCfgSize);
    const bool ok = r != 0 && r != kOrxSizeRefused;
    if (!ok) Notice(r == 0 ? L"获取录像参数失败" : L"DVR版本不匹配！", MB_ICONERROR);
    EnableItem(this, IDC_ORX_SAVE, ok);
    EnableItem(this, IDC_ORX_RESTORE, ok);
    return ok;
}

// Rebuilds the list and selects its last entry; callers that need a certain rate select it
// afterwards. A video standard of 0 is NTSC, anything else asks for the other set of rates.
void DlgRecordGeneral::FillFrameRates(int resolutionIndex, int videoStandard) {
    ComboClear(this, IDC_ORX_REC_FRAME_RATE);
    for (const FrameRateItem& f : FrameRateItems(resolutionIndex, videoStandard == 0))
        ComboAdd(this, IDC_ORX_REC_FRAME_RATE, f.text, f.code);
    ComboSelect(this, IDC_ORX_REC_FRAME_RATE, ComboCount(this, IDC_ORX_REC_FRAME_RATE) - 1);
}

// Copies the controls into the given channel when store is true, and the channel into the controls
// otherwise. Channels outside the record are ignored. The schedule is not handled here, as it is
// edited in place.
void DlgRecordGeneral::ExchangeChannel(bool store, int channel) {
    if (channel < 0 || channel >= int(kOrxBlocks)) return;
    OrxRecordChannel& b = m_record.channel[channel];
    if (store) {
        // A list showing no selection leaves its field as read.
        RecordChoice c;
        c.cyclicOverwrite = ComboSel(this, IDC_ORX_REC_CYCLIC);
        c.overlay = ComboSel(this, IDC_ORX_REC_OVERLAY);
        c.resolution = ComboSel(this, IDC_ORX_REC_RESOLUTION);
        const int rate = ComboSel(this, IDC_ORX_REC_FRAME_RATE);
        // The item data carries the device's rate code; the position changes with resolution and
        // video standard and cannot be stored.
        if (rate >= 0) c.frameRateCode = int64_t(ComboData(this, IDC_ORX_REC_FRAME_RATE, rate));
        const int pre = ComboSel(this, IDC_ORX_REC_PRE_EVENT);
        if (pre >= 0) c.preEventCode = int64_t(ComboData(this, IDC_ORX_REC_PRE_EVENT, pre));
        c.quality = ComboSel(this, IDC_ORX_REC_QUALITY);
        c.audio = ComboSel(this, IDC_ORX_REC_AUDIO);
        StoreRecordChoice(c, size_t(channel), m_record);
        return;
    }
    // These two settings belong to the whole device, so they look the same whichever channel is
    // shown.
    ComboSelect(this, IDC_ORX_REC_CYCLIC, m_record.cyclicOverwrite);
    ComboSelect(this, IDC_ORX_REC_OVERLAY, m_record.overlay);
    ComboSelect(this, IDC_ORX_REC_RESOLUTION, b.resolution);
    const int shown = ComboSel(this, IDC_ORX_REC_RESOLUTION);
    // The list must fit the shown resolution before a rate is looked up in it. Fixed-rate boards
    // keep the list of index 1.
    if (shown != m_nRateIndex) {
        m_nRateIndex = shown;
        if (!FixedFrameRateBoard(m_boardType)) FillFrameRates(shown, m_videoStandard);
    }
    for (int i = ComboCount(this, IDC_ORX_REC_FRAME_RATE) - 1; i >= 0; --i) {
        if (ComboData(this, IDC_ORX_REC_FRAME_RATE, i) == b.frameRate) {
            ComboSelect(this, IDC_ORX_REC_FRAME_RATE, i);
            break;
        }
    }
    for (int i = 0; i < ComboCount(this, IDC_ORX_REC_PRE_EVENT); ++i) {
        if (ComboData(this, IDC_ORX_REC_PRE_EVENT, i) == b.preEventRate) {
            ComboSelect(this, IDC_ORX_REC_PRE_EVENT, i);
            break;
        }
    }
    // Quality has five entries; a value of 5 or more clears the selection, which marks the field
    // as unchanged when storing.
    ComboSelect(this, IDC_ORX_REC_QUALITY, b.quality < 5 ? int(b.quality) : -1);
    ComboSelect(this, IDC_ORX_REC_AUDIO, b.audio);
    if (m_grid.GetSafeHwnd()) m_grid.Invalidate(FALSE);
}

// The channel list already shows the new channel while the other controls still hold the old one's
// values, so they are stored under m_nCurrent before it moves.
void DlgRecordGeneral::OnChannelChange() {
    ExchangeChannel(true, m_nCurrent);
    const int sel = ComboSel(this, IDC_ORX_REC_CHANNEL);
    if (sel >= 0) m_nCurrent = sel;
    ExchangeChannel(false, m_nCurrent);
}

void DlgRecordGeneral::OnResolutionChange() {
    const int index = ComboSel(this, IDC_ORX_REC_RESOLUTION);
    const int sel = ComboSel(this, IDC_ORX_REC_CHANNEL);
    if (sel >= 0) m_nCurrent = sel;
    if (index == m_nRateIndex || index < 0) return;
    m_nRateIndex = index;
    if (!FixedFrameRateBoard(m_boardType)) FillFrameRates(index, m_videoStandard);
    // Rate and resolution go into the record together, without waiting for the next store.
    m_record.channel[m_nCurrent].frameRate = FrameRateCodeFor(index);
    m_record.channel[m_nCurrent].resolution = uint8_t(index);
}

// Only picks the value that later clicks on the grid will paint; the schedule itself does not
// change here.
void DlgRecordGeneral::OnMode(UINT id) {
    for (int i = 0; i < 4; ++i) SetCheck(this, IDC_ORX_MODE_NONE + i, false);
    SetCheck(this, int(id), true);
    m_paintValue = kModeValues[id - IDC_ORX_MODE_NONE];
}

void DlgRecordGeneral::OnLButtonDown(UINT nFlags, CPoint point) {
    int hour = 0, day = 0;
    // The click arrives in dialog coordinates, and HitFromOwner turns it into a cell; clicks
    // elsewhere just go on to the base class.
    if (m_grid.GetSafeHwnd() && m_grid.HitFromOwner(this, point, &hour, &day)) {
        m_record.channel[m_nCurrent].schedule[day][hour] = m_paintValue;
        m_nLastHour = hour;
        m_nLastDay = day;
        m_grid.InvalidateCell(hour, day);
    }
    DlgPageBase::OnLButtonDown(nFlags, point);
}

HBRUSH DlgRecordGeneral::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    const int id = pWnd ? pWnd->GetDlgCtrlID() : 0;
    if (id >= IDC_ORX_LEGEND_NONE && id < IDC_ORX_LEGEND_NONE + 4) {
        pDC->SetBkMode(TRANSPARENT);
        return m_legend[id - IDC_ORX_LEGEND_NONE];
    }
    if (id == IDC_ORX_GRID) return m_gridBrush;
    return DlgPageBase::OnCtlColor(pDC, pWnd, nCtlColor);
}

void DlgRecordGeneral::OnCopyDay() {
    CopyScheduleDay(m_record.channel[m_nCurrent], size_t(ComboSel(this, IDC_ORX_FROM_DAY)),
                    size_t(ComboSel(this, IDC_ORX_TO_DAY)));
    m_grid.Invalidate(FALSE);
}

void DlgRecordGeneral::OnCopy() {
    // Stores first so the copy carries what is on screen. The picker then starts with only the
    // source's bit: the third channel, index 2, gives mask 4.
    ExchangeChannel(true, m_nCurrent);
    DlgSelChnnel picker(this, m_nChannels);
    picker.m_dwSelMask = 1u << m_nCurrent;
    if (picker.DoModal() != IDOK) return;
    CopyToSelected(reinterpret_cast<uint8_t*>(m_record.channel), sizeof(OrxRecordChannel), size_t(m_nCurrent),
                   picker.m_dwSelMask, size_t(m_nChannels), size_t(m_nChannels));
}

// Sends the record of every channel, not just the one shown, after taking in the current controls.
void DlgRecordGeneral::OnSave() {
    ExchangeChannel(true, m_nCurrent);
    const int32_t r = m_calls.SetConfig(0, -1, &m_record, kOrxRecordCfgSize);
    const bool written = r != 0 && r != kOrxSizeRefused;
    Notice(written ? L"设置录像参数成功" : L"设置录像参数失败", written ? MB_ICONINFORMATION : MB_ICONERROR);
}

// On success the channel being viewed stays selected and is filled from the fresh record; on
// failure the controls are left as they were.
void DlgRecordGeneral::OnRestore() {
    if (!ReadRecord()) return;
    Invalidate(TRUE);
    ExchangeChannel(false, m_nCurrent);
}
