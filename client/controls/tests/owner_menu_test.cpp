// The owner-drawn menu measured and drawn into memory bitmaps (pixels sampled
// where no text lies), and the picture file loaded and rendered.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls_fixture.h"
#include "owner_menu.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace {

using ctltest::Px;

// A 32-bit memory bitmap to draw into and read back.
struct Canvas {
    int width, height;
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the memory of bmp, which owns it, so it is valid only until the bitmap is
    // deleted.
    unsigned* bits = nullptr;
    // The default fill reads back as 0x010203, which the tests compare with to prove that a pixel
    // was never drawn on.
    Canvas(int w, int h, COLORREF fill = RGB(1, 2, 3)) : width(w), height(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the rows run top down, so row y starts at y * width in bits.
        // With a positive height At would read the picture upside down.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bmp);
        RECT rc{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &rc, b);
        DeleteObject(b);
    }
    ~Canvas() {
        // The bitmap has to leave the DC before it is deleted, because GDI does not delete a
        // bitmap that is still selected.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // Takes x and y inside the bitmap; there is no range check. GDI may batch its drawing, so it
    // is flushed before the memory is read, and the mask drops the unused top byte, leaving
    // 0xRRGGBB.
    unsigned At(int x, int y) const {
        GdiFlush();
        return bits[size_t(y) * width + x] & 0xFFFFFF;
    }
    // Right and bottom are exclusive: {34, 2, 150, 18} searches columns 34 to 149 and rows 2 to
    // 17.
    bool Has(unsigned px, const RECT& area) const {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (At(x, y) == px) return true;
        return false;
    }
};

MenuItemData Item(const wchar_t* text, int kind) {
    MenuItemData d;
    d.m_strText = text;
    d.m_nKind = kind;
    return d;
}

// Calls DrawItem directly, with no window or real menu involved. The item carries the address of
// data, and its rectangle is always 200 wide, starting at row top.
void Draw(CMyMenu& menu, Canvas& c, const MenuItemData& data, UINT state, int top = 0, int height = 20) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hDC = c.dc;
    dis.rcItem = RECT{0, top, 200, top + height};
    dis.itemData = ULONG_PTR(&data);
    menu.DrawItem(&dis);
}

const unsigned kBack = Px(RGB(60, 60, 66)), kTextArea = Px(RGB(122, 105, 101)), kBox = Px(RGB(189, 203, 231)),
               kBoxEdge = Px(RGB(49, 106, 197)), kTick = Px(RGB(240, 240, 240)), kLine = Px(RGB(197, 194, 184));

TEST(MyMenu, MeasuresItemsByKind) {
    CMyMenu menu(200, 20);
    struct Case {
        int kind;
        UINT width, height;
    } cases[] = {{-1, 0, 0}, {0, 200, 4}, {1, 200, 20}, {7, 33, 44}};
    // The preset 33 by 44 shows which kinds write a size. Kind 7 leaves both values as they were,
    // -1 sets them to zero, 0 takes the menu's width with a height of 4, and 1 takes the
    // constructor's 200 by 20.
    for (const Case& c : cases) {
        MenuItemData data = Item(L"x", c.kind);
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_MENU;
        mis.itemWidth = 33;
        mis.itemHeight = 44;
        mis.itemData = ULONG_PTR(&data);
        menu.MeasureItem(&mis);
        EXPECT_EQ(mis.itemWidth, c.width) << c.kind;
        EXPECT_EQ(mis.itemHeight, c.height) << c.kind;
    }
}

TEST(MyMenu, DrawsPlainSelectedAndDisabledItems) {
    CMyMenu menu(200, 20);
    ASSERT_TRUE(menu.HasBackground());
    ASSERT_TRUE(menu.HasCheck());
    MenuItemData data = Item(L"Open", 1);
    // Lies right of the box edge at column 23 and left of the sample at column 190, so a match
    // here comes from the text.
    const RECT textRect{34, 2, 150, 18};

    Canvas plain(200, 20);
    Draw(menu, plain, data, 0);
    EXPECT_EQ(plain.At(10, 8), kBack);      // background bitmap, no check mark
    EXPECT_EQ(plain.At(22, 0), kTextArea);  // the text area starts after the bitmap
    EXPECT_EQ(plain.At(190, 10), kTextArea);
    EXPECT_TRUE(plain.Has(0xFFFFFF, textRect));  // white text

    Canvas selected(200, 20);
    Draw(menu, selected, data, ODS_SELECTED);
    EXPECT_EQ(selected.At(190, 10), kBox);
    EXPECT_EQ(selected.At(23, 10), kBoxEdge);
    EXPECT_EQ(selected.At(22, 10), kTextArea);  // the box lies one pixel inside
    EXPECT_TRUE(selected.Has(0x000000, textRect));
    EXPECT_FALSE(selected.Has(0xFFFFFF, textRect));

    Canvas all(200, 20);
    // Disabled wins over selected: the box is dropped and the text turns grey instead of black,
    // while the check mark is still drawn.
    Draw(menu, all, data, ODS_SELECTED | ODS_DISABLED | ODS_CHECKED);
    EXPECT_EQ(all.At(10, 8), kTick);          // check mark at (2, 2)
    EXPECT_EQ(all.At(190, 10), kTextArea);    // no highlight box
    EXPECT_TRUE(all.Has(Px(RGB(192, 192, 192)), textRect));
    EXPECT_FALSE(all.Has(0x000000, textRect));

    Canvas greyed(200, 20);
    Draw(menu, greyed, data, ODS_GRAYED);  // items added with MF_GRAYED
    EXPECT_TRUE(greyed.Has(Px(RGB(192, 192, 192)), textRect));
    EXPECT_FALSE(greyed.Has(0xFFFFFF, textRect));
}

