// The storage page of the local settings, driven through its window: what it shows,
// its save rules (the record file size, the reserve within its bounds on the save
// folder's disk) and the settings file, the folder the log lines are in, and the folder browser.
#include "event_log.h"
#include "localsetup_fixture.h"
#include "vistrel/disk_guard.h"

namespace {

// Filled inside the running dialog and read after it has closed, so it holds copies of the texts
// and no window handles. If the script stops before its last step, the three shown texts stay
// empty and boxes holds just the answered ones.
struct ParamPageRun {
    std::vector<std::wstring> boxes;
    std::wstring logPath, savePathShown, reserveShown;
};

// Opens the frame, fills the storage page's fields, presses Save, answers the
// message boxes that follow and closes the frame.
ParamPageRun SaveParams(const wchar_t* path, const wchar_t* reserve, const wchar_t* recSize, int alarmSel,
                        int expectedBoxes = 1) {
    ParamPageRun run;
    CDlgLocalsetupBase frame;
    Script s;
    // The first step waits until the page is visible, because before that there are no controls to
    // write to.
    s.Then([&] { return frame.GetSafeHwnd() && frame.m_dlgParam.IsWindowVisible(); },
           [&] {
               HWND page = frame.m_dlgParam.m_hWnd;
               if (path) ::SetDlgItemTextW(page, IDC_LSP_SAVEPATH, path);
               ::SetDlgItemTextW(page, IDC_LSP_RESERVE, reserve);
               ::SetDlgItemTextW(page, IDC_LSP_RECSIZE, recSize);
               ::SendDlgItemMessageW(page, IDC_LSP_ALARM, CB_SETCURSEL, WPARAM(alarmSel), 0);
               PostClick(page, IDC_LSP_SAVE);
           });
    // One answer step per expected box, in order, each given run.boxes to put its box's text in. A
    // caller that expects another number of boxes has to say so, or the steps no longer match what
    // the page does.
    for (int i = 0; i < expectedBoxes; ++i) AnswerBox(s, &run.boxes);
    // With no box left up, the page has finished reacting to Save. The fields are read before
    // WM_CLOSE is posted, since the controls go away with the frame.
    s.Then([] { return !MessageBoxUp(); },
           [&] {
               run.logPath = rig::Text(frame.m_dlgParam.m_hWnd, IDC_LSP_LOGPATH);
               run.savePathShown = rig::Text(frame.m_dlgParam.m_hWnd, IDC_LSP_SAVEPATH);
               run.reserveShown = rig::Text(frame.m_dlgParam.m_hWnd, IDC_LSP_RESERVE);
               ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
           });
    s.Run([&] { frame.DoModal(); });
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(s.Finished());
    return run;
}

// A plain text search for the first opening and closing tag, with no attributes or entities
// handled. An empty element gives an empty string, so an absent one gets a marker of its own.
inline std::wstring Element(const std::wstring& xml, const std::wstring& name) {
    size_t a = xml.find(L"<" + name + L">"), b = xml.find(L"</" + name + L">");
    if (a == std::wstring::npos || b == std::wstring::npos) return L"<missing>";
    // Steps over the opening tag: the name plus its two angle brackets. For
    // <ReserveSize>300</ReserveSize> found at 0, a becomes 11 + 2 = 13 and b is 16, so the three
    // characters 300 are returned.
    a += name.size() + 2;
    return xml.substr(a, b - a);
}

}  // namespace

