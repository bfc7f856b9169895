// The live wall and its windows against the Dremlib stand-in: devices of every type
// logged in through the device tree, channels opened on the wall with real video,
// what a start and a stop leave in the records, the trees and the database, the
// answers that arrive late, and the wall's layout, zoom, drag-swap, selection,
// suspend and resume and split pop-up. Screenshots go beside the test program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang_ids.h"
#include "left_tabs.h"
#include "live_wall_fixture.h"

CVistrelApp theApp;

using namespace walltest;

TEST_F(LiveWallTest, EveryTypeOpensWithItsCallFormsAndShowsVideo) {
    for (int t = 0; t < 4; ++t) Open(t, dev_[t], t);
    Settle();
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        CDlgPreVideo& w = W(t);
        _CHANNEL_INFO__* ch = Channel(dev_[t], t);
        ASSERT_TRUE(w.IsPlaying());
        EXPECT_GE(ch->LiveHandle, 1000);
        EXPECT_EQ(ch->WallIndex, t);
        EXPECT_EQ(Image(ch), 5);
        EXPECT_EQ(rig::Text(w.m_stcTitle.m_hWnd), std::wstring(Dev(dev_[t])->ServerName) + L"-" + ch->ChName);
        EXPECT_TRUE(w.m_btnClose.IsWindowEnabled());
        EXPECT_TRUE(w.m_btnRecord.IsWindowEnabled());
        EXPECT_EQ(Saved(ch, L"SavePreview"), L"1");
        EXPECT_EQ(Saved(ch, L"SaveWndIndex"), Num(t));
        EXPECT_TRUE(Signalled(ch));
        EXPECT_EQ(Texts()[t], Line(252));
    }
    // The stream starter of type 1 only; the draw callback of the other three.
    const std::vector<std::string> play = LogLines("DVR_PlayRealStream(");
    ASSERT_EQ(play.size(), 1u);
    EXPECT_NE(play[0].find(std::to_string(Channel(dev_[1], 1)->LiveHandle)), std::string::npos) << play[0];
    EXPECT_EQ(LogLines("DVR_RigisterDrawFun(").size(), 3u);
    const std::string players = Control("{\"op\":\"players\"}");
    EXPECT_EQ(players.find("\"form\":\"none\""), std::string::npos) << players;
    // The device-mode 1 type-2 device is started with last argument 1.
    const std::vector<std::string> starts = LogLines("DVR_RealPlay(");
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_NE(starts[2].find(", 1, 0, 1) = 1"), std::string::npos) << starts[2];
    EXPECT_TRUE(LogLines("warning").empty()) << LogLines("warning")[0];

    // Each window shows its picture.
    EXPECT_TRUE(rig::PumpUntil([&] {
        for (int t = 0; t < 4; ++t)
            if (LitPixels(t) < 1000) return false;
        return true;
    }));
    Shot(L"live_wall_4.png");
    wall_.SetSplitCount(9);
    for (int i = 4; i < 9; ++i) Open(i, dev_[i % 4], (i / 4 + i) % 4);  // five channels not shown yet
    Settle();
    // The pictures drawn for the screenshots.
    auto nineLit = [&] {
        for (int t = 0; t < 9; ++t)
            if (LitPixels(t) < 1000) return false;
        return true;
    };
    rig::PumpUntil(nineLit, 2000);
    Shot(L"live_wall_9.png");
    wall_.SetSplitCount(16);
    rig::Pump();
    rig::PumpUntil(nineLit, 2000);
    Shot(L"live_wall_16.png");
}

// A long channel name stays on the title's one line, cut with an ellipsis at the end of the
// title's room (a long word, Chinese, emoji pairs), never wrapped out of sight.
TEST_F(LiveWallTest, ALongChannelNameIsCutAtTheEndOfTheTitle) {
    Open(0, dev_[0], 0);
    Settle();
    CDlgPreVideo& w = W(0);
    ASSERT_TRUE(w.IsPlaying());
    _CHANNEL_INFO__* ch = Channel(dev_[0], 0);
    const std::wstring saved = ch->ChName;
    std::wstring emoji;
    while (emoji.size() < 120) emoji += L"\xD83D\xDE00";
    const std::wstring names[] = {L"Changer-" + std::wstring(118, L'x'), std::wstring(60, L'\x901A') + L"\x5927\x95E8",
                                  L"Door " + emoji};
    CRect room;
    w.m_stcTitle.GetClientRect(&room);
    w.m_stcTitle.SetWindowText(L"");
    const rig::Image bare = rig::CaptureSettled(w.m_stcTitle.m_hWnd);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(testing::PrintToString(name.substr(0, 10)));
        wcsncpy(ch->ChName, name.c_str(), 127);
        w.UpdateTitle();
        const rig::Image shot = rig::CaptureSettled(w.m_stcTitle.m_hWnd);
        const std::wstring title = std::wstring(Dev(dev_[0])->ServerName) + L"-" + name;
        EXPECT_EQ(rig::Text(w.m_stcTitle.m_hWnd), title) << "the whole name is kept";
        const std::wstring drawn = w.m_stcTitle.DrawnText().GetString();
        ASSERT_GT(drawn.size(), 3u);
        EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
        EXPECT_EQ(title.compare(0, drawn.size() - 3, drawn, 0, drawn.size() - 3), 0);
        EXPECT_FALSE(drawn[drawn.size() - 4] >= 0xD800 && drawn[drawn.size() - 4] <= 0xDBFF) << "half a pair";
        const auto ink = rig::ChangedColumns(bare, shot);
        EXPECT_GE(ink.second, room.Width() - 16) << "the text reaches the end of its room";
        EXPECT_LT(ink.second, room.Width());
    }
    Shot(L"live_wall_long_title.png");
    wcscpy(ch->ChName, saved.c_str());
    w.UpdateTitle();
}

TEST_F(LiveWallTest, AFailedStartLogsAndFreesTheWindow) {
    Control("{\"op\":\"fault\",\"start\":true}");
    _CHANNEL_INFO__* ch = Channel(dev_[2], 0);
    Open(5, dev_[2], 0);
    EXPECT_FALSE(Signalled(ch));  // a start under way
    Settle();
    EXPECT_FALSE(W(5).IsPlaying());
    EXPECT_EQ(W(5).Channel(), nullptr);
    EXPECT_EQ(W(5).Device(), nullptr);
    EXPECT_TRUE(Signalled(ch));
    EXPECT_EQ(ch->LiveHandle, -1);
    EXPECT_EQ(Texts().back(), Line(253));
}

TEST_F(LiveWallTest, RefusedRightAndBusyChannelStartNothing) {
    // The account of NR lacks right 15.
    Open(1, nr_, 0);
    Settle();
    EXPECT_TRUE(LogLines("DVR_RealPlay(").empty());
    EXPECT_EQ(Texts().back(), Line(1001));
    // A second open of a type-2 channel whose start runs is dropped without a word.
    Control("{\"op\":\"hold\"}");
    Open(2, dev_[2], 1);
    Open(3, dev_[2], 1);
    EXPECT_EQ(LogLines("DVR_RealPlay(").size(), 1u);
    const size_t logged = Texts().size();
    Control("{\"op\":\"release\"}");
    Settle();
    EXPECT_TRUE(W(2).IsPlaying());
    EXPECT_FALSE(W(3).IsPlaying());
    EXPECT_EQ(Texts().size(), logged + 1);  // only the start of window 2
}

