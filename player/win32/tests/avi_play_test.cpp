// AVI recording, conversion and playback under Wine, through the exports. The AVI files the
// AviFiles tests write stay in avitest\ with what ffmpeg must find in them (NAME.h264: the
// video payloads; NAME.pcm: kind 1's samples), for avi_files.sh.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file_play.h"
#include "library.h"
#include "media.h"
#include "qdplay/avi_reader.h"
#include "qdplay/avi_writer.h"
#include "qdplay/qdplay.h"
#include "rec_fixture.h"
#include "vistrel/bytes.h"
#include "vistrel/high_place.h"
#include "winrig.h"

namespace qdplay {
namespace {

using qdplay_test::Bytes;
using qdplay_test::RecFrame;

constexpr uint64_t kStart = 1000000;

std::vector<Bytes> ClipUnits(int repeats) {
    std::vector<Bytes> units;
    const std::vector<Bytes> clip = hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"));
    for (int i = 0; i < repeats; ++i) units.insert(units.end(), clip.begin(), clip.end());
    return units;
}

std::string Path(const std::string& name) {
    CreateDirectoryW(L"avitest", nullptr);
    return "avitest\\" + name;
}

void Save(const std::string& path, const Bytes& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

Bytes Load(const std::string& path) {
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return b;
}

Bytes PcmBytes(const std::vector<int16_t>& pcm) {
    Bytes b(pcm.size() * 2);
    std::memcpy(b.data(), pcm.data(), b.size());
    return b;
}

// A network frame: header and payload in one buffer.
Bytes NetFrame(uint8_t type, const Bytes& payload, uint32_t n, uint64_t time) {
    NetFrameHeader h = MakeFrameHeader(type, uint32_t(payload.size()));
    h.number = n;
    h.time = time;
    if (type == kFrameAudio) {
        h.codec = 3;
        h.setSampleRate(8000);
        h.rateOrChannels = 1;
        h.bits = 16;
        h.subFrameLength = 168;
    } else {
        h.width = 352;
        h.height = 288;
        h.rateOrChannels = 25;
    }
    Bytes f(sizeof h + payload.size());
    std::memcpy(f.data(), &h, sizeof h);
    std::memcpy(f.data() + sizeof h, payload.data(), payload.size());
    return f;
}

int Input(unsigned h, const Bytes& f) { return QDPlayInputNetFrame(h, const_cast<uint8_t*>(f.data()), int(f.size())); }

// Progress reports of a conversion. The conversion's user word has 32 bits: it carries the
// object's number (UserWord), as an address may not fit.
struct Progress {
    vistrel_test::UserWord word{this};
    std::mutex m;
    std::vector<std::pair<int, uint32_t>> reports;  // state, percent
    std::string path;
    unsigned stopAtFirstReport = 0;  // an instance whose conversion the first report stops
    unsigned repaintAtFirstReport = 0;   // an instance the first report repaints
    std::atomic<bool> repainting{false};  // that repaint has begun
    unsigned stopRecordAtFirstReport = 0;  // an instance whose recording slot 0 the first report stops
    std::atomic<int> recordStopped{1};     // what that stop returned
    unsigned destroyAt[3] = {};      // by state: an instance the first report of it destroys
    // An instance whose end report starts the next conversion, of chainSource into chainTarget.
    unsigned chainOn = 0;
    std::string chainSource, chainTarget;
    std::atomic<int> chained{-1};
    static void __stdcall Fun(unsigned short state, const char* path, unsigned int length, unsigned int percent,
                              void* user) {
        auto* self = vistrel_test::UserWord::Of<Progress>(reinterpret_cast<uintptr_t>(user));
        {
            std::lock_guard<std::mutex> lock(self->m);
            self->reports.push_back({state, percent});
            self->path.assign(path, length);
        }
        if (const unsigned h = std::exchange(self->stopAtFirstReport, 0u)) QDPlayStopH264ToAvi(h);
        if (const unsigned h = std::exchange(self->repaintAtFirstReport, 0u)) {
            self->repainting = true;
            QDPlayRePaint(h);
        }
        if (const unsigned h = std::exchange(self->stopRecordAtFirstReport, 0u))
            self->recordStopped = QDPlayStoplocalrecord(h, 0);
        if (state < 3)
            if (const unsigned h = std::exchange(self->destroyAt[state], 0u)) QDPlayDestroyPlayInstance(h);
        if (state == 2)
            if (const unsigned h = std::exchange(self->chainOn, 0u))
                self->chained = QDPlayStartH264ToAvi(h, self->chainSource.c_str(), &Fun, self->word.value(),
                                                     self->chainTarget.c_str());
    }
    size_t Count(int state) {
        size_t n = 0;
        for (auto& r : Copy()) n += r.first == state;
        return n;
    }
    std::vector<std::pair<int, uint32_t>> Copy() {
        std::lock_guard<std::mutex> lock(m);
        return reports;
    }
    bool Ended() {
        for (auto& r : Copy())
            if (r.first != 1) return true;
        return false;
    }
};

unsigned int UserOf(Progress* p) { return p->word.value(); }

// Callback objects above 4 GiB in a 64-bit process, as a 64-bit Windows places them.
using vistrel_test::HighPlaced;

class AviFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QDPlayInitPlayLib(), kOk); }
    void TearDown() override { QDPlayDeinitPlayLib(); }
};

