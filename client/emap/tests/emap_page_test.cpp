// The e-map page over a seeded database: layout and zoom, the map tree and its
// commands, the view's pins, drops, clicks and menus, the device-tree copy and
// a screenshot of a map with its pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emap_fixture.h"
#include "lang_ids.h"
#include "lock_order.h"
#include "record_tree_ctrl.h"

// MFC works on one global application object, which this test program supplies itself. Being a
// global, it exists before the environment below calls AfxWinInit.
CVistrelApp theApp;

using namespace emaptest;

namespace {

// Initialises MFC by hand, since googletest's main does not do it. An environment's SetUp runs
// before the first test, hence before any fixture creates a window.
struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
// googletest takes ownership and deletes the environment. The variable exists so that the
// registration runs during static initialisation, ahead of the tests.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Returns the texts of the direct children only, in sibling order; a deeper level needs a call of
// its own. An item without children gives an empty list.
std::vector<std::wstring> Children(CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<std::wstring> out;
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
        out.push_back(tree.GetItemText(c).GetString());
    return out;
}

// Counts the rows a SELECT returns, so the tests pass whole queries, with their parameters bound
// to the question marks.
int Count(LPCWSTR sql, DbParams params = {}) { return CountRows(sql, params); }

}  // namespace

TEST_F(EmapTest, PageLaysOutItsChildrenAndTheWideMapButtonFoldsThePanels) {
    // The parameter is the width of either side panel. With 244 the map lies between x = 244 and x
    // = 956; with 0 both panels have no width and the map takes all 1200 pixels. The tool bar
    // keeps its 46 pixels in both states.
    auto expectLayout = [&](int s) {
        EXPECT_EQ(RectIn(page_.m_dlgToolBar, page_), CRect(0, 0, 1200, 46));
        EXPECT_EQ(RectIn(page_.m_dlgDevice, page_), CRect(0, 46, s, 800));
        EXPECT_EQ(RectIn(page_.m_dlgPicture, page_), CRect(1200 - s, 46, 1200, 800));
        EXPECT_EQ(RectIn(page_.m_dlgMapMng, page_), CRect(s, 46, 1200 - s, 800));
    };
    expectLayout(244);
    // The tree inside its panel.
    EXPECT_EQ(RectIn(*tree_, page_.m_dlgPicture), CRect(15, 67, 244 - 15, 754 - 15));
    // One button does both: the first press folds the panels, the second brings them back to their
    // old width.
    rig::Click(page_.m_dlgToolBar.m_hWnd, IDC_MAP_MAX_SIZE);
    expectLayout(0);
    rig::Click(page_.m_dlgToolBar.m_hWnd, IDC_MAP_MAX_SIZE);
    expectLayout(244);

    // Tool bar: zoom in, zoom out, real size, wide map from the left, 10 pixels apart.
    CRect out = RectIn(page_.m_dlgToolBar.m_btnZoomOut, page_.m_dlgToolBar);
    const int bw = out.Width();
    // The left edge of the first button. For a button 40 wide it is 600 - 20 - 80 = 500, and the
    // next ones start at 550, 600 and 650.
    const int x0 = 1200 / 2 - bw / 2 - 2 * bw;
    EXPECT_EQ(RectIn(page_.m_dlgToolBar.m_btnZoomIn, page_.m_dlgToolBar).left, x0);
    EXPECT_EQ(out.left, x0 + bw + 10);
    // The same grid counted from the middle: with 40-pixel buttons 600 - 20 + 20 = 600, which
    // equals x0 plus two steps of 50.
    EXPECT_EQ(RectIn(page_.m_dlgToolBar.m_btnRealSize, page_.m_dlgToolBar).left, 1200 / 2 - bw / 2 + 20);
    EXPECT_EQ(RectIn(page_.m_dlgToolBar.m_btnMaxSize, page_.m_dlgToolBar).left, x0 + 3 * (bw + 10));
    EXPECT_EQ(out.top, 5);
}

// Starts on Floor, the default map, 1000 pixels wide and shown at level 5, which is 100 %. Levels
// 1 and 2 mean 10 % and 20 %, and from 3 on each level adds 20 %, so level 10 is 200 %.
TEST_F(EmapTest, ZoomButtonsStopAtOneAndTen) {
    ASSERT_TRUE(view_->m_bPictureLoaded);
    HWND bar = page_.m_dlgToolBar.m_hWnd;
    // Five of the seven clicks lead from 5 to 10 and the other two have to change nothing; 1000
    // pixels at 200 % are 2000.
    for (int i = 0; i < 7; ++i) rig::Click(bar, IDC_MAP_ZOOM_IN);
    EXPECT_EQ(view_->m_nZoomLevel, 10);
    EXPECT_EQ(view_->m_rcPicture.Width(), 2000);
    // Nine clicks lead from 10 down to 1 and three are spare. At 10 % the picture is 100 pixels
    // wide.
    for (int i = 0; i < 12; ++i) rig::Click(bar, IDC_MAP_ZOOM_OUT);
    EXPECT_EQ(view_->m_nZoomLevel, 1);
    EXPECT_EQ(view_->m_rcPicture.Width(), 100);
    rig::Click(bar, IDC_MAP_ZOOM_OUT);
    EXPECT_EQ(view_->m_nZoomLevel, 1);
    rig::Click(bar, IDC_MAP_ZOOM_IN);
    EXPECT_EQ(view_->m_rcPicture.Width(), 200);  // level 2: 20 %
    rig::Click(bar, IDC_MAP_ZOOM_IN);
    EXPECT_EQ(view_->m_rcPicture.Width(), 600);  // level 3: 60 %
    // Goes back to level 5 from wherever the zoom stands, here from level 3.
    rig::Click(bar, IDC_MAP_REAL_SIZE);
    EXPECT_EQ(view_->m_nZoomLevel, 5);
    EXPECT_EQ(view_->m_rcPicture.Width(), 1000);
    // Without a map the level changes alone; the next map starts at 5 anyway.
    Show(-1);
    rig::Click(bar, IDC_MAP_ZOOM_IN);
    EXPECT_EQ(view_->m_nZoomLevel, 6);
    Show(site_);
    EXPECT_EQ(view_->m_nZoomLevel, 5);
}

TEST_F(EmapTest, TreeShowsTheMapsAndTheDefaultMap) {
    HTREEITEM root = tree_->GetRootItem();
    EXPECT_EQ(std::wstring(tree_->GetItemText(root)), GetLangString(lang::kEMapTreeRoot).GetString());
    // The root carries -1 in place of a map id, the value the view also holds while no map is
    // shown.
    EXPECT_EQ(int(tree_->GetItemData(root)), -1);
    EXPECT_EQ(Children(*tree_, root), (std::vector<std::wstring>{L"Site", L"Annex"}));
    // Floor hangs below Site because its ParentMapID names it; it must not appear among the root's
    // children as well.
    EXPECT_EQ(Children(*tree_, MapItem(site_)), (std::vector<std::wstring>{L"Floor"}));
    int image = -1, selected = -1;
    tree_->GetItemImage(MapItem(floor_), image, selected);
    EXPECT_EQ(image, 37);
    // The "TRUE" map is shown, selected and current.
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, MapItem(floor_));
    EXPECT_EQ(tree_->GetSelectedItem(), MapItem(floor_));
    EXPECT_EQ(view_->m_nCurMapID, floor_);
    EXPECT_TRUE(view_->m_bPictureLoaded);
    EXPECT_EQ(view_->m_nZoomLevel, 5);
    EXPECT_FALSE(tree_->m_bEnableDrag);

    // Without devices only the root shows.
    CPtrList saved;
    while (!g_ServerList.IsEmpty()) saved.AddTail(g_ServerList.RemoveHead());
    // Built while the device list is empty. The devices go back right after it, in their old order
    // since both loops move from head to tail, so the rest of the fixture meets the list it
    // seeded.
    page_.m_dlgPicture.BuildMapTree();
    while (!saved.IsEmpty()) g_ServerList.AddTail(static_cast<_SERVER_INFO__*>(saved.RemoveHead()));
    EXPECT_TRUE(Children(*tree_, tree_->GetRootItem()).empty());
    // The second build must replace the old root, not add another beside it.
    EXPECT_EQ(tree_->GetNextSiblingItem(tree_->GetRootItem()), nullptr);
}

