// The stand-in's transfers: positions, the files they leave (read by ffprobe
// and ffmpeg), the faults, a lost link and held position calls.
#include "dremsim/downloads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "dremsim/avi_writer.h"
#include "dremsim/picture.h"
#include "dremsim/recordings.h"
#include "scratch_name.h"

namespace dremsim {
namespace {

using namespace std::chrono_literals;

// A path that cannot be opened gives an empty vector, because the stream iterator is then at its
// end from the start.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Standard error is folded into the output, so an expected empty string means the tool printed no
// complaint. Trailing line ends are cut so that results compare with plain literals.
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

// Ignores both arguments, so every channel sends the same pictures. The static local reads and
// splits the sample once, and all the tables share that one clip.
std::shared_ptr<const ClipUnits> Cif(int, bool) {
    static auto clip = [] {
        auto bytes = ReadAll(std::string(DREMSIM_PICTURE_DATA) + "/cif.h264");
        return std::shared_ptr<const ClipUnits>(SplitClip(bytes.data(), bytes.size()));
    }();
    return clip;
}

int64_t At(const char* text) {
    CivilTime t;
    EXPECT_TRUE(ParseCivil(text, false, &t));
    return ToCivilSeconds(t);
}

// Atomic because the test flips it while a table may be asking for the link state from another
// thread.
struct Link {
    std::atomic<bool> up{true};
};

// The end is the last second included: 4 seconds run from 10:00:00 to 10:00:03, and 0 seconds put
// the end before the start, which the last test uses as an empty range. The login id is 7 unless a
// test changes it.
DownloadRequest Request(int type, std::vector<int> channels, const std::string& path, int seconds) {
    DownloadRequest r;
    r.devType = type;
    r.loginId = 7;
    r.channels = std::move(channels);
    r.start = At("2026-12-14 10:00:00");
    r.end = r.start + seconds - 1;
    r.path = path;
    r.width = 352;
    r.height = 288;
    return r;
}

// Polls until the position leaves 0-99; every answer in order.
std::vector<int> PollToTheEnd(DownloadTable& t, int32_t h) {
    std::vector<int> seen;
    // The deadline keeps a stuck transfer from hanging the run; the caller then sees a last answer
    // that is neither 100 nor -1.
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        auto p = t.Position(h);
        if (!p) break;
        seen.push_back(*p);
        // The final answer is stored before the loop ends, so back() tells the outcome: 100 for
        // done, -1 for failed.
        if (*p < 0 || *p >= 100) break;
        std::this_thread::sleep_for(5ms);
    }
    return seen;
}

bool Rising(const std::vector<int>& seen) {
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i] < seen[i - 1]) return false;
    return true;
}

TEST(Downloads, SplitClipGivesUnitsFromAKeyFrame) {
    auto clip = Cif(0, true);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->units.size(), 3u);
    EXPECT_TRUE(clip->keys[0]);
    // Two H.264 units, one behind a four-byte and one behind a three-byte start code. Both have
    // type 1 (0x41 & 0x1F), an ordinary slice, so there is no key frame to begin at.
    const uint8_t p[] = {0, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x41, 0x9B};
    EXPECT_FALSE(SplitClip(p, sizeof p)) << "no key frame first";
    EXPECT_FALSE(SplitClip(p, 3));
    auto g = GroupRecord(3, At("2026-12-14 10:00:05"));
    EXPECT_EQ(ReadGroupRecord(g.data(), g.size()), "channel=3 time=2026-12-14 10:00:05");
    // A record cut short by three bytes reads as no record instead of a partly filled one.
    EXPECT_EQ(ReadGroupRecord(g.data(), g.size() - 3), "");
    // A family record must not pass for a group record, or the scan of a dump in a later test
    // would count it as a group.
    auto f = FamilyRecord(1, {3});
    EXPECT_EQ(ReadGroupRecord(f.data(), f.size()), "");
}

// A transfer by time: 0 first, rising percentages, then 100 with an AVI of
// every frame of the range that ffprobe and ffmpeg accept.
TEST(Downloads, ByTimeWritesAnAviOfTheRangesFrames) {
    const std::string path = ::testing::TempDir() + ScratchName("download.avi");
    vistrel::StdFileSystem fs;
    Link link;
    DownloadTable t(fs, Cif, [&](int32_t) { return link.up.load() ? TransferLink::Up : TransferLink::Lost; });
    // The pace has to leave the 5 ms polling time to catch a percentage strictly between 0 and
    // 100, which is checked below.
    t.SetPace(500);
    std::string why;
    const int32_t h = t.Start(Request(2, {2}, path, 4), &why);
    ASSERT_GE(h, 4000) << why;
    auto seen = PollToTheEnd(t, h);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(Rising(seen));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_TRUE(t.Stop(h));
    EXPECT_FALSE(t.Stop(h)) << "a repeated stop finds nothing";
    EXPECT_FALSE(t.Position(h));
    const auto bytes = ReadAll(path);
    EXPECT_EQ(ReadAviFamily(bytes.data(), bytes.size()), "DevType=2 channels=2");
    // 100 frames are the 4 seconds of the range at 25 frames each. The count comes from frames
    // ffprobe actually decodes, not from a number in the file's header.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                    path + "'"),
              "h264,352,288,100");
    // Decodes the whole file and discards the pictures, so a damaged frame or index would show up
    // as error text.
    EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i '" + path + "' -f null -"), "");
    std::remove(path.c_str());
}

