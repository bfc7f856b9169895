/*
 * Lets the user choose, for one alarm item, what the PTZ of each camera channel does. The combos
 * are made once in OnInitDialog, so the alarm kind must be set before the window is created. Steps
 * ties the work together: m_cfg is loaded and shown, rebuilt from the combos, compared with
 * m_shadow and sent. m_shadow holds the record as last read or saved, and supplies the value for a
 * row whose combos have no selection.
 */
#include "new_alarm_ptz_page.h"

#include <algorithm>
#include <cstring>

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_setup_jobs.h"
#include "vistrel/devcfg/commands.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// The values serve both as the record's actionType byte and as the entry index in the type lists.
enum PtzAction : int { kNoAction = 0, kPreset = 1, kCruise = 2, kTrack = 3 };

}  // namespace

// The ids jump from 2095 to 2098, so a row's id is looked up here rather than computed from the
// row.
const int CDlgDvrsetupNewAlarmToPTZ::s_nRowIds[kRows] = {2095, 2098, 2099, 2100, 2101, 2102, 2103, 2104,
                                                         2105, 2106, 2107, 2108, 2109, 2110, 2111, 2112};

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmToPTZ, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmToPTZ, CNewSetupPage)
    ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_NEW_APTZ_TYPE_FIRST, IDC_NEW_APTZ_TYPE_FIRST + 15,
                     &CDlgDvrsetupNewAlarmToPTZ::OnSelchangePtzType)
    ON_CBN_SELCHANGE(IDC_NEW_APTZ_ITEM, &CDlgDvrsetupNewAlarmToPTZ::OnSelchangePtzItem)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupNewAlarmToPTZ::OnInitDialog() {
    CDialog::OnInitDialog();
    // Without a device both counts are 0: the item list stays empty and the rows are all hidden.
    const _SERVER_INFO__* device = Device();
    const int channels = device ? device->NewDevInfo.channelCount : 0;
    const int inputs = device ? device->NewDevInfo.alarmInCount : 0;
    CFont* font = GetFont();
    const bool sensor = m_nAlarmKind == kAlarmLinkSensor;
    m_comboItem.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(230, 5, 410, 205),
                       this, IDC_NEW_APTZ_ITEM);
    m_comboItem.SetFont(font);
    const int prefix = sensor ? lang::kSensor : lang::kChannelLabels;
    for (int n = 1; n <= (sensor ? inputs : channels); ++n) {
        CString t;
        t.Format(L"%s %2d", GetLangString(prefix).GetString(), n);
        m_comboItem.AddString(t);
    }
    // On an empty list this selects nothing, and LoadAlarmPtzCfg then returns 0 because the item
    // is negative.
    m_comboItem.SetCurSel(0);
    SetDlgItemText(IDC_NEW_APTZ_ITEM_LABEL, GetLangString(prefix));
    GetDlgItem(IDC_NEW_APTZ_ITEM_LABEL)->MoveWindow(80, 5, 120, 25);
    const struct {
        int id, text, x, width;
    } heads[] = {{IDC_NEW_APTZ_HEAD_CHANNEL, lang::kNoPTZLinkageColumn, 80, 38},
                 {IDC_NEW_APTZ_HEAD_TYPE, lang::kAction, 130, 180},
                 {IDC_NEW_APTZ_HEAD_NUMBER, lang::kNumber, 350, 180}};
    for (const auto& h : heads) {
        SetDlgItemText(h.id, GetLangString(h.text));
        GetDlgItem(h.id)->MoveWindow(h.x, 30, h.width, 25);
    }
    m_nRows = std::min(channels, int(kRows));
    for (int r = 0; r < kRows; ++r) {
        CWnd* number = GetDlgItem(s_nRowIds[r]);
        if (r >= m_nRows) {
            // The combos of a row past m_nRows are not created, so code that touches them has to
            // stop at m_nRows.
            number->ShowWindow(SW_HIDE);
            continue;
        }
        const int y = 55 + 24 * r;  // 16 rows end inside the page
        number->MoveWindow(80, y, 80, 24);
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
        // The height of 130 includes the opened list. The id is the first id plus the row, which
        // OnSelchangePtzType relies on to find the row again.
        m_comboType[r].Create(style, CRect(130, y, 310, y + 130), this, IDC_NEW_APTZ_TYPE_FIRST + r);
        m_comboType[r].SetFont(font);
        // Consecutive text ids keep entries 0 to 3 in step with PtzAction.
        static_assert(lang::kTrack == lang::kNonePTZLinkageAction + 3);
        for (int t = lang::kNonePTZLinkageAction; t <= lang::kTrack; ++t) m_comboType[r].AddString(GetLangString(t));
        m_comboType[r].SetCurSel(0);
        m_comboNumber[r].Create(style, CRect(350, y, 530, y + 130), this, IDC_NEW_APTZ_NUMBER_FIRST + r);
        m_comboNumber[r].SetFont(font);
    }
    return TRUE;
}

