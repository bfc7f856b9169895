// The map and pin dialogs run modally with a script acting on their controls.
#include <gtest/gtest.h>

#include "emap_fixture.h"
#include "testkit.h"

using namespace emaptest;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// Replaces the text of an edit as typing would. WM_SETTEXT ignores an edit's text limit, so it
// only empties the control here; the text itself goes in through EM_REPLACESEL, and the add-map
// case that types 128 letters expects 127 of them to be kept.
void Type(HWND dlg, int id, const std::wstring& text) {
    HWND edit = ::GetDlgItem(dlg, id);
    ::SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L""));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
}

// Runs a dialog: types the name, presses OK, and cancels when a message box came instead.
template <class D>
INT_PTR TypeAndOk(D& dlg, int edit, const std::wstring& name, std::wstring* shown = nullptr) {
    // A box left from an earlier case would satisfy the second step's condition at once and upset
    // the count the callers check.
    g_boxes.clear();
    Script s;
    // The dialog's controls exist only while DoModal runs, so the first step waits for a visible
    // window before it touches them.
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] {
               // Read before Type overwrites it, this is the text the dialog put into the edit
               // itself.
               if (shown) *shown = rig::Text(dlg.m_hWnd, edit);
               Type(dlg.m_hWnd, edit, name);
               PostClick(dlg.m_hWnd, IDOK);
           });
    // Either outcome ends the wait: a recorded box means OK was refused and the dialog still needs
    // closing, a window that is gone means OK was accepted. Waiting for the box alone would never
    // end for an accepted name.
    s.Then([&] { return !g_boxes.empty() || !dlg.GetSafeHwnd(); },
           [&] {
               if (dlg.GetSafeHwnd()) PostClick(dlg.m_hWnd, IDCANCEL);
           });
    // For the callers IDOK means the name was accepted, while IDCANCEL comes from the script's
    // second step and so stands for a refusal.
    INT_PTR result = 0;
    s.Run([&] { result = dlg.DoModal(); });
    return result;
}

// Returns the map ids held as item data, in row order, so callers check the order as well as the
// choice. It has to be called while the dialog is open, since the list box goes with its window.
std::vector<int> ListedMaps(CDlgMapCfgHotArea& dlg) {
    std::vector<int> out;
    for (int i = 0; i < dlg.m_listMaps.GetCount(); ++i) out.push_back(int(dlg.m_listMaps.GetItemData(i)));
    return out;
}

}  // namespace

// The dialog is opened as for a rename of Annex, with Site, Floor and Annex in the database. Annex
// itself passes although the table holds it, Site is refused with string 645 and an empty name
// with 644. Names are compared with their case, so "site" does not clash with Site.
TEST_F(EmapTest, RenameRefusesAnotherMapsNameAndKeepsItsOwn) {
    struct Case {
        const char* name;
        std::wstring typed;
        int refusal;  // language string, 0 accepted
    } cases[] = {
        {"own name", L"Annex", 0},
        {"another map's name", L"Site", 645},
        {"differs in case only", L"site", 0},
        {"empty", L"", 644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgMapCfgPicName dlg;
        dlg.m_strName = L"Annex";
        std::wstring shown;
        const INT_PTR result = TypeAndOk(dlg, IDC_MAP_PIN_NAME, c.typed, &shown);
        // The current name must already stand in the edit when the dialog opens.
        EXPECT_EQ(shown, L"Annex");
        if (c.refusal) {
            EXPECT_EQ(result, IDCANCEL);
            // An assertion that stops the test, because the next line reads the first box.
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, GetLangString(c.refusal).GetString());
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(std::wstring(dlg.m_strName), c.typed);
        }
    }
}

