// Dremlib.dll's live video through dremlib.h, with windows of our own: starts
// and their answers, pictures on the screen, the draw callback forms and
// their stop contract, shared windows, stream switch, captures, recordings,
// audio, talk and the picture adjustment.
#include "dremlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "captions.h"
#include "dremlib_test_kit.h"
#include "vistrel/high_place.h"
#include "winrig.h"

using dremtest::Control;
using dremtest::Logged;
using dremtest::Bmp;
using dremtest::Num;
using dremtest::ReadBmp;

namespace {

// Each call fetches a fresh snapshot, so two calls in a row may describe different frames. Num
// answers -1 when the key is missing, and the tests read that same -1 as the sign that a player is
// gone.
long long Stat(LONG player, const char* key) {
    return Num(Control("{\"op\":\"player\",\"player\":" + std::to_string(player) + "}"), key);
}

// Failure of CreateDirectoryW is ignored because the folder is there already on later calls. The
// path ends in a backslash, so a file name can be appended directly.
std::wstring Shots() {
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// The exports take char paths, so this converts to the ANSI code page. Passing -1 as the length
// makes the conversion write the terminating zero too; when it fails, the result is an empty
// string.
std::string Narrow(const std::wstring& w) {
    char b[MAX_PATH * 3];
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, b, sizeof b, nullptr, nullptr);
    return n > 0 ? std::string(b) : std::string();
}

// One device per type, listed in the order of the type numbers, with the addresses, ports and
// account SetUp logs in with. Tests lean on the counts: 16 channels make 15 the last valid one,
// and two audio inputs on type 1 give sound to channels 0 and 1 but not to 5.
const char* kWorld = R"({"op":"world","world":{"frame_rate":12,"record_padding":12000,"devices":[
  {"name":"Gate DVR","type":0,"address":"192.0.2.40","port":8000,"users":[{"name":"admin","password":"pw"}],
   "channels":16},
  {"name":"Yard ORX","type":1,"address":"192.0.2.41","port":5002,"users":[{"name":"admin","password":"pw"}],
   "channels":8,"audio_in":2},
  {"name":"Hall NVR","type":2,"address":"192.0.2.42","port":6000,"users":[{"name":"admin","password":"pw"}],
   "channels":16},
  {"name":"Door IPC","type":3,"address":"192.0.2.43","port":9000,"users":[{"name":"admin","password":"pw"}],
   "channels":1}
]}})";

// What the library posts: login answers (their blocks copied) and start results.
struct Inbox {
    rig::MessageSink sink;
    std::vector<DvrLoginBlock> blocks;
    Inbox() {
        // The lambda keeps this, so an Inbox must stay where it was built: a copy's sink would
        // still fill the first one's blocks. The block is copied while the message is being
        // handled, so nothing depends on how long lParam stays valid.
        sink.onMessage = [this](const rig::MessageSink::Message& m) {
            if (m.msg == WM_DEVICE_EVENT && m.lParam) blocks.push_back(*reinterpret_cast<DvrLoginBlock*>(m.lParam));
        };
    }
    HWND hwnd() const { return sink.hwnd(); }
    // The results stand in order of arrival, a player number or -1 for a refused start. The list
    // is rebuilt from the sink at each call, so a position stays meaningful until the sink is
    // cleared.
    std::vector<LONG> Results() {
        std::vector<LONG> r;
        for (const auto& m : sink.Seen(WM_REALPLAY_RESULT)) r.push_back(LONG(m.wParam));
        return r;
    }
};

// Visible windows on the screen for the video.
struct VideoWindows {
    std::vector<HWND> windows;
    // The windows fill a grid from the top left with 4 pixels between them. With five of 176 x 144
    // in four columns, number 3 stands at x = 10 + 3 * 180 = 550, and number 4 starts the second
    // row at x = 10, y = 158.
    VideoWindows(int count, int w, int h, int columns = 4) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"DremlibLiveVideo";
        // Registering again in a later test fails because the class exists, which does no harm, so
        // the result is not looked at. The class outlives the object, and a test may create its
        // own window of it by name.
        RegisterClassW(&wc);
        for (int i = 0; i < count; ++i) {
            // WS_POPUP gives a window without a frame, so the client area is exactly w x h and can
            // be compared with the size a callback sees. Topmost keeps other windows from covering
            // it in screen captures.
            HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                                        10 + (i % columns) * (w + 4), 10 + (i / columns) * (h + 4), w, h, nullptr,
                                        nullptr, wc.hInstance, nullptr);
            windows.push_back(hwnd);
        }
        rig::Pump();
    }
    ~VideoWindows() {
        for (HWND w : windows) DestroyWindow(w);
    }
    HWND operator[](size_t i) const { return windows[i]; }
};

// Each test starts with the library initialised, the four devices loaded and logged in, and an
// empty sink. The arrays are indexed by device type. The inbox is a member, so its window is still
// there when TearDown cleans the library up.
class Live : public ::testing::Test {
protected:
    // A failed ASSERT here makes Google Test skip the test's body but still run TearDown, so the
    // library is cleaned up after a half-done set-up as well.
    void SetUp() override {
        ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
        LONG r = 0;
        std::string reply = Control(kWorld, &r);
        ASSERT_GE(r, 0) << reply;
        const char* addresses[] = {"192.0.2.40", "192.0.2.41", "192.0.2.42", "192.0.2.43"};
        const int ports[] = {8000, 5002, 6000, 9000};
        for (int t = 0; t < 4; ++t) {
            // blocks_ has no initialiser, so each block is cleared before the few fields used here
            // are filled in.
            std::memset(&blocks_[t], 0, sizeof blocks_[t]);
            std::strcpy(blocks_[t].address, addresses[t]);
            blocks_[t].port = ports[t];
            std::strcpy(blocks_[t].userName, "admin");
            std::strcpy(blocks_[t].password, "pw");
            blocks_[t].notifyWnd = inbox_.hwnd();
            // The flag is 1 for types 1 and 2 and 0 for types 0 and 3.
            blocks_[t].flag = t == 1 || t == 2 ? 1 : 0;
            blocks_[t].deviceInfo = info_[t];
            ASSERT_EQ(DVR_Login(DVR_GetInstance(t), &blocks_[t]), 1);
        }
        // The login answers come as window messages, so the test has to pump messages to receive
        // them; a plain sleep would never see one.
        ASSERT_TRUE(rig::PumpUntil([&] { return inbox_.blocks.size() >= 4; }));
        // Answers are matched to types by address, not by the order they arrive in. A type whose
        // answer is missing or failed keeps a login id that is not above 0, and the check below
        // stops the test.
        for (const auto& b : inbox_.blocks)
            for (int t = 0; t < 4; ++t)
                if (std::strcmp(b.address, addresses[t]) == 0) login_[t] = b.loginId;
        for (int t = 0; t < 4; ++t) ASSERT_GT(login_[t], 0) << t;
        // Drops the messages of the logins, while the copied blocks stay in the inbox.
        inbox_.sink.Clear();
    }
    // This also runs after the test that has called DVR_Cleanup itself, so a second cleanup in a
    // row happens and its result is not checked.
    void TearDown() override { DVR_Cleanup(); }

    LONG Inst(int type) const { return DVR_GetInstance(type); }
    // Starts a channel and waits for its answer.
    LONG Start(int type, int channel, HWND video, DWORD stream = 0) {
        // The count before the request is the place of the new answer: after two earlier results
        // it is r[2]. This holds only while no other start is outstanding. A refused start and a
        // missing answer both give -1, the latter with a failed expectation as well.
        size_t before = inbox_.Results().size();
        EXPECT_EQ(DVR_RealPlay(Inst(type), login_[type], channel, video, inbox_.hwnd(), stream, 0, 0), 1);
        EXPECT_TRUE(rig::PumpUntil([&] { return inbox_.Results().size() > before; }));
        auto r = inbox_.Results();
        return r.size() > before ? r[before] : -1;
    }
    // The number is a total since the player started, not a number of further frames. To wait for
    // new ones, read frames_drawn first and pass that value plus the wanted number. A player that
    // is gone reads -1 and runs into the ten seconds.
    bool WaitFrames(LONG player, long long frames = 2) {
        return rig::PumpUntil([&] { return Stat(player, "frames_drawn") >= frames; }, 10000);
    }

