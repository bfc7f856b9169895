// The mask, motion-detection, tampering and video-loss pages under Wine
// against the stand-in: the live previews (starts, answers, stops), the areas
// drawn on the composed picture, drags with Ctrl and what each Set stores.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <regex>

#include "dialog_driver.h"
#include "winrig.h"

using namespace zrtest;

namespace {

constexpr int kSet = 1017, kChannel = 1085, kPreview = 1205, kSensitivity = 1162, kDay = 1024, kTree = 1169;
constexpr int kMdEnable = 1160, kMdArea = 1161, kMdTrigger = 1168, kRecordTree = 1164;
constexpr int kVlEnable = 1207, kVlTrigger = 1212;
constexpr int kTaEnable = 1220, kTaArea = 1221, kTaTrigger = 1227;
constexpr int kHaEnable = 1233, kHaArea = 1234;
// A shot of a page with a live preview: the screen never holds still, so it waits this long.
constexpr DWORD kPreviewShotMs = 300;
using Bytes = std::vector<unsigned char>;

bool Enabled(Frame& f, int id) { return IsWindowEnabled(GetDlgItem(f.PageWith(id), id)) != FALSE; }
bool Ticked(Frame& f, int id) { return IsDlgButtonChecked(f.PageWith(id), id) == BST_CHECKED; }
HWND Tree(Frame& f, int id = kTree) { return GetDlgItem(f.PageWith(id), id); }

std::vector<int> Players() {
    std::string reply = Control(R"({"op":"players"})");
    std::vector<int> handles;
    std::regex player("\"player\":(\\d+)");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), player); it != std::sregex_iterator(); ++it)
        handles.push_back(std::stoi((*it)[1]));
    return handles;
}

std::vector<std::string> Warnings() { return LogLines("warning:"); }

// Players whose draw callback is still registered.
size_t PlayersWithCallbacks() {
    const std::string reply = Control(R"({"op":"players"})");
    std::regex hooked("\"callbacks\":\\[\\{");
    return size_t(std::distance(std::sregex_iterator(reply.begin(), reply.end(), hooked), std::sregex_iterator()));
}

// Lines of the log in order, for "this before that".
size_t FirstLine(const std::string& part) {
    std::vector<std::string> all = LogLines("");
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].find(part) != std::string::npos) return i;
    return SIZE_MAX;
}

std::string ReadOf(int command, int channel) {
    return ", " + std::to_string(command) + ", " + std::to_string(channel) + ",";
}

// Waits for the preview's read of a record and for the page to have shown it.
bool WaitRead(Frame& f, int command, int channel) {
    if (!WaitFor([&] { return !LogLines(ReadOf(command, channel)).empty(); })) return false;
    SendMessageW(f.hwnd, WM_NULL, 0, 0);
    return true;
}

