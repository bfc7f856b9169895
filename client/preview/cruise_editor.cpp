// The cruise line editor of DevType 2 channels and its point dialog.
#include <cstring>

#include "client_seams.h"
#include "lang_ids.h"
#include "ptz_panels.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using vistrel::devcfg::CruisePoint;
using vistrel::devcfg::kCruiseDwellTimes;
using vistrel::devcfg::kCruiseMaxLinePoints;
using vistrel::devcfg::NewPresetNameCfg;

namespace {

void Show(int text) { ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK); }

// Counts UTF-8 bytes rather than characters. It is the limit given to the name box and the length
// at which OnSaveLine cuts the converted text.
const size_t kLineNameBytes = 9;

}  // namespace

// Everything shown comes from m_table, which is already loaded, so opening the editor reads
// nothing from the device. Preset names are read later by ReadPresets, when a point is added or
// edited.
BOOL CDlgPreSetCruisePointEx::OnInitDialog() {
    CDialog::OnInitDialog();
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    // The dialog does not rely on device and channel pointers staying valid while it is open. Each
    // handler that needs them asks m_held again and gives up if the lookup fails.
    if (!m_held.FindOrEnd(this, &device, &channel)) return TRUE;
    CString caption;
    caption.Format(L"%s[%s - %s]", GetLangString(lang::kCruiseSettings).GetString(), device->ServerName,
                   channel->ChName);
    SetWindowText(caption);
    const struct {
        UINT id;
        int text;
    } texts[] = {{IDC_LINE_LABEL, lang::kCruiseRoute},
                 {IDC_NAME_LABEL, lang::kNameCruiseLineList},
                 {IDC_ADD, lang::kAddCruiseEditorButton},
                 {IDC_DELETE, lang::kDeleteCruiseEditorButton},
                 {IDC_MODIFY, lang::kModifyCruiseEditorButton},
                 {IDC_TOP, lang::kTop},
                 {IDC_UP, lang::kUp},
                 {IDC_DOWN, lang::kDown},
                 {IDC_BOTTOM, lang::kBottom},
                 {IDC_SAVE, lang::kSavePresetDialog},
                 {IDC_START, lang::kStartCruise},
                 {IDC_STOP, lang::kStopCruise}};
    for (const auto& t : texts) SetDlgItemText(t.id, GetLangString(t.text));
    m_list.SubclassDlgItem(IDC_POINTS, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, GetLangString(lang::kPresetCruisePointList), LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, GetLangString(lang::kDwellTimeCruisePointList), LVCFMT_LEFT, 120);
    m_name.SubclassDlgItem(IDC_NAME, this);
    m_name.m_nInputMode = 1;
    m_name.m_nMaxLength = kLineNameBytes;
    m_lines.SubclassDlgItem(IDC_LINES, this);
    CString item;
    for (size_t i = 0; i < m_table.Lines(); ++i) {
        // Line numbers count from 0 in the table and from 1 on screen, so number 0 is listed as
        // "1". The combo position i is the table index, which can differ from the line number.
        item.Format(L"%d", int(m_table.LineNumber(i) + 1));
        m_lines.AddString(item);
    }
    // SetCurSel sends no CBN_SELCHANGE, so OnLineChanged does not run here and the points have to
    // be filled by the explicit call below.
    if (m_table.Lines()) m_lines.SetCurSel(m_nLine);
    FillPointList();
    return TRUE;
}

