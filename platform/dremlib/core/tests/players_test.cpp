/*
 * Checks how players are numbered, drawn and controlled, from single functions up to a whole
 * engine. The first tests call the draw-form, stream, number and player-table code directly with
 * made-up handles. The later ones share a fixture that logs in to a demo world, sends play
 * requests and collects the answers through a callback. Play requests are queued, so a test
 * flushes the engine before it reads the answers. Control commands go in as JSON text and act on
 * the same engine.
 */
#include "dremsim/players.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "dremsim/control.h"
#include "dremsim/engine.h"
#include "dremsim/numbers.h"

using namespace dremsim;

namespace {

// The return value says whether the type has that slot, and the form says what to draw with. The
// two are separate: slot 1 of types 0 and 2 is known and yet has form None. An unknown pair, such
// as type 1 with slot 0, must also leave a reason.
TEST(DrawForms, ByDeviceTypeAndSlot) {
    struct Case {
        int type, slot;
        bool known;
        DrawForm form;
    } cases[] = {
        {0, 0, true, DrawForm::PlayerDc},   {3, 0, true, DrawForm::PlayerDc}, {2, 0, true, DrawForm::DcSize},
        {2, 2, true, DrawForm::DcSize},     {2, 3, true, DrawForm::DcSize},   {2, 4, true, DrawForm::DcSize},
        {3, 2, true, DrawForm::WordDcSize}, {0, 1, true, DrawForm::None},     {2, 1, true, DrawForm::None},
        {1, 0, false, DrawForm::None},      {0, 2, false, DrawForm::None},    {3, 3, false, DrawForm::None},
        {2, 5, false, DrawForm::None},      {0, -1, false, DrawForm::None},
    };
    for (const auto& c : cases) {
        DrawForm form = DrawForm::None;
        std::string why;
        EXPECT_EQ(DrawFormFor(c.type, c.slot, form, why), c.known) << c.type << "/" << c.slot;
        if (c.known)
            EXPECT_EQ(form, c.form) << c.type << "/" << c.slot;
        else
            EXPECT_NE(why, "") << c.type << "/" << c.slot;
    }
}

// The same argument reads differently by type: 1 selects the sub stream for type 2, but the main
// stream for type 3.
TEST(DrawForms, StreamArgumentByDeviceType) {
    EXPECT_TRUE(SubStreamOf(0, 0x80000000u));
    EXPECT_FALSE(SubStreamOf(0, 0));
    EXPECT_TRUE(SubStreamOf(3, 0x80000000u));
    EXPECT_FALSE(SubStreamOf(3, 1)) << "types 0 and 3 know only the high bit";
    EXPECT_TRUE(SubStreamOf(2, 1));
    EXPECT_FALSE(SubStreamOf(2, 0));
    EXPECT_FALSE(SubStreamOf(1, 0x80000000u)) << "type 1 has the main stream only";
}

// A kind of handle counts on within its range, wraps, and skips the numbers still in use.
TEST(HandleNumbers, WrapWithinTheRangeAndSkipNumbersInUse) {
    std::set<int32_t> used;
    // The cursor is kept by the caller and moves on with each number taken, so the search goes on
    // from the last number instead of from the start of the range.
    int32_t next = 0;  // before the range: starts at its first number
    const NumberRange range{10, 13};
    auto take = [&] {
        const int32_t n = TakeNumber(next, range, [&](int32_t k) { return used.count(k) != 0; });
        // 0 means that no number was free, so it must not be stored as one in use.
        if (n) used.insert(n);
        return n;
    };
    EXPECT_EQ(take(), 10);
    EXPECT_EQ(take(), 11);
    used.erase(10);
    // 10 is free again, but the cursor stands past 11, so 12 comes next. A number just given back
    // is not handed out again until the count comes round to it.
    EXPECT_EQ(take(), 12);
    EXPECT_EQ(take(), 13);
    EXPECT_EQ(take(), 10) << "wrapped";
    // 10 to 13 are now taken; the search ends after trying the range and returns 0 instead of
    // looping on.
    EXPECT_EQ(take(), 0) << "all in use";
    used.erase(12);
    EXPECT_EQ(take(), 12) << "the one freed";
}

// No number names two kinds of handle: the ranges do not overlap.
TEST(HandleNumbers, EachKindKeepsToARangeOfItsOwn) {
    const struct {
        const char* name;
        NumberRange range;
    } kinds[] = {
        {"live players", kLivePlayers}, {"playbacks", kPlaybacks},          {"transfers", kDownloads},
        {"player indexes", kLiveIndexes}, {"playback indexes", kPlaybackIndexes}, {"audio", kAudioHandles},
        {"conversions", kConversions}, {"talks", kTalks},                    {"local keys", kLocalKeys},
    };
    for (const auto& a : kinds) {
        // The ranges stay above 0 because 0 is the answer for "no handle".
        EXPECT_GT(a.range.first, 0) << a.name;
        EXPECT_LE(a.range.first, a.range.last) << a.name;
        // Entries are compared by address, so a range is not checked against itself. A new kind of
        // handle must be added to the list above to be covered.
        for (const auto& b : kinds)
            if (&a != &b)
                EXPECT_TRUE(a.range.last < b.range.first || b.range.last < a.range.first) << a.name << ", " << b.name;
    }
}

TEST(PlayerTable, WindowsPerSlotAndCallbacks) {
    PlayerTable t;
    PlayRequest req;
    req.devType = 2;
    req.videoWindow = 0x100;
    t.Add(req, 1000, 0);
    EXPECT_EQ(t.WindowCount(1000), 1);
    EXPECT_TRUE(t.SetWindow(1000, 0x200, true, 0));
    EXPECT_TRUE(t.SetWindow(1000, 0x200, true, 0)) << "adding twice keeps one";
    EXPECT_TRUE(t.SetWindow(1000, 0x200, true, 2)) << "another slot is another window";
    // Slot and window together identify an entry: 0x100 in slot 0 from the request, then 0x200 in
    // slot 0 and 0x200 in slot 2. Removing the slot 0 entry below leaves the one in slot 2.
    EXPECT_EQ(t.WindowCount(1000), 3);
    EXPECT_TRUE(t.SetWindow(1000, 0x200, false, 0));
    EXPECT_FALSE(t.SetWindow(1000, 0x200, false, 0)) << "gone already";
    EXPECT_FALSE(t.SetWindow(1000, 0x300, false, 2));
    EXPECT_EQ(t.WindowCount(1000), 2);
    EXPECT_FALSE(t.SetWindow(999, 0x200, true, 0));

    std::string why;
    EXPECT_TRUE(t.Register(1000, 2, 0xAB, 0xCD, why));
    EXPECT_TRUE(t.Register(1000, 1, 0xAB, 0xCD, why)) << "slot 1 is accepted";
    ASSERT_EQ(t.Find(1000)->hooks.size(), 1u) << "and registers nothing";
    EXPECT_EQ(t.Find(1000)->hooks.at(2).form, DrawForm::DcSize);
    // A null callback clears only the slot it names; here that was the sole hook, so the map ends
    // up empty.
    EXPECT_TRUE(t.Register(1000, 2, 0, 0, why));
    EXPECT_TRUE(t.Find(1000)->hooks.empty()) << "null removes";
    // Type 2 has no slot 7, and no player 1001 was added; both calls are refused.
    EXPECT_FALSE(t.Register(1000, 7, 0xAB, 0, why));
    EXPECT_FALSE(t.Register(1001, 0, 0xAB, 0, why));

    // A type-2 start names its window's slot: a setup page's window leaves its stream from slot 2.
    req.slot = 2;
    t.Add(req, 1002, 0);
    EXPECT_FALSE(t.SetWindow(1002, 0x100, false, 0));
    EXPECT_TRUE(t.SetWindow(1002, 0x100, false, 2));
}

// The engine needs a sink to report to, but these tests look at answers and engine state, so
// events and messages are dropped.
struct NullSink : Sink {
    void OnDeviceEvent(const DeviceEvent&) override {}
    void OnMessage(int32_t, int32_t, const std::vector<uint8_t>&) override {}
};

// Members are built in the order they are declared. The log and the sink must stay above the
// engine, whose constructor is given both.
struct PlayersFixture : ::testing::Test {
    CallLog log;
    NullSink sink;
    Engine engine{DemoWorld(), sink, log};
    std::mutex mu;
    std::vector<std::pair<int32_t, std::string>> answers;

