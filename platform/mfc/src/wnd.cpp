// CWnd: handle maps, creation hook, window procedure, message-map dispatch,
// reflection, the PreTranslateMessage walk and the modal loop.
#include <set>
#include <string>

#include "state.h"

namespace {
// The cast to short keeps the sign: a low word of 0xFFFF becomes -1, not 65535. Points left of or
// above the origin, as on a second monitor, depend on this.
inline int GET_X_LPARAM(LPARAM lp) { return short(LOWORD(lp)); }
inline int GET_Y_LPARAM(LPARAM lp) { return short(HIWORD(lp)); }

// Guards PermMap: lookups take it shared, Attach and Detach take it exclusive.
SRWLOCK g_permLock = SRWLOCK_INIT;
// Allocated on first use and not deleted, so a window or CWnd that goes away during static
// destruction still finds a valid map. Hold g_permLock while using the returned reference.
std::unordered_map<HWND, CWnd*>& PermMap() {
    static auto* m = new std::unordered_map<HWND, CWnd*>;
    return *m;
}

// Parcel for a reflected colour request: ReflectChildNotify fills it on its stack and passes its
// address as lParam, and the AfxSig_hDw case of DispatchWndMsg unpacks it. It is valid only for
// the length of that call.
struct AFX_CTLCOLOR {
    HWND hWnd;
    HDC hDC;
    UINT nCtlType;
};
}  // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// These objects wrap the special insert-after values, not real windows. They are not in the
// permanent map, so their destructors leave the handle alone.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// These base entries let a parent with no handlers of its own still reflect control messages back
// to the controls, and run the OnNcDestroy cleanup. OnWndMsg searches derived maps first, so a
// derived entry for the same message hides the one here.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_CTLCOLOR()
    ON_WM_COMPAREITEM()
    ON_WM_DELETEITEM()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_PARENTNOTIFY()
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

// ---- handle maps ----

CWnd::CWnd() = default;
// Wraps a handle without entering it in the permanent map. Such an object receives no messages
// through AfxWndProc, and its destructor does not destroy the window.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd) {}

// Only the object registered for the handle takes the window down; temporary wrappers fail the map
// test. The derived part is already destroyed here, so virtual calls made while the window goes
// away end in CWnd's versions, not in derived overrides.
CWnd::~CWnd() {
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        // Destroyed with its window still alive: take the window down too.
        DestroyWindow();
        if (m_hWnd) Detach();
    }
}

// Returns null for a null handle or one that no object has attached. The lock covers the lookup
// only; it does not keep the returned object alive.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (!hWnd) return nullptr;
    AcquireSRWLockShared(&g_permLock);
    auto& m = PermMap();
    auto it = m.find(hWnd);
    CWnd* p = it == m.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&g_permLock);
    return p;
}

// Gives the attached object if there is one, else a plain CWnd from this thread's temporary map,
// made on demand. A non-null handle thus gets a non-null result, even if it names no window. Don't
// keep the pointer: DeleteTempMap deletes the temporary ones.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd)) return p;
    auto& temp = AfxGetThreadState()->tempWnd;
    // operator[] inserts a null pointer for a new handle, and the reference lets the next line
    // fill that same slot.
    CWnd*& slot = temp[hWnd];
    if (!slot) slot = new CWnd;
    slot->m_hWnd = hWnd;  // a reused handle value gets the object back
    return slot;
}

// Frees the wrappers FromHandle made on the calling thread. Every pointer to one of them is
// dangling afterwards, so call it only when no handler up the stack still uses one.
void CWnd::DeleteTempMap() {
    auto& temp = AfxGetThreadState()->tempWnd;
    for (auto& kv : temp) {
        // With the handle cleared, the destructor skips its window teardown.
        kv.second->m_hWnd = nullptr;
        delete kv.second;
    }
    temp.clear();
}

// Keeps the pairing one to one: it fails for a null handle, for an object that already has a
// window, and for a handle another object holds. It does not touch the window procedure;
// SubclassWindow or the creation hook does that.
BOOL CWnd::Attach(HWND hWndNew) {
    if (!hWndNew || m_hWnd) return FALSE;
    AcquireSRWLockExclusive(&g_permLock);
    auto& m = PermMap();
    // The test and the insertion share one exclusive lock, so two threads cannot both claim the
    // same handle.
    bool taken = m.count(hWndNew) != 0;
    if (!taken) m[hWndNew] = this;
    ReleaseSRWLockExclusive(&g_permLock);
    if (taken) return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

// Ends the pairing but leaves the window alive and its procedure as it is. Returns the old handle,
// or null if there was none.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) {
        AcquireSRWLockExclusive(&g_permLock);
        auto& m = PermMap();
        auto it = m.find(h);
        // The owner check stops an unregistered wrapper of the same handle from removing the real
        // object's entry.
        if (it != m.end() && it->second == this) m.erase(it);
        ReleaseSRWLockExclusive(&g_permLock);
    }
    m_hWnd = nullptr;
    return h;
}

// Attach has to come before the procedure swap: AfxWndProc finds the object through the map and
// gives unmapped windows plain default handling, which would bypass the control's own procedure.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, LONG_PTR(AfxWndProc)));
    // If AfxWndProc was already installed it must not be stored as the previous procedure, or
    // DefWindowProc would call back into it without end.
    m_pfnSuper = old == AfxWndProc ? nullptr : old;
    return TRUE;
}

// Fails if pParent is null, if it has no child with this id, or if the child is already attached
// to an object.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent) return FALSE;
    HWND h = ::GetDlgItem(pParent->m_hWnd, int(nID));
    return h ? SubclassWindow(h) : FALSE;
}