TEST_F(LiveWallTest, AChannelOfAMapPopupIsJoinedAndClosingTheWallWindowRemovesOnlyIt) {
    // The e-map pop-up's half: its own player of the channel, its handle in the record.
    CWnd popup;
    popup.CreateEx(0, AfxRegisterWndClass(0), L"map video", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 160), nullptr, 0);
    _SERVER_INFO__* d = Dev(dev_[2]);
    _CHANNEL_INFO__* ch = Channel(dev_[2], 2);
    rig::MessageSink inbox;
    ASSERT_EQ(DVR_RealPlay(d->Instance, d->LoginID, 2, popup.m_hWnd, inbox.hwnd(), 0, 0, 0), 1);
    ASSERT_TRUE(inbox.WaitFor(WM_REALPLAY_RESULT));
    const LONG player = LONG(inbox.Seen(WM_REALPLAY_RESULT)[0].wParam);
    ASSERT_NE(player, -1);
    ch->MapVideoHandle = player;

    Open(6, dev_[2], 2);
    EXPECT_TRUE(W(6).IsPlaying());  // at once
    EXPECT_EQ(ch->LiveHandle, player);
    EXPECT_TRUE(Signalled(ch));
    EXPECT_EQ(LogLines("DVR_InsertPlayWnd(").size(), 1u);
    EXPECT_EQ(DVR_GetPlayWndCount(d->Instance, player), 2);
    W(6).CloseChannel();
    EXPECT_FALSE(W(6).IsPlaying());
    EXPECT_EQ(LogLines("DVR_InsertPlayWnd(").size(), 2u);
    EXPECT_TRUE(LogLines("DVR_StopRealPlay(").empty());
    EXPECT_EQ(DVR_GetPlayWndCount(d->Instance, player), 1);
    EXPECT_EQ(Players(), 1);
    DVR_StopRealPlay(d->Instance, player, d->LoginID);
    ch->MapVideoHandle = -1;
    popup.DestroyWindow();
}

TEST_F(LiveWallTest, AHeldAnswerReplacedByAnotherOpenEndsWithOnePlayer) {
    Control("{\"op\":\"hold\"}");
    _CHANNEL_INFO__* first = Channel(dev_[2], 3);
    Open(8, dev_[2], 3);
    EXPECT_FALSE(Signalled(first));
    W(8).CloseChannel();  // a plain close leaves the start under way
    EXPECT_TRUE(W(8).IsOpening());
    Open(8, dev_[0], 2);
    Control("{\"op\":\"release\"}");
    Settle();
    EXPECT_TRUE(W(8).IsPlaying());
    EXPECT_EQ(W(8).Channel(), Channel(dev_[0], 2));
    EXPECT_EQ(Players(), 1);
    EXPECT_TRUE(Signalled(first));
    EXPECT_EQ(first->LiveHandle, -1);
    EXPECT_EQ(Image(first), 4);

    // A plain close of an opening window: the late answer still plays.
    Control("{\"op\":\"hold\"}");
    Open(9, dev_[3], 0);
    W(9).CloseChannel();
    Control("{\"op\":\"release\"}");
    Settle();
    EXPECT_TRUE(W(9).IsPlaying());
    EXPECT_EQ(Players(), 2);
}

TEST_F(LiveWallTest, AStopFaultKeepsTheWindowPlayingAndShutdownKeepsTheMarks) {
    _CHANNEL_INFO__* ch = Channel(dev_[1], 0);
    Open(0, dev_[1], 0);
    Settle();
    ASSERT_TRUE(W(0).IsPlaying());
    Control("{\"op\":\"fault\",\"stop\":true}");
    W(0).CloseChannel();
    EXPECT_TRUE(W(0).IsPlaying());
    EXPECT_TRUE(W(0).m_btnClose.IsWindowEnabled());
    EXPECT_EQ(Texts().back(), Line(255));
    Control("{\"op\":\"fault\",\"stop\":false}");
    W(0).CloseChannel();
    EXPECT_FALSE(W(0).IsPlaying());
    EXPECT_EQ(ch->WallIndex, -1);
    EXPECT_EQ(Saved(ch, L"SavePreview"), L"0");
    EXPECT_EQ(Saved(ch, L"SaveWndIndex"), L"-1");
    EXPECT_EQ(Image(ch), 4);
    EXPECT_EQ(rig::Text(W(0).m_stcTitle.m_hWnd), std::wstring(GetLangString(lang::kWindowPreviewIdleTitle).GetString()) + L" 01");
    // While the client closes nothing is written.
    Open(0, dev_[1], 0);
    Settle();
    frame_.closing = 1;
    W(0).CloseChannel();
    EXPECT_FALSE(W(0).IsPlaying());
    EXPECT_EQ(Saved(ch, L"SavePreview"), L"1");
    EXPECT_EQ(Saved(ch, L"SaveWndIndex"), L"0");
}

// A channel restored after a late login into a window that shows another one, and
// opens over a playing window: the window never names a channel other than the one
// whose player it shows, and no player is left behind.
TEST_F(LiveWallTest, OpeningOverAPlayingWindowLeavesNoPlayerBehind) {
    wall_.SetSplitCount(9);
    _CHANNEL_INFO__* shown = Channel(dev_[1], 0);
    _CHANNEL_INFO__* saved = Channel(dev_[0], 0);
    Open(5, dev_[1], 0);
    Settle();
    ASSERT_TRUE(W(5).IsPlaying());
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = '1', SaveWndIndex = '5' WHERE ChannelID = ?",
               {int(saved->ChannelID)});
    device_.RestorePreview(Dev(dev_[0]));
    Settle();
    EXPECT_EQ(W(5).Channel(), shown);
    EXPECT_EQ(shown->WallIndex, 5);
    EXPECT_EQ(saved->LiveHandle, -1);
    EXPECT_EQ(Players(), 1);
    EXPECT_EQ(Saved(saved, L"SavePreview"), L"1");  // for the next restore

    // A drop whose stop of the playing channel fails changes nothing; the stop is tried once.
    CRect five;
    W(5).GetWindowRect(&five);
    const size_t stopsBefore = LogLines("DVR_StopRealPlay(").size();
    Control("{\"op\":\"fault\",\"stop\":true}");
    EXPECT_EQ(device_.DropOnWall(saved->TreeItem, five.CenterPoint()), 1);
    Settle();
    EXPECT_TRUE(W(5).IsPlaying());
    EXPECT_EQ(W(5).Channel(), shown);
    EXPECT_EQ(W(5).Device(), Dev(dev_[1]));
    const std::vector<std::wstring> texts = Texts();
    EXPECT_EQ(texts.back(), Line(255));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), Line(255)), 1);
    EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), stopsBefore + 1);
    // Nor is the channel it keeps started again in another window.
    CRect other;
    W(6).GetWindowRect(&other);
    EXPECT_EQ(device_.DropOnWall(shown->TreeItem, other.CenterPoint()), 1);
    Settle();
    EXPECT_FALSE(W(6).IsPlaying());
    EXPECT_EQ(W(6).Channel(), nullptr);
    EXPECT_EQ(shown->WallIndex, 5);
    EXPECT_EQ(LogLines("DVR_RealPlay(").size(), 1u);
    Control("{\"op\":\"fault\",\"stop\":false}");

    // Else the playing channel is closed first.
    EXPECT_EQ(device_.DropOnWall(saved->TreeItem, five.CenterPoint()), 1);
    Settle();
    EXPECT_TRUE(W(5).IsPlaying());
    EXPECT_EQ(W(5).Channel(), saved);
    EXPECT_EQ(saved->WallIndex, 5);
    EXPECT_EQ(shown->LiveHandle, -1);
    EXPECT_EQ(shown->WallIndex, -1);
    EXPECT_EQ(Image(shown), 4);
    EXPECT_EQ(Players(), 1);
    const size_t logged = Texts().size();
    W(5).CloseChannel();
    EXPECT_FALSE(W(5).IsPlaying());
    EXPECT_EQ(Players(), 0);
    ASSERT_EQ(Texts().size(), logged + 1);
    EXPECT_EQ(Texts().back(), Line(254));
}

TEST_F(LiveWallTest, RecordingMarkIsDrawnOverThePicture) {
    wall_.SetSplitCount(1);
    _CHANNEL_INFO__* ch = Channel(dev_[2], 0);
    Open(0, dev_[2], 0);
    Settle();
    ASSERT_TRUE(W(0).IsPlaying());
    auto redIn = [&](bool rightQuarter) {
        const rig::Image shot = rig::Capture(W(0).VideoWindow(), true);
        int n = 0;
        for (int y = 0; y < shot.height / 6; ++y)
            for (int x = shot.width / 2; x < shot.width; ++x)
                if (Red(shot.At(x, y)) && (!rightQuarter || x >= shot.width * 3 / 4 - 4)) ++n;
        return n;
    };
    ASSERT_TRUE(rig::PumpUntil([&] { return LitPixels(0) >= 1000; }));  // pictures drawn without the mark
    EXPECT_LT(redIn(false), 10);
    ch->Recording = 1;
    EXPECT_TRUE(rig::PumpUntil([&] { return redIn(true) > 40; }));
    Shot(L"live_wall_record_mark.png");
    ch->Recording = 0;
}

