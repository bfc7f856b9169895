// Menus, GDI and common controls: owner-drawn menu items through the HMENU
// map, list and tree notifications (plain and reflected), image-list drag,
// data exchange of the date and address controls, and a screenshot of a
// dialog holding one of every control.
#include <gtest/gtest.h>

#include "resource.h"
#include "testkit.h"
#include "winrig.h"

using mfctest::Note;
using mfctest::TheLog;
using Lines = std::vector<std::string>;

namespace {

// ---- GDI ----

// A memory DC with a 24-bit bitmap selected, filled with one colour.
struct MemCanvas {
    // Members are destroyed in reverse order, so bmp goes before dc. The destructor body therefore
    // has to put the old bitmap back first, since GDI does not delete a bitmap that is still
    // selected into a DC.
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    MemCanvas(int cx, int cy, COLORREF fill) {
        CClientDC screen(nullptr);
        dc.CreateCompatibleDC(&screen);
        bmp.CreateCompatibleBitmap(&screen, cx, cy);
        // A new memory DC holds only a 1x1 monochrome bitmap, so nothing useful can be drawn until
        // this selection. The returned bitmap is kept for the destructor to restore.
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, cx, cy, fill);
    }
    ~MemCanvas() { dc.SelectObject(old); }
};

TEST(GdiTest, MemoryDcDrawsAndSamples) {
    MemCanvas c(40, 30, RGB(255, 255, 255));
    // The right and bottom of a CRect are exclusive: the frame of (2, 2, 12, 12) has its last
    // column and row at 11, which is why the samples below use 11 and not 12.
    c.dc.Draw3dRect(CRect(2, 2, 12, 12), RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.dc.GetPixel(2, 2), RGB(255, 0, 0));     // top-left corner
    EXPECT_EQ(c.dc.GetPixel(11, 5), RGB(0, 0, 255));    // right edge
    EXPECT_EQ(c.dc.GetPixel(5, 11), RGB(0, 0, 255));    // bottom edge
    EXPECT_EQ(c.dc.GetPixel(6, 6), RGB(255, 255, 255)); // inside untouched

    CBrush green(RGB(0, 200, 0));
    CRgn rgn;
    // The ellipse fills the box (20, 0)-(40, 20), so its centre (30, 10) is inside while the
    // corner (20, 0) of the box is not.
    ASSERT_TRUE(rgn.CreateEllipticRgn(20, 0, 40, 20));
    EXPECT_TRUE(rgn.PtInRegion(30, 10));
    EXPECT_FALSE(rgn.PtInRegion(20, 0));
    c.dc.FillRgn(&rgn, &green);
    EXPECT_EQ(c.dc.GetPixel(30, 10), RGB(0, 200, 0));

    CRgn both;
    // CombineRgn writes into an existing region, so the target needs a handle beforehand; the
    // empty rectangle is only a placeholder.
    both.CreateRectRgn(0, 0, 0, 0);
    CRgn square, bar;
    square.CreateRectRgn(0, 0, 10, 10);
    bar.CreateRectRgn(20, 5, 30, 25);
    // The two rectangles do not touch, so their union cannot be a single rectangle. Its bounding
    // box spans both, (0, 0)-(30, 25), yet the gap from x = 10 to 19 stays outside the region, as
    // the point (15, 5) shows.
    EXPECT_EQ(both.CombineRgn(&bar, &square, RGN_OR), COMPLEXREGION);
    CRect box;
    both.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 30, 25));
    EXPECT_FALSE(both.PtInRegion(15, 5));
}

TEST(GdiTest, PointFontsFollowTheDcResolution) {
    CFont font;
    // The size is in tenths of a point, so 120 means 12 points. A negative lfHeight denotes
    // character height rather than cell height: at 96 dpi it is -(96 * 12 / 72) = -16.
    ASSERT_TRUE(font.CreatePointFont(120, L"Arial"));
    LOGFONT lf;
    font.GetLogFont(&lf);
    CClientDC screen(nullptr);
    int expected = -::MulDiv(screen.GetDeviceCaps(LOGPIXELSY), 12, 72);
    EXPECT_NEAR(lf.lfHeight, expected, 1);
    EXPECT_STREQ(lf.lfFaceName, L"Arial");

    // In a mapping mode where one unit is 0.1 mm, 72 points (1 inch) is 254 units.
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    dc.SetMapMode(MM_LOMETRIC);
    CFont big;
    // Passing the DC makes the height come out in that DC's logical units instead of screen
    // pixels. The tolerance of 2 absorbs rounding in the conversion.
    ASSERT_TRUE(big.CreatePointFont(720, L"Arial", &dc));
    big.GetLogFont(&lf);
    EXPECT_NEAR(lf.lfHeight, -254, 2);
}