TEST_F(LocalSetupTest, ParamPageShowsTheSettingsItWasOpenedWith) {
    // The settings go into theApp before the frame opens, as the page fills its fields from them.
    theApp.m_strSavePath = L"C:\\Saved";
    theApp.m_nReserveSize = 512;
    theApp.m_nRecFileSize = 64;
    theApp.m_bDefaultAlarmEnable = 1;
    CDlgLocalsetupBase frame;
    std::vector<std::wstring> seen;
    // CB_GETCURSEL answers -1 when nothing is selected, so -2 tells a step that did not run from
    // an empty selection.
    int alarmSel = -2;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.m_dlgParam.IsWindowVisible(); },
           [&] {
               HWND page = frame.m_dlgParam.m_hWnd;
               // The order of the ids matters: seen is compared by position, and the path of the
               // second log type is appended as its fifth entry.
               for (int id : {IDC_LSP_SAVEPATH, IDC_LSP_RESERVE, IDC_LSP_RECSIZE, IDC_LSP_LOGPATH})
                   seen.push_back(rig::Text(page, id));
               alarmSel = int(::SendDlgItemMessageW(page, IDC_LSP_ALARM, CB_GETCURSEL, 0, 0));
               ::SendDlgItemMessageW(page, IDC_LSP_LOGTYPE, CB_SETCURSEL, 1, 0);
               // Windows sends no CBN_SELCHANGE for a selection set by CB_SETCURSEL. The test
               // sends it, or the page would not learn of the change and the path would stay on
               // AlarmLog.
               rig::Command(page, IDC_LSP_LOGTYPE, CBN_SELCHANGE);
               seen.push_back(rig::Text(page, IDC_LSP_LOGPATH));
               PostClick(page, IDC_LSP_OPENLOG);
           });
    // The frame closes only after the open request has been recorded, so the click is handled
    // while the page still exists.
    s.Then([] { return !g_opened.empty(); }, [&] { ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0); });
    s.Run([&] { frame.DoModal(); });
    std::vector<std::wstring> expected = {L"C:\\Saved", L"512", L"64", L"C:\\Saved\\AlarmLog",
                                          L"C:\\Saved\\OperatingLog"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(alarmSel, 1);
    // Stops the test here on a wrong count, as the next line indexes the first entry. The folder
    // is opened with a trailing backslash that the field does not show.
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], L"C:\\Saved\\OperatingLog\\");
}

TEST_F(LocalSetupTest, ParamPageSaveWritesMembersAndFile) {
    CString folder = dir_ + L"Store";
    // Loosely typed numbers are taken: "300MB" is stored as 300, and " +25", with its leading
    // space and plus sign, as 25.
    ParamPageRun run = SaveParams(folder, L"300MB", L" +25", 1);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0], GetLangString(lang::kSettingsSaved).GetString());
    EXPECT_EQ(theApp.m_strSavePath, folder);
    // The capture and video folders have no field in this test; Save derives them from the save
    // folder.
    EXPECT_EQ(theApp.m_strCapturePath, folder + L"\\Capture");
    EXPECT_EQ(theApp.m_strVideoPath, folder + L"\\Video");
    EXPECT_EQ(theApp.m_nReserveSize, 300);
    EXPECT_EQ(theApp.m_nRecFileSize, 25);
    EXPECT_EQ(theApp.m_bDefaultAlarmEnable, 1);
    EXPECT_EQ(run.logPath, std::wstring(folder) + L"\\AlarmLog");
    // The file is read back as well, because the members alone would look right even if nothing
    // had been written.
    std::wstring xml = ReadFileText(theApp.m_strSettingsPath);
    EXPECT_EQ(Element(xml, L"SaveFilePath"), std::wstring(folder));
    EXPECT_EQ(Element(xml, L"ReserveSize"), L"300");
    EXPECT_EQ(Element(xml, L"RecFileSize"), L"25");
    EXPECT_EQ(Element(xml, L"DefaultAlarmEnable"), L"1");
}

TEST_F(LocalSetupTest, ParamPageRefusesSizesThatBreakRecording) {
    // The reserve is the same in each case, so the record size alone decides. Zero, an empty text
    // and a negative number all end in the same message.
    struct Case {
        const wchar_t* reserve;
        const wchar_t* recSize;
        int message;
    } cases[] = {
        {L"256", L"0", 1002},
        {L"256", L"", 1002},
        {L"256", L"-5", 1002},
    };
    for (const Case& c : cases) {
        // Set again for each case, with values that differ from what is typed, so that a partly
        // applied save shows up.
        theApp.m_nReserveSize = 256;
        theApp.m_nRecFileSize = 30;
        theApp.m_strSavePath = L"C:\\Kept";
        ParamPageRun run = SaveParams(L"C:\\Other", c.reserve, c.recSize, 1);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0], GetLangString(c.message).GetString()) << c.reserve << " " << c.recSize;
        EXPECT_EQ(theApp.m_nReserveSize, 256);
        EXPECT_EQ(theApp.m_nRecFileSize, 30);
        // A refusal covers the whole page: the folder typed beside the bad size is not taken
        // either.
        EXPECT_EQ(theApp.m_strSavePath, L"C:\\Kept");
    }
    // The loop set the members in memory only, so this 30 was in the file before it; a refused
    // save must leave it there.
    EXPECT_EQ(Element(ReadFileText(theApp.m_strSettingsPath), L"RecFileSize"), L"30");
}