TEST_F(LiveWallTest, WindowRectanglesFollowTheLayoutOfEveryCount) {
    CRect client;
    wall_.GetClientRect(&client);
    const vistrel::WallRect area = {0, 1, client.right - 1, client.bottom - 46};
    for (int count : vistrel::kWallSizes) {
        SCOPED_TRACE(count);
        wall_.SetSplitCount(count);
        vistrel::WallRect cells[64];
        ASSERT_TRUE(vistrel::CalcWallLayout(area, count, vistrel::WallRect{2, 2, 0, 0}, cells));
        int visible = 0;
        for (int i = 0; i < 64; ++i) visible += W(i).IsWindowVisible() ? 1 : 0;
        EXPECT_EQ(visible, count);
        for (int j = 0; j < count; ++j) {
            CRect r;
            W(j).GetWindowRect(&r);
            wall_.ScreenToClient(&r);
            EXPECT_EQ(r, CRect(cells[j].left, cells[j].top, cells[j].right, cells[j].bottom)) << j;
        }
        EXPECT_EQ(Column(L"VideoInfo", L"VideoChannelNum", L"ID", 1), Num(count));
    }
    // The count it has already is not written again, but zoom still ends.
    ExecuteSql(L"UPDATE VideoInfo SET VideoChannelNum = 5 WHERE ID = 1");
    W(0).ToggleZoom();
    EXPECT_TRUE(wall_.Zoomed());
    wall_.SetSplitCount(64);
    EXPECT_FALSE(wall_.Zoomed());
    EXPECT_EQ(Column(L"VideoInfo", L"VideoChannelNum", L"ID", 1), L"5");
    // Pages of split 6: the last one wraps to windows 0 and 1.
    wall_.SetSplitCount(6);
    for (int p = 0; p < 10; ++p) wall_.NextPage();
    wall_.NextPage();  // nothing past the last page
    EXPECT_EQ(wall_.Page(), 10);
    for (int i : {60, 61, 62, 63, 0, 1}) EXPECT_TRUE(W(i).IsWindowVisible()) << i;
    EXPECT_FALSE(W(2).IsWindowVisible());
}

// A database whose wall-size row was never written (its first write lost): the chosen count
// is stored all the same, and reads back.
TEST_F(LiveWallTest, AChosenCountIsStoredWhenTheWallRowIsMissing) {
    ASSERT_TRUE(ExecuteSql(L"DELETE FROM VideoInfo"));
    wall_.SetSplitCount(9);
    EXPECT_EQ(Column(L"VideoInfo", L"VideoChannelNum", L"ID", 1), L"9");
    wall_.SetSplitCount(16);
    EXPECT_EQ(Column(L"VideoInfo", L"VideoChannelNum", L"ID", 1), L"16");
    EXPECT_EQ(CountTableRows(L"VideoInfo"), 1);
}

TEST_F(LiveWallTest, ZoomDragSwapAndTheSelectionFrame) {
    wall_.SetSplitCount(4);
    Open(1, dev_[0], 0);
    Settle();
    // Zoom on: the window over the wall area, the others hidden; off: back in its cell.
    const CRect cell = W(1).Cell();
    W(1).ToggleZoom();
    CRect r;
    W(1).GetWindowRect(&r);
    wall_.ScreenToClient(&r);
    CRect client;
    wall_.GetClientRect(&client);
    EXPECT_EQ(r, CRect(1, 1, client.right - 1, client.bottom - 47));
    EXPECT_FALSE(W(0).IsWindowVisible());
    W(1).ToggleZoom();
    W(1).GetWindowRect(&r);
    wall_.ScreenToClient(&r);
    EXPECT_EQ(r, cell);
    EXPECT_TRUE(W(0).IsWindowVisible());
    EXPECT_EQ(wall_.SelectedPosition(), 1);

    // A drag from window 1 onto window 2 with the mouse.
    CDlgPreVideo* dragged = wall_.Window(1);
    CDlgPreVideo* target = wall_.Window(2);
    CPoint start = dragged->VideoRect().CenterPoint();
    CRect to;
    target->GetWindowRect(&to);
    CPoint end = to.CenterPoint();
    dragged->ScreenToClient(&end);
    dragged->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    WaitPastDragDelay();
    dragged->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(end.x, end.y));
    dragged->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
    EXPECT_EQ(wall_.Window(2), dragged);
    EXPECT_EQ(wall_.Window(1), target);
    EXPECT_EQ(dragged->Position(), 2);
    EXPECT_EQ(target->Position(), 1);
    EXPECT_EQ(wall_.SelectedPosition(), 2);
    _CHANNEL_INFO__* ch = Channel(dev_[0], 0);
    EXPECT_EQ(ch->WallIndex, 2);
    EXPECT_EQ(Saved(ch, L"SaveWndIndex"), L"2");
    EXPECT_EQ(rig::Text(target->m_stcTitle.m_hWnd), std::wstring(GetLangString(lang::kWindowPreviewIdleTitle).GetString()) + L" 02");
    dragged->GetWindowRect(&r);
    wall_.ScreenToClient(&r);
    EXPECT_EQ(r, wall_.Window(2)->Cell());

    // The frame of the selected window, in the gap round its cell.
    wall_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const CRect sel = dragged->Cell();
    // The screen shows the drawing when the display server gets to it: wait for the frame.
    rig::Image shot;
    rig::PumpUntil([&] {
        shot = rig::Capture(wall_.m_hWnd, true);
        return shot.At(sel.left - 1, sel.top - 1) == 0xAB6C54u;
    });
    for (CPoint p : {CPoint(sel.left - 1, sel.top - 1), CPoint(sel.right, sel.CenterPoint().y),
                     CPoint(sel.CenterPoint().x, sel.bottom)})
        EXPECT_EQ(shot.At(p.x, p.y), 0xAB6C54u) << p.x << "," << p.y;
    const CRect other = wall_.Window(0)->Cell();
    EXPECT_EQ(shot.At(other.left - 1, other.top - 1), 0u);
}

TEST_F(LiveWallTest, SuspendClosesWhatDoesNotRecordAndResumeReopensItInPlace) {
    wall_.SetSplitCount(9);
    Open(3, dev_[0], 1);
    Open(7, dev_[3], 2);
    Open(8, dev_[1], 3);
    Settle();
    Channel(dev_[3], 2)->Recording = 1;
    wall_.SuspendAll();
    EXPECT_FALSE(W(3).IsPlaying());
    EXPECT_TRUE(W(7).IsPlaying());
    EXPECT_FALSE(W(8).IsPlaying());
    EXPECT_EQ(Players(), 1);
    wall_.ResumeAll();
    Settle();
    EXPECT_TRUE(W(3).IsPlaying());
    EXPECT_EQ(W(3).Channel(), Channel(dev_[0], 1));
    EXPECT_TRUE(W(8).IsPlaying());
    EXPECT_EQ(W(8).Channel(), Channel(dev_[1], 3));
    EXPECT_EQ(Players(), 3);
    Channel(dev_[3], 2)->Recording = 0;
    // A device gone out of the list meanwhile is skipped.
    wall_.SuspendAll();
    Dev(dev_[1])->LoggedIn = 0;
    wall_.ResumeAll();
    Settle();
    EXPECT_TRUE(W(3).IsPlaying());
    EXPECT_FALSE(W(8).IsPlaying());
    Dev(dev_[1])->LoggedIn = 1;
}

