/*
 * Carries the device information and video standard records between the device and the dialog
 * controls. Each page gives its base an ordered set of steps: load, show, read back, compare,
 * write and report. The steps share a working copy, filled from the controls, and a shadow that
 * changes only after the device has accepted a read or a write. A combo that cannot show a stored
 * value is left without a selection, and reading it back then takes the shadow's value.
 */
#include "new_device_pages.h"
#include "new_combo.h"

#include <algorithm>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// ShowDeviceCfg lowers a larger stored maximum to this in the working copy only: a stored 20 is
// shown as 9 if the list reaches it, and then counts as a change because the shadow still holds
// 20.
constexpr DWORD kMaxShownNetUsers = 9;
// The users list ends here whatever 16-bit limit the device reports.
constexpr int kMaxListedNetUsers = 255;

struct SaverEntry {
    const wchar_t* text;  // null: "never"
    DWORD seconds;
};
constexpr SaverEntry kSaverEntries[] = {{L"30", 30}, {L"60", 60}, {L"3 x 60", 180}, {L"5 x 60", 300}, {nullptr, 0}};

// The selected entry's item data, or the value read when nothing is selected.
uint32_t DataOr(const CComboBox& combo, uint32_t read) {
    // CB_ERR has to be caught before GetItemData, whose error value would otherwise be stored as
    // if it had been chosen.
    int sel = combo.GetCurSel();
    return sel == CB_ERR ? read : uint32_t(combo.GetItemData(sel));
}

}  // namespace

BOOL SelectComboByData(CComboBox& combo, DWORD_PTR value) {
    // The first match wins; without one the old selection stays, so ShowDeviceCfg clears it
    // itself.
    for (int i = 0; i < combo.GetCount(); ++i)
        if (combo.GetItemData(i) == value) {
            combo.SetCurSel(i);
            return TRUE;
        }
    return FALSE;
}

// ---- Device information

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewDeviceInfo, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewDeviceInfo, CNewSetupPage)
END_MESSAGE_MAP()

CDlgDvrsetupNewDeviceInfo::CDlgDvrsetupNewDeviceInfo() : CNewSetupPage(IDD) {}

void CDlgDvrsetupNewDeviceInfo::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_INFO_NAME, m_editName);
    DDX_Control(pDX, IDC_NEW_INFO_CHECK, m_comboCheck);
    DDX_Control(pDX, IDC_NEW_INFO_TIME, m_comboTime);
    DDX_Control(pDX, IDC_NEW_INFO_WIZARD, m_comboWizard);
    DDX_Control(pDX, IDC_NEW_INFO_USERS, m_comboUsers);
    DDX_Control(pDX, IDC_NEW_INFO_OUTPUT, m_comboOutput);
    DDX_Control(pDX, IDC_NEW_INFO_SAVER, m_comboSaver);
    DDX_Control(pDX, IDC_NEW_INFO_STANDARD, m_comboStandard);
}

