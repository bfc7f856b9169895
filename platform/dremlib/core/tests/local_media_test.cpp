// The stand-in's recordings read back for its local player: each file form of
// each writer, growing and cut files, and files of no family.
#include "dremsim/local_media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "dremsim/avi_writer.h"
#include "dremsim/downloads.h"
#include "dremsim/picture.h"
#include "dremsim/recorder.h"
#include "dremsim/recordings.h"

namespace dremsim {
namespace {

using namespace std::chrono_literals;

// Reads and splits the sample clip once, on the first call; later calls share the same units. Both
// parameters are ignored: they give the function the shape DownloadTable takes as its clip source,
// and their defaults let the tests call it bare. The frame counts below rest on the clip having
// three units, the first a key frame.
std::shared_ptr<const ClipUnits> Clip(int = 0, bool = false) {
    static auto clip = [] {
        std::ifstream in(std::string(DREMSIM_PICTURE_DATA) + "/cif.h264", std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::shared_ptr<const ClipUnits>(SplitClip(b.data(), b.size()));
    }();
    return clip;
}

// False when the file does not open as well as when it is refused. Only ReadLocalMedia is handed
// why, so a file that fails to open leaves the text as it was.
bool Read(vistrel::MemoryFileSystem& fs, const std::string& path, LocalMedia* m, std::string* why) {
    auto f = fs.Open(path, vistrel::FileMode::Read);
    return f && ReadLocalMedia(*f, m, why);
}

// An AVI of loops of the clip; the writer is left open (not finished) when grow is set.
void WriteAvi(vistrel::MemoryFileSystem& fs, const std::string& path, int family, int loops, uint64_t riffLimit,
              bool grow = false) {
    // Declared before the writer, which works on it by reference, so that it is destroyed after
    // the writer. The ASSERT checks below end only this helper, not the test that called it.
    auto file = fs.Open(path, vistrel::FileMode::CreateReadWrite);
    AviWriter w(*file);
    AviFormat format;
    // A negative family leaves the record empty, which makes an AVI that names no family;
    // otherwise the record names channel 5.
    format.family = family >= 0 ? FamilyRecord(family, {5}) : std::vector<uint8_t>{};
    format.frameRate = 12;
    format.riffLimit = riffLimit;
    ASSERT_TRUE(w.Start(format));
    for (int i = 0; i < loops; ++i)
        for (const auto& u : Clip()->units) ASSERT_TRUE(w.AddFrame(u.data(), u.size(), IsKeyFrame(u.data(), u.size())));
    // A growing file ends with its last added frame and no call to Finish.
    if (!grow) ASSERT_TRUE(w.Finish());
}

// Only families 0 to 3 are accepted, so 4 is refused, as are an empty channel list, a channel that
// is no number and a text without the expected keys. The outputs are compared only after an
// accepted text; a refusal promises nothing about them.
TEST(LocalMedia, FamilyTextParsesOrIsRefused) {
    struct Case {
        const char* text;
        bool ok;
        int type;
        std::vector<int> channels;
    } cases[] = {
        {"DevType=2 channels=0", true, 2, {0}},
        {"DevType=1 channels=0,2,3", true, 1, {0, 2, 3}},
        {"DevType=4 channels=0", false, 0, {}},
        {"DevType=1 channels=", false, 0, {}},
        {"DevType=1 channels=1,x", false, 0, {}},
        {"Other=1", false, 0, {}},
    };
    for (const Case& c : cases) {
        int t = -1;
        std::vector<int> ch;
        EXPECT_EQ(ParseFamilyText(c.text, &t, &ch), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(t, c.type) << c.text;
        if (c.ok) EXPECT_EQ(ch, c.channels) << c.text;
    }
}

// Each loop of the clip adds three frames, so 5, 30 and 4 loops must read back as 15, 90 and 12.
// The small limit of 20000 is there to spread the second file over several RIFFs.
TEST(LocalMedia, AviFilesAreIndexedAcrossRiffsAndToTheirLastWholeFrame) {
    vistrel::MemoryFileSystem fs;
    WriteAvi(fs, "whole.avi", 3, 5, uint64_t(1) << 30);
    WriteAvi(fs, "odml.avi", 2, 30, 20000);
    WriteAvi(fs, "growing.avi", 2, 4, uint64_t(1) << 30, true);
    // One object takes every read, so a read must replace what the last one left: frames added to
    // the old list would give 105 for the second file, not 90.
    LocalMedia m;
    std::string why;
    ASSERT_TRUE(Read(fs, "whole.avi", &m, &why)) << why;
    EXPECT_TRUE(m.avi);
    EXPECT_EQ(m.family, 3);
    EXPECT_EQ(m.channels, std::vector<int>{5});
    EXPECT_EQ(m.frameRate, 12);
    ASSERT_EQ(m.frames.size(), 15u);
    // Key frames fall where a loop starts: frames 0 and 3, with two others between them.
    EXPECT_TRUE(m.frames[0].key);
    EXPECT_FALSE(m.frames[1].key);
    EXPECT_TRUE(m.frames[3].key);
    // The indexed size is that of the unit's own bytes, without chunk header or padding.
    EXPECT_EQ(m.frames[1].size, Clip()->units[1].size());
    ASSERT_TRUE(Read(fs, "odml.avi", &m, &why)) << why;
    EXPECT_EQ(m.frames.size(), 90u) << "every RIFF";
    ASSERT_TRUE(Read(fs, "growing.avi", &m, &why)) << why;
    EXPECT_EQ(m.frames.size(), 12u) << "a file still written";

    // Cut inside the last frame, and inside the headers.
    const auto bytes = fs.Get("whole.avi");
    // Reads the whole file again because m now holds the growing one. The frame is returned by
    // value, so it outlives the reads that follow.
    const LocalFrame last = [&] {
        Read(fs, "whole.avi", &m, &why);
        return m.frames.back();
    }();
    // Offsets count from the start of the file, so this keeps half of the last frame. The 14 whole
    // frames before it must still be found.
    fs.Put("cut.avi", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(last.offset + last.size / 2)));
    ASSERT_TRUE(Read(fs, "cut.avi", &m, &why)) << why;
    EXPECT_EQ(m.frames.size(), 14u);
    // 300 bytes end inside the headers, before any frame, and there the file is refused instead of
    // read as empty.
    fs.Put("head.avi", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300));
    EXPECT_FALSE(Read(fs, "head.avi", &m, &why));
}

TEST(LocalMedia, RawRecordingsAndDumpsCarryTheirChannels) {
    vistrel::MemoryFileSystem fs;
    {
        // The recorder lives only in this block and is stopped at its end, so the file is complete
        // before it is read.
        Recorder rec(fs);
        ASSERT_EQ(rec.BeginFed(1, "live.h264", FamilyRecord(0, {1})), Recorder::Start::Started);
        for (int loop = 0; loop < 2; ++loop)
            for (const auto& u : Clip()->units) rec.Append(1, u.data(), u.size(), IsKeyFrame(u.data(), u.size()), 40);
        rec.Stop(1);
    }
    LocalMedia m;
    std::string why;
    ASSERT_TRUE(Read(fs, "live.h264", &m, &why)) << why;
    EXPECT_FALSE(m.avi);
    EXPECT_EQ(m.family, 0);
    // Two loops of three units give at least 6 frames; the check leaves room for more.
    EXPECT_GE(m.frames.size(), 6u);
    EXPECT_TRUE(m.frames[0].key);

    // The link is always up, so nothing but the table's own pace holds the transfer back.
    DownloadTable t(fs, Clip, [](int32_t) { return TransferLink::Up; });
    t.SetPace(100000);
    DownloadRequest r;
    r.devType = 1;
    r.loginId = 3;
    r.channels = {0, 2};
    CivilTime at{2026, 12, 14, 10, 0, 0};
    r.start = ToCivilSeconds(at);
    r.end = r.start + 1;
    r.path = "dump.h264";
    // Start answers with the login id, 3, and Position and Stop below take that number.
    ASSERT_EQ(t.Start(r, &why), 3) << why;
    // Polls for up to about a second (500 times 2 ms). Running out of time is not checked here,
    // but the groups compared below would then be incomplete.
    for (int i = 0; i < 500 && t.Position(3) != 100; ++i) std::this_thread::sleep_for(2ms);
    t.Stop(3);
    ASSERT_TRUE(Read(fs, "dump.h264", &m, &why)) << why;
    EXPECT_EQ(m.family, 1);
    EXPECT_EQ(m.channels, (std::vector<int>{0, 2}));
    // Each key frame opens a group. The end second counts too: a request from start to start + 1
    // gives seconds 0 and 1, and within each second channel 0 comes before channel 2.
    std::vector<std::pair<int, int64_t>> groups;
    for (const LocalFrame& f : m.frames)
        if (f.key) groups.push_back({f.channel, f.second - r.start});
    EXPECT_EQ(groups, (std::vector<std::pair<int, int64_t>>{{0, 0}, {2, 0}, {0, 1}, {2, 1}}));
}

// Each file lacks a family in its own way: bare H.264 units, noise, a RIFF of another form, an AVI
// without the record, and three bytes.
TEST(LocalMedia, FilesOfNoFamilyAreRefused) {
    vistrel::MemoryFileSystem fs;
    std::vector<uint8_t> plain;
    for (const auto& u : Clip()->units) plain.insert(plain.end(), u.begin(), u.end());
    fs.Put("plain.h264", plain);
    fs.Put("noise.bin", std::vector<uint8_t>(5000, 0x5A));
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0};
    fs.Put("sound.wav", wave);
    WriteAvi(fs, "nofamily.avi", -1, 2, uint64_t(1) << 30);
    fs.Put("short", {1, 2, 3});
    for (const char* path : {"plain.h264", "noise.bin", "sound.wav", "nofamily.avi", "short"}) {
        LocalMedia m;
        std::string why;
        EXPECT_FALSE(Read(fs, path, &m, &why)) << path;
        // A reason must be given. As Read leaves the text empty when a file does not open, this
        // also shows that the file was opened and looked at.
        EXPECT_FALSE(why.empty()) << path;
    }
}

// The control entry's fixture recordings: each family in its own form, read back.
TEST(LocalMedia, FixtureRecordingsOfEachFamilyReadBack) {
    vistrel::MemoryFileSystem fs;
    DownloadTable t(fs, Clip, [](int32_t) { return TransferLink::Up; });
    struct Case {
        int family;
        const char* channels;
        bool avi;
        size_t frames;
    } cases[] = {{0, "[2]", false, 50}, {1, "[1,3,4]", false, 18}, {2, "[0]", true, 50}, {3, "[7]", true, 50}};
    for (const Case& c : cases) {
        const std::string path = "f" + std::to_string(c.family);
        // The channel text goes in without quotes, so that it stays a JSON array.
        const std::string cmd = R"({"op":"write_recording","family":)" + std::to_string(c.family) +
                                R"(,"channels":)" + c.channels +
                                R"(,"start":"2026-12-14 10:00:00","end":"2026-12-14 10:00:01","path":")" + path + "\"}";
        std::string reply;
        // The file is read straight after the command, without polling, so the command must have
        // written it all before it returns.
        ASSERT_TRUE(RunDownloadControl(t, cmd.data(), cmd.size(), reply)) << reply;
        LocalMedia m;
        std::string why;
        ASSERT_TRUE(Read(fs, path, &m, &why)) << c.family << ": " << why;
        EXPECT_EQ(m.family, c.family);
        EXPECT_EQ(m.avi, c.avi) << c.family;
        EXPECT_EQ(m.frames.size(), c.frames) << c.family;
    }
    std::string reply;
    // Refused in turn: two channels for family 2, a family above 3, and a command with no times or
    // path.
    for (const char* bad : {R"({"op":"write_recording","family":2,"channels":[0,1],"start":"2026-12-14 10:00:00",)"
                            R"("end":"2026-12-14 10:00:01","path":"x"})",
                            R"({"op":"write_recording","family":5,"channels":[0],"start":"2026-12-14 10:00:00",)"
                            R"("end":"2026-12-14 10:00:01","path":"x"})",
                            R"({"op":"write_recording","family":2,"channels":[0]})"})
        EXPECT_FALSE(RunDownloadControl(t, bad, std::strlen(bad), reply)) << bad;
}

}  // namespace
}  // namespace dremsim