// Colours ("rrggbb") of the last composed picture of the player started last.
std::vector<std::string> Pixels(const std::vector<std::pair<int, int>>& points, int* width = nullptr) {
    std::vector<int> players = Players();
    if (players.empty()) return {};
    const int newest = *std::max_element(players.begin(), players.end());
    std::string cmd = R"({"op":"composed","player":)" + std::to_string(newest) + R"(,"points":[)";
    for (size_t i = 0; i < points.size(); ++i)
        cmd += (i ? "," : "") + std::string("[") + std::to_string(points[i].first) + "," +
               std::to_string(points[i].second) + "]";
    std::string reply = Control(cmd + "]}");
    std::vector<std::string> pixels;
    std::regex hex("\"([0-9a-f]{6})\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), hex); it != std::sregex_iterator(); ++it)
        pixels.push_back((*it)[1]);
    std::smatch m;
    if (width && std::regex_search(reply, m, std::regex("\"width\":(\\d+)"))) *width = std::stoi(m[1]);
    return pixels;
}

// Waits until a callback drew a picture in which the point has the colour.
bool WaitPixel(int x, int y, const std::string& colour) {
    return WaitFor([&] {
        std::vector<std::string> p = Pixels({{x, y}});
        return p.size() == 1 && p[0] == colour;
    });
}

std::string SysColour(int index) {
    COLORREF c = GetSysColor(index);
    char s[8];
    std::snprintf(s, sizeof s, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return s;
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The preview control's size on a page template, as the plug-in lays it out.
SIZE PreviewSize(int templateId) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND dlg = CreateDialogParamW(GetModuleHandleW(L"ZRRemoteConfig.dll"), MAKEINTRESOURCEW(templateId), parent,
                                  QuietDialog, 0);
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, kPreview), &r);
    DestroyWindow(dlg);
    DestroyWindow(parent);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// A drag in preview pixels on the visible page, posted as the mouse would.
void Drag(Frame& f, POINT from, POINT to, bool ctrl = true) {
    HWND page = f.VisiblePage();
    RECT r{};
    GetWindowRect(GetDlgItem(page, kPreview), &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    const WPARAM keys = ctrl ? MK_CONTROL : 0;
    PostMessageW(page, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(r.left + from.x, r.top + from.y));
    PostMessageW(page, WM_MOUSEMOVE, keys | MK_LBUTTON, MAKELPARAM(r.left + to.x, r.top + to.y));
    PostMessageW(page, WM_LBUTTONUP, keys, MAKELPARAM(r.left + to.x, r.top + to.y));
    EXPECT_TRUE(WaitPostedHandled()) << "the drag is handled";
}

Bytes U16s(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    return b;
}

Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + long(at), b.begin() + long(at + n)); }

}  // namespace

// ---- Previews ---------------------------------------------------------------------------

TEST(PreviewPages, StartWithThePositionAndReadAfterTheAnswer) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Motion detection"));
        ASSERT_TRUE(WaitRead(f, 306, 1));
        std::vector<std::string> starts = LogLines("DVR_RealPlay(");
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_NE(starts[0].find(", 0, 0x"), std::string::npos) << starts[0];            // position 0, then the windows
        EXPECT_NE(starts[0].find("2147483648, 0, 0)"), std::string::npos) << starts[0];  // 0x80000000
        EXPECT_LT(FirstLine("realplay answer"), FirstLine(ReadOf(306, 1)));

        // Channel position 2 plays position 2 and reads channel 3.
        Control(R"({"op":"clear_log"})");
        f.Choose(kChannel, 2);
        ASSERT_TRUE(WaitRead(f, 306, 3));
        EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), 1u);
        EXPECT_NE(LogLines("DVR_RealPlay(").at(0).find(", 2, 0x"), std::string::npos);

        // A refused start shows nothing and reads nothing.
        Control(R"({"op":"clear_log"})");
        Control(R"({"op":"fault","start":true})");
        f.Choose(kChannel, 1);
        ASSERT_TRUE(WaitFor([] { return !LogLines("DVR_RealPlay answer -1").empty(); }));
        Control(R"({"op":"flush"})");  // the answer is posted
        ASSERT_TRUE(WaitPostedDone()) << "the answer is handled";
        EXPECT_TRUE(LogLines("DVR_GetDVRConfig(").empty());
        EXPECT_TRUE(Players().empty());
        Control(R"({"op":"fault","start":false})");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(s.boxes.Boxes().empty());
}

TEST(PreviewPages, OnlyTheShownPageStreamsAndClosingStopsIt) {
    PluginSession s;
    struct Visit {
        const wchar_t* item;
        int command;
    };
    // The last visit shows a page again: its preview starts anew.
    const Visit visits[] = {{L"Mask", 308}, {L"Motion detection", 306}, {L"Tampering alarm", 309}, {L"Mask", 308}};
    int r = s.Run([&](Frame& f) {
        for (size_t i = 0; i < std::size(visits); ++i) {
            const size_t reads = LogLines(ReadOf(visits[i].command, 1)).size();
            ASSERT_TRUE(f.ClickItem(visits[i].item));
            ASSERT_TRUE(WaitFor([&] { return LogLines(ReadOf(visits[i].command, 1)).size() > reads; }));
            SendMessageW(f.hwnd, WM_NULL, 0, 0);
            EXPECT_EQ(LogLines("DVR_RealPlay(").size(), i + 1) << i;
            EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), i) << "the page left stops its preview, " << i;
            EXPECT_EQ(Players().size(), 1u) << i;
        }
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Players().empty());
    EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), std::size(visits));
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
}

