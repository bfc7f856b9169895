// The six event pages of orxConfig.dll against the Dremlib stand-in: the
// shared event record, the alarm input page with the channel picker, the
// motion page with its area editor and the four simple event pages. Every
// write's bytes are read back from the stand-in's call log.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "orx_driver.h"
#include "orx_pages.h"
#include "orxconfig.h"
#include "resource.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// The record starts with 17 alarm input blocks of 40 bytes, which puts the first motion block at
// 680. Its 17 blocks of 92 bytes end at 680 + 1564 = 2244, where the four simple linkages begin.
constexpr size_t kAlarmIn = 0, kAlarmInSize = 40, kMotion = 680, kMotionSize = 92;

// Gives block k, counted from 0, or nothing when the record ends before the block does, so a short
// write cannot match a full block. Motion block 1 covers bytes 772 to 863.
std::vector<uint8_t> Block(const std::vector<uint8_t>& record, size_t base, size_t size, size_t k) {
    if (record.size() < base + size * (k + 1)) return {};
    return std::vector<uint8_t>(record.begin() + base + size * k, record.begin() + base + size * (k + 1));
}

std::string Hex(const std::vector<uint8_t>& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) s += std::string{d[x >> 4], d[x & 15]};
    return s;
}

// A patch of the stored event record.
std::string EventPatch(size_t offset, const std::vector<uint8_t>& bytes) {
    return R"({"command":2,"channel":0,"offset":)" + std::to_string(offset) + R"(,"hex":")" + Hex(bytes) + "\"}";
}

// Lowest byte first, as U32 reads it back: 0x0C becomes 0C 00 00 00.
std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

const wchar_t* const kAlarmInputPath = L"报警设置/报警输入";
const wchar_t* const kMotionPath = L"报警设置/移动侦测";

// Picks a visible standard dialog of this process with a control 0xFFFF, the id a system message
// box gives its text. The plug-in's own boxes hold their text in control 1617 and are found
// through PlugIn::Box instead. Returning FALSE ends the enumeration with the handle stored.
BOOL CALLBACK MatchSystemBox(HWND w, LPARAM out) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !GetDlgItem(w, 0xFFFF) || rig::ClassOf(w) != L"#32770")
        return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
}

// The system message box of this process shown now (the exchange's refusal): its
// text, then OK. "(no box)" when none appears.
std::wstring AnswerSystemBox() {
    HWND box = nullptr;
    // EnumWindows returns FALSE when the callback stops it, so the wait ends only once a box was
    // matched.
    rig::PumpUntil([&] { return !EnumWindows(MatchSystemBox, LPARAM(&box)) && box; }, 5000);
    if (!box) return L"(no box)";
    std::wstring text = rig::Text(GetDlgItem(box, 0xFFFF));
    // Posted, because the code behind the box goes on when it closes and may open another window;
    // the wait after it ends as soon as this box is gone or hidden.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(box, IDOK)));
    rig::PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 3000);
    return text;
}

}  // namespace

TEST(OrxEventRecord, OneReadAcrossTheSixPagesAndAFreshReadNextCall) {
    Device dev(R"("alarm_in":4,"alarm_out":2)");
    {
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        // Four of the pages share the work time control, so OpenPage has to tell them apart by
        // window and not by id.
        const std::pair<const wchar_t*, int> pages[] = {
            {kAlarmInputPath, IDC_ORX_SENSOR},         {kMotionPath, IDC_ORX_SENSITIVITY},
            {L"报警设置/硬盘错误", IDC_ORX_WORK_TIME}, {L"报警设置/密码错误", IDC_ORX_WORK_TIME},
            {L"报警设置/视频丢失", IDC_ORX_WORK_TIME}, {L"报警设置/视频遮挡", IDC_ORX_WORK_TIME}};
        HWND page = nullptr;
        for (const auto& [path, id] : pages) {
            page = OpenPage(p, path, id);
            ASSERT_TRUE(page) << Utf8(path);
            EXPECT_TRUE(Enabled(page, IDC_ORX_SAVE)) << Utf8(path);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ORX_RESTORE)));
        }
        // The first page's read must serve the other five as well, so a single read of command 2
        // is logged after all six have opened.
        EXPECT_EQ(ConfigCalls(false, 2).size(), 1u);
        // Closing through a page ends the call.
        PostMessageW(page, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(p.Finished());
    }
    // The log goes on counting across both calls on this device, so a fresh read brings the total
    // to 2; a record kept from the first call would leave it at 1.
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    ASSERT_TRUE(OpenPage(p, L"报警设置/硬盘错误", IDC_ORX_WORK_TIME));
    EXPECT_EQ(ConfigCalls(false, 2).size(), 2u) << "the next call reads afresh";
}

