/*
 * Turns a walk over recording folders into list rows and hands the chosen row on to be played or
 * converted. OnSearch empties the list and goes through the folders; ScanFolder and ParseFileName
 * pass what fits to AddRow, which hangs a heap-allocated LocalFileEntry on the row as its item
 * data. The click handlers read that pointer back, so rows have to be removed through ClearRows.
 * OnSearch finds nothing until FillDeviceCombo has put a device in the box.
 */
#include "pb_local_list.h"

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "owner_menu.h"
#include "pb_h264_to_avi.h"
#include "playback_pages.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

// ---- File list ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgPbLocalDevice, CTreePanel)
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_NOTIFY(NM_DBLCLK, IDC_PBL_LIST, OnDblclkList)
    ON_NOTIFY(NM_RCLICK, IDC_PBL_LIST, OnRclickList)
    ON_COMMAND(ID_PBL_CONVERT_AVI, OnConvertToAvi)
END_MESSAGE_MAP()

void CDlgPbLocalDevice::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PBL_LIST, m_list);
}

BOOL CDlgPbLocalDevice::OnInitDialog() {
    CDialog::OnInitDialog();
    LoadPanelPictures();
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    // The order is fixed by other code: AddRow writes the four texts into columns 1 to 4, and
    // SelectedRawH264 reads the kind from column 4.
    const int strings[] = {lang::kNoLocalPlaybackFile, lang::kChannelLocalPlaybackFile, lang::kTimeLocalPlaybackFile,
                           lang::kSize, lang::kType};
    const int widths[] = {35, 57, 105, 55, 63};
    for (int i = 0; i < 5; ++i) m_list.InsertColumn(i, GetLangString(strings[i]), LVCFMT_CENTER, widths[i]);
    return TRUE;
}

void CDlgPbLocalDevice::OnDestroy() {
    // WM_DESTROY reaches a parent before its children are destroyed, so the list still answers
    // here and its entries can be freed.
    ClearRows();
    delete m_pBackground;
    delete m_pHeader;
    m_pBackground = m_pHeader = nullptr;
    CDialog::OnDestroy();
}

BOOL CDlgPbLocalDevice::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPbLocalDevice::ClearRows() {
    if (!m_list.m_hWnd) return;
    // The entries go first, because DeleteAllItems drops the item data without freeing what it
    // points to.
    for (int i = 0; i < m_list.GetItemCount(); ++i) delete reinterpret_cast<LocalFileEntry*>(m_list.GetItemData(i));
    m_list.DeleteAllItems();
}

void CDlgPbLocalDevice::AddRow(const pb::LocalEntry& row, _SERVER_INFO__* device) {
    // Numbers start at one: with three rows present the new one is "004".
    const int n = m_list.GetItemCount();
    CString number;
    number.Format(L"%03d", n + 1);
    const int item = m_list.InsertItem(n, number);
    // The entry is allocated only after this check, so a failed insert leaks nothing.
    if (item < 0) return;
    for (int c = 0; c < 4; ++c) m_list.SetItemText(item, c + 1, row.columns[c].c_str());
    auto* entry = new LocalFileEntry;
    entry->device = device;
    // Copying at most 259 characters leaves the last of the 260, zeroed by the initializer, as the
    // terminator.
    wcsncpy(entry->path, row.path.c_str(), 259);  // the row's path fits: longer ones get no row
    m_list.SetItemData(item, reinterpret_cast<DWORD_PTR>(entry));
}

void CDlgPbLocalDevice::OnDblclkList(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (!pos) return;
    const int item = m_list.GetNextSelectedItem(pos);
    auto* entry = reinterpret_cast<LocalFileEntry*>(m_list.GetItemData(item));
    CDlgPbLocalVideo* w = m_page.SelectedWindow();
    if (!entry || !w) return;
    // A playing or paused window is closed before it is given the new file.
    if (w->State() == CDlgPbLocalVideo::kPlaying || w->State() == CDlgPbLocalVideo::kPaused) w->ClosePlay();
    if (w->OpenLocalFile(entry->path)) m_page.EnablePlayingControls();
}

// The kind is compared exactly, in these two spellings only. The pointer returned still belongs to
// the row and dies with the next ClearRows.
const LocalFileEntry* CDlgPbLocalDevice::SelectedRawH264() {
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (!pos) return nullptr;
    const int item = m_list.GetNextSelectedItem(pos);
    const CString kind = m_list.GetItemText(item, 4);
    if (kind != L"h264" && kind != L"H264") return nullptr;
    return reinterpret_cast<const LocalFileEntry*>(m_list.GetItemData(item));
}