// Puts the saved procedure back before leaving the map, so no message arrives at AfxWndProc for a
// window it can no longer look up. If no procedure was saved, the current one stays.
HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, LONG_PTR(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- creation ----

namespace {
// Runs inside CreateWindowExW, before the window gets its first message. Attaching and swapping
// the procedure here lets the object see WM_NCCREATE and WM_CREATE, which would be missed if it
// attached after the call returned.
LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    AfxThreadState* ts = AfxGetThreadState();
    if (code == HCBT_CREATEWND && ts->pWndInit) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        // Room for seven characters and the terminator. A longer class name is cut to seven, so it
        // cannot be mistaken for the three-letter one compared below.
        wchar_t cls[8] = {};
        ::GetClassNameW(hWnd, cls, 8);
        if (lstrcmpiW(cls, L"IME") != 0) {  // input-method helper windows are not ours
            CWnd* pWnd = ts->pWndInit;
            // Cleared before anything else runs, so a window created from PreSubclassWindow is not
            // claimed for the same object. The null also tells AfxUnhookWindowCreate that the hook
            // did its part.
            ts->pWndInit = nullptr;
            if (pWnd->Attach(hWnd)) {
                try {
                    pWnd->PreSubclassWindow();
                } catch (CException* e) {  // must not unwind into the system's frames
                    e->Delete();
                }
                WNDPROC old =
                    reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, LONG_PTR(AfxWndProc)));
                // Keeps the class's own procedure, for example that of a system button, so
                // DefWindowProc can forward to it.
                if (old != AfxWndProc) pWnd->m_pfnSuper = old;
            }
        }
    }
    return ::CallNextHookEx(ts->hHookCbt, code, wParam, lParam);
}

}  // namespace

// Arms the hook so that the next window created on this thread is bound to pWnd. Each call needs a
// matching AfxUnhookWindowCreate. Creations nest: a WM_CREATE handler that makes a child takes the
// depth from 1 to 2 and back to 1, and the hook stays installed until the outer call brings it to
// 0.
void AFXAPI AfxHookWindowCreate(CWnd* pWnd) {
    AfxThreadState* ts = AfxGetThreadState();
    if (!ts->hHookCbt) ts->hHookCbt = ::SetWindowsHookExW(WH_CBT, AfxCbtFilterHook, nullptr, ::GetCurrentThreadId());
    ++ts->nHookDepth;
    ts->pWndInit = pWnd;
}

// Returns TRUE if the hook consumed the pending object, FALSE if it is still waiting.
BOOL AFXAPI AfxUnhookWindowCreate() {
    AfxThreadState* ts = AfxGetThreadState();
    if (--ts->nHookDepth <= 0 && ts->hHookCbt) {
        ::UnhookWindowsHookEx(ts->hHookCbt);
        ts->hHookCbt = nullptr;
        ts->nHookDepth = 0;
    }
    if (ts->pWndInit) {
        // Left set, the pointer would bind this object to the next window created while the hook
        // is active.
        ts->pWndInit = nullptr;
        return FALSE;  // the window was never created
    }
    return TRUE;
}

// An existing class of that name counts as success and keeps its old settings; the fields passed
// in are then ignored.
BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass) {
    WNDCLASSW existing;
    if (::GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing)) return TRUE;
    return ::RegisterClassW(lpWndClass) != 0;
}

// Builds the class name from the instance, style and handles, so equal arguments give the same
// name and share one class. Throws if registration fails. The caller does not free the returned
// name.
LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    static SRWLOCK lock = SRWLOCK_INIT;
    // A std::set doesn't move its elements when others are inserted, and this one is not deleted,
    // so a c_str() handed out earlier stays valid.
    static std::set<std::wstring>* names = new std::set<std::wstring>;
    HINSTANCE hInst = AfxGetInstanceHandle();
    wchar_t name[96];
    if (!hCursor && !hbrBackground && !hIcon)
        _snwprintf(name, 96, L"Afx:%p:%x", static_cast<void*>(hInst), nClassStyle);
    else
        _snwprintf(name, 96, L"Afx:%p:%x:%p:%p:%p", static_cast<void*>(hInst), nClassStyle, static_cast<void*>(hCursor),
                   static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    // _snwprintf writes no terminator when the text fills the buffer.
    name[95] = L'\0';
    WNDCLASSW wc = {};
    wc.style = nClassStyle;
    // The class starts with the system default procedure; the creation hook puts AfxWndProc in per
    // window.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = hInst;
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = name;
    if (!AfxRegisterClass(&wc)) AfxThrowNotSupportedException();
    AcquireSRWLockExclusive(&lock);
    // For a name already present, insert returns the existing element, so repeated calls yield the
    // same pointer.
    LPCTSTR stored = names->insert(name).first->c_str();
    ReleaseSRWLockExclusive(&lock);
    return stored;
}

// Last chance to change the creation parameters; CreateEx uses whatever is left in cs. This
// version acts only if no class was named, and supplies a default one with an arrow cursor and no
// background brush. Returning FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        WNDCLASSW wc = {};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = AFX_WND_CLASS;
        if (!AfxRegisterClass(&wc)) return FALSE;
        cs.lpszClass = AFX_WND_CLASS;
    }
    return TRUE;
}

// Lets PreCreateWindow adjust the parameters, then creates the window between hook and unhook so
// that the object is attached before the first message. When creation fails PostNcDestroy runs,
// and an override may delete the object there, so a caller must not assume it still exists after
// FALSE. The exception is an object that already has a window: it is refused with no callback.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = LONG(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (!AfxUnhookWindowCreate()) {
        // Never attached: the window has no owner object, so it goes here.
        if (hWnd) ::DestroyWindow(hWnd);
        PostNcDestroy();  // let the owner clean up
        return FALSE;
    }
    // If the window was attached and then refused, for instance by -1 from WM_CREATE, WM_NCDESTROY
    // has already run the cleanup and PostNcDestroy, so it isn't called again here. The object may
    // be gone by now, which is why only the local handle is tested.
    return hWnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // Turns edges into a size: a rect of (10, 20, 110, 70) gives position 10, 20 and size 100 by
    // 50. For a child window the system reads the menu argument as the control id, hence the cast
    // of nID.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxSafeHwnd(pParentWnd), reinterpret_cast<HMENU>(UINT_PTR(nID)),
                    lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void* pContext) {
    // WS_CHILD and WS_POPUP exclude each other, so one is forced on and the other off. pContext
    // reaches WM_CREATE as lpCreateParams.
    return CreateEx(0, lpszClassName, lpszWindowName, (dwStyle | WS_CHILD) & ~WS_POPUP, rect, pParentWnd, nID,
                    pContext);
}

