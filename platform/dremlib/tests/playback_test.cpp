// Dremlib.dll's record search and playback by time through dremlib.h, under
// the stand-in's manual clock: each search road, each device type's start,
// control and stop, DevType 2's answers at a message-only window, the OSD time,
// the overlay's window references and the picture of a paused playback.
#include "dremlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dremlib_test_kit.h"
#include "vistrel/high_place.h"
#include "winrig.h"

using dremtest::Bmp;
using dremtest::Control;
using dremtest::Logged;
using dremtest::Num;
using dremtest::ReadBmp;

namespace {

long long Frames(LONG playback) {
    const std::string all = Control("{\"op\":\"playbacks\"}");
    const size_t at = all.find("\"playback\":" + std::to_string(playback));
    return at == std::string::npos ? -1 : Num(all.substr(all.rfind('{', at)), "frames_drawn");
}

void Advance(int ms) { Control("{\"op\":\"clock\",\"advance_ms\":" + std::to_string(ms) + "}"); }

// Recordings of 14 December 2026 on channels 1 and 2 of every device: 10:00
// to 10:10 and 10:20 to 10:30 (a gap between).
const char* kRecordings = R"("recordings":[
    {"channel":1,"start":"2026-12-14 10:00:00","end":"2026-12-14 10:09:59"},
    {"channel":1,"start":"2026-12-14 10:20:00","end":"2026-12-14 10:29:59","type":3},
    {"channel":2,"start":"2026-12-14 10:00:00","end":"2026-12-14 10:09:59"}])";

std::string World() {
    std::string devices;
    const char* kinds[] = {R"("name":"Dvr","type":0,"address":"192.0.2.40","port":8000)",
                           R"("name":"Orx","type":1,"address":"192.0.2.41","port":5002)",
                           R"("name":"Nvr","type":2,"address":"192.0.2.42","port":6000,"playback_stream":"sub")",
                           R"("name":"Ipc","type":3,"address":"192.0.2.43","port":9000)"};
    for (int t = 0; t < 4; ++t) {
        devices += std::string(t ? "," : "") + "{" + kinds[t] +
                   R"(,"users":[{"name":"admin","password":"pw"}],"channels":4,)" + kRecordings + "}";
    }
    // A DevType 1 device of 32 channels, logged in by the test that needs it.
    devices += R"(,{"name":"Orx32","type":1,"address":"192.0.2.44","port":5002,"channels":32,)"
               R"("users":[{"name":"admin","password":"pw"}],)" +
               std::string(kRecordings) + "}";
    return R"({"op":"world","world":{"frame_rate":25,"devices":[)" + devices + "]}}";
}

struct VideoWindow {
    HWND hwnd;
    VideoWindow(int x, int w, int h) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"DremlibPlaybackVideo";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, x, 10, w, h, nullptr,
                               nullptr, wc.hInstance, nullptr);
        rig::Pump();
    }
    ~VideoWindow() { DestroyWindow(hwnd); }
};

void PutSix(LONG* p, int y, int mo, int d, int h, int mi, int s) {
    p[0] = y, p[1] = mo, p[2] = d, p[3] = h, p[4] = mi, p[5] = s;
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
        LONG r = 0;
        std::string reply = Control(World(), &r);
        ASSERT_GE(r, 0) << reply;
        Control(R"({"op":"clock","at":"2026-12-14 12:00:00"})");
        const char* addresses[] = {"192.0.2.40", "192.0.2.41", "192.0.2.42", "192.0.2.43"};
        const int ports[] = {8000, 5002, 6000, 9000};
        // The block of an answer is read while its message is handled.
        sink_.onMessage = [&](const rig::MessageSink::Message& m) {
            if (m.msg != WM_DEVICE_EVENT || !m.lParam) return;
            const auto* b = reinterpret_cast<const DvrLoginBlock*>(m.lParam);
            for (int t = 0; t < 4; ++t)
                if (std::strcmp(b->address, addresses[t]) == 0) login_[t] = b->loginId;
        };
        for (int t = 0; t < 4; ++t) {
            std::memset(&blocks_[t], 0, sizeof blocks_[t]);
            std::strcpy(blocks_[t].address, addresses[t]);
            blocks_[t].port = ports[t];
            std::strcpy(blocks_[t].userName, "admin");
            std::strcpy(blocks_[t].password, "pw");
            blocks_[t].notifyWnd = sink_.hwnd();
            blocks_[t].flag = t == 1 || t == 2 ? 1 : 0;
            blocks_[t].deviceInfo = info_[t];
            ASSERT_EQ(DVR_Login(DVR_GetInstance(t), &blocks_[t]), 1);
        }
        ASSERT_TRUE(sink_.WaitFor(WM_DEVICE_EVENT, 4));
        sink_.onMessage = nullptr;
        for (int t = 0; t < 4; ++t) ASSERT_GT(login_[t], 0) << t;
        sink_.Clear();
    }
    void TearDown() override {
        DVR_Cleanup();
        // Events still queued carry blocks the cleanup freed: they go unread.
        for (MSG m; PeekMessageW(&m, sink_.hwnd(), WM_DEVICE_EVENT, WM_DEVICE_EVENT, PM_REMOVE);) {}
        Control(R"({"op":"clear_log"})");
    }

    LONG Inst(int type) const { return DVR_GetInstance(type); }

    PlaybackCond Cond(LONG channel, int h, int mi, int s) const {
        PlaybackCond c{};
        c.channel = channel;
        PutSix(c.start, 2026, 12, 14, h, mi, s);
        PutSix(c.stop, 2026, 12, 14, 23, 59, 59);
        return c;
    }
    // A DevType 2 start and its answer: the handle, 0 when refused.
    LONG StartNvr(DWORD mask, int h, int mi, int s, PlaybackWindowList* list) {
        PlaybackCond c = Cond(LONG(mask), h, mi, s);
        const size_t before = sink_.Seen(WM_PLAYBACK_STARTED).size();
        EXPECT_EQ(DVR_PlayBackByTime_V40(Inst(2), login_[2], list, &c, LONG_PTR(sink_.hwnd()), 0), 1);
        EXPECT_TRUE(sink_.WaitFor(WM_PLAYBACK_STARTED, before + 1));
        auto seen = sink_.Seen(WM_PLAYBACK_STARTED);
        return seen.size() > before ? LONG(seen[before].wParam) : -1;
    }

    rig::MessageSink sink_;
    DvrLoginBlock blocks_[4];
    BYTE info_[4][512] = {};
    LONG login_[4] = {};
};

