/*
 * Loads two cursors on first use and keeps the handles for later calls, looking in the resource
 * module, then the executable, then taking a system cursor.
 */
#include "control_cursors.h"

#include <afxwin.h>

#include "res/controls2_res.h"

namespace {
HCURSOR Load(int id, LPCWSTR fallback) {
    HCURSOR c = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    if (!c) c = ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    return c ? c : ::LoadCursorW(nullptr, fallback);
}
}  // namespace

HCURSOR GetGrabCursor() {
    static HCURSOR c = Load(IDC_CURSOR_GRAB, IDC_SIZEALL);
    return c;
}

HCURSOR GetPointCursor() {
    static HCURSOR c = Load(IDC_CURSOR_POINT, IDC_HAND);
    return c;
}