    Inbox inbox_;
    DvrLoginBlock blocks_[4];
    BYTE info_[4][420] = {};
    LONG login_[4] = {};
};

// ---- callbacks ----------------------------------------------------------------

struct Seen {
    // The fields are atomic because the library may call back on another thread while the test
    // polls them.
    std::atomic<int> calls{0};
    std::atomic<bool> usableDc{true};
    std::atomic<LONG> player{0}, width{0}, height{0}, dcWidth{0}, dcHeight{0};
    std::atomic<void*> user{nullptr};
    // Any value the stop can return differs from -5, so -5 means that no stop has been made inside
    // a callback yet.
    std::atomic<LONG> stopResult{-5};
    std::atomic<bool> stopInside{false};
    // The callback's frame address on its first call and whether a later call
    // found it moved: a caller pushing the wrong number of arguments drifts.
    std::atomic<void*> frame{nullptr};
    std::atomic<bool> drifted{false};
    // Not atomic, so it must be set before stopInside is switched on, which is what makes a
    // callback read it. Reset leaves it alone.
    LONG instance = 0;
    // Call this while no callback is registered; otherwise a running one could write into the
    // fields as they are being cleared.
    void Reset() {
        frame = nullptr;
        drifted = false;
        calls = 0;
        usableDc = true;
        player = width = height = dcWidth = dcHeight = 0;
        user = nullptr;
        stopResult = -5;
        stopInside = false;
    }
};
// The callbacks write to this one object and not through their user pointer, which leaves that
// pointer free to be a plain value the tests compare.
Seen g_seen;

// Checks shared by the callback forms. They only clear usableDc or set drifted, never the reverse,
// so one bad call among many stays visible until the next Reset.
void Look(HDC dc, void* frame) {
    void* expected = nullptr;
    // The first call finds null and stores its frame address. On later calls the exchange fails
    // and loads the stored address into expected, so a different frame address marks a drift.
    if (!g_seen.frame.compare_exchange_strong(expected, frame) && expected != frame) g_seen.drifted = true;
    // An invalid handle gives type 0 and fails here. Both a window's DC and a memory DC are
    // accepted.
    const DWORD type = GetObjectType(dc);
    if (type != OBJ_DC && type != OBJ_MEMDC) g_seen.usableDc = false;
    BITMAP bm{};
    // The size of the bitmap selected into the DC tells what the callback draws on: a surface of
    // the picture's size or one of the window's.
    HGDIOBJ bmp = GetCurrentObject(dc, OBJ_BITMAP);
    if (bmp && GetObjectW(bmp, sizeof bm, &bm)) {
        g_seen.dcWidth = bm.bmWidth;
        g_seen.dcHeight = bm.bmHeight;
    }
    // Drawing a small white square proves that the DC can be drawn on, which its type alone does
    // not show.
    RECT r{0, 0, 24, 24};
    if (!FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)))) g_seen.usableDc = false;
}

// The frame address has to be taken here and not in Look, because it is this function's own frame
// that shifts when the caller leaves the stack unbalanced.
void CALLBACK DrawPlayerDc(LONG player, HDC dc, void* user) {
    Look(dc, __builtin_frame_address(0));
    g_seen.player = player;
    g_seen.user = user;
    // exchange lets only one call make the stop, even if another callback were to run before the
    // player ends.
    if (g_seen.stopInside.exchange(false)) g_seen.stopResult = DVR_StopRealPlay(g_seen.instance, player, 0);
    // Counted last, so a test that sees the number rise finds the fields of that call already
    // written.
    ++g_seen.calls;
}
void CALLBACK DrawDcSize(HDC dc, LONG w, LONG h, void* user) {
    Look(dc, __builtin_frame_address(0));
    g_seen.width = w;
    g_seen.height = h;
    g_seen.user = user;
    ++g_seen.calls;
}
// The first argument goes into the player field, and the test expects it to equal the player's
// number.
int CALLBACK DrawWordDcSize(LONG word, HDC dc, LONG w, LONG h, void* user) {
    Look(dc, __builtin_frame_address(0));
    g_seen.player = word;
    g_seen.width = w;
    g_seen.height = h;
    g_seen.user = user;
    ++g_seen.calls;
    return 1;
}

// ---- images -------------------------------------------------------------------

size_t Colours(const rig::Image& img) {
    // Counts distinct pixel values. The tests use it to tell live video, with more than 200 of
    // them, from a black picture with a caption, with fewer than 40.
    std::set<unsigned> c(img.pixels.begin(), img.pixels.end());
    return c.size();
}

// The window as the screen shows it, once the screen shows what the test looks for (a frame
// counted as drawn can reach the screen later) or after five seconds.
rig::Image ScreenOnce(HWND window, const std::function<bool(size_t colours)>& shows) {
    rig::Image img;
    // The last capture is returned even when the time runs out, so callers check the picture again
    // themselves.
    rig::PumpUntil([&] { img = rig::Capture(window, true); return shows(Colours(img)); }, 5000);
    return img;
}

// Pictures of different sizes, or empty ones, count as unchanged. A failed capture therefore fails
// a test for movement instead of passing it. With 50 of 1000 pixels changed the result is 0.05.
double ChangedShare(const rig::Image& a, const rig::Image& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return double(n) / a.pixels.size();
}

// The root of the mean squared difference over all colour bytes: if every byte is off by 10, the
// result is 10. Pictures of different sizes give 1e9, so they can never count as close.
double Rmse(const Bmp& a, const Bmp& b) {
    if (a.bgr.size() != b.bgr.size() || a.bgr.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.bgr.size(); ++i) {
        double d = double(a.bgr[i]) - double(b.bgr[i]);
        sum += d * d;
    }
    return std::sqrt(sum / a.bgr.size());
}

// Only attributes are asked for, so this works on a file that is still being written. A missing
// file counts as 0 bytes, which lets a test poll before the file exists. The high half is widened
// before the shift; in 32 bits it would be lost.
ULONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
    return (ULONGLONG(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

}  // namespace

TEST_F(Live, EveryTypeOpensAChannelAndTheAnswersComeInOrder) {
    VideoWindows video(5, 176, 144);
    // While answers are held, the five requests return 1 and nothing is posted. This shows that a
    // start's return value means accepted and that the outcome comes only by message.
    Control("{\"op\":\"hold\"}");
    for (int t = 0; t < 4; ++t) ASSERT_EQ(DVR_RealPlay(Inst(t), login_[t], 0, video[t], inbox_.hwnd(), 0, 0, 0), 1);
    // The request is accepted even though the channel is out of range; the refusal arrives as the
    // answer -1 in its place in the order.
    ASSERT_EQ(DVR_RealPlay(Inst(2), login_[2], 16, video[4], inbox_.hwnd(), 1, 0, 0), 1);  // channels 0..15
    // A condition that is never true turns PumpUntil into a pause that keeps handling messages.
    // The tests use this wherever they must show that nothing happens.
    rig::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(inbox_.Results().empty()) << "held";
    Control("{\"op\":\"release\"}");
    ASSERT_TRUE(rig::PumpUntil([&] { return inbox_.Results().size() >= 5; }));
    auto r = inbox_.Results();
    for (int t = 0; t < 4; ++t) {
        EXPECT_GE(r[t], 1000) << "type " << t;
        for (int u = 0; u < t; ++u) EXPECT_GT(r[t], r[u]) << "numbered in request order";
        for (LONG id : login_) EXPECT_NE(r[t], id) << "apart from login ids";
    }
    EXPECT_EQ(r[4], -1);
    EXPECT_TRUE(Logged("DVR_RealPlay answer -1: channel 16 out of 0..15"));

    // Type 1 is left out because its picture starts only with DVR_PlayRealStream. The further 300
    // ms below give a frame drawn too early the time to show up.
    for (int t : {0, 2, 3}) EXPECT_TRUE(WaitFrames(r[t])) << "type " << t;
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Stat(r[1], "frames_drawn"), 0) << "type 1 shows nothing before DVR_PlayRealStream";
    EXPECT_TRUE(DVR_PlayRealStream(Inst(1), r[1]));
    EXPECT_TRUE(WaitFrames(r[1]));
    // Type 0 has a second number for a player, from 5000 up, which some calls take in place of the
    // player number. Type 2 has none and answers -1.
    EXPECT_EQ(DVR_GetRealPlayerIndex(Inst(0), r[0]) >= 5000, true);
    EXPECT_EQ(DVR_GetRealPlayerIndex(Inst(2), r[2]), -1);
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(DVR_StopRealPlay(Inst(t), r[t], login_[t])) << t;
    EXPECT_FALSE(DVR_StopRealPlay(Inst(0), r[0], login_[0])) << "stopped already";
}

