/*
 * Tests the queries that answer from the database, the in-memory model or both: the poll group
 * walk, alarm settings, P2P names and slots, and the order in which database errors are shown. The
 * fixture supplies an empty model and a new database; helpers here add the rows, and a test that
 * needs both sides must fill both with the same ids. Many tests end by checking that shown_ is
 * empty, which proves that no query failed quietly along the way.
 */
#include "model_queries.h"

#include <vector>

#include "model_fixture.h"

namespace {

class ModelQueries : public ModelTest {
protected:
    void AddGroup(int id, LPCWSTR name, int delay) {
        ASSERT_TRUE(ExecuteSql(L"INSERT INTO GroupPollDirMng (ID, GroupDirName, DelayTime) VALUES (?, ?, ?)",
                               {id, name, delay}));
    }
    // Writes the database row alone; the poll walk also needs the model entry, which
    // AddGroupChannelBoth adds under the same id.
    void AddGroupRow(int id, int group, int channelId, int devId) {
        ASSERT_TRUE(ExecuteSql(L"INSERT INTO GroupPollChnMng (ID, GroupDirID, ChannelID, DevID) VALUES (?, ?, ?, ?)",
                               {id, group, channelId, devId}));
    }
    // A group row and its model entry for one channel.
    void AddGroupChannelBoth(int id, int group, int channelId, int devId) {
        AddGroupRow(id, group, channelId, devId);
        AddEntry(id, group, channelId, devId);
    }
    void AddP2PServer(int id, LPCWSTR name, LPCWSTR ip) {
        ASSERT_TRUE(ExecuteSql(L"INSERT INTO P2PServer (ID, ServerName, ServerIP) VALUES (?, ?, ?)", {id, name, ip}));
    }
    // A slot of -1 is an empty one, so a group is complete only when both slots hold a server id.
    void AddP2PGroup(int id, LPCWSTR name, int slot1, int slot2) {
        ASSERT_TRUE(ExecuteSql(L"INSERT INTO P2PGroup (ID, GroupName, ServerID1, ServerID2) VALUES (?, ?, ?, ?)",
                               {id, name, slot1, slot2}));
    }
    // Leaves just the rows a test adds, since the name checks and slot lists look at whole tables.
    void ClearP2P() {
        ExecuteSql(L"DELETE FROM P2PGroup");
        ExecuteSql(L"DELETE FROM P2PServer");
    }
};

std::vector<int> Ids(const CArray<int, int>& a) {
    std::vector<int> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
    return v;
}

struct StartCall {
    _SERVER_INFO__* server;
    _CHANNEL_INFO__* channel;
    int kind;
};
// Global because the starter is a plain function pointer and cannot capture the test; a test that
// uses it must clear it first.
std::vector<StartCall> g_starts;
void RecordStart(_SERVER_INFO__* s, _CHANNEL_INFO__* c, int kind) { g_starts.push_back({s, c, kind}); }

}  // namespace

// With no groups the walk and the delay give -1, which stays distinct from a real delay of 0, as
// group 5 has in the next test.
TEST_F(ModelQueries, NoPollGroups) {
    EXPECT_EQ(GetNextPollGroup(-1), -1);
    EXPECT_EQ(GetNextPollGroup(3), -1);
    EXPECT_EQ(GetPollGroupDelay(3), -1);
    EXPECT_EQ(GetPollGroupName(3), L"");
    EXPECT_EQ(CountGroupChannels(3), 0);
}