TEST_F(EmapTest, PinsSitAtTheirStoredPointsAtEveryLevel) {
    Show(site_);
    CMapPin* cam = Pin(0, ch01Pin_);
    CMapPin* area = Pin(1, area_);
    ASSERT_TRUE(cam && area);
    EXPECT_TRUE(cam->IsWindowVisible());
    EXPECT_EQ(Pin(0, doorPin_), nullptr);  // on another map: no window
    // The levels cover both scale rules: 5, 10 and 3 give 1.0, 2.0 and 0.6 through level / 5, and
    // 1 gives 0.1 through level / 10.
    for (int level : {5, 10, 3, 1}) {
        view_->Relayout(level);
        // For CH01, stored at (200, 150), the expected offset from the picture's corner is (400,
        // 300) at level 10, (120, 90) at level 3 and (20, 15) at level 1.
        const double s = level <= 2 ? level / 10.0 : level / 5.0;
        for (auto [pin, x, y] : {std::tuple{cam, 200, 150}, std::tuple{area, 60, 50}}) {
            CRect client;
            pin->GetClientRect(&client);
            const CPoint c = Centre(pin);
            // One pixel is allowed, since both the scaling and the halving of the pin's size
            // round.
            EXPECT_NEAR(c.x, view_->m_rcPicture.left + x * s, 1) << level;
            EXPECT_NEAR(c.y, view_->m_rcPicture.top + y * s, 1) << level;
        }
    }
    // The small plan is centred in the view, without scroll sizes beyond it.
    view_->Relayout(5);
    CRect client;
    view_->GetClientRect(&client);
    // What is left of the view is split evenly: a client width of 712 would put the left edge at
    // (712 - 400) / 2 = 156.
    EXPECT_EQ(view_->m_rcPicture.left, (client.Width() - 400) / 2);
    EXPECT_EQ(view_->m_rcPicture.top, (client.Height() - 300) / 2);
    EXPECT_EQ(view_->GetTotalSize(), CSize(400, 300));
    // The floor plan, wider than the view, starts at its left edge.
    Show(floor_);
    // Read again, because a picture wider than the view brings a horizontal scroll bar, which
    // takes some of the client height used in the next check.
    view_->GetClientRect(&client);
    // Each direction is placed on its own: the width does not fit and starts at 0, while the
    // height is centred if there is room for 700 pixels and otherwise starts at 0 too.
    EXPECT_EQ(view_->m_rcPicture.TopLeft(), CPoint(0, std::max(0, (client.Height() - 700) / 2)));
    EXPECT_EQ(view_->GetTotalSize(), CSize(1000, 700));
}

// Three pins in a row 60 px apart with long names: at 100 % each name is cut to the room its
// neighbours leave, so no two pins lie over each other; at double size they take their full
// width. A pin deleted leaves its neighbours the room.
TEST_F(EmapTest, PinsSideBySideCutTheirNamesToTheRoomBetweenThem) {
    // The names are changed and the rows added before Show, so the view reads all three pins at
    // once. They stand at x = 200, 260 and 320 on the same height.
    ASSERT_TRUE(ExecuteSql(L"UPDATE MapHotPointMng SET PinName = ? WHERE PinID = ?",
                           {L"Gate CH01 by the main entrance", ch01Pin_}));
    const int door = AddHotPoint(site_, 260, 150, door_, gate_, L"Gate Door of the loading bay");
    AddHotPoint(site_, 320, 150, cam_, yard_, L"Yard Cam over the car park");
    Show(site_);
    // Collects the pins anew on each call, because the list changes when one is deleted. The kind
    // check leaves out Site's hot area, which is not part of the row.
    auto pins = [&] {
        std::vector<CMapPin*> out;
        for (POSITION pos = view_->m_listPins.GetHeadPosition(); pos;) {
            CMapPin* p = view_->m_listPins.GetNext(pos);
            if (p->m_nKind == 0 && p->m_nMapId == site_) out.push_back(p);
        }
        return out;
    };
    // Compares each pair once and returns the names of those that overlap, so that a failure says
    // which pins they are. IntersectRect reports nothing for rectangles that merely touch, so
    // neighbours may share an edge.
    auto overlaps = [&] {
        std::string found;
        const std::vector<CMapPin*> row = pins();
        for (size_t i = 0; i < row.size(); ++i)
            for (size_t j = i + 1; j < row.size(); ++j)
                if (const CRect a = RectIn(*row[i], *view_), b = RectIn(*row[j], *view_); CRect().IntersectRect(&a, &b))
                    found += std::string(CW2A(row[i]->GetPinName())) + " over " +
                             std::string(CW2A(row[j]->GetPinName())) + "; ";
        return found;
    };
    ASSERT_EQ(pins().size(), 3u);
    EXPECT_EQ(overlaps(), "");
    for (CMapPin* p : pins()) {
        // The centres are 60 pixels apart, so pins of up to 60 pixels at most touch each other.
        EXPECT_LE(RectIn(*p, *view_).Width(), 60);
        const CString drawn = p->DrawnLabel();
        // The cut shows as three dots at the end of the drawn text only; GetPinName still gives
        // the full name.
        EXPECT_EQ(drawn.Right(3), L"...") << CW2A(p->GetPinName());
    }
    // Paints the page and its children at once, so the picture saved next shows the pins in their
    // present places.
    page_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    rig::PumpRounds(rig::Rounds::UntilIdle);
    rig::SavePng(rig::Capture(page_.m_hWnd), rig::ProgramDir() + L"emap_pins_side_by_side.png");

    // At 200 % the centres are 120 pixels apart. The two checks below hold together only while
    // kMaxWidth is no more than that.
    view_->Relayout(10);
    EXPECT_EQ(overlaps(), "");
    for (CMapPin* p : pins()) EXPECT_EQ(RectIn(*p, *view_).Width(), CMapPin::kMaxWidth) << CW2A(p->GetPinName());

    view_->Relayout(5);
    // Removes the middle pin at 100 %, which leaves the others 320 - 200 = 120 pixels apart, the
    // same room as at double size. No Relayout follows, so the deletion itself has to widen the
    // neighbours.
    view_->DeletePin(Pin(0, door));
    ASSERT_EQ(pins().size(), 2u);
    EXPECT_EQ(overlaps(), "");
    for (CMapPin* p : pins()) EXPECT_EQ(RectIn(*p, *view_).Width(), CMapPin::kMaxWidth) << CW2A(p->GetPinName());
}

// The picture is drawn shifted by the scroll position; pins placed anew (zoom, rebuilt pins,
// the map loaded again) are shifted with it.
TEST_F(EmapTest, PinsStayOnTheirPointsOfAScrolledPicture) {
    Show(floor_);
    // At 200 % Floor is 2000 pixels wide, far more than the view, so a scroll to 200 is possible;
    // the assertion below makes sure it took place.
    view_->Relayout(10);
    view_->ScrollToPosition(CPoint(200, 0));
    ASSERT_EQ(view_->GetScrollPosition().x, 200);
    struct Case {
        const char* name;
        std::function<void()> act;
    } const cases[] = {
        {"zoomed", [this] { view_->Relayout(9); }},
        {"pins rebuilt", [this] { view_->ReloadPins(); }},
        {"map loaded again", [this] { Show(floor_); }},
    };
    // The cases build on each other: the second starts from the zoomed view the first one left,
    // and the third shows the map at level 5 again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // Scale and scroll position are read after the act, since the act may change both.
        const int level = view_->m_nZoomLevel;
        const double s = level <= 2 ? level / 10.0 : level / 5.0;
        const CPoint scroll = view_->GetScrollPosition();
        // With a scroll position of 0 the checks below would also pass for pins placed without
        // regard to it.
        EXPECT_GT(scroll.x, 0);
        CMapPin* door = Pin(0, doorPin_);
        ASSERT_TRUE(door);
        // The scroll offset is subtracted because m_rcPicture does not contain it. At level 9 the
        // scale is 1.8, so Door's x of 100 becomes 180, and with the picture at 0 and a scroll of
        // 200 the centre lies at -20, just left of the view.
        EXPECT_NEAR(Centre(door).x, view_->m_rcPicture.left + 100 * s - scroll.x, 1);
        EXPECT_NEAR(Centre(door).y, view_->m_rcPicture.top + 80 * s - scroll.y, 1);
    }
}

