// The device tree's remote configuration dispatcher, two-way talk and stream
// switch against the stand-in, with the setup frames and plug-ins replaced by
// recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "live_tools.h"
#include "live_wall_fixture.h"
#include "new_setup_jobs.h"
#include "remote_config.h"
#include "setup_new_res.h"

using namespace walltest;

namespace {

struct FrameCall {
    const char* frame;
    NewSetupArgs args;
    bool inBracket;  // entered and not yet left
};
std::vector<FrameCall> g_frames;
// What both frame recorders hand back to the dispatcher as the frame's result. SetUp resets it to
// IDOK, so the relogin result of one test does not reach the next.
INT_PTR g_frameResult = IDOK;
_SERVER_INFO__* g_classic = nullptr;
// One record serves both plug-in signatures: the orx recorder leaves info null, and the zr
// recorder leaves user empty, titled false and both numbers 0.
struct PluginCall {
    int instance, loginId;
    std::wstring user;
    bool titled;
    int language, flag;
    void* info;
};
std::vector<PluginCall> g_plugins;

// True only with exactly one enter line and no exit line in the whole log. A second configuration
// in the same test therefore needs a clear_log first, or the exit of the first one makes this
// false.
bool InBracket() { return LogLines("DVR_EnterDVRConfig(").size() == 1 && LogLines("DVR_ExitDVRConfig(").empty(); }
// The bracket is sampled while the dispatcher is still inside the call. Looking after Configure
// returns would be too late, because the exit is in the log by then.
INT_PTR RecordNew(const NewSetupArgs& a) {
    g_frames.push_back({"new", a, InBracket()});
    return g_frameResult;
}
INT_PTR RecordV2(const NewSetupArgs& a) {
    g_frames.push_back({"v2", a, InBracket()});
    return g_frameResult;
}

class RemoteCommandsTest : public LiveWallTest {
protected:
    // The version makes device 2 take the V2 frame, and 7400 is the model code its frame must
    // receive. Two tests send this same text again in mid-frame to make the devices close their
    // connections.
    std::string WorldJson() override {
        return World(R"("record_padding":20000,)", R"(,"talk":true,"version":"2.6.25","model_code":7400)");
    }
    void SetUp() override {
        LiveWallTest::SetUp();
        g_frames.clear();
        g_plugins.clear();
        g_classic = nullptr;
        g_frameResult = IDOK;
        // A reference to the table the dispatcher calls through, so these assignments replace the
        // real frames and plug-ins until TearDown.
        RemoteConfigEntries& e = RemoteConfigEntryPoints();
        e.runClassic = [](_SERVER_INFO__* d) -> INT_PTR {
            g_classic = d;
            return IDOK;
        };
        e.runNew = RecordNew;
        e.runV2 = RecordV2;
        e.orxConfig = [](int instance, int loginId, const wchar_t* user, const wchar_t* title, int language, int flag) {
            // The user name is copied, so the record does not depend on the caller's buffer. Of
            // the title only null or not null is kept.
            g_plugins.push_back({instance, loginId, user, title != nullptr, language, flag, nullptr});
            return 0;
        };
        e.zrParamConfig = [](int instance, int loginId, void* info) {
            g_plugins.push_back({instance, loginId, L"", false, 0, 0, info});
            return 0;
        };
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        // The process id gives each running test process a recording folder of its own.
        theApp.m_strVideoPath = (std::wstring(tmp) + L"rc" + std::to_wstring(::GetCurrentProcessId())).c_str();
        // Reports a million MB free, so the result of a recording test does not depend on the disk
        // of the machine it runs on.
        ChannelRecordings().calls.freeSpaceMB = [] { return 1e6f; };
    }
    // Recordings are stopped first, while their windows and devices still exist. The free-space
    // call and the entry points come back only after the base tear-down, which thus still runs
    // with the replacements.
    void TearDown() override {
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
            if (W(i).Channel() && W(i).Channel()->Recording) W(i).StopRecording();
        // These undo whatever a test may have scripted. They stand here and not in the tests
        // because a failed ASSERT leaves the test body at once.
        Control("{\"op\":\"enter_answer\",\"value\":null}");
        Control("{\"op\":\"cfg_clear_faults\"}");
        Control("{\"op\":\"fault\",\"talk\":false}");
        theApp.m_nLanguage = 0;
        LiveWallTest::TearDown();
        ChannelRecordings().calls.freeSpaceMB = SaveFolderFreeSpaceMB;
        RemoteConfigEntryPoints() = saved_;
    }
    // The handler works on the tree's current item, so the selection has to come first. The call
    // returns only after the frame or plug-in has returned, so callers can check the records
    // directly.
    void Configure(int devId) {
        device_.SetCurrentItem(Dev(devId)->TreeItem);
        device_.OnRemoteConfig();
    }
    // A channel starts playing some time after it is opened, so this pumps messages until the
    // window says that it plays.
    void Play(int position, int devId, int chNo) {
        Open(position, devId, chNo);
        ASSERT_TRUE(rig::PumpUntil([&] {
            Settle();
            return W(position).IsPlaying() != 0;
        }));
    }
    // Takes the values that SaveCodeStream stores: 0 picks the main stream, anything else the sub
    // stream.
    void Switch(_CHANNEL_INFO__* ch, int stream) {
        device_.SetCurrentItem(ch->TreeItem);
        if (stream == 0)
            device_.OnChannelMainStream();
        else
            device_.OnChannelSubStream();
    }
    void NoWarnings() {
        const std::vector<std::string> w = LogLines("warning");
        // w[0] is evaluated only when the expectation fails, so an empty list is not indexed.
        EXPECT_TRUE(w.empty()) << w[0];
    }
    // Copied when the fixture is constructed, which is before SetUp overwrites the entries.
    RemoteConfigEntries saved_ = RemoteConfigEntryPoints();
};

}  // namespace

