// The stored form of device passwords (column LoginPsw): the password protected
// with the Windows data-protection functions for the current user, its bytes in
// Base64 behind the prefix "dpapi:". Reading takes a value that is not of that
// form, or does not unprotect, as a password stored in clear by an older client.
// Any thread.
#pragma once
#include <afxwin.h>

// The stored form of a clear password; empty text when protection failed.
CString ProtectDevicePassword(const CString& password);
// The clear password of a stored value.
CString UnprotectDevicePassword(const CString& stored);
