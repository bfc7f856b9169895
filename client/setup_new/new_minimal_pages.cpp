/*
 * Gives the setup dialogs their run-time class information and a key filter, and stores the values
 * handed to some of them. Each message goes through FilterDialogKeys first, and CDialog gets it
 * only when the filter returns false. The setters just fill members and touch no window, so they
 * can run before the dialog is created.
 */
#include "new_minimal_pages.h"

#include <cstring>

#include "mfc_helpers.h"

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewLiveBase, CDialog)
BOOL CDlgDvrsetupNewLiveBase::PreTranslateMessage(MSG* pMsg) {
    // CDialog's own version turns keys such as Enter and Escape into dialog commands, so the
    // filter has to run ahead of it. A nonzero result stops the message from being dispatched.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewLiveShelter, CDialog)
BOOL CDlgDvrsetupNewLiveShelter::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordBase, CDialog)
BOOL CDlgDvrsetupNewRecordBase::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordCodeStream, CDialog)
BOOL CDlgDvrsetupNewRecordCodeStream::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordOverlying, CDialog)
BOOL CDlgDvrsetupNewRecordOverlying::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordRecycle, CDialog)
BOOL CDlgDvrsetupNewRecordRecycle::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmMotionBase, CDialog)
BOOL CDlgDvrsetupNewAlarmMotionBase::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetCodeStream, CDialog)
BOOL CDlgDvrsetupNewNetCodeStream::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewUserBase, CDialog)
BOOL CDlgDvrsetupNewUserBase::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewPtz, CDialog)
BOOL CDlgDvrsetupNewPtz::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgDvrsetupNewLiveShelter::SetMaskDevice(_SERVER_INFO__* device) {
    m_pDevice = device;
    // Without a device the count drops to 0, so no count from an earlier device is left behind and
    // ReportedChannelCount isn't called with null.
    m_nChannelCount = device ? ReportedChannelCount(device) : 0;
}

void CDlgDvrsetupNewRecordCodeStream::SetStreamModel(DWORD modelCode, int streamModel, int listedModel,
                                                     _SERVER_INFO__* device) {
    m_nModelCode = modelCode;
    m_bStreamModel = streamModel;
    m_bListedModel = listedModel;
    m_pDevice = device;
}

void CDlgDvrsetupNewUserBase::SetConnection(int channelCount, const char* loginUserGbk) {
    m_nChannelCount = channelCount;
    // Clearing first leaves an empty name when loginUserGbk is null. The copy stops one byte short
    // of the array, so a longer name is cut and the last byte stays zero as terminator.
    std::memset(m_szLoginUser, 0, sizeof m_szLoginUser);
    if (loginUserGbk) std::strncpy(m_szLoginUser, loginUserGbk, sizeof m_szLoginUser - 1);
}