TEST(OrxEventRecord, AFailedOrRefusedReadDisablesThatPageAndTheNextPageReadsAgain) {
    // The result 0 gets the page's own failure notice, 101 the version notice, and both must
    // disable the page's buttons.
    const std::pair<int, const wchar_t*> cases[] = {{0, L"获取硬盘错误参数失败"}, {101, L"DVR版本不匹配！"}};
    for (const auto& [result, notice] : cases) {
        Device dev(R"("alarm_out":1)");
        Control(R"({"op":"cfg_fault","call":"get","command":2,"result":)" + std::to_string(result) + "}");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND main = p.Main();
        ASSERT_TRUE(main);
        HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
        // The box has to be answered before the page can be used, so the item is selected directly
        // and not through OpenPage.
        SelectItem(tree, TreeItem(tree, L"报警设置/硬盘错误"));
        HWND box = p.Box();
        EXPECT_EQ(rig::Text(box), L"硬盘错误") << result;
        EXPECT_EQ(AnswerBox(box), notice) << result;
        HWND disk = p.Page(IDC_ORX_WORK_TIME);
        ASSERT_TRUE(disk);
        EXPECT_FALSE(Enabled(disk, IDC_ORX_SAVE)) << result;
        EXPECT_FALSE(Enabled(disk, IDC_ORX_RESTORE)) << result;
        // The test counts on the fault being used up by the first read. A failed read must not
        // pass for a loaded record: the second page reads again and, with that read successful,
        // can save.
        HWND loss = OpenPage(p, L"报警设置/视频丢失", IDC_ORX_WORK_TIME);
        ASSERT_TRUE(loss);
        EXPECT_TRUE(Enabled(loss, IDC_ORX_SAVE)) << result;
        EXPECT_EQ(ConfigCalls(false, 2).size(), 2u) << result;
    }
}

TEST(OrxEventRecord, UnsavedEditsOfTheAlarmInputPageAreGoneWhenTheMotionPageOpens) {
    Device dev(R"("alarm_in":4,"alarm_out":1)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND input = OpenPage(p, kAlarmInputPath, IDC_ORX_SENSOR);
    ASSERT_TRUE(input);
    SetBox(input, IDC_ORX_CHANNEL1 + 2, true);  // input 1 records channel 3 too
    // Switching to input 2 moves the edit of input 1 from the controls into the working copy,
    // where only a page change can discard it.
    Choose(input, IDC_ORX_EVENT_CHANNEL, 1);    // stores input 1 into the working copy
    // This second edit stays in the controls of input 2 and is never stored before the page
    // changes.
    SetBox(input, IDC_ORX_BUZZER, false);
    ASSERT_TRUE(OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY));
    ASSERT_TRUE(OpenPage(p, kAlarmInputPath, IDC_ORX_SENSOR));
    // The window found first is used again: the page is hidden and shown, not made anew, so its
    // controls still stand on input 2 with the buzzer off.
    EXPECT_EQ(Save(p, input), L"设置报警输入参数成功");
    const auto read = FirstRead(2), written = LastWrite(2);
    EXPECT_EQ(Block(written, kAlarmIn, kAlarmInSize, 0), Block(read, kAlarmIn, kAlarmInSize, 0)) << "edit discarded";
    // Offset 35 of a block is the buzzer flag, here byte 40 + 35 = 75 of the record. Saving stores
    // the shown controls first, so this edit is written although the working copy was renewed.
    EXPECT_EQ(written[kAlarmInSize + 35], 0) << "the shown input 2 is stored from its controls";
}