// The handle and the map test are taken before the call because destruction runs OnNcDestroy and
// PostNcDestroy, where an override may delete this object. Afterwards a registered object is
// reached again only if the map still holds it.
BOOL CWnd::DestroyWindow() {
    HWND h = m_hWnd;
    if (!h) return FALSE;
    bool permanent = FromHandlePermanent(h) == this;
    BOOL r = ::DestroyWindow(h);
    if (permanent) {
        // A subclassed window detached itself in WM_NCDESTROY (and the object may be
        // gone); one that was only attached never saw that message.
        if (FromHandlePermanent(h) == this) Detach();
    } else if (m_hWnd == h) {
        m_hWnd = nullptr;
    }
    return r;
}

// ---- window procedure ----

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // Only attached objects get messages. A window whose object has detached, but which still has
    // this procedure, falls back to the system default.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd) return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// Delivers one message to an object: records it in the thread state for Default, GetCurrentMessage
// and reflection, calls WindowProc, stops exceptions and completes the WM_NCDESTROY cleanup.
// SendMessageToDescendants also calls it directly.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    AfxThreadState* ts = AfxGetThreadState();
    // Messages nest, so the outer one is saved and put back at the end. If a WM_SIZE handler sends
    // WM_SETTEXT and then calls Default, WM_SIZE is forwarded, not WM_SETTEXT.
    MSG saved = ts->lastSentMsg;
    ts->lastSentMsg.hwnd = hWnd;
    ts->lastSentMsg.message = nMsg;
    ts->lastSentMsg.wParam = wParam;
    ts->lastSentMsg.lParam = lParam;
    LRESULT r = 0;
    try {
        r = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        // Exceptions must not cross the system's frames: fail the message, then report.
        // The report's box runs a message loop, so a failed paint is validated first
        // or that loop would paint (and fail) again.
        if (nMsg == WM_CREATE) r = -1;
        else if (nMsg == WM_PAINT) ::ValidateRect(hWnd, nullptr);
        // A CUserException ends the operation quietly; other exceptions are shown to the user.
        if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError();
        e->Delete();
    }
    // After WM_NCDESTROY the object may have been deleted, so pWnd is compared as a bare address
    // and used only if the map still holds it.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) {
        // An override of OnNcDestroy did not call the base: finish the job.
        if (pWnd->m_pfnSuper &&
            reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == AfxWndProc)
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, LONG_PTR(pWnd->m_pfnSuper));
        pWnd->Detach();
        pWnd->PostNcDestroy();
    }
    AfxGetThreadState()->lastSentMsg = saved;
    return r;
}

// The message maps get the message first; what they don't handle goes to the previous window
// procedure or the system default.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
    return r;
}

// A subclassed control must go on to its original procedure, as DefWindowProcW would lose its
// built-in behaviour.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Forwards the message being handled with its original, raw parameters, read from the thread
// state. It makes sense only inside a message handler.
LRESULT CWnd::Default() {
    const MSG& m = AfxGetThreadState()->lastSentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// The pointer refers to live thread state that changes with each message delivered; copy the MSG
// if it is needed after sending another.
const MSG* CWnd::GetCurrentMessage() { return &AfxGetThreadState()->lastSentMsg; }

// Routes a message to its handler. WM_COMMAND and WM_NOTIFY go through OnCommand and OnNotify,
// since their target depends on an id and code as well; the rest are looked up in the message
// maps. FALSE means unhandled, and WindowProc then applies the default.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        lResult = 1;
        if (pResult) *pResult = lResult;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        if (!pNMHDR || !pNMHDR->hwndFrom || !OnNotify(wParam, lParam, &lResult)) return FALSE;
        if (pResult) *pResult = lResult;
        return TRUE;
    }
    if (message == WM_PRINTCLIENT && wParam && PrintClient(HDC(wParam), lParam)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    UINT key = message;
    // The seven WM_CTLCOLOR messages share one map entry. The unchanged message is still passed to
    // DispatchWndMsg, which gets the control type from it: WM_CTLCOLORSTATIC, 0x0138, minus 0x0132
    // gives 6.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) key = WM_CTLCOLOR;
    const AFX_MSGMAP_ENTRY* entry = nullptr;
    // Goes from the most derived map towards the base and stops at the first match, so derived
    // handlers override inherited ones.
    for (const AFX_MSGMAP* map = GetMessageMap(); map && !entry;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Ids from 0xC000 up come from RegisterWindowMessage and are known only at run time. Their
        // entries all carry 0xC000 as the message, and nSig holds the address of the variable with
        // the real id.
        if (message < 0xC000) {
            entry = FindMessageEntry(map->lpEntries, key, 0, 0);
        } else {
            for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e)
                if (e->nMessage == 0xC000 && *reinterpret_cast<const UINT*>(e->nSig) == message) {
                    entry = e;
                    break;
                }
        }
    }
    if (!entry) return FALSE;
    return DispatchWndMsg(this, entry, message, wParam, lParam, pResult);
}