TEST_F(Playback, EveryRoadFindsTheDaysRecordings) {
    // V40 road, channel 1 from 1, all types, the month.
    FindCondV40 cond{};
    cond.channel = 1;
    cond.fileType = 0xFF;
    cond.value8 = 0xFF;
    PutSix(cond.start, 2026, 12, 1, 0, 0, 0);
    PutSix(cond.end, 2026, 12, 31, 23, 59, 59);
    Control(R"({"op":"fault","search_busy":1})");
    const LONG find = DVR_FindFile_V40(Inst(0), login_[0], &cond);
    ASSERT_GE(find, 0);
    RecordFileEntry e{};
    EXPECT_EQ(DVR_FindNextFile_V30(Inst(0), find, &e), 1002);
    std::vector<std::string> starts;
    for (LONG r; (r = DVR_FindNextFile_V30(Inst(0), find, &e)) == 1000;) {
        char b[32];
        std::snprintf(b, sizeof b, "%02ld:%02ld-%02ld:%02ld %d", e.start[3], e.start[4], e.end[3], e.end[4],
                      e.fileType);
        starts.push_back(b);
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"10:00-10:09 0", "10:20-10:29 2"}));
    EXPECT_TRUE(DVR_FindClose_V30(Inst(0), find));
    EXPECT_EQ(DVR_FindNextFile_V30(Inst(0), find, &e), -1);
    EXPECT_TRUE(Logged("warning: DVR_FindNextFile_V30: not an open V40 search"));

    // List road: the day, all types; items capped by offset 164.
    std::vector<FindListItem> items(1024);
    FindCondV40 list{};
    list.value8 = 0xFF;
    list.maxItems = 1024;
    list.items = items.data();
    PutSix(items[0].start, 2026, 12, 14, 0, 0, 0);
    PutSix(items[0].end, 2026, 12, 14, 23, 59, 59);
    ASSERT_EQ(DVR_FindFile_V40(Inst(1), login_[1], &list), 1);
    // DevType 1 files are device-wide: the entries of channels 1 and 2 both count.
    ASSERT_EQ(list.itemCount, 3);
    EXPECT_STREQ(items[0].fileName, "all_20261214100000.h264");
    EXPECT_EQ(items[2].start[3], 10);
    EXPECT_EQ(items[2].start[4], 20);
    EXPECT_EQ(items[2].fileType, 4u);  // alarm

    // FindFile road: channel mask, span, 24-byte items with file type 3 (alarm).
    PackedDateTime a{0, 0, 0, 0, 1, 12, 2026}, b{59, 59, 23, 0, 31, 12, 2026};
    const LONG ff = DVR_FindFile(Inst(2), login_[2], 1, &a, &b, 3);
    ASSERT_NE(ff, 0);
    FindFileItem item{};
    ASSERT_TRUE(DVR_FindNextFile(Inst(2), ff, &item, 3));
    EXPECT_EQ(item.start.hour, 10);
    EXPECT_EQ(item.start.minute, 20);
    EXPECT_EQ(item.start.month, 11);
    EXPECT_EQ(item.start.year, 126);
    EXPECT_EQ(item.extra, 3);
    EXPECT_FALSE(DVR_FindNextFile(Inst(2), ff, &item, 3));
    EXPECT_TRUE(DVR_FindFileClose(Inst(2), ff, 3));

    // The wrong road for a device, and a refused road.
    EXPECT_EQ(DVR_FindFile(Inst(0), login_[0], 1, &a, &b, 0), 0);
    EXPECT_TRUE(Logged("searches with DVR_FindFile_V40"));
    Control(R"({"op":"fault","search":true})");
    EXPECT_EQ(DVR_FindFile(Inst(3), login_[3], 1, &a, &b, 0), 0);
    EXPECT_EQ(DVR_FindFile_V40(Inst(0), login_[0], &cond), -1);
}

