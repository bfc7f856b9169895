/*
 * Lists devices found on the local network, exports the list to a text file and opens the add
 * dialog for a chosen one. An answer moves from SearchCallback through the shared inbox to a list
 * row, which owns it as a raw pointer in its item data until FreeEntries deletes it. The inbox
 * lock guards the window handle, the password and the queue, the state both threads touch.
 * OnSearch takes the dialog into its searching state; OnSearchDone, or a refused start, takes it
 * out.
 */
#include "pre_search.h"

#include <afxdlgs.h>

#include <array>
#include <climits>

#include "client_messages.h"
#include "client_seams.h"
#include "device_dialog_rules.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "posted_objects.h"
#include "pre_device.h"
#include "pre_device_cfg.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::devdlg;

namespace {

void SetRowText(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item = {};
    item.iSubItem = column;
    // LVITEMW wants a writable pointer, but setting an item's text only reads it, so the cast is
    // harmless.
    item.pszText = const_cast<LPWSTR>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item));
}

// Writes the bytes beside the chosen file and puts them in its place when whole;
// false with the system's reason otherwise (an existing file then stays as it was).
bool WriteWholeFile(const CString& path, const std::string& bytes, CString* reason) {
    // Same folder as the target, so the final move is a plain rename: "deviceinfo.txt" is first
    // written as "deviceinfo.txt.part".
    const CString aside = path + L".part";
    HANDLE f = ::CreateFileW(aside, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        *reason = SystemErrorText(::GetLastError());
        return false;
    }
    DWORD written = 0;
    // WriteFile can succeed with fewer bytes than asked, so the count is compared too.
    BOOL ok = ::WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    DWORD error = ok ? 0 : ::GetLastError();
    // The handle must be closed before the move, as it was opened without sharing. A failing close
    // counts as a failed write, but never replaces an earlier error.
    if (!::CloseHandle(f) && ok) ok = FALSE, error = ::GetLastError();
    if (ok && !::MoveFileExW(aside, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = FALSE, error = ::GetLastError();
    // A short write may leave no error code; ERROR_WRITE_FAULT then stands in, so the user still
    // gets a reason.
    if (!ok) {
        ::DeleteFileW(aside);
        *reason = SystemErrorText(error ? error : ERROR_WRITE_FAULT);
    }
    return ok != FALSE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPreSearchDevice, CDialog)
    ON_BN_CLICKED(IDC_SEARCH_START, &CDlgPreSearchDevice::OnSearch)
    ON_BN_CLICKED(IDC_SEARCH_SAVE, &CDlgPreSearchDevice::OnSave)
    ON_NOTIFY(NM_DBLCLK, IDC_SEARCH_LIST, &CDlgPreSearchDevice::OnDblClkList)
    ON_MESSAGE(WM_SEARCH_DONE, &CDlgPreSearchDevice::OnSearchDone)
    ON_MESSAGE(WM_SEARCH_RESULT, &CDlgPreSearchDevice::OnSearchResult)
    ON_MESSAGE(WM_SEARCH_ROWS, &CDlgPreSearchDevice::OnSearchRows)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgPreSearchDevice::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SEARCH_LIST, m_list);
}

BOOL CDlgPreSearchDevice::PreTranslateMessage(MSG* pMsg) {
    // Enter starts nothing and closes nothing; Escape closes as the close box does.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPreSearchDevice::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_list; the list can't be used before it.
    CDialog::OnInitDialog();
    {
        // From here on answers are accepted; SearchCallback drops them while the handle is null.
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        m_inbox->dialog = m_hWnd;
    }
    SetWindowText(GetLangString(lang::kLANDeviceSearch));
    SetDlgItemText(IDC_SEARCH_START, GetLangString(lang::kSearchDialog));
    SetDlgItemText(IDC_SEARCH_SAVE, GetLangString(lang::kSaveSearchDialog));
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    const struct {
        int text, width;
    } columns[] = {{lang::kNoSearchListColumn, 40},
                   {lang::kDeviceNameSearchListColumn, 150},
                   {lang::kChannelsSearchListColumn, 65},
                   {lang::kIPAddressSearchListColumn, 150},
                   {lang::kMediaPort, 72},
                   {lang::kWebPort, 60},
                   {lang::kMACAddressSearchListColumn, 150},
                   {0, 150}};
    // Column 0 holds the row number, columns 1 to 7 the texts of SearchRowTexts. The entry with
    // text 0 has no language string and gets the literal heading.
    for (int i = 0; i < 8; ++i)
        m_list.InsertColumn(i, columns[i].text ? GetLangString(columns[i].text) : CString(L"P2P"), LVCFMT_CENTER,
                            columns[i].width);
    GetDlgItem(IDC_SEARCH_SAVE)->EnableWindow(FALSE);
    return TRUE;
}

