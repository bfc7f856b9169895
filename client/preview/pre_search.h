// The LAN device search dialog (template 341): runs the device library's search,
// lists every device that answers and every record handed over by WM_SEARCH_RESULT
// (by ticket, see posted_objects.h), saves the list as a text file of fixed columns
// in code page 936, and opens the device dialog in add mode for a double-clicked
// device. The library's search callback runs on its own thread: it queues each answer
// and posts WM_SEARCH_ROWS when the queue was empty, and the dialog's thread lists what
// waits in one batch with the list's drawing held. The dialog stays open until the
// search ended.
// Modal, user-interface thread; the opener gives the area (id and tree item).
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dremlib.h"
#include "res/device_cfg_res.h"

class CDlgPreDevice;

// What a list row carries: the search record and how the device is added. A row
// of the search has a login of its own; a record handed over by WM_SEARCH_RESULT
// has none and is added as a device typed in by hand.
struct FoundDeviceEntry {
    std::unique_ptr<SearchDeviceRecord> record;
    bool ownLogin = false;
    CString loginName;
    CString password;
    int devType = 2;
};

// The answers the search's thread hands to the dialog. Shared by the dialog and the running
// search, so an answer coming after the dialog closed is freed here, not listed.
struct SearchInbox {
    std::mutex lock;
    HWND dialog = nullptr;  // null once the dialog is gone
    std::wstring password;  // what found devices are added with
    std::vector<std::unique_ptr<FoundDeviceEntry>> waiting;
};

class CDlgPreSearchDevice : public CDialog {
public:
    CDlgPreSearchDevice(CWnd* pParent = nullptr) : CDialog(IDD_PRE_SEARCH_DEVICE, pParent) {}
    ~CDlgPreSearchDevice() override { FreeEntries(); }

    int m_nAreaID = -1;
    CDlgPreDevice* m_pTree = nullptr;
    HTREEITEM m_hAreaItem = nullptr;
    BOOL m_bSearching = FALSE;
    CListCtrl m_list;

    // The library's callback; user is a std::shared_ptr<SearchInbox>* of the search, freed
    // with its end. Queues one row per record; the end posted as WM_SEARCH_DONE.
    static void CALLBACK SearchCallback(SearchDeviceRecord* record, void* user);
    // The export's bytes of the list as it stands (header and one line per row).
    std::string ExportBytes();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override {}
    void OnCancel() override;
    afx_msg void OnSearch();
    afx_msg void OnSave();
    afx_msg void OnDblClkList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchRows(WPARAM wParam, LPARAM lParam);
    // wParam: the ticket of a record filed for WM_SEARCH_RESULT; anything else adds nothing.
    afx_msg LRESULT OnSearchResult(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Appends the entry's row, numbered by its place (the channel count left empty when
    // asked); false, the entry freed, when the list took no row.
    bool AppendRow(std::unique_ptr<FoundDeviceEntry> entry, bool withChannels);
    // Lists the answers waiting, in their order, with the list's drawing held meanwhile.
    void ListWaitingRows();
    void FreeEntries();
    std::shared_ptr<SearchInbox> m_inbox = std::make_shared<SearchInbox>();
};
