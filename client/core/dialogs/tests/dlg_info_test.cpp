/*
 * Drives the information pop-up through its whole life without real time or a real mouse. The
 * fixture gives the dialog a fixed work area, a cursor position and an open action of its own, and
 * the tests send the timer messages themselves. Timer 101 raises the window, 100 holds it and 102
 * lowers it, so whichever timer runs tells which phase it is in. The tests read the window
 * rectangle, the control texts and the recorded open calls after each step.
 */
#include "dialogs_fixture.h"
#include "winrig.h"

namespace {

// The pop-up's resting corner follows from this rectangle: right edge 800, bottom edge 600.
const CRect kWork(0, 0, 800, 600);

class InfoTest : public DialogTest {
public:
    void SetUp() override {
        DialogTest::SetUp();
        // The seams are set on the class, not on info_, and must be in place before CreateInfo so
        // that the window is parked by kWork rather than by the real screen.
        CDlgInfo::SetScreenSeam([] { return kWork; }, [this] { return cursor_; });
        CDlgInfo::SetOpenSeam([this](const CString& s) { opened_.push_back(s); });
        ASSERT_TRUE(info_.CreateInfo(nullptr));
        hwnd_ = info_.GetSafeHwnd();
    }
    void TearDown() override {
        // The window goes first, while the seams still point at this fixture. They are cleared
        // next because their lambdas hold this, which ends with the test.
        info_.DestroyWindow();
        CDlgInfo::SetScreenSeam(nullptr, nullptr);
        CDlgInfo::SetOpenSeam(nullptr);
        DialogTest::TearDown();
    }
    CRect Rect() const {
        RECT rc;
        ::GetWindowRect(hwnd_, &rc);
        return CRect(rc);
    }
    // Sent rather than posted, so the handler has finished when Tick returns and the next line can
    // check its effect.
    void Tick(int id) { ::SendMessageW(hwnd_, WM_TIMER, WPARAM(id), 0); }
    void SlideIn() {
        // The bound of 1000 ends the loop with a failed check instead of a hang if the rise never
        // stops its own timer.
        for (int i = 0; i < 1000 && info_.IsTimerRunning(101); ++i) Tick(101);
    }
    BOOL Pre(UINT message, WPARAM wp = 0) {
        // The message carries no mouse position (lParam is 0), so mouse tests must set cursor_
        // before calling this. The result tells whether the dialog swallowed the message.
        MSG m{hwnd_, message, wp, 0, 0, {}};
        return info_.PreTranslateMessage(&m);
    }
    // A picture rectangle fresh from a paint.
    CRect PaintedPictureRect() {
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return info_.GetPictureRect();
    }

    CDlgInfo info_;
    HWND hwnd_ = nullptr;
    // Outside kWork, so by default the cursor does not keep the pop-up from leaving.
    CPoint cursor_{-100, -100};
    std::vector<CString> opened_;
};

}  // namespace

