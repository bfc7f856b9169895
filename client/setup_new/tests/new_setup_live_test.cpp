// The channel-name, privacy-mask and motion pages inside the frame against the
// stand-in: masks and cells dragged over live video, what Set stores, a running
// live stream joined and left in window slot 2, and no stream left behind.
#include <gtest/gtest.h>

#include "client_db.h"
#include "event_log.h"
#include "lang_ids.h"
#include "new_setup_fixture.h"
#include "setup_live_video.h"
#include "posted_objects.h"

using namespace newsetuptest;
using mfctest::Script;
using vistrel::devcfg::MaskRect;
using vistrel::devcfg::NewMotionCfg;
using vistrel::devcfg::NewOsdMaskCfg;

namespace {

bool NoPlayers() { return Control("{\"op\":\"players\"}").find("\"players\":[]") != std::string::npos; }
size_t Lines(const char* text) { return LogLines(text).size(); }

std::string ChannelPatch(int command, int channel, int offset, const std::string& hex) {
    return "{\"command\":" + std::to_string(command) + ",\"channel\":" + std::to_string(channel) +
           ",\"offset\":" + std::to_string(offset) + ",\"hex\":\"" + hex + "\"}";
}

// Mouse messages at points of a page's video static (relative to its top-left corner).
struct Mouse {
    HWND page;
    int video;
    CPoint At(int x, int y) const {
        CRect r;
        ::GetWindowRect(::GetDlgItem(page, video), &r);
        POINT p = {r.left + x, r.top + y};
        ::ScreenToClient(page, &p);
        return p;
    }
    CSize Size() const {
        CRect r;
        ::GetClientRect(::GetDlgItem(page, video), &r);
        return r.Size();
    }
    void Send(UINT msg, WPARAM keys, int x, int y) const {
        const CPoint p = At(x, y);
        ::SendMessageW(page, msg, keys, MAKELPARAM(p.x, p.y));
    }
    void Drag(int x0, int y0, int x1, int y1) const {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        if (x1 != x0 || y1 != y0) Send(WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        Send(WM_LBUTTONUP, 0, x1, y1);
    }
};

int64_t Figure(const std::string& player, const char* name) {
    const std::string key = std::string("\"") + name + "\":";
    const size_t at = player.find(key);
    return at == std::string::npos ? -1 : std::stoll(player.substr(at + key.size()));
}

// A count of the stand-in's player: "frames_drawn" or "callbacks_called" (the page's draw callback).
int64_t Count(int player, const char* what) {
    return Figure(Control("{\"op\":\"player\",\"player\":" + std::to_string(player) + "}"), what);
}

// Waits until the library, on its own thread (no pump inside a step), counted n more.
bool WaitCount(int player, const char* what, int n) {
    const int64_t from = Count(player, what);
    for (int i = 0; i < 300; ++i) {
        if (Count(player, what) >= from + n) return true;
        ::Sleep(10);
    }
    return false;
}

// The frame as the screen shows it, once the library drew a picture after the repaint.
void VideoShot(HWND frame, int player, const wchar_t* name) {
    ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(WaitCount(player, "frames_drawn", 2)) << "no picture drawn after the repaint";
    rig::SavePng(rig::Capture(frame, true), rig::ProgramDir() + name);
}

void Tick(HWND page, int id) {
    ::CheckDlgButton(page, id, BST_CHECKED);
    ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page, id)));
}
void Click(HWND page, int id) {
    ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page, id)));
}

// Rights bytes of a NewUserCfg from offset 288: rights 1, 8 and 9, and the live-view right (15)
// on the channels of the mask (bit n: channel n).
std::string LiveRightsHex(unsigned channels) {
    std::vector<uint8_t> b(186, 0);
    b[1] = b[184] = b[185] = 1;
    b[12 + 5] = 1;  // the enable of right 15
    b[24 + 5 * 16] = uint8_t(channels);
    b[24 + 5 * 16 + 1] = uint8_t(channels >> 8);
    return Hex(b);
}

