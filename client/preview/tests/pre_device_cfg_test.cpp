// The add and edit device dialog, opened by the device tree's commands and acted on
// through its controls: what it stores in the row, the record and every tree.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../../platform/db/tests/sleep_hook.h"
#include "device_cfg_fixture.h"
#include "event_log.h"
#include "lang_ids.h"
#include "open_event.h"
#include "posted_objects.h"
#include "pre_device_cfg.h"
#include "vistrel/text_convert.h"

// Tests the device dialog from the command that opens it to what it leaves behind. A test sends a
// tree command or calls the login, while a Script of wait-and-act steps fills in the dialog that
// this opens, number 133 for add and 134 for edit. The steps copy what they see into locals of the
// test, which are checked after the command returns, beside the database row, the record in memory
// and the tree items. Boxes and database errors collect in the shared g_boxes and g_dbErrors, so a
// step that waits for one needs the list cleared beforehand. The tests on passwords stored in
// clear open no dialog and look at the tree's load alone.
CVistrelApp theApp;

using namespace devcfgtest;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// The framework's module state, and quick key derivation unless a test keeps its database
// for the sqlcipher shell, which derives with the default count.
struct AppEnvironment : testing::Environment {
    void SetUp() override {
        // MFC's own WinMain makes this call in an ordinary program; here it is made by hand before
        // the first test. theApp already exists by then, being a global. The cast is needed
        // because the command line parameter is not const.
        AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW);
        if (!std::getenv("VISTREL_KEEP_DEVCFG_DB")) UseQuickKeyDerivation();
    }
};
// Registered while globals are constructed, before the tests run. Googletest takes ownership of
// the object and deletes it, so it must not be deleted here.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Adds to the tree host one way of running a command, so that a test reads as steps, command,
// checks.
class DeviceCfgTest : public DeviceTreeHost {
protected:
    // Runs a tree command on an item with the steps acting on the dialogs it opens.
    bool RunCommand(UINT command, HTREEITEM item, Script& s) {
        // The command acts on the selected item, so the selection has to come first.
        device_.SetCurrentItem(item);
        // SendMessage returns only after the tree has handled the command, so the steps must run
        // while the handler is still busy with its dialog. That is why the call is handed to the
        // script instead of being made before it.
        s.Run([&] { device_.SendMessage(WM_COMMAND, command); });
        // False when a step's condition did not come about, for example when a box that was waited
        // for did not appear. Tests normally assert on this, as values captured by a skipped step
        // would still be at their initial state.
        return s.Finished();
    }
};

}  // namespace

// Reads the defaults of a fresh add dialog, types over some of them, and then follows the new
// device through the row, the record, the tree items and a reload.
TEST_F(DeviceCfgTest, AddStoresAProtectedPasswordARecordAndAnItemInEveryTree) {
    const int rowsBefore = DeviceRows();
    std::wstring address, password, name, port, caption;
    int loginTypes = 0;
    Script s;
    // The first function is the condition waited for, the second acts once it holds. Captures are
    // by reference, so the locals must outlive the run.
    s.Then([] { return Dialog(133) != nullptr; },
           [&] {
               HWND dlg = Dialog(133);
               // The defaults are read before anything is typed, and while the dialog is open,
               // since its controls go away with it.
               address = rig::Text(dlg, IDC_DEV_ADDRESS);
               password = rig::Text(dlg, IDC_DEV_PASSWORD);
               name = rig::Text(dlg, IDC_DEV_NAME);
               port = rig::Text(dlg, IDC_DEV_PORT);
               loginTypes = int(::SendDlgItemMessageW(dlg, IDC_DEV_LOGIN_TYPE, CB_GETCOUNT, 0, 0));
               Type(dlg, IDC_DEV_NAME, L"Front");
               Type(dlg, IDC_DEV_ADDRESS, L"192.0.2.77");
               Type(dlg, IDC_DEV_PASSWORD, L"n3w-pass");
               ::SendDlgItemMessageW(dlg, IDC_DEV_AUTO_LOGIN, CB_SETCURSEL, 1, 0);
               SaveShot(dlg, L"device_dialog_add.png");
               PostClick(dlg, IDOK);
           });
    ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
    EXPECT_TRUE(g_boxes.empty()) << Boxes();
    EXPECT_EQ(address, L"192.168.1.10");  // the installation's default device address
    EXPECT_EQ(password, L"57395184");
    EXPECT_EQ(name, L"192.168.1.10");  // a new device is named by its address
    EXPECT_EQ(port, L"9000");
    EXPECT_EQ(loginTypes, 2);

    ASSERT_EQ(DeviceRows(), rowsBefore + 1);
    // The count has just been shown to have grown by one, so the last row is the one this add
    // wrote.
    const int devId = GetLastRowField(L"DeviceInfoMng", L"DevID");
    const CString stored = Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", devId);
    // The row must carry the marker of a protected password, must not contain the typed text
    // anywhere, and must still give that text back when unprotected.
    EXPECT_EQ(stored.Left(6), L"dpapi:");
    EXPECT_EQ(stored.Find(L"n3w-pass"), -1);
    EXPECT_EQ(UnprotectDevicePassword(stored), L"n3w-pass");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"AutoLogin", L"DevID", devId), L"1");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"UserName", L"DevID", devId), L"admin");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"DevType", L"DevID", devId), L"2");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"AreaID", L"DevID", devId), L"1");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"P2PGroupID", L"DevID", devId), L"1");  // the complete group "wlan"

    // The record is found by the typed name. Unlike the row, it holds the password in clear, as
    // the login needs it.
    _SERVER_INFO__* front = Server(L"Front");
    ASSERT_TRUE(front);
    EXPECT_EQ(front->DevID, devId);
    EXPECT_STREQ(front->LoginPsw, L"n3w-pass");
    EXPECT_EQ(front->DevPort, 9000);
    EXPECT_EQ(front->ChannelRows, 0);
    EXPECT_TRUE(front->Rights);
    EXPECT_FALSE(OpenEventHeld(&front->OpenEvent));
    EXPECT_EQ(tree_->GetParentItem(front->TreeItem), tree_->GetRootItem());
    // The lookup by DevID must give the same object as the lookup by name, not a second record for
    // the device.
    EXPECT_EQ(FindServerInfo(devId), front);
    EXPECT_TRUE(MirrorOf(front->TreeItem));

    // What the tree's load reads back of the row.
    device_.ReloadTree();
    // The record is looked up again after the reload; the pointer taken earlier is not used past
    // it.
    ASSERT_TRUE(Server(L"Front"));
    EXPECT_STREQ(Server(L"Front")->LoginPsw, L"n3w-pass");
    if (std::getenv("VISTREL_KEEP_DEVCFG_DB")) {
        // The connection is closed first, so that the copy is made of a file this program no
        // longer has open for writing.
        theApp.m_pConnection.reset();
        ::CopyFileW(theApp.m_strDbPath, (rig::ProgramDir() + L"devcfg_added.mdb").c_str(), FALSE);
    }
}

