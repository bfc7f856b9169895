/*
 * Adapts the newer setup pages to the V2 frame: the dialogs hide or move rows after their base has
 * set them up, and several supply their own PageSteps. Those steps read a record into a working
 * copy and a shadow, show it, take the controls back, compare with the shadow, write, and post the
 * result. A shadow moves forward only after its record was accepted, so whatever a failed write
 * left unsent still counts as changed at the next Set. Where a page writes two records, the first
 * failure ends the write.
 */
#include "v2_pages.h"

#include <cstring>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// An hour is a 64-bit word with one bit per minute, so 08:30 is bit 30 of hour 8.
constexpr uint64_t kMinuteBits = (uint64_t(1) << 60) - 1;  // bits 60-63 are no minutes
// The channel-name page's controls: show-name list and name edit.

void ShowItems(CWnd* page, std::initializer_list<int> ids, int show) {
    // An id the dialog does not have is skipped, so a list may name rows that are absent.
    for (int id : ids)
        if (CWnd* w = page->GetDlgItem(id)) w->ShowWindow(show);
}

// Gives the control's place in the page's client coordinates, the ones MoveWindow expects. A
// missing control yields an empty rectangle at 0, 0.
CRect ItemRect(CWnd* page, int id) {
    CRect r;
    if (CWnd* w = page->GetDlgItem(id)) {
        w->GetWindowRect(&r);
        page->ScreenToClient(&r);
    }
    return r;
}

void Place(CWnd* page, int id, int x, int y, int cx, int cy) {
    if (CWnd* w = page->GetDlgItem(id)) w->MoveWindow(x, y, cx, cy, TRUE);
}

// The page's channel list (none yet: channel 0).
int ChannelOf(CWnd* page) {
    auto* combo = static_cast<CComboBox*>(page->GetDlgItem(IDC_NEW_ITEM_COMBO));
    // With no selection GetCurSel returns CB_ERR, which is -1, and becomes channel 0. Read and
    // write steps both ask here, so they address the channel the list shows at that moment.
    const int sel = combo ? combo->GetCurSel() : 0;
    return sel < 0 ? 0 : sel;
}

// Masks each hour first, so a word of 0xF000000000000000 counts as empty: none of its set bits is
// a minute.
bool AnyMinuteOfDay(const NewScheduleCfg& s, size_t day) {
    for (size_t h = 0; h < 24; ++h)
        if (s.HourMinutes(day, h) & kMinuteBits) return true;
    return false;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrCfgPageDevInfo, CDlgDvrsetupNewDeviceInfo)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageDateTime, CDlgDvrsetupNewDeviceDate)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageDST, CDlgDvrsetupNewDeviceDaylight)
IMPLEMENT_DYNAMIC(CDlgCfgPageLive, CDlgDvrsetupNewLiveBase)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageliveShelter, CDlgDvrsetupNewLiveShelter)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageScheduleRecord, CDlgDvrsetupNewAlarmMotionSchedule)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageAlarmOut, CDlgDvrsetupNewAlarmOutVoice)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageAlarmMotion, CDlgDvrsetupNewAlarmMotionBase)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageAlarmSensor, CDlgDvrsetupNewAlarmSensorBase)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageAlarmPublicManage, CDlgDvrsetupNewAlarmPublicManage)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageAlarmPublicTrigger, CDlgDvrsetupNewAlarmPublicTrigger)

// ---- Device information

