/*
 * Converts a recorded file to AVI through the device library and shows the progress in a dialog.
 * Start passes the dialog as the callback's user pointer; the callback only posts messages, and
 * the dialog's handlers update the controls. m_lConvert is above 0 while a conversion is held,
 * which blocks a second start and lets a stop act. The name of a failed target passes from
 * callback to handler under m_failedMutex.
 */
#include "pb_h264_to_avi.h"

#include "client_messages.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {
constexpr size_t kSourceBytes = 256;  // the library's path buffer
constexpr WORD kCodeProgress = 1;
constexpr WORD kCodeEnd = 2;
constexpr WORD kCodeFailed = 3;
}  // namespace

BEGIN_MESSAGE_MAP(CDlgH264ToAvi, CDialog)
    ON_BN_CLICKED(IDC_AVI_START, OnConvertStart)
    ON_BN_CLICKED(IDC_AVI_STOP, OnStopClicked)
    ON_MESSAGE(WM_AVI_CONVERT_DONE, OnConvertDone)
    ON_MESSAGE(WM_AVI_CONVERT_POS, OnConvertPos)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgH264ToAvi::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_AVI_PATH, m_strPath);
}

BOOL CDlgH264ToAvi::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_AVI_PATH_LABEL, GetLangString(lang::kPath));
    SetDlgItemText(IDC_AVI_START, GetLangString(lang::kConvert));
    SetDlgItemText(IDC_AVI_STOP, GetLangString(lang::kStopH264AVIDialog));
    SetDlgItemText(IDC_AVI_PROGRESS, L"0%");
    return TRUE;
}

BOOL CDlgH264ToAvi::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CALLBACK CDlgH264ToAvi::AviConvertCallback(WORD code, char* fileName, LONG nameLength, LONG percent, void* user) {
    auto* dlg = static_cast<CDlgH264ToAvi*>(user);
    if (!dlg) return;
    const HWND wnd = dlg->m_hWnd;
    // Posting returns without waiting for the handlers, so the stop that follows an end or failure
    // runs from the dialog's message loop, not inside the library's callback.
    if (code == kCodeProgress) {
        ::PostMessageW(wnd, WM_AVI_CONVERT_POS, 0, percent);
    } else if (code == kCodeEnd) {
        ::PostMessageW(wnd, WM_AVI_CONVERT_DONE, 0, 0);
        ::PostMessageW(wnd, WM_AVI_CONVERT_POS, 0, 100);
    } else if (code == kCodeFailed) {
        {
            // The name is stored before the message is posted, so the handler finds it. A null or
            // empty name leaves an empty string, and then no file is deleted.
            std::lock_guard<std::mutex> lock(dlg->m_failedMutex);
            dlg->m_strFailedTarget = fileName && nameLength > 0
                                         ? vistrel::GbkToWide(std::string_view(fileName, size_t(nameLength)))
                                         : std::wstring();
        }
        ::PostMessageW(wnd, WM_AVI_CONVERT_DONE, 1, 0);
    }
}

void CDlgH264ToAvi::OnConvertStart() {
    if (m_strPath.IsEmpty() || m_lConvert > 0) return;
    // A path that does not fit the buffer whole starts nothing: cut, it would name another file.
    const std::string gbk = vistrel::WideToGbk(std::wstring_view(m_strPath.GetString(), size_t(m_strPath.GetLength())));
    LONG handle = 0;
    // The size counts GBK bytes, and the strict comparison keeps one zero byte as terminator: 255
    // bytes fit, while 128 two-byte characters make 256 and are refused with handle still 0.
    if (gbk.size() < kSourceBytes) {
        char source[kSourceBytes] = {};
        memcpy(source, gbk.data(), gbk.size());
        if (!DVR_H264ToAvi(DVR_CONVERT_MODE, &handle, source, AviConvertCallback, this, nullptr)) handle = 0;
    }
    if (handle <= 0) {
        // Not started (gone or renamed, not H.264, no target to write): say so, Start stays on.
        ClientDialogs().showMessageBox(GetLangString(lang::kOperationFailed), CString(), MB_OK);
        return;
    }
    m_lConvert = handle;
    GetDlgItem(IDC_AVI_START)->EnableWindow(FALSE);
}

LRESULT CDlgH264ToAvi::OnConvertStop(WPARAM, LPARAM) {
    if (m_lConvert > 0) {
        DVR_StopH264ToAvi(2, m_lConvert);
        // Clearing the handle makes a repeated stop do nothing, as when the dialog is destroyed
        // after a finished conversion.
        m_lConvert = 0;
        if (CWnd* start = GetDlgItem(IDC_AVI_START)) start->EnableWindow(TRUE);
    }
    return 0;
}

void CDlgH264ToAvi::OnStopClicked() { OnConvertStop(); }

LRESULT CDlgH264ToAvi::OnConvertDone(WPARAM failed, LPARAM) {
    OnConvertStop();
    if (!failed) return 0;
    // The stop has closed the target: what was written of it is no file to keep.
    std::wstring target;
    {
        std::lock_guard<std::mutex> lock(m_failedMutex);
        // The swap empties the shared name, so it is used once, and the lock is released before
        // the deletion and the message box.
        target.swap(m_strFailedTarget);
    }
    if (!target.empty()) ::DeleteFileW(target.c_str());
    SetDlgItemText(IDC_AVI_PROGRESS, L"0%");
    ClientDialogs().showMessageBox(GetLangString(lang::kOperationFailed), CString(), MB_OK);
    return 0;
}

LRESULT CDlgH264ToAvi::OnConvertPos(WPARAM, LPARAM lParam) {
    CString text;
    text.Format(L"%%%d", int(lParam));
    SetDlgItemText(IDC_AVI_PROGRESS, text);
    return 0;
}

void CDlgH264ToAvi::OnDestroy() {
    OnConvertStop();  // no callback may post to a dialog that is gone
    CDialog::OnDestroy();
}
