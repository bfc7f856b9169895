// Devices of more than 16 channels on the remote-playback page: a channel above 16
// takes a window this search left and is searched and played as its own; a channel
// the library's masks or window list cannot name takes no window, no other channel
// is searched or played in its place, and the operator is told which.
#include <cstdio>
#include <map>

#include "lang_ids.h"
#include "pb_remote_fixture.h"

using namespace pbtest;

namespace {

// T0 and T3 of 40 channels, T1 of 20, T2 of 64 with every right. Recordings on channels
// 17 and 34 (from 1), and on channels 2 and 8 of T2, which channels 34 and 40 would
// alias in a 32-bit mask.
json WideWorld() {
    json w = World();
    json& d = w["devices"];
    d[0]["channels"] = 40;
    d[0]["recordings"] = json::parse("[" + Rec(17, "2026-12-17 10:00:00", "2026-12-17 10:29:59") + "," +
                                     Rec(34, "2026-12-17 11:00:00", "2026-12-17 11:29:59") + "]");
    d[1]["channels"] = 20;
    d[2]["channels"] = 64;
    d[2]["users"][0].erase("rights");
    d[2]["recordings"] = json::parse("[" + Rec(2, "2026-12-17 08:00:00", "2026-12-17 08:30:00") + "," +
                                     Rec(8, "2026-12-17 12:00:00", "2026-12-17 12:30:00") + "," +
                                     Rec(17, "2026-12-17 10:00:00", "2026-12-17 10:30:00") + "," +
                                     Rec(34, "2026-12-17 11:00:00", "2026-12-17 11:30:00") + "," +
                                     Rec(40, "2026-12-17 13:00:00", "2026-12-17 13:30:00") + "]");
    d[3]["channels"] = 40;
    d[3]["recordings"] = json::parse("[" + Rec(17, "2026-12-17 10:00:00", "2026-12-17 10:30:00") + "," +
                                     Rec(34, "2026-12-17 11:00:00", "2026-12-17 11:30:00") + "]");
    return w;
}

class WideChannelsTest : public RemotePlaybackTest {
protected:
    WideChannelsTest() { world_ = &WideWorld; }
    // The window that shows the device's channel (from 0), -1 none.
    int WindowOf(int t, int chNo) {
        for (int i = 0; i < 16; ++i)
            if (win(i).Channel() && win(i).Channel() == Channel(t, chNo)) return i;
        return -1;
    }
    // The channel masks of the DVR_FindFile calls, in order.
    std::vector<long long> FindFileMasks() {
        std::vector<long long> out;
        for (const std::string& line : LogLines("DVR_FindFile(")) {
            long long instance = 0, login = 0, mask = 0;
            if (std::sscanf(line.c_str(), "DVR_FindFile(%lld, %lld, %lld", &instance, &login, &mask) == 3)
                out.push_back(mask);
        }
        return out;
    }
    // What the operator is told of a device's channels beyond the library's reach (text: the
    // singular for one channel, the plural for more).
    static std::wstring Told(int textIndex, const wchar_t* device, const wchar_t* channels, int reach) {
        std::wstring text(GetLangString(textIndex).GetString());
        for (const std::wstring& part : {std::wstring(device), std::wstring(channels), std::to_wstring(reach)}) {
            const size_t s = text.find(L"%s"), d = text.find(L"%d");
            const size_t at = std::min(s, d);
            if (at == std::wstring::npos) break;
            text.replace(at, 2, part);
        }
        return text;
    }
    // The playback's windows, by channel.
    static std::map<int, HWND> Drawn(const json& playback) {
        std::map<int, HWND> out;
        for (const auto& w : playback["windows"]) out[w["channel"]] = HWND(uintptr_t(w["window"].get<uint64_t>()));
        return out;
    }
};

TEST_F(WideChannelsTest, ChannelsAboveSixteenTakeTheWindowsLeftAndPlayAsThemselves) {
    // Channels 2, 17, 34 and 40 (from 1) of the 64-channel DevType 2 device.
    Check(2, {1, 16, 33, 39});
    // The fixture's boxes (a file batched with this one has its own g_boxes).
    treetest::g_boxes.clear();
    Search();
    // Channel 2 keeps window 2; channel 17 takes the first window left.
    EXPECT_EQ(WindowOf(2, 1), 1);
    EXPECT_EQ(WindowOf(2, 16), 0);
    EXPECT_EQ(Title(0), L"T2-Channel17");
    EXPECT_EQ(Title(1), L"T2-Channel02");
    EXPECT_EQ(Title(2), L"Window 03");
    EXPECT_EQ(Row(0), std::vector<std::string>{"10:00:00-10:30:00"});
    EXPECT_EQ(Row(1), std::vector<std::string>{"08:00:00-08:30:00"});
    // Channels 34 and 40 are nowhere, searched as nothing else, and the operator is told.
    EXPECT_EQ(WindowOf(2, 33), -1);
    EXPECT_EQ(WindowOf(2, 39), -1);
    EXPECT_EQ(FindFileMasks(), (std::vector<long long>{1 << 16, 1 << 1}));
    ASSERT_EQ(treetest::g_boxes.size(), 1u);
    EXPECT_EQ(treetest::g_boxes[0].text, Told(lang::kChannelsBeyondLibraryReach, L"T2", L"34, 40", 32));
    Shot(L"pb_remote_channel17.png");

    // Channel 40 put in window 2 by hand: the playback leaves it out rather than play channel 8 there.
    win(2).SetChannelForTest(Server(2), Channel(2, 39));
    Control({{"op", "clear_log"}});
    ASSERT_EQ(win(0).StartPlay(0, 10, 0, 0), 1);
    Settle();
    ASSERT_EQ(Playbacks().size(), 1u);
    const json playback = Playbacks()[0];
    EXPECT_EQ(playback["mask"], (1 << 16) | (1 << 1));
    // Each channel into the window that names it.
    EXPECT_EQ(Drawn(playback), (std::map<int, HWND>{{1, win(1).VideoWnd()}, {16, win(0).VideoWnd()}}));
    ASSERT_EQ(LogLines("DVR_PlayBackByTime_V40(").size(), 1u);
    EXPECT_NE(LogLines("DVR_PlayBackByTime_V40(")[0].find("channels 1,16"), std::string::npos)
        << LogLines("DVR_PlayBackByTime_V40(")[0];
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(1).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(2).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(Channel(2, 16)->PlaybackIndex, 0);
    EXPECT_EQ(Channel(2, 39)->PlaybackIndex, -1);
    Control({{"op", "clock"}, {"advance_ms", 2000}});
    Shot(L"pb_remote_channel17_playing.png");
    win(0).StopPlay();
    Settle();
    EXPECT_TRUE(Playbacks().empty());
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

// Each road reaches the channels its calls can name: the V40 road by number, the FindFile
// road by a 32-bit mask, DevType 1 by a window list of 16.
TEST_F(WideChannelsTest, EachRoadPlacesTheChannelsItsCallsCanName) {
    struct Case {
        int type;
        std::vector<int> checked;                 // from 0
        std::vector<std::pair<int, int>> placed;  // (channel, window)
        int play;                                 // start hour in window 0
        uint32_t mask;                            // the playback's channels
        std::wstring told;
    } cases[] = {
        {0, {16, 33}, {{16, 0}, {33, 1}}, 10, 1u << 16, L""},
        {1, {0, 16}, {{0, 0}}, 6, 1, Told(lang::kChannelBeyondLibraryReach, L"T1", L"17", 16)},
        {3, {16, 33}, {{16, 0}}, 10, 1u << 16, Told(lang::kChannelBeyondLibraryReach, L"T3", L"34", 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("T" + std::to_string(c.type));
        for (int t = 0; t < 4; ++t)
            for (int ch : {0, 16, 33})
                if (_CHANNEL_INFO__* x = Channel(t, ch))
                    tree().SetCheck(tree().FindItemByData(nullptr, DWORD_PTR(x)), FALSE);
        Check(c.type, c.checked);
        treetest::g_boxes.clear();
        Search();
        int windows = 0;
        for (int i = 0; i < 16; ++i) windows += win(i).Channel() != nullptr;
        EXPECT_EQ(windows, int(c.placed.size()));
        for (auto [ch, window] : c.placed) {
            EXPECT_EQ(WindowOf(c.type, ch), window) << ch;
            EXPECT_FALSE(Row(window).empty()) << ch;
        }
        if (c.told.empty()) {
            EXPECT_TRUE(treetest::g_boxes.empty()) << CW2A(treetest::g_boxes[0].text.c_str());
        } else {
            ASSERT_EQ(treetest::g_boxes.size(), 1u);
            EXPECT_EQ(treetest::g_boxes[0].text, c.told);
        }
        ASSERT_EQ(win(0).StartPlay(0, c.play, 0, 0), 1);
        Settle();
        ASSERT_EQ(Playbacks().size(), 1u);
        EXPECT_EQ(Playbacks()[0]["mask"], c.mask);
        EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
        win(0).StopPlay();
        Settle();
        EXPECT_TRUE(Playbacks().empty());
    }
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

}  // namespace