// A dump: the family record, then one group of each channel per second, each
// led by its group record; a one-channel dump is a plain stream.
TEST(Downloads, DumpWritesGroupsOfEachChannelInTurn) {
    vistrel::MemoryFileSystem fs;
    DownloadTable t(fs, Cif, [](int32_t) { return TransferLink::Up; });
    t.SetPace(100000);
    std::string why;
    // A dump's handle is the login id itself, here 7, while the transfer by time above got one
    // from 4000 up. That is why a second dump of the same login is refused with 0 until Stop(7)
    // frees the number.
    ASSERT_EQ(t.Start(Request(1, {0, 2}, "d.h264", 2), &why), 7) << why;
    EXPECT_EQ(t.Start(Request(1, {1}, "e.h264", 2), &why), 0) << "one dump per login id";
    EXPECT_EQ(PollToTheEnd(t, 7).back(), 100);
    ASSERT_TRUE(t.Stop(7));
    const auto bytes = fs.Get("d.h264");
    EXPECT_EQ(ReadFamilyRecord(bytes.data(), bytes.size()), "DevType=1 channels=0,2");
    std::vector<std::string> groups;
    // Tries every byte offset, since a group record may begin anywhere between the pictures.
    // Adding 7 to i, rather than subtracting it from the unsigned size, keeps a very short file
    // from wrapping around.
    for (size_t i = 0; i + 7 < bytes.size(); ++i) {
        const std::string g = ReadGroupRecord(bytes.data() + i, bytes.size() - i);
        if (!g.empty()) groups.push_back(g);
    }
    EXPECT_EQ(groups,
              (std::vector<std::string>{"channel=0 time=2026-12-14 10:00:00", "channel=2 time=2026-12-14 10:00:00",
                                        "channel=0 time=2026-12-14 10:00:01", "channel=2 time=2026-12-14 10:00:01"}));

    ASSERT_EQ(t.Start(Request(1, {4}, "one.h264", 3), &why), 7) << "the login id is free again";
    EXPECT_EQ(PollToTheEnd(t, 7).back(), 100);
    t.Stop(7);
    const std::string path = ::testing::TempDir() + ScratchName("dump_one.h264");
    {
        // ffprobe needs a file on disk, so the dump is copied out of the memory file system. The
        // unnamed stream closes at the end of its statement, before ffprobe opens the path.
        const auto one = fs.Get("one.h264");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(one.data()), std::streamsize(one.size()));
    }
    // Nine frames are three for each of the 3 seconds, as many as the sample clip has units.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,nb_read_frames -of csv=p=0 '" +
                    path + "'"),
              "h264,9");
    std::remove(path.c_str());
}

TEST(Downloads, FaultsFailHoldOrNeverStart) {
    vistrel::MemoryFileSystem fs;
    DownloadTable t(fs, Cif, [](int32_t) { return TransferLink::Up; });
    t.SetPace(1000);
    std::string why;
    DownloadFaults f;
    f.failAt = 40;
    // Faults are set before the start they are meant for, and each later case begins from a fresh
    // DownloadFaults so that none carries over.
    t.SetFaults(f);
    int32_t h = t.Start(Request(3, {0}, "fail.avi", 8), &why);
    auto seen = PollToTheEnd(t, h);
    EXPECT_EQ(seen.back(), -1);
    // The answer just before the -1 must still be an ordinary percentage, so the transfer was seen
    // alive before it failed.
    EXPECT_GE(seen[seen.size() - 2], 0);
    EXPECT_LT(seen[seen.size() - 2], 100);
    EXPECT_TRUE(t.Stop(h));

    f = DownloadFaults{};
    f.neverStart = true;
    t.SetFaults(f);
    h = t.Start(Request(2, {0}, "never.avi", 2), &why);
    std::this_thread::sleep_for(100ms);
    // Asked twice, to show that neither the elapsed time nor the first question moves the
    // position.
    EXPECT_EQ(*t.Position(h), 0);
    EXPECT_EQ(*t.Position(h), 0);
    EXPECT_TRUE(t.Stop(h));

    f = DownloadFaults{};
    f.holdAt = 50;
    t.SetFaults(f);
    h = t.Start(Request(2, {0}, "held.avi", 8), &why);
    for (auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until && *t.Position(h) < 50;)
        std::this_thread::sleep_for(5ms);
    // The extra wait tells a hold from a transfer merely passing 50. The bound of 60 leaves room
    // for one step that overshoots the percentage.
    std::this_thread::sleep_for(100ms);
    const int held = *t.Position(h);
    EXPECT_GE(held, 50);
    EXPECT_LT(held, 60) << "waits at the percent";
    t.Release();
    EXPECT_EQ(PollToTheEnd(t, h).back(), 100);
    t.Stop(h);
}

