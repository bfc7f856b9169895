/*
 * Ties the row check boxes to the one in the header, with the rows' state images and the header's
 * image as the only record of what is checked. InitCheckImages has to run once the list window
 * exists, since it subclasses the header and gives it its images. A click on the header box sets
 * the rows and posts a message to the list, which passes it on to its parent. A click on a row box
 * first works out the header image and then posts to the parent directly.
 */
#include "check_list.h"

// ---- CCheckHeadCtrl ----

BEGIN_MESSAGE_MAP(CCheckHeadCtrl, CHeaderCtrl)
    ON_NOTIFY_REFLECT_EX(HDN_ITEMCLICKW, &CCheckHeadCtrl::OnItemClick)
    ON_NOTIFY_REFLECT_EX(HDN_ITEMCLICKA, &CCheckHeadCtrl::OnItemClick)
END_MESSAGE_MAP()

int CCheckHeadCtrl::GetCheckImage() const {
    HDITEMW item{};
    item.mask = HDI_IMAGE | HDI_FORMAT;
    if (!GetItem(0, &item) || !(item.fmt & HDF_IMAGE)) return 0;
    return item.iImage;
}

void CCheckHeadCtrl::SetCheckImage(int image) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!GetItem(0, &item)) return;
    item.mask = HDI_IMAGE | HDI_FORMAT;
    item.fmt |= HDF_IMAGE;
    item.iImage = image;
    SetItem(0, &item);
}

BOOL CCheckHeadCtrl::OnItemClick(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    if (reinterpret_cast<NMHEADERW*>(pNMHDR)->iItem != 0) return FALSE;  // other columns: the list's own handling
    // Unchecked (1) turns to checked (2); checked, or no image at all (0), turns to unchecked, and
    // the rows follow.
    int image = GetCheckImage() == 1 ? 2 : 1;
    SetCheckImage(image);
    HWND list = ::GetParent(m_hWnd);
    int rows = int(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) ListView_SetCheckState(list, i, image == 2);
    ::PostMessageW(list, WM_CHECKLIST_CHANGED, 0, 0);
    return TRUE;
}

// ---- CCheckListCtrl ----

BEGIN_MESSAGE_MAP(CCheckListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(NM_CLICK, &CCheckListCtrl::OnClick)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CCheckListCtrl::OnCustomDraw)
    ON_NOTIFY_REFLECT(LVN_INSERTITEM, &CCheckListCtrl::OnInsertItem)
    ON_NOTIFY_REFLECT(LVN_DELETEITEM, &CCheckListCtrl::OnDeleteItem)
    ON_NOTIFY_REFLECT(LVN_DELETEALLITEMS, &CCheckListCtrl::OnDeleteAllItems)
    ON_MESSAGE(WM_CHECKLIST_CHANGED, &CCheckListCtrl::OnCheckListChanged)
END_MESSAGE_MAP()

CCheckListCtrl::CCheckListCtrl() = default;
CCheckListCtrl::~CCheckListCtrl() = default;

BOOL CCheckListCtrl::InitCheckImages() {
    if (m_bInitialised) return TRUE;
    // Set before the work, so a later call does not subclass the header again, even when the
    // images failed to load.
    m_bInitialised = TRUE;
    CHeaderCtrl* header = GetHeaderCtrl();
    if (header && header->m_hWnd) m_header.SubclassWindow(header->m_hWnd);
    if (m_images.Create(IDB_CHECKLIST_BOXES, 16, 3, RGB(255, 0, 255)) && m_header.m_hWnd) {
        m_header.SetImageList(&m_images);
        m_header.SetCheckImage(1);
    } else {
        ::OutputDebugStringW(L"CCheckListCtrl: check images not loaded\n");
    }
    return TRUE;
}

int CCheckListCtrl::GetCheckedCount() const {
    int count = 0;
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        if (RowCheckImage(i) != 1) ++count;
    return count;
}

void CCheckListCtrl::PostToParent() {
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::PostMessageW(parent, WM_CHECKLIST_CHANGED, WPARAM(GetDlgCtrlID()), 0);
}

void CCheckListCtrl::OnClick(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* click = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    int row = click->iItem;
    if (row < 0 || row >= GetItemCount()) return;
    if (click->ptAction.x < 3 || click->ptAction.x > 15) return;
    // Read before the click takes effect: the click turns an unchecked row on.
    bool allOn = RowCheckImage(row) == 1;
    // The clicked row is left out, as its box is about to flip. With row images 2, 1, 2 a click on
    // the middle box gives the header 2, a click on the first gives it 1.
    for (int i = 0, n = GetItemCount(); allOn && i < n; ++i)
        if (i != row && RowCheckImage(i) == 1) allOn = false;
    if (m_header.m_hWnd) m_header.SetCheckImage(allOn ? 2 : 1);
    PostToParent();
}

void CCheckListCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *pResult = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT:
        *pResult = CDRF_NOTIFYSUBITEMDRAW;
        break;
    // Reached only because the two stages above asked for item and then subitem notifications.
    // CDRF_NEWFONT makes the list take the colour set here. Row 0 gets m_crEvenRow, row 1
    // m_crOddRow.
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (m_bRowStripes == 1)
            cd->clrTextBk = (cd->nmcd.dwItemSpec & 1) ? m_crOddRow : m_crEvenRow;
        else
            cd->clrTextBk = GetBkColor();
        *pResult = CDRF_NEWFONT;
        break;
    default:
        *pResult = CDRF_DODEFAULT;
    }
}

void CCheckListCtrl::OnInsertItem(NMHDR*, LRESULT* pResult) { *pResult = 0; }

void CCheckListCtrl::OnDeleteItem(NMHDR*, LRESULT* pResult) { *pResult = 0; }

void CCheckListCtrl::OnDeleteAllItems(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // With no rows left there is nothing checked, so a checked header box goes back to unchecked.
    if (m_header.m_hWnd && m_header.GetCheckImage() == 2) m_header.SetCheckImage(1);
}

LRESULT CCheckListCtrl::OnCheckListChanged(WPARAM, LPARAM) {
    PostToParent();
    return 0;
}