// Each refused case breaks one rule and keeps the other two, so the string shown does not depend
// on the order in which the dialog checks them: 194 without a picture, 193 without a name, 195 for
// a name already in use.
TEST_F(EmapTest, AddMapDialogNeedsANameAPictureAndAFreeName) {
    struct Case {
        const char* name;
        std::wstring typed;
        // Whether the script presses the browse button, which is the way a picture reaches the
        // dialog here.
        bool browse;
        int refusal;
    } cases[] = {
        {"no picture", L"Yard", false, 194},
        {"no name", L"", true, 193},
        {"taken name", L"Floor", true, 195},
        {"fine", L"Yard", true, 0},
        {"128 typed, 127 kept", std::wstring(128, L'y'), true, 0},
    };
    // Takes the place of the file picker and hands back the full path and the bare title; the
    // title plan.bmp is what the new file name is built from.
    MapDialogs().choosePicture = [](CString* path, CString* title) -> BOOL {
        *path = TestPicture(L"plan.bmp").c_str();
        *title = L"plan.bmp";
        return TRUE;
    };
    // A fixed tick count makes the new file name predictable: plan.bmp with 777 becomes
    // plan_777.bmp.
    MapDialogs().tickCount = []() -> DWORD { return 777; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        // TypeAndOk does not fit here, since the parent's name is read and the browse button
        // pressed within the same step.
        CDlgMapPicCfgAdd dlg;
        dlg.m_strParentName = L"Site";
        std::wstring parent;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   parent = rig::Text(dlg.m_hWnd, IDC_MAP_ADD_PARENT);
                   Type(dlg.m_hWnd, IDC_MAP_ADD_NAME, c.typed);
                   // The picture has to be chosen before OK is handled, or each case would be
                   // refused for lack of one.
                   if (c.browse) rig::Click(dlg.m_hWnd, IDC_MAP_ADD_BROWSE);
                   PostClick(dlg.m_hWnd, IDOK);
               });
        s.Then([&] { return !g_boxes.empty() || !dlg.GetSafeHwnd(); },
               [&] {
                   if (dlg.GetSafeHwnd()) PostClick(dlg.m_hWnd, IDCANCEL);
               });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        EXPECT_EQ(parent, L"Site");
        if (c.refusal) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, GetLangString(c.refusal).GetString());
            // The checks below concern the values of an accepted dialog only.
            continue;
        }
        EXPECT_EQ(result, IDOK);
        // "Yard" gives min(4, 127) = 4 and the 128 letters give min(128, 127) = 127.
        EXPECT_EQ(dlg.m_strMapName.GetLength(), std::min<int>(int(c.typed.size()), 127));
        // The dialog reports the picked file and the name its copy is to have as separate values.
        EXPECT_EQ(dlg.m_strSourcePath, TestPicture(L"plan.bmp").c_str());
        EXPECT_EQ(dlg.m_strNewFileName, L"plan_777.bmp");
    }
}

TEST_F(EmapTest, HotAreaDialogOffersUntakenMapsOnly) {
    // Site is shown; Floor is taken by "To floor": only Annex may be opened.
    Show(site_);
    {
        // The dialog is not told which map is shown, so Show has to come before it. Of the three
        // maps, Site drops out as the shown one and Floor as the target of a hot area.
        CDlgMapCfgHotArea dlg;
        dlg.m_nEdit = 0;
        dlg.m_crLabel = RGB(1, 2, 3);
        std::vector<int> listed;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   listed = ListedMaps(dlg);
                   Type(dlg.m_hWnd, IDC_MAP_PIN_NAME, L"To annex");
                   PostClick(dlg.m_hWnd, IDOK);
               });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        EXPECT_EQ(listed, (std::vector<int>{annex_}));
        EXPECT_EQ(result, IDOK);
        // The script chooses no row, so the dialog itself has to settle on the one map it offers.
        EXPECT_EQ(dlg.m_nLinkedMap, annex_);
    }
    // Edit mode: the hot area's own map is offered and selected; its own name is kept.
    {
        CDlgMapCfgHotArea dlg;
        dlg.m_nEdit = 1;
        dlg.m_strName = L"To floor";
        // The link marks Floor as this hot area's own target, which keeps it in the list although
        // a hot area, this one, already opens it.
        dlg.m_nLinkedMap = floor_;
        std::vector<int> listed;
        // Neither a row index nor the -1 that stands for no selection, so a step that did not run
        // cannot pass for a result.
        int selected = -2;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   listed = ListedMaps(dlg);
                   selected = dlg.m_listMaps.GetCurSel();
                   PostClick(dlg.m_hWnd, IDOK);
               });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        EXPECT_EQ(listed, (std::vector<int>{floor_, annex_}));
        // Floor is the first of the two rows, so its index is 0.
        EXPECT_EQ(selected, 0);
        EXPECT_EQ(result, IDOK);
    }
    // Every other map taken: the list is empty and OK does nothing; only Cancel closes.
    AddHotArea(floor_, 5, 5, annex_, L"To annex");
    // AddHotArea writes only the database row, so the map is shown again after it. Site is now the
    // shown map, Floor is taken by "To floor" and Annex by the new area, which leaves nothing to
    // offer.
    Show(site_);
    {
        CDlgMapCfgHotArea dlg;
        dlg.m_nEdit = 0;
        // Both start at values the checks reject, so steps that never ran would fail the test.
        int rows = -1;
        bool stillOpen = false;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   rows = dlg.m_listMaps.GetCount();
                   Type(dlg.m_hWnd, IDC_MAP_PIN_NAME, L"Nowhere");
                   PostClick(dlg.m_hWnd, IDOK);
               });
        // OK brings neither a box nor a closed window here, so there is no event to wait for and
        // the step's condition is simply true.
        s.Then([&] { return true; },
               [&] {
                   stillOpen = dlg.GetSafeHwnd() && dlg.IsWindowVisible();
                   PostClick(dlg.m_hWnd, IDCANCEL);
               });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        EXPECT_EQ(rows, 0);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(EmapTest, NewHotAreaIsStoredAtFiftyFifty) {
    Show(site_);
    // Replaces the modal dialog: it fills in what the operator would and answers OK. It captures
    // nothing, so the id of Annex is written out as 3.
    MapDialogs().runHotArea = [](CDlgMapCfgHotArea& dlg) -> INT_PTR {
        dlg.m_strName = L"To annex";
        dlg.m_nLinkedMap = 3;
        return IDOK;
    };
    page_.m_dlgPicture.OnAddHotArea();
    const int id = GetLastRowField(L"MapHotAreaMng", L"HotAreaID");
    // If no row had been added, the last row would still be the seeded area, whose id equals
    // area_.
    ASSERT_GT(id, area_);
    EXPECT_EQ(GetFieldWhere(L"MapHotAreaMng", L"PinHotX", L"HotAreaID", id), L"50");
    // The script sets no colour, so this is the one a new hot area starts with.
    EXPECT_EQ(GetFieldWhere(L"MapHotAreaMng", L"TextRgbHot", L"HotAreaID", id), L"#4fd1d1");
    CMapPin* pin = Pin(1, id);
    ASSERT_TRUE(pin);
    EXPECT_EQ(PinLinkedMap(pin), 3);
    // The map is shown at 100 %, so 50 picture pixels are 50 on screen. One pixel is allowed for
    // halving the pin's width.
    EXPECT_NEAR(Centre(pin).x, view_->m_rcPicture.left + 50, 1);
}