    // The caller picks the key and the engine assigns the login id. The login is flushed first,
    // then the id is looked up by key; 0 means no connection carries that key.
    int32_t LogIn(uint64_t key, int type, const char* address, int port) {
        LoginRequest r;
        r.key = key;
        r.type = type;
        r.address = address;
        r.port = port;
        r.user = "admin";
        r.password = "57395184";
        std::string why;
        EXPECT_TRUE(engine.Login(r, why)) << why;
        engine.Flush();
        auto c = engine.Connections();
        for (const auto& x : c)
            if (x.key == key) return x.loginId;
        return 0;
    }
    void Play(int type, int32_t loginId, int channel, uint32_t stream = 0) {
        PlayRequest req;
        req.devType = type;
        req.loginId = loginId;
        req.channel = channel;
        req.stream = stream;
        // The callback may run on another thread, hence the lock around the list. A refused
        // request is answered too, with handle -1 and the reason, so the number of answers matches
        // the number of requests.
        engine.RequestPlay(req, [this](int32_t h, const std::string& why) {
            std::lock_guard<std::mutex> lock(mu);
            answers.push_back({h, why});
        });
    }
};

TEST_F(PlayersFixture, AnswersInRequestOrderWithHandlesApartFromLoginIds) {
    const int32_t nvr = LogIn(1, 2, "192.0.2.12", 6000);
    const int32_t dvr = LogIn(2, 0, "192.0.2.10", 8000);
    ASSERT_GT(nvr, 0);
    ASSERT_GT(dvr, 0);
    engine.Hold();
    Play(2, nvr, 0, 1);
    Play(2, nvr, 4);  // the demo recorder has channels 0..3
    Play(0, dvr, 3, 0x80000000u);
    Play(2, dvr, 0);   // login id of another type
    Play(2, 9999, 0);  // not logged in
    // While the engine is held, a flush returns without answering. That lets five requests pile
    // up, so the order of their answers can be checked after the release.
    engine.Flush();
    EXPECT_TRUE(answers.empty()) << "held";
    engine.Release();
    engine.Flush();
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_GE(answers[0].first, 1000);
    EXPECT_EQ(answers[1].first, -1);
    EXPECT_NE(answers[1].second.find("out of 0..3"), std::string::npos) << answers[1].second;
    // The refused request between the two does not disturb the order: the later player still gets
    // the higher handle.
    EXPECT_GT(answers[2].first, answers[0].first);
    EXPECT_EQ(answers[3].first, -1);
    EXPECT_EQ(answers[4].first, -1);
    auto sub = engine.PlayerOf(answers[0].first);
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->sub);
    // A type 2 player has no index of its own and reports 0.
    EXPECT_EQ(sub->index, 0);
    auto d = engine.PlayerOf(answers[2].first);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->sub);
    EXPECT_GE(d->index, 5000) << "type 0 gets a player index of its own range";
    // The lookup takes either number, which works because handles and indexes come from ranges
    // that do not overlap.
    EXPECT_EQ(engine.PlayerByHandleOrIndex(d->index)->handle, d->handle);

    // Here true asks for the main stream, so the sub flag is cleared. The player is found by login
    // id and channel, and the result is 1 when one was changed, else 0.
    EXPECT_EQ(engine.ChangeStream(dvr, 3, true), 1);
    EXPECT_FALSE(engine.PlayerOf(d->handle)->sub);
    EXPECT_EQ(engine.ChangeStream(dvr, 2, true), 0) << "no player on that channel";

    // A logout ends the connection's players; the others stay.
    ASSERT_TRUE(engine.Logout(2));
    EXPECT_FALSE(engine.PlayerOf(d->handle));
    EXPECT_TRUE(engine.PlayerOf(sub->handle));
    EXPECT_EQ(engine.LinkOf(dvr), Link::Gone);
}

