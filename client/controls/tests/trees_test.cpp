// The drag-and-drop tree and the check-box channel tree driven through real
// window messages: drags refused or accepted per drag mode and the receiver
// of WM_TREE_DROP; the 16-channel and one-device rules of the check boxes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "controls2_support.h"
#include "controls_fixture.h"
#include "device_model.h"
#include "drawing_hold.h"
#include "record_tree_ctrl.h"
#include "vistrel_app.h"
#include "winrig.h"
#include "xtree_ctrl.h"

using ctltest::Posted;

namespace {

constexpr int kTreeId = 300;
DWORD g_tick = 5000;

// A window that takes the place of a receiver and records what reaches it.
struct Receiver {
    ctltest::Parent wnd{120, 80};
    CWnd& cwnd = *wnd.wnd();
    std::vector<Posted> Take() { return wnd.Take(); }
};

struct TestTargets : ITreeDropTargets {
    CWnd* wall = nullptr;
    CWnd* deviceDlg = nullptr;
    CWnd* pollDlg = nullptr;
    CWnd* mapView = nullptr;
    BOOL mapShown = FALSE;
    CRect visible;
    CWnd* GetPreviewWall() override { return wall; }
    CWnd* GetPreviewDeviceDlg() override { return deviceDlg; }
    CWnd* GetPollGroupDlg() override { return pollDlg; }
    CWnd* GetMapView() override { return mapView; }
    BOOL IsMapShown() override { return mapShown; }
    CRect GetVisibleMapRect() override { return visible; }
};

// Records of the shared model behind the items.
struct Model {
    std::vector<_AREA_INFO__*> areas;
    std::vector<_SERVER_INFO__*> servers;
    std::vector<_CHANNEL_INFO__*> channels;
    ~Model() {
        for (auto* c : channels) FreeChannelInfo(c);
        for (auto* s : servers) FreeServerInfo(s);
        for (auto* a : areas) FreeAreaInfo(a);
    }
    DWORD_PTR Area() {
        areas.push_back(NewAreaInfo());
        return DWORD_PTR(areas.back());
    }
    DWORD_PTR Server(bool loggedIn) {
        servers.push_back(NewServerInfo());
        servers.back()->LoggedIn = loggedIn ? 1 : 0;
        return DWORD_PTR(servers.back());
    }
    DWORD_PTR Channel(LONG playbackHandle = -1) {
        channels.push_back(NewChannelInfo());
        channels.back()->PlaybackHandle = playbackHandle;
        return DWORD_PTR(channels.back());
    }
};

// A parent that reflects notifications back to the tree, as dialogs do (the
// fixture's parent is a framework window).
struct TreeHost {
    ctltest::Parent parent{700, 500};
    CWnd& host = *parent.wnd();
};

HTREEITEM Insert(CTreeCtrl& tree, const wchar_t* text, DWORD_PTR data, HTREEITEM parent, int image = 0) {
    HTREEITEM item = tree.InsertItem(text, image, image, parent);
    tree.SetItemData(item, data);
    return item;
}

struct DragTreeTest : ::testing::Test {
    TreeHost host;
    CXTreeCtrl tree;
    CImageList images;
    TestTargets targets;
    Model model;
    Receiver deviceDlg, pollDlg, mapView, targetDlg;
    HWND wall = nullptr, groupTree = nullptr;
    HTREEITEM area = nullptr, device = nullptr, channel = nullptr, channel12 = nullptr;

