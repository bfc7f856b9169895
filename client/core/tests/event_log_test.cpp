#include "event_log.h"

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_fixture.h"
#include "posted_objects.h"
#include "vistrel/helper_env.h"
#include "winrig.h"

namespace {

class TestClock : public vistrel::HelperEnvironment {
public:
    bool Persia() const override { return persia; }
    int64_t Now() const override { return now; }
    void SetLocal(int y, int mo, int d, int h, int mi, int s) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
        now = std::mktime(&tm);
    }
    bool persia = false;
    std::time_t now = 0;
};

std::string ReadFileBytes(const CString& path) {
    std::string bytes;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) bytes.append(buf, n);
    CloseHandle(f);
    return bytes;
}

void WriteUtf8File(const CString& path, const std::string& text) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, text.data(), DWORD(text.size()), &n, nullptr);
    CloseHandle(f);
}

void DeleteTree(const CString& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(dir + L"\\*", &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            CString name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            CString full = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(full);
            else
                DeleteFileW(full);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir);
}

class EventLog : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        vistrel::SetHelperEnvironment(&clock_);
        savedSavePath_ = theApp.m_strSavePath;
        savedAppDir_ = theApp.m_strAppDir;
        theApp.m_strAppDir = dir_;
        // Language string 126: the root area's shown name.
        std::string xml = "<t>";
        for (int i = 0; i < 126; ++i) xml += "<string>s</string>";
        xml += "<string>\xe8\xae\xbe\xe5\xa4\x87\xe5\x88\x97\xe8\xa1\xa8</string></t>";
        WriteUtf8File(dir_ + L"lang.xml", xml);
        theApp.LoadLanguageFile(dir_ + L"lang.xml");
        ASSERT_EQ(GetLangString(lang::kDeviceList), L"\x8bbe\x5907\x5217\x8868");
        // Kept for the check of the files with iconv.
        keep_ = GetEnvironmentVariableW(L"VISTREL_KEEP_EVENTLOG", nullptr, 0) != 0;
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        saveDir_ = keep_ ? CString(cwd) + L"\\eventlog_out" : dir_ + L"save";
        DeleteTree(saveDir_);
        theApp.m_strSavePath = saveDir_;
    }
    void TearDown() override {
        vistrel::SetHelperEnvironment(nullptr);
        SetEventListWindow(nullptr, 0);
        if (!keep_) DeleteTree(saveDir_);
        DeleteTree(dir_ + L"Log");
        DeleteFileW(dir_ + L"lang.xml");
        theApp.m_arrLangStrings.Clear();
        theApp.m_strSavePath = savedSavePath_;
        theApp.m_strAppDir = savedAppDir_;
        CoUninitialize();
        ModelTest::TearDown();
    }
    std::string Gbk(const wchar_t* text) { return vistrel::WideToGbk(std::wstring_view(text)); }

    TestClock clock_;
    bool keep_ = false;
    CString saveDir_, savedSavePath_, savedAppDir_;
};

}  // namespace