class NewLiveTest : public NewSetupTest {
protected:
    void LoginWithChannels(Device d = Device(), unsigned liveChannels = 0xF) {
        d.rights = LiveRightsHex(liveChannels);
        Login(d);
        server_->ChannelRows = 4;
        for (int i = 0; i < 4; ++i) {
            _CHANNEL_INFO__* c = NewChannelInfo();
            c->ChannelID = 7300 + i;
            c->DevID = server_->DevID;
            c->ChNo = i;
            c->LiveHandle = c->PlaybackHandle = c->MapVideoHandle = c->CfgPreviewHandle = -1;
            c->WallIndex = c->PlaybackIndex = c->MapVideoIndex = -1;
            c->OpenEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
            AddChannelInfo(c);
        }
    }
    void TearDown() override {
        if (live_ != -1) DVR_StopRealPlay(server_->Instance, live_, 0);
        Control("{\"op\":\"flush\"}");
        rig::Pump();
        EXPECT_TRUE(NoPlayers()) << Control("{\"op\":\"players\"}");
        if (server_) RemoveChannelsOfServer(server_->DevID);
        NewSetupTest::TearDown();
    }
    static _CHANNEL_INFO__* Channel(int n) { return FindChannelInfo(7300 + n); }
    // A live window shows the channel (0 unless given), as the wall does.
    void StartLive(int channel = 0) {
        sink_.Clear();
        DVR_RealPlay(server_->Instance, server_->LoginID, channel, wall_.hwnd(), wall_.hwnd(), 0, 0, 0);
        ASSERT_TRUE(wall_.WaitFor(WM_REALPLAY_RESULT));
        live_ = LONG(wall_.Seen(WM_REALPLAY_RESULT)[0].wParam);
        ASSERT_NE(live_, -1);
        Channel(channel)->LiveHandle = live_;
        Control("{\"op\":\"clear_log\"}");
    }
    int Windows(LONG player) { return DVR_GetPlayWndCount(server_->Instance, player); }

    rig::MessageSink wall_;
    LONG live_ = -1;
};

}  // namespace

TEST_F(NewLiveTest, MaskPageJoinsTheLiveStreamDrawsThreeMasksAndLeavesItsSlot) {
    LoginWithChannels();
    StartLive();
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewLiveShelter& p = f.m_dlgLiveShelter;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 797), GetLangString(lang::kPrivacyMaskSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               EXPECT_EQ(Lines("DVR_RealPlay("), 0u) << "no second stream";
               EXPECT_EQ(LogLines("DVR_InsertPlayWnd(").at(0).find(", 1, 2)") != std::string::npos, true);
               EXPECT_EQ(Channel(0)->CfgPreviewHandle, live_);
               EXPECT_EQ(Windows(live_), 2);
               const Mouse m{p.m_hWnd, IDC_NEW_MASK_VIDEO};
               const CSize size = m.Size();
               m.Drag(20, 20, 80, 60);  // not ticked: nothing
               EXPECT_EQ(p.m_nMaskCount, 0);
               Tick(p.m_hWnd, IDC_NEW_MASK_DRAW);
               m.Drag(100, 50, 100, 50);                               // a click: one pixel
               m.Drag(size.cx / 2, size.cy / 2, size.cx / 4, 0);       // up and to the left
               m.Drag(size.cx - 10, size.cy - 10, size.cx + 50, 999);  // past the edge
               m.Drag(5, 5, 30, 30);                                   // a fourth: ignored
               EXPECT_EQ(p.m_nMaskCount, 3);
               const MaskRect& click = p.m_cfg.masks[0];
               EXPECT_EQ(click.width, 1000 / size.cx);
               EXPECT_EQ(click.height, 1000 / size.cy);
               const MaskRect& back = p.m_cfg.masks[1];
               EXPECT_EQ(back.x, size.cx / 4 * 1000 / size.cx);
               EXPECT_EQ(back.y, 0);
               const MaskRect& edge = p.m_cfg.masks[2];
               EXPECT_EQ(edge.x + edge.width, (size.cx - 10) * 1000 / size.cx + 10 * 1000 / size.cx);
               EXPECT_LE(edge.x + edge.width, 1000);
               VideoShot(f.m_hWnd, p.m_nPlayer, L"new_setup_privacy_masks.png");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               NewOsdMaskCfg stored{};
               const std::vector<uint8_t> bytes = Stored(0x303, 0);
               ASSERT_EQ(bytes.size(), sizeof stored);
               std::memcpy(&stored, bytes.data(), sizeof stored);
               for (int i = 0; i < 3; ++i) {
                   EXPECT_EQ(stored.masks[i].inUse, 1u) << i;
                   EXPECT_EQ(stored.masks[i].x, p.m_cfg.masks[i].x) << i;
                   EXPECT_EQ(stored.masks[i].width, p.m_cfg.masks[i].width) << i;
               }
               Control("{\"op\":\"clear_log\"}");
               // Another page: the page's window leaves the stream; the live window plays on.
               Choose(f, Child(f, Branch(f, 797), GetLangString(lang::kLiveViewSetupTreeBranch)));
           });
    s.Then([&] { return Ready(f) && p.m_nPlayer == -1; },
           [&] {
               EXPECT_EQ(Windows(live_), 1);
               EXPECT_EQ(Lines("DVR_StopRealPlay("), 0u);
               EXPECT_EQ(Channel(0)->CfgPreviewHandle, -1);
               EXPECT_EQ(Channel(0)->LiveHandle, live_);
           });
    Run(f, s);
}