TEST_F(LiveWallTest, SplitPopupSetsItsCountAndHidesWhenFocusGoesElsewhere) {
    wall_.m_dlgToolBar.ShowWindowMode();
    DlgPreWindowMode* popup = wall_.m_dlgToolBar.WindowMode();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsWindowVisible());
    rig::Image shot;
    int lit = 0;
    rig::PumpUntil(
        [&] {
            // Drawn by the pop-up itself, not read back from the X screen.
            shot = rig::Capture(popup->m_hWnd, rig::From::Print);
            lit = 0;
            for (unsigned c : shot.pixels) lit += c != 0;
            return lit > int(shot.pixels.size()) / 2;
        },
        5000);
    rig::SavePng(shot, rig::ProgramDir() + L"live_wall_split_popup.png");
    EXPECT_GT(lit, int(shot.pixels.size()) / 2);  // its background and buttons
    const struct {
        UINT id;
        int count;
    } cases[] = {{IDC_SPLIT_06, 6}, {IDC_SPLIT_09, 9}, {IDC_SPLIT_13, 13}, {IDC_SPLIT_64, 64}, {IDC_SPLIT_07, 7}};
    for (const auto& c : cases) {
        wall_.m_dlgToolBar.ShowWindowMode();
        rig::Click(popup->m_hWnd, int(c.id));
        EXPECT_EQ(wall_.SplitCount(), c.count);
        EXPECT_FALSE(popup->IsWindowVisible()) << c.count;
    }
    wall_.m_dlgToolBar.ShowWindowMode();
    rig::Pump();
    host_.SetActiveWindow();
    rig::Pump();
    EXPECT_FALSE(popup->IsWindowVisible());
}

// A pop-up whose window could not be made is not kept: the next click makes it with its window.
TEST_F(LiveWallTest, ASplitPopupThatCouldNotBeMadeIsMadeAtTheNextClick) {
    CDlgPreToolBar& bar = wall_.m_dlgToolBar;
    bar.CloseWindowMode();  // the shared wall's, from another test
    // Resources looked up in a module without the pop-up's template: its Create fails.
    AFX_MODULE_STATE* state = AfxGetModuleState();
    const HINSTANCE resources = state->m_hCurrentResourceHandle, instance = state->m_hCurrentInstanceHandle;
    const HINSTANCE bare = ::GetModuleHandleW(L"ntdll.dll");
    ASSERT_EQ(::FindResourceW(bare, MAKEINTRESOURCEW(IDD_PRE_WINDOW_MODE), RT_DIALOG), nullptr);
    state->m_hCurrentResourceHandle = state->m_hCurrentInstanceHandle = bare;
    bar.ShowWindowMode();
    state->m_hCurrentResourceHandle = resources;
    state->m_hCurrentInstanceHandle = instance;
    EXPECT_EQ(bar.WindowMode(), nullptr);
    bar.ShowWindowMode();
    DlgPreWindowMode* popup = bar.WindowMode();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    bar.CloseWindowMode();
}

TEST_F(LiveWallTest, WindowsOfADeviceAboutToBeFreedForgetItsStartsAndChannels) {
    Open(2, dev_[0], 3);
    Settle();
    ASSERT_TRUE(W(2).IsPlaying());
    Control("{\"op\":\"hold\"}");
    Open(10, dev_[0], 1);  // its answer still held
    wall_.CloseWindowsOfDevice(Dev(dev_[0]));
    EXPECT_EQ(W(2).Channel(), nullptr);
    EXPECT_EQ(W(10).Channel(), nullptr);
    EXPECT_FALSE(W(10).IsOpening());
    Control("{\"op\":\"release\"}");
    Settle();
    // The late success of the forgotten start is stopped, not shown.
    EXPECT_FALSE(W(10).IsPlaying());
    EXPECT_EQ(Players(), 0);
    EXPECT_EQ(Channel(dev_[0], 1)->LiveHandle, -1);
    EXPECT_TRUE(Signalled(Channel(dev_[0], 1)));
}

// Devices that close their connections themselves (206 without a logout: the stand-in's new
// world closes every connection) take their players with them. Their windows show stopped,
// with no call on those players then or later; the channels saved for the next login stay
// saved, and that login opens them again in their windows.
TEST_F(LiveWallTest, AConnectionTheDeviceClosesStopsItsWindowsAndTheNextLoginReopensThem) {
    wall_.SetSplitCount(9);
    const struct { int position, type, chNo; } shown[] = {{0, 2, 0}, {4, 2, 3}, {7, 0, 1}, {8, 3, 2}};
    for (const auto& s : shown) Open(s.position, dev_[s.type], s.chNo);
    Settle();
    for (const auto& s : shown) ASSERT_TRUE(W(s.position).IsPlaying()) << s.position;
    ASSERT_TRUE(rig::PumpUntil([&] {
        for (const auto& s : shown)
            if (LitPixels(s.position) < 1000) return false;
        return true;
    }));
    W(4).ShowBitRate();
    Control(World());
    Settle();
    const CString idle = GetLangString(lang::kWindowPreviewIdleTitle);
    for (const auto& s : shown) {
        SCOPED_TRACE(s.position);
        CDlgPreVideo& w = W(s.position);
        _CHANNEL_INFO__* ch = Channel(dev_[s.type], s.chNo);
        EXPECT_FALSE(w.IsPlaying());
        EXPECT_EQ(w.Channel(), nullptr);
        EXPECT_EQ(w.Device(), nullptr);
        CString title;
        title.Format(L"%s %02d", idle.GetString(), s.position + 1);
        EXPECT_EQ(rig::Text(w.m_stcTitle.m_hWnd), std::wstring(title.GetString()));
        EXPECT_FALSE(w.m_btnClose.IsWindowEnabled());
        EXPECT_FALSE(w.m_btnRecord.IsWindowEnabled());
        EXPECT_EQ(ch->LiveHandle, -1);
        EXPECT_EQ(ch->WallIndex, -1);
        EXPECT_EQ(Image(ch), 12);
        EXPECT_EQ(Saved(ch, L"SavePreview"), L"1");
        EXPECT_EQ(Saved(ch, L"SaveWndIndex"), Num(s.position));
        EXPECT_TRUE(rig::PumpUntil([&] { return LitPixels(s.position) == 0; })) << "the last picture stays";
        // The bit rate's timer and the close button find nothing to ask the library.
        w.SendMessage(WM_TIMER, 6, 0);
        w.CloseChannel();
    }
    Settle();
    // The stand-in says nothing: a device that closes the connection ends its players.
    for (const std::string& line : LogLines("warning")) ADD_FAILURE() << line;
    Control("{\"op\":\"clear_log\"}");

    for (int type : {2, 0, 3}) device_.LoginDevice(Dev(dev_[type])->TreeItem);
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        for (const auto& s : shown)
            if (!W(s.position).IsPlaying()) return false;
        return true;
    }));
    for (const auto& s : shown) {
        SCOPED_TRACE(s.position);
        EXPECT_EQ(W(s.position).Channel(), Channel(dev_[s.type], s.chNo));
        EXPECT_EQ(Image(Channel(dev_[s.type], s.chNo)), 5);
    }
    EXPECT_EQ(Players(), 4);
    EXPECT_TRUE(LogLines("warning").empty()) << LogLines("warning")[0];
}

TEST_F(LiveWallTest, ResizingWhileZoomedOnALaterPageKeepsTheWindowFillingTheWall) {
    wall_.SetSplitCount(4);
    wall_.NextPage();
    wall_.NextPage();
    wall_.SelectWindow(9);  // as the double click's button-down does
    W(9).ToggleZoom();
    ASSERT_TRUE(wall_.Zoomed());
    wall_.MoveWindow(240, 0, 700, 600);
    EXPECT_EQ(wall_.Page(), 2);
    CRect r, client;
    W(9).GetWindowRect(&r);
    wall_.ScreenToClient(&r);
    wall_.GetClientRect(&client);
    EXPECT_EQ(r, CRect(2, 3, client.right - 3, client.bottom - 48));  // the wall area less 2 on each side
    for (int i = 0; i < 64; ++i) EXPECT_EQ(W(i).IsWindowVisible() != 0, i == 9) << i;
    // A hit anywhere in the area is the zoomed window.
    CPoint p(client.right - 10, 10);
    wall_.ClientToScreen(&p);
    EXPECT_EQ(wall_.HitTest(p), 9);
}

