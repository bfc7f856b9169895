// The cruise line panel of the preview's lower tabs and the DevType 1 cruise
// dialogs (points and dwell time).
#include "ptz_panels.h"

#include <gdiplus.h>

#include <cstring>
#include <memory>

#include "client_messages.h"
#include "client_seams.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using ptzcore::CruiseStore;
using vistrel::devcfg::CruiseTable;

namespace {

void Log(_SERVER_INFO__* d, _CHANNEL_INFO__* c, int text) { AddEventLog(LOG_OPERATION, d, c, GetLangString(text)); }
void Show(int text) { ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK); }

// "<title>[<device> - <channel>]".
CString Caption(const _SERVER_INFO__* d, const _CHANNEL_INFO__* c) {
    CString s;
    s.Format(L"%s[%s - %s]", GetLangString(lang::kCruiseSettings).GetString(), d->ServerName, c->ChName);
    return s;
}

}  // namespace

// The panel owns the background image loaded in OnInitDialog. GDI+ objects have to be deleted
// before GDI+ is shut down, so the panel must not outlive it.
CDlgPreSetCruiseLine::~CDlgPreSetCruiseLine() { delete m_pBack; }

BOOL CDlgPreSetCruiseLine::OnInitDialog() {
    CDialog::OnInitDialog();
    const CString skin = theApp.m_strSkinDir;
    // For a missing or unreadable picture this still returns an object, with the failure held in
    // its status. WM_PAINT therefore tests GetLastStatus as well as the pointer.
    m_pBack = Gdiplus::Image::FromFile(skin + L"Preview_list_bk.png");
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, GetLangString(lang::kCruiseRoute), LVCFMT_LEFT, 90);
    m_list.InsertColumn(1, GetLangString(lang::kNameCruiseLineList), LVCFMT_LEFT, 100);
    const UINT ids[3] = {IDC_ADD, IDC_DELETE, IDC_REFRESH};
    const wchar_t* const pictures[3] = {L"Ptz_Add.png", L"Ptz_Delete.png", L"SetPreset_Refresh.png"};
    CPngButton* buttons[3] = {&m_btnAdd, &m_btnDelete, &m_btnRefresh};
    // The loop below forms each tooltip id as kAddCruisePanel + i, so the three texts must have
    // consecutive ids in the order add, delete, refresh. The assertion stops the build if the
    // distance from first to last changes.
    static_assert(lang::kRefreshCruisePanel == lang::kAddCruisePanel + 2);
    for (int i = 0; i < 3; ++i) {
        buttons[i]->SubclassDlgItem(ids[i], this);
        buttons[i]->SetPngImage(skin + pictures[i]);
        buttons[i]->SetToolTip(GetLangString(lang::kAddCruisePanel + i));
    }
    // Adding is off until RefreshLines has read a channel and found that it has no lines.
    m_btnAdd.EnableWindow(FALSE);
    CRect r;
    GetClientRect(&r);
    // A WM_SIZE that arrived before the controls were attached could not place them. Sending one
    // now with the present client size does the first layout.
    SendMessage(WM_SIZE, 0, MAKELPARAM(r.Width(), r.Height()));
    return TRUE;
}

LRESULT CDlgPreSetCruiseLine::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PANEL_REFRESH: RefreshLines(); return 0;
    case WM_SIZE: {
        // With a client area of 300 by 200 the list is 280 wide and 160 high. The buttons stand at
        // y 165, with refresh at x 140, add at 190 and delete at 240. The window handle tests are
        // needed because WM_SIZE can arrive before OnInitDialog has attached the controls.
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        if (m_list.m_hWnd) m_list.MoveWindow(10, 0, std::max(0, cx - 20), std::max(0, cy - 40), TRUE);
        if (m_btnDelete.m_hWnd) m_btnDelete.MoveWindow(cx - 60, cy - 35, 50, 25);
        if (m_btnAdd.m_hWnd) m_btnAdd.MoveWindow(cx - 110, cy - 35, 50, 25);
        if (m_btnRefresh.m_hWnd) m_btnRefresh.MoveWindow(cx - 160, cy - 35, 50, 25);
        break;
    }
    case WM_PAINT: {
        // Creating the paint DC validates the window. Without it Windows would keep sending
        // WM_PAINT, since this case returns without calling the base class.
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        if (m_pBack && m_pBack->GetLastStatus() == Gdiplus::Ok)
            DrawImageInRect(&dc, r, TRUE, m_pBack);
        else
            dc.FillSolidRect(&r, RGB(38, 42, 50));
        return 0;
    }
    default: break;
    }
    return CPanelDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPreSetCruiseLine::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_REFRESH: RefreshLines(); return TRUE;
        case IDC_ADD: OnAddLine(); return TRUE;
        case IDC_DELETE: OnDeleteLine(); return TRUE;
        default: break;
        }
    }
    return CPanelDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPreSetCruiseLine::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
    if (h->idFrom == IDC_LIST && h->code == NM_DBLCLK) {
        OnLineDblClk();
        *pResult = 0;
        return TRUE;
    }
    return CPanelDialog::OnNotify(wParam, lParam, pResult);
}

