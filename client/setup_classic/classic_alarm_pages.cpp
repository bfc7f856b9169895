// Motion, cover and video-loss pages with their schedule and linkage dialogs.
#include "classic_setup.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
using vistrel::devcfg::AlarmLinkage;
using vistrel::devcfg::ArmSchedule;
using vistrel::devcfg::ClassicPictureCfg;
using vistrel::devcfg::TimeSegment;

namespace {

// The cast is not checked, so id must name a combo box that exists in w. The pointer may be a
// temporary MFC object, so use it at once and do not store it.
CComboBox* ComboOf(CWnd* w, int id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); }

// Appends one entry per channel, numbered from 1, so entry index n - 1 is the zero-based channel
// number. Without a device the list stays empty. The format must take a wide string first and an
// int second.
void FillChannels(CComboBox* combo, const _SERVER_INFO__* device, const wchar_t* format) {
    const int channels = device ? ReportedChannelCount(device) : 0;
    const CString name = GetLangString(lang::kChannelNamePrefixS);
    for (int n = 1; n <= channels; ++n) {
        CString s;
        s.Format(format, name.GetString(), n);
        combo->AddString(s);
    }
}

// clang-format off
const ClassicAlarmKind kMotionKind = {
    1353, 1354, 1178, 1179, 1177, 1093, 1094,
    {{1353, lang::kChannelLabels}, {1354, lang::kMotionDetectionPage}, {1355, lang::kDetectionArea}, {1356, lang::kSetAreaInWhichPage}, {1177, lang::kSettings}, {1357, lang::kArmingScheduleMotionPage}, {1358, lang::kSetTimesWhichMotion}, {1093, lang::kSettings},
     {1359, lang::kAlarmLinkageMotionPage}, {1360, lang::kSetHowClientDevicePage414}, {1094, lang::kSettings}},
    &ClassicPictureCfg::motionSchedule, &ClassicPictureCfg::motionLinkage};
// The zero stands where the other kinds have their area button, and UpdateButtons skips that
// button for it. The two member pointers at the end choose the schedule and linkage that the
// shared page code reads and writes.
const ClassicAlarmKind kLossKind = {
    1337, 1336, 1255, 1258, 0, 1256, 1257,
    {{1337, lang::kChannelLabels}, {1336, lang::kVideoLossAlarm}, {1338, lang::kArmingScheduleDialogTitle}, {1339, lang::kSetTimesWhichVideo}, {1256, lang::kSettings}, {1340, lang::kAlarmLinkageVideoLossPage}, {1341, lang::kSetHowClientDevicePage407}, {1257, lang::kSettings}},
    &ClassicPictureCfg::videoLossSchedule, &ClassicPictureCfg::videoLossLinkage};
// Buttons 1093 and 1094 have the same ids as on the motion page. That works because each page is a
// dialog of its own with its own message map.
const ClassicAlarmKind kCoverKind = {
    1372, 1373, 1241, 1243, 1242, 1093, 1094,
    {{1372, lang::kChannelLabels}, {1373, lang::kCoverAlarmPage}, {1374, lang::kCoverArea}, {1375, lang::kSetAreaInWhichCoverPage}, {1242, lang::kSettings}, {1376, lang::kArmingScheduleCoverPage}, {1377, lang::kSetTimesWhichCovering}, {1093, lang::kSettings},
     {1379, lang::kAlarmLinkageCoverPage}, {1378, lang::kSetHowClientDeviceCoverPage}, {1094, lang::kSettings}},
    &ClassicPictureCfg::coverSchedule, &ClassicPictureCfg::coverLinkage};

// Each group of four ids is one period in the order start hour, start minute, end hour, end
// minute, which ShowDay and CheckAndStoreDay rely on. The weekday combo 1258 and the copy button
// 1263 appear again in the enum for the message maps, so change both places together.
const ClassicScheduleKind kLossTime = {
    1342, 1258, {1343, 1344, 1345, 1346, 1347, 1348, 1349, 1350},
    {{1259, 1260, 1261, 1262}, {1291, 1292, 1293, 1294}, {1295, 1296, 1297, 1298}, {1299, 1300, 1301, 1302},
     {1303, 1304, 1305, 1306}, {1307, 1308, 1309, 1310}, {1311, 1312, 1313, 1314}, {1315, 1316, 1317, 1318}},
    1351, 1319, 1263, lang::kArmingScheduleDialogTitle};