TEST_F(Playback, StartControlAndStopOfTypesZeroOneAndThree) {
    VideoWindow video(10, 176, 144);
    PlaybackWindowList one{};
    one.windows[0] = video.hwnd;
    // Type 0: a handle, nothing before code 1, a player index for the stop.
    PlaybackCond c = Cond(1, 10, 0, 0);
    const LONG h0 = DVR_PlayBackByTime_V40(Inst(0), login_[0], &one, &c, 0, 0);
    ASSERT_GT(h0, 0);
    EXPECT_EQ(DVR_PlayBackControl(Inst(0), h0, 3, 0), 0);
    EXPECT_EQ(DVR_PlayBackControl(Inst(0), h0, 1, 0), 1);
    EXPECT_EQ(DVR_PlayBackControl(Inst(0), h0, 8, 0), 1);
    EXPECT_TRUE(DVR_RefreshPlay(Inst(0), h0));
    EXPECT_EQ(DVR_PlayBackControl(Inst(0), h0, 7, 0), 1);
    const LONG index = DVR_GetPlayBackPlayerIndex(Inst(0), h0);
    EXPECT_GE(index, 6000);
    EXPECT_TRUE(DVR_SetDecCallBack(Inst(0), index, nullptr));
    LONG six[6] = {};
    ASSERT_TRUE(DVR_GetPlayBackOsdTime(Inst(0), h0, six));
    EXPECT_EQ(six[0], 2026);
    EXPECT_EQ(six[3], 10);
    EXPECT_TRUE(DVR_StopPlayBack(Inst(0), h0, nullptr));
    EXPECT_EQ(DVR_PlayBackControl(Inst(0), h0, 4, 0), 0);
    EXPECT_TRUE(Logged("warning: DVR_PlayBackControl: not a running playback"));
    // Nothing recorded at that channel: -1.
    PlaybackCond none = Cond(4, 10, 0, 0);
    EXPECT_EQ(DVR_PlayBackByTime_V40(Inst(0), login_[0], &one, &none, 0, 0), -1);

    // Type 1: the named file, channels by DVR_SetRemotePlayChannel, code 3 starts.
    PlaybackWindowList all{};
    all.windows[0] = video.hwnd;
    char name[64] = "all_20261214102000.h264";
    PlaybackCond c1 = Cond(1, 0, 0, 0);
    const LONG h1 = DVR_PlayBackByTime_V40(Inst(1), login_[1], &all, &c1, LONG_PTR(name), 0);
    ASSERT_GT(h1, 0);
    EXPECT_TRUE(DVR_SetRemotePlayChannel(Inst(1), h1, 1));
    EXPECT_EQ(DVR_PlayBackControl(Inst(1), h1, 3, 0), 1);
    ASSERT_TRUE(DVR_GetPlayBackOsdTime(Inst(1), h1, six));
    EXPECT_EQ(six[4], 20);  // the named file's start
    EXPECT_FALSE(DVR_PlayIsEnd(Inst(1), h1));
    Advance(10 * 60 * 1000);
    EXPECT_TRUE(DVR_PlayIsEnd(Inst(1), h1));
    EXPECT_EQ(DVR_PlayBackControl(Inst(1), h1, 8, 0), 1);
    EXPECT_TRUE(DVR_StopPlayBack(Inst(1), h1, nullptr));
    char missing[64] = "no such file";
    EXPECT_EQ(DVR_PlayBackByTime_V40(Inst(1), login_[1], &all, &c1, LONG_PTR(missing), 0), 0);

    // Type 3: code 1 starts, 2 before the stop; PackedDateTime OSD time.
    PlaybackCond c3 = Cond(1, 10, 5, 0);
    const LONG h3 = DVR_PlayBackByTime_V40(Inst(3), login_[3], &one, &c3, LONG_PTR(sink_.hwnd()), 0);
    ASSERT_GT(h3, 0);
    EXPECT_EQ(DVR_PlayBackControl(Inst(3), h3, 1, 0), 1);
    PackedDateTime osd{};
    ASSERT_TRUE(DVR_GetPlayBackOsdTime(Inst(3), h3, &osd));
    EXPECT_EQ(osd.minute, 5);
    EXPECT_EQ(osd.month, 12);
    EXPECT_EQ(osd.year, 2026);
    EXPECT_EQ(DVR_PlayBackControl(Inst(3), h3, 2, 0), 1);
    EXPECT_TRUE(DVR_StopPlayBack(Inst(3), h3, sink_.hwnd()));
    EXPECT_FALSE(DVR_StopPlayBack(Inst(3), h3, sink_.hwnd()));
    // Only DevType 2 answers by message.
    EXPECT_TRUE(sink_.Seen(WM_PLAYBACK_STARTED).empty());
    EXPECT_TRUE(sink_.Seen(WM_PLAYBACK_FAILED).empty());
}

TEST_F(Playback, TypeTwoAnswersByMessageInOrder) {
    PlaybackWindowList list{};
    const LONG h = StartNvr(1, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(DVR_StopPlayBack(Inst(2), h, sink_.hwnd()));
    ASSERT_TRUE(sink_.WaitFor(WM_PLAYBACK_FAILED));
    // Refused (fault): STARTED with 0, no FAILED.
    Control(R"({"op":"fault","playback":true})");
    EXPECT_EQ(StartNvr(1, 10, 0, 0, &list), 0);
    Control(R"({"op":"fault","playback":false})");
    // Held: nothing arrives until the release.
    Control(R"({"op":"hold"})");
    PlaybackCond c = Cond(1, 10, 0, 0);
    EXPECT_EQ(DVR_PlayBackByTime_V40(Inst(2), login_[2], &list, &c, LONG_PTR(sink_.hwnd()), 0), 1);
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(sink_.Seen(WM_PLAYBACK_STARTED).size(), 2u);
    Control(R"({"op":"release"})");
    ASSERT_TRUE(sink_.WaitFor(WM_PLAYBACK_STARTED, 3));
    const LONG h2 = LONG(sink_.Seen(WM_PLAYBACK_STARTED)[2].wParam);
    ASSERT_GT(h2, 0);
    // The end of the data ends it too.
    Advance(40 * 60 * 1000);
    ASSERT_TRUE(sink_.WaitFor(WM_PLAYBACK_FAILED, 2));
    ASSERT_TRUE(DVR_StopPlayBack(Inst(2), h2, sink_.hwnd()));
    ASSERT_TRUE(sink_.WaitFor(WM_PLAYBACK_FAILED, 3));
    std::vector<std::pair<UINT, WPARAM>> order;
    for (const auto& m : sink_.Seen())
        if (m.msg == WM_PLAYBACK_STARTED || m.msg == WM_PLAYBACK_FAILED) order.push_back({m.msg, m.wParam});
    const std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_PLAYBACK_STARTED, WPARAM(h)},  {WM_PLAYBACK_FAILED, WPARAM(h)},  {WM_PLAYBACK_STARTED, 0},
        {WM_PLAYBACK_STARTED, WPARAM(h2)}, {WM_PLAYBACK_FAILED, WPARAM(h2)}, {WM_PLAYBACK_FAILED, WPARAM(h2)}};
    EXPECT_EQ(order, want);

    // A lost connection ends it as well.
    const LONG h3 = StartNvr(1, 10, 0, 0, &list);
    ASSERT_GT(h3, 0);
    Control(R"({"op":"drop","name":"Nvr"})");
    ASSERT_TRUE(sink_.WaitFor(WM_PLAYBACK_FAILED, 4));
    EXPECT_EQ(LONG(sink_.Seen(WM_PLAYBACK_FAILED)[3].wParam), h3);
    EXPECT_TRUE(Logged("(connection lost)"));
}

