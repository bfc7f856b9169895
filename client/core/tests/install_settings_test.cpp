/*
 * Each folder test puts exact bytes, or a directory in the way, into a scratch folder, runs a
 * loader on it and compares the result, the error and what the folder holds afterwards. The
 * fixture members carry the folder and the key file's path, and the tests depend on starting from
 * an empty folder, so setup and teardown are also called by hand between cases that leave
 * something behind. The last test needs no folder: it loads each client language into the global
 * string table and checks the refusal texts built from it.
 */
#include "install_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client_languages.h"
#include "lang_ids.h"

namespace {

// The process id keeps two test processes apart, but tests within one process share the same path.
// They must run one after another, and each must leave the folder empty.
class InstallFolder : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The trailing backslash matters: file names are appended to dir_ with no separator added.
        dir_ = std::wstring(tmp) + L"vistrel_install_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir_.c_str(), nullptr);
        key_ = dir_ + kDbPasswordFile;
    }
    void TearDown() override {
        // Names() returns a finished list, so the search handle is already closed when the
        // deleting starts.
        for (const std::wstring& name : Names()) {
            const std::wstring path = dir_ + name;
            // DeleteFileW fails on a directory, and some cases put one in place of a file;
            // RemoveDirectoryW then takes it, provided it is empty.
            if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
        }
        // Has to come last, since a folder that still holds something is not removed.
        RemoveDirectoryW(dir_.c_str());
    }
    // What the folder holds.
    std::vector<std::wstring> Names() const {
        // Directories are listed too, and the order is the one the file system gives, unsorted.
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir_ + L"*").c_str(), &fd);
        // A folder that cannot be searched gives the same empty list as an empty one.
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) names.push_back(fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return names;
    }
    // CREATE_ALWAYS cuts an existing file to nothing first, so a shorter case leaves no tail of a
    // longer one. The bytes go out unconverted, so byte order marks and line ends reach the loader
    // as spelled in the case.
    static void Put(const std::wstring& path, const std::string& bytes) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
        CloseHandle(f);
    }
    // A missing file, or a directory at that path, gives an empty string just as an empty file
    // does. Up to 65536 bytes are read.
    static std::string Get(const std::wstring& path) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string bytes(65536, '\0');
        DWORD n = 0;
        if (f != INVALID_HANDLE_VALUE) {
            ReadFile(f, &bytes[0], DWORD(bytes.size()), &n, nullptr);
            CloseHandle(f);
        }
        bytes.resize(n);
        return bytes;
    }

    std::wstring dir_, key_;
};

}  // namespace

TEST_F(InstallFolder, ADatabaseWithoutAKeyFileKeepsTheDefaultAndAClearFileIsReadAsItIs) {
    std::wstring pw;
    InstallFileError err;
    ASSERT_TRUE(LoadDbPassword(dir_, true, &pw, &err));
    // Spelled out instead of using kDefaultDbPassword, so a change of that constant's value fails
    // here.
    EXPECT_EQ(pw, L"qorda");
    EXPECT_TRUE(Names().empty()) << "nothing is written for an existing database";

    struct Case {
        std::string bytes;
        bool ok;
        std::wstring password;
    };
    // Only the first line counts, without its line end or a leading byte order mark, and it is
    // decoded as UTF-8: the bytes C3 A4 become the single character U+00E4. An empty first line is
    // refused even when the second has text.
    const Case cases[] = {
        {"s3cret\r\nignored", true, L"s3cret"},
        {"\xEF\xBB\xBFp\xC3\xA4ss", true, L"p\u00e4ss"},
        {"with ] and '", true, L"with ] and '"},
        {"qorda\n", true, L"qorda"},  // what scripts/run writes
        {"", false, L""},
        {"\r\nsecond", false, L""},
    };
    for (const auto& c : cases) {
        Put(key_, c.bytes);
        // A key file decides the outcome whether or not the database exists; neither the default
        // nor a new key replaces it.
        for (bool exists : {true, false}) {
            // Cleared so that the password of the previous round cannot pass for this one's.
            pw.clear();
            err = InstallFileError();
            EXPECT_EQ(LoadDbPassword(dir_, exists, &pw, &err), c.ok) << c.bytes;
            if (c.ok) {
                EXPECT_EQ(pw, c.password);
            } else {
                EXPECT_EQ(err.kind, InstallFileError::kEmptyDbPassword) << c.bytes;
                EXPECT_EQ(err.path, key_);
            }
            EXPECT_EQ(Get(key_), c.bytes) << "the file is read, never written";
        }
    }
}