TEST_F(Live, WindowsShowLiveVideoThatMovesWithTheDeviceName) {
    VideoWindows video(1, 704 / 2, 576 / 2);
    LONG player = Start(2, 0, video[0]);
    ASSERT_GE(player, 1000);
    ASSERT_TRUE(WaitFrames(player, 2));
    rig::Image first = ScreenOnce(video[0], [](size_t colours) { return colours > 200u; });
    rig::SavePng(first, Shots() + L"live-first.png");
    // Pumps for a second between the two captures so that the video has time to move on.
    rig::PumpUntil([] { return false; }, 1000);
    rig::Image second = rig::Capture(video[0], true);
    rig::SavePng(second, Shots() + L"live-second.png");
    EXPECT_GT(Colours(first), 200u);
    EXPECT_GT(ChangedShare(first, second), 0.01) << "the picture moves within a second";
    EXPECT_GT(DVR_GetLiveBitRate(Inst(2), player), 10000u);

    // A lost connection shows NO SIGNAL until it is back.
    Control("{\"op\":\"reachable\",\"name\":\"Hall NVR\",\"value\":false}");
    // Frames keep being counted while the connection is lost, because the NO SIGNAL picture is
    // drawn too. Waiting for three more skips a video frame that was already on its way.
    long long at = Stat(player, "frames_drawn");
    ASSERT_TRUE(WaitFrames(player, at + 3));
    rig::Image lost = ScreenOnce(video[0], [](size_t colours) { return colours < 40u; });
    rig::SavePng(lost, Shots() + L"live-no-signal.png");
    EXPECT_LT(Colours(lost), 40u) << "black with a caption";
    Control("{\"op\":\"reachable\",\"name\":\"Hall NVR\",\"value\":true}");

    // A logout ends the player with a warning.
    EXPECT_TRUE(DVR_Logout(Inst(2), &blocks_[2]));
    ASSERT_TRUE(rig::PumpUntil([&] { return Logged("player " + std::to_string(player) + " ended"); }));
    EXPECT_FALSE(DVR_StopRealPlay(Inst(2), player, login_[2]));
}

TEST_F(Live, EachDrawFormGetsAUsableDcAndNoCallFollowsAStop) {
    // Type and slot together decide which arguments a callback gets. The casts hide the real
    // signature from the compiler, so a wrong row shows only at run time, through a drifted stack,
    // a wrong user pointer or a wrong size.
    struct Case {
        int type;
        int slot;
        DVR_DrawCallback callback;
        bool pictureSized;
    } cases[] = {
        {0, 0, reinterpret_cast<DVR_DrawCallback>(&DrawPlayerDc), false},
        {3, 0, reinterpret_cast<DVR_DrawCallback>(&DrawPlayerDc), false},
        {2, 0, reinterpret_cast<DVR_DrawCallback>(&DrawDcSize), true},
        {2, 2, reinterpret_cast<DVR_DrawCallback>(&DrawDcSize), true},
        {2, 3, reinterpret_cast<DVR_DrawCallback>(&DrawDcSize), true},
        {2, 4, reinterpret_cast<DVR_DrawCallback>(&DrawDcSize), true},
        {3, 2, reinterpret_cast<DVR_DrawCallback>(&DrawWordDcSize), true},
    };
    VideoWindows video(1, 200, 160);
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " slot " + std::to_string(c.slot));
        // Must come before the registration, so that the frame address and the count belong to
        // this case alone.
        g_seen.Reset();
        // Slots other than 0 show in a window added to that slot (type 2), else in the video window.
        LONG player = Start(c.type, 0, c.type == 2 && c.slot != 0 ? nullptr : video[0]);
        ASSERT_GE(player, 1000);
        if (c.type == 2 && c.slot != 0) {
            ASSERT_TRUE(DVR_InsertPlayWnd(Inst(2), player, video[0], 1, c.slot));
        }
        // The library has to hand the address back whole: a pointer cut to 32 bits would fail the
        // comparison with user below. The object lives until the end of the loop's turn, after the
        // player has been stopped.
        vistrel_test::HighPlaced<int> mark(c.slot);  // a whole address: above 4 GiB on win64
        void* user = mark.get();
        ASSERT_TRUE(DVR_RigisterDrawFun(Inst(c.type), player, c.callback, 0, 0, user, c.slot));
        // The first call only stores its frame address, so at least two more are needed for the
        // drift check to compare anything.
        ASSERT_TRUE(rig::PumpUntil([] { return g_seen.calls >= 3; }, 10000));
        EXPECT_TRUE(g_seen.usableDc);
        EXPECT_FALSE(g_seen.drifted) << "the stack stays balanced";
        EXPECT_EQ(g_seen.user.load(), user);
        if (c.pictureSized) {
            // The window is 200 x 160, so 704 x 576 can only be the size of the picture.
            EXPECT_EQ(g_seen.width, 704);
            EXPECT_EQ(g_seen.height, 576);
            EXPECT_EQ(g_seen.dcWidth, 704) << "a surface of the picture's size";
            EXPECT_EQ(g_seen.dcHeight, 576);
        } else {
            EXPECT_EQ(g_seen.dcWidth, 200) << "window pixels";
            EXPECT_EQ(g_seen.dcHeight, 160);
        }
        // DrawDcSize gets no player number and leaves the field at 0, so only the other two forms
        // are compared.
        if (c.callback != reinterpret_cast<DVR_DrawCallback>(&DrawDcSize)) {
            EXPECT_EQ(g_seen.player, player);
        }
        ASSERT_TRUE(DVR_StopRealPlay(Inst(c.type), player, login_[c.type]));
        // Read after the stop has returned. Since no callback may run from then on, the number
        // must be the same 300 ms later.
        int calls = g_seen.calls;
        rig::PumpUntil([] { return false; }, 300);
        EXPECT_EQ(g_seen.calls, calls) << "no call after the stop returned";
    }
    // Slot 1 registers nothing; an unknown pair is refused with a warning.
    LONG player = Start(0, 1, video[0]);
    EXPECT_TRUE(
        DVR_RigisterDrawFun(Inst(0), player, reinterpret_cast<DVR_DrawCallback>(&DrawPlayerDc), 0, 0, nullptr, 1));
    EXPECT_FALSE(
        DVR_RigisterDrawFun(Inst(0), player, reinterpret_cast<DVR_DrawCallback>(&DrawPlayerDc), 0, 0, nullptr, 3));
    EXPECT_TRUE(Logged("no draw callback for device type 0 in slot 3"));
    EXPECT_EQ(Control("{\"op\":\"player\",\"player\":" + std::to_string(player) + "}").find("\"callbacks\":[]") !=
                  std::string::npos,
              true);

    // A null registration: no call after it returns.
    g_seen.Reset();
    ASSERT_TRUE(
        DVR_RigisterDrawFun(Inst(0), player, reinterpret_cast<DVR_DrawCallback>(&DrawPlayerDc), 0, 0, nullptr, 0));
    ASSERT_TRUE(rig::PumpUntil([] { return g_seen.calls >= 2; }, 10000));
    // A null callback takes the registration out of slot 0 but leaves the player running.
    ASSERT_TRUE(DVR_RigisterDrawFun(Inst(0), player, nullptr, 0, 0, nullptr, 0));
    int calls = g_seen.calls;
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(g_seen.calls, calls);
    EXPECT_GT(Stat(player, "frames_drawn"), 0);
}

