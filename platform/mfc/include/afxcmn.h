// Common controls: CImageList (with its drag API), CListCtrl, CHeaderCtrl,
// CTreeCtrl, CSliderCtrl, CProgressCtrl, CSpinButtonCtrl, CTabCtrl,
// CToolTipCtrl, CDateTimeCtrl, CMonthCalCtrl and CIPAddressCtrl, and their
// data exchange (DDX_DateTimeCtrl, DDX_MonthCalCtrl, DDX_IPAddress, DDX_Slider).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "afxdlg.h"
#include "afxgdi.h"
#include "afxtime.h"
#include "afxctrls.h"
#include "afxwnd.h"

// Wraps an HIMAGELIST; destroys an owned list when destroyed.
class CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    // Starts without a handle; one of the Create overloads or Attach has to supply it before the
    // image calls can work.
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return SafeHandle(this); }
    // Accepts nullptr, which lets the controls' SetImageList calls take a null list to remove the
    // current one.
    static HIMAGELIST SafeHandle(const CImageList* p) { return p ? p->m_hImageList : nullptr; }
    // The controls below use this to turn the raw handles Windows returns into CImageList
    // pointers.
    static CImageList* FromHandle(HIMAGELIST hImageList);
    static void DeleteTempMap();
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    // Also run by the destructor. Call Detach first when the native list has to outlive this
    // object.
    BOOL DeleteImageList();

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
        // A failed ImageList_Create hands Attach a null handle, so the caller learns of the
        // failure through Attach's result.
        return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
    }
    // A strip bitmap from the resources; pixels of crMask are transparent.
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    // The duplicate is a separate native list, so later changes to one do not show in the other.
    // pImageList is dereferenced and must not be null.
    BOOL Create(CImageList* pImageList) { return Attach(ImageList_Duplicate(pImageList->m_hImageList)); }

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // Growing the list adds slots without a defined picture; fill them with Replace before drawing
    // them.
    BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
    // The bitmap is cut into images by the list's width, so a strip 64 pixels wide adds four
    // images to a 16-pixel list. Returns the index of the first, or -1. The list copies the
    // pixels, and the caller keeps both bitmaps. pbmMask may be null.
    int Add(CBitmap* pbmImage, CBitmap* pbmMask) {
        return ImageList_Add(m_hImageList, HBITMAP(pbmImage->GetSafeHandle()),
                             pbmMask ? HBITMAP(pbmMask->GetSafeHandle()) : nullptr);
    }
    // Pixels of crMask become transparent.
    int Add(CBitmap* pbmImage, COLORREF crMask) {
        return ImageList_AddMasked(m_hImageList, HBITMAP(pbmImage->GetSafeHandle()), crMask);
    }
    // Index -1 makes ImageList_ReplaceIcon append instead of replace. The icon is copied, so the
    // caller still has to destroy its own.
    int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
        return ImageList_Replace(m_hImageList, nImage, HBITMAP(pbmImage->GetSafeHandle()),
                                 pbmMask ? HBITMAP(pbmMask->GetSafeHandle()) : nullptr);
    }
    // An nImage of -1 appends here too, so a failed lookup passed on unchecked grows the list.
    int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
    // Later images move down by one: after removing 2, the old image 3 is image 2. Indices stored
    // in control items are not adjusted.
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    // Index -1 stands for every image.
    BOOL RemoveAll() { return ImageList_Remove(m_hImageList, -1); }
    // CLR_NONE makes images draw with their masks, leaving the background visible; a solid colour
    // fills the masked pixels.
    COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const {
        return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
    }
    BOOL GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }
    // Makes a new icon that the caller must release with DestroyIcon. The macro ignores its first
    // argument, hence the nullptr.
    HICON ExtractIcon(int nImage) { return ImageList_ExtractIcon(nullptr, m_hImageList, nImage); }
    // nOverlay counts from 1. To draw the overlay, pass INDEXTOOVERLAYMASK(nOverlay) within
    // nStyle.
    BOOL SetOverlayImage(int nImage, int nOverlay) { return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay); }
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
        return ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle);
    }
    BOOL DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle) {
        // A zero width and height in sz draws the whole image.
        return ImageList_DrawEx(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, sz.cx, sz.cy, clrBk, clrFg,
                                nStyle);
    }

    // Dragging: BeginDrag starts with an image of this list; the static members
    // then show, move and hide it over a window (coordinates relative to the
    // window's top-left corner) until EndDrag.
    BOOL BeginDrag(int nImage, CPoint ptHotSpot) {
        // ptHotSpot is measured from the image's top-left corner. The drag state belongs to the
        // process and not to this object, which is why the calls that follow are static and one
        // drag runs at a time.
        return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y);
    }
    // Locks updates of the window while the image is shown over it, so pair it with DragLeave for
    // the same window, or the window stays locked.
    static BOOL PASCAL DragEnter(CWnd* pWndLock, CPoint point) {
        return ImageList_DragEnter(CWnd::AfxSafeHwnd(pWndLock), point.x, point.y);
    }
    static BOOL PASCAL DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
    static BOOL PASCAL DragLeave(CWnd* pWndLock) { return ImageList_DragLeave(CWnd::AfxSafeHwnd(pWndLock)); }
    static void PASCAL EndDrag() { ImageList_EndDrag(); }
    // Hide the image before repainting anything beneath it, such as a drop highlight, and show it
    // afterwards. Otherwise the drag image restores stale pixels when it moves.
    static BOOL PASCAL DragShowNolock(BOOL bShow) { return ImageList_DragShowNolock(bShow); }
    // Merges another image, typically a cursor, with the one being dragged; ptHotSpot is its
    // position within that new image.
    BOOL SetDragCursorImage(int nDrag, CPoint ptHotSpot) {
        return ImageList_SetDragCursorImage(m_hImageList, nDrag, ptHotSpot.x, ptHotSpot.y);
    }
    // The wrapped list is the temporary one of the running drag, not one the caller made, so the
    // caller must not delete it.
    static CImageList* PASCAL GetDragImage(LPPOINT lpPoint, LPPOINT lpPointHotSpot) {
        return FromHandle(ImageList_GetDragImage(lpPoint, lpPointHotSpot));
    }
};

