// The live players' owner against a fake library that keeps the windows of each player:
// views without windows, the records of two devices that share players and one that
// does not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "live_players.h"

namespace {

using Role = LivePlayers::Role;

// The library: what was asked, in order, and the windows of each running player.
struct FakeLibrary {
    std::vector<std::string> log;
    std::map<LONG, int> windows;  // player -> its windows
    LONG startAnswer = 1;         // DVR_RealPlay's result (-1: refused at once)
    BOOL stopAnswer = TRUE;
};
FakeLibrary* g_lib = nullptr;

void Note(const std::string& call, std::initializer_list<long long> args) {
    std::string line = call;
    for (long long a : args) line += " " + std::to_string(a);
    g_lib->log.push_back(line);
}

LONG WINAPI RealPlay(LONG instance, LONG, LONG channel, HWND, HWND, DWORD stream, LONG mode, LONG last) {
    Note("RealPlay", {instance, channel, stream, mode, last});
    return g_lib->startAnswer;
}
BOOL WINAPI StopRealPlay(LONG instance, LONG player, LONG login) {
    Note("StopRealPlay", {instance, player, login});
    if (!g_lib->windows.count(player)) return FALSE;
    if (g_lib->stopAnswer) g_lib->windows.erase(player);
    return g_lib->stopAnswer;
}
BOOL WINAPI PlayRealStream(LONG instance, LONG player) {
    Note("PlayRealStream", {instance, player});
    return TRUE;
}
BOOL WINAPI InsertPlayWnd(LONG instance, LONG player, HWND, LONG add, LONG slot) {
    Note("InsertPlayWnd", {instance, player, add, slot});
    auto it = g_lib->windows.find(player);
    if (it == g_lib->windows.end()) return FALSE;
    it->second += add ? 1 : -1;
    return TRUE;
}
LONG WINAPI GetPlayWndCount(LONG instance, LONG player) {
    Note("GetPlayWndCount", {instance, player});
    auto it = g_lib->windows.find(player);
    return it == g_lib->windows.end() ? 0 : it->second;
}
BOOL WINAPI RigisterDrawFun(LONG instance, LONG player, DVR_DrawCallback draw, LONG, LONG, void*, LONG slot) {
    Note(draw ? "RigisterDrawFun" : "RigisterDrawFun off", {instance, player, slot});
    return TRUE;
}

struct View : LiveView {
    int ended = 0;
    void PlayerEnded() override { ++ended; }
};

void CALLBACK Draw(HDC, LONG, LONG, void*) {}

// A channel record's player fields.
struct Fields {
    LONG live, map, setup;
    int wall, popup;
    bool operator==(const Fields& o) const {
        return live == o.live && map == o.map && setup == o.setup && wall == o.wall && popup == o.popup;
    }
};
void PrintTo(const Fields& f, std::ostream* os) {
    *os << "live " << f.live << ", map " << f.map << ", setup " << f.setup << ", wall " << f.wall << ", popup "
        << f.popup;
}
const Fields kNone = {-1, -1, -1, -1, -1};

class LivePlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_lib = &lib_;
        players_.calls = {RealPlay, StopRealPlay, PlayRealStream, InsertPlayWnd, GetPlayWndCount, RigisterDrawFun};
        RemoveAllModelRecords();
        nvr_ = AddDevice(1, 2, 11, 101);
        other_ = AddDevice(2, 2, 12, 102);
        dvr_ = AddDevice(3, 0, 13, 103);
        for (int n = 0; n < 3; ++n) {
            AddChannel(100 + n, 1, n);
            AddChannel(200 + n, 2, n);
            AddChannel(300 + n, 3, n);
        }
    }
    void TearDown() override {
        for (View* v : {&wall_, &popup_, &setup_, &own_, &otherWall_}) players_.Drop(v);
        RemoveAllModelRecords();
        g_lib = nullptr;
    }
    static _SERVER_INFO__* AddDevice(LONG devId, BYTE type, LONG instance, LONG login) {
        _SERVER_INFO__* s = NewServerInfo();
        s->DevID = devId;
        s->DevType = type;
        s->Instance = instance;
        s->LoginID = login;
        s->LoggedIn = 1;
        AddServerInfo(s);
        return s;
    }
    static void AddChannel(LONG id, LONG devId, LONG chNo) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = id;
        c->DevID = devId;
        c->ChNo = chNo;
        ClearPlayerFields(c);
        c->OpenEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        AddChannelInfo(c);
    }
    static _CHANNEL_INFO__* Ch(LONG id) { return FindChannelInfo(id); }
    static bool Signalled(LONG id) { return ::WaitForSingleObject(Ch(id)->OpenEvent, 0) == WAIT_OBJECT_0; }
    static LivePlayers::Request Ask(Role role, _SERVER_INFO__* d, LONG channel, int index = -1) {
        LivePlayers::Request r;
        r.role = role;
        r.device = d;
        r.channel = Ch(channel);
        r.video = reinterpret_cast<HWND>(INT_PTR(0x100 + index));
        r.notify = reinterpret_cast<HWND>(INT_PTR(0x200 + index));
        r.index = index;
        if (role == Role::Setup) {
            r.draw = DVR_DrawCallback(&Draw);
            r.drawSlot = 2;
        }
        return r;
    }
    // The library answers the view's start with a player of one window.
    LivePlayers::Answered Answer(View& v, LONG player) {
        if (player != -1) lib_.windows[player] = 1;
        return players_.Answer(&v, player);
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        out.swap(lib_.log);
        return out;
    }
    static Fields FieldsOf(LONG id) {
        const _CHANNEL_INFO__* c = Ch(id);
        return {c->LiveHandle, c->MapVideoHandle, c->CfgPreviewHandle, c->WallIndex, c->MapVideoIndex};
    }
    FakeLibrary lib_;
    LivePlayers players_;
    _SERVER_INFO__ *nvr_ = nullptr, *other_ = nullptr, *dvr_ = nullptr;
    View wall_, popup_, setup_, own_, otherWall_;
};

}  // namespace