BOOL CDlgPreSetCruisePointEx::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == IDC_LINES && HIWORD(wParam) == CBN_SELCHANGE) {
        OnLineChanged();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_ADD: OnAddPoint(); return TRUE;
        case IDC_DELETE: OnDeletePoint(); return TRUE;
        case IDC_MODIFY: EditPoint(); return TRUE;
        case IDC_TOP: MovePoint(0); return TRUE;
        case IDC_UP: MovePoint(1); return TRUE;
        case IDC_DOWN: MovePoint(2); return TRUE;
        case IDC_BOTTOM: MovePoint(3); return TRUE;
        case IDC_SAVE: OnSaveLine(); return TRUE;
        case IDC_START: OnStartCruise(true); return TRUE;
        case IDC_STOP: OnStartCruise(false); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPreSetCruisePointEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
    // A double click on empty space also arrives here. SelectedPoint then returns -1 and EditPoint
    // does nothing.
    if (h->idFrom == IDC_POINTS && h->code == NM_DBLCLK) {
        EditPoint();
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

int CDlgPreSetCruisePointEx::SelectedPoint() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

// Rebuilds the name and the rows from m_table, so row j is point j of the line. Handlers use the
// selected row directly as a point index, which holds only if this runs after every change to the
// points. A name typed but not saved is replaced by the stored one.
void CDlgPreSetCruisePointEx::FillPointList() {
    m_list.DeleteAllItems();
    const size_t line = size_t(m_nLine);
    m_name.SetWindowText(vistrel::Utf8ToWide(m_table.Name(line)).c_str());
    const auto& points = m_table.Points(line);
    CString cell;
    for (size_t j = 0; j < points.size(); ++j) {
        // Presets are stored from 0 and shown from 1, so preset 4 appears as "05". The dwell time
        // is shown as stored.
        cell.Format(L"%02d", int(points[j].preset) + 1);
        m_list.InsertItem(int(j), cell);
        cell.Format(L"%02d", int(points[j].dwell));
        m_list.SetItemText(int(j), 1, cell);
    }
    // The button closes once the line is full or when there is no line at all. OnAddPoint repeats
    // both tests before it touches the table.
    GetDlgItem(IDC_ADD)->EnableWindow(line < m_table.Lines() && points.size() < kCruiseMaxLinePoints);
}

void CDlgPreSetCruisePointEx::OnLineChanged() {
    const int sel = m_lines.GetCurSel();
    if (sel < 0) return;
    // Unsaved point edits of the line being left stay in m_table and reappear when it is selected
    // again. Nothing is sent to the device on a change of line.
    m_nLine = sel;
    FillPointList();
}

// Saving needs the channel to be in a wall window as well as found. OnStartCruise leaves out the
// window test and uses the lookup alone.
bool CDlgPreSetCruisePointEx::Usable(_SERVER_INFO__** d, _CHANNEL_INFO__** c) {
    return m_held.FindOrEnd(this, d, c) && (*c)->WallIndex >= 0;
}

bool CDlgPreSetCruisePointEx::ReadPresets(NewPresetNameCfg* record) {
    // Clearing first means a failed lookup leaves a record with no preset enabled instead of
    // uninitialised memory. Callers still stop on false and do not open the point dialog.
    std::memset(record, 0, sizeof *record);
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!m_held.FindOrEnd(this, &device, &channel)) return false;
    DWORD returned = 0;
    if (DVR_GetDVRConfig(device->Instance, device->LoginID, NewPresetNameCfg::kCommand, channel->ChNo, record,
                         sizeof *record, &returned))
        return true;
    Show(lang::kFailedReadPresetNames);
    return false;
}

void CDlgPreSetCruisePointEx::OnAddPoint() {
    const size_t line = size_t(m_nLine);
    if (line >= m_table.Lines() || m_table.Points(line).size() >= kCruiseMaxLinePoints) return;
    // The table has a byte budget shared by its lines, so a line with few points can still be
    // refused. Testing before the dialog opens spares the user from filling in a point that cannot
    // be stored.
    if (m_table.FreeBytes() < vistrel::devcfg::kCruisePointBytes) {
        Show(lang::kOperationFailed);
        return;
    }
    auto presets = std::make_unique<NewPresetNameCfg>();
    if (!ReadPresets(presets.get())) return;
    CDlgPreSetCruiseTimeEx dlg(*presets, CruisePoint{0, 1, 5}, this);
    if (dlg.DoModal() != IDOK) return;
    // Only the table in memory changes. The device receives the line when OnSaveLine runs.
    m_table.AddPoint(line, dlg.m_point);
    FillPointList();
}

void CDlgPreSetCruisePointEx::EditPoint() {
    const int r = SelectedPoint();
    if (r < 0) return;
    auto presets = std::make_unique<NewPresetNameCfg>();
    if (!ReadPresets(presets.get())) return;
    // The dialog starts from the point's present values and works on its own m_point, so
    // cancelling leaves the table as it was.
    CDlgPreSetCruiseTimeEx dlg(*presets, m_table.Points(size_t(m_nLine))[size_t(r)], this);
    if (dlg.DoModal() != IDOK) return;
    m_table.SetPoint(size_t(m_nLine), size_t(r), dlg.m_point);
    FillPointList();
}

void CDlgPreSetCruisePointEx::OnDeletePoint() {
    const int r = SelectedPoint();
    if (r < 0) return;
    m_table.DeletePoint(size_t(m_nLine), size_t(r));
    FillPointList();
}

// The argument how is 0 for top, 1 for up, 2 for down and 3 for bottom. With four points last is
// 3: row 2 goes to 0, 1, 3 or 3 respectively.
void CDlgPreSetCruisePointEx::MovePoint(int how) {
    const int r = SelectedPoint();
    const int last = int(m_table.Points(size_t(m_nLine)).size()) - 1;
    if (r < 0) return;
    const int to = how == 0 ? 0 : how == 1 ? r - 1 : how == 2 ? r + 1 : last;
    // A point already at the end it would move towards stays put. This also keeps r - 1 from
    // becoming -1, which the size_t cast below would turn into a huge index, and r + 1 from
    // passing the last point.
    if ((how < 2 && r == 0) || (how >= 2 && r == last)) return;
    m_table.MovePoint(size_t(m_nLine), size_t(r), size_t(to));
    FillPointList();
    // FillPointList deleted all rows and the selection with them. Selecting the point at its new
    // row lets repeated clicks on up or down keep moving the same one.
    m_list.SetItemState(to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetFocus();
}

void CDlgPreSetCruisePointEx::OnSaveLine() {
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!Usable(&device, &channel)) return;
    std::vector<vistrel::devcfg::CruiseEntry> entries;
    if (!m_table.Entries(size_t(m_nLine), &entries)) {  // more than 16 points
        Show(lang::kOperationFailed);
        return;
    }
    // The call takes a fixed array of 16 entries. Entries has refused longer lines above, so the
    // loop stays inside it, and unused entries remain zero.
    CruisePointEntry points[16] = {};
    for (size_t i = 0; i < entries.size(); ++i) {
        points[i].preset = entries[i].preset;
        points[i].speed = entries[i].speed;
        points[i].dwell = entries[i].dwell;
    }
    CString typed;
    m_name.GetWindowText(typed);
    // Conversion can lengthen the text: nine characters of two bytes each become 18 bytes. The cut
    // brings it back to nine at most, which also keeps the copy below well inside the zeroed
    // buffer and leaves it terminated.
    const std::string utf8 = vistrel::devcfg::CutUtf8(vistrel::WideToUtf8(typed.GetString()), kLineNameBytes);
    char name[260] = {};
    std::memcpy(name, utf8.data(), utf8.size());
    // This call reports success as 0, while DVR_SetCruise reports it as 1. Once it has succeeded,
    // DVR_ExitDVRConfig must follow on every path, so the exit comes before the write's result is
    // examined.
    if (DVR_EnterDVRConfig(device->Instance, device->LoginID) != 0) {
        Show(lang::kOperationFailed);
        return;
    }
    const LONG r =
        DVR_SetCruise(device->Instance, device->LoginID, channel->ChNo, m_nLine, points, LONG(entries.size()), name);
    DVR_ExitDVRConfig(device->Instance, device->LoginID);
    if (r != 1) {
        Show(lang::kOperationFailed);
        return;
    }
    // The name enters the table only after the device has accepted the line. After a failed save
    // the typed text is still in the box and the point edits are still in the table, so saving can
    // be tried again.
    m_table.SetName(size_t(m_nLine), utf8);
    // Only the saved line goes back to the panel: the other lines' edits were not written.
    m_pPanel->LineSaved(device, channel, size_t(m_nLine), utf8, m_table.Points(size_t(m_nLine)));
    Show(lang::kSavedSuccessfully);
}

void CDlgPreSetCruisePointEx::OnStartCruise(bool start) {
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    // The camera runs the line with or without a wall window.
    if (size_t(m_nLine) >= m_table.Lines() || !m_held.FindOrEnd(this, &device, &channel)) return;
    // The camera gets the line number from the table, counted from 0, not the combo position: the
    // line listed as "1" is sent as 0. Only the low byte of the number is passed. The points run
    // are those the device holds, since unsaved edits have not been sent.
    DVR_PTZStartCruise(device->Instance, device->LoginID, channel->ChNo,
                       start ? DVR_CRUISE_LINE_START : DVR_CRUISE_LINE_STOP,
                       LONG(m_table.LineNumber(size_t(m_nLine)) & 0xFF));
}

// ---- point dialog ----

BOOL CDlgPreSetCruiseTimeEx::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kCruisePoint));
    SetDlgItemText(IDC_PRESET_LABEL, GetLangString(lang::kPresetCruisePointList));
    SetDlgItemText(IDC_SPEED_LABEL, GetLangString(lang::kSpeed));
    SetDlgItemText(IDC_TIME_LABEL, GetLangString(lang::kDwellTimeCruisePointList));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    m_preset.SubclassDlgItem(IDC_PRESET, this);
    m_speed.SubclassDlgItem(IDC_SPEED, this);
    m_time.SubclassDlgItem(IDC_TIME, this);
    CString item;
    int selected = -1;
    for (int i = 0; i < int(NewPresetNameCfg::kPresets); ++i) {
        // Disabled presets get no entry, so a combo position is not a preset index. With only
        // presets 0 and 4 enabled, the entries "001" and "005" sit at positions 0 and 1 and carry
        // 0 and 4 as item data.
        if (!m_presets.enabled[i]) continue;
        item.Format(L"%03d", i + 1);
        const int at = m_preset.AddString(item);
        m_preset.SetItemData(at, DWORD_PTR(i));
        if (i == m_point.preset) selected = at;
    }
    // If the point's preset is no longer enabled, the first enabled one is selected instead. With
    // none enabled there is no selection and UpdateOk keeps OK disabled.
    if (m_preset.GetCount() > 0) m_preset.SetCurSel(selected >= 0 ? selected : 0);
    for (int s = 1; s <= 8; ++s) {
        item.Format(L"%d", s);
        m_speed.AddString(item);
    }
    // Speeds 1 to 8 map to positions 0 to 7. Another value selects nothing, and since UpdateOk
    // does not look at the speed, it does not block OK.
    m_speed.SetCurSel(m_point.speed >= 1 && m_point.speed <= 8 ? m_point.speed - 1 : -1);
    int timeSel = -1;
    for (size_t i = 0; i < kCruiseDwellTimes.size(); ++i) {
        item.Format(L"%u", unsigned(kCruiseDwellTimes[i]));
        m_time.AddString(item);
        if (kCruiseDwellTimes[i] == m_point.dwell) timeSel = int(i);
    }
    // A dwell time that is not in the table leaves the box unselected, so OK stays disabled until
    // the user picks one.
    m_time.SetCurSel(timeSel);
    // Both calls depend on the selections made above, and setting those by code raised no
    // notification that would have triggered them.
    ShowPresetName();
    UpdateOk();
    return TRUE;
}

