// The LAN search dialog against the Dremlib stand-in's search, and the P2P
// servers and groups dialog, each run modally with a script on its controls.
#include <gtest/gtest.h>

#include <afxdlgs.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>

#include "device_cfg_fixture.h"
#include "device_dialog_rules.h"
#include "device_password.h"
#include "lang_ids.h"
#include "model_queries.h"
#include "posted_objects.h"
#include "pre_device_cfg.h"
#include "pre_p2p.h"
#include "pre_search.h"
#include "vistrel/text_convert.h"

using namespace devcfgtest;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// Sends one JSON command to the simulator and hands back its reply text. A negative result fails
// the running test and prints both the command and the reply, so a bad world definition shows up
// here and not in a later row count.
std::string Control(const std::string& cmd) {
    // The vector starts zeroed, so the reply reads as an empty string when nothing is written to
    // it.
    std::vector<char> reply(1 << 16);
    LONG ok = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    EXPECT_GE(ok, 0) << cmd << ": " << reply.data();
    return reply.data();
}

// Three devices answer: by address and UID, by address only, and with neither.
const char* kWorld = R"({"op":"world","world":{"search_gap_ms":5,"devices":[
 {"name":"Lobby NVR","type":2,"address":"192.0.2.60","port":6000,"uid":"LOBBY000000000000001",
  "users":[{"name":"admin","password":"57395184"}],"channels":4,"lan":{"mac":"00:11:22:33:44:55"}}],
 "lan":[{"name":"Yard","channels":2,"media_port":9000,"web_port":80,"ip":"192.0.2.61"},
        {"name":"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"}]}})";

// The common dialog handler is a plain function pointer that can capture nothing, so its answer
// and the path to pick travel through these two globals.
INT_PTR g_saveAnswer = IDOK;
std::wstring g_savePath;
// Stands in for the user in the save dialog: checks what the dialog proposes, puts g_savePath into
// its file buffer and returns g_saveAnswer as if a button had been pressed.
INT_PTR AnswerSave(AfxCommonDialogKind kind, void* p, void*) {
    // Only the file save dialog is expected; another kind of common dialog is cancelled at once,
    // so it cannot hold up the run.
    if (kind != afxFileSave) return IDCANCEL;
    auto* ofn = static_cast<OPENFILENAMEW*>(p);
    // The proposed name has to be compared before the copy below overwrites the same buffer.
    EXPECT_EQ(std::wstring(ofn->lpstrFile), L"deviceinfo.txt");
    EXPECT_TRUE(ofn->Flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(ofn->Flags & OFN_HIDEREADONLY);
    wcsncpy(ofn->lpstrFile, g_savePath.c_str(), ofn->nMaxFile - 1);
    return g_saveAnswer;
}

// Gives each search test the device tree host plus the three answers of kWorld; a test that needs
// other answers replaces the world itself after SetUp.
class SearchTest : public DeviceTreeHost {
protected:
    void SetUp() override {
        DeviceTreeHost::SetUp();
        // A function-level static, so the library is initialised once per process however many
        // tests use the fixture. If that one call fails, the assertion below stops every test of
        // the fixture.
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        // Set again for each test, because some tests load a world of their own and the next one
        // counts on these three answers.
        Control(kWorld);
    }
};

HWND List(HWND dlg) { return ::GetDlgItem(dlg, IDC_SEARCH_LIST); }
// With no dialog the handles are null and the message returns 0, so script conditions can call
// this before the dialog exists.
int ListRows(HWND dlg) { return int(::SendMessageW(List(dlg), LVM_GETITEMCOUNT, 0, 0)); }
// Reads one cell of the list. The row goes in wParam and the column in iSubItem; text beyond 127
// characters would be cut by the buffer.
std::wstring Cell(HWND dlg, int row, int column) {
    wchar_t text[128] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 128;
    ::SendMessageW(List(dlg), LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return text;
}
// Returns only after the dialog has handled the click, so a step can check the effect on the very
// next line. PostClick is used where the step must not wait for the handler.
void SendClick(HWND dlg, int id) {
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id)));
}
// An enabled start button alone is also the state before a search, so the row count is needed too:
// one device and two lan entries of kWorld make 3. A new search empties the list, which makes the
// condition false again until it ends.
bool SearchOver(HWND dlg) { return dlg && Enabled(dlg, IDC_SEARCH_START) && ListRows(dlg) == 3; }
// Imitates what the list control does on a double click: the row becomes selected and focused,
// then the parent receives NM_DBLCLK with the row in iItem. The notification structure lives in
// this stack frame, so it has to be sent and cannot be posted.
void DoubleClick(HWND dlg, int row) {
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(List(dlg), LVM_SETITEMSTATE, WPARAM(row), LPARAM(&state));
    NMITEMACTIVATE nm = {};
    nm.hdr.hwndFrom = List(dlg);
    nm.hdr.idFrom = IDC_SEARCH_LIST;
    nm.hdr.code = NM_DBLCLK;
    nm.iItem = row;
    ::SendMessageW(dlg, WM_NOTIFY, IDC_SEARCH_LIST, LPARAM(&nm));
}

// A record another program hands over by WM_SEARCH_RESULT.
std::unique_ptr<SearchDeviceRecord> HandedOverRecord(const char* name, uint8_t host) {
    auto r = std::make_unique<SearchDeviceRecord>();
    // Fields not set below stay zero; the UID, for one, is then empty, and the row is expected to
    // show an empty UID cell.
    std::memset(r.get(), 0, sizeof *r);
    std::strcpy(r->name, name);
    // Set on purpose although the row must not show it: the test expects an empty channel cell for
    // a handed-over record.
    r->channelCount = 8;
    r->mediaPort = 9100;
    r->webPort = 8080;
    // Only the last byte varies between records, so host 77 appears in the list as 192.0.2.77.
    const BYTE ip[4] = {192, 0, 2, host};
    std::memcpy(r->ip, ip, 4);
    const BYTE mac[6] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    std::memcpy(r->mac, mac, 6);
    return r;
}

}  // namespace