TEST(OrxEventRecord, ACallMadeWhileTheWindowIsOpenLeavesItsRecordAlone) {
    // Distinct bytes at the start of input 1's block, so that a record replaced or cleared by the
    // second call shows up in the comparison.
    const std::vector<uint8_t> lead = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    Device dev(R"("alarm_in":4,"alarm_out":1,"config_patches":[)" + EventPatch(0, lead) + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0, L"admin", true);
    HWND motion = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(motion);
    // Another call of the export on the same thread; its window, if it opens one, is closed.
    std::atomic<int> inner{-2};
    // Runs inside the message loop of the open window, so both calls are active on one thread at
    // once. The lambda refers to local variables, which is why the test waits for its result
    // before going on.
    p.Post([&] { inner = orxConfig(dev.instance(), dev.loginId(), L"admin", L"Inner", 0, 1); });
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            // The inner call returns only when its window closes, so each round of the wait looks
            // for the title and asks that window to close.
            if (HWND w = rig::FindTop(L"#32770", L"Inner", GetCurrentProcessId())) PostMessageW(w, WM_CLOSE, 0, 0);
            return inner != -2;
        },
        5000));
    // The sensitivity is stored as its list index, in byte 84 of the motion block.
    Choose(motion, IDC_ORX_SENSITIVITY, 9);
    EXPECT_EQ(Save(p, motion), L"设置移动侦测参数成功");
    auto read = FirstRead(2), written = LastWrite(2);
    ASSERT_EQ(written.size(), read.size());
    // Both records must reach past the first motion block before the fills below write into them.
    ASSERT_GE(read.size(), kMotion + kMotionSize);
    EXPECT_EQ(written[kMotion + 84], 9) << "the edit is written";
    // The one block that was edited is blanked in both records; whatever still differs was changed
    // by the other call.
    std::fill(read.begin() + kMotion, read.begin() + kMotion + kMotionSize, 0);
    std::fill(written.begin() + kMotion, written.begin() + kMotion + kMotionSize, 0);
    // The distance to the first mismatch equals the record's size when all bytes agree; otherwise
    // the failure message shows the offset of the first differing byte.
    EXPECT_EQ(std::mismatch(written.begin(), written.end(), read.begin()).first - written.begin(),
              std::ptrdiff_t(read.size()))
        << "the first byte not as first read";
}

TEST(OrxAlarmInput, CountsOutputsPresetsAndSpot) {
    // Offset 16 of a block is the mask of alarm outputs. 0x0C sets bits 2 and 3, outputs 3 and 4,
    // which this device with two outputs does not have.
    Device dev(R"("channels":16,"alarm_in":4,"alarm_out":2,"config_patches":[)" + EventPatch(16, Le32(0x0C)) + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kAlarmInputPath, IDC_ORX_SENSOR);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_EVENT_CHANNEL)), (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(Enabled(page, IDC_ORX_CHANNEL1 + k)) << k;
    // Controls 1133 to 1136 are the output boxes 1 to 4; only those of existing outputs can be
    // changed.
    EXPECT_EQ((std::vector<bool>{Enabled(page, 1133), Enabled(page, 1134), Enabled(page, 1135), Enabled(page, 1136)}),
              (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(BoxOn(page, 1135) && BoxOn(page, 1136)) << "disabled boxes still show bits 2 and 3";
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_SPOT_CHANNEL)), L"关闭");
    EXPECT_FALSE(Enabled(page, IDC_ORX_SPOT_CHANNEL)) << "no SPOT output";
    HWND start = GetDlgItem(page, IDC_ORX_START_PRESET);
    SetWindowTextW(start, L"300");
    // A number that is too large is lowered to the limit, while text that is no number is refused
    // as a whole, which makes the 255 come back after "1a".
    EXPECT_EQ(rig::Text(start), L"255");
    SetWindowTextW(start, L"1a");
    EXPECT_EQ(rig::Text(start), L"255") << "the previous text returns";
    EXPECT_EQ(Save(p, page), L"设置报警输入参数成功");
    const auto w = LastWrite(2);
    // The mask has to be written back complete: dropping the bits of disabled boxes would turn
    // 0x0C into 0.
    EXPECT_EQ(U32(w, 16), 0x0Cu);
    EXPECT_EQ(w[33], 255) << "start preset";
}