// Loads the channel's lines into m_table and records in m_owner whose they are. It does not touch
// the list, so callers follow it with FillLineList.
bool CDlgPreSetCruiseLine::ReadLines(const WallTarget& t, bool log) {
    m_table.Clear();
    // The owner is dropped before the device is asked. If the read fails, m_owner.Is(t) is then
    // false and the handlers read again instead of acting on an empty table as if it were the
    // channel's.
    m_owner = CopyOwner();
    std::vector<uint8_t> table(vistrel::devcfg::kCruiseTableBytes, 0);
    LONG lines = 0;
    // A table whose count or offsets do not fit counts as a failed read.
    const bool ok = DVR_GetCruise(t.device->Instance, t.device->LoginID, t.channel->ChNo, &lines, table.data()) == 1 &&
                    m_table.Load(table.data(), lines);
    if (ok) m_owner.Set(t);
    if (log) Log(t.device, t.channel, ok ? lang::kPresetsRead : lang::kFailedReadPresets);
    return ok;
}

void CDlgPreSetCruiseLine::RefreshLines() {
    m_table.Clear();
    m_owner = CopyOwner();
    m_list.DeleteAllItems();
    // The table, owner and list are already empty here, so with nothing playing the panel shows no
    // lines instead of those of the previous channel.
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return;
    bool enableAdd = false;
    // Only a successful read that finds zero lines enables Add. A failed read also leaves the
    // table empty, but the condition keeps the button disabled then, as it does for the other
    // kinds of cruise storage.
    if (KindOf(t.device->DevType).ptz.cruise == CruiseStore::Lines && ReadLines(t, true))
        enableAdd = m_table.Lines() == 0;
    FillLineList();
    m_btnAdd.EnableWindow(enableAdd);
}

// Draws from m_table without asking the device. Rows are inserted in table order, so a row number
// is also the table index that editing, deleting and LineSaved rely on.
void CDlgPreSetCruiseLine::FillLineList() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return;
    m_list.DeleteAllItems();
    const CruiseStore store = KindOf(t.device->DevType).ptz.cruise;
    if (store == CruiseStore::Lines) {
        CString number;
        for (size_t i = 0; i < m_table.Lines(); ++i) {
            number.Format(L"%d", int(m_table.LineNumber(i) + 1));
            m_list.InsertItem(int(i), number);
            m_list.SetItemText(int(i), 1, vistrel::Utf8ToWide(m_table.Name(i)).c_str());
        }
    } else if (store == CruiseStore::Record) {
        // This kind of storage has one fixed route and no table. The row exists to be double
        // clicked, which opens the dialog that reads the points itself.
        m_list.InsertItem(0, L"001");
        m_list.SetItemText(0, 1, GetLangString(lang::kDefaultRoute));
    }
}

void CDlgPreSetCruiseLine::OnLineDblClk() {
    const WallTarget t = SelectedWallTarget();
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (!t.playing || row < 0) return;
    const CruiseStore store = KindOf(t.device->DevType).ptz.cruise;
    if (store == CruiseStore::Lines) {
        if (!PtzRightAllowed(t)) return;
        // The list shows another channel's lines: show this one's instead of editing those.
        if (!m_owner.Is(t)) {
            RefreshLines();
            return;
        }
        // The editor gets the table and the row to open with. Saved lines come back through
        // LineSaved while DoModal is still running, so nothing is copied back afterwards.
        CDlgPreSetCruisePointEx editor(t.device, t.channel, this, m_table, row);
        editor.DoModal();
    } else if (store == CruiseStore::Record) {
        CDlgPreSetCruisePoint dlg(t.device, t.channel, this);
        dlg.DoModal();
    }
}