// Tries one entry per case. A refusal must show exactly its own message, leave the dialog open
// with the typed port and add no row; the one accepted case must add a row without any box.
TEST_F(DeviceCfgTest, RefusalsKeepTheDialogAndTheEntries) {
    struct Case {
        const char* name;
        int loginType;
        std::wstring port, loginName;
        std::wstring box;  // empty: accepted
    } cases[] = {
        {"IP port 65536", 0, L"65536", L"admin", GetLangString(lang::kPortMustBetween0).GetString()},
        {"IP port -1", 0, L"-1", L"admin", GetLangString(lang::kPortMustBetween0).GetString()},
        {"empty port", 1, L"", L"admin", std::wstring(AFX_IDP_PARSE_UINT_TEXT)},
        {"login name with a quote", 0, L"80", L"ad'min",
         (GetLangString(lang::kUserNameDeviceDialog) + GetLangString(lang::kMustNotContainSingle)).GetString()},
        {"TUTK port -1", 1, L"-1", L"admin", L""},
    };
    // The port rule depends on the login type: -1 is refused for type 0 but accepted for type 1,
    // while an empty port is refused for type 1 as well, with MFC's own parse message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        const int rows = DeviceRows();
        bool open = false;
        std::wstring portAfter;
        Script s;
        s.Then([] { return Dialog(133) != nullptr; },
               [&] {
                   HWND dlg = Dialog(133);
                   ::SendDlgItemMessageW(dlg, IDC_DEV_LOGIN_TYPE, CB_SETCURSEL, c.loginType, 0);
                   Type(dlg, IDC_DEV_UID, L"ABC");
                   Type(dlg, IDC_DEV_PORT, c.port);
                   ::SetDlgItemTextW(dlg, IDC_DEV_LOGIN_NAME, c.loginName.c_str());
                   PostClick(dlg, IDOK);
               });
        // The second step is added for refusals alone. In the accepted case no box appears, so a
        // step waiting for one would leave the script unfinished and fail the assertion below.
        if (!c.box.empty())
            s.Then([] { return !g_boxes.empty(); },
                   [&] {
                       HWND dlg = Dialog(133);
                       // Looked at after the box was recorded and before Cancel is clicked, so it
                       // tells whether the refusal itself left the dialog up.
                       open = dlg && ::IsWindowVisible(dlg);
                       portAfter = rig::Text(dlg, IDC_DEV_PORT);
                       PostClick(dlg, IDCANCEL);
                   });
        ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
        if (c.box.empty()) {
            EXPECT_TRUE(g_boxes.empty()) << Boxes();
            EXPECT_EQ(DeviceRows(), rows + 1);
            // The port is held as an unsigned 32-bit number, so -1 is stored as 2^32 - 1 =
            // 4294967295.
            EXPECT_EQ(Column(L"DeviceInfoMng", L"DevPort", L"DevID", GetLastRowField(L"DeviceInfoMng", L"DevID")),
                      L"4294967295");
            continue;
        }
        // Boxes() ends each text with a line break, so equality with one text and one break also
        // shows that no second box came up.
        EXPECT_EQ(Boxes(), c.box + L"\n");
        EXPECT_TRUE(open);
        EXPECT_EQ(portAfter, c.port);
        EXPECT_EQ(DeviceRows(), rows);
    }
}

