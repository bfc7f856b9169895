/*
 * Runs the modal configuration window: it queries the device, builds a tree whose nodes carry the
 * page dialogs, and swaps pages as the selection changes. OnInitDialog depends on its order, since
 * language, tree control and layout must be ready before BuildPageTree selects the first item and
 * thereby opens a page. OnPageSelChanged places that page in m_pageArea and has the title band
 * repainted with its name. A timer polls the connection and ends the window when the device is
 * offline. The destructor frees pages, nodes and GDI+.
 */
#include "dlg_config_main.h"

#include <gdiplus.h>

#include <cstring>

#include "dlg_alarm_input.h"
#include "dlg_event_simple.h"
#include "dlg_motion_detect.h"
#include "dlg_net_config.h"
#include "dlg_record_general.h"
#include "dlg_show_info.h"
#include "dlg_system_set.h"
#include "dlg_user.h"
#include "dlg_video_input.h"
#include "muti_language.h"
#include "page_base.h"
#include "resource.h"

namespace {

HWND g_runningWindow = nullptr;

}  // namespace

// DoModal destroys the window before the object's destructor resets the handle, so IsWindow
// filters out a handle that is already dead.
HWND DlgConfigMain::Running() { return g_runningWindow && ::IsWindow(g_runningWindow) ? g_runningWindow : nullptr; }

BEGIN_MESSAGE_MAP(DlgConfigMain, CDialog)
    ON_NOTIFY(TVN_SELCHANGEDA, IDC_ORX_PAGE_TREE, &DlgConfigMain::OnPageSelChanged)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_ORX_PAGE_TREE, &DlgConfigMain::OnPageSelChanged)
    ON_BN_CLICKED(IDOK, &DlgConfigMain::OnExit)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

DlgConfigMain::DlgConfigMain(CWnd* owner, int instance, int loginId, LPCWSTR userName, LPCWSTR title, int language, int)
    : CDialog(IDD_ORX_CONFIG_MAIN, owner),
      m_instance(instance),
      m_loginId(loginId),
      m_language(language),
      m_userName(userName ? userName : L""),
      m_windowTitle(title ? title : L"") {
    // The event record is global and outlives a window, so it is cleared before any page of this
    // one can load it.
    ClearSharedEventRecord();
}

