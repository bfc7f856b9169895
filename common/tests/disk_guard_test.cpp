#include "vistrel/disk_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistrel/text_convert.h"

namespace {

using namespace vistrel;

std::string Shown(std::wstring_view w) { return WideToUtf8(w); }

TEST(DiskRoom, TheReserveAndUnderOneMegabyte) {
    const struct {
        float freeMB;
        int reserve;
        DiskRoom room;
    } cases[] = {
        {256, 256, DiskRoom::Enough},                                // as much as the reserve is enough
        {255, 256, DiskRoom::BelowReserve}, {0, 0, DiskRoom::Full},  // a reserve of 0 still stops at a full disk
        {0.5f, 0, DiskRoom::Full},          {1, 0, DiskRoom::Enough}, {0, 256, DiskRoom::Full},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomForRecording(c.freeMB, c.reserve), c.room) << c.freeMB << " MB free, reserve " << c.reserve;
    // A failed write the library reported leaves a running recording a full disk, whatever the free space.
    for (DiskRoom room : {DiskRoom::Enough, DiskRoom::BelowReserve, DiskRoom::Full}) {
        EXPECT_EQ(RoomLeft(room, false), room) << int(room);
        EXPECT_EQ(RoomLeft(room, true), DiskRoom::Full) << int(room);
    }
}

TEST(ReserveField, BoundsAndNumbers) {
    const uint64_t disk = 20000;
    const std::wstring least = std::to_wstring(kLeastReserveMB), under = std::to_wstring(kLeastReserveMB - 1);
    const struct {
        std::wstring text;
        uint64_t diskMB;
        ReserveFault fault;
        int megabytes;
    } cases[] = {
        {L"0", disk, ReserveFault::OutOfBounds, 0},
        {under, disk, ReserveFault::OutOfBounds, 0},
        {least, disk, ReserveFault::None, kLeastReserveMB},
        {L"256", disk, ReserveFault::None, 256},
        {L"20000", disk, ReserveFault::None, 20000},  // the whole disk
        {L"20001", disk, ReserveFault::OutOfBounds, 0},
        {L"256100", disk, ReserveFault::OutOfBounds, 0},
        {L"256100", 0, ReserveFault::None, 256100},  // a disk that cannot be measured bounds nothing above
        {L"0", 0, ReserveFault::OutOfBounds, 0},
        {L" 300 MB ", disk, ReserveFault::None, 300},
        {L"300mb", disk, ReserveFault::None, 300},
        {L"", disk, ReserveFault::NotANumber, 0},
        {L"MB", disk, ReserveFault::NotANumber, 0},
        {L"abc", disk, ReserveFault::NotANumber, 0},
        {L"300 GB", disk, ReserveFault::NotANumber, 0},
        {L"3 00", disk, ReserveFault::NotANumber, 0},
        {L"-1", disk, ReserveFault::NotANumber, 0},
        {L"+300", disk, ReserveFault::NotANumber, 0},
        {L"2.5", disk, ReserveFault::NotANumber, 0},
        {L"99999999999", 0, ReserveFault::NotANumber, 0},
        {L"256", 100, ReserveFault::DiskTooSmall, 0},  // no reserve fits a disk smaller than the least
    };
    for (const auto& c : cases) {
        const ReserveCheck r = CheckReserveText(c.text, c.diskMB);
        EXPECT_EQ(r.fault, c.fault) << '"' << Shown(c.text) << "\" on " << c.diskMB << " MB";
        EXPECT_EQ(r.megabytes, c.megabytes) << '"' << Shown(c.text) << '"';
    }
}

TEST(DiskQueryFolders, TheFolderThenEachAboveItToItsRoot) {
    using List = std::vector<std::wstring>;
    const struct {
        const wchar_t* path;
        List folders;
    } cases[] = {
        {L"E:\\VSL Files\\Video", {L"E:\\VSL Files\\Video\\", L"E:\\VSL Files\\", L"E:\\"}},
        {L"E:\\VSL Files\\", {L"E:\\VSL Files\\", L"E:\\"}},
        {L"E:\\", {L"E:\\"}},
        {L"E:", {L"E:\\"}},
        {L"E:\\a\\\\b", {L"E:\\a\\\\b\\", L"E:\\a\\", L"E:\\"}},
        {L"\\\\srv\\share\\VSL\\Day", {L"\\\\srv\\share\\VSL\\Day\\", L"\\\\srv\\share\\VSL\\", L"\\\\srv\\share\\"}},
        {L"\\\\srv\\share", {L"\\\\srv\\share\\"}},
        {L"VSL\\Video", {L"VSL\\Video\\", L"VSL\\"}},
        {L"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskQueryFolders(c.path), c.folders) << Shown(c.path);
}

// A file that grows is fine however the stream goes; one that stands still stops the
// recording only after kStalledLooks looks in a row with the stream running at each.
// A file that stands still while its stream runs is told once per recording, after its looks;
// a paused stream or growth starts the count again, and a new file is looked at afresh.
TEST(RecordingWatch, TellsOnceOfAFileThatStandsStillWhileItsStreamRuns) {
    EXPECT_EQ(RecordingWatch::LooksOf(60), 30);
    EXPECT_EQ(RecordingWatch::LooksOf(3), 2) << "a part of a look counts whole";
    EXPECT_EQ(RecordingWatch::LooksOf(0), 1);
    const int still = 3;
    RecordingWatch w;
    int asked = 0;
    bool runs = true;
    auto stream = [&] {
        ++asked;
        return runs;
    };
    EXPECT_FALSE(w.StandsStill(1000, still, stream));  // the first look only takes the size
    EXPECT_FALSE(w.StandsStill(2000, still, stream));
    EXPECT_EQ(asked, 0) << "a growing file asks nothing of its stream";
    for (int look = 1; look < still; ++look) EXPECT_FALSE(w.StandsStill(2000, still, stream)) << look;
    EXPECT_TRUE(w.StandsStill(2000, still, stream));
    EXPECT_EQ(asked, still);
    for (int look = 0; look < 2 * still; ++look) EXPECT_FALSE(w.StandsStill(2000, still, stream)) << "told once";
    w.Restart();
    for (int look = 0; look < 2 * still; ++look) EXPECT_FALSE(w.StandsStill(3000, still, stream)) << "a new file too";

    // A paused stream in between starts the count again, and so does growth.
    RecordingWatch p;
    EXPECT_FALSE(p.StandsStill(10, still, stream));
    EXPECT_FALSE(p.StandsStill(10, still, stream));
    runs = false;
    EXPECT_FALSE(p.StandsStill(10, still, stream));
    runs = true;
    for (int look = 1; look < still; ++look) EXPECT_FALSE(p.StandsStill(10, still, stream)) << look;
    EXPECT_FALSE(p.StandsStill(11, still, stream));
    for (int look = 1; look < still; ++look) EXPECT_FALSE(p.StandsStill(11, still, stream)) << look;
    EXPECT_TRUE(p.StandsStill(11, still, stream));
}

}  // namespace