// Types into the login name and UID fields key by key, then checks both what the fields show and
// what is stored after OK.
TEST_F(DeviceCfgTest, LoginNameTakes31LettersAndDigitsAndTheUidIsFormatted) {
    std::wstring loginName, uid;
    Script s;
    s.Then([] { return Dialog(133) != nullptr; },
           [&] {
               HWND dlg = Dialog(133);
               HWND login = ::GetDlgItem(dlg, IDC_DEV_LOGIN_NAME);
               ::SetWindowTextW(login, L"");
               // Sent as keystrokes because an edit control's length limit acts on typing, not on
               // text set by a program. 33 keys go in and 31 letters must remain.
               Keys(login, std::wstring(32, L'a') + L"-");
               loginName = rig::Text(dlg, IDC_DEV_LOGIN_NAME);
               ::SendDlgItemMessageW(dlg, IDC_DEV_LOGIN_TYPE, CB_SETCURSEL, 1, 0);
               // 20 characters make six groups of three and a rest of two, so the field shows
               // ABC-DEF-GHI-JKL-MNO-PQR-ST.
               Keys(::GetDlgItem(dlg, IDC_DEV_UID), L"ABCDEFGHIJKLMNOPQRST");
               uid = rig::Text(dlg, IDC_DEV_UID);
               Type(dlg, IDC_DEV_NAME, L"ByUid");
               PostClick(dlg, IDOK);
           });
    ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
    EXPECT_EQ(loginName, std::wstring(31, L'a'));
    EXPECT_EQ(uid, L"ABC-DEF-GHI-JKL-MNO-PQR-ST");
    ASSERT_TRUE(Server(L"ByUid"));
    // The hyphens are for display: the record and the row both hold the plain 20 characters.
    EXPECT_STREQ(Server(L"ByUid")->TutkID, L"ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(Server(L"ByUid")->ConnectType, 1);
    EXPECT_EQ(Column(L"DeviceInfoMng", L"TutkID", L"DevID", Server(L"ByUid")->DevID), L"ABCDEFGHIJKLMNOPQRST");
}

// Two devices of the user whose names give one media folder at one port would share their
// recordings and pictures: a name that does (by case, characters a file name cannot hold,
// trailing dots or spaces) is refused on add and on edit; a device keeps its own name.
TEST_F(DeviceCfgTest, ANameWhoseMediaFolderAnotherDeviceHasIsRefused) {
    // The cases build on each other and must keep their order. The first stores "Shop", which the
    // next three clash with; the fifth takes port 34568, which the last case then runs into.
    // "Shop:" is accepted and gets a folder of its own, and "Shop/", "shop?" and "Shop|" are
    // refused because they lead to that same folder.
    struct Case {
        UINT command;  // add, or edit of "Shop"
        const wchar_t* name;
        const wchar_t* port;
        bool refused;
    } cases[] = {
        {ID_AREA_ADD_DEVICE, L"Shop", L"34567", false},
        {ID_AREA_ADD_DEVICE, L"SHOP", L"34567", true},
        {ID_AREA_ADD_DEVICE, L"Shop.", L"34567", true},
        {ID_AREA_ADD_DEVICE, L"Shop ", L"34567", true},
        {ID_AREA_ADD_DEVICE, L"Shop", L"34568", false},  // another port, another folder
        {ID_AREA_ADD_DEVICE, L"Shop:", L"34567", false},
        {ID_AREA_ADD_DEVICE, L"Shop/", L"34567", true},
        {ID_AREA_ADD_DEVICE, L"shop?", L"34567", true},
        {ID_DEVICE_PROPERTIES, L"SHOP", L"34567", false},  // its own folder
        {ID_DEVICE_PROPERTIES, L"Shop|", L"34567", true},
        {ID_DEVICE_PROPERTIES, L"Shop", L"34568", true},
    };
    const std::wstring exists = GetLangString(lang::kServerNameAlreadyExists).GetString();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.command == ID_AREA_ADD_DEVICE ? "add " : "edit ") << c.name << " "
                                        << c.port);
        g_boxes.clear();
        const int rows = DeviceRows();
        // The add and edit dialogs are told apart by this number, so waiting for the right one
        // also shows that the right command ran.
        const int caption = c.command == ID_AREA_ADD_DEVICE ? 133 : 134;
        HTREEITEM item = tree_->GetRootItem();
        int devId = -1;
        if (c.command == ID_DEVICE_PROPERTIES) {
            for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
                _SERVER_INFO__* sv = g_ServerList.GetNext(pos);
                // Ignoring case matters here: once the first edit has renamed the device to
                // "SHOP", later edits still have to find it. The port keeps the "Shop" at 34568
                // out, and the whole-name comparison keeps "Shop:" out.
                if (sv->DevPort == 34567 && _wcsicmp(sv->ServerName, L"Shop") == 0) {
                    item = sv->TreeItem;
                    devId = sv->DevID;
                }
            }
            // Without a match the item would still be the root, and the edit command would go to
            // an area instead of a device.
            ASSERT_NE(devId, -1);
        }
        bool open = false;
        Script s;
        s.Then([&] { return Dialog(caption) != nullptr; },
               [&] {
                   HWND dlg = Dialog(caption);
                   Type(dlg, IDC_DEV_NAME, c.name);
                   Type(dlg, IDC_DEV_PORT, c.port);
                   PostClick(dlg, IDOK);
               });
        // As an accepted entry shows no box, the step that waits for one is added for refusals
        // alone.
        if (c.refused)
            s.Then([] { return !g_boxes.empty(); },
                   [&] {
                       HWND dlg = Dialog(caption);
                       open = dlg && ::IsWindowVisible(dlg);
                       PostClick(dlg, IDCANCEL);
                   });
        ASSERT_TRUE(RunCommand(c.command, item, s));
        if (!c.refused) {
            EXPECT_TRUE(g_boxes.empty()) << Boxes();
            // An accepted add brings one row more, an accepted edit leaves the count as it was.
            EXPECT_EQ(DeviceRows(), rows + (c.command == ID_AREA_ADD_DEVICE ? 1 : 0));
            continue;
        }
        EXPECT_EQ(Boxes(), exists + L"\n");
        EXPECT_TRUE(open);
        EXPECT_EQ(DeviceRows(), rows);
        if (devId != -1) {
            // Both refused edits come after the accepted rename, so the row must still hold "SHOP"
            // and the old port.
            EXPECT_EQ(Column(L"DeviceInfoMng", L"ServerName", L"DevID", devId), L"SHOP");
            EXPECT_EQ(Column(L"DeviceInfoMng", L"DevPort", L"DevID", devId), L"34567");
        }
    }
}

// A stored device whose media folder another stored device already shares (rows kept
// from before the check) can still be edited while it keeps that folder; a folder it
// would newly share is refused.
TEST_F(DeviceCfgTest, ADeviceSharingItsStoredMediaFolderCanStillBeEdited) {
    // The two names differ in case alone and so give one folder at one port: the clash that the
    // dialog itself would refuse.
    AddDevice(L"1", L"GATE");  // same port as Gate
    // The edits run one after another on the same device. Changing the address, or the case of the
    // name, keeps the folder it already shares; "Old" belongs to a further device and would be a
    // new clash.
    struct Case {
        const wchar_t* name;
        const wchar_t* address;
        bool refused;
    } cases[] = {
        {L"Gate", L"192.0.2.9", false},  // only the address
        {L"gate", L"192.0.2.10", false},
        {L"Old", L"192.0.2.11", true},
    };
    const std::wstring exists = GetLangString(lang::kServerNameAlreadyExists).GetString();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.address);
        g_boxes.clear();
        const CString before = Column(L"DeviceInfoMng", L"DevIP", L"DevID", gate_);
        Script s;
        s.Then([] { return Dialog(134) != nullptr; },
               [&] {
                   HWND dlg = Dialog(134);
                   Type(dlg, IDC_DEV_NAME, c.name);
                   Type(dlg, IDC_DEV_ADDRESS, c.address);
                   PostClick(dlg, IDOK);
               });
        // A refusal leaves the dialog open with its box shown; an accepted entry closes it
        // before this step.
        s.Then([] { return !g_boxes.empty(); }, [] { PostClick(Dialog(134), IDCANCEL); });
        // The result is not asserted here, since an unfinished script is the expected outcome of
        // an accepted entry. The item is found by DevID because the second case changes the name
        // from "Gate" to "gate".
        const bool cancelled = RunCommand(ID_DEVICE_PROPERTIES, FindServerInfo(gate_)->TreeItem, s);
        EXPECT_EQ(cancelled, c.refused);
        if (c.refused) {
            EXPECT_EQ(Boxes(), exists + L"\n");
            EXPECT_EQ(Column(L"DeviceInfoMng", L"DevIP", L"DevID", gate_), before);
        } else {
            EXPECT_TRUE(g_boxes.empty()) << Boxes();
            EXPECT_EQ(Column(L"DeviceInfoMng", L"DevIP", L"DevID", gate_), CString(c.address));
            EXPECT_EQ(Column(L"DeviceInfoMng", L"ServerName", L"DevID", gate_), CString(c.name));
        }
    }
}

