// The bitmap slider driven through real window messages: drags, keys, the
// disabled state, degenerate geometry, and pixels of what it paints.
#include <gtest/gtest.h>

#include <functional>

#include "bitmap_slider.h"
#include "controls_fixture.h"
#include "winrig.h"

using ctltest::Posted;

namespace {

constexpr int kId = 101;
constexpr unsigned Rgb(int r, int g, int b) { return unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b); }
// Colours of the test skin (see the asset generator).
constexpr unsigned kRail = Rgb(30, 30, 36), kGroove = Rgb(70, 70, 80), kActive = Rgb(40, 150, 220),
                   kFill = Rgb(90, 90, 60), kThumb = Rgb(200, 200, 210), kThumbActive = Rgb(240, 240, 255),
                   kThumbDisabled = Rgb(110, 110, 110);

CString Skin(const wchar_t* name) { return CString(ctltest::SkinDir().c_str()) + name; }

// Channel 120 x 12 and thumb 10 x 12 without margins: a track of 110 pixels,
// so with the range 0..110 the thumb centre of position p is at p + 5.
struct SliderTest : ::testing::Test {
    ctltest::Parent parent;
    CBitmapSlider slider;

    void Attach(int cx = 120, int cy = 12) {
        HWND h = parent.Child(L"STATIC", 0, kId, 10, 10, cx, cy);
        ASSERT_TRUE(slider.SubclassWindow(h));
    }
    void LoadSkin(bool withDisabledThumb = false, bool withFill = false) {
        ASSERT_TRUE(slider.SetChannelImages(Skin(L"sliderChannel_VideoSet.bmp"), Skin(L"sliderChannel_AVideoSet.bmp"),
                                            withFill ? Skin(L"sliderChannel_FVideoSet.bmp") : CString(), FALSE));
        ASSERT_TRUE(slider.SetThumbImages(Skin(L"sliderThumb_PlaySpeed.bmp"), Skin(L"sliderThumb_APlaySpeed.bmp"),
                                          withDisabledThumb ? Skin(L"sliderThumb_DPlaySpeed.bmp") : CString(), TRUE,
                                          0xFF000000, 0, 0));
        slider.SetRange(0, 110);
    }
    void Mouse(UINT msg, int x) { slider.SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, 6)); }
    void Key(UINT vk) { slider.SendMessage(WM_KEYDOWN, vk, 1); }
    rig::Image Paint() {
        slider.Invalidate();
        slider.UpdateWindow();
        return rig::Capture(slider.m_hWnd, rig::From::Print);
    }
};

Posted Moving(int pos) { return Posted{WM_SLIDER_MOVING, kId, pos}; }
Posted Moved(int pos) { return Posted{WM_SLIDER_MOVED, kId, pos}; }
using Msgs = std::vector<Posted>;

TEST_F(SliderTest, PressBesideThumbJumpsAndDragClampsToTheEnds) {
    Attach();
    LoadSkin();

    Mouse(WM_LBUTTONDOWN, 60);  // thumb at 5: far away, the centre jumps to the pointer
    EXPECT_EQ(slider.GetPos(), 55);
    EXPECT_EQ(::GetCapture(), slider.m_hWnd);
    Mouse(WM_LBUTTONUP, 60);
    EXPECT_EQ(parent.Take(), (Msgs{Moving(55), Moved(55)}));
    EXPECT_EQ(::GetCapture(), nullptr);

    Mouse(WM_LBUTTONDOWN, 62);  // on the thumb: grabbed 2 pixels right of its centre, nothing moves
    EXPECT_EQ(slider.m_nGrabOffset, 2);
    Mouse(WM_MOUSEMOVE, 82);
    EXPECT_EQ(slider.GetPos(), 75);
    Mouse(WM_MOUSEMOVE, -50);
    EXPECT_EQ(slider.GetPos(), 0);
    Mouse(WM_MOUSEMOVE, 500);
    EXPECT_EQ(slider.GetPos(), 110);
    Mouse(WM_MOUSEMOVE, 600);  // same pixel: nothing
    Mouse(WM_LBUTTONUP, 600);
    EXPECT_EQ(parent.Take(), (Msgs{Moving(75), Moving(0), Moving(110), Moved(110)}));

    Mouse(WM_MOUSEMOVE, 30);  // not dragging
    EXPECT_TRUE(parent.Take().empty());
}

