// The local network, Wi-Fi, 3G, DDNS and e-mail pages under Wine against the
// stand-in: what each page shows of the stored records and what each Set stores.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "dialog_driver.h"
#include "winrig.h"

using namespace zrtest;

namespace {

// The five pages that are tested for storing share this id for their Set button, so the tests rely
// on the right page being shown before they post a click to it.
constexpr int kSet = 1017;
using Bytes = std::vector<unsigned char>;

// Tells only the control's own state: a child of a disabled page can still read as enabled.
// ReadFailuresDisableThePage therefore asks the page window itself.
bool Enabled(Frame& f, int id) { return IsWindowEnabled(GetDlgItem(f.PageWith(id), id)) != FALSE; }
bool Ticked(Frame& f, int id) { return IsDlgButtonChecked(f.PageWith(id), id) == BST_CHECKED; }
bool Password(Frame& f, int id) {
    return (GetWindowLongW(GetDlgItem(f.PageWith(id), id), GWL_STYLE) & ES_PASSWORD) != 0;
}

// Fills a whole field: Text("dialpw", 16) gives 6 characters and 10 zeros, so patching it in
// leaves nothing of a longer older text. The text must be shorter than the field, as the copy is
// not bounded and Str needs a zero byte to stop at.
Bytes Text(const char* s, size_t field) {
    Bytes b(field, 0);
    std::memcpy(b.data(), s, std::strlen(s));
    return b;
}
// Copies n bytes from offset at, so Slice(b, 4, 32) is bytes 4 to 35. The range must lie within b.
Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + long(at), b.begin() + long(at + n)); }
// Reads up to the first zero byte, so it suits only zero-terminated text fields.
std::string Str(const Bytes& b, size_t at) { return std::string(reinterpret_cast<const char*>(&b[at])); }

// An adapter block of 740 bytes with an address, mask, gateway and DNS servers.
Bytes Adapter(const char* ip) {
    // Whatever is not set here stays zero, including the six bytes at 296 that the page shows as
    // the hardware address.
    Bytes a(740, 0);
    std::memcpy(&a[0], ip, std::strlen(ip));
    std::memcpy(&a[144], "255.255.255.0", 13);
    std::memcpy(&a[308], "10.0.0.1", 8);
    std::memcpy(&a[452], "10.0.0.2", 8);
    std::memcpy(&a[596], "10.0.0.3", 8);
    return a;
}

}  // namespace