// The lines of the golden check: an operation without device, an alarm of a
// device in the root area, a P2P device, the midnight split, Persian dates in
// the lines and Gregorian dates in the file names.
TEST_F(EventLog, DayFilesGetTheComposedLines) {
    clock_.persia = true;
    clock_.SetLocal(2026, 12, 14, 23, 59, 58);
    ASSERT_TRUE(
        ExecuteSql(L"INSERT INTO DevAreaMng (AreaID, AreaName, ParentAreaID) VALUES (?, ?, ?)", {2, L"Hall", L"1"}));

    _SERVER_INFO__* front = AddDevice(1, 2, 2);
    front->AreaID = 1;  // the root area, stored as "Device list"
    wcscpy(front->ServerName, L"\x524d\x95e8");
    wcscpy(front->DevIP, L"192.0.2.10");
    wcscpy(front->TutkID, L"UNUSED");
    _CHANNEL_INFO__* frontCh = AddChannel(10, 1, 0);

    _SERVER_INFO__* yard = AddDevice(2, 16, 16);
    yard->AreaID = 2;
    yard->ConnectType = 1;
    wcscpy(yard->ServerName, L"Yard");
    wcscpy(yard->DevIP, L"10.0.0.1");
    wcscpy(yard->TutkID, L"ABCD1234EFGH5678IJKL");
    _CHANNEL_INFO__* yardCh = AddChannel(20, 2, 15);

    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"Client started");
    AddEventLog(LOG_ALARM, front, frontCh, L"Motion");
    AddEventLog(LOG_OPERATION, yard, nullptr, L"\x767b\x5f55\x6210\x529f");
    AddEventLog(2, yard, nullptr, L"none");
    AddEventLog(-1, yard, nullptr, L"none");
    clock_.SetLocal(2026, 12, 15, 0, 0, 1);
    AddEventLog(LOG_OPERATION, yard, yardCh, L"Record");

    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\OperatingLog\\2026-12-14.log"),
              "                1405-09-23 23:59:58    Client started\r\n"
              "Hall    Yard    ABCD1234EFGH5678IJKL        1405-09-23 23:59:58    " +
                  Gbk(L"\x767b\x5f55\x6210\x529f") + "\r\n");
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\AlarmLog\\2026-12-14.log"),
              Gbk(L"\x8bbe\x5907\x5217\x8868") + "    " + Gbk(L"\x524d\x95e8") +
                  "    192.0.2.10    1        1405-09-23 23:59:58    Motion\r\n");
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\OperatingLog\\2026-12-15.log"),
              "Hall    Yard    ABCD1234EFGH5678IJKL    16    1405-09-24 00:00:01    Record\r\n");
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\AlarmLog\\2026-12-15.log"), "<missing>");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(EventLog, UnreachableSaveFolderFallsBackBesideTheProgram) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    theApp.m_strSavePath = L"Q:\\missing drive";
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"one");
    AddEventLog(LOG_ALARM, nullptr, nullptr, L"two");
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"three");
    EXPECT_EQ(theApp.m_strSavePath, L"Q:\\missing drive");  // the setting stays
    EXPECT_EQ(ReadFileBytes(dir_ + L"Log\\OperatingLog\\2026-03-04.log"),
              "                2026-03-04 10:00:00    one\r\n"
              "                2026-03-04 10:00:00    three\r\n");
    EXPECT_EQ(ReadFileBytes(dir_ + L"Log\\AlarmLog\\2026-03-04.log"),
              "                    2026-03-04 10:00:00    two\r\n");
    // Text outside code page 936 is written with '?' and the writer goes on.
    AddEventLog(LOG_ALARM, nullptr, nullptr, L"\x0641\x0627 x");
    EXPECT_EQ(ReadFileBytes(dir_ + L"Log\\AlarmLog\\2026-03-04.log"),
              "                    2026-03-04 10:00:00    two\r\n"
              "                    2026-03-04 10:00:00    ?? x\r\n");
    // Once the folder is back, lines go there again.
    theApp.m_strSavePath = saveDir_;
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"four");
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\OperatingLog\\2026-03-04.log"),
              "                2026-03-04 10:00:00    four\r\n");
}

TEST_F(EventLog, RowsArePostedToTheEventListWindow) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    rig::MessageSink list;
    const UINT msg = WM_APP + 77;
    SetEventListWindow(list.hwnd(), msg);
    _SERVER_INFO__* dev = AddDevice(1, 1, 1);
    dev->AreaID = 99;  // no such area: empty
    wcscpy(dev->ServerName, L"Gate");
    wcscpy(dev->DevIP, L"192.0.2.5");
    _CHANNEL_INFO__* ch = AddChannel(5, 1, 0);
    AddEventLog(LOG_ALARM, dev, ch, L"Video loss");
    AddEventLog(7, dev, ch, L"ignored");

    auto rows = list.Seen(msg);
    ASSERT_EQ(rows.size(), 1u) << "one row, for the one kind of log the list shows";
    auto row = vistrel::Posted().Take<EventLogRow>(msg, rows[0].lParam);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, LOG_ALARM);
    EXPECT_EQ(row->area, L"");
    EXPECT_EQ(row->device, L"Gate");
    EXPECT_EQ(row->address, L"192.0.2.5");
    EXPECT_EQ(row->channel, L"1");
    EXPECT_EQ(row->alarmType, L"");
    EXPECT_EQ(row->time, L"2026-03-04 10:00:00");
    EXPECT_EQ(row->text, L"Video loss");
    SetEventListWindow(nullptr, 0);
}

