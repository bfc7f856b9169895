/*
 * Lets the user tick the channels that a copy goes to and returns them as a bit mask. OnInitDialog
 * locks the source channel's box, the two click handlers keep the "all" box and the single boxes
 * in step, and OnOK merges the ticks into m_dwSelMask.
 */
#include "dlg_sel_channel.h"

#include "event_page.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/orxcfg/page_ops.h"

BEGIN_MESSAGE_MAP(DlgSelChnnel, CDialog)
    ON_BN_CLICKED(IDC_ORX_ALL_CHANNELS, &DlgSelChnnel::OnSelectAll)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_ORX_CHANNEL1, IDC_ORX_CHANNEL1 + 15, &DlgSelChnnel::OnChannelBox)
END_MESSAGE_MAP()

DlgSelChnnel::DlgSelChnnel(CWnd* parent, int channels)
    : CDialog(IDD_ORX_SEL_CHANNEL, parent),
      m_nChannels(channels < 0    ? 0
                  : channels > 16 ? 16
                                  : channels) {}

BOOL DlgSelChnnel::OnInitDialog() {
    CDialog::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgSelChnnel");
    for (int k = m_nChannels; k < 16; ++k) {
        EnableItem(this, IDC_ORX_CHANNEL1 + k, false);
        EnableItem(this, IDC_ORX_CHANNEL_LABEL1 + k, false);
    }
    // Only the lowest set bit is taken as the source; its box is ticked and locked so it cannot be
    // cleared.
    for (int k = 0; k < m_nChannels; ++k) {
        if (m_dwSelMask >> k & 1) {
            SetCheck(this, IDC_ORX_CHANNEL1 + k, true);
            EnableItem(this, IDC_ORX_CHANNEL1 + k, false);
            break;
        }
    }
    return TRUE;
}

void DlgSelChnnel::OnSelectAll() {
    const bool on = Checked(this, IDC_ORX_ALL_CHANNELS);
    for (int k = 0; k < 16; ++k) {
        HWND box = ::GetDlgItem(GetSafeHwnd(), IDC_ORX_CHANNEL1 + k);
        // Disabled boxes are the source and the channels the device lacks; both keep their state.
        if (box && ::IsWindowEnabled(box)) SetCheck(this, IDC_ORX_CHANNEL1 + k, on);
    }
}

void DlgSelChnnel::OnChannelBox(UINT) { SyncAllChannelsBox(this, m_nChannels); }

void DlgSelChnnel::OnOK() {
    bool checked[16] = {};
    for (int k = 0; k < 16; ++k) checked[k] = Checked(this, IDC_ORX_CHANNEL1 + k);
    // With a preset mask of 4, ticking channel 1 gives 5.
    m_dwSelMask |= vistrel::orxcfg::PickerMask(checked);
    CDialog::OnOK();
}
