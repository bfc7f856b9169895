// Standard control wrappers: CButton, CEdit, CStatic, CListBox, CComboBox and
// CScrollBar, each a CWnd over the system control of the same name. Owner-drawn
// buttons, list boxes and combo boxes get WM_DRAWITEM/WM_MEASUREITEM from their
// parent as DrawItem/MeasureItem calls.
#pragma once
#include "afxwnd.h"

// Wraps a BUTTON control (push button, check box, radio button, group box).
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Yields 0 for unchecked, 1 for checked and 2 for the indeterminate state of a three-state
    // button, so a plain truth test treats indeterminate as checked.
    int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, nCheck); }
    // The result combines the check state in the low two bits with separate flags for pushed (4)
    // and focus (8). A checked box that has the focus gives 1 + 8 = 9, so test bits with a mask
    // instead of comparing the whole value.
    UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
    // Changes only the pressed look; the check state stays as it is and the parent gets no click
    // notification.
    void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight); }
    // The low 16 bits of a window style belong to the control class and the high 16 to the general
    // WS_ flags, so the mask leaves just the BS_ part. For example, 0x50000003 (child, visible,
    // auto check box) gives 3.
    UINT GetButtonStyle() const { return UINT(GetStyle() & 0xFFFF); }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
    // Hands back the previously set bitmap, or null if there was none. The button does not take
    // ownership, so the caller keeps the new handle alive while it is shown and deletes it
    // afterwards.
    HBITMAP SetBitmap(HBITMAP hBitmap) { return HBITMAP(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, LPARAM(hBitmap))); }
    HICON SetIcon(HICON hIcon) { return HICON(SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(hIcon))); }
    // The empty default paints nothing, so a button with the owner-draw style stays blank until a
    // derived class overrides this.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {}

protected:
    // Windows sends owner-draw requests to the parent of a control, not to the control itself;
    // this override is where they come back to the button object.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Wraps an EDIT control.
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
    // Zero selects the largest limit the control supports, not an empty field. The limit restricts
    // what the user can enter; it does not shorten text already present or text set by the
    // program.
    void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, nChars); }
    UINT GetLimitText() const { return UINT(SendMessage(EM_GETLIMITTEXT)); }
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // Both positions come back through the pointers because the message's return value has only 16
    // bits for each. The end is one past the last selected character: selecting the first three
    // gives 0 and 3, and equal values mean nothing is selected.
    void GetSel(int& nStartChar, int& nEndChar) const {
        SendMessage(EM_GETSEL, WPARAM(&nStartChar), LPARAM(&nEndChar));
    }
    // With no selection the text is inserted at the caret. By default the user cannot undo the
    // replacement; pass TRUE to allow it.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE) {
        SendMessage(EM_REPLACESEL, bCanUndo, LPARAM(lpszNewText));
    }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, bReadOnly)); }
    int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
    BOOL GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, bModified); }
    void SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
    // Deletes only the current selection, without putting it on the clipboard; Cut does both.
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
};

