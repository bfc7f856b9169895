// The preset panel of the preview's lower tabs and its naming dialog.
#include "ptz_panels.h"

#include <gdiplus.h>

#include <cstring>
#include <memory>

#include "client_messages.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "owner_menu.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using vistrel::devcfg::NewPresetNameCfg;

using ptzcore::PresetStore;

namespace {

// The table's commands are the library's.
static_assert(vistrel::model::KindOf(1).ptz.gotoPreset == DVR_PTZ1_GOTO_PRESET &&
                  vistrel::model::KindOf(1).ptz.setPreset == DVR_PTZ1_SET_PRESET &&
                  vistrel::model::KindOf(2).ptz.gotoPreset == DVR_PTZ2_GOTO_PRESET &&
                  vistrel::model::KindOf(2).ptz.setPreset == DVR_PTZ2_SET_PRESET,
              "preset commands");

// Both directions use this one command: ReadPresetNames fetches the whole record with it and
// WriteNames sends the whole record back.
const DWORD kPresetCommand = NewPresetNameCfg::kCommand;

void Log(const WallTarget& t, const CString& text) { AddEventLog(LOG_OPERATION, t.device, t.channel, text); }

// The index counts from 0, so preset 1 is names[0]; it is not checked here. SaveName accepts a
// name that fills its field to the last byte with no zero after it, so the field's size goes along
// with the pointer.
CString PresetName(const NewPresetNameCfg& r, int i) {
    return vistrel::Utf8ToWide(vistrel::FieldText(r.names[i], NewPresetNameCfg::kNameBytes)).c_str();
}

// The CPaintDC must be made even if there is no picture: its constructor validates the window, and
// without that Windows would keep sending WM_PAINT. Image::FromFile returns an object for a
// missing file too, so the status decides between picture and plain colour.
void PaintBackground(CWnd* w, Gdiplus::Image* back) {
    CPaintDC dc(w);
    CRect r;
    w->GetClientRect(&r);
    if (back && back->GetLastStatus() == Gdiplus::Ok)
        DrawImageInRect(&dc, r, TRUE, back);
    else
        dc.FillSolidRect(&r, RGB(38, 42, 50));
}

}  // namespace

// Takes the number shown to the user, counted from 1: callers pass row + 1, so row 6 gives the
// column caption followed by "007 ". The space at the end lets them append the result text
// directly.
CString CDlgPreSetPreset::PresetPrefix(int number) {
    CString s;
    s.Format(L"%s %03d ", GetLangString(lang::kPresetListColumn).GetString(), number);
    return s;
}

// The panel owns the image that OnInitDialog got from FromFile. GDI+ must still be running here,
// so the panel has to go before GdiplusShutdown.
CDlgPreSetPreset::~CDlgPreSetPreset() { delete m_pBack; }

BOOL CDlgPreSetPreset::OnInitDialog() {
    CDialog::OnInitDialog();
    const CString skin = theApp.m_strSkinDir;
    m_pBack = Gdiplus::Image::FromFile(skin + L"Preview_list_bk.png");
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, GetLangString(lang::kPresetListColumn), LVCFMT_LEFT, 75);
    m_list.InsertColumn(1, GetLangString(lang::kState), LVCFMT_LEFT, 55);
    m_list.InsertColumn(2, GetLangString(lang::kNamePresetListColumn), LVCFMT_LEFT, 80);
    m_btnRefresh.SubclassDlgItem(IDC_REFRESH, this);
    m_btnRefresh.SetPngImage(skin + L"SetPreset_Refresh.png");
    m_btnRefresh.SetToolTip(GetLangString(lang::kRefreshPresetPanel));
    m_btnClear.SubclassDlgItem(IDC_CLEAR, this);
    m_btnClear.SetPngImage(skin + L"SetPreset_Clear.png");
    m_btnClear.SetToolTip(GetLangString(lang::kClearAllPresetPanel));
    // The WM_SIZE of the dialog's creation came before the controls were subclassed and so moved
    // none of them. The message is sent once more with the present size, packed as WindowProc
    // unpacks it.
    CRect r;
    GetClientRect(&r);
    SendMessage(WM_SIZE, 0, MAKELPARAM(r.Width(), r.Height()));
    return TRUE;
}