TEST_F(EmapTest, APinDraggedAtDoubleSizeStoresHalfTheOffset) {
    Show(site_);
    view_->Relayout(10);
    CMapPin* cam = Pin(0, ch01Pin_);
    ASSERT_TRUE(cam);
    CRect r;
    cam->GetWindowRect(&r);
    view_->ScreenToClient(&r);
    // The target is measured from the corner of the part of the picture in view, which is why the
    // scroll position is added back when the stored point is checked.
    const CRect visible = view_->GetVisibleMapRect();
    // Move the pin so that its centre lies 300, 200 pixels from the visible picture's corner.
    const CPoint target(visible.left + 300, visible.top + 200);
    // Moving the window and posting the report stand in for a drag with the mouse. Half the size
    // is subtracted because MoveWindow takes the corner while the stored point is the centre.
    cam->MoveWindow(target.x - r.Width() / 2, target.y - r.Height() / 2, r.Width(), r.Height());
    view_->PostMessage(WM_MAPPIN_POINT_MOVED, WPARAM(ch01Pin_), LPARAM(cam));
    rig::PumpRounds(rig::Rounds::UntilIdle);
    const CPoint scroll = view_->GetScrollPosition();
    const CString x = GetFieldWhere(L"MapHotPointMng", L"PinX", L"PinID", ch01Pin_);
    const CString y = GetFieldWhere(L"MapHotPointMng", L"PinY", L"PinID", ch01Pin_);
    // Screen pixels go back to picture pixels at a scale of 2: without scrolling, 300 is stored as
    // 150 and 200 as 100.
    EXPECT_EQ(_wtoi(x), (300 + scroll.x) / 2);
    EXPECT_EQ(_wtoi(y), (200 + scroll.y) / 2);
    // A report for a pin that has gone is dropped.
    view_->PostMessage(WM_MAPPIN_POINT_MOVED, WPARAM(ch01Pin_), LPARAM(0x1234));
    // The number in LPARAM is no pin's address, so handling the report must not read through it.
    rig::PumpRounds(rig::Rounds::UntilIdle);
    // Shown again at 100 % it stands at the stored point.
    Show(site_);
    // x and y were read before the second report, so this also shows that the report left the
    // stored point alone.
    CMapPin* again = Pin(0, ch01Pin_);
    EXPECT_NEAR(Centre(again).x, view_->m_rcPicture.left + _wtoi(x), 1);
    EXPECT_NEAR(Centre(again).y, view_->m_rcPicture.top + _wtoi(y), 1);
}