// The row labels do not form a run (1363, 1306, 1364), so they must be listed singly and cannot be
// computed from the first id.
const ClassicScheduleKind kMotionTime = {
    1362, 1184, {1363, 1306, 1364, 1365, 1366, 1367, 1368, 1369},
    {{1185, 1186, 1187, 1188}, {1189, 1190, 1191, 1192}, {1193, 1194, 1195, 1196}, {1197, 1198, 1199, 1200},
     {1201, 1202, 1203, 1204}, {1205, 1206, 1207, 1208}, {1209, 1210, 1211, 1212}, {1213, 1214, 1215, 1216}},
    1370, 1217, 3, lang::kArmingScheduleMotionPage};
// Position in the table, not the id, decides the period: the seventh uses 1255 and 1122 to 1124,
// the eighth 1254 and 1119 to 1121. Sorting the rows by id would swap the two periods.
const ClassicScheduleKind kCoverTime = {
    1388, 1247, {1380, 1381, 1382, 1383, 1384, 1385, 1386, 1387},
    {{1248, 1101, 1102, 1103}, {1249, 1104, 1105, 1106}, {1250, 1107, 1108, 1109}, {1251, 1110, 1111, 1112},
     {1252, 1113, 1114, 1115}, {1253, 1116, 1117, 1118}, {1255, 1122, 1123, 1124}, {1254, 1119, 1120, 1121}},
    1389, 1125, 3, lang::kArmingScheduleCoverPage};

// The fifth value, 1188, is the box that enables the alarm outputs. It is repeated as the last
// argument of VISTREL_LINKAGE_MAP and must match it. Of the three kinds, this one alone has boxes
// for record channels.
const ClassicLinkageKind kMotionLink = {
    1371, 1185, 1186, 1187, 1188, 1189, 1190, 1207,
    {1191, 1192, 1193, 1194, 1195, 1196, 1197, 1198, 1199, 1200, 1201, 1202, 1203, 1204, 1205, 1206},
    1240, 1208, lang::kAlarmLinkageMotionPage};
// The two zeros mean that there are no record-channel boxes, so the dialog skips each step that
// would show, label or read them.
const ClassicLinkageKind kLossLink = {
    1352, 1265, 1266, 1267, 1268, 1269, 1270, 1264,
    {1271, 1272, 1273, 1274, 1275, 1276, 1277, 1278, 1279, 1280, 1281, 1282, 1283, 1284, 1285, 1286},
    0, 0, lang::kAlarmLinkageVideoLossPage};
const ClassicLinkageKind kCoverLink = {
    1390, 1249, 1254, 1253, 1255, 1256, 1261, 1250,
    {1257, 1258, 1259, 1260, 1274, 1275, 1276, 1277, 1278, 1279, 1280, 1281, 1282, 1283, 1284, 1285},
    0, 0, lang::kAlarmLinkageCoverPage};
// clang-format on

}  // namespace

// ---- alarm pages ----

BOOL CClassicAlarmPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The caption tables differ in length, and the id 0 marks unused entries at the end.
    for (const auto& c : m_kind.captions)
        if (c[0]) SetDlgItemText(c[0], GetLangString(c[1]));
    FillChannels(ComboOf(this, m_kind.channelCombo), Device(), L"%s%02d");
    // Selecting from code sends no CBN_SELCHANGE, so this does not start a read of channel 0.
    ComboOf(this, m_kind.channelCombo)->SetCurSel(0);
    CComboBox* enable = ComboOf(this, m_kind.enableCombo);
    // The order matters: entry 0 is off and entry 1 is on, and UpdateButtons tests for index 1.
    enable->AddString(GetLangString(lang::kOff));
    enable->AddString(GetLangString(lang::kOn));
    enable->SetCurSel(0);
    UpdateButtons();  // nothing read yet
    return TRUE;
}

