#include "new_minimal_pages.h"

#include <cstring>

#include "mfc_helpers.h"

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetBase, CDialog)
BOOL CDlgDvrsetupNewNetBase::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetEmail, CDialog)
BOOL CDlgDvrsetupNewNetEmail::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetFtp, CDialog)
BOOL CDlgDvrsetupNewNetFtp::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetDDNS, CDialog)
BOOL CDlgDvrsetupNewNetDDNS::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetUpnp, CDialog)
BOOL CDlgDvrsetupNewNetUpnp::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}