// A move report names its pin by row: by the time it arrives the pins may have been made anew
// (another map shown between, the dragged pin's address freed), and a row of another map has no
// pin at all. Nothing but the named row's pin on the map shown is stored, from where it stands.
TEST_F(EmapTest, AMoveReportStoresOnlyTheRowItNames) {
    struct Case {
        const char* name;
        // The row sent in WPARAM. In the second case it differs from the row of the pin sent with
        // it.
        int reportedRow;
        std::function<void()> between;
    } const cases[] = {{"the pins made anew since the drag", ch01Pin_,
                        [this] {
                            // Showing Annex takes Site's pins away, so the pointer taken before
                            // may be stale when Site comes back. The zoom is set to 10 again so
                            // that the new pin stands as the old one did.
                            Show(annex_);
                            Show(site_);
                            view_->Relayout(10);
                        }},
                       {"a row on another map", doorPin_, [this] { view_->ReloadPins(); }}};
    // Reads a hot point's place straight from its row, so it works for Door too, which has no pin
    // while Site is shown.
    auto stored = [](int row) {
        return CPoint(_wtoi(GetFieldWhere(L"MapHotPointMng", L"PinX", L"PinID", row)),
                      _wtoi(GetFieldWhere(L"MapHotPointMng", L"PinY", L"PinID", row)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(site_);
        view_->Relayout(10);
        const CPoint ch01 = stored(ch01Pin_), door = stored(doorPin_);
        CMapPin* dragged = Pin(0, ch01Pin_);
        ASSERT_TRUE(dragged);
        c.between();
        ASSERT_EQ(Pin(0, doorPin_), nullptr);
        // The pointer is passed on as a mere number and not followed here, since the pin it named
        // may be gone.
        view_->PostMessage(WM_MAPPIN_POINT_MOVED, WPARAM(c.reportedRow), LPARAM(dragged));
        rig::PumpRounds(rig::Rounds::UntilIdle);
        // In the first case the new pin stands on its stored point, so storing it again gives the
        // same values: 200 is drawn at 400 and divided by 2. In the second case Door must not take
        // over the place of CH01's pin.
        EXPECT_EQ(stored(ch01Pin_), ch01);
        EXPECT_EQ(stored(doorPin_), door);
    }
}

// A move the database refuses puts the pin back where it is stored, and shows the error.
TEST_F(EmapTest, AMoveTheDatabaseRefusesPutsThePinBack) {
    struct Case {
        const char* name;
        int kind;
        int row;
        UINT report;
        const wchar_t* table;
    } const cases[] = {
        {"hot point", 0, ch01Pin_, WM_MAPPIN_POINT_MOVED, L"MapHotPointMng"},
        {"hot area", 1, area_, WM_MAPPIN_AREA_MOVED, L"MapHotAreaMng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(site_);
        CMapPin* pin = Pin(c.kind, c.row);
        ASSERT_TRUE(pin);
        // The point the pin itself remembers, kept apart from its place on screen: a refused move
        // has to leave the first alone and restore the second.
        const CPoint stored(PinMapX(pin), PinMapY(pin));
        const CPoint centre = Centre(pin);
        CRect r;
        pin->GetWindowRect(&r);
        view_->ScreenToClient(&r);
        // Far enough to be told from rounding: at 100 % an accepted move would have stored the hot
        // point at (240, 180) instead of (200, 150).
        r.OffsetRect(40, 30);
        pin->MoveWindow(&r);
        // Created after Show and the window's move, so the only write it can meet is the one the
        // report causes.
        ASSERT_TRUE(ExecuteSql(CString(L"CREATE TRIGGER RefuseMoves BEFORE UPDATE ON ") + c.table +
                               L" BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        g_dbErrors.clear();
        view_->PostMessage(c.report, WPARAM(c.row), LPARAM(pin));
        rig::PumpRounds(rig::Rounds::UntilIdle);
        // Goes before the checks, since one that stops the test would otherwise leave the trigger
        // in the database.
        ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER RefuseMoves"));
        EXPECT_EQ(g_dbErrors.size(), 1u) << "the refused write is shown";
        // The view must put the existing pin back rather than make a new one, as the next checks
        // read through the old pointer.
        ASSERT_EQ(Pin(c.kind, c.row), pin);
        EXPECT_EQ(CPoint(PinMapX(pin), PinMapY(pin)), stored);
        EXPECT_EQ(Centre(pin), centre);
    }
}

// A deletion the database refuses keeps the pin with its row and its channel's marks, and
// says so: the channel cannot be dropped a second time.
TEST_F(EmapTest, ARefusedPinDeleteKeepsThePinItsRowAndItsChannel) {
    struct Case {
        const char* name;
        int kind, row;
        UINT command;
        const wchar_t* table;
        const wchar_t* rows;
        int refusal;
    } const cases[] = {
        {"hot point", 0, ch01Pin_, ID_MAP_POINT_DELETE, L"MapHotPointMng",
         L"SELECT * FROM MapHotPointMng WHERE PinID = ?", lang::kHotPointCouldNotDeleted},
        {"hot area", 1, area_, ID_MAP_AREA_DELETE, L"MapHotAreaMng", L"SELECT * FROM MapHotAreaMng WHERE HotAreaID = ?",
         lang::kHotAreaCouldNotDeleted},
    };
    Show(site_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ABORT undoes the failed DELETE, so the row that is counted below is the untouched
        // original.
        ASSERT_TRUE(ExecuteSql(CString(L"CREATE TRIGGER RefuseDeletes BEFORE DELETE ON ") + c.table +
                               L" BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        g_dbErrors.clear();
        g_boxes.clear();
        // No answer is scripted, so the question counts as confirmed. The right click chooses the
        // pin for the command that follows.
        view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(c.kind, c.row)));
        view_->SendMessage(WM_COMMAND, c.command);
        ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER RefuseDeletes"));
        EXPECT_EQ(g_dbErrors.size(), 1u) << "the refused statement is shown";
        ASSERT_EQ(g_boxes.size(), 2u) << "the question, then what the refusal means";
        // The first box is the question; the second must name the kind of pin, so each case has a
        // string of its own.
        EXPECT_EQ(g_boxes[1].text, GetLangString(c.refusal).GetString());
        EXPECT_NE(Pin(c.kind, c.row), nullptr);
        EXPECT_EQ(Count(c.rows, {c.row}), 1);
    }
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    // HasPin and PinID are the marks on the channel in memory. Had they been cleared while the row
    // stayed, the drop below would add a second row for the same channel.
    EXPECT_EQ(ch01->HasPin, 1);
    EXPECT_EQ(ch01->PinID, ch01Pin_);
    g_boxes.clear();
    // The spot is free and the map is loaded, so what stands in the way of this drop is the
    // channel's existing pin.
    EXPECT_FALSE(view_->AddHotPointAt(view_->m_rcPicture.left + 20, view_->m_rcPicture.top + 20, DeviceItem(L"CH01")));
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng WHERE ChannelID = ?", {ch01_}), 1);
}

TEST_F(EmapTest, ADropPlacesOneHotPointPerChannel) {
    Show(annex_);
    HTREEITEM cam = DeviceItem(L"Cam");
    ASSERT_TRUE(cam);
    // At 100 % these offsets are picture pixels as well, so the row has to hold 120 for x.
    const CPoint at(view_->m_rcPicture.left + 120, view_->m_rcPicture.top + 90);
    ASSERT_TRUE(view_->AddHotPointAt(at.x, at.y, cam));
    const int pinId = GetLastRowField(L"MapHotPointMng", L"PinID");
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng WHERE ChannelID = ? AND MapID = ?", {cam_, annex_}), 1);
    // A new pin is named after its device and channel, joined by a space.
    EXPECT_EQ(GetFieldWhere(L"MapHotPointMng", L"PinName", L"PinID", pinId), L"Yard Cam");
    EXPECT_EQ(GetFieldWhere(L"MapHotPointMng", L"PinX", L"PinID", pinId), L"120");
    EXPECT_EQ(GetFieldWhere(L"MapHotPointMng", L"TextRgb", L"PinID", pinId), L"#4fd1d1");
    _CHANNEL_INFO__* c = Channel(cam_);
    // The channel in memory has to follow the new row, because the next drop of the same channel
    // is refused on account of its pin.
    EXPECT_EQ(c->HasPin, 1);
    EXPECT_EQ(c->PinID, pinId);
    CMapPin* pin = Pin(0, pinId);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->m_nChannelId, cam_);
    EXPECT_TRUE(pin->IsWindowVisible());

    // The same channel again, even on another map: 647 and no second row.
    Show(site_);
    EXPECT_FALSE(view_->AddHotPointAt(at.x, at.y, cam));
    // A count of one also proves that the successful drop before it showed no box.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kChannelAlreadyOnMap).GetString());
    // MB_OK is 0, so this equality means a box with an OK button alone.
    EXPECT_EQ(g_boxes[0].style, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng WHERE ChannelID = ?", {cam_}), 1);
    // A device item is no channel.
    EXPECT_FALSE(view_->AddHotPointAt(at.x, at.y, DeviceItem(L"Yard")));
}

TEST_F(EmapTest, ADropThroughTheWindowProcedureLandsAtTheCursor) {
    Show(annex_);
    HTREEITEM cam = DeviceItem(L"Cam");
    CPoint screen(view_->m_rcPicture.left + 40, view_->m_rcPicture.top + 30);
    // SetCursorPos takes screen coordinates, while the point was worked out in the view's own.
    view_->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    // The display server answers a warp with motion events that may come after older ones:
    // the pointer counts as placed once the system has reported it there for a while.
    CPoint cursor;
    DWORD steadySince = GetTickCount();
    const DWORD deadline = GetTickCount() + 3000;
    // Ends once the cursor has stood at the target for 300 ms, or after 3 seconds in any case.
    // Whenever it is found elsewhere it is put back and the 300 ms start again.
    while (GetTickCount() < deadline && GetTickCount() - steadySince < 300) {
        rig::PumpRounds(rig::Rounds::UntilIdle);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 15, QS_ALLINPUT);
        ::GetCursorPos(&cursor);
        if (cursor != screen) {
            ::SetCursorPos(screen.x, screen.y);
            steadySince = GetTickCount();
        }
    }
    ::GetCursorPos(&cursor);
    // A desktop that does not let the cursor be placed says nothing about the program, so the test
    // is skipped there rather than failed.
    if (cursor != screen) GTEST_SKIP() << "the cursor cannot be placed here";
    // The message carries the tree item alone and no position, so the view has to take the place
    // from the cursor.
    view_->PostMessage(WM_TREE_DROP, WPARAM(cam), 0);
    rig::PumpRounds(rig::Rounds::UntilIdle);
    ASSERT_EQ(Count(L"SELECT * FROM MapHotPointMng WHERE ChannelID = ? AND MapID = ?", {cam_, annex_}), 1);
    // Where the cursor is when the drop is handled (the desktop may have moved it since it was placed).
    ::GetCursorPos(&cursor);
    view_->ScreenToClient(&cursor);
    // Converted by the view itself, so the comparison holds for the zoom and scroll position the
    // map has now.
    const CPoint expected = view_->ViewToMap(cursor);
    const int pinId = GetLastRowField(L"MapHotPointMng", L"PinID");
    EXPECT_NEAR(_wtoi(GetFieldWhere(L"MapHotPointMng", L"PinX", L"PinID", pinId)), expected.x, 1);
    EXPECT_NEAR(_wtoi(GetFieldWhere(L"MapHotPointMng", L"PinY", L"PinID", pinId)), expected.y, 1);
}

// Only the shown map has pin windows, each of its rows one, shown; the rows of every map stay
// for the alarm flicker and the map rules.
TEST_F(EmapTest, EachMapShowsExactlyItsOwnPins) {
    // Together with the fixture's pins this gives two on Site, two on Floor and one on Annex, so
    // each map has a set of its own.
    const int floorArea = AddHotArea(floor_, 30, 30, annex_, L"To annex");
    const int annexCam = AddHotPoint(annex_, 50, 60, cam_, yard_, L"Yard Cam");
    struct Case {
        const char* name;
        int map;
        std::set<std::pair<int, int>> pins;  // kind, row
    } const cases[] = {
        {"Site", site_, {{0, ch01Pin_}, {1, area_}}},
        {"Floor", floor_, {{0, doorPin_}, {1, floorArea}}},
        {"Annex", annex_, {{0, annexCam}}},
        {"Site again", site_, {{0, ch01Pin_}, {1, area_}}},
        {"the root", -1, {}},
        {"Site after the root", site_, {{0, ch01Pin_}, {1, area_}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.map);
        // Gathers the visible windows only. A set would swallow a second window for the same row,
        // which is why the length of the list is checked as well.
        std::set<std::pair<int, int>> shown;
        for (POSITION pos = view_->m_listPins.GetHeadPosition(); pos;) {
            CMapPin* p = view_->m_listPins.GetNext(pos);
            if (!p->IsWindowVisible()) continue;
            shown.insert({p->m_nKind, PinRowId(p)});
            EXPECT_EQ(p->m_nMapId, c.map);
        }
        EXPECT_EQ(shown, c.pins);
        if (c.map == -1) continue;  // the last map's windows stand hidden
        EXPECT_EQ(size_t(view_->m_listPins.GetCount()), c.pins.size());
        std::set<std::pair<int, int>> rows;
        for (const MapPinRow& r : view_->m_rows) rows.insert({r.kind, r.rowId});
        // The rows do not follow the shown map: the three hot points and two hot areas of all maps
        // stay loaded whichever map is on screen.
        EXPECT_EQ(rows, (std::set<std::pair<int, int>>{
                            {0, ch01Pin_}, {0, doorPin_}, {0, annexCam}, {1, area_}, {1, floorArea}}));
    }
}

namespace {
// A plain global, since a hook procedure is given no pointer of the test's own.
int g_reloads = 0;
// Counts reload messages as the thread takes them from its queue. A message may be looked at
// before it is taken, so only PM_REMOVE counts; otherwise one reload could be counted twice.
LRESULT CALLBACK SeeReloads(int code, WPARAM w, LPARAM l) {
    const auto* m = reinterpret_cast<const MSG*>(l);
    if (code >= 0 && w == PM_REMOVE && m->message == WM_MAP_PINS_RELOAD) ++g_reloads;
    return ::CallNextHookEx(nullptr, code, w, l);
}
}  // namespace

// Reloads asked in a row (a log-in of every device rebuilds each one's channel rows) make one
// reload once the queue comes to it, with the rows as they stand then; the pins whose rows stay
// keep their windows, brought up to date.
TEST_F(EmapTest, AskedReloadsInARowMakeOneReloadWithTheFinalRows) {
    Show(site_);
    CMapPin* ch01 = Pin(0, ch01Pin_);
    CMapPin* area = Pin(1, area_);
    ASSERT_TRUE(ch01 && area);
    g_reloads = 0;
    // Hooks this thread only, which is why no module handle is needed. It is set after Show, so
    // the messages of that call are not counted.
    HHOOK hook = ::SetWindowsHookExW(WH_GETMESSAGE, SeeReloads, nullptr, ::GetCurrentThreadId());
    // Each change goes straight to the database and is followed by its own request: one pin
    // deleted, one added, one altered. A reload made too early would miss the later ones.
    ASSERT_TRUE(ExecuteSql(L"DELETE FROM MapHotPointMng WHERE PinID = ?", {ch01Pin_}));
    page_.ReloadPinsSoon();
    const int camPin = AddHotPoint(site_, 300, 200, cam_, yard_, L"Yard Cam");
    page_.ReloadPinsSoon();
    // Needs no WHERE, as the seeded hot area is the only row in the table.
    ASSERT_TRUE(ExecuteSql(L"UPDATE MapHotAreaMng SET HotAreaName = 'Upstairs', TextRgbHot = '#0000ff'"));
    page_.ReloadPinsSoon();
    EXPECT_EQ(Pin(0, ch01Pin_), ch01) << "nothing reloaded before the queue comes to it";
    rig::PumpRounds(rig::Rounds::UntilIdle);
    // The three requests have to merge into one message.
    EXPECT_EQ(g_reloads, 1);
    EXPECT_EQ(Pin(0, ch01Pin_), nullptr);
    CMapPin* cam = Pin(0, camPin);
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->IsWindowVisible());
    // The same address as before: the hot area's row stayed, so its window was updated rather than
    // made again, as the new name and colour show.
    EXPECT_EQ(Pin(1, area_), area);
    EXPECT_EQ(std::wstring(area->GetPinName()), L"Upstairs");
    EXPECT_EQ(area->m_crLabel, RGB(0, 0, 255));
    // The list in the rows' order: hot points, then hot areas.
    ASSERT_EQ(view_->m_listPins.GetCount(), 2);
    EXPECT_EQ(view_->m_listPins.GetHead(), cam);
    EXPECT_EQ(view_->m_listPins.GetTail(), area);
    // A later ask is another reload.
    page_.ReloadPinsSoon();
    rig::PumpRounds(rig::Rounds::UntilIdle);
    ::UnhookWindowsHookEx(hook);
    // The count grows again, so the mark that merges requests has to be cleared once a reload has
    // run; left set, it would swallow each later request.
    EXPECT_EQ(g_reloads, 2);
    EXPECT_EQ(Pin(0, camPin), cam);
}

TEST_F(EmapTest, AHotAreaClickOpensItsMapAndSelectsIt) {
    Show(site_);
    // Cleared so that the item found after the click must have been set by the click and not by
    // the Show before it.
    page_.m_dlgPicture.m_hCurrentItem = nullptr;
    view_->OnMapMouse(WM_LBUTTONUP, Centre(Pin(1, area_)));
    EXPECT_EQ(view_->m_nCurMapID, floor_);
    EXPECT_TRUE(view_->m_bPictureLoaded);
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, MapItem(floor_));
    EXPECT_EQ(tree_->GetSelectedItem(), MapItem(floor_));
    // The pins have to change along with the picture: Door belongs to Floor and had no window
    // while Site was shown.
    EXPECT_TRUE(Pin(0, doorPin_)->IsWindowVisible());
    // A click on a hot point opens nothing.
    view_->OnMapMouse(WM_LBUTTONUP, Centre(Pin(0, doorPin_)));
    EXPECT_EQ(view_->m_nCurMapID, floor_);
}

TEST_F(EmapTest, AHotAreaToADeletedMapLeavesTheViewEmptyAndTakingNoDrop) {
    // The seeded maps have the ids 1 to 3, so 99 leads to no row. The link is added before Show,
    // so that its pin exists to be clicked.
    const int stray = AddHotArea(annex_, 100, 100, 99, L"Gone");
    Show(annex_);
    view_->OnMapMouse(WM_LBUTTONUP, Centre(Pin(1, stray)));
    // The view takes over the id even though nothing could be loaded, so a map id alone does not
    // mean there is a picture.
    EXPECT_EQ(view_->m_nCurMapID, 99);
    EXPECT_FALSE(view_->m_bPictureLoaded);
    EXPECT_TRUE(view_->m_listPins.IsEmpty());
    // With no picture there is nothing to place a pin on, so the drop fails and the count below
    // stays at 0.
    EXPECT_FALSE(view_->AddHotPointAt(50, 50, DeviceItem(L"Cam")));
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng WHERE ChannelID = ?", {cam_}), 0);
    view_->OnMapMouse(WM_RBUTTONUP, CPoint(50, 50));
    EXPECT_TRUE(menus_.empty());
}

TEST_F(EmapTest, MenusOfPinsPictureAndTree) {
    Show(site_);
    view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(0, ch01Pin_)));
    view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(1, area_)));
    // The bottom right corner of the picture is clear of both pins, so the click meets the picture
    // itself.
    view_->OnMapMouse(WM_RBUTTONUP, CPoint(view_->m_rcPicture.right - 5, view_->m_rcPicture.bottom - 5));
    // One menu is recorded per click, in the order of the clicks. In the lists below an id of 0 is
    // a separator, for which GetMenuItemID returns 0.
    ASSERT_EQ(menus_.size(), 3u);
    EXPECT_EQ(menus_[0], (std::vector<MenuEntry>{{30046, false}, {30047, false}}));
    EXPECT_EQ(menus_[1], (std::vector<MenuEntry>{{30044, false}, {30045, false}}));
    // Annex is linked by no hot area: 659 may add one.
    EXPECT_EQ(menus_[2],
              (std::vector<MenuEntry>{{30043, false}, {0, false}, {30040, false}, {30042, false}, {30041, false}}));
    // Once Annex is linked too, every map other than the shown one is taken: 659 greyed.
    AddHotArea(floor_, 10, 10, annex_, L"To annex");
    Show(site_);
    menus_.clear();
    view_->OnMapMouse(WM_RBUTTONUP, CPoint(view_->m_rcPicture.right - 5, view_->m_rcPicture.bottom - 5));
    ASSERT_EQ(menus_.size(), 1u);
    // The first entry, 30043, is the one for adding a hot area; it stays in the menu and is greyed
    // because no map is left to link.
    EXPECT_TRUE(menus_[0][0].greyed);

    // The tree: the root offers only "add"; a map the full menu.
    menus_.clear();
    CRect r;
    // TRUE asks for the rectangle of the text alone, so its centre is certain to hit the item's
    // label.
    tree_->GetItemRect(tree_->GetRootItem(), &r, TRUE);
    page_.m_dlgPicture.RightClickAt(r.CenterPoint());
    tree_->GetItemRect(MapItem(annex_), &r, TRUE);
    page_.m_dlgPicture.RightClickAt(r.CenterPoint());
    ASSERT_EQ(menus_.size(), 2u);
    EXPECT_EQ(menus_[0], (std::vector<MenuEntry>{{30040, false}}));
    EXPECT_EQ(menus_[1].size(), 5u);
    // The right click does more than open the menu: it makes the map current and shows it, so that
    // the menu's commands act on the map that was clicked.
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, MapItem(annex_));
    EXPECT_EQ(view_->m_nCurMapID, annex_);
    // An empty spot: no menu, no current item, the view keeps its map.
    page_.m_dlgPicture.RightClickAt(CPoint(5, r.bottom + 200));
    EXPECT_EQ(menus_.size(), 2u);
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, nullptr);
    EXPECT_EQ(view_->m_nCurMapID, annex_);
}