// Edits a device in several ways and checks that its channels go when the edit makes it reach
// another device, and stay otherwise.
TEST_F(DeviceCfgTest, ConnectionChangesDropTheChannelRowsOfTheDeviceReachedBefore) {
    // What counts depends on how the device is reached: for a TUTK device the UID, for an IP
    // device its port among others. The cases run in order on the same two devices, so Tut still
    // has its one channel when the third case gives it another UID, and Gate still has two when
    // the last one moves its port.
    struct Case {
        const wchar_t* device;
        int devId;
        bool portChanged;
        const wchar_t* uid;  // typed when set
        int channelsAfter;
    } cases[] = {
        {L"Tut", tut_, true, nullptr, 1},                   // a TUTK device's port does not count
        {L"Tut", tut_, false, L"TUTK0000000000000001", 1},  // the same camera
        {L"Tut", tut_, false, L"TUTK0000000000000002", 0},  // another camera
        {L"Gate", gate_, false, nullptr, 2},                // only the name changed
        {L"Gate", gate_, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        g_boxes.clear();
        Script s;
        s.Then([] { return Dialog(134) != nullptr; },
               [&] {
                   HWND dlg = Dialog(134);
                   // Just the fields the case names are typed; the others go back as the dialog
                   // loaded them, which must not count as a change.
                   if (c.portChanged) Type(dlg, IDC_DEV_PORT, L"8100");
                   if (c.uid) Type(dlg, IDC_DEV_UID, c.uid);
                   PostClick(dlg, IDOK);
               });
        ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Item(c.device), s));
        EXPECT_TRUE(g_boxes.empty()) << Boxes();
        EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", c.devId), c.channelsAfter);
        _SERVER_INFO__* server = Server(c.device);
        ASSERT_TRUE(server);
        int items = 0;
        // Channels are held in three places, the rows, the child items and the ChannelRows count
        // of the record, and an edit has to keep all three in step.
        for (HTREEITEM ch = tree_->GetChildItem(server->TreeItem); ch; ch = tree_->GetNextSiblingItem(ch)) ++items;
        EXPECT_EQ(items, c.channelsAfter);
        EXPECT_EQ(server->ChannelRows, c.channelsAfter);
        if (c.portChanged) {
            EXPECT_EQ(server->DevPort, 8100);
        }
        EXPECT_EQ(server->RestorePending, 0);
    }
    // The stored password stays readable through the edit.
    EXPECT_EQ(UnprotectDevicePassword(Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", gate_)), L"s3cret");
}

// Opens the dialog on a device marked as logging in and presses OK over a changed name, which must
// reach neither the record nor the row.
TEST_F(DeviceCfgTest, ADeviceThatIsLoggingInOpensReadOnlyAndOkStoresNothing) {
    _SERVER_INFO__* gate = Server(L"Gate");
    // The flag is set by hand, so the device counts as logging in without any login having been
    // started. It is cleared again after the command.
    gate->LoggingIn = 1;
    bool nameEnabled = true, portEnabled = true;
    Script s;
    s.Then([] { return Dialog(134) != nullptr; },
           [&] {
               HWND dlg = Dialog(134);
               nameEnabled = Enabled(dlg, IDC_DEV_NAME);
               portEnabled = Enabled(dlg, IDC_DEV_PORT);
               ::SetDlgItemTextW(dlg, IDC_DEV_NAME, L"Changed");
               // SetDlgItemTextW changes a disabled control too, so at OK the field really does
               // hold "Changed". Disabled fields alone would therefore not keep the name from
               // being stored.
               PostClick(dlg, IDOK);
           });
    ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Item(L"Gate"), s));
    gate->LoggingIn = 0;
    EXPECT_FALSE(nameEnabled);
    EXPECT_FALSE(portEnabled);
    EXPECT_STREQ(gate->ServerName, L"Gate");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"ServerName", L"DevID", gate_), L"Gate");
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", gate_), 2);
}

// Makes the write of the row fail for an add and for an edit. In both the dialog must stay open,
// and records, tree items and channel rows must be as before.
TEST_F(DeviceCfgTest, FailedWritesKeepTheDialogAndChangeNothing) {
    const int servers = Servers();
    HTREEITEM root = tree_->GetRootItem();
    // The root's direct children are counted, as an item added ahead of the failed write would
    // show up there even with no record behind it.
    int children = 0;
    for (HTREEITEM c = tree_->GetChildItem(root); c; c = tree_->GetNextSiblingItem(c)) ++children;
    // With the table under another name, statements on DeviceInfoMng fail. It gets its name back
    // before the checks below.
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DeviceInfoMng RENAME TO DeviceInfoAside"));
    // The casts give both ids one type, which the braced list needs in order to be looped over.
    for (UINT command : {UINT(ID_AREA_ADD_DEVICE), UINT(ID_DEVICE_PROPERTIES)}) {
        SCOPED_TRACE(command);
        // Cleared for each command, or the error from the add would satisfy the wait of the edit
        // before that edit had failed.
        g_dbErrors.clear();
        const int caption = command == ID_AREA_ADD_DEVICE ? 133 : 134;
        bool open = false;
        Script s;
        s.Then([&] { return Dialog(caption) != nullptr; },
               [&] {
                   HWND dlg = Dialog(caption);
                   Type(dlg, IDC_DEV_NAME, L"Renamed");
                   Type(dlg, IDC_DEV_ADDRESS, L"192.0.2.99");
                   PostClick(dlg, IDOK);
               })
            .Then([] { return !g_dbErrors.empty(); },
                  [&] {
                      HWND dlg = Dialog(caption);
                      open = dlg && ::IsWindowVisible(dlg);
                      PostClick(dlg, IDCANCEL);
                  });
        ASSERT_TRUE(RunCommand(command, command == ID_AREA_ADD_DEVICE ? root : Item(L"Gate"), s));
        EXPECT_TRUE(open);
    }
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DeviceInfoAside RENAME TO DeviceInfoMng"));
    EXPECT_EQ(Servers(), servers);
    int after = 0;
    for (HTREEITEM c = tree_->GetChildItem(root); c; c = tree_->GetNextSiblingItem(c)) ++after;
    EXPECT_EQ(after, children);
    EXPECT_FALSE(Item(L"Renamed"));
    EXPECT_STREQ(Server(L"Gate")->DevIP, L"192.0.2.7");
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", gate_), 2);
}

