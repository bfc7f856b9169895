// The live wall over the Dremlib stand-in: devices of every type in the device
// tree, logged in, the wall beside it, the event lists read back through a
// message sink. Shared by the wall's and the PTZ panels' test programs (one per
// program).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_seams.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "event_log.h"
#include "mfc_helpers.h"
#include "open_event.h"
#include "posted_objects.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "shared_wall.h"
#include "stand_in_control.h"
#include "testkit.h"
#include "vistrel/helper_env.h"
#include "winrig.h"

namespace walltest {

using namespace treetest;

struct AppEnvironment : testing::Environment {
    ULONG_PTR gdiplus = 0;
    void SetUp() override {
        AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW);
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&gdiplus, &in, nullptr);
    }
};
inline testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// The helpers' clock put ahead by whole seconds over the environment in place
// (file names carry the second), so a test needs no real second to pass for a
// new name. Restores that environment when it goes.
class ClockAhead : public vistrel::HelperEnvironment {
public:
    ClockAhead() : base_(&vistrel::GetHelperEnvironment()) { vistrel::SetHelperEnvironment(this); }
    ~ClockAhead() override { vistrel::SetHelperEnvironment(base_); }
    ClockAhead(const ClockAhead&) = delete;
    ClockAhead& operator=(const ClockAhead&) = delete;
    void Advance(int64_t seconds) { ahead_ += seconds; }
    bool Persia() const override { return base_->Persia(); }
    std::wstring SavePath() const override { return base_->SavePath(); }
    int64_t Now() const override { return base_->Now() + ahead_; }

private:
    const vistrel::HelperEnvironment* base_;
    int64_t ahead_ = 0;
};

// Rights 11 (local record) and 15 (live view) for every channel, written over the
// account's record from byte 288: enable bytes 301 and 305, channel maps from 328
// and 392.
inline std::string LiveRightHex() {
    std::string hex(2 * 120, '0');
    hex.replace(2 * (301 - 288), 2, "01");
    hex.replace(2 * (328 - 288), 4, "ffff");
    hex.replace(2 * (305 - 288), 2, "01");
    hex.replace(2 * (392 - 288), 4, "ffff");
    return hex;
}

// worldExtra: further world fields (each followed by a comma); t2Extra: further
// fields of device T2 (each led by a comma).
inline std::string World(const std::string& worldExtra = "", const std::string& t2Extra = "") {
    return R"({"op":"world","world":{)" + worldExtra + R"("frame_rate":25,"devices":[
 {"name":"T0","type":0,"address":"192.0.2.60","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"T1","type":1,"address":"192.0.2.61","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4,
  "audio_in":2},
 {"name":"T2","type":2,"address":"192.0.2.62","port":7000,"device_mode":1,
  "users":[{"name":"op","password":"pw","rights":")" +
           LiveRightHex() + R"("}],"channels":4)" + t2Extra + R"(},
 {"name":"T3","type":3,"address":"192.0.2.63","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"NR","type":2,"address":"192.0.2.64","port":7000,
  "users":[{"name":"op","password":"pw","rights":"000000000000000000000000"}],"channels":2}
]}})";
}

inline const UINT kEventRow = WM_APP + 77;

// After a press: until the tick count a window reads has gone past the 20 ms a press must
// last before a move counts as a drag (it can lag the wall clock on a busy machine).
inline void WaitPastDragDelay() {
    const DWORD pressed = ::GetTickCount();
    while (::GetTickCount() - pressed <= 20) ::Sleep(5);
}

inline bool Red(unsigned c) { return ((c >> 16) & 0xFF) > 190 && ((c >> 8) & 0xFF) < 70 && (c & 0xFF) < 70; }

