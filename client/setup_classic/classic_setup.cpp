// The classic setup frame and the page base.
#include "classic_setup.h"

#include "dremlib.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;

// ---- page base ----

BEGIN_MESSAGE_MAP(CClassicCfgPage, CDialog)
    ON_MESSAGE(WM_CFG_REFRESH, &CClassicCfgPage::OnCfgRefresh)
    ON_MESSAGE(WM_CFG_SAVE, &CClassicCfgPage::OnCfgSave)
END_MESSAGE_MAP()

BOOL CClassicCfgPage::PreTranslateMessage(MSG* pMsg) {
    // A message FilterDialogKeys claims ends here; CDialog's own keyboard handling sees just the
    // rest.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// The cast is checked at run time, so a page with no parent, or with a parent of another class,
// gets null. Callers must test for it.
CDlgDvrSetupBase* CClassicCfgPage::Frame() const { return dynamic_cast<CDlgDvrSetupBase*>(GetParent()); }

// The record is looked up through the frame on each call and not kept, so the page follows
// whatever m_pDevice the frame holds at that moment. Both a missing frame and a frame without a
// device give null.
_SERVER_INFO__* CClassicCfgPage::Device() const {
    CDlgDvrSetupBase* frame = Frame();
    return frame ? frame->m_pDevice : nullptr;
}

// Outside a frame the result is dropped silently. Inside one, this call also brings Refresh and
// Set back, because ShowCfgStatus enables them.
void CClassicCfgPage::Report(int direction, int result) {
    if (CDlgDvrSetupBase* frame = Frame()) frame->ShowCfgStatus(direction, result);
}

// Blocks the calling thread until the device call returns. Without a device it fails at once and
// the buffer stays untouched. The byte count in returned is not passed on, so a caller learns just
// whether the call succeeded.
bool CClassicCfgPage::GetConfig(int command, int channel, void* buffer, size_t size) {
    _SERVER_INFO__* d = Device();
    if (!d) return false;
    DWORD returned = 0;
    return DVR_GetDVRConfig(d->Instance, d->LoginID, DWORD(command), channel, buffer, DWORD(size), &returned) != 0;
}

bool CClassicCfgPage::SetConfig(int command, int channel, const void* buffer, size_t size) {
    _SERVER_INFO__* d = Device();
    if (!d) return false;
    // The library takes a non-const pointer, hence the cast on a buffer that callers hand over as
    // const.
    return DVR_SetDVRConfig(d->Instance, d->LoginID, DWORD(command), channel, const_cast<void*>(buffer), DWORD(size)) !=
           0;
}

bool CClassicCfgPage::ReadNumber(int id, int64_t minimum, int64_t maximum, uint32_t* out) {
    CString text;
    GetDlgItemText(id, text);
    if (vistrel::classic::ParseNumberInRange(std::wstring_view(text.GetString(), size_t(text.GetLength())), minimum,
                                             maximum, out))
        return true;
    // A refused number shows no message box: the focus moves to the edit with its whole text
    // selected (0 to -1 means everything), so typing replaces it. The edit must exist in the
    // page's template, as the pointer is used unchecked.
    CWnd* edit = GetDlgItem(id);
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET);
    return false;
}