TEST(GdiTest, GeometryHelpers) {
    CPoint a(5, 7), b(2, 3);
    // Subtracting two points gives a size, here (5 - 2, 7 - 3), whereas adding a size to a point
    // gives a point again.
    CSize d = a - b;
    EXPECT_EQ(d, CSize(3, 4));
    CRect r(0, 0, 10, 10);
    r += CSize(5, 5);
    EXPECT_EQ(r, CRect(5, 5, 15, 15));
    // With a rectangle as argument each side moves outward by its own amount: left 5 - 1 = 4, top
    // 5 - 2 = 3, right 15 + 3 = 18, bottom 15 + 4 = 19.
    r.InflateRect(CRect(1, 2, 3, 4));
    EXPECT_EQ(r, CRect(4, 3, 18, 19));
    EXPECT_EQ(a + CSize(1, 1), CPoint(6, 8));
}

// ---- menus ----

class CDrawnMenu : public CMenu {
public:
    // The counters let a test tell whether a message reached this very object, and the item size
    // set in MeasureItem comes back to the sender through the structure.
    int measured = 0, drawn = 0;
    UINT lastDrawn = 0;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        ++measured;
        mis->itemWidth = 80;
        mis->itemHeight = 20;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++drawn;
        lastDrawn = dis->itemID;
        // FromHandle yields a temporary wrapper around the sender's DC. It must be neither deleted
        // nor kept after the handler returns.
        CDC* pDC = CDC::FromHandle(dis->hDC);
        // The colour depends on itemData, so a blue pixel proves that the 7 given to AppendMenu or
        // placed in the structure arrived here; any other value paints black.
        pDC->FillSolidRect(&dis->rcItem, dis->itemData == 7 ? RGB(10, 120, 230) : RGB(0, 0, 0));
    }
};

class CMenuHost : public CWnd {
public:
    // Creates a top-level window without parent or menu. CWnd does not delete its object when the
    // window goes, so a host can live on the stack, and the tests destroy the window explicitly.
    BOOL Make() {
        return CreateEx(0, AfxRegisterWndClass(0), L"MenuHost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                        nullptr, nullptr);
    }
    int commands = 0;

protected:
    afx_msg void OnDrawnCommand() { ++commands; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuHost, CWnd)
    ON_COMMAND(ID_MENU_DRAWN, &CMenuHost::OnDrawnCommand)
END_MESSAGE_MAP()

TEST(MenuTest, OwnerDrawnItemIsMeasuredAndDrawnThroughTheMap) {
    CMenuHost host;
    ASSERT_TRUE(host.Make());
    CMenu bar;
    CDrawnMenu popup;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(popup.CreatePopupMenu());
    // With MF_OWNERDRAW the last argument is not text but an application value, handed back as
    // itemData in the measure and draw messages.
    ASSERT_TRUE(popup.AppendMenu(MF_OWNERDRAW, ID_MENU_DRAWN, reinterpret_cast<LPCTSTR>(7)));
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, ID_MENU_PLAIN, L"Plain"));
    bar.AppendMenu(MF_POPUP, UINT_PTR(popup.m_hMenu), L"Popup");
    // The menu bar must be attached before the messages are sent: WM_MEASUREITEM names an item ID
    // but no menu, so the popup has to be found starting from the window's own menu.
    ASSERT_TRUE(host.SetMenu(&bar));
    // The permanent map holds the C++ objects that were attached to a handle, so the lookup has to
    // return the same object and not a fresh wrapper.
    EXPECT_EQ(CMenu::FromHandlePermanent(popup.m_hMenu), &popup);
    EXPECT_EQ(host.GetMenu(), &bar);

    // The messages the system sends for the item, aimed at a memory DC.
    MEASUREITEMSTRUCT mis = {ODT_MENU, 0, ID_MENU_DRAWN, 0, 0, 7};
    host.SendMessage(WM_MEASUREITEM, 0, LPARAM(&mis));
    EXPECT_EQ(popup.measured, 1);
    EXPECT_EQ(mis.itemWidth, 80u);

