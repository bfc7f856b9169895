#include "xtree_ctrl.h"

namespace {
ITreeDropTargets* g_dropTargets = nullptr;
DWORD DefaultTickCount() { return ::GetTickCount(); }
// The wall's own tool bar along its bottom takes no drops.
constexpr int kWallToolBar = 46;
constexpr int kNoDropImage = 12;

// First byte of an item's record: 0 area, 1 device, 2 channel.
int NodeKind(DWORD_PTR data) {
    if (!data || data == DWORD_PTR(-1)) return -1;
    return *reinterpret_cast<const BYTE*>(data);
}
}  // namespace

void SetTreeDropTargets(ITreeDropTargets* targets) { g_dropTargets = targets; }
ITreeDropTargets* GetTreeDropTargets() { return g_dropTargets; }

DWORD (*CXTreeCtrl::s_pfnGetTickCount)() = DefaultTickCount;

IMPLEMENT_DYNAMIC(CXTreeCtrl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CXTreeCtrl, CTreeCtrl)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
    ON_NOTIFY_REFLECT_EX(TVN_DELETEITEM, OnDeleteItem)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, OnItemExpanded)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_CAPTURECHANGED()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CXTreeCtrl::CXTreeCtrl() = default;

CXTreeCtrl::~CXTreeCtrl() {
    // Deleted with its window alive: the base class destroys the window too late to see it.
    if (m_bDragging) EndDragging();
    delete m_pDragImage;
}

void CXTreeCtrl::ExpandBranch(HTREEITEM item, UINT code) {
    if (!item) return;
    Expand(item, code);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) ExpandBranch(child, code);
}

void CXTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    Select(HitTest(point), TVGN_CARET);
    m_dwPressTick = s_pfnGetTickCount();
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CXTreeCtrl::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    if (!m_bEnableDrag || s_pfnGetTickCount() - m_dwPressTick < 10) return;
    auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    HTREEITEM item = nm->itemNew.hItem;
    if (!item) return;
    DWORD_PTR data = GetItemData(item);
    if (m_nDragMode == 1) {
        if (ItemHasChildren(item) || data == DWORD_PTR(-1)) return;
        HTREEITEM parent = GetParentItem(item);
        if (parent && GetItemData(parent) == DWORD_PTR(-1)) return;
    }
    if (m_nDragMode == 4) {
        if (data == DWORD_PTR(-1)) return;
    } else if (NodeKind(data) != 2) {
        return;  // only channels travel, and an item without a record does not
    }
    CImageList* image = CreateDragImage(item);
    if (!image) return;
    delete m_pDragImage;
    m_pDragImage = image;
    m_hDragItem = item;
    m_bDragging = TRUE;
    m_bDropAccepted = FALSE;
    CPoint pt = nm->ptDrag;
    ClientToScreen(&pt);
    m_pDragImage->BeginDrag(0, CPoint(8, 8));
    CImageList::DragEnter(nullptr, pt);
    SetCapture();
}

// The dragged item going (its device's rows rebuilt) ends the drag: nothing drops.
BOOL CXTreeCtrl::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(pNMHDR);
    if (m_hDragItem && nm->itemOld.hItem == m_hDragItem) {
        if (m_bDragging) EndDragging();
        m_hDragItem = nullptr;
    }
    return FALSE;  // the parent sees it too
}

CWnd* CXTreeCtrl::Receiver() const {
    switch (m_nDragMode) {
    case 0: return g_dropTargets ? g_dropTargets->GetPreviewDeviceDlg() : nullptr;
    case 1: return g_dropTargets ? g_dropTargets->GetPollGroupDlg() : nullptr;
    case 2: return g_dropTargets ? g_dropTargets->GetMapView() : nullptr;
    case 3:
    case 4: return m_pTargetDlg;
    default: return nullptr;
    }
}

int CXTreeCtrl::DraggedImage() const {
    int image = 0, selected = 0;
    if (m_hDragItem) GetItemImage(m_hDragItem, image, selected);
    return image;
}