    void SetUp() override {
        CXTreeCtrl::s_pfnGetTickCount = [] { return g_tick; };
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 200, 400),
                                &host.host, kTreeId));
        images.Create(16, 16, ILC_COLOR24, 13, 1);
        HDC screen = ::GetDC(nullptr);
        HBITMAP strip = ::CreateCompatibleBitmap(screen, 16 * 13, 16);
        ::ReleaseDC(nullptr, screen);
        CBitmap bmp;
        bmp.Attach(strip);
        images.Add(&bmp, static_cast<CBitmap*>(nullptr));
        tree.SetImageList(&images, TVSIL_NORMAL);
        area = Insert(tree, L"area", model.Area(), TVI_ROOT);
        device = Insert(tree, L"device", model.Server(true), area);
        channel = Insert(tree, L"channel 1", model.Channel(), device, 3);
        channel12 = Insert(tree, L"channel 2", model.Channel(), device, 12);
        tree.ExpandBranch(area, TVE_EXPAND);
        // The wall and the group tree sit right of the tree in the same window.
        wall = host.parent.Child(L"STATIC", 0, 401, 300, 0, 300, 200);
        groupTree = host.parent.Child(L"STATIC", 0, 402, 300, 300, 200, 150);
        wallWnd.Attach(wall);
        groupWnd.Attach(groupTree);
        targets.wall = &wallWnd;
        targets.deviceDlg = &deviceDlg.cwnd;
        targets.pollDlg = &pollDlg.cwnd;
        targets.mapView = &mapView.cwnd;
        SetTreeDropTargets(&targets);
    }
    void TearDown() override {
        SetTreeDropTargets(nullptr);
        wallWnd.Detach();
        groupWnd.Detach();
        CXTreeCtrl::s_pfnGetTickCount = [] { return ::GetTickCount(); };
    }
    CWnd wallWnd, groupWnd;

    // Press, then TVN_BEGINDRAG from the tree after `delay` ms, as the tree sends it.
    void BeginDrag(HTREEITEM item, DWORD delay = 20) { BeginDragOn(tree, item, delay); }
    void BeginDragOn(CXTreeCtrl& from, HTREEITEM item, DWORD delay = 20) {
        from.m_dwPressTick = g_tick;
        g_tick += delay;
        NMTREEVIEW nm{};
        nm.hdr.hwndFrom = from.m_hWnd;
        nm.hdr.idFrom = UINT_PTR(from.GetDlgCtrlID());
        nm.hdr.code = TVN_BEGINDRAG;
        nm.itemNew.hItem = item;
        nm.itemNew.lParam = LPARAM(from.GetItemData(item));
        nm.ptDrag = CPoint(20, 20);
        host.host.SendMessage(WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm));
    }
    static bool ImageListDragRuns() { return ::ImageList_GetDragImage(nullptr, nullptr) != nullptr; }
    // Wine's tree makes an empty drag image, so the tree's own image drag does not start
    // there: one of the test's images stands in for it, so that its end can be seen.
    void EnsureAnImageDragRuns() {
        if (!ImageListDragRuns()) {
            ASSERT_TRUE(::ImageList_BeginDrag(images.m_hImageList, 0, 8, 8));
        }
    }
    // Mouse move and release at a point of the host window.
    void DropAt(int x, int y) {
        CPoint p(x, y);
        ::ClientToScreen(host.parent.hwnd(), &p);
        tree.ScreenToClient(&p);
        tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        EXPECT_FALSE(tree.m_bDragging);
        EXPECT_NE(::GetCapture(), tree.m_hWnd);
    }
    static Posted Drop(HTREEITEM item) { return Posted{WM_TREE_DROP, WPARAM(item), 0}; }
};

using Msgs = std::vector<Posted>;

TEST_F(DragTreeTest, WallModesDropChannelsOnTheWallAboveItsToolBar) {
    for (int mode : {0, 1}) {
        tree.m_nDragMode = mode;
        Receiver& receiver = mode == 0 ? deviceDlg : pollDlg;
        BeginDrag(channel);
        ASSERT_TRUE(tree.m_bDragging) << mode;
        EXPECT_EQ(::GetCapture(), tree.m_hWnd);
        DropAt(400, 100);
        EXPECT_TRUE(tree.m_bDropAccepted);
        EXPECT_EQ(receiver.Take(), (Msgs{Drop(channel)})) << mode;

        BeginDrag(channel);
        DropAt(400, 170);  // the wall's tool bar
        EXPECT_FALSE(tree.m_bDropAccepted);
        BeginDrag(channel12);  // image 12 travels but never lands
        DropAt(400, 100);
        EXPECT_FALSE(tree.m_bDropAccepted);
        BeginDrag(channel);
        DropAt(100, 100);  // back on the tree
        EXPECT_TRUE(receiver.Take().empty()) << mode;
    }
    // No wall shown: nothing lands.
    targets.wall = nullptr;
    tree.m_nDragMode = 0;
    BeginDrag(channel);
    DropAt(400, 100);
    EXPECT_TRUE(deviceDlg.Take().empty());
    EXPECT_TRUE(pollDlg.Take().empty());
}

