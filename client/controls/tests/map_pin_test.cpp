// The e-map pin driven through real window messages: a click passes on to the
// view, a drag moves the pin inside the visible map and reports it, refused
// steps leave it in place; layout around the anchor and the two looks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controls_fixture.h"
#include "map_pin.h"
#include "winrig.h"

namespace {

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
};

// The map view: records the button messages without coordinates and the moves.
class ViewWnd : public CWnd {
public:
    std::vector<Seen> seen;
    std::vector<Seen> Take() {
        rig::Pump();
        std::vector<Seen> out;
        out.swap(seen);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        bool button = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_RBUTTONDOWN ||
                      message == WM_RBUTTONUP || message == WM_LBUTTONDBLCLK;
        if ((button && wParam == 0 && lParam == 0) || message == WM_MAPPIN_POINT_MOVED ||
            message == WM_MAPPIN_AREA_MOVED)
            seen.push_back(Seen{message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

CRect g_visible(0, 0, 300, 250);

struct MapPinTest : ::testing::Test {
    ULONG_PTR gdiplus = 0;
    ctltest::Parent parent{500, 400};
    ViewWnd view;
    CMapPin pin;

    void SetUp() override {
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&gdiplus, &in, nullptr);
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), HBRUSH(::GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(view.CreateEx(0, cls, L"view", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 300,
                                  parent.hwnd(), nullptr));
        CMapPin::s_pfnGetVisibleMapRect = [](CWnd*, CRect* rect) {
            *rect = g_visible;
            return TRUE;
        };
    }
    void TearDown() override {
        if (pin.m_hWnd) pin.DestroyWindow();
        view.DestroyWindow();
        pin.m_image.reset();  // freed before GDI+ shuts down
        pin.m_pImage = nullptr;
        Gdiplus::GdiplusShutdown(gdiplus);
    }
    void Create(const wchar_t* image = L"map_pin_camera.png", const wchar_t* label = L"Cam 1") {
        std::wstring path = ctltest::SkinDir() + image;
        ASSERT_TRUE(pin.CreatePin(CPoint(150, 100), path.c_str(), label, WS_CHILD | WS_VISIBLE, &view, 0xFFFF,
                                  RGB(255, 255, 0)));
        view.Take();
    }
    CRect PinRect() {
        CRect rc;
        pin.GetWindowRect(&rc);
        view.ScreenToClient(&rc);
        return rc;
    }
    void Mouse(UINT msg, int x, int y) { pin.SendMessage(msg, msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, MAKELPARAM(x, y)); }
    int LabelWidth(const wchar_t* label) {
        CClientDC dc(&pin);
        CFont font;
        font.CreateFont(12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
        CFont* old = dc.SelectObject(&font);
        int w = dc.GetTextExtent(label).cx;
        dc.SelectObject(old);
        return w;
    }
};

using Msgs = std::vector<Seen>;

TEST_F(MapPinTest, LaidOutAroundItsAnchorFromLabelAndPicture) {
    Create(L"map_pin_camera.png", L"Cam 1");  // picture 48 x 24: two looks of 24
    int w = std::max(LabelWidth(L"Cam 1") + 10, 48 / 3 + 15);
    CRect rc = PinRect();
    EXPECT_EQ(rc.Width(), w);
    EXPECT_EQ(rc.Height(), 12 + 24);
    EXPECT_EQ(rc.left, 150 - w / 2);
    EXPECT_EQ(rc.top, 100 - 18);
    EXPECT_EQ(pin.GetPinName(), L"Cam 1");
    EXPECT_EQ(pin.DrawnLabel(), L"Cam 1");

    // A longer name widens the pin after a rename, up to the pin's largest width.
    pin.m_strLabel = L"Cam 1 west";
    pin.FitToLabel(pin.m_strLabel);
    EXPECT_EQ(PinRect().Width(), LabelWidth(L"Cam 1 west") + 10);
    EXPECT_EQ(pin.DrawnLabel(), L"Cam 1 west");
}

// Long names (a long word, Chinese, emoji pairs, 301 characters) keep the pin at its largest
// width and are drawn cut with an ellipsis, whole characters only: two pins side by side no
// longer lie over each other.
TEST_F(MapPinTest, ALongLabelIsCutToThePinsRoom) {
    std::wstring hostile;
    while (hostile.size() < 301) hostile += L"\"%s%n\x5927\x95E8\xD83D\xDE00";
    hostile.resize(301);
    const std::wstring labels[] = {L"Gate-Changer" + std::wstring(114, L'x'),
                                   L"\x5927\x95E8\x901A\x9053\x4E00\x4E8C\x4E09\x56DB\x4E94\x516D\x4E03\x516B",
                                   L"Door \xD83D\xDE00\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00"
                                   L"\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00",
                                   hostile};
    for (const std::wstring& label : labels) {
        SCOPED_TRACE(testing::PrintToString(label.substr(0, 12)));
        Create(L"map_pin_camera.png", label.c_str());
        EXPECT_EQ(PinRect().Width(), CMapPin::kMaxWidth);
        const std::wstring drawn = pin.DrawnLabel().GetString();
        ASSERT_GT(drawn.size(), 3u);
        EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
        EXPECT_EQ(label.compare(0, drawn.size() - 3, drawn, 0, drawn.size() - 3), 0);
        EXPECT_FALSE(drawn[drawn.size() - 4] >= 0xD800 && drawn[drawn.size() - 4] <= 0xDBFF) << "half a pair";
        EXPECT_LE(LabelWidth(drawn.c_str()), CMapPin::kMaxWidth - 10);
        pin.DestroyWindow();
    }

    // Two such pins a little more than their width apart do not overlap.
    CMapPin other;
    const std::wstring path = ctltest::SkinDir() + L"map_pin_camera.png";
    Create(L"map_pin_camera.png", labels[0].c_str());
    ASSERT_TRUE(other.CreatePin(CPoint(150 + CMapPin::kMaxWidth + 4, 100), path.c_str(), labels[3].c_str(),
                                WS_CHILD | WS_VISIBLE, &view, 0xFFFF, RGB(255, 255, 0)));
    CRect mine = PinRect(), theirs;
    other.GetWindowRect(&theirs);
    view.ScreenToClient(&theirs);
    EXPECT_FALSE(CRect().IntersectRect(&mine, &theirs)) << "pins overlap";
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    rig::Pump();
    rig::SavePng(rig::Capture(view.m_hWnd, true), rig::ProgramDir() + L"pins_long_labels.png");
    other.DestroyWindow();
    other.m_image.reset();
    other.m_pImage = nullptr;
}

// '&' is a character of the name, not a mnemonic mark: "&&&&" draws four of them.
TEST_F(MapPinTest, AnAmpersandIsDrawnAsItself) {
    Create(L"map_pin_camera.png", L"&&&&");
    pin.UpdateWindow();
    rig::Pump();
    const rig::Image shot = rig::Capture(pin.m_hWnd, rig::From::Print);
    int right = -1;
    for (int y = 24; y < 36; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) == 0xFFFF00u) right = std::max(right, x);
    EXPECT_GE(right, 5 + LabelWidth(L"&&&&") - 3) << "drawn as " << right - 4 << " pixels";
}

TEST_F(MapPinTest, AClickPassesOnAndADragMovesAndReports) {
    Create();
    pin.m_nKind = 0;
    pin.m_nHotPointId = 42;
    Mouse(WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(::GetCapture(), pin.m_hWnd);
    Mouse(WM_LBUTTONUP, 10, 10);
    EXPECT_EQ(view.Take(), (Msgs{{WM_LBUTTONDOWN, 0, 0}, {WM_LBUTTONUP, 0, 0}}));
    EXPECT_EQ(::GetCapture(), nullptr);

    CRect start = PinRect();
    Mouse(WM_LBUTTONDOWN, 10, 10);
    Mouse(WM_MOUSEMOVE, 30, 15);  // +20, +5
    EXPECT_EQ(PinRect(), CRect(start.left + 20, start.top + 5, start.right + 20, start.bottom + 5));
    Mouse(WM_MOUSEMOVE, 13, 10);  // +3 more
    Mouse(WM_LBUTTONUP, 13, 10);
    Seen moved{WM_MAPPIN_POINT_MOVED, 42, LPARAM(&pin)};
    EXPECT_EQ(view.Take(), (Msgs{{WM_LBUTTONDOWN, 0, 0}, moved, moved}));
    EXPECT_EQ(PinRect().left, start.left + 23);
    // The anchor is the view's to update: laying out again centres on it.
    pin.FitToLabel(pin.m_strLabel);
    EXPECT_EQ(PinRect(), start);

    pin.m_nKind = 1;
    pin.m_nHotAreaId = 7;
    Mouse(WM_LBUTTONDOWN, 10, 10);
    Mouse(WM_MOUSEMOVE, 11, 10);
    Mouse(WM_LBUTTONUP, 11, 10);
    EXPECT_EQ(view.Take(), (Msgs{{WM_LBUTTONDOWN, 0, 0}, {WM_MAPPIN_AREA_MOVED, 7, LPARAM(&pin)}}));

    pin.m_nKind = -1;  // not yet told its kind: moves, tells nobody
    Mouse(WM_LBUTTONDOWN, 10, 10);
    Mouse(WM_MOUSEMOVE, 12, 10);
    Mouse(WM_LBUTTONUP, 12, 10);
    EXPECT_EQ(view.Take(), (Msgs{{WM_LBUTTONDOWN, 0, 0}}));
}

// The button-up of a press can go elsewhere (a menu opened by the right button, a box
// that disables the view): the drag is over then. Later moves over the pin, with the
// button still held or not, move nothing, and a release that reaches the pin without a
// live press is no click (for an area pin the view would open the linked map).
TEST_F(MapPinTest, ADragEndsWhenTheMouseIsTakenOrTheButtonIsUp) {
    Create();
    pin.m_nKind = 1;
    pin.m_nHotAreaId = 7;
    Seen moved{WM_MAPPIN_AREA_MOVED, 7, LPARAM(&pin)};
    struct Case {
        const char* name;
        bool moveFirst;   // one accepted step before the press is lost
        bool buttonHeld;  // the moves after the loss still carry the button
        std::function<void(MapPinTest&)> lose;
    } const cases[] = {
        {"mouse taken", false, true, [](MapPinTest& t) { ::SetCapture(t.parent.hwnd()); }},
        {"mouse taken mid-drag", true, true, [](MapPinTest& t) { ::SetCapture(t.parent.hwnd()); }},
        {"capture released", false, true, [](MapPinTest&) { ::ReleaseCapture(); }},
        {"cancel mode mid-drag", true, true, [](MapPinTest& t) { t.pin.SendMessage(WM_CANCELMODE); }},
        // The release went elsewhere and the capture was never taken back: only the
        // missing button tells.
        {"button up elsewhere", false, false, [](MapPinTest&) {}},
        {"button up elsewhere mid-drag", true, false, [](MapPinTest&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mouse(WM_LBUTTONDOWN, 10, 10);
        if (c.moveFirst) Mouse(WM_MOUSEMOVE, 12, 10);
        c.lose(*this);
        if (c.buttonHeld) {
            // Capture loss alone ends the press.
            EXPECT_EQ(pin.m_bDragging, FALSE);
            EXPECT_EQ(pin.m_bPressed, FALSE);
        }
        CRect before = PinRect();
        const WPARAM held = c.buttonHeld ? MK_LBUTTON : 0;
        pin.SendMessage(WM_MOUSEMOVE, held, MAKELPARAM(30, 15));
        pin.SendMessage(WM_MOUSEMOVE, held, MAKELPARAM(40, 20));
        EXPECT_EQ(PinRect(), before);
        EXPECT_EQ(pin.m_bDragging, FALSE);
        EXPECT_EQ(pin.m_bPressed, FALSE);
        if (::GetCapture() == parent.hwnd()) ::ReleaseCapture();
        Mouse(WM_LBUTTONUP, 12, 10);
        Msgs want{{WM_LBUTTONDOWN, 0, 0}};
        if (c.moveFirst) want.push_back(moved);
        EXPECT_EQ(view.Take(), want);

        // The next press is a fresh one: a click passes on, nothing of the lost drag remains.
        Mouse(WM_LBUTTONDOWN, 10, 10);
        Mouse(WM_LBUTTONUP, 10, 10);
        EXPECT_EQ(view.Take(), (Msgs{{WM_LBUTTONDOWN, 0, 0}, {WM_LBUTTONUP, 0, 0}}));
        pin.FitToLabel(pin.m_strLabel);
    }
}

TEST_F(MapPinTest, DragsThatLeaveTheVisibleMapAreRefusedStepByStep) {
    Create();
    pin.m_nKind = 0;
    CRect start = PinRect();
    g_visible = CRect(start.left - 5, start.top - 5, start.right + 5, start.bottom + 5);
    Mouse(WM_LBUTTONDOWN, 10, 10);
    Mouse(WM_MOUSEMOVE, 5, 5);  // left and top may touch the edge
    EXPECT_EQ(PinRect().TopLeft(), CPoint(start.left - 5, start.top - 5));
    Mouse(WM_MOUSEMOVE, 9, 10);   // one more to the left: refused
    Mouse(WM_MOUSEMOVE, 20, 10);  // the right edge would touch the bound: refused
    EXPECT_EQ(PinRect().TopLeft(), CPoint(start.left - 5, start.top - 5));
    Mouse(WM_MOUSEMOVE, 19, 10);  // one pixel less: accepted
    EXPECT_EQ(PinRect().TopLeft(), CPoint(start.left + 4, start.top - 5));
    Mouse(WM_MOUSEMOVE, 10, 50);  // far below: refused
    EXPECT_EQ(PinRect().TopLeft(), CPoint(start.left + 4, start.top - 5));
    Mouse(WM_LBUTTONUP, 10, 50);
    auto seen = view.Take();
    ASSERT_EQ(seen.size(), 3u);  // press and the two accepted steps, no release
    EXPECT_EQ(seen[2].msg, UINT(WM_MAPPIN_POINT_MOVED));
    g_visible = CRect(0, 0, 300, 250);
}

TEST_F(MapPinTest, OtherButtonsPassOnWithoutCoordinates) {
    Create();
    Mouse(WM_RBUTTONDOWN, 10, 10);
    Mouse(WM_RBUTTONUP, 10, 10);
    Mouse(WM_LBUTTONDBLCLK, 10, 10);
    EXPECT_EQ(view.Take(), (Msgs{{WM_RBUTTONDOWN, 0, 0}, {WM_RBUTTONUP, 0, 0}, {WM_LBUTTONDBLCLK, 0, 0}}));
}

TEST_F(MapPinTest, AlarmLookShowsTheRightHalfAndAMissingPictureStaysVisible) {
    Create();
    pin.UpdateWindow();
    rig::Pump();
    rig::Image normal = rig::Capture(pin.m_hWnd, rig::From::Print);
    EXPECT_EQ(normal.At(5 + 12, 12), 0xFFFFFFu);  // the white centre of the marker
    EXPECT_EQ(normal.At(5 + 12, 3), 0x286EDCu);   // blue body
    pin.m_nAlarmLook = 1;
    pin.Invalidate();
    pin.UpdateWindow();
    rig::Pump();
    rig::Image alarm = rig::Capture(pin.m_hWnd, rig::From::Print);
    rig::SavePng(normal, rig::ProgramDir() + L"pin_normal.png");
    rig::SavePng(alarm, rig::ProgramDir() + L"pin_alarm.png");
    EXPECT_EQ(alarm.At(5 + 12, 3), 0xE62828u);  // red body
    pin.DestroyWindow();

    Create(L"no_such_picture.png", L"Lost");
    CRect rc = PinRect();
    EXPECT_EQ(rc.Height(), 12);  // laid out from the label alone
    pin.UpdateWindow();
    rig::Pump();
    rig::Image lost = rig::Capture(pin.m_hWnd, rig::From::Print);
    EXPECT_EQ(lost.At(0, 0), 0xFFFF00u);  // a framed label, not an empty hole
}

}  // namespace