// The base version reads the motion flag. The cover page replaces it, because its state is derived
// from a level.
uint32_t CClassicAlarmPage::EnableField() const { return m_record.motionEnabled; }
void CClassicAlarmPage::StoreEnable(int selection) {
    // The present value is passed along with the selection, so that a device value without an
    // entry in the list is not lost.
    m_record.motionEnabled = ComboValue(selection, m_record.motionEnabled);
}

void CClassicAlarmPage::RecordToControls() {
    ComboOf(this, m_kind.enableCombo)->SetCurSel(ComboIndexOf(EnableField(), 2));
    // Needed after SetCurSel, which sends no notification: the buttons depend on the new
    // selection.
    UpdateButtons();
}

bool CClassicAlarmPage::ControlsToRecord() {
    // Just the enable state is collected here. Schedule, linkage and area were already copied into
    // the record when their dialogs closed with OK.
    StoreEnable(ComboOf(this, m_kind.enableCombo)->GetCurSel());
    return true;
}

void CClassicAlarmPage::Report(int direction, int result) {
    // The buttons are set again whatever the result is, because they depend on whether a record is
    // loaded.
    UpdateButtons();
    CClassicRecordPage::Report(direction, result);
}

// The dialogs edit the record, so they open only on the record of the shown channel.
void CClassicAlarmPage::UpdateButtons() {
    const BOOL on = Loaded() && ComboOf(this, m_kind.enableCombo)->GetCurSel() == 1;
    EnableItems({m_kind.scheduleButton, m_kind.linkageButton}, on);
    // Kinds without an area button have 0 here, which is no control id.
    if (m_kind.areaButton) EnableItems({m_kind.areaButton}, on);
}

void CClassicAlarmPage::OnChannelChanged() {
    const int sel = ComboOf(this, m_kind.channelCombo)->GetCurSel();
    // GetCurSel returns -1 when nothing is selected, and that must not become a channel number.
    if (sel < 0) return;
    m_nChannel = sel;
    ReadCurrentItem();
}

void CClassicAlarmPage::OnScheduleButton() {
    if (!Loaded()) return;
    // RunSchedule fills m_schedule on OK, and the kind's member pointer says which schedule of the
    // record receives it. Cancel leaves the record as it was, and OK changes just the copy in
    // memory.
    if (RunSchedule() == IDOK) m_record.*(m_kind.schedule) = m_schedule;
}

void CClassicAlarmPage::OnAreaButton() {
    if (Loaded()) RunAreaEditor();
}

void CDlgDvrSetupAlarmMobile::RunAreaEditor() {
    CDlgDvrsetupAlarmMobileArea dlg;
    dlg.m_pFrame = Frame();
    dlg.m_pPage = this;
    if (dlg.DoModal() != IDOK) return;
    // A sensitivity outside 0 to 6, such as -1, leaves the stored one alone. The grid is taken
    // over on OK in either case.
    if (dlg.m_nSensitivity >= 0 && dlg.m_nSensitivity <= 6) m_record.motionSensitivity = uint8_t(dlg.m_nSensitivity);
    m_record.motionGrid = dlg.m_grid;
}

void CDlgDvrsetupAlarmShelter::RunAreaEditor() {
    CDlgDvrsetupAlarmShelterArea dlg;
    dlg.m_pFrame = Frame();
    dlg.m_pPage = this;
    if (dlg.DoModal() != IDOK) return;
    // Levels 1 to 3 are accepted, so this dialog cannot store 0 in the field that also carries the
    // on/off state. The area is copied whether or not the level was accepted.
    if (dlg.m_nLevel >= 1 && dlg.m_nLevel <= 3) m_record.coverLevel = uint32_t(dlg.m_nLevel);
    m_record.coverArea = dlg.m_area;
}

