// Downloads of simulator recordings over the data connection into PS files.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sim_device.h"
#include "sorvik/device.h"
#include "sorvik/ps_file.h"
#include "sorvik/qdsy_packet.h"
#include "vistrel/bytes.h"
#include "vistrel/file_io.h"

namespace sorvik {
namespace {

// The size a recording reports includes this many header bytes, which must come off before it is
// compared with the packets read back.
constexpr uint32_t kFileHeader = 1428;

// Short waits, so that the failing cases end soon. Tests with delayed answers depend on the 500 ms
// reply wait: a delay of 300 ms stays within it and one of 750 ms goes beyond.
Timings DumpTimings() {
    Timings t = FastTimings();
    t.replyWaitMs = 500;
    t.dumpStepWaitMs = 500;
    t.dumpSizeWaitMs = 500;
    t.dumpReadWaitMs = 100;
    t.dumpReadWaits = 3;
    return t;
}

// Logs in directly, without the login thread, and moves the socket into the device object. Returns
// null when the login is not accepted, so callers must check. The file system is passed by plain
// pointer; the tests declare it before the device so that it is destroyed after it.
std::unique_ptr<DvsPro16> LogIn(SimDevice& sim, vistrel::IFileSystem* fs) {
    const Timings t = DumpTimings();
    LoginResult r = AttemptLogin(sim.Params(), t);
    EXPECT_EQ(r.code, kLoginAccepted);
    if (r.code != kLoginAccepted) return nullptr;
    auto d = std::make_unique<DvsPro16>(std::move(r.socket), sim.port(), r.idCode, r.ipv4, r.words, t);
    EXPECT_TRUE(d->WaitDeviceInfo(2000));
    d->SetFileSystem(fs);
    return d;
}

nlohmann::json Recording(nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json s = {
        {"recordings", {{{"name", "rec01.ps"}, {"channels", {1, 2}}, {"seconds", 2}, {"audio", true}}}}};
    // The merge replaces whole top-level keys: an extra "recordings" entry would take the place of
    // the list above, not add to it.
    s.update(extra);
    return s;
}

struct FileRecord {
    char name[64] = {};
    // At most 63 bytes are copied into the zeroed array, so the name stays terminated even when it
    // is cut.
    explicit FileRecord(const char* n) { std::strncpy(name, n, sizeof name - 1); }
};

// Media packets of a PS file (index packets left out): count and bytes.
struct Contents {
    size_t packets = 0;
    uint64_t bytes = 0;
    bool opened = false;
};
// Reads the file back with the player's own reader. A file that does not open leaves opened false
// and the counts at 0.
Contents ReadBack(vistrel::IFileSystem& fs, const char* path) {
    Contents c;
    CPSFile r(fs);
    uint32_t mask = 0;
    if (!r.Open(path, &mask)) return c;
    c.opened = true;
    auto take = [&] {
        if (r.GetFrameType() == kPacketIndex) return;
        ++c.packets;
        c.bytes += kPesPacketHeaderSize + r.GetPayloadLength();
    };
    if (!r.First()) return c;
    // First() already stands on a packet, so that one is counted before the loop moves on.
    take();
    while (r.ReadNext()) take();
    return c;
}

bool DataClosed(SimDevice& sim) {
    for (const auto& e : sim.Log("close"))
        if (e.value("conn", "") == "data") return true;
    return false;
}

TEST(Download, WritesTheRecordingIntoAPsFile) {
    SimDevice sim(Recording());
    vistrel::MemoryFileSystem fs;
    auto d = LogIn(sim, &fs);
    ASSERT_TRUE(d);
    // The simulator's own description supplies the expected packet count and size, so the test
    // holds no fixed numbers for them.
    const nlohmann::json rec = sim.Do({{"op", "describe"}})["recordings"][0];
    // Slow enough that it is seen running.
    sim.Faults({{{"kind", "delay"}, {"conn", "data"}, {"info_type", int(PLAY_FILE_PES_PACKET)}, {"ms", 5}}});
    // Progress is -1 with no download, below 65535 while one runs, and 65535 when it has finished.
    EXPECT_EQ(d->DumpProgress(), -1);
    FileRecord file("rec01.ps");
    ASSERT_EQ(d->DumpOpen(&file, "out.ps", 0, 0, 0, false, false), 1);
    const int running = d->DumpProgress();
    EXPECT_GE(running, 0);
    EXPECT_LT(running, 65535);
    EXPECT_EQ(d->DumpOpen(&file, "second.ps", 0, 0, 0, false, false), 0);  // the first goes on
    ASSERT_TRUE(Eventually([&] { return d->DumpProgress() == 65535; }, 10000));
    EXPECT_FALSE(d->DumpFailed());
    d->DumpClose();
    EXPECT_EQ(d->DumpProgress(), -1);
    EXPECT_TRUE(Eventually([&] { return DataClosed(sim); }));

    const Contents c = ReadBack(fs, "out.ps");
    ASSERT_TRUE(c.opened);
    EXPECT_EQ(c.packets, rec["packets"].get<size_t>());
    EXPECT_EQ(c.bytes, rec["size"].get<uint64_t>() - kFileHeader);
    // The refused second call must not have created its file either.
    EXPECT_FALSE(fs.Open("second.ps", vistrel::FileMode::Read));
}

TEST(Download, EveryFaultEndsItWithoutFinishing) {
    struct Case {
        const char* name;
        nlohmann::json settings;
        nlohmann::json faults;
        const char* file;
        // Whether DumpOpen returns 1. Cases marked false fail before a download is under way, so
        // there is no later failure to wait for.
        bool started;
        // Whether the output can be opened afterwards. After a drop, silence or a bad length the
        // packets already received are kept in a readable file.
        bool keepsFile;
    } cases[] = {
        {"drop mid-way",
         Recording(),
         {{{"kind", "short"},
           {"conn", "data"},
           {"info_type", int(PLAY_FILE_PES_PACKET)},
           {"skip", 5},
           {"keep", 10},
           {"then", "close"}}},
         "rec01.ps",
         true,
         true},
        {"silence mid-way",
         Recording(),
         {{{"kind", "silence"}, {"conn", "data"}, {"skip", 9}}},  // the four start answers, then five packets
         "rec01.ps",
         true,
         true},
        {"right invalid", Recording({{"right_invalid_after", 5}}), nlohmann::json::array(), "rec01.ps", true, false},
        {"oversize length word",
         Recording(),
         {{{"kind", "length"}, {"conn", "data"}, {"info_type", int(PLAY_FILE_PES_PACKET)}, {"skip", 5}}},
         "rec01.ps",
         true,
         true},
        {"refused (12)", Recording({{"download_refuse", true}}), nlohmann::json::array(), "rec01.ps", false, false},
        {"no such file", Recording(), nlohmann::json::array(), "none.ps", false, false},  // no header either
        {"no header",
         Recording(),
         {{{"kind", "drop"}, {"conn", "command"}, {"info_type", int(WANT_PLAY_FILE_INFO)}}},
         "rec01.ps",
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice sim(c.settings);
        vistrel::MemoryFileSystem fs;
        auto d = LogIn(sim, &fs);
        ASSERT_TRUE(d);
        // Set after the login, so that the faults strike the download and not the connection it
        // starts from.
        if (!c.faults.empty()) sim.Faults(c.faults);
        FileRecord file(c.file);
        ASSERT_EQ(d->DumpOpen(&file, "out.ps", 0, 0, 0, false, false), c.started ? 1 : 0);
        if (c.started) {
            // A failed download reports -1, the same as none at all; only DumpFailed tells the two
            // apart until DumpClose resets it.
            ASSERT_TRUE(Eventually([&] { return d->DumpFailed(); }, 5000));
            EXPECT_EQ(d->DumpProgress(), -1);
        }
        d->DumpClose();
        EXPECT_FALSE(d->DumpFailed());
        EXPECT_EQ(d->DumpProgress(), -1);
        // The other two cases end for want of a header, so the closing of a data connection is
        // checked only where one is expected.
        if (c.started || c.settings.contains("download_refuse")) {
            EXPECT_TRUE(Eventually([&] { return DataClosed(sim); }));
        }
        const Contents got = ReadBack(fs, "out.ps");
        EXPECT_EQ(got.opened, c.keepsFile);
        if (c.keepsFile) {
            EXPECT_GT(got.packets, 0u);
        }
        // The device object goes on working after it.
        EXPECT_TRUE(d->IsOnline());
    }
}

// A download whose file cannot be written whole ends failed, not finished: a packet's write,
// or one of the closing writes (the last segment's index packet, then the header).
TEST(Download, AWriteThatFailsEndsItFailed) {
    // The clean run: how many writes a download makes (DumpClose waits for its thread).
    uint64_t writes = 0;
    {
        SimDevice sim(Recording());
        vistrel::MemoryFileSystem fs;
        auto d = LogIn(sim, &fs);
        ASSERT_TRUE(d);
        FileRecord file("rec01.ps");
        ASSERT_EQ(d->DumpOpen(&file, "out.ps", 0, 0, 0, false, false), 1);
        ASSERT_TRUE(Eventually([&] { return d->DumpProgress() == 65535; }, 10000));
        d->DumpClose();
        // Read only after DumpClose: the index packet and the header are written at the end and
        // must be in the count.
        writes = fs.WriteCount();
    }
    // Writes count from 1. If a clean run made 10, the rows would fail the 5th, the 9th and the
    // 10th.
    ASSERT_GT(writes, 4u);
    struct Case {
        const char* name;
        uint64_t failedWrite;
    } cases[] = {
        {"a packet mid-way", writes / 2},
        {"the last segment's index packet", writes - 1},
        {"the closing header", writes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice sim(Recording());
        vistrel::MemoryFileSystem fs;
        auto d = LogIn(sim, &fs);
        ASSERT_TRUE(d);
        // Armed before the download starts. The same recording and arguments as in the clean run
        // make the write numbers match.
        fs.FailWrite(c.failedWrite);
        FileRecord file("rec01.ps");
        ASSERT_EQ(d->DumpOpen(&file, "out.ps", 0, 0, 0, false, false), 1);
        ASSERT_TRUE(Eventually([&] { return d->DumpFailed(); }, 10000));
        // Even when only the very last write fails, progress must not read as finished.
        EXPECT_EQ(d->DumpProgress(), -1);
        d->DumpClose();
        EXPECT_TRUE(d->IsOnline());
    }
}

// A header that comes after its download gave up is not the next download's header.
TEST(Download, ALateHeaderGoesToNoLaterDownload) {
    SimDevice sim(nlohmann::json{
        {"recordings",
         {{{"name", "a.ps"}, {"channels", {1}}, {"seconds", 1}, {"start", 1700000000u}},
          {{"name", "b.ps"}, {"channels", {1, 2}}, {"seconds", 1}, {"start", 1760000000u}}}}});
    vistrel::MemoryFileSystem fs;
    auto d = LogIn(sim, &fs);
    ASSERT_TRUE(d);
    // The header of a.ps comes half a wait after its download gave up.
    sim.Faults({{{"kind", "delay"}, {"conn", "command"}, {"info_type", int(WANT_PLAY_FILE_INFO)}, {"ms", 750}}});
    FileRecord a("a.ps"), b("b.ps");
    // This call gives up after 500 ms, while its header is due at 750 ms and so falls into the
    // wait of the next download.
    EXPECT_EQ(d->DumpOpen(&a, "a-out.ps", 0, 0, 0, false, false), 0);
    // Without this the header of b.ps would be delayed too, and its download would also give up.
    sim.Do({{"op", "clear_faults"}});
    ASSERT_EQ(d->DumpOpen(&b, "b-out.ps", 0, 0, 0, false, false), 1);
    ASSERT_TRUE(Eventually([&] { return d->DumpProgress() == 65535; }, 10000));
    d->DumpClose();
    const std::vector<uint8_t> out = fs.Get("b-out.ps");
    ASSERT_GE(out.size(), size_t(kFileHeader));
    // The two start times differ, so this word of the written header shows whose header was used.
    EXPECT_EQ(vistrel::LoadU32(out.data() + 1404), 1760000000u) << "the start time of a.ps";
}

// The file goes away between the header and the data connection's file name: refusal 31.
TEST(Download, AFileTheDeviceCannotOpenIsRefused) {
    SimDevice sim(Recording());
    vistrel::MemoryFileSystem fs;
    auto d = LogIn(sim, &fs);
    ASSERT_TRUE(d);
    sim.Faults({{{"kind", "delay"}, {"conn", "command"}, {"info_type", int(WANT_PLAY_FILE_INFO)}, {"ms", 300}}});
    FileRecord file("rec01.ps");
    // DumpOpen blocks until the download starts or fails, so it runs on another thread while this
    // one changes the recordings.
    auto open = std::async(std::launch::async, [&] { return d->DumpOpen(&file, "out.ps", 0, 0, 0, false, false); });
    // The list may be emptied only after this packet is logged; sooner, the file could be missing
    // before its header was asked for. The 300 ms delay leaves time for the change and is still
    // within the reply wait.
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", WANT_PLAY_FILE_INFO).size() == 1; }));
    sim.Do({{"op", "set"}, {"recordings", nlohmann::json::array()}});
    EXPECT_EQ(open.get(), 0);
    EXPECT_EQ(d->DumpProgress(), -1);
    EXPECT_EQ(sim.Log("packet", PLAY_FILE_NAME).size(), 2u);  // command and data connection
    EXPECT_TRUE(Eventually([&] { return DataClosed(sim); }));
    EXPECT_FALSE(fs.Open("out.ps", vistrel::FileMode::Read));
}

}  // namespace
}  // namespace sorvik
