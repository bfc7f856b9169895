#include "vistrel/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vistrel/test_folder.h"

using namespace vistrel;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
    return b;
}

// The same mixed pattern of writes and reads on a disk file and on a memory file: small
// and block-sized writes, a rewrite behind the end, a gap, reads across all of them.
TEST(FileIo, DiskAndMemoryFilesAgree) {
    namespace fsys = std::filesystem;
    const fsys::path dir = vistrel::testing::FreshTestFolder("sorvik_io");
    StdFileSystem disk;
    MemoryFileSystem memory;
    const std::string diskPath = (dir / "f.bin").string();
    std::vector<uint8_t> read(3 << 20);
    for (IFileSystem* fs : {static_cast<IFileSystem*>(&disk), static_cast<IFileSystem*>(&memory)}) {
        const std::string path = fs == &disk ? diskPath : "f.bin";
        auto f = fs->Open(path, FileMode::CreateReadWrite);
        ASSERT_TRUE(f);
        const auto small = Bytes(1000, 1), big = Bytes((1 << 20) + 5, 2), head = Bytes(100, 3);
        uint64_t at = 0;
        for (int i = 0; i < 1500; ++i, at += small.size()) ASSERT_TRUE(f->WriteAt(at, small.data(), small.size()));
        ASSERT_TRUE(f->WriteAt(at, big.data(), big.size()));
        at += big.size();
        ASSERT_TRUE(f->WriteAt(10, head.data(), head.size()));  // rewrite near the start
        EXPECT_EQ(f->ReadAt(5, read.data(), 20), 20u);          // reads see held bytes
        EXPECT_EQ(read[4], small[9]);
        EXPECT_EQ(read[5], head[0]);
        ASSERT_TRUE(f->WriteAt(at + 50, small.data(), 10));  // after a gap of 50
        EXPECT_EQ(f->Size(), at + 60);
        ASSERT_TRUE(f->Flush());
        f.reset();

        f = fs->Open(path, FileMode::Read);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Size(), at + 60);
        ASSERT_EQ(f->ReadAt(0, read.data(), read.size()), at + 60);
        EXPECT_EQ(std::vector<uint8_t>(&read[10], &read[110]), head);
        EXPECT_EQ(std::vector<uint8_t>(&read[1500000], &read[1500000 + big.size()]), big);
        EXPECT_EQ(std::vector<uint8_t>(&read[at], &read[at + 50]), std::vector<uint8_t>(50, 0));
        EXPECT_EQ(read[at + 50], small[0]);
        // Small reads in any order, and reads at and beyond the end.
        uint8_t b[3];
        EXPECT_EQ(f->ReadAt(1500000 + 7, b, 3), 3u);
        EXPECT_EQ(b[0], big[7]);
        EXPECT_EQ(f->ReadAt(1, b, 1), 1u);
        EXPECT_EQ(b[0], small[1]);
        EXPECT_EQ(f->ReadAt(at + 58, b, 3), 2u);
        EXPECT_EQ(f->ReadAt(at + 60, b, 3), 0u);
        EXPECT_FALSE(f->WriteAt(0, b, 1));  // opened for reading
    }
    EXPECT_FALSE(disk.Open((dir / "missing").string(), FileMode::Read));
    EXPECT_TRUE(disk.Remove(diskPath));
    fsys::remove_all(dir);
}

#ifdef __linux__
// A full disk: bytes held in the buffer that cannot be written make every later write
// fail, so nothing after the loss can reach the file.
TEST(FileIo, HeldBytesThatCannotBeWrittenStopTheFile) {
    StdFileSystem disk;
    auto f = disk.Open("/dev/full", FileMode::CreateReadWrite);
    ASSERT_TRUE(f);
    const uint8_t b[100] = {};
    EXPECT_TRUE(f->WriteAt(0, b, sizeof b));  // held
    EXPECT_FALSE(f->Flush());
    EXPECT_FALSE(f->WriteAt(100, b, sizeof b));
    EXPECT_FALSE(f->Flush());
}
#endif

}  // namespace