DlgConfigMain::~DlgConfigMain() {
    g_runningWindow = nullptr;  // one window runs at a time
    // Group nodes have no page, and a page that was never opened has no window to destroy.
    for (PageTreeNode* node : m_nodes) {
        if (node->page) {
            if (node->page->GetSafeHwnd()) node->page->DestroyWindow();
            delete node->page;
        }
        delete node;
    }
    m_nodes.clear();
    // The token is still 0 if OnInitDialog never ran, and there is then nothing to shut down.
    if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

BOOL DlgConfigMain::OnInitDialog() {
    CDialog::OnInitDialog();
    g_runningWindow = m_hWnd;  // the pages' boxes are owned by it, also while it starts
    // Must come before TranslateDialog and before BuildPageTree, which translates each item name
    // as it inserts it.
    OrxLanguage().LoadLanguage(m_language);
    OrxLanguage().TranslateDialog(this, "DlgConfigMain");
    // OnEraseBkgnd draws with GDI+, so it has to be started before the window is first painted.
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
    // The following steps work through m_tree, which has no window until it is attached here.
    m_tree.SubclassDlgItem(IDC_ORX_PAGE_TREE, this);
    CreateTreeImages();
    // Sets m_pageArea, which BuildPageTree needs because its final selection already positions a
    // page.
    LayoutMainWindow();
    SetWindowText(m_windowTitle);
    BuildPageTree();
    SetTimer(kOnlineTimer, 1000);
    return TRUE;
}

BOOL DlgConfigMain::PreTranslateMessage(MSG* pMsg) {
    // Dropped because the dialog manager would turn these keys into IDOK and IDCANCEL and close
    // the window.
    if (IsEnterOrEscape(pMsg)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void DlgConfigMain::CreateTreeImages() {
    m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 5);
    CBitmap strip;
    // Magenta pixels of the strip become the transparent mask. If the bitmap cannot be loaded, the
    // list stays empty and the window still opens.
    if (strip.LoadBitmap(IDB_ORX_TREE)) m_images.Add(&strip, RGB(255, 0, 255));
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    m_tree.SetImageList(&m_images, TVSIL_STATE);
    int height = int(TreeView_GetItemHeight(m_tree.GetSafeHwnd()));
    m_tree.SetItemHeight(SHORT(height + 7));
}

// In a 700 by 500 client area the tree spans x 7 to 167, the title band 170 to 693 at y 7 to 27,
// and the page area the same width at y 30 to 470. The Exit button fills x 623 to 693, y 470 to
// 493, ending level with the tree.
void DlgConfigMain::LayoutMainWindow() {
    CRect rc;
    GetClientRect(&rc);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // The tree is wide enough for its longest item text, a page's item two levels in.
    constexpr int kTreeWidth = 160;
    m_tree.SetWindowPos(nullptr, rc.left + 7, rc.top + 7, kTreeWidth, rc.Height() - 14, flags);
    m_titleBand.SetRect(rc.left + kTreeWidth + 10, rc.top + 7, rc.right - 7, rc.top + 27);
    m_pageArea.SetRect(rc.left + kTreeWidth + 10, rc.top + 30, rc.right - 7, rc.bottom - 30);
    if (CWnd* exit = GetDlgItem(IDOK)) exit->SetWindowPos(nullptr, rc.right - 77, rc.bottom - 30, 70, 23, flags);
}

// The item data holds the node pointer that NodeOf reads back, while m_nodes keeps the node for
// the destructor. The node takes ownership of page; a null page makes a group item. The parent
// must have been added before, as its item handle is used here.
PageTreeNode* DlgConfigMain::AddPageNode(PageTreeNode* parent, LPCWSTR builtInName, DlgPageBase* page) {
    auto* node = new PageTreeNode;
    node->name = TranslateText(builtInName);
    node->page = page;
    node->item = m_tree.InsertItem(node->name, node->image, node->image, parent ? parent->item : TVI_ROOT, TVI_LAST);
    m_tree.SetItemData(node->item, reinterpret_cast<DWORD_PTR>(node));
    m_nodes.push_back(node);
    return node;
}

void DlgConfigMain::BuildPageTree() {
    OrxDeviceInfo info;
    // The call's result is not looked at, so zeroing gives counts of 0 if it fills in nothing; the
    // alarm input page is then left out.
    std::memset(&info, 0, sizeof info);
    DVR_GetDeviceInfo(m_instance, m_loginId, &info);
    PageTreeNode* system = AddPageNode(nullptr, L"系统配置", nullptr);
    AddPageNode(system, L"显示设置", new DlgShowInfo(this, m_instance, m_loginId, info.boardType, info.spotCount));
    AddPageNode(system, L"网络配置", new DlgNetConfig(this, m_instance, m_loginId, info.channelCount));
    AddPageNode(system, L"通道设置",
                new DlgVideoInput(this, m_instance, m_loginId, info.channelCount, info.supportedLanguages));
    AddPageNode(system, L"系统设置", new DlgSystemSet(this, m_instance, m_loginId, info.supportedLanguages));
    PageTreeNode* recording = AddPageNode(nullptr, L"录像配置", nullptr);
    AddPageNode(recording, L"录像设置",
                new DlgRecordGeneral(this, m_instance, m_loginId, info.channelCount, info.audioInCount, info.boardType,
                                     info.resolutionMask));
    PageTreeNode* alarms = AddPageNode(nullptr, L"报警设置", nullptr);
    const int outputs = info.alarmOutCount;
    if (info.alarmInCount > 0)
        AddPageNode(alarms, L"报警输入",
                    new DlgAlarmInput(this, m_instance, m_loginId, info.channelCount, info.alarmInCount, outputs,
                                      info.spotCount));
    AddPageNode(alarms, L"移动侦测",
                new DlgMotionDetect(this, m_instance, m_loginId, info.channelCount, outputs, info.spotCount));
    AddPageNode(alarms, L"硬盘错误", new DlgDiskError(this, m_instance, m_loginId, outputs));
    AddPageNode(alarms, L"密码错误", new DlgPSWError(this, m_instance, m_loginId, outputs));
    AddPageNode(alarms, L"视频丢失", new DlgVideoLoss(this, m_instance, m_loginId, outputs));
    AddPageNode(alarms, L"视频遮挡", new DlgVideoMask(this, m_instance, m_loginId, outputs));
    AddPageNode(nullptr, L"用户管理",
                new DlgUser(this, m_instance, m_loginId, m_userName, info.supportedLanguages));
    // Selecting the group sends the change notification, and OnPageSelChanged opens its first
    // child. The children must therefore already be in the tree.
    m_tree.Select(system->item, TVGN_CARET);
}

PageTreeNode* DlgConfigMain::NodeOf(HTREEITEM item) const {
    return item ? reinterpret_cast<PageTreeNode*>(m_tree.GetItemData(item)) : nullptr;
}

void DlgConfigMain::OnPageSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
    if (pResult) *pResult = 0;
    // The map routes both the ANSI and the Unicode notification here. The two structures differ
    // only in the type of their text pointers, so itemNew.hItem lies at the same place in both.
    HTREEITEM item = reinterpret_cast<NMTREEVIEWW*>(pNMHDR)->itemNew.hItem;
    PageTreeNode* node = NodeOf(item);
    if (!node) return;
    m_currentPageName = node->name;
    // A group shows its first child's page and name, although the group itself stays selected in
    // the tree.
    if (!node->page) {
        node = NodeOf(m_tree.GetChildItem(node->item));
        if (!node) return;
        m_currentPageName = node->name;
    }
    // Moving from a group to its first child leads to the same page, which must not be hidden.
    if (node->page == m_currentPage) return;
    if (m_currentPage) m_currentPage->ShowWindow(SW_HIDE);
    if (!node->page || !node->page->CreatePageOnce()) return;
    node->page->SetWindowPos(nullptr, m_pageArea.left, m_pageArea.top, m_pageArea.Width(), m_pageArea.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE);
    node->page->ShowWindow(SW_SHOW);
    m_currentPage = node->page;
    // Erasing as well redraws the gradient over the old page name before OnPaint writes the new
    // one.
    Invalidate(TRUE);
}

BOOL DlgConfigMain::OnEraseBkgnd(CDC* pDC) {
    // The standard erase fills the whole background, so it has to run before the band is drawn on
    // top.
    Default();
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    Gdiplus::Rect band(m_titleBand.left, m_titleBand.top, m_titleBand.Width(), m_titleBand.Height());
    // COLORREF stores red in its lowest byte and GDI+ in a higher one, so the components are
    // passed separately, with full opacity.
    auto color = [](int index) {
        COLORREF c = ::GetSysColor(index);
        return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
    };
    Gdiplus::LinearGradientBrush brush(band, color(COLOR_APPWORKSPACE), color(COLOR_MENU), 0.0f, TRUE);
    brush.SetWrapMode(Gdiplus::WrapModeTile);
    g.FillRectangle(&brush, band);
    return TRUE;
}

void DlgConfigMain::OnPaint() {
    // Constructing the paint DC sends any pending erase message, so the gradient is in place
    // before the transparent text is drawn.
    CPaintDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), ::GetStockObject(DEFAULT_GUI_FONT));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
    CString text;
    text.Format(L"%s--%s", m_windowTitle.GetString(), m_currentPageName.GetString());
    CRect band = m_titleBand;
    band.left += 2;
    // DT_NOPREFIX keeps an ampersand in the caller's title as a character instead of an underline
    // mark.
    dc.DrawText(text, &band, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    ::SelectObject(dc.GetSafeHdc(), old);
}

void DlgConfigMain::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kOnlineTimer && !DVR_IsOnline(m_instance, m_loginId)) {
        // A box or dialog of the window is open (it disabled the window): ending now would
        // hide the window under it, and ending a dialog enables its owner, the caller, even
        // though the call still runs until the box is answered. A later tick ends it.
        if (!IsWindowEnabled()) return;
        // Stopped first so that no further tick can end the dialog a second time.
        KillTimer(kOnlineTimer);
        CDialog::OnOK();
    }
    CDialog::OnTimer(nIDEvent);
}

void DlgConfigMain::OnExit() {
    KillTimer(kOnlineTimer);
    CDialog::OnOK();
}
