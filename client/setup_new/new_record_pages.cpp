/*
 * Shows a device's recording settings in lists and check boxes and writes back what the user
 * changed. Each page supplies a PageSteps bundle whose steps read a record, show it, take the
 * controls back into it, tell whether it changed, write it and report. The steps share two copies:
 * the working record the controls edit and a shadow holding the last record read or written with
 * success. A read has to come before a take, because the shadow supplies the value for a list
 * without a selection and is the base for the comparison.
 */
#include "new_record_pages.h"

#include <cstring>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_alarm_pages.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// Pairs the text a list shows with the number stored behind it, so the two can differ: the entry
// "3x60" stands for 180.
struct ValueEntry {
    const wchar_t* text;  // null: "never"
    DWORD value;
};
constexpr ValueEntry kPreAlarm[] = {{L"5", 5}, {L"10", 10}, {L"15", 15}, {L"20", 20}, {L"25", 25}, {L"30", 30}};
constexpr ValueEntry kPostAlarm[] = {{L"10", 10}, {L"15", 15},    {L"20", 20},    {L"30", 30},
                                     {L"60", 60}, {L"2x60", 120}, {L"3x60", 180}, {L"5x60", 300}};
constexpr ValueEntry kV2AlarmTimes[] = {{L"5", 5}, {L"10", 10}, {L"15", 15}, {L"30", 30}};
constexpr int kExpiryDays = 60;

// Each value is attached at the index AddString returned, so text and value stay together even in
// a sorted list. Clearing first lets the V2 page refill lists the base page has already filled. No
// entry is selected afterwards, so the list stays blank until a record is shown.
template <size_t N>
void FillValues(CComboBox& combo, const ValueEntry (&entries)[N]) {
    combo.ResetContent();
    for (const auto& e : entries) combo.SetItemData(combo.AddString(e.text), e.value);
    combo.SetCurSel(-1);
}

// The position is in client coordinates of the page, as MoveWindow takes it for a child window. An
// id without a control is passed over.
void Place(CWnd* page, int id, int x, int y, int cx, int cy) {
    if (CWnd* w = page->GetDlgItem(id)) w->MoveWindow(x, y, cx, cy, TRUE);
}

// Applies one SW_ value to a group of controls, so a label and its list can be switched together;
// ids without a control are skipped.
void Show(CWnd* page, std::initializer_list<int> ids, int show) {
    for (int id : ids)
        if (CWnd* w = page->GetDlgItem(id)) w->ShowWindow(show);
}

// Channels the device records sound of: byte 1 of its newer device information.
int AudioChannelCount(const _SERVER_INFO__* d) { return d ? d->NewDevInfo.count1 : 0; }

// The list index is the zero-based channel number sent to the device. GetCurSel gives -1 without a
// selection, and channel 0 is used then, so the result is never negative.
int ChannelOf(const CComboBox& combo) { return combo.GetCurSel() < 0 ? 0 : combo.GetCurSel(); }

}  // namespace

// On either failure *written stays untouched, so the caller's shadow still differs from its
// working copy and the change remains pending.
int WriteRecycleFlag(const _SERVER_INFO__* device, uint32_t flag, NewDeviceCfg* written) {
    NewDeviceCfg now{};
    if (!NewCfgGet(device, NewDeviceCfg::kCommand, kNewDeviceWide, &now, sizeof now)) return kCfgFailure;
    now.recordOverwrite = flag;
    if (!NewCfgSet(device, NewDeviceCfg::kCommand, kNewDeviceWide, &now, sizeof now)) return kCfgFailure;
    *written = now;
    return kCfgSuccess;
}

// ---- Recording parameters

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordBase, CNewSetupPage)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageRecordAdvance, CDlgDvrsetupNewRecordBase)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewRecordBase, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewRecordBase::OnSelchangeChannel)
END_MESSAGE_MAP()

void CDlgDvrsetupNewRecordBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboChannel);
    DDX_Control(pDX, IDC_NEW_REC_SWITCH, m_comboRecord);
    DDX_Control(pDX, IDC_NEW_REC_AUDIO, m_comboAudio);
    DDX_Control(pDX, IDC_NEW_REC_PRE, m_comboPre);
    DDX_Control(pDX, IDC_NEW_REC_POST, m_comboPost);
    DDX_Control(pDX, IDC_NEW_REC_EXPIRY, m_comboExpiry);
}