// A window that paints itself (ON_WM_PAINT) paints into the given context, its
// background first when asked; others are left to their window procedure.
bool CWnd::PrintClient(HDC hdc, LPARAM flags) {
    const AFX_MSGMAP_ENTRY* paint = nullptr;
    for (const AFX_MSGMAP* map = GetMessageMap(); map && !paint;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        paint = FindMessageEntry(map->lpEntries, WM_PAINT, 0, 0);
    // No paint handler in any map: OnWndMsg goes on with its normal lookup for WM_PRINTCLIENT.
    if (!paint) return false;
    // Put back on every exit, a throwing paint included: a print state left set
    // would send every later CPaintDC of this window to the sender's dead DC.
    struct PrintScope {
        // Must stay the first member: members are initialised in declaration order, and oldWnd and
        // oldDC read through it.
        AfxThreadState* state;
        HWND oldWnd;
        HDC oldDC;
        HDC hdc;
        int saved;
        explicit PrintScope(HDC h)
            : state(AfxGetThreadState()), oldWnd(state->hPrintWnd), oldDC(state->hPrintDC), hdc(h),
              saved(::SaveDC(h)) {}
        ~PrintScope() {
            state->hPrintWnd = oldWnd;
            state->hPrintDC = oldDC;
            ::RestoreDC(hdc, saved);
        }
    } scope(hdc);
    // This message carries the DC in wParam, so it works before the print state is set.
    if (flags & PRF_ERASEBKGND) SendMessage(WM_ERASEBKGND, WPARAM(hdc), 0);
    // A paint handler takes no parameters, so the target DC has to reach it through the thread
    // state.
    scope.state->hPrintWnd = m_hWnd;
    scope.state->hPrintDC = hdc;
    LRESULT r = 0;
    // Calls the handler directly without sending WM_PAINT. The recorded message is therefore still
    // WM_PRINTCLIENT, and a handler that calls Default forwards that to the control's own
    // procedure, DC included.
    DispatchWndMsg(this, paint, WM_PAINT, 0, 0, &r);
    return true;
}

// Unpacks wParam and lParam as the entry's signature code says and calls the handler with typed
// arguments. Handlers returning void give a result of 0, except in the cases that set TRUE. An
// unknown code returns FALSE, so the message gets default handling.
BOOL CWnd::DispatchWndMsg(CWnd* pWnd, const AFX_MSGMAP_ENTRY* e, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* pResult) {
    CCmdTarget* t = pWnd;
    AFX_PMSG pfn = e->pfn;
    LRESULT r = 0;
    // Worked out for every message, but meaningful only in the cases that pass pt on.
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
// Casts the generic member pointer back to the handler's real type. The signature written in each
// case must match the handler's declaration exactly, because the cast hides any mismatch from the
// compiler.
#define AFX_CALL(F, ...) (t->*AfxPmsgCast<AfxCmdFn<F>>(pfn))(__VA_ARGS__)
    // For a registered message nSig holds an address, not a code, so the signature is fixed as
    // WPARAM, LPARAM, returning LRESULT.
    UINT_PTR sig = message >= 0xC000 && e->nMessage == 0xC000 ? UINT_PTR(AfxSig_lwl) : e->nSig;
    switch (sig) {
    case AfxSig_lwl: r = AFX_CALL(LRESULT(WPARAM, LPARAM), wParam, lParam); break;
    case AfxSig_vv: AFX_CALL(void()); break;
    case AfxSig_bv: r = AFX_CALL(BOOL()); break;
    case AfxSig_wv: r = AFX_CALL(UINT()); break;
    case AfxSig_is: r = AFX_CALL(int(LPCREATESTRUCT), reinterpret_cast<LPCREATESTRUCT>(lParam)); break;
    // Sizes are taken unsigned, while the next case sign-extends positions: a word of 0xFFF6 is
    // 65526 here and -10 there.
    case AfxSig_vwii: AFX_CALL(void(UINT, int, int), UINT(wParam), LOWORD(lParam), HIWORD(lParam)); break;
    case AfxSig_vii: AFX_CALL(void(int, int), short(LOWORD(lParam)), short(HIWORD(lParam))); break;
    case AfxSig_bD: r = AFX_CALL(BOOL(CDC*), CDC::FromHandle(reinterpret_cast<HDC>(wParam))); break;
    case AfxSig_vt: AFX_CALL(void(UINT_PTR), UINT_PTR(wParam)); break;
    case AfxSig_vbw: AFX_CALL(void(BOOL, UINT), BOOL(wParam), UINT(lParam)); break;
    case AfxSig_vb: AFX_CALL(void(BOOL), BOOL(wParam)); break;
    case AfxSig_bb: r = AFX_CALL(BOOL(BOOL), BOOL(wParam)); break;
    case AfxSig_vwp: AFX_CALL(void(UINT, CPoint), UINT(wParam), pt); break;
    // The high word is signed: 0xFF88 is -120, a wheel notch towards the user.
    case AfxSig_bwsp: r = AFX_CALL(BOOL(UINT, short, CPoint), LOWORD(wParam), short(HIWORD(wParam)), pt); break;
    case AfxSig_vwsp: AFX_CALL(void(UINT, short, CPoint), LOWORD(wParam), short(HIWORD(wParam)), pt); break;
    case AfxSig_bWww:
        r = AFX_CALL(BOOL(CWnd*, UINT, UINT), CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),
                     HIWORD(lParam));
        break;
    case AfxSig_iWww:
        r = AFX_CALL(int(CWnd*, UINT, UINT), CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),
                     HIWORD(lParam));
        break;
    case AfxSig_vwww: AFX_CALL(void(UINT, UINT, UINT), UINT(wParam), LOWORD(lParam), HIWORD(lParam)); break;
    case AfxSig_vww: AFX_CALL(void(UINT, UINT), LOWORD(wParam), HIWORD(wParam)); break;
    case AfxSig_vwl: AFX_CALL(void(UINT, LPARAM), UINT(wParam), lParam); break;
    // lParam is zero for the window's own scroll bars, so the handler gets a null pointer;
    // OnHScroll and OnVScroll test for it. Otherwise the pointer may be to a plain CWnd wrapper
    // seen as a CScrollBar.
    case AfxSig_vwwS:
        AFX_CALL(void(UINT, UINT, CScrollBar*), LOWORD(wParam), HIWORD(wParam),
                 reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));
        break;
    case AfxSig_hDWw:
        r = LRESULT(AFX_CALL(HBRUSH(CDC*, CWnd*, UINT), CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                             CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX));
        break;
    // The reflected form of the colour request: lParam is the AFX_CTLCOLOR from
    // ReflectChildNotify, and the control gets no window argument as it is itself the subject.
    case AfxSig_hDw: {
        AFX_CTLCOLOR* c = reinterpret_cast<AFX_CTLCOLOR*>(lParam);
        r = LRESULT(AFX_CALL(HBRUSH(CDC*, UINT), CDC::FromHandle(c->hDC), c->nCtlType));
        break;
    }
    case AfxSig_vDRAW:
        AFX_CALL(void(int, LPDRAWITEMSTRUCT), int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        r = TRUE;
        break;
    case AfxSig_vMEASURE:
        AFX_CALL(void(int, LPMEASUREITEMSTRUCT), int(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        r = TRUE;
        break;
    case AfxSig_iCOMPARE:
        r = AFX_CALL(int(int, LPCOMPAREITEMSTRUCT), int(wParam), reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    case AfxSig_vDELETE:
        AFX_CALL(void(int, LPDELETEITEMSTRUCT), int(wParam), reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        r = TRUE;
        break;
    case AfxSig_vMINMAX: AFX_CALL(void(MINMAXINFO*), reinterpret_cast<MINMAXINFO*>(lParam)); break;
    case AfxSig_vwWb:
        AFX_CALL(void(UINT, CWnd*, BOOL), LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                 BOOL(HIWORD(wParam)));
        break;
    case AfxSig_vW:
        // WM_CAPTURECHANGED names the other window in lParam; the other messages with this
        // signature are read from wParam.
        AFX_CALL(void(CWnd*),
                 CWnd::FromHandle(reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? lParam : LPARAM(wParam))));
        break;
    case AfxSig_vwW: AFX_CALL(void(UINT, CWnd*), UINT(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); break;
    case AfxSig_lp: r = AFX_CALL(LRESULT(CPoint), pt); break;
    case AfxSig_vWp: AFX_CALL(void(CWnd*, CPoint), CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), pt); break;
    case AfxSig_vPOS: AFX_CALL(void(WINDOWPOS*), reinterpret_cast<WINDOWPOS*>(lParam)); break;
    case AfxSig_vwR:
        AFX_CALL(void(UINT, LPRECT), UINT(wParam), reinterpret_cast<LPRECT>(lParam));
        // The handler edits the rectangle in place, and TRUE tells the system the message was
        // processed.
        r = TRUE;
        break;
    case AfxSig_vDROP: AFX_CALL(void(HDROP), reinterpret_cast<HDROP>(wParam)); break;
    case AfxSig_bWCDS:
        r = AFX_CALL(BOOL(CWnd*, COPYDATASTRUCT*), CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                     reinterpret_cast<COPYDATASTRUCT*>(lParam));
        break;
    case AfxSig_bHELP: r = AFX_CALL(BOOL(HELPINFO*), reinterpret_cast<HELPINFO*>(lParam)); break;
    case AfxSig_vbh: AFX_CALL(void(BOOL, DWORD), BOOL(wParam), DWORD(lParam)); break;
    case AfxSig_vMwb:
        AFX_CALL(void(CMenu*, UINT, BOOL), CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam),
                 BOOL(HIWORD(lParam)));
        break;
    default: return FALSE;
    }
#undef AFX_CALL
    if (pResult) *pResult = r;
    return TRUE;
}

// ---- commands, notifications, reflection ----

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    // A zero lParam means a menu or accelerator, which the high word tells apart as 0 and 1; both
    // become CN_COMMAND so one handler serves both. Id 0 is left unhandled.
    if (!hWndCtrl) {
        if (nID == 0) return FALSE;
        nCode = CN_COMMAND;  // menu or accelerator
    } else {
        if (AfxGetThreadState()->hLockoutNotifyWindow == m_hWnd) return TRUE;  // during UpdateData
        if (ReflectLastMsg(hWndCtrl)) return TRUE;                            // the control took it
    }
    // With no taker at the control, the command is looked up by id and code along this window's
    // command route.
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// Offers the notification to the sending control first and then to this window's command route.
// The handler's answer is written straight into pResult.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    UINT nID = UINT(::GetDlgCtrlID(hWndCtrl));  // the sender's own id, whatever idFrom says
    int nCode = int(pNMHDR->code);
    if (AfxGetThreadState()->hLockoutNotifyWindow == m_hWnd) return TRUE;
    if (ReflectLastMsg(hWndCtrl, pResult)) return TRUE;
    AFX_NOTIFY notify{pResult, pNMHDR};
    // Code and message are packed into one int: NM_CLICK is -2, so its low word 0xFFFE with
    // WM_NOTIFY, 0x004E, above it gives 0x004EFFFE. The high word keeps notifications apart from
    // plain command codes.
    return OnCmdMsg(nID, int(MAKELONG(nCode, WM_NOTIFY)), &notify, nullptr);
}