void CClassicAlarmPage::OnLinkageButton() {
    if (!Loaded()) return;
    if (RunLinkage() != IDOK) return;
    m_record.*(m_kind.linkage) = m_linkage;
    // Comparing member pointers tells the motion page from the others. The record channels belong
    // to motion, so the loss and cover pages must not write them back.
    if (m_kind.linkage == &ClassicPictureCfg::motionLinkage)
        std::memcpy(m_record.motionRecordChannels, m_recordChannels, sizeof m_recordChannels);
}

// Frame and page must be set before DoModal, because the dialogs' OnInitDialog runs inside it and
// takes its data through these pointers.
template <class Dlg>
static INT_PTR RunAlarmDialog(CClassicAlarmPage* page, CDlgDvrSetupBase* frame, Dlg& dlg) {
    dlg.m_pFrame = frame;
    dlg.m_pPage = page;
    return dlg.DoModal();
}

// Generates the parts of a page that depend on its dialog types. Each dialog is a local object, so
// its result is copied to the page's members before it goes out of scope, and just on IDOK.
// RunLinkage copies the record channels for each page, while OnLinkageButton decides whether they
// reach the record.
#define VISTREL_ALARM_PAGE(Name, Idd, Kind, TimeDlg, LinkDlg)                             \
    Name::Name() : CClassicAlarmPage(Idd, Kind) {}                                        \
    INT_PTR Name::RunSchedule() {                                                         \
        TimeDlg dlg;                                                                      \
        const INT_PTR r = RunAlarmDialog(this, Frame(), dlg);                             \
        if (r == IDOK) m_schedule = dlg.m_schedule;                                       \
        return r;                                                                         \
    }                                                                                     \
    INT_PTR Name::RunLinkage() {                                                          \
        LinkDlg dlg;                                                                      \
        const INT_PTR r = RunAlarmDialog(this, Frame(), dlg);                             \
        if (r == IDOK) {                                                                  \
            m_linkage = dlg.m_linkage;                                                    \
            std::memcpy(m_recordChannels, dlg.m_recordChannels, sizeof m_recordChannels); \
        }                                                                                 \
        return r;                                                                         \
    }
// A dialog gets its control ids from its own kind but its data through the page's kind, so the
// arguments of one call must belong to the same alarm.
VISTREL_ALARM_PAGE(CDlgDvrSetupAlarmMobile, IDD_CS_MOTION, kMotionKind, CDlgDvrSetupAlarmMobileTime,
                   CDlgDvrSetupAlarmMobileTrigger)
VISTREL_ALARM_PAGE(CDlgDvrSetupAlarmLose, IDD_CS_VIDEO_LOSS, kLossKind, CDlgDvrsetupAlarmLoseTime,
                   CDlgDvrSetupAlarmLoseTrigger)
VISTREL_ALARM_PAGE(CDlgDvrsetupAlarmShelter, IDD_CS_COVER, kCoverKind, CDlgDvrsetupAlarmShelterTime,
                   CDlgDvrsetupAlarmShelterTrigger)
#undef VISTREL_ALARM_PAGE

void CDlgDvrSetupAlarmLose::StoreEnable(int selection) {
    m_record.videoLossEnabled = ComboValue(selection, m_record.videoLossEnabled);
}
// One field of the record holds both the cover level and the on/off state, so the combo index has
// to be derived from the level.
uint32_t CDlgDvrsetupAlarmShelter::EnableField() const { return uint32_t(CoverEnableIndex(m_record.coverLevel)); }
void CDlgDvrsetupAlarmShelter::StoreEnable(int selection) {
    // The present level goes in as well, since on alone does not say which level to store.
    m_record.coverLevel = CoverLevelToStore(selection, m_record.coverLevel);
}

