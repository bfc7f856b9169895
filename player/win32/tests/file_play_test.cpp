// Local-file instances and synchronised playback under Wine, through the exports: recording
// files made from the test clip play into windows; the draw callbacks log what was shown.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "library.h"
#include "media.h"
#include "qdplay/capture.h"
#include "qdplay/qdplay.h"
#include "rec_fixture.h"
#include "vistrel/high_place.h"
#include "winrig.h"

namespace qdplay {
namespace {

using qdplay_test::Bytes;
using qdplay_test::RecFrame;

constexpr uint64_t kStart = 1000000;

// The clip (20 frames, I frames at 0 and 10) repeated, 40 ms apart from start.
std::vector<RecFrame> Clip(int repeats, uint64_t start = kStart, bool audio = false) {
    std::vector<Bytes> units;
    const std::vector<Bytes> clip = hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"));
    for (int i = 0; i < repeats; ++i) units.insert(units.end(), clip.begin(), clip.end());
    return qdplay_test::ClipFrames(units, start, audio);
}

std::string WriteFile(const std::string& name, const Bytes& bytes) {
    CreateDirectoryW(L"filetest", nullptr);
    const std::string path = "filetest\\" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

std::vector<uint64_t> VideoTimes(const std::vector<RecFrame>& frames) {
    std::vector<uint64_t> t;
    for (const RecFrame& f : frames)
        if (f.id == "00vi" || f.id == "00vb") t.push_back(f.time);
    return t;
}

HWND MakeWindow(int x) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FilePlayTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowW(L"FilePlayTestWindow", L"file", WS_POPUP | WS_VISIBLE, x, 20, 176, 144, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Each drawing: the tag of the instance drawn and that instance's play time (the picture shown
// before this one: the time is set once the drawing is done).
struct DrawLog {
    struct Entry {
        int tag;
        uint64_t time;
    };
    std::mutex m;
    std::vector<Entry> entries;
    struct Source {
        DrawLog* log;
        unsigned handle;
        int tag;
    };
    static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
        auto* s = static_cast<Source*>(user);
        const uint64_t t = QDPlayGetCurPlayedTime(s->handle);
        std::lock_guard<std::mutex> lock(s->log->m);
        s->log->entries.push_back({s->tag, t});
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m);
        return entries.size();
    }
    std::vector<Entry> Copy() {
        std::lock_guard<std::mutex> lock(m);
        return entries;
    }
};

class FilePlayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QDPlayInitPlayLib(), kOk); }
    void TearDown() override {
        for (unsigned h : handles) QDPlayDestroyPlayInstance(h);
        for (HWND w : windows) DestroyWindow(w);
        QDPlayDeinitPlayLib();
    }
    // A local-file instance with the file open, drawing into a window of its own.
    unsigned Local(const std::string& path, DrawLog::Source* source = nullptr) {
        unsigned h = QDPlayCreatePlayInstance(0);
        handles.push_back(h);
        EXPECT_EQ(QDPlayOpenPlayFile(h, path.c_str(), 0), kOk);
        HWND w = MakeWindow(20 + 180 * int(windows.size()));
        windows.push_back(w);
        EXPECT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        if (source) {
            source->handle = h;
            EXPECT_EQ(QDPlayRegisterDrawFun(h, &DrawLog::Draw, source, 0), kOk);
        }
        return h;
    }
    std::vector<unsigned> handles;
    std::vector<HWND> windows;
};

