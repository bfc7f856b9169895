// The H.264-to-AVI converter dialog and the file list's command that opens it,
// against the Dremlib stand-in: the percentage to "%100" with start enabled
// again, a second start while converting, a stop while idle, closing while
// converting, the menu only on raw H.264 rows, and the converted file listed
// and played by the local page.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "client_messages.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "dremlib.h"
#include "lang_ids.h"
#include "pb_h264_to_avi.h"
#include "pb_local_fixture.h"
#include "playback_pages.h"
#include "vistrel_app.h"
#include "winrig.h"

using nlohmann::json;
using namespace treetest;

namespace {

json Control(const json& cmd) {
    std::vector<char> reply(1 << 20);
    LONG ok = DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd.dump() << ": " << reply.data();
    return json::parse(reply.data(), nullptr, false);
}

// The log comes back as dumped JSON, so backslashes and quotes inside an entry are escaped. Search
// it for call names, handles or bare file names, not for whole Windows paths.
std::string Log() { return Control({{"op", "log"}}).dump(); }

// The search resumes one character after the last hit, so overlapping matches count too. The DVR_
// prefix in the callers' patterns matters: it keeps DVR_H264ToAvi from also matching
// DVR_StopH264ToAvi.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Narrow(const CString& s) { return std::string(CT2A(s, CP_UTF8)); }

// Device name and port padded to five digits, as the fixture's "Front" on 8000 gives. It must stay
// in step with StartWithFront, or Search lists none of the files written here.
const std::wstring kLive = L"Preview Record\\Front_08000";

// Holds a host window with the local page in it, shown for 17 December 2026, the day on which
// Write dates its recordings.
class ConverterTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // The helpers use ASSERT, which returns from the helper alone; the wrapper makes their
        // failure end SetUp as well. StartWithFront comes before ShowLocalPage because the page's
        // device list is filled from the model when the page is shown.
        ASSERT_NO_FATAL_FAILURE(pblocaltest::StartWithFront(dir_));
        // Noon on the recordings' own day, so that what Write makes from 10:00 on lies in the
        // past.
        Control({{"op", "clock"}, {"at", "2026-12-17 12:00:00"}});
        Control({{"op", "clear_log"}});
        // A message from the page fails the test. This covers the page alone; the converter
        // dialog's boxes are collected in g_boxes.
        page_.showMessage = [](int n) { ADD_FAILURE() << "message " << n; };
        ASSERT_NO_FATAL_FAILURE(pblocaltest::ShowLocalPage(host_, page_));
    }
    void TearDown() override {
        // What the page has open is closed while its windows still exist, and the page goes before
        // the host that is its parent.
        page_.CloseAll();
        page_.DestroyWindow();
        host_.DestroyWindow();
        DatabaseFixture::TearDown();
    }

    CListCtrl& list() { return page_.m_dlgLeft.m_dlgDevice.m_list; }
    CDlgPbLocalDevice& files() { return page_.m_dlgLeft.m_dlgDevice; }

    // A recording of the stand-in at video\Preview Record\Front_08000\<name>: family 0 raw
    // H.264 of channel 0, 1 a dump of channels 0 and 2, 2 an AVI file; minutes of recording.
    CString Write(const std::wstring& name, int family, int minutes = 0) {
        CString folder = theApp.m_strVideoPath + L"\\" + kLive.c_str() + L"\\";
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);
        const CString path = folder + name.c_str();
        std::string p = Narrow(path);
        for (char& c : p)
            if (c == '\\') c = '/';
        char end[32];
        // Minutes move the end alone: 0 gives 10:00:00 to 10:00:03 and 5 gives 10:00:00 to
        // 10:05:03, which is what the names ending in 100003 and 100503 say. The name is not
        // derived from the times, so the caller has to keep the two in agreement.
        std::snprintf(end, sizeof end, "2026-12-17 10:%02d:03", minutes);
        const json r = Control({{"op", "write_recording"},
                                {"family", family},
                                {"channels", family == 1 ? json{0, 2} : json{0}},
                                {"sub", true},
                                {"start", "2026-12-17 10:00:00"},
                                {"end", end},
                                {"path", p}});
        EXPECT_FALSE(r.contains("error")) << r.dump();
        return path;
    }
    // The first entry of each box leaves files of different channels and kinds in the result: the
    // menu test gets its three files, of three channels and three kinds, from one search.
    void Search() {
        page_.m_dlgLeft.m_dlgBar.m_cmbDevice.SetCurSel(0);
        page_.m_dlgLeft.m_dlgBar.m_cmbFileType.SetCurSel(0);
        page_.m_dlgLeft.m_dlgBar.m_cmbChannel.SetCurSel(0);
        rig::Click(page_.m_dlgLeft.m_dlgBar.m_hWnd, IDC_PBL_SEARCH);
    }
    // The comparison is case-sensitive on purpose: "h264" is the raw single-channel recording and
    // "H264" the dump of several channels. The first match wins, and -1 means no such row.
    int Row(const std::string& kind) {
        for (int i = 0; i < list().GetItemCount(); ++i)
            if (Narrow(list().GetItemText(i, 4)) == kind) return i;
        return -1;
    }
    void Select(int row) {
        // Index -1 addresses all rows, so the old selection is dropped first; Select(-1) therefore
        // leaves nothing selected.
        list().SetItemState(-1, 0, LVIS_SELECTED);
        if (row >= 0) list().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // A converter dialog of its own, modeless, for the source.
    void Open(CDlgH264ToAvi& dlg, const CString& source) {
        // The path is set before Create, so that it is already there when the dialog fills its
        // path field.
        dlg.m_strPath = source;
        ASSERT_TRUE(dlg.Create(IDD_H264_TO_AVI, &host_));
        dlg.ShowWindow(SW_SHOW);
        rig::Pump();
    }
    // The idle text is "0%" and the finished one "%100", with the sign on the other side;
    // comparisons must keep that spelling.
    std::string Progress(CDlgH264ToAvi& dlg) { return Narrow(rig::Text(dlg.m_hWnd, IDC_AVI_PROGRESS).c_str()); }
    bool StartEnabled(CDlgH264ToAvi& dlg) { return ::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, IDC_AVI_START)) != 0; }

    CWnd host_;
    // Declared before page_, which takes a reference to it on construction and is destroyed first.
    pblocaltest::FakeFrame frame_;
    pblocaltest::TestLocalPage page_{frame_};
};

