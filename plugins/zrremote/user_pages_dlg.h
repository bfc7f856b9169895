// The pages "User config" (the device's user accounts, with the add, edit and
// rights dialogs working on the page's copy of the record until its Set) and
// "Users online". Record mapping is in zrremote/alarm_user_pages.h; these
// classes move values between it and the controls. Dialog thread only; the
// dialogs borrow the page's record for the time they run.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "remote_page.h"
#include "resource.h"
#include "vistrel/devcfg/remote_records.h"
#include "zrremote/alarm_user_pages.h"

class CDlgUserPara : public CRemotePage {
public:
    CDlgUserPara() : CRemotePage(IDD_USERPARA) {}
    int RefreshPage() override;

    CListCtrl m_List;
    vistrel::devcfg::RemoteUserCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnAdd();
    void OnDelete();
    void OnEdit();
    void OnAuthority();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void Rebuild();
    // The entry of the selected row; -1 when no row is selected or none matches.
    int SelectedEntry(CString* name = nullptr);
    int m_nEditEntry = -1, m_nRightsEntry = -1;
};

// Add and edit dialogs: "OK" (1242) checks and stores; Enter and "Cancel" store nothing.
class CDlgUserParaAdd : public CDialog {
public:
    CDlgUserParaAdd(vistrel::devcfg::RemoteUserCfg* record, int channels, CWnd* parent = nullptr)
        : CDialog(IDD_USERPARA_ADD, parent), m_pRecord(record), m_nChannels(channels) {}

protected:
    BOOL OnInitDialog() override;
    void OnAdd();
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    vistrel::devcfg::RemoteUserCfg* m_pRecord;
    int m_nChannels;
};

class CDlgUserParaEdit : public CDialog {
public:
    CDlgUserParaEdit(vistrel::devcfg::RemoteUserCfg* record, int entry, CWnd* parent = nullptr)
        : CDialog(IDD_USERPARA_EDIT, parent), m_pRecord(record), m_nEntry(entry) {}

protected:
    BOOL OnInitDialog() override;
    void OnSave();
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    vistrel::devcfg::RemoteUserCfg* m_pRecord;
    int m_nEntry;
    bool m_bAdministrator = false;
};

// The rights of one entry and the channels of eight of them, edited on a copy
// that "OK" (1242) stores; the close box and Esc store nothing.
class CDlgUserParaAuthority : public CDialog {
public:
    CDlgUserParaAuthority(vistrel::devcfg::RemoteUserEntry* entry, int channels, int firstChannel,
                          CWnd* parent = nullptr)
        : CDialog(IDD_USERPARA_AUTHORITY, parent),
          m_pTarget(entry),
          m_Entry(*entry),
          m_nChannels(channels),
          m_nFirst(firstChannel) {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnLocalKind();
    void OnRemoteKind();
    void OnLocalTree(NMHDR*, LRESULT* pResult);
    void OnRemoteTree(NMHDR*, LRESULT* pResult);
    void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    struct Side {
        CComboBox kinds;
        CTreeCtrl tree;
        zrremote::ChannelStates states{};
        int kind = 0;
        bool editable = false;
    };
    void BuildTree(Side& s);
    void ChangeKind(Side& s, bool remote);
    void StoreStates(Side& s, bool remote);
    void Click(Side& s, LRESULT* pResult);
    bool Editable(bool remote, int kind);
    vistrel::devcfg::RemoteUserEntry* m_pTarget;  // gets m_Entry on OK only
    vistrel::devcfg::RemoteUserEntry m_Entry;     // the copy the dialog edits
    int m_nChannels, m_nFirst;
    bool m_bAdmin = false;
    Side m_Local, m_Remote;
};

class CDlgUserParaOnline : public CRemotePage {
public:
    CDlgUserParaOnline() : CRemotePage(IDD_USERPARA_ONLINE) {}
    int RefreshPage() override;
    // Hidden: a refresh still waiting is dropped (showing the page reads anew).
    void PausePreview() override;

    CListCtrl m_List;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnRefresh();
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};