// Walks one dialog through two searches. A close during the first must be refused, the second must
// number its rows afresh, Enter must do nothing, and double clicks on the three rows must give a
// message, a device dialog filled by UID and one filled by address.
TEST_F(SearchTest, SearchListsRenumbersRefusesClosingAndAddsByDoubleClick) {
    // Each flag starts at the opposite of its expected value, so a step that did not do its work
    // cannot pass by accident.
    bool saveAtStart = true, startedOff = false, openWhileSearching = false, renumbered = false, enterIgnored = false;
    std::vector<std::wstring> first;
    int rowsAfterEnter = -1, rowsAtSecondStart = -1;
    std::wstring nameA, uidA, nameB;
    int typeA = -1, typeB = -1;
    Script s;
    // Each Then pairs a condition with an action, and the action runs once its condition holds.
    // The script works while the modal dialog runs its message loop, so results are stored in
    // locals and checked after the run.
    s.Then([] { return Dialog(959) != nullptr; },
           [&] {
               HWND dlg = Dialog(959);
               // Read before the search starts: with an empty list there is nothing to save and
               // the button has to be off.
               saveAtStart = Enabled(dlg, IDC_SEARCH_SAVE);
               // Sent, not posted: the close comes while the search surely runs.
               SendClick(dlg, IDC_SEARCH_START);
               startedOff = !Enabled(dlg, IDC_SEARCH_START);
               ::SendMessageW(dlg, WM_CLOSE, 0, 0);
           })
        .Then([] { return SearchOver(Dialog(959)); },
              [&] {
                  HWND dlg = Dialog(959);
                  // This step runs after the search has ended, so a window still visible here
                  // proves that the earlier WM_CLOSE was refused.
                  openWhileSearching = ::IsWindowVisible(dlg) != FALSE;
                  // The eight columns in order: number, name, channels, address, media port, web
                  // port, MAC and UID.
                  for (int c = 0; c < 8; ++c) first.push_back(Cell(dlg, 0, c));
                  SaveShot(dlg, L"lan_search.png");
                  SendClick(dlg, IDC_SEARCH_START);
                  rowsAtSecondStart = ListRows(dlg);  // a second search empties the list first
              })
        .Then([] { return SearchOver(Dialog(959)); },
              [&] {
                  HWND dlg = Dialog(959);
                  // Numbering follows the place in the list, so the second search begins at 001
                  // again and does not go on with 004.
                  renumbered = Cell(dlg, 0, 0) == L"001" && Cell(dlg, 2, 0) == L"003";
                  // In a dialog, Enter normally presses the default button. The key is posted, and
                  // the next step, whose condition is simply true, looks at the result: the dialog
                  // must still be open, with no search begun and all rows in place.
                  mfctest::PostKey(List(dlg), VK_RETURN);
              })
        .Then([] { return true; },
              [&] {
                  HWND dlg = Dialog(959);
                  enterIgnored = dlg && ::IsWindowVisible(dlg) && Enabled(dlg, IDC_SEARCH_START);
                  rowsAfterEnter = ListRows(dlg);
                  // Row 2 is the lan entry with only a name, so no device dialog can be filled
                  // from it. The next step waits for the message box before it tries row 0.
                  DoubleClick(dlg, 2);  // neither address nor UID
              })
        .Then([] { return !g_boxes.empty(); }, [&] { DoubleClick(Dialog(959), 0); })
        .Then([] { return Dialog(133) != nullptr; },
              [&] {
                  HWND dlg = Dialog(133);
                  nameA = rig::Text(dlg, IDC_DEV_NAME);
                  uidA = rig::Text(dlg, IDC_DEV_UID);
                  typeA = int(::SendDlgItemMessageW(dlg, IDC_DEV_LOGIN_TYPE, CB_GETCURSEL, 0, 0));
                  // Cancelled, so the UID device is only looked at; the device of row 1 is the one
                  // that gets confirmed and stored.
                  PostClick(dlg, IDCANCEL);
              })
        .Then([] { return Dialog(133) == nullptr; }, [&] { DoubleClick(Dialog(959), 1); })
        .Then([] { return Dialog(133) != nullptr; },
              [&] {
                  HWND dlg = Dialog(133);
                  nameB = rig::Text(dlg, IDC_DEV_NAME);
                  typeB = int(::SendDlgItemMessageW(dlg, IDC_DEV_LOGIN_TYPE, CB_GETCURSEL, 0, 0));
                  PostClick(dlg, IDOK);
              })
        .Then([] { return Dialog(133) == nullptr; }, [&] { ::PostMessageW(Dialog(959), WM_CLOSE, 0, 0); });
    // The command is given with the root item selected, so the search starts from a known place in
    // the tree.
    device_.SetCurrentItem(tree_->GetRootItem());
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_SEARCH); }, 20000);
    // The locals hold real results only if every step ran, so this stops the test before they are
    // compared.
    ASSERT_TRUE(s.Finished());
    EXPECT_FALSE(saveAtStart);
    EXPECT_TRUE(startedOff);
    EXPECT_TRUE(openWhileSearching);
    EXPECT_EQ(rowsAtSecondStart, 0);
    // The channel count is padded to three places, so 4 becomes two blanks and a 4. The MAC colons
    // of the world definition come back as hyphens.
    EXPECT_EQ(first, (std::vector<std::wstring>{L"001", L"Lobby NVR", L"  4", L"192.0.2.60", L"6000", L"80",
                                                L"00-11-22-33-44-55", L"LOBBY000000000000001"}));
    EXPECT_TRUE(renumbered);
    EXPECT_TRUE(enterIgnored);
    EXPECT_EQ(rowsAfterEnter, 3);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kDeviceNeitherIPAddress).GetString());
    EXPECT_EQ(nameA, L"LOBBY000000000000001");
    // The dialog shows the UID in groups of three: the 20 characters give six full groups and a
    // last one of two, 01.
    EXPECT_EQ(uidA, L"LOB-BY0-000-000-000-000-01");
    EXPECT_EQ(typeA, 1);
    EXPECT_EQ(nameB, L"192.0.2.61");
    EXPECT_EQ(typeB, 0);
    // The confirmed device is looked up by its address, which also served as its name because the
    // dialog was filled by address.
    _SERVER_INFO__* yard = Server(L"192.0.2.61");
    ASSERT_TRUE(yard);
    EXPECT_EQ(yard->DevPort, 9000);
    // The Yard answer carries no login at all, so the name and password checked here are ones the
    // client filled in itself.
    EXPECT_STREQ(yard->LoginName, L"admin");
    EXPECT_STREQ(yard->LoginPsw, L"57395184");
    EXPECT_EQ(yard->AutoLogin, 0);
}