TEST_F(EmapTest, PinPropertiesWriteNameAndColour) {
    Show(site_);
    static std::wstring channel;
    // Assigned on each run rather than at its definition, since a static is initialised only once.
    // The dialog is expected to show the device name and the channel name joined by a space, "Gate
    // CH01".
    channel = std::wstring(L"Gate ") + Channel(ch01_)->ChName;
    MapDialogs().runHotPoint = [](CDlgMapCfgHotPoint& dlg) -> INT_PTR {
        EXPECT_EQ(std::wstring(dlg.m_strChannel), channel);
        dlg.m_strName = L"Entrance";
        dlg.m_crLabel = RGB(0x12, 0x34, 0x56);
        return IDOK;
    };
    // The right click chooses the pin that the command on the next line acts on. The fixture
    // records the menu instead of showing it, so the click returns at once.
    view_->OnMapMouse(WM_RBUTTONUP, Centre(Pin(0, ch01Pin_)));
    view_->SendMessage(WM_COMMAND, ID_MAP_POINT_PROPERTIES);
    EXPECT_EQ(GetFieldWhere(L"MapHotPointMng", L"PinName", L"PinID", ch01Pin_), L"Entrance");
    // A COLORREF holds red in its lowest byte, so RGB(0x12, 0x34, 0x56) is the number 0x563412;
    // the database text has red first.
    EXPECT_EQ(GetFieldWhere(L"MapHotPointMng", L"TextRgb", L"PinID", ch01Pin_).MakeLower(), L"#123456");
    EXPECT_EQ(std::wstring(Pin(0, ch01Pin_)->GetPinName()), L"Entrance");
}

