// The area editors of the motion and cover pages and the privacy-mask page over
// the stand-in's live video: shapes dragged with the mouse, what OK and Set store
// in the 7752-byte picture record, and no stream left behind.
#include "classic_fixture.h"

using namespace setuptest;
using namespace vistrel::devcfg;

namespace {

// Ids belong to one dialog each: 1243 is the switch on the cover page, but the same number is the
// draw box inside the cover editor.
constexpr int kMotionArea = 1177, kMotionEnable = 1179, kCoverArea = 1242, kCoverEnable = 1243;
constexpr int kMaskChannel = 1138, kMaskSwitch = 1139, kMaskClear = 1140, kMaskDraw = 1183, kMaskVideo = 1482;

void ClearLog() { Control("{\"op\":\"clear_log\"}"); }
bool NoPlayers() { return Control("{\"op\":\"players\"}").find("\"players\":[]") != std::string::npos; }
// Counts since the last ClearLog. The function name has to be spelled as the log spells it, and
// the open bracket picks the lines of the calls themselves.
size_t Registered() { return LogLines("DVR_RigisterDrawFun(").size(); }

// Pictures the stand-in's players drew so far, all together.
int64_t FramesDrawn() {
    const std::string players = Control("{\"op\":\"players\"}");
    const std::string key = "\"frames_drawn\":";
    int64_t n = 0;
    // Adds up the number behind each key; stoll stops at the first character that isn't a digit,
    // so the rest of the reply does no harm. Two players with 3 and 5 pictures give 8.
    for (size_t at = players.find(key); at != std::string::npos; at = players.find(key, at + 1))
        n += std::stoll(players.substr(at + key.size()));
    return n;
}

// The window over live video as the screen shows it, once the library drew two
// pictures (and the shapes over them) after the window's repaint.
void VideoShot(HWND wnd, const wchar_t* name) {
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Taken after the repaint, so that pictures drawn before it, which the repaint may have
    // covered, don't count towards the two.
    const int64_t from = FramesDrawn();
    EXPECT_TRUE(rig::PumpUntil([&] { return FramesDrawn() >= from + 2; }, 5000))
        << "no picture drawn after the repaint";
    rig::SavePng(rig::Capture(wnd, rig::From::Screen), rig::ProgramDir() + name);
}

// Mouse messages at points of the video static (relative to its top-left corner).
struct Mouse {
    HWND dlg;
    int video;
    CPoint At(int x, int y) const {
        CRect r;
        ::GetWindowRect(::GetDlgItem(dlg, video), &r);
        POINT p = {r.left + x, r.top + y};
        ::ScreenToClient(dlg, &p);
        return p;
    }
    CSize Size() const {
        CRect r;
        ::GetClientRect(::GetDlgItem(dlg, video), &r);
        return r.Size();
    }
    void Send(UINT msg, WPARAM keys, int x, int y) const {
        const CPoint p = At(x, y);
        ::SendMessageW(dlg, msg, keys, MAKELPARAM(p.x, p.y));
    }
    void Drag(int x0, int y0, int x1, int y1) const {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        Send(WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        Send(WM_LBUTTONUP, 0, x1, y1);
    }
};

void Tick(HWND dlg, int id) {
    ::CheckDlgButton(dlg, id, BST_CHECKED);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id)));
}
void Press(HWND dlg, int id) { ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
using rig::Pick;
using rig::Sel;

// Opens an editor from its page's button; act runs in the editor's modal loop.
void OpenEditor(CWnd& page, int button, int title, std::function<void(HWND)> act) {
    // The answer is registered before the click, as SendMessage returns only after the editor has
    // closed; act therefore has to close it. acted stays false if no window with that title
    // appeared.
    bool acted = false;
    DialogAnswer::When(GetLangString(title).GetString(), [&](HWND d) {
        act(d);
        acted = true;
    });
    page.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(page.GetDlgItem(button)->m_hWnd));
    EXPECT_TRUE(acted) << title;
}

