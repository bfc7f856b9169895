#include "install_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::wstring TempDir() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"vistrel_install\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void Put(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
    CloseHandle(f);
}

}  // namespace

TEST(DbPassword, DefaultWithoutTheFileAndFirstLineWithIt) {
    const std::wstring dir = TempDir(), file = dir + kDbPasswordFile;
    DeleteFileW(file.c_str());
    std::wstring pw, err;
    ASSERT_TRUE(LoadDbPassword(dir, &pw, &err));
    EXPECT_EQ(pw, L"qorda");

    struct Case { std::string bytes; bool ok; std::wstring password; };
    const Case cases[] = {
        {"s3cret\r\nignored", true, L"s3cret"},
        {"\xEF\xBB\xBFp\xC3\xA4ss", true, L"p\u00e4ss"},
        {"with ] and '", true, L"with ] and '"},
        {"", false, L""},
        {"\r\nsecond", false, L""},
    };
    for (const auto& c : cases) {
        Put(file, c.bytes);
        pw.clear();
        err.clear();
        EXPECT_EQ(LoadDbPassword(dir, &pw, &err), c.ok) << c.bytes;
        if (c.ok) EXPECT_EQ(pw, c.password);
        else EXPECT_FALSE(err.empty());
    }
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
}