// A stop normally has to make sure that no callback is still running. Called from inside one, it
// would wait for itself if it did that blindly, and stopResult would stay at -5 until the time ran
// out.
TEST_F(Live, StopInsideACallbackReturns) {
    VideoWindows video(1, 176, 144);
    g_seen.Reset();
    g_seen.instance = Inst(0);
    LONG player = Start(0, 2, video[0]);
    ASSERT_TRUE(
        DVR_RigisterDrawFun(Inst(0), player, reinterpret_cast<DVR_DrawCallback>(&DrawPlayerDc), 0, 0, nullptr, 0));
    // Switched on only after the registration, so the next callback makes the stop.
    g_seen.stopInside = true;
    ASSERT_TRUE(rig::PumpUntil([] { return g_seen.stopResult != -5; }, 10000));
    EXPECT_EQ(g_seen.stopResult, TRUE);
    int calls = g_seen.calls;
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(g_seen.calls, calls);
    EXPECT_EQ(Stat(player, "frames_drawn"), -1) << "the player is gone";
}

// The fourth argument of DVR_InsertPlayWnd adds a window with 1 and removes it with 0. The count
// goes from 1 to 2, back to 1, and to 0 once the player is stopped.
TEST_F(Live, Type2PlayersShareWindowsAndCountThem) {
    VideoWindows video(2, 176, 144);
    LONG player = Start(2, 3, video[0], 1);
    ASSERT_GE(player, 1000);
    EXPECT_EQ(DVR_GetPlayWndCount(Inst(2), player), 1);
    EXPECT_TRUE(DVR_InsertPlayWnd(Inst(2), player, video[1], 1, 0));
    EXPECT_EQ(DVR_GetPlayWndCount(Inst(2), player), 2);
    // Waits for frames counted after the insertion, since earlier ones were not drawn in the added
    // window.
    long long at = Stat(player, "frames_drawn");
    ASSERT_TRUE(WaitFrames(player, at + 4));
    EXPECT_GT(Colours(ScreenOnce(video[1], [](size_t colours) { return colours > 100u; })), 100u)
        << "the added window shows the stream";
    EXPECT_TRUE(DVR_InsertPlayWnd(Inst(2), player, video[1], 0, 0));
    EXPECT_EQ(DVR_GetPlayWndCount(Inst(2), player), 1);
    EXPECT_FALSE(DVR_InsertPlayWnd(Inst(2), player, video[1], 0, 0)) << "not there any more";

    LONG other = Start(0, 0, video[1]);
    EXPECT_FALSE(DVR_InsertPlayWnd(Inst(0), other, video[0], 1, 0));
    EXPECT_TRUE(Logged("only device type 2 shares players"));
    EXPECT_TRUE(DVR_StopRealPlay(Inst(2), player, login_[2]));
    EXPECT_EQ(DVR_GetPlayWndCount(Inst(2), player), 0) << "ended with all its windows";
}

TEST_F(Live, WindowsNobodySeesAreNotDrawnUntilSeenAgain) {
    VideoWindows top(1, 200, 170);
    // A child of the top window, so it can go out of sight by itself or together with its parent.
    // Its class was registered by VideoWindows above.
    HWND video = CreateWindowExW(0, L"DremlibLiveVideo", L"", WS_CHILD | WS_VISIBLE, 10, 10, 176, 144, top[0], nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(video);
    LONG player = Start(2, 0, video, 1);
    ASSERT_GE(player, 1000);
    ASSERT_TRUE(WaitFrames(player, 2));
    // Each row names the window to change and the show command that puts the video out of sight.
    // For the cover this is reversed: showing it maximised hides the video, and hiding it brings
    // the video back.
    struct Case {
        const char* name;
        HWND window;
        int hide, show;
    };
    // A top-level window over the whole screen once maximised (topmost, as the video windows are).
    HWND cover = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"cover", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(cover);
    const Case cases[] = {{"hidden", video, SW_HIDE, SW_SHOW},
                          {"on a hidden parent", top[0], SW_HIDE, SW_SHOW},
                          {"in a minimised window", top[0], SW_MINIMIZE, SW_RESTORE},
                          {"covered by a maximised window", cover, SW_SHOWMAXIMIZED, SW_HIDE}};
    for (const Case& c : cases) {
        // Read before the window goes out of sight, so the wait below is ended by a frame left out
        // because of this case and not an earlier one.
        const long long unseen = Stat(player, "frames_unseen");
        ShowWindow(c.window, c.hide);
        rig::Pump();
        // One player's frames come one after another: after the first frame left out, none is drawn.
        ASSERT_TRUE(rig::PumpUntil([&] { return Stat(player, "frames_unseen") > unseen; }, 10000)) << c.name;
        const long long drawn = Stat(player, "frames_drawn"), left = Stat(player, "frames_unseen");
        // Three more frames left out while frames_drawn stands still show that the stream goes on
        // and only the drawing has stopped.
        ASSERT_TRUE(rig::PumpUntil([&] { return Stat(player, "frames_unseen") >= left + 3; }, 10000)) << c.name;
        EXPECT_EQ(Stat(player, "frames_drawn"), drawn) << c.name;
        ShowWindow(c.window, c.show);
        rig::Pump();
        EXPECT_TRUE(WaitFrames(player, drawn + 2)) << c.name << ": drawn again once seen";
    }
    // The player is stopped before its window is destroyed, so it never has to draw into a window
    // that is gone.
    EXPECT_TRUE(DVR_StopRealPlay(Inst(2), player, login_[2]));
    DestroyWindow(video);
    DestroyWindow(cover);
}

// All sixteen players call back into the one g_seen, so a late callback from any of them raises
// the count after the cleanup.
TEST_F(Live, CleanupWithSixteenPlayersDrawingEndsPromptly) {
    VideoWindows video(16, 176, 144);
    g_seen.Reset();
    std::vector<LONG> players;
    for (int ch = 0; ch < 16; ++ch) {
        players.push_back(Start(2, ch, video[ch]));
        ASSERT_GE(players.back(), 1000);
        ASSERT_TRUE(DVR_RigisterDrawFun(Inst(2), players.back(), reinterpret_cast<DVR_DrawCallback>(&DrawDcSize), 0, 0,
                                        nullptr, 0));
    }
    for (LONG p : players) ASSERT_TRUE(WaitFrames(p, 2));
    HWND desktop = GetDesktopWindow();
    rig::Image wall = rig::Capture(desktop, true);
    rig::SavePng(wall, Shots() + L"wall-16.png");
    // A cleanup that waits on a drawing thread hangs: the watchdog ends the test. The time
    // is printed for the record, not asserted.
    const DWORD start = GetTickCount();
    EXPECT_TRUE(DVR_Cleanup());
    printf("cleanup with 16 players drawing: %lu ms\n", static_cast<unsigned long>(GetTickCount() - start));
    int calls = g_seen.calls;
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(g_seen.calls, calls) << "nothing called back after the cleanup";
}

TEST_F(Live, ChangeCodeStreamTurnsD1IntoCif) {
    VideoWindows video(1, 176, 144);
    LONG player = Start(0, 5, video[0]);
    ASSERT_TRUE(WaitFrames(player));
    LONG w = 0, h = 0;
    ASSERT_TRUE(DVR_GetPictureSize(Inst(0), player, 0, &w, &h, 0));
    EXPECT_EQ(w, 704);
    EXPECT_EQ(h, 576);
    LONG index = DVR_GetRealPlayerIndex(Inst(0), player);
    // The stream is switched for a channel of the login, not for one player. The player keeps its
    // number and index, and its picture size changes once the new stream arrives, hence the
    // polling.
    ASSERT_TRUE(DVR_ChangeCodeStream(Inst(0), login_[0], 5, 0));
    EXPECT_TRUE(rig::PumpUntil([&] {
        // The return value is checked first, so w and h are compared only after a successful call
        // has filled them in.
        return DVR_GetPictureSize(Inst(0), index, 0, &w, &h, 0) && w == 352 && h == 288;
    })) << w
        << " x " << h;
    EXPECT_FALSE(DVR_ChangeCodeStream(Inst(0), login_[0], 16, 1)) << "channels 0..15";

    // Regions: null, empty and full mean the whole picture.
    RECT part{10, 10, 100, 80}, empty{5, 5, 5, 40}, full{0, 0, 352, 288};
    EXPECT_TRUE(DVR_SetDisplayRegion(Inst(0), index, 0, 0, &part, video[0], 1, 0));
    EXPECT_NE(Control("{\"op\":\"player\",\"player\":" + std::to_string(player) + "}").find("[10,10,100,80]"),
              std::string::npos);
    for (RECT* r : {&empty, &full, static_cast<RECT*>(nullptr)}) {
        // Setting a real part first makes sure that "whole" comes from the call after it and is
        // not left over from the turn before. The empty rectangle has left and right both at 5, so
        // its width is 0.
        EXPECT_TRUE(DVR_SetDisplayRegion(Inst(0), index, 0, 0, &part, video[0], 1, 0));
        EXPECT_TRUE(DVR_SetDisplayRegion(Inst(0), index, 0, 0, r, video[0], 1, 0));
        EXPECT_NE(Control("{\"op\":\"player\",\"player\":" + std::to_string(player) + "}").find("\"whole\""),
                  std::string::npos);
    }
    EXPECT_TRUE(DVR_SetDisplayType(Inst(0), player, 2, 0));
    EXPECT_EQ(Stat(player, "display_type"), 2);
    EXPECT_FALSE(DVR_SetDisplayType(Inst(0), player, 4, 0));
}

TEST_F(Live, CapturedPictureIsAFrameOfTheClip) {
    VideoWindows video(1, 176, 144);
    LONG player = Start(2, 0, video[0], 1);
    ASSERT_TRUE(WaitFrames(player));
    const std::wstring path = Shots() + L"capture.bmp";
    ASSERT_TRUE(DVR_CapturePicture(Inst(2), player, Narrow(path).c_str()));
    Bmp got;
    ASSERT_TRUE(ReadBmp(path, got));
    EXPECT_EQ(got.width, 352);
    EXPECT_EQ(got.height, 288);
    EXPECT_EQ(got.bits, 24);
    // The device's name written on it costs a little; another frame costs far more.
    double best = 1e9, worst = 0;
    // The capture is compared with the clip's 50 frames, because which one was current at the time
    // of the call is not known.
    for (int i = 1; i <= 50; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"testdata\\dremlib\\CH01-sub-%02d.bmp", i);
        Bmp frame;
        ASSERT_TRUE(ReadBmp(rig::ProgramDir() + name, frame)) << i;
        const double d = Rmse(got, frame);
        best = std::min(best, d);
        worst = std::max(worst, d);
    }
    EXPECT_LT(best, 20.0) << "close to one of the clip's frames";
    // Shows that the measure tells frames apart: with a best of 8, some other frame must be more
    // than 16 away. Without this, a picture equally far from all of them could pass.
    EXPECT_GT(worst, 2 * best);

    // The picture adjustment is applied: no saturation gives grey.
    ASSERT_TRUE(DVR_SetVideoEffect(Inst(2), login_[2], 0, 128, 128, 0, 128));
    // The frames already drawn were made with the old values, so two new ones are awaited before
    // the capture.
    long long at = Stat(player, "frames_drawn");
    ASSERT_TRUE(WaitFrames(player, at + 2));
    ASSERT_TRUE(DVR_CapturePicture(Inst(2), player, Narrow(path).c_str()));
    ASSERT_TRUE(ReadBmp(path, got));
    // Counts the pixels whose blue or green is more than 6 away from red. Fewer than one in a
    // hundred may be: 352 * 288 = 101376 pixels make the limit 1013. The tolerance leaves room for
    // rounding.
    int coloured = 0;
    for (size_t i = 0; i + 2 < got.bgr.size(); i += 3)
        coloured += std::abs(got.bgr[i] - got.bgr[i + 2]) > 6 || std::abs(got.bgr[i + 1] - got.bgr[i + 2]) > 6;
    EXPECT_LT(coloured, int(got.bgr.size() / 3 / 100));

    Control("{\"op\":\"fault\",\"picture\":true}");
    const std::wstring bad = Shots() + L"capture-fault.bmp";
    // With this fault the call still answers TRUE, and only the 1024-byte file gives it away. A
    // caller cannot rely on the return value alone.
    EXPECT_TRUE(DVR_CapturePicture(Inst(2), player, Narrow(bad).c_str()));
    EXPECT_EQ(FileSize(bad), 1024u);
}