    MemCanvas c(100, 30, RGB(255, 255, 255));
    // For menus, hwndItem carries the HMENU, which is how the draw message finds its wrapper. The
    // item rectangle spans x 10 to 89 and y 5 to 24, so (50, 15) is painted and (5, 15) keeps the
    // white of the canvas.
    DRAWITEMSTRUCT dis = {ODT_MENU, 0, ID_MENU_DRAWN, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(popup.m_hMenu),
                          c.dc.GetSafeHdc(), {10, 5, 90, 25}, 7};
    host.SendMessage(WM_DRAWITEM, 0, LPARAM(&dis));
    EXPECT_EQ(popup.drawn, 1);
    EXPECT_EQ(c.dc.GetPixel(50, 15), RGB(10, 120, 230));
    EXPECT_EQ(c.dc.GetPixel(5, 15), RGB(255, 255, 255));  // outside the item

    // A menu nobody wraps is left to the system (nothing drawn by us).
    HMENU foreign = ::CreatePopupMenu();
    // Only the menu handle changes; item ID, data and DC stay the same, so an unchanged draw count
    // shows that routing goes by the handle and not by the ID.
    dis.hwndItem = reinterpret_cast<HWND>(foreign);
    host.SendMessage(WM_DRAWITEM, 0, LPARAM(&dis));
    EXPECT_EQ(popup.drawn, 1);
    ::DestroyMenu(foreign);
    // A window destroys the menu still assigned to it. Detaching the bar first leaves its handle
    // to the CMenu object.
    host.SetMenu(nullptr);
    host.DestroyWindow();
}

// A timer callback has no parameter for user data, so the menu and the start time are passed
// through these globals. Both must be set before the timer starts.
CDrawnMenu* g_trackedMenu;
DWORD g_trackStart;
void CALLBACK CloseMenuWhenDrawn(HWND, UINT, UINT_PTR, DWORD) {
    // The unsigned subtraction gives the right elapsed time even if the tick count wraps to zero
    // in between. EndMenu closes the menu active on the calling thread, so the timer has to belong
    // to the thread that tracks the menu.
    if (g_trackedMenu->drawn > 0 || ::GetTickCount() - g_trackStart > 5000) ::EndMenu();
}

TEST(MenuTest, TrackedPopupMenuRoutesOwnerDrawAndCommands) {
    CMenuHost host;
    ASSERT_TRUE(host.Make());
    CDrawnMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_OWNERDRAW, ID_MENU_DRAWN, reinterpret_cast<LPCTSTR>(7));
    popup.AppendMenu(MF_STRING, ID_MENU_PLAIN, L"Plain");
    popup.CheckMenuItem(ID_MENU_PLAIN, MF_BYCOMMAND | MF_CHECKED);
    popup.EnableMenuItem(ID_MENU_PLAIN, MF_BYCOMMAND | MF_GRAYED);
    // The state holds further flags, so the mask keeps just the two under test and the comparison
    // demands both.
    EXPECT_EQ(popup.GetMenuState(ID_MENU_PLAIN, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED), UINT(MF_CHECKED | MF_GRAYED));
    host.SetForegroundWindow();

    // While the menu shows, a thread timer closes it once the item was drawn
    // (or after a while, so a broken route cannot hang the test).
    g_trackedMenu = &popup;
    g_trackStart = ::GetTickCount();
    // Without a window, SetTimer ignores the ID passed in and returns a new one; that value is
    // needed to kill the timer later.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, CloseMenuWhenDrawn);
    CRect wr;
    host.GetWindowRect(&wr);
    // This call runs its own message loop and returns once the menu has closed. The timer is
    // dispatched from that loop, and the counters are final when the checks below run.
    popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN, wr.left + 20, wr.top + 40, &host);
    ::KillTimer(nullptr, timer);
    // The system decides how often it measures and paints an item, so only a lower bound is
    // checked.
    EXPECT_GE(popup.measured, 1);
    EXPECT_GE(popup.drawn, 1);
    EXPECT_EQ(popup.lastDrawn, UINT(ID_MENU_DRAWN));
    EXPECT_EQ(CMenu::GetTrackingMenu(), nullptr);

    // A command from the menu reaches the owner's map.
    host.SendMessage(WM_COMMAND, ID_MENU_DRAWN, 0);
    EXPECT_EQ(host.commands, 1);
    host.DestroyWindow();
}