BOOL CDlgDvrsetupNewRecordBase::OnInitDialog() {
    // This call runs DoDataExchange, which attaches the combo members to their controls; they
    // cannot be filled before it.
    CDialog::OnInitDialog();
    const struct {
        int id, text;
    } labels[] = {{IDC_NEW_REC_CHANNEL_LABEL, lang::kChannelLabels},
                  {IDC_NEW_REC_SWITCH_LABEL, lang::kRecordingRecordPageLabel},
                  {IDC_NEW_REC_AUDIO_LABEL, lang::kAudioRecordingRecordPageLabel804},
                  {IDC_NEW_REC_PRE_LABEL, lang::kPreAlarmTimeS},
                  {IDC_NEW_REC_POST_LABEL, lang::kPostAlarmTimeS},
                  {IDC_NEW_REC_EXPIRY_LABEL, lang::kExpiryDays}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    // Without a device the channel list stays empty, and ChannelOf then yields 0.
    if (m_pDevice) AddNumberedEntries(m_comboChannel, lang::kChannelNamePrefixS, ReportedChannelCount(m_pDevice));
    AddOffOn(m_comboRecord);
    AddOffOn(m_comboAudio);
    FillValues(m_comboPre, kPreAlarm);
    FillValues(m_comboPost, kPostAlarm);
    for (int d = 1; d <= kExpiryDays; ++d) {
        CString t;
        t.Format(L"%d", d);
        m_comboExpiry.SetItemData(m_comboExpiry.AddString(t), DWORD(d));
    }
    // Item data 0 stands for "never", next to the numbered entries that carry 1 to 60, so this
    // entry needs no special case when the record is shown or taken.
    m_comboExpiry.SetItemData(m_comboExpiry.AddString(GetLangString(lang::kNever)), 0);
    m_comboExpiry.SetCurSel(-1);
    // Comes after the channel list is filled, because the result depends on the chosen channel.
    ShowAudioSwitch();
    return TRUE;
}

// The channel index counts from zero, so with a count of 4 the channels 0 to 3 show the switch and
// channel 4 hides it. Hiding does not take the field out of the cycle: ReadRecordCfg still reads
// the hidden list.
void CDlgDvrsetupNewRecordBase::ShowAudioSwitch() {
    const bool shown = !m_bV2 && m_pDevice && ChannelOf(m_comboChannel) < AudioChannelCount(m_pDevice);
    Show(this, {IDC_NEW_REC_AUDIO_LABEL, IDC_NEW_REC_AUDIO}, shown ? SW_SHOW : SW_HIDE);
}

// Returns 1 on success and 0 otherwise. The shadow is replaced only after a successful read, so a
// failed one leaves the last good record there.
int CDlgDvrsetupNewRecordBase::LoadRecordCfg() {
    if (!m_pDevice) return 0;
    if (!NewCfgGet(m_pDevice, NewRecordCfg::kCommand, ChannelOf(m_comboChannel), &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

// The two switches are matched by list index, the three times by item data, since their index says
// nothing about the value: post-alarm 120 is the entry "2x60".
void CDlgDvrsetupNewRecordBase::ShowRecordCfg() {
    SelectIndex(m_comboRecord, m_cfg.recordOn);
    SelectIndex(m_comboAudio, m_cfg.audioOn);
    SelectItemData(m_comboPre, m_cfg.preAlarmSeconds);
    SelectItemData(m_comboPost, m_cfg.postAlarmSeconds);
    SelectItemData(m_comboExpiry, m_cfg.expiryDays);
}

// The shadow is the fallback for blank lists. If the device holds a pre-alarm time of 7, which has
// no entry, and the list is left blank, the field stays 7 and does not count as changed.
void CDlgDvrsetupNewRecordBase::ReadRecordCfg() {
    m_cfg.recordOn = IndexOr(m_comboRecord, m_shadow.recordOn);
    m_cfg.audioOn = IndexOr(m_comboAudio, m_shadow.audioOn);
    m_cfg.preAlarmSeconds = ItemDataOr(m_comboPre, m_shadow.preAlarmSeconds);
    m_cfg.postAlarmSeconds = ItemDataOr(m_comboPost, m_shadow.postAlarmSeconds);
    m_cfg.expiryDays = ItemDataOr(m_comboExpiry, m_shadow.expiryDays);
}

// Looks only at the five fields the page edits. A further editable field has to be added here as
// well as in ShowRecordCfg and ReadRecordCfg, or a change to it alone would not be written.
bool CDlgDvrsetupNewRecordBase::IsRecordCfgChanged() const {
    return m_cfg.recordOn != m_shadow.recordOn || m_cfg.audioOn != m_shadow.audioOn ||
           m_cfg.preAlarmSeconds != m_shadow.preAlarmSeconds || m_cfg.postAlarmSeconds != m_shadow.postAlarmSeconds ||
           m_cfg.expiryDays != m_shadow.expiryDays;
}

// Sends the whole record to the channel chosen now. The shadow catches up only on success, so
// after a failure IsRecordCfgChanged still reports the difference.
int CDlgDvrsetupNewRecordBase::WriteRecordCfg() {
    if (!NewCfgSet(m_pDevice, NewRecordCfg::kCommand, ChannelOf(m_comboChannel), &m_cfg, sizeof m_cfg))
        return kCfgFailure;
    m_shadow = m_cfg;
    return kCfgSuccess;
}

// The lambdas stand in the member order of PageSteps: read, show, take, changed, write, report.
// They capture this, so the bundle must not be used after the page is gone.
PageSteps CDlgDvrsetupNewRecordBase::Steps() {
    return {[this] { return LoadRecordCfg() != 0; },
            [this] { ShowRecordCfg(); },
            [this] {
                ReadRecordCfg();
                return true;
            },
            [this] { return IsRecordCfgChanged(); },
            [this] { return WriteRecordCfg(); },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewRecordBase::OnSelchangeChannel() {
    if (!m_pDevice) return;
    ShowAudioSwitch();
    OnSelchangeReload(this, &m_state);
}

void CDlgDvrCfgPageRecordAdvance::DoDataExchange(CDataExchange* pDX) {
    CDlgDvrsetupNewRecordBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_V2_REC_RECYCLE, m_checkRecycle);
}

BOOL CDlgDvrCfgPageRecordAdvance::OnInitDialog() {
    // Has to be set before the base call, whose closing ShowAudioSwitch reads it to keep the audio
    // switch hidden.
    m_bV2 = 1;
    CDlgDvrsetupNewRecordBase::OnInitDialog();
    SetDlgItemText(IDC_V2_REC_RECYCLE_LABEL, GetLangString(lang::kRecycleRecording));
    m_checkRecycle.SetWindowText(GetLangString(lang::kEnableMotionPageLabel));
    // The hidden lists still take part in the base class's show and take steps, so recording,
    // audio and expiry travel through a V2 save with the values read.
    Show(this,
         {IDC_NEW_REC_AUDIO_LABEL, IDC_NEW_REC_AUDIO, IDC_NEW_REC_SWITCH_LABEL, IDC_NEW_REC_SWITCH,
          IDC_NEW_REC_EXPIRY_LABEL, IDC_NEW_REC_EXPIRY},
         SW_HIDE);
    Show(this, {IDC_V2_REC_RECYCLE_LABEL, IDC_V2_REC_RECYCLE}, SW_SHOW);
    // Rows are 40 apart, at y 16, 56, 96 and 136, with labels at x 25 and controls at x 191. The
    // height of 120 given to the combo boxes covers their drop-down part too.
    Place(this, IDC_V2_REC_RECYCLE_LABEL, 25, 16, 165, 25);
    Place(this, IDC_V2_REC_RECYCLE, 191, 16, 120, 25);
    Place(this, IDC_NEW_REC_CHANNEL_LABEL, 25, 56, 165, 25);
    Place(this, IDC_NEW_ITEM_COMBO, 191, 56, 120, 120);
    Place(this, IDC_NEW_REC_PRE_LABEL, 25, 96, 165, 25);
    Place(this, IDC_NEW_REC_PRE, 191, 96, 120, 120);
    Place(this, IDC_NEW_REC_POST_LABEL, 25, 136, 165, 25);
    Place(this, IDC_NEW_REC_POST, 191, 136, 120, 120);
    // Replaces the longer sets the base call put in, so this has to come after it.
    FillValues(m_comboPre, kV2AlarmTimes);
    FillValues(m_comboPost, kV2AlarmTimes);
    return TRUE;
}

// Keeps the report step of the base and replaces the other five, which here handle two records:
// the channel's own and the device-wide one with the recycle flag.
PageSteps CDlgDvrCfgPageRecordAdvance::Steps() {
    PageSteps steps = CDlgDvrsetupNewRecordBase::Steps();
    steps.read = [this] {
        // Both reads must succeed. If the second fails the step fails, although the channel's
        // record has already been replaced.
        if (!LoadRecordCfg()) return false;
        if (!NewCfgGet(m_pDevice, NewDeviceCfg::kCommand, kNewDeviceWide, &m_device, sizeof m_device)) return false;
        m_deviceShadow = m_device;
        return true;
    };
    steps.show = [this] {
        ShowRecordCfg();
        m_checkRecycle.SetCheck(m_device.recordOverwrite == 1 ? BST_CHECKED : BST_UNCHECKED);
    };
    steps.take = [this] {
        ReadRecordCfg();
        m_device.recordOverwrite = SwitchOr(m_checkRecycle, m_deviceShadow.recordOverwrite);
        return true;
    };
    steps.changed = [this] {
        return IsRecordCfgChanged() || m_device.recordOverwrite != m_deviceShadow.recordOverwrite;
    };
    steps.write = [this] {
        // The flag is sent first, and only if it changed. Each record has its own shadow, so if
        // the channel write fails afterwards, the next attempt sends the channel record alone.
        if (m_device.recordOverwrite != m_deviceShadow.recordOverwrite) {
            if (WriteRecycleFlag(m_pDevice, m_device.recordOverwrite, &m_deviceShadow) != kCfgSuccess)
                return int(kCfgFailure);
            // Takes over the whole record that was sent, including fields that were read anew just
            // before the write.
            m_device = m_deviceShadow;
            // The return value can carry one result only, so the success of this first write is
            // posted here and the channel's result follows through the return.
            PostCfgResult(this, kCfgWrite, kCfgSuccess);
        }
        return IsRecordCfgChanged() ? WriteRecordCfg() : int(kCfgSuccess);
    };
    return steps;
}

// ---- OSD overlay

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordOverlying, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewRecordOverlying, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewRecordOverlying::OnSelchangeChannel)
END_MESSAGE_MAP()

void CDlgDvrsetupNewRecordOverlying::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboChannel);
    DDX_Control(pDX, IDC_NEW_OSD_NAME, m_comboName);
    DDX_Control(pDX, IDC_NEW_OSD_TIME, m_comboTime);
}

BOOL CDlgDvrsetupNewRecordOverlying::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_OSD_CHANNEL_LABEL, GetLangString(lang::kChannelLabels));
    SetDlgItemText(IDC_NEW_OSD_NAME_LABEL, GetLangString(lang::kChannelNameOverlayPageLabel));
    SetDlgItemText(IDC_NEW_OSD_TIME_LABEL, GetLangString(lang::kTimeStamp));
    const _SERVER_INFO__* d = Device();
    AddNumberedEntries(m_comboChannel, lang::kChannelNamePrefixS, d ? ReportedChannelCount(d) : 0);
    // Hide is entry 0 and show is entry 1, so the list index is itself the value kept in the
    // record.
    for (CComboBox* c : {&m_comboName, &m_comboTime}) {
        c->AddString(GetLangString(lang::kHide));
        c->AddString(GetLangString(lang::kShow));
        c->SetCurSel(0);
    }
    return TRUE;
}