TEST_F(FilePlayTest, ALocalFilePlaysEveryFrameOnceInOrderToItsEnd) {
    const std::vector<RecFrame> frames = Clip(2);
    const std::string path = WriteFile("two.h264", qdplay_test::WriteRecording(frames));
    DrawLog log;
    // Above 4 GiB on win64: the drawing and the end message carry its whole address.
    vistrel_test::HighPlaced<DrawLog::Source> source(&log, 0u, 0);
    rig::MessageSink sink;
    unsigned h = Local(path, source.get());
    EXPECT_EQ(QDPlayGetPlayFileIFrameCount(h), 4);
    unsigned __int64 start = 0, end = 0;
    EXPECT_EQ(QDPlayGetPlayFileTimeRange(h, start, end), kOk);
    EXPECT_EQ(start, frames.front().time);
    EXPECT_EQ(end, frames.back().time);
    ASSERT_EQ(QDPlaySetCallbackMessage(h, sink.hwnd(), WM_USER + 7, source.get()), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);

    // Refused while playing; mode 2 changes nothing.
    EXPECT_EQ(QDPlayOpenPlayFile(h, path.c_str(), 0), kFail);
    EXPECT_EQ(QDPlayClosePlayFile(h), kFail);
    EXPECT_EQ(QDPlaySetPlayMode(h, 2), kOk);
    EXPECT_EQ(QDPlayGetPlayMode(h), 1);

    ASSERT_TRUE(sink.WaitFor(WM_USER + 7, 1, 10000));
    rig::PumpUntil([] { return false; }, 300);
    ASSERT_EQ(sink.Seen(WM_USER + 7).size(), 1u) << "the end is posted once";
    EXPECT_EQ(sink.Seen(WM_USER + 7)[0].wParam, 11u);
    EXPECT_EQ(sink.Seen(WM_USER + 7)[0].lParam, reinterpret_cast<LPARAM>(source.get()));

    const std::vector<uint64_t> times = VideoTimes(frames);
    std::vector<uint64_t> want = {0};  // the time before the first picture
    want.insert(want.end(), times.begin(), times.end() - 1);
    std::vector<uint64_t> seen;
    for (const DrawLog::Entry& e : log.Copy()) seen.push_back(e.time);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(QDPlayGetCurPlayedTime(h), times.back()) << "the last picture was shown";

    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    EXPECT_EQ(QDPlayClosePlayFile(h), kOk);
    EXPECT_EQ(QDPlayGetPlayFileIFrameCount(h), kFail);
    EXPECT_EQ(QDPlayStartPlay(h), kFail) << "no file";
}

TEST_F(FilePlayTest, SeeksWaitForTheNextTickAndAPausedSeekShowsTheFrameThere) {
    const std::vector<RecFrame> frames = Clip(6);  // I frames every 400 ms
    const std::string path = WriteFile("six.h264", qdplay_test::WriteRecording(frames));
    DrawLog log;
    DrawLog::Source source{&log, 0, 0};
    unsigned h = Local(path, &source);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return log.size() >= 3; }, 5000));
    ASSERT_EQ(QDPlaySetPlayMode(h, 3), kOk);
    rig::PumpUntil([] { return false; }, 200);
    const uint64_t paused = QDPlayGetCurPlayedTime(h);
    rig::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(QDPlayGetCurPlayedTime(h), paused) << "paused";

    // The second seek before the tick is ignored; the first shows its I frame and pauses again.
    const uint64_t first = kStart + 1600000, second = kStart + 800000;
    ASSERT_EQ(QDPlaySetCurPlayedTime(h, first), kOk);
    ASSERT_EQ(QDPlaySetCurPlayedTime(h, second), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(h) == first; }, 5000)) << QDPlayGetCurPlayedTime(h);
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(QDPlayGetCurPlayedTime(h), first) << "paused again at the frame found";
    EXPECT_EQ(QDPlayGetPlayMode(h), 3);
    EXPECT_EQ(QDPlayGetCurrentFrameNo(h), 4);

    // Going on plays from there.
    ASSERT_EQ(QDPlaySetPlayMode(h, 1), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(h) > first + 80000; }, 5000));
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
}

TEST_F(FilePlayTest, BackwardPlayShowsTheIFramesGoingBack) {
    const std::vector<RecFrame> frames = Clip(3);
    const std::string path = WriteFile("back.h264", qdplay_test::WriteRecording(frames));
    DrawLog log;
    DrawLog::Source source{&log, 0, 0};
    rig::MessageSink sink;
    unsigned h = Local(path, &source);
    ASSERT_EQ(QDPlaySetCallbackMessage(h, sink.hwnd(), WM_USER + 8, nullptr), kOk);
    QDPlaySetCurPlayFrameNo(h, 5);
    EXPECT_EQ(QDPlayGetCurrentFrameNo(h), 5);
    QDPlaySetBackwardFlag(h, 1);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_TRUE(sink.WaitFor(WM_USER + 8, 1, 10000));
    std::vector<uint64_t> seen;
    for (const DrawLog::Entry& e : log.Copy()) seen.push_back(e.time);
    const uint64_t gop = 400000;
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, kStart + 5 * gop, kStart + 4 * gop, kStart + 3 * gop, kStart + 2 * gop,
                                           kStart + gop}));
    EXPECT_EQ(QDPlayGetCurPlayedTime(h), kStart);
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
}

