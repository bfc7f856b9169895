/*
 * Shows and saves the PTZ serial settings of one channel at a time, as list selections converted
 * to and from the device record. A refresh reads the chosen channel into a working copy and a
 * shadow; a save takes the lists into the copy, compares the two and writes the copy to the
 * channel selected then. The device must be set before the window is created, because the channel
 * list is built at that point.
 */
#include "new_ptz_page.h"

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_alarm_pages.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {
// Length of the channel list when the window is created without a device.
constexpr int kChannelsWithoutDevice = 4;
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewPtz, CNewSetupPage)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPagePtz, CDlgDvrsetupNewPtz)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewPtz, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_PTZ_CHANNEL, &CDlgDvrsetupNewPtz::OnSelchangeChannel)
    ON_CBN_SELCHANGE(IDC_NEW_PTZ_ENABLE, &CDlgDvrsetupNewPtz::OnSelchangeEnable)
END_MESSAGE_MAP()

void CDlgDvrsetupNewPtz::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_PTZ_CHANNEL, m_comboChannel);
    DDX_Control(pDX, IDC_NEW_PTZ_ENABLE, m_comboEnable);
    DDX_Control(pDX, IDC_NEW_PTZ_BAUD, m_comboBaud);
    DDX_Control(pDX, IDC_NEW_PTZ_PROTOCOL, m_comboProtocol);
    DDX_Control(pDX, IDC_NEW_PTZ_ADDRESS, m_comboAddress);
}

BOOL CDlgDvrsetupNewPtz::OnInitDialog() {
    CDialog::OnInitDialog();
    const struct {
        int id, text;
    } labels[] = {{IDC_NEW_PTZ_CHANNEL_LABEL, lang::kChannelLabels},
                  {IDC_NEW_PTZ_ENABLE_LABEL, lang::kEnableMotionPageLabel},
                  {IDC_NEW_PTZ_BAUD_LABEL, lang::kBaudRatePTZPageLabel},
                  {IDC_NEW_PTZ_PROTOCOL_LABEL, lang::kProtocolPTZPageLabel},
                  {IDC_NEW_PTZ_ADDRESS_LABEL, lang::kAddressPTZPageLabel}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    AddNumberedEntries(m_comboChannel, lang::kChannelNamePrefixS,
                       m_pDevice ? ReportedChannelCount(m_pDevice) : kChannelsWithoutDevice);
    AddOffOn(m_comboEnable);
    // Entries start at 1, so the list index is one less than the address shown: index 0 reads 1.
    for (size_t a = 1; a <= NewPtzCfg::kAddresses; ++a) {
        CString t;
        t.Format(L"%d", int(a));
        m_comboAddress.AddString(t);
    }
    // Baud rate and protocol travel as list indexes, so the entries must stay in the order of
    // these tables.
    for (const char* b : kPtzBaudNames) m_comboBaud.AddString(CString(b));
    for (const char* p : kPtzProtocolNames) m_comboProtocol.AddString(CString(p));
    for (CComboBox* c : {&m_comboAddress, &m_comboBaud, &m_comboProtocol}) c->SetCurSel(0);
    // SetCurSel sends no CBN_SELCHANGE, so the handler is called by hand to set the enabled state.
    OnSelchangeEnable();
    return TRUE;
}

int CDlgDvrsetupNewPtz::LoadRecord() {
    if (!m_pDevice) return 0;
    // The list index is the device's channel number; with nothing selected channel 0 is read. The
    // write in Steps picks its channel the same way, and the two must agree.
    const int channel = m_comboChannel.GetCurSel() < 0 ? 0 : m_comboChannel.GetCurSel();
    if (!NewCfgGet(m_pDevice, NewPtzCfg::kCommand, channel, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewPtz::FillControls() {
    // The record is turned into list indexes first; ReadControls passes the same four back in the
    // opposite direction.
    const PtzEntries e = PtzEntriesOf(m_cfg);
    m_comboEnable.SetCurSel(e.enabled);
    m_comboAddress.SetCurSel(e.address);
    m_comboProtocol.SetCurSel(e.protocol);
    m_comboBaud.SetCurSel(e.baudRate);
    OnSelchangeEnable();
}

// Disabled lists keep their selection, so baud rate, protocol and address are taken even while PTZ
// is switched off.
void CDlgDvrsetupNewPtz::ReadControls() {
    TakePtzEntries(
        {m_comboEnable.GetCurSel(), m_comboAddress.GetCurSel(), m_comboProtocol.GetCurSel(), m_comboBaud.GetCurSel()},
        &m_cfg);
}

bool CDlgDvrsetupNewPtz::IsChanged() const { return PtzChanged(m_cfg, m_shadow); }

// Without a device the read fails and the Save reports a write failure, so the
// frame's buttons come back.
PageSteps CDlgDvrsetupNewPtz::Steps() {
    return {[this] { return LoadRecord() != 0; },
            [this] { FillControls(); },
            [this] {
                ReadControls();
                // Values come only from lists, so there is no typed input to refuse.
                return true;
            },
            [this] { return IsChanged(); },
            [this] {
                const int channel = m_comboChannel.GetCurSel() < 0 ? 0 : m_comboChannel.GetCurSel();
                if (!NewCfgSet(m_pDevice, NewPtzCfg::kCommand, channel, &m_cfg, sizeof m_cfg)) return int(kCfgFailure);
                // Updated only after a successful write, so a failed one leaves the shadow at the
                // earlier values.
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewPtz::OnSelchangeChannel() { OnSelchangeReload(this, &m_state); }

void CDlgDvrsetupNewPtz::OnSelchangeEnable() {
    // Index 0 is off and -1 means no selection; both disable the three lists.
    const BOOL on = m_comboEnable.GetCurSel() > 0;
    for (CComboBox* c : {&m_comboBaud, &m_comboProtocol, &m_comboAddress}) c->EnableWindow(on);
}
