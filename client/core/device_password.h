// The stored form of device passwords (column LoginPsw): the password protected
// with the Windows data-protection functions for the current user, its bytes in
// Base64 behind the prefix "dpapi:". A value without that prefix is a password an
// older client stored in clear. Any thread.
#pragma once
#include <afxwin.h>

#include <functional>
#include <utility>
#include <vector>

// The stored form of a clear password; empty text when protection failed.
CString ProtectDevicePassword(const CString& password);
// Whether a stored value is in the protected form (whether or not it unprotects here).
bool IsProtectedDevicePassword(const CString& stored);
// The clear password of a stored value: true with *clear for a value in clear and for one
// that unprotects; false, *clear empty, for a protected value that does not unprotect here
// (the database came from another Windows user, or the value is damaged). The stored text
// itself is never given out as a password.
bool ReadDevicePassword(const CString& stored, CString* clear);
// ReadDevicePassword of many stored values: readable[i] and clear[i] for stored[i]. Unprotecting
// one costs milliseconds, so a site's passwords are read on a few threads at once. progress, when
// given, is called on the calling thread after each value it reads with how many were taken up.
void ReadDevicePasswords(const std::vector<CString>& stored, std::vector<CString>* clear, std::vector<bool>* readable,
                         const std::function<void(size_t taken)>& progress = nullptr);
// ReadDevicePassword's clear text (empty for a value that does not unprotect).
CString UnprotectDevicePassword(const CString& stored);

// Values of a password column that an older client stored in clear (row key and the clear
// value as read) replaced by their protected form, each only where its row still holds that
// value; a value that cannot be protected stays as it is (it still reads).
void ProtectPasswordsStoredInClear(LPCWSTR table, LPCWSTR keyColumn, LPCWSTR column,
                                   const std::vector<std::pair<int, CString>>& inClear);
// The same for the P2P servers' passwords (P2PServer.UserPsw), read here.
void ProtectP2PServerPasswords();