// Wraps a header control (the column titles of a report list).
class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Like the other wrappers here, this sends a message to m_hWnd, so the window must have been
    // created or attached first.
    int GetItemCount() const { return Header_GetItemCount(m_hWnd); }
    // The caller sets pHeaderItem->mask to choose what is read. To get the title, it also supplies
    // pszText and cchTextMax.
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const { return Header_GetItem(m_hWnd, nPos, pHeaderItem); }
    BOOL SetItem(int nPos, HDITEM* pHeaderItem) { return Header_SetItem(m_hWnd, nPos, pHeaderItem); }
    // Returns the index of the new column title, or -1 on failure.
    int InsertItem(int nPos, HDITEM* phdi) { return Header_InsertItem(m_hWnd, nPos, phdi); }
    BOOL DeleteItem(int nPos) { return Header_DeleteItem(m_hWnd, nPos); }
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const { return Header_GetItemRect(m_hWnd, nIndex, lpRect); }
    // Fills in the window position that pHeaderLayout->pwpos points to and shrinks the rectangle
    // at prc by the header's height; both pointers must be set beforehand.
    BOOL Layout(HDLAYOUT* pHeaderLayout) { return Header_Layout(m_hWnd, pHeaderLayout); }
    // Returns the list used before, which lets a caller restore or release it.
    CImageList* SetImageList(CImageList* pImageList) {
        return CImageList::FromHandle(Header_SetImageList(m_hWnd, CImageList::SafeHandle(pImageList)));
    }
    CImageList* GetImageList() const { return CImageList::FromHandle(Header_GetImageList(m_hWnd)); }
    int HitTest(LPHDHITTESTINFO pHeaderHitTestInfo) {
        // Returns the index of the title under the point, or -1, and also writes flags and iItem
        // into the structure.
        return int(SendMessage(HDM_HITTEST, 0, LPARAM(pHeaderHitTestInfo)));
    }
    // Override to paint titles marked HDF_OWNERDRAW; this default paints nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Wraps a list-view control.
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetItemCount() const { return ListView_GetItemCount(m_hWnd); }
    // In an LVS_OWNERDATA list this sets how many items exist. In an ordinary list it just
    // reserves memory before many inserts and adds no items.
    void SetItemCount(int nItems) { ListView_SetItemCount(m_hWnd, nItems); }
    DWORD GetExtendedStyle() const { return ListView_GetExtendedListViewStyle(m_hWnd); }
    DWORD SetExtendedStyle(DWORD dwNewStyle) {
        // The zero mask in wParam makes dwNewStyle replace the whole set, so styles left out are
        // switched off. To add one, pass GetExtendedStyle() | style. Returns the former set.
        return DWORD(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(dwNewStyle)));
    }
    CHeaderCtrl* GetHeaderCtrl() const;
    // Without LVS_SHAREIMAGELISTS the control destroys its image lists when it is destroyed, and
    // so does a CImageList that still owns one. Just one of them may own the list: set the style
    // or Detach the object.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageList) const {
        return CImageList::FromHandle(ListView_GetImageList(m_hWnd, nImageList));
    }
    COLORREF GetBkColor() const { return ListView_GetBkColor(m_hWnd); }
    BOOL SetBkColor(COLORREF cr) { return ListView_SetBkColor(m_hWnd, cr); }
    COLORREF GetTextColor() const { return ListView_GetTextColor(m_hWnd); }
    BOOL SetTextColor(COLORREF cr) { return ListView_SetTextColor(m_hWnd, cr); }
    // CLR_NONE here means that text is drawn without a filled background.
    COLORREF GetTextBkColor() const { return ListView_GetTextBkColor(m_hWnd); }
    BOOL SetTextBkColor(COLORREF cr) { return ListView_SetTextBkColor(m_hWnd, cr); }

    // Columns.
    int InsertColumn(int nCol, const LVCOLUMN* pColumn) {
        // Only members named in pColumn->mask are used. Returns the new column's index, or -1 on
        // failure.
        return int(SendMessage(LVM_INSERTCOLUMN, nCol, LPARAM(pColumn)));
    }
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return ListView_DeleteColumn(m_hWnd, nCol); }
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const { return ListView_GetColumn(m_hWnd, nCol, pColumn); }
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn) {
        return BOOL(SendMessage(LVM_SETCOLUMN, nCol, LPARAM(pColumn)));
    }
    int GetColumnWidth(int nCol) const { return ListView_GetColumnWidth(m_hWnd, nCol); }
    // In report view cx may also be LVSCW_AUTOSIZE, to fit the items, or LVSCW_AUTOSIZE_USEHEADER,
    // to fit the title too.
    BOOL SetColumnWidth(int nCol, int cx) { return ListView_SetColumnWidth(m_hWnd, nCol, cx); }

    // Items.
    int InsertItem(const LVITEM* pItem) { return int(SendMessage(LVM_INSERTITEM, 0, LPARAM(pItem))); }
    // Sorted lists place the item by its text, so the returned index can differ from nItem. Use
    // the returned one for later calls such as SetItemText.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    // Items after nItem move down by one, so delete several from the highest index to the lowest.
    BOOL DeleteItem(int nItem) { return ListView_DeleteItem(m_hWnd, nItem); }
    BOOL DeleteAllItems() { return ListView_DeleteAllItems(m_hWnd); }
    // pItem->mask selects what is read, and iItem and iSubItem select the cell. For text, the
    // caller provides the buffer and its length.
    BOOL GetItem(LVITEM* pItem) const { return ListView_GetItem(m_hWnd, pItem); }
    BOOL SetItem(const LVITEM* pItem) { return BOOL(SendMessage(LVM_SETITEM, 0, LPARAM(pItem))); }
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                 LPARAM lParam);
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    // The control stores the value without interpreting it. If it is a pointer, the owner has to
    // free what it points to.
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    UINT GetItemState(int nItem, UINT nMask) const { return ListView_GetItemState(m_hWnd, nItem, nMask); }
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    // pItem->stateMask limits which bits change. An nItem of -1 applies the change to all items,
    // which is a quick way to clear a selection.
    BOOL SetItemState(int nItem, LVITEM* pItem) { return BOOL(SendMessage(LVM_SETITEMSTATE, nItem, LPARAM(pItem))); }
    // Bits 12 to 15 of the state hold the state image number. 0x2000 >> 12 is 2, checked; 0x1000
    // gives 1, unchecked; an item without a check box gives 0 and so FALSE.
    BOOL GetCheck(int nItem) const { return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2; }
    BOOL SetCheck(int nItem, BOOL bCheck = TRUE) {
        // The macro shifts the number to bits 12 to 15, so 2 becomes 0x2000. The mask leaves
        // selection and focus as they were.
        return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    UINT GetSelectedCount() const { return ListView_GetSelectedCount(m_hWnd); }
    // The search starts after nItem, so -1 includes the first item. Returns -1 when nothing
    // matches.
    int GetNextItem(int nItem, int nFlags) const { return ListView_GetNextItem(m_hWnd, nItem, nFlags); }
    // Walks the selected items: pos is 1 + index, nullptr after the last.
    POSITION GetFirstSelectedItemPosition() const {
        // The added 1 turns "not found" (-1) into nullptr and keeps item 0 distinct from it.
        return reinterpret_cast<POSITION>(INT_PTR(1 + GetNextItem(-1, LVNI_SELECTED)));
    }
    int GetNextSelectedItem(POSITION& pos) const {
        // pos must not be null. With items 2 and 5 selected, pos 3 returns 2 and becomes 6, then 6
        // returns 5 and becomes nullptr. The next position is computed before returning, so
        // deleting the returned item shifts the rest under it; collect the indices first.
        int n = int(reinterpret_cast<INT_PTR>(pos)) - 1;
        pos = reinterpret_cast<POSITION>(INT_PTR(1 + GetNextItem(n, LVNI_SELECTED)));
        return n;
    }
    int GetSelectionMark() const { return ListView_GetSelectionMark(m_hWnd); }
    int SetSelectionMark(int iIndex) { return ListView_SetSelectionMark(m_hWnd, iIndex); }
    int GetHotItem() const { return ListView_GetHotItem(m_hWnd); }
    int SetHotItem(int iIndex) { return ListView_SetHotItem(m_hWnd, iIndex); }
    // TRUE for bPartialOK accepts a partly visible item and does not scroll for it.
    BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return ListView_EnsureVisible(m_hWnd, nItem, bPartialOK); }
    int GetTopIndex() const { return ListView_GetTopIndex(m_hWnd); }
    // In list and report view this counts fully visible items; in the icon views it is the total
    // number of items.
    int GetCountPerPage() const { return ListView_GetCountPerPage(m_hWnd); }
    // The macro passes nCode (an LVIR_ value) in through lpRect->left, so the rectangle's earlier
    // contents are lost.
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const { return ListView_GetItemRect(m_hWnd, nItem, lpRect, nCode); }
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
        // iSubItem 0 gives the bounds of the whole row, not of the first column. As above, the
        // rectangle carries the request in before it receives the answer.
        return ListView_GetSubItemRect(m_hWnd, iItem, iSubItem, nArea, static_cast<LPRECT>(ref));
    }
    int HitTest(LVHITTESTINFO* pHitTestInfo) const { return int(SendMessage(LVM_HITTEST, 0, LPARAM(pHitTestInfo))); }
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    // Unlike HitTest, this also fills iSubItem, which tells the column in report view. Returns the
    // item's index or -1.
    int SubItemHitTest(LPLVHITTESTINFO pInfo) { return int(SendMessage(LVM_SUBITEMHITTEST, 0, LPARAM(pInfo))); }
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const {
        // The item nStart itself is skipped, so passing the last hit continues the search; -1
        // starts at the beginning.
        return int(SendMessage(LVM_FINDITEM, nStart, LPARAM(pFindInfo)));
    }
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
        // pfnCompare receives the lParam values of two items, not their indices, followed by
        // dwData. The items need distinct item data for a useful order, and indices held from
        // before the sort are stale.
        return BOOL(SendMessage(LVM_SORTITEMS, WPARAM(dwData), LPARAM(pfnCompare)));
    }
    // Marks the items for repainting; they appear at the next paint message, or at once with
    // UpdateWindow.
    BOOL RedrawItems(int nFirst, int nLast) { return ListView_RedrawItems(m_hWnd, nFirst, nLast); }
    BOOL Update(int nItem) { return ListView_Update(m_hWnd, nItem); }
    BOOL Scroll(CSize size) { return ListView_Scroll(m_hWnd, size.cx, size.cy); }
    // The width of the text alone. A column needs some padding on top of it, or the text is cut
    // off with an ellipsis.
    int GetStringWidth(LPCTSTR lpsz) const { return ListView_GetStringWidth(m_hWnd, lpsz); }
    CImageList* CreateDragImage(int nItem, LPPOINT lpPoint);
    // Override for a LVS_OWNERDRAWFIXED list in report view; this default paints nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Wraps a tree-view control.
