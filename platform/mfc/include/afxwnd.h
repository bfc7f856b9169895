// CWnd: a thin wrapper over an HWND with the permanent and temporary handle
// maps, creation through registered classes, subclassing, message-map dispatch,
// notification reflection and the PreTranslateMessage walk.
#pragma once
#include <windows.h>

#include "afxmsg.h"
#include "afxstr.h"
#include "afxtypes.h"

// The SDK defines GetNextWindow as a macro for GetWindow; CWnd has a member of that name.
#ifdef GetNextWindow
#undef GetNextWindow
#endif
#ifdef SubclassWindow  // from windowsx.h
#undef SubclassWindow
#endif

// Ties a C++ object to a window handle through m_hWnd, the one link between the two. Most members
// are inline calls that hand m_hWnd to the Win32 function of the same name without testing it, so
// the window must exist first. Members that return another window pass its handle through
// FromHandle, and such a result may be a temporary object. Messages take the other path: the
// virtual functions from WindowProc to PreTranslateMessage are the places to override, and the
// On... handlers below are the defaults that overrides fall back on.
class CDataExchange;
class CFont;
class CMenu;

// Internal window flags (m_nFlags).
#define WF_MODALLOOP 0x0008
// Each flag is a single bit, so it can be set or cleared in m_nFlags without disturbing the
// others.
#define WF_CONTINUEMODAL 0x0010
#define WF_TEMPHIDE 0x0002

// Flags of RunModalLoop.
#define MLF_NOIDLEMSG 0x0001
// These are bits too and may be combined in the dwFlags argument of RunModalLoop.
#define MLF_NOKICKIDLE 0x0002
#define MLF_SHOWONIDLE 0x0004

// Registers a window class whose procedure is the layer's; returns its name.
LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                                   HICON hIcon = nullptr);
BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass);
// Name of the default class used when CreateEx gets no class name.
#define AFX_WND_CLASS L"AfxWnd"

// The window procedure of every window this module wraps.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// Filters a message through the PreTranslateMessage walk of the current thread.
BOOL AFXAPI AfxPreTranslateMessage(MSG* pMsg);
// Gets and dispatches one message; FALSE on WM_QUIT.
BOOL AFXAPI AfxPumpMessage();