TEST_F(ConverterTest, ProgressReachesOneHundredAndStartIsEnabledAgain) {
    const CString source = Write(L"CH01_20261217_100000-100003.h264", 0);
    CDlgH264ToAvi dlg;
    Open(dlg, source);
    EXPECT_EQ(Narrow(rig::Text(dlg.m_hWnd).c_str()), "H264ToAvi");
    EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_AVI_PATH), std::wstring(source.GetString()));
    EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_AVI_PATH_LABEL), std::wstring(GetLangString(lang::kPath).GetString()));
    EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_AVI_START), std::wstring(GetLangString(lang::kConvert).GetString()));
    EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_AVI_STOP), std::wstring(GetLangString(lang::kStopH264AVIDialog).GetString()));
    EXPECT_EQ(Progress(dlg), "0%");

    // The same source is converted twice in one dialog. The first run takes the plain name; the
    // second finds it in use and writes the name with _1, so the earlier result is kept.
    for (const char* avi : {"CH01_20261217_100000-100003.avi", "CH01_20261217_100000-100003_1.avi"}) {
        rig::Click(dlg.m_hWnd, IDC_AVI_START);
        EXPECT_GT(dlg.m_lConvert, 0);
        // Text and button are awaited together, since the dialog is ready for the next round only
        // when both have changed.
        ASSERT_TRUE(rig::PumpUntil([&] { return Progress(dlg) == "%100" && StartEnabled(dlg); })) << Progress(dlg);
        EXPECT_EQ(dlg.m_lConvert, 0);
        const CString path = theApp.m_strVideoPath + L"\\" + kLive.c_str() + L"\\" + CString(avi);
        EXPECT_NE(::GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES) << avi;
    }
    const std::string log = Log();
    EXPECT_EQ(Count(log, "DVR_H264ToAvi(2, "), 2u);
    EXPECT_EQ(Count(log, "DVR_StopH264ToAvi(2, "), 2u) << "each finished conversion is ended";
    EXPECT_EQ(Count(log, "warning"), 0u) << log;
    const std::wstring shots = rig::ProgramDir() + L"screenshots";
    ::CreateDirectoryW(shots.c_str(), nullptr);
    rig::SavePng(rig::Capture(dlg.m_hWnd), shots + L"\\h264-to-avi.png");
    dlg.DestroyWindow();
}