// A live stream with voice audio recorded in both kinds; the audio is stored as PCM (tag 1).
TEST_F(AviFiles, ALiveStreamWithAudioIsRecordedInBothKinds) {
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(2), kStart, true);
    const unsigned h = QDPlayCreatePlayInstance(2);
    const std::string one = Path("live_kind1.avi"), two = Path("live_kind2.avi");
    ASSERT_EQ(QDPlayStartlocalrecord(h, one.c_str(), 1, 0), kOk);
    ASSERT_EQ(QDPlayStartlocalrecord(h, two.c_str(), 2, 1), kOk);
    Bytes h264;
    uint32_t n = 0;
    for (const RecFrame& f : frames) {
        const uint8_t type = f.id == "00ai" ? kFrameAudio : f.id == "00vi" ? kFrameI : kFrameP;
        if (type != kFrameAudio) h264.insert(h264.end(), f.payload.begin(), f.payload.end());
        EXPECT_EQ(Input(h, NetFrame(type, f.payload, ++n, f.time)), kOk) << n;
    }
    EXPECT_EQ(QDPlayStoplocalrecord(h, 0), kOk);
    EXPECT_EQ(QDPlayStoplocalrecord(h, 1), kOk);
    QDPlayDestroyPlayInstance(h);

    const Bytes a = Load(one), b = Load(two);
    ASSERT_GT(a.size(), 2048u);
    ASSERT_GT(b.size(), 2048u);
    EXPECT_EQ(vistrel::LoadU16(&a[296]), 1) << "kind 1: PCM";
    EXPECT_EQ(vistrel::LoadU16(&b[304]), 1) << "kind 2: PCM";
    EXPECT_EQ(vistrel::LoadU16(&b[318]), 16);
    Save(one + ".h264", h264);
    Save(two + ".h264", h264);
    Save(one + ".pcm", PcmBytes(qdplay_test::DecodeAudio(frames)));
}

TEST_F(AviFiles, ASwitchTakesPlaceAtTheNextIFrame) {
    const std::vector<Bytes> units = ClipUnits(2);  // I frames at 0, 10, 20, 30
    const unsigned h = QDPlayCreatePlayInstance(2);
    const std::string first = Path("switch_a.avi"), second = Path("switch_b.avi");
    ASSERT_EQ(QDPlayStartlocalrecord(h, first.c_str(), 2, 0), kOk);
    Bytes before, after;
    for (uint32_t n = 0; n < units.size(); ++n) {
        if (n == 13) {
            ASSERT_EQ(QDPlaySwitchRecordFile(h, second.c_str(), 2, 0), kOk);
        }
        Bytes& into = n < 20 ? before : after;
        into.insert(into.end(), units[n].begin(), units[n].end());
        ASSERT_EQ(Input(h, NetFrame(n % 10 ? kFrameP : kFrameI, units[n], n, kStart + n * 40000)), kOk);
    }
    EXPECT_EQ(QDPlayStoplocalrecord(h, 0), kOk);
    QDPlayDestroyPlayInstance(h);
    Save(first + ".h264", before);
    Save(second + ".h264", after);

    vistrel::StdFileSystem disk;
    QDAVIFileReader r(disk);
    ASSERT_TRUE(r.Open(second));
    NetFrameHeader head;
    Bytes payload(kFilePayloadCapacity);
    ASSERT_EQ(r.ReadFrame(&head, payload.data(), kFilePayloadCapacity, false), 1);
    EXPECT_EQ(head.type, kFrameI);
    EXPECT_EQ(head.number, 20u) << "the switch waited for the I frame after the call";
    EXPECT_EQ(r.frameCount(), 20u);
}

TEST_F(AviFiles, AConversionReportsItsProgressThenTheEndOnce) {
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(2), kStart, true);
    const std::string source = Path("converted.h264");
    Save(source, qdplay_test::WriteRecording(frames));
    const unsigned h = QDPlayCreatePlayInstance(0);
    HighPlaced<Progress> progress;
    ASSERT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(progress.get()), nullptr));
    EXPECT_EQ(QDPlayStartPlay(h), kFail) << "converting";
    EXPECT_EQ(QDPlayOpenPlayFile(h, source.c_str(), 0), kFail) << "converting";
    HighPlaced<Progress> refused;
    EXPECT_FALSE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(refused.get()), nullptr));
    EXPECT_EQ(refused->Copy(), (std::vector<std::pair<int, uint32_t>>{{0, 0}}));
    ASSERT_TRUE(rig::PumpUntil([&] { return progress->Ended(); }, 10000));
    rig::PumpUntil([] { return false; }, 100);
    // 1 with rising percents up to 100, then 2 once.
    const auto seen = progress->Copy();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), (std::pair<int, uint32_t>(2, 0)));
    EXPECT_EQ(seen[seen.size() - 2], (std::pair<int, uint32_t>(1, 100)));
    for (size_t i = 0; i + 2 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, 1);
        EXPECT_LT(seen[i].second, seen[i + 1].second);
    }
    EXPECT_EQ(progress->path, source);
    EXPECT_TRUE(QDPlayStopH264ToAvi(h));
    QDPlayDestroyPlayInstance(h);

    Bytes h264;
    for (const RecFrame& f : frames)
        if (f.id != "00ai") h264.insert(h264.end(), f.payload.begin(), f.payload.end());
    Save(source + ".avi.h264", h264);
    Save(source + ".avi.pcm", PcmBytes(qdplay_test::DecodeAudio(frames)));
}