// Hands the message this thread is now processing back to the control it came from. It takes the
// message from the thread state, so call it only while the parent is handling that message. A
// control without an attached object returns FALSE, and the parent carries on.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    CWnd* pWnd = FromHandlePermanent(hWndChild);
    if (!pWnd) return FALSE;
    return pWnd->SendChildNotifyLastMsg(pResult);
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
    const MSG& m = AfxGetThreadState()->lastSentMsg;
    return OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

// Called on the control's object with the parent's message. An override can handle it here without
// using a message map.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks the parent's message up in the control's own map, shifted by WM_REFLECT_BASE. The shift
// keeps the parent's WM_HSCROLL about this control distinct from a WM_HSCROLL sent to the control
// itself.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        // Reflected entries are looked up under id 0, so a control class works whatever id its
        // instance has.
        if (CCmdTarget::OnCmdMsg(0, int(MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND)), nullptr, nullptr)) {
            if (pResult) *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        LRESULT dummy = 0;
        // Callers such as OnHScroll pass no result pointer; the dummy gives the handler somewhere
        // to write.
        AFX_NOTIFY notify{pResult ? pResult : &dummy, pNMHDR};
        return CCmdTarget::OnCmdMsg(0, int(MAKELONG(pNMHDR->code, WM_REFLECT_BASE + WM_NOTIFY)), &notify, nullptr);
    }
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            AFX_CTLCOLOR ctl{m_hWnd, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
            LRESULT r = 0;
            BOOL handled = CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), &r);
            if (!handled || !r) return FALSE;  // no brush: the parent decides
            if (pResult) *pResult = r;
            return TRUE;
        }
        return FALSE;
    }
}