// Start twice before the end is seen, stop while idle, a path too long for the
// library's buffer and a source that is no H.264.
TEST_F(ConverterTest, StartsAndStopsOnlyWhenTheyShould) {
    const CString source = Write(L"CH01_20261217_100000-100003.h264", 0);
    CDlgH264ToAvi dlg;
    Open(dlg, source);
    rig::Click(dlg.m_hWnd, IDC_AVI_STOP);
    EXPECT_EQ(Count(Log(), "DVR_StopH264ToAvi"), 0u) << "stop while idle does nothing";

    ::SendMessageW(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AVI_START, BN_CLICKED),
                   LPARAM(::GetDlgItem(dlg.m_hWnd, IDC_AVI_START)));
    // The command was sent straight to the dialog, which runs no message loop, so the end of this
    // conversion cannot have been handled yet and the handle is still set.
    const LONG first = dlg.m_lConvert;
    EXPECT_GT(first, 0);
    // The button is disabled, but a WM_COMMAND sent directly passes it by. The second start thus
    // tests the handler's own check and not merely the greyed button.
    EXPECT_FALSE(StartEnabled(dlg));
    // The done message waits in the queue: the dialog still converts.
    ::SendMessageW(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AVI_START, BN_CLICKED),
                   LPARAM(::GetDlgItem(dlg.m_hWnd, IDC_AVI_START)));
    EXPECT_EQ(dlg.m_lConvert, first);
    EXPECT_EQ(Count(Log(), "DVR_H264ToAvi(2, "), 1u) << "a second start while converting starts nothing";
    ASSERT_TRUE(rig::PumpUntil([&] { return Progress(dlg) == "%100" && StartEnabled(dlg); }));
    dlg.DestroyWindow();

    // Calls tells who refuses: 0 means the dialog turns the path down before calling the library,
    // 1 means the library is asked and fails. The long name has 120 characters of two bytes each
    // in code page 936; with the 27 bytes of "Preview Record\Front_08000\" that is already 267,
    // over 255, though far fewer characters.
    const struct {
        const char* name;
        CString path;
        size_t calls;  // of the library
    } refused[] = {
        {"longer than 255 bytes in code page 936",
         source.Left(source.ReverseFind(L'\\') + 1) + CString(L'\x4E2D', 120), 0},
        {"an AVI file", Write(L"CH01_20261217_110000-110003.avi", 2), 1},
        {"a file renamed since the search", source.Left(source.GetLength() - 5) + L"-x.h264", 1},
    };
    for (const auto& r : refused) {
        // Log and boxes are emptied for each case, so the counts below belong to this case's
        // single start.
        Control({{"op", "clear_log"}});
        g_boxes.clear();
        CDlgH264ToAvi other;
        Open(other, r.path);
        rig::Click(other.m_hWnd, IDC_AVI_START);
        EXPECT_EQ(other.m_lConvert, 0) << r.name;
        EXPECT_TRUE(StartEnabled(other)) << r.name;
        // Fatal, because the next line reads the first box.
        ASSERT_EQ(g_boxes.size(), 1u) << r.name << ": a refused start says so";
        EXPECT_EQ(g_boxes[0].text, std::wstring(GetLangString(lang::kOperationFailed).GetString())) << r.name;
        EXPECT_EQ(Count(Log(), "DVR_H264ToAvi(2, "), r.calls) << r.name;
        other.DestroyWindow();
    }
}

