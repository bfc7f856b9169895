// A dialog holding every control of the set, bound to its items as the
// client's dialogs bind them; its picture goes to screenshots/controls_i.png.
#include <gtest/gtest.h>

#include "afxdlg.h"
#include "bitmap_slider.h"
#include "check_list.h"
#include "code_entry.h"
#include "controls_fixture.h"
#include "owner_menu.h"
#include "png_button.h"
#include "small_controls.h"
#include "winrig.h"

namespace {

using ctltest::Px;

// Ids tie the template items in the test to the SubclassDlgItem calls in OnInitDialog, so both
// sides must use the same one. Unassigned names count on from the last value: kPlayback is 2011,
// kMap 2012, kColourLabel 2031 and kUid 2041.
enum {
    kLabel = 2001, kPreview = 2010, kPlayback, kMap, kSlider = 2020, kSwatch = 2030, kColourLabel, kNumber = 2040,
    kUid, kCode = 2050, kList = 2060, kPanel = 2070, kMenu = 2080, kPicture = 2090
};

CString Skin(const wchar_t* name) { return CString(ctltest::SkinDir().c_str()) + name; }

// A bitmap of size cx x cy drawn by draw(dc).
HBITMAP DrawBitmap(int cx, int cy, const std::function<void(CDC*)>& draw) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // Made from the screen DC, not from mem: a new memory DC holds a 1 x 1 monochrome bitmap, and
    // a bitmap compatible with that would lose its colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, cx, cy);
    HGDIOBJ old = SelectObject(mem, bmp);
    draw(CDC::FromHandle(mem));
    // The bitmap has to leave the DC before the DC is deleted and the handle is handed out. The
    // caller owns the result and must delete it.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// Members attach to controls that the dialog template has already created, so they hold no window
// until OnInitDialog runs. The two bitmaps are shown by static controls but belong to this object.
class CControlsDialog : public CDialog {
public:
    CColorStatic m_label, m_colourLabel;
    CPngButton m_preview, m_playback, m_map;
    CBitmapSlider m_slider;
    CColorBtn m_swatch;
    CQdEdit m_number;
    CUIDEditOw m_uid;
    CCheckListCtrl m_list;
    CShowStaic m_panel;
    HBITMAP m_menuPicture = nullptr, m_picture = nullptr;

    ~CControlsDialog() override {
        // Null when OnInitDialog never ran, for instance because the dialog could not be created.
        if (m_menuPicture) DeleteObject(m_menuPicture);
        if (m_picture) DeleteObject(m_picture);
    }

protected:
    // Runs once the template's children exist, which SubclassDlgItem needs. Each control is
    // attached first and filled afterwards, since calls such as SetWindowText and InsertColumn act
    // on a live window.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_label.SubclassDlgItem(kLabel, this);
        m_label.m_crTextColor = RGB(20, 40, 120);
        for (auto* b : {&m_preview, &m_playback, &m_map}) {
            b->SubclassDlgItem(UINT(b == &m_preview ? kPreview : b == &m_playback ? kPlayback : kMap), this);
            b->SetPngImage(Skin(L"btn_normal.png"));
        }
        m_preview.SetButtonText(0, 5, L"Preview", RGB(255, 255, 255), 14, FALSE);
        // This and the disabled map button below give the states that the test reads back through
        // ShownState.
        m_preview.m_bPressed = 1;
        m_preview.m_nFontWeight = 700;
        m_playback.SetButtonText(0, 5, L"Playback", RGB(255, 255, 255), 14, FALSE);
        m_map.SetButtonText(0, 5, L"E-map", RGB(255, 255, 255), 14, FALSE);
        m_map.EnableWindow(FALSE);

        m_slider.SubclassDlgItem(kSlider, this);
        m_slider.m_bFitToChannel = TRUE;
        m_slider.SetChannelImages(Skin(L"sliderChannel_VideoSet.bmp"), Skin(L"sliderChannel_AVideoSet.bmp"), CString(),
                                  FALSE);
        m_slider.SetThumbImages(Skin(L"sliderThumb_PlaySpeed.bmp"), Skin(L"sliderThumb_APlaySpeed.bmp"),
                                Skin(L"sliderThumb_DPlaySpeed.bmp"), TRUE, 0xFF000000, 0, 0);
        m_slider.SetRange(0, 255);
        m_slider.SetPos(150);