// A record handed over by WM_SEARCH_RESULT adds one row without a channel count, and its
// device is added as one typed in by hand. Only a ticket filed for the message and the
// record's type gives a row, once.
TEST_F(SearchTest, AHandedOverRecordAddsItsRowOnceAndTheDeviceAsTypedInByHand) {
    // Set to a value no record contains, so finding it in the dialog and in the database shows
    // that it came from this setting.
    theApp.m_strDefaultDevicePsw = L"Inst4ll";  // the installation's default device password
    auto record = HandedOverRecord;
    // The registry hands out a ticket for each filed object, and only the ticket travels in the
    // message. An object is given out when both the message and the type match the ones it was
    // filed under.
    vistrel::PostedObjects& posted = vistrel::Posted();
    // Taken before anything is filed, so the later check is relative and does not depend on what
    // other tests left in the registry.
    const size_t outstanding = posted.Outstanding();
    const auto gate = posted.File(WM_SEARCH_RESULT, record("Gatehouse", 77));
    const auto shed = posted.File(WM_SEARCH_RESULT, record("Shed", 78));
    // A proper record under the wrong message, and below it the right message with the wrong type:
    // neither may become a row.
    const auto otherMessage = posted.File(WM_SEARCH_DONE, record("Filed for another message", 79));
    const auto otherType = posted.File(WM_SEARCH_RESULT, std::make_unique<int>(7));
    std::vector<std::wstring> row, second;
    int rows = -1;
    bool saveOn = false;
    std::wstring login, password;
    int devType = -1;
    Script s;
    s.Then([] { return Dialog(959) != nullptr; },
           [&] {
               const HWND dlg = Dialog(959);
               // Messages posted to one window are handled in the order posted. The bad tickets go
               // first and the repeated one comes before the last good one, so once the second row
               // is listed all the refusals have already been decided.
               for (WPARAM w :
                    {WPARAM(0x7777), WPARAM(otherMessage), WPARAM(otherType), WPARAM(gate), WPARAM(gate), WPARAM(shed)})
                   ::PostMessageW(dlg, WM_SEARCH_RESULT, w, 0);
           })
        .Then([] { return ListRows(Dialog(959)) >= 2; },
              [&] {
                  const HWND dlg = Dialog(959);
                  // The step waits for at least two rows, not exactly two, so a wrongly accepted
                  // ticket would show up here as a higher count.
                  rows = ListRows(dlg);
                  for (int c = 0; c < 8; ++c) row.push_back(Cell(dlg, 0, c));
                  second = {Cell(dlg, 1, 0), Cell(dlg, 1, 1)};
                  // No search has run in this dialog, so rows that were only handed over must be
                  // enough to enable saving.
                  saveOn = Enabled(dlg, IDC_SEARCH_SAVE);
                  SaveShot(dlg, L"lan_search_handed_over.png");
                  DoubleClick(dlg, 0);
              })
        .Then([] { return Dialog(133) != nullptr; },
              [&] {
                  const HWND dlg = Dialog(133);
                  login = rig::Text(dlg, IDC_DEV_LOGIN_NAME);
                  password = rig::Text(dlg, IDC_DEV_PASSWORD);
                  const HWND types = ::GetDlgItem(dlg, IDC_DEV_TYPE);
                  // Reads the value attached to the selected entry and not its position, so the
                  // check does not depend on the order of the entries.
                  devType = int(::SendMessageW(types, CB_GETITEMDATA, ::SendMessageW(types, CB_GETCURSEL, 0, 0), 0));
                  PostClick(dlg, IDOK);
              })
        .Then([] { return Dialog(133) == nullptr; }, [&] { ::PostMessageW(Dialog(959), WM_CLOSE, 0, 0); });
    device_.SetCurrentItem(tree_->GetRootItem());
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_SEARCH); }, 20000);
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(rows, 2) << "a forged, misfiled or repeated ticket adds no row";
    // The channel cell is empty although the record says 8, and MAC bytes are written as two
    // lowercase hex digits, so 0x0a gives 0a.
    EXPECT_EQ(row, (std::vector<std::wstring>{L"001", L"Gatehouse", L"", L"192.0.2.77", L"9100", L"8080",
                                              L"0a-1b-2c-3d-4e-5f", L""}));
    EXPECT_EQ(second, (std::vector<std::wstring>{L"002", L"Shed"}));
    EXPECT_TRUE(saveOn);
    EXPECT_EQ(login, L"admin");
    EXPECT_EQ(password, L"Inst4ll");
    EXPECT_EQ(devType, 2);
    // The row's record went with the rows; what was filed otherwise is still there.
    EXPECT_EQ(posted.Outstanding(), outstanding + 2);
    // Taking both leftovers shows that the dialog did not consume them, and also removes them from
    // the registry: four objects were filed, two became rows, and these are the other two.
    EXPECT_TRUE(posted.Take<SearchDeviceRecord>(WM_SEARCH_DONE, otherMessage));
    EXPECT_TRUE(posted.Take<int>(WM_SEARCH_RESULT, otherType));
    // The device as stored: the defaults of a device typed in by hand.
    auto rs = OpenRecordset(L"SELECT * FROM DeviceInfoMng WHERE DevIP = ?", {L"192.0.2.77"});
    // Exactly one row also proves that the repeated ticket and the single double click stored the
    // device once.
    ASSERT_TRUE(rs && rs->RowCount() == 1);
    EXPECT_EQ(GetFieldInt(GetField(*rs, L"DevType")), 2);
    EXPECT_EQ(GetFieldText(GetField(*rs, L"LoginName")), L"admin");
    // The column holds the protected form, so it is turned back before the comparison.
    EXPECT_EQ(UnprotectDevicePassword(GetFieldText(GetField(*rs, L"LoginPsw"))), L"Inst4ll");
    EXPECT_EQ(GetFieldInt(GetField(*rs, L"DevPort")), 9100);
    EXPECT_EQ(GetFieldText(GetField(*rs, L"ServerName")), L"192.0.2.77");
}