TEST_F(NewLiveTest, MaskPageStartsItsOwnStreamAndClearThenSetWritesThreeUnusedEntries) {
    Device d;
    // Entry 0 not in use, entry 1 in use: no mask counts; stale coordinates in entry 2.
    d.extra = ",\"config_patches\":[" +
              ChannelPatch(0x303, 0, 152, "00000000000000000000000001000000640064006400640000000000090009000900") + "]";
    LoginWithChannels(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewLiveShelter& p = f.m_dlgLiveShelter;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 797), GetLangString(lang::kPrivacyMaskSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               const std::vector<std::string> starts = LogLines("DVR_RealPlay(");
               ASSERT_EQ(starts.size(), 1u);
               EXPECT_NE(starts[0].find(", 2, 0)"), std::string::npos) << starts[0] << ": window slot 2";
               EXPECT_TRUE(::WaitForSingleObject(Channel(0)->OpenEvent, 0) == WAIT_OBJECT_0);
               EXPECT_EQ(p.m_nMaskCount, 0);
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_SET);  // right after the refresh: nothing to send
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_EQ(Lines("DVR_SetDVRConfig("), 0u);
               // The next mask goes into entry 0 and the one after it into entry 1.
               const Mouse m{p.m_hWnd, IDC_NEW_MASK_VIDEO};
               Tick(p.m_hWnd, IDC_NEW_MASK_DRAW);
               m.Drag(10, 10, 20, 20);
               m.Drag(30, 30, 40, 40);
               EXPECT_NE(p.m_cfg.masks[1].x, 100);
               Click(p.m_hWnd, IDC_NEW_MASK_CLEAR);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const std::vector<uint8_t> bytes = Stored(0x303, 0);
               ASSERT_EQ(bytes.size(), 188u);
               EXPECT_EQ(Hex({bytes.begin() + 152, bytes.end()}), std::string(72, '0'));
           });
    Run(f, s);  // the frame closes while the page shows its own stream
}