// A preset box the exchange refuses stops the action: nothing is written or
// spread, the shown input stays, and the corrected values save afterwards.
TEST(OrxAlarmInput, ARefusedPresetStopsSaveSwitchAndCopy) {
    struct Case {
        const char* name;
        // Starts the action by posting, since each one is expected to stop in a message box and a
        // sent message would not return before it is answered.
        std::function<void(HWND)> act;
    };
    const Case cases[] = {
        {"save", [](HWND page) { PostClick(page, IDC_ORX_SAVE); }},
        {"switch input",
         [](HWND page) {
             HWND combo = GetDlgItem(page, IDC_ORX_EVENT_CHANNEL);
             // Setting the selection raises no notification, so CBN_SELCHANGE is posted after it.
             // The combo already shows input 2 when the refusal comes, and the page has to set it
             // back.
             SendMessageW(combo, CB_SETCURSEL, 1, 0);
             PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_ORX_EVENT_CHANNEL, CBN_SELCHANGE), LPARAM(combo));
         }},
        {"copy", [](HWND page) { PostClick(page, IDC_ORX_COPY_INPUT); }},
    };
    for (const Case& c : cases) {
        Device dev(R"("channels":4,"alarm_in":4,"alarm_out":1)");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = OpenPage(p, kAlarmInputPath, IDC_ORX_SENSOR);
        ASSERT_TRUE(page) << c.name;
        // Taken before the action, so the later comparison shows that the refused action wrote
        // nothing.
        const size_t writes = ConfigCalls(true, 2).size();
        // The empty start preset is what gets refused; the valid 7 beside it must still be there
        // for the later save.
        SetWindowTextW(GetDlgItem(page, IDC_ORX_START_PRESET), L"");
        SetWindowTextW(GetDlgItem(page, IDC_ORX_END_PRESET), L"7");
        c.act(page);
        EXPECT_EQ(AnswerSystemBox(), L"Please enter an integer.") << c.name;
        // Once the thread is idle, a follow-up box or picker would already be showing, which is
        // why the two checks below can look without waiting.
        ASSERT_TRUE(p.Idle()) << c.name;
        if (HWND box = p.Box(0)) ADD_FAILURE() << c.name << ": the refusal is followed by " << Utf8(AnswerBox(box));
        if (HWND picker = p.Dialog(IDC_ORX_ALL_CHANNELS, 0)) {
            ADD_FAILURE() << c.name << ": the picker opens after the refusal";
            // An unexpected picker is closed, so that the remaining checks of this case can still
            // run.
            PostClick(picker, IDCANCEL);
            rig::PumpUntil([&] { return !IsWindow(picker); }, 3000);
        }
        EXPECT_EQ(ConfigCalls(true, 2).size(), writes) << c.name;
        // The selection is back on input 1, so the page and the combo agree on which block the
        // next save stores.
        EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_ORX_EVENT_CHANNEL), CB_GETCURSEL, 0, 0), 0) << c.name;
        SetWindowTextW(GetDlgItem(page, IDC_ORX_START_PRESET), L"3");
        EXPECT_EQ(Save(p, page), L"设置报警输入参数成功") << c.name;
        const auto read = FirstRead(2), w = LastWrite(2);
        ASSERT_EQ(w.size(), read.size()) << c.name;
        EXPECT_EQ(w[33], 3) << c.name;
        EXPECT_EQ(w[34], 7) << c.name;
        // The other three inputs are as read, which shows that neither the refused switch nor the
        // refused copy had reached them.
        for (size_t k = 1; k < 4; ++k)
            EXPECT_EQ(Block(w, kAlarmIn, kAlarmInSize, k), Block(read, kAlarmIn, kAlarmInSize, k)) << c.name << " " << k;
    }
}

TEST(OrxAlarmInput, CopyToAllOtherInputsFillsTheAllChannelsBlock) {
    struct Case {
        const char* name;
        bool leaveOutLast;
    };
    for (const Case& c : {Case{"all 15 others", false}, Case{"input 16 left out", true}}) {
        // Sixteen distinct bytes fill the start of input 1's block, so a copy that moved only the
        // fields with controls would leave the other inputs without them.
        const std::vector<uint8_t> lead = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                                           0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};
        Device dev(R"("channels":16,"alarm_in":16,"alarm_out":4,"config_patches":[)" + EventPatch(0, lead) + "]");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = OpenPage(p, kAlarmInputPath, IDC_ORX_SENSOR);
        ASSERT_TRUE(page) << c.name;
        ASSERT_TRUE(CopyWith(p, page, IDC_ORX_COPY_INPUT, [&](HWND picker) {
            SetBox(picker, IDC_ORX_ALL_CHANNELS, true);
            // Box 15 is input 16. Clearing it after "all" leaves 14 targets, no longer every other
            // input.
            if (c.leaveOutLast) SetBox(picker, IDC_ORX_CHANNEL1 + 15, false);
        })) << c.name;
        EXPECT_EQ(Save(p, page), L"设置报警输入参数成功") << c.name;
        const auto read = FirstRead(2), w = LastWrite(2);
        const auto source = Block(w, kAlarmIn, kAlarmInSize, 0);
        EXPECT_EQ(std::vector<uint8_t>(source.begin(), source.begin() + 16), lead) << c.name;
        for (size_t k = 1; k < 15; ++k) EXPECT_EQ(Block(w, kAlarmIn, kAlarmInSize, k), source) << c.name << " " << k;
        // Block 15 is input 16 and block 16 the all-channels block. The latter follows the source
        // only when every other input was chosen; with one left out both stay as read.
        for (size_t k : {15, 16})
            EXPECT_EQ(Block(w, kAlarmIn, kAlarmInSize, k),
                      c.leaveOutLast ? Block(read, kAlarmIn, kAlarmInSize, k) : source)
                << c.name << " " << k;
    }
}

