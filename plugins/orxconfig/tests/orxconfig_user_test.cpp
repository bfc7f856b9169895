// The user pages of orxConfig.dll against the Dremlib stand-in: the table of
// 15 users, add, modify and delete under the "admin" rules, the password
// confirmation, the rights dialog, and the bytes of the write.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orx_driver.h"
#include "orx_pages.h"
#include "resource.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// The 720-byte user record divides into 15 such entries (15 * 48 = 720), so user k starts at byte
// 48 * k.
constexpr size_t kEntry = 48;

// "admin" and the given others, password "pw" each.
std::string Users(const std::vector<std::string>& others) {
    // The result is a bare JSON member without outer braces, so a test can append further members
    // to it, as the config_patches test does. Names go in unescaped and must hold no quote or
    // backslash.
    std::string s = R"("users":[{"name":"admin","password":"pw"})";
    for (const std::string& n : others) s += R"(,{"name":")" + n + R"(","password":"pw"})";
    return s + "]";
}

HWND UserPage(PlugIn& p) { return OpenPage(p, L"用户管理", IDC_ORX_USER_LIST); }

int Rows(HWND page) { return int(SendMessageW(GetDlgItem(page, IDC_ORX_USER_LIST), LVM_GETITEMCOUNT, 0, 0)); }

// LVM_SETITEMSTATE takes the row from wParam and reads only state and stateMask from the item. The
// message is sent, so the page has handled the selection change by the time this returns, and a
// test can check the buttons at once.
void SelectRow(HWND page, int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(page, IDC_ORX_USER_LIST), LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

// The notice a button of the page answers with.
std::wstring Press(PlugIn& p, HWND page, int id) {
    PostClick(page, id);
    return AnswerBox(p.Box());
}

HWND UserDialog(PlugIn& p) { return p.Dialog(IDC_ORX_UP_NAME_LABEL); }

void Type(HWND dlg, int id, const wchar_t* text) { SetWindowTextW(GetDlgItem(dlg, id), text); }

// Fills the user dialog and presses OK; the notice shown, or empty when it closed.
std::wstring Fill(PlugIn& p, HWND dlg, const wchar_t* name, const wchar_t* password, const wchar_t* confirm) {
    // A null name leaves the name field as the dialog filled it, which is what the modify cases
    // need.
    if (name) Type(dlg, IDC_ORX_UP_NAME, name);
    // The password goes in before the confirmation, because typing a password empties the
    // confirmation; the other order would lose it.
    Type(dlg, IDC_ORX_UP_PASSWORD, password);
    Type(dlg, IDC_ORX_UP_CONFIRM, confirm);
    PostClick(dlg, IDOK);
    HWND box = nullptr;
    // The wait ends at whichever comes first, a notice or the end of the dialog. The predicate
    // assigns box, so the handle found by the last poll is still there afterwards.
    rig::PumpUntil([&] { return (box = p.Box(0)) != nullptr || !IsWindow(dlg); }, 3000);
    // Closed: a notice the page brings up after the dialog still counts.
    if (!box && p.Idle()) box = p.Box(100);
    return box ? AnswerBox(box) : L"";
}

// The user record the device holds now (the call log shows it with the passwords zeroed).
std::vector<uint8_t> StoredUsers() {
    const std::string hex = nlohmann::json::parse(
        Control(R"({"op":"cfg_read","name":"Yard","command":6,"channel":0})"))["hex"].get<std::string>();
    std::vector<uint8_t> bytes;
    // Two hex digits make one byte, so "a5" becomes 0xA5. Testing i + 1 rather than size() - 1
    // keeps an empty string from wrapping around.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Entry 14 needs the full 720 bytes and covers 672 to 719. A record that is too short gives an
// empty vector, and two empty vectors compare equal, so callers check a size before they compare
// entries.
std::vector<uint8_t> Entry(const std::vector<uint8_t>& record, size_t k) {
    if (record.size() < (k + 1) * kEntry) return {};
    return std::vector<uint8_t>(record.begin() + k * kEntry, record.begin() + (k + 1) * kEntry);
}

}  // namespace

TEST(OrxUserPage, FifteenUsersDisableAddAndDeletingTheLastClearsIt) {
    std::vector<std::string> others;
    // With "admin" in row 0 these 14 names fill the table of 15.
    for (int k = 1; k < 15; ++k) others.push_back("user" + std::to_string(k));
    Device dev(Users(others));
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = UserPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(Rows(page), 15);
    EXPECT_FALSE(Enabled(page, IDC_ORX_USER_ADD));
    EXPECT_FALSE(Enabled(page, IDC_ORX_USER_DELETE)) << "no row selected";
    SelectRow(page, 14);
    EXPECT_TRUE(Enabled(page, IDC_ORX_USER_DELETE));
    // Press answers the question with consent, as the row count then drops to 14.
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_DELETE), L"确实要删除该用户");
    // The row goes only after the question box has closed, so the messages have to be pumped until
    // the list shows it.
    ASSERT_TRUE(rig::PumpUntil([&] { return Rows(page) == 14; }));
    EXPECT_TRUE(Enabled(page, IDC_ORX_USER_ADD));
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_SAVE), L"设置用户参数成功");
    auto w = LastWrite(6);
    // The whole table is written, even though only 14 users are left in it.
    ASSERT_EQ(w.size(), 720u);
    EXPECT_EQ(Entry(w, 14), std::vector<uint8_t>(kEntry, 0));
    // The neighbour of the deleted entry must go back as it was first read. Both sides come from
    // the call log, where passwords are zeroed, so this compares everything but the password.
    EXPECT_EQ(Entry(w, 13), Entry(FirstRead(6), 13));
}

