/*
 * Runs the page tree of the V2 setup dialog. BuildTree stores a page pointer with each tree item;
 * SwitchPage looks up the page of the selected item, gives it a window on first use, shows it and
 * asks for a refresh. m_hCurItem and m_bPageHidden together tell which page was shown last and
 * whether it is still on screen. A page gets its device facts before its window is created, and
 * m_strTitle is set before a refresh, because ShowCfgStatus composes the status line from it.
 */
#include "v2_setup_frame.h"

#include "mfc_helpers.h"
#include "users_base.h"
#include "vistrel_app.h"

using namespace vistrel::newsetup;

IMPLEMENT_DYNAMIC(CDlgDvrCfgNewV2, CSetupTreeFrame)

BEGIN_MESSAGE_MAP(CDlgDvrCfgNewV2, CSetupTreeFrame)
    ON_NOTIFY(TVN_SELCHANGED, IDC_V2_TREE, &CDlgDvrCfgNewV2::OnSelchangedTree)
    ON_BN_CLICKED(IDC_V2_REFRESH, &CDlgDvrCfgNewV2::OnRefresh)
    ON_BN_CLICKED(IDC_V2_SET, &CDlgDvrCfgNewV2::OnSet)
END_MESSAGE_MAP()

CDlgDvrCfgNewV2::CDlgDvrCfgNewV2()
    : CSetupTreeFrame(IDD,
                      {IDC_V2_TREE, IDC_V2_REFRESH, IDC_V2_SET, IDC_V2_PAGE_TITLE, IDC_V2_PAGE_AREA, IDC_V2_STATUS}) {}

CDlgDvrCfgNewV2::~CDlgDvrCfgNewV2() = default;

// V2Page::None ends at the null below. BuildTree stores that null with the item, and SwitchPage
// later takes it as an item that has no page.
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

// Without a device or its rights record, rightsMarker and group keep the defaults of V2TreeFacts,
// and the tree is built from those. utcTimes is false without a device.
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
    CSetupTreeFrame::OnInitDialog();
    InitFrame();
    CreatePageWindow(&m_pageDevInfo);
    CreatePageWindow(&m_pageUser);

    BuildTree();
    // Set ahead of SelectItem below: the selection message then finds this item's page already
    // current and SwitchPage returns early, which leaves the first refresh to the OnRefresh call
    // at the end.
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
        // The item holds a plain pointer. It stays valid because the pages are members of the
        // frame and are not created or freed with the tree.
        m_treePages.SetItemData(group, reinterpret_cast<DWORD_PTR>(PageObject(b.page)));
        for (const V2Item& c : b.children) {
            HTREEITEM child = m_treePages.InsertItem(GetLangString(c.text), group, TVI_LAST);
            m_treePages.SetItemData(child, reinterpret_cast<DWORD_PTR>(PageObject(c.page)));
        }
        // Expanding waits until the children are in, since a tree item without children does not
        // expand.
        if (b.expand) m_treePages.Expand(group, TVE_EXPAND);
    }
}

// Returns at once for a null page or one that already has a window, so callers need not check. The
// settings below are therefore handed over before CreateInPageArea and are not repeated when the
// page is shown again.
void CDlgDvrCfgNewV2::CreatePageWindow(CDialog* page) {
    if (!page || page->GetSafeHwnd()) return;
    _SERVER_INFO__* d = m_pDevice;
    if (page == &m_pageUser) {
        char user[259] = {};
        if (d) WideToGbk(d->LoginName, user, sizeof user);
        m_pageUser.SetConnection(d ? ReportedChannelCount(d) : 0, user);
    } else if (page == &m_pageLive) {
        m_pageLive.SetChannelCount(d ? ReportedChannelCount(d) : 0);
    } else if (page == &m_pageShelter) {
        m_pageShelter.SetMaskDevice(d);
    } else if (page == &m_pageScheduleRecord) {
        m_pageScheduleRecord.SetScheduleKind(vistrel::devcfg::kScheduleRecord3);
    } else if (page == &m_pageMotion) {
        m_pageMotion.m_bSensitivityFromZero = 1;  // the page labels its sensitivities from 0
    } else if (page == &m_pageRecordStream) {
        m_pageRecordStream.SetStreamModel(m_nModelCode, IsStreamModel(m_nModelCode) ? 1 : 0, m_bListedModel, d);
    }
    // The two link pages share one class and so do the two trigger pages; the alarm kind is what
    // tells the pairs apart. For m_pageTrigger0 the first row matches nothing and the second gives
    // it kAlarmLinkSensor.
    const struct {
        CDlgDvrsetupNewAlarmPublicManage* link;
        CDlgDvrsetupNewAlarmPublicTrigger* trigger;
        int kind;
    } alarms[] = {{&m_pageLink2, &m_pageTrigger2, vistrel::devcfg::kAlarmLinkThird},
                  {&m_pageLink0, &m_pageTrigger0, vistrel::devcfg::kAlarmLinkSensor}};
    for (const auto& a : alarms) {
        if (page == a.link) {
            a.link->SetAlarmKind(a.kind);
            a.link->SetListedModel(m_bListedModel);
        } else if (page == a.trigger) {
            a.trigger->SetAlarmKind(a.kind);
        }
    }
    CreateInPageArea(page);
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
    // An item without a page leaves m_hCurItem as it was. Going from page A to such an item and
    // back to A therefore gives page == shown, and m_bPageHidden is what lets the call continue;
    // without that test A would not be shown again.
    if (!item || (page == shown && !m_bPageHidden)) return;
    LeavePage(shown, page, item);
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
    // Removes the previous page's result before the refresh of the new page reports its own.
    SetDlgItemText(IDC_V2_STATUS, L"");
    m_hCurItem = item;
    // Cleared before OnRefresh, because PageTakesRequests answers false while it is set.
    m_bPageHidden = false;
    OnRefresh();
}

void CDlgDvrCfgNewV2::ShowCfgStatus(int direction, int result) {
    V2StatusLine s = ComposeV2Status(direction, result, m_strTitle.GetString(),
                                     [](int n) { return std::wstring(GetLangString(n).GetString()); });
    const int show = s.buttons == V2Buttons::Hide ? SW_HIDE : SW_SHOW;
    m_btnRefresh.ShowWindow(show);
    m_btnSet.ShowWindow(show);
    SetDlgItemText(IDC_V2_STATUS, s.text.c_str());
    // Enabled on every result, whether the buttons are shown or hidden; this also undoes the
    // disabling SwitchPage does for an item without a page.
    m_btnRefresh.EnableWindow(TRUE);
    m_btnSet.EnableWindow(TRUE);
}

bool CDlgDvrCfgNewV2::HasPreview(const CDialog* page) const { return page == &m_pageMotion || page == &m_pageShelter; }