TEST(MenuTest, TemporaryWrappersAndAttach) {
    HMENU h = ::CreatePopupMenu();
    // For a handle without an attached object, FromHandle makes a temporary wrapper. The permanent
    // lookup does not see it, and Attach can still succeed.
    CMenu* temp = CMenu::FromHandle(h);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CMenu::FromHandlePermanent(h), nullptr);
    CMenu owner;
    ASSERT_TRUE(owner.Attach(h));
    // Once an object is attached, the permanent map takes precedence over the temporary wrapper
    // made above.
    EXPECT_EQ(CMenu::FromHandle(h), &owner);
    CMenu second;
    EXPECT_FALSE(second.Attach(h));  // one wrapper per menu
    // From here on temp must not be used. Discarding a temporary wrapper leaves the HMENU alone,
    // which is why owner can still destroy the menu afterwards.
    AfxGetThread()->OnIdle(1);       // temporary objects go at idle time
    EXPECT_TRUE(owner.DestroyMenu());
    EXPECT_FALSE(::IsMenu(h));
}

// ---- common controls in a dialog ----

class CReflectTree : public CTreeCtrl {
protected:
    // A plain reflected handler ends the routing, so the dialog's own handler for this tree is not
    // called.
    afx_msg void OnSelChanged(NMHDR*, LRESULT* pResult) {
        Note("tree reflected selchanged");
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectTree, CTreeCtrl)
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, &CReflectTree::OnSelChanged)
END_MESSAGE_MAP()

class CReflectList : public CListCtrl {
protected:
    // Handles the change and lets the parent see it as well.
    afx_msg BOOL OnItemChanged(NMHDR* pNMHDR, LRESULT*) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        // The notification also comes for changes of focus or check state, so only those that end
        // with the item selected are logged.
        if (nm->uNewState & LVIS_SELECTED) Note("list2 reflected " + std::to_string(nm->iItem));
        // With ON_NOTIFY_REFLECT_EX the return value decides the routing: FALSE passes the
        // notification on to the parent, TRUE would stop it here.
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectList, CListCtrl)
    ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, &CReflectList::OnItemChanged)
END_MESSAGE_MAP()

class CControlsDlg : public CDialog {
public:
    CControlsDlg() : CDialog(IDD_CONTROLS) {}
    CListCtrl m_list;
    CReflectList m_list2;
    CReflectTree m_tree;
    CTreeCtrl m_tree2;
    CSliderCtrl m_slider;
    CProgressCtrl m_progress;
    CSpinButtonCtrl m_spin;
    CTabCtrl m_tab;
    CDateTimeCtrl m_date, m_time;
    CIPAddressCtrl m_ip;
    CMonthCalCtrl m_month;
    CHeaderCtrl m_header;
    CButton m_button, m_check;
    CComboBox m_combo;
    CListBox m_listbox;
    CStatic m_static;
    CToolTipCtrl m_tips;
    CImageList m_images;
    // Both handles are filled in by OnInitDialog and stay valid as long as the tree window and the
    // items exist.
    HTREEITEM m_root = nullptr, m_child = nullptr;

    COleDateTime m_dateValue;
    CTime m_timeValue;
    DWORD m_ipValue = 0;
    int m_sliderValue = 0;