        m_swatch.SubclassDlgItem(kSwatch, this);
        m_swatch.m_crSwatch = RGB(230, 120, 20);
        m_colourLabel.SubclassDlgItem(kColourLabel, this);
        m_colourLabel.m_crTextColor = RGB(160, 30, 30);

        m_number.SubclassDlgItem(kNumber, this);
        m_number.m_nInputMode = 0;
        m_number.m_nMaxLength = 5;
        m_number.SetWindowText(L"8000");
        m_uid.SubclassDlgItem(kUid, this);
        m_uid.SetWindowText(L"VSL-000123-ABCDE");

        // Zeroed first because the copies below bring no terminator: six groups of three
        // characters and a last one of two, 20 in all.
        AddrFieldBlock code{};
        const wchar_t* groups[] = {L"A1B", L"C2D", L"E3F", L"G4H", L"I5J", L"K6L"};
        for (int k = 0; k < 6; ++k) memcpy(code.m_szGroup[k], groups[k], 3 * sizeof(wchar_t));
        memcpy(code.m_szLast, L"M7", 2 * sizeof(wchar_t));
        // SendDlgItemMessage returns only after the control has handled the message, so a block on
        // the stack lives long enough.
        SendDlgItemMessage(kCode, IPAC_SETFIELDS, 0, LPARAM(&code));

        m_list.SubclassDlgItem(kList, this);
        // The check box style must be on before SetCheck is called below, as the list keeps check
        // marks in the state images this style brings.
        m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        m_list.InsertColumn(0, L"File", LVCFMT_LEFT, 150);
        m_list.InsertColumn(1, L"Size", LVCFMT_LEFT, 80);
        m_list.InitCheckImages();
        // Row 0 is named ch01 with hour 08 and row 4 ch05 with hour 12. Rows 0, 2 and 4 are
        // checked, 1 and 3 are not, so the list shows both looks.
        for (int i = 0; i < 5; ++i) {
            CString name;
            name.Format(L"ch%02d_20261214_%02d0000.h264", i + 1, 8 + i);
            m_list.InsertItem(i, name);
            m_list.SetItemText(i, 1, L"48 MB");
            m_list.SetCheck(i, i % 2 == 0);
        }
        m_list.m_crOddRow = RGB(180, 180, 180);
        m_list.m_crEvenRow = RGB(160, 160, 160);
        m_list.m_bRowStripes = 1;

        m_panel.SubclassDlgItem(kPanel, this);
        m_panel.SetImageFile(ctltest::TestPicture(L"image_400x300.png").c_str(), 1, 1, RGB(240, 240, 240));

        // The context menu's items as it draws them, and a picture file.
        CMyMenu menu(200, 20);
        std::vector<MenuItemData> items(4);
        items[0].m_strText = L"Open all windows";
        items[1].m_strText = L"Close all windows";
        items[2].m_nKind = 0;
        items[3].m_strText = L"Full screen";
        const UINT states[] = {0, ODS_SELECTED, 0, ODS_CHECKED | ODS_DISABLED};
        // No menu is opened: each DRAWITEMSTRUCT is filled by hand and passed straight to
        // DrawItem. Drawing ends before DrawBitmap returns, so the local menu and items need not
        // outlive it.
        m_menuPicture = DrawBitmap(200, 64, [&](CDC* dc) {
            int top = 0;
            for (int i = 0; i < 4; ++i) {
                // The heights add up to the bitmap's 64: 20 + 20 + 4 + 20. Another item or another
                // height needs a new bitmap height too.
                int h = items[i].m_nKind == 0 ? 4 : 20;
                DRAWITEMSTRUCT dis{};
                dis.CtlType = ODT_MENU;
                dis.itemAction = ODA_DRAWENTIRE;
                dis.itemState = states[i];
                dis.hDC = dc->m_hDC;
                dis.rcItem = RECT{0, top, 200, top + h};
                // Points into the vector, which must not grow while the items are being drawn.
                dis.itemData = ULONG_PTR(&items[i]);
                menu.DrawItem(&dis);
                top += h;
            }
        });
        SendDlgItemMessage(kMenu, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_menuPicture));
        CPictureFile picture;
        picture.Load(ctltest::TestPicture(L"quadrants.bmp").c_str());
        // The picture is drawn into a bitmap of its own, so the local CPictureFile can go while
        // the control keeps showing the result.
        m_picture = DrawBitmap(80, 60, [&](CDC* dc) { picture.Render(dc, RECT{0, 0, 80, 60}); });
        SendDlgItemMessage(kPicture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_picture));
        return TRUE;
    }
};

