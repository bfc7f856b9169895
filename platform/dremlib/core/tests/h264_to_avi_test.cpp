// The converter of raw recordings into AVI files: the access-unit split in any
// pieces, the picture size, one stream per channel read back by ffprobe and by
// the local player's index, packet hashes against ffmpeg's own copy into AVI,
// progress, stop, cut and hostile sources, failing writes and the names chosen.
#include "dremsim/h264_to_avi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "dremsim/access_units.h"
#include "dremsim/avi_writer.h"
#include "dremsim/downloads.h"
#include "dremsim/local_media.h"
#include "dremsim/picture.h"
#include "dremsim/recordings.h"
#include "scratch_name.h"

namespace dremsim {
namespace {

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the tools started next see the
// whole file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a command and returns what it printed, without trailing line ends. Standard error is folded
// in, so under ffmpeg's "-v error" an empty string means no error was printed, and a tool that
// isn't installed shows up as the shell's message in the failed comparison.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<uint8_t> CifBytes() { return ReadAll(std::string(DREMSIM_PICTURE_DATA) + "/cif.h264"); }

// Gives the same clip whatever the arguments. The static is filled on the first call, so the file
// is read and split once for all the tests.
std::shared_ptr<const ClipUnits> Cif(int, bool) {
    static auto clip = [] {
        auto bytes = CifBytes();
        return std::shared_ptr<const ClipUnits>(SplitClip(bytes.data(), bytes.size()));
    }();
    return clip;
}

// A recording as the stand-in writes it: family 0 raw H.264 of one channel, or a dump (family 1).
std::vector<uint8_t> Recording(int family, std::vector<int> channels, int seconds) {
    vistrel::MemoryFileSystem fs;
    DownloadTable t(fs, Cif, [](int32_t) { return TransferLink::Up; });
    DownloadRequest r;
    r.devType = family;
    r.channels = std::move(channels);
    CivilTime c;
    EXPECT_TRUE(ParseCivil("2026-12-14 10:00:00", false, &c));
    r.start = ToCivilSeconds(c);
    // The end second is part of the recording: for 2 seconds the end is start + 1, and a live
    // recording then holds 50 frames, 25 for each second.
    r.end = r.start + seconds - 1;
    r.path = "rec.h264";
    std::string why;
    EXPECT_TRUE(t.WriteNow(r, &why)) << why;
    return fs.Get("rec.h264");
}

struct Converted {
    // Starts as Failed, so a source refused by Open, where Run is never called, reads as a
    // failure.
    H264ToAvi::Result result = H264ToAvi::Result::Failed;
    std::vector<int> percents;
    std::vector<uint8_t> avi;
    uint32_t frames = 0;
    std::string why;
};

// Converts in memory and keeps all that the tests look at. stopAt is the percent at which the stop
// flag is raised; the default of -1 matches no percent, so the conversion runs to its end. If Open
// refuses the source, only why is filled.
Converted Convert(const std::vector<uint8_t>& source, int stopAt = -1) {
    vistrel::MemoryFileSystem fs;
    fs.Put("in.h264", source);
    auto in = fs.Open("in.h264", vistrel::FileMode::Read);
    auto out = fs.Open("out.avi", vistrel::FileMode::CreateReadWrite);
    H264ToAvi c(*in);
    Converted r;
    if (!c.Open(&r.why)) return r;
    std::atomic<bool> stop{false};
    r.result = c.Run(
        *out,
        [&](int p) {
            r.percents.push_back(p);
            // Only raises the flag: the callback runs inside Run, which ends by itself when it
            // next looks at the flag.
            if (p == stopAt) stop = true;
        },
        &stop, &r.why);
    r.frames = c.Frames();
    r.avi = fs.Get("out.avi");
    return r;
}

// Both ends are included: Range(1, 100) has 100 values.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

TEST(AccessUnits, AnySplitOfTheStreamGivesTheSameUnits) {
    // Two pictures of two slices each: the second slice (first macroblock not 0) stays in its picture.
    const std::vector<uint8_t> sliced = {0,    0,    0,    1, 0x67, 0x42, 0,    0,    1,   0x65, 0x88,
                                         0x11, 0,    0,    1, 0x65, 0x40, 0x22, 0,    0,   0,    1,
                                         0x41, 0x9A, 0x33, 0, 0,    1,    0x41, 0x5A, 0x44};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"encoder's clip", CifBytes()}, {"slices of one picture", sliced}};
    // The units of one uncut feed are the reference. They are first checked against the stream
    // itself, then each way of cutting the input must give the same units.
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> whole;
        std::vector<bool> keys;
        AccessUnitSplitter a;
        const AccessUnitSplitter::Sink keep = [&](const uint8_t* u, size_t n, bool k) {
            whole.emplace_back(u, u + n);
            keys.push_back(k);
        };
        a.Feed(c.bytes.data(), c.bytes.size(), keep);
        a.Finish(keep);
        std::vector<uint8_t> joined;
        for (const auto& u : whole) joined.insert(joined.end(), u.begin(), u.end());
        EXPECT_EQ(joined, c.bytes) << c.name << ": the units cover the stream";
        // The parameter set (0x67) and the two 0x65 slices make one key unit, the two 0x41 slices
        // the other. The first macroblock is coded in the leading bits after the unit header: 0x88
        // and 0x9A begin with 1, which is 0 and opens a picture; 0x40 and 0x5A begin with 010,
        // which is 1 and continues it.
        if (c.bytes == sliced) {
            EXPECT_EQ(whole.size(), 2u);
            EXPECT_EQ(keys, (std::vector<bool>{true, false}));
        }
        // Every split into two pieces (the clip: near its unit edges), and one byte at a time.
        std::vector<size_t> splits;
        // A source over 1000 bytes is cut at every 97th byte, a smaller one at each byte. The 31
        // bytes of the sliced stream get the cuts 0 to 31, so Feed also meets an empty first and
        // an empty second piece.
        for (size_t i = 0; i <= c.bytes.size(); i += c.bytes.size() > 1000 ? 97 : 1) splits.push_back(i);
        // Not an offset but the mark for feeding one byte at a time.
        splits.push_back(SIZE_MAX);
        for (size_t at : splits) {
            std::vector<std::vector<uint8_t>> got;
            AccessUnitSplitter s;
            const AccessUnitSplitter::Sink add = [&](const uint8_t* u, size_t n, bool) { got.emplace_back(u, u + n); };
            if (at == SIZE_MAX) {
                // The pointer is to the loop's own variable, gone after each step, so this also
                // checks that the splitter keeps a copy of what it still needs and doesn't hold on
                // to the caller's buffer.
                for (uint8_t b : c.bytes) s.Feed(&b, 1, add);
            } else {
                s.Feed(c.bytes.data(), at, add);
                s.Feed(c.bytes.data() + at, c.bytes.size() - at, add);
            }
            s.Finish(add);
            EXPECT_EQ(got, whole) << c.name << " split at "
                                  << (at == SIZE_MAX ? std::string("every byte") : std::to_string(at));
        }
    }
}