    void DoDataExchange(CDataExchange* pDX) override {
        // Binds each member to its control's window on the first exchange; later exchanges find
        // the member already attached and leave it as it is. The reflected handlers of m_list2 and
        // m_tree work only after this binding.
        DDX_Control(pDX, IDC_C_LIST, m_list);
        DDX_Control(pDX, IDC_C_LIST2, m_list2);
        DDX_Control(pDX, IDC_C_TREE, m_tree);
        DDX_Control(pDX, IDC_C_TREE2, m_tree2);
        DDX_Control(pDX, IDC_C_SLIDER, m_slider);
        DDX_Control(pDX, IDC_C_PROGRESS, m_progress);
        DDX_Control(pDX, IDC_C_SPIN, m_spin);
        DDX_Control(pDX, IDC_C_TAB, m_tab);
        DDX_Control(pDX, IDC_C_DATE, m_date);
        DDX_Control(pDX, IDC_C_TIME, m_time);
        DDX_Control(pDX, IDC_C_IP, m_ip);
        DDX_Control(pDX, IDC_C_MONTH, m_month);
        DDX_Control(pDX, IDC_C_HEADER, m_header);
        DDX_Control(pDX, IDC_C_BUTTON, m_button);
        DDX_Control(pDX, IDC_C_CHECK, m_check);
        DDX_Control(pDX, IDC_C_COMBO, m_combo);
        DDX_Control(pDX, IDC_C_LISTBOX, m_listbox);
        DDX_Control(pDX, IDC_C_STATIC, m_static);
        if (m_exchangeValues) {
            DDX_DateTimeCtrl(pDX, IDC_C_DATE, m_dateValue);
            DDX_DateTimeCtrl(pDX, IDC_C_TIME, m_timeValue);
            DDX_IPAddress(pDX, IDC_C_IP, m_ipValue);
            DDX_Slider(pDX, IDC_C_SLIDER, m_sliderValue);
        }
    }
    // Off during creation, so the first exchange only attaches controls and does not push the
    // default values into them. A test turns it on before calling UpdateData.
    bool m_exchangeValues = false;

    BOOL OnInitDialog() override {
        // The base call must come first: it runs the initial data exchange, and until then the
        // control members have no window to work on.
        CDialog::OnInitDialog();
        // A 16x16 image strip of two pictures; magenta is transparent.
        m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
        {
            CClientDC screen(nullptr);
            CDC mem;
            mem.CreateCompatibleDC(&screen);
            CBitmap strip;
            strip.CreateCompatibleBitmap(&screen, 32, 16);
            CBitmap* old = mem.SelectObject(&strip);
            mem.FillSolidRect(0, 0, 32, 16, RGB(255, 0, 255));
            mem.FillSolidRect(2, 2, 12, 12, RGB(200, 30, 30));
            // The second picture starts at x = 16, so 18 gives it the same 2-pixel transparent
            // margin as the first.
            mem.FillSolidRect(18, 2, 12, 12, RGB(30, 160, 30));
            // A bitmap can't be handed to an image list while it is selected into a DC, so it is
            // released before Add. Add copies the pixels, cuts the 32-pixel strip into two
            // 16-pixel images and derives the mask from magenta; the strip may then go out of
            // scope.
            mem.SelectObject(old);
            m_images.Add(&strip, RGB(255, 0, 255));
        }
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
        m_list.InsertColumn(0, L"Device", LVCFMT_LEFT, 90);
        m_list.InsertColumn(1, L"Port", LVCFMT_RIGHT, 50);
        for (int i = 0; i < 3; ++i) {
            CString name;
            name.Format(L"Device %d", i + 1);
            // The control returns the index where the row really landed, and the subitem text and
            // item data use that index. Pictures alternate 0, 1, 0, and row 2 gets port 8002 and
            // data 102.
            int n = m_list.InsertItem(i, name, i % 2);
            CString port;
            port.Format(L"%d", 8000 + i);
            m_list.SetItemText(n, 1, port);
            m_list.SetItemData(n, DWORD_PTR(100 + i));
        }
        m_list2.InsertColumn(0, L"Name", LVCFMT_LEFT, 70);
        m_list2.InsertItem(0, L"one");
        m_list2.InsertItem(1, L"two");

        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
        m_root = m_tree.InsertItem(L"Area", 0, 0);
        m_child = m_tree.InsertItem(L"Camera", 1, 1, m_root);
        m_tree.SetItemData(m_child, 42);
        m_tree.Expand(m_root, TVE_EXPAND);
        // Check boxes are switched on after creation, as the control expects.
        m_tree2.ModifyStyle(TVS_CHECKBOXES, 0);
        m_tree2.ModifyStyle(0, TVS_CHECKBOXES);
        HTREEITEM c2 = m_tree2.InsertItem(L"Channel 1");
        m_tree2.InsertItem(L"Channel 2");
        m_tree2.SetCheck(c2, TRUE);

        m_slider.SetRange(0, 100);
        m_slider.SetTicFreq(10);
        m_slider.SetPos(40);
        m_progress.SetRange32(0, 200);
        m_progress.SetPos(150);
        // The range is set before the position so that 16 is judged against 1 to 64.
        m_spin.SetRange32(1, 64);
        m_spin.SetPos32(16);
        m_tab.InsertItem(0, L"Live");
        m_tab.InsertItem(1, L"Playback");
        m_tab.InsertItem(2, L"Map");
        m_ip.SetAddress(192, 168, 1, 20);
        HDITEM hdi = {};
        hdi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        hdi.fmt = HDF_LEFT | HDF_STRING;
        hdi.cxy = 80;
        hdi.pszText = const_cast<LPWSTR>(L"Column A");
        m_header.InsertItem(0, &hdi);
        // The header copies the text on insertion, so the same structure can serve for the second
        // column with only its text replaced.
        hdi.pszText = const_cast<LPWSTR>(L"Column B");
        m_header.InsertItem(1, &hdi);
        m_check.SetCheck(BST_CHECKED);
        m_combo.AddString(L"Main stream");
        m_combo.AddString(L"Sub stream");
        m_combo.SetCurSel(0);
        m_listbox.AddString(L"Alarm 1");
        m_listbox.AddString(L"Alarm 2");
        m_month.SetCurSel(COleDateTime(2024, 5, 17, 0, 0, 0));
        m_date.SetTime(COleDateTime(2024, 5, 17, 0, 0, 0));
        m_tips.Create(this);
        m_tips.AddTool(&m_button, L"Press me");
        m_tips.Activate(TRUE);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override {
        // Mouse messages go to the child controls, so the tooltip has to be shown them before
        // dispatch. The handle check covers messages that arrive before OnInitDialog has created
        // the tooltip.
        if (m_tips.GetSafeHwnd()) m_tips.RelayEvent(pMsg);
        return CDialog::PreTranslateMessage(pMsg);
    }

protected:
    afx_msg void OnListChanged(NMHDR* pNMHDR, LRESULT*) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        if (nm->uNewState & LVIS_SELECTED) Note("list selected " + std::to_string(nm->iItem));
    }
    // Runs after the reflected handler of m_list2, and only because that one returns FALSE.
    afx_msg void OnList2Changed(NMHDR* pNMHDR, LRESULT*) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        if (nm->uNewState & LVIS_SELECTED) Note("parent list2 " + std::to_string(nm->iItem));
    }
    // The reflected handler in CReflectTree consumes this notification, so this line must not show
    // up in the log; its absence is part of the expected result.
    afx_msg void OnTreeChanged(NMHDR*, LRESULT*) { Note("parent tree selchanged"); }
    afx_msg void OnTree2Changed(NMHDR* pNMHDR, LRESULT*) {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
        Note("tree2 selected " + mfctest::Narrow(m_tree2.GetItemText(nm->itemNew.hItem)));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CControlsDlg, CDialog)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_C_LIST, &CControlsDlg::OnListChanged)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_C_LIST2, &CControlsDlg::OnList2Changed)
    ON_NOTIFY(TVN_SELCHANGED, IDC_C_TREE, &CControlsDlg::OnTreeChanged)
    ON_NOTIFY(TVN_SELCHANGED, IDC_C_TREE2, &CControlsDlg::OnTree2Changed)