int WatchedCells(const MotionGrid& g) {
    int n = 0;
    for (const auto& row : g.cells)
        for (uint8_t c : row) n += c != 0;
    return n;
}

class ClassicAreaTest : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        Device()->ChannelRows = 4;
        for (int i = 0; i < 4; ++i) {
            _CHANNEL_INFO__* c = NewChannelInfo();
            c->ChannelID = 7100 + i;
            c->DevID = Device()->DevID;
            c->ChNo = i;
            c->SaveCodeStream = i == 1;
            // -1 marks a handle or window index as not in use, as with Player() below.
            c->LiveHandle = c->PlaybackHandle = c->MapVideoHandle = c->CfgPreviewHandle = -1;
            c->WallIndex = c->PlaybackIndex = c->MapVideoIndex = -1;
            // Manual-reset and signalled from the start, so a wait on it returns at once and goes
            // on doing so.
            c->OpenEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
            AddChannelInfo(c);
        }
    }
    void TearDown() override {
        // The order matters: pending work is flushed and its messages pumped before the player
        // list is judged, and the channels go only after that.
        Control("{\"op\":\"flush\"}");
        rig::Pump();
        EXPECT_TRUE(NoPlayers()) << Control("{\"op\":\"players\"}");
        RemoveChannelsOfServer(Device()->DevID);
        // Clears the start fault that one test sets; left on, it would make the next test's videos
        // fail.
        Control("{\"op\":\"fault\",\"start\":false}");
        SetupFixture::TearDown();
    }
    // A picture record of channel 1 with motion and cover on and nothing else set.
    ClassicPictureCfg Start() {
        ClassicPictureCfg r = StoredRecord<ClassicPictureCfg>("C0", 1);
        r.motionEnabled = 1;
        r.coverLevel = 2;
        r.kept7688[3] = 0x33;
        // The caller gets the very bytes that were stored, ready to serve as its baseline; a test
        // that changes them further must store them again.
        StoreRecord("C0", 1, r);
        return r;
    }
};

}  // namespace

TEST_F(ClassicAreaTest, MotionEditorMarksTheDraggedCellsOverLiveVideo) {
    ClassicPictureCfg start = Start();
    start.motionSensitivity = 6;
    start.motionGrid.cells[10][10] = 1;
    StoreRecord("C0", 1, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        ClearLog();
        OpenEditor(dlg.m_dlgMotion, kMotionArea, 409, [&](HWND d) {
            EXPECT_EQ(Sel(d, 1180), 6);
            ASSERT_TRUE(rig::PumpUntil([] { return Registered() == 1; }, 5000)) << "the draw callback";
            EXPECT_EQ(LogLines("DVR_RealPlay(").size(), 1u);
            const Mouse m{d, 1181};
            // Without the box ticked the mouse draws nothing.
            m.Drag(100, 100, 200, 200);
            Press(d, 3);  // clear, then the (5, 5) to (40, 20) drag
            Tick(d, 1182);
            m.Drag(5, 5, 40, 20);
            m.Send(WM_LBUTTONDOWN, MK_LBUTTON, 200, 100);  // a click without movement
            m.Send(WM_LBUTTONUP, 0, 200, 100);
            Pick(d, 1180, 2);
            VideoShot(d, L"classic_motion_area.png");
            Press(d, IDOK);
        });
        EXPECT_TRUE(NoPlayers()) << "the editor's stream ends with it";
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        // The grid fills 6144 bytes from 768, and the sensitivity follows directly at 768 + 6144 =
        // 6912.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{768, 6144}, {6912, 1}}));
        // The drag left cells 0 and 1 of row 0. The click without movement and the old cell at
        // (10, 10) add nothing.
        EXPECT_EQ(WatchedCells(after.motionGrid), 2);
        EXPECT_EQ(after.motionGrid.cells[0][0], 1);
        EXPECT_EQ(after.motionGrid.cells[0][1], 1);
        EXPECT_EQ(after.motionSensitivity, 2);
    });
}