TEST(OrxUserPage, AdminRules) {
    Device dev(Users({"guard"}));
    // No user name is passed here, and the page then applies the rules for "admin"; the test for
    // other users passes one.
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = UserPage(p);
    ASSERT_TRUE(page);
    SelectRow(page, 0);
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_DELETE), L"超级用户不允许删除");
    // A name differing only in case is taken.
    PostClick(page, IDC_ORX_USER_ADD);
    HWND dlg = UserDialog(p);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(Fill(p, dlg, L"GUARD", L"x1", L"x1"), L"用户名重复");
    EXPECT_EQ(Rows(page), 2);
    // admin modifies his own password; the rights button stays disabled for him.
    PostClick(page, IDC_ORX_USER_MODIFY);
    dlg = UserDialog(p);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(Enabled(dlg, IDC_ORX_UP_NAME));
    EXPECT_FALSE(Enabled(dlg, IDC_ORX_UP_RIGHTS));
    EXPECT_EQ(rig::Text(dlg, IDC_ORX_UP_CONFIRM), L"") << "opens with the confirmation empty";
    PostClick(dlg, IDOK);
    HWND box = p.Box();
    // The owner and the disabled state together show that the notice is modal to the user dialog
    // and not to the page behind it.
    EXPECT_EQ(GetWindow(box, GW_OWNER), dlg) << "a box of the user dialog holds that dialog";
    EXPECT_FALSE(IsWindowEnabled(dlg));
    EXPECT_EQ(AnswerBox(box), L"密码不能为空");
    // A mismatch leaves the dialog open, so the next Fill works on the same window.
    EXPECT_EQ(Fill(p, dlg, nullptr, L"abc", L"abd"), L"两次输入的密码不符，请重新输入");
    EXPECT_EQ(Fill(p, dlg, nullptr, L"abc", L"abc"), L"");
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_SAVE), L"设置用户参数成功");
    // The log shows the record with its passwords zeroed; the device holds the new one.
    const auto w = LastWrite(6);
    ASSERT_EQ(w.size(), 720u);
    // Bytes 12 to 19 are the password field of entry 0, eight bytes long.
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + 12, w.begin() + 20), std::vector<uint8_t>(8, 0));
    const auto stored = StoredUsers();
    ASSERT_EQ(stored.size(), 720u);
    // The string is built up to the first zero byte, so this also shows that "abc" is terminated
    // in the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[12])), "abc");
}

TEST(OrxUserPage, OtherUsersChangeOnlyTheirOwnPassword) {
    Device dev(Users({"guard", "gate"}));
    // The session belongs to "guard", who sits in row 1 between "admin" in row 0 and "gate" in row
    // 2.
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0, L"guard");
    HWND page = UserPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_ADD), L"普通用户没有用户管理权限");
    SelectRow(page, 2);
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_DELETE), L"普通用户没有用户管理权限");
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_MODIFY), L"普通用户没有用户管理权限");
    SelectRow(page, 1);
    PostClick(page, IDC_ORX_USER_MODIFY);
    HWND dlg = UserDialog(p);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(rig::Text(dlg, IDC_ORX_UP_NAME), L"guard");
    EXPECT_FALSE(Enabled(dlg, IDC_ORX_UP_RIGHTS));
    // Typing a password empties the confirmation.
    Type(dlg, IDC_ORX_UP_CONFIRM, L"new1");
    Type(dlg, IDC_ORX_UP_PASSWORD, L"new1");
    EXPECT_EQ(rig::Text(dlg, IDC_ORX_UP_CONFIRM), L"");
    PostClick(dlg, IDOK);
    // An empty confirmation brings the notice for an empty password, not the one for a mismatch,
    // although the password field holds "new1".
    EXPECT_EQ(AnswerBox(p.Box()), L"密码不能为空");
    PostClick(dlg, IDCANCEL);
}