// The write sends the whole overlay record, so fields this page does not show go back as they were
// last read. Only the two switches decide whether there is anything to write.
PageSteps CDlgDvrsetupNewRecordOverlying::Steps() {
    return {
        [this] {
            if (!NewCfgGet(Device(), NewOsdMaskCfg::kCommand, ChannelOf(m_comboChannel), &m_cfg, sizeof m_cfg))
                return false;
            m_shadow = m_cfg;
            return true;
        },
        [this] {
            SelectIndex(m_comboName, m_cfg.osdShowsName);
            SelectIndex(m_comboTime, m_cfg.osdShowsTime);
        },
        [this] {
            m_cfg.osdShowsName = IndexOr(m_comboName, m_shadow.osdShowsName);
            m_cfg.osdShowsTime = IndexOr(m_comboTime, m_shadow.osdShowsTime);
            return true;
        },
        [this] { return m_cfg.osdShowsName != m_shadow.osdShowsName || m_cfg.osdShowsTime != m_shadow.osdShowsTime; },
        [this] {
            if (!NewCfgSet(Device(), NewOsdMaskCfg::kCommand, ChannelOf(m_comboChannel), &m_cfg, sizeof m_cfg))
                return int(kCfgFailure);
            m_shadow = m_cfg;
            return int(kCfgSuccess);
        },
        [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// Each channel has its own overlay record, so a new choice needs a new read.
void CDlgDvrsetupNewRecordOverlying::OnSelchangeChannel() { OnSelchangeReload(this, &m_state); }

// ---- Recycle

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordRecycle, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewRecordRecycle, CNewSetupPage)
END_MESSAGE_MAP()

void CDlgDvrsetupNewRecordRecycle::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_RECYCLE, m_checkRecycle);
}

BOOL CDlgDvrsetupNewRecordRecycle::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_RECYCLE_LABEL, GetLangString(lang::kRecycleRecording));
    m_checkRecycle.SetCheck(BST_UNCHECKED);
    return TRUE;
}

PageSteps CDlgDvrsetupNewRecordRecycle::Steps() {
    return {[this] {
                if (!NewCfgGet(Device(), NewDeviceCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return false;
                m_shadow = m_cfg;
                return true;
            },
            [this] { m_checkRecycle.SetCheck(m_cfg.recordOverwrite == 1 ? BST_CHECKED : BST_UNCHECKED); },
            [this] {
                m_cfg.recordOverwrite = SwitchOr(m_checkRecycle, m_shadow.recordOverwrite);
                return true;
            },
            [this] { return m_cfg.recordOverwrite != m_shadow.recordOverwrite; },
            [this] {
                if (WriteRecycleFlag(Device(), m_cfg.recordOverwrite, &m_shadow) != kCfgSuccess)
                    return int(kCfgFailure);
                // The shadow now holds the record as re-read and sent, so copying it back also
                // brings in other fields that changed on the device since this page's read.
                m_cfg = m_shadow;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}
