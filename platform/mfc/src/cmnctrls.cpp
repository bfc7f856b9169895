// Common controls, the image list and their data exchange.
#include "state.h"

IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CMonthCalCtrl, CWnd)
IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)

namespace {
// Adds WS_CHILD itself, so the Create methods that call it can pass just their control's own
// styles. The window gets no caption text.
BOOL CreateControl(CWnd* w, LPCTSTR cls, DWORD style, const RECT& rect, CWnd* parent, UINT id, DWORD exStyle = 0) {
    return w->CreateEx(exStyle, cls, nullptr, style | WS_CHILD, rect, parent, id);
}

// An owner-drawn control's WM_DRAWITEM, reflected to its DrawItem.
template <class T>
BOOL ReflectDraw(T* ctrl, UINT message, LPARAM lParam, LRESULT* pResult) {
    // FALSE for other messages lets the callers' || fall through to CWnd::OnChildNotify; a drawn
    // item ends the chain there.
    if (message != WM_DRAWITEM) return FALSE;
    ctrl->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void ToSystemTime(const CTime& t, SYSTEMTIME* st) {
    // A time that can't be converted becomes an all-zero SYSTEMTIME, so st never leaves here
    // uninitialised.
    if (!t.GetAsSystemTime(*st)) *st = {};
}
}  // namespace

// ---- CImageList ----

CImageList* CImageList::FromHandle(HIMAGELIST hImageList) {
    if (!hImageList) return nullptr;
    // The reference is to the map's own slot, which operator[] creates as null for a new handle.
    // Asking again for the same handle on the same thread therefore returns the same wrapper until
    // DeleteTempMap runs.
    CImageList*& slot = AfxGetThreadState()->tempImageList[hImageList];
    if (!slot) slot = new CImageList;
    slot->m_hImageList = hImageList;
    return slot;
}

void CImageList::DeleteTempMap() {
    auto& temp = AfxGetThreadState()->tempImageList;
    for (auto& kv : temp) {
        // The wrappers only borrow their handles. Clearing the handle first keeps the deletion of
        // the wrapper from destroying an image list that belongs to someone else.
        kv.second->m_hImageList = nullptr;
        delete kv.second;
    }
    // The map still holds pointers to deleted wrappers until this line, so nothing may look up a
    // handle between the loop and the clear. Pointers obtained from FromHandle are dead from here
    // on.
    temp.clear();
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
    // An object that already holds a list refuses a second one, so the first handle is not
    // overwritten and lost. A null handle is refused too, which is how a failed load in Create
    // turns into FALSE.
    if (!hImageList || m_hImageList) return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    // Ownership passes to the caller: the object forgets the handle without destroying it.
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detach empties the object before the list is destroyed, so no stale handle stays behind and
    // a second call returns FALSE.
    return ImageList_Destroy(Detach());
}

BOOL CImageList::Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszBitmapID, RT_BITMAP);
    return Attach(ImageList_LoadImageW(hInst, lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, LR_CREATEDIBSECTION));
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    // MAKEINTRESOURCE packs the number into a string pointer, which lets the overload above serve
    // both named and numbered bitmaps.
    return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask);
}