void CDlgPreSetCruiseLine::OnAddLine() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing || KindOf(t.device->DevType).ptz.cruise != CruiseStore::Lines) return;
    if (!PtzRightAllowed(t)) return;
    // The row count serves below as the index of the new line, so the list must first show this
    // channel's own lines. The read is not logged, because the user asked for an addition and not
    // a refresh.
    if (!m_owner.Is(t)) {
        if (!ReadLines(t, false)) {
            FillLineList();
            Show(lang::kOperationFailed);
            return;
        }
        FillLineList();
    }
    // The addition is tried on a copy. A table without room is found before the device is touched,
    // and a failed write leaves m_table and the list as they were.
    CruiseTable added = m_table;
    if (!added.AddLine("Cruise")) {  // no room for another header
        Show(lang::kOperationFailed);
        return;
    }
    if (DVR_EnterDVRConfig(t.device->Instance, t.device->LoginID) != 0) {
        Show(lang::kOperationFailed);
        return;
    }
    char name[260] = {};
    // No points are passed, so the line starts empty. Its index is the number of rows present:
    // with two rows, 0 and 1, the new line is written at index 2.
    const LONG r =
        DVR_SetCruise(t.device->Instance, t.device->LoginID, t.channel->ChNo, m_list.GetItemCount(), nullptr, 0, name);
    DVR_ExitDVRConfig(t.device->Instance, t.device->LoginID);
    if (r != 1) {
        Show(lang::kOperationFailed);
        return;
    }
    // The device numbers the new line: take its table back; the new row keeps the name shown for it.
    const size_t row = size_t(m_list.GetItemCount());
    if (ReadLines(t, false)) {
        // The name is put back only if the device's table has as many lines as expected. With
        // another count, row might belong to a different line, so the device's names stand.
        if (m_table.Lines() == added.Lines()) m_table.SetName(row, added.Name(row));
    } else {
        // The line was written but could not be read back, and ReadLines has already emptied the
        // table and dropped the owner. Both are restored from the local copy, so the panel still
        // shows the new line.
        m_table = added;
        m_owner.Set(t);
    }
    FillLineList();
    m_btnAdd.EnableWindow(FALSE);
}

void CDlgPreSetCruiseLine::OnDeleteLine() {
    const WallTarget t = SelectedWallTarget();
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (!t.playing || row < 0 || KindOf(t.device->DevType).ptz.cruise != CruiseStore::Lines) return;
    if (!PtzRightAllowed(t)) return;
    // The selected row belongs to another channel's list, and the same index here could be a
    // different line. The list is refreshed and nothing is deleted, so the user has to choose
    // again.
    if (!m_owner.Is(t)) {
        RefreshLines();
        return;
    }
    if (DVR_EnterDVRConfig(t.device->Instance, t.device->LoginID) != 0) {
        Show(lang::kOperationFailed);
        return;
    }
    const LONG r = DVR_DeleteCruise(t.device->Instance, t.device->LoginID, t.channel->ChNo, row);
    DVR_ExitDVRConfig(t.device->Instance, t.device->LoginID);
    if (r != 1) {
        Show(lang::kOperationFailed);
        return;
    }
    // The local table is shortened without a new read, and only after the device has confirmed.
    // Later lines move up one index, and FillLineList renumbers the rows to match.
    if (size_t(row) < m_table.Lines()) m_table.DeleteLine(size_t(row));
    FillLineList();
    m_btnAdd.EnableWindow(TRUE);
}