TEST_F(FilePlayTest, MembersOfASynchronisedPlaybackAreReleasedInTimeStampOrder) {
    // Two cameras 20 ms apart.
    const std::string a = WriteFile("a.h264", qdplay_test::WriteRecording(Clip(2, kStart)));
    const std::string b = WriteFile("b.h264", qdplay_test::WriteRecording(Clip(2, kStart + 20000)));
    DrawLog log;
    DrawLog::Source sa{&log, 0, 0}, sb{&log, 0, 1};
    const unsigned ha = Local(a, &sa), hb = Local(b, &sb);
    const unsigned sync = QDPlayCreatePlayInstance(4);
    handles.push_back(sync);
    const unsigned talk = QDPlayCreatePlayInstance(3);
    handles.push_back(talk);
    rig::MessageSink sink;
    ASSERT_EQ(QDPlaySetCallbackMessage(sync, sink.hwnd(), WM_USER + 9, nullptr), kOk);

    EXPECT_EQ(QDPlayStartPlay(sync), kAccessDenied) << "no members";
    EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, 0), kInvalidArg);
    EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, 999999), kInvalidArg) << "unknown";
    EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, sync), kInvalidArg) << "itself";
    EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, talk), kInvalidArg) << "talk";
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, ha), kOk);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, hb), kOk);
    EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, ha), kInvalidArg) << "owned already";
    EXPECT_EQ(QDPlaySetPlayMode(sync, 48), kNotImpl);
    EXPECT_EQ(QDPlaySetPlayMode(sync, 2), kNotImpl);

    ASSERT_EQ(QDPlayStartPlay(sync), kOk);
    ASSERT_TRUE(sink.WaitFor(WM_USER + 9, 1, 10000));
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(sink.Seen(WM_USER + 9).size(), 1u);
    EXPECT_EQ(sink.Seen(WM_USER + 9)[0].wParam, 11u);
    std::vector<int> tags;
    for (const DrawLog::Entry& e : log.Copy()) tags.push_back(e.tag);
    std::vector<int> want;
    for (int i = 0; i < 40; ++i) want.insert(want.end(), {0, 1});
    EXPECT_EQ(tags, want);
    EXPECT_EQ(QDPlayGetCurPlayedTime(sync), kStart + 20000 + 39 * 40000);
    EXPECT_EQ(QDPlayStopPlay(sync), kOk);
    EXPECT_EQ(QDPlayGetCurPlayedTime(sync), 0u);
}

TEST_F(FilePlayTest, ASynchronisedPlaybackPausesAndSeeksAllMembers) {
    const std::string a = WriteFile("pa.h264", qdplay_test::WriteRecording(Clip(6, kStart)));
    const std::string b = WriteFile("pb.h264", qdplay_test::WriteRecording(Clip(6, kStart + 20000)));
    DrawLog log;
    DrawLog::Source sa{&log, 0, 0}, sb{&log, 0, 1};
    const unsigned ha = Local(a, &sa), hb = Local(b, &sb);
    const unsigned sync = QDPlayCreatePlayInstance(4);
    handles.push_back(sync);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, ha), kOk);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, hb), kOk);
    ASSERT_EQ(QDPlayStartPlay(sync), kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(sync) > kStart + 200000; }, 5000));

    // Paused once the call returns: the time stands still.
    ASSERT_EQ(QDPlaySetPlayMode(sync, 3), kOk);
    const uint64_t paused = QDPlayGetCurPlayedTime(sync);
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(QDPlayGetCurPlayedTime(sync), paused);

    // A seek moves every member: both draw again from the I frame found.
    ASSERT_EQ(QDPlaySetPlayMode(sync, 1), kOk);
    const uint64_t target = kStart + 1600000;
    const size_t before = log.size();
    ASSERT_EQ(QDPlaySetCurPlayedTime(sync, target), kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return log.size() >= before + 10; }, 5000));
    bool drew[2] = {};
    for (const DrawLog::Entry& e : log.Copy())
        if (e.time >= target) drew[e.tag] = true;
    EXPECT_TRUE(drew[0] && drew[1]);
    EXPECT_GE(QDPlayGetCurPlayedTime(sync), target);
    EXPECT_LT(QDPlayGetCurPlayedTime(sync), target + 1000000);

    // Destroying a member stops the playback and takes the member out.
    QDPlayDestroyPlayInstance(ha);
    handles.erase(handles.begin());
    EXPECT_EQ(QDPlayGetCurPlayedTime(sync), 0u) << "stopped";
    ASSERT_EQ(QDPlayStartPlay(sync), kOk);
    EXPECT_EQ(QDPlayStopPlay(sync), kOk);

    // A seek of a stopped playback starts it and answers as the start does.
    EXPECT_EQ(QDPlaySetCurPlayedTime(sync, target), kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(sync) >= target; }, 5000)) << "playing again";
    QDPlayDestroyPlayInstance(hb);
    handles.erase(handles.begin());
    EXPECT_EQ(QDPlaySetCurPlayedTime(sync, target), kAccessDenied) << "no member left to start";
    EXPECT_EQ(QDPlayGetCurPlayedTime(sync), 0u);
}