TEST_F(ClassicAreaTest, CoverEditorStoresTheWholeSpaceForADragPastTheCorner) {
    const ClassicPictureCfg start = Start();
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 578);
        OpenEditor(dlg.m_dlgCover, kCoverArea, 416, [&](HWND d) {
            EXPECT_EQ(Sel(d, 1246), 1) << "level 2";
            const Mouse m{d, 1244};
            const CSize size = m.Size();
            Tick(d, 1243);
            // Ends 40 pixels beyond both edges of the video. The stored shape must be cut to the
            // whole 704 by 576 space instead of reaching past it.
            m.Drag(0, 0, size.cx + 40, size.cy + 40);
            Press(d, IDOK);
        });
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{7308, 8}}));
        EXPECT_EQ(after.coverArea.x, 0);
        EXPECT_EQ(after.coverArea.y, 0);
        EXPECT_EQ(after.coverArea.width, 704);
        EXPECT_EQ(after.coverArea.height, 576);
        EXPECT_EQ(after.coverLevel, 2u);

        // Clear, then OK: an all-zero area; Cancel hands nothing back.
        OpenEditor(dlg.m_dlgCover, kCoverArea, 416, [&](HWND d) {
            Press(d, 3);
            Press(d, IDOK);
        });
        // Entry 2 would be level 3. As Cancel drops it, the single Set below writes the cleared
        // area with level 2 still in place.
        OpenEditor(dlg.m_dlgCover, kCoverArea, 416, [&](HWND d) {
            Pick(d, 1246, 2);
            Press(d, IDCANCEL);
        });
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(after.coverArea.Empty());
        EXPECT_EQ(after.coverLevel, 2u);
    });
}

TEST_F(ClassicAreaTest, ShapesDrawnWhileTheVideoFailedAreStillStored) {
    Start();
    Control("{\"op\":\"fault\",\"start\":true}");
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        ClearLog();
        OpenEditor(dlg.m_dlgMotion, kMotionArea, 409, [&](HWND d) {
            ASSERT_TRUE(rig::PumpUntil([] { return !LogLines("DVR_RealPlay answer -1").empty(); }, 5000));
            const Mouse m{d, 1181};
            Tick(d, 1182);
            m.Drag(20, 20, 60, 40);
            Press(d, IDOK);
        });
        // With no player there is nothing to attach the drawing callback to; the shapes come from
        // the mouse handling alone.
        EXPECT_EQ(Registered(), 0u);
        ClickSet(dlg);
        const ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_EQ(WatchedCells(after.motionGrid), 2);  // row 1, columns 1 and 2
        EXPECT_EQ(after.motionGrid.cells[1][1] + after.motionGrid.cells[1][2], 2);
    });
    ClearLog();  // the refused starts' warnings
}