TEST_F(EmapTest, DeletingPinsAsksAndFreesTheChannel) {
    Show(site_);
    _CHANNEL_INFO__* c = Channel(ch01_);
    ASSERT_EQ(c->HasPin, 1);
    view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(0, ch01Pin_)));
    // Covers the first question only. The second command finds no scripted answer left, which
    // counts as agreement.
    g_answers = {IDCANCEL};
    view_->SendMessage(WM_COMMAND, 30047);
    EXPECT_TRUE(Pin(0, ch01Pin_));
    // Sent without another right click, so the view has to remember the chosen pin after a
    // cancelled question.
    view_->SendMessage(WM_COMMAND, 30047);
    EXPECT_EQ(g_boxes.back().text, GetLangString(lang::kSureWantDeleteHotEMap653).GetString());
    EXPECT_EQ(Pin(0, ch01Pin_), nullptr);
    // The channel's marks are cleared along with the row; otherwise the channel could not be
    // placed on a map again.
    EXPECT_EQ(c->HasPin, 0);
    EXPECT_EQ(c->PinID, 0);
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng WHERE PinID = ?", {ch01Pin_}), 0);
    view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(1, area_)));
    view_->SendMessage(WM_COMMAND, 30045);
    EXPECT_EQ(g_boxes.back().text, GetLangString(lang::kSureWantDeleteHotEMap654).GetString());
    EXPECT_EQ(Count(L"SELECT * FROM MapHotAreaMng"), 0);
}