TEST_F(LocalSetupTest, ParamPageKeepsTheAlarmSwitchWithoutSelectionAndReportsAFailedWrite) {
    theApp.m_bDefaultAlarmEnable = 5;  // a hand-edited file: no entry selected
    ::DeleteFileW(theApp.m_strSettingsPath);
    // With -1 the combo box has no selection. Save must then leave the switch alone, so the 5
    // survives and no -1 is stored over it.
    ParamPageRun run = SaveParams(L"C:\\New", L"256", L"20", -1);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0], GetLangString(lang::kSettingsCouldNotWritten).GetString());
    EXPECT_EQ(theApp.m_bDefaultAlarmEnable, 5);
    EXPECT_EQ(theApp.m_nRecFileSize, 20);  // in memory for this run
    // Save does not create a missing settings file; it reports the failure instead.
    EXPECT_EQ(::GetFileAttributesW(theApp.m_strSettingsPath), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LocalSetupTest, BrowseShowsTheChosenFolderButStoresNothingWithoutSave) {
    struct Ctx {
        std::wstring title;
        UINT flags = 0;
    } ctx;
    // The handler is passed as a plain function pointer, so the lambda can capture nothing and
    // reaches ctx through the context argument. ctx therefore has to outlive the registration.
    AfxSetCommonDialogHandler(
        [](AfxCommonDialogKind kind, void* st, void* context) -> INT_PTR {
            if (kind != afxFolderBrowse) return 0;
            auto* req = static_cast<AFX_FOLDER_REQUEST*>(st);
            auto* c = static_cast<Ctx*>(context);
            // The title pointer may be null, and a std::wstring must not be built from null.
            c->title = req->pInfo->lpszTitle ? req->pInfo->lpszTitle : L"";
            c->flags = req->pInfo->ulFlags;
            wcscpy(req->szPath, L"C:\\windows");
            return IDOK;
        },
        &ctx);
    theApp.m_strSavePath = L"C:\\Before";
    CDlgLocalsetupBase frame;
    std::wstring shown;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.m_dlgParam.IsWindowVisible(); },
           [&] {
               rig::Click(frame.m_dlgParam.m_hWnd, IDC_LSP_BROWSE);
               // Read straight after the click, in the same step, so the browser must have
               // returned its folder by then. The handler answers without showing a dialog, so
               // nothing waits for a user.
               shown = rig::Text(frame.m_dlgParam.m_hWnd, IDC_LSP_SAVEPATH);
               ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
           });
    s.Run([&] { frame.DoModal(); });
    // Taken out before the checks, so that no later dialog reaches ctx after this test has
    // returned.
    AfxSetCommonDialogHandler(nullptr);
    EXPECT_EQ(ctx.title, GetLangString(lang::kSavePath).GetString());
    EXPECT_EQ(ctx.flags, 0x45u);
    EXPECT_EQ(shown, L"C:\\windows");
    EXPECT_EQ(theApp.m_strSavePath, L"C:\\Before");
}

namespace {

// Shared with TestDisk through globals, as the size query is a plain function pointer. A value of
// 0 plays a disk whose size cannot be measured.
uint64_t g_diskMB = 0;
std::vector<std::wstring> g_measured;
uint64_t TestDisk(const CString& folder) {
    g_measured.push_back(folder.GetString());
    return g_diskMB;
}

}  // namespace