bool CDlgPreSearchDevice::AppendRow(std::unique_ptr<FoundDeviceEntry> entry, bool withChannels) {
    FoundDevice d;
    if (!entry || !ReadSearchRecord(entry->record.get(), sizeof *entry->record, &d)) return false;
    const HWND list = m_list.m_hWnd;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // An index past the end appends; the message returns the real index, which the later columns
    // and the row number use.
    item.iItem = INT_MAX;
    item.pszText = const_cast<LPWSTR>(L"");
    item.lParam = LPARAM(entry.get());
    const int at = int(::SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item)));
    // The entry is still owned by the unique_ptr here, so a refused insert frees it on return.
    if (at < 0) return false;
    entry.release();  // the row's now
    SetRowText(list, at, 0, SearchRowNumber(at));
    auto texts = SearchRowTexts(d);
    // Text 1 goes to list column 2, the channel count.
    if (!withChannels) texts[1].clear();
    for (int c = 0; c < 7; ++c) SetRowText(list, at, c + 1, texts[size_t(c)]);
    return true;
}

void CDlgPreSearchDevice::ListWaitingRows() {
    std::vector<std::unique_ptr<FoundDeviceEntry>> rows;
    {
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        // Swapping keeps the lock short, so the search's thread doesn't wait for the list to fill.
        // It also empties the queue, which makes the next answer post again.
        rows.swap(m_inbox->waiting);
    }
    if (rows.empty() || !m_list.m_hWnd) return;
    // Drawing held: the list is drawn once per batch, not at every insert.
    m_list.SetRedraw(FALSE);
    for (auto& row : rows) AppendRow(std::move(row), true);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

void CALLBACK CDlgPreSearchDevice::SearchCallback(SearchDeviceRecord* record, void* user) {
    auto* search = static_cast<std::shared_ptr<SearchInbox>*>(user);
    if (!search) return;
    SearchInbox& inbox = **search;
    if (!record) {
        {
            // The lock ends with this inner block, before the delete below: that may drop the last
            // share of the inbox, and a mutex must not be destroyed while held.
            std::lock_guard<std::mutex> hold(inbox.lock);
            if (inbox.dialog) ::PostMessageW(inbox.dialog, WM_SEARCH_DONE, 0, 0);
        }
        delete search;  // the search's last call
        return;
    }
    auto entry = std::make_unique<FoundDeviceEntry>();
    // The row outlives this call, so it keeps its own copy of the record.
    entry->record = std::make_unique<SearchDeviceRecord>(*record);
    entry->ownLogin = true;
    entry->loginName = L"admin";
    entry->devType = 2;
    std::lock_guard<std::mutex> hold(inbox.lock);
    if (!inbox.dialog) return;  // the dialog is gone: the entry goes with this call
    entry->password = inbox.password.c_str();
    inbox.waiting.push_back(std::move(entry));
    // Only the first answer of a batch posts: the dialog takes all that wait at once.
    if (inbox.waiting.size() == 1) ::PostMessageW(inbox.dialog, WM_SEARCH_ROWS, 0, 0);
}

void CDlgPreSearchDevice::FreeEntries() {
    if (!m_list.m_hWnd) return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        delete reinterpret_cast<FoundDeviceEntry*>(m_list.GetItemData(i));
        // Cleared so that a second pass, such as OnDestroy after OnCancel, finds null and deletes
        // nothing twice.
        m_list.SetItemData(i, 0);
    }
}

void CDlgPreSearchDevice::OnSearch() {
    if (m_bSearching) return;
    // The entries go before the rows, since DeleteAllItems would lose the only pointers to them.
    FreeEntries();
    m_list.DeleteAllItems();
    m_bSearching = TRUE;
    {
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        m_inbox->waiting.clear();
        // Copied once per search, so the callback's thread never reads theApp and all answers of a
        // search get the same password.
        m_inbox->password = theApp.m_strDefaultDevicePsw.GetString();
    }
    GetDlgItem(IDC_SEARCH_START)->EnableWindow(FALSE);
    GetDlgItem(IDC_SEARCH_SAVE)->EnableWindow(FALSE);
    // The search gets a share of its own, which keeps the inbox alive even if the dialog is
    // destroyed first.
    auto* search = new std::shared_ptr<SearchInbox>(m_inbox);
    if (!DVR_SearchDevice(DVR_SEARCH_MODE, &CDlgPreSearchDevice::SearchCallback, search)) {
        // A refused search never calls back: the dialog would stay in its searching state.
        delete search;
        // Save stays disabled, because the list was emptied above.
        m_bSearching = FALSE;
        GetDlgItem(IDC_SEARCH_START)->EnableWindow(TRUE);
    }
}

