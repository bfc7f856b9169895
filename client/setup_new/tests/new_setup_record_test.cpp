// The recording-parameter, OSD overlay, recycle and PTZ pages in both frames:
// lists looked up by value, values without an entry going back as read, and
// the records and bytes the stand-in holds after each Set.
#include <gtest/gtest.h>

#include <functional>

#include "lang_ids.h"
#include "v2_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Selects by the value attached to an entry, not by its position. Without a match the selection
// stays as it was, and with duplicates the last one wins. SetCurSel sends no change notification,
// so the page learns of the new value only when it reads its controls.
void PickData(CComboBox& combo, DWORD_PTR value) {
    for (int i = 0; i < combo.GetCount(); ++i)
        if (combo.GetItemData(i) == value) combo.SetCurSel(i);
}

// Gives an empty string when nothing is selected, because GetLBText must not be called with index
// -1.
std::wstring SelText(CComboBox& combo) {
    CString t;
    if (combo.GetCurSel() >= 0) combo.GetLBText(combo.GetCurSel(), t);
    return t.GetString();
}

// IsWindowVisible also needs the parents to be visible, so this is meaningful only while the page
// is shown. A control that does not exist counts as not visible.
bool Visible(CWnd& page, int id) { return ::IsWindowVisible(::GetDlgItem(page.m_hWnd, id)) != 0; }

// The second argument is pasted into the middle of the device text, so it has to begin with a
// comma. The patches are joined by the caller, and an empty string gives an empty list.
Device Recorder(const std::string& patches, const std::string& more = "") {
    Device d;
    d.rights = RightsHex(true, true, false);
    d.extra = ",\"channels\":8,\"audio_in\":4" + more + ",\"config_patches\":[" + patches + "]";
    return d;
}

}  // namespace