TEST(AccessUnits, PictureSizeOfTheParameterSet) {
    const auto bytes = CifBytes();
    size_t i = 0;
    // Looks for a start code 00 00 01 followed by a unit of type 7, a sequence parameter set. The
    // type is in the low five bits: 0x67 & 0x1F = 7.
    while (i + 4 < bytes.size() &&
           !(bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1F) == 7))
        ++i;
    ASSERT_LT(i + 4, bytes.size());
    int w = 0, h = 0;
    // The pointer goes to the unit header, past the three bytes of the start code.
    ASSERT_TRUE(SpsPictureSize(bytes.data() + i + 3, 40, &w, &h));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    EXPECT_FALSE(SpsPictureSize(bytes.data() + i + 3, 6, &w, &h)) << "cut before the size";
    // Type 8 (0x68 & 0x1F), a picture parameter set, which carries no picture size.
    const uint8_t pps[] = {0x68, 0xEE, 0x3C, 0x80};
    EXPECT_FALSE(SpsPictureSize(pps, sizeof pps, &w, &h));
}

// A live recording of one channel: one stream, the family record in 'vfam',
// every frame, progress at each percent, and the local player reads it.
TEST(H264ToAvi, OneChannelRecordingBecomesOneStream) {
    const auto source = Recording(0, {3}, 2);
    const auto c = Convert(source);
    ASSERT_EQ(c.result, H264ToAvi::Result::Done) << c.why;
    // 50 frames but 100 reports: each percent comes once and in order, even where the work moves
    // on by more than one percent at a time.
    EXPECT_EQ(c.percents, Range(1, 100));
    EXPECT_EQ(ReadAviFamily(c.avi.data(), c.avi.size()), "DevType=0 channels=3");
    const std::string path = ::testing::TempDir() + ScratchName("one.avi");
    WriteAll(path, c.avi);
    // -count_frames makes ffprobe decode the stream, so the 50 counts frames that were really read
    // and not a number taken from the header.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=index,codec_name,width,height,nb_read_frames "
                    "-of csv=p=0 '" +
                    path + "'"),
              "0,h264,352,288,50");
    // Decodes everything and throws the pictures away; the empty output says that no frame gave an
    // error.
    EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i '" + path + "' -f null -"), "");

    vistrel::MemoryFileSystem fs;
    fs.Put("a", c.avi);
    fs.Put("r", source);
    LocalMedia avi, raw;
    std::string why;
    ASSERT_TRUE(ReadLocalMedia(*fs.Open("a", vistrel::FileMode::Read), &avi, &why)) << why;
    ASSERT_TRUE(ReadLocalMedia(*fs.Open("r", vistrel::FileMode::Read), &raw, &why)) << why;
    EXPECT_EQ(avi.family, 0);
    EXPECT_EQ(avi.channels, std::vector<int>{3});
    // The index of the raw recording is the reference: the AVI file must hold as many frames as
    // the player finds in the source.
    ASSERT_EQ(avi.frames.size(), raw.frames.size());
    EXPECT_EQ(c.frames, 50u);
    std::remove(path.c_str());
}