// Pins are rebuilt while a properties dialog is open (a device logs in and its channel rows
// change): OK still stores the dialog's values and the rebuilt pin shows them.
TEST_F(EmapTest, PinPropertiesSurviveThePinsBeingRebuiltUnderTheDialog) {
    Show(site_);
    // The scripts capture nothing and reach the view through this static, which is set anew on
    // each run because every test has its own page.
    static CMapView* view;
    view = view_;
    MapDialogs().runHotPoint = [](CDlgMapCfgHotPoint& dlg) -> INT_PTR {
        view->ReloadPins();
        dlg.m_strName = L"Renamed";
        dlg.m_crLabel = RGB(0x12, 0x34, 0x56);
        return IDOK;
    };
    MapDialogs().runHotArea = [](CDlgMapCfgHotArea& dlg) -> INT_PTR {
        view->ReloadPins();
        dlg.m_strName = L"Renamed";
        dlg.m_crLabel = RGB(0x12, 0x34, 0x56);
        return IDOK;
    };
    struct Case {
        const char* name;
        int kind;
        int row;
        UINT command;
        const wchar_t *table, *idColumn, *nameColumn, *colourColumn;
    } const cases[] = {
        {"hot point", 0, ch01Pin_, ID_MAP_POINT_PROPERTIES, L"MapHotPointMng", L"PinID", L"PinName", L"TextRgb"},
        {"hot area", 1, area_, ID_MAP_AREA_PROPERTIES, L"MapHotAreaMng", L"HotAreaID", L"HotAreaName", L"TextRgbHot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMapPin* before = Pin(c.kind, c.row);
        ASSERT_TRUE(before);
        view_->OnMapMouse(WM_RBUTTONUP, Centre(before));
        view_->SendMessage(WM_COMMAND, c.command);
        EXPECT_EQ(GetFieldWhere(c.table, c.nameColumn, c.idColumn, c.row), L"Renamed");
        EXPECT_EQ(GetFieldWhere(c.table, c.colourColumn, c.idColumn, c.row).MakeLower(), L"#123456");
        // Looked up again by kind and row, because the pointer taken before the command need not
        // outlive a reload.
        CMapPin* after = Pin(c.kind, c.row);
        ASSERT_TRUE(after);
        EXPECT_EQ(std::wstring(after->GetPinName()), L"Renamed");
        EXPECT_EQ(after->m_crLabel, RGB(0x12, 0x34, 0x56));
    }
}

// A properties write the database refuses leaves the pin as stored: its name, colour and
// the hot area's link, which the link checks read, stay as they were; the error is shown.
TEST_F(EmapTest, PinPropertiesTheDatabaseRefusesLeaveThePinAsStored) {
    // Both cases run on Site, which holds the seeded hot point and the hot area.
    Show(site_);
    static int annex;
    annex = annex_;
    MapDialogs().runHotPoint = [](CDlgMapCfgHotPoint& dlg) -> INT_PTR {
        dlg.m_strName = L"Renamed";
        dlg.m_crLabel = RGB(0x12, 0x34, 0x56);
        return IDOK;
    };
    MapDialogs().runHotArea = [](CDlgMapCfgHotArea& dlg) -> INT_PTR {
        dlg.m_strName = L"Renamed";
        dlg.m_crLabel = RGB(0x12, 0x34, 0x56);
        // Offers another target than the stored Floor, so the last check of the test can tell
        // whether a refused link stuck to the pin.
        dlg.m_nLinkedMap = annex;
        return IDOK;
    };
    struct Case {
        const char* name;
        int kind;
        int row;
        UINT command;
        const wchar_t *table, *idColumn, *nameColumn, *storedName;
    } const cases[] = {
        {"hot point", 0, ch01Pin_, ID_MAP_POINT_PROPERTIES, L"MapHotPointMng", L"PinID", L"PinName", L"Gate CH01"},
        {"hot area", 1, area_, ID_MAP_AREA_PROPERTIES, L"MapHotAreaMng", L"HotAreaID", L"HotAreaName", L"To floor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMapPin* pin = Pin(c.kind, c.row);
        ASSERT_TRUE(pin);
        // Taken before the command, as the colour the pin has to keep.
        const COLORREF colour = pin->m_crLabel;
        // RAISE(ABORT) makes SQLite fail the UPDATE and undo what it had changed, so the program
        // meets a real refused write.
        ASSERT_TRUE(ExecuteSql(CString(L"CREATE TRIGGER RefuseEdits BEFORE UPDATE ON ") + c.table +
                               L" BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        g_dbErrors.clear();
        view_->OnMapMouse(WM_RBUTTONUP, Centre(pin));
        view_->SendMessage(WM_COMMAND, c.command);
        // Dropped before the checks, so that a failed assertion does not leave it behind and the
        // next case can create a trigger of the same name.
        ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER RefuseEdits"));
        EXPECT_EQ(g_dbErrors.size(), 1u) << "the refused write is shown";
        EXPECT_EQ(GetFieldWhere(c.table, c.nameColumn, c.idColumn, c.row), c.storedName);
        // The pin must be the same object as before; the two checks after this read it through the
        // old pointer.
        ASSERT_EQ(Pin(c.kind, c.row), pin);
        EXPECT_EQ(std::wstring(pin->GetPinName()), c.storedName);
        EXPECT_EQ(pin->m_crLabel, colour);
    }
    EXPECT_EQ(PinLinkedMap(Pin(1, area_)), floor_) << "the link the map checks read";
}
