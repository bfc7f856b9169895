/*
 * Applies the one-device and 16-channel rules to the tree's check boxes and caches the checked
 * items in m_checked. WindowProc brackets the messages that change boxes or remove items, so the
 * cache follows the control. A press is stored in m_ptPress; the click notification tests that
 * point and hands the item to ClickChannel or ClickDevice, whose result decides whether the
 * control toggles the box. SetCheck calls made there return through WindowProc as messages and
 * need no extra bookkeeping. Item data must be null, -1 or a pointer to a live record.
 */
#include "record_tree_ctrl.h"

#include <windowsx.h>

#include "device_model.h"
#include "lang_ids.h"
#include "vistrel_app.h"

namespace {
int DefaultMessageBox(CWnd*, const CString& text, const CString&, UINT style) { return AfxMessageBox(text, style); }
}  // namespace

// Shared by every tree of the class and replaceable at run time. The default ignores owner and
// caption and passes only text and style on.
int (*CRecordTreeCtrlEx::s_pfnShowMessageBox)(CWnd*, const CString&, const CString&, UINT) = DefaultMessageBox;

IMPLEMENT_DYNAMIC(CRecordTreeCtrlEx, CTreeCtrl)

BEGIN_MESSAGE_MAP(CRecordTreeCtrlEx, CTreeCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

HTREEITEM FindTreeItemByData(CTreeCtrl& tree, HTREEITEM start, DWORD_PTR data) {
    if (!tree.m_hWnd) return nullptr;
    for (HTREEITEM item = start ? start : tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        // A leaf must not recurse: a null start stands for the root, so the search would begin
        // again at the top and never end.
        if (HTREEITEM child = tree.GetChildItem(item))
            if (HTREEITEM found = FindTreeItemByData(tree, child, data)) return found;
    }
    return nullptr;
}

HTREEITEM InsertDataItem(CTreeCtrl& tree, HTREEITEM parent, LPCWSTR text, int image, DWORD_PTR data) {
    // The mask has no TVIF_STATE, so CRecordTreeCtrlEx::WindowProc does not enter the new item in
    // m_checked.
    return tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image, image, 0, 0,
                           LPARAM(data), parent, TVI_LAST);
}

HTREEITEM CRecordTreeCtrlEx::FindItemByData(HTREEITEM start, DWORD_PTR data) {
    return FindTreeItemByData(*this, start, data);
}

template <class F>
void CRecordTreeCtrlEx::ForEachItem(F f) const {
    HTREEITEM item = GetRootItem();
    while (item) {
        f(item);
        // The next step is asked from item after f has run on it, so f must not delete it. For A
        // with children B and E, and C and D under B, the order is A, B, C, D, E: D has neither
        // child nor sibling, so the climb reaches B and finds E.
        HTREEITEM next = GetChildItem(item);
        if (!next) next = GetNextSiblingItem(item);
        // End of a branch: climb to the first ancestor with a next sibling.
        for (HTREEITEM up = item; !next && (up = GetParentItem(up));) next = GetNextSiblingItem(up);
        item = next;
    }
}

int CRecordTreeCtrlEx::KindOf(HTREEITEM item) const {
    DWORD_PTR data = item ? GetItemData(item) : 0;
    // Null and -1 count as no record and give -1, which no record's first byte can equal. Any
    // other value is dereferenced.
    if (!data || data == DWORD_PTR(-1)) return -1;
    return *reinterpret_cast<const BYTE*>(data);
}

int CRecordTreeCtrlEx::GetCheckedChannelCount() const {
    int n = 0;
    for (const auto& [item, c] : m_checked) n += c.kind == NODE_CHANNEL ? 1 : 0;
    return n;
}

std::vector<HTREEITEM> CRecordTreeCtrlEx::GetCheckedChannels() const {
    std::vector<HTREEITEM> out;
    HTREEITEM parent = nullptr;
    int channels = 0;
    bool oneParent = true;
    // m_checked has no order, so this pass only learns how many channels there are and whether
    // they share a parent; the order comes from the tree.
    for (const auto& [item, c] : m_checked) {
        if (c.kind != NODE_CHANNEL) continue;
        if (channels++ == 0)
            parent = c.parent;
        else if (c.parent != parent)
            oneParent = false;
    }
    auto checkedChannel = [&](HTREEITEM item) {
        const auto it = m_checked.find(item);
        return it != m_checked.end() && it->second.kind == NODE_CHANNEL;
    };
    if (channels == 0) return out;
    if (oneParent && parent) {
        // With one common parent its direct children are enough: 3 checked among a device's 40
        // channels cost 40 steps, however large the rest of the tree is.
        for (HTREEITEM ch = GetChildItem(parent); ch; ch = GetNextSiblingItem(ch))
            if (checkedChannel(ch)) out.push_back(ch);
        return out;
    }
    // Channels of several devices (set by the program: a click never checks them): in tree order.
    ForEachItem([&](HTREEITEM item) {
        if (checkedChannel(item)) out.push_back(item);
    });
    return out;
}