// Painting ends here, because PaintBackground has already validated the window. A size change goes
// on to the base class after the controls are placed.
LRESULT CDlgPreSetPreset::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PANEL_REFRESH: RefreshPresets(); return 0;
    case WM_SIZE: {
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        // WM_SIZE can arrive before OnInitDialog has subclassed the controls, hence the handle
        // checks. A 300 by 200 panel gets a 280 by 160 list, with the buttons side by side at x
        // 190 and 240, y 165. In a panel narrower than 20 the width would turn negative, so it
        // stops at 0.
        if (m_list.m_hWnd) m_list.MoveWindow(10, 0, std::max(0, cx - 20), std::max(0, cy - 40), TRUE);
        if (m_btnClear.m_hWnd) m_btnClear.MoveWindow(cx - 60, cy - 35, 50, 25);
        if (m_btnRefresh.m_hWnd) m_btnRefresh.MoveWindow(cx - 110, cy - 35, 50, 25);
        break;
    }
    case WM_PAINT: PaintBackground(this, m_pBack); return 0;
    default: break;
    }
    return CPanelDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPreSetPreset::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Posted rather than called, so the click is finished before the device is asked. The wall
    // posts the same message when the panel has to follow its selected window.
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_REFRESH) {
        PostMessage(WM_PANEL_REFRESH, 0, 0);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_CLEAR) {
        OnClearPresets();
        return TRUE;
    }
    // A menu choice has 0 in the high word, while an accelerator has 1. BN_CLICKED is 0 as well,
    // so the menu's ids must differ from those of the panel's controls.
    if (HIWORD(wParam) == 0 && id == ID_PRESET_TOGGLE) {
        OnTogglePreset();
        return TRUE;
    }
    if (HIWORD(wParam) == 0 && (id == ID_PRESET_SET || id == ID_PRESET_CALL)) {
        OnPresetCommand(id);
        return TRUE;
    }
    return CPanelDialog::OnCommand(wParam, lParam);
}

// The handlers take the row from the list's selection, not from the notification. A result of 1
// for the right click tells the list to leave out its own default handling.
BOOL CDlgPreSetPreset::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
    if (h->idFrom == IDC_LIST && h->code == NM_DBLCLK) {
        OnPresetDblClk();
        *pResult = 0;
        return TRUE;
    }
    if (h->idFrom == IDC_LIST && h->code == NM_RCLICK) {
        OnPresetMenu();
        *pResult = 1;
        return TRUE;
    }
    return CPanelDialog::OnNotify(wParam, lParam, pResult);
}

// Fills m_names for the selected window. The owner mark is dropped before the read and set again
// only after it succeeds, so a failed read leaves a zeroed record that belongs to no channel.
bool CDlgPreSetPreset::ReadPresetNames() {
    const WallTarget t = SelectedWallTarget();
    std::memset(&m_names, 0, sizeof m_names);
    m_owner = CopyOwner();
    if (!t.playing) return false;
    DWORD returned = 0;
    if (!DVR_GetDVRConfig(t.device->Instance, t.device->LoginID, kPresetCommand, t.channel->ChNo, &m_names,
                          sizeof m_names, &returned)) {
        // A failed call may have written part of the record, so it is zeroed again.
        std::memset(&m_names, 0, sizeof m_names);
        return false;
    }
    m_owner.Set(t);
    return true;
}

// Makes sure that m_names belongs to this target before it is edited, reading it again if it does
// not. WriteNames sends the complete record, so an edit based on another channel's copy would put
// that channel's names and flags on this one.
bool CDlgPreSetPreset::CopyFor(const WallTarget& t) {
    if (m_owner.Is(t)) return true;
    if (!ReadPresetNames()) return false;
    // FillPresetList deletes the rows and the selection with them. The row is remembered and
    // selected again, since callers and the naming dialog work on the selected row.
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    FillPresetList(PresetStore::Names);
    if (row >= 0) m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return true;
}

