// The sensor, alarm-output and buzzer pages inside the frame: the stored bytes after
// Refresh, edit and Set, values without an entry, and the results they post.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Describes bytes to place in a stored item as one JSON object. Channels count from 0, so input 2
// is channel 1, and hex is written in storage order: "0f00" is the 16-bit value 15.
std::string ItemPatch(int command, int channel, int offset, const char* hex) {
    return "{\"command\":" + std::to_string(command) + ",\"channel\":" + std::to_string(channel) +
           ",\"offset\":" + std::to_string(offset) + ",\"hex\":\"" + hex + "\"}";
}

// Builds the line expected after a successful save. It reads the current page title when called,
// so call it while the saved page is still shown.
std::wstring Written(CDlgDvrsetupNewBase& f) {
    return (GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString();
}

}  // namespace

// An input whose delay has no entry in the list must survive a Set unharmed. The record holds four
// reserved bytes, the on flag, the type and a 16-bit delay, low byte first.
TEST_F(NewSetupTest, SensorPageKeepsAnUnlistedDelayAndWritesTheChosenInput) {
    Device d;
    d.rights = RightsHex(true, true, true);
    // Input 2: reserved a1a2a3a4, on, type 1, delay 15 (not listed); input 1 has delay 60.
    d.extra = ",\"config_patches\":[" + ItemPatch(0x801, 1, 0, "a1a2a3a401010f00") + "," +
              ItemPatch(0x801, 0, 4, "01003c00") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmSensorBase& p = f.m_dlgSensorBase;
    Script s;
    // Each step pairs a condition with an action. Waiting for Ready keeps an action from running
    // into a request that is still open.
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 831), GetLangString(lang::kBasicSettings))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboInput.GetCount(), 2);
               // Input 1 holds 3c00, which is 0x3c or 60.
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_SENSOR_DELAY), L"60");
               Shot(f.m_hWnd, L"new_setup_sensor.png");
               Pick(p.m_comboInput, 1);
           });
    // Ready alone could still be true from the first input, so the step also waits for the logged
    // read of channel 1.
    s.Then([&] { return !LogLines("DVR_GetDVRConfig(", ", 0x801, 1,").empty() && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboDelay.GetCurSel(), -1);  // not the 60 the first input left selected
               EXPECT_TRUE(p.m_comboType.IsWindowEnabled());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Delay 15 has no selected entry, yet an untouched page must count as unchanged and
               // not as a new delay.
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               // Entry 0 is off, as the stored flag 00 shows below. Switching off also disables
               // type and delay.
               Pick(p.m_comboEnable, 0);
               EXPECT_FALSE(p.m_comboType.IsWindowEnabled());
               EXPECT_FALSE(p.m_comboDelay.IsWindowEnabled());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Written(f));
               // One write in the whole log also proves that the first Set sent nothing.
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(", ", 0x801, 1,").size(), 1u);
               std::vector<uint8_t> stored = Stored(0x801, 1);
               // Only the fifth byte changes, from 01 to 00. The reserved bytes, type 01 and delay
               // 0f00 stay, although their controls are disabled.
               EXPECT_EQ(Hex({stored.begin(), stored.begin() + 8}), "a1a2a3a400010f00");
           });
    Run(f, s, 0, 1);
}

// The patch starts with two bytes that must be kept, then delay ffff, which is 65535, then the
// name from offset 4. The test saves the longest name and reads it back.
TEST_F(NewSetupTest, AlarmOutputPageWritesA32ByteNameAndKeepsDelay65535) {
    Device d;
    d.rights = RightsHex(true, true, true);
    d.extra = ",\"config_patches\":[" + ItemPatch(0xC01, 0, 0, "b1b2ffff536972656e00") + "]";  // "Siren"
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmOutBase& p = f.m_dlgAlarmOut;
    // The limit counts bytes, not characters: each of the 16 letters becomes the two bytes c3 84.
    const std::wstring longName(16, L'\u00C4');  // 32 bytes of UTF-8
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 842), GetLangString(lang::kAlarmOutputSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_ALARMOUT_NAME), L"Siren");
               // 65535 has no list entry, so nothing is selected, and the save below must still
               // leave ffff in place.
               EXPECT_EQ(p.m_comboDelay.GetCurSel(), -1);
               Shot(f.m_hWnd, L"new_setup_alarm_out.png");
               SetText(p.m_hWnd, IDC_NEW_ALARMOUT_NAME, longName.c_str());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Written(f));
               std::vector<uint8_t> stored = Stored(0xC01, 0);
               // Checked before the first 36 bytes are taken, since begin() + 36 would run past a
               // shorter record. ASSERT leaves only this lambda, not the whole script.
               ASSERT_EQ(stored.size(), 136u);
               std::string name;
               for (int i = 0; i < 16; ++i) name += "c384";
               // Four kept bytes and 32 name bytes make up the 36 compared here.
               EXPECT_EQ(Hex({stored.begin(), stored.begin() + 36}), "b1b2ffff" + name);
               // Cleared so that the empty log at the end speaks only of the Set after this
               // refresh.
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_ALARMOUT_NAME), longName);
               // Nothing was edited since the refresh, so the name converted back to bytes must
               // equal the stored one and no write may follow.
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); }, [&] { EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty()); });
    Run(f, s, 0, 1);
}

// The buzzer belongs to the device and not to a channel, so its read and its write must both carry
// channel -1.
TEST_F(NewSetupTest, BuzzerPageIsDeviceWide) {
    Device d;
    d.rights = RightsHex(true, true, true);
    d.extra = ",\"config_patches\":[" + Patch(0xC03, 0, "01771400") + "]";  // on, reserved 0x77, 20 s
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmOutVoice& p = f.m_dlgAlarmOutVoice;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 842), GetLangString(lang::kBuzzerSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0xC03, -1,").size(), 1u);
               // The delay bytes 1400 are 0x14, which is 20.
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_BUZZER_DELAY), L"20");
               EXPECT_TRUE(p.m_comboDelay.IsWindowEnabled());
               // SetCurSel sends no change notification, so Set has to read the combo box itself
               // to notice the new delay.
               p.m_comboDelay.SetCurSel(0);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Written(f));
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(", ", 0xC03, -1,").size(), 1u);
               // Entry 0 stands for 5 seconds: 1400 becomes 0500, while the on flag 01 and the
               // reserved 77 stay.
               EXPECT_EQ(Hex(Stored(0xC03)), "01770500");
           });
    Run(f, s, 0, 1);
}