// Many answers with no gap come in batches, and records handed over meanwhile: every row keeps
// the answers' order, a number of its own by its place, and the entry of its own record.
TEST_F(SearchTest, ManyAnswersKeepTheirOrderNumbersAndEntriesAcrossBatches) {
    const int answers = 300;
    std::string lan;
    for (int i = 0; i < answers; ++i) {
        char one[96];
        // A comma goes before every entry but the first. The last address byte wraps to stay
        // within 1 to 250: i = 249 gives 250 and i = 250 gives 1 again, so some addresses repeat
        // while the names stay unique.
        std::snprintf(one, sizeof one, R"(%s{"name":"Found %03d","ip":"198.51.100.%d"})", i ? "," : "", i + 1,
                      i % 250 + 1);
        lan += one;
    }
    // Replaces the world from SetUp; a gap of 0 lets the answers come without a pause between
    // them.
    Control(R"({"op":"world","world":{"search_gap_ms":0,"devices":[],"lan":[)" + lan + "]}}");
    // Both records are filed before the run, so the steps only need to post a ticket at the right
    // moment.
    const auto early = vistrel::Posted().File(WM_SEARCH_RESULT, HandedOverRecord("Gatehouse", 77));
    const auto late = vistrel::Posted().File(WM_SEARCH_RESULT, HandedOverRecord("Shed", 78));
    std::vector<std::wstring> numbers, names, entryNames;
    bool saveAtEnd = false;
    int rowsAtEnd = -1;
    Script s;
    s.Then([] { return Dialog(959) != nullptr; },
           [&] {
               HWND dlg = Dialog(959);
               // The click and the first ticket are queued together, so this record arrives right
               // at the start of the search; the other is posted once rows have begun to appear
               // and lands among the answers.
               PostClick(dlg, IDC_SEARCH_START);
               ::PostMessageW(dlg, WM_SEARCH_RESULT, early, 0);
           })
        .Then([] { return ListRows(Dialog(959)) > 1; }, [&] { ::PostMessageW(Dialog(959), WM_SEARCH_RESULT, late, 0); })
        .Then(
            [&] {
                HWND d = Dialog(959);
                // The end is reached only when the start button is back and every answer plus the
                // two handed-over records are listed, 302 rows in all.
                return d && Enabled(d, IDC_SEARCH_START) && ListRows(d) == answers + 2;
            },
            [&] {
                HWND dlg = Dialog(959);
                rowsAtEnd = ListRows(dlg);
                saveAtEnd = Enabled(dlg, IDC_SEARCH_SAVE);
                for (int row = 0; row < rowsAtEnd; ++row) {
                    numbers.push_back(Cell(dlg, row, 0));
                    names.push_back(Cell(dlg, row, 1));
                    LVITEMW item = {};
                    item.mask = LVIF_PARAM;
                    // Asks for the pointer stored with the row. It leads to the dialog's own
                    // entry, so it is followed here, while the dialog still exists and before the
                    // close is posted.
                    item.iItem = row;
                    ::SendMessageW(List(dlg), LVM_GETITEMW, 0, LPARAM(&item));
                    const auto* entry = reinterpret_cast<const FoundDeviceEntry*>(item.lParam);
                    // The name may fill its array without a terminator, hence the bounded length.
                    // It is GBK text and is converted before it can be compared with the cell; a
                    // missing entry gives a text that matches no row name.
                    entryNames.push_back(
                        entry && entry->record
                            ? vistrel::GbkToWide(std::string(entry->record->name,
                                                             strnlen(entry->record->name, sizeof entry->record->name)))
                            : L"(none)");
                }
                ::PostMessageW(dlg, WM_CLOSE, 0, 0);
            });
    device_.SetCurrentItem(tree_->GetRootItem());
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_SEARCH); }, 60000);
    ASSERT_TRUE(s.Finished());
    EXPECT_TRUE(saveAtEnd);
    ASSERT_EQ(rowsAtEnd, answers + 2);
    std::vector<std::wstring> found;
    int handedOver = 0;
    for (int row = 0; row < rowsAtEnd; ++row) {
        EXPECT_EQ(numbers[size_t(row)], vistrel::devdlg::SearchRowNumber(row)) << "row " << row;
        EXPECT_EQ(entryNames[size_t(row)], names[size_t(row)]) << "row " << row << " lists another row's entry";
        // Where the two handed-over records land depends on timing, so they are only counted. The
        // remaining names must then be exactly Found 001 to Found 300 in that order.
        if (names[size_t(row)] == L"Gatehouse" || names[size_t(row)] == L"Shed")
            ++handedOver;
        else
            found.push_back(names[size_t(row)]);
    }
    EXPECT_EQ(handedOver, 2);
    ASSERT_EQ(found.size(), size_t(answers));
    for (int i = 0; i < answers; ++i) {
        wchar_t name[16];
        std::swprintf(name, 16, L"Found %03d", i + 1);
        EXPECT_EQ(found[size_t(i)], name) << "answers listed out of their order";
    }
}

// A null record marks the end of a search, and only that is counted. The counter is atomic so that
// it can be raised on one thread and read on another.
void CALLBACK CountSearchEnd(SearchDeviceRecord* record, void* user) {
    if (!record) ++*static_cast<std::atomic<int>*>(user);
}

// The dialog gone while the search still answers: the later answers are dropped with their
// entries, and the search runs to its end.
TEST_F(SearchTest, AnswersAfterTheDialogWentMidSearchAreDropped) {
    // Twenty answers 150 ms apart take about three seconds, which leaves time to destroy the
    // dialog after the first few.
    std::string lan;
    for (int i = 0; i < 20; ++i) lan += std::string(i ? "," : "") + R"({"name":"Late"})";
    Control(R"({"op":"world","world":{"search_gap_ms":150,"devices":[],"lan":[)" + lan + "]}}");
    int rowsAtClose = -1;
    Script s;
    s.Then([] { return Dialog(959) != nullptr; }, [] { SendClick(Dialog(959), IDC_SEARCH_START); })
        .Then([] { return ListRows(Dialog(959)) >= 1; },
              [&] {
                  HWND dlg = Dialog(959);
                  // The count is kept to prove later that the window went in mid-search: it must
                  // be below 20. The window is then destroyed directly, since a normal close is
                  // refused while a search runs.
                  rowsAtClose = ListRows(dlg);
                  ::DestroyWindow(dlg);
              });
    device_.SetCurrentItem(tree_->GetRootItem());
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_SEARCH); }, 20000);
    ASSERT_TRUE(s.Finished());
    EXPECT_LT(rowsAtClose, 20);
    // A new search (of nobody) is refused until the last answer of the one running.
    Control(R"({"op":"world","world":{"devices":[],"lan":[]}})");
    // The search keeps a pointer to this local, so the wait for ends == 1 below also makes sure
    // that the last callback has come before the variable goes out of scope.
    std::atomic<int> ends{0};
    // The start is tried again and again while messages are pumped, because it returns FALSE as
    // long as the old search runs. Its success therefore shows that the abandoned search did reach
    // its end.
    ASSERT_TRUE(
        rig::PumpUntil([&] { return DVR_SearchDevice(DVR_SEARCH_MODE, CountSearchEnd, &ends) != FALSE; }, 20000));
    EXPECT_TRUE(rig::PumpUntil([&] { return ends == 1; }, 20000));
}