// Row i stands for preset i + 1 in both tables, and the other methods rely on this. The caller
// must have filled m_names or m_cruise first; for a device without presets the list just ends up
// empty.
void CDlgPreSetPreset::FillPresetList(PresetStore store) {
    // Drawn once when full: a visible list redrawn for each of up to 255 rows is slow.
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    CString number;
    if (store == PresetStore::Names) {
        for (int i = 0; i < int(NewPresetNameCfg::kPresets); ++i) {
            number.Format(L"%03d", i + 1);
            m_list.InsertItem(i, number);
            m_list.SetItemText(i, 1, GetLangString(m_names.enabled[i] ? lang::kYes : lang::kNoDeviceDialogAuto));
            m_list.SetItemText(i, 2, PresetName(m_names, i));
        }
    } else if (store == PresetStore::Commands) {
        // This kind supplies no names or enabled flags, so the rows carry bare numbers and the
        // state column marks the presets that occur in the cruise.
        for (int i = 0; i < 255; ++i) {
            number.Format(L"%03d", i + 1);
            m_list.InsertItem(i, number);
        }
        // The count comes from the device, so it is capped before it is used as a loop limit.
        const DWORD n = std::min<DWORD>(m_cruise.count, 256);
        for (DWORD i = 0; i < n; ++i) {
            // The low byte is the preset: an entry of 0x0305 gives 5 and marks row 4. An entry
            // whose low byte is 0 is skipped, as it would address row -1.
            const int preset = m_cruise.entries[i] & 0xFF;
            if (preset >= 1 && preset <= 255) m_list.SetItemText(preset - 1, 1, GetLangString(lang::kInCruise));
        }
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

// List, record and owner mark are cleared before anything is asked, so a window that plays nothing
// or a failed read leaves an empty list instead of the previous channel's presets. The device kind
// then decides what is read.
void CDlgPreSetPreset::RefreshPresets() {
    m_list.DeleteAllItems();
    std::memset(&m_names, 0, sizeof m_names);
    m_owner = CopyOwner();
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return;
    const PresetStore store = KindOf(t.device->DevType).ptz.presets;
    switch (store) {
    case PresetStore::Commands: {
        auto query = std::make_unique<PtzCruiseQuery>();
        std::memset(query.get(), 0, sizeof *query);
        query->code = DVR_CRUISE_QUERY;
        // The cruise query counts channels from 1, so ChNo 0 is sent as 1. ReadPresetNames passes
        // ChNo unchanged.
        query->channel = DWORD(t.channel->ChNo + 1);
        if (DVR_PTZGetCruise(t.device->Instance, t.device->LoginID, query.get())) {
            m_cruise = query->cruise;
            FillPresetList(store);
            Log(t, GetLangString(lang::kPresetsRead));
        } else {
            Log(t, GetLangString(lang::kFailedReadPresets));
        }
        break;
    }
    case PresetStore::Names:
        if (ReadPresetNames()) {
            // The flag records that the last read of names here succeeded, not for which channel.
            // That is why OnPresetDblClk tests it and still calls CopyFor.
            m_bNamesLoaded = 1;
            FillPresetList(store);
            Log(t, GetLangString(lang::kPresetsRead));
        } else {
            m_bNamesLoaded = 0;
            Log(t, GetLangString(lang::kFailedReadPresets));
        }
        break;
    default: Log(t, GetLangString(lang::kFailedReadPresets)); break;
    }
}

// Answers from the copy in memory without a device call. The index is not checked here; the naming
// dialog does that.
CString CDlgPreSetPreset::PresetNameOf(int k) const { return PresetName(m_names, k); }

// The caller must already have entered the device's configuration with DVR_EnterDVRConfig. The
// change is made in a local copy that replaces m_names only once the device has taken it, so after
// a failure the panel still holds what was read. The size is counted in UTF-8 bytes, and k from 0.
bool CDlgPreSetPreset::SaveName(const WallTarget& t, int k, const std::string& name) {
    if (k < 0 || k >= int(NewPresetNameCfg::kPresets) || name.size() > NewPresetNameCfg::kNameBytes) return false;
    if (!CopyFor(t)) return false;
    NewPresetNameCfg named = m_names;
    // Without clearing the field, a shorter name would keep the tail of the old one: "Gate"
    // written over "Entrance" would read "Gateance".
    std::memset(named.names[k], 0, NewPresetNameCfg::kNameBytes);
    std::memcpy(named.names[k], name.data(), name.size());
    if (!WriteNames(t, named)) return false;
    m_names = named;
    m_list.SetItemText(k, 2, vistrel::Utf8ToWide(name).c_str());
    return true;
}

// Sends names and flags of the whole record, so it must start from a complete read. The call gets
// a copy, which keeps the caller's record unchanged whatever happens to the buffer.
bool CDlgPreSetPreset::WriteNames(const WallTarget& t, const NewPresetNameCfg& record) {
    NewPresetNameCfg copy = record;
    return DVR_SetDVRConfig(t.device->Instance, t.device->LoginID, kPresetCommand, t.channel->ChNo, &copy,
                            sizeof copy) != 0;
}

// Clears by one PTZ command or by writing the names record with its flags at zero, depending on
// the device kind. A kind with neither store ends in the failure message.
void CDlgPreSetPreset::OnClearPresets() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing || !PtzRightAllowed(t)) return;
    bool ok = false;
    const PresetStore store = KindOf(t.device->DevType).ptz.presets;
    if (store == PresetStore::Commands) {
        // The request travels as a plain number holding its address, so the vector has to live
        // until the call returns.
        std::vector<uint8_t> request =
            vistrel::devcfg::PtzExBytes(DWORD(t.channel->ChNo + 1), DVR_PTZ1_CLEAR_PRESETS, {});
        ok = DVR_PTZControl(t.device->Instance, t.device->LoginID, t.channel->ChNo + 1, DVR_PTZ1_CLEAR_PRESETS, 0,
                            reinterpret_cast<LONG_PTR>(request.data())) != 0;
    } else if (store == PresetStore::Names && DVR_EnterDVRConfig(t.device->Instance, t.device->LoginID) == 0) {
        // Zero from DVR_EnterDVRConfig means success, unlike the read and write calls, where zero
        // means failure. Once entered, the configuration is left again whether or not the copy and
        // the write worked.
        if (CopyFor(t)) {
            NewPresetNameCfg cleared = m_names;
            // Only the flags go; the names stay in the record, so a preset enabled later shows its
            // old name again.
            std::memset(cleared.enabled, 0, sizeof cleared.enabled);
            ok = WriteNames(t, cleared);
            if (ok) m_names = cleared;
        }
        DVR_ExitDVRConfig(t.device->Instance, t.device->LoginID);
    }
    if (!ok) {
        Log(t, GetLangString(lang::kFailedClearPresets));
        return;
    }
    Log(t, GetLangString(lang::kAllPresetsCleared));
    // The state column alone is blanked; numbers and names keep standing until the next refresh.
    for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemText(i, 1, L"");
}