// ---- configuration ----

TEST_F(RemoteCommandsTest, Version2625OpensTheV2FrameAndAnyOtherTheNewFrameInsideTheBracket) {
    _SERVER_INFO__* d = Dev(dev_[2]);
    d->CapFlags = 0;
    Configure(dev_[2]);
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_STREQ(g_frames[0].frame, "v2");
    EXPECT_TRUE(g_frames[0].inBracket);
    EXPECT_EQ(g_frames[0].args.device, d);
    EXPECT_EQ(g_frames[0].args.modelCode, 7400u);
    EXPECT_EQ(g_frames[0].args.listed, 1);
    EXPECT_EQ(g_frames[0].args.extraPages, 0);
    EXPECT_EQ(LogLines("DVR_ExitDVRConfig(").size(), 1u);
    const std::vector<std::string> read = LogLines("DVR_GetDVRConfig(");
    ASSERT_EQ(read.size(), 1u);
    // 0xF01 is the model code read, the same command that the failed read test names in decimal as
    // 3841.
    EXPECT_NE(read[0].find("0xF01, -1"), std::string::npos) << read[0];

    // Without this the first configuration's exit line would make InBracket false in the second,
    // and the exit count below would be 2.
    Control("{\"op\":\"clear_log\"}");
    // Starts with "2.6.25" but is another version, so a comparison of the beginning alone would
    // wrongly pick the V2 frame.
    strcpy(d->NewDevInfo.version, "2.6.250");
    d->CapFlags = 1;  // no longer listed: the build rule
    Configure(dev_[2]);
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_STREQ(g_frames[1].frame, "new");
    EXPECT_TRUE(g_frames[1].inBracket);
    EXPECT_EQ(g_frames[1].args.listed, 0);
    EXPECT_EQ(g_frames[1].args.extraPages, 1);
    EXPECT_EQ(LogLines("DVR_ExitDVRConfig(").size(), 1u);
    EXPECT_TRUE(Dev(dev_[2])->LoggedIn);
    NoWarnings();
}

