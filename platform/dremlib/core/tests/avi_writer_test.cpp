// The AVI writer against ffprobe and ffmpeg: finished files, files past the
// first RIFF (OpenDML), a copy of a growing file, and failing writes.
#include "dremsim/avi_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "dremsim/picture.h"
#include "dremsim/recorder.h"
#include "vistrel/bytes.h"
#include "scratch_name.h"

namespace dremsim {
namespace {

// A file that cannot be opened gives an empty vector rather than an error, so a caller learns of
// it through the counts it checks afterwards.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream closes as the function returns, which hands the bytes to the file before a caller
// starts ffprobe on the path.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Joins the command's stderr to its stdout, so a message from the tool becomes part of the result
// and breaks the comparison with the expected text.
std::string Run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// "codec,width,height,frames" of the first video stream, frames counted by decoding.
std::string Probe(const std::string& path) {
    return Run(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
        path + "'");
}

// What ffmpeg reports while decoding the whole file (empty: no error).
std::string DecodeErrors(const std::string& path) {
    return Run("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
}

// The access units of an Annex B stream: a unit starts at a parameter set or
// at the first slice after a slice.
std::vector<std::vector<uint8_t>> Units(const std::vector<uint8_t>& s) {
    std::vector<size_t> nals;
    // Steps back over a zero in front of 00 00 01, so a four-byte start code stays whole with its
    // unit: zeros at 10 to 12 and a one at 13 match at 11 and store 10. The loop bound leaves a
    // byte after the start code for the type.
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) nals.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
    std::vector<std::vector<uint8_t>> units;
    bool slice = false;
    size_t start = 0;
    for (size_t n = 0; n < nals.size(); ++n) {
        const size_t at = nals[n];
        // The low five bits of the byte after the start code are the type, so 0x65 gives 5. Types
        // 1 and 5 are slices; 6, 7 and 9 are SEI, sequence parameter set and access unit
        // delimiter.
        const int type = s[at + (s[at + 2] == 1 ? 3 : 4)] & 0x1F;
        const bool isSlice = type == 1 || type == 5;
        // Cuts only once the unit holds a slice, so parameter sets stay with the slice they
        // precede: types 7, 8, 5, 1, 1 give the units 7-8-5, 1 and 1. A stream with several slices
        // per picture would be split too finely.
        if (n > 0 && slice && (type == 7 || type == 9 || type == 6 || isSlice)) {
            units.emplace_back(s.begin() + long(start), s.begin() + long(at));
            start = at;
            slice = false;
        }
        slice = slice || isSlice;
    }
    // The last unit has no successor to close it and runs to the end. Without any start code the
    // entire input becomes one unit, so an empty file gives one empty unit.
    units.emplace_back(s.begin() + long(start), s.end());
    return units;
}

const std::vector<std::vector<uint8_t>>& Clip() {
    // Read and split on the first call, then kept, so references to its units stay valid across
    // tests.
    static const auto units = Units(ReadBytes(std::string(DREMSIM_PICTURE_DATA) + "/cif.h264"));
    return units;
}

struct Chunk {
    std::string id;
    // File offset of the chunk's id, not of its data.
    uint64_t at;
    // Data bytes only, without the eight-byte header or the pad byte after an odd size.
    uint32_t size;
};

// The top-level chunks of each RIFF and the chunks of each 'movi' list.
struct Layout {
    std::vector<std::string> riffs;  // "AVI " or "AVIX"
    std::vector<Chunk> movi;
    uint32_t idx1 = 0;  // entries
    bool whole = true;  // every size inside the file
};

// Walks the RIFFs in file order and stops at the first bad id or size, returning what it has
// collected with whole cleared. The lists are therefore complete only if whole is true.
Layout Parse(const std::vector<uint8_t>& f) {
    Layout out;
    vistrel::ByteReader r(f.data(), f.size());
    while (r.remaining() >= 12) {
        const size_t riffAt = r.offset();
        // The bytes "RIFF" read as a little-endian number.
        if (r.u32() != 0x46464952u) return out.whole = false, out;
        const uint32_t riffSize = r.u32();
        const uint8_t* type = r.here();
        out.riffs.emplace_back(reinterpret_cast<const char*>(type), 4);
        r.skip(4);
        // The stored size counts from the type onwards, so the id and size fields add eight: a
        // RIFF at 0 with size 100 ends at 108.
        const size_t riffEnd = riffAt + 8 + riffSize;
        if (riffEnd > f.size()) return out.whole = false, out;
        while (r.offset() + 8 <= riffEnd) {
            const std::string id(reinterpret_cast<const char*>(r.here()), 4);
            r.skip(4);
            const uint32_t size = r.u32();
            if (id == "LIST" && std::string(reinterpret_cast<const char*>(r.here()), 4) == "movi") {
                // The list size includes the four bytes of "movi", so the end has to be taken
                // before they are skipped.
                const size_t end = r.offset() + size;
                r.skip(4);
                while (r.offset() + 8 <= end) {
                    const uint64_t at = r.offset();
                    std::string cid(reinterpret_cast<const char*>(r.here()), 4);
                    r.skip(4);
                    const uint32_t csize = r.u32();
                    out.movi.push_back({cid, at, csize});
                    // Chunks start at even offsets: 1001 bytes of data are followed by one pad
                    // byte, and 1002 are skipped.
                    r.skip(csize + (csize & 1));
                }
                // The inner loop has already consumed the list; falling through would skip its
                // size a second time.
                continue;
            }
            if (id == "idx1") out.idx1 = size / 16;
            r.skip(size + (size & 1));
        }
        // The chunks must fill the RIFF exactly; one that runs over its end shows up here.
        if (!r.ok() || r.offset() != riffEnd) return out.whole = false, out;
    }
    // Fewer than 12 trailing bytes end the loop without an error, so the remainder is checked
    // here.
    out.whole = out.whole && r.ok() && r.remaining() == 0;
    return out;
}

// Looks at 'movi' chunks alone, over all RIFFs together; padding in the headers is not counted.
size_t Count(const Layout& l, const std::string& id) {
    size_t n = 0;
    for (const auto& c : l.movi) n += c.id == id;
    return n;
}

// Appends loops of the clip; the frames written.
uint32_t Feed(AviWriter& w, int loops, size_t junk) {
    for (int loop = 0; loop < loops; ++loop)
        for (const auto& u : Clip()) {
            // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
            EXPECT_TRUE(w.AddFrame(u.data(), u.size(), IsKeyFrame(u.data(), u.size())));
            if (junk) EXPECT_TRUE(w.AddJunk(junk));
        }
    return w.Frames();
}

TEST(AviWriter, FinishedFileIsOneH264StreamOfEveryFrame) {
    // The frame counts below rest on three units per loop.
    ASSERT_EQ(Clip().size(), 3u);
    const std::string path = ::testing::TempDir() + ScratchName("avi_finished.avi");
    vistrel::StdFileSystem fs;
    {
        auto file = fs.Open(path, vistrel::FileMode::CreateReadWrite);
        ASSERT_TRUE(file);
        AviWriter w(*file);
        AviFormat format;
        format.width = 352;
        format.height = 288;
        format.family = FamilyRecord(3, {5});
        ASSERT_TRUE(w.Start(format));
        // Seven loops of three units make 21 frames, and the odd junk size brings the pad byte
        // into play.
        EXPECT_EQ(Feed(w, 7, 1001), 21u);
        ASSERT_TRUE(w.Finish());
        EXPECT_FALSE(w.AddFrame(Clip()[0].data(), Clip()[0].size(), true)) << "finished";
        EXPECT_EQ(file->Size(), w.Size());
    }
    // The block above has ended, so the file is closed before it is read back and given to the
    // tools.
    const auto bytes = ReadBytes(path);
    const Layout l = Parse(bytes);
    EXPECT_TRUE(l.whole);
    EXPECT_EQ(l.riffs, std::vector<std::string>{"AVI "});
    EXPECT_EQ(Count(l, "00dc"), 21u);
    EXPECT_EQ(Count(l, "JUNK"), 21u);
    EXPECT_EQ(Count(l, "ix00"), 1u);
    // The old index lists the 21 frames but not the 21 JUNK chunks between them.
    EXPECT_EQ(l.idx1, 21u);
    EXPECT_EQ(ReadAviFamily(bytes.data(), bytes.size()), "DevType=3 channels=5");
    EXPECT_EQ(Probe(path), "h264,352,288,21");
    EXPECT_EQ(DecodeErrors(path), "");
    std::remove(path.c_str());
}

// A small RIFF limit stands for 1 GiB: the file goes on in 'AVIX' RIFFs.
TEST(AviWriter, PastTheRiffLimitTheFileGoesOnInOpenDmlRiffs) {
    const std::string path = ::testing::TempDir() + ScratchName("avi_odml.avi");
    vistrel::StdFileSystem fs;
    uint32_t riffs = 0;
    {
        auto file = fs.Open(path, vistrel::FileMode::CreateReadWrite);
        ASSERT_TRUE(file);
        AviWriter w(*file);
        AviFormat format;
        format.width = 352;
        format.height = 288;
        format.family = FamilyRecord(2, {0});
        format.riffLimit = 40000;
        ASSERT_TRUE(w.Start(format));
        // 40 loops of three units, enough to pass the 40000-byte limit more than once.
        EXPECT_EQ(Feed(w, 40, 0), 120u);
        ASSERT_TRUE(w.Finish());
        riffs = w.Riffs();
    }
    ASSERT_GE(riffs, 3u);
    const auto bytes = ReadBytes(path);
    const Layout l = Parse(bytes);
    EXPECT_TRUE(l.whole);
    ASSERT_EQ(l.riffs.size(), riffs);
    EXPECT_EQ(l.riffs[1], "AVIX");
    EXPECT_EQ(Count(l, "ix00"), riffs);
    EXPECT_LT(l.idx1, 120u) << "idx1 covers the first RIFF only";
    EXPECT_EQ(Probe(path), "h264,352,288,120");
    EXPECT_EQ(DecodeErrors(path), "");
    std::remove(path.c_str());
}

// Sizes are patched at each key frame: a copy of the growing file is a whole
// file of the groups written so far.
TEST(AviWriter, GrowingFileReadsUpToItsLastKeyFrame) {
    vistrel::MemoryFileSystem fs;
    auto file = fs.Open("g.avi", vistrel::FileMode::CreateReadWrite);
    AviWriter w(*file);
    AviFormat format;
    format.width = 352;
    format.height = 288;
    ASSERT_TRUE(w.Start(format));
    Feed(w, 4, 0);
    const auto& key = Clip()[0];
    // Without this key frame the sizes would not yet cover the last group. It counts as well: 4 *
    // 3 + 1 = 13 frames, with Finish never called.
    ASSERT_TRUE(w.AddFrame(key.data(), key.size(), true));
    const std::string path = ::testing::TempDir() + ScratchName("avi_growing.avi");
    // ffprobe needs a file on disk, so the in-memory bytes are copied out.
    WriteBytes(path, fs.Get("g.avi"));
    EXPECT_EQ(Probe(path), "h264,352,288,13");
    EXPECT_EQ(DecodeErrors(path), "");
    std::remove(path.c_str());
}

// Every write failing in turn: a writer never reports what it did not write,
// and a recording whose headers fail leaves no file.
TEST(AviWriter, FailedWritesAreReportedNeverHidden) {
    uint64_t writes = 0;
    {
        vistrel::MemoryFileSystem fs;
        auto file = fs.Open("a.avi", vistrel::FileMode::CreateReadWrite);
        AviWriter w(*file);
        ASSERT_TRUE(w.Start(AviFormat{}));
        Feed(w, 2, 100);
        ASSERT_TRUE(w.Finish());
        // The clean run tells how many writes there are to fail. The loop below must make the same
        // calls, or some k would never be reached.
        writes = fs.WriteCount();
    }
    for (uint64_t k = 1; k <= writes; ++k) {
        vistrel::MemoryFileSystem fs;
        fs.FailWrite(k);
        auto file = fs.Open("a.avi", vistrel::FileMode::CreateReadWrite);
        AviWriter w(*file);
        bool ok = w.Start(AviFormat{});
        for (int loop = 0; ok && loop < 2; ++loop)
            for (const auto& u : Clip()) {
                // The call stands before "&& ok", so it is made even after a failure, and a later
                // success cannot turn ok back to true.
                ok = w.AddFrame(u.data(), u.size(), IsKeyFrame(u.data(), u.size())) && ok;
                ok = w.AddJunk(100) && ok;
            }
        // Finish runs even when Start or a frame has failed, and must not hide that failure.
        ok = w.Finish() && ok;
        EXPECT_FALSE(ok) << "write " << k << " failed unreported";
    }
    vistrel::MemoryFileSystem fs;
    fs.FailWrite(1);
    Recorder rec(fs);
    EXPECT_EQ(rec.BeginAvi(1, "h.avi", AviFormat{}), Recorder::Start::CannotCreate);
    EXPECT_FALSE(fs.Exists("h.avi"));
    EXPECT_EQ(rec.BeginAvi(1, "", AviFormat{}), Recorder::Start::CannotCreate);
}

// A recorder's AVI of a playback channel: frames before the first key frame
// are left out, each frame is followed by its padding, the stop finishes it.
TEST(AviWriter, RecorderWritesPlaybackChannelsApart) {
    vistrel::MemoryFileSystem fs;
    Recorder rec(fs);
    AviFormat format;
    format.family = FamilyRecord(2, {1});
    ASSERT_EQ(rec.BeginAvi({3000, 1}, "c1.avi", format), Recorder::Start::Started);
    ASSERT_EQ(rec.BeginAvi({3000, 2}, "c2.avi", format), Recorder::Start::Started);
    EXPECT_EQ(rec.BeginAvi({3000, 1}, "again.avi", format), Recorder::Start::AlreadyRecording);
    const auto& p = Clip()[1];
    // Accepted but not written: Append returns true for a frame that is left out while waiting for
    // a key frame.
    EXPECT_TRUE(rec.Append({3000, 1}, p.data(), p.size(), false, 500));
    for (const auto& u : Clip())
        EXPECT_TRUE(rec.Append({3000, 1}, u.data(), u.size(), IsKeyFrame(u.data(), u.size()), 500));
    EXPECT_FALSE(rec.Append({3000, 3}, p.data(), p.size(), false));
    EXPECT_TRUE(rec.Records({3000, 2}));
    auto done = rec.Stop({3000, 1});
    ASSERT_TRUE(done);
    // Four frames were appended; the one ahead of the key frame is missing, and so is its padding
    // in the JUNK count below.
    EXPECT_EQ(done->frames, 3u);
    const auto bytes = fs.Get("c1.avi");
    EXPECT_EQ(done->size, bytes.size());
    const Layout l = Parse(bytes);
    EXPECT_TRUE(l.whole);
    EXPECT_EQ(Count(l, "00dc"), 3u);
    EXPECT_EQ(Count(l, "JUNK"), 3u);
    auto rest = rec.StopPlayer(3000);
    // Channel 1 was stopped on its own above, so channel 2 is the one left for the player.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, RecordingKey(3000, 2));
    // Channel 2 never received a frame, yet stopping it still leaves a well-formed file.
    EXPECT_TRUE(Parse(fs.Get("c2.avi")).whole);
}

TEST(AviWriter, FamilyOfHostileHeadersIsEmpty) {
    vistrel::MemoryFileSystem fs;
    auto file = fs.Open("f.avi", vistrel::FileMode::CreateReadWrite);
    AviWriter w(*file);
    AviFormat format;
    format.family = FamilyRecord(1, {0, 2, 3});
    ASSERT_TRUE(w.Start(format));
    auto bytes = fs.Get("f.avi");
    EXPECT_EQ(ReadAviFamily(bytes.data(), bytes.size()), "DevType=1 channels=0,2,3");
    for (size_t cut : {size_t(0), size_t(11), size_t(100), size_t(4620)})
        EXPECT_EQ(ReadAviFamily(bytes.data(), std::min(cut, bytes.size())), "") << "cut at " << cut;
    auto huge = bytes;
    // Offset 16 is the size field of the first chunk after the 12-byte RIFF header. Added to 20 in
    // 32 bits this value would wrap to 4 and seem to fit.
    vistrel::StoreU32(huge.data() + 16, 0xFFFFFFF0u);  // hdrl past the end
    EXPECT_EQ(ReadAviFamily(huge.data(), huge.size()), "");
    auto other = bytes;
    // Byte 8 begins the RIFF type, so "AVI " becomes "WVI " while the family record itself stays
    // intact.
    other[8] = 'W';
    EXPECT_EQ(ReadAviFamily(other.data(), other.size()), "");
}

}  // namespace
}  // namespace dremsim
