#include "record_tree_ctrl.h"

#include "device_model.h"
#include "lang_ids.h"
#include "vistrel_app.h"

namespace {
int DefaultMessageBox(CWnd*, const CString& text, const CString&, UINT style) { return AfxMessageBox(text, style); }
}  // namespace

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
        if (HTREEITEM child = tree.GetChildItem(item))
            if (HTREEITEM found = FindTreeItemByData(tree, child, data)) return found;
    }
    return nullptr;
}

HTREEITEM InsertDataItem(CTreeCtrl& tree, HTREEITEM parent, LPCWSTR text, int image, DWORD_PTR data) {
    return tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image, image, 0, 0,
                           LPARAM(data), parent, TVI_LAST);
}

HTREEITEM CRecordTreeCtrlEx::FindItemByData(HTREEITEM start, DWORD_PTR data) {
    return FindTreeItemByData(*this, start, data);
}

template <class F>
void CRecordTreeCtrlEx::ForEachItem(F f) {
    HTREEITEM item = GetRootItem();
    while (item) {
        f(item);
        HTREEITEM next = GetChildItem(item);
        if (!next) next = GetNextSiblingItem(item);
        // End of a branch: climb to the first ancestor with a next sibling.
        for (HTREEITEM up = item; !next && (up = GetParentItem(up));) next = GetNextSiblingItem(up);
        item = next;
    }
}

int CRecordTreeCtrlEx::KindOf(HTREEITEM item) const {
    DWORD_PTR data = item ? GetItemData(item) : 0;
    if (!data || data == DWORD_PTR(-1)) return -1;
    return *reinterpret_cast<const BYTE*>(data);
}

int CRecordTreeCtrlEx::GetCheckedChannelCount() {
    int n = 0;
    ForEachItem([&](HTREEITEM item) {
        if (KindOf(item) == NODE_CHANNEL && GetCheck(item)) ++n;
    });
    return n;
}

BOOL CRecordTreeCtrlEx::DeviceLoggedIn(HTREEITEM device) const {
    if (KindOf(device) != NODE_SERVER) return FALSE;
    return reinterpret_cast<const _SERVER_INFO__*>(GetItemData(device))->LoggedIn != 0;
}

BOOL CRecordTreeCtrlEx::OtherDeviceChecked(HTREEITEM device) {
    BOOL other = FALSE;
    ForEachItem([&](HTREEITEM item) {
        int kind = KindOf(item);
        if (kind == NODE_SERVER && item != device && GetCheck(item)) other = TRUE;
        if (kind == NODE_CHANNEL && GetCheck(item) && GetParentItem(item) != device) other = TRUE;
    });
    return other;
}

void CRecordTreeCtrlEx::UncheckChannels(HTREEITEM device) {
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

LRESULT CRecordTreeCtrlEx::ClickChannel(HTREEITEM channel) {
    HTREEITEM device = GetParentItem(channel);
    BOOL checked = GetCheck(channel);
    // The device's box after the click: checked when every channel will be.
    auto updateDevice = [&](BOOL channelChecked) {
        if (!device) return;
        BOOL all = TRUE;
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
        return 0;
    }
    if (!DeviceLoggedIn(device)) return 1;
    if (OtherDeviceChecked(device)) {
        RefuseOtherDevice();
        return 1;
    }
    if (m_nCheckedCount >= kMaxChannels) return 1;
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
    if (!item || !(flags & TVHT_ONITEMSTATEICON)) return;
    switch (KindOf(item)) {
    case NODE_CHANNEL: *pResult = ClickChannel(item); break;
    case NODE_SERVER: *pResult = ClickDevice(item); break;
    default: *pResult = 1; break;
    }
}

void CRecordTreeCtrlEx::OnLButtonDown(UINT nFlags, CPoint point) {
    m_ptPress = point;
    Select(HitTest(point), TVGN_CARET);
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CRecordTreeCtrlEx::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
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