// A member's draw callback pauses the synchronised playback, on the clock's thread: the call
// returns, and the playback stands still (the members are repainted, the time stays) until it
// is resumed.
TEST_F(FilePlayTest, AMembersDrawCallbackMayPauseTheSynchronisedPlayback) {
    const std::string a = WriteFile("qa.h264", qdplay_test::WriteRecording(Clip(4, kStart)));
    const std::string b = WriteFile("qb.h264", qdplay_test::WriteRecording(Clip(4, kStart + 20000)));
    struct Pauser {
        unsigned sync = 0;
        std::atomic<int> draws{0}, result{-1};
        std::atomic<bool> returned{false};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
            auto* self = static_cast<Pauser*>(user);
            if (++self->draws != 3) return;
            self->result = QDPlaySetPlayMode(self->sync, 3);
            self->returned = true;
        }
    } pauser;
    const unsigned ha = Local(a), hb = Local(b);
    pauser.sync = QDPlayCreatePlayInstance(4);
    handles.push_back(pauser.sync);
    ASSERT_EQ(QDPlayRegisterDrawFun(ha, &Pauser::Draw, &pauser, 0), kOk);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(pauser.sync, ha), kOk);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(pauser.sync, hb), kOk);
    ASSERT_EQ(QDPlayStartPlay(pauser.sync), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return pauser.returned.load(); }, 10000)) << "the clock waits for itself";
    if (!pauser.returned) {
        QDPlayStopPlay(pauser.sync);  // ends the wait: the callback returns before pauser goes
        return;
    }
    EXPECT_EQ(pauser.result, kOk);
    EXPECT_EQ(QDPlayGetPlayMode(pauser.sync), 3);
    // Paused once the drawing has returned: the clock repaints the members (each a drawing) and
    // releases no picture.
    const int draws = pauser.draws;
    EXPECT_TRUE(rig::PumpUntil([&] { return pauser.draws > draws; }, 5000)) << "no repaint";
    const uint64_t paused = QDPlayGetCurPlayedTime(pauser.sync);
    EXPECT_TRUE(rig::PumpUntil([&] { return pauser.draws >= draws + 5; }, 5000)) << "no repaints";
    EXPECT_EQ(QDPlayGetCurPlayedTime(pauser.sync), paused);
    ASSERT_EQ(QDPlaySetPlayMode(pauser.sync, 1), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(pauser.sync) > paused; }, 5000))
        << "not resumed";
    EXPECT_EQ(QDPlayStopPlay(pauser.sync), kOk);
}