TEST_F(AviFiles, ConvertingRefusalsAndAStopPartWay) {
    // An AVI file is not converted: refused before the target is touched.
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(20), kStart, false);
    const std::string source = Path("long.h264");
    Save(source, qdplay_test::WriteRecording(frames));
    const unsigned h = QDPlayCreatePlayInstance(0);
    HighPlaced<Progress> fromAvi;
    const std::string avi = Path("live_kind1.avi");
    const std::string copy = Path("copy_of_live.avi");
    Save(copy, Load(avi));
    const std::string kept = Path("kept.bin");
    const Bytes keptBytes = {'k', 'e', 'p', 't'};
    Save(kept, keptBytes);
    EXPECT_FALSE(QDPlayStartH264ToAvi(h, copy.c_str(), &Progress::Fun, UserOf(fromAvi.get()), kept.c_str()));
    EXPECT_EQ(fromAvi->Copy(), (std::vector<std::pair<int, uint32_t>>{{0, 0}}));
    EXPECT_EQ(Load(kept), keptBytes);

    // A source that leaves no room for ".avi" within 255 characters.
    const std::string longName(253, 'x');
    HighPlaced<Progress> tooLong;
    EXPECT_FALSE(QDPlayStartH264ToAvi(h, longName.c_str(), &Progress::Fun, UserOf(tooLong.get()), nullptr));
    EXPECT_EQ(tooLong->Copy(), (std::vector<std::pair<int, uint32_t>>{{0, 0}}));

    // A playing instance does not convert.
    const unsigned player = QDPlayCreatePlayInstance(0);
    ASSERT_EQ(QDPlayOpenPlayFile(player, source.c_str(), 0), kOk);
    ASSERT_EQ(QDPlayStartPlay(player), kOk);
    EXPECT_FALSE(QDPlayStartH264ToAvi(player, source.c_str(), nullptr, 0, Path("x.avi").c_str()));
    // Nor does a stop of no conversion end its play.
    const uint64_t before = QDPlayGetCurPlayedTime(player);
    EXPECT_TRUE(QDPlayStopH264ToAvi(player));
    EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurPlayedTime(player) > before + 200000; }, 5000))
        << "the play stopped";
    QDPlayDestroyPlayInstance(player);

    // Stopped by its first report (a tick converts many frames, so a stop from outside could
    // come after the end): the file is closed and complete as far as it got.
    HighPlaced<Progress> part;
    part->stopAtFirstReport = h;
    ASSERT_TRUE(
        QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(part.get()), Path("stopped.avi").c_str()));
    ASSERT_TRUE(rig::PumpUntil([&] { return !part->Copy().empty(); }, 5000));
    EXPECT_TRUE(QDPlayStopH264ToAvi(h));
    EXPECT_EQ(part->Copy().size(), 1u) << "nothing reported after the stop";
    const size_t reported = part->Copy().size();
    rig::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(part->Copy().size(), reported) << "nothing reported after the stop";
    EXPECT_FALSE(part->Ended());
    vistrel::StdFileSystem disk;
    QDAVIFileReader r(disk);
    EXPECT_TRUE(r.Open(Path("stopped.avi")));
    EXPECT_GT(r.frameCount(), 0u);
    EXPECT_LT(r.frameCount(), 400u);
    QDPlayDestroyPlayInstance(h);
}

// A play started as a conversion stops, while the stop still holds the source and the file it
// writes, is refused as during the conversion: it would read the source being closed under it.
TEST_F(AviFiles, APlayStartedWhileAConversionStopsIsRefused) {
    const std::string source = Path("stopping.h264");
    Save(source, qdplay_test::WriteRecording(qdplay_test::ClipFrames(ClipUnits(20), kStart, false)));
    static unsigned h = 0;
    static std::atomic<int> started{1};
    h = QDPlayCreatePlayInstance(0);
    started = 1;
    CLocalFilePlay::stopPauseForTests = [] {
        if (started == 1) started = QDPlayStartPlay(h);
    };
    HighPlaced<Progress> progress;
    progress->stopAtFirstReport = h;
    ASSERT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(progress.get()),
                                     Path("stopping.avi").c_str()));
    EXPECT_TRUE(rig::PumpUntil([&] { return started != 1; }, 5000)) << "the conversion ended before its stop";
    CLocalFilePlay::stopPauseForTests = nullptr;
    EXPECT_EQ(started, kFail);
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    QDPlayDestroyPlayInstance(h);
}

// A play started on another thread while a conversion starts waits for that start, and is then
// refused: it would read the file the conversion reads.
TEST_F(AviFiles, APlayStartedWhileAConversionStartsIsRefused) {
    const std::string source = Path("starting.h264");
    Save(source, qdplay_test::WriteRecording(qdplay_test::ClipFrames(ClipUnits(20), kStart, false)));
    static unsigned h = 0;
    static CLocalFilePlay* play = nullptr;
    static std::atomic<int> started{1};
    static std::thread starter;
    h = QDPlayCreatePlayInstance(0);
    const std::shared_ptr<CPlayInstance> instance = FindInstance(h);
    play = dynamic_cast<CLocalFilePlay*>(instance.get());
    ASSERT_NE(play, nullptr);
    started = 1;
    CLocalFilePlay::slotPauseForTests = [] {
        starter = std::thread([] { started = QDPlayStartPlay(h); });
        // The conversion goes on once the start waits for it, or has got past it.
        EXPECT_TRUE(rig::PumpUntil([] { return play->StartWaiters() > 0 || started != 1; }, 5000))
            << "the start neither waited for the conversion nor returned";
    };
    HighPlaced<Progress> progress;
    const bool converting = QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(progress.get()),
                                                 Path("starting.avi").c_str());
    CLocalFilePlay::slotPauseForTests = nullptr;
    if (starter.joinable()) starter.join();
    EXPECT_TRUE(converting);
    EXPECT_EQ(started, kFail) << "it started playing mid-conversion";
    EXPECT_TRUE(QDPlayStopH264ToAvi(h));
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    QDPlayDestroyPlayInstance(h);
}