// The calls of one start and one stop for each type, in order, from the call log.
TEST_F(LiveWallTest, LiveAudioStartsAndStopsWithTheCallsOfEachType) {
    struct Case {
        int type;
        std::vector<std::string> start, stop;
    };
    const Case cases[] = {
        {0, {"DVR_OpenAudioStream("}, {"DVR_CloseAudioStream("}},
        {1,
         {"DVR_GetRealBiAudio(", "DVR_OpenAudioStream(", "DVR_PlayRealAudio(", "DVR_SetAudioVolume("},
         {"DVR_StopRealAudio(", "DVR_CloseAudioStream("}},
        {2, {"DVR_StartPlayAudio(", "DVR_SetPlayVolume_s("}, {"DVR_StopPlayAudio("}},
        {3, {"DVR_OpenAudioStream(", "DVR_SetAudioVolume("}, {"DVR_CloseAudioStream("}},
    };
    SoundOn();
    page_.SetSoundOn(false);
    for (int t = 0; t < 4; ++t) Open(t, dev_[t], 1);  // channel 1 of type 1 has an audio input
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CDlgPreVideo& w = W(c.type);
        ASSERT_TRUE(w.IsPlaying());
        // Select with the sound switched off, so that the calls below are the operations' own.
        page_.SetSoundOn(false);
        wall_.SelectWindow(c.type);
        page_.SetSoundOn(true);
        Control("{\"op\":\"clear_log\"}");
        Texts();
        texts_.clear();
        page_.StartLiveAudio();
        EXPECT_TRUE(w.AudioOn());
        std::vector<std::string> seen;
        for (const std::string& line : LogLines("DVR_")) {
            const std::string name = line.substr(0, line.find('(') + 1);
            for (const std::string& want : c.start)
                if (name == want) seen.push_back(name);
        }
        EXPECT_EQ(seen, c.start);
        if (c.type == 1) {
            const std::vector<std::string> play = LogLines("DVR_PlayRealAudio(");
            ASSERT_EQ(play.size(), 1u);
            EXPECT_NE(play[0].find(", 2) = 1"), std::string::npos) << play[0];  // channel 1 + 1
            EXPECT_NE(Channel(dev_[1], 1)->AudioHandle, 0);
        }
        ASSERT_FALSE(Texts().empty());
        EXPECT_EQ(Texts().back(), Line(265));
        page_.StartLiveAudio();  // already on: nothing more
        EXPECT_EQ(Texts().size(), 1u);

        Control("{\"op\":\"clear_log\"}");
        page_.StopLiveAudio();
        EXPECT_FALSE(w.AudioOn());
        seen.clear();
        for (const std::string& line : LogLines("DVR_")) {
            const std::string name = line.substr(0, line.find('(') + 1);
            for (const std::string& want : c.stop)
                if (name == want) seen.push_back(name);
        }
        EXPECT_EQ(seen, c.stop);
        EXPECT_EQ(Texts().back(), Line(266));
        if (c.type == 1) {
            EXPECT_EQ(Channel(dev_[1], 1)->AudioHandle, 0);
        }
    }
}

TEST_F(LiveWallTest, LiveAudioHandOverFailuresAndVolume) {
    SoundOn();
    Open(0, dev_[1], 1);
    Open(1, dev_[1], 3);  // no audio input
    Open(2, dev_[2], 0);
    Settle();
    wall_.SelectWindow(0);
    ASSERT_TRUE(W(0).AudioOn());

    // Selecting another playing window hands the audio over; an idle one takes nothing.
    Control("{\"op\":\"clear_log\"}");
    wall_.SelectWindow(2);
    EXPECT_FALSE(W(0).AudioOn());
    EXPECT_TRUE(W(2).AudioOn());
    EXPECT_EQ(LogLines("DVR_StopRealAudio(").size(), 1u);
    EXPECT_EQ(LogLines("DVR_StartPlayAudio(").size(), 1u);
    Control("{\"op\":\"clear_log\"}");
    wall_.SelectWindow(5);
    EXPECT_FALSE(W(2).AudioOn());
    EXPECT_FALSE(W(5).AudioOn());
    EXPECT_EQ(LogLines("DVR_StopPlayAudio(").size(), 1u);
    EXPECT_TRUE(LogLines("DVR_StartPlayAudio(").empty());

    // A type-1 stream without audio: marked on, entry 265, no open.
    Texts();
    texts_.clear();
    Control("{\"op\":\"clear_log\"}");
    wall_.SelectWindow(1);
    EXPECT_TRUE(W(1).AudioOn());
    EXPECT_FALSE(W(1).HasAudio());
    EXPECT_TRUE(LogLines("DVR_OpenAudioStream(").empty());
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().back(), Line(265));

    // An open that fails: entry 264, audio stays off, the switch stays on.
    page_.SetSoundOn(false);
    wall_.SelectWindow(0);
    page_.SetSoundOn(true);
    texts_.clear();
    W(0).MarkHasAudio(true);  // as an earlier start found; the fault fails every audio call
    Control("{\"op\":\"fault\",\"audio\":true}");
    page_.StartLiveAudio();
    Control("{\"op\":\"fault\",\"audio\":false}");
    EXPECT_FALSE(W(0).AudioOn());
    EXPECT_EQ(Channel(dev_[1], 1)->AudioHandle, 0);
    EXPECT_TRUE(page_.SoundOn());
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().back(), Line(264));

    // The volume slider's call per type.
    struct Vol {
        int position;
        const char* call;
    };
    const Vol vols[] = {{0, "DVR_SetAudioVolume("}, {2, "DVR_SetPlayVolume_s("}};
    for (const Vol& v : vols) {
        SCOPED_TRACE(v.position);
        page_.SetSoundOn(false);
        wall_.SelectWindow(v.position);
        page_.SetSoundOn(true);
        page_.StartLiveAudio();
        ASSERT_TRUE(W(v.position).AudioOn());
        Control("{\"op\":\"clear_log\"}");
        page_.SetLiveVolume(70);
        const std::vector<std::string> calls = LogLines(v.call);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find("70"), std::string::npos) << calls[0];
        page_.StopLiveAudio();
    }
    EXPECT_EQ(wall_.m_dlgToolBar.Volume(), 70);
}

// A live audio start the device library refuses leaves the audio off with entry 264,
// whichever call the type starts it with; the next start without the fault turns it on.
TEST_F(LiveWallTest, ARefusedLiveAudioStartStaysOffWithTheFailureEntry) {
    SoundOn();
    const int types[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) Open(i, dev_[types[i]], 0);
    Settle();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(types[i]);
        page_.StopLiveAudio();
        page_.SetSoundOn(false);
        wall_.SelectWindow(i);
        page_.SetSoundOn(true);
        ASSERT_TRUE(W(i).IsPlaying());
        ASSERT_FALSE(W(i).AudioOn());
        texts_.clear();
        Control("{\"op\":\"fault\",\"audio\":true}");
        page_.StartLiveAudio();
        Control("{\"op\":\"fault\",\"audio\":false}");
        EXPECT_FALSE(W(i).AudioOn());
        ASSERT_FALSE(Texts().empty());
        EXPECT_EQ(Texts().back(), Line(264));
        page_.StartLiveAudio();
        EXPECT_TRUE(W(i).AudioOn());
        EXPECT_EQ(Texts().back(), Line(265));
    }
}