END_MESSAGE_MAP()

struct ControlsFixture : testing::Test {
    // The framework builds a new fixture for every test, so each one starts with a fresh dialog
    // and selections or checks do not carry over.
    CControlsDlg dlg;
    void SetUp() override {
        // The log is cleared before the dialog is created, so entries caused by filling the
        // controls would remain in it and break the exact comparison in the notification test.
        TheLog().Clear();
        ASSERT_TRUE(dlg.Create(IDD_CONTROLS));
        dlg.ShowWindow(SW_SHOW);
        rig::Pump();
    }
    void TearDown() override { dlg.DestroyWindow(); }
};

TEST_F(ControlsFixture, ListAndTreeNotificationsReachTheRightHandler) {
    // The controls notify their parent synchronously, within each call, so the log order follows
    // the order of these calls and no message pumping is needed.
    dlg.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    dlg.m_list2.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    dlg.m_tree.SelectItem(dlg.m_child);
    // The tree has two top-level items; the sibling after the first is "Channel 2".
    dlg.m_tree2.SelectItem(dlg.m_tree2.GetNextSiblingItem(dlg.m_tree2.GetRootItem()));
    EXPECT_EQ(TheLog().lines, (Lines{"list selected 1", "list2 reflected 0", "parent list2 0",
                                     "tree reflected selchanged", "tree2 selected Channel 2"}));
}