// A target naming the source, in any spelling, would truncate the recording before it is read.
TEST_F(AviFiles, AConversionOntoItsOwnSourceIsRefusedAndTheSourceStays) {
    const std::string source = Path("self.h264");
    const Bytes bytes = qdplay_test::WriteRecording(qdplay_test::ClipFrames(ClipUnits(1), kStart, false));
    Save(source, bytes);
    const unsigned h = QDPlayCreatePlayInstance(0);
    const std::string spellings[] = {source, "avitest\\.\\self.h264", "avitest\\..\\avitest\\self.h264"};
    for (const std::string& target : spellings) {
        Progress progress;
        EXPECT_FALSE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(&progress), target.c_str()))
            << target;
        EXPECT_EQ(progress.Copy(), (std::vector<std::pair<int, uint32_t>>{{0, 0}})) << target;
        EXPECT_EQ(Load(source), bytes) << target;
    }
    // The instance is left able to convert.
    Progress progress;
    ASSERT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(&progress), Path("self.avi").c_str()));
    ASSERT_TRUE(rig::PumpUntil([&] { return progress.Ended(); }, 10000));
    EXPECT_EQ(progress.Copy().back().first, 2);
    QDPlayDestroyPlayInstance(h);
}

// The conversion records through the instance's recording slot 0: the caller's own recording
// calls on that slot neither end the conversion's file nor hand it the caller's file.
TEST_F(AviFiles, TheCallersRecordingCallsLeaveTheConversionsFileAlone) {
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(4), kStart, false);
    const std::string source = Path("recorded_around.h264");
    Save(source, qdplay_test::WriteRecording(frames));
    const unsigned h = QDPlayCreatePlayInstance(0);

    // A record stop from the first report: refused, and every frame reaches the file.
    Progress progress;
    progress.stopRecordAtFirstReport = h;
    const std::string target = Path("recorded_around.avi");
    ASSERT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(&progress), target.c_str()));
    ASSERT_TRUE(rig::PumpUntil([&] { return progress.Ended(); }, 10000));
    EXPECT_NE(progress.recordStopped, kOk);
    EXPECT_EQ(progress.Copy().back().first, 2);
    EXPECT_EQ(QDPlayStartlocalrecord(h, Path("after_conversion.bin").c_str(), 1, 0), kOk) << "after the end";
    EXPECT_EQ(QDPlayStoplocalrecord(h, 0), kOk);
    {
        vistrel::StdFileSystem disk;
        QDAVIFileReader r(disk);
        ASSERT_TRUE(r.Open(target));
        EXPECT_EQ(r.frameCount(), uint32_t(frames.size()));
    }
    Bytes h264;
    for (const RecFrame& f : frames) h264.insert(h264.end(), f.payload.begin(), f.payload.end());
    Save(target + ".h264", h264);

    // A recording on slot 0 already running: the conversion is refused, the recording goes on.
    const std::string callers = Path("callers_recording.h264");
    ASSERT_EQ(QDPlayStartlocalrecord(h, callers.c_str(), 1, 0), kOk);
    Progress refused;
    const std::string notMade = Path("not_made.avi");
    std::remove(notMade.c_str());
    EXPECT_FALSE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(&refused), notMade.c_str()));
    EXPECT_EQ(refused.Copy(), (std::vector<std::pair<int, uint32_t>>{{0, 0}}));
    EXPECT_EQ(GetFileAttributesA(notMade.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(QDPlayStoplocalrecord(h, 0), kOk);
    QDPlayDestroyPlayInstance(h);
}

// Holds the conversion's start as it takes recording slot 0, until a caller's call on that slot,
// made from another thread, has come as far as the slot (or is refused before).
struct SlotGate {
    static DWORD converter;  // the thread starting the conversion
    static HANDLE reached;   // the caller's call came to the slot
    static std::function<void()> call;
    static std::thread caller;
    static void Pause() {
        if (GetCurrentThreadId() != converter) {
            SetEvent(reached);
            return;
        }
        caller = std::thread([] {
            call();
            SetEvent(reached);
        });
        EXPECT_EQ(WaitForSingleObject(reached, 5000), WAIT_OBJECT_0);
    }
};
DWORD SlotGate::converter = 0;
HANDLE SlotGate::reached = nullptr;
std::function<void()> SlotGate::call;
std::thread SlotGate::caller;

// A caller's call on slot 0 from another thread while the conversion takes that slot: the call
// is refused, and neither hands the conversion the caller's file nor ends the conversion's.
TEST_F(AviFiles, TheCallersRecordingCallsOnAnotherThreadDuringTheStartAreRefused) {
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(4), kStart, false);
    const std::string source = Path("recorded_raced.h264");
    Save(source, qdplay_test::WriteRecording(frames));
    struct Case {
        const char* name;
        int (*call)(unsigned h, const char* path);
    };
    const Case cases[] = {
        {"start", [](unsigned h, const char* path) { return QDPlayStartlocalrecord(h, path, 1, 0); }},
        {"switch", [](unsigned h, const char* path) { return QDPlaySwitchRecordFile(h, path, 1, 0); }},
        {"stop", [](unsigned h, const char*) { return QDPlayStoplocalrecord(h, 0); }},
    };
    for (const Case& c : cases) {
        const unsigned h = QDPlayCreatePlayInstance(0);
        const std::string callers = Path(std::string("callers_raced_") + c.name + ".h264");
        const std::string target = Path(std::string("recorded_raced_") + c.name + ".avi");
        std::remove(callers.c_str());
        std::atomic<int> result{kOk};
        SlotGate::converter = GetCurrentThreadId();
        SlotGate::reached = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        SlotGate::call = [&] { result = c.call(h, callers.c_str()); };
        CLocalFilePlay::slotPauseForTests = &SlotGate::Pause;
        Progress progress;
        EXPECT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(&progress), target.c_str()))
            << c.name;
        CLocalFilePlay::slotPauseForTests = nullptr;
        if (SlotGate::caller.joinable()) SlotGate::caller.join();
        CloseHandle(SlotGate::reached);
        EXPECT_NE(result, kOk) << c.name;
        EXPECT_TRUE(rig::PumpUntil([&] { return progress.Ended(); }, 10000)) << c.name;
        const auto reports = progress.Copy();
        EXPECT_TRUE(!reports.empty() && reports.back().first == 2) << c.name;
        QDPlayDestroyPlayInstance(h);
        EXPECT_EQ(GetFileAttributesA(callers.c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
        vistrel::StdFileSystem disk;
        QDAVIFileReader r(disk);
        EXPECT_TRUE(r.Open(target) && r.frameCount() == uint32_t(frames.size())) << c.name;
    }
}