// The map chains to CClassicCfgPage, not to CClassicAlarmPage, so the shared handlers have to be
// listed for each page. The ids repeat those in the page's kind table and must be changed along
// with them.
BEGIN_MESSAGE_MAP(CDlgDvrSetupAlarmMobile, CClassicCfgPage)
    ON_CBN_SELCHANGE(1178, &ThisClass::OnChannelChanged)
    ON_CBN_SELCHANGE(1179, &ThisClass::OnEnableChanged)
    ON_BN_CLICKED(1177, &ThisClass::OnAreaButton)
    ON_BN_CLICKED(1093, &ThisClass::OnScheduleButton)
    ON_BN_CLICKED(1094, &ThisClass::OnLinkageButton)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDlgDvrSetupAlarmLose, CClassicCfgPage)
    ON_CBN_SELCHANGE(1255, &ThisClass::OnChannelChanged)
    ON_CBN_SELCHANGE(1258, &ThisClass::OnEnableChanged)
    ON_BN_CLICKED(1256, &ThisClass::OnScheduleButton)
    ON_BN_CLICKED(1257, &ThisClass::OnLinkageButton)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDlgDvrsetupAlarmShelter, CClassicCfgPage)
    ON_CBN_SELCHANGE(1241, &ThisClass::OnChannelChanged)
    ON_CBN_SELCHANGE(1243, &ThisClass::OnEnableChanged)
    ON_BN_CLICKED(1242, &ThisClass::OnAreaButton)
    ON_BN_CLICKED(1093, &ThisClass::OnScheduleButton)
    ON_BN_CLICKED(1094, &ThisClass::OnLinkageButton)
END_MESSAGE_MAP()

// ---- arming schedule dialogs ----

BOOL CClassicScheduleDlg::PreTranslateMessage(MSG* pMsg) {
    // A key that the filter takes is reported as handled and never reaches CDialog, which would
    // otherwise apply its own treatment of keys such as Enter and Escape.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CClassicScheduleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(m_kind.title));
    SetDlgItemText(m_kind.weekdayLabel, GetLangString(lang::kDay));
    SetDlgItemText(m_kind.copyLabel, GetLangString(lang::kCopyScheduleDialogs373));
    SetDlgItemText(m_kind.copyButton, GetLangString(lang::kCopyScheduleDialogs374));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    const CString row = GetLangString(lang::kPeriod);
    for (int r = 0; r < 8; ++r) {
        CString s;
        s.Format(L"%s%d", row.GetString(), r + 1);
        SetDlgItemText(m_kind.rowLabels[r], s);
    }
    // The copy list has the whole week at index 0, so a day sits one place later than in the
    // weekday list: Monday is 0 there and 1 here.
    CComboBox* copy = Combo(m_kind.copyCombo);
    copy->AddString(GetLangString(lang::kWholeWeek));
    // The loop below steps through the text ids, so the seven days must be consecutive and start
    // with Monday.
    static_assert(lang::kSunday == lang::kMonday + 6);
    for (int s = lang::kMonday; s <= lang::kSunday; ++s) {
        Combo(m_kind.weekdayCombo)->AddString(GetLangString(s));
        copy->AddString(GetLangString(s));
    }
    Combo(m_kind.weekdayCombo)->SetCurSel(0);
    copy->SetCurSel(0);
    for (const auto& ids : m_kind.rows) {
        for (int k = 0; k < 4; ++k) {
            CComboBox* c = Combo(ids[k]);
            // Even columns are hours, 00 to 23, and odd columns are minutes, 00 to 59. Each
            // entry's index equals its value.
            const int count = k % 2 ? 60 : 24;
            for (int v = 0; v < count; ++v) {
                CString s;
                s.Format(L"%02d", v);
                c->AddString(s);
            }
            c->SetCurSel(0);
        }
    }
    // The dialog edits a copy, so Cancel needs no undo. The page's kind, not the dialog's own,
    // knows which schedule of the record to take.
    if (m_pPage) m_schedule = m_pPage->m_record.*(m_pPage->Kind().schedule);
    // Must agree with the weekday combo, set to entry 0 above, before ShowDay reads the day.
    m_nDay = 0;
    ShowDay();
    return TRUE;
}