class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct) { return TreeView_InsertItem(m_hWnd, lpInsertStruct); }
    // nMask tells which of the following arguments count; those it does not name are ignored, so
    // the shorter overloads can pass zeros for them.
    HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                         LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    // By default the item becomes the last one at the top level. The item has no image of its own
    // here, since just TVIF_TEXT is set.
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST) {
        return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
    }
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST) {
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0,
                          hParent, hInsertAfter);
    }
    // Removes the item's whole subtree with it, so handles to its descendants become invalid too.
    // TVI_ROOT empties the tree.
    BOOL DeleteItem(HTREEITEM hItem) { return TreeView_DeleteItem(m_hWnd, hItem); }
    BOOL DeleteAllItems() { return TreeView_DeleteAllItems(m_hWnd); }
    UINT GetCount() const { return TreeView_GetCount(m_hWnd); }
    UINT GetVisibleCount() const { return TreeView_GetVisibleCount(m_hWnd); }
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const { return TreeView_GetNextItem(m_hWnd, hItem, nCode); }
    HTREEITEM GetRootItem() const { return TreeView_GetRoot(m_hWnd); }
    // To visit all children, start here and follow GetNextSiblingItem until it returns nullptr.
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return TreeView_GetChild(m_hWnd, hItem); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return TreeView_GetNextSibling(m_hWnd, hItem); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return TreeView_GetPrevSibling(m_hWnd, hItem); }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return TreeView_GetParent(m_hWnd, hItem); }
    HTREEITEM GetFirstVisibleItem() const { return TreeView_GetFirstVisible(m_hWnd); }
    // Visible means that no ancestor is collapsed; the item may still be scrolled out of view.
    // hItem must itself be visible.
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return TreeView_GetNextVisible(m_hWnd, hItem); }
    HTREEITEM GetSelectedItem() const { return TreeView_GetSelection(m_hWnd); }
    HTREEITEM GetDropHilightItem() const { return TreeView_GetDropHilight(m_hWnd); }
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    // nCode chooses the effect: TVGN_CARET selects, TVGN_DROPHILITE highlights a drop target, and
    // TVGN_FIRSTVISIBLE scrolls the item to the top.
    BOOL Select(HTREEITEM hItem, UINT nCode) { return TreeView_Select(m_hWnd, hItem, nCode); }
    // A null item clears the selection.
    BOOL SelectItem(HTREEITEM hItem) { return TreeView_SelectItem(m_hWnd, hItem); }
    // Changes the look of the item and not the selection. Pass nullptr when a drag ends to remove
    // the highlight.
    BOOL SelectDropTarget(HTREEITEM hItem) { return TreeView_SelectDropTarget(m_hWnd, hItem); }
    // TVE_COLLAPSE together with TVE_COLLAPSERESET also deletes the children. Once an item has
    // been expanded, expanding it from code sends no further expand notifications, so code that
    // fills children on demand cannot count on them.
    BOOL Expand(HTREEITEM hItem, UINT nCode) { return TreeView_Expand(m_hWnd, hItem, nCode); }
    BOOL EnsureVisible(HTREEITEM hItem) { return TreeView_EnsureVisible(m_hWnd, hItem); }
    BOOL GetItem(TVITEM* pItem) const { return TreeView_GetItem(m_hWnd, pItem); }
    BOOL SetItem(TVITEM* pItem) { return TreeView_SetItem(m_hWnd, pItem); }
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
        // With TVIF_TEXT as the mask, the zeros do not reset the item's image, state or data.
        return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
    }
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
        // Stores the bare value; the tree never frees an object it may point to. Setting
        // TVIF_PARAM alone keeps text and images.
        return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, LPARAM(dwData));
    }
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
        // Sets both images at once, so to change one, read the other with GetItemImage first.
        return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
    }
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const {
        return TreeView_GetItemState(m_hWnd, hItem, nStateMask);
    }
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
        // Bits outside nStateMask keep their value. To clear a bit, name it in the mask and leave
        // it out of nState.
        return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
    }
    // Check boxes (TVS_CHECKBOXES): state image 2 is checked, 1 unchecked.
    BOOL GetCheck(HTREEITEM hItem) const { return (GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) == 2; }
    BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE) {
        // Goes through SetItemState with the state image bits as the mask, so selection and
        // expansion stay as they are. Checked is 2 << 12, or 0x2000.
        return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
    }
    // Returns FALSE, with no usable rectangle, when the item is hidden under a collapsed parent.
    // bTextOnly limits the result to the label instead of the full line.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    // Also stores the item in pHitTestInfo->hItem; the result is nullptr when the point hits none.
    // The flags tell the label, icon and button apart.
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const { return TreeView_HitTest(m_hWnd, pHitTestInfo); }
    // Unlike a list view, a tree does not destroy its image list, so the CImageList must outlive
    // its use here and be released by its owner.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType) {
        return CImageList::FromHandle(TreeView_SetImageList(m_hWnd, CImageList::SafeHandle(pImageList), nImageListType));
    }
    CImageList* GetImageList(int nImageList) const {
        return CImageList::FromHandle(TreeView_GetImageList(m_hWnd, nImageList));
    }
    // A new list holding the item's drag image; the caller deletes it.
    CImageList* CreateDragImage(HTREEITEM hItem);
    COLORREF SetBkColor(COLORREF clr) { return TreeView_SetBkColor(m_hWnd, clr); }
    COLORREF SetTextColor(COLORREF clr) { return TreeView_SetTextColor(m_hWnd, clr); }
    // Without TVS_NONEVENHEIGHT an odd height is rounded down to an even one; -1 restores the
    // default. Returns the former height.
    SHORT SetItemHeight(SHORT cyHeight) { return TreeView_SetItemHeight(m_hWnd, cyHeight); }
    UINT GetIndent() const { return TreeView_GetIndent(m_hWnd); }
    void SetIndent(UINT nIndent) { TreeView_SetIndent(m_hWnd, nIndent); }
    // The 0 turns recursion off: the direct children are sorted by text, and deeper levels keep
    // their order.
    BOOL SortChildren(HTREEITEM hItem) { return TreeView_SortChildren(m_hWnd, hItem, 0); }
    // Needs the TVS_EDITLABELS style and the focus on the tree; set the focus before calling.
    CEdit* EditLabel(HTREEITEM hItem);
    CEdit* GetEditControl() const;
};