BOOL CDlgDvrsetupNewDeviceInfo::OnInitDialog() {
    // Must come first: it runs DoDataExchange, and until then the members have no window to fill.
    CDialog::OnInitDialog();
    const struct {
        int id, text;
    } labels[] = {{IDC_NEW_INFO_NAME_LABEL, lang::kDeviceNameInformationPageLabel766},
                  {IDC_NEW_INFO_CHECK_LABEL, lang::kPasswordCheck},
                  {IDC_NEW_INFO_TIME_LABEL, lang::kShowTime},
                  {IDC_NEW_INFO_WIZARD_LABEL, lang::kStartupWizard},
                  {IDC_NEW_INFO_USERS_LABEL, lang::kMaxNetworkUsers},
                  {IDC_NEW_INFO_OUTPUT_LABEL, lang::kOutputResolution},
                  {IDC_NEW_INFO_SAVER_LABEL, lang::kScreenSaver}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    m_editName.m_nInputMode = 1;
    m_editName.m_nMaxLength = NewDeviceCfg::kNameBytes;
    m_editName.m_bFreeInput = FALSE;
    // Off goes in before On because these three are shown and read by entry index, not by item
    // data.
    for (CComboBox* c : {&m_comboCheck, &m_comboTime, &m_comboWizard}) {
        c->AddString(GetLangString(lang::kOff));
        c->AddString(GetLangString(lang::kOn));
        c->SetCurSel(0);
    }
    for (const auto& e : kSaverEntries) {
        // The seconds are attached at the index AddString returns, so showing and reading depend
        // neither on the text nor on the position.
        int i = m_comboSaver.AddString(e.text ? CString(e.text) : GetLangString(lang::kNever));
        m_comboSaver.SetItemData(i, e.seconds);
    }
    m_comboSaver.SetCurSel(0);
    return TRUE;
}

int CDlgDvrsetupNewDeviceInfo::LoadDeviceCfg() {
    // A failed read returns before the shadow is touched, which keeps the last state the device
    // confirmed.
    if (!NewCfgGet(Device(), NewDeviceCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewDeviceInfo::FillDeviceCfgLists() {
    m_comboUsers.ResetContent();
    // The limit itself is an entry: a limit of 10 gives the eleven entries 0 to 10, and a limit of
    // 1000 stops at 255.
    const int last = std::min(int(m_cfg.maxNetUsersLimit), kMaxListedNetUsers);
    for (int i = 0; i <= last; ++i) {
        CString t;
        t.Format(L"%d", i);
        m_comboUsers.SetItemData(m_comboUsers.AddString(t), DWORD_PTR(i));
    }
    m_comboOutput.ResetContent();
    // The same value is the flag tested in the supported mask and the item data later stored as
    // outputResolution.
    for (const auto& r : kOutputResolutionList)
        if (m_cfg.supportedOutputs & r.value)
            m_comboOutput.SetItemData(m_comboOutput.AddString(CString(r.text)), r.value);
}

void CDlgDvrsetupNewDeviceInfo::ShowDeviceCfg() {
    m_editName.SetWindowText(m_cfg.Name().c_str());
    SelectIndex(m_comboCheck, m_cfg.permissionCheck);
    SelectIndex(m_comboTime, m_cfg.timeDisplay);
    SelectIndex(m_comboWizard, m_cfg.startupWizard);
    if (m_comboUsers.GetCount() > 0) {
        if (m_cfg.maxNetUsers > kMaxShownNetUsers) m_cfg.maxNetUsers = kMaxShownNetUsers;
        // The lowered value may still lack an entry: with a limit of 5 and a stored 20, 9 is not
        // found, nothing is selected, and ReadDeviceCfg takes 20 from the shadow.
        if (!SelectComboByData(m_comboUsers, m_cfg.maxNetUsers)) m_comboUsers.SetCurSel(-1);
    }
    if (!SelectComboByData(m_comboOutput, m_cfg.outputResolution)) m_comboOutput.SetCurSel(-1);
    // A value without an entry shows no selection, so that it goes back as read.
    if (!SelectComboByData(m_comboSaver, m_cfg.screenSaverSeconds)) m_comboSaver.SetCurSel(-1);
}

void CDlgDvrsetupNewDeviceInfo::ReadDeviceCfg() {
    CString name;
    m_editName.GetWindowText(name);
    m_cfg.SetName(name.GetString());
    m_cfg.permissionCheck = IndexOr(m_comboCheck, m_shadow.permissionCheck);
    m_cfg.timeDisplay = IndexOr(m_comboTime, m_shadow.timeDisplay);
    m_cfg.startupWizard = IndexOr(m_comboWizard, m_shadow.startupWizard);
    // The fallback is the shadow and not the working copy, in which ShowDeviceCfg may have lowered
    // this value.
    m_cfg.maxNetUsers = DataOr(m_comboUsers, m_shadow.maxNetUsers);
    m_cfg.screenSaverSeconds = DataOr(m_comboSaver, m_shadow.screenSaverSeconds);
    m_cfg.outputResolution = DataOr(m_comboOutput, m_shadow.outputResolution);
}

// Must run before WriteDeviceCfg, which relies on m_bOutputChanged as left here.
bool CDlgDvrsetupNewDeviceInfo::IsDeviceCfgChanged() {
    m_bOutputChanged = 0;
    if (m_cfg.outputResolution != m_shadow.outputResolution || m_bOutputPending) {
        m_bOutputChanged = 1;
        return true;
    }
    return m_cfg.Name() != m_shadow.Name() || m_cfg.permissionCheck != m_shadow.permissionCheck ||
           m_cfg.timeDisplay != m_shadow.timeDisplay || m_cfg.startupWizard != m_shadow.startupWizard ||
           m_cfg.maxNetUsers != m_shadow.maxNetUsers || m_cfg.screenSaverSeconds != m_shadow.screenSaverSeconds;
}

int CDlgDvrsetupNewDeviceInfo::WriteDeviceCfg() {
    _SERVER_INFO__* device = Device();
    if (!NewCfgSet(device, NewDeviceCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return kCfgFailure;
    m_shadow = m_cfg;
    if (m_bOutputChanged) {
        // The output change reaches the device only with 0x106; until it does, the next Set
        // sends both again, also when the old output is chosen back.
        NewOutputCfg output = MakeOutputCfg(m_cfg);
        // If this write is refused, the shadow already holds the new output and a plain comparison
        // would find no difference; the pending flag makes IsDeviceCfgChanged report a change
        // until a later 0x106 is accepted.
        m_bOutputPending = !NewCfgSet(device, NewOutputCfg::kCommand, kNewDeviceWide, &output, sizeof output);
        if (m_bOutputPending) return kCfgFailure;
    }
    return kCfgSuccess;
}

PageSteps CDlgDvrsetupNewDeviceInfo::Steps() {
    return {[this] { return LoadDeviceCfg() != 0; },
            [this] {
                // The lists come first and need the loaded record; ShowDeviceCfg can only select
                // entries that exist.
                FillDeviceCfgLists();
                ShowDeviceCfg();
            },
            [this] {
                ReadDeviceCfg();
                return true;
            },
            [this] { return IsDeviceCfgChanged(); },
            [this] { return WriteDeviceCfg(); },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// ---- Video standard

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewDeviceVideoFormat, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewDeviceVideoFormat, CNewSetupPage)
END_MESSAGE_MAP()

void CDlgDvrsetupNewDeviceVideoFormat::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_STANDARD, m_comboStandard);
}

BOOL CDlgDvrsetupNewDeviceVideoFormat::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_STANDARD_LABEL, GetLangString(lang::kVideoStandard));
    // The order matters, since videoStandard is shown and read as the entry index: NTSC is 0 and
    // PAL is 1.
    m_comboStandard.AddString(L"NTSC");
    m_comboStandard.AddString(L"PAL");
    m_comboStandard.SetCurSel(0);
    return TRUE;
}

int CDlgDvrsetupNewDeviceVideoFormat::LoadVideoSystem() {
    if (!NewCfgGet(Device(), NewVideoSystemCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

PageSteps CDlgDvrsetupNewDeviceVideoFormat::Steps() {
    return {[this] { return LoadVideoSystem() != 0; },
            [this] { SelectIndex(m_comboStandard, m_cfg.videoStandard); },
            [this] {
                m_cfg.videoStandard = IndexOr(m_comboStandard, m_shadow.videoStandard);
                return true;
            },
            [this] { return m_cfg.videoStandard != m_shadow.videoStandard; },
            [this] {
                // Reading and writing use different records, so the outgoing one is built from the
                // chosen standard and the shadow.
                NewVideoStandardCfg out = MakeVideoStandardCfg(m_cfg.videoStandard, m_shadow);
                if (!NewCfgSet(Device(), NewVideoStandardCfg::kCommand, kNewDeviceWide, &out, sizeof out))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}