namespace {
// Adds 1 for a frame closed inside the bracket and 100 for one outside, so the expected value 1
// means one close, at the right time.
int g_closed = 0;
// Passes over windows until it finds a visible one that holds the V2 tree, then returns FALSE to
// end the enumeration. The cancel is posted, not sent, so the frame handles it in its own loop
// after this callback has returned.
BOOL CALLBACK CloseSetupFrame(HWND w, LPARAM) {
    if (!::GetDlgItem(w, IDC_V2_TREE) || !::IsWindowVisible(w)) return TRUE;
    g_closed += InBracket() ? 1 : 100;
    ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    return FALSE;
}
// The timer belongs to no window, so the frame's modal loop dispatches it too. That is how the
// test gets to run while Configure is blocked.
void CALLBACK LookForSetupFrame(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), CloseSetupFrame, 0);
}
}  // namespace

TEST_F(RemoteCommandsTest, TheV2FrameRunsModallyInsideTheBracket) {
    // Puts the real V2 frame back in place of the recorder for this test.
    RemoteConfigEntryPoints().runV2 = saved_.runV2;
    g_closed = 0;
    // Closes the frame once it shows, from inside its modal loop.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, LookForSetupFrame);
    Configure(dev_[2]);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_closed, 1);
    EXPECT_EQ(LogLines("DVR_ExitDVRConfig(").size(), 1u);
    EXPECT_TRUE(Dev(dev_[2])->LoggedIn);
}

TEST_F(RemoteCommandsTest, RefusalsShowTheirMessageAndOpenNothing) {
    // Pairs of an enter answer and the text line it must show. The 0 beside -7 means that this
    // answer shows no box at all.
    const struct { int answer, text; } cases[] = {{-3, 752}, {-1, 753}, {-2, 754}, {-4, 755}, {-7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        g_boxes.clear();
        Control("{\"op\":\"enter_answer\",\"value\":" + std::to_string(c.answer) + "}");
        Configure(dev_[2]);
        // The frame list is not cleared between rounds, so this covers the earlier answers too.
        EXPECT_TRUE(g_frames.empty());
        if (c.text) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, Line(c.text));
            EXPECT_EQ(g_boxes[0].style, UINT(MB_OK));
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
    }
    EXPECT_TRUE(LogLines("DVR_GetDVRConfig(").empty());
}

TEST_F(RemoteCommandsTest, AFailedModelCodeReadLeavesTheBracketAndShows757) {
    // The enter succeeds here and only the read after it fails, so unlike after a refused enter
    // one exit must follow.
    Control("{\"op\":\"cfg_fault\",\"call\":\"get\",\"command\":3841,\"result\":0,\"always\":true}");
    Configure(dev_[2]);
    EXPECT_TRUE(g_frames.empty());
    EXPECT_EQ(LogLines("DVR_ExitDVRConfig(").size(), 1u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, Line(757));
}

TEST_F(RemoteCommandsTest, ResultReloginLogsTheDeviceOut) {
    // The relogin result adds a logout but does not replace the exit: each must be in the log
    // once.
    g_frameResult = ID_CFG_RELOGIN;
    Configure(dev_[2]);
    ASSERT_EQ(g_frames.size(), 1u);
    const std::vector<std::string> exits = LogLines("DVR_ExitDVRConfig(");
    const std::vector<std::string> logouts = LogLines("DVR_Logout(");
    ASSERT_EQ(exits.size(), 1u);
    ASSERT_EQ(logouts.size(), 1u);
    // The logout shows in LoggedIn only after pending work is handled.
    Settle();
    EXPECT_FALSE(Dev(dev_[2])->LoggedIn);
}

// The device closes its connection while its frame is open (a new world of the stand-in): the
// bracket ended with the connection, and no exit is asked of a login that is gone.
TEST_F(RemoteCommandsTest, AConnectionClosedWhileTheFrameIsOpenTakesTheBracketWithIt) {
    // The replacement lambda captures nothing and reaches the fixture through this static. Its
    // type is the test's own class, which gives access to the protected members.
    static decltype(this) test;
    test = this;
    RemoteConfigEntryPoints().runV2 = [](const NewSetupArgs& a) -> INT_PTR {
        // Waits for the login id to reach 0 before the frame returns, so the dispatcher meets a
        // connection that is already gone.
        Control(test->WorldJson());
        rig::PumpUntil([&] {
            test->Settle();
            return a.device->LoginID == 0;
        });
        return IDOK;
    };
    Configure(dev_[2]);
    EXPECT_EQ(Dev(dev_[2])->LoginID, 0);
    // The enter line is still there after the new world, so the missing exit line does not come
    // from an emptied log.
    EXPECT_EQ(LogLines("DVR_EnterDVRConfig(").size(), 1u);
    EXPECT_TRUE(LogLines("DVR_ExitDVRConfig(").empty());
    for (const std::string& line : LogLines("warning")) ADD_FAILURE() << line;
}