TEST(MyMenu, SeparatorIsALineAcrossTheMiddle) {
    CMyMenu menu(200, 20);
    MenuItemData sep = Item(L"", 0);
    Canvas c(200, 4);
    // Four rows is the height MeasureItem gives a separator, so the line lands on row 2 of rows 0
    // to 3.
    Draw(menu, c, sep, 0, 0, 4);
    EXPECT_EQ(c.At(100, 2), kLine);  // (1 + 3) / 2
    EXPECT_EQ(c.At(100, 1), kTextArea);
}

TEST(MyMenu, DrawsAtTheItemRectangle) {
    CMyMenu menu(200, 20);
    MenuItemData data = Item(L"Close", 1);
    Canvas c(200, 60);
    // The item covers rows 20 to 39, so row 5 must keep the canvas fill and row 30 must show the
    // box.
    Draw(menu, c, data, ODS_SELECTED, 20);
    EXPECT_EQ(c.At(190, 5), 0x010203u);  // untouched above the item
    EXPECT_EQ(c.At(190, 30), kBox);
}

TEST(MyMenu, ReachesItsItemsThroughTheOwnerWindow) {
    ctltest::Parent parent;
    CMyMenu menu(200, 20);
    ASSERT_TRUE(menu.CreatePopupMenu());
    MenuItemData data = Item(L"Delete", 1);
    // With MF_OWNERDRAW the last argument is not read as a string but kept as the item's data, so
    // data must outlive any drawing of the item.
    menu.AppendMenu(MF_OWNERDRAW, 30001, reinterpret_cast<LPCTSTR>(&data));
    Canvas c(200, 20);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = 30001;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ODS_SELECTED;
    // For a menu item this field holds the menu handle. MFC looks up the CMenu object attached to
    // it and calls its DrawItem, which is why the popup is created first.
    dis.hwndItem = HWND(menu.m_hMenu);
    dis.hDC = c.dc;
    dis.rcItem = RECT{0, 0, 200, 20};
    dis.itemData = ULONG_PTR(&data);
    SendMessageW(parent.hwnd(), WM_DRAWITEM, 0, LPARAM(&dis));
    EXPECT_EQ(c.At(190, 10), kBox);
}

// Counts the framework's calls while the menu is tracked.
struct CountingMenu : CMyMenu {
    using CMyMenu::CMyMenu;
    std::vector<UINT> measuredHeights;
    int drawn = 0;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        // The base class runs first, so the height recorded is its answer and not the value passed
        // in.
        CMyMenu::MeasureItem(mis);
        measuredHeights.push_back(mis->itemHeight);
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++drawn;
        CMyMenu::DrawItem(dis);
    }
};

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer has no window, so it is stopped by the id passed in. EndMenu then lets
    // TrackPopupMenu return.
    KillTimer(nullptr, id);
    EndMenu();
}

TEST(MyMenu, IsMeasuredAndDrawnWhileTracked) {
    ctltest::Parent parent;
    CountingMenu menu(200, 20);
    ASSERT_TRUE(menu.CreatePopupMenu());
    MenuItemData items[3] = {Item(L"Open", 1), Item(L"", 0), Item(L"Close", 1)};
    for (int i = 0; i < 3; ++i) menu.AppendMenu(MF_OWNERDRAW, UINT_PTR(30010 + i), reinterpret_cast<LPCTSTR>(&items[i]));
    SetForegroundWindow(parent.hwnd());
    // Must be set before tracking starts, since TrackPopupMenu blocks until the menu closes. The
    // menu's own message loop delivers the timer.
    SetTimer(nullptr, 0, 600, CloseMenu);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, 40, 40, parent.wnd());
    // The system decides the order and number of measure calls, so only distinct heights are
    // compared: 20, 4, 20 sorts to 4, 20, 20 and shrinks to 4, 20.
    std::sort(menu.measuredHeights.begin(), menu.measuredHeights.end());
    menu.measuredHeights.erase(std::unique(menu.measuredHeights.begin(), menu.measuredHeights.end()),
                               menu.measuredHeights.end());
    EXPECT_EQ(menu.measuredHeights, (std::vector<UINT>{4, 20}));
    EXPECT_GE(menu.drawn, 2);
}

