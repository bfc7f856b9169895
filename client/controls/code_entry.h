// Segmented code entry: the global window class "IPAddr", seven edit fields
// separated by drawn dashes for a 20-character code in groups of 3, 3, 3, 3,
// 3, 3 and 2 letters or digits, with automatic advance, navigation between
// the fields, paste of a whole code and copy to the clipboard.
#pragma once
#include "afxwin.h"

#define IPAC_GETFIELDS 0x400
#define IPAC_SETFIELDS 0x401
#define IPAC_SETREADONLY 0x402
#define IPAC_COPY 0x6A3

// The code exchanged with IPAC_GETFIELDS / IPAC_SETFIELDS: the groups without
// terminators, then a 32-bit zero.
struct AddrFieldBlock {
    wchar_t m_szGroup[6][3];
    wchar_t m_szLast[2];
    DWORD m_dwZero;
};
static_assert(sizeof(AddrFieldBlock) == 44, "AddrFieldBlock layout");

class CIPAddrCtl;

class CIPAddrEdit : public CEdit {
public:
    CIPAddrCtl* m_pParent = nullptr;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg LRESULT OnPaste(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CIPAddrCtl : public CWnd {
    DECLARE_DYNCREATE(CIPAddrCtl)
public:
    enum { kFields = 7, kCodeLength = 20 };

    CIPAddrCtl();
    ~CIPAddrCtl() override;

    // Registers "IPAddr" once per process; nonzero when the class exists.
    static BOOL RegisterWndClass();

    // Field 0..6 (control ids 1..7).
    CIPAddrEdit& Field(int index) { return m_fields[index]; }
    static int FieldLimit(int index) { return index == kFields - 1 ? 2 : 3; }
    int FieldIndexOf(HWND edit) const;
    // Moves the focus to field index, with its text selected or the caret at
    // caret (-1 = the end).
    void FocusField(int index, bool select, int caret = 0);
    // Pastes the clipboard's letters and digits from field index on.
    void PasteFrom(int index);
    // Tab, Enter and Escape as a dialog would treat them.
    void TabOut(bool previous);
    void PressDefaultButton();
    void CancelOuterDialog();

    CRect m_rcFields[kFields];
    CRect m_rcDashes[kFields - 1];
    BOOL m_bEnabled = 1;
    BOOL m_bReadOnly = 0;
    DWORD m_dwStyleBit = 0;

protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetFields(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFields(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetReadOnly(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCopyCode(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CIPAddrEdit m_fields[kFields];
    HFONT m_hFont = nullptr;
};