// Wraps a trackbar.
class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
    // Moves and redraws the thumb without sending the parent a scroll message, so the caller has
    // to update whatever depends on the position.
    void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
    int GetRangeMin() const { return int(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return int(SendMessage(TBM_GETRANGEMAX)); }
    void GetRange(int& nMin, int& nMax) const { nMin = GetRangeMin(); nMax = GetRangeMax(); }
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, bRedraw, nMin); }
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, bRedraw, nMax); }
    // The minimum is set without redrawing, and the maximum carries bRedraw, so a full change
    // repaints once at most.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) {
        SetRangeMin(nMin, FALSE);
        SetRangeMax(nMax, bRedraw);
    }
    int GetLineSize() const { return int(SendMessage(TBM_GETLINESIZE)); }
    // The line size is the move for an arrow key; the page size below is the one for Page Up, Page
    // Down or a click on the channel. Both setters return the former value.
    int SetLineSize(int nSize) { return int(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
    int GetPageSize() const { return int(SendMessage(TBM_GETPAGESIZE)); }
    int SetPageSize(int nSize) { return int(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
    // Has an effect only with the TBS_AUTOTICKS style; other sliders place ticks singly with
    // SetTic.
    void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, nFreq); }
    BOOL SetTic(int nTic) { return BOOL(SendMessage(TBM_SETTIC, 0, nTic)); }
    void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, bRedraw); }
    // The ticks at both ends are counted as well.
    int GetNumTics() const { return int(SendMessage(TBM_GETNUMTICS)); }
    // Needs the TBS_ENABLESELRANGE style. The redraw is left to the second message, so the
    // half-changed range is never painted.
    void SetSelection(int nMin, int nMax) {
        SendMessage(TBM_SETSELSTART, FALSE, nMin);
        SendMessage(TBM_SETSELEND, TRUE, nMax);
    }
    void ClearSel(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARSEL, bRedraw); }
    void GetChannelRect(LPRECT lprc) const { SendMessage(TBM_GETCHANNELRECT, 0, LPARAM(lprc)); }
    void GetThumbRect(LPRECT lprc) const { SendMessage(TBM_GETTHUMBRECT, 0, LPARAM(lprc)); }
};