// A first start makes a key of its own, kept protected, and reads it at the next start.
TEST_F(InstallFolder, ANewInstallationGetsARandomKeyKeptProtected) {
    std::wstring first, second, again;
    InstallFileError err;
    ASSERT_TRUE(LoadDbPassword(dir_, false, &first, &err));
    EXPECT_EQ(Names(), std::vector<std::wstring>{kDbPasswordFile});
    EXPECT_NE(first, kDefaultDbPassword);
    // 64 lower-case hex digits stand for 32 bytes.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);

    const std::string bytes = Get(key_);
    // With start position 0, rfind can match only at the beginning, so this is a prefix check.
    EXPECT_EQ(bytes.rfind("dpapi:", 0), 0u);
    // Hex digits are plain ASCII, so copying them character by character loses nothing. The second
    // string holds the same key as it lies in memory, 64 * 2 = 128 bytes, to catch a key stored as
    // wide characters.
    const std::string narrow(first.begin(), first.end());
    const std::string wide(reinterpret_cast<const char*>(first.data()), first.size() * sizeof(wchar_t));
    EXPECT_EQ(bytes.find(narrow), std::string::npos) << "the key is in the file in clear";
    EXPECT_EQ(bytes.find(wide), std::string::npos) << "the key is in the file in clear";
    // Catches a key of which only a part, its first 8 digits, is left readable.
    EXPECT_EQ(bytes.find(narrow.substr(0, 8)), std::string::npos);

    // The next start, with its database made, and a start before it was made.
    ASSERT_TRUE(LoadDbPassword(dir_, true, &second, &err));
    EXPECT_EQ(second, first);
    ASSERT_TRUE(LoadDbPassword(dir_, false, &again, &err));
    EXPECT_EQ(again, first);
    EXPECT_EQ(Get(key_), bytes);

    // Another installation gets another key.
    ASSERT_TRUE(DeleteFileW(key_.c_str()));
    ASSERT_TRUE(LoadDbPassword(dir_, false, &second, &err));
    EXPECT_NE(second, first);
}

// Refusals say which file and why, and leave the folder as it was: no new key is made over
// a key file that does not read, and none is left behind when it cannot be kept.
TEST_F(InstallFolder, KeyFilesThatDoNotReadOrCannotBeWrittenChangeNothing) {
    const std::string foreign = "dpapi:aGVsbG8=\r\n";  // Base64, but not protected for this user
    struct Case {
        const char* what;
        std::function<void()> prepare;
        InstallFileError::Kind kind;
    };
    // The lambdas run inside the loop, once per round, because each round begins with a fresh
    // folder. In the last case a directory occupies the key file's name plus ".new", so no file
    // can be created under that name.
    const Case cases[] = {
        {"protected for another user", [&] { Put(key_, foreign); }, InstallFileError::kNotThisUser},
        {"cut short", [&] { Put(key_, "dpapi:"); }, InstallFileError::kNotThisUser},
        {"not a file", [&] { CreateDirectoryW(key_.c_str(), nullptr); }, InstallFileError::kUnreadable},
        {"cannot be written", [&] { CreateDirectoryW((key_ + L".new").c_str(), nullptr); },
         InstallFileError::kDbPasswordNotWritten},
    };
    for (const Case& c : cases) {
        for (bool exists : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (exists ? ", database exists" : ", no database"));
            c.prepare();
            // Taken after prepare(), so the obstacle itself counts as part of the state that must
            // survive.
            const std::vector<std::wstring> before = Names();
            const std::string bytes = Get(key_);
            // A value no loader would give, so a refusal that touched the output would show.
            std::wstring pw = L"before";
            InstallFileError err;
            if (c.kind == InstallFileError::kDbPasswordNotWritten && exists) {
                // Only a new database gets a key of its own: this one keeps the default.
                EXPECT_TRUE(LoadDbPassword(dir_, exists, &pw, &err));
                EXPECT_EQ(pw, kDefaultDbPassword);
            } else {
                EXPECT_FALSE(LoadDbPassword(dir_, exists, &pw, &err));
                EXPECT_EQ(err.kind, c.kind);
                EXPECT_EQ(err.path, key_);
                EXPECT_EQ(pw, L"before");
            }
            EXPECT_EQ(Names(), before);
            EXPECT_EQ(Get(key_), bytes);
            // Without this the directory made for "not a file" would still stand at the key path
            // in the next case. The closing SetUp() leaves a folder for the framework's own
            // TearDown().
            TearDown();
            SetUp();
        }
    }
}