void CDlgPreSetPreset::OnPresetMenu() {
    const WallTarget t = SelectedWallTarget();
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (!t.playing || row < 0) return;
    // Owner-drawn items hold pointers to these objects, so they must outlive the menu. They do:
    // TrackPopupMenu returns after the menu has closed, and the menu, declared after them, is
    // destroyed first.
    MenuItemData items[3];
    const int texts[3] = {lang::kEnableDisable, lang::kSetPreset, lang::kGoPreset};
    for (int i = 0; i < 3; ++i) items[i].m_strText = GetLangString(texts[i]);
    MenuItemData separator;
    separator.m_nKind = 0;
    CMyMenu menu(160, 20);
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_OWNERDRAW, ID_PRESET_TOGGLE, reinterpret_cast<LPCTSTR>(&items[0]));
    menu.AppendMenu(MF_OWNERDRAW, ID_PRESET_SET, reinterpret_cast<LPCTSTR>(&items[1]));
    menu.AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(&separator));
    menu.AppendMenu(MF_OWNERDRAW, ID_PRESET_CALL, reinterpret_cast<LPCTSTR>(&items[2]));
    // Enabling works only through the names record, so other kinds get that item greyed. With a
    // names record, a disabled preset can be neither set nor called: if enabled[4] is 0, row 4
    // offers just the toggle.
    const bool names = KindOf(t.device->DevType).ptz.presets == PresetStore::Names;
    if (!names) menu.EnableMenuItem(ID_PRESET_TOGGLE, MF_BYCOMMAND | MF_GRAYED);
    if (names && row < int(NewPresetNameCfg::kPresets) && !m_names.enabled[row]) {
        menu.EnableMenuItem(ID_PRESET_SET, MF_BYCOMMAND | MF_GRAYED);
        menu.EnableMenuItem(ID_PRESET_CALL, MF_BYCOMMAND | MF_GRAYED);
    }
    // TrackPopupMenu wants screen coordinates, which GetCursorPos delivers. The choice comes back
    // to this panel as a WM_COMMAND and is handled in OnCommand.
    CPoint at;
    ::GetCursorPos(&at);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CDlgPreSetPreset::OnTogglePreset() {
    const WallTarget t = SelectedWallTarget();
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (!t.playing || row < 0) return;
    CString text = PresetPrefix(row + 1);
    if (KindOf(t.device->DevType).ptz.presets != PresetStore::Names || row >= int(NewPresetNameCfg::kPresets)) {
        Log(t, text + GetLangString(lang::kSettingFailed));
        return;
    }
    if (!PtzRightAllowed(t)) return;
    if (DVR_EnterDVRConfig(t.device->Instance, t.device->LoginID) != 0) {
        Log(t, text + GetLangString(lang::kSettingFailed));
        return;
    }
    // Read, change and write happen inside one configuration session. The flag is flipped in a
    // copy, and m_names follows only after the device has accepted it, so the row text below shows
    // the stored state.
    bool ok = false;
    if (CopyFor(t)) {
        NewPresetNameCfg changed = m_names;
        changed.enabled[row] = changed.enabled[row] ? 0 : 1;
        ok = WriteNames(t, changed);
        if (ok) m_names = changed;
    }
    DVR_ExitDVRConfig(t.device->Instance, t.device->LoginID);
    if (ok) m_list.SetItemText(row, 1, GetLangString(m_names.enabled[row] ? lang::kYes : lang::kNoDeviceDialogAuto));
    Log(t, text + GetLangString(ok ? lang::kSetSuccessfully : lang::kSettingFailed));
}