TEST(PreviewPages, HeldAnswersLeaveOnePlayer) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Tampering alarm"));
        ASSERT_TRUE(WaitRead(f, 309, 1));
        Control(R"({"op":"clear_log"})");
        Control(R"({"op":"hold"})");
        f.Choose(kChannel, 1);
        f.Choose(kChannel, 2);
        f.Choose(kChannel, 3);
        Control(R"({"op":"release"})");
        Control(R"({"op":"flush"})");
        ASSERT_TRUE(WaitRead(f, 309, 4));
        ASSERT_TRUE(WaitPostedDone()) << "every answer flushed is handled";
        EXPECT_EQ(Players().size(), 1u);
        EXPECT_EQ(LogLines("DVR_GetDVRConfig(").size(), 1u) << "superseded answers are not read";
        EXPECT_NE(Control(R"({"op":"players"})").find("\"channel\":3"), std::string::npos);

        // Answers still held when the dialog closes leave nothing behind.
        Control(R"({"op":"hold"})");
        f.Choose(kChannel, 0);
        ASSERT_TRUE(f.ClickItem(L"Motion detection"));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    Control(R"({"op":"release"})");
    Control(R"({"op":"flush"})");
    EXPECT_TRUE(WaitFor([] { return Players().empty(); }));
    EXPECT_TRUE(LogLines(ReadOf(306, 1)).empty());
}

// A player the library refuses to stop keeps drawing: its callback, whose user word is
// the page, must not outlive the page (the frame lives on ZR_ParamConfig's stack).
TEST(PreviewPages, ARefusedStopLeavesNoCallbackBehind) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Mask"));
        ASSERT_TRUE(WaitRead(f, 308, 1));
        Control(R"({"op":"fault","stop":true})");
        // Leaving the page and closing the frame: both stops are refused.
        ASSERT_TRUE(f.ClickItem(L"Motion detection"));
        ASSERT_TRUE(WaitRead(f, 306, 1));
        EXPECT_EQ(PlayersWithCallbacks(), 1u) << "only the shown page draws";
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Players().size(), 2u) << "the library kept both";
    EXPECT_EQ(PlayersWithCallbacks(), 0u) << Control(R"({"op":"players"})");
    Control(R"({"op":"fault","stop":false})");
}

// Another thread's failed call between the refused stop and the page's look at the last
// error says "not a running player": the player still runs, and still loses its callback.
TEST(PreviewPages, ARefusedStopLosesItsCallbackWhateverErrorAnotherThreadLeft) {
    PluginSession s;
    InterleavedFailures others;
    ASSERT_TRUE(others.Hooked());
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Mask"));
        ASSERT_TRUE(WaitRead(f, 308, 1));
        Control(R"({"op":"fault","stop":true})");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Players().size(), 1u) << "the library kept it";
    EXPECT_EQ(PlayersWithCallbacks(), 0u) << Control(R"({"op":"players"})");
    Control(R"({"op":"fault","stop":false})");
}

// A channel change whose stop is refused: the old player loses its callback, and its
// stop is asked again with the next one.
TEST(PreviewPages, ARefusedStopIsAskedAgainWithTheNextStop) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Tampering alarm"));
        ASSERT_TRUE(WaitRead(f, 309, 1));
        Control(R"({"op":"fault","stop":true})");
        f.Choose(kChannel, 2);
        ASSERT_TRUE(WaitRead(f, 309, 3));
        EXPECT_EQ(Players().size(), 2u);
        EXPECT_EQ(PlayersWithCallbacks(), 1u) << Control(R"({"op":"players"})");
        EXPECT_NE(Control(R"({"op":"players"})").find("\"channel\":2"), std::string::npos);
        Control(R"({"op":"fault","stop":false})");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Players().empty()) << Control(R"({"op":"players"})");
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
}

