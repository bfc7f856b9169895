// Tree control from which a channel (or a P2P server) is dragged onto the
// live wall, the e-map view, a poll group or a server group. The drag mode
// names drop area and receiver; a drop posts WM_TREE_DROP (dragged item, 0)
// to the receiver. Also expands or collapses whole branches without flicker.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "client_messages.h"

// The windows a drop lands on, reached through the main frame. The client
// connects its frame here; without it only modes 3 and 4 can drop.
class ITreeDropTargets {
public:
    virtual ~ITreeDropTargets() = default;
    // The live-preview wall when a wall is shown, else null.
    virtual CWnd* GetPreviewWall() = 0;
    // Receivers of modes 0 (device tree dialog) and 1 (poll-group dialog).
    virtual CWnd* GetPreviewDeviceDlg() = 0;
    virtual CWnd* GetPollGroupDlg() = 0;
    // The e-map view, whether it shows a map, and the visible part of the map
    // picture in the view's client coordinates.
    virtual CWnd* GetMapView() = 0;
    virtual BOOL IsMapShown() = 0;
    virtual CRect GetVisibleMapRect() = 0;
};
void SetTreeDropTargets(ITreeDropTargets* targets);
ITreeDropTargets* GetTreeDropTargets();

class CXTreeCtrl : public CTreeCtrl {
    DECLARE_DYNAMIC(CXTreeCtrl)
public:
    CXTreeCtrl();
    ~CXTreeCtrl() override;

    void ExpandBranch(HTREEITEM item, UINT code);

    DWORD m_dwPressTick = 0;
    BOOL m_bDragging = FALSE;
    CImageList* m_pDragImage = nullptr;
    HTREEITEM m_hDragItem = nullptr;
    BOOL m_bEnableDrag = TRUE;
    int m_nDragMode = -1;
    CWnd* m_pTargetDlg = nullptr;
    // Modes 3 and 4: the tree inside m_pTargetDlg that takes the drop.
    CWnd* m_pTargetTree = nullptr;
    // Whether the last mouse move of a drag was over an accepting drop area.
    BOOL m_bDropAccepted = FALSE;
    // Whether this expansion turned the drawing off (on again when it ends).
    BOOL m_bExpandHoldsDrawing = FALSE;

    // Clock seam for the press-to-drag delay.
    static DWORD (*s_pfnGetTickCount)();

    // Whether a drop at this screen point lands in the drop area of the mode.
    BOOL IsInDropArea(CPoint screen) const;

protected:
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnItemExpanded(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CWnd* Receiver() const;
    int DraggedImage() const;
    void EndDragging();
};