// A caller may destroy the converting instance from its own progress or end report, or start
// the next conversion from the end report. Run under the heap check, a tick that still used a
// destroyed instance's timer record shows.
TEST_F(AviFiles, AConversionsCallbackMayDestroyItsInstanceOrStartTheNext) {
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(2), kStart, true);
    const std::string source = Path("self_ended.h264");
    Save(source, qdplay_test::WriteRecording(frames));
    // Later ticks of the shared timer: a conversion on another instance runs to its end.
    const auto convertAnother = [&](const char* name) {
        const unsigned other = QDPlayCreatePlayInstance(0);
        HighPlaced<Progress> after;
        ASSERT_TRUE(
            QDPlayStartH264ToAvi(other, source.c_str(), &Progress::Fun, UserOf(after.get()), Path("after.avi").c_str()))
            << name;
        EXPECT_TRUE(rig::PumpUntil([&] { return after->Ended(); }, 20000)) << name;
        EXPECT_EQ(after->Count(2), 1u) << name;
        QDPlayDestroyPlayInstance(other);
    };
    struct Case {
        const char* name;
        int state;
    };
    for (const Case& c : {Case{"at a progress report", 1}, Case{"at the end report", 2}}) {
        const unsigned h = QDPlayCreatePlayInstance(0);
        HighPlaced<Progress> progress;
        progress->destroyAt[c.state] = h;
        ASSERT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(progress.get()),
                                         Path("destroyed.avi").c_str()))
            << c.name;
        ASSERT_TRUE(rig::PumpUntil([&] { return progress->Count(c.state) > 0; }, 20000)) << c.name;
        convertAnother(c.name);
        EXPECT_EQ(progress->Count(c.state), 1u) << c.name << ": nothing reported after the destroy";
        EXPECT_EQ(progress->Count(2), c.state == 2 ? 1u : 0u) << c.name;
    }

    // A start that fails reports state 0 from inside the start call; that report may stop or
    // destroy the instance too.
    for (const bool destroy : {false, true}) {
        const unsigned h = QDPlayCreatePlayInstance(0);
        HighPlaced<Progress> failed;
        if (destroy)
            failed->destroyAt[0] = h;
        else
            failed->stopAtFirstReport = h;
        EXPECT_FALSE(QDPlayStartH264ToAvi(h, Path("no_such_source.h264").c_str(), &Progress::Fun, UserOf(failed.get()),
                                          Path("never.avi").c_str()));
        EXPECT_EQ(failed->Copy(), (std::vector<std::pair<int, uint32_t>>{{0, 0}})) << destroy;
        if (!destroy) QDPlayDestroyPlayInstance(h);
    }

    const unsigned h = QDPlayCreatePlayInstance(0);
    HighPlaced<Progress> chain;
    chain->chainOn = h;
    chain->chainSource = source;
    chain->chainTarget = Path("chained.avi");
    std::remove(chain->chainTarget.c_str());
    ASSERT_TRUE(
        QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(chain.get()), Path("first.avi").c_str()));
    ASSERT_TRUE(rig::PumpUntil([&] { return chain->chained != -1; }, 20000));
    EXPECT_EQ(chain->chained, 1) << "the next conversion started";
    EXPECT_TRUE(rig::PumpUntil([&] { return chain->Count(2) == 2; }, 20000)) << "and ended";
    EXPECT_EQ(chain->Count(0), 0u);
    vistrel::StdFileSystem disk;
    QDAVIFileReader r(disk);
    EXPECT_TRUE(r.Open(chain->chainTarget));
    EXPECT_GT(r.frameCount(), 0u);
    QDPlayDestroyPlayInstance(h);
}