// A player the library ended by itself (its login closed) is gone: leaving the page asks
// its stop (and the removal of its callback) once, and later page switches and the close
// leave its number alone, since the library may hand that number to someone else's player.
TEST(PreviewPages, APlayerThatEndedByItselfIsNotStoppedAgain) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Mask"));
        ASSERT_TRUE(WaitRead(f, 308, 1));
        ASSERT_EQ(Players().size(), 1u);
        ASSERT_TRUE(s.Logout());
        ASSERT_TRUE(Players().empty());
        Control(R"({"op":"clear_log"})");
        // Each page shown tries a start that the closed login refuses.
        const wchar_t* pages[] = {L"Motion detection", L"Tampering alarm", L"Mask", L"Motion detection"};
        for (size_t i = 0; i < std::size(pages); ++i) {
            ASSERT_TRUE(f.ClickItem(pages[i]));
            ASSERT_TRUE(WaitFor([&] { return LogLines("DVR_RealPlay answer -1").size() > i; })) << i;
            Control(R"({"op":"flush"})");
            ASSERT_TRUE(WaitPostedDone()) << "the answer is handled, " << i;
        }
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), 1u) << "only the first stop, when the Mask page was left";
    // With it, the removal of the callback, which the library refuses for a player it no longer runs.
    const std::vector<std::string> draws = LogLines("DVR_RigisterDrawFun(");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find(") = 0"), std::string::npos) << draws[0];
}

// Set writes only a record read for the channel shown: not while the preview of a
// newly chosen channel has not answered, nor after a refused start.
TEST(PreviewPages, SetWaitsForTheReadOfTheChosenChannel) {
    struct Case {
        const wchar_t* item;
        int get, set;
        const wchar_t* done;
    };
    const Case cases[] = {{L"Motion detection", 306, 506, L"Set motion detection config succeed"},
                          {L"Mask", 308, 508, L"Set hide area config succeed"},
                          {L"Tampering alarm", 309, 509, L"Set hide alarm config succeed"}};
    PluginSession s;
    for (const Case& c : cases) Patch(c.get, 1, 0, {1});
    int r = s.Run([&](Frame& f) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.get);
            ASSERT_TRUE(f.ClickItem(c.item));
            ASSERT_TRUE(WaitRead(f, c.get, 1));
            const size_t boxes = s.boxes.Boxes().size();
            Control(R"({"op":"clear_log"})");

            // The answer for position 2 is held: channel 1's record is not written to channel 3.
            Control(R"({"op":"hold"})");
            f.Choose(kChannel, 2);
            EXPECT_FALSE(Enabled(f, kSet));
            f.PostClick(kSet);
            ASSERT_TRUE(WaitPostedHandled());
            EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
            Control(R"({"op":"release"})");
            Control(R"({"op":"flush"})");
            ASSERT_TRUE(WaitRead(f, c.get, 3));
            EXPECT_TRUE(Enabled(f, kSet));
            f.PostClick(kSet);
            ASSERT_TRUE(s.boxes.WaitCount(boxes + 1));
            EXPECT_EQ(LogLines("DVR_SetDVRConfig(").size(), 1u);
            EXPECT_FALSE(LogLines(ReadOf(c.set, 3)).empty());

            // A refused start reads nothing, so nothing is written.
            Control(R"({"op":"clear_log"})");
            Control(R"({"op":"fault","start":true})");
            f.Choose(kChannel, 1);
            ASSERT_TRUE(WaitFor([] { return !LogLines("DVR_RealPlay answer -1").empty(); }));
            Control(R"({"op":"flush"})");
            ASSERT_TRUE(WaitPostedHandled());
            Control(R"({"op":"fault","start":false})");
            EXPECT_FALSE(Enabled(f, kSet));
            f.PostClick(kSet);
            ASSERT_TRUE(WaitPostedHandled());
            EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
        }
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    std::vector<std::wstring> done;
    for (const Case& c : cases) done.push_back(c.done);
    EXPECT_EQ(Texts(s.boxes.Boxes()), done);
}

// ---- Overlays on the composed picture ------------------------------------------------------