// Wraps an HWND. Objects created by the program are permanent (found by
// FromHandlePermanent, their messages go through the message map); FromHandle
// on a foreign HWND hands out a temporary object that lives until idle time.
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    explicit CWnd(HWND hWnd);
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    // SetWindowPos takes a CWnd pointer for the place in the Z order, so the special places need
    // objects of this type to be passed the same way.
    static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;

    // Lets an object stand where the API wants an HWND. It needs a real object; a pointer that may
    // be null goes through AfxSafeHwnd.
    operator HWND() const { return m_hWnd; }
    // Null for a null object (callers rely on pWnd->GetSafeHwnd() with pWnd == nullptr).
    HWND GetSafeHwnd() const { return AfxSafeHwnd(this); }
    // Being static, it tests an ordinary argument. The inline wrappers use it for optional
    // windows: SetParent(nullptr) passes a null handle, which Windows takes as the desktop.
    static HWND AfxSafeHwnd(const CWnd* p) { return p ? p->m_hWnd : nullptr; }

    // Handle maps.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Pointers that FromHandle gave out for foreign windows end here. Code that needs such a
    // window for longer must keep the HWND and ask again.
    static void DeleteTempMap();
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Creation and destruction.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    // Windows reads nIDorHMenu as a control ID when the style has WS_CHILD, and as a menu handle
    // otherwise.
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                          int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                          LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    // The structure comes by reference, so an override can change class, style or size before the
    // window is made.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow() {}
    // Does nothing here, so an object that should vanish with its window has to delete itself in
    // an override.
    virtual void PostNcDestroy() {}

    // Message handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Zero is a valid answer to many messages, so two things come back separately: the return
    // value tells whether the message was handled, and pResult carries the answer for Windows.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT* pResult = nullptr);
    // Hands the message being processed to the original window procedure.
    LRESULT Default();
    static const MSG* GetCurrentMessage();
    // PreTranslateMessage from pMsg->hwnd up its parents to the top-level window.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    BOOL PreTranslateInput(LPMSG lpMsg);
    // TRUE means the message was already processed as dialog navigation, such as Tab or Enter; it
    // must not be translated or dispatched again.
    BOOL IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessage(m_hWnd, lpMsg); }

    // Modal loop shared by dialogs.
    int RunModalLoop(DWORD dwFlags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int nResult);

    // Data exchange (used by dialogs, available to any window).
    virtual void DoDataExchange(CDataExchange* pDX) {}
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Attributes.
    DWORD GetStyle() const { return DWORD(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
    // Styles are 32 bits wide even where GetWindowLongPtr returns 64, so the cast loses nothing.
    DWORD GetExStyle() const { return DWORD(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Returns the previous ID, not a success flag; 0 can mean failure or an earlier ID of 0.
    int SetDlgCtrlID(int nID) { return int(::SetWindowLongPtr(m_hWnd, GWLP_ID, nID)); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // The result tells whether the window was disabled before the call, not whether the call
    // worked. That lets a caller restore the earlier state.
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    // Returns whether the window was visible before, not success.
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, AfxSafeHwnd(pWnd)); }
    void SetWindowText(LPCTSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }
    // nMaxCount includes the terminating null, the returned length does not: a buffer of 10 holds
    // at most 9 characters.
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
        return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
    }
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    // Returns the icon that was set before. Windows does not take ownership, so hIcon must stay
    // alive while the window shows it.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
        return HICON(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, LPARAM(hIcon)));
    }
    HICON GetIcon(BOOL bBigIcon) const {
        return HICON(::SendMessage(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
    }

    // Size and position.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    // Turns edges into a size: {10, 20, 110, 70} places the window at 10, 20 with 100 by 50. For a
    // child window the position is relative to the parent's client area.
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
        ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                     bRepaint);
    }
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    // Delivers screen coordinates, even for a child window; ScreenToClient on the parent turns
    // them into what MoveWindow expects for a child.
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    // Left and top come back as 0, so right and bottom are the client width and height.
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    BOOL GetWindowPlacement(WINDOWPLACEMENT* p) const { return ::GetWindowPlacement(m_hWnd, p); }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* p) { return ::SetWindowPlacement(m_hWnd, p); }
    void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const;
    // A null pwndTo maps to screen coordinates.
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
        ::MapWindowPoints(m_hWnd, AfxSafeHwnd(pwndTo), lpPoint, nCount);
    }
    // Passes the rectangle as two points. With a count of 2 Windows treats them as a rectangle and
    // keeps left below right when one of the windows is mirrored, which mapping the corners one by
    // one would not do.
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
        ::MapWindowPoints(m_hWnd, AfxSafeHwnd(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
    }
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    // After success the region belongs to Windows; the caller must neither delete nor reuse hRgn.
    int SetWindowRgn(HRGN hRgn, BOOL bRedraw) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }
    int GetWindowRgn(HRGN hRgn) const { return ::GetWindowRgn(m_hWnd, hRgn); }
    // Works only on a window that has the WS_EX_LAYERED style.
    BOOL SetLayeredWindowAttributes(COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
        return ::SetLayeredWindowAttributes(m_hWnd, crKey, bAlpha, dwFlags);
    }
    BOOL AnimateWindow(DWORD dwTime, DWORD dwFlags) { return ::AnimateWindow(m_hWnd, dwTime, dwFlags); }
    BOOL PrintWindow(CDC* pDC, UINT nFlags) const;
    void ShowOwnedPopups(BOOL bShow = TRUE) { ::ShowOwnedPopups(m_hWnd, bShow); }
    BOOL OpenClipboard() { return ::OpenClipboard(m_hWnd); }

    // Painting.
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    // A null lpRect marks the whole client area. The window must exist: with a null handle Windows
    // repaints all windows on the desktop.
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
    void InvalidateRgn(HRGN hRgn, BOOL bErase = TRUE) { ::InvalidateRgn(m_hWnd, hRgn, bErase); }
    void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
    // Sends WM_PAINT directly to the procedure, past the queue, and does nothing when no part of
    // the window is invalid.
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // With the default flags the whole window is erased and painted before the call returns.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
    }
    // Turning drawing on again does not repaint what changed meanwhile; follow it with Invalidate.
    void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, bRedraw, 0); }
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) { return ::GetUpdateRect(m_hWnd, lpRect, bErase); }
    CDC* GetDC();
    CDC* GetWindowDC();
    // Each device context from GetDC or GetWindowDC has to come back through here, on the thread
    // that got it.
    int ReleaseDC(CDC* pDC);
    // Belongs in WM_PAINT handling and must be paired with EndPaint; it also validates the update
    // region, without which Windows would keep sending WM_PAINT.
    CDC* BeginPaint(LPPAINTSTRUCT lpPaint);
    void EndPaint(LPPAINTSTRUCT lpPaint);
    // Only one window on the desktop can be locked at a time, so this fails while another holds
    // the lock.
    BOOL LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
    // The null handle releases the current lock, whichever window it was set for.
    void UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr) {
        ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
    }

    // Menus.
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    CMenu* GetSystemMenu(BOOL bRevert) const;
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

    // Relatives.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    // Returns the former parent. Windows leaves WS_CHILD and WS_POPUP as they were, so a change
    // between child and top-level also needs ModifyStyle.
    CWnd* SetParent(CWnd* pWndNewParent) { return FromHandle(::SetParent(m_hWnd, AfxSafeHwnd(pWndNewParent))); }
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CWnd* GetTopLevelParent() const;
    CWnd* GetParentOwner() const;
    CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    CWnd* GetNextWindow(UINT nFlag = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }
    CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
    CWnd* GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
    // The point is in client coordinates of this window, unlike WindowFromPoint, which takes
    // screen coordinates.
    CWnd* ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }
    CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);
    // The owner of a modal window started with the given parent: its first non-child
    // window (none: the main window's last active pop-up). With pWndTop, the top-level
    // window above that owner is disabled as well and returned there, for the caller to
    // enable again; null when it is the owner or was disabled already.
    static CWnd* GetSafeOwner(CWnd* pParent = nullptr, HWND* pWndTop = nullptr);
    // Works on plain handles. CWinApp::DoMessageBox calls it twice: first with two nulls to find
    // an owner, then with that owner and a pWndTop so that the window above is disabled during the
    // box.
    static HWND GetSafeOwner_(HWND hWnd, HWND* pWndTop);

    // Dialog items.
    CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
    // Gives the plain handle without creating a CWnd, so the result stays usable after the
    // temporary objects are deleted.
    void GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
    void SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemText(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
        return ::GetDlgItemText(m_hWnd, nID, lpStr, nMaxCount);
    }
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
    // A result of 0 may be the number or a failed conversion; only lpTrans tells them apart. With
    // bSigned the value needs a cast to int: -5 arrives as 4294967291.
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
    }
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    // Clears the other buttons with IDs from nIDFirst to nIDLast, so the group needs an ID range
    // to itself.
    void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) {
        ::CheckRadioButton(m_hWnd, nIDFirst, nIDLast, nIDCheck);
    }
    int GetCheckedRadioButton(int nIDFirst, int nIDLast) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
    }
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const {
        return FromHandle(::GetNextDlgTabItem(m_hWnd, AfxSafeHwnd(pWndCtl), bPrevious));
    }
    CWnd* GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const {
        return FromHandle(::GetNextDlgGroupItem(m_hWnd, AfxSafeHwnd(pWndCtl), bPrevious));
    }

    // Messages, timers, focus, capture.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    // Returns before the message is handled, so data behind a pointer in lParam must still exist
    // when it is processed; the address of a local variable will not do.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    // Using an nIDEvent that is already running on this window replaces that timer. Without
    // lpfnTimer the ticks arrive as WM_TIMER.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    // A WM_TIMER already in the queue is not removed, so a handler may still run once after this.
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    // Sees only the focus of the calling thread's windows, not that of another thread or program.
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
    static CWnd* FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName) {
        return FromHandle(::FindWindow(lpszClassName, lpszWindowName));
    }
    static CWnd* WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
    BOOL FlashWindow(BOOL bInvert) { return ::FlashWindow(m_hWnd, bInvert); }
    void DragAcceptFiles(BOOL bAccept = TRUE) { ::DragAcceptFiles(m_hWnd, bAccept); }
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Scroll bars.
    int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw); }
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
        ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
    }
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
        ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
    }
    // The caller fills in cbSize and fMask here, whereas GetScrollInfo sets both itself.
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    }
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) {
        // Both fields are overwritten, so the caller may pass a structure without preparing it;
        // nMask picks which values are fetched.
        lpScrollInfo->cbSize = sizeof(*lpScrollInfo);
        lpScrollInfo->fMask = nMask;
        return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
    }
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, nBar, bShow); }
    // Largest position the scroll box reaches (range end less the page).
    int GetScrollLimit(int nBar) {
        SCROLLINFO si = {};
        if (!GetScrollInfo(nBar, &si, SIF_RANGE | SIF_PAGE)) return 0;
        // The page covers its own last position, hence the 1: range 0 to 99 with a page of 10
        // gives 99 - 9 = 90. A page of 0 means none is set, and the limit is the range end.
        int limit = si.nMax - (si.nPage ? int(si.nPage) - 1 : 0);
        // A page larger than the range would give a limit below the start: range 0 to 99 with a
        // page of 200 yields -100, which is raised to 0.
        return limit < si.nMin ? si.nMin : limit;
    }

    // Default message handlers (call the original procedure).
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    // The last message a window receives, so cleanup that still needs the handle has to be
    // finished here.
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // lpRect holds the drag rectangle in screen coordinates, and a handler may change it to
    // restrict the new size.
    afx_msg void OnSizing(UINT nSide, LPRECT lpRect);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    // Return nonzero when the background is done; on 0 Windows leaves it marked for erasing in the
    // next paint.
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    // Windows sends hover and leave messages only after TrackMouseEvent has asked for them, and
    // one request covers one message.
    afx_msg void OnMouseHover(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    // WM_MOUSEWHEEL carries screen coordinates, unlike WM_MOUSEMOVE and the button messages, so
    // convert pt before comparing it with client positions. zDelta counts 120 for a full notch,
    // and finer wheels send less.
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnMouseHWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    // The point is in screen coordinates, as in the other non-client mouse messages.
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    // The message carries nPos in 16 bits, and only for the two thumb codes. For larger ranges
    // read the position with GetScrollInfo.
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    // Windows does not delete the returned brush, so the handler's class has to keep it alive and
    // free it later.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg int OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    afx_msg void OnDeleteItem(int nIDCtl, LPDELETEITEMSTRUCT lpDeleteItemStruct);
    // Can arrive before WM_NCCREATE and WM_CREATE, so a handler must not rely on anything set up
    // in OnCreate.
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    // The default procedure sends WM_SIZE and WM_MOVE from this message; a handler that skips the
    // base call keeps OnSize and OnMove from running.
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    // Changes made to the structure here alter the move or resize before it happens.
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    // The position is (-1, -1) when the menu was asked for from the keyboard, so a handler then
    // has to choose a place itself.
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    // The handler must release hDropInfo with DragFinish once it has read the file names.
    afx_msg void OnDropFiles(HDROP hDropInfo);
    // The data behind pCopyDataStruct is valid only while the message is processed; copy what is
    // needed later.
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg BOOL OnHelpInfo(HELPINFO* lpHelpInfo);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnCancelMode();
    afx_msg void OnEnterIdle(UINT nWhy, CWnd* pWho);
    // Returning FALSE objects to the end of the session; OnEndSession then reports whether it
    // really ends.
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg void OnSysColorChange();
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);

    // Holds a combination of the WF_ bits.
    UINT m_nFlags = 0;
    WNDPROC m_pfnSuper = nullptr;  // procedure the window had before this object took it over
    int m_nModalResult = -1;

protected:
    static BOOL DispatchWndMsg(CWnd* pWnd, const AFX_MSGMAP_ENTRY* pEntry, UINT message, WPARAM wParam,
                               LPARAM lParam, LRESULT* pResult);
    bool PrintClient(HDC hdc, LPARAM flags);

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class CDialog;

    DECLARE_MESSAGE_MAP()
};

// Creation hook: the next window created on this thread is attached to pWnd
// and subclassed before it receives its first message.
void AFXAPI AfxHookWindowCreate(CWnd* pWnd);
// A hook left in place would catch the next window this thread creates, so it must be taken off
// when the planned creation does not happen.
BOOL AFXAPI AfxUnhookWindowCreate();