// The owner's progress timer keeps calling SetPos; from press to release the operator's thumb
// wins, and a drag ends only by a release on the slider or by another window taking the mouse.
TEST_F(SliderTest, TheDragOwnsTheThumbFromPressToRelease) {
    Attach();
    LoadSkin();
    slider.SetPos(10);
    Mouse(WM_LBUTTONDOWN, 15);  // on the thumb
    Mouse(WM_MOUSEMOVE, 85);
    EXPECT_EQ(slider.GetPos(), 80);
    slider.SetPos(10);  // the timer, while the pointer stands still
    EXPECT_EQ(slider.GetPos(), 80);
    Mouse(WM_LBUTTONUP, 85);
    EXPECT_EQ(parent.Take(), (Msgs{Moving(80), Moved(80)}));
    slider.SetPos(12);  // after the drag the timer moves the thumb again
    EXPECT_EQ(slider.GetPos(), 12);

    // Another window takes the mouse mid-drag: the drag is over, unreported.
    Mouse(WM_LBUTTONDOWN, 17);
    Mouse(WM_MOUSEMOVE, 47);
    ::SetCapture(parent.hwnd());
    slider.SetPos(20);
    EXPECT_EQ(slider.GetPos(), 20);
    ::ReleaseCapture();
    EXPECT_EQ(parent.Take(), Msgs{Moving(42)});

    // Pressed elsewhere, released over the slider: no report, and the other window keeps its capture.
    ::SetCapture(parent.hwnd());
    Mouse(WM_LBUTTONUP, 60);
    EXPECT_TRUE(parent.Take().empty());
    EXPECT_EQ(::GetCapture(), parent.hwnd());
    ::ReleaseCapture();
    EXPECT_EQ(slider.GetPos(), 20);
}