TEST_F(SearchTest, SaveWritesTheListThroughTheFileDialogOrSaysWhyNot) {
    g_savePath = std::wstring(dir_.GetString()) + L"found.txt";
    // From here on the client's save dialog does not open; AnswerSave replies with whatever
    // g_savePath holds at that moment.
    AfxSetCommonDialogHandler(AnswerSave);
    // The folders in this path do not exist, so the second save has to fail.
    std::wstring missingFolder = std::wstring(dir_.GetString()) + L"no\\such\\deviceinfo.txt";
    Script s;
    s.Then([] { return Dialog(959) != nullptr; }, [] { PostClick(Dialog(959), IDC_SEARCH_START); })
        .Then(
            [] {
                HWND d = Dialog(959);
                // Both conditions matter: the list must be complete before it is written, and a
                // click on a disabled button would do nothing.
                return SearchOver(d) && Enabled(d, IDC_SEARCH_SAVE);
            },
            [] { PostClick(Dialog(959), IDC_SEARCH_SAVE); })
        .Then([&] { return ::GetFileAttributesW(g_savePath.c_str()) != INVALID_FILE_ATTRIBUTES; },
              [&] {
                  // The first file exists by now, so the next save can be pointed at the missing
                  // folder without disturbing the first one.
                  g_savePath = missingFolder;
                  PostClick(Dialog(959), IDC_SEARCH_SAVE);
              })
        .Then([] { return !g_boxes.empty(); }, [] { ::PostMessageW(Dialog(959), WM_CLOSE, 0, 0); });
    device_.SetCurrentItem(tree_->GetRootItem());
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_SEARCH); }, 20000);
    // Removed before the first assertion that can leave the test, since otherwise later tests
    // would still get the canned answer.
    AfxSetCommonDialogHandler(nullptr);
    ASSERT_TRUE(s.Finished());
    std::string bytes;
    {
        HANDLE f = ::CreateFileW(std::wstring(dir_.GetString() + CString(L"found.txt")).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        char buf[4096];
        DWORD n = 0;
        ::ReadFile(f, buf, sizeof buf, &n, nullptr);
        ::CloseHandle(f);
        bytes.assign(buf, n);
    }
    // One header and three devices, each exactly 145 bytes with no separators, make 580 bytes. Row
    // n therefore starts at n * 145, which the comparisons below rely on.
    ASSERT_EQ(bytes.size(), 4u * 145);
    // The explicit length keeps the terminating zero in the comparison, which shows that the text
    // ends there inside its fixed-width column. The spelling is the one the file really contains.
    EXPECT_EQ(bytes.compare(0, 12, std::string("DECIVE NAME\0", 12)), 0);
    EXPECT_EQ(bytes.compare(145, 10, "Lobby NVR\0", 10), 0);
    EXPECT_EQ(bytes.compare(3 * 145, 36, std::string(35, 'N') + '\0'), 0);  // cut inside its column
    // Only the failed save may show a box, and its text has to name the path that could not be
    // written.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].text.find(missingFolder), std::wstring::npos);
    EXPECT_EQ(::GetFileAttributesW(missingFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW((std::wstring(dir_.GetString()) + L"found.txt").c_str());
}

// ---- P2P servers and groups ----

namespace {

// Moves the pointer and waits until the system keeps reporting it there (a late
// motion of an earlier move can put it back for a moment).
void PlacePointer(CPoint at) {
    // Counts readings in a row that show the pointer at the target. One wrong reading resets the
    // count and moves the pointer again; the loop ends after five good readings or, so it cannot
    // hang, after 400 tries.
    int steady = 0;
    for (int i = 0; i < 400 && steady < 5; ++i) {
        CPoint now;
        ::GetCursorPos(&now);
        if (now == at) {
            ++steady;
        } else {
            steady = 0;
            ::SetCursorPos(at.x, at.y);
        }
        // Messages are handled between readings, so pointer motion still in the queue is worked
        // off before the next look.
        rig::Pump();
        ::Sleep(5);
    }
}

// Runs the P2P dialog on four servers and two groups. The tests rely on the ids that follow from
// the order of insertion: North is server 3, South is server 4 and Empty is group 2.
class P2PTest : public DeviceTreeHost {
protected:
    void SetUp() override {
        DeviceTreeHost::SetUp();
        // The new database's servers 1 (type 0) and 2 (type 1) in group 1 "wlan"; two more servers and an empty group.
        ExecuteSql(
            L"INSERT INTO P2PServer (ServerName, ServerIP, UserName, UserPsw, ServerType) "
            L"VALUES ('North', '198.51.100.1', 'u', '', 0)");
        ExecuteSql(
            L"INSERT INTO P2PServer (ServerName, ServerIP, UserName, UserPsw, ServerType) "
            L"VALUES ('South', '198.51.100.2', 'u', '', 1)");
        // A slot value of -1 means that the slot is free, so this group starts with room for two
        // servers.
        ExecuteSql(L"INSERT INTO P2PGroup (GroupName, ServerID1, ServerID2) VALUES ('Empty', -1, -1)");
    }
    // Runs the P2P dialog with steps that get the dialog object.
    void Run(const std::vector<std::function<void(CDlgPreP2PCfg&)>>& steps) {
        // The dialog is a local object here, so each step gets a reference to it and can reach its
        // trees and the item taken as right-clicked.
        CDlgPreP2PCfg dlg(&host_);
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); }, [] {});
        // A step begins only when neither the server dialog (52) nor the group dialog (59) is
        // open, so one step cannot run into a dialog left by the one before. The step is copied
        // into the lambda, the dialog is referenced.
        for (const auto& step : steps)
            s.Then([] { return Dialog(52) == nullptr && Dialog(59) == nullptr; }, [&dlg, step] { step(dlg); });
        s.Then([] { return Dialog(52) == nullptr && Dialog(59) == nullptr; }, [&] { dlg.EndDialog(IDCANCEL); });
        s.Run([&] { dlg.DoModal(); }, 20000);
        ASSERT_TRUE(s.Finished());
    }
    // Looks at direct children only and compares the whole label; null means that there is no such
    // item, which some tests check for.
    static HTREEITEM Child(CTreeCtrl& tree, HTREEITEM parent, const wchar_t* text) {
        for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
            if (tree.GetItemText(c) == text) return c;
        return nullptr;
    }
    // Drops a server of the server tree at a point of the group tree (client coordinates).
    static void Drop(CDlgPreP2PCfg& dlg, const wchar_t* server, CPoint at) {
        HTREEITEM item = Child(dlg.m_treeServer, dlg.m_treeServer.GetRootItem(), server);
        ASSERT_TRUE(item);
        // The point comes in as client coordinates of the group tree, but the pointer is placed in
        // screen coordinates.
        dlg.m_treeGroup.ClientToScreen(&at);
        PlacePointer(at);
        // The message carries just the dragged item; the target is wherever the pointer stands,
        // which is why it has to be in place first. Being sent, the drop is fully handled when
        // this returns.
        dlg.SendMessage(WM_TREE_DROP, WPARAM(item), 0);
    }
    // Same as Drop, but finds the server by the id kept in its item data, for a server whose label
    // the test does not want to spell out.
    static void DropId(CDlgPreP2PCfg& dlg, int serverId, CPoint at) {
        HTREEITEM item = nullptr;
        for (HTREEITEM c = dlg.m_treeServer.GetChildItem(dlg.m_treeServer.GetRootItem()); c;
             c = dlg.m_treeServer.GetNextSiblingItem(c))
            if (int(dlg.m_treeServer.GetItemData(c)) == serverId) item = c;
        ASSERT_TRUE(item);
        dlg.m_treeGroup.ClientToScreen(&at);
        PlacePointer(at);
        dlg.SendMessage(WM_TREE_DROP, WPARAM(item), 0);
    }
    static CPoint On(CTreeCtrl& tree, HTREEITEM item) {
        CRect r;
        // TRUE asks for the rectangle of the label alone and not of the whole row, so its centre
        // is a point on the item itself.
        tree.GetItemRect(item, &r, TRUE);
        return r.CenterPoint();
    }
    // Reads both slots of a group straight from the database, for instance 3,-1 for a group that
    // holds only server 3.
    static CString Slots(int group) {
        return GetFieldWhere(L"P2PGroup", L"ServerID1", L"ID", group) + L"," +
               GetFieldWhere(L"P2PGroup", L"ServerID2", L"ID", group);
    }
};

}  // namespace