// Edits two stored devices while TUTK is switched off: what the dialog then hides or disables must
// not alter the stored type or connection.
TEST_F(DeviceCfgTest, ADevType0DeviceKeepsItsTypeAndTutkOffHidesTheUid) {
    // Switched off before the command, so that the dialog is already opened in this state.
    theApp.m_bEnableTutk = 0;
    int loginTypes = 0;
    bool uidVisible = true, loginTypeEnabled = true;
    Script s;
    s.Then([] { return Dialog(134) != nullptr; },
           [&] {
               HWND dlg = Dialog(134);
               loginTypes = int(::SendDlgItemMessageW(dlg, IDC_DEV_LOGIN_TYPE, CB_GETCOUNT, 0, 0));
               uidVisible =
                   Visible(dlg, IDC_DEV_UID) || Visible(dlg, IDC_DEV_UID_LABEL) || Visible(dlg, IDC_DEV_UID_FRAME);
               loginTypeEnabled = Enabled(dlg, IDC_DEV_LOGIN_TYPE);
               SaveShot(dlg, L"device_dialog_tutk_off.png");
               Type(dlg, IDC_DEV_NAME, L"Older");
               PostClick(dlg, IDOK);
           });
    ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Item(L"Old"), s));
    EXPECT_TRUE(g_boxes.empty()) << Boxes();
    // The add dialog of the first test offers two login types; with TUTK off one is left and the
    // list is disabled.
    EXPECT_EQ(loginTypes, 1);
    EXPECT_FALSE(uidVisible);
    EXPECT_FALSE(loginTypeEnabled);
    EXPECT_EQ(Column(L"DeviceInfoMng", L"DevType", L"DevID", old_), L"0");
    // New devices get type 2, so an edit that wrote the type of a new device would show here. The
    // record is found under its new name, which proves that the edit was stored.
    EXPECT_EQ(Server(L"Older")->DevType, 0);

    // A TUTK device opened with TUTK off keeps its login type.
    Script t;
    t.Then([] { return Dialog(134) != nullptr; }, [&] { PostClick(Dialog(134), IDOK); });
    ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Item(L"Tut"), t));
    EXPECT_TRUE(g_boxes.empty()) << Boxes();
    EXPECT_EQ(Column(L"DeviceInfoMng", L"ConnectType", L"DevID", tut_), L"1");
    // Had the connection type fallen back to IP, the device would count as another one and its
    // channel row would be dropped.
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", tut_), 1);
}

TEST_F(DeviceCfgTest, APasswordThatDoesNotReadBackIsReportedAndNothingIsKept) {
    // The row's password is spoilt behind the dialog's back, as a faulty store would.
    ASSERT_TRUE(
        ExecuteSql(L"CREATE TRIGGER spoil AFTER INSERT ON DeviceInfoMng BEGIN "
                   L"UPDATE DeviceInfoMng SET LoginPsw = 'dpapi:AAAA' WHERE DevID = NEW.DevID; END"));
    // Counted before the add. The trigger fires within the add's own insert, so the row has
    // changed by the time the dialog reads it back.
    const int rows = DeviceRows(), servers = Servers();
    bool open = false;
    Script s;
    s.Then([] { return Dialog(133) != nullptr; }, [] { PostClick(Dialog(133), IDOK); })
        .Then([] { return !g_boxes.empty(); },
              [&] {
                  open = Dialog(133) != nullptr;
                  PostClick(Dialog(133), IDCANCEL);
              });
    ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
    EXPECT_TRUE(open);
    // One word of the message is searched for, not the whole text; the full message is added to
    // the output if the check fails.
    EXPECT_NE(Boxes().find(L"protected"), std::wstring::npos) << Boxes();
    // The insert did take place, so an unchanged count means that the row was taken out again.
    EXPECT_EQ(DeviceRows(), rows);
    EXPECT_EQ(Servers(), servers);
}

// A box shown while the row is written runs a message loop: what other windows write
// meanwhile (a channel renamed here) stays stored when the row is rolled back, and the
// box comes after the rollback.
namespace {
// Stands in for the message box. It writes first and records the box afterwards, so the write is
// made by the time a script step sees the box and goes on.
int RenameChannelWhileTheBoxIsUp(const CString& text, const CString& caption, UINT style) {
    ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = 'kept' WHERE ChName = 'CH02'");
    return RecordBox(text, caption, style);
}
}  // namespace

TEST_F(DeviceCfgTest, WhatOtherWindowsWriteWhileTheBoxIsUpIsKept) {
    ASSERT_TRUE(
        ExecuteSql(L"CREATE TRIGGER spoil AFTER INSERT ON DeviceInfoMng BEGIN "
                   L"UPDATE DeviceInfoMng SET LoginPsw = 'dpapi:AAAA' WHERE DevID = NEW.DevID; END"));
    // From here on, any box the dialog shows also renames the channel. The usual RecordBox is put
    // back after the command.
    ClientDialogs().showMessageBox = RenameChannelWhileTheBoxIsUp;
    const int rows = DeviceRows();
    Script s;
    s.Then([] { return Dialog(133) != nullptr; }, [] { PostClick(Dialog(133), IDOK); })
        .Then([] { return !g_boxes.empty(); }, [] { PostClick(Dialog(133), IDCANCEL); });
    ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
    ClientDialogs().showMessageBox = RecordBox;
    EXPECT_NE(Boxes().find(L"protected"), std::wstring::npos) << Boxes();
    EXPECT_EQ(DeviceRows(), rows);
    // Had the box come before the rollback, the rename would have been part of the same
    // transaction and gone with the row.
    EXPECT_EQ(CountRows(L"SELECT * FROM CarmeraInfoMng WHERE ChName = 'kept'"), 1);
}