// A conversion the library gives up (a unit larger than it takes): the dialog says so, stops it,
// deletes the target it began and takes a new start.
TEST_F(ConverterTest, AFailedConversionIsReportedAndLeavesNoTarget) {
    const CString source = Write(L"CH01_20261217_100000-100003.h264", 0);
    {
        // 33 MiB without a start code after the recording: its last unit never ends.
        FILE* f = _wfopen(source, L"ab");
        ASSERT_NE(f, nullptr);
        // A start code needs zero bytes, and the filler has none, so the 33 blocks of 1 MiB all
        // extend the recording's last unit.
        const std::vector<char> block(1 << 20, 0x11);
        for (int i = 0; i < 33; ++i) ASSERT_EQ(fwrite(block.data(), 1, block.size(), f), block.size());
        ASSERT_EQ(fclose(f), 0);
    }
    // Drops the five characters of ".h264" to get the name the dialog derives for its target.
    const CString target = source.Left(source.GetLength() - 5) + L".avi";
    CDlgH264ToAvi dlg;
    Open(dlg, source);
    rig::Click(dlg.m_hWnd, IDC_AVI_START);
    // Read now, because the failure sets the member back to 0 and the log check below needs the
    // number.
    const LONG handle = dlg.m_lConvert;
    ASSERT_GT(handle, 0);
    // The box is the sign to wait for: a failed conversion goes back to "0%" and does not reach
    // "%100".
    ASSERT_TRUE(rig::PumpUntil([&] { return !g_boxes.empty(); }, 15000)) << Log();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, std::wstring(GetLangString(lang::kOperationFailed).GetString()));
    EXPECT_EQ(dlg.m_lConvert, 0);
    EXPECT_TRUE(StartEnabled(dlg));
    EXPECT_EQ(Progress(dlg), "0%");
    EXPECT_EQ(::GetFileAttributesW(target), INVALID_FILE_ATTRIBUTES) << Narrow(target);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "DVR_StopH264ToAvi(2, " + std::to_string(handle) + ") = 1"), 1u) << log;
    // Started again, it fails again in the same way.
    rig::Click(dlg.m_hWnd, IDC_AVI_START);
    EXPECT_GT(dlg.m_lConvert, 0);
    // The boxes were not cleared, so the second failure makes two.
    ASSERT_TRUE(rig::PumpUntil([&] { return g_boxes.size() == 2; }, 15000));
    EXPECT_TRUE(StartEnabled(dlg));
    dlg.DestroyWindow();
}

// Closing the dialog while it converts stops the conversion first.
TEST_F(ConverterTest, ClosingWhileConvertingStopsTheConversion) {
    // Five minutes of recording, ending at 10:05:03, to match the name.
    const CString source = Write(L"CH01_20261217_100000-100503.h264", 0, 5);
    CDlgH264ToAvi dlg;
    Open(dlg, source);
    rig::Click(dlg.m_hWnd, IDC_AVI_START);
    const LONG handle = dlg.m_lConvert;
    ASSERT_GT(handle, 0);
    dlg.DestroyWindow();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "DVR_StopH264ToAvi(2, " + std::to_string(handle) + ") = 1"), 1u) << log;
    // Messages still queued for the destroyed dialog are run off here; the log is then read afresh
    // to see that they led to no warning.
    rig::Pump();
    EXPECT_EQ(Count(Log(), "warning"), 0u);
}

// The list's menu: only a raw H.264 row offers 30080, which opens the dialog
// on that row's path; its close box during a conversion stops it; the AVI
// file it wrote is listed and plays in the page's selected window.
HMENU g_menu = nullptr;
std::vector<UINT> g_items;
// A timer callback, because the menu runs its own loop inside the right-click and the test's code
// is held up until it closes. The timer repeats until the menu window exists, then the callback
// copies the command ids and ends the menu, which lets the test go on.
void CALLBACK ReadMenu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND popup = ::FindWindowW(L"#32768", nullptr);
    if (!popup) return;
    ::KillTimer(nullptr, id);
    g_menu = reinterpret_cast<HMENU>(::SendMessageW(popup, 0x01E1 /* MN_GETHMENU */, 0, 0));
    for (int i = 0; i < ::GetMenuItemCount(g_menu); ++i) g_items.push_back(::GetMenuItemID(g_menu, i));
    ::EndMenu();
}

std::wstring g_shownPath;
LONG g_shownHandle = 0;
// Works like ReadMenu for the modal dialog, which it finds by its caption. It records path and
// handle before the close, since the dialog object is gone once the command returns. A handle of
// -1 means that the window had no permanent MFC object, and fails the test's check. The close is
// posted, so the dialog's own loop handles it after this callback has returned.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = ::FindWindowW(nullptr, L"H264ToAvi");
    if (!dlg) return;
    ::KillTimer(nullptr, id);
    g_shownPath = rig::Text(dlg, IDC_AVI_PATH);
    rig::Click(dlg, IDC_AVI_START);
    auto* self = static_cast<CDlgH264ToAvi*>(CWnd::FromHandlePermanent(dlg));
    g_shownHandle = self ? self->m_lConvert : -1;
    ::PostMessageW(dlg, WM_CLOSE, 0, 0);  // the close box
}