// A Refresh that fails leaves the masks shown: one drawn after it goes to the device
// with the next Set, behind them, and a read shows both.
TEST_F(NewLiveTest, AMaskDrawnAfterAFailedRefreshIsWrittenBehindTheShownMasks) {
    Device d;
    d.extra = ",\"config_patches\":[" + ChannelPatch(0x303, 0, 152, "010000006400640064006400") + "]";
    LoginWithChannels(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewLiveShelter& p = f.m_dlgLiveShelter;
    auto line = [&](int direction, int result) {
        return std::wstring((GetLangString(direction) + L" " + f.m_strCurPage + L" " + GetLangString(result)).GetString());
    };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 797), GetLangString(lang::kPrivacyMaskSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               EXPECT_EQ(p.m_nMaskCount, 1);
               Control(R"({"op":"cfg_fault","call":"get","command":771,"times":1})");
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), line(lang::kReading, lang::kFailed));
               EXPECT_EQ(p.m_cfg.MaskCount(), 1u);
               EXPECT_EQ(p.m_nMaskCount, 1);
               Tick(p.m_hWnd, IDC_NEW_MASK_DRAW);
               Mouse{p.m_hWnd, IDC_NEW_MASK_VIDEO}.Drag(10, 10, 40, 40);
               EXPECT_EQ(p.m_nMaskCount, 2);
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), line(lang::kSaving, lang::kSucceeded));
               EXPECT_EQ(Lines("DVR_SetDVRConfig("), 1u);
               const std::vector<uint8_t> bytes = Stored(0x303, 0);
               ASSERT_EQ(bytes.size(), sizeof(NewOsdMaskCfg));
               NewOsdMaskCfg stored;
               std::memcpy(&stored, bytes.data(), sizeof stored);
               EXPECT_EQ(stored.MaskCount(), 2u);
               EXPECT_EQ(stored.masks[0].x, 100);
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), line(lang::kReading, lang::kSucceeded));
               EXPECT_EQ(p.m_nMaskCount, 2);
           });
    Run(f, s);
}

TEST_F(NewLiveTest, ChannelNameTakesTwelveBytesAndTheEditFollowsTheShowCombo) {
    Device d;
    d.extra = ",\"config_patches\":[" + ChannelPatch(0x301, 0, 4, "00000000") + "," +
              ChannelPatch(0x301, 1, 4, "01000000") + "," + ChannelPatch(0x301, 1, 20, "5a5a") + "]";
    LoginWithChannels(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewLiveBase& p = f.m_dlgLiveBase;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 797), GetLangString(lang::kLiveViewSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_FALSE(p.m_editName.IsWindowEnabled()) << "the first channel does not show its name";
               Pick(p.m_comboChannel, 1);
           });
    s.Then([&] { return !LogLines("DVR_GetDVRConfig(", ", 0x301, 1,").empty() && Ready(f); },
           [&] {
               EXPECT_TRUE(p.m_editName.IsWindowEnabled());
               SetText(p.m_hWnd, IDC_NEW_LIVE_NAME, L"\u5927\u95e8\u4e1c\u4fa7\u5317");  // five three-byte characters
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_LIVE_NAME), L"\u5927\u95e8\u4e1c\u4fa7");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const std::vector<uint8_t> stored = Stored(0x301, 1);
               ASSERT_EQ(stored.size(), 140u);
               EXPECT_EQ(Hex({stored.begin() + 8, stored.begin() + 22}), "e5a4a7e997a8e4b89ce4bea75a5a");
               Pick(p.m_comboShowName, 0);
               EXPECT_FALSE(p.m_editName.IsWindowEnabled());
           });
    Run(f, s);
}