// The device tree and the wall beside it on a host window, the devices of the
// world added and logged in, event rows caught: what the wall's and the PTZ
// panels' fixtures build on.
class WallFixture : public DatabaseFixture {
protected:
    // The host and the wall are the process's shared ones (shared_wall.h), set back after each test.
    WallFixture() : host_(TheSharedWall().host), frame_(TheSharedWall().frame), wall_(TheSharedWall().wall) {}
    // The VideoInfo row and the devices T0 to T3 and NR.
    void AddDevices() {
        ExecuteSql(L"INSERT INTO [VideoInfo] (VideoChannelNum) VALUES (?)", {4});
        for (int t = 0; t < 4; ++t) dev_[t] = Add(t, 60 + t);
        nr_ = Add(2, 64);
    }
    // Event-list rows into texts_.
    void CatchEvents() {
        events_.onMessage = [this](const rig::MessageSink::Message& m) {
            auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
            if (!row) return;
            texts_.push_back(row->text.GetString());
        };
        SetEventListWindow(events_.hwnd(), kEventRow);
    }
    // The host window with the wall at wallArea and the device tree at treeArea.
    bool CreateWall(const wchar_t* title, const CRect& wallArea, const CRect& treeArea) {
        TheSharedWall().MakeOnce(title, CRect(0, 0, 1100, 700),
                                 [&](CDlgPreVideoMng& wall) { wall.MoveWindow(&wallArea); });
        const std::string changed = TheSharedWall().Changed();
        EXPECT_EQ(changed, "") << "the wall as an earlier test left it";
        if (!changed.empty()) return false;
        device_.UseWall(&wall_);
        if (!device_.Create(IDD_PRE_DEVICE, &host_)) return false;
        device_.MoveWindow(&treeArea);
        tree_ = &device_.m_treeDevice;
        PreviewTrees().deviceTree = tree_;
        return true;
    }
    // Pumps until every device is logged in.
    bool WaitForLogins() {
        return rig::PumpUntil([&] {
            Settle();
            for (int id : {dev_[0], dev_[1], dev_[2], dev_[3], nr_})
                if (!Dev(id) || !Dev(id)->LoggedIn) return false;
            return true;
        });
    }
    // Windows closed, devices logged out, tree and wall destroyed and unlinked.
    void CloseWall() {
        wall_.CloseAll();
        for (HTREEITEM top = tree_->GetRootItem(); top; top = tree_->GetNextSiblingItem(top))
            device_.LoginLogoutBranch(top, TRUE, TRUE);
        Settle();
        // The tree frees every record when it goes, and no window may name one by then: a window
        // whose open was refused or dropped still names its channel, and lets go of it first, as
        // when the tree frees a device.
        for (CDlgPreVideo* w : WallWindows(wall_))
            if (w && (w->Device() || w->Channel())) w->ForgetChannel();
        for (CDlgPreVideo* w : WallWindows(wall_))
            EXPECT_TRUE(!w || (!w->Device() && !w->Channel())) << "window " << w->Position() << " names a record";
        PreviewTrees() = PreviewTreeLink();
        device_.DestroyWindow();
        ResetSharedWall();
        TheSharedWall().DestroyLeftovers();
        EXPECT_EQ(TheSharedWall().Changed(), "") << "the next test shares the wall";
        SetEventListWindow(nullptr, 0);
    }
    // The shared wall as made: its windows in their places holding no channel, one page of the
    // first split count, nothing zoomed, no page for its sound, nothing to resume, the tool bar's
    // switches and volume as made and no split pop-up. What the windows showed is closed by then.
    void ResetSharedWall() {
        const SharedWall& made = TheSharedWall();
        auto madeValue = [&](const char* name) {
            for (const auto& v : made.made)
                if (v.first == name) return v.second;
            return 0;
        };
        if (wall_.Zoomed() && wall_.Window(wall_.SelectedPosition()))
            wall_.Window(wall_.SelectedPosition())->ToggleZoom();
        // Windows swapped by a drag go back to their places, the wall to its rectangle.
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
            for (int j = i + 1; j < CDlgPreVideoMng::kWindows && wall_.Window(i) != made.windows[i]; ++j)
                if (wall_.Window(j) == made.windows[i]) wall_.SwapWindows(i, j);
        CRect placed;
        wall_.GetWindowRect(&placed);
        host_.ScreenToClient(&placed);
        if (placed != made.placed) wall_.MoveWindow(&made.placed);
        wall_.ForgetRemembered();
        CDlgPreToolBar& bar = wall_.m_dlgToolBar;
        bar.CloseWindowMode();
        bar.SetVolume(madeValue("volume"));
        bar.m_sliderVolume.SetPos(madeValue("volume slider"));
        bar.SetPollCount(madeValue("poll count"));
        for (auto button :
             {std::make_pair(&bar.m_btnSound, "sound button"), std::make_pair(&bar.m_btnPoll, "poll button"),
              std::make_pair(&bar.m_btnEventList, "event list button"),
              std::make_pair(&bar.m_btnZoom, "zoom button")}) {
            button.first->m_bPressed = madeValue(button.second);
            button.first->m_nFontWeight = button.first->m_bPressed ? 700 : 400;
            button.first->Invalidate();
        }
        wall_.SetDigitalZoom(madeValue("digital zoom") != 0);
        wall_.SetFullScreen(madeValue("full screen") != 0);
        wall_.SetSoundPage(nullptr);
        wall_.SetSplitCount(madeValue("split"));
        wall_.LayoutPage(0);
        wall_.SelectWindow(madeValue("selected"));
    }
    static int Add(int type, int host) {
        CString ip;
        ip.Format(L"192.0.2.%d", host);
        CString name = host == 64 ? CString(L"NR") : Num(type);
        if (host != 64) name = L"T" + name;
        return int(
            ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName, DevIP, DevPort, LoginName, "
                          L"LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) "
                          L"VALUES ('admin', ?, ?, '7000', 'op', 'pw', '1', '1', ?, '0', '', '', -1)",
                          {name, ip, Num(type)}));
    }
    // Lets what the stand-in answered run out: its queue drained and the messages it posted handled,
    // round by round (four at most) until a round finds no message.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Control("{\"op\":\"flush\"}");
            MSG msg;
            if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
            rig::Pump();
            ::Sleep(10);
        }
    }
    _SERVER_INFO__* Dev(int id) { return FindServerInfo(id); }
    _CHANNEL_INFO__* Channel(int devId, int chNo) {
        for (HTREEITEM c = tree_->GetChildItem(Dev(devId)->TreeItem); c; c = tree_->GetNextSiblingItem(c)) {
            auto* ch = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(c));
            if (ch->ChNo == chNo) return ch;
        }
        return nullptr;
    }
    CDlgPreVideo& W(int position) { return *wall_.Window(position); }
    void Open(int position, int devId, int chNo) { W(position).OpenChannel(Dev(devId), Channel(devId, chNo)); }
    std::vector<std::wstring> Texts() {
        events_.Seen();
        return texts_;
    }
    static std::wstring Line(int text) { return GetLangString(text).GetString(); }

    int dev_[4] = {}, nr_ = 0;
    rig::MessageSink events_;
    std::vector<std::wstring> texts_;
    CWnd& host_;
    FakePreviewHost& frame_;
    CDlgPreVideoMng& wall_;
    CDlgPreDevice device_{frame_};
    CTreeCtrl* tree_ = nullptr;
};