// A failed area look-up's error box is not shown inside AddEventLog: its message loop
// may run a device deletion that frees the records its caller goes on using. The box
// comes afterwards, from the message loop, with the text the failed query shows
// anywhere; the row and the line carry the records as they were, with no area.
TEST_F(EventLog, AFailedAreaLookUpIsShownAfterTheCallerIsDone) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    rig::MessageSink list;
    const UINT msg = WM_APP + 78;
    SetEventListWindow(list.hwnd(), msg);
    _SERVER_INFO__* dev = AddDevice(1, 1, 1);
    dev->AreaID = 1;
    wcscpy(dev->ServerName, L"Gate");
    wcscpy(dev->DevIP, L"192.0.2.5");
    _CHANNEL_INFO__* ch = AddChannel(5, 1, 0);
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DevAreaMng RENAME TO DevAreaAside"));
    bool callerInside = false;
    std::vector<bool> callerInsideWhenShown;
    SetDbErrorSink([&](const CString& m) {
        shown_.push_back(m);
        callerInsideWhenShown.push_back(callerInside);
        RemoveChannelsOfServer(1);  // the device deleted from the tree while the box is up
        RemoveServerInfo(1);
    });
    // A caller as the live view's: it logs, then uses its records again.
    callerInside = true;
    AddEventLog(LOG_ALARM, dev, ch, L"Motion");
    EXPECT_EQ(FindServerInfo(1), dev) << "the caller's device is still there";
    EXPECT_EQ(FindChannelInfo(5), ch) << "the caller's channel is still there";
    callerInside = false;

    EXPECT_TRUE(rig::PumpUntil([&] { return !shown_.empty(); })) << "the failed look-up is shown afterwards";
    EXPECT_EQ(callerInsideWhenShown, std::vector<bool>{false});
    EXPECT_EQ(FindServerInfo(1), nullptr);
    SetDbErrorSink([this](const CString& m) { shown_.push_back(m); });
    ASSERT_EQ(shown_.size(), 1u);
    const CString deferred = shown_[0];
    shown_.clear();
    GetFieldWhere(L"DevAreaMng", L"AreaName", L"AreaID", 1);
    EXPECT_EQ(shown_, std::vector<CString>{deferred}) << "the same text as the query's own box";

    auto rows = list.Seen(msg);
    ASSERT_EQ(rows.size(), 1u);
    auto row = vistrel::Posted().Take<EventLogRow>(msg, rows[0].lParam);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((std::vector<std::wstring>{row->area.GetString(), row->device.GetString(), row->address.GetString(),
                                         row->channel.GetString()}),
              (std::vector<std::wstring>{L"", L"Gate", L"192.0.2.5", L"1"}));
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\AlarmLog\\2026-03-04.log"),
              "    Gate    192.0.2.5    1        2026-03-04 10:00:00    Motion\r\n");
    SetEventListWindow(nullptr, 0);
}

// A line logged on another thread: its failed look-up is shown on the thread that
// installed the sink, never by a box on the logging thread.
TEST_F(EventLog, AFailedAreaLookUpOnAnotherThreadIsShownOnTheSinksThread) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    _SERVER_INFO__* dev = AddDevice(1, 1, 1);
    dev->AreaID = 1;
    wcscpy(dev->ServerName, L"Gate");
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DevAreaMng RENAME TO DevAreaAside"));
    std::vector<DWORD> shownOn;
    SetDbErrorSink([&](const CString& m) {
        shown_.push_back(m);
        shownOn.push_back(GetCurrentThreadId());
    });
    std::thread([dev] { AddEventLog(LOG_OPERATION, dev, nullptr, L"Login"); }).join();
    EXPECT_TRUE(rig::PumpUntil([&] { return !shown_.empty(); }));
    EXPECT_EQ(shownOn, std::vector<DWORD>{GetCurrentThreadId()});
    SetDbErrorSink([this](const CString& m) { shown_.push_back(m); });
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\OperatingLog\\2026-03-04.log"),
              "    Gate            2026-03-04 10:00:00    Login\r\n");
}