TEST(MyMenu, WithoutSkinPicturesDrawsOnThePlainColours) {
    CString saved = theApp.m_strSkinDir;
    // The application object is shared by the tests, so the folder is changed only while the
    // constructor runs, which is when the menu looks for its pictures.
    theApp.m_strSkinDir = L"C:\\no such skin\\";
    CMyMenu menu(200, 20);
    theApp.m_strSkinDir = saved;
    EXPECT_FALSE(menu.HasBackground());
    MenuItemData data = Item(L"Open", 1);
    Canvas c(200, 20);
    Draw(menu, c, data, ODS_CHECKED);
    EXPECT_EQ(c.At(0, 0), kTextArea);  // the text area begins at the left edge
    // The check mark would cover this point if its picture had loaded, as the item is drawn
    // checked.
    EXPECT_EQ(c.At(10, 8), kTextArea);
}

struct PictureFileTest : ::testing::Test {
    CPictureFile picture;
    std::wstring path = ctltest::TestPicture(L"quadrants.bmp");
};

TEST_F(PictureFileTest, RendersUprightAtNaturalSizeOrScaled) {
    ASSERT_EQ(picture.Load(path.c_str()), 1);
    Canvas c(100, 100);
    CDC* dc = CDC::FromHandle(c.dc);
    CSize size = picture.GetImageSize(dc);
    EXPECT_NEAR(size.cx, 40, 1);
    EXPECT_NEAR(size.cy, 30, 1);
    EXPECT_NEAR(picture.GetImageSize().cx, 40, 1);  // screen context

    // An empty rectangle means natural size at the origin, so the picture covers about 40 by 30
    // pixels and (60, 60) stays untouched. Four different corner colours reveal any flip.
    EXPECT_EQ(picture.Render(dc, RECT{0, 0, 0, 0}), 1);
    EXPECT_EQ(c.At(5, 5), Px(RGB(220, 30, 30)));
    EXPECT_EQ(c.At(35, 5), Px(RGB(30, 200, 30)));
    EXPECT_EQ(c.At(5, 25), Px(RGB(30, 30, 220)));
    EXPECT_EQ(c.At(35, 25), Px(RGB(230, 230, 30)));
    EXPECT_EQ(c.At(60, 60), 0x010203u);

    Canvas big(100, 100);
    // The target is 80 by 60, twice the natural size: (85, 65) maps back to about (37, 27), in the
    // bottom right quadrant.
    picture.Render(CDC::FromHandle(big.dc), RECT{10, 10, 90, 70});
    EXPECT_EQ(big.At(15, 15), Px(RGB(220, 30, 30)));
    EXPECT_EQ(big.At(85, 65), Px(RGB(230, 230, 30)));
    EXPECT_EQ(big.At(5, 5), 0x010203u);
}

TEST_F(PictureFileTest, FailedLoadsKeepNoPicture) {
    // A picture is loaded first, so the failed load has to drop it rather than merely leave the
    // pointer null.
    ASSERT_EQ(picture.Load(path.c_str()), 1);
    EXPECT_EQ(picture.Load(ctltest::TestPicture(L"none.bmp").c_str()), 0);
    EXPECT_EQ(picture.m_pPicture, nullptr);
    Canvas c(50, 50);
    // Render returns 1 even with no picture, so the result does not tell whether anything was
    // drawn.
    EXPECT_EQ(picture.Render(CDC::FromHandle(c.dc), RECT{0, 0, 0, 0}), 1);
    EXPECT_EQ(c.At(5, 5), 0x010203u);
    EXPECT_EQ(picture.GetImageSize(), CSize(0, 0));

    // Not a picture.
    std::wstring text = rig::ProgramDir() + L"picture_not.bmp";
    HANDLE f = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "hello, not a bitmap", 19, &written, nullptr);
    // Opened with no sharing, so it must be closed before Load can open the file and fail on its
    // content.
    CloseHandle(f);
    EXPECT_EQ(picture.Load(text.c_str()), 0);
    EXPECT_EQ(picture.m_pPicture, nullptr);
    DeleteFileW(text.c_str());

    // Held open for writing by someone else: refused.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // The writer's handle shares both reading and writing, so the refusal comes from Load not
    // accepting a writer. Once that handle is closed the same object loads the file again.
    EXPECT_EQ(picture.Load(path.c_str()), 0);
    CloseHandle(writer);
    EXPECT_EQ(picture.Load(path.c_str()), 1);
}

}  // namespace