// Sets or calls the selected preset with the command numbers of the device kind. A kind without
// presets makes no call, so the result stays 0 and is logged as a failure.
void CDlgPreSetPreset::OnPresetCommand(UINT id) {
    const WallTarget t = SelectedWallTarget();
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (!t.playing || row < 0) return;
    const bool set = id == ID_PRESET_SET;
    CString text = PresetPrefix(row + 1);
    BOOL result = 0;
    const vistrel::model::PtzRules& rules = KindOf(t.device->DevType).ptz;
    if (rules.presets != PresetStore::None) {
        if (rules.presets == PresetStore::Names && !PtzRightAllowed(t)) return;
        // The base shifts channel and preset alike: row 4 is sent as preset 5 with base 1 and as 4
        // with base 0, while the log says 005 in both cases.
        result = DVR_PTZControl(t.device->Instance, t.device->LoginID, t.channel->ChNo + rules.base,
                                LONG(set ? rules.setPreset : rules.gotoPreset), 0, row + rules.base);
    }
    const bool ok = result == 1;
    Log(t, text + GetLangString(set ? (ok ? lang::kSetSuccessfully : lang::kSettingFailed)
                                   : (ok ? lang::kCalledSuccessfully : lang::kCallFailed)));
}

void CDlgPreSetPreset::OnPresetDblClk() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing || KindOf(t.device->DevType).ptz.presets != PresetStore::Names) return;
    if (!PtzRightAllowed(t)) return;
    if (!m_bNamesLoaded) {
        Log(t, GetLangString(lang::kPresetNamesNotRead));
        return;
    }
    if (!CopyFor(t)) {
        Log(t, GetLangString(lang::kFailedReadPresets));
        return;
    }
    // Taken after CopyFor, which may have refilled the list and selected the row again. A disabled
    // preset opens no dialog.
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= int(NewPresetNameCfg::kPresets) || !m_names.enabled[row]) return;
    CDlgPreSetPresetCfg dlg(m_list.GetItemText(row, 2), this);
    dlg.DoModal();
}