// A callback of the picture-sized form that draws nothing: the player makes its pictures full
// size for it.
static void CALLBACK DrawNothing(HDC, LONG, LONG, void*) {}

// Which of the clip's frames a picture may be taken at.
using WantFrame = std::function<bool(long long index)>;

// A capture of the picture the player keeps at a wanted frame; *at gets the frame's index.
static bool CaptureAt(LONG instance, LONG player, const std::wstring& path, const WantFrame& want, Bmp* out,
                      long long* at) {
    // Nothing locks the player between reading the index and taking the capture, so the index is
    // read before and after, and a try counts only if it stayed the same. Failed tries are
    // repeated and overwrite the same file; out and at mean something only when the result is
    // true.
    return rig::PumpUntil(
        [&] {
            const long long i = Stat(player, "picture_index");
            if (i < 0 || !want(i)) return false;
            if (!DVR_CapturePicture(instance, player, Narrow(path).c_str()) || !ReadBmp(path, *out)) return false;
            *at = i;
            return Stat(player, "picture_index") == i;  // else another frame came meanwhile
        },
        60000);
}

// The window's pixels once a wanted frame is drawn in it; *at gets the frame's index.
static bool ShotAt(LONG player, HWND window, const WantFrame& want, rig::Image* out, long long* at) {
    // The frame must be both the one whose picture the player keeps and the one last shown in the
    // window; otherwise the pixels could belong to another frame than the index says.
    auto drawn = [&](long long* i) {
        *i = Stat(player, "picture_index");
        return *i >= 0 && want(*i) && Stat(player, "shown_index") == *i;
    };
    return rig::PumpUntil(
        [&] {
            // The same check runs before and after the capture. If a new frame was drawn in
            // between, the two indices differ and the try is repeated.
            long long i = -1, again = -1;
            if (!drawn(&i)) return false;
            *out = rig::Capture(window, rig::From::WindowDc);  // what was drawn, not yet the screen
            *at = i;
            return drawn(&again) && again == i;
        },
        60000);
}

// Under load one frame's 40 ms on screen is easily missed, so two kinds of picture are compared
// at any frame of several: `count` frames of one kind are kept by index, then a picture of the
// other kind is taken at one of them.
template <typename Picture, typename Take>
static bool KeepFrames(size_t count, std::map<long long, Picture>* kept, Take take) {
    // Each turn refuses the indices kept so far, so the map grows by one every time and the loop
    // ends. A take that runs out of time ends it early with false, and the map then holds fewer
    // than count.
    while (kept->size() < count) {
        Picture p;
        long long at = -1;
        if (!take([&](long long i) { return kept->count(i) == 0; }, &p, &at)) return false;
        kept->emplace(at, std::move(p));
    }
    return true;
}

template <typename Picture, typename Take>
static bool AtAKeptFrame(const std::map<long long, Picture>& kept, Picture* out, long long* at, Take take) {
    // Only kept indices are accepted, so after a true result kept.at(*at) is sure to find its
    // partner. Any one of the kept frames will do.
    return take([&](long long i) { return kept.count(i) > 0; }, out, at);
}