TEST_F(LiveWallTest, TalkMutesTheSoundAndGivesItBackOnlyWhenItWasOn) {
    SoundOn();
    Open(0, dev_[1], 1);
    Settle();
    wall_.SelectWindow(0);
    CDlgPreToolBar& bar = wall_.m_dlgToolBar;
    ASSERT_TRUE(W(0).AudioOn());
    bar.SendMessage(WM_TALK_STATE, 1, 0);
    EXPECT_FALSE(page_.SoundOn());
    EXPECT_FALSE(W(0).AudioOn());
    EXPECT_TRUE(bar.Talking());
    bar.SendMessage(WM_TALK_STATE, 0, 0);
    EXPECT_TRUE(page_.SoundOn());
    EXPECT_TRUE(W(0).AudioOn());
    EXPECT_TRUE(bar.m_btnSound.m_bPressed);

    // Off before the talk: off after it.
    bar.ToggleSound();
    ASSERT_FALSE(page_.SoundOn());
    bar.SendMessage(WM_TALK_STATE, 1, 0);
    bar.SendMessage(WM_TALK_STATE, 0, 0);
    EXPECT_FALSE(page_.SoundOn());
    EXPECT_FALSE(W(0).AudioOn());
    EXPECT_FALSE(bar.m_btnSound.m_bPressed);

    // The volume slider's message reaches the playing window.
    bar.ToggleSound();
    Control("{\"op\":\"clear_log\"}");
    bar.SendMessage(WM_SLIDER_MOVED, CDlgPreToolBar::IDC_VOLUME, 55);
    const std::vector<std::string> volume = LogLines("DVR_SetAudioVolume(");
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_NE(volume[0].find(", 55)"), std::string::npos) << volume[0];
}

TEST_F(LiveWallTest, TheSoundButtonRefusesDuringATalkAndTheFullScreenButtonAsksTheFrame) {
    wall_.SetSoundPage(&page_);
    Open(0, dev_[1], 1);
    Settle();
    wall_.SelectWindow(0);
    CDlgPreToolBar& bar = wall_.m_dlgToolBar;
    auto click = [&](int id) { bar.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(bar.m_hWnd, id))); };

    bar.SendMessage(WM_TALK_STATE, 1, 0);
    g_boxes.clear();
    g_answers = {IDOK, IDCANCEL};
    for (int i = 0; i < 2; ++i) {  // either answer changes nothing
        click(CDlgPreToolBar::IDC_SOUND);
        ASSERT_EQ(g_boxes.size(), size_t(i + 1));
        EXPECT_EQ(g_boxes[i].text, GetLangString(lang::kTalkInProgressStop).GetString());
        EXPECT_EQ(g_boxes[i].style, UINT(MB_OKCANCEL));
        EXPECT_FALSE(page_.SoundOn());
        EXPECT_FALSE(W(0).AudioOn());
        EXPECT_FALSE(bar.m_btnSound.m_bPressed);
    }
    bar.SendMessage(WM_TALK_STATE, 0, 0);
    click(CDlgPreToolBar::IDC_SOUND);
    EXPECT_EQ(g_boxes.size(), 2u) << "no refusal after the talk";
    EXPECT_TRUE(page_.SoundOn());
    EXPECT_TRUE(W(0).AudioOn());

    click(CDlgPreToolBar::IDC_FULL);
    EXPECT_EQ(frame_.fullScreenToggles, 1);
    click(CDlgPreToolBar::IDC_FULL);
    EXPECT_EQ(frame_.fullScreenToggles, 2);
}

TEST_F(LiveWallTest, PollButtonFillsWindowsFromTheEntriesAndRefusesWithoutLogins) {
    int& poll = frame_.groupPoll;
    struct Unlist {
        ~Unlist() { g_GroupChnList.RemoveAll(); }
    } unlist;
    _GROUP_CHN_INFO_ entries[3] = {};
    const int devs[3] = {dev_[0], dev_[3], dev_[2]};
    for (int i = 0; i < 3; ++i) {
        entries[i].DevID = devs[i];
        entries[i].ChannelID = Channel(devs[i], i)->ChannelID;
        g_GroupChnList.AddTail(&entries[i]);
    }
    device_.LoginLogoutBranch(Dev(dev_[3])->TreeItem, TRUE, TRUE);  // the second entry's device logs out
    Settle();
    ASSERT_FALSE(Dev(dev_[3])->LoggedIn);
    CDlgPreToolBar& bar = wall_.m_dlgToolBar;
    bar.OnPollButton();
    Settle();
    EXPECT_EQ(poll, 1);
    EXPECT_EQ(bar.PollCount(), 3);
    EXPECT_TRUE(W(0).IsPlaying());
    EXPECT_FALSE(W(1).IsPlaying() || W(1).IsOpening());
    EXPECT_TRUE(W(2).IsPlaying());
    EXPECT_EQ(W(2).Channel(), Channel(dev_[2], 2));
    EXPECT_TRUE(bar.m_btnPoll.m_bPressed);

    // Every poll device logged out: message 349, polling stays on.
    for (int id : {dev_[0], dev_[2]}) device_.LoginLogoutBranch(Dev(id)->TreeItem, TRUE, TRUE);
    Settle();
    g_boxes.clear();
    bar.OnPollButton();
    EXPECT_EQ(poll, 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, Line(349));

    // With a logged-in entry again, off sets the wall to 4 windows.
    entries[0].DevID = dev_[1];
    entries[0].ChannelID = Channel(dev_[1], 0)->ChannelID;
    wall_.SetSplitCount(16);
    bar.OnPollButton();
    EXPECT_EQ(poll, 0);
    EXPECT_EQ(wall_.SplitCount(), 4);
    EXPECT_FALSE(bar.m_btnPoll.m_bPressed);

    // No entries at all: message 347.
    g_GroupChnList.RemoveAll();
    g_boxes.clear();
    bar.OnPollButton();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, Line(347));
    EXPECT_EQ(poll, 0);
}

TEST_F(LiveWallTest, PageButtonsFollowThePageAndTheSplitPopupStaysInsideTheMainWindow) {
    CDlgPreToolBar& bar = wall_.m_dlgToolBar;
    wall_.SetSplitCount(6);
    const int last = wallcore::PageCount(6) - 1;
    EXPECT_FALSE(bar.m_btnPrev.IsWindowEnabled());
    EXPECT_TRUE(bar.m_btnNext.IsWindowEnabled());
    for (int i = 0; i < last; ++i) bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreToolBar::IDC_NEXT, BN_CLICKED), 0);
    EXPECT_EQ(wall_.Page(), last);
    EXPECT_FALSE(bar.m_btnNext.IsWindowEnabled());
    EXPECT_TRUE(bar.m_btnPrev.IsWindowEnabled());
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreToolBar::IDC_PREV, BN_CLICKED), 0);
    EXPECT_TRUE(bar.m_btnNext.IsWindowEnabled());
    EXPECT_EQ(wall_.Page(), last - 1);

    // Near the host's bottom-right corner the pop-up opens above and left of the cursor.
    CRect host;
    host_.GetWindowRect(&host);
    auto pointer = [](int x, int y) {
        ::SetCursorPos(x, y);
        return rig::PumpUntil(
            [&] {
                POINT p;
                ::GetCursorPos(&p);
                return p.x == x && p.y == y;
            },
            2000);
    };
    // The pop-up's place as Wine settles it with the display, once it has come.
    CRect popup;
    auto placed = [&](auto corner, CPoint want) {
        rig::PumpUntil(
            [&] {
                bar.WindowMode()->GetWindowRect(&popup);
                return corner(popup) == want;
            },
            5000);
        return corner(popup);
    };
    // The pop-up shown with the pointer at (x, y). The pointer is the display's: another test
    // program may move it before the pop-up reads it, or a loaded display may still report its
    // old place then, and the show is tried again; a pop-up placed wrong every time fails.
    auto shownAt = [&](int x, int y, auto corner, CPoint want) {
        CPoint got;
        for (int tries = 0; tries < 5; ++tries) {
            if (!pointer(x, y)) continue;
            bar.ShowWindowMode();
            got = placed(corner, want);
            if (got == want) break;
            bar.WindowMode()->ShowWindow(SW_HIDE);
        }
        return got;
    };
    const CPoint bottomRight(host.right - 5, host.bottom - 5);
    EXPECT_EQ(shownAt(host.right - 5, host.bottom - 5, [](const CRect& r) { return r.BottomRight(); }, bottomRight),
              bottomRight);
    bar.WindowMode()->ShowWindow(SW_HIDE);
    const CPoint topLeft(host.left + 110, host.top + 110);
    EXPECT_EQ(shownAt(host.left + 100, host.top + 100, [](const CRect& r) { return r.TopLeft(); }, topLeft), topLeft);
    bar.WindowMode()->ShowWindow(SW_HIDE);
    Shot(L"live_wall_toolbar.png");
}