// Ids without a control on the page are skipped, so one list can serve templates that differ.
void CClassicCfgPage::EnableItems(std::initializer_list<int> ids, BOOL enable) {
    for (int id : ids)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

void CClassicCfgPage::SetLangTexts(std::initializer_list<std::pair<int, int>> idAndString) {
    for (const auto& p : idAndString) SetDlgItemText(p.first, GetLangString(p.second));
}

// Binds the page's virtual methods to the slots PageFlow runs. The item is captured by value, so
// reading and writing address the item the flow was started for. The lambdas also hold this, so
// they must not outlive the page.
PageSteps CClassicCfgPage::Steps(int item) {
    return {[this, item] {
                // The read goes to the scratch buffer and is adopted on success alone, so a failed
                // read leaves the record that is shown intact.
                if (!ReadScratch(item)) return false;
                AdoptScratch();
                return true;
            },
            [this] { RecordToControls(); },
            [this] { return ControlsToRecord(); },
            nullptr,
            [this, item] { return WriteRecord(item) ? int(kCfgSuccess) : int(kCfgFailure); },
            [this](int direction, int result) { Report(direction, result); }};
}

// Runs at once in the caller, with no posted message. The item is taken once and used both for the
// device call and as the flow's key, so the two cannot disagree.
void CClassicCfgPage::ReadCurrentItem() {
    const int item = CurrentItem();
    m_flow.ReadItem(Steps(item), item);
}

LRESULT CClassicCfgPage::OnCfgRefresh(WPARAM, LPARAM) {
    // Runs before the item is asked for, so a list rebuilt here is already in place when
    // CurrentItem looks at it. On failure the report is still needed: OnRefresh disabled both
    // buttons, and ShowCfgStatus is what enables them again.
    if (!ReadBeforeRefresh()) {
        Report(kCfgRead, kCfgFailure);
        return 0;
    }
    const int item = CurrentItem();
    m_flow.Refresh(Steps(item), item);
    return 0;
}

LRESULT CClassicCfgPage::OnCfgSave(WPARAM, LPARAM) {
    const int item = CurrentItem();
    if (HasSave()) m_flow.Save(Steps(item), item);
    return 0;
}

// ---- frame ----

namespace {

// One row per page. Rows with the same parent must stand next to each other, because OnInitDialog
// starts a new group whenever parent differs from the row before: the first three rows share
// kDeviceParameters and give one group with three children.
struct PageEntry {
    // Dialog template the page window is created from; TemplateOf finds it by the page's index.
    UINT idd;
    int label;   // language string; 0 for the "UPNP" literal
    int parent;  // group label
};
// In the order of CDlgDvrSetupBase::Page.
const PageEntry kPageTable[CDlgDvrSetupBase::kPages] = {
    {IDD_CS_DEVICE_INFO, lang::kDeviceInformationClassicSetupTree, lang::kDeviceParameters},          // m_dlgDeviceInfo
    {IDD_CS_VERSIONS, lang::kVersionInformation, lang::kDeviceParameters},                            // m_dlgVersion
    {IDD_CS_DAYLIGHT, lang::kDaylightSavingTimeClassicSetupTree, lang::kDeviceParameters},            // m_dlgDaylight
    {IDD_CS_OSD, lang::kOSDSettings, lang::kImageSettingsClassicSetupTree},                           // m_dlgOsd
    {IDD_CS_PRIVACY_MASK, lang::kPrivacyMaskClassicSetupTree, lang::kImageSettingsClassicSetupTree},  // m_dlgPrivacy
    {IDD_CS_PTZ, lang::kPTZDecoder, lang::kPTZDecoder},                                               // m_dlgPtz
    {IDD_CS_SERIAL, lang::kSerialPort, lang::kSerialPort},                                            // m_dlgSerial
    {IDD_CS_RECORD, lang::kRecordSettingsClassicSetupTree, lang::kRecordSettingsClassicSetupTree},    // m_dlgRecord
    {IDD_CS_MOTION, lang::kMotionDetectionClassicSetupTree, lang::kAlarmSettingsClassicSetupTree},    // m_dlgMotion
    {IDD_CS_COVER, lang::kCoverAlarmClassicSetupTree, lang::kAlarmSettingsClassicSetupTree},          // m_dlgCover
    {IDD_CS_VIDEO_LOSS, lang::kVideoLossClassicSetupTree, lang::kAlarmSettingsClassicSetupTree},      // m_dlgVideoLoss
    {IDD_CS_NET, lang::kNetworkClassicSetupTree, lang::kNetworkSettings},                             // m_dlgNet
    {IDD_CS_PPPOE, lang::kPPPoEClassicSetupTree, lang::kNetworkSettings},                             // m_dlgPppoe
    {IDD_CS_DDNS, lang::kDDNSClassicSetupTree, lang::kNetworkSettings},                               // m_dlgDdns
    {IDD_CS_NTP, lang::kNTPClassicSetupTree, lang::kNetworkSettings},                                 // m_dlgNtp
    {IDD_CS_NET_OTHERS, 0, lang::kNetworkSettings},                                                   // m_dlgNetOthers
    {IDD_CS_EXCEPTION, lang::kException, lang::kException},                                           // m_dlgException
    {IDD_CS_USERS, lang::kUserManagementClassicSetupTree, lang::kUserManagementClassicSetupTree},     // m_dlgUsers
    {IDD_CS_DISK, lang::kDiskInformation, lang::kDiskManagementClassicSetupTree},                     // m_dlgDisk
    {IDD_CS_DISK_GROUP, lang::kDiskGroupClassicSetupTree, lang::kDiskManagementClassicSetupTree},     // m_dlgDiskGroup
};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgDvrSetupBase, CDialog)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_CS_TREE, &CDlgDvrSetupBase::OnSelchangedTree)
    ON_BN_CLICKED(IDC_CS_REFRESH, &CDlgDvrSetupBase::OnRefresh)
    ON_BN_CLICKED(IDC_CS_SET, &CDlgDvrSetupBase::OnSet)