TEST_F(Live, SmallWindowsAreDrawnFromTheFrameAndCapturesStayFullSize) {
    VideoWindows video(2, 176, 144);
    // 400 x 320 against the sub stream's 352 x 288: this window cannot be filled by scaling down,
    // while the 176 x 144 one can.
    MoveWindow(video[1], 200, 10, 400, 320, TRUE);  // larger than the sub stream's picture
    LONG player = Start(2, 0, video[0], 1);
    ASSERT_GE(player, 1000);
    ASSERT_TRUE(WaitFrames(player));
    // Unlike WaitFrames, this waits for further counts from the present value on, so it can be
    // used again after each change of state.
    auto waitFor = [&](const char* key, long long more) {
        const long long at = Stat(player, key);
        return rig::PumpUntil([&] { return Stat(player, key) >= at + more; }, 10000);
    };
    const std::wstring path = Shots() + L"capture-one-pass.bmp";
    struct Case {
        const char* name;
        LONG brightness, contrast, saturation, hue;
    };
    const Case cases[] = {{"as decoded", 128, 128, 128, 128}, {"adjusted", 100, 150, 40, 170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DVR_SetVideoEffect(Inst(2), login_[2], 0, c.brightness, c.contrast, c.saturation, c.hue));
        // Only the small window: its pixels come from the frame, the picture is made when asked.
        ASSERT_TRUE(waitFor("frames_one_pass", 2));
        // Read once only the small window is being drawn. It must not move during the captures,
        // which count under pictures_made_when_asked instead.
        const long long made = Stat(player, "pictures_made");
        auto capture = [&](const WantFrame& want, Bmp* out, long long* at) {
            return CaptureAt(Inst(2), player, path, want, out, at);
        };
        std::map<long long, Bmp> one;
        ASSERT_TRUE(KeepFrames(4, &one, capture));
        EXPECT_EQ(Stat(player, "pictures_made"), made) << "no full-size picture on the render thread";
        EXPECT_GT(Stat(player, "pictures_made_when_asked"), 0);
        LONG w = 0, h = 0;
        EXPECT_TRUE(DVR_GetPictureSize(Inst(2), player, 0, &w, &h, 0));
        EXPECT_EQ(w, 352);
        EXPECT_EQ(h, 288);
        // A window larger than the picture: it is made full size for every frame, as before.
        ASSERT_TRUE(DVR_InsertPlayWnd(Inst(2), player, video[1], 1, 0));
        ASSERT_TRUE(waitFor("pictures_made", 2));
        Bmp whole;
        long long index = -1;
        // The same frame again, now from the picture made full size on the way, so that the two
        // can be compared byte for byte.
        ASSERT_TRUE(AtAKeptFrame(one, &whole, &index, capture));
        // Taken out again so that the next case starts with only the small window.
        ASSERT_TRUE(DVR_InsertPlayWnd(Inst(2), player, video[1], 0, 0));
        const Bmp& scaled = one.at(index);
        EXPECT_EQ(scaled.width, 352);
        EXPECT_EQ(scaled.height, 288);
        EXPECT_EQ(whole.width, scaled.width);
        EXPECT_EQ(whole.height, scaled.height);
        EXPECT_TRUE(whole.bgr == scaled.bgr) << "frame " << index << ": the same bytes either way";
    }

    // The small window looks as when the full-size picture is scaled into it: the same video
    // pixels, the captions drawn at the window's size.
    ASSERT_TRUE(DVR_SetVideoEffect(Inst(2), login_[2], 0, 128, 128, 128, 128));
    ASSERT_TRUE(waitFor("frames_one_pass", 2));
    auto shot = [&](const WantFrame& want, rig::Image* out, long long* at) {
        return ShotAt(player, video[0], want, out, at);
    };
    std::map<long long, rig::Image> onePass;
    ASSERT_TRUE(KeepFrames(4, &onePass, shot));
    // A registered callback of this form forces full-size pictures without changing a pixel, so
    // any difference between the two shots comes from the scaling path alone.
    ASSERT_TRUE(DVR_RigisterDrawFun(Inst(2), player, reinterpret_cast<DVR_DrawCallback>(&DrawNothing), 0, 0, nullptr, 0));
    ASSERT_TRUE(waitFor("pictures_made", 2));
    rig::Image whole;
    long long index = -1;
    ASSERT_TRUE(AtAKeptFrame(onePass, &whole, &index, shot));
    const rig::Image& scaled = onePass.at(index);
    rig::SavePng(scaled, Shots() + L"live-one-pass.png");
    rig::SavePng(whole, Shots() + L"live-full-size.png");
    ASSERT_TRUE(DVR_RigisterDrawFun(Inst(2), player, nullptr, 0, 0, nullptr, 0));
    // Must hold before the loop below, which reads both images at the same coordinates.
    ASSERT_EQ(scaled.pixels.size(), whole.pixels.size());
    // The captions take the top right, two lines of a fourteenth of the picture's height each.
    const int band = 8 + 2 * (288 / 14) * 5 / 4;
    // The band is 8 + 2 * 20 * 5 / 4 = 58 rows of a 288-row picture. In a window 144 high the test
    // y * 288 >= 58 * 144 is true from y = 29 on, so differences are allowed only in rows 0 to 28.
    size_t differ = 0, below = 0;
    for (int y = 0; y < scaled.height; ++y)
        for (int x = 0; x < scaled.width; ++x)
            if (scaled.At(x, y) != whole.At(x, y)) {
                ++differ;
                below += y * 288 >= band * scaled.height;
            }
    printf("one pass against full size: %zu of %zu pixels differ, all in the captions' band\n", differ,
           scaled.pixels.size());
    EXPECT_EQ(below, 0u) << "video pixels differ below the captions";
    EXPECT_LT(differ, scaled.pixels.size() / 20) << "the captions look alike";
}

// A 32-bit DIB section, as a window's back buffer, filled with every level of each channel.
struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int width, height;
    Surface(int w, int h) : width(w), height(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // The negative height makes the rows run from top to bottom, so row y starts at y * w * 4.
        // Rows of 32-bit pixels need no padding.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* b = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &b, nullptr, 0);
        old = SelectObject(dc, bmp);
        bits = static_cast<uint8_t*>(b);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The pattern depends only on the position, so surfaces of one size start out
                // equal. At x = 10, y = 2 the bytes are 76, 162, 132 and 12; larger sums wrap at
                // 256.
                uint8_t* p = bits + (size_t(y) * w + x) * 4;
                p[0] = uint8_t(x * 7 + y * 3);
                p[1] = uint8_t(x * 5 + y * 11 + 90);
                p[2] = uint8_t(x * 13 + y);
                p[3] = uint8_t(x + y);
            }
    }
    ~Surface() {
        // The old bitmap has to go back first: GDI does not delete a bitmap that is still selected
        // into a DC.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    size_t bytes() const { return size_t(width) * height * 4; }
};

