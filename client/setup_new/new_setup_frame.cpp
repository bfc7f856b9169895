/*
 * Hosts the setup pages of one device behind a tree: it decides from the device's facts which
 * entries appear, creates most page windows when they are first chosen, and swaps the visible
 * page. Tree items carry a pointer to their page object as item data, which is how a selection
 * finds its page. The page objects are members, so those pointers hold as long as the frame does.
 * Kinds and other inputs are given to a page before its window is created, and the current item is
 * set before a refresh is asked for.
 */
#include "new_setup_frame.h"

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "users_base.h"
#include "vistrel_app.h"

using namespace vistrel::newsetup;

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewBase, CSetupTreeFrame)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewBase, CSetupTreeFrame)
    ON_NOTIFY(TVN_SELCHANGED, IDC_NEW_TREE, &CDlgDvrsetupNewBase::OnSelchangedTree)
    ON_BN_CLICKED(IDC_NEW_REFRESH, &CDlgDvrsetupNewBase::OnRefresh)
    ON_BN_CLICKED(IDC_NEW_SET, &CDlgDvrsetupNewBase::OnSet)
END_MESSAGE_MAP()

CDlgDvrsetupNewBase::CDlgDvrsetupNewBase()
    : CSetupTreeFrame(
          IDD, {IDC_NEW_TREE, IDC_NEW_REFRESH, IDC_NEW_SET, IDC_NEW_PAGE_TITLE, IDC_NEW_PAGE_AREA, IDC_NEW_STATUS}) {}

CDlgDvrsetupNewBase::~CDlgDvrsetupNewBase() = default;

// The table is indexed by page number, with slot 0 empty because pages count from 1: page 1 is the
// video format, page 7 the recording parameters. A number outside 1 to kPageCount gives null.
CDialog* CDlgDvrsetupNewBase::PageObject(Page page) {
    CDialog* pages[] = {nullptr,
                        &m_dlgVideoFormat,
                        &m_dlgDeviceInfo,
                        &m_dlgDate,
                        &m_dlgDaylight,
                        &m_dlgLiveBase,
                        &m_dlgLiveShelter,
                        &m_dlgRecordBase,
                        &m_dlgRecordStream,
                        &m_dlgRecordOverlying,
                        &m_dlgRecordRecycle,
                        &m_dlgScheduleRecord3,
                        &m_dlgScheduleRecord4,
                        &m_dlgScheduleRecord5,
                        &m_dlgSensorBase,
                        &m_dlgSensorLinkage,
                        &m_dlgSensorTrigger,
                        &m_dlgSensorSchedule,
                        &m_dlgMotionPtz,
                        &m_dlgMotionBase,
                        &m_dlgMotionLinkage,
                        &m_dlgMotionTrigger,
                        &m_dlgMotionSchedule,
                        &m_dlgSensorPtz,
                        &m_dlgThirdLinkage,
                        &m_dlgThirdTrigger,
                        &m_dlgThirdPtz,
                        &m_dlgAlarmOut,
                        &m_dlgAlarmOutVoice,
                        &m_dlgAlarmOutSchedule,
                        &m_dlgOtherAlarm,
                        &m_dlgNetBase,
                        &m_dlgNetAdvanced,
                        &m_dlgNetStream,
                        &m_dlgNetEmail,
                        &m_dlgNetFtp,
                        &m_dlgNetDdns,
                        &m_dlgUserBase,
                        &m_dlgPtz,
                        &m_dlgUpgrade,
                        &m_dlgBandwidth,
                        &m_dlgNetUpnp};
    // Catches a missing or extra entry but not two swapped ones, so a new page must also stand at
    // the position of its number.
    static_assert(sizeof pages / sizeof pages[0] == kPageCount + 1, "one object per page number");
    const int n = int(page);
    return n > 0 && n <= kPageCount ? pages[n] : nullptr;
}

// Only ever sets the flag; for other models it keeps the value it had.
void CDlgDvrsetupNewBase::SetStreamModelFlag() {
    if (IsStreamModel(m_nModelCode)) m_bStreamModel = 1;
}

// The rights are filled in only if the device has a rights object; otherwise those three facts
// keep the defaults of TreeFacts, while the model and application facts are still set.
TreeFacts CDlgDvrsetupNewBase::ReadTreeFacts() const {
    TreeFacts f;
    if (m_pDevice && m_pDevice->Rights) {
        const auto& user = m_pDevice->Rights->Copy().Record();
        f.right1 = user.right1 != 0;
        f.right8 = user.right8 != 0;
        f.right9 = user.right9 != 0;
    }
    f.listedModel = m_bListedModel != 0;
    f.sensorAlarms = m_bSensorAlarms != 0;
    f.modelCode = m_nModelCode;
    f.utcTimes = m_pDevice && m_pDevice->NewDevInfo.deviceMode == 2;
    f.testNetSpeed = theApp.m_bTestNetSpeed != 0;
    return f;
}

