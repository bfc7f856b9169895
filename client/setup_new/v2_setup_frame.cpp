#include "v2_setup_frame.h"

#include "mfc_helpers.h"
#include "users_base.h"
#include "vistrel_app.h"

using namespace vistrel::newsetup;

IMPLEMENT_DYNAMIC(CDlgDvrCfgNewV2, CNewSetupFrame)

BEGIN_MESSAGE_MAP(CDlgDvrCfgNewV2, CNewSetupFrame)
    ON_NOTIFY(TVN_SELCHANGED, IDC_V2_TREE, &CDlgDvrCfgNewV2::OnSelchangedTree)
    ON_BN_CLICKED(IDC_V2_REFRESH, &CDlgDvrCfgNewV2::OnRefresh)
    ON_BN_CLICKED(IDC_V2_SET, &CDlgDvrCfgNewV2::OnSet)
    ON_MESSAGE(WM_CFG_RESULT, &CDlgDvrCfgNewV2::OnCfgResult)
    ON_MESSAGE(WM_CFG_UPGRADED, &CDlgDvrCfgNewV2::OnCfgUpgraded)
    ON_MESSAGE(WM_CFG_TEST_STARTED, &CDlgDvrCfgNewV2::OnCfgTestStarted)
    ON_MESSAGE(WM_CFG_TEST_RESULT, &CDlgDvrCfgNewV2::OnCfgTestResult)
    ON_MESSAGE(WM_CFG_NTP_SYNC, &CDlgDvrCfgNewV2::OnCfgNtpSync)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDlgDvrCfgNewV2::CDlgDvrCfgNewV2() : CNewSetupFrame(IDD) {}

CDlgDvrCfgNewV2::~CDlgDvrCfgNewV2() = default;

CDialog* CDlgDvrCfgNewV2::PageObject(V2Page page) {
    switch (page) {
    case V2Page::DevInfo: return &m_pageDevInfo;
    case V2Page::User: return &m_pageUser;
    case V2Page::DateTime: return &m_pageDateTime;
    case V2Page::Dst: return &m_pageDst;
    case V2Page::Live: return &m_pageLive;
    case V2Page::Shelter: return &m_pageShelter;
    case V2Page::Ptz: return &m_pagePtz;
    case V2Page::ScheduleRecord: return &m_pageScheduleRecord;
    case V2Page::RecordAdvance: return &m_pageRecordAdvance;
    case V2Page::Motion: return &m_pageMotion;
    case V2Page::Link2: return &m_pageLink2;
    case V2Page::Trigger2: return &m_pageTrigger2;
    case V2Page::Sensor: return &m_pageSensor;
    case V2Page::Link0: return &m_pageLink0;
    case V2Page::Trigger0: return &m_pageTrigger0;
    case V2Page::AlarmOut: return &m_pageAlarmOut;
    case V2Page::Network: return &m_pageNetwork;
    case V2Page::Upgrade: return &m_pageUpgrade;
    case V2Page::None: break;
    }
    return nullptr;
}

CDialog* CDlgDvrCfgNewV2::PageOfItem(HTREEITEM item) const {
    return item ? reinterpret_cast<CDialog*>(m_treePages.GetItemData(item)) : nullptr;
}

void CDlgDvrCfgNewV2::DoDataExchange(CDataExchange* pDX) {
    CNewSetupFrame::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_V2_TREE, m_treePages);
    DDX_Control(pDX, IDC_V2_REFRESH, m_btnRefresh);
    DDX_Control(pDX, IDC_V2_SET, m_btnSet);
}

BOOL CDlgDvrCfgNewV2::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CNewSetupFrame::PreTranslateMessage(pMsg);
}

V2TreeFacts CDlgDvrCfgNewV2::ReadTreeFacts() const {
    V2TreeFacts f;
    if (m_pDevice && m_pDevice->Rights) {
        f.rightsMarker = true;
        f.group = m_pDevice->Rights->Copy().Record().group;
    }
    f.utcTimes = m_pDevice && m_pDevice->NewDevInfo.deviceMode == 2;
    f.listedModel = m_bListedModel != 0;
    f.modelCode = m_nModelCode;
    f.sensorAlarms = m_bSensorAlarms != 0;
    return f;
}

BOOL CDlgDvrCfgNewV2::OnInitDialog() {
    CNewSetupFrame::OnInitDialog();
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(128));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowText(GetLangString(562));
    m_btnRefresh.SetWindowText(GetLangString(564));
    m_btnSet.SetWindowText(GetLangString(563));
    if (CWnd* area = GetDlgItem(IDC_V2_PAGE_AREA)) {
        area->GetWindowRect(&m_rcPageArea);
        ScreenToClient(&m_rcPageArea);
        m_rcPageArea.DeflateRect(3, 8, 3, 5);
    }
    CreatePageWindow(&m_pageDevInfo);
    CreatePageWindow(&m_pageUser);

    BuildTree();
    m_hCurItem = m_treePages.GetRootItem();
    if (CDialog* page = CurrentPage()) {
        if (page == &m_pageUser)
            if (CWnd* area = GetDlgItem(IDC_V2_PAGE_AREA)) area->ShowWindow(SW_HIDE);
        if (page->GetSafeHwnd()) page->ShowWindow(SW_SHOW);
    }
    m_strTitle = ItemTitle(m_hCurItem);
    SetDlgItemText(IDC_V2_PAGE_TITLE, m_strTitle);
    if (m_hCurItem) m_treePages.SelectItem(m_hCurItem);
    OnRefresh();
    return TRUE;
}