// ---- pre-translation and the modal loop ----

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers a message to the target window's object and then to each parent's until one takes it.
// Windows without an object are passed over. The stop test comes after the offer, so hWndStop
// itself still gets its turn; a null hWndStop ends the walk at the first window that is not a
// child.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* p = FromHandlePermanent(h)) {
            if (p->PreTranslateMessage(pMsg)) return TRUE;
        }
        if (h == hWndStop || !(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;  // top-level reached
    }
    return FALSE;
}

// Lets the dialog manager handle keyboard and mouse messages only. TRUE means IsDialogMessage has
// already processed the message, so it must not be dispatched again.
BOOL CWnd::PreTranslateInput(LPMSG lpMsg) {
    if ((lpMsg->message < WM_KEYFIRST || lpMsg->message > WM_KEYLAST) &&
        (lpMsg->message < WM_MOUSEFIRST || lpMsg->message > WM_MOUSELAST))
        return FALSE;
    return IsDialogMessage(lpMsg);
}

// The thread object decides if there is one; a thread without one still gets the walk up the
// window tree.
BOOL AFXAPI AfxPreTranslateMessage(MSG* pMsg) {
    if (CWinThread* t = AfxGetThread()) return t->PreTranslateMessage(pMsg);
    return CWnd::WalkPreTranslateTree(nullptr, pMsg);
}

// Waits for one message and processes it; FALSE means WM_QUIT. A copy stays in msgCur, from which
// RunModalLoop takes the exit code or the kind of message.
BOOL AFXAPI AfxPumpMessage() {
    AfxThreadState* ts = AfxGetThreadState();
    MSG msg;
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
        ts->msgCur = msg;
        return FALSE;
    }
    ts->msgCur = msg;
    // A pre-translated message has been consumed and is not dispatched.
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

namespace {
// Tells which messages restart idle processing. Paints, system timer ticks and mouse moves come in
// streams, and counting them would send WM_ENTERIDLE again after each one.
bool IsIdleMessage(const MSG& m) {
    return m.message != WM_PAINT && m.message != 0x0118 /* WM_SYSTIMER */ && m.message != WM_MOUSEMOVE &&
           m.message != WM_NCMOUSEMOVE;
}
}  // namespace

// Checks the window as well as the flag, so the loop also ends when the window is destroyed
// without EndModalLoop.
BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) && m_hWnd && ::IsWindow(m_hWnd); }

// Stores the result and clears the flag the loop tests; the loop itself returns later, once
// control is back in it. A second call replaces the result but posts nothing.
void CWnd::EndModalLoop(int nResult) {
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        // The loop may be blocked in GetMessageW and would not see the cleared flag until another
        // message came.
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wake the loop
    }
}