// The pins are rebuilt while the confirmation is open (a device event): the confirmed pin
// still goes, with its row.
TEST_F(EmapTest, ADeleteConfirmedWhileThePinsAreRebuiltStillDeletes) {
    Show(site_);
    static CMapView* view;
    view = view_;
    // Rebuilds the pins before it answers, which is the worst moment: the command has already
    // chosen its pin and has yet to delete it. It therefore has to find the pin again by its row.
    ClientDialogs().showMessageBox = [](const CString& text, const CString& caption, UINT style) {
        view->ReloadPins();
        return RecordBox(text, caption, style);
    };
    struct Case {
        const char* name;
        int kind, row;
        UINT command;
        const wchar_t* rows;
    } const cases[] = {
        {"hot point", 0, ch01Pin_, ID_MAP_POINT_DELETE, L"SELECT * FROM MapHotPointMng WHERE PinID = ?"},
        {"hot area", 1, area_, ID_MAP_AREA_DELETE, L"SELECT * FROM MapHotAreaMng WHERE HotAreaID = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Pin(c.kind, c.row));
        view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(c.kind, c.row)));
        view_->SendMessage(WM_COMMAND, c.command);
        // Both sides are checked, the pin on the map and its row, since a deletion through a stale
        // pointer could miss either.
        EXPECT_EQ(Pin(c.kind, c.row), nullptr);
        EXPECT_EQ(Count(c.rows, {c.row}), 0);
    }
    EXPECT_EQ(Channel(ch01_)->HasPin, 0);
}