// Called by the editor after the device has accepted a line. Only that line is brought up to date,
// and only if the table still belongs to the same channel and has such a line.
void CDlgPreSetCruiseLine::LineSaved(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, size_t line,
                                     const std::string& name, const std::vector<vistrel::devcfg::CruisePoint>& points) {
    WallTarget t;
    t.device = device;
    t.channel = channel;
    const bool sameChannel = m_owner.Is(t) && line < m_table.Lines();
    bool applied = sameChannel;
    if (applied) {
        m_table.SetName(line, name);
        while (!m_table.Points(line).empty()) m_table.DeletePoint(line, 0);
        // After the first point that does not fit, applied stays false and no more are added. The
        // line is then incomplete, which is why the owner is dropped below.
        for (const vistrel::devcfg::CruisePoint& p : points) applied = applied && m_table.AddPoint(line, p);
    }
    if (!applied) m_owner = CopyOwner();  // read again before it is used
    // A panel that reads another channel now shows that channel's names; the name went to the
    // device whether or not the panel had room for the points.
    if (sameChannel && m_list.m_hWnd && int(line) < m_list.GetItemCount())
        m_list.SetItemText(int(line), 1, vistrel::Utf8ToWide(name).c_str());
}

// ---- DevType 1 cruise points ----

BOOL CDlgPreSetCruisePoint::OnInitDialog() {
    CDialog::OnInitDialog();
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!m_held.FindOrEnd(this, &device, &channel)) return TRUE;
    SetWindowText(Caption(device, channel));
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, GetLangString(lang::kNoCruisePointList), LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, GetLangString(lang::kPresetCruisePointList), LVCFMT_LEFT, 80);
    m_list.InsertColumn(2, GetLangString(lang::kDwellTimeCruisePointList), LVCFMT_LEFT, 70);
    SetDlgItemText(IDC_SAVE, GetLangString(lang::kSaveCruisePointDialog));
    SetDlgItemText(IDC_REFRESH, GetLangString(lang::kRefreshCruisePointDialog));
    SetDlgItemText(IDC_START, GetLangString(lang::kStartCruisePointDialog));
    SetDlgItemText(IDC_STOP, GetLangString(lang::kStopCruisePointDialog));
    // The message is handled after OnInitDialog has returned, so the dialog is not held up in its
    // setup by the query to the device.
    PostMessage(WM_PANEL_REFRESH, 0, 0);
    return TRUE;
}

LRESULT CDlgPreSetCruisePoint::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PANEL_REFRESH) {
        RefreshPoints();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPreSetCruisePoint::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_REFRESH: RefreshPoints(); return TRUE;
        case IDC_SAVE: OnSavePoints(); return TRUE;
        case IDC_START: OnStartCruise(true); return TRUE;
        case IDC_STOP: OnStartCruise(false); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPreSetCruisePoint::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
    if (h->idFrom == IDC_LIST && h->code == NM_DBLCLK) {
        OnPointDblClk();
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

// Reading, saving, editing and starting or stopping all pass through here. Besides the lookup, the
// channel must be in a wall window and the device logged in; otherwise the action ends without a
// message.
bool CDlgPreSetCruisePoint::Usable(_SERVER_INFO__** d, _CHANNEL_INFO__** c) {
    return m_held.FindOrEnd(this, d, c) && (*c)->WallIndex >= 0 && (*d)->LoggedIn;
}

void CDlgPreSetCruisePoint::RefreshPoints() {
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!Usable(&device, &channel)) return;
    auto query = std::make_unique<PtzCruiseQuery>();
    std::memset(query.get(), 0, sizeof *query);
    query->code = DVR_CRUISE_QUERY;
    // ChNo counts from 0 and this request from 1, so channel 0 is asked for as 1. OnSavePoints and
    // OnStartCruise add the same 1.
    query->channel = DWORD(channel->ChNo + 1);
    if (DVR_PTZGetCruise(device->Instance, device->LoginID, query.get()) != 1) {
        Log(device, channel, lang::kFailedReadPresets);
        // The rows are cleared only after a successful answer, so a failed refresh leaves the
        // earlier points and any unsaved dwell times in place.
        return;
    }
    Log(device, channel, lang::kPresetsRead);
    m_list.DeleteAllItems();
    m_cruise = query->cruise;
    std::vector<uint8_t> bytes(sizeof m_cruise);
    std::memcpy(bytes.data(), &m_cruise, sizeof m_cruise);
    const auto points = vistrel::devcfg::OrxCruisePoints(bytes.data());
    CString cell;
    for (size_t i = 0; i < points.size(); ++i) {
        // The first column is only a running number from 0. The preset is shown exactly as the
        // device gave it, without the 1 that the DevType 2 editor adds, and OnSavePoints sends it
        // back unchanged.
        cell.Format(L"%03d", int(i));
        m_list.InsertItem(int(i), cell);
        cell.Format(L"%03d", int(points[i].preset));
        m_list.SetItemText(int(i), 1, cell);
        cell.Format(L"%03d", int(points[i].dwell));
        m_list.SetItemText(int(i), 2, cell);
    }
}

// The list is the working copy of the points, read back as text. _wtoi is always decimal, so the
// leading zeros do no harm: "010" gives 10, not 8.
int CDlgPreSetCruisePoint::GetItemInt(int row, int column) { return _wtoi(m_list.GetItemText(row, column)); }

void CDlgPreSetCruisePoint::OnPointDblClk() {
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!Usable(&device, &channel)) return;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    int time = 0;
    // The dwell time dialog writes through the pointer only on OK, so time is used only after that
    // result.
    CDlgPreSetCruiseTime dlg(&time, this);
    if (dlg.DoModal() != IDOK) return;
    CString cell;
    cell.Format(L"%03d", time);
    // Changes just the text of the cell. OnSavePoints sends it to the device, and a refresh before
    // then replaces it with the stored value.
    m_list.SetItemText(row, 2, cell);
}