BOOL CXTreeCtrl::IsInDropArea(CPoint screen) const {
    switch (m_nDragMode) {
    case 0:
    case 1: {
        CWnd* wall = g_dropTargets ? g_dropTargets->GetPreviewWall() : nullptr;
        if (!wall || !wall->m_hWnd || DraggedImage() == kNoDropImage) return FALSE;
        CRect rc;
        wall->GetWindowRect(&rc);
        rc.bottom -= kWallToolBar;
        return rc.PtInRect(screen);
    }
    case 2: {
        if (!g_dropTargets || !g_dropTargets->IsMapShown()) return FALSE;
        CWnd* view = g_dropTargets->GetMapView();
        if (!view || !view->m_hWnd) return FALSE;
        CPoint p = screen;
        view->ScreenToClient(&p);
        return g_dropTargets->GetVisibleMapRect().PtInRect(p);
    }
    case 3:
    case 4: {
        if (!m_pTargetDlg || !m_pTargetDlg->m_hWnd || !m_pTargetTree || !m_pTargetTree->m_hWnd) return FALSE;
        CRect rc;
        m_pTargetTree->GetWindowRect(&rc);
        m_pTargetDlg->ScreenToClient(&rc);
        CPoint p = screen;
        m_pTargetDlg->ScreenToClient(&p);
        return rc.PtInRect(p);
    }
    default: return FALSE;
    }
}

void CXTreeCtrl::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_bDragging && m_nDragMode >= 0 && m_nDragMode <= 4) {
        CPoint screen = point;
        ClientToScreen(&screen);
        CImageList::DragShowNolock(TRUE);
        m_bDropAccepted = IsInDropArea(screen);
        ::SetCursor(::LoadCursorW(nullptr, m_bDropAccepted ? IDC_ARROW : IDC_NO));
        CImageList::DragMove(CPoint(screen.x - 4, screen.y - 4));
        UINT flags = 0;
        if (HitTest(point, &flags) && (flags & TVHT_ONITEM)) CImageList::DragShowNolock(FALSE);
    }
    CTreeCtrl::OnMouseMove(nFlags, point);
}

void CXTreeCtrl::EndDragging() {
    m_bDragging = FALSE;
    CImageList::DragLeave(nullptr);
    CImageList::EndDrag();
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    delete m_pDragImage;
    m_pDragImage = nullptr;
    SelectDropTarget(nullptr);
}

// Another window took the mouse (a context menu, a box): the release will not
// come here, so the drag ends now and nothing drops.
void CXTreeCtrl::OnCaptureChanged(CWnd* pWnd) {
    if (m_bDragging) EndDragging();
    CTreeCtrl::OnCaptureChanged(pWnd);
}

void CXTreeCtrl::OnDestroy() {
    if (m_bDragging) EndDragging();
    CTreeCtrl::OnDestroy();
}

void CXTreeCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
    CTreeCtrl::OnLButtonUp(nFlags, point);
    if (!m_bDragging) return;
    EndDragging();
    CPoint screen = point;
    ClientToScreen(&screen);
    CRect own;
    GetWindowRect(&own);
    if (own.PtInRect(screen)) return;  // dropped back on this tree
    if (!m_hDragItem || !IsInDropArea(screen)) return;
    CWnd* receiver = Receiver();
    if (receiver && receiver->m_hWnd) receiver->PostMessage(WM_TREE_DROP, WPARAM(m_hDragItem), 0);
}

// The expansion draws once, at its end. A tree whose drawing is held already (DrawingHold
// clears its WS_VISIBLE) is left held: turning drawing on again would lay out every item of the
// tree (under Wine), once per device a burst of logins expands, and undo the hold.
void CXTreeCtrl::OnItemExpanding(NMHDR*, LRESULT* pResult) {
    m_bExpandHoldsDrawing = (GetStyle() & WS_VISIBLE) != 0;
    if (m_bExpandHoldsDrawing) SetRedraw(FALSE);
    *pResult = 0;
}

void CXTreeCtrl::OnItemExpanded(NMHDR*, LRESULT* pResult) {
    Invalidate(TRUE);
    if (m_bExpandHoldsDrawing) SetRedraw(TRUE);
    m_bExpandHoldsDrawing = FALSE;
    *pResult = 0;
}

void CXTreeCtrl::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    SetRedraw(TRUE);
    CTreeCtrl::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CXTreeCtrl::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    SetRedraw(TRUE);
    CTreeCtrl::OnVScroll(nSBCode, nPos, pScrollBar);
}

BOOL CXTreeCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    SetRedraw(TRUE);
    return CTreeCtrl::OnMouseWheel(nFlags, zDelta, pt);
}