// Seven drops follow one another on shared state: five are refused with a message and two fill the
// slots of the group Empty, first with North and then with South.
TEST_F(P2PTest, DropsFollowTheSlotAndTypeRules) {
    std::vector<std::wstring> refusals;
    std::wstring entryText;
    Run({[&](CDlgPreP2PCfg& d) {
        CTreeCtrl& g = d.m_treeGroup;
        HTREEITEM root = g.GetRootItem();
        Drop(d, L"North_198.51.100.1_stun", On(g, root));  // the root
        CRect client;
        g.GetClientRect(&client);
        Drop(d, L"North_198.51.100.1_stun", CPoint(client.right - 5, client.bottom - 5));  // empty space
        Drop(d, L"North_198.51.100.1_stun", On(g, Child(g, root, L"wlan")));               // both slots set
        HTREEITEM empty = Child(g, root, L"Empty");
        // The first accepted drop: both slots are free, so North goes in, and the next two
        // refusals depend on it being there.
        Drop(d, L"North_198.51.100.1_stun", On(g, empty));
        // An item under a collapsed parent has no rectangle, so the group must be open before On
        // can find the entry inside it.
        g.Expand(empty, TVE_EXPAND);
        Drop(d, L"North_198.51.100.1_stun", On(g, empty));  // the same server again
        // Server 1 is type 0 just as North is, and a group takes one server of each type, so it is
        // refused with the same text as a repeated server.
        DropId(d, 1, On(g, empty));                         // another of the same type
        HTREEITEM entry = g.GetChildItem(empty);
        entryText = g.GetItemText(entry).GetString();
        Drop(d, L"South_198.51.100.2_echa", On(g, entry));  // on a server entry: into its group
        for (const Box& b : g_boxes) refusals.push_back(b.text);
    }});
    EXPECT_EQ(refusals, (std::vector<std::wstring>{GetLangString(lang::kDropServerOntoGroup).GetString(),
                                                   GetLangString(lang::kDropServerOntoGroup).GetString(),
                                                   GetLangString(lang::kGroupAlreadyHoldsTwo).GetString(),
                                                   GetLangString(lang::kGroupAlreadyHoldsServer).GetString(),
                                                   GetLangString(lang::kGroupAlreadyHoldsServer).GetString()}));
    EXPECT_EQ(entryText, L"North_198.51.100.1_stun");
    // North (3) and South (4) fill group 2, while the refused drop onto wlan left 1,2 as they
    // were.
    EXPECT_EQ(Slots(2), L"3,4");
    EXPECT_EQ(Slots(1), L"1,2");
}

TEST_F(P2PTest, HeldServersAndUsedGroupsCannotBeDeletedOrEmptied) {
    // A device uses group 2 "Empty" after North joined it.
    ExecuteSql(L"UPDATE P2PGroup SET ServerID1 = 3 WHERE ID = 2");
    _SERVER_INFO__* gate = Server(L"Gate");
    // The use of a group is taken from the device in memory; this setting alone is enough to block
    // deleting or emptying group 2.
    gate->P2PGroupID = 2;
    Run({[&](CDlgPreP2PCfg& d) {
             // Takes the place of a right click: the menu commands act on the item stored here,
             // whichever of the two trees it belongs to.
             d.m_hRClickItem = Child(d.m_treeServer, d.m_treeServer.GetRootItem(), L"North_198.51.100.1_stun");
             d.SendMessage(WM_COMMAND, ID_P2P_DELETE_SERVER);  // 77
             HTREEITEM group = Child(d.m_treeGroup, d.m_treeGroup.GetRootItem(), L"Empty");
             d.m_hRClickItem = group;
             d.SendMessage(WM_COMMAND, ID_P2P_DELETE_GROUP);  // 78
             d.m_hRClickItem = d.m_treeGroup.GetChildItem(group);
             d.SendMessage(WM_COMMAND, ID_P2P_REMOVE_SERVER);  // 78
         },
         [&](CDlgPreP2PCfg& d) {
             // With the device released, the same commands go through, but each in its turn: the
             // server must leave its group before it can be deleted.
             gate->P2PGroupID = -1;
             g_answers = {IDCANCEL};  // the question is cancelled: nothing changes
             HTREEITEM group = Child(d.m_treeGroup, d.m_treeGroup.GetRootItem(), L"Empty");
             d.m_hRClickItem = d.m_treeGroup.GetChildItem(group);
             d.SendMessage(WM_COMMAND, ID_P2P_REMOVE_SERVER);
             EXPECT_EQ(Slots(2), L"3,-1");
             d.m_hRClickItem = d.m_treeGroup.GetChildItem(group);
             d.SendMessage(WM_COMMAND, ID_P2P_REMOVE_SERVER);  // answered OK
             d.m_hRClickItem = Child(d.m_treeServer, d.m_treeServer.GetRootItem(), L"North_198.51.100.1_stun");
             d.SendMessage(WM_COMMAND, ID_P2P_DELETE_SERVER);
             EXPECT_FALSE(Child(d.m_treeServer, d.m_treeServer.GetRootItem(), L"North_198.51.100.1_stun"));
         }});
    // Reset before the first assertion that can end the test, so the device is not left pointing
    // at the group.
    gate->P2PGroupID = -1;
    // The confirmation questions are recorded as well, so there are more boxes than refusals; the
    // first three entries are the refusals in the order of the commands.
    ASSERT_GE(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kServerBelongsGroupCannot).GetString());
    EXPECT_EQ(g_boxes[1].text, GetLangString(lang::kGroupUsedDeviceCannot).GetString());
    EXPECT_EQ(g_boxes[2].text, GetLangString(lang::kGroupUsedDeviceCannot).GetString());
    EXPECT_EQ(Slots(2), L"-1,-1");
    EXPECT_EQ(CountRows(L"SELECT * FROM P2PServer WHERE ID = 3"), 0);
}

