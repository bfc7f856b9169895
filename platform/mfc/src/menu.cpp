// CMenu: handle maps, creation and the owner-draw routing of menu items.
#include "state.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandlePermanent(HMENU hMenu) {
    if (!hMenu) return nullptr;
    auto& m = AfxGetThreadState()->permMenu;
    auto it = m.find(hMenu);
    return it == m.end() ? nullptr : it->second;
}

// Prefers the object attached to the handle and otherwise hands out one cached temporary per
// handle. A temporary lasts until DeleteTempMap runs, so callers must not store the pointer.
CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu) return nullptr;
    if (CMenu* p = FromHandlePermanent(hMenu)) return p;
    CMenu*& slot = AfxGetThreadState()->tempMenu[hMenu];
    if (!slot) slot = new CMenu;
    slot->m_hMenu = hMenu;
    return slot;
}

void CMenu::DeleteTempMap() {
    auto& temp = AfxGetThreadState()->tempMenu;
    for (auto& kv : temp) {
        // Clearing the handle first matters because the destructor calls DestroyMenu, which would
        // destroy a menu still in use.
        kv.second->m_hMenu = nullptr;  // temporary wrappers never own the menu
        delete kv.second;
    }
    temp.clear();
}

// Refuses a null handle, which lets LoadMenu pass a failed load straight in and return FALSE. One
// handle has at most one permanent object per thread.
BOOL CMenu::Attach(HMENU hNewMenu) {
    if (!hNewMenu || m_hMenu) return FALSE;
    auto& m = AfxGetThreadState()->permMenu;
    if (m.count(hNewMenu)) return FALSE;  // already wrapped by another object
    m[hNewMenu] = this;
    m_hMenu = hNewMenu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (h) {
        auto& m = AfxGetThreadState()->permMenu;
        auto it = m.find(h);
        // A temporary wrapper holds a handle without an entry of its own, so the entry goes only
        // if it points to this object.
        if (it != m.end() && it->second == this) m.erase(it);
    }
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // Detach runs first, so the map entry is gone before the system can give the same handle value
    // to a new menu.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_MENU);
    return Attach(::LoadMenuW(hInst, lpszResourceName));
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    // With no buffer the call returns the length without the terminator; for a text of 4
    // characters, n is 4 and the second call may write 5.
    int n = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
    int got = ::GetMenuStringW(m_hMenu, nIDItem, rString.GetBuffer(n), n + 1, nFlags);
    rString.ReleaseBuffer(got < 0 ? 0 : got);
    return got;
}

namespace {
// Keeps the tracked pop-up known to the owner's WM_MEASUREITEM while it shows.
struct TrackingScope {
    AfxThreadState* ts;
    HMENU prev;
    TrackingScope(HMENU h) : ts(AfxGetThreadState()), prev(ts->hTrackingMenu) { ts->hTrackingMenu = h; }
    ~TrackingScope() { ts->hTrackingMenu = prev; }
};
}  // namespace

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    TrackingScope scope(m_hMenu);
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, CWnd::AfxSafeHwnd(pWnd), lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm) {
    TrackingScope scope(m_hMenu);
    return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, CWnd::AfxSafeHwnd(pWnd), lptpm);
}

HMENU CMenu::GetTrackingMenu() { return AfxGetThreadState()->hTrackingMenu; }

// Searches depth first and returns the menu that directly contains the item, not the item's own
// submenu. Null means no match in the tree.
HMENU CMenu::FindPopupMenuFromID(HMENU hRoot, UINT nID) {
    if (!hRoot) return nullptr;
    int n = ::GetMenuItemCount(hRoot);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = ::GetSubMenu(hRoot, i)) {
            if (UINT_PTR(sub) == UINT_PTR(nID)) return hRoot;  // a pop-up item's id is its handle
            if (HMENU found = FindPopupMenuFromID(sub, nID)) return found;
        } else if (::GetMenuItemID(hRoot, i) == nID) {
            return hRoot;
        }
    }
    return nullptr;
}

// ---- CWnd's menu members ----

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, CMenu::SafeHmenu(pMenu)); }

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
