// The window a plug-in's dialog is owned by: the caller's active top-level window on the
// calling thread, so that the caller is disabled while the dialog runs.
#pragma once

#include <afxwin.h>

inline CWnd* PlugInCallerWindow() {
    HWND active = ::GetActiveWindow();
    if (!active) active = ::GetForegroundWindow();
    if (!active || ::GetWindowThreadProcessId(active, nullptr) != ::GetCurrentThreadId()) return nullptr;
    return CWnd::FromHandle(::GetAncestor(active, GA_ROOT));
}