void CDlgPreSetCruisePoint::OnSavePoints() {
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!Usable(&device, &channel)) return;
    const int n = m_list.GetItemCount();
    // An empty list sends nothing, so this dialog cannot be used to clear the points on the
    // device.
    if (n < 1) return;
    std::vector<vistrel::devcfg::OrxCruisePoint> points;
    // Column 1 is the preset and column 2 the dwell time. The dwell time is narrowed to a byte,
    // which holds the 1 to 128 that the time dialog offers.
    for (int i = 0; i < n; ++i) points.push_back({DWORD(GetItemInt(i, 1)), BYTE(GetItemInt(i, 2))});
    std::vector<uint8_t> request =
        vistrel::devcfg::PtzExBytes(DWORD(channel->ChNo + 1), DVR_PTZ1_CRUISE_POINTS, points);
    // An empty request means the points could not be packed. It counts as a failure and the device
    // is not called.
    const BOOL r = request.empty()
                       ? FALSE
                       : DVR_PTZControl(device->Instance, device->LoginID, channel->ChNo + 1, DVR_PTZ1_CRUISE_POINTS, 0,
                                        reinterpret_cast<LONG_PTR>(request.data()));
    Show(r == 1 ? lang::kSavedSuccessfully : lang::kOperationFailed);
}

void CDlgPreSetCruisePoint::OnStartCruise(bool start) {
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    if (!Usable(&device, &channel)) return;
    const DWORD command = start ? DVR_PTZ1_CRUISE_START : DVR_PTZ1_CRUISE_STOP;
    // Start and stop use the same packed request as saving but carry no points. The device runs
    // the points it holds, so dwell times changed only in the list have no effect yet.
    std::vector<uint8_t> request = vistrel::devcfg::PtzExBytes(DWORD(channel->ChNo + 1), command, {});
    const BOOL r = DVR_PTZControl(device->Instance, device->LoginID, channel->ChNo + 1, LONG(command), 0,
                                  reinterpret_cast<LONG_PTR>(request.data()));
    Log(device, channel, r ? (start ? 703 : 704) : 700);
}

// ---- dwell time ----

BOOL CDlgPreSetCruiseTime::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kCruisePoint));
    SetDlgItemText(IDC_TIME_LABEL, GetLangString(lang::kDwellTimeCruisePointList));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    m_combo.SubclassDlgItem(IDC_TIME, this);
    CString item;
    for (int i = 1; i <= 128; ++i) {
        item.Format(L"%003d", i);
        m_combo.AddString(item);
    }
    // The box starts at "001" whatever the row showed before, because the current dwell time is
    // not passed in.
    m_combo.SetCurSel(0);
    return TRUE;
}

// The value is taken from the entry's text, so position 4 with "005" gives 5. It is written before
// the base call closes the dialog, and on cancel the caller's variable is left alone.
void CDlgPreSetCruiseTime::OnOK() {
    const int sel = m_combo.GetCurSel();
    if (sel < 0) return;
    CString text;
    m_combo.GetLBText(sel, text);
    *m_pTime = _wtoi(text);
    CDialog::OnOK();
}