TEST(PreviewPages, MaskFilledOnASurfaceTwiceThePreview) {
    SIZE preview = PreviewSize(153);
    ASSERT_GT(preview.cx, 0);
    PluginSession s("\"sub_size\":[" + std::to_string(2 * preview.cx) + "," + std::to_string(2 * preview.cy) + "]");
    Bytes rec(36, 0);
    rec[0] = 1;
    Bytes area = U16s({100, 50, 200, 100});
    std::copy(area.begin(), area.end(), rec.begin() + 4);
    Patch(308, 1, 0, rec);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Mask"));
        ASSERT_TRUE(WaitRead(f, 308, 1));
        EXPECT_TRUE(Ticked(f, kHaEnable));
        ASSERT_TRUE(WaitPixel(100, 50, "ffffff"));
        int width = 0;
        std::vector<std::string> inside = Pixels({{100, 50}, {299, 149}, {200, 100}, {299, 50}}, &width);
        EXPECT_EQ(width, 2 * preview.cx);
        EXPECT_EQ(inside, (std::vector<std::string>(4, "ffffff")));
        std::vector<std::string> outside = Pixels({{300, 150}, {99, 100}, {200, 49}, {200, 151}, {301, 100}});
        EXPECT_NE(outside, (std::vector<std::string>(5, "ffffff"))) << "the fill stops at the area";
        EXPECT_TRUE(f.SaveShot(L"zrremote_mask.png", kPreviewShotMs));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
}

TEST(PreviewPages, WatchedCellsAndTheTamperingAreaAreOutlined) {
    PluginSession s(R"("sub_size":[704,576])");
    Patch(306, 1, 0, {1});             // row 0, cell 0
    Patch(306, 1, 96 * 17 + 21, {1});  // row 17, cell 21
    Patch(306, 1, 6145, {1});
    Bytes tamper = U16s({100, 50, 200, 100});
    Patch(309, 1, 0, {2, 0, 0, 0});
    Patch(309, 1, 4, tamper);
    const std::string shadow = SysColour(COLOR_BTNSHADOW), light = SysColour(COLOR_BTNHIGHLIGHT);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Motion detection"));
        ASSERT_TRUE(WaitRead(f, 306, 1));
        // Cells of 32 x 32 on 704 x 576: edges at their first and last pixels.
        ASSERT_TRUE(WaitPixel(0, 0, shadow));
        EXPECT_EQ(Pixels({{0, 16}, {16, 0}, {31, 16}, {16, 31}}),
                  (std::vector<std::string>{shadow, shadow, light, light}));
        EXPECT_EQ(Pixels({{672, 544}, {703, 575}}), (std::vector<std::string>{shadow, light}));
        EXPECT_TRUE(f.SaveShot(L"zrremote_motion.png", kPreviewShotMs));

        ASSERT_TRUE(f.ClickItem(L"Tampering alarm"));
        ASSERT_TRUE(WaitRead(f, 309, 1));
        EXPECT_TRUE(Ticked(f, kTaEnable));
        EXPECT_EQ(f.ComboText(kSensitivity), L"medium");
        ASSERT_TRUE(WaitPixel(100, 50, shadow));
        EXPECT_EQ(Pixels({{200, 50}, {100, 100}, {299, 149}, {200, 149}, {299, 100}}),
                  (std::vector<std::string>{shadow, shadow, light, light, light}));
        EXPECT_TRUE(f.SaveShot(L"zrremote_tampering.png", kPreviewShotMs));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
}

// ---- Drawing with Ctrl, then Set ----------------------------------------------------------