void CDlgPbLocalDevice::OnRclickList(NMHDR*, LRESULT* pResult) {
    *pResult = 1;
    if (!SelectedRawH264()) return;
    MenuItemData data;
    data.m_strText = GetLangString(lang::kConvert);
    data.m_nKind = 1;
    CMyMenu menu(160, 25);
    menu.CreatePopupMenu();
    // An owner-drawn item keeps the address of data, not a copy, so data must live until
    // DestroyMenu below.
    menu.AppendMenu(MF_OWNERDRAW, ID_PBL_CONVERT_AVI, reinterpret_cast<LPCTSTR>(&data));
    CPoint at;
    ::GetCursorPos(&at);
    // The choice arrives as a WM_COMMAND, which is why OnConvertToAvi looks the selection up
    // again.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void CDlgPbLocalDevice::OnConvertToAvi() {
    const LocalFileEntry* entry = SelectedRawH264();
    if (!entry) return;
    CDlgH264ToAvi dlg(this);
    // The path is copied into the dialog's own string, so the conversion doesn't depend on the row
    // once the dialog runs.
    dlg.m_strPath = entry->path;
    dlg.DoModal();
}

// ---- Search bar ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgPbLocalBar, CPbSearchBar)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_PBL_SEARCH, OnSearch)
END_MESSAGE_MAP()

void CDlgPbLocalBar::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PBL_DEVICE, m_cmbDevice);
    DDX_Control(pDX, IDC_PBL_CHANNEL, m_cmbChannel);
    DDX_Control(pDX, IDC_PBL_FILE_TYPE, m_cmbFileType);
    DDX_Control(pDX, IDC_PBL_DEVICE_LABEL, m_stcDevice);
    DDX_Control(pDX, IDC_PBL_CHANNEL_LABEL, m_stcChannel);
    DDX_Control(pDX, IDC_PBL_FILE_TYPE_LABEL, m_stcFileType);
    DDX_Control(pDX, IDC_PBL_SEARCH, m_btnSearch);
}

BOOL CDlgPbLocalBar::OnInitDialog() {
    CDialog::OnInitDialog();
    static_assert(lang::kRemoteDownload == lang::kPreviewRecording + 3);  // the four file families
    SetUpSearchBar(70, lang::kPreviewRecording, lang::kRemoteDownload);
    // With "all channels" at index 0, the box's index equals the channel number: index 5 is
    // channel 5. ScanFolder relies on this.
    m_cmbChannel.AddString(GetLangString(lang::kAllChannels));
    for (int n = 1; n <= 16; ++n) {
        CString text;
        text.Format(L"%s%02d", (LPCWSTR)GetLangString(lang::kChannelNamePrefixS), n);
        m_cmbChannel.AddString(text);
    }
    m_cmbChannel.SetCurSel(0);
    const struct {
        CColorStatic* label;
        int text;
    } labels[] = {{&m_stcDevice, 230}, {&m_stcChannel, 329}};
    for (const auto& l : labels) {
        l.label->m_crTextColor = RGB(255, 255, 255);
        l.label->SetWindowText(GetLangString(l.text));
    }
    return TRUE;
}

void CDlgPbLocalBar::OnDestroy() {
    delete m_pBackground;
    m_pBackground = nullptr;
    CDialog::OnDestroy();
}

void CDlgPbLocalBar::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    CWnd* labels[] = {&m_stcDevice, &m_stcChannel, &m_stcFileType};
    CWnd* boxes[] = {&m_cmbDevice, &m_cmbChannel, &m_cmbFileType};
    for (int i = 0; i < 3; ++i) {
        // A size message can come before DDX has attached the controls, hence the window checks.
        // The rows are 22 pixels apart, so the labels stand at 4, 26 and 48.
        if (labels[i]->m_hWnd) labels[i]->MoveWindow(12, 4 + 22 * i, 80, 20);
        // A combo box's height includes its drop-down list: 20 for the box, 200 for the list.
        if (boxes[i]->m_hWnd) boxes[i]->MoveWindow(93, 2 + 22 * i, cx - 8 - 93, 20 + 200);
    }
    // The last box ends at 46 + 20 = 66, so the calendar starts at 68.
    PlaceCalendarAndSearch(cx, cy, 2 + 22 * 2 + 20 + 2);
}