TEST_F(ClassicAreaTest, MaskPageDrawsUpToFourMasksAndAFifthStartsANewSet) {
    const ClassicPictureCfg start = Start();
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        CDlgDvrSetupShowShelter& page = dlg.m_dlgPrivacy;
        ClearLog();
        SelectPage(dlg, 572);
        ASSERT_TRUE(rig::PumpUntil([] { return Registered() == 1; }, 5000)) << "the page's video and callback";
        EXPECT_FALSE(page.GetDlgItem(kMaskClear)->IsWindowEnabled());
        const Mouse m{page.m_hWnd, kMaskVideo};
        Tick(page.m_hWnd, kMaskDraw);
        m.Drag(10, 10, 50, 50);  // the switch is off: nothing
        EXPECT_EQ(page.m_nCount, 0);
        PickEntry(page, kMaskSwitch, 1);
        EXPECT_TRUE(page.GetDlgItem(kMaskClear)->IsWindowEnabled());
        for (int i = 0; i < 4; ++i) m.Drag(10 + 40 * i, 10, 40 + 40 * i, 40);
        EXPECT_EQ(page.m_nCount, 4);
        VideoShot(dlg.m_hWnd, L"classic_privacy_masks.png");
        m.Drag(0, 0, m.Size().cx / 2, m.Size().cy / 2);
        EXPECT_EQ(page.m_nCount, 1) << "the fifth replaces the set";
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        // A 4-byte switch and four masks of 8 bytes make the 36 bytes at 7640.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{7640, 36}}));
        EXPECT_EQ(after.privacyMaskEnabled, 1u);
        const CSize size = m.Size();
        EXPECT_EQ(after.privacyMasks[0].x, 0);
        // Window pixels scale to the 704 by 576 space in whole numbers, multiplying before
        // dividing: on a video 301 pixels wide, 150 * 704 / 301 gives 350.
        EXPECT_EQ(after.privacyMasks[0].width, size.cx / 2 * 704 / size.cx);
        EXPECT_EQ(after.privacyMasks[0].height, size.cy / 2 * 576 / size.cy);
        EXPECT_TRUE(after.privacyMasks[1].Empty());

        // A record with masks 0 and 2 (1 empty) shows mask 0 and writes it alone.
        after.privacyMasks[0] = {70, 60, 140, 120};
        // Placed behind the empty mask 1: the page takes masks up to the first empty one, so this
        // one isn't loaded and the next Set clears it.
        after.privacyMasks[2] = {300, 300, 10, 10};
        StoreRecord("C0", 1, after);
        ClickRefresh(dlg);
        EXPECT_EQ(page.m_nCount, 1);
        ClickSet(dlg);
        const ClassicPictureCfg again = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_NEAR(again.privacyMasks[0].width, 140, 1) << "through window pixels and back";
        EXPECT_TRUE(again.privacyMasks[2].Empty());
    });
}

TEST_F(ClassicAreaTest, MaskPageVideoFollowsTheChannelAndEndsWithTheFrame) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        CDlgDvrSetupShowShelter& page = dlg.m_dlgPrivacy;
        SelectPage(dlg, 572);
        ASSERT_TRUE(rig::PumpUntil([] { return Registered() == 1; }, 5000));
        // A channel change before the answer: the first start's stream is stopped when it comes.
        Control("{\"op\":\"hold\"}");
        PickEntry(page, kMaskChannel, 1);
        PickEntry(page, kMaskChannel, 2);
        rig::Pump();
        // The held answers arrive now; the page must keep the stream of the last choice and stop
        // the outdated one.
        Control("{\"op\":\"release\"}");
        ASSERT_TRUE(rig::PumpUntil([&] { return page.m_video.Player() != -1 && !page.m_video.Waiting(); }, 5000));
        Settle(dlg);
        const std::string players = Control("{\"op\":\"players\"}");
        // Channel 0's first stream and channel 1's late one must both be gone, leaving channel 2.
        EXPECT_EQ(players.find("\"channel\":0"), std::string::npos) << players;
        EXPECT_EQ(players.find("\"channel\":1"), std::string::npos) << players;
        EXPECT_NE(players.find("\"channel\":2"), std::string::npos) << players;
        EXPECT_FALSE(LogLines("DVR_GetDVRConfig(").empty());
        // Another page hides it: the video stops.
        SelectPage(dlg, 577);
        EXPECT_TRUE(rig::PumpUntil([] { return NoPlayers(); }, 3000));
        SelectPage(dlg, 572);
        // Leaves the video running on purpose: the frame then closes over it, and TearDown finds
        // any player that survived.
        ASSERT_TRUE(rig::PumpUntil([&] { return page.m_video.Player() != -1; }, 5000));
    });
    // The frame closed while the page showed its video.
}

TEST_F(ClassicAreaTest, AnEditorClosedBeforeTheAnswerLeavesNoStream) {
    Start();
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        OpenEditor(dlg.m_dlgMotion, kMotionArea, 409, [&](HWND d) { Press(d, IDCANCEL); });
        // An answer that comes later is caught by TearDown, which flushes before it looks at the
        // players again.
        EXPECT_TRUE(NoPlayers());
    });
}