namespace {
BOOL WINAPI RefuseVideoEffect(LONG, LONG, LONG, LONG, LONG, LONG, LONG) { return FALSE; }
}  // namespace

TEST_F(LiveWallTest, PicturePanelReadsWritesAndFallsBack) {
    CDlgPreSetVideo panel;
    ASSERT_TRUE(panel.Create(IDD_PRE_SET_VIDEO, &host_));
    auto positions = [&] {
        std::vector<int> p;
        for (CBitmapSlider& s : panel.m_slider) p.push_back(s.GetPos());
        return p;
    };
    // Before any read, the labels show the last values the panel starts with.
    for (CColorStatic& label : panel.m_label) EXPECT_EQ(rig::Text(label.m_hWnd), L"0");
    // Idle selected window: sliders disabled at 0.
    wall_.SelectWindow(0);
    panel.m_slider[1].SetPos(90);
    panel.SendMessage(WM_PANEL_REFRESH);
    EXPECT_EQ(positions(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(panel.m_slider[0].IsWindowEnabled());

    // A refresh reads the channel's values (channel + 1 on the wire).
    _SERVER_INFO__* d = Dev(dev_[0]);
    ASSERT_TRUE(DVR_SetVideoEffect(d->Instance, d->LoginID, 3, 90, 60, 70, 80));
    Open(0, dev_[0], 3);
    Settle();
    panel.SendMessage(WM_PANEL_REFRESH);
    EXPECT_TRUE(panel.m_slider[0].IsWindowEnabled());
    EXPECT_EQ(positions(), (std::vector<int>{90, 60, 70, 80}));
    EXPECT_EQ(rig::Text(panel.m_label[0].m_hWnd), L"90");

    // A write on channel 3 reads back on channel 3.
    const int sent[4] = {120, 100, 30, 40};
    for (int i = 0; i < 4; ++i) panel.m_slider[i].SetPos(sent[i]);
    panel.SendMessage(WM_SLIDER_MOVED, 1008, 100);
    LONG b = 0, c = 0, s = 0, h = 0;
    ASSERT_TRUE(DVR_GetVideoEffect(d->Instance, d->LoginID, 4, &b, &c, &s, &h));
    EXPECT_EQ(std::vector<LONG>({b, c, s, h}), std::vector<LONG>({120, 100, 30, 40}));

    // Not plausible (contrast below 20): nothing sent, back to the last values.
    Control("{\"op\":\"clear_log\"}");
    panel.m_slider[1].SetPos(19);
    panel.SendMessage(WM_SLIDER_MOVED, 1008, 19);
    EXPECT_TRUE(LogLines("DVR_SetVideoEffect(").empty());
    EXPECT_EQ(positions(), (std::vector<int>{120, 100, 30, 40}));

    // A reset the device refuses moves nothing.
    CDlgPreSetVideo::s_pfnSetVideoEffect = RefuseVideoEffect;
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetVideo::IDC_DEFAULT, BN_CLICKED), 0);
    CDlgPreSetVideo::s_pfnSetVideoEffect = DVR_SetVideoEffect;
    EXPECT_EQ(positions(), (std::vector<int>{120, 100, 30, 40}));
    // A reset shows the defaults; a failed write then goes back to the values before it.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetVideo::IDC_DEFAULT, BN_CLICKED), 0);
    const std::vector<int> defaults = positions();
    EXPECT_NE(defaults, (std::vector<int>{120, 100, 30, 40}));
    Control("{\"op\":\"fault\",\"effects\":true}");
    panel.m_slider[0].SetPos(200);
    panel.SendMessage(WM_SLIDER_MOVED, 1007, 200);
    EXPECT_EQ(positions(), defaults);
    // A reset whose defaults cannot be read sends nothing and moves nothing.
    Control("{\"op\":\"clear_log\"}");
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetVideo::IDC_DEFAULT, BN_CLICKED), 0);
    EXPECT_TRUE(LogLines("DVR_SetVideoEffect(").empty());
    EXPECT_EQ(positions(), defaults);
    Control("{\"op\":\"fault\",\"effects\":false}");

    // A channel whose values cannot be read: the sliders go off, and a slider moved
    // after writes none of the values shown for the channel before.
    ASSERT_TRUE(DVR_SetVideoEffect(d->Instance, d->LoginID, 1, 50, 51, 52, 53));
    Open(3, dev_[0], 1);
    Settle();
    wall_.SelectWindow(3);
    Control("{\"op\":\"fault\",\"effects\":true}");
    panel.SendMessage(WM_PANEL_REFRESH);
    Control("{\"op\":\"fault\",\"effects\":false}");
    EXPECT_FALSE(panel.m_slider[0].IsWindowEnabled());
    panel.m_slider[3].SetPos(99);
    panel.SendMessage(WM_SLIDER_MOVED, 1010, 99);
    ASSERT_TRUE(DVR_GetVideoEffect(d->Instance, d->LoginID, 2, &b, &c, &s, &h));
    EXPECT_EQ(std::vector<LONG>({b, c, s}), std::vector<LONG>({50, 51, 52}));

    // Type 1 labels in percent.
    Open(1, dev_[1], 0);
    Settle();
    wall_.SelectWindow(1);
    panel.SendMessage(WM_PANEL_REFRESH);
    for (int i = 0; i < 4; ++i) {
        const std::wstring want = std::to_wstring(panel.m_slider[i].GetPos() * 100 / 255) + L"%";
        EXPECT_EQ(rig::Text(panel.m_label[i].m_hWnd), want) << i;
    }

    // Type 2 without the picture right: entry 1001, nothing sent; a listed model keeps the sliders' state.
    Open(2, dev_[2], 0);
    Settle();
    wall_.SelectWindow(2);
    Texts();
    texts_.clear();
    Control("{\"op\":\"clear_log\"}");
    panel.SendMessage(WM_SLIDER_MOVED, 1007, 10);
    EXPECT_TRUE(LogLines("DVR_SetVideoEffect(").empty());
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().back(), Line(1001));
    Dev(dev_[2])->NewDevInfo.modelCode = 8406;
    for (CBitmapSlider& sl : panel.m_slider) sl.EnableWindow(FALSE);
    panel.SendMessage(WM_PANEL_REFRESH);
    EXPECT_FALSE(panel.m_slider[0].IsWindowEnabled());
    Dev(dev_[2])->NewDevInfo.modelCode = 0;
    panel.SendMessage(WM_PANEL_REFRESH);
    EXPECT_TRUE(panel.m_slider[0].IsWindowEnabled());
    panel.DestroyWindow();
}

namespace {
int g_relayed = 0;
HWND g_relayedFrom = nullptr;
WNDPROC g_tipProc = nullptr;
LRESULT CALLBACK SpyTip(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == TTM_RELAYEVENT && lp) {
        ++g_relayed;
        g_relayedFrom = reinterpret_cast<const MSG*>(lp)->hwnd;
    }
    return CallWindowProcW(g_tipProc, w, m, wp, lp);
}
}  // namespace

TEST_F(LiveWallTest, PicturePanelIconsCarryTheirTipsAndMessagesReachTheTipControl) {
    CDlgPreSetVideo panel;
    ASSERT_TRUE(panel.Create(IDD_PRE_SET_VIDEO, &host_));
    ASSERT_TRUE(::IsWindow(panel.m_toolTip.m_hWnd));
    EXPECT_EQ(panel.m_toolTip.GetToolCount(), 4);
    const int tips[4] = {149, 150, 151, 152};  // brightness, contrast, saturation, hue
    for (int i = 0; i < 4; ++i) {
        CString text;
        panel.m_toolTip.GetText(text, &panel.m_icon[i]);
        EXPECT_EQ(text, GetLangString(tips[i])) << i;
    }
    // A pointer move over an icon goes to the tip control before dispatch; Enter is swallowed.
    g_relayed = 0;
    g_tipProc = WNDPROC(::SetWindowLongPtrW(panel.m_toolTip.m_hWnd, GWLP_WNDPROC, LONG_PTR(SpyTip)));
    MSG move{panel.m_icon[2].m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4), ::GetTickCount(), {0, 0}};
    AfxPreTranslateMessage(&move);
    EXPECT_EQ(g_relayed, 1);
    EXPECT_EQ(g_relayedFrom, panel.m_icon[2].m_hWnd);
    MSG enter{panel.m_hWnd, WM_KEYDOWN, VK_RETURN, 0, ::GetTickCount(), {0, 0}};
    EXPECT_TRUE(AfxPreTranslateMessage(&enter));
    ::SetWindowLongPtrW(panel.m_toolTip.m_hWnd, GWLP_WNDPROC, LONG_PTR(g_tipProc));
    panel.DestroyWindow();
}