TEST_F(NewLiveTest, MotionPageTogglesDraggedCellsAndSelectAllWritesEveryBit) {
    Device d;
    d.extra = ",\"config_patches\":[" + ChannelPatch(0x901, 0, 4, "0100ffff02000000") + "]";  // on, delay 65535
    LoginWithChannels(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmMotionBase& p = f.m_dlgMotionBase;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kBasicSettings))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               EXPECT_EQ(p.m_comboDelay.GetCurSel(), -1) << "65535 has no entry";
               EXPECT_EQ(p.m_comboSensitivity.GetCurSel(), 2);
               ASSERT_EQ(p.m_cfg.columns, 22);
               ASSERT_EQ(p.m_cfg.rows, 18);
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString()) << "the delay goes back as read";
               EXPECT_EQ(Lines("DVR_SetDVRConfig("), 0u);
               const Mouse m{p.m_hWnd, IDC_NEW_MOTION_VIDEO};
               const CSize size = m.Size();
               const int cw = size.cx / 22, ch = size.cy / 18;  // whole pixels inside each cell
               Tick(p.m_hWnd, IDC_NEW_MOTION_DRAW);
               // From inside cell (0, 0) to inside cell (2, 3): rows 0-1, columns 0-2.
               m.Drag(cw / 2, ch / 2, 3 * size.cx / 22 + cw / 2, 2 * size.cy / 18 + ch / 2);
               for (int r = 0; r < 3; ++r)
                   for (int c = 0; c < 4; ++c) EXPECT_EQ(p.m_cfg.Cell(r, c), r < 2 && c < 3) << r << "," << c;
               // Left, up or within one cell: nothing.
               m.Drag(5 * size.cx / 22, 5 * size.cy / 18, 2 * size.cx / 22, 6 * size.cy / 18);
               m.Drag(5 * size.cx / 22, 5 * size.cy / 18, 7 * size.cx / 22, 2 * size.cy / 18);
               m.Drag(5 * size.cx / 22 + 1, 5 * size.cy / 18 + 1, 5 * size.cx / 22 + 2, 5 * size.cy / 18 + 2);
               int set = 0;
               for (int r = 0; r < 18; ++r)
                   for (int c = 0; c < 22; ++c) set += p.m_cfg.Cell(r, c);
               EXPECT_EQ(set, 6);
               // The first cell decides: it is watched, so the same drag clears the range.
               m.Drag(cw / 2, ch / 2, 3 * size.cx / 22 + cw / 2, 2 * size.cy / 18 + ch / 2);
               EXPECT_FALSE(p.m_cfg.Cell(1, 2));
               m.Drag(cw / 2, ch / 2, 3 * size.cx / 22 + cw / 2, 2 * size.cy / 18 + ch / 2);
               VideoShot(f.m_hWnd, p.m_nPlayer, L"new_setup_motion.png");
               Click(p.m_hWnd, IDC_NEW_MOTION_ALL);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const std::vector<uint8_t> stored = Stored(0x901, 0);
               ASSERT_EQ(stored.size(), 2056u);
               EXPECT_EQ(Hex({stored.begin() + 16, stored.begin() + 656}), std::string(1280, 'f'));
               EXPECT_EQ(stored[6], 0xff);
               EXPECT_EQ(stored[7], 0xff);
               // Motion off: delay and sensitivity disabled, on again enabled without a read.
               Pick(p.m_comboEnable, 0);
               EXPECT_FALSE(p.m_comboDelay.IsWindowEnabled() || p.m_comboSensitivity.IsWindowEnabled());
               Pick(p.m_comboEnable, 1);
               EXPECT_TRUE(p.m_comboDelay.IsWindowEnabled() && p.m_comboSensitivity.IsWindowEnabled());
           });
    Run(f, s);  // closing the frame while the page shows stops its video (TearDown: no player)
}

// The same on the motion page: cells dragged after a failed Refresh go with the next Set.
TEST_F(NewLiveTest, CellsDraggedAfterAFailedRefreshAreWritten) {
    LoginWithChannels();
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmMotionBase& p = f.m_dlgMotionBase;
    auto line = [&](int direction, int result) {
        return std::wstring((GetLangString(direction) + L" " + f.m_strCurPage + L" " + GetLangString(result)).GetString());
    };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kBasicSettings))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               ASSERT_EQ(p.m_cfg.rows, 18);
               Control(R"({"op":"cfg_fault","call":"get","command":2305,"times":1})");
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), line(lang::kReading, lang::kFailed));
               EXPECT_EQ(p.m_cfg.rows, 18);
               const Mouse m{p.m_hWnd, IDC_NEW_MOTION_VIDEO};
               const CSize size = m.Size();
               const int cw = size.cx / 22, ch = size.cy / 18;
               Tick(p.m_hWnd, IDC_NEW_MOTION_DRAW);
               m.Drag(cw / 2, ch / 2, 3 * size.cx / 22 + cw / 2, 2 * size.cy / 18 + ch / 2);
               EXPECT_TRUE(p.m_cfg.Cell(1, 2));
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), line(lang::kSaving, lang::kSucceeded));
               EXPECT_EQ(Lines("DVR_SetDVRConfig("), 1u);
               const std::vector<uint8_t> stored = Stored(0x901, 0);
               ASSERT_EQ(stored.size(), sizeof(NewMotionCfg));
               NewMotionCfg rec;
               std::memcpy(&rec, stored.data(), sizeof rec);
               EXPECT_TRUE(rec.Cell(0, 0) && rec.Cell(1, 2));
               EXPECT_FALSE(rec.Cell(2, 0));
           });
    Run(f, s);
}

