// The H.264-to-AVI converter dialog (346), opened modally by the local file
// list on a raw H.264 row: converts that file through Dremlib into an AVI
// file beside it and shows the percentage. User-interface thread, but for
// AviConvertCallback, which runs on Dremlib's thread and only posts to the
// dialog's window. Closing the dialog stops a running conversion first, so
// no callback outlives it. A failed conversion is stopped, its target
// deleted and a message box says so; Start is enabled again.
#pragma once
#include <afxwin.h>

#include <mutex>
#include <string>

#include "dremlib.h"
#include "res/playback_res.h"

class CDlgH264ToAvi : public CDialog {
public:
    explicit CDlgH264ToAvi(CWnd* parent = nullptr) : CDialog(IDD_H264_TO_AVI, parent) {}

    static void CALLBACK AviConvertCallback(WORD code, char* fileName, LONG nameLength, LONG percent, void* user);

    CString m_strPath;    // the source, set before the dialog opens
    LONG m_lConvert = 0;  // the running conversion, 0 when none

private:
    std::mutex m_failedMutex;        // the callback's thread writes, the dialog reads
    std::wstring m_strFailedTarget;  // the target of the conversion that failed

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnConvertStart();
    afx_msg LRESULT OnConvertStop(WPARAM wParam = 0, LPARAM lParam = 0);
    afx_msg LRESULT OnConvertDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConvertPos(WPARAM wParam, LPARAM lParam);
    afx_msg void OnStopClicked();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