// Shows that the page edits one adapter block at a time: only the block on display when Set is
// clicked changes, and the others go back as they were read.
TEST(LocalNetPage, AdaptersRouteAndPppoe) {
    PluginSession s;
    Patch(180, 0, 4, {0, 2});  // default route 0, two adapters
    Patch(180, 0, 8, Adapter("10.0.0.10"));
    // Blocks follow each other from offset 8, 740 bytes each, so the second starts at 748.
    Patch(180, 0, 8 + 740, Adapter("10.0.0.11"));
    // Has to come after the block patch above, which zeroes these bytes.
    Patch(180, 0, 8 + 740 + 296, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    Patch(180, 0, 3664, Text("dialpw", 16));
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Local net"));
        EXPECT_EQ(f.Items(1035), (std::vector<std::wstring>{L"1", L"2"}));
        EXPECT_EQ(f.Items(1053), (std::vector<std::wstring>{L"1", L"2"}));
        EXPECT_EQ(f.Text(1037), L"10.0.0.10");
        EXPECT_TRUE(Password(f, 1048) && Password(f, 1049));
        EXPECT_EQ(f.Text(1049), L"") << "the confirmation starts empty";

        // An unsent edit is dropped by choosing another adapter.
        f.SetText(1037, L"10.9.9.9");
        // Choose waits for the page's handler, so the fields can be checked straight away.
        f.Choose(1035, 1);
        EXPECT_EQ(f.ComboText(1035), L"2");
        EXPECT_EQ(f.Text(1037), L"10.0.0.11");
        EXPECT_EQ(f.Text(1041), L"00:1a:2b:3c:4d:5e");
        EXPECT_TRUE(f.SaveShot(L"zrremote_local_net.png"));

        f.SetText(1037, L"10.0.0.12");
        f.Choose(1053, 1);
        f.PostClick(kSet);  // the stored PPPoE password is not confirmed yet
        // WaitCount counts the boxes of the whole session, hence 1 here and 2 after the next
        // click.
        ASSERT_TRUE(s.boxes.WaitCount(1));
        f.SetText(1049, L"dialpw");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        EXPECT_EQ(f.ComboText(1035), L"2");
        // Run returns only when ZR_ParamConfig does, so the script has to close the frame itself.
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Password inconsistent", L"Set multi net config succeed"}));
    Bytes stored = Stored(180, 0);
    // The record holds the route as a position counted from 0, while the list shows numbers from
    // 1.
    EXPECT_EQ(stored.at(4), 1) << "default route \"2\"";
    EXPECT_EQ(Str(stored, 8 + 740), "10.0.0.12") << "block 1 written";
    EXPECT_EQ(Str(stored, 8), "10.0.0.10") << "block 0 as read";
    EXPECT_EQ(Slice(stored, 8 + 740 + 296, 6), (Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
}

TEST(WifiPage, EnableDhcpAndTheNetworkList) {
    PluginSession s;
    Patch(195, 0, 108, Text("Home", 32));
    // Type 2 shows as WEP and uses the key at 152; type 1 shows as WPA-PSK/WPA2-PSK and uses the
    // key at 164. The two keys differ so that the test can tell which one the page took.
    Patch(195, 0, 144, {2, 0, 0, 0});
    Patch(195, 0, 152, Text("short", 12));
    Patch(195, 0, 164, Text("long-key", 132));
    Patch(195, 0, 44, {1, 0, 0, 0});  // DHCP on
    Patch(196, 0, 4, {1, 0, 0, 0});   // another work mode: WIFI off
    // Taken after all the patches, as it is the reference for what Set must leave alone.
    Bytes before = Stored(195, 0);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"WIFI parameter"));
        EXPECT_FALSE(Ticked(f, 1050));
        EXPECT_FALSE(Enabled(f, 1054));
        EXPECT_TRUE(Password(f, 1004));
        // Empties the log so that the check below sees only what this click sends. With WIFI off
        // in both the record and the box, Set is expected to store nothing.
        Control(R"({"op":"clear_log"})");
        f.PostClick(kSet);
        ASSERT_TRUE(WaitPostedDone()) << "the click is handled, no box waits";
        EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());

        f.Tick(1050, true);
        EXPECT_TRUE(Enabled(f, 1054));
        EXPECT_FALSE(Enabled(f, 1053)) << "no command lists the networks: the search stays off";
        EXPECT_FALSE(Enabled(f, 1059)) << "DHCP on";
        EXPECT_FALSE(Enabled(f, 1060));
        EXPECT_FALSE(Enabled(f, 1040));
        EXPECT_EQ(f.ComboText(1056), L"WEP");
        EXPECT_EQ(f.Text(1004), L"short");

        // Rows of a search, put in by the test: the stored network brings its key.
        HWND list = GetDlgItem(f.PageWith(1052), 1052);
        // Inserts the row by its first column, then sets the second one's text. SendMessageW
        // returns only once the list has handled the message, so the local item can be reused.
        auto addRow = [&](int row, const wchar_t* ssid, const wchar_t* enc) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = const_cast<wchar_t*>(ssid);
            SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item));
            item.iSubItem = 1;
            item.pszText = const_cast<wchar_t*>(enc);
            SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item));
        };
        addRow(0, L"Other", L"None");
        addRow(1, L"Home", L"WPA-PSK/WPA2-PSK");
        // The notification carries no row number, so the row is selected and focused before it is
        // sent.
        auto dblClick = [&](int row) {
            ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            NMHDR n{list, 1052, UINT(NM_DBLCLK)};
            SendMessageW(GetParent(list), WM_NOTIFY, 1052, LPARAM(&n));
        };
        dblClick(0);
        EXPECT_EQ(f.Text(1054), L"Other");
        EXPECT_EQ(f.ComboText(1056), L"None");
        EXPECT_EQ(f.Text(1004), L"");
        // Selecting another row need not clear this one in a list that allows several selections;
        // clearing it leaves row 1 as the only choice.
        ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
        dblClick(1);
        EXPECT_EQ(f.Text(1054), L"Home");
        EXPECT_EQ(f.ComboText(1056), L"WPA-PSK/WPA2-PSK");
        EXPECT_EQ(f.Text(1004), L"short") << "the stored key of the stored type";
        EXPECT_TRUE(f.SaveShot(L"zrremote_wifi.png"));
        f.SetText(1004, L"new long key");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Set WIFI config succeed"});
    Bytes stored = Stored(195, 0);
    EXPECT_EQ(stored.at(144), 1);
    // The type is now 1, so the typed key goes to 164 and the key at 152 keeps its old text.
    EXPECT_EQ(Str(stored, 164), "new long key");
    EXPECT_EQ(Str(stored, 152), "short");
    EXPECT_EQ(Slice(stored, 4, 32), Slice(before, 4, 32)) << "DHCP leaves IP and mask as read";
}