// ---- CHeaderCtrl ----

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, WC_HEADERW, dwStyle, rect, pParentWnd, nID);
}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectDraw(this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- CListCtrl ----

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, WC_LISTVIEWW, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (!Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
    SetExtendedStyle(dwExStyle);
    return TRUE;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    return static_cast<CHeaderCtrl*>(FromHandle(ListView_GetHeader(m_hWnd)));
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    // Returns the list that was set before, or null if there was none. The result is a temporary
    // wrapper that DeleteTempMap will delete, so it must not be stored or deleted by the caller.
    return CImageList::FromHandle(ListView_SetImageList(m_hWnd, CImageList::SafeHandle(pImageList), nImageListType));
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    col.fmt = nFormat;
    // -1 means "not given": the mask bit stays off and the control chooses. A width of 0 is a real
    // value, so it sets LVCF_WIDTH and makes a column of zero width.
    if (nWidth != -1) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    if (nSubItem != -1) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
    LVITEMW item = {};
    // The mask decides which of the fields below the control reads. All of them are filled
    // regardless, so the shorter overloads can pass 0 for whatever their mask leaves out.
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
    LVITEMW item = {};
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    CString s;
    // The control copies at most cchTextMax - 1 characters: grow until it fits.
    for (int size = 256;; size *= 2) {
        // Size and pointer must be set again on each pass, because GetBuffer may move the string
        // when it grows.
        item.cchTextMax = size;
        item.pszText = s.GetBuffer(size);
        int n = int(SendMessage(LVM_GETITEMTEXTW, nItem, LPARAM(&item)));
        s.ReleaseBuffer(n);
        // A result that fills the buffer may have been cut. With size 256, 254 characters are
        // accepted, while 255 cause another try with 512. At 1 << 20 the loop gives up and returns
        // what it has, even if truncated.
        if (n < size - 1 || size >= (1 << 20)) return s;
    }
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    // One call with no retry: text longer than nLen - 1 characters is cut to fit. The row travels
    // in wParam, so iItem stays unset; the result is the number of characters copied.
    return int(SendMessage(LVM_GETITEMTEXTW, nItem, LPARAM(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return BOOL(SendMessage(LVM_SETITEMTEXTW, nItem, LPARAM(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // The result is not checked. If the call fails, lParam keeps its initial zero, so a failure
    // looks the same as an item whose stored data is 0.
    GetItem(&item);
    return DWORD_PTR(item.lParam);
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    // With only LVIF_PARAM in the mask, the null text and the zero image and state are ignored and
    // the item keeps its own.
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, LPARAM(dwData));
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEMW item = {};
    item.state = nState;
    // nMask picks the bits to change and nState gives their new values. For example, nState 0 with
    // nMask LVIS_SELECTED deselects the item and leaves its focus alone.
    item.stateMask = nMask;
    return SetItemState(nItem, &item);
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    LVHITTESTINFO info = {};
    info.pt = pt;
    int n = HitTest(&info);
    // The flags tell which part of the item was hit, or on which side of the control a miss fell.
    // Callers that need just the index may pass null.
    if (pFlags) *pFlags = info.flags;
    return n;
}

CImageList* CListCtrl::CreateDragImage(int nItem, LPPOINT lpPoint) {
    HIMAGELIST h = ListView_CreateDragImage(m_hWnd, nItem, lpPoint);
    if (!h) return nullptr;
    // Unlike the wrappers from FromHandle, this object is not in the temporary map. The caller
    // owns it and must delete it; lpPoint receives the upper-left corner of the image.
    auto* list = new CImageList;
    list->Attach(h);
    return list;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectDraw(this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- CTreeCtrl ----

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, WC_TREEVIEWW, dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    TVINSERTSTRUCTW tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    // As in the list control, only fields named in nMask count. hParent and hInsertAfter lie
    // outside the item, so they take effect whatever the mask says.
    tvis.item.mask = nMask;
    tvis.item.pszText = const_cast<LPWSTR>(lpszItem);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = lParam;
    return InsertItem(&tvis);
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN;
    GetItem(&item);
    // This is the control's child flag for the item, which an application can set before it has
    // inserted any children. It is therefore not proof that a child item exists; a failed query
    // gives FALSE.
    return item.cChildren != 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    CString s;
    for (int size = 256;; size *= 2) {
        // Set anew on every pass, both because GetBuffer may move the string and because the
        // control may have replaced the pointer in the previous reply.
        item.pszText = s.GetBuffer(size);
        item.cchTextMax = size;
        BOOL ok = GetItem(&item);
        // Getting a tree item reports success and not a length, so the text is measured here,
        // bounded by the buffer size. On failure the length is 0 and an empty string is returned.
        int n = ok ? int(wcsnlen(item.pszText, size_t(size))) : 0;
        if (ok && item.pszText != s.GetString()) {  // the control answered with its own buffer
            // The text is copied out before s is released, since it lies in memory that s does not
            // own. ReleaseBuffer(0) then closes the unused buffer as an empty string.
            CString copy(item.pszText);
            s.ReleaseBuffer(0);
            return copy;
        }
        s.ReleaseBuffer(n);
        // The same growth rule as for list items: 255 characters in a buffer of 256 may be a cut
        // text and lead to a retry with 512, up to the limit of 1 << 20.
        if (!ok || n < size - 1 || size >= (1 << 20)) return s;
    }
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_PARAM;
    GetItem(&item);
    return DWORD_PTR(item.lParam);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    BOOL ok = GetItem(&item);
    // The caller's variables are written only on success and keep their old values otherwise.
    if (ok) {
        nImage = item.iImage;
        nSelectedImage = item.iSelectedImage;
    }
    return ok;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    return TreeView_GetItemRect(m_hWnd, hItem, lpRect, bTextOnly);
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    TVHITTESTINFO info = {};
    info.pt = pt;
    HTREEITEM h = TreeView_HitTest(m_hWnd, &info);
    if (pFlags) *pFlags = info.flags;
    return h;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
    HIMAGELIST h = TreeView_CreateDragImage(m_hWnd, hItem);
    if (!h) return nullptr;
    // The caller owns this object and has to delete it, as with the list control's drag image.
    auto* list = new CImageList;
    list->Attach(h);
    return list;
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem) {
    return static_cast<CEdit*>(FromHandle(TreeView_EditLabel(m_hWnd, hItem)));
}

CEdit* CTreeCtrl::GetEditControl() const { return static_cast<CEdit*>(FromHandle(TreeView_GetEditControl(m_hWnd))); }

// ---- slider, progress, spin, tab ----

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, TRACKBAR_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, PROGRESS_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, UPDOWN_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, WC_TABCONTROLW, dwStyle, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, int nImage, LPARAM lParam) {
    TCITEMW item = {};
    item.mask = nMask;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(nItem, &item);
}

// ---- CToolTipCtrl ----

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) { return CreateEx(pParentWnd, dwStyle, 0); }

BOOL CToolTipCtrl::CreateEx(CWnd* pParentWnd, DWORD dwStyle, DWORD dwStyleEx) {
    // A tooltip is a popup and not a child, so it bypasses CreateControl. The parent's handle
    // becomes the popup's owner window, and position and size are left to the control.
    BOOL ok = CWnd::CreateEx(dwStyleEx, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CWnd::AfxSafeHwnd(pParentWnd), nullptr);
    if (ok) SetOwner(pParentWnd);
    return ok;
}

// Builds the key by which the control identifies a tool: the pair of hwnd and uId. Every method
// that takes a tool goes through here, so a tool is found again only with the same pWnd and
// nIDTool that AddTool was given.
void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
    ti = {};
    // This size stops short of the structure's last member, lpReserved, so common controls before
    // version 6 accept it too.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    HWND hWnd = CWnd::AfxSafeHwnd(pWnd);
    if (nIDTool == 0) {
        // The window itself is the tool; its parent gets the notifications.
        ti.hwnd = ::GetParent(hWnd);
        // The flag tells the control that uId is a window handle and not a number. For a button
        // with nIDTool 0, hwnd is the button's parent and uId the button; with nIDTool 5, hwnd is
        // the window itself and uId is 5.
        ti.uFlags = TTF_IDISHWND;
        ti.uId = UINT_PTR(hWnd);
    } else {
        ti.hwnd = hWnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (!pWnd) return FALSE;
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // An explicit rectangle wins. Without one, a numbered tool covers the client area as it is
    // now; it does not follow later resizing, which takes a call to SetToolRect. A tool that is a
    // whole window needs no rectangle.
    if (lpRectTool) ti.rect = *lpRectTool;
    else if (nIDTool != 0) ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    // Or-ed in, so that the TTF_IDISHWND set by FillInToolInfo survives.
    ti.uFlags |= TTF_SUBCLASS;  // the control watches the tool's mouse messages itself as well
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    return BOOL(SendMessage(TTM_ADDTOOLW, 0, LPARAM(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    CString text;
    text.LoadString(nIDText);
    return AddTool(pWnd, text, lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLW, 0, LPARAM(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXTW, 0, LPARAM(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool) {
    CString text;
    text.LoadString(nIDText);
    UpdateTipText(text, pWnd, nIDTool);
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // The message has no buffer size: give it the documented maximum of 80 characters and more.
    wchar_t buf[1024] = {};
    ti.lpszText = buf;
    // wParam carries the capacity in characters, not bytes: 2048 / 2 = 1024. Because buf starts
    // zeroed, an unknown tool yields an empty string.
    SendMessage(TTM_GETTEXTW, sizeof(buf) / sizeof(buf[0]), LPARAM(&ti));
    str = buf;
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFO& ToolInfo, CWnd* pWnd, UINT_PTR nIDTool) const {
    FillInToolInfo(ToolInfo, pWnd, nIDTool);
    // A null text pointer tells the control to leave the text out, so no buffer is needed.
    // FillInToolInfo has already reset whatever the caller had put in ToolInfo.
    ToolInfo.lpszText = nullptr;
    return BOOL(SendMessage(TTM_GETTOOLINFOW, 0, LPARAM(&ToolInfo)));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // lpRect is required here, unlike in AddTool, and is in client coordinates of the tool's
    // window.
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTW, 0, LPARAM(&ti));
}

// ---- date and time controls ----

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, DATETIMEPICK_CLASSW, dwStyle, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const {
    SYSTEMTIME st = {};
    DWORD r = GetTime(&st);
    // GDT_VALID is 0, so this overload returns 0 on success; testing the result as a BOOL would
    // read it backwards. When no date is set, timeDest keeps its old value.
    if (r == GDT_VALID) timeDest = CTime(st);
    return r;
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& timeDest) const {
    SYSTEMTIME st = {};
    DWORD r = GetTime(&st);
    if (r == GDT_VALID) {
        timeDest = st;
        // Here TRUE means success, unlike the CTime overload. A date that the control reports but
        // COleDateTime can't hold still gives FALSE.
        return timeDest.GetStatus() == COleDateTime::valid;
    }
    // No date in the control becomes the null status, which SetTime below turns back into "no
    // date", so the empty state survives a round trip.
    timeDest.SetStatus(COleDateTime::null);
    return FALSE;
}

BOOL CDateTimeCtrl::SetTime(const CTime* pTimeNew) {
    // The cast selects the SYSTEMTIME overload; passing pTimeNew on would call this same method
    // again.
    if (!pTimeNew) return SetTime(static_cast<LPSYSTEMTIME>(nullptr));
    SYSTEMTIME st;
    ToSystemTime(*pTimeNew, &st);
    return SetTime(&st);
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& timeNew) {
    if (timeNew.GetStatus() == COleDateTime::null) return SetTime(static_cast<LPSYSTEMTIME>(nullptr));
    SYSTEMTIME st;
    // Only the null status clears the control. A value that is invalid for other reasons is
    // refused and the control keeps its date.
    if (!timeNew.GetAsSystemTime(st)) return FALSE;
    return SetTime(&st);
}

BOOL CDateTimeCtrl::SetRange(const CTime* pMinRange, const CTime* pMaxRange) {
    SYSTEMTIME st[2] = {};
    WPARAM flags = 0;
    // The control expects the minimum in st[0] and the maximum in st[1], and the flags say which
    // are meant. With only a maximum, flags is GDTR_MAX and the zeroed st[0] is ignored.
    if (pMinRange) { ToSystemTime(*pMinRange, &st[0]); flags |= GDTR_MIN; }
    if (pMaxRange) { ToSystemTime(*pMaxRange, &st[1]); flags |= GDTR_MAX; }
    return BOOL(SendMessage(DTM_SETRANGE, flags, LPARAM(st)));
}

BOOL CDateTimeCtrl::SetRange(const COleDateTime* pMinRange, const COleDateTime* pMaxRange) {
    SYSTEMTIME st[2] = {};
    WPARAM flags = 0;
    // A bound that does not convert is treated as not given: its flag stays off, so an unset slot
    // is never taken for a limit.
    if (pMinRange && pMinRange->GetAsSystemTime(st[0])) flags |= GDTR_MIN;
    if (pMaxRange && pMaxRange->GetAsSystemTime(st[1])) flags |= GDTR_MAX;
    return BOOL(SendMessage(DTM_SETRANGE, flags, LPARAM(st)));
}

BOOL CMonthCalCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, MONTHCAL_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CMonthCalCtrl::Create(DWORD dwStyle, const POINT& pt, CWnd* pParentWnd, UINT nID) {
    // The size the calendar needs can be asked only of an existing window, so it starts as 1 by 1
    // pixel. A point of (10, 20) gives the rectangle 10, 20, 11, 21.
    RECT r = {pt.x, pt.y, pt.x + 1, pt.y + 1};
    if (!Create(dwStyle, r, pParentWnd, nID)) return FALSE;
    RECT need = {};
    GetMinReqRect(&need);
    // SWP_NOMOVE keeps the corner given in pt, so the two zeros are not used as a position.
    SetWindowPos(nullptr, 0, 0, need.right - need.left, need.bottom - need.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL CMonthCalCtrl::GetCurSel(CTime& refDateTime) const {
    SYSTEMTIME st = {};
    if (!GetCurSel(&st)) return FALSE;
    // The calendar selects days, so the time part carries no meaning. Zeroing it makes two reads
    // of the same day compare equal.
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    refDateTime = CTime(st);
    return TRUE;
}

BOOL CMonthCalCtrl::GetCurSel(COleDateTime& refDateTime) const {
    SYSTEMTIME st = {};
    if (!GetCurSel(&st)) return FALSE;
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    refDateTime = st;
    return refDateTime.GetStatus() == COleDateTime::valid;
}

BOOL CMonthCalCtrl::SetCurSel(const CTime& refDateTime) {
    SYSTEMTIME st;
    ToSystemTime(refDateTime, &st);
    return SetCurSel(&st);
}

BOOL CMonthCalCtrl::SetCurSel(const COleDateTime& refDateTime) {
    SYSTEMTIME st;
    // A null or invalid date is refused, and the current selection stays.
    if (!refDateTime.GetAsSystemTime(st)) return FALSE;
    return SetCurSel(&st);
}

BOOL CMonthCalCtrl::SetRange(const CTime* pMinRange, const CTime* pMaxRange) {
    SYSTEMTIME st[2] = {};
    WPARAM flags = 0;
    if (pMinRange) { ToSystemTime(*pMinRange, &st[0]); flags |= GDTR_MIN; }
    if (pMaxRange) { ToSystemTime(*pMaxRange, &st[1]); flags |= GDTR_MAX; }
    return BOOL(SendMessage(MCM_SETRANGE, flags, LPARAM(st)));
}

BOOL CMonthCalCtrl::SetRange(const COleDateTime* pMinRange, const COleDateTime* pMaxRange) {
    SYSTEMTIME st[2] = {};
    WPARAM flags = 0;
    if (pMinRange && pMinRange->GetAsSystemTime(st[0])) flags |= GDTR_MIN;
    if (pMaxRange && pMaxRange->GetAsSystemTime(st[1])) flags |= GDTR_MAX;
    return BOOL(SendMessage(MCM_SETRANGE, flags, LPARAM(st)));
}

int CMonthCalCtrl::GetFirstDayOfWeek(BOOL* pbLocal) const {
    DWORD r = DWORD(SendMessage(MCM_GETFIRSTDAYOFWEEK));
    // The high word is nonzero when the first day was set explicitly and differs from the
    // locale's. The low word is the day, with 0 for Monday: 0x00010006 gives 6, Sunday, and
    // *pbLocal FALSE.
    if (pbLocal) *pbLocal = HIWORD(r) == 0;
    return int(LOWORD(r));
}

BOOL CMonthCalCtrl::SetFirstDayOfWeek(int iDay, int* lpnOld) {
    DWORD r = DWORD(SendMessage(MCM_SETFIRSTDAYOFWEEK, 0, iDay));
    if (lpnOld) *lpnOld = int(LOWORD(r));
    // Both halves of the reply describe the setting before the call. The returned BOOL says
    // whether the old first day differed from the locale's, not whether the change succeeded.
    return HIWORD(r) != 0;
}

int CMonthCalCtrl::GetMonthRange(LPSYSTEMTIME pMinRange, LPSYSTEMTIME pMaxRange, DWORD dwFlags) const {
    SYSTEMTIME st[2] = {};
    // The control fills both ends in one call, so a local pair is used and either output pointer
    // may be null. The result is the number of months the range spans.
    int n = int(SendMessage(MCM_GETMONTHRANGE, dwFlags, LPARAM(st)));
    if (pMinRange) *pMinRange = st[0];
    if (pMaxRange) *pMaxRange = st[1];
    return n;
}

// ---- CIPAddressCtrl ----

BOOL CIPAddressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, WC_IPADDRESSW, dwStyle, rect, pParentWnd, nID);
}

int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const {
    DWORD a = 0;
    int n = GetAddress(a);
    // The first field is the highest byte: 0x01020304 gives 1, 2, 3 and 4. Blank fields read as 0,
    // so only the returned count of filled fields tells a blank from a typed zero.
    nField0 = BYTE(FIRST_IPADDRESS(a));
    nField1 = BYTE(SECOND_IPADDRESS(a));
    nField2 = BYTE(THIRD_IPADDRESS(a));
    nField3 = BYTE(FOURTH_IPADDRESS(a));
    return n;
}

// ---- data exchange ----

void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CDateTimeCtrl* ctrl = static_cast<CDateTimeCtrl*>(CWnd::FromHandle(h));
    // With no date in the control, value keeps its earlier content, since GetTime writes only on
    // GDT_VALID and its result is not looked at here.
    if (pDX->m_bSaveAndValidate) ctrl->GetTime(value);
    else ctrl->SetTime(&value);
}

void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CDateTimeCtrl* ctrl = static_cast<CDateTimeCtrl*>(CWnd::FromHandle(h));
    // In this version an empty control sets value to the null status, and a null value empties the
    // control in turn.
    if (pDX->m_bSaveAndValidate) ctrl->GetTime(value);
    else ctrl->SetTime(value);
}

void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthW(h);
        // GetWindowTextLengthW leaves out the terminator, while GetWindowTextW counts it, hence n
        // + 1. GetBuffer(n) already reserves room for it: a text of 10 characters uses 11 places.
        int got = ::GetWindowTextW(h, value.GetBuffer(n), n + 1);
        value.ReleaseBuffer(got < 0 ? 0 : got);
    } else {
        // The text is parsed as a date and time in the user's format.
        COleDateTime t;
        // Text that can't be parsed leaves the control as it was, with no error raised.
        if (t.ParseDateTime(value)) static_cast<CDateTimeCtrl*>(CWnd::FromHandle(h))->SetTime(t);
    }
}

void AFXAPI DDX_MonthCalCtrl(CDataExchange* pDX, int nIDC, CTime& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CMonthCalCtrl* ctrl = static_cast<CMonthCalCtrl*>(CWnd::FromHandle(h));
    // If the selection can't be read as a single date, GetCurSel fails and value stays unchanged.
    if (pDX->m_bSaveAndValidate) ctrl->GetCurSel(value);
    else ctrl->SetCurSel(value);
}

void AFXAPI DDX_MonthCalCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CMonthCalCtrl* ctrl = static_cast<CMonthCalCtrl*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) ctrl->GetCurSel(value);
    else ctrl->SetCurSel(value);
}

void AFXAPI DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    // Reading passes a pointer for the control to fill, while writing passes the packed address
    // itself in lParam.
    if (pDX->m_bSaveAndValidate) ::SendMessageW(h, IPM_GETADDRESS, 0, LPARAM(&value));
    else ::SendMessageW(h, IPM_SETADDRESS, 0, LPARAM(value));
}

void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    // The slider takes its position in lParam; TRUE in wParam makes it redraw at once.
    if (pDX->m_bSaveAndValidate) value = int(::SendMessageW(h, TBM_GETPOS, 0, 0));
    else ::SendMessageW(h, TBM_SETPOS, TRUE, value);
}

void AFXAPI DDX_Progress(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    // The progress bar takes its position in wParam instead, the reverse of the slider, so the two
    // calls can't be swapped by changing only the message.
    if (pDX->m_bSaveAndValidate) value = int(::SendMessageW(h, PBM_GETPOS, 0, 0));
    else ::SendMessageW(h, PBM_SETPOS, value, 0);
}