namespace {

using Opened = LivePlayers::Opened;
using Answered = LivePlayers::Answered;
using Left = LivePlayers::Left;
using Lines = std::vector<std::string>;

class SharedPlayerTest : public LivePlayersTest {
protected:
    // The wall plays the NVR's channel 101 in position 3 (player 1000); the pop-up 5 and a
    // setup preview join it.
    void PlayShared() {
        ASSERT_EQ(players_.Open(&wall_, Ask(Role::Wall, nvr_, 101, 3)), Opened::Asked);
        ASSERT_EQ(Answer(wall_, 1000), Answered::Started);
        ASSERT_EQ(players_.Open(&popup_, Ask(Role::MapPopup, nvr_, 101, 5)), Opened::Joined);
        ASSERT_EQ(players_.Open(&setup_, Ask(Role::Setup, nvr_, 101)), Opened::Joined);
    }
};

}  // namespace

// A kind that shares players: the wall starts the channel's player and holds the open event
// meanwhile; the pop-up and the setup preview then join it with their windows in their slots,
// with no second start, and each view's fields name it.
TEST_F(SharedPlayerTest, ViewsJoinTheChannelsRunningPlayerInTheirSlots) {
    EXPECT_EQ(players_.Open(&wall_, Ask(Role::Wall, nvr_, 101, 3)), Opened::Asked);
    EXPECT_FALSE(Signalled(101)) << "held while the start is outstanding";
    EXPECT_EQ(players_.Open(&popup_, Ask(Role::MapPopup, nvr_, 101, 5)), Opened::Busy);
    EXPECT_EQ(FieldsOf(101), kNone);
    EXPECT_EQ(Answer(wall_, 1000), Answered::Started);
    EXPECT_TRUE(Signalled(101));
    EXPECT_EQ(FieldsOf(101), (Fields{1000, -1, -1, 3, -1}));
    EXPECT_EQ(players_.Open(&popup_, Ask(Role::MapPopup, nvr_, 101, 5)), Opened::Joined);
    EXPECT_EQ(players_.Open(&setup_, Ask(Role::Setup, nvr_, 101)), Opened::Joined);
    EXPECT_TRUE(Signalled(101));
    EXPECT_EQ(FieldsOf(101), (Fields{1000, 1000, 1000, 3, 5}));
    EXPECT_EQ(Calls(), (Lines{"RealPlay 11 1 0 0 0", "InsertPlayWnd 11 1000 1 1", "InsertPlayWnd 11 1000 1 2",
                              "RigisterDrawFun 11 1000 2"}));
    EXPECT_EQ(lib_.windows[1000], 3);
    for (View* v : {&wall_, &popup_, &setup_}) EXPECT_EQ(players_.Player(v), 1000);
    players_.Move(&wall_, 7);
    EXPECT_EQ(FieldsOf(101).wall, 7);
}

