// The user pages: DlgUser (dialog 1006), the page with the device's table of
// up to 15 users (OrxUserCfg, command 6, 720 bytes, read when the page opens,
// written by Save); DlgUserParam (dialog 1011), the modal dialog of one user's
// name and password; DlgUserPrivilege (dialog 1009), the modal dialog of his
// rights. Only "admin" manages users; any other user may change his own
// password. Edits change the page's copy until Save. User-interface thread.
#pragma once
#include <cstdint>

#include "afxcmn.h"
#include "page_base.h"

class DlgUser : public DlgPageBase {
public:
    DlgUser(CWnd* parent, int instance, int loginId, LPCWSTR userName, uint32_t supportedLanguages);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnAdd();
    afx_msg void OnModify();
    afx_msg void OnDelete();
    afx_msg void OnSave();
    afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void Notice(LPCWSTR text, UINT style);
    void FillList();
    void UpdateButtons();
    bool IsAdmin() const { return m_userName == L"admin"; }
    int SelectedRow() const;

    int m_instance;
    int m_loginId;
    CString m_userName;
    bool m_anyNameCharacters;  // the device offers language 0
    vistrel::orxcfg::OrxUserCfg m_record{};
    CListCtrl m_list;
    DremlibConfigCalls m_calls;
    vistrel::orxcfg::OrxRecordSession m_session;
};

class DlgUserParam : public CDialog {
public:
    DlgUserParam(CWnd* parent, bool add, const vistrel::orxcfg::OrxUserEntry& entry, LPCWSTR userName,
                 bool anyNameCharacters);
    BOOL OnInitDialog() override;
    void OnOK() override;

    vistrel::orxcfg::OrxUserEntry m_entry;

protected:
    afx_msg void OnNameChange();
    afx_msg void OnPasswordChange();
    afx_msg void OnRights();
    DECLARE_MESSAGE_MAP()

private:
    bool m_bAdd;
    CString m_userName;
    bool m_anyNameCharacters;
    bool m_bFilling = false;
    CString m_lastGoodName;
    CString m_lastGoodPassword;
};

class DlgUserPrivilege : public CDialog {
public:
    DlgUserPrivilege(CWnd* parent, const vistrel::orxcfg::OrxUserEntry& entry);
    BOOL OnInitDialog() override;
    void OnOK() override;

    vistrel::orxcfg::OrxUserEntry m_entry;
};