// Pumps messages until EndModalLoop is called or the window is gone, and returns the stored
// result, or -1 on WM_QUIT. It does not disable the owner window. It touches members on the way
// out, so the object must outlive its window until this returns.
int CWnd::RunModalLoop(DWORD dwFlags) {
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    // With MLF_SHOWONIDLE a hidden window appears once the queue first runs empty, so its set-up
    // is finished before it is seen.
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    MSG msg;
    for (;;) {
        if (!ContinueModal()) break;
        // Idle work, done when the queue is empty. The body clears bIdle, so it runs once for each
        // idle period and the loop then blocks in AfxPumpMessage instead of spinning.
        while (bIdle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (bShowIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent && lIdleCount == 0)
                ::SendMessageW(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, LPARAM(m_hWnd));
            ++lIdleCount;
            bIdle = FALSE;
            // Showing the window or the parent's WM_ENTERIDLE handler may have ended the loop;
            // going on would block waiting for a message.
            if (!ContinueModal()) goto ExitModal;
        }
        do {
            if (!AfxPumpMessage()) {
                ::PostQuitMessage(int(AfxGetThreadState()->msgCur.wParam));  // leave it for the outer loop
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return -1;
            }
            const MSG& cur = AfxGetThreadState()->msgCur;
            // A busy queue might put off the idle branch for long, so a system timer tick or a
            // system key also shows the window.
            if (bShowIdle && (cur.message == 0x0118 || cur.message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            if (!ContinueModal()) goto ExitModal;
            if (IsIdleMessage(cur)) {
                // A message that may have changed something starts a new idle period, with a fresh
                // WM_ENTERIDLE.
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
ExitModal:
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    return m_nModalResult;
}

// ---- default handlers ----

int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
// The handlers in this group ignore their parameters, since Default resends the recorded message.
// Passing changed arguments to the base version therefore has no effect; to alter them, call
// DefWindowProc directly.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }

// The last message a window gets. The order matters: thread pointers are cleared, the old
// procedure sees the message, the procedure is restored, the object detaches, and PostNcDestroy
// comes last because an override may delete the object.
void CWnd::OnNcDestroy() {
    // On the primary thread both entries may be the same object. The first pass nulls the
    // pointers, so the second finds nothing and the quit message is posted once.
    for (CWinThread* t : {AfxGetThread(), static_cast<CWinThread*>(AfxGetApp())}) {
        if (!t) continue;
        if (t->m_pMainWnd == this) {
            // The main window going away ends its thread's message loop.
            if (!AfxGetModuleState()->m_bDLL && t == AfxGetThread()) AfxPostQuitMessage(0);
            t->m_pMainWnd = nullptr;
        }
        if (t->m_pActiveWnd == this) t->m_pActiveWnd = nullptr;
    }
    // Noted before Default so that a change made during it can be seen. If the procedure is no
    // longer the same, it isn't overwritten.
    WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
    Default();
    if (m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == current)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, LONG_PTR(m_pfnSuper));
    m_pfnSuper = nullptr;
    // Detaching first means a delete inside PostNcDestroy finds no handle and does not try to
    // destroy the window again.
    Detach();
    PostNcDestroy();
}

void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return BOOL(Default()); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnMouseHWheel(UINT, short, CPoint) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return int(Default()); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return BOOL(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return BOOL(Default()); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnEnterIdle(UINT, CWnd*) { Default(); }
BOOL CWnd::OnQueryEndSession() { return BOOL(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }

void CWnd::OnParentNotify(UINT message, LPARAM lParam) {
    UINT event = LOWORD(message);
    // Only creation and destruction carry the child's handle in lParam; for mouse events it holds
    // coordinates and must not be used as a handle.
    if ((event == WM_CREATE || event == WM_DESTROY) && ReflectLastMsg(reinterpret_cast<HWND>(lParam))) return;
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
    // A null pScrollBar means the window's own scroll bar, so there is no control to reflect to.
    if (pScrollBar && ReflectLastMsg(pScrollBar->GetSafeHwnd())) return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
    if (pScrollBar && ReflectLastMsg(pScrollBar->GetSafeHwnd())) return;
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
    LRESULT r = 0;
    // A dialog asks for its own background colour with itself as pWnd; the handle test keeps that
    // request from being reflected to the dialog itself.
    if (pWnd && pWnd->m_hWnd != m_hWnd && ReflectLastMsg(pWnd->m_hWnd, &r)) return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct->CtlType == ODT_MENU) {
        // hwndItem holds the menu of the item: hand it to the CMenu that wraps it.
        if (CMenu* pMenu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
            pMenu->DrawItem(lpDrawItemStruct);
            return;
        }
    } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
        return;
    }
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (lpMeasureItemStruct->CtlType == ODT_MENU) {
        // The message names only the item: find its menu in the tracked pop-up,
        // else in the window's menu bar or system menu.
        UINT nID = lpMeasureItemStruct->itemID;
        HMENU hMenu = CMenu::FindPopupMenuFromID(CMenu::GetTrackingMenu(), nID);
        // A child window has no menu bar, and GetMenu gives no usable menu for it, so that search
        // is skipped.
        if (!hMenu && !(GetStyle() & WS_CHILD)) hMenu = CMenu::FindPopupMenuFromID(::GetMenu(m_hWnd), nID);
        if (!hMenu) hMenu = CMenu::FindPopupMenuFromID(::GetSystemMenu(m_hWnd, FALSE), nID);
        if (CMenu* pMenu = CMenu::FromHandlePermanent(hMenu)) {
            pMenu->MeasureItem(lpMeasureItemStruct);
            return;
        }
    } else {
        // Sent before the control exists for some styles: find it by id.
        HWND hChild = ::GetDlgItem(m_hWnd, int(lpMeasureItemStruct->CtlID));
        if (hChild && ReflectLastMsg(hChild)) return;
    }
    Default();
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    LRESULT r = 0;
    // The control's ordering result comes back through r and becomes the answer to the message.
    if (ReflectLastMsg(lpCompareItemStruct->hwndItem, &r)) return int(r);
    return int(Default());
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct) {
    if (ReflectLastMsg(lpDeleteItemStruct->hwndItem)) return;
    Default();
}

// ---- members over the window ----

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetStyle();
    // Removal comes first, so a bit in both masks ends up set: style 6, remove 2, add 1 gives 5.
    DWORD newStyle = (style & ~dwRemove) | dwAdd;
    // FALSE here means the style was already as asked.
    if (style == newStyle) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, LONG_PTR(newStyle));
    // The system caches frame data, so a change to borders or caption shows only after
    // SetWindowPos with SWP_FRAMECHANGED; pass that in nFlags. With 0 only the style bits change.
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetExStyle();
    DWORD newStyle = (style & ~dwRemove) | dwAdd;
    if (style == newStyle) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, LONG_PTR(newStyle));
    // As in ModifyStyle, nFlags decides whether the window is told to refresh its frame.
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

void CWnd::GetWindowText(CString& rString) const {
    // The length excludes the terminator, hence n + 1 in the read below. It may be larger than the
    // real text, so the string is cut to the count actually copied.
    int n = ::GetWindowTextLengthW(m_hWnd);
    LPWSTR buf = rString.GetBuffer(n);
    int got = ::GetWindowTextW(m_hWnd, buf, n + 1);
    rString.ReleaseBuffer(got < 0 ? 0 : got);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    HWND h = ::GetDlgItem(m_hWnd, nID);
    // Emptied first, so a missing control gives an empty string and 0 instead of leaving old text.
    rString.Empty();
    if (h) FromHandle(h)->GetWindowText(rString);
    return rString.GetLength();
}

// Expects the group's ids to be consecutive. Returns the first checked one, or 0 if none is.
int CWnd::GetCheckedRadioButton(int nIDFirst, int nIDLast) const {
    for (int id = nIDFirst; id <= nIDLast; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id)) return id;
    return 0;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    // The control keeps using the font handle without owning it, so the font must stay alive as
    // long as the control uses it.
    SendMessage(WM_SETFONT, WPARAM(CGdiObject::SafeHandle(pFont)), bRedraw);
}

CFont* CWnd::GetFont() const {
    HFONT h = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // A null answer means the control draws with the system font.
    return h ? CFont::FromHandle(h) : nullptr;
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, AfxSafeHwnd(pWndInsertAfter), x, y, cx, cy, nFlags);
}

// Treats the RECT as two POINTs, left/top and then right/bottom, and converts each.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