TEST_F(DragTreeTest, DragsAreRefusedByDelayKindAndSwitch) {
    tree.m_nDragMode = 0;
    BeginDrag(channel, 5);  // within 10 ms of the press
    EXPECT_FALSE(tree.m_bDragging);
    BeginDrag(device);  // not a channel
    EXPECT_FALSE(tree.m_bDragging);
    tree.m_bEnableDrag = FALSE;
    BeginDrag(channel);
    EXPECT_FALSE(tree.m_bDragging);
    tree.m_bEnableDrag = TRUE;
    HTREEITEM bare = Insert(tree, L"no record", 0, device);
    BeginDrag(bare);
    EXPECT_FALSE(tree.m_bDragging);

    // Mode 1: no group node, no channel whose own or parent's data is -1.
    tree.m_nDragMode = 1;
    BeginDrag(device);
    EXPECT_FALSE(tree.m_bDragging);
    HTREEITEM group = Insert(tree, L"group", DWORD_PTR(-1), TVI_ROOT);
    HTREEITEM inGroup = Insert(tree, L"in group", model.Channel(), group);
    HTREEITEM minusOne = Insert(tree, L"minus one", DWORD_PTR(-1), device);
    BeginDrag(inGroup);
    EXPECT_FALSE(tree.m_bDragging);
    BeginDrag(minusOne);
    EXPECT_FALSE(tree.m_bDragging);
    BeginDrag(channel);
    EXPECT_TRUE(tree.m_bDragging);
    DropAt(100, 100);

    // Mode -1: a channel drags, nothing is posted anywhere.
    tree.m_nDragMode = -1;
    BeginDrag(channel);
    EXPECT_TRUE(tree.m_bDragging);
    DropAt(400, 100);
    EXPECT_TRUE(deviceDlg.Take().empty());
    EXPECT_TRUE(pollDlg.Take().empty());
    EXPECT_TRUE(mapView.Take().empty());
}

TEST_F(DragTreeTest, MapModeNeedsAShownMapAndItsVisiblePart) {
    tree.m_nDragMode = 2;
    targets.visible = CRect(0, 0, 60, 40);  // in the map view's client coordinates
    mapView.cwnd.SetWindowPos(nullptr, 450, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect view;
    mapView.cwnd.GetWindowRect(&view);
    CPoint inside(view.left + 30, view.top + 20), outside(view.left + 100, view.top + 60);
    ::ScreenToClient(host.parent.hwnd(), &inside);
    ::ScreenToClient(host.parent.hwnd(), &outside);

    BeginDrag(channel);
    DropAt(inside.x, inside.y);  // no map shown
    EXPECT_TRUE(mapView.Take().empty());
    targets.mapShown = TRUE;
    BeginDrag(channel);
    DropAt(outside.x, outside.y);
    EXPECT_TRUE(mapView.Take().empty());
    BeginDrag(channel);
    DropAt(inside.x, inside.y);
    EXPECT_EQ(mapView.Take(), (Msgs{Drop(channel)}));
}

TEST_F(DragTreeTest, TargetModesDropOnTheTargetsTree) {
    tree.m_nDragMode = 3;
    tree.m_pTargetDlg = &targetDlg.cwnd;
    BeginDrag(channel);
    DropAt(350, 350);  // no drop tree named yet
    EXPECT_TRUE(targetDlg.Take().empty());

    // The target's drop tree is given in the target's client coordinates: use the
    // host as target and its group tree as the drop tree.
    tree.m_pTargetDlg = &host.host;
    tree.m_pTargetTree = &groupWnd;
    BeginDrag(channel);
    DropAt(350, 350);
    EXPECT_EQ(host.parent.Take(), (Msgs{Drop(channel)}));
    BeginDrag(channel);
    DropAt(350, 250);
    EXPECT_TRUE(host.parent.Take().empty());

    // Mode 4 drags any item with a record, whatever its kind.
    tree.m_nDragMode = 4;
    BeginDrag(device);
    ASSERT_TRUE(tree.m_bDragging);
    DropAt(350, 350);
    EXPECT_EQ(host.parent.Take(), (Msgs{Drop(device)}));
    HTREEITEM none = Insert(tree, L"none", DWORD_PTR(-1), TVI_ROOT);
    BeginDrag(none);
    EXPECT_FALSE(tree.m_bDragging);
}

// Items deleted while a channel is dragged (a login rebuilding a device's rows):
// losing the dragged item, or its device, ends the drag with no drop; losing
// another item does not disturb it.
TEST_F(DragTreeTest, ADragWhoseItemIsDeletedDropsNothing) {
    struct Case {
        const char* what;
        bool draggedGoes;  // else the other channel goes
        bool withDevice;
    };
    const Case cases[] = {
        {"the dragged channel goes", true, false},
        {"its device goes with its channels", true, true},
        {"another channel goes", false, false},
    };
    tree.m_nDragMode = 3;
    tree.m_pTargetDlg = &host.host;
    tree.m_pTargetTree = &groupWnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HTREEITEM dev = Insert(tree, L"device 2", model.Server(true), area);
        HTREEITEM dragged = Insert(tree, L"ch a", model.Channel(), dev, 3);
        HTREEITEM other = Insert(tree, L"ch b", model.Channel(), dev, 3);
        tree.Expand(dev, TVE_EXPAND);
        BeginDrag(dragged);
        ASSERT_TRUE(tree.m_bDragging);
        tree.DeleteItem(c.withDevice ? dev : c.draggedGoes ? dragged : other);
        EXPECT_EQ(bool(tree.m_bDragging), !c.draggedGoes);
        DropAt(350, 350);
        EXPECT_EQ(host.parent.Take(), c.draggedGoes ? Msgs{} : Msgs{Drop(dragged)});
        if (!c.withDevice) tree.DeleteItem(dev);
    }
}