// An instance that plays on its own joins a synchronised playback: from then on the playback's
// clock alone paces it, and once the playback has gone it plays on its own again.
TEST_F(FilePlayTest, APlayingInstanceThatJoinsASynchronisedPlaybackPlaysOnItsOwnAfterIt) {
    const std::string a = WriteFile("ja.h264", qdplay_test::WriteRecording(Clip(4, kStart)));
    const std::string b = WriteFile("jb.h264", qdplay_test::WriteRecording(Clip(4, kStart + 20000)));
    DrawLog log;
    DrawLog::Source sa{&log, 0, 0}, sb{&log, 0, 1};
    const unsigned ha = Local(a, &sa), hb = Local(b, &sb);
    ASSERT_EQ(QDPlayStartPlay(ha), kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return log.size() >= 3; }, 5000)) << "it does not play on its own";
    const unsigned sync = QDPlayCreatePlayInstance(4);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, ha), kOk);
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, hb), kOk);
    ASSERT_EQ(QDPlayStartPlay(sync), kOk);
    const size_t before = log.size();
    EXPECT_TRUE(rig::PumpUntil([&] { return log.size() >= before + 10; }, 5000)) << "the playback draws nothing";
    // Paused, the clock releases no picture: nothing else may advance the member.
    ASSERT_EQ(QDPlaySetPlayMode(sync, 3), kOk);
    const uint64_t paused = QDPlayGetCurPlayedTime(ha);
    const size_t drawn = log.size();
    EXPECT_TRUE(rig::PumpUntil([&] { return log.size() >= drawn + 10; }, 5000)) << "no repaints";
    EXPECT_EQ(QDPlayGetCurPlayedTime(ha), paused) << "the member's own timer showed a picture";
    EXPECT_EQ(QDPlayStopPlay(sync), kOk);
    QDPlayDestroyPlayInstance(sync);

    EXPECT_EQ(QDPlayStartPlay(ha), kOk) << "on its own again";
    ASSERT_EQ(QDPlaySetPlayWnd(ha, windows[0], 0), kOk);  // the stop forgot the window
    ASSERT_EQ(QDPlayRegisterDrawFun(ha, &DrawLog::Draw, &sa, 0), kOk);
    const size_t again = log.size();
    EXPECT_TRUE(rig::PumpUntil([&] { return log.size() >= again + 3; }, 5000)) << "it does not play";
    EXPECT_EQ(QDPlayStopPlay(ha), kOk);
}

// An instance that joins a synchronised playback while playing and leaves it before the playback
// ever ran plays on on its own, and its stop returns.
TEST_F(FilePlayTest, APlayingInstanceThatLeavesAnUnstartedPlaybackPlaysOn) {
    struct Joiner {
        DrawLog::Source source;
        unsigned sync = 0;
        std::atomic<bool> join{false}, joined{false};
        std::atomic<int> result{-1};
        static void __stdcall Draw(HDC dc, unsigned w, unsigned h, void* user) {
            auto* j = static_cast<Joiner*>(user);
            DrawLog::Draw(dc, w, h, &j->source);
            if (!j->join || j->joined) return;
            j->result = QDPlayAddSyncPlayInstance(j->sync, j->source.handle);
            j->joined = true;
        }
    };
    struct Case {
        const char* name;
        bool fromDrawing;
    };
    const Case cases[] = {{"joined from the caller's thread", false}, {"joined from its own draw callback", true}};
    const std::string a = WriteFile("unstarted.h264", qdplay_test::WriteRecording(Clip(10, kStart)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawLog log;
        Joiner j;
        j.source = {&log, 0, 0};
        const unsigned h = Local(a);
        j.source.handle = h;
        ASSERT_EQ(QDPlayRegisterDrawFun(h, &Joiner::Draw, &j, 0), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        ASSERT_TRUE(rig::PumpUntil([&] { return log.size() >= 3; }, 5000)) << "it does not play on its own";
        j.sync = QDPlayCreatePlayInstance(4);
        if (c.fromDrawing) {
            j.join = true;
            ASSERT_TRUE(rig::PumpUntil([&] { return j.joined.load(); }, 5000));
            EXPECT_EQ(j.result, kOk);
        } else {
            EXPECT_EQ(QDPlayAddSyncPlayInstance(j.sync, h), kOk);
        }
        QDPlayDestroyPlayInstance(j.sync);
        const uint64_t left = QDPlayGetCurPlayedTime(h);
        EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(h) > left; }, 5000))
            << "it shows no picture since it left";
        EXPECT_EQ(QDPlayStopPlay(h), kOk);
        EXPECT_EQ(QDPlayRegisterDrawFun(h, nullptr, nullptr, 0), kOk);
    }
}