// Centres a child in its parent's client area, in the parent's coordinates. A top-level window is
// centred, in screen coordinates, over its owner, or in the work area if the owner is missing,
// hidden or minimised.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    RECT rc, area;
    ::GetWindowRect(m_hWnd, &rc);
    HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd
                                   : ((GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(hCenter, &area);
    } else if (hCenter && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter)) {
        ::GetWindowRect(hCenter, &area);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // An area of 1000 by 800 and a window of 400 by 300 give x = 300 and y = 250.
    int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
    if (!(GetStyle() & WS_CHILD)) {
        // Kept inside the work area of the monitor it lands on, its top-left corner first.
        RECT landed = {x, y, x + w, y + h};
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        RECT work;
        if (::GetMonitorInfoW(::MonitorFromRect(&landed, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
        else ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Left and top are applied last and so win when the window is too big. With a work area
        // from 0 to 1920 and a width of 2000, x starts at -40, becomes -80 here and ends at 0,
        // which keeps the caption's start visible.
        if (x + w > work.right) x = work.right - w;
        if (y + h > work.bottom) y = work.bottom - h;
        if (x < work.left) x = work.left;
        if (y < work.top) y = work.top;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::PrintWindow(CDC* pDC, UINT nFlags) const { return ::PrintWindow(m_hWnd, CDC::SafeHdc(pDC), nFlags); }

// Each DC from here or GetWindowDC must be given back with ReleaseDC on the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return ::ReleaseDC(m_hWnd, CDC::SafeHdc(pDC)); }
// Pair with EndPaint using the same structure; BeginPaint also validates the update region, which
// stops further WM_PAINT messages for it.
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

// Returns the owner of a top-level window, or the parent of a child; null if there is neither.
CWnd* CWnd::GetOwner() const {
    HWND h = ::GetWindow(m_hWnd, GW_OWNER);
    if (!h && (GetStyle() & WS_CHILD)) h = ::GetParent(m_hWnd);
    return FromHandle(h);
}

// For a top-level window this index sets the owner, despite its name.
void CWnd::SetOwner(CWnd* pOwnerWnd) { ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, LONG_PTR(AfxSafeHwnd(pOwnerWnd))); }

// Climbs while the window is a child, so it stops at a pop-up and does not go on to the pop-up's
// owner.
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return FromHandle(h);
}

// The walk is the same as in GetTopLevelParent, and so is the result.
CWnd* CWnd::GetParentOwner() const {
    HWND h = m_hWnd;
    while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return FromHandle(h);
}

// Searches depth first: each child is tested, then its descendants, then the next sibling. With
// bOnlyPerm, a match that has no attached object is passed over and the search continues below it.
CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const {
    for (HWND h = ::GetTopWindow(m_hWnd); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(h) == nID) {
            if (!bOnlyPerm) return FromHandle(h);
            if (CWnd* p = FromHandlePermanent(h)) return p;
        }
        // A stack wrapper lets the function recurse into a child that may have no object. The
        // handle is cleared afterwards so the destructor has nothing to do.
        CWnd tmp(h);
        CWnd* found = tmp.GetDescendantWindow(nID, bOnlyPerm);
        tmp.m_hWnd = nullptr;
        if (found) return found;
    }
    return nullptr;
}

// Sends to each child in Z order, and with bDeep to the levels below it. With bOnlyPerm, children
// without an attached object get nothing, but their own children are still visited.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
    for (HWND h = ::GetTopWindow(m_hWnd); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (!bOnlyPerm) {
            ::SendMessageW(h, message, wParam, lParam);
        } else if (CWnd* p = FromHandlePermanent(h)) {
            // Calls the object directly, so a procedure installed on top of AfxWndProc does not
            // see this message.
            AfxCallWndProc(p, h, message, wParam, lParam);
        }
        if (bDeep && ::GetTopWindow(h)) {
            CWnd tmp(h);
            tmp.SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
            tmp.m_hWnd = nullptr;
        }
    }
}

// Finds the window that should own a modal: the given parent, or the main window, raised to its
// top-level window. Through pWndTop it also reports a window it disabled, which the caller must
// enable again; null there means nothing to restore.
HWND CWnd::GetSafeOwner_(HWND hParent, HWND* pWndTop) {
    HWND h = hParent;
    if (!h) {
        CWnd* main = AfxGetMainWnd();
        h = main ? main->m_hWnd : nullptr;
    }
    while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    // The top-level window above the owner, through the owners of pop-ups: a modal
    // started from a pop-up (a page) holds the whole program's window, not the pop-up alone.
    HWND top = h;
    // For a pop-up GetParent returns its owner, so this climbs the chain of owners to the last
    // one.
    for (HWND up = h; up; up = ::GetParent(up)) top = up;
    // When no parent was named, a pop-up already open over the main window becomes the owner, so
    // the new modal appears above it.
    if (!hParent && h) h = ::GetLastActivePopup(h);
    if (pWndTop) {
        // Disabled here and enabled again by the caller (CDialog::PostModal), unless it
        // was disabled already or is the owner itself (which the modal disables).
        *pWndTop = nullptr;
        if (top && top != h && ::IsWindowEnabled(top)) {
            ::EnableWindow(top, FALSE);
            *pWndTop = top;
        }
    }
    return h;
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop) { return FromHandle(GetSafeOwner_(AfxSafeHwnd(pParent), pWndTop)); }

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    return AfxShowMessageBox(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// Runs DoDataExchange in the direction given by bSaveAndValidate. An MFC exception, such as the
// one a failed validation throws, makes it return FALSE and doesn't reach the caller.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    AfxThreadState* ts = AfxGetThreadState();
    // Saved so that an UpdateData called from within another one puts the outer window's lockout
    // back.
    HWND hOldLockout = ts->hLockoutNotifyWindow;
    ts->hLockoutNotifyWindow = m_hWnd;  // control notifications raised by the exchange are ignored
    BOOL ok = FALSE;
    try {
        DoDataExchange(&dx);
        ok = TRUE;
    } catch (CException* e) {
        // A CUserException gets no second message box here.
        if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError();
        e->Delete();
    }
    // Reached after success and after a caught exception alike; a lockout left in place would make
    // OnCommand and OnNotify go on swallowing this window's control notifications.
    AfxGetThreadState()->hLockoutNotifyWindow = hOldLockout;
    return ok;
}