// The render thread lays each window's captions from masks drawn once; they must come out as
// DrawText draws them on the same pixels, and a mask must follow the texts and the window's size.
// The text is antialiased. Where one glyph's edge overlaps another's (bold letters, a few pixels
// a caption) DrawText blends the pixel twice, and the mask keeps only what the two blends made
// of black: on other colours such a channel may come out one level off. Every other pixel is
// the same byte for byte.
TEST(CaptionMask, LaysTheCaptionsAsDrawTextDrawsThemAndFollowsTextsAndSize) {
    using dremshell::CaptionView;
    // One mask serves all rows in turn, so redrawn says whether a row differs from the one above
    // it in text or size. Moving or inserting a row can change what the next one must expect. In a
    // view, the first four numbers are the part of the picture as left, top, width and height, and
    // the last two the surface's size.
    struct Case {
        const char* name;
        int w, h;  // the picture's
        CaptionView view;
        int width, height;  // the surface's
        dremshell::Captions captions;
        bool redrawn;
    };
    const dremshell::Captions gate{"Gate DVR", "Preset 3 (left gate)", false};
    const Case cases[] = {
        {"whole picture", 352, 288, CaptionView::Whole(352, 288), 352, 288, gate, true},
        {"the same again", 352, 288, CaptionView::Whole(352, 288), 352, 288, gate, false},
        {"odd window", 352, 288, CaptionView{0, 0, 352, 288, 177, 143}, 177, 143, gate, true},
        {"one pixel wider", 352, 288, CaptionView{0, 0, 352, 288, 178, 143}, 178, 143, gate, true},
        {"one pixel lower", 352, 288, CaptionView{0, 0, 352, 288, 178, 142}, 178, 142, gate, true},
        {"the name changed", 352, 288, CaptionView{0, 0, 352, 288, 178, 142}, 178, 142,
         {"Gate DVR 2", gate.ptz, false}, true},
        {"the link lost: texts overlap", 704, 576, CaptionView{0, 0, 704, 576, 97, 61}, 97, 61,
         {"Gate DVR", "Preset 12", true}, true},
        {"a zoomed part", 704, 576, CaptionView{300, 0, 201, 151, 175, 131}, 175, 131, gate, true},
        {"a name beyond ASCII", 352, 288, CaptionView{0, 0, 352, 288, 119, 97}, 119, 97,
         {"T\xC3\xBCr \xC3\x96st \xE2\x80\x93 Hof", "", false}, true},
        {"a tiny window", 352, 288, CaptionView{0, 0, 352, 288, 31, 23}, 31, 23, gate, true},
        {"nothing to write", 352, 288, CaptionView{0, 0, 352, 288, 31, 23}, 31, 23, {}, true},
    };
    dremshell::CaptionMask mask;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three equal surfaces: DrawText's result goes on the first, the mask's on the second, and
        // the third stays untouched to show which pixels the text changed.
        Surface drawn(c.width, c.height), laid(c.width, c.height), plain(c.width, c.height);
        dremshell::DrawCaptions(drawn.dc, c.w, c.h, c.captions, c.view);
        // GDI may hold drawing calls back in a batch. Without the flush the bits read below could
        // still lack the text.
        GdiFlush();
        // drawn() only ever grows over the table, so the difference around the call tells whether
        // this row made the mask anew.
        const int before = mask.drawn();
        ASSERT_TRUE(mask.Lay(c.w, c.h, c.captions, c.view, laid.bits, c.width * 4, c.width, c.height));
        EXPECT_EQ(mask.drawn() - before, c.redrawn ? 1 : 0);
        size_t written = 0, edge = 0, offByOne = 0, differ = 0;
        for (size_t i = 0; i < drawn.bytes(); i += 4) {
            // A pixel counts as written when DrawCaptions changed it. Of those, the ones that are
            // not pure white lie on an antialiased edge.
            const bool touched = std::memcmp(drawn.bits + i, plain.bits + i, 4) != 0;
            written += touched;
            edge += touched && !(drawn.bits[i] == 255 && drawn.bits[i + 1] == 255 && drawn.bits[i + 2] == 255);
            for (int k = 0; k < 4; ++k) {
                const int d = std::abs(int(drawn.bits[i + k]) - int(laid.bits[i + k]));
                // A colour byte of 121 against 120 counts as one level off, and 122 as different.
                // The fourth byte gets no such room: any change in it counts as different.
                offByOne += d == 1 && k < 3;
                differ += d > 1 || (d == 1 && k == 3);
            }
        }
        printf("%s: %zu pixels written, %zu on an antialiased edge, %zu channels one level off\n", c.name, written,
               edge, offByOne);
        EXPECT_EQ(differ, 0u) << "pixels laid from the mask differ from DrawText's by more than a level";
        // The + 1 lets the row that writes nothing pass, where the check reads 0 < 1.
        EXPECT_LT(offByOne, written / 10 + 1) << "most pixels come out the same";
        EXPECT_EQ(written > 0, !c.captions.device.empty()) << "the case writes what it names";
    }
}

TEST_F(Live, RecordingGrowsWhileItRunsAndIsClosedAtTheStop) {
    VideoWindows video(1, 176, 144);
    LONG player = Start(2, 1, video[0]);
    ASSERT_TRUE(WaitFrames(player));
    const std::wstring path = Shots() + L"recording.h264";
    // A file left from an earlier run would satisfy the size checks before anything was recorded.
    DeleteFileW(path.c_str());
    EXPECT_EQ(DVR_SaveRealData(Inst(2), player, "", 0, 0, -1), 0) << "empty path";
    EXPECT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(Shots() + L"no such folder\\r.h264").c_str(), 0, 0, -1), 0);
    ASSERT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(path).c_str(), 0, 0, -1), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return FileSize(path) > 20000; }));
    ULONGLONG first = FileSize(path);
    rig::PumpUntil([] { return false; }, 1000);
    ULONGLONG second = FileSize(path);
    EXPECT_GT(second, first + 50000) << "grows while the stream runs, padded";
    // The file is still open for writing, so this open must share writing as well; with read
    // sharing alone it would be refused because of the recorder's own handle.
    HANDLE reader =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "readable while written";
    CloseHandle(reader);
    ASSERT_TRUE(DVR_StopSaveRealData(Inst(2), player, 0, 0, -1));
    // Share mode 0 succeeds only when nobody else has the file open, so this proves that the
    // recorder's handle is gone.
    HANDLE sole = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(sole, INVALID_HANDLE_VALUE) << "closed before the stop returned";
    CloseHandle(sole);
    EXPECT_FALSE(DVR_StopSaveRealData(Inst(2), player, 0, 0, -1));

    // A name ending in .avi records the same frames as AVI, readable while it grows.
    const std::wstring avi = Shots() + L"recording.avi";
    DeleteFileW(avi.c_str());
    ASSERT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(avi).c_str(), 0, 0, -1), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return FileSize(avi) > 100000; }));
    ASSERT_TRUE(DVR_StopSaveRealData(Inst(2), player, 0, 0, -1));
    FILE* f = _wfopen(avi.c_str(), L"rb");
    ASSERT_TRUE(f);
    // An AVI file starts with RIFF, then a four-byte size, then its form type, so the second name
    // stands at offset 8.
    char head[12] = {};
    EXPECT_EQ(std::fread(head, 1, 12, f), 12u);
    std::fclose(f);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "AVI ");
}

// A player records once for its window and once for the alarm: each is refused a second
// file, each stop ends only its own, and the player's stop closes what is left.
TEST_F(Live, TheWindowAndTheAlarmRecordAPlayerApart) {
    VideoWindows video(1, 176, 144);
    LONG player = Start(2, 1, video[0]);
    ASSERT_TRUE(WaitFrames(player));
    const std::wstring own = Shots() + L"own.h264", alarm = Shots() + L"alarm.h264", extra = Shots() + L"extra.h264";
    for (const std::wstring* p : {&own, &alarm, &extra}) DeleteFileW(p->c_str());
    ASSERT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(own).c_str(), DVR_SAVE_BY_WINDOW, 0, -1), 1);
    ASSERT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(alarm).c_str(), DVR_SAVE_BY_ALARM, 0, -1), 1);
    EXPECT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(extra).c_str(), DVR_SAVE_BY_ALARM, 0, -1), 0);
    EXPECT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(extra).c_str(), DVR_SAVE_BY_WINDOW, 0, -1), 0);
    ASSERT_TRUE(rig::PumpUntil([&] { return FileSize(own) > 20000 && FileSize(alarm) > 20000; }));
    ASSERT_TRUE(DVR_StopSaveRealData(Inst(2), player, DVR_SAVE_BY_ALARM, 0, -1));
    EXPECT_FALSE(DVR_StopSaveRealData(Inst(2), player, DVR_SAVE_BY_ALARM, 0, -1));
    // Measured after the alarm's recording has stopped, so growth from here on can only come from
    // the window's recording still running.
    const ULONGLONG bytes = FileSize(own);
    EXPECT_TRUE(rig::PumpUntil([&] { return FileSize(own) > bytes; })) << "the window's goes on";
    // A stopped recording may be started again. It is left running together with the window's, so
    // the player's stop has both files to close.
    ASSERT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(alarm).c_str(), DVR_SAVE_BY_ALARM, 0, -1), 1);
    ASSERT_TRUE(DVR_StopRealPlay(Inst(2), player, login_[2]));
    for (const std::wstring* p : {&own, &alarm}) {
        HANDLE sole = CreateFileW(p->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(sole, INVALID_HANDLE_VALUE) << "closed with the player";
        CloseHandle(sole);
    }
}