TEST_F(P2PTest, ServerAndGroupDialogsCheckNamesAndStoreProtectedPasswords) {
    // Built by hand and not through Run, because these steps have to work inside the sub-dialogs
    // that Run waits to see closed.
    CDlgPreP2PCfg dlg(&host_);
    bool added = false, renamed = false;
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] { PostClick(dlg.m_hWnd, IDC_P2P_ADD_SERVER); })
        .Then([] { return Dialog(52) != nullptr; },
              [] {
                  HWND d = Dialog(52);
                  // Differs from the existing North only in letter case and comes with an unused
                  // address, so the refusal can only be due to the name and shows that case is
                  // ignored.
                  Type(d, IDC_P2P_SERVER_NAME, L"nORTH");
                  Type(d, IDC_P2P_SERVER_IP, L"203.0.113.5");
                  PostClick(d, IDOK);  // 54
              })
        .Then([] { return g_boxes.size() == 1; },
              [] {
                  HWND d = Dialog(52);
                  Type(d, IDC_P2P_SERVER_NAME, L"East");
                  Type(d, IDC_P2P_SERVER_IP, L"198.51.100.2");
                  PostClick(d, IDOK);  // 56: South's address
              })
        .Then([] { return g_boxes.size() == 2; },
              [] {
                  HWND d = Dialog(52);
                  // Only the address is replaced; the name East is still in the box from the
                  // refused try, since a refusal leaves the dialog open with its contents.
                  Type(d, IDC_P2P_SERVER_IP, L"203.0.113.5");
                  Type(d, IDC_P2P_SERVER_USER, L"relay");
                  Type(d, IDC_P2P_SERVER_PSW, L"r3lay");
                  ::SendDlgItemMessageW(d, IDC_P2P_SERVER_TYPE, CB_SETCURSEL, 1, 0);
                  SaveShot(d, L"p2p_server_dialog.png");
                  PostClick(d, IDOK);
              })
        .Then([] { return Dialog(52) == nullptr; },
              [&] {
                  // The label joins name, address and type, and type 1 is shown as echa.
                  added = Child(dlg.m_treeServer, dlg.m_treeServer.GetRootItem(), L"East_203.0.113.5_echa") != nullptr;
                  dlg.m_hRClickItem = Child(dlg.m_treeGroup, dlg.m_treeGroup.GetRootItem(), L"Empty");
                  // Posted so that this step can end; the handler opens the group dialog, which
                  // the next step waits for.
                  dlg.PostMessage(WM_COMMAND, ID_P2P_RENAME_GROUP);
              })
        .Then([] { return Dialog(59) != nullptr; },
              [] {
                  HWND d = Dialog(59);
                  SaveShot(d, L"p2p_group_dialog.png");
                  Type(d, IDC_P2P_GROUP_NAME, L"WLAN");  // another group's name in other letters: 62
                  PostClick(d, IDOK);
              })
        .Then([] { return g_boxes.size() == 3; },
              [] {
                  Type(Dialog(59), IDC_P2P_GROUP_NAME, L"Relay");
                  PostClick(Dialog(59), IDOK);
              })
        .Then([] { return Dialog(59) == nullptr; },
              [&] {
                  renamed = Child(dlg.m_treeGroup, dlg.m_treeGroup.GetRootItem(), L"Relay") != nullptr;
                  for (HTREEITEM c = dlg.m_treeGroup.GetChildItem(dlg.m_treeGroup.GetRootItem()); c;
                       c = dlg.m_treeGroup.GetNextSiblingItem(c))
                      dlg.m_treeGroup.Expand(c, TVE_EXPAND);
                  SaveShot(dlg.m_hWnd, L"p2p_dialog.png");
                  dlg.EndDialog(IDCANCEL);
              });
    s.Run([&] { dlg.DoModal(); }, 20000);
    ASSERT_TRUE(s.Finished());
    EXPECT_TRUE(added);
    EXPECT_TRUE(renamed);
    std::vector<std::wstring> texts;
    for (const Box& b : g_boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{GetLangString(lang::kServerNameAlreadyExists).GetString(),
                                                GetLangString(lang::kServerAddressAlreadyExists).GetString(),
                                                GetLangString(lang::kGroupNameAlreadyExists).GetString()}));
    const int id = GetLastRowField(L"P2PServer", L"ID");
    const CString stored = GetFieldWhere(L"P2PServer", L"UserPsw", L"ID", id);
    // The prefix marks the protected form, so the password is not stored as typed, and the next
    // check turns it back into the original.
    EXPECT_EQ(stored.Left(6), L"dpapi:");
    EXPECT_EQ(UnprotectDevicePassword(stored), L"r3lay");
    EXPECT_EQ(GetFieldWhere(L"P2PServer", L"ServerType", L"ID", id), L"1");
    EXPECT_EQ(GetFieldWhere(L"P2PGroup", L"GroupName", L"ID", 2), L"Relay");
}

// The check for duplicate names must leave out the group being edited: keeping Empty, or changing
// it to eMPTY, is no clash with itself.
TEST_F(P2PTest, AGroupKeepsItsOwnNameOrTakesAVariantOfItsLetters) {
    struct Case {
        const wchar_t* typed;  // null: OK on the name as shown
        const wchar_t* stored;
    } cases[] = {{nullptr, L"Empty"}, {L"eMPTY", L"eMPTY"}};
    // The cases build on each other: the first stores Empty unchanged, so the second starts from
    // the same name and changes only its letters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        g_boxes.clear();
        CDlgPreP2PCfg dlg(&host_);
        HTREEITEM item = nullptr;
        CString shown;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   for (HTREEITEM g = dlg.m_treeGroup.GetChildItem(dlg.m_treeGroup.GetRootItem()); g;
                        g = dlg.m_treeGroup.GetNextSiblingItem(g))
                       if (dlg.m_treeGroup.GetItemData(g) == 2) item = g;
                   dlg.m_hRClickItem = item;
                   dlg.PostMessage(WM_COMMAND, ID_P2P_RENAME_GROUP);
               })
            .Then([] { return Dialog(59) != nullptr; },
                  [&] {
                      if (c.typed) Type(Dialog(59), IDC_P2P_GROUP_NAME, c.typed);
                      PostClick(Dialog(59), IDOK);
                  })
            .Then([] { return Dialog(59) == nullptr; },
                  [&] {
                      // Read from the same item handle as before the rename, so the label must
                      // have been updated in place.
                      shown = dlg.m_treeGroup.GetItemText(item);
                      dlg.EndDialog(IDCANCEL);
                  });
        s.Run([&] { dlg.DoModal(); }, 20000);
        ASSERT_TRUE(s.Finished());
        EXPECT_TRUE(g_boxes.empty()) << Boxes();
        EXPECT_EQ(shown, c.stored);
        EXPECT_EQ(GetFieldWhere(L"P2PGroup", L"GroupName", L"ID", 2), c.stored);
    }
}

TEST_F(P2PTest, AFailedInsertKeepsTheDialogAndAddsNoItem) {
    CDlgPreP2PCfg dlg(&host_);
    bool open = false;
    int groups = -1;
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] {
               // Done after the dialog has loaded its groups: with the table renamed, the INSERT
               // behind the OK button has nowhere to go and fails.
               ASSERT_TRUE(ExecuteSql(L"ALTER TABLE P2PGroup RENAME TO P2PGroupAside"));
               // A later step waits for the first database error, so the list has to be empty
               // before the dialog tries its insert.
               g_dbErrors.clear();
               PostClick(dlg.m_hWnd, IDC_P2P_ADD_GROUP);
           })
        .Then([] { return Dialog(59) != nullptr; },
              [] {
                  Type(Dialog(59), IDC_P2P_GROUP_NAME, L"New");
                  PostClick(Dialog(59), IDOK);
              })
        .Then([] { return !g_dbErrors.empty(); },
              [&] {
                  // The error has been reported by now, and the group dialog must still be there
                  // with what the user typed.
                  open = Dialog(59) != nullptr;
                  PostClick(Dialog(59), IDCANCEL);
              })
        .Then([] { return Dialog(59) == nullptr; },
              [&] {
                  groups = 0;
                  for (HTREEITEM c = dlg.m_treeGroup.GetChildItem(dlg.m_treeGroup.GetRootItem()); c;
                       c = dlg.m_treeGroup.GetNextSiblingItem(c))
                      ++groups;
                  dlg.EndDialog(IDCANCEL);
              });
    s.Run([&] { dlg.DoModal(); }, 20000);
    ASSERT_TRUE(s.Finished());
    // The old name must be back before the count below, which reads P2PGroup.
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE P2PGroupAside RENAME TO P2PGroup"));
    EXPECT_TRUE(open);
    // Still just wlan and Empty: the failed insert must not leave an item in the tree.
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(CountTableRows(L"P2PGroup"), 2);
}