// Wraps a progress bar.
class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Both limits are packed into 16-bit halves, lower limit in the low word. Use SetRange32 for
    // counts above 32767.
    void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, nLower, nUpper); }
    void GetRange(int& nLower, int& nUpper) const {
        // Zeroed first, so both limits read as 0 if no control answers the message.
        PBRANGE r{};
        SendMessage(PBM_GETRANGE, FALSE, LPARAM(&r));
        nLower = r.iLow;
        nUpper = r.iHigh;
    }
    int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
    // Returns the former position. A position outside the range is moved to the nearest limit.
    int SetPos(int nPos) { return int(SendMessage(PBM_SETPOS, nPos)); }
    // Stops at the end of the range, whereas StepIt starts over after passing it.
    int OffsetPos(int nPos) { return int(SendMessage(PBM_DELTAPOS, nPos)); }
    int SetStep(int nStep) { return int(SendMessage(PBM_SETSTEP, nStep)); }
    int StepIt() { return int(SendMessage(PBM_STEPIT)); }
    // Ignored while the control is drawn with visual styles. Returns the former colour.
    COLORREF SetBarColor(COLORREF clrBar) { return COLORREF(SendMessage(PBM_SETBARCOLOR, 0, clrBar)); }
    COLORREF SetBkColor(COLORREF clrNew) { return COLORREF(SendMessage(PBM_SETBKCOLOR, 0, clrNew)); }
};