TEST_F(InfoTest, SlidesInHoldsWhileCoveredSlidesOutAndRisesAgain) {
    const CRect parked = Rect();
    EXPECT_EQ(parked.Height(), 0);
    EXPECT_EQ(parked.left, kWork.right);
    EXPECT_EQ(parked.top, kWork.bottom);
    // Parked hidden: a visible topmost window stays first in the z-order, and then
    // no other window of the program can be raised on screen under Wine.
    EXPECT_FALSE(::IsWindowVisible(hwnd_));

    info_.ShowInfo(2, L"D:\\Video\\", L"");
    EXPECT_EQ(rig::Text(hwnd_), L"Recording");
    EXPECT_TRUE(info_.IsTimerRunning(101));
    Tick(101);
    CRect r = Rect();
    // The window has its full size from the first tick on. It rises by moving its top edge, here
    // to 600 - 2 = 598, while the rest hangs below the work area.
    const int width = r.Width(), height = r.Height();
    EXPECT_GT(height, 50);
    EXPECT_EQ(r.right, kWork.right);
    EXPECT_EQ(r.top, kWork.bottom - 2);
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    EXPECT_TRUE(::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST);

    SlideIn();
    EXPECT_TRUE(info_.IsTimerRunning(100));
    EXPECT_FALSE(info_.IsTimerRunning(101));
    r = Rect();
    // The top sits one pixel lower than the offset alone would give. An offset of height + 1
    // therefore puts the bottom edge exactly on 600.
    EXPECT_EQ(r.top, kWork.bottom - info_.GetSlideOffset() + 1);
    EXPECT_GT(info_.GetSlideOffset(), height);

    // The cursor rests on it: it stays, tick after tick.
    cursor_ = r.CenterPoint();
    for (int i = 0; i < 3; ++i) Tick(100);
    EXPECT_TRUE(info_.IsTimerRunning(100));
    cursor_ = CPoint(-100, -100);
    Tick(100);
    EXPECT_TRUE(info_.IsTimerRunning(102));

    // Sliding out shrinks it at the bottom edge.
    for (int i = 0; i < 10; ++i) Tick(102);
    r = Rect();
    EXPECT_EQ(r.Width(), width);
    EXPECT_EQ(r.Height(), info_.GetSlideOffset());
    EXPECT_EQ(r.bottom, kWork.bottom);

    // The cursor comes back onto it: it rises again.
    cursor_ = r.CenterPoint();
    // The cursor is looked at on a tick of 102 as well, and that one tick swaps the lowering timer
    // for the raising one.
    Tick(102);
    EXPECT_TRUE(info_.IsTimerRunning(101));
    EXPECT_FALSE(info_.IsTimerRunning(102));
    cursor_ = CPoint(-100, -100);
    SlideIn();
    EXPECT_EQ(Rect().Height(), height);

    // Out to the end: hidden, its text gone, no timer left.
    Tick(100);
    for (int i = 0; i < 1000 && info_.IsTimerRunning(102); ++i) Tick(102);
    EXPECT_EQ(Rect().Height(), 0);
    EXPECT_EQ(ControlText(hwnd_, IDC_INFO_MESSAGE), L"");
    for (int id : {100, 101, 102}) EXPECT_FALSE(info_.IsTimerRunning(id)) << id;
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
}

TEST_F(InfoTest, HideEscapeAndCloseLeaveItHiddenUntilTheNextNotice) {
    struct Case {
        const char* what;
        std::function<void(InfoTest*)> hide;
    };
    const Case cases[] = {
        {"HideInfo", [](InfoTest* t) { t->info_.HideInfo(); }},
        {"Escape", [](InfoTest* t) { EXPECT_FALSE(t->Pre(WM_KEYDOWN, VK_ESCAPE)); }},
        {"close box", [](InfoTest* t) { ::SendMessageW(t->hwnd_, WM_CLOSE, 0, 0); }},
    };
    for (const auto& c : cases) {
        info_.ShowInfo(3, L"D:\\Download\\", L"");
        // Each way of hiding starts from a window that is still rising, so timer 101 is running
        // and has to be stopped. The next round's ShowInfo also proves that the hidden window can
        // be used again.
        for (int i = 0; i < 10; ++i) Tick(101);
        c.hide(this);
        EXPECT_TRUE(::IsWindow(hwnd_)) << c.what;
        EXPECT_EQ(Rect().Height(), 0) << c.what;
        EXPECT_EQ(Rect().top, kWork.bottom) << c.what;
        EXPECT_FALSE(::IsWindowVisible(hwnd_)) << c.what;
        for (int id : {100, 101, 102}) EXPECT_FALSE(info_.IsTimerRunning(id)) << c.what;
        Tick(101);  // a tick queued before the stop
        EXPECT_EQ(Rect().Height(), 0) << c.what;
    }
    // Enter never closes it.
    info_.ShowInfo(3, L"D:\\Download\\", L"");
    // TRUE means that Enter is swallowed before the dialog's default handling sees it. Escape
    // returns FALSE above, although it hides the window.
    EXPECT_TRUE(Pre(WM_KEYDOWN, VK_RETURN));
    EXPECT_TRUE(info_.IsTimerRunning(101));
    EXPECT_EQ(rig::Text(hwnd_), L"Download Complete");
}