// A start the device library refuses at once gets no answer: the window lets go of
// the channel then, whose start event is set again, and the channel opens once its
// device is logged in, in the same window or another.
TEST_F(LiveWallTest, AStartRefusedAtOnceFreesTheWindowAndTheChannel) {
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        _SERVER_INFO__* d = Dev(dev_[type]);
        _CHANNEL_INFO__* ch = Channel(dev_[type], 1);
        // As a device not logged in this session: no instance, no login.
        const LONG instance = d->Instance, login = d->LoginID;
        d->Instance = d->LoginID = 0;
        Open(4, dev_[type], 1);
        d->Instance = instance;
        d->LoginID = login;
        EXPECT_FALSE(W(4).IsOpening());
        EXPECT_EQ(W(4).Channel(), nullptr);
        EXPECT_EQ(W(4).Device(), nullptr);
        EXPECT_EQ(wall_.FindWindowOfChannel(ch), -1);
        EXPECT_TRUE(Signalled(ch));
        ASSERT_FALSE(Texts().empty());
        EXPECT_EQ(Texts().back(), Line(253));
        Open(4, dev_[type], 1);
        Settle();
        EXPECT_TRUE(W(4).IsPlaying());
        EXPECT_EQ(W(4).Channel(), ch);
        W(4).CloseChannel();
        ASSERT_FALSE(W(4).IsPlaying());
    }
}

namespace {
std::vector<LONG> g_stopped;
LONG WINAPI UnansweredRealPlay(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG) { return 1; }
BOOL WINAPI NotedStop(LONG, LONG player, LONG) {
    g_stopped.push_back(player);
    return TRUE;
}
}  // namespace

// A logout while a window waits for its start: the answer that comes after its end (206) is
// not shown, nor stopped (its player ended with the connection), and the channel is free for
// the next login.
TEST_F(LiveWallTest, ALogoutCancelsAStartStillUnderWay) {
    _CHANNEL_INFO__* ch = Channel(dev_[2], 2);
    g_stopped.clear();
    ChannelPlayers().calls.realPlay = UnansweredRealPlay;
    ChannelPlayers().calls.stopRealPlay = NotedStop;
    Open(7, dev_[2], 2);
    ASSERT_TRUE(W(7).IsOpening());
    device_.LogoutDevice(Dev(dev_[2])->TreeItem);
    Settle();
    EXPECT_FALSE(W(7).IsOpening());
    W(7).SendMessage(WM_REALPLAY_RESULT, 777, 0);
    ChannelPlayers().calls.realPlay = DVR_RealPlay;
    ChannelPlayers().calls.stopRealPlay = DVR_StopRealPlay;
    EXPECT_FALSE(W(7).IsPlaying());
    EXPECT_EQ(W(7).Channel(), nullptr);
    EXPECT_EQ(ch->LiveHandle, -1);
    EXPECT_TRUE(g_stopped.empty());
    EXPECT_TRUE(Signalled(ch));
    EXPECT_EQ(Saved(ch, L"SavePreview"), L"0");
    EXPECT_EQ(wall_.FindWindowOfChannel(ch), -1);
}

// A window forgotten while its player's stop is refused takes its overlay off that
// player (the player may draw on after the window's records are gone); the window's
// next channel is the only one whose overlay reads it.
TEST_F(LiveWallTest, AWindowForgottenAfterARefusedStopTakesItsOverlayOffThePlayer) {
    auto hooks = [&](LONG player) {
        const std::string p = Control("{\"op\":\"player\",\"player\":" + std::to_string(player) + "}");
        return p.find("\"callbacks\":[]") == std::string::npos;
    };
    for (int type : {0, 2, 3}) {
        SCOPED_TRACE(type);
        _SERVER_INFO__* d = Dev(dev_[type]);
        Open(0, dev_[type], 0);
        Settle();
        ASSERT_TRUE(W(0).IsPlaying());
        const LONG old = Channel(dev_[type], 0)->LiveHandle;
        ASSERT_TRUE(hooks(old));
        Control("{\"op\":\"fault\",\"stop\":true}");
        W(0).ForgetChannel();
        Control("{\"op\":\"fault\",\"stop\":false}");
        EXPECT_EQ(W(0).Channel(), nullptr);
        EXPECT_FALSE(hooks(old)) << "the refused player still calls the window's overlay";
        Open(0, dev_[type], 1);
        Settle();
        ASSERT_TRUE(W(0).IsPlaying());
        EXPECT_TRUE(hooks(Channel(dev_[type], 1)->LiveHandle));
        EXPECT_FALSE(hooks(old));
        W(0).CloseChannel();
        EXPECT_TRUE(DVR_StopRealPlay(d->Instance, old, d->LoginID));
        EXPECT_EQ(Players(), 0);
    }
}

// Polling off lays the wall out again even when the split count stays: polling moved
// windows onto other cells and hid the rest.
TEST_F(LiveWallTest, TurningPollingOffLaysTheWallOutAgainAtAnUnchangedCount) {
    int& poll = frame_.groupPoll;
    poll = 1;
    struct Unlist {
        ~Unlist() { g_GroupChnList.RemoveAll(); }
    } unlist;
    _GROUP_CHN_INFO_ entry = {};
    entry.DevID = dev_[0];
    entry.ChannelID = Channel(dev_[0], 0)->ChannelID;
    g_GroupChnList.AddTail(&entry);
    // The count polling off sets for the channels of the model and for the poll entries.
    const int split = wallcore::SplitForChannels(int(g_ChannelList.GetCount()));
    ASSERT_GT(split, 0);
    wall_.SetSplitCount(split);
    wall_.HideAllWindows();
    wall_.PlaceWindow(2, wall_.GetLayoutRect(0));
    wall_.m_dlgToolBar.SetPollCount(split);
    wall_.m_dlgToolBar.OnPollButton();
    EXPECT_EQ(poll, 0);
    EXPECT_EQ(wall_.SplitCount(), split);
    for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i) EXPECT_EQ(W(i).IsWindowVisible() != 0, i < split) << i;
    EXPECT_EQ(W(2).Cell(), wall_.GetLayoutRect(2));
    CRect r;
    W(2).GetWindowRect(&r);
    wall_.ScreenToClient(&r);
    EXPECT_EQ(r, wall_.GetLayoutRect(2));
}

// The selection never stays on a window the page does not show: a new split count or
// page selects its first window, and a selected window on the page keeps it.
TEST_F(LiveWallTest, TheSelectionFollowsOntoTheShownPage) {
    SoundOn();
    wall_.SetSplitCount(64);
    Open(40, dev_[1], 1);
    Settle();
    wall_.SelectWindow(40);
    ASSERT_TRUE(W(40).AudioOn());
    wall_.SetSplitCount(4);
    EXPECT_EQ(wall_.SelectedPosition(), 0);
    EXPECT_FALSE(W(40).AudioOn()) << "the hidden window keeps the sound";
    wall_.NextPage();
    EXPECT_EQ(wall_.SelectedPosition(), 4);
    wall_.SelectWindow(6);
    wall_.SetSplitCount(9);
    EXPECT_EQ(wall_.SelectedPosition(), 6);
    for (int p = 0; p < 7; ++p) wall_.NextPage();
    EXPECT_GE(wallcore::CellOfWindow(wall_.Page(), 9, wall_.SelectedPosition()), 0) << wall_.SelectedPosition();
    EXPECT_TRUE(W(wall_.SelectedPosition()).IsWindowVisible());
}