// The hashes of the packets ffmpeg reads back equal those of ffmpeg's own
// copy of the same stream into AVI (the family record left out of the source:
// the AVI file carries it in a chunk of its own).
TEST(H264ToAvi, PacketsEqualFfmpegsCopy) {
    const auto source = Recording(0, {0}, 3);
    const auto c = Convert(source);
    ASSERT_EQ(c.result, H264ToAvi::Result::Done) << c.why;
    const size_t family = FamilyRecord(0, {0}).size();
    const std::string dir = ::testing::TempDir();
    const std::string plain = dir + ScratchName("plain.h264"), ours = dir + ScratchName("ours.avi"),
                      theirs = dir + ScratchName("theirs.avi");
    // Drops the family record from the front. What is left is the bare stream, the same pictures
    // that the converter put into its file.
    WriteAll(plain, std::vector<uint8_t>(source.begin() + std::ptrdiff_t(family), source.end()));
    WriteAll(ours, c.avi);
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i '" + plain + "' -c copy '" + theirs + "'"), "");
    // size and hash of each packet
    const auto hashes = [](const std::string& path) {
        // Each line of framemd5 ends in the packet's size and hash, after the stream number, the
        // times and the duration. Lines with # are its header.
        std::istringstream in(Shell("ffmpeg -nostdin -v error -i '" + path + "' -c copy -f framemd5 -"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t hash = line.rfind(',');
            // Searching back from before the last comma finds the one in front of the size. From
            // "0, 1, 1, 1, 900, ab12" the part kept is " 900, ab12", so times don't enter the
            // comparison.
            const size_t size = line.rfind(',', hash - 1);
            out.push_back(line.substr(size + 1));
        }
        return out;
    };
    const auto want = hashes(theirs);
    // Fixes the number first, 3 seconds of 25 frames: two empty lists would also be equal.
    EXPECT_EQ(want.size(), 75u);
    EXPECT_EQ(hashes(ours), want);
    for (const auto& p : {plain, ours, theirs}) std::remove(p.c_str());
}

// A dump of two channels: a stream per channel, and the local player's index
// of the AVI file is that of the raw file (channels, group times, key frames).
TEST(H264ToAvi, DumpBecomesAStreamPerChannel) {
    const auto source = Recording(1, {0, 5}, 2);
    const auto c = Convert(source);
    ASSERT_EQ(c.result, H264ToAvi::Result::Done) << c.why;
    const std::string path = ::testing::TempDir() + ScratchName("dump.avi");
    WriteAll(path, c.avi);
    // Streams are numbered from 0 in the file whatever the channel, so channels 0 and 5 become
    // streams 0 and 1. Two seconds of a dump hold 6 frames for each channel, not the 50 of a live
    // recording.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=index,codec_name,nb_read_frames "
                    "-of csv=p=0 '" +
                    path + "'"),
              "0,h264,6\n1,h264,6");
    // Without -map 0 ffmpeg would pick a single video stream, and the other channel would not be
    // decoded.
    EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i '" + path + "' -map 0 -f null -"), "");
    std::remove(path.c_str());

    vistrel::MemoryFileSystem fs;
    fs.Put("a", c.avi);
    fs.Put("r", source);
    LocalMedia avi, raw;
    std::string why;
    ASSERT_TRUE(ReadLocalMedia(*fs.Open("a", vistrel::FileMode::Read), &avi, &why)) << why;
    ASSERT_TRUE(ReadLocalMedia(*fs.Open("r", vistrel::FileMode::Read), &raw, &why)) << why;
    EXPECT_EQ(avi.family, 1);
    EXPECT_EQ(avi.channels, (std::vector<int>{0, 5}));
    // Must be an ASSERT: the loop below uses one index for both lists.
    ASSERT_EQ(avi.frames.size(), raw.frames.size());
    for (size_t i = 0; i < raw.frames.size(); ++i) {
        EXPECT_EQ(avi.frames[i].channel, raw.frames[i].channel) << i;
        EXPECT_EQ(avi.frames[i].second, raw.frames[i].second) << i;
        EXPECT_EQ(avi.frames[i].key, raw.frames[i].key) << i;
        EXPECT_EQ(avi.frames[i].size, raw.frames[i].size) << i;
    }
}

