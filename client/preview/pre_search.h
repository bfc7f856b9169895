// The LAN device search dialog (template 341): runs the device library's search,
// lists every device that answers and every record handed over by WM_SEARCH_RESULT
// (by ticket, see posted_objects.h), saves the list as a text file of fixed columns
// in code page 936, and opens the device dialog in add mode for a double-clicked
// device. The library's search callback runs on its own thread and touches the
// list only by window messages; the dialog stays open until the search ended.
// Modal, user-interface thread; the opener gives the area (id and tree item).
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <memory>
#include <string>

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

class CDlgPreSearchDevice : public CDialog {
public:
    CDlgPreSearchDevice(CWnd* pParent = nullptr) : CDialog(IDD_PRE_SEARCH_DEVICE, pParent) {}
    ~CDlgPreSearchDevice() override { FreeEntries(); }

    int m_nAreaID = -1;
    CDlgPreDevice* m_pTree = nullptr;
    HTREEITEM m_hAreaItem = nullptr;
    BOOL m_bSearching = FALSE;
    CListCtrl m_list;

    // The library's callback: one row per record, the end posted as WM_SEARCH_DONE.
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
    // wParam: the ticket of a record filed for WM_SEARCH_RESULT; anything else adds nothing.
    afx_msg LRESULT OnSearchResult(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Appends the entry's row (the channel count left empty when asked); false, the
    // entry freed, when the list took no row. Any thread: list messages only.
    static bool AppendRow(HWND list, std::unique_ptr<FoundDeviceEntry> entry, bool withChannels);
    void FreeEntries();
    HWND m_hList = nullptr;           // for the callback's thread
    std::wstring m_strEntryPassword;  // what found devices are added with, read there too
};