namespace {

// The log's writes, counted; from the failing one on (that one only, or every later one too)
// each writes half its bytes and fails, as a disk that fills does.
struct WriteFaults {
    int calls = 0;
    int failAt = 0;  // 1-based call; 0: none fails
    bool andAfter = false;
    std::wstring fullDisk;  // every write into a file whose path holds this fails
};
WriteFaults g_writes;

bool OnFullDisk(HANDLE file) {
    if (g_writes.fullDisk.empty()) return false;
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetFinalPathNameByHandleW(file, path, DWORD(std::size(path)), FILE_NAME_NORMALIZED);
    return n > 0 && n < std::size(path) && std::wstring(path).find(g_writes.fullDisk) != std::wstring::npos;
}

BOOL FaultyWrite(HANDLE file, const void* bytes, DWORD size, DWORD* written) {
    const int call = ++g_writes.calls;
    if ((g_writes.failAt && (call == g_writes.failAt || (g_writes.andAfter && call > g_writes.failAt))) ||
        OnFullDisk(file)) {
        WriteFile(file, bytes, size / 2, written, nullptr);
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, bytes, size, written, nullptr);
}

struct FaultyWrites {
    FaultyWrites() {
        g_writes = WriteFaults();
        CLogWriter::SetFileWrite(&FaultyWrite);
    }
    ~FaultyWrites() { CLogWriter::SetFileWrite(nullptr); }
};

struct Logged {
    int kind;
    const wchar_t* text;
    std::string line;  // as the file holds it
};

const Logged kRun[] = {
    {LOG_OPERATION, L"one", "                2026-03-04 10:00:00    one\r\n"},
    {LOG_ALARM, L"two", "                    2026-03-04 10:00:00    two\r\n"},
    {LOG_OPERATION, L"three", "                2026-03-04 10:00:00    three\r\n"},
    {LOG_OPERATION, L"four", "                2026-03-04 10:00:00    four\r\n"},
};

const wchar_t* FolderOf(int kind) { return kind == LOG_ALARM ? L"\\AlarmLog\\" : L"\\OperatingLog\\"; }

}  // namespace

// A line is written whole or not at all: for every write of a run failing half way in turn,
// the save folder's files hold only whole lines, and the failed line went whole to the
// fallback beside the program, so nothing is lost; what is shown is where it went.
TEST_F(EventLog, AWriteThatFailsHalfWayLeavesNoCutLineAndLosesNothing) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    FaultyWrites faults;
    for (const Logged& l : kRun) AddEventLog(l.kind, nullptr, nullptr, l.text);
    const int writes = g_writes.calls;
    ASSERT_EQ(writes, 4) << "one write a line";
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        DeleteTree(saveDir_);
        DeleteTree(dir_ + L"Log");
        g_writes = WriteFaults{0, k, false, {}};
        std::map<int, std::string> kept, fallback;
        for (int i = 0; i < 4; ++i) {
            AddEventLog(kRun[i].kind, nullptr, nullptr, kRun[i].text);
            (i + 1 == k ? fallback : kept)[kRun[i].kind] += kRun[i].line;
        }
        for (int kind : {LOG_OPERATION, LOG_ALARM}) {
            const std::string missing = "<missing>";
            const std::string inSave = ReadFileBytes(saveDir_ + FolderOf(kind) + L"2026-03-04.log");
            const std::string inFallback = ReadFileBytes(dir_ + L"Log" + FolderOf(kind) + L"2026-03-04.log");
            // The failed line's file keeps its cut-off size, empty when it was its first.
            EXPECT_EQ(inSave == missing ? std::string() : inSave, kept[kind]) << "kind " << kind;
            EXPECT_EQ(inFallback == missing ? std::string() : inFallback, fallback[kind]) << "kind " << kind;
        }
    }
    ShowErrorLater(L"marker");
    ASSERT_TRUE(rig::PumpUntil([&] { return !shown_.empty() && shown_.back() == L"marker"; }));
    for (const CString& m : shown_)
        EXPECT_TRUE(m == L"marker" || m.Find(dir_ + L"Log\\") >= 0) << "only the move is said: " << CW2A(m);
}

