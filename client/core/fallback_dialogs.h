// Plain login and registration dialogs (control ids of the skinned ones), the
// defaults of ClientDialogs() until those are installed.
#pragma once
#include <afxwin.h>

#include "client_seams.h"

INT_PTR RunFallbackLogin(int mode, CString* user, int* languageSel);
INT_PTR RunFallbackRegist(int mode, CString* user, int* languageSel);