// Wraps an up-down control.
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The upper limit goes into the low word, the reverse of the progress bar's message. An upper
    // limit below the lower one is allowed and reverses which arrow raises the value.
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, nLower, nUpper); }
    void GetRange(int& nLower, int& nUpper) const { GetRange32(nLower, nUpper); }
    // The control writes through both parameters, so each carries a pointer instead of a value.
    void GetRange32(int& nLower, int& nUpper) const { SendMessage(UDM_GETRANGE32, WPARAM(&nLower), LPARAM(&nUpper)); }
    // The former position comes back in the low 16 bits, and the cast to short restores its sign:
    // 0xFFFB becomes -5.
    int SetPos(int nPos) { return int(short(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))))); }
    int GetPos() const { return int(SendMessage(UDM_GETPOS)); }
    int SetPos32(int nPos) { return int(SendMessage(UDM_SETPOS32, 0, nPos)); }
    // When lpbError is given, it is set to nonzero if the position could not be read, for instance
    // when the buddy's text is not a number.
    int GetPos32(LPBOOL lpbError = nullptr) const { return int(SendMessage(UDM_GETPOS32, 0, LPARAM(lpbError))); }
    // Returns the former buddy. pWndBuddy must point to a window object.
    CWnd* SetBuddy(CWnd* pWndBuddy) { return FromHandle(HWND(SendMessage(UDM_SETBUDDY, WPARAM(pWndBuddy->GetSafeHwnd())))); }
    CWnd* GetBuddy() const { return FromHandle(HWND(SendMessage(UDM_GETBUDDY))); }
    // The base is 10 or 16; other values are refused with 0. Hexadecimal positions are shown
    // unsigned.
    int SetBase(int nBase) { return int(SendMessage(UDM_SETBASE, nBase)); }
    UINT GetBase() const { return UINT(SendMessage(UDM_GETBASE)); }
    // Each entry pairs a holding time in seconds with a step size; sort them by rising time.
    BOOL SetAccel(int nAccel, UDACCEL* pAccel) { return BOOL(SendMessage(UDM_SETACCEL, nAccel, LPARAM(pAccel))); }
};