void CDlgDvrCfgNewV2::BuildTree() {
    for (const V2Branch& b : BuildV2Tree(ReadTreeFacts())) {
        HTREEITEM group = m_treePages.InsertItem(GetLangString(b.text));
        m_treePages.SetItemData(group, reinterpret_cast<DWORD_PTR>(PageObject(b.page)));
        for (const V2Item& c : b.children) {
            HTREEITEM child = m_treePages.InsertItem(GetLangString(c.text), group, TVI_LAST);
            m_treePages.SetItemData(child, reinterpret_cast<DWORD_PTR>(PageObject(c.page)));
        }
        if (b.expand) m_treePages.Expand(group, TVE_EXPAND);
    }
}

CString CDlgDvrCfgNewV2::ItemTitle(HTREEITEM item) const {
    if (!item) return CString();
    if (HTREEITEM parent = m_treePages.GetParentItem(item))
        return PageTitle(m_treePages.GetItemText(parent).GetString(), m_treePages.GetItemText(item).GetString())
            .c_str();
    HTREEITEM child = m_treePages.GetChildItem(item);
    return PageTitle(m_treePages.GetItemText(item).GetString(),
                     child ? m_treePages.GetItemText(child).GetString() : L"")
        .c_str();
}

void CDlgDvrCfgNewV2::CreatePageWindow(CDialog* page) {
    if (!page || page->GetSafeHwnd()) return;
    _SERVER_INFO__* d = m_pDevice;
    if (page == &m_pageUser) {
        char user[259] = {};
        if (d) WideToGbk(d->LoginName, user, sizeof user);
        m_pageUser.SetConnection(d ? ReportedChannelCount(d) : 0, user);
    } else if (page == &m_pageDateTime) {
        m_pageDateTime.SetDevice(d);
    } else if (page == &m_pageLive) {
        m_pageLive.SetChannelCount(d ? ReportedChannelCount(d) : 0);
    } else if (page == &m_pageShelter) {
        m_pageShelter.SetMaskDevice(d);
    } else if (page == &m_pagePtz) {
        m_pagePtz.SetDevice(d);
    } else if (page == &m_pageScheduleRecord) {
        m_pageScheduleRecord.SetDevice(d);
        m_pageScheduleRecord.SetScheduleKind(vistrel::devcfg::kScheduleRecord3);
    } else if (page == &m_pageRecordAdvance) {
        m_pageRecordAdvance.SetDevice(d);
    } else if (page == &m_pageMotion) {
        m_pageMotion.SetDevice(d);  // the page labels its sensitivities from 0
    } else if (page == &m_pageSensor) {
        m_pageSensor.SetDevice(d);
    } else if (page == &m_pageAlarmOut) {
        m_pageAlarmOut.SetDevice(d);
    } else if (page == &m_pageUpgrade) {
        m_pageUpgrade.SetDevice(d);
    } else if (page == &m_pageRecordStream) {
        m_pageRecordStream.SetStreamModel(m_nModelCode, IsStreamModel(m_nModelCode) ? 1 : 0, m_bListedModel, d);
    }
    const struct {
        CDlgDvrsetupNewAlarmPublicManage* link;
        CDlgDvrsetupNewAlarmPublicTrigger* trigger;
        int kind;
    } alarms[] = {{&m_pageLink2, &m_pageTrigger2, vistrel::devcfg::kAlarmLinkThird},
                  {&m_pageLink0, &m_pageTrigger0, vistrel::devcfg::kAlarmLinkSensor}};
    for (const auto& a : alarms) {
        if (page == a.link) {
            a.link->SetAlarmKind(a.kind);
            a.link->SetDevice(d);
            a.link->SetListedModel(m_bListedModel);
        } else if (page == a.trigger) {
            a.trigger->SetAlarmKind(a.kind);
            a.trigger->SetDevice(d);
        }
    }
    if (!page->Create(page->m_lpszTemplateName, this)) return;
    page->MoveWindow(&m_rcPageArea, TRUE);
}

void CDlgDvrCfgNewV2::OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult) {
    HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(pNMHDR)->itemNew.hItem;
    m_strTitle = ItemTitle(item);
    SetDlgItemText(IDC_V2_PAGE_TITLE, m_strTitle);
    SwitchPage(item);
    *pResult = 0;
}