int CDlgDvrsetupNewAlarmToPTZ::LoadAlarmPtzCfg() {
    const int command = AlarmLinkCommandsOf(m_nAlarmKind).ptz;
    const int item = m_comboItem.GetCurSel();
    if (command < 0 || item < 0) return 0;
    if (!NewCfgGet(Device(), DWORD(command), item, &m_cfg, sizeof m_cfg)) return 0;
    // Reached only after a successful read, so a failed one leaves m_shadow as it was.
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmToPTZ::UpdatePtzNumberList(int fromRecord, int row) {
    if (row < 0 || row >= m_nRows) return;
    CComboBox& list = m_comboNumber[row];
    const NewAlarmPtzCfg::Entry& stored = m_cfg.entries[row];
    int type = m_comboType[row].GetCurSel();
    // A stored type outside 1 to 3 leaves the type combo's selection in charge, which
    // ShowAlarmPtzCfg has just set: 0 for no action, -1 for a type above 3. Both end in an empty
    // number list.
    if (fromRecord && stored.actionType >= kPreset && stored.actionType <= kTrack) {
        type = stored.actionType;
        m_comboType[row].SetCurSel(type);
    }
    list.ResetContent();
    switch (type) {
    case kPreset:
        // The text is one above the stored number: a stored 4 selects the entry that reads 5.
        for (int n = 1; n <= kPresets; ++n) {
            CString t;
            t.Format(L"%3d", n);
            list.AddString(t);
        }
        list.SetCurSel(0);
        // The stored number is the entry's index; 128 has none.
        if (fromRecord) list.SetCurSel(stored.number < kPresets ? stored.number : -1);
        break;
    case kCruise:
        if (fromRecord) {
            list.SetCurSel(list.AddString(L"1"));
        } else {
            // Only the line count is used. If the call fails or the count is not 1, the list stays
            // empty and ReadAlarmPtzControls turns the row into no action.
            LONG lines = 0;
            BYTE table[1024] = {};
            const _SERVER_INFO__* device = Device();
            // Offered only when the channel has exactly one cruise line.
            if (device && DVR_GetCruise(device->Instance, device->LoginID, row, &lines, table) && lines == 1)
                list.SetCurSel(list.AddString(L"1"));
        }
        break;
    case kTrack:
        list.SetCurSel(list.AddString(L"1"));
        // A stored number other than 0 shows as blank, and reading then keeps it from m_shadow.
        if (fromRecord) list.SetCurSel(stored.number == 0 ? 0 : -1);
        break;
    default: break;
    }
}

void CDlgDvrsetupNewAlarmToPTZ::ShowAlarmPtzCfg() {
    for (int r = 0; r < m_nRows; ++r) {
        const uint8_t type = m_cfg.entries[r].actionType;
        m_comboType[r].SetCurSel(type <= kTrack ? type : -1);
        UpdatePtzNumberList(1, r);
    }
    // This has to follow the loop, which would otherwise refill the locked row.
    if (m_nAlarmKind == kAlarmLinkMotion) LockOwnChannelPtz();
}

void CDlgDvrsetupNewAlarmToPTZ::LockOwnChannelPtz() {
    // Every row is enabled first, because the row locked for the item chosen before may now be
    // free.
    for (int r = 0; r < m_nRows; ++r) {
        m_comboType[r].EnableWindow(TRUE);
        m_comboNumber[r].EnableWindow(TRUE);
    }
    const int own = m_comboItem.GetCurSel();
    // Motion items are channels, so the item index is also the row index. Item 20 of a 32-channel
    // device has index 19 and no row to lock.
    if (own < 0 || own >= m_nRows) return;
    m_comboType[own].SetCurSel(kNoAction);
    m_comboNumber[own].ResetContent();
    m_comboType[own].EnableWindow(FALSE);
    m_comboNumber[own].EnableWindow(FALSE);
}

void CDlgDvrsetupNewAlarmToPTZ::ReadAlarmPtzControls() {
    std::memset(&m_cfg, 0, sizeof m_cfg);  // reserved bytes go out as 0
    for (int r = 0; r < m_nRows; ++r) {
        const int type = m_comboType[r].GetCurSel();
        const int number = m_comboNumber[r].GetCurSel();
        NewAlarmPtzCfg::Entry& e = m_cfg.entries[r];
        // A row with a number selected stores both indexes. A row with a valid type but an empty
        // number list takes neither branch and keeps the zeros from the memset, which mean no
        // action.
        if (type < 0 || (m_comboNumber[r].GetCount() > 0 && number < 0)) {
            // A value without an entry goes back as read.
            e.actionType = m_shadow.entries[r].actionType;
            e.number = m_shadow.entries[r].number;
        } else if (m_comboNumber[r].GetCount() > 0) {
            e.actionType = uint8_t(type);
            e.number = uint8_t(number);
        }
    }
}

bool CDlgDvrsetupNewAlarmToPTZ::IsAlarmPtzChanged() const {
    // Comparing whole records would also see the reserved bytes, which ReadAlarmPtzControls sets
    // to 0 whatever the device sent.
    for (int r = 0; r < kRows; ++r)
        if (m_cfg.entries[r].actionType != m_shadow.entries[r].actionType ||
            m_cfg.entries[r].number != m_shadow.entries[r].number)
            return true;
    return false;
}

PageSteps CDlgDvrsetupNewAlarmToPTZ::Steps() {
    return {[this] { return LoadAlarmPtzCfg() != 0; },
            [this] { ShowAlarmPtzCfg(); },
            [this] {
                ReadAlarmPtzControls();
                return true;
            },
            [this] { return IsAlarmPtzChanged(); },
            [this] {
                if (!NewCfgSet(Device(), DWORD(AlarmLinkCommandsOf(m_nAlarmKind).ptz), m_comboItem.GetCurSel(), &m_cfg,
                               sizeof m_cfg))
                    return int(kCfgFailure);
                // After a failed save m_shadow keeps the old values, so IsAlarmPtzChanged still
                // reports the edit.
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewAlarmToPTZ::OnSelchangePtzType(UINT id) {
    // The 0 makes the type just chosen count, not the one in the record.
    UpdatePtzNumberList(0, int(id) - IDC_NEW_APTZ_TYPE_FIRST);
}

void CDlgDvrsetupNewAlarmToPTZ::OnSelchangePtzItem() { ReadNewItem(); }