TEST_F(NewLiveTest, AGridTooLargeForTheMaskIsCutAndAnEmptyGridTogglesNothing) {
    Device d;
    // 100 rows of 64 columns: 800 bytes, more than the mask holds; channel 1 has no columns.
    d.extra = ",\"config_patches\":[" + ChannelPatch(0x901, 0, 12, "40006400") + "," +
              ChannelPatch(0x901, 1, 12, "00001200") + "]";
    LoginWithChannels(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmMotionBase& p = f.m_dlgMotionBase;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kBasicSettings))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               const Mouse m{p.m_hWnd, IDC_NEW_MOTION_VIDEO};
               const CSize size = m.Size();
               Tick(p.m_hWnd, IDC_NEW_MOTION_DRAW);
               m.Drag(1, 1, size.cx + 20, size.cy + 20);
               for (size_t i = 0; i < NewMotionCfg::kMaskBytes; ++i) ASSERT_EQ(p.m_cfg.cells[i], 0xFF) << i;
               const auto* tail = p.m_cfg.reserved656;
               for (size_t i = 0; i < sizeof p.m_cfg.reserved656; ++i) ASSERT_EQ(tail[i], 0) << i;
               EXPECT_TRUE(WaitCount(p.m_nPlayer, "callbacks_called", 3)) << "frames drawn over the cut grid";
               Pick(p.m_comboChannel, 1);
           });
    s.Then([&] { return !LogLines("DVR_GetDVRConfig(", ", 0x901, 1,").empty() && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               const Mouse m{p.m_hWnd, IDC_NEW_MOTION_VIDEO};
               m.Drag(1, 1, 200, 200);
               for (uint8_t b : p.m_cfg.cells) ASSERT_EQ(b, 0);
           });
    Run(f, s);
}


// Shapes change on the user-interface thread while the library calls the draw
// callback for every picture at a high rate: the callback draws from snapshots, a
// picture is drawn after the last change, and closing the frame in the middle leaves
// no stream (so no callback after it), nor a warning.
TEST_F(NewLiveTest, DraggingWhileTheLibraryRendersFastEndsClean) {
    Device d;
    d.world = "\"frame_rate\":100,";
    LoginWithChannels(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmMotionBase& p = f.m_dlgMotionBase;
    int64_t during = 0;
    bool drawnAfter = false;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kBasicSettings))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f) && p.m_nPlayer != -1; },
           [&] {
               const Mouse m{p.m_hWnd, IDC_NEW_MOTION_VIDEO};
               const CSize size = m.Size();
               Tick(p.m_hWnd, IDC_NEW_MOTION_DRAW);
               // Drags until the library has drawn 20 pictures over shapes being changed.
               const int64_t from = Count(p.m_nPlayer, "callbacks_called");
               const DWORD start = ::GetTickCount();
               for (int i = 0; ::GetTickCount() - start < 10000; ++i) {
                   const int x = (i * 37) % size.cx, y = (i * 53) % size.cy;
                   m.Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
                   for (int k = 1; k <= 4; ++k) m.Send(WM_MOUSEMOVE, MK_LBUTTON, x + k * 15, y + k * 11);
                   m.Send(WM_LBUTTONUP, 0, x + 60, y + 44);
                   if (i % 50 == 0) Click(p.m_hWnd, i % 100 ? IDC_NEW_MOTION_ALL : IDC_NEW_MOTION_CLEAR);
                   if ((during = Count(p.m_nPlayer, "callbacks_called") - from) >= 20) break;
               }
               Click(p.m_hWnd, IDC_NEW_MOTION_ALL);
               drawnAfter = WaitCount(p.m_nPlayer, "callbacks_called", 2);
           });
    Run(f, s);
    EXPECT_GE(during, 20) << "the callback ran while the shapes changed";
    EXPECT_TRUE(drawnAfter) << "a picture drawn over the last shapes";
    EXPECT_TRUE(NoPlayers()) << Control("{\"op\":\"players\"}");
}

