// The newer setup frame's two stream pages: the network stream page edits the
// sub stream of every channel, the record stream page the main stream. Each
// makes 5 lists for each of the device's first 16 channels when its window is
// created, fills them from what the device offers, keeps the channels' weighted
// frame rates within the device's budget and writes all channels in one call
// (stream_core.h does the tables).
// The frame owns the objects and gives each its device before its window exists;
// the network page takes the listed-model flag from its frame, the record page is
// given it. User-interface thread.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "stream_core.h"

// The lists of one stream page and the routines both pages share.
struct CStreamLists {
    static constexpr int kRows = 16;
    enum Column { kResolution, kFrameRate, kEncoding, kQuality, kBitRate, kColumns };
    CComboBox m_combo[kRows][kColumns];
    int m_nIds[kRows][kColumns] = {};

    // The row and column of a list id; false for other ids.
    bool Find(UINT id, int* row, int* column) const;
    bool Has(int row, int column) const { return m_combo[row][column].GetSafeHwnd() != nullptr; }
    // Empties the list and adds the choices, each carrying its value.
    void Fill(int row, int column, const vistrel::newsetup::ChoiceList& choices);
    // Selects the choice carrying value; false (selection kept) when none does.
    bool Select(int row, int column, uint32_t value);
    // The selected choice's value, else read.
    uint32_t Value(int row, int column, uint32_t read) const;
};

class CDlgDvrsetupNewNetCodeStream : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetCodeStream)
public:
    enum { IDD = IDD_NEW_NET_STREAM };
    CDlgDvrsetupNewNetCodeStream();
    ~CDlgDvrsetupNewNetCodeStream() override;

    vistrel::newsetup::StreamTables m_tables{true};
    CStreamLists m_lists;

    BOOL OnInitDialog() override;

protected:
    int ListedModel();
    int Rows();
    vistrel::newsetup::PageSteps Steps() override;
    void FillAndShow();
    void CheckBudget(int row);
    afx_msg void OnSelchangeList(UINT id);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewRecordCodeStream : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordCodeStream)
public:
    enum { IDD = IDD_NEW_RECORD_STREAM };
    CDlgDvrsetupNewRecordCodeStream();
    ~CDlgDvrsetupNewRecordCodeStream() override;
    // The frame's values, set before the window is created: model code,
    // fixed-resolution flag, listed-model flag, device record.
    void SetStreamModel(DWORD modelCode, int streamModel, int listedModel, _SERVER_INFO__* device);

    DWORD m_nModelCode = 0;
    int m_bStreamModel = 0;  // fixed resolutions: the resolution lists stay disabled
    int m_bListedModel = 0;
    double m_fResolutionWeight = 1.0;
    vistrel::newsetup::StreamTables m_tables{false};
    CStreamLists m_lists;

    BOOL OnInitDialog() override;

protected:
    int Channels();  // the device's channel count
    int Rows();
    bool ReadTables();
    void FillAndShow();
    vistrel::newsetup::PageSteps Steps() override;
    void CheckBudget(int row);
    afx_msg void OnSelchangeList(UINT id);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