// A pin table that cannot be read: its error is shown once the pins' lock is released.
// The box's message loop runs device events, which take the alarm lock, and that lock
// comes before the pins' lock.
TEST_F(EmapTest, APinReadErrorIsShownWithoutThePinsLock) {
    namespace lo = vistrel::lockorder;
    // The handlers capture nothing, so what they collect is static, and it is emptied here because
    // statics outlast a run of the test.
    static std::vector<int> heldWhenShown;
    static std::vector<std::string> violations;
    heldWhenShown.clear();
    violations.clear();
    lo::SetViolationHandler([](const char* m) { violations.push_back(m); });
    // Remembered so that the end of the test can put back whatever setting it found.
    const bool checking = lo::Checking();
    lo::SetChecking(true);
    SetDbErrorSink([](const CString& m) {
        g_dbErrors.push_back(m.GetString());
        // Taken at the very moment the error is shown; 0 means the pins' lock is no longer held by
        // then.
        heldWhenShown.push_back(lo::HeldCount(lo::LockId::MapPins));
        // A closed link ends its device's alarms in the loop.
        g_csAlarm.Lock();
        // Taking the alarm lock while the pins' lock was still held would break the order and end
        // up in violations.
        g_csAlarm.Unlock();
    });
    struct Case {
        const char* name;
        const wchar_t* table;
        std::function<void()> load;
    } const cases[] = {
        {"hot points, map shown from the tree", L"MapHotPointMng", [&] { Show(floor_); }},
        {"hot points, pins reloaded", L"MapHotPointMng", [&] { view_->ReloadPins(); }},
        {"hot areas, map shown from the tree", L"MapHotAreaMng", [&] { Show(site_); }},
        {"hot areas, pins reloaded", L"MapHotAreaMng", [&] { view_->ReloadPins(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heldWhenShown.clear();
        violations.clear();
        // With the table under another name the SELECT on it fails, which gives a true read error
        // without damaging the rows. The name is put back right after the load, before the checks.
        ASSERT_TRUE(ExecuteSql(CString(L"ALTER TABLE ") + c.table + L" RENAME TO PinsAside"));
        c.load();
        ASSERT_TRUE(ExecuteSql(CString(L"ALTER TABLE PinsAside RENAME TO ") + c.table));
        // A list with the single element 0: exactly one error was shown, and the lock was not
        // held. A second error would make the list longer and fail the check too.
        EXPECT_EQ(heldWhenShown, std::vector<int>{0});
        EXPECT_EQ(violations, std::vector<std::string>{});
    }
    // The sink above takes the alarm lock and fills this test's lists, so it is replaced by one
    // that only records errors.
    SetDbErrorSink([](const CString& m) { g_dbErrors.push_back(m.GetString()); });
    lo::SetChecking(checking);
    lo::SetViolationHandler(nullptr);
}

TEST_F(EmapTest, AddMapCopiesThePictureWithARowAndAnItem) {
    // Stands in for the dialog, which delivers the picked file and a new name; copying the file
    // and writing the row are left to OnAddMap.
    MapDialogs().runAddMap = [](CDlgMapPicCfgAdd& dlg) -> INT_PTR {
        dlg.m_strMapName = L"Yard plan";
        dlg.m_strSourcePath = TestPicture(L"plan.bmp").c_str();
        dlg.m_strNewFileName = L"plan_4242.bmp";
        return IDOK;
    };
    // The current map becomes the parent of the one added, so Annex must be shown first.
    Show(annex_);
    page_.m_dlgPicture.OnAddMap();
    const int mapId = GetLastRowField(L"MapPicMng", L"MapID");
    // Proves that a row was added: without one, the last id would be that of Annex.
    ASSERT_GT(mapId, annex_);
    const CString copy = MapFolder() + L"plan_4242.bmp";
    EXPECT_TRUE(FileExists(copy));
    // The row has to name the copy in the MAP folder, not the file that was picked.
    EXPECT_EQ(GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", mapId), copy);
    EXPECT_EQ(GetFieldWhere(L"MapPicMng", L"ParentMapID", L"MapID", mapId), Num(annex_));
    EXPECT_EQ(GetFieldWhere(L"MapPicMng", L"DefaultMap", L"MapID", mapId), L"TRUE");
    HTREEITEM item = MapItem(mapId);
    ASSERT_TRUE(item);
    EXPECT_EQ(tree_->GetParentItem(item), MapItem(annex_));
    // The new map is opened at once, so the item, the view's map id and the picture all have to
    // have moved on from Annex.
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, item);
    EXPECT_EQ(view_->m_nCurMapID, mapId);
    EXPECT_TRUE(view_->m_bPictureLoaded);
}

// The demo picture that scripts/run puts beside the program takes a map and its pins.
TEST_F(EmapTest, TheDemoSitePictureMakesAMapWithPins) {
    MapDialogs().runAddMap = [](CDlgMapPicCfgAdd& dlg) -> INT_PTR {
        dlg.m_strMapName = L"Demo site";
        dlg.m_strSourcePath = TestPicture(L"demo_site.bmp").c_str();
        dlg.m_strNewFileName = L"demo_site_1.bmp";
        return IDOK;
    };
    Show(annex_);
    page_.m_dlgPicture.OnAddMap();
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_TRUE(view_->m_bPictureLoaded);
    // The size comes from the loaded picture, so this shows the file itself was read.
    EXPECT_EQ(view_->m_pPicture->GetImageSize(), CSize(800, 560));
    const CPoint at(view_->m_rcPicture.left + 30, view_->m_rcPicture.top + 30);
    EXPECT_TRUE(view_->AddHotPointAt(at.x, at.y, DeviceItem(L"Cam")));
    page_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    rig::PumpRounds(rig::Rounds::UntilIdle);
    rig::SavePng(rig::Capture(page_.m_hWnd), rig::ProgramDir() + L"emap_demo_site.png");
}

TEST_F(EmapTest, AnUnloadablePictureLeavesNoRowItemOrFile) {
    const CString bad = CString(rig::ProgramDir().c_str()) + L"testdata\\emap\\not_a_picture.bmp";
    {
        // The braces matter: CFile closes the file in its destructor, and it has to be closed
        // before OnAddMap copies it.
        CFile f(bad, CFile::modeCreate | CFile::modeWrite);
        f.Write("garbage", 7);
    }
    static CString source;
    source = bad;
    MapDialogs().runAddMap = [](CDlgMapPicCfgAdd& dlg) -> INT_PTR {
        dlg.m_strMapName = L"Broken";
        dlg.m_strSourcePath = source;
        dlg.m_strNewFileName = L"not_a_picture_1.bmp";
        return IDOK;
    };
    Show(annex_);
    // Counted before the attempt, since the row may be written for a while and must be gone again
    // afterwards.
    const int maps = CountTableRows(L"MapPicMng");
    page_.m_dlgPicture.OnAddMap();
    ::DeleteFileW(bad);
    EXPECT_EQ(CountTableRows(L"MapPicMng"), maps);
    // The copy itself succeeds here, as any file can be copied; it has to be removed once loading
    // the picture fails.
    EXPECT_FALSE(FileExists(MapFolder() + L"not_a_picture_1.bmp"));
    EXPECT_EQ(Children(*tree_, MapItem(annex_)).size(), 0u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, (GetLangString(lang::kAddMapETreeMenu) + GetLangString(lang::kFailed)).GetString());
    // The map current before is shown again.
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, MapItem(annex_));
    EXPECT_EQ(view_->m_nCurMapID, annex_);
    EXPECT_TRUE(view_->m_bPictureLoaded);

    // A copy that fails writes nothing either.
    g_boxes.clear();
    // Replaces the copy with one that fails. The picture dialog's script is still in place, so the
    // command gets as far as copying.
    CDlgMapPicture::s_pfnCopyFile = [](LPCWSTR, LPCWSTR) -> BOOL { return FALSE; };
    page_.m_dlgPicture.OnAddMap();
    // The pointer is static and outlives this test, so the working copy is put back by hand. FALSE
    // lets CopyFileW overwrite an existing file.
    CDlgMapPicture::s_pfnCopyFile = [](LPCWSTR from, LPCWSTR to) -> BOOL { return ::CopyFileW(from, to, FALSE); };
    EXPECT_EQ(CountTableRows(L"MapPicMng"), maps);
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(EmapTest, RenameWritesTheNameOfTheCurrentMap) {
    MapDialogs().runRename = [](CDlgMapCfgPicName& dlg) -> INT_PTR {
        dlg.m_strName = L"Annex B";
        return IDOK;
    };
    Show(annex_);
    page_.m_dlgPicture.OnRenameMap();
    // The tree's text and the row are separate copies of the name, and both have to change.
    EXPECT_EQ(std::wstring(tree_->GetItemText(MapItem(annex_))), L"Annex B");
    EXPECT_EQ(GetFieldWhere(L"MapPicMng", L"MapName", L"MapID", annex_), L"Annex B");
    // No current item: the commands do nothing.
    page_.m_dlgPicture.m_hCurrentItem = nullptr;
    // A dialog that opens now fails the test by itself, and the cancel lets the command end.
    MapDialogs().runRename = [](CDlgMapCfgPicName&) -> INT_PTR {
        ADD_FAILURE() << "no dialog without a current map";
        return IDCANCEL;
    };
    page_.m_dlgPicture.OnRenameMap();
    page_.m_dlgPicture.OnDeleteMap();
    // The delete command stopped before its question, as otherwise a box would have been recorded.
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(EmapTest, DeleteRemovesTheSubtreeWithItsRowsPicturesAndPins) {
    // The paths are read first, because the rows that hold them are about to go.
    const CString sitePicture = GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", site_);
    const CString floorPicture = GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", floor_);
    // Two areas on a map that stays: this one opens Site and has to go with it, the next opens a
    // map that is not being deleted and has to remain.
    const int toSite = AddHotArea(annex_, 20, 20, site_, L"To site");
    const int onAnnex = AddHotArea(annex_, 30, 30, 77, L"Elsewhere");
    // A stored path outside MAP is left alone.
    const CString outside = theApp.m_strAppDir + L"keep.bmp";
    ::CopyFileW(TestPicture(L"plan.bmp").c_str(), outside, FALSE);
    // The path begins with MAP and yet leads to keep.bmp beside that folder, so its first letters
    // do not settle where it lies. Being relative, it depends on the current directory, which is
    // set on the next line.
    ExecuteSql(L"UPDATE MapPicMng SET MapPath = ? WHERE MapID = ?", {CString(L"MAP\\..\\keep.bmp"), floor_});
    ::SetCurrentDirectoryW(theApp.m_strAppDir);
    Show(site_);
    g_answers = {IDOK};
    page_.m_dlgPicture.OnDeleteMap();
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kSureWantDeleteMap).GetString());
    // Floor goes without being named, because it lies below Site.
    EXPECT_EQ(Count(L"SELECT * FROM MapPicMng WHERE MapID IN (?, ?)", {site_, floor_}), 0);
    EXPECT_EQ(Count(L"SELECT * FROM MapPicMng WHERE MapID = ?", {annex_}), 1);
    EXPECT_FALSE(FileExists(sitePicture));
    EXPECT_TRUE(FileExists(floorPicture));  // its row named a path outside MAP
    EXPECT_TRUE(FileExists(outside));
    ::DeleteFileW(outside);
    // One seeded hot point was on Site and the other on Floor, so none is left.
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng"), 0);
    EXPECT_EQ(Count(L"SELECT * FROM MapHotAreaMng WHERE HotAreaID IN (?, ?)", {area_, toSite}), 0);
    EXPECT_EQ(Count(L"SELECT * FROM MapHotAreaMng WHERE HotAreaID = ?", {onAnnex}), 1);
    // Door's pin was on the lower map, so the channels have to be freed throughout the subtree,
    // not just on the map that was chosen.
    for (int ch : {ch01_, door_}) {
        EXPECT_EQ(Channel(ch)->HasPin, 0);
        EXPECT_EQ(Channel(ch)->PinID, 0);
    }
    // The item above (the root) is current and shown: no picture, no pins.
    EXPECT_EQ(MapItem(site_), nullptr);
    EXPECT_EQ(MapItem(floor_), nullptr);
    EXPECT_EQ(page_.m_dlgPicture.m_hCurrentItem, tree_->GetRootItem());
    EXPECT_EQ(view_->m_nCurMapID, -1);
    EXPECT_FALSE(view_->m_bPictureLoaded);
    // The freed channel can be placed again.
    Show(annex_);
    // Door's pin went with Floor, and the drop is accepted only if its marks were really cleared.
    EXPECT_TRUE(view_->AddHotPointAt(30, 30, DeviceItem(L"Door")));
}

// The database refuses the deletion: the maps stay in the tree with their rows, pins
// and pictures (the program's only copies), and the refusal is shown.
TEST_F(EmapTest, ARefusedDeleteKeepsTheMapsTheirPinsAndPictures) {
    const CString sitePicture = GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", site_);
    const CString floorPicture = GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", floor_);
    ASSERT_TRUE(FileExists(sitePicture));
    ASSERT_TRUE(FileExists(floorPicture));
    // Refuses the row of Floor alone, while that of Site could be deleted. Finding both afterwards
    // shows that the deletion holds as a whole or not at all. The id is written into the text
    // because SQLite allows no bound parameters inside a trigger.
    const CString trigger = L"CREATE TRIGGER refuse_map_delete BEFORE DELETE ON MapPicMng WHEN OLD.MapID = " +
                            Num(floor_) + L" BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END";
    ASSERT_TRUE(ExecuteSql(trigger));
    // Counted over the whole tables, so a pin lost on any map would show.
    const int pins = Count(L"SELECT * FROM MapHotPointMng"), areas = Count(L"SELECT * FROM MapHotAreaMng");
    ::SetCurrentDirectoryW(theApp.m_strAppDir);
    Show(site_);
    g_answers = {IDOK};
    g_dbErrors.clear();
    page_.m_dlgPicture.OnDeleteMap();
    EXPECT_FALSE(g_dbErrors.empty());
    EXPECT_EQ(Count(L"SELECT * FROM MapPicMng WHERE MapID IN (?, ?)", {site_, floor_}), 2);
    EXPECT_EQ(Count(L"SELECT * FROM MapHotPointMng"), pins);
    EXPECT_EQ(Count(L"SELECT * FROM MapHotAreaMng"), areas);
    // The picture files cannot be restored by undoing a statement, so they may be deleted only
    // after the database has accepted.
    EXPECT_TRUE(FileExists(sitePicture));
    EXPECT_TRUE(FileExists(floorPicture));
    EXPECT_NE(MapItem(site_), nullptr);
    EXPECT_NE(MapItem(floor_), nullptr);
    for (int ch : {ch01_, door_}) EXPECT_EQ(Channel(ch)->HasPin, 1) << ch;
}

TEST_F(EmapTest, TheViewWritesTheDefaultMapWhenItGoes) {
    Show(annex_);
    // Closing the page makes the view write the default map. TearDown checks the window handle
    // first and so does not destroy the page a second time.
    page_.DestroyWindow();
    // Floor was seeded as the default, so writing TRUE for Annex is not enough; the old mark has
    // to be taken back too.
    for (int id : {site_, floor_, annex_})
        EXPECT_EQ(GetFieldWhere(L"MapPicMng", L"DefaultMap", L"MapID", id), id == annex_ ? L"TRUE" : L"FALSE");
}

TEST_F(EmapTest, ARunThatNeverReadTheMapsKeepsTheStoredDefault) {
    view_->m_bMapsRead = FALSE;  // as when the program ends before the map tree was built
    Show(annex_);
    page_.DestroyWindow();
    // Annex was on screen when the page closed, yet Floor keeps its mark: a view that has not read
    // the maps must not decide which is the default.
    EXPECT_EQ(GetFieldWhere(L"MapPicMng", L"DefaultMap", L"MapID", floor_), L"TRUE");
}

TEST_F(EmapTest, NoMapShownWritesFalseEverywhere) {
    Show(-1);
    page_.DestroyWindow();
    // All three rows, including Floor, which was seeded with TRUE. No map is then marked as the
    // default.
    EXPECT_EQ(Count(L"SELECT * FROM MapPicMng WHERE DefaultMap = 'FALSE'"), 3);
}

TEST_F(EmapTest, DeviceTreeCopyMirrorsThePreviewTree) {
    CTreeCtrl& source = device_.m_treeDevice;
    CTreeCtrl& copy = page_.m_dlgDevice.m_treeDevice;
    // Walks both trees side by side, one sibling at a time, and goes down into the children of
    // each pair. The loop runs while either side has an item left, so an extra item in one tree
    // fails the assertion instead of passing unseen.
    std::function<void(HTREEITEM, HTREEITEM)> same = [&](HTREEITEM a, HTREEITEM b) {
        for (; a || b; a = source.GetNextSiblingItem(a), b = copy.GetNextSiblingItem(b)) {
            ASSERT_TRUE(a && b);
            EXPECT_EQ(source.GetItemText(a), copy.GetItemText(b));
            EXPECT_EQ(source.GetItemData(a), copy.GetItemData(b));
            int ia, sa, ib, sb;
            source.GetItemImage(a, ia, sa);
            copy.GetItemImage(b, ib, sb);
            EXPECT_EQ(ia, ib);
            EXPECT_EQ(sa, sb);
            same(source.GetChildItem(a), copy.GetChildItem(b));
        }
    };
    // Starts below the two roots, so the root items themselves are not compared.
    same(source.GetChildItem(source.GetRootItem()), copy.GetChildItem(copy.GetRootItem()));
    HTREEITEM top = copy.GetRootItem();
    EXPECT_EQ(copy.GetNextSiblingItem(top), nullptr);
    // The copy opens with its root expanded and the items directly below it closed, whatever the
    // preview tree shows.
    EXPECT_TRUE(copy.GetItemState(top, TVIS_EXPANDED) & TVIS_EXPANDED);
    for (HTREEITEM c = copy.GetChildItem(top); c; c = copy.GetNextSiblingItem(c))
        EXPECT_FALSE(copy.GetItemState(c, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(page_.m_dlgDevice.m_treeDevice.m_nDragMode, 2);

    // Later changes of the preview tree reach the copy.
    auto* yard = reinterpret_cast<_SERVER_INFO__*>(
        source.GetItemData(FindTreeItemByData(source, nullptr, copy.GetItemData(DeviceItem(L"Yard")))));
    // The changes go through the preview dialog's model and CopyDeviceTree is not called again, so
    // the model itself has to pass them on. The Yard item was found in the source tree by the item
    // data that both trees share.
    device_.Model().SetImage(yard->TreeItem, 1);
    int image = -1, selected = -1;
    copy.GetItemImage(DeviceItem(L"Yard"), image, selected);
    EXPECT_EQ(image, 1);
    device_.Model().Rename(yard->TreeItem, L"Yard 2");
    EXPECT_TRUE(DeviceItem(L"Yard 2"));
}

TEST_F(EmapTest, OnlyChannelsStartADrag) {
    // Three kinds of item are tried: a channel, a device, and the root, which the null text stands
    // for.
    CXTreeCtrl& copy = page_.m_dlgDevice.m_treeDevice;
    for (auto [text, drags] :
         {std::pair{L"Cam", true}, std::pair{L"Yard", false}, std::pair{(const wchar_t*)nullptr, false}}) {
        HTREEITEM item = text ? DeviceItem(text) : copy.GetRootItem();
        // The notification a tree sends when the mouse starts a drag, filled in by hand so that no
        // real mouse movement is needed.
        NMTREEVIEWW nm = {};
        nm.hdr.hwndFrom = copy.m_hWnd;
        nm.hdr.idFrom = IDC_MAP_DEVICE_TREE;
        nm.hdr.code = TVN_BEGINDRAGW;
        nm.itemNew.hItem = item;
        nm.itemNew.lParam = copy.GetItemData(item);
        page_.m_dlgDevice.SendMessage(WM_NOTIFY, IDC_MAP_DEVICE_TREE, LPARAM(&nm));
        EXPECT_EQ(bool(copy.m_bDragging), drags) << (text ? "item" : "root");
        // Ends a drag that did start, so that the next item begins with the flag cleared.
        if (copy.m_bDragging) copy.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
        rig::PumpRounds(rig::Rounds::UntilIdle);
    }
}

TEST_F(EmapTest, ScreenshotOfAMapWithItsPins) {
    Show(site_);
    // Adds a second hot point, so the picture shows a pin made by a drop beside the seeded ones.
    view_->AddHotPointAt(view_->m_rcPicture.left + 320, view_->m_rcPicture.top + 230, DeviceItem(L"Cam"));
    page_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    rig::PumpRounds(rig::Rounds::UntilIdle);
    rig::Image shot = rig::Capture(page_.m_hWnd);
    ASSERT_GT(shot.width, 0);
    rig::SavePng(shot, rig::ProgramDir() + L"emap_page.png");
    // The hot point's blue disc is on screen where its pin is.
    CPoint c = Centre(Pin(0, ch01Pin_));
    view_->ClientToScreen(&c);
    page_.ScreenToClient(&c);
    bool blue = false;
    // The disc need not lie at the centre of the pin, so an area of 61 by 29 pixels around it is
    // searched; both loops stop at the first hit.
    for (int dy = -14; dy <= 14 && !blue; ++dy)
        for (int dx = -30; dx <= 30 && !blue; ++dx) {
            // Blue is the lowest byte of a pixel and red the third. Asking for strong blue with
            // little red tells the disc from white, which has plenty of both.
            const unsigned p = shot.At(c.x + dx, c.y + dy);
            blue = (p & 0xFF) > 180 && ((p >> 16) & 0xFF) < 60;
        }
    EXPECT_TRUE(blue);
}