// A group qualifies when at least one of its channels is on a logged-in device and its number is
// below the count that device reports. Groups 1, 3 and 4 each fail one way: no channels, device
// logged out, channel number too high.
TEST_F(ModelQueries, PollGroupWalkWraps) {
    AddDevice(1, 4, 4);
    AddDevice(2, 4, 4, 0);  // logged out
    AddDevice(3, 4, 1);     // reports one channel only
    for (int n = 0; n < 4; ++n) {
        AddChannel(100 + n, 1, n);
        AddChannel(200 + n, 2, n);
        AddChannel(300 + n, 3, n);
    }
    AddGroup(1, L"Empty", 5);
    AddGroup(2, L"Gate", 10);
    AddGroup(3, L"Offline", 5);
    AddGroup(4, L"Beyond", 5);
    AddGroup(5, L"Hall", 0);
    AddGroup(9, L"Yard", 30);
    AddGroupChannelBoth(1, 2, 100, 1);
    AddGroupChannelBoth(2, 3, 200, 2);
    AddGroupChannelBoth(3, 4, 301, 3);  // channel number 1 of a device that reports 1
    AddGroupChannelBoth(4, 5, 102, 1);
    AddGroupChannelBoth(5, 9, 200, 2);
    // Group 9 mixes a logged-out device, channel number 3 on a device that reports 1, and one good
    // channel, 103, which alone makes it qualify.
    AddGroupChannelBoth(6, 9, 303, 3);
    AddGroupChannelBoth(7, 9, 103, 1);

    // From -1 the walk passes the empty group 1 and gives 2; from 2 it passes 3 and 4 and gives 5;
    // from 9, the last, it wraps to 2.
    EXPECT_EQ(GetNextPollGroup(-1), 2);
    EXPECT_EQ(GetNextPollGroup(2), 5);
    EXPECT_EQ(GetNextPollGroup(5), 9);
    EXPECT_EQ(GetNextPollGroup(9), 2);

    EXPECT_EQ(GetPollGroupDelay(2), 10);
    EXPECT_EQ(GetPollGroupDelay(5), 0);
    EXPECT_EQ(GetPollGroupName(9), L"Yard");
    EXPECT_EQ(CountGroupChannels(9), 3);
    EXPECT_FALSE(FindFirstOnlineGroupChannel(3));
    EXPECT_FALSE(FindFirstOnlineGroupChannel(4));
    EXPECT_TRUE(FindFirstOnlineGroupChannel(9));

    // Only group 5 left qualifying: it comes from every start.
    RemoveGroupChannel(1);
    // These removals touch the model only. Group 2 is left with no entry and group 9 with its two
    // unusable channels, while their database rows stay. Starting after 5 itself must wrap all the
    // way round and give 5 again.
    RemoveGroupChannel(7);
    for (int after : {-1, 2, 5, 9}) EXPECT_EQ(GetNextPollGroup(after), 5) << after;

    // A deleted group: no delay; rows whose channels left the model still count.
    ExecuteSql(L"DELETE FROM GroupPollDirMng WHERE ID = 5");
    EXPECT_EQ(GetPollGroupDelay(5), -1);
    RemoveChannelsOfServer(1);
    // Still 3, though entry 7 has left the model: the count comes from the database rows, not from
    // the model.
    EXPECT_EQ(CountGroupChannels(9), 3);
    EXPECT_EQ(GetNextPollGroup(-1), -1);
    EXPECT_TRUE(shown_.empty());
}

// 40000 is above 32767, so an id squeezed through a signed 16-bit value on the way would no longer
// match its channel.
TEST_F(ModelQueries, LargeIdsReachThePollWalk) {
    AddDevice(1, 2, 2);
    AddChannel(40000, 1, 0);
    AddGroup(7, L"Big", 5);
    AddGroupChannelBoth(1, 7, 40000, 1);
    EXPECT_EQ(GetNextPollGroup(-1), 7);
}