BOOL CDlgDvrsetupNewBase::OnInitDialog() {
    CSetupTreeFrame::OnInitDialog();
    InitFrame();
    SetStreamModelFlag();

    // These pages, and the user page below, get their windows before the tree exists; the others
    // wait until SwitchPage first needs them.
    CreatePageWindow(&m_dlgDeviceInfo);
    CreatePageWindow(&m_dlgRecordBase);
    CreatePageWindow(&m_dlgMotionBase);
    // One class serves all six schedules. The kind has to be in place before the window is
    // created, because the page's OnInitDialog uses it to fill the item list.
    m_dlgScheduleRecord3.SetScheduleKind(vistrel::devcfg::kScheduleRecord3);
    m_dlgScheduleRecord4.SetScheduleKind(vistrel::devcfg::kScheduleRecord4);
    m_dlgScheduleRecord5.SetScheduleKind(vistrel::devcfg::kScheduleRecord5);
    m_dlgSensorSchedule.SetScheduleKind(vistrel::devcfg::kScheduleSensor);
    m_dlgMotionSchedule.SetScheduleKind(vistrel::devcfg::kScheduleMotion);
    m_dlgAlarmOutSchedule.SetScheduleKind(vistrel::devcfg::kScheduleAlarmOutput);
    for (auto* p : {&m_dlgSensorLinkage, &m_dlgMotionLinkage, &m_dlgThirdLinkage}) p->SetListedModel(m_bListedModel);
    m_dlgSensorLinkage.SetAlarmKind(vistrel::devcfg::kAlarmLinkSensor);
    m_dlgSensorTrigger.SetAlarmKind(vistrel::devcfg::kAlarmLinkSensor);
    m_dlgSensorPtz.SetAlarmKind(vistrel::devcfg::kAlarmLinkSensor);
    m_dlgMotionLinkage.SetAlarmKind(vistrel::devcfg::kAlarmLinkMotion);
    m_dlgMotionTrigger.SetAlarmKind(vistrel::devcfg::kAlarmLinkMotion);
    m_dlgMotionPtz.SetAlarmKind(vistrel::devcfg::kAlarmLinkMotion);
    m_dlgThirdLinkage.SetAlarmKind(vistrel::devcfg::kAlarmLinkThird);
    m_dlgThirdTrigger.SetAlarmKind(vistrel::devcfg::kAlarmLinkThird);
    m_dlgThirdPtz.SetAlarmKind(vistrel::devcfg::kAlarmLinkThird);
    CreatePageWindow(&m_dlgUserBase);

    const TreeFacts facts = ReadTreeFacts();
    BuildTree(facts);
    const FirstChoice first = FirstPage(facts);
    CDialog* page = PageObject(first.page);
    // Only top-level branches are searched, by comparing the stored page pointer with the first
    // page; without a match m_hCurItem is left as it was.
    for (HTREEITEM b = m_treePages.GetRootItem(); b; b = m_treePages.GetNextSiblingItem(b))
        if (PageOfItem(b) == page) {
            m_hCurItem = b;
            break;
        }
    // Shows an existing window but creates none, so a page that FirstPage may choose has to be
    // created further up.
    if (page && page->GetSafeHwnd()) page->ShowWindow(SW_SHOW);
    m_strCurPage = ItemTitle(m_hCurItem);
    SetDlgItemText(IDC_NEW_PAGE_TITLE, m_strCurPage);
    // Selecting can send TVN_SELCHANGED, and so run SwitchPage, before this call returns; the
    // current item and title are therefore set first.
    if (m_hCurItem) m_treePages.SelectItem(m_hCurItem);
    OnRefresh();
    return TRUE;
}

void CDlgDvrsetupNewBase::BuildTree(const TreeFacts& facts) {
    // The qualified name is needed: inside the class a plain BuildTree would find this member and
    // not the function that works out the branches.
    for (const TreeBranch& b : vistrel::newsetup::BuildTree(facts)) {
        HTREEITEM branch = m_treePages.InsertItem(GetLangString(b.text));
        m_treePages.SetItemData(branch, reinterpret_cast<DWORD_PTR>(PageObject(b.page)));
        // A child's text is either a language id or, when that id is 0, a literal used as it
        // stands.
        for (const TreeChild& c : b.children) {
            HTREEITEM child =
                m_treePages.InsertItem(c.text ? GetLangString(c.text) : CString(c.literal), branch, TVI_LAST);
            m_treePages.SetItemData(child, reinterpret_cast<DWORD_PTR>(PageObject(c.page)));
        }
    }
}

