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

TEST(DeviceDefaults, ShippedValuesWithoutTheFileAndLinesWithIt) {
    const std::wstring dir = TempDir(), file = dir + kDeviceDefaultsFile;
    DeleteFileW(file.c_str());
    DeviceDefaults d;
    std::wstring err;
    ASSERT_TRUE(LoadDeviceDefaults(dir, &d, &err));
    EXPECT_EQ(d.password, L"57395184");
    EXPECT_EQ(d.address, L"192.168.1.10");

    struct Case { std::string bytes; bool ok; std::wstring password, address; };
    const Case cases[] = {
        {"password=11112222\r\naddress=10.0.0.9\r\n", true, L"11112222", L"10.0.0.9"},
        {"\xEF\xBB\xBF" "address=cam.local", true, L"57395184", L"cam.local"},
        {"password=\n", true, L"", L"192.168.1.10"},
        {"password=a=b", true, L"a=b", L"192.168.1.10"},
        {"secret", false, L"", L""},
        {"address=", false, L"", L""},
    };
    for (const auto& c : cases) {
        Put(file, c.bytes);
        err.clear();
        EXPECT_EQ(LoadDeviceDefaults(dir, &d, &err), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(d.password, c.password) << c.bytes;
            EXPECT_EQ(d.address, c.address) << c.bytes;
        } else {
            EXPECT_EQ(err.find(L"secret"), std::wstring::npos);  // the line is not quoted back
            EXPECT_FALSE(err.empty());
        }
    }
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
}