// Kinds 0, 1 and 2 are M, L and S. A change is stored in both the model and the channel's row; for
// L and S a recording also starts at once if the kind is enabled, its alarm is on and the device
// is still in the model.
TEST_F(ModelQueries, AlarmSettingsStoreAndAnswerAtOnceForLAndS) {
    g_starts.clear();
    SetAlarmRecordStarter(RecordStart);
    _SERVER_INFO__* dev = AddDevice(1, 1, 1);
    // AddChannel fills only the model, so the row that the updates write to is inserted here.
    ASSERT_TRUE(ExecuteSql(L"INSERT INTO CarmeraInfoMng (ChannelID, DevID, ChNo) VALUES (?, ?, ?)", {40000, 1, L"1"}));
    _CHANNEL_INFO__* ch = AddChannel(40000, 1, 0);
    ch->AlarmState[ALARM_STATE_M] = 1;
    ch->AlarmState[ALARM_STATE_L] = 1;

    UpdateChannelAlarmSettings(ch, 0, 1, 1, 0, 2, 1, 1, 0);
    EXPECT_TRUE(g_starts.empty());  // M waits for the next report
    EXPECT_EQ(ch->AlarmEnableM, 1);
    EXPECT_EQ(ch->VoiceFileIndexM, 2);
    EXPECT_EQ(ch->AlarmRecordM, 1);
    EXPECT_EQ(ch->AlarmCaptureM, 0);
    auto rs = OpenRecordset(L"SELECT * FROM CarmeraInfoMng WHERE ChannelID = ?", {40000});
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(GetFieldText(GetField(*rs, L"AlarmEnableM")), L"1");
    EXPECT_EQ(GetFieldText(GetField(*rs, L"VoiceFileIndexM")), L"2");
    EXPECT_EQ(GetFieldText(GetField(*rs, L"AlarmRecordM")), L"1");
    EXPECT_EQ(GetFieldText(GetField(*rs, L"AlarmCaptureM")), L"0");
    rs.reset();

    // The three 9s stand in the places of M-only values. Kind 1 must ignore them, so AlarmVideoM
    // keeps the 1 from the first call.
    UpdateChannelAlarmSettings(ch, 1, 1, 0, 1, 1, 9, 9, 9);
    ASSERT_EQ(g_starts.size(), 1u);
    EXPECT_EQ(g_starts[0].server, dev);
    EXPECT_EQ(g_starts[0].channel, ch);
    EXPECT_EQ(g_starts[0].kind, 1);
    EXPECT_EQ(ch->AlarmVoiceL, 1);
    EXPECT_EQ(ch->AlarmVideoM, 1);  // kind 1 leaves the M-only values
    EXPECT_EQ(GetFieldWhere(L"CarmeraInfoMng", L"AlarmVoiceL", L"ChannelID", 40000), L"1");

    // Disabled, alarm off, device gone, unknown kind: nothing starts.
    UpdateChannelAlarmSettings(ch, 1, 0, 0, 0, 0, 0, 0, 0);
    UpdateChannelAlarmSettings(ch, 2, 1, 0, 0, 0, 0, 0, 0);  // S alarm is off
    EXPECT_EQ(GetFieldWhere(L"CarmeraInfoMng", L"AlarmEnableS", L"ChannelID", 40000), L"1");
    ch->AlarmState[ALARM_STATE_S] = 1;
    // The S alarm is now on and enabled, so the missing device is the one thing that holds the
    // start back; the setting itself is still stored.
    RemoveServerInfo(1);
    UpdateChannelAlarmSettings(ch, 2, 1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(ch->AlarmFlickerS, 1);
    UpdateChannelAlarmSettings(ch, 3, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(g_starts.size(), 1u);
    // The starter is global, so it is taken out before other tests run.
    SetAlarmRecordStarter(nullptr);

    UpdateChannelWindowIndex(12, 40000);
    UpdateChannelCodeStream(1, 40000);
    EXPECT_EQ(GetFieldWhere(L"CarmeraInfoMng", L"SaveWndIndex", L"ChannelID", 40000), L"12");
    EXPECT_EQ(GetFieldWhere(L"CarmeraInfoMng", L"SaveCodeStream", L"ChannelID", 40000), L"1");
    EXPECT_TRUE(shown_.empty());
}

// The second argument is the id of the record being edited, which is left out of the search; -1
// leaves none out. Names match without regard to case, so "nORTH" is taken for server 2 but free
// for server 1.
TEST_F(ModelQueries, P2PNameAndAddressChecks) {
    ClearP2P();
    AddP2PServer(1, L"North", L"198.51.100.1");
    AddP2PServer(2, L"South", L"198.51.100.2");
    AddP2PGroup(1, L"Wlan", 1, 2);
    EXPECT_FALSE(P2PServerNameExists(L"North", 1));  // its own name
    EXPECT_TRUE(P2PServerNameExists(L"nORTH", 2));
    EXPECT_TRUE(P2PServerNameExists(L"south", -1));
    EXPECT_FALSE(P2PServerNameExists(L"East", -1));
    EXPECT_TRUE(P2PServerIPExists(L"198.51.100.2", 1));
    EXPECT_FALSE(P2PServerIPExists(L"198.51.100.2", 2));
    EXPECT_TRUE(P2PGroupNameExists(L"WLAN", -1));
    EXPECT_FALSE(P2PGroupNameExists(L"wLAN", 1));  // its own name
    EXPECT_TRUE(P2PGroupNameExists(L"wLAN", 2));
    EXPECT_FALSE(P2PGroupNameExists(L"Wlan2", -1));
}

TEST_F(ModelQueries, P2PSlotQueries) {
    ClearP2P();
    AddP2PGroup(3, L"A", 1, 2);
    AddP2PGroup(5, L"B", -1, 2);
    AddP2PGroup(7, L"C", 4, -1);
    AddP2PGroup(9, L"D", 4, 1);
    CArray<int, int> groups;
    // A leftover value shows the difference between the two lists: ListCompleteP2PGroups empties
    // the array first, while ListP2PGroupsOfServer appends, which is why 9 appears twice below.
    groups.Add(99);
    ListCompleteP2PGroups(groups);
    EXPECT_EQ(Ids(groups), (std::vector<int>{3, 9}));
    ListP2PGroupsOfServer(4, groups);
    EXPECT_EQ(Ids(groups), (std::vector<int>{3, 9, 7, 9}));  // appended
    EXPECT_TRUE(IsP2PServerInGroup(2));
    EXPECT_FALSE(IsP2PServerInGroup(8));
}

TEST_F(ModelQueries, P2PGroupsOfDevices) {
    _SERVER_INFO__* a = AddDevice(1, 0, 0);
    _SERVER_INFO__* b = AddDevice(2, 0, 0);
    a->P2PGroupID = 200;  // above what a byte holds
    b->P2PGroupID = 3;
    b->LoggingIn = 1;
    EXPECT_TRUE(IsP2PGroupUsed(200));
    // 200 - 256 is -56, what 200 becomes in a signed byte; a match here would mean the id had been
    // narrowed.
    EXPECT_FALSE(IsP2PGroupUsed(200 - 256));
    EXPECT_FALSE(IsP2PGroupLoggingIn(200));
    EXPECT_TRUE(IsP2PGroupLoggingIn(3));
    EXPECT_FALSE(IsP2PGroupUsed(4));
}

TEST_F(ModelQueries, WithoutTheDatabaseQueriesAreNeutral) {
    AddDevice(1, 1, 1);
    AddChannel(10, 1, 0);
    AddGroup(2, L"Gate", 10);
    AddGroupChannelBoth(1, 2, 10, 1);
    // The rows exist, so each neutral answer below comes from the lost connection and not from
    // missing data.
    SetDbConnection(nullptr);
    EXPECT_EQ(GetNextPollGroup(-1), -1);
    EXPECT_EQ(GetPollGroupDelay(2), -1);
    EXPECT_EQ(GetPollGroupName(2), L"");
    EXPECT_EQ(CountGroupChannels(2), 0);
    EXPECT_FALSE(P2PGroupNameExists(L"wlan", -1));
    CArray<int, int> groups;
    ListCompleteP2PGroups(groups);
    EXPECT_EQ(groups.GetSize(), 0);
    EXPECT_TRUE(FindFirstOnlineGroupChannel(2));  // the model alone
    SetDbConnection(conn_.get());
}

// Errors met under a guard inside another are shown once the outermost has gone: a box shown
// while the outer savepoint is open would let other windows write into what it rolls back.
TEST_F(ModelQueries, NestedGuardsShowTheirErrorsOnceTheOutermostHasGone) {
    // Records, for each message, whether a transaction was still open when it was shown.
    std::vector<bool> openWhenShown;
    SetDbErrorSink([&](const CString& m) {
        shown_.push_back(m);
        openWhenShown.push_back(conn_->InTransaction());
    });
    {
        DbSavepoint outer("outer");
        ASSERT_TRUE(outer.open());
        EXPECT_FALSE(ExecuteSql(L"SELECT * FROM [Missing1]"));
        {
            DbSavepoint inner("inner");
            ASSERT_TRUE(inner.open());
            EXPECT_FALSE(ExecuteSql(L"SELECT * FROM [Missing2]"));
        }
        {
            // Holds errors without a savepoint of its own; when it ends, its error must still wait
            // for the outer guard.
            HeldDbErrors held;
            EXPECT_FALSE(ExecuteSql(L"SELECT * FROM [Missing3]"));
        }
        EXPECT_TRUE(shown_.empty());
    }
    // All three arrive only after the outer scope closes, Missing1 to Missing3 in turn, each with
    // no transaction open.
    ASSERT_EQ(shown_.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const CString table = CString(L"Missing") + CString(std::to_wstring(i + 1).c_str());
        EXPECT_NE(shown_[i].Find(table), -1) << CW2A(shown_[i]);  // in the order met
        EXPECT_FALSE(openWhenShown[i]);
    }
}