// Joining a synchronised playback from the draw callback of a repaint is refused while the
// instance plays paced: leaving its timer would wait for a render step that waits for the repaint.
TEST_F(FilePlayTest, JoiningFromARepaintsDrawCallbackIsRefused) {
    struct Joiner {
        DrawLog::Source source;
        unsigned sync = 0;
        DWORD painter = 0;
        std::atomic<int> result{-1};
        static void __stdcall Draw(HDC dc, unsigned w, unsigned h, void* user) {
            auto* j = static_cast<Joiner*>(user);
            DrawLog::Draw(dc, w, h, &j->source);
            if (GetCurrentThreadId() == j->painter && j->result == -1)
                j->result = QDPlayAddSyncPlayInstance(j->sync, j->source.handle);
        }
    };
    const std::string a = WriteFile("repaint_join.h264", qdplay_test::WriteRecording(Clip(10, kStart)));
    DrawLog log;
    Joiner j;
    j.source = {&log, 0, 0};
    const unsigned h = Local(a);
    j.source.handle = h;
    j.painter = GetCurrentThreadId();
    j.sync = QDPlayCreatePlayInstance(4);
    ASSERT_EQ(QDPlayRegisterDrawFun(h, &Joiner::Draw, &j, 0), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return log.size() >= 3; }, 5000)) << "it does not play";
    QDPlayRePaint(h);
    EXPECT_EQ(j.result, kPossibleDeadlock);
    const uint64_t painted = QDPlayGetCurPlayedTime(h);
    EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(h) > painted; }, 5000)) << "it stopped playing";
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    EXPECT_EQ(QDPlayRegisterDrawFun(h, nullptr, nullptr, 0), kOk);
    QDPlayDestroyPlayInstance(j.sync);
}

// A local file played without a window: a capture takes the next picture from the file and
// calls back, and the play goes on to the file's end, where a capture fails. A frame fed to the instance meanwhile is
// not taken for one of the file's.
TEST_F(FilePlayTest, AWindowlessCaptureOfALocalFileCallsBackAndThePlayGoesOn) {
    const std::string path = WriteFile("captured.h264", qdplay_test::WriteRecording(Clip(2)));
    const unsigned h = QDPlayCreatePlayInstance(0);
    handles.push_back(h);
    ASSERT_EQ(QDPlayOpenPlayFile(h, path.c_str(), 0), kOk);
    rig::MessageSink sink;
    ASSERT_EQ(QDPlaySetCallbackMessage(h, sink.hwnd(), WM_USER + 7, nullptr), kOk);
    struct Captures {
        std::mutex m;
        std::vector<std::string> calls;
        static void __stdcall Done(int ok, const char* file, void* user) {
            auto* self = static_cast<Captures*>(user);
            std::lock_guard<std::mutex> lock(self->m);
            self->calls.push_back(std::to_string(ok) + " " + file);
        }
        std::vector<std::string> Copy() {
            std::lock_guard<std::mutex> lock(m);
            return calls;
        }
    };
    vistrel_test::HighPlaced<Captures> placed;  // above 4 GiB on win64
    Captures& captures = *placed;
    ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &Captures::Done, &captures), kOk);
    NetFrameHeader fed = MakeFrameHeader(kFrameP, 4);
    uint8_t bytes[sizeof fed + 4] = {};
    std::memcpy(bytes, &fed, sizeof fed);
    EXPECT_EQ(QDPlayInputNetFrame(h, bytes, int(sizeof bytes)), kOk);
    const std::string bmp = "filetest\\windowless.bmp";
    std::remove(bmp.c_str());
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_EQ(QDPlayCapturePicture(h, bmp.c_str()), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return !captures.Copy().empty(); }, 10000)) << "no capture callback";
    EXPECT_EQ(captures.Copy(), std::vector<std::string>{"1 " + bmp});
    Bytes file;
    if (FILE* f = std::fopen(bmp.c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + n);
        std::fclose(f);
    }
    EXPECT_EQ(file.size(), size_t(kBmpHeaderSize) + 352 * 288 * 4) << "a 32-bit picture of the clip";
    EXPECT_TRUE(sink.WaitFor(WM_USER + 7, 1, 10000)) << "the play did not reach the end";
    // At the file's end no picture comes any more: a capture then fails, with its call back.
    const std::string late = "filetest\\windowless_late.bmp";
    ASSERT_EQ(QDPlayCapturePicture(h, late.c_str()), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return captures.Copy().size() == 2; }, 10000)) << "no call back at the end";
    EXPECT_EQ(captures.Copy(), (std::vector<std::string>{"1 " + bmp, "0 " + late}));
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
}