TEST_F(ControlsFixture, ListAndTreeMembersReadBack) {
    CListCtrl& l = dlg.m_list;
    EXPECT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(l.GetItemText(2, 1), CString(L"8002"));
    EXPECT_EQ(l.GetItemData(1), DWORD_PTR(101));
    EXPECT_EQ(l.GetHeaderCtrl()->GetItemCount(), 2);
    EXPECT_TRUE(l.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
    l.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    l.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> selected;
    // GetNextSelectedItem returns the current row and advances pos, which becomes null after the
    // last one and ends the loop. Rows come in index order, giving 0 and 2.
    for (POSITION pos = l.GetFirstSelectedItemPosition(); pos;) selected.push_back(l.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    l.SetCheck(1, TRUE);
    EXPECT_TRUE(l.GetCheck(1));
    EXPECT_FALSE(l.GetCheck(0));
    CRect r;
    // The rectangle is in the list's client coordinates, the same that HitTest takes, so its
    // centre must lead back to row 2.
    ASSERT_TRUE(l.GetItemRect(2, &r, LVIR_BOUNDS));
    UINT flags = 0;
    EXPECT_EQ(l.HitTest(r.CenterPoint(), &flags), 2);

    CTreeCtrl& t = dlg.m_tree;
    EXPECT_EQ(t.GetItemText(dlg.m_child), CString(L"Camera"));
    EXPECT_EQ(t.GetParentItem(dlg.m_child), dlg.m_root);
    EXPECT_EQ(t.GetItemData(dlg.m_child), DWORD_PTR(42));
    EXPECT_TRUE(t.ItemHasChildren(dlg.m_root));
    // Starting at -1, which is no valid image index, makes a call that fills in nothing fail the
    // check.
    int image = -1, selImage = -1;
    t.GetItemImage(dlg.m_child, image, selImage);
    EXPECT_EQ(image, 1);
    ASSERT_TRUE(t.GetItemRect(dlg.m_child, &r, TRUE));
    EXPECT_EQ(t.HitTest(r.CenterPoint(), &flags), dlg.m_child);
    EXPECT_TRUE(flags & TVHT_ONITEMLABEL);
    HTREEITEM first = dlg.m_tree2.GetRootItem();
    EXPECT_TRUE(dlg.m_tree2.GetCheck(first));
    EXPECT_FALSE(dlg.m_tree2.GetCheck(dlg.m_tree2.GetNextSiblingItem(first)));
    dlg.m_tree2.SetCheck(first, FALSE);
    EXPECT_FALSE(dlg.m_tree2.GetCheck(first));

    EXPECT_EQ(dlg.m_spin.GetPos32(), 16);
    EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_C_EDIT), L"16");  // the buddy follows
    EXPECT_EQ(dlg.m_progress.GetPos(), 150);
    EXPECT_EQ(dlg.m_tab.GetItemCount(), 3);
    CString tip;
    dlg.m_tips.GetText(tip, &dlg.m_button);
    EXPECT_EQ(tip, CString(L"Press me"));
    // Changes the text of the existing tool instead of adding another, hence the count of 1 below.
    dlg.m_tips.UpdateTipText(L"Pressed", &dlg.m_button);
    dlg.m_tips.GetText(tip, &dlg.m_button);
    EXPECT_EQ(tip, CString(L"Pressed"));
    EXPECT_EQ(dlg.m_tips.GetToolCount(), 1);
}

