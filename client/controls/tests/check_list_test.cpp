// The check-box list driven through mouse messages: row boxes, the header box,
// deleting all rows, and the row stripes it paints.
#include <gtest/gtest.h>

#include "check_list.h"
#include "controls_fixture.h"
#include "winrig.h"

using ctltest::Posted;
using Msgs = std::vector<Posted>;

namespace {

// Drives a subclassed report-style list view with mouse messages and checks that three things stay
// in step: the check state of the rows, the image of the header box, and the change message posted
// to the parent. Each test starts from an empty two-column list built by the fixture and adds the
// rows it needs. Taking the parent's recorded messages also empties the record, so an expectation
// covers just what was posted since the previous take.
constexpr int kId = 1101;

struct CheckListTest : ::testing::Test {
    ctltest::Parent parent{420, 220};
    CCheckListCtrl list;

    void SetUp() override {
        HWND h = parent.Child(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS, kId, 0, 0, 400, 200);
        ASSERT_TRUE(list.SubclassWindow(h));
        list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        list.InsertColumn(0, L"File", LVCFMT_LEFT, 160);
        list.InsertColumn(1, L"Size", LVCFMT_LEFT, 100);
        ASSERT_TRUE(list.InitCheckImages());
    }
    // Inserts from index 0 upwards, so it expects an empty list: AddRows(3) puts record_00 to
    // record_02 in rows 0 to 2.
    void AddRows(int n) {
        for (int i = 0; i < n; ++i) {
            CString name;
            name.Format(L"record_%02d.h264", i);
            list.InsertItem(i, name);
            list.SetItemText(i, 1, L"12 MB");
        }
    }
    // A left click at x within row's height centre, as the mouse gives it.
    void ClickRow(int row, int x) {
        // x is in client coordinates; the tests use 8 to hit the check box and 60 to miss it.
        CRect rc;
        list.GetItemRect(row, &rc, LVIR_BOUNDS);
        LPARAM at = MAKELPARAM(x, (rc.top + rc.bottom) / 2);
        list.PostMessage(WM_LBUTTONUP, 0, at);  // drag detection inside the press ends at the release
        list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        rig::Pump();
    }
    void ClickHeader(int column) {
        CRect rc;
        list.Header().GetItemRect(column, &rc);
        // Thirty pixels in keeps clear of the column dividers: with widths 160 and 100, column 0
        // is hit at x = 30 and column 1 at x = 190.
        LPARAM at = MAKELPARAM(rc.left + 30, rc.Height() / 2);
        list.Header().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        list.Header().SendMessage(WM_LBUTTONUP, 0, at);
    }
    // Image 1 is the unchecked box and image 2 the checked one.
    int HeaderImage() { return list.Header().GetCheckImage(); }
};

const Posted kChanged{WM_CHECKLIST_CHANGED, kId, 0};

TEST_F(CheckListTest, InitialisesOnceWithAnUncheckedHeaderBox) {
    EXPECT_EQ(HeaderImage(), 1);
    EXPECT_EQ(list.GetColumnWidth(0), 160);
    ASSERT_NE(list.Header().GetImageList(), nullptr);
    EXPECT_EQ(list.Header().GetImageList()->GetImageCount(), 3);
    // Moved off its initial value first, so that a second initialisation resetting the box to 1
    // would show.
    list.Header().SetCheckImage(2);
    EXPECT_TRUE(list.InitCheckImages());  // a second call changes nothing
    EXPECT_EQ(HeaderImage(), 2);
}

TEST_F(CheckListTest, RowBoxClicksSetTheHeaderBoxAndReport) {
    AddRows(3);
    // Checks set by code must post nothing: the take after the click expects exactly one message.
    list.SetCheck(0, TRUE);
    list.SetCheck(2, TRUE);
    ClickRow(1, 8);  // the last unchecked row: now all are checked
    EXPECT_EQ(list.GetCheck(1), TRUE);
    EXPECT_EQ(HeaderImage(), 2);
    EXPECT_EQ(list.GetCheckedCount(), 3);
    EXPECT_EQ(parent.Take(), Msgs{kChanged});

    ClickRow(0, 8);  // turns a row off
    EXPECT_EQ(list.GetCheck(0), FALSE);
    EXPECT_EQ(HeaderImage(), 1);
    EXPECT_EQ(list.GetCheckedCount(), 2);
    EXPECT_EQ(parent.Take(), Msgs{kChanged});
}

TEST_F(CheckListTest, ClickBesideTheBoxOnlySelects) {
    AddRows(3);
    ClickRow(2, 60);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), UINT(LVIS_SELECTED));
    EXPECT_EQ(list.GetCheckedCount(), 0);
    EXPECT_EQ(HeaderImage(), 1);
    EXPECT_TRUE(parent.Take().empty());
}

TEST_F(CheckListTest, HeaderBoxChecksAndUnchecksEveryRow) {
    AddRows(4);
    // With one of four rows already checked, a header click that merely inverted the rows would
    // give 3 instead of 4.
    list.SetCheck(1, TRUE);
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), 2);
    EXPECT_EQ(list.GetCheckedCount(), 4);
    EXPECT_EQ(parent.Take(), Msgs{kChanged});
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), 1);
    EXPECT_EQ(list.GetCheckedCount(), 0);
    EXPECT_EQ(parent.Take(), Msgs{kChanged});

    ClickHeader(1);  // other columns do not count
    EXPECT_EQ(HeaderImage(), 1);
    EXPECT_EQ(list.GetCheckedCount(), 0);
    EXPECT_TRUE(parent.Take().empty());
}

TEST_F(CheckListTest, HeaderBoxWithoutRowsStillToggledAndReported) {
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), 2);
    EXPECT_EQ(parent.Take(), Msgs{kChanged});
}

TEST_F(CheckListTest, DeletingAllRowsUnchecksTheHeaderBox) {
    AddRows(2);
    ClickHeader(0);
    ASSERT_EQ(HeaderImage(), 2);
    list.DeleteItem(0);  // single rows change nothing
    EXPECT_EQ(HeaderImage(), 2);
    list.DeleteAllItems();
    EXPECT_EQ(HeaderImage(), 1);
}

TEST_F(CheckListTest, RowsAreStripedFromTheEvenColour) {
    AddRows(3);
    // Rows count from 0, so row 0 takes the even colour (160) and row 1 the odd one (180).
    list.m_crOddRow = RGB(180, 180, 180);
    list.m_crEvenRow = RGB(160, 160, 160);
    list.m_bRowStripes = 1;
    list.RedrawWindow();
    rig::Image img = rig::Capture(list.m_hWnd, rig::From::Print);
    CRect row0, row1;
    list.GetItemRect(0, &row0, LVIR_BOUNDS);
    list.GetItemRect(1, &row1, LVIR_BOUNDS);
    // Sampled in the size column, right of its text.
    EXPECT_EQ(img.At(250, row0.CenterPoint().y), ctltest::Px(RGB(160, 160, 160)));
    EXPECT_EQ(img.At(250, row1.CenterPoint().y), ctltest::Px(RGB(180, 180, 180)));

    list.m_bRowStripes = 0;
    list.RedrawWindow();
    img = rig::Capture(list.m_hWnd, rig::From::Print);
    // With stripes off, the odd row falls back to the list's own background colour.
    EXPECT_EQ(img.At(250, row1.CenterPoint().y), ctltest::Px(list.GetBkColor()));
}

}  // namespace
