// Vistrel.exe as a whole while its recordings run against a device library that buffers what it
// writes: files that stand still on a disk with room, then a disk that fills.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "winrig.h"

namespace {

using namespace e2e;

// The NVR's channel rows: each saved on the wall at its position; the first one's motion alarm
// records it.
bool SeedNvrChannels(const ProgramFolder& folder, int count) {
    using vistrel::db::Value;
    const auto devIds = Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Demo NVR'", "DevID");
    auto db = folder.OpenDatabase();
    if (devIds.size() != 1 || !db) return false;
    const std::string word = Narrow(LanguageString(kEnglish, 330));
    for (int n = 1; n <= count; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d", word.c_str(), n);
        const char* alarm = n == 1 ? "1" : "0";
        if (!db->Execute("INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
                         "SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
                         "AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
                         "AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) VALUES (?, ?, ?, '1', '0', ?, "
                         "'0', ?, '0', '0', '0', '0', ?, '0', '0', '0', '0', '0', '0', '0', '0', '0')",
                         {Value(atoi(devIds[0].c_str())), Value(std::to_string(n)), Value(std::string(name)),
                          Value(std::to_string(n - 1)), Value(alarm), Value(alarm)}))
            return false;
    }
    return true;
}

uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// A whole-program test's setting for the client it starts, unset again when it goes.
struct TestEnvironment {
    TestEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
    ~TestEnvironment() { SetEnvironmentVariableW(name_, nullptr); }
    const wchar_t* name_;
};

}  // namespace

// The stand-in's writer holds 320 KiB before it writes, and the streams run at 5 pictures a
// second (about 30 KiB a second): a file stands still for some ten seconds between two writes.
// The disk has room, so that says nothing about the disk: each of the five recordings (the NVR's
// four wall windows and the first channel's alarm) gets the entry that its file has not grown,
// once, and they all record on. Then the disk fills and the library refuses every stop: the
// library's report of a failed write stops them all, each refusal is logged once however often
// it is tried, and once the stops go through each recording stops with its own disk-full entry,
// its file named with its end.
TEST(VistrelRoads, ABufferingWriterAtALowBitRateRecordsOnUntilTheDiskFills) {
    ProgramFolder folder(L"roads_buffered");  // short: a recording's path must fit its 128 characters
    std::string world = DemoWorld(false);
    world.insert(1, R"("frame_rate": 5, "record_buffer_kib": 320, )");
    ASSERT_TRUE(folder.SetWorld(world));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    ASSERT_TRUE(SeedNvrChannels(folder, 4));
    const TestEnvironment still(L"VISTREL_TEST_RECORDING_STILL_S", L"4");
    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);

    // The four windows record, and the alarm of the first channel.
    std::vector<HWND> windows;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            windows.clear();
            for (const auto& w : ShownWall(main))
                if (w.second.rfind(L"Demo NVR-", 0) == 0 && IsWindowEnabled(GetDlgItem(w.first, kWallRecord)))
                    windows.push_back(w.first);
            return windows.size() == 4;
        },
        60000));
    for (size_t i = 0; i < windows.size(); ++i)
        ASSERT_TRUE(ClickUntil(GetDlgItem(windows[i], kWallRecord),
                               [&] { return Count(folder.CallLog(), "DVR_SaveRealData(") >= int(i) + 1; }));
    const std::string raised =
        folder.Control(R"({"op":"alarm","name":"Demo NVR","entries":[{"kind":0,"channel":0,"state":1}]})");
    ASSERT_NE(raised.rfind("!", 0), 0u) << raised;
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_SaveRealData(") == 5; }, 20000));

    // Each file stands still until the writer's first write: told once each, and written then.
    std::wstring stillText = LanguageString(kEnglish, 1100);
    const size_t at = stillText.find(L"%d");
    ASSERT_NE(at, std::wstring::npos);
    stillText.replace(at, 2, L"4");
    const std::string told = Narrow(stillText);
    auto lines = [&](const std::string& text) { return LinesWith(OperationLog(folder), {"Demo NVR", text}); };
    EXPECT_TRUE(rig::PumpUntil([&] { return lines(told) == 5; }, 60000)) << lines(told) << " of 5 told";
    const std::wstring video = folder.Dir() + L"VSL Files\\Video\\";
    std::vector<std::wstring> files;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            files = FilesBelow(video);
            for (const std::wstring& f : files)
                if (SizeOf(f) < 320 * 1024) return false;
            return files.size() == 5;
        },
        60000))
        << files.size() << " files; the writer writes once it holds 320 KiB";
    const std::string full = Narrow(LanguageString(kEnglish, 1060)), stopped = Narrow(LanguageString(kEnglish, 260)),
                      refused = Narrow(LanguageString(kEnglish, 261));
    EXPECT_EQ(lines(told), 5) << "once a recording";
    EXPECT_EQ(lines(full), 0);
    EXPECT_EQ(lines(stopped + "\r"), 0) << "nothing stopped on a disk with room";
    EXPECT_EQ(Texts(folder, "SELECT ChNo FROM [CarmeraInfoMng] WHERE SaveRecord = 1", "ChNo").size(), 4u);

    // The disk fills and the library refuses the stops: tried at every look, said once each.
    std::string reply = folder.Control(R"({"op":"fault","disk_full":true,"stop_save":true})");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    auto refusals = [&] {
        int n = 0;
        for (const std::string& line : CallsOf(folder, "DVR_StopSaveRealData("))
            n += line.find(") = 0") != std::string::npos;
        return n;
    };
    EXPECT_TRUE(rig::PumpUntil([&] { return refusals() >= 3 * 5; }, 60000)) << refusals() << " refused stops";
    EXPECT_TRUE(rig::PumpUntil([&] { return lines(refused) == 5; }, 10000));
    EXPECT_EQ(lines(refused), 5) << "once a recording, after " << refusals() << " refused stops";
    EXPECT_EQ(lines(full), 0);

    reply = folder.Control(R"({"op":"fault","stop_save":false})");
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    EXPECT_TRUE(rig::PumpUntil([&] { return lines(full) == 5 && lines(stopped + "\r") == 4; }, 20000))
        << lines(full) << " disk-full entries, " << lines(stopped + "\r") << " stops";
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(LinesWith(OperationLog(folder), {"Demo NVR", "    " + std::to_string(ch) + "    ", full}),
                  ch == 1 ? 2 : 1)
            << ch;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            files = FilesBelow(video);
            for (const std::wstring& f : files) {
                const std::wstring name = FileName(f);
                if (name.size() != 31 || name[20] != L'-' || name.compare(27, 4, L".avi") != 0) return false;
            }
            return files.size() == 5;
        },
        10000))
        << "the files named with their end";
    EXPECT_TRUE(Texts(folder, "SELECT ChNo FROM [CarmeraInfoMng] WHERE SaveRecord = 1", "ChNo").empty());
    for (HWND w : windows) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, kWallRecord))) << "the pictures go on";
    folder.Control(R"({"op":"fault","disk_full":false})");

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    // The stand-in's word for each file that lost what it could not write, and nothing else.
    for (const std::string& line : folder.CallLog())
        EXPECT_TRUE(line.find("warning") == std::string::npos || line.find("lost data") != std::string::npos) << line;
}
