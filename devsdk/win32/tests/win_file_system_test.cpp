// The DLL's files: code-page-936 names reach the disk as their wide names.
#include "win_file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "vistrel/text_convert.h"

namespace sorvik_dll {
namespace {

TEST(WinFileSystem, WritesAndReadsUnderACodePage936Name) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring wide = std::wstring(temp) + L"\u5f55\u50cf_sorvik.ps";  // "recording"
    const std::string gbk = vistrel::WideToGbk(wide);
    WinFileSystem fs;
    {
        // The inner block closes the writing handle before the file is opened again: a reader that
        // shares only reading is refused while a writer is open.
        auto f = fs.Open(gbk, vistrel::FileMode::CreateReadWrite);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->WriteAt(0, "abcdef", 6));
        EXPECT_TRUE(f->WriteAt(10, "xyz", 3));  // a gap reads as zeros
        // 10 + 3: the size follows the end of the furthest write, gap included.
        EXPECT_EQ(f->Size(), 13u);
    }
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << "the wide name is on disk";
    auto f = fs.Open(gbk, vistrel::FileMode::Read);
    ASSERT_TRUE(f);
    char buf[16] = {};
    // Sixteen bytes are asked for and 13 exist, so the read stops short at the end of the file.
    EXPECT_EQ(f->ReadAt(0, buf, sizeof buf), 13u);
    EXPECT_EQ(std::string(buf, 13), std::string("abcdef\0\0\0\0xyz", 13));
    EXPECT_FALSE(f->WriteAt(0, "no", 2)) << "opened for reading";
    // Windows will not delete the file while this handle, opened without delete sharing, remains.
    f.reset();
    EXPECT_TRUE(fs.Remove(gbk));
    EXPECT_FALSE(fs.Open(gbk, vistrel::FileMode::Read));
}

TEST(WinFileSystem, FindsThePlayerProgramFolders) {
    const std::string system = PlayerProgramFolder(true);
    const std::string program = PlayerProgramFolder(false);
    ASSERT_FALSE(system.empty());
    ASSERT_FALSE(program.empty());
    EXPECT_NE(system.back(), '\\');
    // Holds only while the test program itself is named sorvik_win_tests.exe.
    EXPECT_NE(GetFileAttributesA((program + "\\sorvik_win_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace sorvik_dll