// Leaving a player other windows still show takes only the view's window out (and its draw
// callback off); the last window's leave stops the player, with the device's login id.
TEST_F(SharedPlayerTest, AWindowLeavingASharedPlayerTakesOnlyItselfOutAndTheLastStopsIt) {
    ASSERT_NO_FATAL_FAILURE(PlayShared());
    Calls();
    EXPECT_EQ(players_.Leave(&wall_), Left::Removed);
    EXPECT_EQ(FieldsOf(101), (Fields{-1, 1000, 1000, -1, 5}));
    EXPECT_EQ(players_.Leave(&setup_), Left::Removed);
    EXPECT_EQ(players_.Leave(&popup_), Left::Stopped);
    EXPECT_EQ(FieldsOf(101), kNone);
    EXPECT_EQ(Calls(), (Lines{"GetPlayWndCount 11 1000", "InsertPlayWnd 11 1000 0 0", "GetPlayWndCount 11 1000",
                              "RigisterDrawFun off 11 1000 2", "InsertPlayWnd 11 1000 0 2", "GetPlayWndCount 11 1000",
                              "StopRealPlay 11 1000 101"}));
    EXPECT_TRUE(lib_.windows.empty());
    EXPECT_EQ(players_.Leave(&popup_), Left::Nothing);
    EXPECT_TRUE(Calls().empty());
}

// A view's own stream and a kind that shares none: no open event, no window count asked; the
// setup pages stop with login id 0. A refused stop keeps the wall window's player when it asks
// so: its field names it again.
TEST_F(LivePlayersTest, PlayersNobodySharesStopAndARefusedStopCanBeKept) {
    ASSERT_EQ(players_.Open(&own_, Ask(Role::Own, nvr_, 102)), Opened::Asked);
    EXPECT_TRUE(Signalled(102));
    ASSERT_EQ(Answer(own_, 1001), Answered::Started);
    EXPECT_EQ(FieldsOf(102), kNone) << "a stream of its own has no field";
    ASSERT_EQ(players_.Open(&wall_, Ask(Role::Wall, dvr_, 300, 0)), Opened::Asked);
    ASSERT_EQ(Answer(wall_, 2000), Answered::Started);
    EXPECT_EQ(players_.Leave(&own_), Left::Stopped);
    lib_.stopAnswer = FALSE;
    LONG seen = 0;
    EXPECT_EQ(players_.Leave(&wall_, true, [&](LONG p) { seen = FieldsOf(300).live == -1 ? p : 0; }), Left::Refused);
    EXPECT_EQ(seen, 2000) << "the field let go of it before the call";
    EXPECT_EQ(FieldsOf(300), (Fields{2000, -1, -1, 0, -1}));
    EXPECT_EQ(players_.Player(&wall_), 2000);
    lib_.stopAnswer = TRUE;
    EXPECT_EQ(players_.Leave(&wall_, true), Left::Stopped);
    EXPECT_EQ(FieldsOf(300), kNone);
    EXPECT_EQ(Calls(), (Lines{"RealPlay 11 2 0 0 0", "RealPlay 13 0 0 0 0", "StopRealPlay 11 1001 0",
                              "StopRealPlay 13 2000 103", "StopRealPlay 13 2000 103"}));
}