// The reserve keeps room for what every recording can write between two looks at the free
// space, and no more than the save folder's disk holds: anything else, and a text that is
// no whole number of MB, is refused with the bounds, changing nothing.
TEST_F(LocalSetupTest, ParamPageTakesAReserveWithinItsBounds) {
    // Built from the constant, so the cases and the expected text follow when the least reserve
    // changes. The table keeps pointers into least and under, which therefore have to outlive it.
    const CString least(std::to_wstring(vistrel::kLeastReserveMB).c_str());
    const CString under(std::to_wstring(vistrel::kLeastReserveMB - 1).c_str());
    const CString bounds = FillTexts(GetLangString(lang::kReservedDiskSpaceBounds), {least, L"20000"});
    const CString saved = GetLangString(lang::kSettingsSaved);
    // Both bounds are inclusive: on a disk of 20000 MB, 20000 is stored and 20001 is refused. A
    // unit other than MB is refused too, so "300 GB" is not read as 300.
    struct Case {
        const wchar_t* reserve;
        uint64_t diskMB;
        CString box;
        int stored;  // the reserve kept, -1 refused
    } cases[] = {
        {L"0", 20000, bounds, -1},
        {under, 20000, bounds, -1},
        {least, 20000, saved, vistrel::kLeastReserveMB},
        {L"20000", 20000, saved, 20000},
        {L"20001", 20000, bounds, -1},
        {L"256100", 20000, bounds, -1},
        {L"", 20000, bounds, -1},
        {L"MB", 20000, bounds, -1},
        {L"-1", 20000, bounds, -1},
        {L"300 GB", 20000, bounds, -1},
        {L"0", 0, FillTexts(GetLangString(lang::kReservedDiskSpaceLeast), {least}), -1},
        {L"256100", 0, saved, 256100},  // a disk that cannot be measured bounds nothing above
    };
    SetDiskSizeQuery(&TestDisk);
    for (const Case& c : cases) {
        theApp.m_nReserveSize = 512;
        theApp.m_strSavePath = L"C:\\Kept";
        // Read afresh on each pass, because an accepted case rewrites the file for the cases after
        // it.
        const std::wstring before = ReadFileText(theApp.m_strSettingsPath);
        g_diskMB = c.diskMB;
        g_measured.clear();
        ParamPageRun run = SaveParams(L"C:\\Other", c.reserve, L"30", 1);
        ASSERT_EQ(run.boxes.size(), 1u) << c.reserve;
        EXPECT_EQ(run.boxes[0], c.box.GetString()) << c.reserve << " on " << c.diskMB << " MB";
        // Exactly one query is expected, also for texts that are no number, and for the typed
        // folder rather than the stored C:\Kept.
        EXPECT_EQ(g_measured, std::vector<std::wstring>{L"C:\\Other"}) << "the folder in the field is measured";
        if (c.stored < 0) {
            EXPECT_EQ(theApp.m_nReserveSize, 512) << c.reserve;
            EXPECT_EQ(theApp.m_strSavePath, L"C:\\Kept");
            EXPECT_EQ(ReadFileText(theApp.m_strSettingsPath), before) << c.reserve;
        } else {
            EXPECT_EQ(theApp.m_nReserveSize, c.stored);
            EXPECT_EQ(Element(ReadFileText(theApp.m_strSettingsPath), L"ReserveSize"), std::to_wstring(c.stored));
        }
    }
    // Back to no replacement query, so that later tests are not measured by TestDisk.
    SetDiskSizeQuery(nullptr);
}

// A save folder on a disk smaller than the least reserve holds no recording, but the page's other
// fields are the operator's to save: they are kept, and the reserve stays as it was, whatever was
// typed, with a message that says so.
TEST_F(LocalSetupTest, ParamPageOnADiskTooSmallForRecordingsSavesTheOtherFields) {
    const CString least(std::to_wstring(vistrel::kLeastReserveMB).c_str());
    SetDiskSizeQuery(&TestDisk);
    g_diskMB = 100;
    // On this disk of 100 MB, 300 is too large, the empty text is no number and 90 would fit, yet
    // all three must end the same way.
    for (const wchar_t* reserve : {L"300", L"", L"90"}) {
        SCOPED_TRACE(reserve);
        // Each pass stores new values, so the members start over; otherwise the second pass would
        // find its expected results already there.
        theApp.m_nReserveSize = 512;
        theApp.m_nRecFileSize = 30;
        theApp.m_bDefaultAlarmEnable = 1;
        theApp.m_strSavePath = L"C:\\Kept";
        ParamPageRun run = SaveParams(L"D:\\Small", reserve, L"25", 0);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0],
                  FillTexts(GetLangString(lang::kSaveFolderDiskTooSmall), {L"100", least, L"512"}).GetString());
        EXPECT_EQ(run.reserveShown, L"512") << "the field shows the reserve kept";
        EXPECT_EQ(theApp.m_strSavePath, L"D:\\Small");
        EXPECT_EQ(theApp.m_nRecFileSize, 25);
        EXPECT_EQ(theApp.m_bDefaultAlarmEnable, 0);
        EXPECT_EQ(theApp.m_nReserveSize, 512);
        const std::wstring xml = ReadFileText(theApp.m_strSettingsPath);
        EXPECT_EQ(Element(xml, L"SaveFilePath"), L"D:\\Small");
        EXPECT_EQ(Element(xml, L"RecFileSize"), L"25");
        EXPECT_EQ(Element(xml, L"DefaultAlarmEnable"), L"0");
        // The file carries the reserve that was kept and not the typed one, so the next start
        // reads 512 again.
        EXPECT_EQ(Element(xml, L"ReserveSize"), L"512");
    }
    SetDiskSizeQuery(nullptr);
}