// Builds the template, lets OnInitDialog fill the controls, saves a picture of the window, then
// checks a few pixels and states. The saved picture is for people to look at; only the later
// checks judge the content.
TEST(ControlsDialog, ShowsEveryControlAndWritesItsScreenshot) {
    // Must come before CreateIndirect: the template names the IPAddr class, and a dialog with an
    // unregistered control class is not created.
    ASSERT_TRUE(CIPAddrCtl::RegisterWndClass());
    ctltest::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 400, 210);
    // Positions and sizes are in dialog units, which Windows scales by the dialog font, not in
    // pixels.
    t.Item(0, 8, 6, 150, 10, kLabel, L"Static", L"Client controls");
    t.Item(WS_TABSTOP, 8, 20, 50, 16, kPreview, L"Button", L"");
    t.Item(WS_TABSTOP, 62, 20, 50, 16, kPlayback, L"Button", L"");
    t.Item(WS_TABSTOP, 116, 20, 50, 16, kMap, L"Button", L"");
    t.Item(WS_TABSTOP, 8, 44, 80, 10, kSlider, L"Static", L"");
    t.Item(WS_TABSTOP, 120, 42, 30, 14, kSwatch, L"Button", L"");
    t.Item(0, 156, 45, 70, 10, kColourLabel, L"Static", L"Colour label");
    t.Item(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 8, 62, 60, 12, kNumber, L"Edit", L"");
    t.Item(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 74, 62, 100, 12, kUid, L"Edit", L"");
    t.Item(WS_TABSTOP, 8, 80, 190, 12, kCode, L"IPAddr", L"");
    t.Item(WS_TABSTOP | WS_BORDER | LVS_REPORT, 8, 98, 190, 104, kList, L"SysListView32", L"");
    t.Item(0, 210, 20, 90, 70, kPanel, L"Static", L"");
    t.Item(SS_BITMAP, 210, 100, 140, 45, kMenu, L"Static", L"");
    t.Item(SS_BITMAP, 310, 20, 60, 45, kPicture, L"Static", L"");

    CControlsDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t.get(), nullptr));
    dlg.SetWindowText(L"Client controls I");
    dlg.ShowWindow(SW_SHOW);
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The condition is never true, so messages are pumped for the whole wait and late painting
    // gets done before the capture.
    rig::PumpUntil([] { return false; }, 400);

    // The result is ignored because the call also fails when the folder already exists; a folder
    // that is really absent shows up in the SavePng check.
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    EXPECT_TRUE(rig::SavePng(rig::Capture(dlg.m_hWnd), rig::ProgramDir() + L"screenshots\\controls_i.png"));

    // A few pixels show the controls are there and painted (printed: no other window can cover them).
    rig::Image shot = rig::Capture(dlg.m_hWnd, rig::From::Print);
    ASSERT_GT(shot.width, 500);
    // Takes a point in a control's client area and moves it to the dialog's client area before
    // reading the shot, so the checks do not depend on the layout.
    auto at = [&](CWnd& w, int x, int y) {
        CPoint p(x, y);
        w.MapWindowPoints(&dlg, &p, 1);
        return shot.At(p.x, p.y);
    };
    CRect panel;
    dlg.m_panel.GetClientRect(&panel);
    // Px swaps the byte order of a COLORREF to that of the image: RGB(40, 40, 200) becomes
    // 0x2828C8.
    EXPECT_EQ(at(dlg.m_panel, panel.Width() / 2, panel.Height() / 2), Px(RGB(40, 40, 200)));
    EXPECT_EQ(at(dlg.m_swatch, 10, 10), Px(RGB(230, 120, 20)));
    EXPECT_EQ(dlg.m_preview.ShownState(), CPngButton::kPressed);
    EXPECT_EQ(dlg.m_map.ShownState(), CPngButton::kDisabled);
    EXPECT_EQ(dlg.m_list.Header().GetCheckImage(), 1);
    // Destroyed while the control members are still alive, as they are attached to its child
    // windows.
    dlg.DestroyWindow();
}

}  // namespace