TEST_F(V2SetupTest, RecordingParametersByValueInTheNewForm) {
    // Channel 1: pre-alarm 20, expiry 61; channel 2: expiry 0.
    Login(Recorder(ItemPatch(0x502, 0, 8, "1400") + "," + ItemPatch(0x502, 0, 12, "3d00") + "," +
                   ItemPatch(0x502, 1, 12, "0000")));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewRecordBase& p = f.m_dlgRecordBase;
    Script s;
    // The window handle is tested first because the condition can be asked before the frame has
    // been created; the button calls after it need a live window.
    auto ready = [&] { return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible(); };
    s.Then(ready, [&] { f.m_treePages.SelectItem(f.m_treePages.GetChildItem(NewSetupTest::Branch(f, 801))); });
    s.Then([&] { return f.CurrentPage() == &p && ready(); },
           [&] {
               // The patch 1400 is low byte first, 0x0014 = 20, and 3d00 is 0x003d = 61.
               EXPECT_EQ(SelText(p.m_comboPre), L"20");
               EXPECT_EQ(p.m_comboExpiry.GetCurSel(), CB_ERR);  // 61 has no entry
               EXPECT_EQ(p.m_comboChannel.GetCount(), 8);
               EXPECT_TRUE(Visible(p, IDC_NEW_REC_AUDIO));
               Pick(p.m_comboChannel, 1);
           });
    // Changing the channel starts a new read, so the step also waits for m_bLoaded before it looks
    // at the lists.
    s.Then([&] { return ready() && p.m_bLoaded; },
           [&] {
               // An expiry of 0 has an entry of its own, unlike the 61 of channel 1, which selects
               // nothing.
               EXPECT_EQ(SelText(p.m_comboExpiry), GetLangString(lang::kNever).GetString());
               // The index counts from 0, so 4 is channel 5, the first one beyond the four audio
               // inputs. Its audio switch and label must disappear.
               Pick(p.m_comboChannel, 4);  // channel 5 of 4 audio channels
           });
    s.Then([&] { return ready() && p.m_bLoaded; },
           [&] {
               EXPECT_FALSE(Visible(p, IDC_NEW_REC_AUDIO));
               EXPECT_FALSE(Visible(p, IDC_NEW_REC_AUDIO_LABEL));
               Pick(p.m_comboChannel, 0);
           });
    s.Then([&] { return ready() && p.m_bLoaded; },
           [&] {
               // Only this one value is changed, on a record whose expiry has no selection.
               PickData(p.m_comboPost, 60);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then(ready, [&] {
        EXPECT_EQ(ItemSets("0x502", 0).size(), 1u);
        const std::vector<uint8_t> st = Stored(0x502, 0);
        // Byte 8 keeps the 20, byte 10 takes the new 60, and byte 12 still holds the 61 that the
        // list could not show.
        EXPECT_EQ(st.at(8), 20);
        EXPECT_EQ(st.at(10), 60);
        EXPECT_EQ(st.at(12), 61);
    });
    Run(f, s);
}

TEST_F(V2SetupTest, RecordingParametersV2WritesTheRecycleFlagAndTheRecordApart) {
    Login(Recorder(ItemPatch(0x502, 0, 8, "1400")));
    // Read before the frame opens, as the base for the expected record after the recycle flag is
    // written.
    const std::vector<uint8_t> device = Stored(0x102);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageRecordAdvance& p = f.m_pageRecordAdvance;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 801), 993)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The same 20 that the other form lists has no entry among the four here, so the
               // later write must take it from the record.
               EXPECT_EQ(p.m_comboPre.GetCurSel(), CB_ERR);  // 20 is not offered here
               EXPECT_EQ(p.m_comboPre.GetCount(), 4);
               EXPECT_FALSE(Visible(p, IDC_NEW_REC_AUDIO));
               EXPECT_FALSE(Visible(p, IDC_NEW_REC_EXPIRY));
               EXPECT_TRUE(Visible(p, IDC_V2_REC_RECYCLE));
               Shot(f.m_hWnd, L"v2_setup_record_parameters.png");
               // Another page writes the device record meanwhile.
               Control(R"({"op":"cfg_write","name":"Gate","command":258,"channel":-1,"offset":52,"hex":"48"})");
               // The page read its values before the other write, so sending its older copy of the
               // device record would undo byte 52.
               p.m_checkRecycle.SetCheck(BST_CHECKED);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               // Only the recycle flag changed, so the recording record stays unsent and 0x102 is
               // written alone.
               EXPECT_TRUE(ItemSets("0x502", 0).empty());
               EXPECT_EQ(Sets("0x102").size(), 1u);
               std::vector<uint8_t> want = device;
               // Byte 32 is the flag set here and byte 52 the letter written meanwhile. Both must
               // be there, so the page has to take the device's current record and change only the
               // flag in it.
               want[32] = 1;
               want[52] = 0x48;
               EXPECT_EQ(Hex(Stored(0x102)), Hex(want));
               PickData(p.m_comboPost, 15);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(ItemSets("0x502", 0).size(), 1u);
               // The log runs on through the whole test, so still 1 means that this Set left the
               // device record alone.
               EXPECT_EQ(Sets("0x102").size(), 1u);
               EXPECT_EQ(Stored(0x502, 0).at(8), 20);  // as read
               EXPECT_EQ(Stored(0x502, 0).at(10), 15);
               // Both parts are changed this time, so one Set has to send two records.
               p.m_checkRecycle.SetCheck(BST_UNCHECKED);
               PickData(p.m_comboPost, 5);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const std::vector<std::string> sets = LogLines("DVR_SetDVRConfig(");
               // One write from each of the first two Sets and two from the third. The ASSERT also
               // protects the indexing below, which checks that the flag goes before the recording
               // record.
               ASSERT_EQ(sets.size(), 4u);
               EXPECT_NE(sets[2].find("0x102"), std::string::npos);
               EXPECT_NE(sets[3].find("0x502"), std::string::npos);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Status(f), Line(f, 244, 238)); });
    Run(f, s);
}