class LiveWallTest : public WallFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control(WorldJson());
        Control("{\"op\":\"clear_log\"}");
        AddDevices();
        ChannelPlayers().calls = LivePlayers::Calls();
        CatchEvents();
        ASSERT_TRUE(CreateWall(L"live wall", CRect(240, 0, 1100, 700), CRect(0, 0, 240, 700)));
        ASSERT_TRUE(WaitForLogins());
        Settle();  // the rights read after the DevType 2 logins
        Texts();
        texts_.clear();
        Control("{\"op\":\"clear_log\"}");
    }
    void TearDown() override {
        CloseWall();
        frame_ = FakePreviewHost();
        Control("{\"op\":\"fault\",\"start\":false,\"stop\":false}");
        DatabaseFixture::TearDown();
    }
    virtual std::string WorldJson() { return World(); }
    int Image(const _CHANNEL_INFO__* ch) {
        int image = -1, selected = -1;
        tree_->GetItemImage(ch->TreeItem, image, selected);
        return image;
    }
    CString Saved(const _CHANNEL_INFO__* ch, LPCWSTR column) {
        return Column(L"CarmeraInfoMng", column, L"ChannelID", ch->ChannelID);
    }
    bool Signalled(_CHANNEL_INFO__* ch) { return !OpenEventHeld(&ch->OpenEvent); }
    // Players the stand-in runs, by the "player" numbers in its list.
    int Players() {
        std::string list = Control("{\"op\":\"players\"}");
        int n = 0;
        for (size_t at = list.find("\"player\":"); at != std::string::npos; at = list.find("\"player\":", at + 1)) ++n;
        return n;
    }
    // Pixels of a window's video area that are not black, from the screen.
    int LitPixels(int position) {
        const rig::Image shot = rig::Capture(W(position).VideoWindow(), true);
        int n = 0;
        for (unsigned c : shot.pixels) n += c != 0;
        return n;
    }
    void Shot(const wchar_t* name) { rig::SavePng(rig::Capture(wall_.m_hWnd, true), rig::ProgramDir() + name); }

    // Sound on, with the page only as the holder of the sound switch.
    void SoundOn() {
        page_.SetSoundOn(true);
        wall_.SetSoundPage(&page_);
    }
    CMainPreviewDlg page_{frame_};
};

}  // namespace walltest