// Does nothing for a null page or one that already has a window, so it can be called on each
// switch. The inputs a page needs are handed over first, and CreateInPageArea comes last, because
// they should be in place when the page's window is set up.
void CDlgDvrsetupNewBase::CreatePageWindow(CDialog* page) {
    if (!page || page->GetSafeHwnd()) return;
    _SERVER_INFO__* d = m_pDevice;
    if (page == &m_dlgLiveBase)
        m_dlgLiveBase.SetChannelCount(d ? ReportedChannelCount(d) : 0);
    else if (page == &m_dlgLiveShelter)
        m_dlgLiveShelter.SetMaskDevice(d);
    else if (page == &m_dlgRecordStream)
        m_dlgRecordStream.SetStreamModel(m_nModelCode, m_bStreamModel, m_bListedModel, d);
    else if (page == &m_dlgUserBase) {
        // Zero-filled, so without a device the user page gets an empty name.
        char user[259] = {};
        if (d) WideToGbk(d->LoginName, user, sizeof user);
        m_dlgUserBase.SetConnection(d ? ReportedChannelCount(d) : 0, user);
    }
    for (auto* l : {&m_dlgSensorLinkage, &m_dlgMotionLinkage, &m_dlgThirdLinkage})
        if (page == l) l->SetListedModel(m_bListedModel);

    CreateInPageArea(page);
}

// itemNew is null when the tree loses its selection, a case SwitchPage ignores.
void CDlgDvrsetupNewBase::OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* tv = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    SwitchPage(tv->itemNew.hItem);
    *pResult = 0;
}

void CDlgDvrsetupNewBase::SwitchPage(HTREEITEM item) {
    if (!item) return;
    // Called from the tree's own notification, the item is already selected and this changes
    // nothing. For any other caller it moves the highlight along with the page.
    m_treePages.SelectItem(item);
    m_strCurPage = ItemTitle(item);
    CDialog* page = PageOfItem(item);
    // The hint is added to a copy, since m_strCurPage also goes into the status text and should
    // hold the bare title.
    CString title = m_strCurPage;
    int hint = page == &m_dlgNetUpnp       ? lang::kRouterMustSupportUPnP
               : page == &m_dlgVideoFormat ? lang::kDeviceRestartsWhenVideo
               : page == &m_dlgBandwidth   ? lang::kTestTakesAboutMinute
                                           : 0;
    if (hint) title += L"  " + GetLangString(hint);
    SetDlgItemText(IDC_NEW_PAGE_TITLE, title);
    CDialog* shown = CurrentPage();
    // An item that leads to the page already on show changes the title only, with no new window
    // and no refresh.
    if (page == shown) return;
    // The old page is left before the new one is created and shown. The item may have no page, in
    // which case nothing new appears, but the status is still cleared and the current item still
    // moves.
    LeavePage(shown, page, item);
    CreatePageWindow(page);
    if (page && page->GetSafeHwnd()) page->ShowWindow(SW_SHOW);
    SetDlgItemText(IDC_NEW_STATUS, L"");
    // Has to come before OnRefresh, so that the refresh finds the new item as the current one.
    m_hCurItem = item;
    OnRefresh();
}

// There are three outcomes for the buttons: Hide removes both, Enable shows and enables them, and
// any other value shows them but leaves their enabled state alone. ComposeStatus gets the language
// lookup as a function and so needs no access to the string table itself.
void CDlgDvrsetupNewBase::ShowCfgStatus(int direction, int result) {
    StatusLine s = ComposeStatus(direction, result, m_strCurPage.GetString(),
                                 [](int n) { return std::wstring(GetLangString(n).GetString()); });
    const int show = s.buttons == Buttons::Hide ? SW_HIDE : SW_SHOW;
    m_btnRefresh.ShowWindow(show);
    m_btnSet.ShowWindow(show);
    if (s.buttons == Buttons::Enable) {
        m_btnRefresh.EnableWindow(TRUE);
        m_btnSet.EnableWindow(TRUE);
    }
    SetDlgItemText(IDC_NEW_STATUS, s.text.c_str());
}

// Pages are told apart by address, so null or any other page gives false. A further page with a
// preview has to be added here.
bool CDlgDvrsetupNewBase::HasPreview(const CDialog* page) const {
    return page == &m_dlgMotionBase || page == &m_dlgLiveShelter;
}
