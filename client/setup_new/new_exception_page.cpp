/*
 * Shows and edits what the device does on three kinds of exception, each with a buzzer box, an
 * e-mail box and four output boxes, plus one disk threshold. The three groups are handled by the
 * same helpers, driven by a table of control ids for each group. Loading fills a working copy and
 * a shadow; saving reads the boxes back into the working copy and sends it only if it differs.
 * Values the controls cannot express are carried through unchanged.
 */
#include "new_exception_page.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_setup_frame.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// One instance describes one group; the position of an id in outputs is also the bit number of
// that output in the record's mask.
struct GroupIds {
    int caption, captionText, buzzerLabel, emailLabel, outputsLabel, buzzer, email;
    int outputs[CDlgDvrsetupNewAlarmOtherAlarm::kOutputBoxes];
};
// The output ids are listed one by one because they do not run on: 2081 is followed by 2102.
constexpr GroupIds kDiskIds{IDC_NEW_EXC_DISK_GROUP,       lang::kLowDiskSpace,        IDC_NEW_EXC_DISK_BUZZER_LABEL,
                            IDC_NEW_EXC_DISK_EMAIL_LABEL, IDC_NEW_EXC_DISK_OUT_LABEL, IDC_NEW_EXC_DISK_BUZZER,
                            IDC_NEW_EXC_DISK_EMAIL,       {2081, 2102, 2103, 2104}};
constexpr GroupIds kIpIds{IDC_NEW_EXC_IP_GROUP,       lang::kIPConflict,        IDC_NEW_EXC_IP_BUZZER_LABEL,
                          IDC_NEW_EXC_IP_EMAIL_LABEL, IDC_NEW_EXC_IP_OUT_LABEL, IDC_NEW_EXC_IP_BUZZER,
                          IDC_NEW_EXC_IP_EMAIL,       {2094, 2105, 2106, 2107}};
constexpr GroupIds kNetIds{IDC_NEW_EXC_NET_GROUP,       lang::kNetworkDisconnected, IDC_NEW_EXC_NET_BUZZER_LABEL,
                           IDC_NEW_EXC_NET_EMAIL_LABEL, IDC_NEW_EXC_NET_OUT_LABEL,  IDC_NEW_EXC_NET_BUZZER,
                           IDC_NEW_EXC_NET_EMAIL,       {2101, 2108, 2109, 2110}};

void Bind(CDataExchange* pDX, const GroupIds& ids, CDlgDvrsetupNewAlarmOtherAlarm::Group& g) {
    DDX_Control(pDX, ids.buzzer, g.buzzer);
    DDX_Control(pDX, ids.email, g.email);
    for (int k = 0; k < CDlgDvrsetupNewAlarmOtherAlarm::kOutputBoxes; ++k)
        DDX_Control(pDX, ids.outputs[k], g.outputs[k]);
}

// Any word other than 0 checks its box; an output mask of 5 checks the first and third output
// boxes.
void ShowGroup(CDlgDvrsetupNewAlarmOtherAlarm::Group& g, uint32_t buzzer, uint32_t email, uint64_t outputs) {
    g.buzzer.SetCheck(buzzer ? BST_CHECKED : BST_UNCHECKED);
    g.email.SetCheck(email ? BST_CHECKED : BST_UNCHECKED);
    // Hidden boxes too, so that their bits go back as read.
    for (int k = 0; k < CDlgDvrsetupNewAlarmOtherAlarm::kOutputBoxes; ++k)
        g.outputs[k].SetCheck((outputs >> k) & 1 ? BST_CHECKED : BST_UNCHECKED);
}

// A box's word: its state, or the word read when the state matches it (a value
// other than 0 and 1 is kept).
uint32_t BoxWord(const CButton& box, uint32_t read) {
    // With a read value of 2, a checked box gives 2 back and a cleared one gives 0; with a read
    // value of 0, a checked box gives 1.
    const bool on = box.GetCheck() == BST_CHECKED;
    return on == (read != 0) ? read : uint32_t(on);
}

// The references are input as well as output: on entry they must hold the loaded words, from which
// the values to keep are taken.
void ReadGroup(const CDlgDvrsetupNewAlarmOtherAlarm::Group& g, uint32_t& buzzer, uint32_t& email, uint64_t& outputs) {
    buzzer = BoxWord(g.buzzer, buzzer);
    email = BoxWord(g.email, email);
    // Outputs past the four boxes are kept.
    uint64_t mask = outputs & ~NewExceptionAlarmCfg::kShownOutputs;
    // With 0x13 on entry and only the first box checked, bit 4 is kept and bit 0 set, which gives
    // 0x11.
    for (int k = 0; k < CDlgDvrsetupNewAlarmOtherAlarm::kOutputBoxes; ++k)
        if (g.outputs[k].GetCheck() == BST_CHECKED) mask |= uint64_t(1) << k;
    outputs = mask;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmOtherAlarm, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmOtherAlarm, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_EXC_THRESHOLD, &CDlgDvrsetupNewAlarmOtherAlarm::OnSelchangeDiskThreshold)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmOtherAlarm::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_EXC_THRESHOLD, m_comboThreshold);
    Bind(pDX, kDiskIds, m_disk);
    Bind(pDX, kIpIds, m_ipConflict);
    Bind(pDX, kNetIds, m_connection);
}

