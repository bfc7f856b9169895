// The left pane of the local-playback page (dialog 210): the file list
// (dialog 214) above the search bar (dialog 212). A search walks the client's
// own folders of one device and kind (no database, no device), lists the files
// of the calendar's day, optionally of one channel, and marks the month's days
// that hold any; a double-click plays a row in the page's selected window.
// Everything runs on the user-interface thread. Each row owns its
// LocalFileEntry until the next search.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>

#include "calendar_wnd.h"
#include "client_commands.h"
#include "device_model.h"
#include "lang_ids.h"
#include "local_play_core.h"
#include "pb_local_video.h"
#include "pb_search_bar.h"
#include "png_button.h"
#include "res/playback_res.h"
#include "small_controls.h"
#include "tree_panel.h"

struct LocalFileEntry {
    _SERVER_INFO__* device = nullptr;
    WCHAR path[260] = {};
};

class CDlgPbLocalDevice : public CTreePanel {
public:
    // The rows play in the page's selected window.
    explicit CDlgPbLocalDevice(PbLocalPage& page) : CTreePanel(IDD_PB_LOCAL_DEVICE, lang::kFileList, 17), m_page(page) {}
    // Frees every row's entry and deletes the rows.
    void ClearRows();
    // Appends a row of the five columns; the row owns entry.
    void AddRow(const vistrel::pbcore::LocalEntry& row, _SERVER_INFO__* device);
    afx_msg void OnDblclkList(NMHDR* pNMHDR, LRESULT* pResult);
    // The right-click menu of a raw H.264 row (kind "h264" or "H264") offers
    // ID_PBL_CONVERT_AVI: the converter dialog, modal, with the row's path.
    afx_msg void OnRclickList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnConvertToAvi();
    // The first selected row's entry when its file is raw H.264, else null.
    const LocalFileEntry* SelectedRawH264();

    CListCtrl m_list;

protected:
    CWnd& PanelControl() override { return m_list; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    PbLocalPage& m_page;
};

class CDlgPbLocalBar : public CPbSearchBar {
public:
    // A search lists its files in list.
    explicit CDlgPbLocalBar(CDlgPbLocalDevice& list) : CPbSearchBar(IDD_PB_LOCAL_BAR), m_pList(&list) {}
    // Refills the device box from g_ServerList, entry 0 selected.
    void FillDeviceCombo();
    afx_msg void OnSearch();
    // Reads one folder entry against the calendar's day: marks, and a row of the list.
    void ParseFileName(const std::wstring& folder, const std::wstring& name, uint64_t length);
    void ScanFolder(const std::wstring& folder);

    CComboBox m_cmbDevice, m_cmbChannel;
    CColorStatic m_stcDevice, m_stcChannel;
    CDlgPbLocalDevice* const m_pList;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    _SERVER_INFO__* m_pSearchDevice = nullptr;  // during a search
};

class CDlgPbLocalMngLeft : public CDialog {
public:
    static constexpr int kBarHeight = 262;
    explicit CDlgPbLocalMngLeft(PbLocalPage& page) : CDialog(IDD_PB_LOCAL_LEFT), m_dlgDevice(page), m_dlgBar(m_dlgDevice) {}
    // Creates both panes as children.
    BOOL CreatePane(CWnd* parent);
    CDlgPbLocalDevice m_dlgDevice;
    CDlgPbLocalBar m_dlgBar;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