BOOL CDlgDvrCfgPageDevInfo::OnInitDialog() {
    // The base has to run first: it attaches the controls that the lines below fill and move.
    CDlgDvrsetupNewDeviceInfo::OnInitDialog();
    ShowItems(this,
              {IDC_NEW_INFO_CHECK_LABEL, IDC_NEW_INFO_CHECK, IDC_NEW_INFO_TIME_LABEL, IDC_NEW_INFO_TIME,
               IDC_NEW_INFO_WIZARD_LABEL, IDC_NEW_INFO_WIZARD, IDC_NEW_INFO_USERS_LABEL, IDC_NEW_INFO_USERS,
               IDC_NEW_INFO_SAVER_LABEL, IDC_NEW_INFO_SAVER},
              SW_HIDE);
    SetDlgItemText(IDC_NEW_INFO_STANDARD_LABEL, GetLangString(lang::kVideoStandard));
    // The order is the device's value: SelectIndex and IndexOr use the index as the stored
    // standard, 0 for NTSC and 1 for PAL. Reordering the entries would write the wrong standard.
    m_comboStandard.ResetContent();
    m_comboStandard.AddString(L"NTSC");
    m_comboStandard.AddString(L"PAL");
    m_comboStandard.SetCurSel(0);
    ShowItems(this, {IDC_NEW_INFO_STANDARD_LABEL, IDC_NEW_INFO_STANDARD}, SW_SHOW);
    const CRect label = ItemRect(this, IDC_NEW_INFO_NAME_LABEL);
    const CRect edit = ItemRect(this, IDC_NEW_INFO_NAME);
    Place(this, IDC_NEW_INFO_STANDARD_LABEL, label.left, label.top + 40, label.Width(), label.Height());
    // For a combo box the height includes the dropped list, hence 80 in rows only 40 apart.
    Place(this, IDC_NEW_INFO_STANDARD, edit.left, edit.top + 40, edit.Width(), 80);
    Place(this, IDC_NEW_INFO_OUTPUT_LABEL, label.left, label.top + 80, label.Width(), label.Height());
    Place(this, IDC_NEW_INFO_OUTPUT, edit.left, edit.top + 80, edit.Width(), 80);
    return TRUE;
}