// ---- naming dialog ----

BOOL CDlgPreSetPresetCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_edit.SubclassDlgItem(IDC_NAME, this);
    m_edit.m_nInputMode = 1;
    m_edit.m_nMaxLength = NewPresetNameCfg::kNameWriteBytes;
    m_combo.SubclassDlgItem(IDC_PRESET, this);
    CString number;
    // The leading zeros keep the numbers in order even if the combo box sorts its strings, so
    // index k stays preset k + 1.
    for (int i = 1; i <= int(NewPresetNameCfg::kPresets); ++i) {
        number.Format(L"%03d", i);
        m_combo.AddString(number);
    }
    m_combo.SetCurSel(m_pPanel->SelectedRow());
    SetWindowText(GetLangString(lang::kPresetName));
    SetDlgItemText(IDC_PRESET_LABEL, GetLangString(lang::kPresetNo));
    SetDlgItemText(IDC_NAME_LABEL, GetLangString(lang::kNamePresetDialogLabel));
    SetDlgItemText(IDC_SAVE, GetLangString(lang::kSavePresetDialog));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    // SetCurSel sends no CBN_SELCHANGE, so the first name has to be put in here.
    m_edit.SetWindowText(m_strName);
    m_edit.SetFocus();
    m_edit.SetSel(0, -1);
    // FALSE because the focus is already set; with TRUE the dialog manager would move it to the
    // first control.
    return FALSE;
}

BOOL CDlgPreSetPresetCfg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_PRESET && HIWORD(wParam) == CBN_SELCHANGE) {
        const int k = m_combo.GetCurSel();
        // Choosing another number replaces the text with that preset's name, and typing that was
        // not saved is lost.
        if (k >= 0 && k < int(NewPresetNameCfg::kPresets)) m_edit.SetWindowText(m_pPanel->PresetNameOf(k));
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_SAVE && HIWORD(wParam) == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// With nothing playing or no valid number the dialog stays open. Once a save has been tried it
// closes even after a failure, which then shows up in the event log alone.
void CDlgPreSetPresetCfg::OnOK() {
    const WallTarget t = SelectedWallTarget();
    if (!t.playing) return;
    const int k = m_combo.GetCurSel();
    if (k < 0 || k >= int(NewPresetNameCfg::kPresets)) return;
    CString typed;
    m_edit.GetWindowText(typed);
    // The limit counts UTF-8 bytes, not characters: ten Cyrillic letters take 20. So the text is
    // converted first and cut afterwards.
    const std::string name =
        vistrel::devcfg::CutUtf8(vistrel::WideToUtf8(typed.GetString()), NewPresetNameCfg::kNameWriteBytes);
    CString text = CDlgPreSetPreset::PresetPrefix(k + 1);
    bool ok = false;
    // SaveName relies on the configuration being entered here, and a failed save must still leave
    // it.
    if (DVR_EnterDVRConfig(t.device->Instance, t.device->LoginID) == 0) {
        ok = m_pPanel->SaveName(t, k, name);
        DVR_ExitDVRConfig(t.device->Instance, t.device->LoginID);
    }
    AddEventLog(LOG_OPERATION, t.device, t.channel,
                text + GetLangString(ok ? lang::kNameSaved : lang::kFailedSaveName));
    EndDialog(IDOK);
}