TEST_F(Live, AudioTalkAndPictureAdjustmentAsState) {
    VideoWindows video(2, 176, 144);
    LONG p0 = Start(0, 0, video[0]);
    // The last argument of DVR_OpenAudioStream depends on the type: with type 0 the login id goes
    // in beside a player number, while type 1 takes the login id first and writes an audio handle
    // out.
    LONG word = login_[0];
    EXPECT_TRUE(DVR_OpenAudioStream(Inst(0), p0, &word));
    EXPECT_NE(Control("{\"op\":\"player\",\"player\":" + std::to_string(p0) + "}").find("\"audio_open\":true"),
              std::string::npos);
    EXPECT_TRUE(DVR_CloseAudioStream(Inst(0), p0));

    // Type 1: an audio handle by login id, played with channel + 1.
    LONG p1 = Start(1, 1, video[1]);
    // Neither 0 nor 1, so the check passes only if the call really writes its answer.
    BYTE has = 9;
    EXPECT_TRUE(DVR_GetRealBiAudio(Inst(1), p1, &has));
    EXPECT_EQ(has, 1) << "channel 1 is below the two audio inputs";
    LONG audio = 0;
    ASSERT_TRUE(DVR_OpenAudioStream(Inst(1), login_[1], &audio));
    EXPECT_GE(audio, 7000);
    EXPECT_FALSE(DVR_PlayRealAudio(Inst(1), login_[1], audio, 0)) << "channel counted from 1";
    EXPECT_TRUE(Logged("counted from 1 here"));
    // Channel 2 in this call is channel 1 elsewhere, and the control entry's audio reply below
    // shows it as 1.
    EXPECT_TRUE(DVR_PlayRealAudio(Inst(1), login_[1], audio, 2));
    EXPECT_TRUE(DVR_SetAudioVolume(Inst(1), audio, 60));
    EXPECT_NE(Control("{\"op\":\"audio\"}").find("\"channel\":1"), std::string::npos);
    EXPECT_TRUE(DVR_StopRealAudio(Inst(1), audio));
    EXPECT_TRUE(DVR_CloseAudioStream(Inst(1), audio));
    EXPECT_TRUE(DVR_StopRealPlay(Inst(1), p1, login_[1]));
    LONG p5 = Start(1, 5, video[1]);
    EXPECT_TRUE(DVR_GetRealBiAudio(Inst(1), p5, &has));
    EXPECT_EQ(has, 0);

    // Talk: one handle per connection, apart from login ids.
    LONG talk = DVR_StartTalk(Inst(2), login_[2], 0);
    EXPECT_GE(talk, 9000);
    EXPECT_EQ(DVR_StartTalk(Inst(2), login_[2], 0), 0);
    EXPECT_TRUE(DVR_StopTalk(Inst(2), talk));
    EXPECT_FALSE(DVR_StopTalk(Inst(2), talk));

    // Adjustment: read with channel + 1, written with the channel from 0.
    LONG b = 0, c = 0, s = 0, hue = 0;
    EXPECT_TRUE(DVR_SetVideoEffect(Inst(2), login_[2], 3, 10, 20, 30, 40));
    // Channel 3 was written and 4 is read: 4 - 1 = 3, the same channel. That makes 0 invalid for
    // reading, as the refusal below shows.
    EXPECT_TRUE(DVR_GetVideoEffect(Inst(2), login_[2], 4, &b, &c, &s, &hue));
    EXPECT_EQ(b, 10);
    EXPECT_EQ(hue, 40);
    EXPECT_FALSE(DVR_GetVideoEffect(Inst(2), login_[2], 0, &b, &c, &s, &hue));
    EXPECT_TRUE(Logged("read with channel + 1"));
    EXPECT_NE(Control("{\"op\":\"effects\",\"name\":\"Hall NVR\",\"channel\":3}").find("\"saturation\":30"),
              std::string::npos);
    EXPECT_TRUE(DVR_GetDefaultVideoEffect(Inst(2), login_[2], &b, &c, &s, &hue));
    EXPECT_EQ(b, 128);
    // Type 3 takes the live player as its handle.
    LONG p3 = Start(3, 0, video[0]);
    EXPECT_TRUE(DVR_SetVideoEffect(Inst(3), p3, 0, 100, 128, 128, 128));
    EXPECT_TRUE(DVR_GetVideoEffect(Inst(3), p3, 1, &b, &c, &s, &hue));
    EXPECT_EQ(b, 100);
}

TEST_F(Live, ControlFaultsMakeTheCallsFail) {
    VideoWindows video(1, 176, 144);
    LONG player = Start(2, 0, video[0]);
    ASSERT_GE(player, 1000);
    const std::wstring path = Shots() + L"fault.h264";
    Control(R"({"op":"fault","stop":true,"save":true,"audio":true,"talk":true,"effects":true})");
    // The failed stop leaves the player running, and the calls below go on using it.
    EXPECT_FALSE(DVR_StopRealPlay(Inst(2), player, login_[2]));
    EXPECT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(path).c_str(), 0, 0, -1), 0);
    EXPECT_FALSE(DVR_StartPlayAudio(Inst(2), player, 0, 0));
    EXPECT_EQ(DVR_StartTalk(Inst(2), login_[2], 0), 0);
    LONG b, c, s, h;
    EXPECT_FALSE(DVR_GetVideoEffect(Inst(2), login_[2], 1, &b, &c, &s, &h));
    Control(R"({"op":"fault","stop":false,"save":false,"stop_save":true,"start":true})");
    ASSERT_EQ(DVR_SaveRealData(Inst(2), player, Narrow(path).c_str(), 0, 0, -1), 1);
    EXPECT_FALSE(DVR_StopSaveRealData(Inst(2), player, 0, 0, -1));
    // The request itself is still accepted, as Start expects; the fault shows only in the answer
    // -1.
    EXPECT_EQ(Start(2, 1, video[0]), -1);
    Control(R"({"op":"fault","stop_save":false})");
    // The stop that failed left the recording open, so once the fault is cleared the same stop
    // succeeds.
    EXPECT_TRUE(DVR_StopSaveRealData(Inst(2), player, 0, 0, -1));
    EXPECT_TRUE(DVR_StopRealPlay(Inst(2), player, login_[2]));
}

TEST_F(Live, NotifyWindowGoneAtAnswerTimeStopsThePlayer) {
    VideoWindows video(1, 176, 144);
    Inbox gone;
    // Holding the answers gives the test time to destroy the notify window between the accepted
    // request and its answer.
    Control("{\"op\":\"hold\"}");
    ASSERT_EQ(DVR_RealPlay(Inst(2), login_[2], 0, video[0], gone.hwnd(), 0, 0, 0), 1);
    DestroyWindow(gone.hwnd());
    Control("{\"op\":\"release\"}");
    // With its window gone, no message can tell the test that the answer has been dealt with, so
    // the flush comes between the release and the look at the log.
    Control("{\"op\":\"flush\"}");
    EXPECT_TRUE(Logged("the notify window is gone; the player is stopped"));
    EXPECT_EQ(Control("{\"op\":\"players\"}"), "{\"players\":[]}");
}

// Run by the no-codec check from a folder without the codec DLLs.
TEST(LiveWithoutCodec, StartAnswersMinusOneWithAWarning) {
    // If the DLL loads, the condition this test is about does not hold, so it is skipped. That
    // happens before DVR_Init, and nothing is left to clean up.
    HMODULE probe = LoadLibraryW(L"avcodec-59.dll");
    if (probe) {
        FreeLibrary(probe);
        GTEST_SKIP() << "avcodec-59.dll is here";
    }
    ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
    Control(kWorld);
    Inbox inbox;
    DvrLoginBlock block{};
    std::strcpy(block.address, "192.0.2.42");
    block.port = 6000;
    std::strcpy(block.userName, "admin");
    std::strcpy(block.password, "pw");
    block.notifyWnd = inbox.hwnd();
    block.flag = 1;
    BYTE info[300];
    block.deviceInfo = info;
    ASSERT_EQ(DVR_Login(DVR_GetInstance(2), &block), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return !inbox.blocks.empty(); }));
    // The start is accepted here too; the lack of the codec shows only in the answer. No picture
    // can come, so no video window is given.
    ASSERT_EQ(DVR_RealPlay(DVR_GetInstance(2), inbox.blocks[0].loginId, 0, nullptr, inbox.hwnd(), 0, 0, 0), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return !inbox.Results().empty(); }));
    EXPECT_EQ(inbox.Results()[0], -1);
    EXPECT_TRUE(Logged("avcodec-59.dll not found"));
    // This test does not use the fixture, so it has to clean the library up itself, while the
    // inbox still exists.
    DVR_Cleanup();
}