void CClassicScheduleDlg::ShowDay() {
    for (int r = 0; r < 8; ++r) {
        const TimeSegment& s = m_schedule.segments[m_nDay][r];
        // The same order as the four ids of a row, so column k of the combos and values[k] belong
        // together.
        const uint8_t values[4] = {s.startHour, s.startMinute, s.endHour, s.endMinute};
        for (int k = 0; k < 4; ++k) Combo(m_kind.rows[r][k])->SetCurSel(ComboIndexOf(values[k], k % 2 ? 60 : 24));
    }
}

bool CClassicScheduleDlg::CheckAndStoreDay() {
    // The day is built in a local array first, so a refused day leaves the stored schedule
    // untouched.
    TimeSegment day[8];
    for (int r = 0; r < 8; ++r) {
        // A device value no entry shows stays as read.
        const TimeSegment& old = m_schedule.segments[m_nDay][r];
        const uint8_t read[4] = {old.startHour, old.startMinute, old.endHour, old.endMinute};
        uint8_t v[4];
        for (int k = 0; k < 4; ++k) v[k] = ComboValue(Combo(m_kind.rows[r][k])->GetCurSel(), read[k]);
        day[r] = {v[0], v[1], v[2], v[3]};
    }
    // Text id 0 means that no fault was found. Any other id is the message shown before the day is
    // refused.
    if (const int text = ArmFaultText(CheckDaySegments(day, 8))) {
        ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK);
        return false;
    }
    // Replaces the whole day at once, eight segments, so a day is never stored half changed.
    std::memcpy(m_schedule.segments[m_nDay], day, sizeof day);
    return true;
}

void CClassicScheduleDlg::OnWeekdayChanged() {
    // The combo already shows the new day, but m_nDay still names the old one, so the visible
    // times are stored under the day they were entered for. If they are refused, the combo is set
    // back to that day. This sends no notification and so does not call the handler again.
    if (!CheckAndStoreDay()) {
        Combo(m_kind.weekdayCombo)->SetCurSel(m_nDay);
        return;
    }
    const int sel = Combo(m_kind.weekdayCombo)->GetCurSel();
    if (sel >= 0 && sel < 7) m_nDay = sel;
    ShowDay();
}

void CClassicScheduleDlg::OnCopyToDay() {
    const int target = Combo(m_kind.copyCombo)->GetCurSel();
    // The two numbers have different bases: m_nDay counts from Monday = 0, while target has the
    // whole week at 0 and Monday at 1. With Wednesday shown, m_nDay is 2 and its own entry in the
    // list is 3.
    if (target < 0 || CopyDoesNothing(m_nDay, target)) return;
    CheckAndStoreDay();  // a refused day copies what was last stored for it
    CopyScheduleDay(m_schedule, m_nDay, target);
}

void CClassicScheduleDlg::OnOK() {
    // Checking the visible day is enough for the edits made here, since leaving any other day
    // stored it through the same check. A refused day keeps the dialog open.
    if (CheckAndStoreDay()) EndDialog(IDOK);
}