// The connection closes and the device logs in again while its frame is open, and the library
// gives the new connection the login id the old one had: the new one never entered, so no exit
// is asked of it.
TEST_F(RemoteCommandsTest, ALaterConnectionUnderTheSameLoginIdIsNotAskedToLeave) {
    static decltype(this) test;
    static LONG realId;
    test = this;
    realId = 0;
    RemoteConfigEntryPoints().runV2 = [](const NewSetupArgs& a) -> INT_PTR {
        // The id under which the bracket was entered, kept to be forged onto the later connection
        // below.
        const LONG entered = a.device->LoginID;
        Control(test->WorldJson());
        EXPECT_TRUE(rig::PumpUntil([&] {
            test->Settle();
            return a.device->LoginID == 0;
        }));
        test->device_.LoginDevice(a.device->TreeItem);
        EXPECT_TRUE(rig::PumpUntil([&] {
            test->Settle();
            return a.device->LoggedIn && a.device->LoginID != 0;
        }));
        // The true id is kept before the old one is put over it. A dispatcher that only compared
        // the id before and after the frame would see no change and ask for an exit.
        realId = a.device->LoginID;
        a.device->LoginID = entered;  // as a library that gives the number out again would answer
        return IDOK;
    };
    Configure(dev_[2]);
    // Still 0 if the frame was never run or the new login did not come about.
    ASSERT_NE(realId, 0);
    // Gives the device its real id again, so that what follows, the tear-down included, works with
    // the login that exists.
    Dev(dev_[2])->LoginID = realId;
    EXPECT_EQ(LogLines("DVR_EnterDVRConfig(").size(), 1u);
    EXPECT_TRUE(LogLines("DVR_ExitDVRConfig(").empty());
    for (const std::string& line : LogLines("warning")) ADD_FAILURE() << line;
}

TEST_F(RemoteCommandsTest, OtherTypesGetTheirFrameOrPlugIn) {
    Configure(dev_[0]);
    EXPECT_EQ(g_classic, Dev(dev_[0]));
    _SERVER_INFO__* t1 = Dev(dev_[1]);
    Configure(dev_[1]);
    // The same device is configured under both languages: setting 0 must reach the plug-in as 4,
    // and setting 1 as 0. TearDown sets the language back.
    theApp.m_nLanguage = 1;
    Configure(dev_[1]);
    _SERVER_INFO__* t3 = Dev(dev_[3]);
    Configure(dev_[3]);
    ASSERT_EQ(g_plugins.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g_plugins[i].instance, t1->Instance);
        EXPECT_EQ(g_plugins[i].loginId, t1->LoginID);
        EXPECT_EQ(g_plugins[i].user, L"op");
        EXPECT_FALSE(g_plugins[i].titled);
        EXPECT_EQ(g_plugins[i].flag, 1);
    }
    EXPECT_EQ(g_plugins[0].language, 4);
    EXPECT_EQ(g_plugins[1].language, 0);
    EXPECT_EQ(g_plugins[2].instance, t3->Instance);
    EXPECT_EQ(g_plugins[2].loginId, t3->LoginID);
    // The plug-in must get the address of the device's own block, not of a copy.
    EXPECT_EQ(g_plugins[2].info, &t3->RemoteDevInfo);
    EXPECT_TRUE(g_frames.empty());
    EXPECT_TRUE(LogLines("DVR_EnterDVRConfig(").empty());
}

// ---- talk ----