// A drag that ends without a report (the file ended and the owner disabled the slider, or
// another window took the mouse) leaves the thumb at what the owner set last, during the drag
// or before it, not at a place nobody applied.
TEST_F(SliderTest, ADragEndedUnreportedShowsTheOwnersLatestPosition) {
    Attach();
    LoadSkin();
    struct Case {
        const char* name;
        int setDuringDrag;  // -1: none
        std::function<void(SliderTest&)> end;
        int want;
    } const cases[] = {
        {"disabled", 0, [](SliderTest& t) { t.slider.EnableWindow(FALSE); }, 0},
        {"mouse taken", 0, [](SliderTest& t) { ::SetCapture(t.parent.hwnd()); }, 0},
        {"disabled, nothing set", -1, [](SliderTest& t) { t.slider.EnableWindow(FALSE); }, 10},
        {"mouse taken, nothing set", -1, [](SliderTest& t) { ::SetCapture(t.parent.hwnd()); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider.EnableWindow(TRUE);
        slider.SetPos(10);
        Mouse(WM_LBUTTONDOWN, 15);  // on the thumb
        Mouse(WM_MOUSEMOVE, 85);
        ASSERT_EQ(slider.GetPos(), 80);
        if (c.setDuringDrag >= 0) slider.SetPos(c.setDuringDrag);
        c.end(*this);
        EXPECT_EQ(slider.GetPos(), c.want);
        ::ReleaseCapture();
        EXPECT_EQ(parent.Take(), Msgs{Moving(80)});
    }
    // A reported drag is the owner's to apply: a later unreported one goes back to it.
    slider.EnableWindow(TRUE);
    Mouse(WM_LBUTTONDOWN, 15);
    Mouse(WM_MOUSEMOVE, 45);
    Mouse(WM_LBUTTONUP, 45);
    Mouse(WM_LBUTTONDOWN, 45);
    Mouse(WM_MOUSEMOVE, 95);
    ::SetCapture(parent.hwnd());
    EXPECT_EQ(slider.GetPos(), 40);
    ::ReleaseCapture();
}

// The owner's flag: every press on the enabled slider clears it; nothing the slider does sets it
// again (a release, keys, the owner's SetPos, an unreported end), and a disabled slider leaves it.
TEST_F(SliderTest, APressClearsTheOwnersFlagAndOnlyTheOwnerSetsItAgain) {
    Attach();
    LoadSkin();
    EXPECT_TRUE(slider.m_bAutoPosAllowed);
    struct Case {
        const char* name;
        std::function<void(SliderTest&)> act;
        BOOL after;  // the flag set by the owner before the act
    } const cases[] = {
        {"press on the thumb and release",
         [](SliderTest& t) {
             t.Mouse(WM_LBUTTONDOWN, 15);
             t.Mouse(WM_LBUTTONUP, 15);
         },
         FALSE},
        {"press beside the thumb",
         [](SliderTest& t) {
             t.Mouse(WM_LBUTTONDOWN, 90);
             t.Mouse(WM_LBUTTONUP, 90);
         },
         FALSE},
        {"press, then the mouse taken",
         [](SliderTest& t) {
             t.Mouse(WM_LBUTTONDOWN, 50);
             ::SetCapture(t.parent.hwnd());
         },
         FALSE},
        {"keys",
         [](SliderTest& t) {
             t.Key(VK_END);
             t.Key(VK_HOME);
         },
         TRUE},
        {"the owner's SetPos", [](SliderTest& t) { t.slider.SetPos(40); }, TRUE},
        {"press on the disabled slider",
         [](SliderTest& t) {
             t.slider.EnableWindow(FALSE);
             t.Mouse(WM_LBUTTONDOWN, 50);
             t.Mouse(WM_LBUTTONUP, 50);
             t.slider.EnableWindow(TRUE);
         },
         TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider.SetPos(10);
        slider.m_bAutoPosAllowed = TRUE;
        c.act(*this);
        ::ReleaseCapture();
        EXPECT_EQ(slider.m_bAutoPosAllowed, c.after);
        // Cleared, it stays so through everything the slider does until the owner sets it.
        slider.m_bAutoPosAllowed = FALSE;
        c.act(*this);
        ::ReleaseCapture();
        EXPECT_FALSE(slider.m_bAutoPosAllowed);
        parent.Take();
    }
}

TEST_F(SliderTest, KeysStepThroughSetPosAndAlwaysReport) {
    Attach();
    LoadSkin();
    struct Case {
        UINT vk;
        int from, to;
    } cases[] = {{VK_PRIOR, 50, 30}, {VK_NEXT, 50, 70},  {VK_END, 50, 110},  {VK_HOME, 50, 0},
                 {VK_HOME, 0, 0},    {VK_LEFT, 50, 49},  {VK_UP, 50, 49},    {VK_RIGHT, 50, 51},
                 {VK_DOWN, 50, 51},  {VK_LEFT, 0, 0},    {VK_NEXT, 100, 110}, {VK_RIGHT, 110, 110}};
    for (const Case& c : cases) {
        slider.SetPos(c.from);
        parent.Take();
        Key(c.vk);
        EXPECT_EQ(slider.GetPos(), c.to) << c.vk << " from " << c.from;
        EXPECT_EQ(parent.Take(), Msgs{Moved(c.to)}) << c.vk << " from " << c.from;
    }
    slider.SetPos(40);
    Key('A');
    EXPECT_EQ(slider.GetPos(), 40);
    EXPECT_TRUE(parent.Take().empty());
    EXPECT_EQ(slider.SendMessage(WM_GETDLGCODE), LRESULT(DLGC_WANTALLKEYS));
}

TEST_F(SliderTest, SetPosClampsAndPostsNothing) {
    Attach();
    LoadSkin();
    slider.SetRange(10, 20);
    slider.SetPos(25);
    EXPECT_EQ(slider.GetPos(), 20);
    slider.SetPos(-3);
    EXPECT_EQ(slider.GetPos(), 10);
    EXPECT_TRUE(parent.Take().empty());
}

TEST_F(SliderTest, DisabledIgnoresButtonsAndKeys) {
    Attach();
    LoadSkin();
    slider.SetPos(30);
    slider.EnableWindow(FALSE);
    EXPECT_FALSE(slider.m_bEnabled);
    Mouse(WM_LBUTTONDOWN, 90);
    Mouse(WM_MOUSEMOVE, 100);
    Mouse(WM_LBUTTONUP, 100);
    Key(VK_END);
    EXPECT_EQ(slider.GetPos(), 30);
    EXPECT_TRUE(parent.Take().empty());

    // Disabling during a drag ends it and gives the capture back.
    slider.EnableWindow(TRUE);
    Mouse(WM_LBUTTONDOWN, 35);
    ASSERT_TRUE(slider.m_bDragging);
    slider.EnableWindow(FALSE);
    EXPECT_FALSE(slider.m_bDragging);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SliderTest, DegenerateRangeOrTrackDoesNotDivideByZero) {
    Attach();
    LoadSkin();
    slider.SetRange(7, 7);
    EXPECT_EQ(slider.PosToPixel(7), 5);  // thumb at the left margin
    Mouse(WM_LBUTTONDOWN, 80);
    Mouse(WM_MOUSEMOVE, 100);
    Mouse(WM_LBUTTONUP, 100);
    EXPECT_EQ(slider.GetPos(), 7);
    Key(VK_END);
    // Every move to another pixel still reports, with the one position there is.
    EXPECT_EQ(parent.Take(), (Msgs{Moving(7), Moving(7), Moved(7), Moved(7)}));
    Paint();

    // Margins that leave no room for the thumb to travel.
    slider.SetRange(0, 100);
    slider.m_nMarginLeft = 60;
    slider.m_nMarginRight = 50;
    EXPECT_EQ(slider.PosToPixel(100), 65);
    EXPECT_EQ(slider.PixelToPos(90), 0);
    Mouse(WM_LBUTTONDOWN, 90);  // the thumb cannot leave its one pixel: no move
    Mouse(WM_LBUTTONUP, 90);
    EXPECT_EQ(slider.GetPos(), 7);
    EXPECT_EQ(parent.Take(), Msgs{Moved(7)});
    Paint();
}

TEST_F(SliderTest, ThumbWithoutChannelTakesTheClientSize) {
    Attach(8, 12);  // narrower than the thumb
    ASSERT_TRUE(slider.SetThumbImages(Skin(L"sliderThumb_PlaySpeed.bmp"), CString(), CString(), TRUE, 0xFF000000, 0, 0));
    EXPECT_EQ(slider.m_nWidth, 8);
    Mouse(WM_LBUTTONDOWN, 6);
    Mouse(WM_LBUTTONUP, 6);
    EXPECT_EQ(slider.GetPos(), 0);
    Paint();
}

TEST_F(SliderTest, MissingPicturesFailAndLeaveNothingLoaded) {
    Attach();
    EXPECT_FALSE(slider.SetChannelImages(Skin(L"none.bmp"), CString(), CString(), FALSE));
    EXPECT_FALSE(slider.m_bChannel);
    EXPECT_FALSE(slider.SetChannelImages(Skin(L"sliderChannel_VideoSet.bmp"), Skin(L"none.bmp"), CString(), FALSE));
    EXPECT_FALSE(slider.m_bChannel);
    EXPECT_EQ(slider.m_hChannel, nullptr);
    EXPECT_FALSE(slider.SetThumbImages(Skin(L"sliderThumb_PlaySpeed.bmp"), CString(), Skin(L"none.bmp"), TRUE));
    EXPECT_FALSE(slider.m_bThumb);
    EXPECT_EQ(slider.m_hThumb, nullptr);
    // An empty name removes what is loaded.
    LoadSkin();
    EXPECT_TRUE(slider.SetChannelImages(CString(), CString(), CString(), FALSE));
    EXPECT_FALSE(slider.m_bChannel);
    EXPECT_TRUE(slider.SetThumbImages(CString(), CString(), CString(), TRUE));
    EXPECT_FALSE(slider.m_bThumb);
}

TEST_F(SliderTest, PaintsActiveChannelLeftOfTheThumbAndMaskedThumb) {
    Attach();
    LoadSkin();
    slider.SetPos(55);  // thumb centre at 60, box 55..64
    rig::Image img = Paint();
    ASSERT_EQ(img.width, 120);
    EXPECT_EQ(img.At(20, 5), kActive);
    EXPECT_EQ(img.At(100, 5), kGroove);
    EXPECT_EQ(img.At(100, 1), kRail);
    EXPECT_EQ(img.At(60, 5), kThumb);
    EXPECT_EQ(img.At(55, 5), kActive);  // the thumb's magenta edge lets the channel through
    EXPECT_EQ(img.At(64, 5), kGroove);

    Mouse(WM_LBUTTONDOWN, 60);  // held: the active thumb
    img = Paint();
    EXPECT_EQ(img.At(60, 5), kThumbActive);
    Mouse(WM_LBUTTONUP, 60);
}

TEST_F(SliderTest, DisabledLooks) {
    Attach();
    LoadSkin(false, true);
    slider.SetPos(55);
    slider.EnableWindow(FALSE);
    rig::Image img = Paint();  // no disabled thumb: no thumb, the fill image on the left
    EXPECT_EQ(img.At(20, 5), kFill);
    EXPECT_EQ(img.At(60, 5), kGroove);

    LoadSkin(true, true);
    slider.SetPos(55);
    img = Paint();
    EXPECT_EQ(img.At(20, 5), kActive);
    EXPECT_EQ(img.At(60, 5), kThumbDisabled);
}

TEST_F(SliderTest, FitModeFollowsTheChannelHeightAndRepeatsTheImage) {
    Attach(300, 40);
    slider.m_bFitToChannel = TRUE;
    LoadSkin();
    CRect rc;
    slider.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(300, 12));
    EXPECT_EQ(slider.m_nWidth, 300);
    slider.SetWindowPos(nullptr, 0, 0, 250, 30, SWP_NOMOVE | SWP_NOZORDER);
    slider.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(250, 12));
    EXPECT_EQ(slider.m_nWidth, 250);
    rig::Image img = Paint();
    EXPECT_EQ(img.At(240, 5), kGroove);
    EXPECT_EQ(img.At(240, 1), kRail);
}

}  // namespace

namespace {

TEST_F(SliderTest, WithoutAnyPictureDrawsAPlainGrooveAndKnob) {
    Attach(120, 16);
    EXPECT_FALSE(slider.SetChannelImages(Skin(L"none.bmp"), CString(), CString(), FALSE));
    EXPECT_FALSE(slider.SetThumbImages(Skin(L"none.bmp"), CString(), CString(), TRUE));
    EXPECT_EQ(slider.m_nWidth, 120);  // the client area serves as the track
    slider.SetRange(0, 100);
    Mouse(WM_LBUTTONDOWN, 60);
    Mouse(WM_LBUTTONUP, 60);
    EXPECT_EQ(slider.GetPos(), 50);
    rig::Image img = Paint();
    const unsigned back = img.At(110, 1);
    int marked = 0;
    for (int x = 0; x < img.width; ++x)
        if (img.At(x, 8) != back) ++marked;
    EXPECT_GT(marked, 100);                 // the groove runs across
    EXPECT_NE(img.At(60, 2), back);         // the knob stands at the position
    EXPECT_EQ(img.At(20, 2), back);
}

}  // namespace