TEST_F(InfoTest, SecondNoticeReplacesTheFirstFromTheBottom) {
    info_.ShowInfo(2, L"D:\\Video\\", L"");
    SlideIn();
    info_.ShowInfo(3, L"E:\\Down\\", L"");
    // The new notice does not take over the height the first had reached. It starts at offset 0,
    // so its first tick again gives 598.
    EXPECT_EQ(info_.GetSlideOffset(), 0);
    EXPECT_EQ(info_.GetKind(), 3);
    Tick(101);
    EXPECT_EQ(Rect().top, kWork.bottom - 2);
    EXPECT_EQ(ControlText(hwnd_, IDC_INFO_MESSAGE), L"E:\\Down\\");
    EXPECT_FALSE(IsShown(hwnd_, IDC_INFO_SECOND));
}

TEST_F(InfoTest, LongFoldersBreakAndThePictureMovesDown) {
    const CString picture = TestData() + L"quadrants.png";
    const CString longFolder =
        L"D:\\Surveillance Recordings\\Capture Pictures of Today\\Camera Number Twelve\\Front Door Entrance\\";
    struct Case {
        CString message;
        int lines;
    };
    // The number counts line breaks, not lines: the long folder has 2 breaks and so shows as three
    // lines.
    const Case cases[] = {{L"Pictures", 0}, {L"D:\\Capture\\", 0}, {longFolder, 2}};
    for (const auto& c : cases) {
        info_.ShowInfo(1, c.message, picture);
        SlideIn();
        EXPECT_EQ(info_.GetLineCount(), c.lines) << c.message.GetString();
        std::wstring shown = ControlText(hwnd_, IDC_INFO_MESSAGE);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), L'\n'), c.lines);
        // Each break pushes the picture down by 15 from its base of 20, so the long folder gives
        // 20 + 15 * 2 = 50 and the short ones 20.
        EXPECT_EQ(PaintedPictureRect().top, 20 + 15 * c.lines) << c.message.GetString();
        EXPECT_TRUE(info_.IsPictureShown());
        EXPECT_EQ(info_.GetPicturePath(), picture);
    }
    EXPECT_EQ(rig::Text(hwnd_), L"Capture");

    // A picture that cannot be loaded must also clear the path left by the notice before, or a
    // click could still open the old one.
    info_.ShowInfo(1, L"D:\\Capture\\", TestData() + L"missing.png");
    EXPECT_FALSE(info_.IsPictureShown());
    EXPECT_TRUE(info_.GetPicturePath().IsEmpty());
}

TEST_F(InfoTest, ClicksOpenTheFolderOrThePicture) {
    const CString picture = TestData() + L"quadrants.png";
    const CString longFolder =
        L"D:\\Surveillance Recordings\\Capture Pictures of Today\\Camera Number Twelve\\Front Door Entrance\\";
    info_.ShowInfo(1, longFolder, picture);
    SlideIn();
    const CRect pic = PaintedPictureRect();
    CRect text;
    ::GetWindowRect(::GetDlgItem(hwnd_, IDC_INFO_MESSAGE), &text);
    POINT inText = {text.left + 10, text.top + 3};
    // The text rectangle is already in screen coordinates, but the picture's is in client
    // coordinates and has to be converted before it can serve as a cursor position.
    POINT inPicture = {(pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2};
    ::ClientToScreen(hwnd_, &inPicture);

    cursor_ = inText;
    Pre(WM_MOUSEMOVE);
    // Hovering over the text colours it. The click puts the colour back to white even though the
    // cursor has not moved away.
    EXPECT_EQ(info_.GetMessageColour(), RGB(0x10, 0xAA, 0x10));
    Pre(WM_LBUTTONDOWN);
    Pre(WM_LBUTTONUP);
    EXPECT_EQ(info_.GetMessageColour(), RGB(255, 255, 255));
    cursor_ = inPicture;
    Pre(WM_MOUSEMOVE);
    EXPECT_EQ(info_.GetMessageColour(), RGB(255, 255, 255));
    // Only the release is sent here: the button-up alone opens the target under the cursor.
    Pre(WM_LBUTTONUP);
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], longFolder);  // the line breaks taken out again
    EXPECT_EQ(opened_[1], picture);

    // A recording notice has no picture: a click below its text opens nothing.
    opened_.clear();
    info_.ShowInfo(2, L"D:\\Video\\", L"");
    SlideIn();
    cursor_ = inPicture;
    Pre(WM_LBUTTONUP);
    EXPECT_TRUE(opened_.empty());
}