TEST(OrxChannelPicker, CountOfFourWithTheSourceFixed) {
    Device dev(R"("alarm_in":4,"alarm_out":1)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kAlarmInputPath, IDC_ORX_SENSOR);
    ASSERT_TRUE(page);
    // Input 2 becomes the source, so the fixed box is not simply the first one.
    Choose(page, IDC_ORX_EVENT_CHANNEL, 1);
    PostClick(page, IDC_ORX_COPY_INPUT);
    HWND picker = p.Dialog(IDC_ORX_ALL_CHANNELS);
    ASSERT_TRUE(picker);
    // Boxes from the fifth on have no input behind them, and the source cannot be its own target;
    // both are disabled, leaving boxes 0, 2 and 3.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Enabled(picker, IDC_ORX_CHANNEL1 + k), k < 4 && k != 1) << k;
    EXPECT_TRUE(BoxOn(picker, IDC_ORX_CHANNEL1 + 1)) << "the source";
    SetBox(picker, IDC_ORX_ALL_CHANNELS, true);
    // "All" must check only boxes that have an input, so the twelve disabled ones stay empty.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(BoxOn(picker, IDC_ORX_CHANNEL1 + k), k < 4) << k;
    Screenshot(picker, L"orxconfig_picker.png");
    PostClick(picker, IDCANCEL);
    EXPECT_TRUE(rig::PumpUntil([&] { return !IsWindow(picker); }, 3000));
    EXPECT_EQ(Save(p, page), L"设置报警输入参数成功");
    const auto read = FirstRead(2), w = LastWrite(2);
    EXPECT_EQ(Block(w, kAlarmIn, kAlarmInSize, 0), Block(read, kAlarmIn, kAlarmInSize, 0)) << "cancel copies nothing";
}

TEST(OrxEventLinkagePages, EachWritesItsLinkageAndTheRestAsTheWorkingCopyHoldsIt) {
    struct Case {
        const wchar_t* path;
        size_t offset;
        const wchar_t* saved;
    };
    // The four linkages are 12 bytes each and lie end to end from 2244 to 2292, in another order
    // than the pages are visited here.
    const Case cases[] = {{L"报警设置/硬盘错误", 2244, L"设置硬盘错误参数成功"},
                          {L"报警设置/密码错误", 2280, L"设置密码错误参数成功"},
                          {L"报警设置/视频丢失", 2256, L"设置视频丢失报警参数成功"},
                          {L"报警设置/视频遮挡", 2268, L"设置视频遮挡报警参数成功"}};
    std::string patches;
    // The output mask is at offset 4 of each linkage. 0x05 sets outputs 1 and 3 while the device
    // has only one, so bit 2 belongs to a disabled box.
    for (const Case& c : cases) patches += (patches.empty() ? "" : ",") + EventPatch(c.offset + 4, Le32(0x05));
    Device dev(R"("alarm_out":1,"config_patches":[)" + patches + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    std::vector<uint8_t> before;
    for (const Case& c : cases) {
        const std::string name = Utf8(c.path);
        HWND page = OpenPage(p, c.path, IDC_ORX_WORK_TIME);
        ASSERT_TRUE(page) << name;
        // The record as first read is the base for the first page only; each later page is
        // compared with the write before it.
        if (before.empty()) before = FirstRead(2);
        EXPECT_EQ((std::vector<bool>{Enabled(page, 1133), Enabled(page, 1134), Enabled(page, 1135)}),
                  (std::vector<bool>{true, false, false}))
            << name;
        EXPECT_TRUE(BoxOn(page, 1135)) << name;
        Choose(page, IDC_ORX_WORK_TIME, 3);
        SetBox(page, IDC_ORX_SEND_MAIL, true);
        EXPECT_EQ(Save(p, page), c.saved) << name;
        auto w = LastWrite(2);
        ASSERT_EQ(w.size(), 2292u) << name;
        EXPECT_EQ(U32(w, c.offset), 3u) << name;
        EXPECT_EQ(U32(w, c.offset + 4), 0x05u) << name << ": the stored bit 2 survives";
        EXPECT_EQ(w[c.offset + 9], 1) << name;
        // Puts the page's own 12 bytes back to their former values, so one comparison covers the
        // rest of the record.
        for (size_t i = 0; i < 12; ++i) w[c.offset + i] = before[c.offset + i];
        EXPECT_EQ(w, before) << name << ": the rest as the working copy holds it";
        // Fetched again, because w was just altered. The next page's write has to contain what
        // this page saved.
        before = LastWrite(2);
    }
}

namespace {

// The area editor's cell centre in its grid static's client coordinates.
POINT CellCentre(HWND editor, int column, int row, int rows) {
    // Cells have a whole number of pixels, so a strip may remain at the right and bottom. In a
    // grid 450 wide a cell is 20 and the centre of column 3 is at 3 * 20 + 10 = 70.
    RECT rc{};
    GetClientRect(GetDlgItem(editor, IDC_ORX_GRID), &rc);
    const int w = rc.right / 22, h = rc.bottom / rows;
    return {column * w + w / 2, row * h + h / 2};
}

// Null when no editor shows within 3 seconds. The click is posted, as the handler does not return
// while the editor is open.
HWND OpenAreaEditor(PlugIn& p, HWND page) {
    PostClick(page, IDC_ORX_AREA);
    return p.Dialog(IDC_ORX_GRID, 3000);
}

// Clears the 18 rows of 4 bytes at the start of a motion block, so every bit found later comes
// from a click.
std::string ZeroRows(size_t block) { return EventPatch(kMotion + kMotionSize * block, std::vector<uint8_t>(72, 0)); }

}  // namespace

TEST(OrxMotionPage, AreaClicksSetRowBitsAndEdgesChangeNothing) {
    Device dev(R"("alarm_out":1,"config_patches":[)" + ZeroRows(0) + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(page);
    HWND editor = OpenAreaEditor(p, page);
    ASSERT_TRUE(editor);
    // The corner cells 0,0 and 21,17 test the limits of the grid. Cell 4,5 is set here and clicked
    // again below, which must clear it and leave its neighbour 3,5 alone.
    for (auto [c, r] : {std::pair{0, 0}, {21, 17}, {3, 5}, {4, 5}}) {
        POINT at = CellCentre(editor, c, r, 18);
        ClickAt(editor, IDC_ORX_GRID, at.x, at.y);
    }
    ClickAt(editor, IDC_ORX_GRID, CellCentre(editor, 4, 5, 18).x, CellCentre(editor, 4, 5, 18).y);  // off again
    // The outermost pixel line belongs to no cell. If it did, this click would set bit 0 of row 2,
    // and the next one bit 2 of row 0.
    ClickAt(editor, IDC_ORX_GRID, 0, CellCentre(editor, 0, 2, 18).y);                               // left edge
    ClickAt(editor, IDC_ORX_GRID, CellCentre(editor, 2, 0, 18).x, 0);                               // top edge
    Screenshot(editor, L"orxconfig_area_editor.png");
    PostClick(editor, IDOK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(editor); }, 3000));
    EXPECT_EQ(Save(p, page), L"设置移动侦测参数成功");
    const auto w = LastWrite(2);
    std::vector<uint32_t> rows;
    for (size_t r = 0; r < 18; ++r) rows.push_back(U32(w, kMotion + 4 * r));
    std::vector<uint32_t> expected(18, 0);
    // Each row is one number with the column as its bit: column 3 of row 5 is 1 << 3, and column
    // 21 of row 17 is 1 << 21.
    expected[0] = 1;
    expected[5] = 1u << 3;
    expected[17] = 1u << 21;
    EXPECT_EQ(rows, expected);
}

// The grid's lines end at its last whole column and row: the strip beyond them, which
// takes no clicks, shows no stray line ends.
TEST(OrxMotionPage, AreaGridLinesStopAtTheLastWholeCell) {
    Device dev(R"("alarm_out":1,"config_patches":[)" + ZeroRows(0) + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(page);
    HWND editor = OpenAreaEditor(p, page);
    ASSERT_TRUE(editor);
    HWND grid = GetDlgItem(editor, IDC_ORX_GRID);
    RECT rc{};
    GetClientRect(grid, &rc);
    // Rounds down to whole cells: a width of 450 gives 450 / 22 * 22 = 440, so the pixels from 441
    // to 449 form the strip.
    const int gridRight = rc.right / 22 * 22, gridBottom = rc.bottom / 18 * 18;
    // Without a strip the loops below would look at nothing and the test would pass without having
    // tested anything.
    ASSERT_TRUE(gridRight < rc.right - 1 || gridBottom < rc.bottom - 1) << "the dialog's grid has no strip to look at";
    // Painted at once, so the pixels read next are those of a finished grid.
    RedrawWindow(grid, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(grid);
    std::vector<std::pair<int, int>> stray;
    auto look = [&](int x, int y) {
        if (GetPixel(dc, x, y) == RGB(255, 0, 0)) stray.emplace_back(x, y);
    };
    // The scan starts one pixel further, because the closing line at gridRight itself belongs to
    // the grid.
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = gridRight + 1; x < rc.right; ++x) look(x, y);  // right of the last column
    for (int y = gridBottom + 1; y < rc.bottom; ++y)
        for (int x = 0; x <= gridRight; ++x) look(x, y);  // below the last row
    ReleaseDC(grid, dc);
    // The message is built only when the check fails, and then stray has at least one entry for
    // stray[0].
    EXPECT_TRUE(stray.empty()) << stray.size() << " red pixels beyond the grid, first at " << stray[0].first << ","
                               << stray[0].second;
    PostClick(editor, IDCANCEL);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(editor); }, 3000));
}