// A box shown while the server row is written runs a message loop: what other windows
// write meanwhile (a channel renamed here) stays stored when the row is rolled back.
namespace {
// Takes the place of the message box function: it writes to another table, as another window could
// during the box's message loop, and then lets RecordBox record and answer the box as usual.
int RenameChannelWhileTheServerBoxIsUp(const CString& text, const CString& caption, UINT style) {
    ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = 'kept' WHERE ChName = 'CH02'");
    return RecordBox(text, caption, style);
}
}  // namespace

TEST_F(P2PTest, WhatOtherWindowsWriteWhileTheBoxIsUpIsKept) {
    // The trigger overwrites the password right after the insert, so the stored value is not the
    // one the dialog wrote. That provokes the error box and the rollback this test is about.
    ASSERT_TRUE(
        ExecuteSql(L"CREATE TRIGGER spoil AFTER INSERT ON P2PServer BEGIN "
                   L"UPDATE P2PServer SET UserPsw = 'dpapi:AAAA' WHERE ID = NEW.ID; END"));
    const int servers = CountTableRows(L"P2PServer");
    ClientDialogs().showMessageBox = RenameChannelWhileTheServerBoxIsUp;
    CDlgPreP2PCfg dlg(&host_);
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] { PostClick(dlg.m_hWnd, IDC_P2P_ADD_SERVER); })
        .Then([] { return Dialog(52) != nullptr; },
              [] {
                  HWND d = Dialog(52);
                  Type(d, IDC_P2P_SERVER_NAME, L"West");
                  Type(d, IDC_P2P_SERVER_IP, L"203.0.113.9");
                  Type(d, IDC_P2P_SERVER_PSW, L"w3st");
                  PostClick(d, IDOK);
              })
        .Then([] { return !g_boxes.empty(); }, [] { PostClick(Dialog(52), IDCANCEL); })
        .Then([] { return Dialog(52) == nullptr; }, [&] { dlg.EndDialog(IDCANCEL); });
    s.Run([&] { dlg.DoModal(); }, 20000);
    // Put back before the assertions, so that an early exit does not leave the replacement in
    // place for other tests.
    ClientDialogs().showMessageBox = RecordBox;
    ASSERT_TRUE(s.Finished());
    EXPECT_NE(Boxes().find(L"protected"), std::wstring::npos) << Boxes();
    EXPECT_EQ(CountTableRows(L"P2PServer"), servers);
    // If the box were shown while the server's transaction was still open, this rename would be
    // undone with the row. Finding it stored shows that the rollback came first or did not cover
    // it.
    EXPECT_EQ(CountRows(L"SELECT * FROM CarmeraInfoMng WHERE ChName = 'kept'"), 1);
}

TEST_F(P2PTest, EditingRenamesEveryEntryAndALockedServerOnlyShows) {
    // Server 1 (type 0) is held by group 1 "wlan"; Gate, a device of that group, is logging in at first.
    _SERVER_INFO__* gate = Server(L"Gate");
    gate->P2PGroupID = 1;
    // A device that is logging in through the group locks its servers: the dialog may then show
    // server 1 but not change it.
    gate->LoggingIn = 1;
    CDlgPreP2PCfg dlg(&host_);
    bool lockedEditable = true, typeEnabled = true;
    std::wstring entry;
    // Finds server 1 by id, because its label changes with the address, and posts the command so
    // that the calling step ends before the dialog opens. Used once while locked and once after.
    auto editServer1 = [&] {
        for (HTREEITEM c = dlg.m_treeServer.GetChildItem(dlg.m_treeServer.GetRootItem()); c;
             c = dlg.m_treeServer.GetNextSiblingItem(c))
            if (dlg.m_treeServer.GetItemData(c) == 1) dlg.m_hRClickItem = c;
        dlg.PostMessage(WM_COMMAND, ID_P2P_EDIT_SERVER);
    };
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); }, editServer1)
        .Then([] { return Dialog(52) != nullptr; },
              [&] {
                  HWND d = Dialog(52);
                  // Either field being enabled counts as editable, so both have to be off for the
                  // check to pass.
                  lockedEditable = Enabled(d, IDC_P2P_SERVER_NAME) || Enabled(d, IDC_P2P_SERVER_PSW);
                  ::SetDlgItemTextW(d, IDC_P2P_SERVER_NAME, L"Locked");
                  PostClick(d, IDOK);
              })
        .Then([] { return Dialog(52) == nullptr; },
              [&] {
                  // The login is over but the device still uses the group, so this second round
                  // shows that only the login locked the dialog.
                  gate->LoggingIn = 0;
                  editServer1();
              })
        .Then([] { return Dialog(52) != nullptr; },
              [&] {
                  HWND d = Dialog(52);
                  // Read while the group still holds the server: its type stays fixed even when
                  // its other fields can be edited, as a change could give the group two servers
                  // of one type.
                  typeEnabled = Enabled(d, IDC_P2P_SERVER_TYPE);
                  Type(d, IDC_P2P_SERVER_IP, L"203.0.113.9");  // its own name stays and passes
                  PostClick(d, IDOK);
              })
        .Then([] { return Dialog(52) == nullptr; },
              [&] {
                  HTREEITEM wlan = Child(dlg.m_treeGroup, dlg.m_treeGroup.GetRootItem(), L"wlan");
                  // The label in the group tree is a second copy of the server's text, so it has
                  // to follow the new address too.
                  entry = dlg.m_treeGroup.GetItemText(dlg.m_treeGroup.GetChildItem(wlan)).GetString();
                  dlg.EndDialog(IDCANCEL);
              });
    s.Run([&] { dlg.DoModal(); }, 20000);
    gate->P2PGroupID = -1;
    gate->LoggingIn = 0;
    ASSERT_TRUE(s.Finished());
    EXPECT_FALSE(lockedEditable);
    EXPECT_FALSE(typeEnabled);
    EXPECT_TRUE(g_boxes.empty()) << Boxes();
    // Still the old name: the text Locked was forced into the disabled field, and OK must not
    // store it.
    EXPECT_EQ(GetFieldWhere(L"P2PServer", L"ServerName", L"ID", 1), L"1");
    EXPECT_EQ(GetFieldWhere(L"P2PServer", L"ServerIP", L"ID", 1), L"203.0.113.9");
    EXPECT_EQ(GetFieldWhere(L"P2PServer", L"ServerType", L"ID", 1), L"0");
    EXPECT_EQ(entry, L"1_203.0.113.9_stun");
}