// A member's draw callback stops or destroys the member or the whole synchronised playback, or
// seeks it, while the clock draws it: the call returns, and the drawing goes on with the member's
// drawing objects (under the heap check a freed one shows). A seek from the clock is refused and
// leaves the playback running.
TEST_F(FilePlayTest, AMembersDrawCallbackMayStopOrDestroyTheMemberOrTheSynchronisedPlayback) {
    const std::string a = WriteFile("sa.h264", qdplay_test::WriteRecording(Clip(2, kStart)));
    const std::string b = WriteFile("sb.h264", qdplay_test::WriteRecording(Clip(2, kStart + 20000)));
    enum Action { kStop, kDestroy, kSeek };
    struct Stopper {
        Action action = kStop;
        unsigned target = 0;
        std::atomic<int> draws{0};
        std::atomic<bool> returned{false};
        std::atomic<int> result{-1};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
            auto* self = static_cast<Stopper*>(user);
            if (++self->draws != 3) return;
            switch (self->action) {
            case kStop: self->result = QDPlayStopPlay(self->target); break;
            case kDestroy: self->result = QDPlayDestroyPlayInstance(self->target); break;
            case kSeek: self->result = QDPlaySetCurPlayedTime(self->target, kStart); break;
            }
            self->returned = true;
        }
    };
    struct Case {
        const char* name;
        Action action;
        bool whole;
        int result;
    };
    const Case cases[] = {
        {"stopping the member", kStop, false, kOk},
        {"stopping the synchronised playback", kStop, true, kOk},
        {"destroying the member", kDestroy, false, kOk},
        {"destroying the synchronised playback", kDestroy, true, kOk},
        {"seeking the synchronised playback", kSeek, true, kFail},
    };
    const auto forget = [&](unsigned h) {
        for (unsigned& k : handles)
            if (k == h) k = 0;
    };
    for (const Case& c : cases) {
        // The last case's windows go: a window off the screen draws nothing.
        for (unsigned h : handles) QDPlayDestroyPlayInstance(h);
        handles.clear();
        for (HWND w : windows) DestroyWindow(w);
        windows.clear();
        const unsigned ha = Local(a), hb = Local(b);
        const unsigned sync = QDPlayCreatePlayInstance(4);
        handles.push_back(sync);
        Stopper stopper;
        stopper.action = c.action;
        stopper.target = c.whole ? sync : ha;
        ASSERT_EQ(QDPlayRegisterDrawFun(ha, &Stopper::Draw, &stopper, 0), kOk);
        ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, ha), kOk);
        ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, hb), kOk);
        ASSERT_EQ(QDPlayStartPlay(sync), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return stopper.returned.load(); }, 10000)) << c.name;
        if (!stopper.returned) return;  // the clock is stuck in the callback
        EXPECT_EQ(stopper.result, c.result) << c.name;
        if (c.action == kDestroy) {
            forget(stopper.target);
            if (c.whole) {
                // The members are free again once the synchronised playback has ended.
                const unsigned again = QDPlayCreatePlayInstance(4);
                handles.push_back(again);
                EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayAddSyncPlayInstance(again, hb) == kOk; }, 10000))
                    << c.name;
                EXPECT_EQ(QDPlayAddSyncPlayInstance(again, ha), kOk) << c.name;
                EXPECT_EQ(QDPlayStartPlay(again), kOk) << c.name;
                EXPECT_EQ(QDPlayStopPlay(again), kOk) << c.name;
            } else {
                EXPECT_EQ(QDPlayStartPlay(sync), kOk) << c.name << ": the other member plays";
                EXPECT_EQ(QDPlayStopPlay(sync), kOk) << c.name;
            }
            if (c.whole) QDPlayRegisterDrawFun(ha, nullptr, nullptr, 0);
            continue;
        }
        if (c.action == kSeek)
            EXPECT_TRUE(rig::PumpUntil([&] { return stopper.draws >= 10; }, 10000)) << c.name << ": still playing";
        EXPECT_EQ(QDPlayStopPlay(sync), kOk) << c.name;
        EXPECT_EQ(QDPlayStartPlay(sync), kOk) << c.name << ": plays again";
        EXPECT_EQ(QDPlayStopPlay(sync), kOk) << c.name;
        QDPlayRegisterDrawFun(ha, nullptr, nullptr, 0);
    }
}

}  // namespace
}  // namespace qdplay
