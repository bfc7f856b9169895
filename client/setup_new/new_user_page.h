// Device users page of the newer setup frames: the accounts a DevType 2 device
// keeps (record 0x701 per user, at most 16), one edited at a time: password,
// group, MAC binding, general rights and rights per channel. What may be edited
// depends on the connection's user and the account shown (UserEditRules). The
// V2 form shows only the list, name, passwords and group, and sets the rights
// from the group. The frame calls SetConnection and gives the page its device
// before creating the window; the page base runs its steps by the user-list
// rules and reports through PostCfgResult. User-interface thread.
#pragma once
#include <afxwin.h>

#include <array>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_page_records.h"

class CDlgDvrsetupNewUserBase : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewUserBase)
public:
    enum { IDD = IDD_NEW_USER_BASE };
    static constexpr size_t kUsers = vistrel::devcfg::NewUserCfg::kUsers;
    CDlgDvrsetupNewUserBase() : CNewSetupPage(IDD) {}
    // The device's channel count and the connection's user name (code page 936,
    // cut to 31 bytes on a character boundary).
    void SetConnection(int channelCount, const char* loginUserGbk);

    int m_nChannelCount = 0;
    char m_szLoginUser[32] = {};
    vistrel::devcfg::NewUserCfg m_users[kUsers]{};   // working table
    vistrel::devcfg::NewUserCfg m_shadow[kUsers]{};  // as last read or written
    int m_nUsers = 0;
    int m_nSelected = 0;
    CListBox m_listUsers;
    CQdEdit m_editName, m_editPassword, m_editConfirm;
    CEdit m_editMac;
    CComboBox m_comboGroup, m_comboGroupOther, m_comboBind;
    // Which 16 channels the channel boxes show, for devices with more (block b: 16b on).
    CComboBox m_comboBlock;
    size_t m_nBlock = 0;

    // Reads the accounts up to the first empty name; FALSE when a read fails.
    BOOL LoadUsers();
    void ShowUser();
    void UpdateUserControls();
    // Passwords equal and a well-formed MAC text; FALSE after the message.
    BOOL ValidateUserInput();
    void StoreUser();
    // The channel boxes of the shown block from / into an account's maps.
    void ShowChannelBoxes(const vistrel::devcfg::NewUserCfg& u);
    void StoreChannelBoxes(vistrel::devcfg::NewUserCfg& u);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    void FillUserList();
    bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    vistrel::newsetup::PageSteps Steps() override;
    // The edits live in the account list (kUserListFlow).
    vistrel::devcfg::FlowRules Rules() const override { return vistrel::newsetup::kUserListFlow; }
    afx_msg void OnUserSelChange();
    afx_msg void OnRightClicked();
    // Another block: the shown boxes go into the account first, so that the save keeps them.
    afx_msg void OnChannelBlockChange();
    void ShowBlockBoxes();
    DECLARE_MESSAGE_MAP()
};

// The V2 form: list, name, passwords and group; the group sets the rights.
class CDlgDvrCfgPageUser : public CDlgDvrsetupNewUserBase {
    DECLARE_DYNAMIC(CDlgDvrCfgPageUser)
public:
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnGroupSelChange();
    DECLARE_MESSAGE_MAP()
};