// Another program reads the database past the busy wait, so the add's commit fails: the
// dialog stays, no device is added, and what is written afterwards is stored rather than
// left inside a transaction that the close drops.
TEST_F(DeviceCfgTest, AnAddWhoseCommitFailsLeavesLaterWritesStored) {
    SleepHook hook;  // the busy wait gives up at once
    CString error;
    // The registered connection is let go before its owner is reset, so that nothing refers to it
    // once it is closed.
    SetDbConnection(nullptr);
    theApp.m_pConnection.reset();
    ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
    const int rows = DeviceRows(), servers = Servers();
    std::string why;
    // A second connection to the same file plays the other program.
    auto reader = vistrel::db::Connection::Open(vistrel::WideToUtf8(theApp.m_strDbPath.str()), "qorda",
                                                vistrel::db::Connection::Mode::OpenExisting, &why);
    ASSERT_TRUE(reader) << why;
    // In SQLite a plain BEGIN takes no lock yet. The SELECT that follows takes the read lock, and
    // the open transaction holds it until the COMMIT further down, which is what keeps the add
    // from committing.
    ASSERT_TRUE(reader->Execute("BEGIN"));
    ASSERT_TRUE(reader->Query("SELECT * FROM DeviceInfoMng")->IsOpen());
    g_dbErrors.clear();
    bool open = false;
    Script s;
    s.Then([] { return Dialog(133) != nullptr; },
           [] {
               Type(Dialog(133), IDC_DEV_NAME, L"Locked");
               PostClick(Dialog(133), IDOK);
           })
        .Then([] { return !g_dbErrors.empty(); },
              [&] {
                  open = Dialog(133) != nullptr;
                  PostClick(Dialog(133), IDCANCEL);
              });
    ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
    EXPECT_TRUE(open);
    EXPECT_EQ(Servers(), servers);
    EXPECT_FALSE(Item(L"Locked"));
    // Ends the read transaction and with it the lock, so that the update below can be committed.
    ASSERT_TRUE(reader->Execute("COMMIT"));
    EXPECT_EQ(DeviceRows(), rows);
    EXPECT_TRUE(ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = 'later' WHERE ChName = 'CH02'"));

    // Closing drops whatever is still in an open transaction. After the reopening, the rename is
    // found only if it was really committed.
    theApp.m_pConnection.reset();
    ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
    EXPECT_EQ(CountRows(L"SELECT * FROM CarmeraInfoMng WHERE ChName = 'later'"), 1);
    EXPECT_EQ(DeviceRows(), rows);
}

// Passwords an older client stored in clear are protected once the tree has read them.
TEST_F(DeviceCfgTest, PasswordsStoredInClearAreProtectedWhenLoaded) {
    // There is no reload here: the fixture has already loaded the tree, and these two rows must
    // have been converted by that load.
    for (int devId : {old_, tut_}) {
        const CString stored = Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", devId);
        EXPECT_TRUE(IsProtectedDevicePassword(stored)) << CW2A(stored);
        EXPECT_EQ(UnprotectDevicePassword(stored), L"pw");
    }
    EXPECT_STREQ(Server(L"Old")->LoginPsw, L"pw");
    EXPECT_EQ(Server(L"Old")->PasswordUnreadable, 0);
    EXPECT_EQ(UnprotectDevicePassword(Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", gate_)), L"s3cret");
}

// So are the P2P servers' passwords, by the same load: a protected one, and one that does not
// unprotect here, stay as they are.
TEST_F(DeviceCfgTest, P2PServerPasswordsStoredInClearAreProtectedWhenLoaded) {
    // Protected by the running user, so it can be unprotected here, in contrast to the "Foreign"
    // row.
    const CString kept = ProtectDevicePassword(L"k3pt");
    // The clear member is what unprotecting has to give after the load, whatever form the stored
    // text had before.
    const struct {
        const wchar_t* name;
        CString stored, clear;
    } rows[] = {{L"Old", L"r3lay", L"r3lay"},
                {L"Kept", kept, L"k3pt"},
                {L"Foreign", L"dpapi:aGVsbG8=", L""},
                {L"Empty", L"", L""}};
    std::vector<int> ids;
    for (const auto& r : rows) {
        ids.push_back(
            int(ExecuteInsert(L"INSERT INTO P2PServer (ServerName, ServerIP, UserName, UserPsw, ServerType) "
                              L"VALUES (?, '198.51.100.9', 'u', ?, 0)",
                              {r.name, r.stored})));
        ASSERT_GT(ids.back(), 0);
    }
    // NULL passwords must stay NULL, so they are counted before and after the load.
    const int unset = CountRows(L"SELECT * FROM P2PServer WHERE UserPsw IS NULL");  // a new database's servers
    device_.ReloadTree();
    EXPECT_EQ(CountRows(L"SELECT * FROM P2PServer WHERE UserPsw IS NULL"), unset);
    for (size_t i = 0; i < ids.size(); ++i) {
        const CString now = Column(L"P2PServer", L"UserPsw", L"ID", ids[i]);
        EXPECT_TRUE(IsProtectedDevicePassword(now)) << CW2A(rows[i].name);
        EXPECT_EQ(UnprotectDevicePassword(now), rows[i].clear) << CW2A(rows[i].name);
    }
    // Protecting the same password again would give a different text, so an exact match shows that
    // the row was not rewritten.
    EXPECT_EQ(Column(L"P2PServer", L"UserPsw", L"ID", ids[1]), kept);
    EXPECT_EQ(Column(L"P2PServer", L"UserPsw", L"ID", ids[2]), L"dpapi:aGVsbG8=") << "left for its owner";
}

// A protected password that does not unprotect here (the database came from another Windows
// user) is asked for before a login; the stored text never goes to the device.
TEST_F(DeviceCfgTest, AStoredPasswordThatDoesNotUnprotectIsAskedForBeforeALogin) {
    ASSERT_TRUE(ExecuteSql(L"UPDATE DeviceInfoMng SET LoginPsw = 'dpapi:aGVsbG8=' WHERE DevID = ?", {gate_}));
    // The row was changed directly, so the record learns of it through a load.
    device_.ReloadTree();
    _SERVER_INFO__* gate = Server(L"Gate");
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->PasswordUnreadable, 1);
    EXPECT_STREQ(gate->LoginPsw, L"");
    EXPECT_EQ(Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", gate_), L"dpapi:aGVsbG8=") << "left for its owner";

    // Declined: no login.
    g_boxes.clear();
    // The answer the next box gets: the operator declines to enter a password.
    g_answers = {IDCANCEL};
    device_.LoginDevice(Item(L"Gate"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kStoredPasswordDeviceCannot).GetString());
    EXPECT_EQ(gate->LoggingIn, 0);

    // Given in the device dialog: stored protected, then used for the login.
    g_boxes.clear();
    // Starts as a dash, so that a step that did not read the field cannot pass for an empty one.
    std::wstring shown = L"-";
    Script s;
    s.Then([] { return Dialog(134) != nullptr; },
           [&] {
               HWND dlg = Dialog(134);
               shown = rig::Text(dlg, IDC_DEV_PASSWORD);
               Type(dlg, IDC_DEV_PASSWORD, L"n3w");
               PostClick(dlg, IDOK);
           });
    // The login itself opens the device dialog here, so the script runs around LoginDevice instead
    // of a tree command.
    s.Run([&] { device_.LoginDevice(Item(L"Gate")); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(shown, L"") << "the dialog shows no stored text";
    EXPECT_EQ(gate->PasswordUnreadable, 0);
    EXPECT_STREQ(gate->LoginPsw, L"n3w");
    EXPECT_EQ(UnprotectDevicePassword(Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", gate_)), L"n3w");
    EXPECT_EQ(gate->LoggingIn, 1);
    // The login block is built from the password just typed, so the same call that asked for it
    // also went on to log in.
    EXPECT_STREQ(gate->LoginBlock.password, "n3w");
    device_.LogoutDevice(Item(L"Gate"));
    gate->LoggingIn = 0;
}

// A type-1 device logs in with the first 8 bytes of its password: a longer one is stored,
// and the operator is told.
TEST_F(DeviceCfgTest, ALongPasswordOfATypeOneDeviceIsStoredWithAWarning) {
    struct Case {
        int devType;
        const wchar_t* password;
        bool warned;
    } cases[] = {{1, L"12345678", false}, {1, L"123456789", true}, {2, L"123456789", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.devType << " " << CW2A(c.password));
        // The type is set in the row and in the record, since no reload follows that would bring
        // them together.
        ASSERT_TRUE(ExecuteSql(L"UPDATE DeviceInfoMng SET DevType = ? WHERE DevID = ?", {c.devType, old_}));
        Server(L"Old")->DevType = BYTE(c.devType);
        g_boxes.clear();
        Script s;
        s.Then([] { return Dialog(134) != nullptr; },
               [&] {
                   HWND dlg = Dialog(134);
                   Type(dlg, IDC_DEV_PASSWORD, c.password);
                   PostClick(dlg, IDOK);
               });
        ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Item(L"Old"), s));
        EXPECT_EQ(g_boxes.size(), c.warned ? 1u : 0u) << Boxes();
        if (c.warned && !g_boxes.empty()) {
            EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kDeviceTakesOnly8).GetString());
        }
        // Despite the warning, the password is kept at its full length in the record and in the
        // row, not cut to 8.
        EXPECT_STREQ(Server(L"Old")->LoginPsw, c.password);
        EXPECT_EQ(UnprotectDevicePassword(Column(L"DeviceInfoMng", L"LoginPsw", L"DevID", old_)), c.password);
    }
}

// The device record holds 31 characters of address: the edit takes no more, and a longer
// text put there (as a stored one is) is refused with the dialog and its entries kept. What
// is accepted is stored, held and used for the login whole.
TEST_F(DeviceCfgTest, AnAddressLongerThanTheRecordHoldsIsRefused) {
    const std::wstring refusal =
        (GetLangString(lang::kAddressDeviceDialog) + L" " + GetLangString(lang::kMost31Characters)).GetString();
    // The limit counts characters, not bytes. The character repeated in the last two cases takes
    // two bytes in code page 936, so 31 of them make 62 bytes and are still accepted, while 32 are
    // refused.
    struct Case {
        const char* name;
        std::wstring address;
        bool accepted;
    } cases[] = {
        {"31 ASCII", L"nvr-entrance.site-a.example.org", true},
        {"32 ASCII", L"nvr-entrance2.site-a.example.org", false},
        {"63 ASCII", L"nvr-" + std::wstring(55, L'x') + L".org", false},
        {"31 of code page 936", std::wstring(31, L'\x76D1'), true},
        {"32 of code page 936", std::wstring(32, L'\x76D1'), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        const int rows = DeviceRows();
        // A new name for each case, Far1, Far2 and so on, so that the record can be found by name
        // and no two devices would share a media folder.
        const std::wstring name = L"Far" + std::to_wstring(++n);
        std::wstring typed, kept;
        bool open = false;
        Script s;
        s.Then([] { return Dialog(133) != nullptr; },
               [&] {
                   HWND dlg = Dialog(133);
                   Type(dlg, IDC_DEV_NAME, name);
                   Type(dlg, IDC_DEV_ADDRESS, c.address);
                   typed = rig::Text(dlg, IDC_DEV_ADDRESS);
                   ::SetDlgItemTextW(dlg, IDC_DEV_ADDRESS, c.address.c_str());
                   // By now the field holds the whole address again: the typed text was cut at 31,
                   // but text set by a program passes the edit's limit. OK therefore has to check
                   // the length itself.
                   PostClick(dlg, IDOK);
               });
        if (!c.accepted)
            s.Then([] { return !g_boxes.empty(); },
                   [&] {
                       HWND dlg = Dialog(133);
                       open = dlg && ::IsWindowVisible(dlg);
                       kept = rig::Text(dlg, IDC_DEV_ADDRESS);
                       PostClick(dlg, IDCANCEL);
                   });
        ASSERT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), s));
        // For an address of 31 characters substr gives back all of it; for 32 or 63 it gives what
        // the edit let through.
        EXPECT_EQ(typed, c.address.substr(0, 31));
        if (!c.accepted) {
            EXPECT_EQ(Boxes(), refusal + L"\n");
            EXPECT_TRUE(open);
            EXPECT_EQ(kept, c.address);
            EXPECT_EQ(DeviceRows(), rows);
            continue;
        }
        EXPECT_TRUE(g_boxes.empty()) << Boxes();
        _SERVER_INFO__* s2 = Server(name.c_str());
        ASSERT_TRUE(s2);
        EXPECT_EQ(std::wstring(Column(L"DeviceInfoMng", L"DevIP", L"DevID", s2->DevID).GetString()), c.address);
        EXPECT_EQ(std::wstring(s2->DevIP), c.address);
        device_.LoginDevice(s2->TreeItem);
        EXPECT_EQ(s2->LoggingIn, 1);
        // The block holds the address as GBK bytes, so the 31 wide characters of the fourth case
        // must arrive as 62 bytes without being cut.
        EXPECT_EQ(std::string(s2->LoginBlock.address), vistrel::WideToGbk(c.address));
        device_.LogoutDevice(s2->TreeItem);
        s2->LoggingIn = 0;
    }
}

// A stored address longer than the record holds (written before the edit was held to it) is
// not cut: the device does not log in, the event list says why, the device dialog shows
// and keeps the stored text until a fitting one is given.
TEST_F(DeviceCfgTest, AStoredAddressLongerThanTheRecordHoldsIsReportedNotCut) {
    const std::wstring refusal =
        (GetLangString(lang::kAddressDeviceDialog) + L" " + GetLangString(lang::kMost31Characters)).GetString();
    // 36 characters, five more than the record holds.
    const std::wstring stored = L"nvr-main-entrance.site-a.example.org";
    ASSERT_TRUE(ExecuteSql(L"UPDATE DeviceInfoMng SET DevIP = ? WHERE DevID = ?", {stored.c_str(), gate_}));
    device_.ReloadTree();
    _SERVER_INFO__* gate = Server(L"Gate");
    ASSERT_TRUE(gate);
    rig::MessageSink events;
    std::vector<std::wstring> texts;
    const UINT kRow = WM_APP + 77;
    events.onMessage = [&](const rig::MessageSink::Message& m) {
        // The row travels as an object named by the message's lParam, and Take hands it over to
        // the sink. Messages that carry no such row give nothing and are passed over.
        auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
        if (!row) return;
        texts.push_back(row->text.GetString());
    };
    SetEventListWindow(events.hwnd(), kRow);
    device_.LoginDevice(gate->TreeItem);
    // The log rows arrive as messages, so the sink has to see them before it is taken off as the
    // event list window and before texts is checked.
    events.Seen();
    // The sink is a local of this test, so its window must not stay registered as the event list.
    SetEventListWindow(nullptr, 0);
    EXPECT_EQ(gate->LoggingIn, 0);
    EXPECT_EQ(texts, std::vector<std::wstring>{refusal});

    // The dialog shows the stored text; OK refuses it and stores nothing.
    g_boxes.clear();
    std::wstring shown;
    Script s;
    s.Then([] { return Dialog(134) != nullptr; },
           [&] {
               shown = rig::Text(Dialog(134), IDC_DEV_ADDRESS);
               // OK is pressed without touching the field, so it is the stored address itself that
               // gets refused.
               PostClick(Dialog(134), IDOK);
           })
        .Then([] { return !g_boxes.empty(); }, [&] { PostClick(Dialog(134), IDCANCEL); });
    ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, gate->TreeItem, s));
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(Boxes(), refusal + L"\n");
    EXPECT_EQ(std::wstring(Column(L"DeviceInfoMng", L"DevIP", L"DevID", gate_).GetString()), stored);

    // A fitting address is stored and used.
    g_boxes.clear();
    // A second script, as the first one has already been run.
    Script fix;
    fix.Then([] { return Dialog(134) != nullptr; },
             [&] {
                 Type(Dialog(134), IDC_DEV_ADDRESS, L"nvr-main.site-a.example.org");
                 PostClick(Dialog(134), IDOK);
             });
    ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, gate->TreeItem, fix));
    EXPECT_TRUE(g_boxes.empty()) << Boxes();
    EXPECT_EQ(Column(L"DeviceInfoMng", L"DevIP", L"DevID", gate_), L"nvr-main.site-a.example.org");
    device_.LoginDevice(gate->TreeItem);
    EXPECT_EQ(gate->LoggingIn, 1);
    EXPECT_STREQ(gate->LoginBlock.address, "nvr-main.site-a.example.org");
    device_.LogoutDevice(gate->TreeItem);
    gate->LoggingIn = 0;

    // A device reached by UID does not check its address: OK keeps the stored text whole, and
    // the next open still shows it whole, so a switch to IP login is refused, not cut.
    ASSERT_TRUE(ExecuteSql(L"UPDATE DeviceInfoMng SET DevIP = ? WHERE DevID = ?", {stored.c_str(), tut_}));
    device_.ReloadTree();
    // Two rounds, because an address cut by the first OK would come to light at the latest when
    // the second opens the dialog.
    for (int ok = 1; ok <= 2; ++ok) {
        SCOPED_TRACE("OK number " + std::to_string(ok));
        g_boxes.clear();
        shown.clear();
        Script t;
        t.Then([] { return Dialog(134) != nullptr; },
               [&] {
                   shown = rig::Text(Dialog(134), IDC_DEV_ADDRESS);
                   PostClick(Dialog(134), IDOK);
               });
        ASSERT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Item(L"Tut"), t));
        EXPECT_TRUE(g_boxes.empty()) << Boxes();
        EXPECT_EQ(shown, stored);
        EXPECT_EQ(std::wstring(Column(L"DeviceInfoMng", L"DevIP", L"DevID", tut_).GetString()), stored);
        _SERVER_INFO__* tut = Server(L"Tut");
        ASSERT_TRUE(tut);
        // The record marks the address as too long and leaves its own copy empty instead of
        // keeping the first 31 characters, which would name another host.
        EXPECT_EQ(tut->AddressTooLong, 1);
        EXPECT_STREQ(tut->DevIP, L"");
    }
}