TEST(OrxMotionPage, NtscGivesFifteenRowsAndAFailedSystemReadOpensNoEditor) {
    {
        // 0x3FFFFF has 22 bits set, one for each column, so all 18 rows are full and the page
        // shows the area as "detect all".
        std::vector<uint8_t> full;
        for (int r = 0; r < 18; ++r)
            for (uint8_t b : Le32(0x3FFFFF)) full.push_back(b);
        Device dev(R"("video_standard":0,"alarm_out":1,"config_patches":[)" + EventPatch(kMotion, full) + "]");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
        ASSERT_TRUE(page);
        EXPECT_TRUE(BoxOn(page, IDC_ORX_DETECT_ALL));
        // Clearing the box only makes the area button available; the rows stay full until the
        // editor changes them.
        SetBox(page, IDC_ORX_DETECT_ALL, false);
        EXPECT_TRUE(Enabled(page, IDC_ORX_AREA));
        HWND editor = OpenAreaEditor(p, page);
        ASSERT_TRUE(editor);
        PostClick(editor, IDOK);
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(editor); }, 3000));
        EXPECT_EQ(Save(p, page), L"设置移动侦测参数成功");
        const auto w = LastWrite(2);
        // OK in the editor stores 15 rows and clears the three that this standard lacks, although
        // no cell was clicked.
        for (size_t r = 0; r < 18; ++r) EXPECT_EQ(U32(w, kMotion + 4 * r), r < 15 ? 0x3FFFFFu : 0u) << r;
        // With those three rows now empty the area no longer counts as full, so the box must not
        // come back checked.
        EXPECT_FALSE(BoxOn(page, IDC_ORX_DETECT_ALL)) << "shown again after the save";
    }
    Device dev(R"("alarm_out":1)");
    // The editor needs command 5 for the video standard, which decides its number of rows. The
    // fault affects that read alone, so the page itself still opens.
    Control(R"({"op":"cfg_fault","call":"get","command":5,"result":0})");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(page);
    PostClick(page, IDC_ORX_AREA);
    EXPECT_EQ(AnswerBox(p.Box()), L"获取移动侦测参数失败");
    EXPECT_TRUE(p.Idle());
    EXPECT_FALSE(p.Dialog(IDC_ORX_GRID, 100)) << "no editor without the video standard";
}