// Called after the control has handled a message, so that GetCheck gives the new state. Calling it
// again for an unchanged item changes nothing. Parent and kind are stored so that later lookups
// need not ask the control or read the record.
void CRecordTreeCtrlEx::TrackCheck(HTREEITEM item) {
    if (!item || !m_hWnd) return;
    if (GetCheck(item))
        m_checked[item] = CheckedItem{GetParentItem(item), KindOf(item)};
    else
        m_checked.erase(item);
}

std::vector<HTREEITEM> CRecordTreeCtrlEx::CheckedInBranch(HTREEITEM item) const {
    std::vector<HTREEITEM> found;
    for (const auto& [checked, c] : m_checked) {
        if (!item || item == TVI_ROOT) {
            found.push_back(checked);
            continue;
        }
        // The climb starts at the cached parent and ends at the item or, above a root, at null,
        // which means another branch.
        HTREEITEM up = checked == item ? item : c.parent;
        while (up && up != item) up = GetParentItem(up);
        if (up) found.push_back(checked);
    }
    return found;
}

LRESULT CRecordTreeCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TVM_SETITEMA:
    case TVM_SETITEMW: {
        // The A and W items agree up to the text.
        const auto* item = reinterpret_cast<const TVITEMW*>(lParam);
        const bool box = item && (item->mask & TVIF_STATE) && (item->stateMask & TVIS_STATEIMAGEMASK);
        // New data on a checked item may change its kind; an unchecked one stays out.
        const bool data = item && (item->mask & TVIF_PARAM) && m_checked.count(item->hItem);
        const HTREEITEM target = item ? item->hItem : nullptr;
        // The control must apply the change first; before this call GetCheck would still give the
        // old state.
        const LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        if (box || data) TrackCheck(target);
        return result;
    }
    case TVM_INSERTITEMA:
    case TVM_INSERTITEMW: {
        const auto* insert = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        // Only a non-zero state image can mean a checked box. A failed insertion returns null,
        // which TrackCheck ignores.
        const bool box = insert && (insert->item.mask & TVIF_STATE) &&
                         (insert->item.stateMask & insert->item.state & TVIS_STATEIMAGEMASK);
        const LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        if (box) TrackCheck(reinterpret_cast<HTREEITEM>(result));
        return result;
    }
    case TVM_DELETEITEM: {
        // Found before the branch goes: its items can no longer be asked for their parents.
        const std::vector<HTREEITEM> doomed = CheckedInBranch(reinterpret_cast<HTREEITEM>(lParam));
        const LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        // A refused deletion leaves the items in place, and so their entries.
        if (result)
            for (HTREEITEM d : doomed) m_checked.erase(d);
        return result;
    }
    case TVM_EXPAND:
        if ((wParam & TVE_COLLAPSERESET) && lParam) {
            // The children go, the item stays.
            const auto item = reinterpret_cast<HTREEITEM>(lParam);
            // Collected before the base call below, while the children can still be asked for
            // their parents.
            for (HTREEITEM d : CheckedInBranch(item))
                if (d != item) m_checked.erase(d);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: {
        // The tree toggles the box under the press itself (once the click's result lets it).
        const HTREEITEM hit = HitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        const LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        TrackCheck(hit);
        // The release may lie over another item, but the box that toggles is the one under the
        // press.
        if (message == WM_LBUTTONUP) TrackCheck(HitTest(m_ptPress));
        return result;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        // The space bar toggles the selected item's box.
        const LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        TrackCheck(GetSelectedItem());
        return result;
    }
    case WM_DESTROY: m_checked.clear(); break;
    default: break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

BOOL CRecordTreeCtrlEx::DeviceLoggedIn(HTREEITEM device) const {
    // KindOf gives -1 for null, so a channel without a parent ends here too, and only a device's
    // data is cast to a device record.
    if (KindOf(device) != NODE_SERVER) return FALSE;
    return reinterpret_cast<const _SERVER_INFO__*>(GetItemData(device))->LoggedIn != 0;
}

BOOL CRecordTreeCtrlEx::OtherDeviceChecked(HTREEITEM device) const {
    for (const auto& [item, c] : m_checked) {
        // A checked device counts even when none of its channels is checked; checked areas do not
        // count.
        if (c.kind == NODE_SERVER && item != device) return TRUE;
        if (c.kind == NODE_CHANNEL && c.parent != device) return TRUE;
    }
    return FALSE;
}

void CRecordTreeCtrlEx::UncheckChannels(HTREEITEM device) {
    // Walks the tree and not m_checked: each SetCheck erases an entry of that map through
    // WindowProc, which would invalidate an iterator standing on it.
    for (HTREEITEM ch = GetChildItem(device); ch; ch = GetNextSiblingItem(ch)) {
        if (KindOf(ch) == NODE_CHANNEL && GetCheck(ch)) {
            SetCheck(ch, FALSE);
            --m_nCheckedCount;
        }
    }
}

void CRecordTreeCtrlEx::RefuseOtherDevice() {
    s_pfnShowMessageBox(this, GetLangString(lang::kChannelsOnlyOneDevice), CString(), 0);
}

// Runs before the box toggles, so GetCheck still gives the old state. A checked channel can be
// released when its device is logged out or the limit is reached; an unchecked one is refused in
// both cases.
LRESULT CRecordTreeCtrlEx::ClickChannel(HTREEITEM channel) {
    HTREEITEM device = GetParentItem(channel);
    BOOL checked = GetCheck(channel);
    // The device's box after the click: checked when every channel will be.
    auto updateDevice = [&](BOOL channelChecked) {
        if (!device) return;
        BOOL all = TRUE;
        // The clicked channel still shows its old box, so its coming state is used instead. With
        // two of three channels checked and the third being checked, all stays TRUE and the
        // device's box is set.
        for (HTREEITEM ch = GetChildItem(device); ch; ch = GetNextSiblingItem(ch))
            if (!(ch == channel ? channelChecked : GetCheck(ch))) all = FALSE;
        SetCheck(device, all);
    };
    auto uncheck = [&] {
        --m_nCheckedCount;
        updateDevice(FALSE);
        return LRESULT(0);
    };
    if (!DeviceLoggedIn(device)) return checked ? uncheck() : 1;
    m_nCheckedCount = GetCheckedChannelCount();
    if (m_nCheckedCount >= kMaxChannels) return checked ? uncheck() : 1;
    if (!checked) {
        if (OtherDeviceChecked(device)) {
            RefuseOtherDevice();
            return 1;
        }
        ++m_nCheckedCount;
        updateDevice(TRUE);
        return 0;
    }
    // A channel being played back toggles but stays counted until the next recount.
    const auto* rec = reinterpret_cast<const _CHANNEL_INFO__*>(GetItemData(channel));
    if (rec->PlaybackHandle == -1) return uncheck();
    return 0;
}

LRESULT CRecordTreeCtrlEx::ClickDevice(HTREEITEM device) {
    // The kept count drifts (played-back channels unchecked, items deleted): count again.
    m_nCheckedCount = GetCheckedChannelCount();
    BOOL checked = GetCheck(device);
    if (checked) {
        UncheckChannels(device);
        // The device's own box is left to the control, which toggles it on this 0.
        return 0;
    }
    if (!DeviceLoggedIn(device)) return 1;
    if (OtherDeviceChecked(device)) {
        RefuseOtherDevice();
        return 1;
    }
    if (m_nCheckedCount >= kMaxChannels) return 1;
    // Fills up in tree order to the limit: with 3 of 20 channels already checked, 13 more are
    // checked and the loop stops at 16.
    for (HTREEITEM ch = GetChildItem(device); ch && m_nCheckedCount < kMaxChannels; ch = GetNextSiblingItem(ch)) {
        if (KindOf(ch) == NODE_CHANNEL && !GetCheck(ch)) {
            SetCheck(ch, TRUE);
            ++m_nCheckedCount;
        }
    }
    return 0;
}

void CRecordTreeCtrlEx::OnClick(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // The point of the press that makes this click: the tree toggles the box
    // under it, whatever the pointer did since.
    CPoint pt = m_ptPress;
    UINT flags = 0;
    HTREEITEM item = HitTest(pt, &flags);
    // Only a click on the box itself is judged; elsewhere the result stays 0 and the tree goes on
    // as usual.
    if (!item || !(flags & TVHT_ONITEMSTATEICON)) return;
    switch (KindOf(item)) {
    case NODE_CHANNEL: *pResult = ClickChannel(item); break;
    case NODE_SERVER: *pResult = ClickDevice(item); break;
    default: *pResult = 1; break;
    }
}

void CRecordTreeCtrlEx::OnLButtonDown(UINT nFlags, CPoint point) {
    // Stored before the base call, since the control can send NM_CLICK from inside it and OnClick
    // reads this point.
    m_ptPress = point;
    // A press on empty space gives null, which clears the selection.
    Select(HitTest(point), TVGN_CARET);
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CRecordTreeCtrlEx::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // With drawing switched off by SetRedraw(FALSE) the scroll would not show, so it is turned on
    // first, as in the other two scroll handlers.
    SetRedraw(TRUE);
    CTreeCtrl::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CRecordTreeCtrlEx::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    SetRedraw(TRUE);
    CTreeCtrl::OnVScroll(nSBCode, nPos, pScrollBar);
}

BOOL CRecordTreeCtrlEx::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    SetRedraw(TRUE);
    return CTreeCtrl::OnMouseWheel(nFlags, zDelta, pt);
}