namespace {

// Empties the folder before removing it, since RemoveDirectoryW takes only an empty one, and
// closes the search first because an open search handle can hold the folder. A folder that does
// not exist is passed over without an error.
void DeleteTree(const CString& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(dir + L"\\*", &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const CString name = fd.cFileName;
            // Without this the recursion would enter the folder itself again, and through ".." its
            // parent, and delete files outside the tree.
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(dir + L"\\" + name);
            else
                ::DeleteFileW(dir + L"\\" + name);
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(dir);
}

}  // namespace

// Log lines that cannot be written below the save folder go beside the program: the page shows,
// for each kind, the folder its lines are in, and its button opens that folder; once lines go
// below the save folder again, so do the page and the button.
TEST_F(LocalSetupTest, ParamPageShowsAndOpensTheFolderTheLogLinesAreIn) {
    std::vector<CString> notices;
    SetDbErrorSink([&](const CString& m) { notices.push_back(m); });
    const CString store = dir_ + L"Store";
    // The test relies on there being no drive Q:, which makes the write below the save folder
    // fail.
    theApp.m_strSavePath = L"Q:\\missing drive";
    // Written before the page opens, so the operating log has already moved when its path is first
    // shown.
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"written beside the program");

    CDlgLocalsetupBase frame;
    std::vector<std::wstring> shown;
    Script s;
    // Entry 1 is the operating log and entry 0 the alarm log. The path is noted before the button
    // is pressed, so shown and g_opened line up entry by entry.
    auto showAndOpen = [&](int logType) {
        HWND page = frame.m_dlgParam.m_hWnd;
        ::SendDlgItemMessageW(page, IDC_LSP_LOGTYPE, CB_SETCURSEL, WPARAM(logType), 0);
        rig::Command(page, IDC_LSP_LOGTYPE, CBN_SELCHANGE);
        shown.push_back(rig::Text(page, IDC_LSP_LOGPATH));
        PostClick(page, IDC_LSP_OPENLOG);
    };
    s.Then([&] { return frame.GetSafeHwnd() && frame.m_dlgParam.IsWindowVisible(); }, [&] { showAndOpen(1); });
    // Each step waits for the previous folder to be opened, or the selection could change before
    // the posted click is handled.
    s.Then([] { return g_opened.size() == 1; }, [&] { showAndOpen(0); });
    s.Then([] { return g_opened.size() == 2; },
           [&] {
               // Set in memory without Save: the next line that can be written below the save
               // folder is what brings the operating log back.
               theApp.m_strSavePath = store;
               AddEventLog(LOG_OPERATION, nullptr, nullptr, L"written below the save folder");
               showAndOpen(1);
           });
    s.Then([] { return g_opened.size() == 3; }, [&] { ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0); });
    s.Run([&] { frame.DoModal(); });
    EXPECT_TRUE(s.Finished());
    const std::wstring beside = std::wstring(dir_) + L"Log\\OperatingLog";
    // The alarm log keeps its path on the missing drive because no alarm line was written: the
    // move is tracked for each kind by itself.
    EXPECT_EQ(shown, (std::vector<std::wstring>{beside, L"Q:\\missing drive\\AlarmLog",
                                                std::wstring(store) + L"\\OperatingLog"}));
    std::vector<std::wstring> opened;
    for (const CString& folder : g_opened) opened.push_back(folder.GetString());
    EXPECT_EQ(opened, (std::vector<std::wstring>{beside + L"\\", L"Q:\\missing drive\\AlarmLog\\",
                                                 std::wstring(store) + L"\\OperatingLog\\"}));
    // The notice may still be on its way through the message queue, so messages are pumped until
    // it arrives. The ASSERT also guards the access to the first notice below.
    ASSERT_TRUE(rig::PumpUntil([&] { return !notices.empty(); })) << "the move was not said";
    // Find returns -1 when the text is absent, so the notice has to name the folder the lines went
    // to.
    EXPECT_NE(notices[0].Find(dir_ + L"Log\\"), -1) << CW2A(notices[0], CP_UTF8);
    DeleteTree(dir_ + L"Log");
    DeleteTree(store);
}