// A stop from another thread while a report of the conversion runs returns once the report has
// returned (the caller may then free what the callback uses), also when the report's callback
// stops the conversion too; the shared timer thread goes on.
TEST_F(AviFiles, AStopFromOutsideWaitsForTheReportInProgress) {
    const std::string source = Path("raced.h264");
    Save(source, qdplay_test::WriteRecording(qdplay_test::ClipFrames(ClipUnits(20), kStart, true)));
    struct Case {
        const char* name;
        int state;
        bool callbackStops;
    };
    for (const Case& c : {Case{"a progress report that stops too", 1, true}, Case{"the end report", 2, false}}) {
        struct Racer {
            vistrel_test::UserWord word{this};
            CLocalFilePlay* play = nullptr;
            unsigned h = 0;
            Case c{};
            std::atomic<bool> inside{false}, outsideReturned{false}, returnedWhileInside{false}, left{false};
            // The outside stop is under way: it ended the ticks or waits for this report, or returned.
            bool OutsideStopping() {
                if (outsideReturned) return true;
                return c.state == 1 ? !play->Engine().FastTicking() : play->TickWaiters() > 0;
            }
            static void __stdcall Fun(unsigned short state, const char*, unsigned int, unsigned int, void* user) {
                auto* self = vistrel_test::UserWord::Of<Racer>(reinterpret_cast<uintptr_t>(user));
                if (state != self->c.state || self->inside.exchange(true)) return;
                rig::PumpUntil([&] { return self->OutsideStopping(); }, 5000);
                if (self->c.callbackStops) QDPlayStopH264ToAvi(self->h);
                self->returnedWhileInside = self->outsideReturned.load();
                self->left = true;
            }
        };
        HighPlaced<Racer> racer;
        racer->c = c;
        racer->h = QDPlayCreatePlayInstance(0);
        const std::shared_ptr<CPlayInstance> instance = FindInstance(racer->h);
        racer->play = dynamic_cast<CLocalFilePlay*>(instance.get());
        ASSERT_NE(racer->play, nullptr);
        ASSERT_TRUE(
            QDPlayStartH264ToAvi(racer->h, source.c_str(), &Racer::Fun, racer->word.value(), Path("raced.avi").c_str()))
            << c.name;
        ASSERT_TRUE(rig::PumpUntil([&] { return racer->inside.load(); }, 20000)) << c.name;
        std::atomic<bool> stopped{false};
        std::thread outside([&] {
            stopped = QDPlayStopH264ToAvi(racer->h);
            racer->outsideReturned = true;
        });
        if (!rig::PumpUntil([&] { return racer->outsideReturned && racer->left; }, 10000)) {
            // The stops wait for each other, and the timer thread with them: nothing ends.
            ADD_FAILURE() << c.name << ": the stops did not return";
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        outside.join();
        EXPECT_TRUE(stopped) << c.name;
        EXPECT_FALSE(racer->returnedWhileInside) << c.name << ": the stop returned while the report ran";
        QDPlayDestroyPlayInstance(racer->h);
    }
}

// A conversion stopped from an instance's repaint draw callback while the conversion's report, on
// the timer thread, waits to repaint that instance: the stop returns at once, the conversion
// stops once the repaint has returned, and no report comes after the stop has returned.
TEST_F(AviFiles, AConversionStoppedFromARepaintsDrawCallbackStopsOnceTheRepaintHasReturned) {
    const std::string source = Path("repainting.h264");
    Save(source, qdplay_test::WriteRecording(qdplay_test::ClipFrames(ClipUnits(20), kStart, false)));
    struct Drawer {
        DWORD thread = GetCurrentThreadId();
        std::function<void()> once;
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
            auto* self = static_cast<Drawer*>(user);
            if (GetCurrentThreadId() != self->thread || !self->once) return;
            std::exchange(self->once, nullptr)();
        }
    } drawer;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AviRepaintWindow";
    RegisterClassW(&wc);
    HWND w = CreateWindowW(wc.lpszClassName, L"repaint", WS_POPUP | WS_VISIBLE, 20, 20, 176, 144, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    // A live instance that shows a picture as its frames come, on this thread.
    const unsigned shown = QDPlayCreatePlayInstance(2);
    ASSERT_EQ(QDPlaySetPlayWnd(shown, w, 0), kOk);
    ASSERT_EQ(QDPlayRegisterDrawFun(shown, &Drawer::Draw, &drawer, 0), kOk);
    ASSERT_EQ(QDPlayStartPlay(shown), kOk);
    const std::vector<Bytes> units = ClipUnits(1);
    for (uint32_t n = 0; n < units.size(); ++n)
        ASSERT_EQ(Input(shown, NetFrame(n % 10 ? kFrameP : kFrameI, units[n], n, kStart + n * 40000)), kOk);

    const unsigned h = QDPlayCreatePlayInstance(0);
    HighPlaced<Progress> progress;
    progress->repaintAtFirstReport = shown;
    std::atomic<bool> converting{false}, reportWaits{false}, stopped{false};
    size_t reportsAtStop = 0;
    drawer.once = [&] {
        converting = QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(progress.get()),
                                          Path("repainting.avi").c_str());
        reportWaits = rig::PumpUntil([&] { return progress->repainting.load(); }, 5000);
        stopped = QDPlayStopH264ToAvi(h);
        reportsAtStop = progress->Copy().size();
    };
    QDPlayRePaint(shown);
    EXPECT_TRUE(converting);
    EXPECT_TRUE(reportWaits) << "no report came";
    EXPECT_TRUE(stopped);
    EXPECT_EQ(progress->Copy().size(), reportsAtStop) << "reported after the stop";
    // Stopped: the instance converts again.
    HighPlaced<Progress> again;
    EXPECT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(again.get()), Path("again.avi").c_str()));
    EXPECT_TRUE(QDPlayStopH264ToAvi(h));
    QDPlayDestroyPlayInstance(h);
    QDPlayDestroyPlayInstance(shown);
    DestroyWindow(w);
}