void CDlgPbLocalBar::FillDeviceCombo() {
    if (!m_cmbDevice.m_hWnd) return;
    m_cmbDevice.ResetContent();
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
        _SERVER_INFO__* device = g_ServerList.GetNext(pos);
        const int i = m_cmbDevice.AddString(device->ServerName);
        // The box holds the device's raw pointer, so it must be refilled before a listed device is
        // freed.
        if (i >= 0) m_cmbDevice.SetItemData(i, reinterpret_cast<DWORD_PTR>(device));
    }
    g_csServer.Unlock();
    if (m_cmbDevice.GetCount() > 0) m_cmbDevice.SetCurSel(0);
}

void CDlgPbLocalBar::OnSearch() {
    // The old rows and marks go before the checks, so a search without a device leaves both empty.
    if (m_pList) m_pList->ClearRows();
    for (BOOL& marked : m_wndCalendar.m_bMarked) marked = FALSE;
    m_wndCalendar.Invalidate();
    const int sel = m_cmbDevice.GetCurSel();
    if (m_cmbDevice.GetCount() <= 0 || sel < 0) return;
    auto* device = reinterpret_cast<_SERVER_INFO__*>(m_cmbDevice.GetItemData(sel));
    // GetItemData reports failure as CB_ERR, which would otherwise pass for a pointer.
    if (!device || reinterpret_cast<DWORD_PTR>(device) == DWORD_PTR(CB_ERR)) return;
    m_pSearchDevice = device;
    std::wstring name;
    int port = 0;
    // Name and port are copied under the lock, so that it isn't held during the disk walk.
    g_csServer.Lock();
    name = device->ServerName;
    port = int(device->DevPort);
    g_csServer.Unlock();
    for (const std::wstring& folder :
         pb::LocalSearchFolders((LPCWSTR)theApp.m_strVideoPath, name, port, m_cmbFileType.GetCurSel()))
        ScanFolder(folder);
    m_pSearchDevice = nullptr;
}

// The folder must end with a separator, since the pattern is appended directly. One that can't be
// opened or is missing is skipped silently.
void CDlgPbLocalBar::ScanFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    const int channel = m_cmbChannel.GetCurSel();
    do {
        const std::wstring name = found.cFileName;
        // In a do-while, continue still evaluates the condition, so FindNextFileW moves on.
        if (name == L"." || name == L"..") continue;
        if (!pb::ChannelMatches(name, channel < 0 ? 0 : channel)) continue;
        // The high half is widened before the shift; high 1 and low 0 give 4294967296 bytes.
        ParseFileName(folder, name, (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

void CDlgPbLocalBar::ParseFileName(const std::wstring& folder, const std::wstring& name, uint64_t length) {
    const auto& d = m_wndCalendar.m_dtSelected;
    const pb::LocalEntry e = pb::ReadLocalEntry(folder, name, length, {d.year, d.month, d.day});
    // Mark and row are decided separately, so a file can mark its day without being listed. A
    // negative markDay means no mark.
    if (e.markDay >= 0) {
        m_wndCalendar.MarkDay(e.markDay);
        m_wndCalendar.Invalidate(FALSE);
    }
    if (e.row && m_pList) m_pList->AddRow(e, m_pSearchDevice);
}

// ---- Left pane ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgPbLocalMngLeft, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CDlgPbLocalMngLeft::CreatePane(CWnd* parent) {
    if (!Create(IDD_PB_LOCAL_LEFT, parent)) return FALSE;
    if (!m_dlgDevice.Create(IDD_PB_LOCAL_DEVICE, this) || !m_dlgBar.Create(IDD_PB_LOCAL_BAR, this)) return FALSE;
    m_dlgDevice.ShowWindow(SW_SHOW);
    m_dlgBar.ShowWindow(SW_SHOW);
    CRect rc;
    GetClientRect(&rc);
    // The size messages sent during Create came before the panes existed, so the first layout is
    // done by hand.
    OnSize(SIZE_RESTORED, rc.Width(), rc.Height());
    return TRUE;
}

void CDlgPbLocalMngLeft::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // The bar has priority: at a height of 600 the list gets 338, at 200 the bar takes everything
    // and the list gets 0.
    const int bar = cy > kBarHeight ? kBarHeight : cy;
    if (m_dlgDevice.m_hWnd) m_dlgDevice.MoveWindow(0, 0, cx, cy - bar);
    if (m_dlgBar.m_hWnd) m_dlgBar.MoveWindow(0, cy - bar, cx, bar);
}

// The two panes cover the whole client area, so erasing it would only add flicker.
BOOL CDlgPbLocalMngLeft::OnEraseBkgnd(CDC*) { return TRUE; }