TEST(OrxMotionPage, AllItemSpreadsTheLinkageAndItsAreaIsBlockFour) {
    Device dev(R"("alarm_out":2)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_EVENT_CHANNEL)),
              (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"全"}));
    // Index 4 is the "all" item behind the four channels, and its own block is block 4.
    Choose(page, IDC_ORX_EVENT_CHANNEL, 4);
    Choose(page, IDC_ORX_SENSITIVITY, 9);
    SetBox(page, IDC_ORX_OUTPUT1 + 1, true);
    EXPECT_EQ(Save(p, page), L"设置移动侦测参数成功");
    const auto read = FirstRead(2);
    auto w = LastWrite(2);
    for (size_t k = 0; k <= 4; ++k) {
        EXPECT_EQ(w[kMotion + kMotionSize * k + 84], 9) << k;
        // The second output box is bit 1, so the mask at offset 80 is 2 in every block.
        EXPECT_EQ(U32(w, kMotion + kMotionSize * k + 80), 2u) << k;
        const size_t rows = kMotion + kMotionSize * k;
        // The first 72 bytes are the area. It is left out of the spreading, so each block keeps
        // the rows it was read with.
        EXPECT_TRUE(std::equal(w.begin() + rows, w.begin() + rows + 72, read.begin() + rows)) << "area of " << k;
    }
    HWND editor = OpenAreaEditor(p, page);
    ASSERT_TRUE(editor);
    POINT at = CellCentre(editor, 1, 1, 18);
    ClickAt(editor, IDC_ORX_GRID, at.x, at.y);
    PostClick(editor, IDOK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(editor); }, 3000));
    // The write made before the area edit is kept for comparison, as it already holds the spread
    // linkage.
    const auto saved = LastWrite(2);
    EXPECT_EQ(Save(p, page), L"设置移动侦测参数成功");
    w = LastWrite(2);
    // Rows are 4 bytes long, so row 1 starts at offset 4, and column 1 is the value 2.
    EXPECT_EQ(U32(w, kMotion + kMotionSize * 4 + 4), 2u) << "row 1, column 1 of the all-channels block";
    // An area drawn under the "all" item stays in block 4; the channels' own blocks must equal the
    // earlier write.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Block(w, kMotion, kMotionSize, k), Block(saved, kMotion, kMotionSize, k));
}