// The end report's callback sends to a window of another thread, whose handler starts the next
// conversion, stops this one, or opens the file and plays it: the handler's call returns while
// the report waits for it, and the shared timer thread goes on.
TEST_F(AviFiles, AnEndReportMayWaitForAThreadThatStartsOrStops) {
    const std::string source = Path("handed_on.h264");
    Save(source, qdplay_test::WriteRecording(qdplay_test::ClipFrames(ClipUnits(2), kStart, true)));
    enum class Act { StartNext, Stop, Play };
    struct Handler {
        vistrel_test::UserWord word{this};
        unsigned h = 0;
        Act act{};
        std::string source, next;
        HWND window = nullptr;
        std::atomic<int> result{-1};
        std::atomic<bool> returned{false};
        Progress nextProgress;
        static void __stdcall Fun(unsigned short state, const char*, unsigned int, unsigned int, void* user) {
            auto* self = vistrel_test::UserWord::Of<Handler>(reinterpret_cast<uintptr_t>(user));
            if (state == 2) SendMessageW(self->window, WM_USER + 7, 0, reinterpret_cast<LPARAM>(self));
        }
        static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
            if (message != WM_USER + 7) return DefWindowProcW(w, message, wp, lp);
            auto* self = reinterpret_cast<Handler*>(lp);
            switch (self->act) {
            case Act::StartNext:
                self->result = QDPlayStartH264ToAvi(self->h, self->source.c_str(), &Progress::Fun,
                                                    UserOf(&self->nextProgress), self->next.c_str());
                break;
            case Act::Stop: self->result = QDPlayStopH264ToAvi(self->h); break;
            case Act::Play:
                self->result = QDPlayOpenPlayFile(self->h, self->source.c_str(), 0) == kOk &&
                               QDPlayStartPlay(self->h) == kOk;
                break;
            }
            self->returned = true;
            return 0;
        }
    };
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Handler::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"EndReportHandler";
    RegisterClassW(&wc);
    struct Case {
        const char* name;
        Act act;
    };
    for (const Case& c : {Case{"starting the next", Act::StartNext}, Case{"stopping", Act::Stop},
                          Case{"opening and playing", Act::Play}}) {
        HighPlaced<Handler> handler;
        handler->act = c.act;
        handler->source = source;
        handler->next = Path("handed_on_next.avi");
        handler->window = CreateWindowW(L"EndReportHandler", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(handler->window, nullptr);
        handler->h = QDPlayCreatePlayInstance(0);
        ASSERT_TRUE(QDPlayStartH264ToAvi(handler->h, source.c_str(), &Handler::Fun, handler->word.value(),
                                         Path("handed_on.avi").c_str()))
            << c.name;
        if (!rig::PumpUntil([&] { return handler->returned.load(); }, 20000)) {
            // The handler and the report wait for each other, and the timer thread with them.
            ADD_FAILURE() << c.name << ": the handler's call did not return";
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        EXPECT_EQ(handler->result, 1) << c.name;
        if (c.act == Act::StartNext) {
            EXPECT_TRUE(rig::PumpUntil([&] { return handler->nextProgress.Ended(); }, 20000)) << c.name;
            EXPECT_EQ(handler->nextProgress.Count(2), 1u) << c.name;
        }
        QDPlayDestroyPlayInstance(handler->h);
        DestroyWindow(handler->window);
    }
}

// Files that cannot be written (the host's full device, through Wine's drive of the root):
// a live recording's stop fails, a conversion ends with state 0, never 2.
TEST_F(AviFiles, WritesIntoAFullDiskAreReportedAsFailures) {
    const std::string full = "Z:\\dev\\full";
    const HANDLE probe = CreateFileA(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no " << full << ": error " << GetLastError();
    CloseHandle(probe);
    const std::vector<RecFrame> frames = qdplay_test::ClipFrames(ClipUnits(2), kStart, true);

    const unsigned live = QDPlayCreatePlayInstance(2);
    ASSERT_EQ(QDPlayStartlocalrecord(live, full.c_str(), 2, 0), kOk);
    uint32_t n = 0;
    for (const RecFrame& f : frames) {
        const uint8_t type = f.id == "00ai" ? kFrameAudio : f.id == "00vi" ? kFrameI : kFrameP;
        Input(live, NetFrame(type, f.payload, ++n, f.time));
    }
    EXPECT_EQ(QDPlayStoplocalrecord(live, 0), kFail);
    QDPlayDestroyPlayInstance(live);

    const std::string source = Path("into_full.h264");
    Save(source, qdplay_test::WriteRecording(frames));
    const unsigned h = QDPlayCreatePlayInstance(0);
    HighPlaced<Progress> progress;
    ASSERT_TRUE(QDPlayStartH264ToAvi(h, source.c_str(), &Progress::Fun, UserOf(progress.get()), full.c_str()));
    ASSERT_TRUE(rig::PumpUntil([&] { return progress->Ended(); }, 10000));
    const auto seen = progress->Copy();
    EXPECT_EQ(seen.back(), (std::pair<int, uint32_t>(0, 0)));
    for (const auto& report : seen) EXPECT_NE(report.first, 2);
    EXPECT_TRUE(QDPlayStopH264ToAvi(h));
    QDPlayDestroyPlayInstance(h);
}

// The recordings of both kinds play in a local-file instance, every picture once.
TEST_F(AviFiles, AviFilesOfBothKindsPlay) {
    struct Count {
        std::atomic<int> n{0};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) { ++static_cast<Count*>(user)->n; }
    };
    for (const char* name : {"live_kind1.avi", "live_kind2.avi"}) {
        HWND w =
            CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE, 20, 20, 352, 288, nullptr, nullptr, nullptr, nullptr);
        rig::MessageSink sink;
        HighPlaced<Count> placed;  // the drawing and the end message carry its whole address
        Count& count = *placed;
        const unsigned h = QDPlayCreatePlayInstance(0);
        ASSERT_EQ(QDPlayOpenPlayFile(h, Path(name).c_str(), 0), kOk) << name;
        ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(h, &Count::Draw, &count, 0), kOk);
        ASSERT_EQ(QDPlaySetCallbackMessage(h, sink.hwnd(), WM_USER + 3, &count), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        EXPECT_TRUE(sink.WaitFor(WM_USER + 3, 1, 10000)) << name;
        EXPECT_EQ(sink.Seen(WM_USER + 3)[0].lParam, reinterpret_cast<LPARAM>(&count)) << name;
        EXPECT_EQ(count.n, 40) << name;
        QDPlayDestroyPlayInstance(h);
        DestroyWindow(w);
    }
}