LRESULT CDlgPreSearchDevice::OnSearchResult(WPARAM wParam, LPARAM) {
    auto record = vistrel::Posted().Take<SearchDeviceRecord>(WM_SEARCH_RESULT, wParam);
    if (!record) return 0;  // forged, or taken already
    auto entry = std::make_unique<FoundDeviceEntry>();
    entry->record = std::move(record);
    ListWaitingRows();  // the answers that came before it keep their places
    // During a search Save is left alone; OnSearchDone enables it by the row count.
    if (AppendRow(std::move(entry), false) && !m_bSearching) GetDlgItem(IDC_SEARCH_SAVE)->EnableWindow(TRUE);
    return 0;
}

LRESULT CDlgPreSearchDevice::OnSearchRows(WPARAM, LPARAM) {
    ListWaitingRows();
    return 0;
}

LRESULT CDlgPreSearchDevice::OnSearchDone(WPARAM, LPARAM) {
    // Listed before the count is taken, so the last answers also decide whether Save is enabled.
    ListWaitingRows();
    m_bSearching = FALSE;
    GetDlgItem(IDC_SEARCH_SAVE)->EnableWindow(m_list.GetItemCount() > 0);
    GetDlgItem(IDC_SEARCH_START)->EnableWindow(TRUE);
    return 0;
}

std::string CDlgPreSearchDevice::ExportBytes() {
    std::string bytes = ExportLine(ExportHeader());
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        std::array<std::string, 7> columns;
        // Reads the cells as shown, skipping the row number; a channel count left empty in the
        // list is exported empty.
        for (int c = 0; c < 7; ++c) columns[size_t(c)] = vistrel::WideToGbk(m_list.GetItemText(row, c + 1).GetString());
        bytes += ExportLine(columns);
    }
    return bytes;
}

void CDlgPreSearchDevice::OnSave() {
    CFileDialog dlg(FALSE, nullptr, L"deviceinfo.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    L"text files(*.txt)|*.txt|all files (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    CString reason;
    if (!WriteWholeFile(path, ExportBytes(), &reason))
        ClientDialogs().showMessageBox(GetLangString(lang::kDeviceListCouldNot) + L"\n" + path + L"\n" + reason,
                                       GetLangString(lang::kVistrel), MB_OK);
}

void CDlgPreSearchDevice::OnDblClkList(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    const auto* entry = reinterpret_cast<const FoundDeviceEntry*>(m_list.GetItemData(row));
    FoundDevice d;
    if (!entry || !entry->record || !ReadSearchRecord(entry->record.get(), sizeof *entry->record, &d)) return;
    if (!d.HasAddress() && !d.HasUid()) {
        ClientDialogs().showMessageBox(GetLangString(lang::kDeviceNeitherIPAddress), GetLangString(lang::kVistrel),
                                       MB_OK);
        return;
    }
    CDlgPreDeviceCfg add(this);
    add.m_nMode = kDeviceAdd;
    add.m_nAreaID = m_nAreaID;
    add.m_pTree = m_pTree;
    add.m_hItem = m_hAreaItem;
    add.m_strAddress = AddressText(d).c_str();
    add.m_nPort = d.mediaPort;
    add.m_nAutoLogin = 0;
    add.m_strTutkID = vistrel::Utf8ToWide(d.uid).c_str();
    // A handed-over record keeps what the dialog gives a device typed in by hand.
    if (entry->ownLogin) {
        add.m_nDevType = entry->devType;
        add.m_strLoginName = entry->loginName;
        add.m_strPassword = entry->password;
    }
    // With TUTK off a device that also has an address is added by its address.
    add.m_nLoginType = d.HasUid() && (theApp.m_bEnableTutk || !d.HasAddress()) ? 1 : 0;
    add.m_strName = add.m_nLoginType == 1 ? add.m_strTutkID : add.m_strAddress;
    add.DoModal();
}

void CDlgPreSearchDevice::OnCancel() {
    if (m_bSearching) return;  // the search ends only with its last callback
    FreeEntries();
    m_list.DeleteAllItems();
    EndDialog(IDCANCEL);
}

void CDlgPreSearchDevice::OnDestroy() {
    {
        // Later answers of a search still running are freed by its callback.
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        // Set under the lock, so a callback either posts before this point or sees null and drops
        // its answer.
        m_inbox->dialog = nullptr;
        m_inbox->waiting.clear();
    }
    // Must run while the list window still exists, as the pointers can only be read from its rows.
    FreeEntries();
    CDialog::OnDestroy();
}