TEST(OrxMotionPage, CopyToEveryOtherChannelFillsBlockSixteenAndDetectAllFillsTheRows) {
    Device dev(R"("channels":16,"alarm_out":1)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = OpenPage(p, kMotionPath, IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(page);
    EXPECT_FALSE(BoxOn(page, IDC_ORX_DETECT_ALL));
    // Checking the box fills the rows and disables the area button; clearing it enables the button
    // again but does not bring the former area back.
    SetBox(page, IDC_ORX_DETECT_ALL, true);
    EXPECT_FALSE(Enabled(page, IDC_ORX_AREA));
    SetBox(page, IDC_ORX_DETECT_ALL, false);
    EXPECT_TRUE(Enabled(page, IDC_ORX_AREA));
    ASSERT_TRUE(
        CopyWith(p, page, IDC_ORX_COPY_MOTION, [](HWND picker) { SetBox(picker, IDC_ORX_ALL_CHANNELS, true); }));
    EXPECT_EQ(Save(p, page), L"设置移动侦测参数成功");
    const auto w = LastWrite(2);
    const auto source = Block(w, kMotion, kMotionSize, 0);
    for (size_t r = 0; r < 18; ++r) EXPECT_EQ(U32(source, 4 * r), 0x3FFFFFu) << "rows stay full after clearing";
    // With every other channel chosen the copy also fills block 16, the 17th, which belongs to no
    // single channel. Whole blocks are compared, so here the area is copied along with the
    // linkage.
    for (size_t k = 1; k <= 16; ++k) EXPECT_EQ(Block(w, kMotion, kMotionSize, k), source) << k;
}

TEST(OrxEventPages, EnglishTextsAndScreenshots) {
    Device dev(R"("alarm_in":4,"alarm_out":2,"info":[{"offset":406,"u8":1}])");
    // Language 4 is English, and the tree paths below have to match it.
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 4);
    HWND input = OpenPage(p, L"Alarms/Alarm input", IDC_ORX_SENSOR);
    ASSERT_TRUE(input);
    EXPECT_EQ(rig::Text(input, IDC_ORX_SENSOR_LABEL), L"Sensor type");
    EXPECT_EQ(ComboItems(GetDlgItem(input, IDC_ORX_SENSOR)),
              (std::vector<std::wstring>{L"Normally closed", L"Normally open"}));
    Screenshot(p.Main(), L"orxconfig_alarm_input_en.png");
    HWND motion = OpenPage(p, L"Alarms/Motion detection", IDC_ORX_SENSITIVITY);
    ASSERT_TRUE(motion);
    EXPECT_EQ(rig::Text(motion, IDC_ORX_AREA), L"Detection area");
    EXPECT_EQ(ComboItems(GetDlgItem(motion, IDC_ORX_EVENT_CHANNEL)).back(), L"All");
    Screenshot(p.Main(), L"orxconfig_motion_en.png");
    HWND loss = OpenPage(p, L"Alarms/Video loss", IDC_ORX_WORK_TIME);
    ASSERT_TRUE(loss);
    Screenshot(p.Main(), L"orxconfig_video_loss_en.png");
}

TEST(OrxEventRecord, AFailedOrRefusedWriteKeepsTheSavedCopy) {
    for (int answer : {0, 101}) {
        Device dev(R"("alarm_out":1)");
        // Set before the page saves; the test counts on it being used up by that one write, so the
        // second page's save succeeds.
        Control(R"({"op":"cfg_fault","call":"set","command":2,"result":)" + std::to_string(answer) + "}");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND disk = OpenPage(p, L"报警设置/硬盘错误", IDC_ORX_WORK_TIME);
        ASSERT_TRUE(disk) << answer;
        Choose(disk, IDC_ORX_WORK_TIME, 7);
        EXPECT_EQ(Save(p, disk), L"设置硬盘错误参数失败") << answer;
        HWND loss = OpenPage(p, L"报警设置/视频丢失", IDC_ORX_WORK_TIME);
        ASSERT_TRUE(loss) << answer;
        // This page writes the whole record and not just its own linkage, so an edit kept after
        // the refused save would go out with it.
        EXPECT_EQ(Save(p, loss), L"设置视频丢失报警参数成功") << answer;
        const auto w = LastWrite(2);
        // Offset 2244 is the work time of the disk error linkage. It must still be the value first
        // read and not the 7 chosen above.
        EXPECT_EQ(U32(w, 2244), U32(FirstRead(2), 2244)) << answer << ": the refused edit is not in the saved copy";
    }
}