TEST_F(V2SetupTest, OverlayChangesBytesFourAndFiveOfEachChannelOnly) {
    // Bytes 4 and 5 start as 01 and 00, name shown and time hidden. The patches at 100 and 152 are
    // marks in the rest of the record, which the page must leave alone.
    Login(Recorder(ItemPatch(0x303, 0, 4, "0100") + "," + ItemPatch(0x303, 0, 100, "aabb") + "," +
                   ItemPatch(0x303, 0, 152, "01000000070008000900")));
    const std::vector<uint8_t> before = Stored(0x303, 0);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewRecordOverlying& p = f.m_dlgRecordOverlying;
    Script s;
    auto ready = [&] { return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible(); };
    s.Then(ready, [&] {
        f.m_treePages.SelectItem(NewSetupTest::Child(f, NewSetupTest::Branch(f, 801), GetLangString(lang::kOSDOverlay)));
    });
    s.Then([&] { return f.CurrentPage() == &p && ready(); },
           [&] {
               EXPECT_EQ(p.m_comboChannel.GetCount(), 8);
               EXPECT_EQ(SelText(p.m_comboName), GetLangString(lang::kShow).GetString());
               EXPECT_EQ(SelText(p.m_comboTime), GetLangString(lang::kHide).GetString());
               p.m_comboTime.SetCurSel(1);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then(ready, [&] {
        std::vector<uint8_t> want = before;
        // Selecting index 1 for the time turns byte 5 from 0 to 1, and no other byte may move.
        want[5] = 1;
        EXPECT_EQ(Hex(Stored(0x303, 0)), Hex(want));
        Pick(p.m_comboChannel, 7);
    });
    s.Then([&] { return ready() && p.m_bLoaded; },
           [&] {
               // Channel 8 was not patched, so its starting value is not assumed: the choice is
               // flipped to make sure there is something to write.
               p.m_comboName.SetCurSel(p.m_comboName.GetCurSel() == 1 ? 0 : 1);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then(ready, [&] {
        EXPECT_EQ(ItemSets("0x303", 7).size(), 1u);
        // Still the one write from the first Set: saving channel 8 must not send channel 1 again.
        EXPECT_EQ(ItemSets("0x303", 0).size(), 1u);
        NewSetupTest::Press(f, IDC_NEW_SET);
    });
    s.Then(ready, [&] { EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_STATUS), GetLangString(lang::kNoParametersWereChanged).GetString()); });
    Run(f, s);
}

TEST_F(V2SetupTest, RecycleWritesOnlyItsFlagOverWhatTheDeviceHoldsNow) {
    Login(Recorder(Patch(0x102, 32, "01000000")));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewRecordRecycle& p = f.m_dlgRecordRecycle;
    Script s;
    auto ready = [&] { return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible(); };
    s.Then(ready, [&] {
        f.m_treePages.SelectItem(NewSetupTest::Child(f, NewSetupTest::Branch(f, 801), GetLangString(lang::kRecycleRecording)));
    });
    s.Then([&] { return f.CurrentPage() == &p && ready(); },
           [&] {
               EXPECT_EQ(p.m_checkRecycle.GetCheck(), BST_CHECKED);
               // Changes byte 52 after the page has read the record, so its copy is out of date by
               // the time Set is pressed.
               Control(R"({"op":"cfg_write","name":"Gate","command":258,"channel":-1,"offset":52,"hex":"48"})");
               p.m_checkRecycle.SetCheck(BST_UNCHECKED);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then(ready, [&] {
        EXPECT_EQ(Sets("0x102").size(), 1u);
        const std::vector<uint8_t> st = Stored(0x102);
        // The flag goes from 1 to 0 over the record as the device holds it now, not as it was when
        // the page opened.
        EXPECT_EQ(st.at(32), 0);
        EXPECT_EQ(st.at(52), 0x48);  // the other page's write stays
    });
    Run(f, s);
}

TEST_F(V2SetupTest, PtzListsByIndexChannelChangesAndAFailedRead) {
    // The device text names the channels twice, 8 from Recorder and then 16 from here. The list of
    // 16 below shows that the later one counts.
    Login(Recorder(ItemPatch(0xD01, 1, 5, "ff"), ",\"channels\":16"));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewPtz& p = f.m_dlgPtz;
    Script s;
    auto ready = [&] { return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible(); };
    s.Then(ready, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 913)); });
    s.Then([&] { return f.CurrentPage() == &p && ready(); },
           [&] {
               // An ASSERT, because the next lines read the entry at index 15.
               ASSERT_EQ(p.m_comboChannel.GetCount(), 16);
               CString last;
               p.m_comboChannel.GetLBText(15, last);
               EXPECT_EQ(last.Right(2), L"16");
               EXPECT_EQ(SelText(p.m_comboAddress), L"1");
               EXPECT_EQ(SelText(p.m_comboProtocol), L"PELCOD");
               EXPECT_EQ(SelText(p.m_comboBaud), L"9600");
               EXPECT_FALSE(p.m_comboAddress.IsWindowEnabled());  // PTZ off
               Shot(f.m_hWnd, L"new_setup_ptz.png");
               // The addresses start at 1, so index 9 is address 10, the value expected in byte 5.
               // The disabled list still takes a selection made by code.
               p.m_comboAddress.SetCurSel(9);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then(ready, [&] {
        EXPECT_EQ(Stored(0xD01, 0).at(5), 10);  // written while off
        p.m_comboAddress.SetCurSel(20);         // dropped by the channel change
        Pick(p.m_comboChannel, 1);
    });
    s.Then([&] { return ready() && p.m_bLoaded; },
           [&] {
               // The patched ff is 255. The address picked for channel 1 just before was never
               // saved, so it must neither show here nor reach channel 1's record.
               EXPECT_EQ(SelText(p.m_comboAddress), L"255");
               EXPECT_EQ(Stored(0xD01, 0).at(5), 10);
               // 3329 is 0xD01. Only the read for channel 3 fails; the one after it works again.
               Control(R"({"op":"cfg_fault","call":"get","command":3329,"times":1})");
               Pick(p.m_comboChannel, 2);
           });
    // Here the step waits for m_bLoaded to be off, since the failed read leaves the page without a
    // record.
    s.Then([&] { return ready() && !p.m_bLoaded; },
           [&] {
               EXPECT_EQ(SelText(p.m_comboAddress), L"255");  // still the previous channel's
               // The controls still show channel 2's address, so writing them now would give
               // channel 3 the 255. Set has to read instead.
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return ready() && p.m_bLoaded; },
           [&] {
               EXPECT_EQ(SelText(p.m_comboAddress), L"3");
               // The command is looked for in both spellings, since the search goes by the text of
               // the log and an empty result in one of them would prove little.
               EXPECT_TRUE(ItemSets("0xd01", 2).empty() && ItemSets("0xD01", 2).empty());
               // The one write of the whole test is address 10 on channel 1.
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(").size(), 1u);
           });
    Run(f, s);
}

TEST_F(V2SetupTest, PtzWithoutADeviceCallsNothingAndReportsAWriteFailure) {
    Login();
    // SetDevice is not called, so the page has nothing to talk to. It must still open, offer four
    // channels and answer each request.
    CDlgDvrsetupNewPtz p;
    CWnd* parent = CWnd::FromHandle(sink_.hwnd());
    ASSERT_TRUE(p.Create(IDD_NEW_PTZ, parent));
    EXPECT_EQ(p.m_comboChannel.GetCount(), 4);
    // Drops whatever came while the page was created, because the wait below expects exactly two
    // results.
    sink_.Clear();
    p.SendMessage(WM_CFG_REFRESH);
    p.SendMessage(WM_CFG_SAVE);
    ASSERT_TRUE(rig::PumpUntil([&] { return sink_.Seen(WM_CFG_RESULT).size() == 2; }));
    const auto results = sink_.Seen(WM_CFG_RESULT);
    // The first parameter tells the two requests apart: 1 for the refresh, 0 for the save. The
    // second is 2 for both, the failure code, where a successful refresh gives 1.
    EXPECT_EQ(results[0].wParam, WPARAM(1));
    EXPECT_EQ(results[0].lParam, LPARAM(2));
    EXPECT_EQ(results[1].wParam, WPARAM(0));
    EXPECT_EQ(results[1].lParam, LPARAM(2));
    EXPECT_TRUE(LogLines("DVR_").empty());
    p.DestroyWindow();
}

// Pages outside a frame, whichever record they keep: each reaches the device it
// was given and reports to its host.
TEST_F(V2SetupTest, PagesReachTheDeviceTheyWereGivenAndReportToTheirHost) {
    Login();
    CWnd* parent = CWnd::FromHandle(sink_.hwnd());
    CDlgDvrsetupNewDeviceInfo info;
    CDlgDvrsetupNewPtz ptz;
    CDlgDvrsetupNewNetEmail email;
    CDlgDvrsetupNewNetUpnp upnp;
    // Each page is listed twice, once as the dialog to create and message and once as the link
    // that takes the device, since the loop needs it through both base types.
    const struct {
        const char* name;
        CDialog* page;
        NewSetupDeviceLink* link;
        UINT idd;
    } cases[] = {{"device information", &info, &info, IDD_NEW_DEVICE_INFO},
                 {"PTZ", &ptz, &ptz, IDD_NEW_PTZ},
                 {"e-mail", &email, &email, IDD_NEW_NET_EMAIL},
                 {"UPnP", &upnp, &upnp, IDD_NEW_NET_UPNP}};
    for (const auto& c : cases) {
        // The device is handed over before the window exists, so the page has it from its creation
        // on.
        c.link->SetDevice(server_);
        ASSERT_TRUE(c.page->Create(c.idd, parent)) << c.name;
        // Cleared for each page, so the read found below can only come from this page's refresh.
        Control("{\"op\":\"clear_log\"}");
        sink_.Clear();
        c.page->SendMessage(WM_CFG_REFRESH);
        EXPECT_TRUE(rig::PumpUntil([&] { return !sink_.Seen(WM_CFG_RESULT).empty(); })) << c.name;
        const auto results = sink_.Seen(WM_CFG_RESULT);
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0].wParam, WPARAM(1)) << c.name;
        EXPECT_EQ(results[0].lParam, LPARAM(1)) << c.name;
        EXPECT_FALSE(LogLines("DVR_GetDVRConfig(").empty()) << c.name;
        // Closed before the next page is created, so that only one page at a time reports to the
        // shared sink.
        c.page->DestroyWindow();
    }
}

TEST_F(V2SetupTest, SwitchesLeftAloneSendBackAStoredValueOtherThanZeroAndOne) {
    // The wide stream form with four audio channels.
    Login(Recorder("", ",\"info\":[{\"offset\":36,\"u32\":1},{\"offset\":1,\"u8\":2}]"));
    // Holds the texts and not the frame: each case gathers them inside a step, while its frame
    // still exists, and the frame is gone once the case returns.
    struct Seen {
        std::wstring status, unchanged;
        std::vector<std::string> sets;
    };
    // Each opens its page, presses Set without touching anything and gives what followed.
    const struct {
        const char* name;
        // Each case builds and runs its own frame when called, after the loop has put the odd
        // values into the device.
        std::function<Seen()> setWithoutEdit;
    } switches[] = {
        {"recycle page",
         [&] {
             CDlgDvrsetupNewBase f;
             Script s;
             Seen seen;
             s.Then([&] { return NewSetupTest::Ready(f); },
                    [&] {
                        NewSetupTest::Choose(f, NewSetupTest::Child(f, NewSetupTest::Branch(f, 801),
                                                                    GetLangString(lang::kRecycleRecording)));
                    });
             s.Then([&] { return f.CurrentPage() == &f.m_dlgRecordRecycle && NewSetupTest::Ready(f); },
                    [&] { NewSetupTest::Press(f, IDC_NEW_SET); });
             s.Then([&] { return NewSetupTest::Ready(f); },
                    [&] {
                        seen = {NewSetupTest::Status(f), GetLangString(lang::kNoParametersWereChanged).GetString(),
                                LogLines("DVR_SetDVRConfig(")};
                    });
             Run(f, s);
             return seen;
         }},
        {"V2 recording parameters page",
         [&] {
             CDlgDvrCfgNewV2 f;
             Script s;
             Seen seen;
             s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 801), 993)); });
             s.Then([&] { return f.CurrentPage() == &f.m_pageRecordAdvance && Ready(f); },
                    [&] { Press(f, IDC_V2_SET); });
             s.Then([&] { return Ready(f); },
                    [&] { seen = {Status(f), Line(f, 244, 238), LogLines("DVR_SetDVRConfig(")}; });
             Run(f, s);
             return seen;
         }},
        {"V2 record stream audio switch",
         [&] {
             CDlgDvrCfgNewV2 f;
             auto& p = f.m_pageRecordStream;
             Script s;
             Seen seen;
             s.Then([&] { return Ready(f); },
                    [&] {
                        // The page is set up by hand instead of through the tree. SetStreamModel
                        // goes before Create, which uses the template name the page holds by then.
                        p.SetStreamModel(f.m_nModelCode, 0, f.m_bListedModel, f.m_pDevice);
                        ASSERT_TRUE(p.Create(p.m_lpszTemplateName, &f));
                        // Posted, not sent, so the refresh is handled after this step has
                        // returned.
                        p.PostMessage(WM_CFG_REFRESH);
                    });
             s.Then([&] { return p.m_bLoaded == 1 && Ready(f); },
                    [&] {
                        // The switch must be usable here; a disabled one would not show how a
                        // checked box with a stored 2 is written.
                        EXPECT_EQ(p.m_checkAudio.IsWindowEnabled(), TRUE);
                        p.PostMessage(WM_CFG_SAVE);
                    });
             // A write's status line begins with the text of the direction.
             s.Then([&] { return Status(f).rfind(GetLangString(244).GetString(), 0) == 0 && Ready(f); },
                    [&] { seen = {Status(f), Line(f, 244, 238), LogLines("DVR_SetDVRConfig(")}; });
             Run(f, s);
             return seen;
         }},
    };
    // The values are written afresh for each case, so an earlier case that changed them cannot
    // hide a fault in the next.
    for (const auto& sw : switches) {
        // Recycle flag 2; channel 1's audio switch 2.
        Control(R"({"op":"cfg_write","name":"Gate","command":258,"channel":-1,"offset":32,"hex":"02000000"})");
        // 1282 is 0x502, and byte 5 of channel 1 holds the audio switch. A check box knows only 0
        // and 1, so a page that rebuilt the value from it would turn the 2 into 1 and see a
        // change.
        Control(R"({"op":"cfg_write","name":"Gate","command":1282,"channel":0,"offset":5,"hex":"02"})");
        const Seen seen = sw.setWithoutEdit();
        EXPECT_EQ(seen.status, seen.unchanged) << sw.name;
        // The message is built only when the check fails, so sets[0] is not touched while the list
        // is empty.
        EXPECT_TRUE(seen.sets.empty()) << sw.name << ": " << seen.sets[0];
        // Both bytes are checked after every case, whichever page ran, so a write to the other
        // record would show as well.
        EXPECT_EQ(Stored(0x102).at(32), 2) << sw.name;
        EXPECT_EQ(Stored(0x502, 0).at(5), 2) << sw.name;
    }
}