TEST_F(RemoteCommandsTest, TalkMarksTheDeviceAndMutesTheWallUntilItStops) {
    // Sound has to be on beforehand, or neither the muting nor its return after the talk could be
    // seen. The playing channel belongs to another device than the talk, so it is the wall that is
    // muted.
    SoundOn();
    Play(0, dev_[1], 1);
    wall_.SelectWindow(0);
    _SERVER_INFO__* d = Dev(dev_[2]);
    device_.SetCurrentItem(d->TreeItem);
    device_.OnTalk();
    ASSERT_NE(d->TalkHandle, 0);
    const std::vector<std::string> start = LogLines("DVR_StartTalk(");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_NE(start[0].find(std::to_string(d->LoginID) + ", 1)"), std::string::npos) << start[0];  // device mode 1
    // Image 40 marks a talking device, and image 1 is the one it has before and after.
    int image = -1, selected = -1;
    tree_->GetItemImage(d->TreeItem, image, selected);
    EXPECT_EQ(image, 40);
    rig::Pump();
    std::vector<std::wstring> texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), Line(354)), texts.end());
    EXPECT_TRUE(wall_.m_dlgToolBar.Talking());
    EXPECT_FALSE(page_.SoundOn());

    // The same command ends a running talk.
    device_.OnTalk();
    EXPECT_EQ(d->TalkHandle, 0);
    tree_->GetItemImage(d->TreeItem, image, selected);
    EXPECT_EQ(image, 1);
    rig::Pump();
    texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), Line(356)), texts.end());
    EXPECT_FALSE(wall_.m_dlgToolBar.Talking());
    EXPECT_TRUE(page_.SoundOn());
    EXPECT_EQ(LogLines("DVR_StopTalk(").size(), 1u);
    NoWarnings();
}

TEST_F(RemoteCommandsTest, AFailedTalkStartOnlyLogs355) {
    Control("{\"op\":\"fault\",\"talk\":true}");
    _SERVER_INFO__* d = Dev(dev_[2]);
    device_.SetCurrentItem(d->TreeItem);
    device_.OnTalk();
    EXPECT_EQ(d->TalkHandle, 0);
    int image = -1, selected = -1;
    tree_->GetItemImage(d->TreeItem, image, selected);
    EXPECT_EQ(image, 1);
    EXPECT_EQ(Texts().back(), Line(355));
    rig::Pump();
    EXPECT_FALSE(wall_.m_dlgToolBar.Talking());
}

TEST_F(RemoteCommandsTest, ALostConnectionAndALogoutStopTheTalk) {
    _SERVER_INFO__* d = Dev(dev_[2]);
    device_.SetCurrentItem(d->TreeItem);
    device_.OnTalk();
    ASSERT_NE(d->TalkHandle, 0);
    // The talk must be stopped through the library even though the connection was lost and not
    // logged out.
    Control("{\"op\":\"drop\",\"name\":\"T2\"}");
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return d->TalkHandle == 0;
    }));
    EXPECT_EQ(LogLines("DVR_StopTalk(").size(), 1u);
    // The test does not log in itself but waits until the device is back, then talks again with
    // the same tree item selected.
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return d->LoggedIn != 0;
    }));
    device_.OnTalk();
    ASSERT_NE(d->TalkHandle, 0);
    device_.LogoutDevice(d->TreeItem);
    EXPECT_EQ(d->TalkHandle, 0);
    // The log was not cleared, so this is one stop for the lost connection and one for the logout.
    EXPECT_EQ(LogLines("DVR_StopTalk(").size(), 2u);
    Settle();
    EXPECT_NE(Control("{\"op\":\"talks\"}").find("[]"), std::string::npos);
}

// ---- stream switch ----