BOOL CDlgDvrsetupNewAlarmOtherAlarm::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_EXC_THRESHOLD_LABEL, GetLangString(lang::kThreshold));
    // These texts must stay in the order of kDiskThresholds, because ChosenThreshold uses the
    // entry index to look up the value; the unlimited entry has to follow directly after them.
    for (const char* t : {"0 MB", "128 MB", "256 MB", "384 MB", "512MB", "1024MB", "2048MB"})
        m_comboThreshold.AddString(CString(t));
    m_comboThreshold.AddString(GetLangString(lang::kUnlimited));
    m_comboThreshold.SetCurSel(0);
    CNewSetupFrame* frame = NewSetupFrameOf(this);
    const _SERVER_INFO__* device = Device();
    const bool listed = frame && frame->m_bListedModel == 1;
    // No output boxes are shown on a listed model or without a device; otherwise a count of 2
    // shows two and a count of 16 shows four.
    const int shown = listed || !device ? 0 : std::min<int>(device->NewDevInfo.alarmOutCount, kOutputBoxes);
    for (const GroupIds* ids : {&kDiskIds, &kIpIds, &kNetIds}) {
        SetDlgItemText(ids->caption, GetLangString(ids->captionText));
        SetDlgItemText(ids->buzzerLabel, GetLangString(lang::kBuzzerExceptionPage));
        SetDlgItemText(ids->emailLabel, GetLangString(lang::kSendEMailExceptionPage));
        SetDlgItemText(ids->outputsLabel, GetLangString(lang::kAlarmOutputExceptionPage));
        if (listed) GetDlgItem(ids->outputsLabel)->ShowWindow(SW_HIDE);
        for (int k = 0; k < shown; ++k) GetDlgItem(ids->outputs[k])->ShowWindow(SW_SHOW);
    }
    // The network group's outputs label was already hidden in the loop. The hidden boxes stay
    // bound, so their words are still shown, read and returned unchanged.
    if (listed)
        for (int id : {kNetIds.caption, kNetIds.buzzerLabel, kNetIds.emailLabel, kNetIds.buzzer, kNetIds.email})
            GetDlgItem(id)->ShowWindow(SW_HIDE);
    return TRUE;
}

int CDlgDvrsetupNewAlarmOtherAlarm::LoadExceptionAlarmCfg() {
    if (!NewCfgGet(Device(), NewExceptionAlarmCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmOtherAlarm::ShowExceptionAlarmCfg() {
    m_comboThreshold.SetCurSel(DiskThresholdEntry(m_cfg.diskThresholdMb));
    ShowGroup(m_disk, m_cfg.diskBuzzer, m_cfg.diskEmail, m_cfg.diskOutputs);
    ShowGroup(m_ipConflict, m_cfg.ipConflictBuzzer, m_cfg.ipConflictEmail, m_cfg.ipConflictOutputs);
    ShowGroup(m_connection, m_cfg.connectionBuzzer, m_cfg.connectionEmail, m_cfg.connectionOutputs);
}

uint32_t CDlgDvrsetupNewAlarmOtherAlarm::ChosenThreshold() const {
    const int sel = m_comboThreshold.GetCurSel();
    // The index is used only within the table, so the last entry and a missing selection (-1) fall
    // through to the cases below.
    if (sel >= 0 && sel < kDiskThresholdEntries) return kDiskThresholds[sel];
    // The last entry shows any value without an entry; only a listed value left for it is a choice.
    if (sel == kDiskThresholdEntries && DiskThresholdEntry(m_shadow.diskThresholdMb) < kDiskThresholdEntries)
        return kNoDiskThreshold;
    // A stored value without an entry, say 300, is shown as the last entry and comes back as 300.
    // As the test uses the shadow, this holds even after another entry was picked and the last one
    // chosen again.
    return m_shadow.diskThresholdMb;
}

void CDlgDvrsetupNewAlarmOtherAlarm::ReadExceptionAlarmControls() {
    m_cfg.diskThresholdMb = ChosenThreshold();
    ReadGroup(m_disk, m_cfg.diskBuzzer, m_cfg.diskEmail, m_cfg.diskOutputs);
    ReadGroup(m_ipConflict, m_cfg.ipConflictBuzzer, m_cfg.ipConflictEmail, m_cfg.ipConflictOutputs);
    ReadGroup(m_connection, m_cfg.connectionBuzzer, m_cfg.connectionEmail, m_cfg.connectionOutputs);
}

bool CDlgDvrsetupNewAlarmOtherAlarm::IsExceptionAlarmChanged() const {
    // Only the bytes before reserved52 are compared, so a field placed after that point would not
    // trigger a write.
    return std::memcmp(&m_cfg, &m_shadow, offsetof(NewExceptionAlarmCfg, reserved52)) != 0;
}

PageSteps CDlgDvrsetupNewAlarmOtherAlarm::Steps() {
    return {[this] { return LoadExceptionAlarmCfg() != 0; },
            [this] { ShowExceptionAlarmCfg(); },
            [this] {
                ReadExceptionAlarmControls();
                return true;
            },
            [this] { return IsExceptionAlarmChanged(); },
            [this] {
                if (!NewCfgSet(Device(), NewExceptionAlarmCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                // Updated only after the device has accepted the record, so a refused change is
                // still seen as one at the next save.
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// Keeps the working copy in step at once; ReadExceptionAlarmControls works the value out again on
// saving.
void CDlgDvrsetupNewAlarmOtherAlarm::OnSelchangeDiskThreshold() { m_cfg.diskThresholdMb = ChosenThreshold(); }