TEST(MaskPage, DrawnRectanglesReplaceTheOnesRead) {
    PluginSession s;
    Bytes rec(36, 0);
    Bytes areas = U16s({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160});
    std::copy(areas.begin(), areas.end(), rec.begin() + 4);
    Patch(308, 1, 0, rec);
    Patch(308, 2, 0, rec);
    Patch(308, 3, 0, rec);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Mask"));
        ASSERT_TRUE(WaitRead(f, 308, 1));
        // Only "Enable mask" changed: the areas go back as read.
        f.Tick(kHaEnable, true);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        Bytes kept = rec;
        kept[0] = 1;
        EXPECT_EQ(Stored(308, 1), kept);

        // Five drags: the fifth replaces the first. A drag up and to the left is stored smaller corner first.
        f.Tick(kHaArea, true);
        EXPECT_TRUE(Enabled(f, kSet));
        Drag(f, {10, 10}, {20, 20});
        Drag(f, {60, 50}, {30, 40});
        Drag(f, {5, 5}, {6, 6});
        Drag(f, {7, 7}, {8, 8});
        Drag(f, {100, 90}, {150, 120});
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));

        // Two drags on the next channel: rectangles 1 and 2, the others zero.
        f.Choose(kChannel, 1);
        ASSERT_TRUE(WaitRead(f, 308, 2));
        f.Tick(kHaArea, true);
        Drag(f, {10, 10}, {20, 30});
        Drag(f, {-50, -50}, {5000, 5000});
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(3));

        // Without Ctrl nothing is drawn; the area mode alone clears the areas.
        f.Choose(kChannel, 2);
        ASSERT_TRUE(WaitRead(f, 308, 3));
        f.Tick(kHaArea, true);
        Drag(f, {10, 10}, {20, 30}, false);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(4));
        // With the area mode off a Ctrl drag draws nothing either (and Set is off).
        f.Tick(kHaArea, false);
        EXPECT_FALSE(Enabled(f, kSet));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>(4, L"Set hide area config succeed"));
    Bytes one = Stored(308, 1);
    EXPECT_EQ(Slice(one, 4, 32), U16s({200, 180, 100, 60, 60, 80, 60, 20, 10, 10, 2, 2, 14, 14, 2, 2}));
    Bytes two = Stored(308, 2);
    SIZE preview = PreviewSize(153);
    EXPECT_EQ(Slice(two, 4, 32),
              U16s({20, 20, 20, 40, 0, 0, int(2 * preview.cx), int(2 * preview.cy), 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(Stored(308, 3), 4, 32), Bytes(32, 0));
}

TEST(MotionPage, ADrawnRectangleSetsExactlyItsCells) {
    PluginSession s;
    Patch(306, 1, 6145, {1});
    Patch(306, 1, 96 * 5 + 5, {1});  // a watched cell the area mode clears
    Patch(306, 2, 6145, {1});
    Patch(306, 2, 96 * 5 + 5, {1});
    SIZE preview = PreviewSize(147);
    // The cells of preview pixels [x0, x1) x [y0, y1), as a drag covering them whole.
    auto cellX = [&](int c) { return int(c * preview.cx / 22); };
    auto cellY = [&](int r) { return int(r * preview.cy / 18); };
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Motion detection"));
        ASSERT_TRUE(WaitRead(f, 306, 1));
        f.Tick(kMdArea, true);
        // Cells 2-3 of rows 1-2: from the first pixel of cell (1, 2) to the border after cell (2, 3).
        Drag(f, {cellX(2), cellY(1)}, {cellX(4), cellY(3)});
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));

        // Without Ctrl, or with the area mode off, nothing is drawn: the grid stays as read.
        f.Choose(kChannel, 1);
        ASSERT_TRUE(WaitRead(f, 306, 2));
        Drag(f, {cellX(8), cellY(8)}, {cellX(10), cellY(10)});
        f.Tick(kMdArea, true);
        f.Tick(kMdArea, false);  // back to the grid: cell (5, 5) was cleared, nothing drawn
        Drag(f, {cellX(8), cellY(8)}, {cellX(10), cellY(10)});
        f.Tick(kMdArea, true);
        Drag(f, {cellX(8), cellY(8)}, {cellX(10), cellY(10)}, false);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    Bytes one = Stored(306, 1);
    ASSERT_EQ(one.size(), 6396u);
    std::vector<int> watched;
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 22; ++col)
            if (one[size_t(96 * row + col)]) watched.push_back(100 * row + col);
    EXPECT_EQ(watched, (std::vector<int>{102, 103, 202, 203}));
    Bytes two = Stored(306, 2);
    EXPECT_EQ(std::count(two.begin(), two.begin() + 96 * 18, 1), 0);
}