// A kind-2 recording that was never closed (no index, no time table), whole and cut inside
// its last frame: it plays every whole frame to its end, fast play from part-way reaches the
// end, and a seek by time is refused rather than reported done.
TEST_F(AviFiles, ARecordingNeverClosedPlaysWhatItHolds) {
    const std::vector<Bytes> units = ClipUnits(2);  // I frames at 0, 10, 20 and 30
    vistrel::MemoryFileSystem memory;
    {
        std::unique_ptr<AviWriteFile> w = AviWriteFile::Open(memory, "cut.avi");
        ASSERT_TRUE(w);
        w->kind = 2;
        w->width = 352;
        w->height = 288;
        for (uint32_t n = 0; n < units.size(); ++n) {
            NetFrameHeader h = MakeFrameHeader(n % 10 ? kFrameP : kFrameI, uint32_t(units[n].size()));
            h.number = n;
            h.time = kStart + n * 40000;
            h.width = 352;
            h.height = 288;
            h.rateOrChannels = 25;
            ASSERT_TRUE(w->WriteVideo(units[n].data(), h.length, n % 10 == 0, h));
        }
    }
    const Bytes whole = memory.Get("cut.avi");
    // Not named .avi: the ffmpeg check of the folder reads closed recordings only.
    const std::string full = Path("unclosed.cut"), part = Path("unclosed_part.cut");
    Save(full, whole);
    Save(part, Bytes(whole.begin(), whole.end() - 20));
    struct Count {
        std::atomic<int> n{0};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) { ++static_cast<Count*>(user)->n; }
    };
    struct Case {
        const std::string& path;
        int frames;
        bool fast;
    };
    for (const Case& c : {Case{full, 40, false}, Case{part, 39, false}, Case{full, 40, true}}) {
        const std::string what = c.path + (c.fast ? ", fast" : "");
        HWND w =
            CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE, 20, 20, 352, 288, nullptr, nullptr, nullptr, nullptr);
        rig::MessageSink sink;
        Count count;
        const unsigned h = QDPlayCreatePlayInstance(0);
        ASSERT_EQ(QDPlayOpenPlayFile(h, c.path.c_str(), 0), kOk) << what;
        EXPECT_EQ(QDPlayGetPlayFileIFrameCount(h), 4) << what;
        EXPECT_EQ(QDPlaySetCurPlayedTime(h, kStart + 800000), kFail) << what << ": no times to seek by";
        ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(h, &Count::Draw, &count, 0), kOk);
        ASSERT_EQ(QDPlaySetCallbackMessage(h, sink.hwnd(), WM_USER + 4, nullptr), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        if (c.fast) {
            // Four times as fast once a few pictures were shown at the normal rate.
            ASSERT_TRUE(rig::PumpUntil([&] { return count.n >= 3; }, 10000)) << what;
            ASSERT_EQ(QDPlaySetPlayMode(h, 17), kOk);
        }
        EXPECT_TRUE(sink.WaitFor(WM_USER + 4, 1, 10000)) << what << ": the end is reported";
        if (!c.fast) {
            EXPECT_EQ(count.n, c.frames) << what;
        }
        QDPlayDestroyPlayInstance(h);
        DestroyWindow(w);
    }
}

}  // namespace
}  // namespace qdplay