// The same DeviceDefaults object is passed to every call, so each load must start from the shipped
// values: the second case expects the shipped password although the first left 11112222 in it.
TEST_F(InstallFolder, DeviceDefaultsShippedValuesWithoutTheFileAndLinesWithIt) {
    const std::wstring file = dir_ + kDeviceDefaultsFile;
    DeviceDefaults d;
    InstallFileError err;
    ASSERT_TRUE(LoadDeviceDefaults(dir_, &d, &err));
    EXPECT_EQ(d.password, L"57395184");
    EXPECT_EQ(d.address, L"192.168.1.10");

    struct Case {
        std::string bytes;
        bool ok;
        std::wstring password, address;
        int badLine;
    };
    // The value is everything after the first equals sign, so "password=a=b" gives "a=b". An empty
    // password is accepted, an empty address is not. Blank lines are skipped but counted: in
    // "password=1", blank, "address=" the bad line is 3, with CR LF as with LF alone.
    const Case cases[] = {
        {"password=11112222\r\naddress=10.0.0.9\r\n", true, L"11112222", L"10.0.0.9", 0},
        {"\xEF\xBB\xBF" "address=cam.local", true, L"57395184", L"cam.local", 0},
        {"password=\n", true, L"", L"192.168.1.10", 0},
        {"password=a=b", true, L"a=b", L"192.168.1.10", 0},
        {"secret", false, L"", L"", 1},
        {"address=", false, L"", L"", 1},
        // Lines counted as an editor shows them, whatever ends them.
        {"password=1\r\nsecret\r\n", false, L"", L"", 2},
        {"password=1\r\n\r\naddress=\r\n", false, L"", L"", 3},
        {"password=1\n\naddress=\n", false, L"", L"", 3},
    };
    for (const auto& c : cases) {
        Put(file, c.bytes);
        err = InstallFileError();
        EXPECT_EQ(LoadDeviceDefaults(dir_, &d, &err), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(d.password, c.password) << c.bytes;
            EXPECT_EQ(d.address, c.address) << c.bytes;
        } else {
            EXPECT_EQ(err.kind, InstallFileError::kBadDefaultsLine) << c.bytes;
            EXPECT_EQ(err.line, c.badLine) << c.bytes;
            EXPECT_EQ(err.path, file);
        }
    }
}

// The operator reads the refusals in the loaded language, with the file's path and line.
TEST(InstallFileErrorText, EveryRefusalInBothLanguagesWithItsPathAndLine) {
    // Used as a format string, the path would lose its %d and %s and the search for it below would
    // fail.
    const std::wstring path = L"C:\\Vistrel %d %s\\Vistrel.dbkey";  // put in as it is
    std::vector<std::wstring> shown[2];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the language files' parser
    for (const auto& language : clientlang::kLanguages) {
        clientlang::LoadLanguage(language);
        ASSERT_GT(theApp.m_arrLangStrings.Size(), lang::kLineDSNotPassword);
        for (auto kind : {InstallFileError::kUnreadable, InstallFileError::kNotThisUser,
                          InstallFileError::kEmptyDbPassword, InstallFileError::kDbPasswordNotWritten,
                          InstallFileError::kBadDefaultsLine}) {
            std::wstring text = InstallFileErrorText({kind, path, 7});
            const size_t at = text.find(path);
            ASSERT_NE(at, std::wstring::npos) << CW2A(text.c_str());
            // Once the path and its percent signs are gone, any % left is a placeholder nobody
            // filled.
            text.erase(at, path.size());
            EXPECT_EQ(text.find(L'%'), std::wstring::npos) << CW2A(text.c_str());
            EXPECT_EQ(text.find(L'7') != std::wstring::npos, kind == InstallFileError::kBadDefaultsLine);
            EXPECT_GT(text.size(), 4u);
            // The flag serves as index 0 or 1. Both languages go through the kinds in the same
            // order, so equal positions hold the same refusal.
            shown[language.chinese].push_back(text);
        }
    }
    for (size_t i = 0; i < shown[0].size(); ++i) EXPECT_NE(shown[0][i], shown[1][i]);
    // The table is global to the process, so it is emptied for the tests that follow.
    theApp.m_arrLangStrings.Clear();
    CoUninitialize();
}