TEST_F(PlayersFixture, TalkAudioEffectsAndFaults) {
    const int32_t nvr = LogIn(1, 2, "192.0.2.12", 6000);
    const int32_t orx = LogIn(2, 1, "192.0.2.11", 5002);
    std::string why;
    int32_t talk = engine.StartTalk(nvr, why);
    EXPECT_GE(talk, 9000);
    EXPECT_EQ(engine.StartTalk(nvr, why), 0) << "one talk per connection";
    EXPECT_NE(why.find("talks already"), std::string::npos);
    // Stopping the talk frees the connection for another, so the refusal further down comes from
    // the fault and not from this talk.
    EXPECT_TRUE(engine.StopTalk(talk));
    EXPECT_FALSE(engine.StopTalk(talk));

    int32_t audio = engine.OpenAudio(orx);
    EXPECT_GE(audio, 7000);
    EXPECT_EQ(engine.OpenAudio(4242), 0);
    EXPECT_TRUE(engine.EditAudio(audio, [](AudioHandle& a) {
        a.channel = 2;
        return true;
    }));
    // The edit reached the stored entry: a fresh lookup shows channel 2.
    EXPECT_EQ(engine.AudioHandles().at(audio).channel, 2);

    EXPECT_TRUE(engine.SetEffects(nvr, 1, Effects{10, 20, 30, 40}));
    // Hue is the last of the four values. Channel 0 was not set and still gives the default of
    // 128.
    EXPECT_EQ(engine.EffectsOf(nvr, 1).hue, 40);
    EXPECT_EQ(engine.EffectsOf(nvr, 0).hue, 128) << "kept per channel";

    std::string reply;
    // One command sets both faults: "talk" makes the next talk fail with 0, and "start" makes the
    // next play request answer -1.
    std::string cmd = R"({"op":"fault","talk":true,"start":true})";
    ASSERT_TRUE(RunControl(&engine, log, cmd.data(), cmd.size(), reply)) << reply;
    EXPECT_EQ(engine.StartTalk(nvr, why), 0);
    Play(2, nvr, 0);
    engine.Flush();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, -1);
    cmd = R"({"op":"fault","nonsense":true})";
    // A fault name that is not known fails the command, so a misspelt one does not pass unnoticed.
    EXPECT_FALSE(RunControl(&engine, log, cmd.data(), cmd.size(), reply));

    // Logging out forgets talk, audio and effects of the connection.
    ASSERT_TRUE(engine.Logout(2));
    EXPECT_TRUE(engine.AudioHandles().empty());
}