TEST_F(RemoteCommandsTest, ASubStreamSwitchOfAShownChannelChangesTheStreamAndOfAnUnshownOneOnlyStores) {
    _CHANNEL_INFO__* shown = Channel(dev_[0], 0);
    _CHANNEL_INFO__* unshown = Channel(dev_[0], 2);
    shown->SaveCodeStream = unshown->SaveCodeStream = 0;
    Play(0, dev_[0], 0);
    _SERVER_INFO__* d = Dev(dev_[0]);
    LONG w = 0, h = 0;
    // Waits for the main stream's 704 wide picture first, so the 352 by 288 one awaited later can
    // only come from the switch.
    ASSERT_TRUE(rig::PumpUntil([&] {
        return DVR_GetPictureSize(d->Instance, DVR_GetRealPlayerIndex(d->Instance, shown->LiveHandle), 0, &w, &h, 0) &&
               w == 704;
    }));
    // Drops the first open too, which lets the later check expect a single DVR_RealPlay line.
    Control("{\"op\":\"clear_log\"}");
    Switch(shown, 1);
    const std::vector<std::string> change = LogLines("DVR_ChangeCodeStream(");
    ASSERT_EQ(change.size(), 1u);
    // Login id, channel 0, then 0 for the sub stream, answered with 1 for success.
    EXPECT_NE(change[0].find(std::to_string(d->LoginID) + ", 0, 0) = 1"), std::string::npos) << change[0];
    EXPECT_EQ(shown->SaveCodeStream, 1);
    EXPECT_EQ(Saved(shown, L"SaveCodeStream"), L"1");
    EXPECT_TRUE(rig::PumpUntil([&] {
        return DVR_GetPictureSize(d->Instance, DVR_GetRealPlayerIndex(d->Instance, shown->LiveHandle), 0, &w, &h, 0) &&
               w == 352 && h == 288;
    }));

    Switch(unshown, 1);
    // Still the one line of the shown channel: the unshown one is saved without a call to the
    // library.
    EXPECT_EQ(LogLines("DVR_ChangeCodeStream(").size(), 1u);
    EXPECT_EQ(Saved(unshown, L"SaveCodeStream"), L"1");
    // The next open uses the stored choice.
    Play(1, dev_[0], 2);
    const std::vector<std::string> open = LogLines("DVR_RealPlay(");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].find(", 0x80000000,"), std::string::npos) << open[0];
    NoWarnings();
}

// A switch while the shown channel's device is down is stored at once and made once the device
// is back: the library is not asked with a login id it refuses.
TEST_F(RemoteCommandsTest, ASwitchWhileTheDeviceIsDownWaitsUntilItIsBack) {
    _SERVER_INFO__* d = Dev(dev_[0]);
    _CHANNEL_INFO__* shown = Channel(dev_[0], 0);
    shown->SaveCodeStream = 0;
    Play(0, dev_[0], 0);
    Control("{\"op\":\"reachable\",\"name\":\"T0\",\"value\":false}");
    // The switch must come after the wall has noticed the loss, or it would go to the library at
    // once.
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return d->LoggedIn == 0;
    }));
    Control("{\"op\":\"clear_log\"}");
    Switch(shown, 1);
    EXPECT_EQ(Saved(shown, L"SaveCodeStream"), L"1");
    EXPECT_TRUE(LogLines("DVR_ChangeCodeStream(").empty());
    Control("{\"op\":\"reachable\",\"name\":\"T0\",\"value\":true}");
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return d->LoggedIn != 0;
    }));
    const std::vector<std::string> change = LogLines("DVR_ChangeCodeStream(");
    ASSERT_EQ(change.size(), 1u);
    // The login id is read after the device is back, so the delayed call must carry the new login
    // and not the lost one.
    EXPECT_NE(change[0].find(std::to_string(d->LoginID) + ", 0, 0) = 1"), std::string::npos) << change[0];
    NoWarnings();
}

TEST_F(RemoteCommandsTest, ADeviceWideSwitchStoresEveryChannelAndSwitchesTheShownOnes) {
    _SERVER_INFO__* d = Dev(dev_[2]);
    // All four channels start on sub and only channel 1 is shown, so the command must save four
    // values but make one library call, for channel 1 with 1 for main.
    for (int n = 0; n < 4; ++n) Channel(dev_[2], n)->SaveCodeStream = 1;
    Play(0, dev_[2], 1);
    Control("{\"op\":\"clear_log\"}");
    device_.SetCurrentItem(d->TreeItem);
    device_.OnMainStreamAll();
    const std::vector<std::string> change = LogLines("DVR_ChangeCodeStream(");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_NE(change[0].find(std::to_string(d->LoginID) + ", 1, 1) = 1"), std::string::npos) << change[0];
    for (int n = 0; n < 4; ++n) EXPECT_EQ(Saved(Channel(dev_[2], n), L"SaveCodeStream"), L"0") << n;
    device_.OnMainStreamAll();  // nothing differs now
    EXPECT_EQ(LogLines("DVR_ChangeCodeStream(").size(), 1u);
    NoWarnings();
}