// Where the save folder's disk and the one beside the program are both full, the lines from the
// failing write on are lost. For every write of a run failing in turn: the files keep the lines
// before it whole, the loss is shown once for the run, naming the file and the reason, and its
// showing writes nothing to the log. A line that gets written ends the run: the next loss is
// shown again.
TEST_F(EventLog, LostLinesAreShownOncePerRunWithoutBeingLogged) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    FaultyWrites faults;
    const std::wstring reason = SystemErrorText(ERROR_DISK_FULL).GetString();
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("writes fail from " + std::to_string(k));
        DeleteTree(saveDir_);
        DeleteTree(dir_ + L"Log");
        shown_.clear();
        g_writes = WriteFaults{0, k, true, {}};
        std::map<int, std::string> kept;
        for (int i = 0; i < 4; ++i) {
            AddEventLog(kRun[i].kind, nullptr, nullptr, kRun[i].text);
            if (i + 1 < k) kept[kRun[i].kind] += kRun[i].line;
        }
        // Each lost line tried its file and the fallback, and nothing more was written.
        EXPECT_EQ(g_writes.calls, (k - 1) + 2 * (4 - k + 1));
        for (int kind : {LOG_OPERATION, LOG_ALARM}) {
            const std::string inSave = ReadFileBytes(saveDir_ + FolderOf(kind) + L"2026-03-04.log");
            const std::string inFallback = ReadFileBytes(dir_ + L"Log" + FolderOf(kind) + L"2026-03-04.log");
            EXPECT_EQ(inSave == "<missing>" ? std::string() : inSave, kept[kind]) << "kind " << kind;
            EXPECT_TRUE(inFallback == "<missing>" || inFallback.empty()) << inFallback;
        }
        ShowErrorLater(L"marker");
        ASSERT_TRUE(rig::PumpUntil([&] { return !shown_.empty() && shown_.back() == L"marker"; }));
        ASSERT_EQ(shown_.size(), 2u) << "one showing for the run";
        const std::wstring notice = shown_[0].GetString();
        const std::wstring file = (saveDir_ + FolderOf(kRun[k - 1].kind) + L"2026-03-04.log").GetString();
        EXPECT_NE(notice.find(file), std::wstring::npos) << CW2A(notice.c_str());
        EXPECT_NE(notice.find(reason), std::wstring::npos) << CW2A(notice.c_str());
    }
    // Writes work again, then fail again: a second run, shown again.
    DeleteTree(saveDir_);
    shown_.clear();
    g_writes.failAt = 0;
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"five");
    g_writes = WriteFaults{0, 1, true, {}};
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"six");
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"seven");
    ShowErrorLater(L"marker");
    ASSERT_TRUE(rig::PumpUntil([&] { return !shown_.empty() && shown_.back() == L"marker"; }));
    EXPECT_EQ(shown_.size(), 2u);
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\OperatingLog\\2026-03-04.log"),
              "                2026-03-04 10:00:00    five\r\n");
}

// A day file whose last line was cut (by a crash, say) gets the next line on a line of its own.
TEST_F(EventLog, ALineAfterACutOneStartsOnItsOwnLine) {
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    CreateDirectoryW(saveDir_, nullptr);
    CreateDirectoryW(saveDir_ + L"\\OperatingLog", nullptr);
    WriteUtf8File(saveDir_ + L"\\OperatingLog\\2026-03-04.log", "                2026-03-04 09:59:59    cu");
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"whole");
    EXPECT_EQ(ReadFileBytes(saveDir_ + L"\\OperatingLog\\2026-03-04.log"),
              "                2026-03-04 09:59:59    cu\r\n"
              "                2026-03-04 10:00:00    whole\r\n");
}