TEST_F(ControlsFixture, ImageListMaskAndDrag) {
    // The mask colour is transparent: drawing over blue leaves blue there.
    MemCanvas c(32, 16, RGB(0, 0, 255));
    dlg.m_images.Draw(&c.dc, 0, CPoint(0, 0), ILD_TRANSPARENT);
    // (0, 0) lies in the 2-pixel magenta margin and keeps the canvas colour, while (8, 8) lies in
    // the red square covering 2 to 13.
    EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.dc.GetPixel(8, 8), RGB(200, 30, 30));
    EXPECT_EQ(dlg.m_images.GetImageCount(), 2);

    // The order matters: BeginDrag makes the drag image, DragEnter shows it over the window,
    // DragLeave hides it and EndDrag frees it. The later calls are static because they act on the
    // one drag in progress.
    ASSERT_TRUE(dlg.m_images.BeginDrag(1, CPoint(4, 4)));
    EXPECT_TRUE(CImageList::DragEnter(&dlg, CPoint(10, 10)));
    EXPECT_TRUE(CImageList::DragMove(CPoint(60, 50)));
    POINT pt{}, hot{};
    CImageList* drag = CImageList::GetDragImage(&pt, &hot);
    ASSERT_NE(drag, nullptr);
    // The position is that of the last DragMove, and the hot spot is the one given to BeginDrag.
    EXPECT_EQ(CPoint(pt), CPoint(60, 50));
    EXPECT_EQ(CPoint(hot), CPoint(4, 4));
    EXPECT_TRUE(CImageList::DragLeave(&dlg));
    CImageList::EndDrag();
    EXPECT_EQ(CImageList::GetDragImage(&pt, &hot), nullptr);

    // A tree item's own drag image.
    std::unique_ptr<CImageList> itemImage(dlg.m_tree.CreateDragImage(dlg.m_child));
    // CreateDragImage returns a heap object that the caller must delete, which the unique_ptr
    // does.
    ASSERT_NE(itemImage, nullptr);
    int cx = 0, cy = 0;
    EXPECT_TRUE(itemImage->GetIconSize(&cx, &cy));
    EXPECT_GT(cx, 0);
}

TEST_F(ControlsFixture, DateTimeAndAddressRoundTripThroughDataExchange) {
    dlg.m_exchangeValues = true;
    // A leap day is used, so a conversion that miscounts days would land on a different date.
    dlg.m_dateValue = COleDateTime(2024, 2, 29, 0, 0, 0);
    dlg.m_timeValue = CTime(2023, 11, 5, 13, 45, 10);
    dlg.m_ipValue = MAKEIPADDRESS(10, 1, 2, 254);
    dlg.m_sliderValue = 73;
    // FALSE copies from the members to the controls; the TRUE further down copies back.
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_C_IP), L"10.1.2.254");
    EXPECT_EQ(dlg.m_slider.GetPos(), 73);
    SYSTEMTIME st = {};
    EXPECT_EQ(dlg.m_time.GetTime(&st), DWORD(GDT_VALID));
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 45);

    // The members are reset so that the values checked below can only have come from the controls.
    dlg.m_dateValue = COleDateTime();
    dlg.m_timeValue = CTime();
    dlg.m_ipValue = 0;
    dlg.m_sliderValue = 0;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_dateValue.GetYear(), 2024);
    EXPECT_EQ(dlg.m_dateValue.GetMonth(), 2);
    EXPECT_EQ(dlg.m_dateValue.GetDay(), 29);
    EXPECT_EQ(dlg.m_timeValue, CTime(2023, 11, 5, 13, 45, 10));
    EXPECT_EQ(dlg.m_ipValue, DWORD(MAKEIPADDRESS(10, 1, 2, 254)));
    EXPECT_EQ(dlg.m_sliderValue, 73);

    // A blank address field counts as blank; the filled ones are counted.
    dlg.m_ip.ClearAddress();
    EXPECT_TRUE(dlg.m_ip.IsBlank());
    BYTE a, b, cc, d;
    // GetAddress returns how many of the four fields are filled, so a cleared control gives 0 and
    // the bytes are not worth reading.
    EXPECT_EQ(dlg.m_ip.GetAddress(a, b, cc, d), 0);
}

TEST_F(ControlsFixture, EveryControlRendersScreenshot) {
    // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN includes the controls, so
    // the capture does not depend on paint messages still waiting.
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    rig::Pump();
    auto img = rig::Capture(dlg.m_hWnd);
    ASSERT_GT(img.width, 0);
    ASSERT_TRUE(rig::SavePng(img, rig::ProgramDir() + L"\\mfc_controls.png"));
    // The progress bar's filled part is not the dialog's background.
    CRect pr;
    dlg.m_progress.GetWindowRect(&pr);
    // The window rectangle is in screen coordinates, but the DC below counts from the dialog's
    // client area.
    dlg.ScreenToClient(&pr);
    CClientDC dc(&dlg);
    // The bar stands at 150 of 200, so its left 75 percent is filled; a sample at a quarter of the
    // width and half the height falls well inside that part.
    COLORREF bar = dc.GetPixel(pr.left + pr.Width() / 4, pr.top + pr.Height() / 2);
    COLORREF face = dc.GetPixel(2, 2);
    EXPECT_NE(bar, face);
}

}  // namespace