TEST(OrxUserPage, SavedBytesKeepReservedBitsAsRead) {
    // Entry 1 ("guard"): reserved bytes 1-3, 29-31, 46-47 and byte 45 = 0xA5.
    auto patch = [](size_t at, const char* hex) {
        // The offset is given within entry 1 and turned into one within the record: byte 45
        // becomes 48 + 45 = 93.
        return R"({"command":6,"channel":0,"offset":)" + std::to_string(kEntry + at) + R"(,"hex":")" + hex + "\"}";
    };
    // The last patch is the single string "a52e2f", which sets bytes 45, 46 and 47 in one go.
    Device dev(Users({"guard"}) + R"(,"config_patches":[)" + patch(1, "010203") + "," + patch(29, "1d1e1f") + "," +
               patch(45,
                     "a5"
                     "2e2f") +
               "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = UserPage(p);
    ASSERT_TRUE(page);
    SelectRow(page, 1);
    PostClick(page, IDC_ORX_USER_MODIFY);
    HWND dlg = UserDialog(p);
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(Enabled(dlg, IDC_ORX_UP_RIGHTS));
    PostClick(dlg, IDC_ORX_UP_RIGHTS);
    HWND rights = p.Dialog(IDC_ORX_PRIV_REMOTE_RESTART);
    ASSERT_TRUE(rights);
    EXPECT_TRUE(BoxOn(rights, IDC_ORX_PRIV_REMOTE_RESTART));
    EXPECT_TRUE(BoxOn(rights, IDC_ORX_PRIV_SEARCH));
    SetBox(rights, IDC_ORX_PRIV_REMOTE_RESTART, false);
    SetBox(rights, IDC_ORX_PRIV_SEARCH, false);
    SetBox(rights, IDC_ORX_PRIV_REMOTE_CHANNELS, true);
    Screenshot(rights, L"orxconfig_user_rights.png");
    PostClick(rights, IDOK);
    // The rights dialog has to be gone before Fill drives the user dialog that opened it.
    rig::PumpUntil([&] { return !IsWindow(rights); });
    EXPECT_EQ(Fill(p, dlg, nullptr, L"pw2", L"pw2"), L"");
    Screenshot(p.Main(), L"orxconfig_users.png");
    EXPECT_EQ(Press(p, page, IDC_ORX_USER_SAVE), L"设置用户参数成功");
    auto read = Entry(FirstRead(6), 1), w = Entry(LastWrite(6), 1);
    ASSERT_EQ(w.size(), kEntry);
    auto expected = read;  // both logged with the password zeroed
    expected[20] = 0;                                                  // record search off
    expected[36] = 1, expected[37] = expected[38] = expected[39] = 0;  // remote channels: 1, not the mask
    expected[45] = 0xA4;                                               // bit 0 off, bits 1-7 as read
    EXPECT_EQ(w, expected);
    // Editing entry 1 must leave the entry of "admin" alone.
    EXPECT_EQ(Entry(LastWrite(6), 0), Entry(FirstRead(6), 0));
    auto held = Entry(StoredUsers(), 1);
    ASSERT_EQ(held.size(), kEntry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&held[12])), "pw2");
    // The device returns the real password, while expected comes from the log with zeros there, so
    // the field is cleared before the two are compared.
    std::fill(held.begin() + 12, held.begin() + 20, 0);
    EXPECT_EQ(held, expected) << "the device holds what was written";
}

TEST(OrxUserPage, ReadAndWriteFailures) {
    {
        Device dev("");
        // The fault is set before the plug-in starts, so the first read of the user record already
        // meets it.
        Control(R"({"op":"cfg_fault","call":"get","command":6,"result":0})");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND main = p.Main();
        ASSERT_TRUE(main);
        HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
        // The tree item is selected by hand instead of through UserPage, as what is awaited here
        // is a notice and not a usable page.
        SelectItem(tree, TreeItem(tree, L"用户管理"));
        EXPECT_EQ(AnswerBox(p.Box()), L"获取用户参数失败");
    }
    // Both a zero and a nonzero result have to be reported as a failed write.
    for (int answer : {0, 101}) {
        Device dev("");
        Control(R"({"op":"cfg_fault","call":"set","command":6,"result":)" + std::to_string(answer) + "}");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = UserPage(p);
        ASSERT_TRUE(page);
        EXPECT_EQ(Press(p, page, IDC_ORX_USER_SAVE), L"设置用户参数失败") << answer;
    }
}