TEST(H264ToAvi, SourcesThatAreNoH264AreRefused) {
    const auto recording = Recording(0, {0}, 1);
    const auto family = FamilyRecord(0, {0});
    // The family record followed by two units of type 1 (0x41 & 0x1F), slices of pictures that are
    // not key frames. The record is valid, so the refusal has to come from the first picture.
    std::vector<uint8_t> pFirst = family;
    const uint8_t p[] = {0, 0, 0, 1, 0x41, 0x9A, 0x10, 0x20, 0, 0, 0, 1, 0x41, 0x9A, 0x30};
    pFirst.insert(pFirst.end(), p, p + sizeof p);
    vistrel::MemoryFileSystem mem;
    // A finished AVI file without a frame, made by the project's own writer, stands for a source
    // that is already converted.
    auto file = mem.Open("x.avi", vistrel::FileMode::CreateReadWrite);
    AviWriter w(*file);
    ASSERT_TRUE(w.Start(AviFormat{}));
    ASSERT_TRUE(w.Finish());
    const std::string text = "not a video at all";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"an AVI file", mem.Get("x.avi")},
        {"the family record alone", family},
        {"a first picture that is no key frame", pFirst},
        {"cut inside the family record", std::vector<uint8_t>(recording.begin(), recording.begin() + 20)},
    };
    for (const auto& c : cases) {
        vistrel::MemoryFileSystem fs;
        fs.Put("in", c.bytes);
        auto in = fs.Open("in", vistrel::FileMode::Read);
        H264ToAvi conv(*in);
        std::string why;
        EXPECT_FALSE(conv.Open(&why)) << c.name;
        // A refusal must also say why.
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

// A plain stream without the family record converts too, as one stream without 'vfam'.
TEST(H264ToAvi, PlainStreamConvertsWithoutFamilyRecord) {
    const auto c = Convert(CifBytes());
    ASSERT_EQ(c.result, H264ToAvi::Result::Done) << c.why;
    // The clip itself has three pictures.
    EXPECT_EQ(c.frames, 3u);
    // An empty string is what the reader gives for a file without the family chunk.
    EXPECT_EQ(ReadAviFamily(c.avi.data(), c.avi.size()), "");
}

// A source cut before a picture's slice data converts to the picture before;
// a cut inside slice data cannot be seen.
TEST(H264ToAvi, CutSourceConvertsToItsLastWholeFrame) {
    const auto source = Recording(0, {0}, 1);
    std::vector<size_t> starts;  // of each picture, by the splitter
    AccessUnitSplitter s;
    // Counting starts behind the family record, so the offsets collected are positions in source
    // and can be used as cuts there.
    size_t at = FamilyRecord(0, {0}).size();
    const AccessUnitSplitter::Sink add = [&](const uint8_t*, size_t n, bool) {
        // The start is noted before the length is added: units of 100 and 40 bytes after a record
        // of 30 give 30 and 130.
        starts.push_back(at);
        at += n;
    };
    s.Feed(source.data() + at, source.size() - at, add);
    s.Finish(add);
    ASSERT_EQ(starts.size(), 25u);
    const size_t last = starts.back();
    size_t slice = last;  // the last picture's slice (its start code's 01)
    // Goes on to the end, so the last match wins. Types 1 and 5 are the slices; parameter sets in
    // front of them are passed over. With no match slice stays equal to last, which the check
    // below catches.
    for (size_t i = last; i + 3 < source.size(); ++i)
        if (source[i] == 0 && source[i + 1] == 0 && source[i + 2] == 1 &&
            ((source[i + 3] & 0x1F) == 1 || (source[i + 3] & 0x1F) == 5))
            slice = i + 2;
    ASSERT_GT(slice, last);
    // A cut is the number of bytes kept. last + 2 leaves two bytes of the start code; slice + 2
    // leaves the 01 and the unit header but no slice data, so the picture is dropped and 24 of 25
    // remain. Ten bytes short of the end the slice has data, and the picture counts.
    const struct {
        const char* name;
        size_t cut;
        uint32_t frames;
    } cases[] = {
        {"inside the start code of the last picture", last + 2, 24},
        {"inside the last picture's parameter sets", last + 12, 24},
        {"after the last slice's unit header", slice + 2, 24},
        {"inside the last picture's slice data (no lengths tell)", source.size() - 10, 25},
        {"whole", source.size(), 25},
    };
    for (const auto& c : cases) {
        const auto r = Convert(std::vector<uint8_t>(source.begin(), source.begin() + std::ptrdiff_t(c.cut)));
        EXPECT_EQ(r.result, H264ToAvi::Result::Done) << c.name << ": " << r.why;
        EXPECT_EQ(r.frames, c.frames) << c.name;
        // Progress reaches 100 for a cut source too, as the percents refer to the bytes that are
        // there.
        EXPECT_EQ(r.percents.back(), 100) << c.name;
    }
}

// A stop ends the conversion before the next frame and leaves a whole file of the frames so far.
TEST(H264ToAvi, StopLeavesAWholeFileOfTheFramesSoFar) {
    const auto source = Recording(0, {0}, 40);  // larger than one read
    // Guards the test itself: a source that fits one read would not show whether the stop is seen
    // between reads.
    ASSERT_GT(source.size(), size_t(1) << 20);
    const auto c = Convert(source, 10);
    ASSERT_EQ(c.result, H264ToAvi::Result::Stopped);
    EXPECT_GT(c.frames, 0u);
    // 40 seconds are 1000 frames, so fewer shows that the stop at 10 percent ended the work early.
    EXPECT_LT(c.frames, 1000u);
    vistrel::MemoryFileSystem fs;
    fs.Put("a", c.avi);
    LocalMedia m;
    std::string why;
    // The player's index must read the stopped file, so Run has to complete the AVI file on a stop
    // as well, not just leave the loop.
    ASSERT_TRUE(ReadLocalMedia(*fs.Open("a", vistrel::FileMode::Read), &m, &why)) << why;
    EXPECT_EQ(m.frames.size(), c.frames);
}

// A source whose reads stop partway (a network or removable drive gone): Failed, unless the file
// did get shorter (a recording cut while it is read converts to what is there).
TEST(H264ToAvi, ASourceThatCannotBeReadToItsEndFails) {
    // A source whose reads end at readable while the size it reports depends on after. It refers
    // to the caller's bytes without a copy, so they must outlive it, and readable may not exceed
    // their number because ReadAt copies up to it.
    struct Failing : vistrel::IFile {
        const std::vector<uint8_t>& bytes;
        enum class After { KeepsSize, Shrinks, Gone };
        uint64_t readable;
        After after = After::KeepsSize;
        // Lets Gone report a size until the first empty read, like a drive that is lost during the
        // work and not before it.
        bool stopped = false;  // a read came back empty
        Failing(const std::vector<uint8_t>& b, uint64_t r) : bytes(b), readable(r) {}
        size_t ReadAt(uint64_t off, void* buf, size_t n) override {
            if (off >= readable) {
                stopped = true;
                return 0;
            }
            // A read across the limit is short, not failed: with readable 600000, a read of 1000
            // bytes at 599500 gives 500, and the next one gives none.
            n = size_t(std::min<uint64_t>(n, readable - off));
            std::memcpy(buf, bytes.data() + off, n);
            return n;
        }
        bool WriteAt(uint64_t, const void*, size_t) override { return false; }
        // Size turns a failed query into 0, the same as an empty file; only TrySize tells the two
        // apart.
        uint64_t Size() override { return TrySize().value_or(0); }
        std::optional<uint64_t> TrySize() override {
            if (after == After::Gone && stopped) return std::nullopt;  // a dead handle
            // The size is what separates the cases: still the full one after an empty read means
            // that data is missing, while one equal to readable means that the file really ends
            // there.
            return after == After::Shrinks && readable < bytes.size() ? readable : bytes.size();
        }
    };
    const auto source = Recording(0, {0}, 40);  // larger than one read
    const struct {
        const char* name;
        uint64_t readable;
        Failing::After after;
        H264ToAvi::Result result;
    } cases[] = {
        {"reads fail in the first block", 600000, Failing::After::KeepsSize, H264ToAvi::Result::Failed},
        {"reads fail in a later block", source.size() - 1000, Failing::After::KeepsSize, H264ToAvi::Result::Failed},
        {"the drive went away: its size cannot be read", 600000, Failing::After::Gone, H264ToAvi::Result::Failed},
        {"the file got shorter", 600000, Failing::After::Shrinks, H264ToAvi::Result::Done},
        {"whole", source.size(), Failing::After::KeepsSize, H264ToAvi::Result::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Failing in(source, 0);
        vistrel::MemoryFileSystem fs;
        auto out = fs.Open("out.avi", vistrel::FileMode::CreateReadWrite);
        // The whole source can be read during Open, so that it succeeds and the failure falls into
        // Run.
        in.readable = source.size();
        H264ToAvi conv(in);
        std::string why;
        ASSERT_TRUE(conv.Open(&why)) << why;
        in.readable = c.readable;
        in.after = c.after;
        std::vector<int> percents;
        EXPECT_EQ(conv.Run(*out, [&](int p) { percents.push_back(p); }, nullptr, &why), c.result) << why;
        if (c.result == H264ToAvi::Result::Failed) {
            EXPECT_FALSE(why.empty());
            // A caller that watches only the progress must not take a failed conversion for a
            // finished one.
            EXPECT_TRUE(percents.empty() || percents.back() < 100) << "never reported complete";
        }
    }
}

// Every write failing in turn: Failed with a reason, never Done.
TEST(H264ToAvi, FailedWritesAreReported) {
    const auto source = Recording(0, {0}, 1);
    // A first conversion without failures counts the writes; the loop then repeats the same steps
    // once for each of them.
    vistrel::MemoryFileSystem probe;
    probe.Put("in", source);
    {
        auto in = probe.Open("in", vistrel::FileMode::Read);
        auto out = probe.Open("out", vistrel::FileMode::CreateReadWrite);
        H264ToAvi c(*in);
        std::string why;
        ASSERT_TRUE(c.Open(&why));
        ASSERT_EQ(c.Run(*out, nullptr, nullptr, &why), H264ToAvi::Result::Done);
    }
    const uint64_t writes = probe.WriteCount();
    for (uint64_t k = 1; k <= writes; ++k) {
        // A new file system for each round, so that neither the write count nor the output of the
        // round before carries over.
        vistrel::MemoryFileSystem fs;
        fs.Put("in", source);
        auto in = fs.Open("in", vistrel::FileMode::Read);
        auto out = fs.Open("out", vistrel::FileMode::CreateReadWrite);
        fs.FailWrite(k);
        H264ToAvi c(*in);
        std::string why;
        ASSERT_TRUE(c.Open(&why));
        // Covers the writes at the very end too, where all the frames are already in the file.
        EXPECT_EQ(c.Run(*out, nullptr, nullptr, &why), H264ToAvi::Result::Failed) << "write " << k;
        EXPECT_FALSE(why.empty());
    }
}

TEST(H264ToAvi, NamesReplaceTheExtensionAndCountUp) {
    const std::set<std::string> present = {"D:\\v\\CH01_1.avi", "D:\\v\\CH01_1_1.avi", "D:\\v.x\\a.avi"};
    // Stands in for the check whether a file exists, so the test needs no disk.
    const auto taken = [&](const std::string& n) { return present.count(n) > 0; };
    const struct {
        const char* source;
        const char* want;
    } cases[] = {
        {"D:\\v\\CH02_1.h264", "D:\\v\\CH02_1.avi"},
        {"D:\\v\\CH01_1.h264", "D:\\v\\CH01_1_2.avi"},
        {"D:\\v.x\\a", "D:\\v.x\\a_1.avi"},  // a dot of the folder is no extension
        {"D:\\v\\.hidden", "D:\\v\\.hidden.avi"},
    };
    // For CH01_1 both CH01_1.avi and CH01_1_1.avi are present, so the count goes on to _2. The dot
    // that begins .hidden is part of the name, so .avi is added and nothing is replaced.
    for (const auto& c : cases) EXPECT_EQ(AviNameFor(c.source, taken), c.want) << c.source;
    // With every name taken the search gives up and returns an empty string, so the caller has to
    // check for it.
    EXPECT_EQ(AviNameFor("x.h264", [](const std::string&) { return true; }), "");
}

}  // namespace
}  // namespace dremsim