TEST(MotionPage, SensitivityReactionsTreesAndPeriods) {
    PluginSession s(R"("alarm_out":2)");
    Bytes tail(6396 - 6144, 0);
    tail[0] = 3;                             // sensitivity "3"
    tail[1] = 1;                             // enabled
    tail[4] = 0x07;                          // monitor, audio, report; no alarm output
    tail[8] = 1, tail[9] = 0, tail[10] = 1;  // alarm outputs 1 and 3 (only two are the device's)
    tail[6380 - 6144 + 1] = 1;               // record channel 2
    Patch(306, 1, 6144, tail);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Motion detection"));
        ASSERT_TRUE(WaitRead(f, 306, 1));
        EXPECT_TRUE(Ticked(f, kMdEnable));
        EXPECT_EQ(f.ComboText(kSensitivity), L"3");
        EXPECT_FALSE(IsWindowEnabled(Tree(f))) << "\"Trigger alarm output\" unticked";
        EXPECT_TRUE(IsWindowEnabled(Tree(f, kRecordTree)));
        EXPECT_TRUE(TreeTicked(Tree(f), L"AlarmOut1"));
        EXPECT_FALSE(TreeTicked(Tree(f), L"AlarmOut3")) << "beyond the device's outputs";
        EXPECT_EQ(TreeView_GetCount(Tree(f)), 4u);
        EXPECT_TRUE(TreeTicked(Tree(f, kRecordTree), L"Camera2"));

        // A label click toggles like the box; ticking the trigger enables the output tree.
        ASSERT_TRUE(ClickTreeLabel(Tree(f, kRecordTree), L"Camera3"));
        EXPECT_TRUE(TreeTicked(Tree(f, kRecordTree), L"Camera3"));
        ASSERT_TRUE(ClickTreeLabel(Tree(f, kRecordTree), L"Camera2"));
        EXPECT_FALSE(TreeTicked(Tree(f, kRecordTree), L"Camera2"));
        f.Tick(kMdTrigger, true);
        EXPECT_TRUE(IsWindowEnabled(Tree(f)));
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut2"));

        // Typed periods survive covering and uncovering the page.
        f.SetText(1117, L"8");
        f.SetText(1119, L"12");
        HWND page = f.VisiblePage();
        RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        EXPECT_EQ(f.Text(1117), L"8");
        EXPECT_EQ(f.Text(1119), L"12");

        f.Choose(kSensitivity, 0);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_EQ(Stored(306, 1).at(6144), 255);
        f.Choose(kSensitivity, 1);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        EXPECT_EQ(Stored(306, 1).at(6144), 0);
        f.Choose(kSensitivity, 6);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(3));

        // Disabling detection disables its controls.
        f.Tick(kMdEnable, false);
        EXPECT_FALSE(Enabled(f, kSensitivity));
        EXPECT_FALSE(IsWindowEnabled(Tree(f, kRecordTree)));
        EXPECT_FALSE(Enabled(f, 1117));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>(3, L"Set motion detection config succeed"));
    Bytes stored = Stored(306, 1);
    EXPECT_EQ(stored[6144], 5);
    EXPECT_EQ(Slice(stored, 6148, 8), (Bytes{0x0F, 0, 0, 0, 1, 1, 1, 0})) << "two outputs written, the third as read";
    EXPECT_EQ(Slice(stored, 6156, 4), (Bytes{8, 0, 12, 0}));
    EXPECT_EQ(Slice(stored, 6380, 4), (Bytes{0, 0, 1, 0}));
}