PageSteps CDlgDvrCfgPageDevInfo::Steps() {
    return {[this] {
                if (!LoadDeviceCfg()) return false;
                if (!NewCfgGet(Device(), NewVideoSystemCfg::kCommand, kNewDeviceWide, &m_video,
                               sizeof m_video))
                    return false;
                m_videoShadow = m_video;
                return true;
            },
            [this] {
                FillDeviceCfgLists();
                ShowDeviceCfg();
                SelectIndex(m_comboStandard, m_video.videoStandard);
            },
            [this] {
                // A standard the list does not offer goes back as read.
                m_video.videoStandard = IndexOr(m_comboStandard, m_videoShadow.videoStandard);
                // Has to come before the restores below, because it also takes the hidden rows. A
                // device with 12 network users would otherwise get back the 9 its list can show,
                // and count as changed.
                ReadDeviceCfg();
                // Rows this form hides go back as read (the shown lists cap some values).
                m_cfg.permissionCheck = m_shadow.permissionCheck;
                m_cfg.timeDisplay = m_shadow.timeDisplay;
                m_cfg.startupWizard = m_shadow.startupWizard;
                m_cfg.maxNetUsers = m_shadow.maxNetUsers;
                m_cfg.screenSaverSeconds = m_shadow.screenSaverSeconds;
                return true;
            },
            [this] {
                // The two answers are kept for the write step, which relies on them to choose its
                // records, so this step must run before each write.
                m_bDeviceChanged = IsDeviceCfgChanged();
                m_bStandardChanged = m_video.videoStandard != m_videoShadow.videoStandard;
                return m_bDeviceChanged || m_bStandardChanged;
            },
            [this] {
                // A failure here returns before the standard is tried. Its shadow is untouched, so
                // the next Set finds both changes again.
                if (m_bDeviceChanged && WriteDeviceCfg() != kCfgSuccess) return int(kCfgFailure);
                if (m_bStandardChanged) {
                    // Only the standard: the rest of the block is zero.
                    uint8_t block[sizeof(NewVideoStandardCfg)] = {};
                    std::memcpy(block, &m_video.videoStandard, sizeof m_video.videoStandard);
                    // The standard is read as part of NewVideoSystemCfg but written through the
                    // separate NewVideoStandardCfg command, so the rest of the block that was read
                    // is never sent.
                    if (!NewCfgSet(Device(), NewVideoStandardCfg::kCommand, kNewDeviceWide, block,
                                   sizeof block))
                        return int(kCfgFailure);
                    m_videoShadow = m_video;
                }
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// ---- Date and time

PageSteps CDlgDvrCfgPageDateTime::Steps() {
    // Keeps the base page's read and write and replaces only the three steps that touch the server
    // name.
    PageSteps steps = CDlgDvrsetupNewDeviceDate::Steps();
    steps.show = [this] {
        ShowDateTimeCfg();
        m_editNtpServer.SetWindowText(vistrel::cfg::ReadUtf8(m_cfg.ntpServer).c_str());
    };
    steps.take = [this] {
        ReadDateTimeCfg();
        // The typed name as UTF-8 into its slot, cut on a character boundary;
        // the slot's bytes after the terminator stay as read.
        CString server;
        m_editNtpServer.GetWindowText(server);
        // Undoes whatever the base step put into the slot. Without this copy, the bytes behind a
        // shorter new name would not be the ones read from the device.
        std::memcpy(m_cfg.ntpServer, m_shadow.ntpServer, sizeof m_cfg.ntpServer);
        vistrel::cfg::WriteUtf8Terminated(m_cfg.ntpServer, server.GetString());
        return true;
    };
    steps.changed = [this] {
        // strncmp stops at the terminator, so only the name itself counts as a change, and the
        // slot's size bounds it when no terminator is present.
        return IsDateTimeCfgChanged() ||
               std::strncmp(m_cfg.ntpServer, m_shadow.ntpServer, sizeof m_cfg.ntpServer) != 0;
    };
    return steps;
}

// ---- Channel name

int CDlgCfgPageLive::SelectedChannel() { return ChannelOf(this); }

// The base page's controls and working copy; the OSD record's name switch travels with it.
PageSteps CDlgCfgPageLive::Steps() {
    PageSteps steps = CDlgDvrsetupNewLiveBase::Steps();
    steps.read = [this] {
        _SERVER_INFO__* d = Device();
        const int channel = SelectedChannel();
        if (!NewCfgGet(d, NewChannelNameCfg::kCommand, channel, &m_cfg, sizeof m_cfg)) return false;
        // Copied before showName is replaced below. If 0x301 says 1 and 0x303 says 0, the shadow
        // keeps 1 and the working copy gets 0, which makes the next Set write without any edit.
        m_shadow = m_cfg;
        if (!NewCfgGet(d, NewOsdMaskCfg::kCommand, channel, &m_osd, sizeof m_osd)) return false;
        m_osdShadow = m_osd;
        // The name shows as the OSD record says; a disagreeing 0x301 is mended by the next Set.
        m_cfg.showName = m_osd.osdShowsName ? 1 : 0;
        return true;
    };
    // The switch is saved only once 0x303 took it, whatever 0x301 holds.
    steps.changed = [this] {
        // Needed when 0x301 was accepted and 0x303 refused: the name record then equals its
        // shadow, but showName 0 against an OSD shadow of 1 still counts as a change.
        return IsChannelNameCfgChanged() || (m_cfg.showName != 0) != (m_osdShadow.osdShowsName != 0);
    };
    steps.write = [this] {
        _SERVER_INFO__* d = Device();
        const int channel = SelectedChannel();
        m_osd.osdShowsName = m_cfg.showName ? 1 : 0;
        // Both records go out even if one differs, the name first. Each shadow is updated right
        // after its own success, so a refused 0x303 leaves only the OSD shadow behind.
        if (!NewCfgSet(d, NewChannelNameCfg::kCommand, channel, &m_cfg, sizeof m_cfg)) return int(kCfgFailure);
        m_shadow = m_cfg;
        if (!NewCfgSet(d, NewOsdMaskCfg::kCommand, channel, &m_osd, sizeof m_osd)) return int(kCfgFailure);
        m_osdShadow = m_osd;
        return int(kCfgSuccess);
    };
    return steps;
}

// ---- Privacy masks

int CDlgDvrCfgPageliveShelter::SelectedChannel() { return ChannelOf(this); }

// The base page's masks, drawing and live video; the record through the V2 frame.
PageSteps CDlgDvrCfgPageliveShelter::Steps() {
    PageSteps steps = CDlgDvrsetupNewLiveShelter::Steps();
    steps.read = [this] { return ReadMaskRecord(SelectedChannel()); };
    steps.write = [this] {
        if (!NewCfgSet(Device(), NewOsdMaskCfg::kCommand, SelectedChannel(), &m_cfg, sizeof m_cfg))
            return int(kCfgFailure);
        m_shadow = m_cfg;
        return int(kCfgSuccess);
    };
    return steps;
}

// ---- Alarm output

void CDlgDvrCfgPageAlarmOut::DoDataExchange(CDataExchange* pDX) {
    CDlgDvrsetupNewAlarmOutVoice::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_V2_ALARMOUT_ENABLE, m_checkOutput);
}

BOOL CDlgDvrCfgPageAlarmOut::OnInitDialog() {
    CDlgDvrsetupNewAlarmOutVoice::OnInitDialog();
    ShowItems(this, {IDC_NEW_BUZZER_DELAY_LABEL, IDC_NEW_BUZZER_DELAY}, SW_HIDE);
    SetDlgItemText(IDC_V2_ALARMOUT_LABEL, GetLangString(lang::kArmAllDay));
    Place(this, IDC_V2_ALARMOUT_LABEL, 30, 30, 95, 25);
    Place(this, IDC_V2_ALARMOUT_ENABLE, 126, 30, 30, 25);
    ShowItems(this, {IDC_V2_ALARMOUT_LABEL, IDC_V2_ALARMOUT_ENABLE}, SW_SHOW);
    Place(this, IDC_NEW_BUZZER_ENABLE_LABEL, 30, 70, 95, 25);
    Place(this, IDC_NEW_BUZZER_ENABLE, 126, 70, 110, 80);
    return TRUE;
}

PageSteps CDlgDvrCfgPageAlarmOut::Steps() {
    return {[this] {
                if (!LoadBuzzerCfg()) return false;
                if (!NewCfgGet(m_pDevice, DWORD(ScheduleCommand(kScheduleAlarmOutput)), 0, &m_schedule,
                               sizeof m_schedule))
                    return false;
                m_scheduleShadow = m_schedule;
                return true;
            },
            [this] {
                // The box shows the first day only.
                m_bShownBox = AnyMinuteOfDay(m_schedule, 0);
                m_checkOutput.SetCheck(m_bShownBox ? BST_CHECKED : BST_UNCHECKED);
                ShowBuzzerCfg();
            },
            [this] {
                ReadBuzzerControls();
                const BOOL box = m_checkOutput.GetCheck() == BST_CHECKED;
                // Rebuilt only when the user changed the box; otherwise as read. Each take starts
                // from the record as read, so a box set back after a failed write sends nothing.
                m_schedule = m_scheduleShadow;
                // Unticking clears the whole week, bits 60-63 included, although the box reflects
                // only the first day.
                if (box != m_bShownBox && !box) std::memset(&m_schedule, 0, sizeof m_schedule);
                // Ticking fills all 7 * 24 = 168 hours. The minutes are ORed in, so bits 60-63
                // stay as the device sent them.
                if (box != m_bShownBox && box)
                    for (size_t day = 0; day < NewScheduleCfg::kDays; ++day)
                        for (size_t h = 0; h < 24; ++h)
                            m_schedule.SetHourMinutes(day, h, m_schedule.HourMinutes(day, h) | kMinuteBits);
                return true;
            },
            [this] {
                return IsBuzzerChanged() || std::memcmp(&m_schedule, &m_scheduleShadow, sizeof m_schedule) != 0;
            },
            [this] {
                // The records are compared and sent separately. If the schedule fails after the
                // buzzer went through, the next Set sends the schedule alone.
                if (IsBuzzerChanged()) {
                    if (!NewCfgSet(m_pDevice, NewBuzzerCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                        return int(kCfgFailure);
                    m_shadow = m_cfg;
                }
                if (std::memcmp(&m_schedule, &m_scheduleShadow, sizeof m_schedule) != 0) {
                    if (!NewCfgSet(m_pDevice, DWORD(ScheduleCommand(kScheduleAlarmOutput)), 0, &m_schedule,
                                   sizeof m_schedule))
                        return int(kCfgFailure);
                    m_scheduleShadow = m_schedule;
                    // The box now stands for the written schedule. Were m_bShownBox still FALSE
                    // after a ticked box was saved, unticking it would look like no change and
                    // leave every minute set.
                    m_bShownBox = AnyMinuteOfDay(m_schedule, 0);
                }
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// ---- Alarm pages that only hide rows

BOOL CDlgDvrCfgPageAlarmMotion::OnInitDialog() {
    CDlgDvrsetupNewAlarmMotionBase::OnInitDialog();
    constexpr int kDelayLabel = 1867, kDelayList = 1704, kAreaButton = 2162;
    // Hiding comes after the base's set-up, so the controls still exist and the base's code can go
    // on using them.
    ShowItems(this, {kDelayLabel, kDelayList, kAreaButton}, SW_HIDE);
    return TRUE;
}

BOOL CDlgDvrCfgPageAlarmSensor::OnInitDialog() {
    CDlgDvrsetupNewAlarmSensorBase::OnInitDialog();
    ShowItems(this, {IDC_NEW_SENSOR_DELAY_LABEL, IDC_NEW_SENSOR_DELAY}, SW_HIDE);
    return TRUE;
}

BOOL CDlgDvrCfgPageAlarmPublicManage::OnInitDialog() {
    CDlgDvrsetupNewAlarmPublicManage::OnInitDialog();
    ShowItems(this, {IDC_NEW_LINK_EMAIL_LABEL, IDC_NEW_LINK_EMAIL}, SW_HIDE);
    return TRUE;
}