TEST(MobilePage, OffSendsOnlyTheEnableField) {
    PluginSession s;
    Patch(197, 0, 4, {1, 0, 0, 0});
    Patch(197, 0, 8, Text("apn.example", 32));
    // No list item stands for 9, so the combo box 1064 shows an empty text.
    Patch(197, 0, 104, {9, 0, 0, 0, 1, 0, 0, 0});  // a work mode outside the list
    Bytes before = Stored(197, 0);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"3G parameter"));
        EXPECT_TRUE(Ticked(f, 1062));
        EXPECT_EQ(f.ComboText(1064), L"");
        EXPECT_EQ(f.ComboText(1009), L"CDMA2000");
        EXPECT_EQ(f.Text(1068), L"apn.example");
        EXPECT_TRUE(f.SaveShot(L"zrremote_3g.png"));
        // This edit must not reach the record, because the box is unticked before Set.
        f.SetText(1068, L"changed");
        f.Tick(1062, false);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    // Comparing the whole record also proves that the unlisted work mode 9 survives.
    Bytes expected = before;
    expected[4] = 0;
    EXPECT_EQ(Stored(197, 0), expected);
}

TEST(DdnsPage, ProvidersBlocksAndTheDefaultProposal) {
    PluginSession s(R"("ddns_providers":["one","two","3322"])");
    // Byte 0 is the enable flag and byte 1 the provider, counted from 1: 2 selects "two". Its
    // block starts at 4 + 188 * 2 = 380, with the user at +0, password at +32, server at +112 and
    // port at +176, low byte first (0x50 is 80).
    Patch(142, 0, 0, {1, 2});
    Patch(142, 0, 4 + 188, Text("user1", 32));
    Patch(142, 0, 4 + 188 * 2, Text("user2", 32));
    Patch(142, 0, 4 + 188 * 2 + 32, Text("pw2", 16));
    Patch(142, 0, 4 + 188 * 2 + 112, Text("server2.example.net", 64));
    Patch(142, 0, 4 + 188 * 2 + 176, {0x50, 0x00});
    Bytes before = Stored(142, 0);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"DDNS parameter"));
        EXPECT_EQ(f.Items(1069), (std::vector<std::wstring>{L"one", L"two", L"3322"}));
        EXPECT_EQ(f.ComboText(1069), L"two");
        EXPECT_EQ(f.Text(1003), L"user2");
        EXPECT_EQ(f.Text(1070), L"server2.example.net");
        EXPECT_EQ(f.Text(1002), L"80");
        EXPECT_TRUE(Password(f, 1004) && Password(f, 1074));
        EXPECT_EQ(f.Text(1074), L"pw2");
        EXPECT_TRUE(f.SaveShot(L"zrremote_ddns.png"));

        // With DDNS on, ticking the box reads the page again.
        f.SetText(1003, L"typed");
        // Drops the call made when the page opened, so that exactly one call is left to count.
        Control(R"({"op":"clear_log"})");
        f.Tick(1067, true);
        EXPECT_EQ(LogLines("DVR_GetDDNServiceAbility(").size(), 1u);
        EXPECT_EQ(f.Text(1003), L"user2");

        f.Choose(1069, 2);
        f.SetText(1003, L"user3");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));

        // Off, different passwords are not compared; then ticking proposes "3322" and port 80.
        f.Tick(1067, false);
        f.SetText(1074, L"other");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        // Moves away from "3322" and empties the port, so that the proposal shows as a change. The
        // record has DDNS off by now, so ticking proposes values where it read the page again
        // before.
        f.Choose(1069, 0);
        f.SetText(1002, L"");
        f.Tick(1067, true);
        EXPECT_EQ(f.ComboText(1069), L"3322");
        EXPECT_EQ(f.Text(1002), L"80");
        EXPECT_EQ(f.Text(1070), L"ddns-update.example.net");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>(2, L"Set DDNS config succeed"));
    Bytes stored = Stored(142, 0);
    EXPECT_EQ(stored[0], 0) << "the last Set turned DDNS off";
    // Position 2 in the list is stored as 3, with its block at 4 + 188 * 3 = 568. The later choice
    // of "one" is not stored, as no Set follows it.
    EXPECT_EQ(stored[1], 3);
    EXPECT_EQ(Str(stored, 4 + 188 * 3), "user3");
    EXPECT_EQ(Slice(stored, 4, 2 * 188), Slice(before, 4, 2 * 188)) << "blocks 0 and 1 as read";
    EXPECT_EQ(Slice(stored, 4 + 188 * 2, 188), Slice(before, 4 + 188 * 2, 188)) << "block 2 as read";
}