TEST_F(PlayersFixture, ControlQueryListsPlayersWithShellFigures) {
    const int32_t nvr = LogIn(1, 2, "192.0.2.12", 6000);
    Play(2, nvr, 1);
    engine.Flush();
    ASSERT_EQ(answers.size(), 1u);
    const int32_t h = answers[0].first;
    // The edit gets the table as well as the player, so the window and the callback are set in one
    // call. Window 0x42 appears as 66 in the reply, because the JSON holds decimal numbers.
    engine.EditPlayer(h, [&](PlayerTable& t, Player&) {
        std::string why;
        t.SetWindow(h, 0x42, true, 2);
        return t.Register(h, 2, 0x1234, 0x99, why);
    });
    std::string reply, cmd = R"({"op":"players"})";
    // Drawing figures come from the caller through this function, which is asked by player handle;
    // the pairs it returns are written into the reply under their own names.
    PlayerStats stats = [](int32_t) { return std::vector<std::pair<std::string, int64_t>>{{"frames_drawn", 7}}; };
    ASSERT_TRUE(RunControl(&engine, log, cmd.data(), cmd.size(), reply, stats));
    EXPECT_NE(reply.find("\"player\":" + std::to_string(h)), std::string::npos) << reply;
    EXPECT_NE(reply.find("{\"slot\":2,\"window\":66}"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"form\":\"hdc,width,height,user\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"frames_drawn\":7"), std::string::npos) << reply;
    // The play request left its stream argument at 0, which is the main stream for type 2.
    EXPECT_NE(reply.find("\"stream\":\"main\""), std::string::npos) << reply;
}

}  // namespace