// A program that stops a playback and closes its window before the late end arrives
// did nothing wrong: the end finds no window, and no warning is logged.
TEST_F(Playback, TypeTwoEndOfAStopToAWindowClosedSinceIsNoWarning) {
    PlaybackWindowList list{};
    const LONG h = StartNvr(1, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    auto notify = std::make_unique<rig::MessageSink>();
    const HWND gone = notify->hwnd();
    Control(R"({"op":"hold"})");
    ASSERT_TRUE(DVR_StopPlayBack(Inst(2), h, gone));
    notify.reset();
    ASSERT_FALSE(IsWindow(gone));
    Control(R"({"op":"release"})");
    ASSERT_TRUE(rig::PumpUntil([] { return Logged("(the window is gone)"); }, 10000));
    EXPECT_FALSE(Logged("warning: WM_PLAYBACK_FAILED"));
}

TEST_F(Playback, OsdTimeFollowsPauseStepAndSeek) {
    PlaybackWindowList list{};
    const LONG h = StartNvr(1, 10, 9, 50, &list);
    ASSERT_GT(h, 0);
    auto osd = [&] {
        PackedDateTime t{};
        EXPECT_TRUE(DVR_GetPlayBackOsdTime(Inst(2), h, &t));
        char b[16];
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        return std::string(b);
    };
    Advance(4000);
    EXPECT_EQ(osd(), "10:09:54");
    EXPECT_EQ(DVR_PlayBackControl(Inst(2), h, 0, 0), 1);
    Advance(5000);
    EXPECT_EQ(osd(), "10:09:54");
    for (int i = 0; i < 25; ++i) EXPECT_EQ(DVR_PlayBackControl(Inst(2), h, 5, 0), 1);
    EXPECT_EQ(osd(), "10:09:55");  // 25 frames are a second
    EXPECT_EQ(DVR_PlayBackControl(Inst(2), h, 3, 0), 1);
    Advance(7000);
    EXPECT_EQ(osd(), "10:20:02");  // the gap from 10:10 to 10:20 skipped
    PackedDateTime to{0, 25, 10, 0, 14, 12, 2026};
    EXPECT_EQ(DVR_PlayBackControl(Inst(2), h, 10, LONG_PTR(&to)), 1);
    EXPECT_EQ(osd(), "10:25:00");
    EXPECT_EQ(DVR_PlayBackControl(Inst(2), h, 99, 0), 0);
    EXPECT_TRUE(Logged("warning: DVR_PlayBackControl: control code 99 unknown"));
    DVR_StopPlayBack(Inst(2), h, sink_.hwnd());
}

// The control entry names the window each channel of a playback is drawn into:
// for DevType 2 the k-th channel of the mask in the k-th window of the list.
TEST_F(Playback, PlaybacksNameTheWindowOfEachShownChannel) {
    VideoWindow w0(10, 176, 144), w1(200, 176, 144);
    PlaybackWindowList list{};
    list.windows[0] = w0.hwnd;
    list.windows[1] = w1.hwnd;
    const LONG h = StartNvr(0x5, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    const std::string all = Control("{\"op\":\"playbacks\"}");
    const std::string want = "\"windows\":[{\"channel\":0,\"window\":" + std::to_string(uintptr_t(w0.hwnd)) +
                             "},{\"channel\":2,\"window\":" + std::to_string(uintptr_t(w1.hwnd)) + "}]";
    EXPECT_NE(all.find(want), std::string::npos) << all;
    ASSERT_TRUE(DVR_StopPlayBack(Inst(2), h, sink_.hwnd()));
}

std::mutex g_mu;
std::vector<void*> g_refs;
std::atomic<int> g_calls{0};

void CALLBACK Overlay(HDC, LONG, LONG, void* ref) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_refs.push_back(ref);
    ++g_calls;
}

TEST_F(Playback, OverlayGetsEachChannelsReferenceAndNothingAfterTheStop) {
    VideoWindow w0(10, 176, 144), w1(200, 176, 144);
    PlaybackWindowList list{};
    list.windows[0] = w0.hwnd;
    list.windows[1] = w1.hwnd;
    const LONG h = StartNvr(0x3, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    vistrel_test::HighPlaced<int> ref0(0), ref1(1);  // whole addresses: above 4 GiB on win64
    {
        void* refs[16] = {ref0.get(), ref1.get()};
        ASSERT_TRUE(DVR_RigisterDrawFun(Inst(2), h, reinterpret_cast<DVR_DrawCallback>(Overlay), 0x3, 0, refs, 3));
        std::memset(refs, 0, sizeof refs);  // the library keeps its own copy
    }
    ASSERT_TRUE(rig::PumpUntil([] {
        std::lock_guard<std::mutex> lock(g_mu);
        return std::set<void*>(g_refs.begin(), g_refs.end()).size() >= 2;
    }));
    {
        std::lock_guard<std::mutex> lock(g_mu);
        EXPECT_EQ(std::set<void*>(g_refs.begin(), g_refs.end()), (std::set<void*>{ref0.get(), ref1.get()}));
    }
    ASSERT_TRUE(DVR_StopPlayBack(Inst(2), h, sink_.hwnd()));
    const int after = g_calls;
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(g_calls.load(), after);
}

// The paused picture at 10:00:00.480 is frame 12 of the channel's clip (25
// frames a second from the even second); the script compares it with ffmpeg's.
TEST_F(Playback, PausedPictureIsTheClipsFrameAtTheClock) {
    VideoWindow video(10, 352, 288);
    PlaybackWindowList list{};
    list.windows[0] = video.hwnd;
    const LONG h = StartNvr(1, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    Advance(480);
    ASSERT_EQ(DVR_PlayBackControl(Inst(2), h, 0, 0), 1);
    const long long drawn = Frames(h);
    ASSERT_TRUE(rig::PumpUntil([&] { return Frames(h) >= drawn + 2; }))
        << Control("{\"op\":\"playbacks\"}") << Control("{\"op\":\"log\"}");
    rig::Image shot = rig::Capture(video.hwnd, true);
    ASSERT_EQ(shot.width, 352);
    ASSERT_EQ(shot.height, 288);
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    ASSERT_TRUE(rig::SaveBmp(shot, dir + L"playback-paused.bmp"));
    FILE* f = _wfopen((dir + L"playback-paused.txt").c_str(), L"wb");
    ASSERT_TRUE(f);
    std::fputs("13\n", f);  // ffmpeg numbers frames from 1
    std::fclose(f);
    DVR_StopPlayBack(Inst(2), h, sink_.hwnd());
}

// The texts the stand-in writes on a playback picture (device name, time) leave the
// clip's own texts alone (channel text at the top left, clock at the bottom left) and
// do not cover each other: the picture differs from ffmpeg's frame only in two bands
// of rows with a clear row between them, right of the channel text.
TEST_F(Playback, PictureTextsCoverNeitherTheClipsTextsNorEachOther) {
    VideoWindow video(10, 352, 288);
    PlaybackWindowList list{};
    list.windows[0] = video.hwnd;
    const LONG h = StartNvr(1, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    Advance(480);
    ASSERT_EQ(DVR_PlayBackControl(Inst(2), h, 0, 0), 1);
    const long long drawn = Frames(h);
    ASSERT_TRUE(rig::PumpUntil([&] { return Frames(h) >= drawn + 2; }));
    const rig::Image shot = rig::Capture(video.hwnd, true);
    DVR_StopPlayBack(Inst(2), h, sink_.hwnd());
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    rig::SavePng(shot, rig::ProgramDir() + L"screenshots\\playback-texts.png");
    Bmp want;
    ASSERT_TRUE(ReadBmp(rig::ProgramDir() + L"testdata\\dremlib\\CH01-sub-13.bmp", want));
    ASSERT_EQ(shot.width, want.width);
    ASSERT_EQ(shot.height, want.height);
    const int w = shot.width, ht = shot.height;
    auto written = [&](int x, int y) {  // the stand-in wrote here: far from the decoded pixel
        const unsigned got = shot.At(x, y);
        const uint8_t* ref = &want.bgr[(size_t(y) * w + x) * 3];
        return std::abs(int(got & 0xff) - ref[0]) > 64 || std::abs(int(got >> 8 & 0xff) - ref[1]) > 64 ||
               std::abs(int(got >> 16 & 0xff) - ref[2]) > 64;
    };
    std::vector<int> rows(size_t(ht), 0);
    int channelText = 0, clock = 0;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            if (!written(x, y)) continue;
            ++rows[size_t(y)];
            if (x < w * 3 / 10 && y < ht / 5) ++channelText;  // the clip's counters and channel text
            if (x < w / 2 && y >= ht * 3 / 4) ++clock;
        }
    EXPECT_EQ(channelText, 0) << "over the channel's text";
    EXPECT_EQ(clock, 0) << "over the clock";
    std::vector<std::pair<int, int>> bands;  // [first, last] rows with writing
    for (int y = 0; y < ht; ++y) {
        if (!rows[size_t(y)]) continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.push_back({y, y});
    }
    ASSERT_EQ(bands.size(), 2u) << "the name and the time, each on its own line";
    EXPECT_LT(bands[1].first, ht / 4);
}

// A clip of a playback channel records the frames that play into an AVI
// file, closed before the stop returns; the script reads it with ffprobe and
// ffmpeg. A clip still open at the playback's stop is closed with a warning.
TEST_F(Playback, ClipOfAChannelIsAnAviOfThePlayedFrames) {
    VideoWindow w0(10, 176, 144), w1(200, 176, 144);
    PlaybackWindowList list{};
    list.windows[0] = w0.hwnd;
    list.windows[1] = w1.hwnd;
    const LONG h = StartNvr(0x3, 10, 0, 0, &list);
    ASSERT_GT(h, 0);
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring path = dir + L"playback-clip.avi";
    DeleteFileW(path.c_str());
    std::string narrow(path.begin(), path.end());
    EXPECT_EQ(DVR_SaveRealData(Inst(2), h, "", 0, 1, 1), 0) << "empty path";
    EXPECT_EQ(DVR_SaveRealData(Inst(2), h, (narrow + "\\no\\such.avi").c_str(), 0, 1, 1), 0);
    EXPECT_EQ(DVR_SaveRealData(Inst(2), h, narrow.c_str(), 0, 1, 2), 0) << "channel 2 is not shown";
    EXPECT_TRUE(Logged("channel argument 2 in the wrong base"));
    ASSERT_EQ(DVR_SaveRealData(Inst(2), h, narrow.c_str(), 0, 1, 1), 1);
    EXPECT_EQ(DVR_SaveRealData(Inst(2), h, (narrow + ".2").c_str(), 0, 1, 1), 0) << "channel 1 records";
    const std::string other = narrow + ".ch0.avi";
    ASSERT_EQ(DVR_SaveRealData(Inst(2), h, other.c_str(), 0, 1, 0), 1);
    for (int step = 0; step < 10; ++step) {
        const long long drawn = Frames(h);
        Advance(200);
        ASSERT_TRUE(rig::PumpUntil([&] { return Frames(h) > drawn; }));
    }
    Control(R"({"op":"clear_log"})");
    ASSERT_TRUE(DVR_StopSaveRealData(Inst(2), h, 0, 1, 1));
    const std::string log = Control("{\"op\":\"log\"}");
    const size_t at = log.find(" frames");
    ASSERT_NE(at, std::string::npos) << log;
    const long long frames = std::atoll(log.c_str() + log.rfind(' ', at - 1) + 1);
    EXPECT_GE(frames, 25) << log;
    EXPECT_FALSE(DVR_StopSaveRealData(Inst(2), h, 0, 1, 1)) << "stopped already";
    FILE* f = _wfopen(path.c_str(), L"rb");
    ASSERT_TRUE(f);
    std::vector<char> head(8192);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    ASSERT_GT(head.size(), 12u);
    EXPECT_EQ(std::string(head.data(), 4), "RIFF");
    EXPECT_NE(std::string(head.begin(), head.end()).find("DevType=2 channels=1"), std::string::npos);
    f = _wfopen((dir + L"playback-clip.txt").c_str(), L"wb");
    ASSERT_TRUE(f);
    std::fprintf(f, "%lld\n", frames);
    std::fclose(f);

    ASSERT_TRUE(DVR_StopPlayBack(Inst(2), h, sink_.hwnd()));
    EXPECT_TRUE(Logged("stopped while channel 0 recorded"));
    HANDLE sole = CreateFileA(other.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(sole, INVALID_HANDLE_VALUE) << "closed with the playback";
    CloseHandle(sole);
    DeleteFileA(other.c_str());
}

// A playback ends with its connection: its clip is closed before the 206 goes out, and its
// handle is no playback's any more. The caller's logout with them running is warned of (it
// should have stopped them first); the device side closing the connection (a new world) is not.
TEST_F(Playback, APlaybackAndItsClipEndWithTheirConnection) {
    const struct {
        const char* how;
        bool logout;
    } cases[] = {{"a new world", false}, {"the caller's logout", true}};
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring wide = dir + L"playback-ended.avi";
    const std::string path(wide.begin(), wide.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (!login_[2]) {  // the world before closed the connection: a login again
            sink_.onMessage = [&](const rig::MessageSink::Message& m) {
                if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK && m.lParam)
                    login_[2] = reinterpret_cast<const DvrLoginBlock*>(m.lParam)->loginId;
            };
            ASSERT_EQ(DVR_Login(Inst(2), &blocks_[2]), 1);
            ASSERT_TRUE(rig::PumpUntil([&] { return login_[2] > 0; }));
            sink_.onMessage = nullptr;
        }
        VideoWindow w0(10, 176, 144);
        PlaybackWindowList list{};
        list.windows[0] = w0.hwnd;
        const LONG h = StartNvr(0x1, 10, 0, 0, &list);
        ASSERT_GT(h, 0);
        DeleteFileA(path.c_str());
        ASSERT_EQ(DVR_SaveRealData(Inst(2), h, path.c_str(), 0, 1, 0), 1);
        Control(R"({"op":"clear_log"})");
        if (c.logout)
            ASSERT_EQ(DVR_Logout(Inst(2), &blocks_[2]), 1);
        else
            Control(World());
        login_[2] = 0;
        const std::string playback = "playback " + std::to_string(h);
        if (c.logout) {
            EXPECT_TRUE(Logged("warning: " + playback + " ended: its device logged out while channel 0 recorded"));
            EXPECT_TRUE(Logged("warning: " + playback + " ended: its device logged out"));
        } else {
            EXPECT_TRUE(Logged(playback + " ended while channel 0 recorded"));
            EXPECT_TRUE(Logged(playback + " ended with its connection"));
            EXPECT_FALSE(Logged("warning")) << Control("{\"op\":\"log\"}");
        }
        HANDLE sole = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(sole, INVALID_HANDLE_VALUE) << "closed with the playback";
        if (sole != INVALID_HANDLE_VALUE) CloseHandle(sole);
        Control(R"({"op":"clear_log"})");
        EXPECT_FALSE(DVR_StopPlayBack(Inst(2), h, nullptr)) << "no playback's handle";
        EXPECT_EQ(Num(Control(R"({"op":"playbacks"})", nullptr, 4096), "playback"), -1) << "none left";
        DeleteFileA(path.c_str());
    }
}

// Live handles never take a number a playback holds, however many live starts came before
// (layout switches and tours start players all day): a recording of the live handle is a live
// recording, and the playback's stop leaves it open.
TEST_F(Playback, LiveHandlesStayApartFromPlaybackHandles) {
    VideoWindow video(10, 176, 144);
    PlaybackWindowList one{};
    one.windows[0] = video.hwnd;
    PlaybackCond c = Cond(1, 10, 0, 0);
    const LONG playback = DVR_PlayBackByTime_V40(Inst(0), login_[0], &one, &c, 0, 0);
    ASSERT_GT(playback, 0);
    LONG live = 0;
    for (int i = 0; i < 2001; ++i) {
        const LONG next = LONG(
            Num(Control(R"({"op":"live","name":"Dvr","channel":0,"record_bytes":1000})", nullptr, 4096), "player"));
        if (next <= 0) break;  // every live number taken
        live = next;
        if (live == playback) break;
    }
    ASSERT_GT(live, 0);
    EXPECT_NE(live, playback);
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::string path = std::string(dir.begin(), dir.end()) + "live-apart.avi";
    DeleteFileA(path.c_str());
    Control(R"({"op":"clear_log"})");
    ASSERT_EQ(DVR_SaveRealData(Inst(0), live, path.c_str(), 1, 0, -1), 1);
    EXPECT_FALSE(Logged("channel argument")) << "taken as a playback clip";
    EXPECT_TRUE(DVR_StopPlayBack(Inst(0), playback, nullptr));
    EXPECT_FALSE(Logged("recorded")) << "the playback's stop closed the live recording";
    EXPECT_TRUE(DVR_StopSaveRealData(Inst(0), live, 1, 0, -1)) << "still recording";
    DeleteFileA(path.c_str());
}

// A player ended by a logout keeps its number while the caller has not stopped its view: the
// numbers going round do not give it to another player meanwhile. What it recorded was closed
// with the logout, before its answer (206) went out: no stop of the recording is asked.
TEST_F(Playback, AnEndedPlayersNumberIsNotGivenOutWhileItsViewStandsAndItsRecordingEndsWithIt) {
    VideoWindow video(10, 176, 144);
    ASSERT_EQ(DVR_RealPlay(Inst(0), login_[0], 0, video.hwnd, sink_.hwnd(), 0x80000000u, 0, 0), 1);
    ASSERT_TRUE(sink_.WaitFor(WM_REALPLAY_RESULT));
    const LONG player = LONG(sink_.Seen(WM_REALPLAY_RESULT)[0].wParam);
    ASSERT_GT(player, 0);
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::string path = std::string(dir.begin(), dir.end()) + "ended-player.h264";
    ASSERT_EQ(DVR_SaveRealData(Inst(0), player, path.c_str(), 1, 0, -1), 1);
    ASSERT_EQ(DVR_Logout(Inst(0), &blocks_[0]), 1);
    EXPECT_TRUE(Logged("recording of player " + std::to_string(player) + " closed: its connection ended"));
    EXPECT_FALSE(DVR_StopSaveRealData(Inst(0), player, 1, 0, -1)) << "nothing left to stop";
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE) << "closed: opened alone";
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    for (int i = 0; i < 2000; ++i) {
        const LONG live = LONG(
            Num(Control(R"({"op":"live","name":"Ipc","channel":0,"record_bytes":1000})", nullptr, 4096), "player"));
        if (live <= 0) break;  // every free number taken
        ASSERT_NE(live, player) << "after " << i << " live starts";
    }
    DVR_StopRealPlay(Inst(0), player, 0);  // FALSE: the player ended; its view goes
    DeleteFileA(path.c_str());
    sink_.Clear();
}

// A recording whose writes failed says so in the log on the roads that close it besides its
// own stop: the stop of its view and the cleanup. (A playback's stop warns the same way; no
// file here fails only after a clip's headers were written.)
TEST_F(Playback, ARecordingThatLostDataSaysSoWhereverItIsClosed) {
    // Every write fails, as on a full disk (a link to /dev/full the build makes).
    const std::wstring link = rig::ProgramDir() + L"testdata\\dremlib\\full-disk.raw";
    // (Wine gives no attributes of a device: whether it opens tells whether it is there.)
    const auto there = [&] {
        const HANDLE h = CreateFileW(link.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    };
    ASSERT_TRUE(there()) << "the build makes it";
    const std::string fullPath(link.begin(), link.end());
    const char* full = fullPath.c_str();
    const struct {
        const char* name;
        bool cleanup;  // else the view's stop closes it
    } cases[] = {
        {"the stop of its view", false},
        {"the cleanup", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        VideoWindow video(10, 176, 144);
        ASSERT_EQ(DVR_RealPlay(Inst(0), login_[0], 0, video.hwnd, sink_.hwnd(), 0x80000000u, 0, 0), 1);
        ASSERT_TRUE(sink_.WaitFor(WM_REALPLAY_RESULT));
        const LONG player = LONG(sink_.Seen(WM_REALPLAY_RESULT)[0].wParam);
        ASSERT_GT(player, 0);
        ASSERT_EQ(DVR_SaveRealData(Inst(0), player, full, 1, 0, -1), 1);  // raw: nothing is removed
        Control(R"({"op":"clear_log"})");
        if (c.cleanup) {
            DVR_Cleanup();
            EXPECT_TRUE(Logged("still open at cleanup"));
        } else {
            EXPECT_TRUE(DVR_StopRealPlay(Inst(0), player, 0));
            EXPECT_TRUE(Logged("still recorded"));
        }
        EXPECT_TRUE(Logged("lost data")) << Control(R"({"op":"log"})");
        EXPECT_TRUE(there()) << "a raw recording is kept";
        sink_.Clear();
    }
}

// Polls a transfer until it leaves 0-99; every answer in order.
std::vector<LONG> PollDownload(LONG instance, LONG transfer) {
    std::vector<LONG> seen;
    for (int i = 0; i < 2000; ++i) {
        seen.push_back(DVR_GetDownloadPos(instance, transfer));
        if (seen.back() < 0 || seen.back() >= 100) break;
        Sleep(5);
    }
    return seen;
}

// Transfers by time (DevType 2) and dumps (DevType 1): 0 first, rising
// positions, 100 with the file closed; stops are harmless when repeated; a
// fault fails a transfer at its percent. The script reads the AVI.
TEST_F(Playback, DownloadsByTimeAndDumpsWriteTheirFiles) {
    Control(R"({"op":"download","pace":1000})");
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::string avi = std::string(dir.begin(), dir.end()) + "download.avi";
    PackedDateTime from{}, to{};
    from.year = to.year = 2026, from.month = to.month = 12, from.day = to.day = 14;
    from.hour = to.hour = 10, from.second = 0, to.second = 3;
    EXPECT_EQ(DVR_GetFileByTime(Inst(2), login_[2], 4, &from, &to, avi.c_str(), 0), 0) << "channels from 0";
    EXPECT_TRUE(Logged("channel argument 4 in the wrong base"));
    const LONG h = DVR_GetFileByTime(Inst(2), login_[2], 0, &from, &to, avi.c_str(), 0);
    ASSERT_GE(h, 4000);
    auto seen = PollDownload(Inst(2), h);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    HANDLE sole = CreateFileA(avi.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(sole, INVALID_HANDLE_VALUE) << "complete and closed at 100";
    CloseHandle(sole);
    Control(R"({"op":"clear_log"})");
    EXPECT_TRUE(DVR_StopGetFile(Inst(2), h));
    EXPECT_TRUE(DVR_StopGetFile(Inst(2), h)) << "a repeated stop is harmless";
    EXPECT_FALSE(Logged("warning")) << Control("{\"op\":\"log\"}");

    // A dump of channels 1 and 3 of the DevType 1 device, by its login id.
    const std::string dump = std::string(dir.begin(), dir.end()) + "dump.h264";
    RecordFileEntry entry{};
    std::strcpy(entry.fileName, "ch01_0001");
    const LONG start = LONG(1797242400);  // 2026-12-14 10:00:00 of the device's calendar
    ASSERT_TRUE(DVR_DumpOpen(Inst(1), login_[1], &entry, dump.c_str(), start, start + 2, 0x5, 0));
    EXPECT_FALSE(DVR_DumpOpen(Inst(1), login_[1], &entry, dump.c_str(), start, start + 2, 0x5, 0)) << "one per login";
    EXPECT_EQ(PollDownload(Inst(1), login_[1]).back(), 100);
    EXPECT_TRUE(DVR_StopGetFile(Inst(1), login_[1]));
    FILE* f = std::fopen(dump.c_str(), "rb");
    ASSERT_TRUE(f);
    std::string bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    EXPECT_NE(bytes.find("DevType=1 channels=0,2"), std::string::npos);
    EXPECT_NE(bytes.find("channel=2 time=2026-12-14 10:00:02"), std::string::npos);

    // A transfer failing at 40 percent.
    Control(R"({"op":"download","fail_at":40})");
    const LONG failing = DVR_GetFileByTime(Inst(3), login_[3], 0, &from, &to, (avi + ".fail").c_str(), 0);
    ASSERT_GE(failing, 4000);
    seen = PollDownload(Inst(3), failing);
    EXPECT_EQ(seen.back(), -1);
    DVR_StopGetFile(Inst(3), failing);
    Control(R"({"op":"download","never_start":false})");
    DeleteFileA((avi + ".fail").c_str());

    // A fixture recording written at once by the control entry.
    const std::string fixture = std::string(dir.begin(), dir.end()) + "fixture.avi";
    std::string fixed = fixture;
    for (char& c : fixed)
        if (c == '\\') c = '/';
    LONG r = 0;
    const std::string reply = Control(R"({"op":"write_recording","family":3,"channels":[0],)"
                                      R"("start":"2026-12-14 10:00:00","end":"2026-12-14 10:00:01","path":")" +
                                          fixed + "\"}",
                                      &r);
    EXPECT_GE(r, 0) << reply;
    HANDLE made = CreateFileA(fixture.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "written and closed";
    CloseHandle(made);
    DeleteFileA(fixture.c_str());
}

// A logout ends a running transfer of any kind: its position goes to -1 (a new login has
// another login id, so no resume could ever continue it).
TEST_F(Playback, ALogoutFailsARunningTransfer) {
    Control(R"({"op":"download","pace":250})");  // 30 s for this range
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::string avi = std::string(dir.begin(), dir.end()) + "logged-out.avi";
    PackedDateTime from{}, to{};
    from.year = to.year = 2026, from.month = to.month = 12, from.day = to.day = 14;
    from.hour = to.hour = 10, to.minute = 5;
    const LONG h = DVR_GetFileByTime(Inst(2), login_[2], 0, &from, &to, avi.c_str(), 0);
    ASSERT_GE(h, 4000);
    ASSERT_EQ(DVR_GetDownloadPos(Inst(2), h), 0);
    ASSERT_TRUE(rig::PumpUntil([&] { return Num(Control(R"({"op":"download"})"), "percent") >= 1; }, 20000));
    ASSERT_EQ(DVR_Logout(Inst(2), &blocks_[2]), 1);
    EXPECT_EQ(PollDownload(Inst(2), h).back(), -1);
    EXPECT_FALSE(DVR_SetResumeDownload(Inst(2), h));
    EXPECT_TRUE(DVR_StopGetFile(Inst(2), h));
    Control(R"({"op":"download","pace":2500})");
    DeleteFileA(avi.c_str());
}

// A device of 32 channels dumps any of them.
TEST_F(Playback, ADumpOfADeviceOfThirtyTwoChannels) {
    LONG login = 0;
    sink_.onMessage = [&](const rig::MessageSink::Message& m) {
        if (m.msg == WM_DEVICE_EVENT && m.lParam && m.wParam == 201)
            login = reinterpret_cast<const DvrLoginBlock*>(m.lParam)->loginId;
    };
    DvrLoginBlock block;
    std::memset(&block, 0, sizeof block);
    std::strcpy(block.address, "192.0.2.44");
    block.port = 5002;
    std::strcpy(block.userName, "admin");
    std::strcpy(block.password, "pw");
    block.notifyWnd = sink_.hwnd();
    block.flag = 1;
    BYTE info[512] = {};
    block.deviceInfo = info;
    ASSERT_EQ(DVR_Login(Inst(1), &block), 1);
    ASSERT_TRUE(sink_.WaitFor(WM_DEVICE_EVENT));
    sink_.onMessage = nullptr;
    ASSERT_GT(login, 0);
    std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::string dump = std::string(dir.begin(), dir.end()) + "dump32.h264";
    RecordFileEntry entry{};
    std::strcpy(entry.fileName, "ch01_0001");
    const LONG start = LONG(1797242400);  // 2026-12-14 10:00:00 of the device's calendar
    const struct {
        DWORD mask;
        bool ok;
    } cases[] = {{0x1, true}, {0x80000001u, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(DVR_DumpOpen(Inst(1), login, &entry, dump.c_str(), start, start + 1, c.mask, 0) != 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(PollDownload(Inst(1), login).back(), 100);
        }
        DVR_StopGetFile(Inst(1), login);
    }
    DeleteFileA(dump.c_str());
}

}  // namespace