BOOL CDlgPreSetCruiseTimeEx::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == CBN_SELCHANGE && (LOWORD(wParam) == IDC_PRESET || LOWORD(wParam) == IDC_TIME)) {
        if (LOWORD(wParam) == IDC_PRESET) ShowPresetName();
        UpdateOk();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPreSetCruiseTimeEx::ShowPresetName() {
    const int sel = m_preset.GetCurSel();
    CString name;
    if (sel >= 0) {
        // The names are indexed by preset, so the index has to come from the item data and not
        // from the position in the shortened list.
        const size_t i = size_t(m_preset.GetItemData(sel));
        name = vistrel::Utf8ToWide(vistrel::FieldText(m_presets.names[i], NewPresetNameCfg::kNameBytes)).c_str();
    }
    SetDlgItemText(IDC_NAME, name);
}

// OK needs an enabled preset and a dwell time.
void CDlgPreSetCruiseTimeEx::UpdateOk() {
    GetDlgItem(IDOK)->EnableWindow(m_preset.GetCurSel() >= 0 && m_time.GetCurSel() >= 0);
}

void CDlgPreSetCruiseTimeEx::OnOK() {
    const int preset = m_preset.GetCurSel(), time = m_time.GetCurSel();
    // Repeats the condition of UpdateOk, so that a missing selection can never be used as an index
    // below.
    if (preset < 0 || time < 0) return;
    m_point.preset = uint8_t(m_preset.GetItemData(preset));
    m_point.speed = uint8_t(m_speed.GetCurSel() + 1);
    // The position is used directly as an index into kCruiseDwellTimes. The box must therefore
    // keep the order in which OnInitDialog filled it.
    m_point.dwell = uint16_t(kCruiseDwellTimes[size_t(time)]);
    CDialog::OnOK();
}