// Pastes Weekday and Copy onto the name of the kind, so kLossTime needs the enumerators
// kLossTimeWeekday and kLossTimeCopy. A new kind must follow the same naming or it will not
// compile.
#define VISTREL_SCHEDULE_MAP(Name, Idd, Kind)                         \
    Name::Name() : CClassicScheduleDlg(Idd, Kind) {}                  \
    BEGIN_MESSAGE_MAP(Name, CDialog)                                  \
        ON_CBN_SELCHANGE(Kind##Weekday, &ThisClass::OnWeekdayChanged) \
        ON_BN_CLICKED(Kind##Copy, &ThisClass::OnCopyToDay)            \
    END_MESSAGE_MAP()
// Constants for the message maps, equal to the weekday combo and copy button ids in the schedule
// tables. Nothing compares the two at build time.
enum : int {
    kLossTimeWeekday = 1258,
    kLossTimeCopy = 1263,
    kMotionTimeWeekday = 1184,
    kMotionTimeCopy = 3,
    kCoverTimeWeekday = 1247,
    kCoverTimeCopy = 3,
};
VISTREL_SCHEDULE_MAP(CDlgDvrsetupAlarmLoseTime, IDD_CS_LOSS_TIME, kLossTime)
VISTREL_SCHEDULE_MAP(CDlgDvrSetupAlarmMobileTime, IDD_CS_MOTION_TIME, kMotionTime)
VISTREL_SCHEDULE_MAP(CDlgDvrsetupAlarmShelterTime, IDD_CS_COVER_TIME, kCoverTime)
#undef VISTREL_SCHEDULE_MAP

// ---- alarm linkage dialogs ----

BOOL CClassicLinkageDlg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CClassicLinkageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Copies the page's data, so Cancel changes nothing. The record channels are read from the
    // motion field for each kind, though just the motion dialog shows them.
    if (m_pPage) {
        m_linkage = m_pPage->m_record.*(m_pPage->Kind().linkage);
        std::memcpy(m_recordChannels, m_pPage->m_record.motionRecordChannels, sizeof m_recordChannels);
    }
    const _SERVER_INFO__* device = m_pFrame ? m_pFrame->m_pDevice : nullptr;
    // The caps match the controls: 16 output ids in the table and 32 channel boxes. A device
    // reporting more must not index past them.
    const int outputs = device ? std::min<int>(device->DevInfo.alarmOutCount, 16) : 0;
    const int channels = device ? std::clamp(ReportedChannelCount(device), 0, 32) : 0;
    // Boxes are shown here but never hidden one by one, so those beyond the device's count keep
    // the visibility given by the dialog resource.
    for (int i = 0; i < outputs; ++i) GetDlgItem(m_kind.outputs[i])->ShowWindow(SW_SHOW);
    if (!outputs) GetDlgItem(m_kind.outputGroup)->ShowWindow(SW_HIDE);
    if (m_kind.channelGroup) {
        // The boxes are addressed as channelFirst + i, so their 32 ids must stay consecutive in
        // the dialog resource.
        for (int i = 0; i < channels; ++i) GetDlgItem(m_kind.channelFirst + i)->ShowWindow(SW_SHOW);
        if (!channels) GetDlgItem(m_kind.channelGroup)->ShowWindow(SW_HIDE);
    }
    SetWindowText(GetLangString(m_kind.title));
    const std::pair<int, int> captions[] = {{m_kind.group, lang::kAlarmHandling},
                                            {m_kind.sound, lang::kSoundAlarm},
                                            {m_kind.email, lang::kSendEMailAlarmHandling},
                                            {m_kind.centre, lang::kUploadCenter},
                                            {m_kind.trigger, lang::kTriggerAlarmOutput},
                                            {m_kind.monitor, lang::kAlarmOnMonitor},
                                            {m_kind.ftp, lang::kSnapshotFTP},
                                            {m_kind.outputGroup, lang::kAlarmOutputsLinkageDialog},
                                            {IDOK, lang::kOKButtonDialogs326},
                                            {IDCANCEL, lang::kCancelButtonDialogs}};
    for (const auto& c : captions) SetDlgItemText(c.first, GetLangString(c.second));
    const CString output = GetLangString(lang::kOutput), channel = GetLangString(lang::kChannelNamePrefixS);
    // All 16 boxes get a caption, including those the device has no output for.
    for (int i = 0; i < 16; ++i) {
        CString s;
        s.Format(L"%s%02d", output.GetString(), i + 1);
        SetDlgItemText(m_kind.outputs[i], s);
    }
    if (m_kind.channelGroup) {
        SetDlgItemText(m_kind.channelGroup, GetLangString(lang::kRecordChannels));
        for (int i = 0; i < 32; ++i) {
            CString s;
            s.Format(L"%s%02d", channel.GetString(), i + 1);
            SetDlgItemText(m_kind.channelFirst + i, s);
        }
    }
    ShowLinkage();
    return TRUE;
}

void CClassicLinkageDlg::ShowLinkage() {
    const LinkageTicks t = TicksOf(m_linkage.handlingFlags);
    CheckDlgButton(m_kind.monitor, t.monitor);
    CheckDlgButton(m_kind.sound, t.sound);
    CheckDlgButton(m_kind.centre, t.centre);
    CheckDlgButton(m_kind.trigger, t.outputs);
    // CheckDlgButton sends no click, so the handler is called directly to enable or disable the
    // output boxes to match the tick just set.
    OnTriggerOutputClicked();
    CheckDlgButton(m_kind.email, t.email);
    CheckDlgButton(m_kind.ftp, t.ftp);
    // Any nonzero value shows as a tick. Boxes that are hidden or disabled are set too, because
    // CollectLinkage reads all 16 back.
    for (int i = 0; i < 16; ++i) CheckDlgButton(m_kind.outputs[i], m_linkage.outputs[i] ? 1 : 0);
    if (m_kind.channelGroup)
        for (int i = 0; i < 32; ++i) CheckDlgButton(m_kind.channelFirst + i, m_recordChannels[i] ? 1 : 0);
}

void CClassicLinkageDlg::OnTriggerOutputClicked() {
    const BOOL on = IsDlgButtonChecked(m_kind.trigger) == BST_CHECKED;
    // Disabling leaves the ticks in place, so switching the trigger off and on again brings back
    // the same choice.
    for (int id : m_kind.outputs) GetDlgItem(id)->EnableWindow(on);
}

void CClassicLinkageDlg::CollectLinkage() {
    LinkageTicks t;
    t.monitor = IsDlgButtonChecked(m_kind.monitor) == BST_CHECKED;
    t.sound = IsDlgButtonChecked(m_kind.sound) == BST_CHECKED;
    t.centre = IsDlgButtonChecked(m_kind.centre) == BST_CHECKED;
    t.outputs = IsDlgButtonChecked(m_kind.trigger) == BST_CHECKED;
    t.email = IsDlgButtonChecked(m_kind.email) == BST_CHECKED;
    t.ftp = IsDlgButtonChecked(m_kind.ftp) == BST_CHECKED;
    // The old flags and the mask of shown ones go in with the ticks, so that bits without a check
    // box can survive an edit.
    m_linkage.handlingFlags = CollectHandlingFlags(m_linkage.handlingFlags, vistrel::devcfg::kLinkageShownFlags, t);
    // The outputs are stored even when the trigger box is off. Values come back as 0 or 1, so a
    // stored 5 returns as 1 after OK.
    for (int i = 0; i < 16; ++i) m_linkage.outputs[i] = IsDlgButtonChecked(m_kind.outputs[i]) == BST_CHECKED;
    if (m_kind.channelGroup)
        for (int i = 0; i < 32; ++i) m_recordChannels[i] = IsDlgButtonChecked(m_kind.channelFirst + i) == BST_CHECKED;
}

void CClassicLinkageDlg::OnOK() {
    // Must come before EndDialog, as the page copies m_linkage and m_recordChannels as soon as
    // DoModal returns IDOK.
    CollectLinkage();
    EndDialog(IDOK);
}

// The trigger id is passed by hand because the map is built from the macro's arguments, not from
// the kind table.
#define VISTREL_LINKAGE_MAP(Name, Idd, Kind, Trigger)              \
    Name::Name() : CClassicLinkageDlg(Idd, Kind) {}                \
    BEGIN_MESSAGE_MAP(Name, CDialog)                               \
        ON_BN_CLICKED(Trigger, &ThisClass::OnTriggerOutputClicked) \
    END_MESSAGE_MAP()
// 1188, 1268 and 1255 are the fifth values of the three linkage tables. With a different id here,
// clicking the trigger box would no longer enable or disable the output boxes.
VISTREL_LINKAGE_MAP(CDlgDvrSetupAlarmMobileTrigger, IDD_CS_MOTION_LINK, kMotionLink, 1188)
VISTREL_LINKAGE_MAP(CDlgDvrSetupAlarmLoseTrigger, IDD_CS_LOSS_LINK, kLossLink, 1268)
VISTREL_LINKAGE_MAP(CDlgDvrsetupAlarmShelterTrigger, IDD_CS_COVER_LINK, kCoverLink, 1255)
#undef VISTREL_LINKAGE_MAP