TEST(TamperingPage, LevelRectangleAndAlarmOutputs) {
    PluginSession s;
    Patch(309, 1, 0, {0, 0, 0, 0});
    Patch(309, 1, 4, U16s({101, 51, 201, 101}));
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Tampering alarm"));
        ASSERT_TRUE(WaitRead(f, 309, 1));
        EXPECT_FALSE(Ticked(f, kTaEnable));
        EXPECT_EQ(f.ComboText(kSensitivity), L"low");
        EXPECT_FALSE(Enabled(f, kSensitivity));
        // Ticking the box enables the page at once; the tree waits for its trigger.
        f.Tick(kTaEnable, true);
        EXPECT_TRUE(Enabled(f, kSensitivity));
        EXPECT_TRUE(Enabled(f, kTaArea));
        EXPECT_FALSE(IsWindowEnabled(Tree(f)));
        f.Tick(kTaTrigger, true);
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut1"));
        f.Choose(kSensitivity, 2);
        f.PostClick(kSet);  // nothing drawn: the rectangle goes back as read
        ASSERT_TRUE(s.boxes.WaitCount(1));
        Bytes first = Slice(Stored(309, 1), 0, 20);
        EXPECT_EQ(Slice(first, 0, 4), (Bytes{3, 0, 0, 0}));
        EXPECT_EQ(Slice(first, 4, 8), U16s({101, 51, 201, 101}));
        EXPECT_EQ(Slice(first, 12, 8), (Bytes{0x08, 0, 0, 0, 1, 0, 0, 0}));

        // A drag beyond the preview stops at 352 x 288.
        f.Tick(kTaArea, true);
        Drag(f, {0, 0}, {600, 500});
        f.Tick(kTaEnable, false);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>(2, L"Set hide alarm config succeed"));
    Bytes stored = Stored(309, 1);
    EXPECT_EQ(Slice(stored, 0, 4), (Bytes{0, 0, 0, 0})) << "unticked writes 0";
    EXPECT_EQ(Slice(stored, 4, 8), U16s({0, 0, 704, 576}));
    EXPECT_EQ(Slice(stored, 12, 8), (Bytes{0x08, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(VideoLossPage, EnableTriggerAndFourOutputs) {
    PluginSession s;  // one alarm output
    Patch(310, 1, 0, {0, 0xAB, 0xCD, 0xEF, 0x10, 0, 0, 0, 0, 0, 0, 1});
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Video loss alarm"));
        EXPECT_FALSE(Ticked(f, kVlEnable));
        EXPECT_FALSE(Enabled(f, kVlTrigger));
        EXPECT_TRUE(TreeTicked(Tree(f), L"AlarmOut4")) << "all four bytes are read";
        f.Tick(kVlEnable, true);
        EXPECT_TRUE(Enabled(f, kVlTrigger));
        EXPECT_FALSE(IsWindowEnabled(Tree(f))) << "\"Trigger alarm output\" unticked";
        f.Tick(kVlTrigger, true);
        EXPECT_TRUE(IsWindowEnabled(Tree(f)));
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut3"));
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Set video lost config succeed"});
    EXPECT_EQ(Slice(Stored(310, 1), 0, 12), (Bytes{1, 0xAB, 0xCD, 0xEF, 0x18, 0, 0, 0, 0, 0, 1, 1}));
}

// A failed read is reported and leaves Set off: the cleared record is never
// written over the device's.
TEST(AreaPages, ReadFailuresAreReportedAndNothingIsWritten) {
    PluginSession s;
    const int reads[] = {306, 308, 309, 310};
    std::vector<Bytes> before;
    for (int command : reads) {
        Patch(command, 1, 0, {1});
        before.push_back(Stored(command, 1));
        Control(R"({"op":"cfg_fault","call":"get","command":)" + std::to_string(command) + "}");
    }
    int r = s.Run([&](Frame& f) {
        for (const wchar_t* item : {L"Motion detection", L"Mask", L"Tampering alarm", L"Video loss alarm"}) {
            size_t before = s.boxes.Boxes().size();
            ASSERT_TRUE(f.ClickItem(item));
            ASSERT_TRUE(s.boxes.WaitCount(before + 1)) << item;
            EXPECT_FALSE(Enabled(f, kSet)) << item;
            f.PostClick(kSet);
            ASSERT_TRUE(WaitPostedHandled()) << item;
        }
        EXPECT_TRUE(f.SaveShot(L"zrremote_video_loss.png"));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Get motion detection config failed", L"Get hide area area failed",
                                         L"Get tampering alarm config failed", L"Get video lost config failed"}));
    EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
    for (size_t i = 0; i < std::size(reads); ++i) EXPECT_EQ(Stored(reads[i], 1), before[i]) << reads[i];
}
