// The check-box device tree of remote playback: at most 16 checked channels,
// all of one logged-in device. Item data point to the records of the shared
// device model (first byte: 0 area, 1 device, 2 channel). Also the item
// search and checked-channel count that other trees use.
//
// The tree keeps its checked items beside the control, in step with every box
// set through a message (TVM_SETITEM), inserted checked, toggled by the mouse or
// the keyboard, and every item deleted (one, a branch, all): a click, the count
// and the search's list of checked channels cost the checked items and one
// device's channels, never a walk of the whole tree.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <unordered_map>
#include <vector>

// The first item from start on (its siblings and their subtrees, depth first)
// whose data is data; start null: the whole tree. Null when none.
HTREEITEM FindTreeItemByData(CTreeCtrl& tree, HTREEITEM start, DWORD_PTR data);
// An item with its text, image (selected too) and data, last below parent, in one message: a
// tree view may look for every item it is handed among all its items, so a separate
// SetItemData of a new item costs the tree's size.
HTREEITEM InsertDataItem(CTreeCtrl& tree, HTREEITEM parent, LPCWSTR text, int image, DWORD_PTR data);

class CRecordTreeCtrlEx : public CTreeCtrl {
    DECLARE_DYNAMIC(CRecordTreeCtrlEx)
public:
    static constexpr int kMaxChannels = 16;

    HTREEITEM FindItemByData(HTREEITEM start, DWORD_PTR data);
    // The checked channel items (node kind 2).
    int GetCheckedChannelCount() const;
    // The checked channel items in the tree's order (each item, then its children, then its
    // next sibling).
    std::vector<HTREEITEM> GetCheckedChannels() const;

    int m_nCheckedCount = 0;
    // Where the left button last went down (client coordinates).
    CPoint m_ptPress{-1, -1};

    // The client's message box (the one-device rule is explained with it).
    static int (*s_pfnShowMessageBox)(CWnd* owner, const CString& text, const CString& caption, UINT style);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    struct CheckedItem {
        HTREEITEM parent;
        int kind;
    };
    // Every checked item (of any kind), by item.
    std::unordered_map<HTREEITEM, CheckedItem> m_checked;
    // Reads the item's box and kind again into m_checked.
    void TrackCheck(HTREEITEM item);
    // The checked items in the item's branch, the item included (null or TVI_ROOT: all).
    std::vector<HTREEITEM> CheckedInBranch(HTREEITEM item) const;
    int KindOf(HTREEITEM item) const;
    BOOL DeviceLoggedIn(HTREEITEM device) const;
    // Some device other than this one is checked, or a checked channel lies
    // under another device.
    BOOL OtherDeviceChecked(HTREEITEM device) const;
    void UncheckChannels(HTREEITEM device);
    // Returns the result of the click: 0 lets the box toggle.
    LRESULT ClickChannel(HTREEITEM channel);
    LRESULT ClickDevice(HTREEITEM device);
    void RefuseOtherDevice();
    // Walks every item: each item, its children, then its next sibling.
    template <class F>
    void ForEachItem(F f) const;
};