void CDlgDvrCfgNewV2::SwitchPage(HTREEITEM item) {
    CDialog* page = PageOfItem(item);
    CDialog* shown = CurrentPage();
    if (!item || (page == shown && !m_bPageHidden)) return;
    if (shown && shown->GetSafeHwnd()) {
        shown->ShowWindow(SW_HIDE);
        if (shown == &m_pageMotion || shown == &m_pageShelter) shown->PostMessage(WM_CFG_PREVIEW_STOP, 0, 0);
    }
    const int show = page == &m_pageUpgrade ? SW_HIDE : SW_SHOW;
    m_btnRefresh.ShowWindow(show);
    m_btnSet.ShowWindow(show);
    if (CWnd* status = GetDlgItem(IDC_V2_STATUS)) status->ShowWindow(show);
    m_treePages.Expand(item, TVE_EXPAND);
    if (!page) {
        // Nothing to refresh or set while no page is shown.
        m_bPageHidden = true;
        m_btnRefresh.EnableWindow(FALSE);
        m_btnSet.EnableWindow(FALSE);
        return;
    }
    CreatePageWindow(page);
    if (CWnd* area = GetDlgItem(IDC_V2_PAGE_AREA)) area->ShowWindow(page == &m_pageUser ? SW_HIDE : SW_SHOW);
    if (page->GetSafeHwnd()) page->ShowWindow(SW_SHOW);
    SetDlgItemText(IDC_V2_STATUS, L"");
    m_hCurItem = item;
    m_bPageHidden = false;
    OnRefresh();
}

void CDlgDvrCfgNewV2::OnRefresh() { AskPage(WM_CFG_REFRESH, kCfgRead); }

void CDlgDvrCfgNewV2::OnSet() { AskPage(WM_CFG_SAVE, kCfgWrite); }

void CDlgDvrCfgNewV2::AskPage(UINT message, int direction) {
    CDialog* page = CurrentPage();
    // The upgrade page answers neither request; its buttons stay hidden.
    if (!page || m_bPageHidden || page == &m_pageUpgrade) return;
    if (page->GetSafeHwnd()) page->PostMessage(message, 0, 0);
    ShowCfgStatus(direction, kCfgInProgress);
    m_btnRefresh.EnableWindow(FALSE);
    m_btnSet.EnableWindow(FALSE);
}

void CDlgDvrCfgNewV2::ShowCfgStatus(int direction, int result) {
    V2StatusLine s = ComposeV2Status(direction, result, m_strTitle.GetString(),
                                     [](int n) { return std::wstring(GetLangString(n).GetString()); });
    const int show = s.buttons == V2Buttons::Hide ? SW_HIDE : SW_SHOW;
    m_btnRefresh.ShowWindow(show);
    m_btnSet.ShowWindow(show);
    SetDlgItemText(IDC_V2_STATUS, s.text.c_str());
    m_btnRefresh.EnableWindow(TRUE);
    m_btnSet.EnableWindow(TRUE);
}

LRESULT CDlgDvrCfgNewV2::OnCfgResult(WPARAM wParam, LPARAM lParam) {
    ShowCfgStatus(int(wParam), int(lParam));
    return 0;
}

LRESULT CDlgDvrCfgNewV2::OnCfgUpgraded(WPARAM, LPARAM) {
    EndDialog(ID_CFG_RELOGIN);
    return 0;
}

void CDlgDvrCfgNewV2::EnableWhileTesting(BOOL enable) {
    m_treePages.EnableWindow(enable);
    m_btnSet.EnableWindow(enable);
    m_btnRefresh.EnableWindow(enable);
    if (CDialog* page = CurrentPage())
        if (page->GetSafeHwnd()) page->EnableWindow(enable);
}

LRESULT CDlgDvrCfgNewV2::OnCfgTestStarted(WPARAM, LPARAM) {
    SetDlgItemText(IDC_V2_STATUS, GetLangString(245));
    EnableWhileTesting(FALSE);
    return 0;
}

LRESULT CDlgDvrCfgNewV2::OnCfgTestResult(WPARAM wParam, LPARAM) {
    SetDlgItemText(IDC_V2_STATUS, GetLangString(wParam == 1 ? 246 : 247));
    EnableWhileTesting(TRUE);
    return 0;
}

LRESULT CDlgDvrCfgNewV2::OnCfgNtpSync(WPARAM wParam, LPARAM) {
    StartNtpSync(this, reinterpret_cast<NtpSyncContext*>(wParam));
    return 0;
}

void CDlgDvrCfgNewV2::OnClose() {
    CDialog* shown = CurrentPage();
    if ((shown == &m_pageMotion || shown == &m_pageShelter) && shown->GetSafeHwnd())
        shown->SendMessage(WM_CFG_PREVIEW_STOP, 0, 0);
    if (m_pDevice && m_pDevice->DevType == 2 && m_pageUpgrade.m_hUpgrade) {
        if (m_pageUpgrade.GetSafeHwnd()) m_pageUpgrade.KillTimer(IDT_NEW_UPGRADE_PROGRESS);
        m_pageUpgrade.CloseUpgrade();
    }
    EndDialog(IDCANCEL);
}