// The release of a drag can go elsewhere (a context menu on the right button, a box that
// shows up): the drag ends there, its image goes, and a later release drops nothing.
TEST_F(DragTreeTest, ADragEndsWhenTheMouseIsTaken) {
    struct Case {
        const char* name;
        std::function<void(DragTreeTest&)> lose;
    } const cases[] = {
        {"mouse taken", [](DragTreeTest& t) { ::SetCapture(t.host.parent.hwnd()); }},
        {"capture released", [](DragTreeTest&) { ::ReleaseCapture(); }},
        {"cancel mode", [](DragTreeTest& t) { t.tree.SendMessage(WM_CANCELMODE); }},
    };
    tree.m_nDragMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginDrag(channel);
        ASSERT_TRUE(tree.m_bDragging);
        EnsureAnImageDragRuns();
        c.lose(*this);
        EXPECT_FALSE(tree.m_bDragging);
        EXPECT_EQ(tree.m_pDragImage, nullptr);
        EXPECT_FALSE(ImageListDragRuns());
        if (::GetCapture() == host.parent.hwnd()) ::ReleaseCapture();
        DropAt(400, 100);  // over the wall
        EXPECT_TRUE(deviceDlg.Take().empty());
    }
    // The next drag is a whole one.
    BeginDrag(channel);
    DropAt(400, 100);
    EXPECT_EQ(deviceDlg.Take(), (Msgs{Drop(channel)}));
}

// A tree that goes away mid-drag (its dialog closed from the keyboard) takes its drag
// with it, whether its window is destroyed first or the object goes with the window alive.
TEST_F(DragTreeTest, ATreeGoingAwayMidDragEndsTheDrag) {
    for (bool windowFirst : {true, false}) {
        SCOPED_TRACE(windowFirst ? "window destroyed" : "object deleted");
        auto other = std::make_unique<CXTreeCtrl>();
        ASSERT_TRUE(other->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 400), &host.host, kTreeId + 1));
        other->SetImageList(&images, TVSIL_NORMAL);
        HTREEITEM item = Insert(*other, L"channel", model.Channel(), TVI_ROOT, 3);
        other->m_nDragMode = 0;
        BeginDragOn(*other, item);
        ASSERT_TRUE(other->m_bDragging);
        EnsureAnImageDragRuns();
        HWND gone = other->m_hWnd;
        if (windowFirst) {
            other->DestroyWindow();
            EXPECT_FALSE(other->m_bDragging);
        }
        other.reset();
        EXPECT_FALSE(ImageListDragRuns());
        EXPECT_NE(::GetCapture(), gone);
    }
    tree.m_nDragMode = 0;
    BeginDrag(channel);
    DropAt(400, 100);
    EXPECT_EQ(deviceDlg.Take(), (Msgs{Drop(channel)}));
}