END_MESSAGE_MAP()

CDlgDvrSetupBase::CDlgDvrSetupBase() : CDialog(IDD_CLASSIC_SETUP) {}

// The array must keep the order of kPageTable: TemplateOf and OnInitDialog use one index for both,
// so a page moved in just one of them would get another page's template and caption. An index
// outside 0 to 19 gives null.
CDialog* CDlgDvrSetupBase::Page(int index) {
    CDialog* pages[kPages] = {&m_dlgDeviceInfo, &m_dlgVersion,   &m_dlgDaylight, &m_dlgOsd,    &m_dlgPrivacy,
                              &m_dlgPtz,        &m_dlgSerial,    &m_dlgRecord,   &m_dlgMotion, &m_dlgCover,
                              &m_dlgVideoLoss,  &m_dlgNet,       &m_dlgPppoe,    &m_dlgDdns,   &m_dlgNtp,
                              &m_dlgNetOthers,  &m_dlgException, &m_dlgUsers,    &m_dlgDisk,   &m_dlgDiskGroup};
    return index >= 0 && index < kPages ? pages[index] : nullptr;
}

void CDlgDvrSetupBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CS_TREE, m_tree);
    DDX_Control(pDX, IDC_CS_REFRESH, m_btnRefresh);
    DDX_Control(pDX, IDC_CS_SET, m_btnSet);
}

BOOL CDlgDvrSetupBase::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// The box is measured in screen coordinates and converted to the frame's client area, since pages
// are placed as children of the frame. The full namespace is needed in the call below because this
// method hides the free function of the same name.
CRect CDlgDvrSetupBase::PageArea() {
    CRect box;
    GetDlgItem(IDC_CS_PAGE_AREA)->GetWindowRect(&box);
    ScreenToClient(&box);
    const PageRect a = vistrel::devcfg::PageArea({box.left, box.top, box.right, box.bottom});
    return CRect(a.left, a.top, a.right, a.bottom);
}

BOOL CDlgDvrSetupBase::OnInitDialog() {
    // Runs DoDataExchange, which attaches m_tree and the two buttons; none of them may be used
    // before this call.
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(128));
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_hIcon));
    SetWindowText(GetLangString(lang::kRemoteConfigurationSetupWindowTitle));
    m_btnRefresh.SetWindowText(GetLangString(lang::kRefreshRemoteSetup));
    m_btnSet.SetWindowText(GetLangString(lang::kSet));

    // The first page is created here because the first tree item is made current below without
    // going through SwitchPage, which creates the other pages on their first visit.
    m_dlgDeviceInfo.Create(IDD_CS_DEVICE_INFO, this);
    PlacePage(&m_dlgDeviceInfo);

    HTREEITEM group = nullptr;
    int groupLabel = 0;
    HTREEITEM first = nullptr;
    for (int i = 0; i < kPages; ++i) {
        const PageEntry& e = kPageTable[i];
        CDialog* page = Page(i);
        // No language id in the table's parent column is 0, so the first row opens a group. The
        // group item carries the page of its first child, so choosing the group heading shows that
        // page too.
        if (e.parent != groupLabel) {
            groupLabel = e.parent;
            group = m_tree.InsertItem(GetLangString(e.parent));
            m_tree.SetItemData(group, DWORD_PTR(page));
            if (!first) first = group;
        }
        HTREEITEM child = m_tree.InsertItem(e.label ? GetLangString(e.label) : CString(L"UPNP"), group);
        m_tree.SetItemData(child, DWORD_PTR(page));
    }
    // Set before SelectItem: the selection notice then finds the item already current and
    // SwitchPage returns early, which leaves the single OnRefresh below to start the first read.
    m_hCurItem = first;
    m_strCurPage = m_tree.GetItemText(first);
    SetDlgItemText(IDC_CS_TITLE, m_strCurPage);
    m_tree.SelectItem(first);
    OnRefresh();
    return TRUE;
}

CDialog* CDlgDvrSetupBase::PageOf(HTREEITEM item) const {
    return item ? reinterpret_cast<CDialog*>(m_tree.GetItemData(item)) : nullptr;
}