// A lost link stalls a DevType 2 transfer until it is resumed after the
// reconnection; DevType 1 and 3 transfers fail.
TEST(Downloads, LostLinkStallsTypeTwoAndFailsTheOthers) {
    vistrel::MemoryFileSystem fs;
    Link link;
    DownloadTable t(fs, Cif, [&](int32_t) { return link.up.load() ? TransferLink::Up : TransferLink::Lost; });
    t.SetPace(200);
    std::string why;
    const int32_t two = t.Start(Request(2, {0}, "two.avi", 20), &why);
    auto three = Request(3, {0}, "three.avi", 20);
    // Another login id, so this transfer does not share login 7 with the other two.
    three.loginId = 8;
    const int32_t h3 = t.Start(three, &why);
    const int32_t one = t.Start(Request(1, {0}, "one.h264", 60), &why);
    ASSERT_TRUE(two && h3 && one) << why;
    t.Position(two);
    EXPECT_FALSE(t.Resume(two)) << "a running transfer is left alone";
    link.up = false;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(PollToTheEnd(t, h3).back(), -1);
    EXPECT_EQ(PollToTheEnd(t, one).back(), -1);
    const int stalled = *t.Position(two);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(*t.Position(two), stalled);
    EXPECT_FALSE(t.Resume(two)) << "the link is still down";
    link.up = true;
    // The pace goes up before the check, so a transfer that restarted by itself once the link
    // returned would visibly move within the 60 ms.
    t.SetPace(5000);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(*t.Position(two), stalled) << "stalled until resumed";
    EXPECT_TRUE(t.Resume(two));
    EXPECT_EQ(PollToTheEnd(t, two).back(), 100);
    auto list = t.List();
    // Failed and finished transfers stay listed beside each other until they are stopped.
    EXPECT_EQ(list.size(), 3u);
    t.StopAll();
    EXPECT_TRUE(t.List().empty());
}

// A logout takes the link for good: every kind of transfer fails, and none resumes.
TEST(Downloads, AGoneLinkFailsEveryType) {
    vistrel::MemoryFileSystem fs;
    std::atomic<bool> gone{false};
    DownloadTable t(fs, Cif, [&](int32_t) { return gone ? TransferLink::Gone : TransferLink::Up; });
    t.SetPace(200);
    for (int type : {2, 3, 1}) {
        SCOPED_TRACE(type);
        // Set back for each type, since the round before left the link gone.
        gone = false;
        std::string why;
        const int32_t h = t.Start(Request(type, {0}, "gone" + std::to_string(type), 20), &why);
        ASSERT_TRUE(h) << why;
        t.Position(h);
        gone = true;
        EXPECT_EQ(PollToTheEnd(t, h).back(), -1);
        EXPECT_FALSE(t.Resume(h));
        t.Stop(h);
    }
}

TEST(Downloads, HeldPositionCallsWaitInsideAndAStopStillEnds) {
    vistrel::MemoryFileSystem fs;
    DownloadTable t(fs, Cif, [](int32_t) { return TransferLink::Up; });
    std::string why;
    const int32_t h = t.Start(Request(2, {0}, "h.avi", 60), &why);
    t.HoldPositions(true);
    std::atomic<bool> answered{false};
    std::thread poller([&] {
        t.Position(h);
        answered = true;
    });
    // Waits up to about a second (500 times 2 ms) for the poller to be inside Position, so that
    // the stop below really meets a held call.
    for (int i = 0; i < 500 && t.HeldPositions() == 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(t.HeldPositions(), 1);
    EXPECT_TRUE(t.Stop(h)) << "a stop does not wait for a held position call";
    EXPECT_FALSE(answered);
    // Must come before the join: the poller stays inside Position until positions are let go, even
    // though its transfer has been stopped.
    t.HoldPositions(false);
    poller.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(t.Start(Request(2, {0}, "", 2), &why));
    EXPECT_FALSE(t.Start(Request(2, {0}, "x.avi", 0), &why)) << "an empty range";

    // The control entry's command.
    std::string reply;
    const std::string cmd = R"({"op":"download","pace":9000,"hold_at":30,"hold_positions":false})";
    ASSERT_TRUE(RunDownloadControl(t, cmd.data(), cmd.size(), reply)) << reply;
    EXPECT_EQ(reply, R"({"downloads":[],"held_positions":0})");
    // In turn: a percentage above 100, a pace of zero, a number where a boolean belongs, and JSON
    // that is not an object.
    for (const char* bad : {R"({"op":"download","fail_at":101})", R"({"op":"download","pace":0})",
                            R"({"op":"download","release":1})", "[1]"})
        EXPECT_FALSE(RunDownloadControl(t, bad, std::strlen(bad), reply)) << bad;
}

}  // namespace
}  // namespace dremsim