TEST_F(RemoteCommandsTest, ARecordingChannelGoesOnInANewFile) {
    _CHANNEL_INFO__* ch = Channel(dev_[0], 1);
    ch->SaveCodeStream = 0;
    Play(0, dev_[0], 1);
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    // A copy, since the channel's own name field is rewritten when the new file begins.
    const std::wstring first = ch->RecordFileName;
    ClockAhead clock;
    // Moves the clock on before the switch, as the new file's name must differ from the first.
    clock.Advance(1);
    Switch(ch, 1);
    rig::Pump();
    EXPECT_TRUE(W(0).Restarting());
    // Delivers the window's restart timer by hand instead of waiting for it. Recording must then
    // be on again with no second stream change.
    W(0).SendMessage(WM_TIMER, 5, 0);
    EXPECT_TRUE(ch->Recording);
    EXPECT_NE(ch->RecordFileName, first);
    EXPECT_EQ(LogLines("DVR_ChangeCodeStream(").size(), 1u);
    NoWarnings();
}

TEST_F(RemoteCommandsTest, AType3ChannelReopensAndKeepsRecording) {
    _CHANNEL_INFO__* ch = Channel(dev_[3], 0);
    ch->SaveCodeStream = 0;
    Play(0, dev_[3], 0);
    W(0).StartRecording();
    ASSERT_TRUE(ch->Recording);
    const std::wstring first = ch->RecordFileName;
    // The old player is playing and recording already, so the wait below would be met at once
    // without a check for a different handle.
    const LONG player = ch->LiveHandle;
    ClockAhead clock;
    clock.Advance(1);
    Control("{\"op\":\"clear_log\"}");
    Switch(ch, 1);
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return W(0).IsPlaying() && ch->Recording && ch->LiveHandle != player;
    }));
    EXPECT_NE(ch->RecordFileName, first);
    // This type switches by one stop and one new open, and is never asked to change its stream in
    // place.
    EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), 1u);
    EXPECT_EQ(LogLines("DVR_RealPlay(").size(), 1u);
    EXPECT_TRUE(LogLines("DVR_ChangeCodeStream(").empty());
    NoWarnings();
}

TEST_F(RemoteCommandsTest, AChannelOnlyInAPopupStoresMainAndSwitchesSub) {
    CWnd popup;
    popup.CreateEx(0, AfxRegisterWndClass(0), L"map video", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 160), nullptr, 0);
    _SERVER_INFO__* d = Dev(dev_[2]);
    _CHANNEL_INFO__* ch = Channel(dev_[2], 3);
    ch->SaveCodeStream = 1;
    rig::MessageSink inbox;
    // Opened straight through the library and not on a wall window, so the wall shows nothing of
    // this channel. The player's handle arrives later, in the result message.
    ASSERT_EQ(DVR_RealPlay(d->Instance, d->LoginID, 3, popup.m_hWnd, inbox.hwnd(), 1, 0, 1), 1);
    ASSERT_TRUE(inbox.WaitFor(WM_REALPLAY_RESULT));
    const LONG player = LONG(inbox.Seen(WM_REALPLAY_RESULT)[0].wParam);
    // This handle alone tells the switch that the channel is shown in a popup.
    ch->MapVideoHandle = player;
    Control("{\"op\":\"clear_log\"}");
    // Going to main is only saved while the popup keeps its stream. Going back to sub below does
    // reach the library, for channel 3 with 0 for sub.
    Switch(ch, 0);
    EXPECT_TRUE(LogLines("DVR_ChangeCodeStream(").empty());
    EXPECT_EQ(Saved(ch, L"SaveCodeStream"), L"0");
    Switch(ch, 1);
    const std::vector<std::string> change = LogLines("DVR_ChangeCodeStream(");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_NE(change[0].find(", 3, 0) = 1"), std::string::npos) << change[0];
    // The player is stopped before its handle is forgotten and before the window it draws in is
    // destroyed.
    DVR_StopRealPlay(d->Instance, player, d->LoginID);
    ch->MapVideoHandle = -1;
    popup.DestroyWindow();
    NoWarnings();
}