// A start the library refuses at once gets no answer: it leaves nothing awaited and
// (shared road) gives the channel's open event back, so a later start goes out.
TEST_F(NewLiveTest, AStartRefusedAtOnceLeavesTheChannelFreeForTheNext) {
    LoginWithChannels();
    for (CSetupLiveVideo::Road road : {CSetupLiveVideo::Road::Classic, CSetupLiveVideo::Road::Shared}) {
        SCOPED_TRACE(road == CSetupLiveVideo::Road::Shared ? "shared" : "classic");
        rig::MessageSink video;
        CSetupLiveVideo live;
        live.Attach(road, video.hwnd(), video.hwnd(), nullptr, nullptr);
        const LONG instance = server_->Instance;
        server_->Instance = 0;  // no such instance: refused at once
        live.Start(server_, 1);
        server_->Instance = instance;
        Control("{\"op\":\"clear_log\"}");  // the stand-in's word on the refusal
        EXPECT_FALSE(live.Awaited());
        EXPECT_FALSE(live.Waiting());
        EXPECT_EQ(::WaitForSingleObject(Channel(1)->OpenEvent, 0), DWORD(WAIT_OBJECT_0));
        live.Start(server_, 1);
        EXPECT_TRUE(live.Awaited());
        ASSERT_TRUE(video.WaitFor(WM_REALPLAY_RESULT));
        EXPECT_TRUE(live.OnAnswer(LONG(video.Seen(WM_REALPLAY_RESULT)[0].wParam)));
        live.Close();
        EXPECT_EQ(::WaitForSingleObject(Channel(1)->OpenEvent, 0), DWORD(WAIT_OBJECT_0));
    }
}

// A channel whose live-view right the account lacks shows no picture in the setup pages either,
// on both roads: no stream of its own and no window added to the wall's running one; the refusal
// is logged as the wall logs it, and the channel stays free. A channel with the right still shows.
TEST_F(NewLiveTest, AChannelWithoutTheLiveViewRightShowsNoPictureInTheSetupPages) {
    LoginWithChannels(Device(), 0x1);  // the right on channel 0 alone
    StartLive(1);                      // the wall's stream of channel 1 runs
    std::vector<std::wstring> rows;
    rig::MessageSink events;
    events.onMessage = [&](const rig::MessageSink::Message& m) {
        auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
        if (row->kind == LOG_OPERATION) rows.push_back(row->text.GetString());
    };
    const UINT kEventRow = WM_APP + 77;
    SetEventListWindow(events.hwnd(), kEventRow);
    SetDbErrorSink([](const CString&) {});  // no database here: the rows' area stays empty
    for (CSetupLiveVideo::Road road : {CSetupLiveVideo::Road::Classic, CSetupLiveVideo::Road::Shared}) {
        SCOPED_TRACE(road == CSetupLiveVideo::Road::Shared ? "shared" : "classic");
        rig::MessageSink video;
        CSetupLiveVideo live;
        live.Attach(road, video.hwnd(), video.hwnd(), nullptr, nullptr);
        live.Start(server_, 1);
        EXPECT_FALSE(live.Waiting());
        EXPECT_EQ(live.Player(), -1);
        EXPECT_EQ(Windows(live_), 1) << "the wall's stream not joined";
        EXPECT_EQ(Channel(1)->CfgPreviewHandle, -1);
        EXPECT_EQ(::WaitForSingleObject(Channel(1)->OpenEvent, 0), DWORD(WAIT_OBJECT_0));
        live.Start(server_, 0);
        EXPECT_TRUE(live.Awaited()) << "channel 0, with the right";
        ASSERT_TRUE(video.WaitFor(WM_REALPLAY_RESULT));
        EXPECT_TRUE(live.OnAnswer(LONG(video.Seen(WM_REALPLAY_RESULT)[0].wParam)));
        live.Close();
    }
    rig::Pump();
    events.Seen();
    SetEventListWindow(nullptr, 0);
    SetDbErrorSink(nullptr);
    EXPECT_EQ(Lines("DVR_RealPlay("), 2u) << "channel 0's two starts alone";
    EXPECT_EQ(Lines("DVR_InsertPlayWnd("), 0u);
    const std::wstring refused = GetLangString(lang::kNoPermission).GetString();
    EXPECT_EQ(rows, (std::vector<std::wstring>{refused, refused}));
}
