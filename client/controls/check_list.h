// Report list with a check box before each row and one in the header of the
// first column that checks or unchecks every row; rows in two alternating
// colours. Check changes made by the user are posted to the parent as
// WM_CHECKLIST_CHANGED (wParam = the list's control id).
#pragma once
#include "afxcmn.h"
#include "afxwin.h"
#include "controls_res.h"

#include "client_messages.h"

class CCheckHeadCtrl : public CHeaderCtrl {
public:
    // Image of column 0 (0 none, 1 unchecked box, 2 checked box).
    int GetCheckImage() const;
    void SetCheckImage(int image);

protected:
    afx_msg BOOL OnItemClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};

class CCheckListCtrl : public CListCtrl {
public:
    CCheckListCtrl();
    ~CCheckListCtrl() override;

    BOOL InitCheckImages();
    int GetCheckedCount() const;
    CCheckHeadCtrl& Header() { return m_header; }

    COLORREF m_crOddRow = RGB(255, 255, 255);
    COLORREF m_crEvenRow = RGB(255, 255, 255);
    BYTE m_bRowStripes = 0;

protected:
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnInsertItem(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDeleteAllItems(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCheckListChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    int RowCheckImage(int row) const { return int(GetItemState(row, LVIS_STATEIMAGEMASK) >> 12); }
    void PostToParent();

    BOOL m_bInitialised = FALSE;
    CImageList m_images;
    CCheckHeadCtrl m_header;
};
