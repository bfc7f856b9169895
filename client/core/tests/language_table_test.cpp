/*
 * Small XML files are written to the temp folder, loaded into a table and checked by index, by
 * size and by what remains after a failed load. One test reloads while a second thread looks
 * entries up, and the last reads the language files found beside the test program. Each test keeps
 * COM initialized on its own thread for as long as it loads.
 */
#include "language_table.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The names carry no process id, so each test uses file names of its own. The caller deletes the
// file.
std::wstring WriteTemp(const wchar_t* name, const std::string& utf8) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring path = std::wstring(tmp) + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, utf8.data(), DWORD(utf8.size()), &n, nullptr);
    CloseHandle(f);
    return path;
}

// As a local declared first, it is destroyed last and also when an ASSERT leaves the test early,
// so the two COM calls stay paired.
struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

}  // namespace

TEST(LanguageTable, NestedEntriesInDocumentOrderAndIndexBounds) {
    Com com;
    auto path = WriteTemp(L"vistrel_lang_a.xml",
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?><texts><string>Vistrel</string>"
                          "<group><string>Second</string><deeper><string></string></deeper></group>"
                          "<string>Fourth</string></texts>");
    LanguageTable t;
    EXPECT_EQ(t.Get(0), L"");  // empty before the first load
    t.Load(path);
    // Entries are numbered as they appear in the text, whatever their depth: "Second" is 1, the
    // empty one a level deeper is 2, and "Fourth", back at the top, is 3.
    ASSERT_EQ(t.Size(), 4);
    EXPECT_EQ(t.Get(0), L"Vistrel");
    EXPECT_EQ(t.Get(1), L"Second");
    EXPECT_EQ(t.Get(2), L"");  // an empty entry keeps its place
    EXPECT_EQ(t.Get(3), L"Fourth");
    for (int outside : {4, 5, -1, 1000000}) EXPECT_EQ(t.Get(outside), L"") << outside;
    DeleteFileW(path.c_str());
}

TEST(LanguageTable, AReloadReplacesTheWholeTable) {
    Com com;
    auto longer = WriteTemp(L"vistrel_lang_b.xml", "<t><string>a</string><string>b</string><string>c</string></t>");
    auto shorter = WriteTemp(L"vistrel_lang_c.xml", "<t><string>x</string></t>");
    auto broken = WriteTemp(L"vistrel_lang_d.xml", "<t><string>x</string>");
    LanguageTable t;
    t.Load(longer);
    // Going from three entries to one shows that nothing of the old table remains: index 1 held
    // "b" and is now empty.
    t.Load(shorter);
    EXPECT_EQ(t.Size(), 1);
    EXPECT_EQ(t.Get(0), L"x");
    EXPECT_EQ(t.Get(1), L"");
    // A file that cannot be read, or is gone, leaves the table in use as it was.
    EXPECT_FALSE(t.Load(broken));
    EXPECT_EQ(t.Size(), 1);
    EXPECT_EQ(t.Get(0), L"x");
    // Back to three entries, so the failed load after it has a full table to preserve.
    EXPECT_TRUE(t.Load(longer));
    EXPECT_FALSE(t.Load(L"C:\\no\\such\\file.xml"));
    EXPECT_EQ(t.Size(), 3);
    EXPECT_EQ(t.Get(2), L"c");
    for (auto* p : {&longer, &shorter, &broken}) DeleteFileW(p->c_str());
}

TEST(LanguageTable, LookupsOnAnotherThreadDuringReloads) {
    Com com;
    auto a = WriteTemp(L"vistrel_lang_e.xml", "<t><string>one</string><string>two</string></t>");
    auto b = WriteTemp(L"vistrel_lang_f.xml", "<t><string>uno</string></t>");
    LanguageTable t;
    t.Load(a);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (!stop) {
            // These are two separate lookups and a reload may fall between them, so "one" with an
            // empty second entry is allowed. Each value is therefore checked by itself.
            std::wstring s0 = t.Get(0), s1 = t.Get(1);
            if (!(s0 == L"one" || s0 == L"uno")) ++odd;  // never empty between two tables
            if (!(s1 == L"two" || s1.empty())) ++odd;
        }
    });
    // Starts with b because a is already loaded, so each load really changes the table.
    for (int i = 0; i < 20; ++i) t.Load(i % 2 ? a : b);
    // Must precede the join, which would otherwise wait forever.
    stop = true;
    reader.join();
    EXPECT_EQ(odd.load(), 0);
    DeleteFileW(a.c_str());
    DeleteFileW(b.c_str());
}

TEST(LanguageTable, TheShippedLanguageFilesLoad) {
    Com com;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir = exe;
    // Keeps the last backslash, so the folder is the program's own and not the current directory.
    dir = dir.substr(0, dir.find_last_of(L'\\') + 1);
    for (const wchar_t* name : {L"English.xml", L"Chinese Simplified.xml"}) {
        LanguageTable t;
        t.Load(dir + L"Language\\" + name);
        // At least 1002 entries means that indexes 0 to 1001 exist.
        EXPECT_GE(t.Size(), 1002) << name;
        EXPECT_FALSE(t.Get(749).empty()) << name;
    }
    LanguageTable en;
    en.Load(dir + L"Language\\English.xml");
    EXPECT_EQ(en.Get(0), L"Vistrel");
}