TEST_F(ConverterTest, ListMenuOpensTheConverterOnRawRowsAndTheResultPlays) {
    const CString raw = Write(L"CH01_20261217_100000-100503.h264", 0, 5);
    const CString dump = Write(L"CH02_20261217_100000-100003.dat", 1);
    Write(L"CH03_20261217_100000-100003.avi", 2);
    Search();
    ASSERT_EQ(list().GetItemCount(), 3);

    // Both the raw recording and the dump offer the conversion; the AVI row has no items.
    const struct {
        const char* kind;
        std::vector<UINT> items;
    } menus[] = {{"h264", {ID_PBL_CONVERT_AVI}}, {"H264", {ID_PBL_CONVERT_AVI}}, {"AVI", {}}};
    for (const auto& m : menus) {
        Select(Row(m.kind));
        g_items.clear();
        // Set before the click, which does not return while a menu is open. For the AVI row no
        // menu ends the timer, so it is killed after the click.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, ReadMenu);
        rig::Notify(files().m_hWnd, list().m_hWnd, NM_RCLICK);
        ::KillTimer(nullptr, timer);
        EXPECT_EQ(g_items, m.items) << m.kind;
    }
    // The loop ended on the AVI row, which is still selected.
    EXPECT_EQ(files().SelectedRawH264(), nullptr);
    Select(Row("H264"));
    EXPECT_EQ(CString(files().SelectedRawH264()->path), dump);

    Select(Row("h264"));
    Control({{"op", "clear_log"}});
    g_shownPath.clear();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, DriveDialog);
    ::SendMessageW(files().m_hWnd, WM_COMMAND, ID_PBL_CONVERT_AVI, 0);  // returns when the dialog is closed
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_shownPath, std::wstring(raw.GetString()));
    ASSERT_GT(g_shownHandle, 0);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "DVR_StopH264ToAvi(2, " + std::to_string(g_shownHandle) + ") = 1"), 1u)
        << "the close box stops the conversion: " << log;

    // Converted to its end this time, then listed as AVI and played.
    CDlgH264ToAvi dlg;
    // The stopped conversion left its partial file under the plain name, unlike a failed one,
    // whose target is deleted. This run therefore writes the name with _1.
    Open(dlg, raw);
    rig::Click(dlg.m_hWnd, IDC_AVI_START);
    ASSERT_TRUE(rig::PumpUntil([&] { return Progress(dlg) == "%100"; }));
    dlg.DestroyWindow();
    Search();
    int converted = -1;
    // Both AVI files of this source are now listed, so the row is found by the full path in its
    // entry; the kind column could not tell them apart.
    for (int i = 0; i < list().GetItemCount(); ++i)
        if (Narrow(CString(reinterpret_cast<LocalFileEntry*>(list().GetItemData(i))->path)).find("100503_1.avi") !=
            std::string::npos)
            converted = i;
    ASSERT_GE(converted, 0) << "the stopped conversion keeps the plain name; this one has _1";
    EXPECT_EQ(Narrow(list().GetItemText(converted, 4)), "AVI");
    Select(converted);
    Control({{"op", "clear_log"}});
    rig::Notify(files().m_hWnd, list().m_hWnd, NM_DBLCLK);
    const std::string opened = Log();
    EXPECT_NE(opened.find("DVR_OpenLocalPlay(0, 100, "), std::string::npos) << opened;
    EXPECT_NE(opened.find("100503_1.avi"), std::string::npos) << opened;
    // Exactly one open succeeded, and line by line the log shows it was the first family tried
    // that took the file.
    EXPECT_EQ(Count(opened, ") = 1 (key 100 "), 1u) << "family 0 opens it: " << opened;
    EXPECT_EQ(page_.SelectedWindow()->State(), CDlgPbLocalVideo::kPlaying);
    // The condition is never true, so this simply pumps messages for 300 ms and lets the page draw
    // before the picture is taken.
    rig::PumpUntil([] { return false; }, 300);
    const std::wstring shots = rig::ProgramDir() + L"screenshots";
    ::CreateDirectoryW(shots.c_str(), nullptr);
    rig::SavePng(rig::Capture(page_.m_hWnd), shots + L"\\h264-to-avi-played.png");
}

}  // namespace