TEST(EmailPage, RecipientsAndChecks) {
    PluginSession s;
    Patch(143, 0, 276, Text("ops@example.net", 80));
    // The interval is stored as its value, not as a list position: 45 shows as "45S" and comes
    // back as 45.
    Patch(143, 0, 486, {45});
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"EMAIL parameter"));
        EXPECT_EQ(f.Text(1071), L"camera@example.net");
        EXPECT_EQ(f.Text(1077), L"ops@example.net");
        EXPECT_EQ(f.Text(1080), L"ops@example.net");
        EXPECT_EQ(f.ComboText(1074), L"45S");
        EXPECT_TRUE(Password(f, 1004) && Password(f, 1073));
        EXPECT_TRUE(f.SaveShot(L"zrremote_email.png"));
        f.SetText(1082, L"no-at-sign.example.net");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        f.SetText(1082, L"third@example.net");
        f.PostClick(kSet);  // recipient 2 stays empty
        ASSERT_TRUE(s.boxes.WaitCount(2));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Illegal recipient address", L"Set email config succeed"}));
    Bytes stored = Stored(143, 0);
    // Recipient addresses lie 80 bytes apart, so the third is at 276 + 2 * 80 = 436.
    EXPECT_EQ(Str(stored, 436), "third@example.net");
    EXPECT_EQ(stored.at(486), 45);
}

TEST(NetPages, ReadFailuresDisableThePage) {
    PluginSession s;
    // The fault is a piece of JSON that the loop puts into the cfg_fault command; the control is
    // any id on the page, used only to find its window.
    struct Case {
        const wchar_t* item;
        std::string fault;
        const wchar_t* message;
        int control;
    };
    // The WIFI and DDNS pages make two reads each, so each read gets a case of its own with the
    // other one working.
    const Case cases[] = {
        {L"Local net", R"("call":"get","command":180)", L"Get local net config failed", 1037},
        {L"WIFI parameter", R"("call":"get","command":196)", L"Get WIFI work mode failed", 1054},
        {L"WIFI parameter", R"("call":"get","command":195)", L"Get WIFI config failed", 1054},
        {L"3G parameter", R"("call":"get","command":197)", L"Get 3G config failed", 1068},
        {L"DDNS parameter", R"("call":"ddns")", L"Get DDNS server ability failed", 1070},
        {L"DDNS parameter", R"("call":"get","command":142)", L"Get DDNS config failed", 1070},
        {L"EMAIL parameter", R"("call":"get","command":143)", L"Get email config failed", 1071},
    };
    int r = s.Run([&](Frame& f) {
        for (const Case& c : cases) {
            // Without this the faults would add up, and an earlier one could raise its message in
            // place of the expected one.
            Control(R"({"op":"cfg_clear_faults"})");
            Control(R"({"op":"cfg_fault",)" + c.fault + "}");
            // Boxes pile up over the session, so each case waits for one more than it started
            // with.
            size_t before = s.boxes.Boxes().size();
            // Leaves the page first, because neighbouring cases can name the same item and the
            // page has to be opened anew to read again.
            ASSERT_TRUE(f.ClickItem(L"Device information"));
            ASSERT_TRUE(f.ClickItem(c.item));
            ASSERT_TRUE(s.boxes.WaitCount(before + 1)) << c.message;
            EXPECT_EQ(s.boxes.Boxes().back().text, c.message);
            EXPECT_FALSE(IsWindowEnabled(f.PageWith(c.control))) << c.message;
        }
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
}