// Returns 0 for a dialog that is not one of the frame's pages, which CreatePageWindow takes as a
// reason not to create it. The const_cast is there because Page is not const; nothing is changed
// through it.
UINT CDlgDvrSetupBase::TemplateOf(const CDialog* page) const {
    for (int i = 0; i < kPages; ++i)
        if (const_cast<CDlgDvrSetupBase*>(this)->Page(i) == page) return kPageTable[i].idd;
    return 0;
}

void CDlgDvrSetupBase::OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult) {
    HTREEITEM item = reinterpret_cast<NMTREEVIEWW*>(pNMHDR)->itemNew.hItem;
    // The caption is stored before the switch, because the refresh SwitchPage starts puts
    // m_strCurPage into the status line.
    m_strCurPage = m_tree.GetItemText(item);
    SetDlgItemText(IDC_CS_TITLE, m_strCurPage);
    SwitchPage(item);
    *pResult = 0;
}

// Hides the old page, creates the new one if this is its first visit, shows it and reads it from
// the device. The test compares tree items, not pages: going from a group heading to its first
// child reaches the same page by another item, so it is hidden, shown and read again.
void CDlgDvrSetupBase::SwitchPage(HTREEITEM item) {
    if (!item || item == m_hCurItem) return;
    if (CDialog* old = PageOf(m_hCurItem)) {
        old->ShowWindow(SW_HIDE);
        // Posted, so the page gets it from the message loop after the switch. If the same page is
        // shown again, the stop still arrives ahead of the start posted below.
        if (old == &m_dlgPrivacy) old->PostMessage(WM_CFG_PREVIEW_STOP);
    }
    m_tree.Expand(item, TVE_EXPAND);
    CDialog* page = PageOf(item);
    if (!page) return;
    if (!page->GetSafeHwnd()) CreatePageWindow(page);
    page->ShowWindow(SW_SHOW);
    if (page == &m_dlgPrivacy) page->PostMessage(WM_CFG_PREVIEW_START);
    // Must precede OnRefresh, which finds the page to read through m_hCurItem.
    m_hCurItem = item;
    OnRefresh();
}

void CDlgDvrSetupBase::CreatePageWindow(CDialog* page) {
    const UINT idd = TemplateOf(page);
    if (!idd || !page->Create(idd, this)) return;
    PlacePage(page);
}

void CDlgDvrSetupBase::PlacePage(CDialog* page) {
    // Above the group box, which a later-created sibling would otherwise lie under.
    const CRect area = PageArea();
    ::SetWindowPos(page->m_hWnd, HWND_TOP, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE);
    page->RedrawWindow();
}

void CDlgDvrSetupBase::OnRefresh() {
    CDialog* page = PageOf(m_hCurItem);
    if (!page) return;
    // Posted, not sent: the blocking read starts after this method has returned. Had it been sent,
    // the page's result would be overwritten by the in-progress text below, and the buttons would
    // stay disabled.
    page->PostMessage(WM_CFG_REFRESH);
    ShowCfgStatus(kCfgRead, kCfgInProgress);
    // Disabled after ShowCfgStatus, never before, because that call enables both buttons even for
    // the in-progress text.
    m_btnRefresh.EnableWindow(FALSE);
    m_btnSet.EnableWindow(FALSE);
}

void CDlgDvrSetupBase::OnSet() {
    CDialog* page = PageOf(m_hCurItem);
    if (!page) return;
    // Posted for the same reason as in OnRefresh: the result must come after the in-progress text
    // and the disabling of the buttons.
    page->PostMessage(WM_CFG_SAVE);
    ShowCfgStatus(kCfgWrite, kCfgInProgress);
    m_btnRefresh.EnableWindow(FALSE);
    m_btnSet.EnableWindow(FALSE);
}

// Builds the line from the translated words and the current page's caption. It enables the buttons
// for any result, so a caller that starts work has to disable them again afterwards.
void CDlgDvrSetupBase::ShowCfgStatus(int direction, int result) {
    auto word = [](int text) { return std::wstring(GetLangString(text).GetString()); };
    const CfgStatusWords words{word(lang::kReading), word(lang::kSaving), word(lang::kSucceeded), word(lang::kFailed),
                               word(lang::kInProgress)};
    const std::wstring text = CfgStatusText(direction, result, m_strCurPage.GetString(), words);
    SetDlgItemText(IDC_CS_STATUS, text.c_str());
    m_btnRefresh.EnableWindow(TRUE);
    m_btnSet.EnableWindow(TRUE);
}