// The save folder's disk full while lines keep coming: they go whole to the "Log" folder beside
// the program, the first of them is said once, naming the file, why, and where the lines go now,
// and the log folder of each kind is where its lines are. Once the disk has room again lines go
// back below the save folder, and the next move is said again.
TEST_F(EventLog, LinesMovedBesideTheProgramAreSaidOnceAndTheirFolderFollowsThem) {
    ASSERT_TRUE(theApp.LoadLanguageFile(CString(rig::ProgramDir().c_str()) + L"Language\\English.xml"));
    clock_.SetLocal(2026, 3, 4, 10, 0, 0);
    FaultyWrites faults;
    CLogWriter* writer = CLogWriter::GetInstance();
    const CString saved = saveDir_ + L"\\OperatingLog\\", savedAlarms = saveDir_ + L"\\AlarmLog\\";
    const CString moved = dir_ + L"Log\\OperatingLog\\", movedAlarms = dir_ + L"Log\\AlarmLog\\";
    const std::wstring saveFolderName = saveDir_.Mid(saveDir_.ReverseFind(L'\\')).GetString();
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"one");
    EXPECT_EQ(writer->FolderOf(LOG_OPERATION), saved);

    g_writes.fullDisk = saveFolderName + L"\\";
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"two");
    AddEventLog(LOG_ALARM, nullptr, nullptr, L"three");
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"four");
    EXPECT_EQ(ReadFileBytes(saved + L"2026-03-04.log"), "                2026-03-04 10:00:00    one\r\n");
    EXPECT_EQ(ReadFileBytes(moved + L"2026-03-04.log"),
              "                2026-03-04 10:00:00    two\r\n"
              "                2026-03-04 10:00:00    four\r\n");
    EXPECT_EQ(ReadFileBytes(movedAlarms + L"2026-03-04.log"), "                    2026-03-04 10:00:00    three\r\n");
    EXPECT_EQ(writer->FolderOf(LOG_OPERATION), moved);
    EXPECT_EQ(writer->FolderOf(LOG_ALARM), movedAlarms);
    ShowErrorLater(L"marker");
    ASSERT_TRUE(rig::PumpUntil([&] { return !shown_.empty() && shown_.back() == L"marker"; }));
    const CString notice = FillTexts(GetLangString(lang::kLogLinesMoved),
                                     {saved + L"2026-03-04.log", SystemErrorText(ERROR_DISK_FULL), dir_ + L"Log\\"});
    EXPECT_EQ(shown_, (std::vector<CString>{notice, L"marker"}));

    g_writes.fullDisk.clear();
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"five");
    AddEventLog(LOG_ALARM, nullptr, nullptr, L"six");
    EXPECT_EQ(writer->FolderOf(LOG_OPERATION), saved);
    EXPECT_EQ(writer->FolderOf(LOG_ALARM), savedAlarms);
    EXPECT_EQ(ReadFileBytes(savedAlarms + L"2026-03-04.log"), "                    2026-03-04 10:00:00    six\r\n");

    shown_.clear();
    g_writes.fullDisk = saveFolderName + L"\\";
    AddEventLog(LOG_ALARM, nullptr, nullptr, L"seven");
    ShowErrorLater(L"marker");
    ASSERT_TRUE(rig::PumpUntil([&] { return !shown_.empty() && shown_.back() == L"marker"; }));
    EXPECT_EQ(shown_, (std::vector<CString>{FillTexts(GetLangString(lang::kLogLinesMoved),
                                                      {savedAlarms + L"2026-03-04.log",
                                                       SystemErrorText(ERROR_DISK_FULL), dir_ + L"Log\\"}),
                                            L"marker"}))
        << "a second move is said again";
    g_writes.fullDisk.clear();
    AddEventLog(LOG_ALARM, nullptr, nullptr, L"eight");
}