// Wraps a STATIC control.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    HBITMAP SetBitmap(HBITMAP hBitmap) { return HBITMAP(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(hBitmap))); }
    HBITMAP GetBitmap() const { return HBITMAP(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    HICON SetIcon(HICON hIcon) { return HICON(SendMessage(STM_SETICON, WPARAM(hIcon))); }
    HICON GetIcon() const { return HICON(SendMessage(STM_GETICON)); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Wraps a LISTBOX control.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int nSelect) { return int(SendMessage(LB_SETCURSEL, nSelect)); }
    // Returns a positive value if selected, 0 if not and -1 on error, so compare with > 0; a bare
    // truth test would count an error as selected.
    int GetSel(int nIndex) const { return int(SendMessage(LB_GETSEL, nIndex)); }
    // This message takes the flag first and the index second, the reverse of the method's
    // parameters. It applies to multiple-selection lists, where index -1 changes all items.
    int SetSel(int nIndex, BOOL bSelect = TRUE) { return int(SendMessage(LB_SETSEL, bSelect, nIndex)); }
    int AddString(LPCTSTR lpszItem) { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(lpszItem))); }
    // Index -1 appends at the end. Unlike AddString, this does not sort, even in a list with the
    // sort style.
    int InsertString(int nIndex, LPCTSTR lpszItem) {
        return int(SendMessage(LB_INSERTSTRING, nIndex, LPARAM(lpszItem)));
    }
    // Later items move down by one, so a loop that deletes several should run from the highest
    // index to the lowest.
    int DeleteString(UINT nIndex) { return int(SendMessage(LB_DELETESTRING, nIndex)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // The buffer must have room for GetTextLen(nIndex) characters plus the terminating null; the
    // control cannot check its size.
    int GetText(int nIndex, LPTSTR lpszBuffer) const {
        return int(SendMessage(LB_GETTEXT, nIndex, LPARAM(lpszBuffer)));
    }
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const { return int(SendMessage(LB_GETTEXTLEN, nIndex)); }
    DWORD_PTR GetItemData(int nIndex) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, nIndex)); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) {
        return int(SendMessage(LB_SETITEMDATA, nIndex, LPARAM(dwItemData)));
    }
    // Matches prefixes without regard to case, starting after nStartAfter and wrapping round to
    // the top; -1 searches from the first item. With "Red", "Green", "Red wine", a search for
    // "red" after 0 gives 2, and after 2 gives 0, so a find-all loop must stop once the index no
    // longer rises.
    int FindString(int nStartAfter, LPCTSTR lpszItem) const {
        return int(SendMessage(LB_FINDSTRING, nStartAfter, LPARAM(lpszItem)));
    }
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
        return int(SendMessage(LB_FINDSTRINGEXACT, nIndexStart, LPARAM(lpszFind)));
    }
    int SelectString(int nStartAfter, LPCTSTR lpszItem) {
        return int(SendMessage(LB_SELECTSTRING, nStartAfter, LPARAM(lpszItem)));
    }
    int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int nIndex) { return int(SendMessage(LB_SETTOPINDEX, nIndex)); }
    int SetItemHeight(int nIndex, UINT cyItemHeight) {
        return int(SendMessage(LB_SETITEMHEIGHT, nIndex, MAKELPARAM(cyItemHeight, 0)));
    }
    int GetItemHeight(int nIndex) const { return int(SendMessage(LB_GETITEMHEIGHT, nIndex)); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {}
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) { return 0; }
    // The place to free memory that a derived class keeps behind an item's data value, since the
    // list box does not own it.
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Wraps a COMBOBOX control.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int nSelect) { return int(SendMessage(CB_SETCURSEL, nSelect)); }
    int AddString(LPCTSTR lpszString) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(lpszString))); }
    int InsertString(int nIndex, LPCTSTR lpszString) {
        return int(SendMessage(CB_INSERTSTRING, nIndex, LPARAM(lpszString)));
    }
    int DeleteString(UINT nIndex) { return int(SendMessage(CB_DELETESTRING, nIndex)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetLBText(int nIndex, LPTSTR lpszText) const {
        return int(SendMessage(CB_GETLBTEXT, nIndex, LPARAM(lpszText)));
    }
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const { return int(SendMessage(CB_GETLBTEXTLEN, nIndex)); }
    DWORD_PTR GetItemData(int nIndex) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, nIndex)); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) {
        return int(SendMessage(CB_SETITEMDATA, nIndex, LPARAM(dwItemData)));
    }
    int FindString(int nStartAfter, LPCTSTR lpszString) const {
        return int(SendMessage(CB_FINDSTRING, nStartAfter, LPARAM(lpszString)));
    }
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
        return int(SendMessage(CB_FINDSTRINGEXACT, nIndexStart, LPARAM(lpszFind)));
    }
    int SelectString(int nStartAfter, LPCTSTR lpszString) {
        return int(SendMessage(CB_SELECTSTRING, nStartAfter, LPARAM(lpszString)));
    }
    void ShowDropDown(BOOL bShowIt = TRUE) { SendMessage(CB_SHOWDROPDOWN, bShowIt); }
    BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
    BOOL LimitText(int nMaxChars) { return BOOL(SendMessage(CB_LIMITTEXT, nMaxChars)); }
    // Index -1 sets the height of the selection field, while 0 sets that of the list items unless
    // the combo box has variable-height items.
    int SetItemHeight(int nIndex, UINT cyItemHeight) {
        return int(SendMessage(CB_SETITEMHEIGHT, nIndex, MAKELPARAM(cyItemHeight, 0)));
    }
    int GetItemHeight(int nIndex) const { return int(SendMessage(CB_GETITEMHEIGHT, nIndex)); }
    int SetDroppedWidth(UINT nWidth) { return int(SendMessage(CB_SETDROPPEDWIDTH, nWidth)); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {}
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) { return 0; }
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Wraps a SCROLLBAR control.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    // Returns the previous position. The new one is clamped to the current range, so set the range
    // first: with 0 to 100, asking for 150 leaves the bar at 100.
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
    }
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos); }
};