// Wraps a tab control.
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Returns the index of the new tab or -1. Tabs from nItem on move up by one.
    LONG InsertItem(int nItem, TCITEM* pTabCtrlItem) { return TabCtrl_InsertItem(m_hWnd, nItem, pTabCtrlItem); }
    LONG InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(TCIF_TEXT, nItem, lpszItem, 0, 0); }
    LONG InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
        return InsertItem(TCIF_TEXT | TCIF_IMAGE, nItem, lpszItem, nImage, 0);
    }
    LONG InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem) { return TabCtrl_DeleteItem(m_hWnd, nItem); }
    BOOL DeleteAllItems() { return TabCtrl_DeleteAllItems(m_hWnd); }
    int GetItemCount() const { return TabCtrl_GetItemCount(m_hWnd); }
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const { return TabCtrl_GetItem(m_hWnd, nItem, pTabCtrlItem); }
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem) { return TabCtrl_SetItem(m_hWnd, nItem, pTabCtrlItem); }
    // Returns -1 when no tab is selected.
    int GetCurSel() const { return TabCtrl_GetCurSel(m_hWnd); }
    // Sends no TCN_SELCHANGING or TCN_SELCHANGE, so the caller must switch the visible page
    // itself. Returns the former selection.
    int SetCurSel(int nItem) { return TabCtrl_SetCurSel(m_hWnd, nItem); }
    int GetCurFocus() const { return TabCtrl_GetCurFocus(m_hWnd); }
    // Without TCS_BUTTONS this also selects the tab and, unlike SetCurSel, sends the change
    // notifications.
    void SetCurFocus(int nItem) { TabCtrl_SetCurFocus(m_hWnd, nItem); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const { return TabCtrl_GetItemRect(m_hWnd, nItem, lpRect); }
    // TRUE turns a wanted page area into the window rectangle that holds it; FALSE turns the
    // window rectangle into the area left for the page. lpRect is converted in place.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { TabCtrl_AdjustRect(m_hWnd, bLarger, lpRect); }
    CSize SetItemSize(CSize size) {
        DWORD r = DWORD(SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy)));
        // The former size comes back packed in one DWORD, width in the low word and height in the
        // high word.
        return CSize(LOWORD(r), HIWORD(r));
    }
    void SetPadding(CSize size) { TabCtrl_SetPadding(m_hWnd, size.cx, size.cy); }
    int GetRowCount() const { return TabCtrl_GetRowCount(m_hWnd); }
    CImageList* SetImageList(CImageList* pImageList) {
        return CImageList::FromHandle(TabCtrl_SetImageList(m_hWnd, CImageList::SafeHandle(pImageList)));
    }
    CImageList* GetImageList() const { return CImageList::FromHandle(TabCtrl_GetImageList(m_hWnd)); }
    int HitTest(TCHITTESTINFO* pHitTestInfo) const { return TabCtrl_HitTest(m_hWnd, pHitTestInfo); }
    // Override for tabs with TCS_OWNERDRAWFIXED; this default paints nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
};

// Wraps a tool-tip window. Tools are windows (uFlags TTF_IDISHWND) or
// rectangles of a window (nIDTool); RelayEvent hands it the mouse messages
// the owner sees (call it from PreTranslateMessage).
class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwStyle = 0, DWORD dwStyleEx = 0);
    // The default LPSTR_TEXTCALLBACK stores no text; the control asks for it with TTN_NEEDTEXT
    // each time the tip is about to show.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    BOOL GetToolInfo(TOOLINFO& ToolInfo, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    void SetToolInfo(LPTOOLINFO lpToolInfo) { SendMessage(TTM_SETTOOLINFO, 0, LPARAM(lpToolInfo)); }
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, LPARAM(lpMsg)); }
    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate); }
    // TTDT_AUTOMATIC derives all three delays from one value in milliseconds: 500 waits 500 before
    // showing, 100 when moving on to another tool, and hides the tip after 5000.
    void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, nDelay); }
    // Despite its name, dwDuration selects the delay (TTDT_INITIAL, TTDT_RESHOW or TTDT_AUTOPOP);
    // iTime is the time in milliseconds.
    void SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, iTime); }
    int GetDelayTime(DWORD dwDuration) const { return int(SendMessage(TTM_GETDELAYTIME, dwDuration)); }
    // Setting a width also makes the tip wrap and obey line breaks in its text; -1 removes the
    // limit. Returns the former width.
    int SetMaxTipWidth(int iWidth) { return int(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
    void SetTipBkColor(COLORREF clr) { SendMessage(TTM_SETTIPBKCOLOR, clr); }
    void SetTipTextColor(COLORREF clr) { SendMessage(TTM_SETTIPTEXTCOLOR, clr); }
    void Pop() { SendMessage(TTM_POP); }
    void Update() { SendMessage(TTM_UPDATE); }

protected:
    void FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};

// Wraps a date and time picker.
class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // GDT_VALID, or GDT_NONE when a DTS_SHOWNONE control is unchecked.
    DWORD GetTime(LPSYSTEMTIME pTimeDest) const { return DWORD(SendMessage(DTM_GETSYSTEMTIME, 0, LPARAM(pTimeDest))); }
    DWORD GetTime(CTime& timeDest) const;
    BOOL GetTime(COleDateTime& timeDest) const;
    BOOL SetTime(LPSYSTEMTIME pTimeNew = nullptr) {
        // A null time sends GDT_NONE, which clears the check box of a DTS_SHOWNONE control. Write
        // SetTime() for that: a literal nullptr fits both pointer overloads and does not compile.
        return BOOL(SendMessage(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE, LPARAM(pTimeNew)));
    }
    BOOL SetTime(const CTime* pTimeNew);
    BOOL SetTime(const CTime& timeNew) { return SetTime(&timeNew); }
    BOOL SetTime(const COleDateTime& timeNew);
    // Passing nullptr returns to the format given by the control's style.
    BOOL SetFormat(LPCTSTR pstrFormat) { return BOOL(SendMessage(DTM_SETFORMAT, 0, LPARAM(pstrFormat))); }
    BOOL SetRange(const CTime* pMinRange, const CTime* pMaxRange);
    BOOL SetRange(const COleDateTime* pMinRange, const COleDateTime* pMaxRange);
    COLORREF SetMonthCalColor(int iColor, COLORREF ref) { return COLORREF(SendMessage(DTM_SETMCCOLOR, iColor, ref)); }
    // The calendar window exists only while it is dropped down, so fetch it on DTN_DROPDOWN and do
    // not keep it.
    CWnd* GetMonthCalCtrl() const { return FromHandle(HWND(SendMessage(DTM_GETMONTHCAL))); }
};