// A start that fails (-1, or refused at once) gives the channel's open event back and leaves the
// fields at -1: the pop-up's number, taken with its request, goes too. A start given up has the
// player of its answer stopped and shown nowhere.
TEST_F(LivePlayersTest, AFailedStartGivesTheOpenEventBackAndLeavesTheFieldsAtMinusOne) {
    EXPECT_EQ(players_.Open(&popup_, Ask(Role::MapPopup, nvr_, 102, 4)), Opened::Asked);
    EXPECT_EQ(FieldsOf(102).popup, 4) << "held from the request on";
    EXPECT_FALSE(Signalled(102));
    EXPECT_EQ(Answer(popup_, -1), Answered::Failed);
    EXPECT_TRUE(Signalled(102));
    EXPECT_EQ(FieldsOf(102), kNone);

    lib_.startAnswer = -1;
    EXPECT_EQ(players_.Open(&popup_, Ask(Role::MapPopup, nvr_, 102, 4)), Opened::Refused);
    EXPECT_TRUE(Signalled(102));
    EXPECT_EQ(FieldsOf(102), kNone);
    EXPECT_EQ(players_.Waiting(&popup_), 0u);

    lib_.startAnswer = 1;
    EXPECT_EQ(players_.Open(&wall_, Ask(Role::Wall, nvr_, 102, 1)), Opened::Asked);
    players_.Cancel(&wall_);
    EXPECT_TRUE(Signalled(102)) << "given back with the start";
    EXPECT_FALSE(players_.Opening(&wall_));
    Calls();
    EXPECT_EQ(Answer(wall_, 1001), Answered::Dropped);
    EXPECT_EQ(Calls(), Lines{"StopRealPlay 11 1001 101"});
    EXPECT_EQ(FieldsOf(102), kNone);
}

// The NVR's connection ends: every view of its players is told once and their fields are reset,
// all without a call; nor is any call made later (a late answer, the views' leaves, an answer nobody asked for). The
// other device's player plays on, and the open event a start held is given back.
TEST_F(SharedPlayerTest, AnEndedConnectionEndsItsPlayersWithoutACallOnThem) {
    ASSERT_NO_FATAL_FAILURE(PlayShared());
    ASSERT_EQ(players_.Open(&own_, Ask(Role::Own, nvr_, 102)), Opened::Asked);
    ASSERT_EQ(Answer(own_, 1001), Answered::Started);
    ASSERT_EQ(players_.Open(&otherWall_, Ask(Role::Wall, other_, 201, 9)), Opened::Asked);
    ASSERT_EQ(Answer(otherWall_, 1100), Answered::Started);
    View late;
    ASSERT_EQ(players_.Open(&late, Ask(Role::Wall, nvr_, 100, 2)), Opened::Asked);
    ASSERT_FALSE(Signalled(100));
    Calls();

    players_.ConnectionEnded(nvr_);
    EXPECT_TRUE(Calls().empty());
    for (const View* v : {&wall_, &popup_, &setup_, &own_}) EXPECT_EQ(v->ended, 1);
    EXPECT_EQ(otherWall_.ended, 0);
    EXPECT_EQ(late.ended, 0) << "it shows nothing yet";
    for (LONG id : {100, 101, 102}) EXPECT_EQ(FieldsOf(id), kNone) << id;
    EXPECT_EQ(FieldsOf(201), (Fields{1100, -1, -1, 9, -1}));
    EXPECT_TRUE(Signalled(100));
    EXPECT_EQ(Answer(late, 1002), Answered::Failed);
    for (View* v : {&wall_, &popup_, &setup_, &own_}) EXPECT_EQ(players_.Leave(v), Left::Nothing);
    EXPECT_EQ(players_.Answer(&wall_, 1003), Answered::Dropped);
    EXPECT_TRUE(Calls().empty());
    players_.Drop(&late);

    EXPECT_EQ(players_.Leave(&otherWall_), Left::Stopped);
    EXPECT_EQ(Calls(), (Lines{"GetPlayWndCount 12 1100", "StopRealPlay 12 1100 102"}));
}