TEST_F(DragTreeTest, ExpandBranchReachesEveryDescendant) {
    HTREEITEM second = Insert(tree, L"device 2", model.Server(true), area);
    HTREEITEM ch = Insert(tree, L"ch", model.Channel(), second);
    Insert(tree, L"ch2", model.Channel(), ch);
    tree.ExpandBranch(area, TVE_EXPAND);
    EXPECT_TRUE(tree.GetItemState(ch, TVIS_EXPANDED) & TVIS_EXPANDED);
    tree.ExpandBranch(area, TVE_COLLAPSE);
    EXPECT_FALSE(tree.GetItemState(area, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(tree.GetItemState(device, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(tree.GetItemState(ch, TVIS_EXPANDED) & TVIS_EXPANDED);
    tree.ExpandBranch(nullptr, TVE_EXPAND);  // nothing
}

// The WM_SETREDRAW messages sent to one window, as a hook of the thread sees them.
struct RedrawLog {
    static inline HWND watched = nullptr;
    static inline std::vector<WPARAM> sent;
    HHOOK hook;
    explicit RedrawLog(HWND window) {
        watched = window;
        sent.clear();
        hook = ::SetWindowsHookExW(WH_CALLWNDPROC, Seen, nullptr, ::GetCurrentThreadId());
    }
    ~RedrawLog() { ::UnhookWindowsHookEx(hook); }
    static LRESULT CALLBACK Seen(int code, WPARAM w, LPARAM l) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(l);
        if (code == HC_ACTION && m->hwnd == watched && m->message == WM_SETREDRAW) sent.push_back(m->wParam);
        return ::CallNextHookEx(nullptr, code, w, l);
    }
};

TEST_F(DragTreeTest, AFirstExpansionDrawsOnceAndLeavesAHeldTreeHeld) {
    HTREEITEM second = Insert(tree, L"device 2", model.Server(true), area);
    Insert(tree, L"ch", model.Channel(), second);
    HTREEITEM third = Insert(tree, L"device 3", model.Server(true), area);
    Insert(tree, L"ch", model.Channel(), third);
    RedrawLog log(tree.m_hWnd);
    ASSERT_TRUE(log.hook);
    {
        DrawingHold hold;
        hold.Hold(tree.m_hWnd);
        ASSERT_TRUE(hold.Held());
        RedrawLog::sent.clear();
        tree.Expand(second, TVE_EXPAND);
        EXPECT_TRUE(tree.GetItemState(second, TVIS_EXPANDED) & TVIS_EXPANDED);
        EXPECT_EQ(RedrawLog::sent, std::vector<WPARAM>{}) << "drawing turned on inside a hold";
        EXPECT_FALSE(tree.GetStyle() & WS_VISIBLE);
    }
    EXPECT_TRUE(tree.GetStyle() & WS_VISIBLE);
    // Not held: off for the expansion, on again at its end.
    RedrawLog::sent.clear();
    tree.Expand(third, TVE_EXPAND);
    EXPECT_TRUE(tree.GetItemState(third, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(RedrawLog::sent, (std::vector<WPARAM>{FALSE, TRUE}));
}

// ---- check-box channel tree ----

std::vector<CString> g_boxes;

struct ChannelTreeTest : ::testing::Test {
    TreeHost host;
    CRecordTreeCtrlEx tree;
    Model model;
    HTREEITEM area = nullptr, devA = nullptr, devB = nullptr, devOff = nullptr;
    std::vector<HTREEITEM> chA, chB, chOff;

    void SetUp() override {
        ctltest::LoadNumberedLanguage();
        g_boxes.clear();
        CRecordTreeCtrlEx::s_pfnShowMessageBox = [](CWnd*, const CString& text, const CString&, UINT) {
            g_boxes.push_back(text);
            return IDOK;
        };
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 300, 480),
                                &host.host, kTreeId));
        // The check-box style set after creation, as the owners do.
        tree.ModifyStyle(0, TVS_CHECKBOXES);
        area = Insert(tree, L"area", model.Area(), TVI_ROOT);
        devA = Insert(tree, L"A", model.Server(true), area);
        for (int i = 0; i < 20; ++i)
            chA.push_back(Insert(tree, (L"a" + std::to_wstring(i)).c_str(), model.Channel(), devA));
        devB = Insert(tree, L"B", model.Server(true), area);
        for (int i = 0; i < 2; ++i) chB.push_back(Insert(tree, L"b", model.Channel(), devB));
        devOff = Insert(tree, L"off", model.Server(false), area);
        chOff.push_back(Insert(tree, L"o", model.Channel(), devOff));
        tree.Expand(area, TVE_EXPAND);
        tree.Expand(devA, TVE_EXPAND);
        for (HTREEITEM i : {area, devA, devB, devOff}) tree.SetCheck(i, FALSE);
        for (auto* list : {&chA, &chB, &chOff})
            for (HTREEITEM i : *list) tree.SetCheck(i, FALSE);
    }
    void TearDown() override {
        CRecordTreeCtrlEx::s_pfnShowMessageBox = [](CWnd*, const CString&, const CString&, UINT) { return IDOK; };
    }

    // A point on the item's check box, the item scrolled into view.
    bool BoxPoint(HTREEITEM item, CPoint* at) {
        tree.EnsureVisible(item);
        CRect rc;
        if (!tree.GetItemRect(item, &rc, TRUE)) return false;
        const int y = rc.CenterPoint().y;
        for (int px = rc.left - 1; px >= 0; --px) {
            UINT flags = 0;
            if (tree.HitTest(CPoint(px, y), &flags) == item && (flags & TVHT_ONITEMSTATEICON)) {
                *at = CPoint(px - 3, y);
                return true;
            }
        }
        return false;
    }
    // A real click on the item's check box: the tree gets the button press and release.
    void ClickBox(HTREEITEM item) {
        tree.EnsureVisible(item);
        CRect rc;
        ASSERT_TRUE(tree.GetItemRect(item, &rc, TRUE));
        int y = rc.CenterPoint().y, x = -1;
        if (CPoint at; BoxPoint(item, &at)) x = at.x;
        if (x < 0) {
            std::string flags;
            for (int px = 0; px < rc.right; px += 2) {
                UINT f = 0;
                tree.HitTest(CPoint(px, y), &f);
                flags += std::to_string(px) + ":" + std::to_string(f) + " ";
            }
            ADD_FAILURE() << "no check box found; text " << rc.left << ".." << rc.right << " flags " << flags;
            return;
        }
        // The release waits in the queue for the tree's own press tracking.
        tree.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        rig::Pump();
    }
    int Checked(const std::vector<HTREEITEM>& items) {
        int n = 0;
        for (HTREEITEM i : items) n += tree.GetCheck(i) ? 1 : 0;
        return n;
    }
};

TEST_F(ChannelTreeTest, DeviceBoxChecksUpToSixteenOfItsChannels) {
    ClickBox(devA);
    EXPECT_EQ(Checked(chA), 16);
    EXPECT_TRUE(tree.GetCheck(chA[15]));
    EXPECT_FALSE(tree.GetCheck(chA[16]));
    EXPECT_TRUE(tree.GetCheck(devA));
    EXPECT_EQ(tree.m_nCheckedCount, 16);
    EXPECT_EQ(tree.GetCheckedChannelCount(), 16);

    ClickBox(chA[17]);  // a 17th: nothing, silently
    EXPECT_FALSE(tree.GetCheck(chA[17]));
    EXPECT_TRUE(g_boxes.empty());
    ClickBox(chA[3]);  // unchecking one...
    EXPECT_FALSE(tree.GetCheck(chA[3]));
    EXPECT_FALSE(tree.GetCheck(devA));
    ClickBox(chA[17]);  // ...allows another
    EXPECT_TRUE(tree.GetCheck(chA[17]));
    EXPECT_EQ(tree.GetCheckedChannelCount(), 16);

    ClickBox(devA);  // an unchecked device box at the limit stays as it is
    EXPECT_FALSE(tree.GetCheck(devA));
    EXPECT_EQ(Checked(chA), 16);
    EXPECT_TRUE(g_boxes.empty());

    for (int i = 0; i < 3; ++i) ClickBox(chA[i]);  // 13 left
    ClickBox(devA);                                // checks the next unchecked ones up to 16, the box shows checked
    EXPECT_TRUE(tree.GetCheck(devA));
    EXPECT_EQ(tree.GetCheckedChannelCount(), 16);
    ClickBox(devA);  // a checked device box unchecks all its channels
    EXPECT_FALSE(tree.GetCheck(devA));
    EXPECT_EQ(Checked(chA), 0);
    EXPECT_EQ(tree.m_nCheckedCount, 0);
}

TEST_F(ChannelTreeTest, OneDeviceAtATime) {
    ClickBox(chA[0]);
    ASSERT_TRUE(tree.GetCheck(chA[0]));
    ClickBox(chB[0]);
    EXPECT_FALSE(tree.GetCheck(chB[0]));
    ClickBox(devB);
    EXPECT_FALSE(tree.GetCheck(devB));
    EXPECT_EQ(Checked(chB), 0);
    EXPECT_EQ(g_boxes, (std::vector<CString>{L"S938", L"S938"}));

    ClickBox(chA[0]);  // free again
    EXPECT_FALSE(tree.GetCheck(chA[0]));
    ClickBox(devB);
    EXPECT_EQ(Checked(chB), 2);
    EXPECT_TRUE(tree.GetCheck(devB));
    ClickBox(devB);
    EXPECT_EQ(Checked(chB), 0);
    EXPECT_FALSE(tree.GetCheck(devB));
    EXPECT_EQ(g_boxes.size(), 2u);
}

TEST_F(ChannelTreeTest, DevicesNotLoggedInAndPlayedBackChannels) {
    ClickBox(chOff[0]);
    EXPECT_FALSE(tree.GetCheck(chOff[0]));
    ClickBox(devOff);
    EXPECT_FALSE(tree.GetCheck(devOff));
    EXPECT_TRUE(g_boxes.empty());

    // The last channel of B completes the device's box.
    ClickBox(chB[0]);
    EXPECT_FALSE(tree.GetCheck(devB));
    ClickBox(chB[1]);
    EXPECT_TRUE(tree.GetCheck(devB));
    EXPECT_EQ(tree.m_nCheckedCount, 2);

    // A channel being played back unchecks but stays counted until the next recount.
    reinterpret_cast<_CHANNEL_INFO__*>(tree.GetItemData(chB[1]))->PlaybackHandle = 7;
    ClickBox(chB[1]);
    EXPECT_FALSE(tree.GetCheck(chB[1]));
    EXPECT_EQ(tree.m_nCheckedCount, 2);
    EXPECT_EQ(tree.GetCheckedChannelCount(), 1);

    // Boxes of other kinds never change.
    ClickBox(area);
    EXPECT_FALSE(tree.GetCheck(area));
}

// The kept count drifts (a played-back channel unchecked, items deleted under it): a device
// box counts the checked channels again before it checks any.
TEST_F(ChannelTreeTest, DeviceBoxStartsFromTheChannelsCheckedNow) {
    HTREEITEM devC = Insert(tree, L"C", model.Server(true), area);
    std::vector<HTREEITEM> chC;
    for (int i = 0; i < 16; ++i) chC.push_back(Insert(tree, L"c", model.Channel(), devC));
    for (HTREEITEM i : chC) tree.SetCheck(i, FALSE);
    tree.SetCheck(devC, FALSE);

    ClickBox(chB[0]);
    ClickBox(chB[1]);
    ASSERT_TRUE(tree.GetCheck(devB));
    reinterpret_cast<_CHANNEL_INFO__*>(tree.GetItemData(chB[0]))->PlaybackHandle = 7;
    ClickBox(chB[0]);  // played back: unchecked but still counted
    ASSERT_FALSE(tree.GetCheck(chB[0]));
    ClickBox(devB);
    ASSERT_EQ(Checked(chB), 0);
    ClickBox(devC);
    EXPECT_EQ(Checked(chC), 16);

    tree.DeleteItem(devC);  // the device deleted with its 16 checked channels
    ClickBox(devB);
    EXPECT_EQ(Checked(chB), 2);
    EXPECT_TRUE(g_boxes.empty());
}

// The tree keeps its checked items beside the control: whatever changes the boxes or the items
// (the program's own box changes, deletions of an item, a branch or all, a copy made anew, new
// data, the keyboard, a double click), the count, the checked channels in tree order and the
// one-device rule answer as a walk of the whole tree would.
TEST_F(ChannelTreeTest, TheKeptCheckedItemsFollowEveryChangeOfTheTree) {
    auto kindOf = [&](HTREEITEM item) {
        const auto* record = reinterpret_cast<const BYTE*>(tree.GetItemData(item));
        return record ? int(*record) : -1;
    };
    // The checked channels in tree order, and whether a box of another device than B is checked.
    auto walk = [&](bool* otherThanB) {
        std::vector<HTREEITEM> out;
        *otherThanB = false;
        std::function<void(HTREEITEM)> visit = [&](HTREEITEM item) {
            for (; item; item = tree.GetNextSiblingItem(item)) {
                if (tree.GetCheck(item)) {
                    if (kindOf(item) == NODE_CHANNEL) out.push_back(item);
                    if (kindOf(item) == NODE_CHANNEL && tree.GetParentItem(item) != devB) *otherThanB = true;
                    if (kindOf(item) == NODE_SERVER && item != devB) *otherThanB = true;
                }
                visit(tree.GetChildItem(item));
            }
        };
        visit(tree.GetRootItem());
        return out;
    };
    auto children = [&](HTREEITEM device) {
        std::vector<HTREEITEM> out;
        for (HTREEITEM c = tree.GetChildItem(device); c; c = tree.GetNextSiblingItem(c)) out.push_back(c);
        return out;
    };
    auto copyAnew = [&] {
        area = Insert(tree, L"area", model.Area(), TVI_ROOT);
        devA = Insert(tree, L"A", model.Server(true), area);
        for (int i = 0; i < 3; ++i) Insert(tree, L"a", model.Channel(), devA);
        devB = Insert(tree, L"B", model.Server(true), area);
        for (int i = 0; i < 2; ++i) Insert(tree, L"b", model.Channel(), devB);
        for (HTREEITEM i : {area, devA, devB}) tree.Expand(i, TVE_EXPAND);
        chA = children(devA);
        chB = children(devB);
        for (HTREEITEM i : {area, devA, devB, chA[0], chA[1], chA[2], chB[0], chB[1]}) tree.SetCheck(i, FALSE);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool triesB;  // then a click on B's first channel box, which is unchecked
    } const cases[] = {
        {"channels of A checked by the program",
         [&] {
             for (int i : {5, 0, 2}) tree.SetCheck(chA[size_t(i)]);
         },
         true},
        {"one of them deleted", [&] { tree.DeleteItem(chA[0]); }, true},
        {"one unchecked by the program", [&] { tree.SetCheck(chA[2], FALSE); }, true},
        {"A deleted with its checked channel", [&] { tree.DeleteItem(devA); }, true},
        {"A back, two of its channels inserted checked",
         [&] {
             devA = Insert(tree, L"A", model.Server(true), area);
             tree.SetCheck(devA, FALSE);
             for (int i = 0; i < 4; ++i)
                 tree.InsertItem(TVIF_TEXT | TVIF_PARAM | TVIF_STATE, L"a", 0, 0, INDEXTOSTATEIMAGEMASK(i % 2 ? 2 : 1),
                                 TVIS_STATEIMAGEMASK, LPARAM(model.Channel()), devA, TVI_LAST);
             tree.Expand(devA, TVE_EXPAND);
             chA = children(devA);
         },
         true},
        {"a checked channel given an area's record", [&] { tree.SetItemData(chA[1], model.Area()); }, true},
        {"A's branch reset by a collapse", [&] { tree.Expand(devA, TVE_COLLAPSE | TVE_COLLAPSERESET); }, true},
        {"the tree cleared with B's channels checked",
         [&] {
             tree.SetCheck(chB[0]);
             tree.SetCheck(chB[1]);
             tree.DeleteAllItems();
         },
         false},
        {"the tree copied anew", copyAnew, true},
        {"a channel of A toggled with the space bar",
         [&] {
             tree.SelectItem(chA[1]);
             tree.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
             tree.SendMessage(WM_CHAR, L' ', 0);
             tree.SendMessage(WM_KEYUP, VK_SPACE, 0);
         },
         true},
        {"a channel of A checked by a click", [&] { ClickBox(chA[2]); }, true},
        {"a channel of A's box double-clicked",
         [&] {
             CPoint at;
             ASSERT_TRUE(BoxPoint(chA[0], &at));
             tree.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
             rig::Pump();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        bool otherThanB = false;
        const std::vector<HTREEITEM> expected = walk(&otherThanB);
        EXPECT_EQ(tree.GetCheckedChannelCount(), int(expected.size()));
        EXPECT_EQ(tree.GetCheckedChannels(), expected);
        if (!c.triesB) continue;
        g_boxes.clear();
        ClickBox(chB[0]);
        EXPECT_EQ(g_boxes.size(), otherThanB ? 1u : 0u);
        EXPECT_EQ(bool(tree.GetCheck(chB[0])), !otherThanB);
        if (!otherThanB) ClickBox(chB[0]);  // unchecked again
    }
}

TEST_F(ChannelTreeTest, FindItemByDataSearchesFromStartOnward) {
    DWORD_PTR first = tree.GetItemData(chA[0]), later = tree.GetItemData(chA[5]);
    EXPECT_EQ(tree.FindItemByData(nullptr, first), chA[0]);
    EXPECT_EQ(tree.FindItemByData(nullptr, tree.GetItemData(chOff[0])), chOff[0]);
    EXPECT_EQ(tree.FindItemByData(chA[3], later), chA[5]);
    EXPECT_EQ(tree.FindItemByData(chA[3], first), nullptr);                   // earlier sibling
    EXPECT_EQ(tree.FindItemByData(chA[3], tree.GetItemData(devA)), nullptr);  // parent
    EXPECT_EQ(tree.FindItemByData(devA, tree.GetItemData(chB[1])), chB[1]);   // a later sibling's child
    EXPECT_EQ(tree.FindItemByData(nullptr, DWORD_PTR(0x1234)), nullptr);
}

}  // namespace