// Wraps a month calendar.
class CMonthCalCtrl : public CWnd {
    DECLARE_DYNAMIC(CMonthCalCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL Create(DWORD dwStyle, const POINT& pt, CWnd* pParentWnd, UINT nID);
    // Fails on a calendar with MCS_MULTISELECT, where the selection is a range.
    BOOL GetCurSel(LPSYSTEMTIME pDateTime) const { return BOOL(SendMessage(MCM_GETCURSEL, 0, LPARAM(pDateTime))); }
    BOOL GetCurSel(CTime& refDateTime) const;
    BOOL GetCurSel(COleDateTime& refDateTime) const;
    BOOL SetCurSel(const SYSTEMTIME* pDateTime) { return BOOL(SendMessage(MCM_SETCURSEL, 0, LPARAM(pDateTime))); }
    BOOL SetCurSel(const CTime& refDateTime);
    BOOL SetCurSel(const COleDateTime& refDateTime);
    BOOL GetToday(LPSYSTEMTIME pDateTime) const { return BOOL(SendMessage(MCM_GETTODAY, 0, LPARAM(pDateTime))); }
    // Passing nullptr makes the control follow the system date again.
    void SetToday(const SYSTEMTIME* pDateTime) { SendMessage(MCM_SETTODAY, 0, LPARAM(pDateTime)); }
    BOOL SetRange(const CTime* pMinRange, const CTime* pMaxRange);
    BOOL SetRange(const COleDateTime* pMinRange, const COleDateTime* pMaxRange);
    // The size needed to show one full month; its top-left corner is 0, 0, so offset it before
    // placing the window.
    BOOL GetMinReqRect(RECT* pRect) const { return BOOL(SendMessage(MCM_GETMINREQRECT, 0, LPARAM(pRect))); }
    // Days count from 0 for Monday to 6 for Sunday, unlike SYSTEMTIME, where Sunday is 0.
    int GetFirstDayOfWeek(BOOL* pbLocal = nullptr) const;
    BOOL SetFirstDayOfWeek(int iDay, int* lpnOld = nullptr);
    COLORREF SetColor(int nRegion, COLORREF ref) { return COLORREF(SendMessage(MCM_SETCOLOR, nRegion, ref)); }
    BOOL SetDayState(int nMonths, LPMONTHDAYSTATE pStates) {
        // Each array element is a bit mask for one month, with day 1 in bit 0, so a bold day 5 is
        // 0x10. The array must cover the partly shown months too; GetMonthRange with GMR_DAYSTATE
        // gives the count. Needs the MCS_DAYSTATE style.
        return BOOL(SendMessage(MCM_SETDAYSTATE, nMonths, LPARAM(pStates)));
    }
    // Works only on a calendar created with MCS_MULTISELECT.
    BOOL SetMaxSelCount(int nMax) { return BOOL(SendMessage(MCM_SETMAXSELCOUNT, nMax)); }
    int GetMonthRange(LPSYSTEMTIME pMinRange, LPSYSTEMTIME pMaxRange, DWORD dwFlags) const;
};

// Wraps an IP address control. Addresses are host-order DWORDs (first field in the top byte).
class CIPAddressCtrl : public CWnd {
    DECLARE_DYNAMIC(CIPAddressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // TRUE only when all four fields are empty; a field holding 0 is not blank.
    BOOL IsBlank() const { return BOOL(SendMessage(IPM_ISBLANK)); }
    void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
    // Number of non-blank fields.
    int GetAddress(DWORD& dwAddress) const { return int(SendMessage(IPM_GETADDRESS, 0, LPARAM(&dwAddress))); }
    int GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const;
    void SetAddress(DWORD dwAddress) { SendMessage(IPM_SETADDRESS, 0, LPARAM(dwAddress)); }
    void SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3) {
        // Fields 1, 2, 3 and 4 make 0x01020304. Reorder the bytes with htonl before giving the
        // value to a socket call.
        SetAddress(MAKEIPADDRESS(nField0, nField1, nField2, nField3));
    }
    // Fields count from 0. A number above 3 moves the focus to the first blank field, or to the
    // first field when none is blank.
    void SetFieldFocus(WORD nField) { SendMessage(IPM_SETFOCUS, nField); }
    void SetFieldRange(int nField, BYTE nLower, BYTE nUpper) {
        // Packs the upper limit into the high byte: 10 to 20 becomes 0x140A. The limits apply to
        // one field, counted from 0.
        SendMessage(IPM_SETRANGE, nField, MAKEIPRANGE(nLower, nUpper));
    }
};

// value is taken by reference because pDX carries the direction: the same call in DoDataExchange
// loads the control from the variable or saves it back.
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value);
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value);
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_MonthCalCtrl(CDataExchange* pDX, int nIDC, CTime& value);
void AFXAPI DDX_MonthCalCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value);
void AFXAPI DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value);
void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
void AFXAPI DDX_Progress(CDataExchange* pDX, int nIDC, int& value);
