/*
 * Drives the global lists of areas, devices, channels and poll-group entries through adding,
 * finding and removing, and checks the locks that guard them. A record comes from a New function,
 * is filled and then handed to an Add function; from then on the removal functions take it out, so
 * a test frees only what it never listed. The lists are shared globals, so the expected orders and
 * counts hold only if each test starts with them empty. The last two tests switch lock-order
 * checking on and put its earlier state back.
 */
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core_helpers.h"  // with the model: one PackedDateTime for both
#include "model_fixture.h"

namespace {

using DeviceModel = ModelTest;

// GetNext returns the record at pos and moves pos on, to null after the tail, which ends the loop.
// No lock is taken here, so call it only while no other thread changes the list.
std::vector<int> ChannelIds() {
    std::vector<int> ids;
    for (POSITION pos = g_ChannelList.GetHeadPosition(); pos;) ids.push_back(g_ChannelList.GetNext(pos)->ChannelID);
    return ids;
}

std::vector<int> DeviceIds() {
    std::vector<int> ids;
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) ids.push_back(g_ServerList.GetNext(pos)->DevID);
    return ids;
}

int g_rightsFreed = 0;
// The override compiles only because the base destructor is virtual, so deleting through a
// CUsersBase pointer still reaches this count.
struct CountedRights : CUsersBase {
    ~CountedRights() override { ++g_rightsFreed; }
};

}  // namespace

TEST_F(DeviceModel, NewRecordsAreZeroWithTheirNodeKind) {
    _AREA_INFO__* a = NewAreaInfo();
    _SERVER_INFO__* s = NewServerInfo();
    _CHANNEL_INFO__* c = NewChannelInfo();
    _GROUP_CHN_INFO_* g = NewGroupChannel();
    // The node kind is read as the record's very first byte, so no field may be put before it.
    // Channels and group entries both carry 2: that byte alone does not tell them apart.
    EXPECT_EQ(*reinterpret_cast<BYTE*>(a), 0);
    EXPECT_EQ(*reinterpret_cast<BYTE*>(s), 1);
    EXPECT_EQ(*reinterpret_cast<BYTE*>(c), 2);
    EXPECT_EQ(*reinterpret_cast<BYTE*>(g), 2);
    EXPECT_EQ(s->Rights, nullptr);
    EXPECT_EQ(s->LoginBlock.port, 0);
    EXPECT_EQ(c->AlarmRecordPath[0], 0);
    FreeAreaInfo(a);
    FreeServerInfo(s);
    FreeChannelInfo(c);
    FreeGroupChannel(g);
}

TEST_F(DeviceModel, RemovalsKeepListOrder) {
    // Device 7's channels at the head, in the middle and at the tail.
    const int devs[] = {7, 1, 1, 7, 2, 1, 7};
    // IDs run from 100 to 106 and device 7 owns 100, 103 and 106, so its removal must leave 101,
    // 102, 104 and 105. Device 9 owns none and its removal changes nothing.
    for (int i = 0; i < 7; ++i) AddChannel(100 + i, devs[i], i);
    RemoveChannelsOfServer(9);
    EXPECT_EQ(ChannelIds(), (std::vector<int>{100, 101, 102, 103, 104, 105, 106}));
    RemoveChannelsOfServer(7);
    EXPECT_EQ(ChannelIds(), (std::vector<int>{101, 102, 104, 105}));
    // The indexes went with the records.
    EXPECT_EQ(FindChannelInfo(100), nullptr);
    std::vector<int> ofOne;
    for (const _CHANNEL_INFO__* c : ChannelsOfDevice(1)) ofOne.push_back(c->ChannelID);
    EXPECT_EQ(ofOne, (std::vector<int>{101, 102, 105}));
    // Remove answers false for a record that is not in the list and leaves it with the caller, who
    // still has to free it.
    _CHANNEL_INFO__* unlisted = NewChannelInfo();
    EXPECT_FALSE(g_ChannelList.Remove(unlisted));
    FreeChannelInfo(unlisted);

    for (int id : {3, 5, 8, 5}) AddDevice(id, 0, 0);
    RemoveServerInfo(5);  // the first of two
    EXPECT_EQ(DeviceIds(), (std::vector<int>{3, 8, 5}));
    RemoveServerInfo(42);
    EXPECT_EQ(DeviceIds(), (std::vector<int>{3, 8, 5}));

    for (int id : {1, 2, 3}) {
        _AREA_INFO__* a = NewAreaInfo();
        a->AreaID = id;
        AddAreaInfo(a);
    }
    RemoveAreaInfo(2);
    ASSERT_EQ(g_AreaList.GetCount(), 2);
    EXPECT_EQ(g_AreaList.GetHead()->AreaID, 1);
    EXPECT_EQ(g_AreaList.GetTail()->AreaID, 3);

    AddEntry(1, 10, 100, 1);
    AddEntry(2, 10, 101, 1);
    AddEntry(1, 11, 102, 1);
    RemoveGroupChannel(1);  // every entry with that ID
    ASSERT_EQ(g_GroupChnList.GetCount(), 1);
    EXPECT_EQ(g_GroupChnList.GetHead()->EntryID, 2);
}

TEST_F(DeviceModel, DeviceRemovalFreesItsRightsWhenPresent) {
    g_rightsFreed = 0;
    _SERVER_INFO__* with = AddDevice(1, 0, 0);
    // The record owns the rights object from here on: the test never deletes it and expects its
    // removal to do so exactly once.
    with->Rights = new CountedRights;
    with->OpenEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    AddDevice(2, 0, 0);  // no rights object
    // The device without rights goes first: its null pointer must be accepted, and the count of 0
    // shows the other device's object was left alone.
    RemoveServerInfo(2);
    EXPECT_EQ(g_rightsFreed, 0);
    RemoveServerInfo(1);
    EXPECT_EQ(g_rightsFreed, 1);
    EXPECT_TRUE(g_ServerList.IsEmpty());
}

TEST_F(DeviceModel, FindsWithinLimits) {
    _SERVER_INFO__* dev = AddDevice(4, 8, 4);  // 8 stored rows, 4 reported
    for (int n = 0; n < 8; ++n) AddChannel(200 + n, 4, n);
    AddChannel(300, 5, 1);

    struct Case {
        int number;
        int channelId;  // -1: none
    };
    // All eight records exist, but a number must also be below the reported 4. So 3 finds channel
    // 203, while 4 and 7 find nothing although 204 and 207 are listed.
    const Case cases[] = {{0, 200}, {3, 203}, {4, -1}, {7, -1}, {-1, -1}};
    for (const Case& c : cases) {
        _CHANNEL_INFO__* found = FindChannelOfServer(dev, c.number);
        EXPECT_EQ(found ? int(found->ChannelID) : -1, c.channelId) << c.number;
    }
    // Below both counts but no such record.
    _SERVER_INFO__* sparse = AddDevice(6, 4, 4);
    AddChannel(400, 6, 0);
    EXPECT_EQ(FindChannelOfServer(sparse, 2), nullptr);
    EXPECT_EQ(FindChannelOfServer(sparse, 0)->ChannelID, 400);
    // A stored count that could not be read: the reported one limits.
    _SERVER_INFO__* unread = AddDevice(8, -1, 2);
    for (int n = 0; n < 3; ++n) AddChannel(600 + n, 8, n);
    // Channel 602 is listed as number 2, yet with 2 reported only 0 and 1 are in range.
    for (const Case& c : {Case{0, 600}, Case{1, 601}, Case{2, -1}}) {
        _CHANNEL_INFO__* found = FindChannelOfServer(unread, c.number);
        EXPECT_EQ(found ? int(found->ChannelID) : -1, c.channelId) << "unknown count, " << c.number;
    }
    EXPECT_EQ(KnownChannelRows(unread), 2);
    // The answer comes from the device's counts, not from its listed records: sparse has a single
    // channel in the list and still gives 4.
    EXPECT_EQ(KnownChannelRows(sparse), 4);
    // Nothing before the first login.
    _SERVER_INFO__* fresh = AddDevice(7, 4, 0, 0);
    AddChannel(500, 7, 0);
    EXPECT_EQ(FindChannelOfServer(fresh, 0), nullptr);
    EXPECT_EQ(FindChannelOfServer(nullptr, 0), nullptr);

    EXPECT_EQ(FindChannelInfo(203)->ChNo, 3);
    EXPECT_EQ(FindChannelInfo(999), nullptr);
    EXPECT_EQ(FindServerInfo(6), sparse);
    EXPECT_EQ(FindServerInfo(99), nullptr);
}

TEST_F(DeviceModel, LargeIdsAreFound) {
    AddDevice(1, 4, 4);
    AddChannel(32768, 1, 0);
    AddChannel(70000, 1, 1);
    ASSERT_NE(FindChannelInfo(32768), nullptr);
    EXPECT_EQ(FindChannelInfo(70000)->ChNo, 1);
    // 70000 cut to 16 bits would be 4464, so a lookup that narrowed its key would wrongly find
    // channel 70000 here.
    EXPECT_EQ(FindChannelInfo(70000 - 65536), nullptr);  // no 16-bit wrap
    AddEntry(1, 3, 70000, 1);
    EXPECT_TRUE(IsChannelInPollGroups(70000));
    EXPECT_FALSE(IsChannelInPollGroups(70000 - 65536));
}

// The device of an alarm's login id follows logins, logouts, a reused id and a deleted record.
TEST_F(DeviceModel, LoginIdsFindTheirDevice) {
    _SERVER_INFO__* a = AddDevice(1, 4, 4);
    _SERVER_INFO__* b = AddDevice(2, 4, 4);
    // The steps share one state and run in order, each building on the one before. Login id 0
    // means logged out and must find no device, even while a listed device holds it. After the
    // step that deletes device 1, a points to a removed record, so the last step works on a new
    // one.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::pair<LONG, LONG>> found;  // login id -> DevID (0: none)
    } steps[] = {
        {"before any login", [] {}, {{7, 0}, {0, 0}}},
        {"a logs in as 7", [&] { SetDeviceLoginId(a, 7); }, {{7, 1}, {8, 0}}},
        {"b logs in as 8", [&] { SetDeviceLoginId(b, 8); }, {{7, 1}, {8, 2}}},
        {"a logs out", [&] { SetDeviceLoginId(a, 0); }, {{7, 0}, {8, 2}, {0, 0}}},
        {"a comes back as 9", [&] { SetDeviceLoginId(a, 9); }, {{7, 0}, {9, 1}}},
        {"b's connection ends; a gets 8", [&] { SetDeviceLoginId(b, 0), SetDeviceLoginId(a, 8); }, {{8, 1}, {9, 0}}},
        {"a deleted while logged in", [&] { RemoveServerInfo(1); }, {{8, 0}}},
        {"a device listed anew takes 8", [&] { SetDeviceLoginId(AddDevice(1, 4, 4), 8); }, {{8, 1}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        for (const auto& [loginId, devId] : step.found) EXPECT_EQ(DeviceOfLoginId(loginId), devId) << loginId;
    }
}

TEST_F(DeviceModel, PollGroupMembership) {
    AddEntry(1, 2, 100, 1);
    AddEntry(2, 9, 101, 1);
    AddEntry(3, 9, 100, 1);
    // Entries 1 and 3 both hold channel 100; the one listed earlier is returned.
    EXPECT_EQ(FindGroupChannelByChannel(100)->EntryID, 1);  // the first
    EXPECT_TRUE(IsChannelInPollGroups(101));
    EXPECT_FALSE(IsChannelInPollGroups(102));
}

namespace {
// The handler receives only the text, so it reaches the running test's vector through this
// pointer. It must be set before the handler can run, and cleared before that vector goes away.
std::vector<std::string>* g_violations = nullptr;
void RecordViolation(const char* m) { g_violations->push_back(m); }
}  // namespace

TEST_F(DeviceModel, LockOrderIsChecked) {
    std::vector<std::string> seen;
    g_violations = &seen;
    vistrel::lockorder::SetViolationHandler(RecordViolation);
    const bool was = vistrel::lockorder::Checking();
    vistrel::lockorder::SetChecking(true);

    // The allowed order: the server and channel lists may be searched while the group lock is
    // held.
    g_csGroupChn.Lock();
    FindServerInfo(1);
    FindChannelInfo(1);
    g_csGroupChn.Unlock();
    EXPECT_TRUE(seen.empty());

    {
        CSingleLock channel(&g_csChannel, TRUE);
        FindServerInfo(1);  // g_csServer inside g_csChannel
    }
    g_csArea.Lock();
    IsChannelInPollGroups(1);
    g_csArea.Unlock();

    // Restored before the first ASSERT, which leaves the test when it fails: otherwise the handler
    // would stay installed with a pointer to a vector that no longer exists.
    vistrel::lockorder::SetChecking(was);
    vistrel::lockorder::SetViolationHandler(nullptr);
    g_violations = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    // rfind with position 0 matches only at the start, so the message may go on after these words.
    EXPECT_EQ(seen[0].rfind("taking g_csServer while holding g_csChannel", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].rfind("taking g_csGroupChn while holding g_csArea", 0), 0u) << seen[1];
    for (int i = 0; i < vistrel::lockorder::kLockCount; ++i)
        EXPECT_EQ(vistrel::lockorder::HeldCount(vistrel::lockorder::LockId(i)), 0);
}

// The real lists and locks from several threads: rebuilds of a device's channels
// against finds that read the record under the list's lock.
TEST_F(DeviceModel, ThreadsFindAddAndRemove) {
    constexpr int kDevices = 4, kChannels = 4, kRounds = 200;
    // Static, so that the lambda can count without capturing. It keeps its value if the test is
    // repeated in one process, hence the reset.
    static std::atomic<int> violations{0};
    violations = 0;
    vistrel::lockorder::SetViolationHandler([](const char*) { ++violations; });
    const bool was = vistrel::lockorder::Checking();
    vistrel::lockorder::SetChecking(true);
    for (int d = 0; d < kDevices; ++d) AddDevice(d, kChannels, kChannels);
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < kDevices; ++d)
        threads.emplace_back([d] {
            // Each thread rebuilds only its own device's channels, with IDs of its own: device 3
            // uses 300 to 303. Every round ends with four channels listed again.
            for (int r = 0; r < kRounds; ++r) {
                RemoveChannelsOfServer(d);
                for (int n = 0; n < kChannels; ++n) {
                    _CHANNEL_INFO__* c = NewChannelInfo();
                    c->ChannelID = d * 100 + n;
                    c->DevID = d;
                    c->ChNo = n;
                    // Added only once its fields are filled, because the reader can find the
                    // record as soon as it is listed.
                    AddChannelInfo(c);
                }
            }
        });
    std::thread reader([&] {
        while (!done.load()) {
            for (int d = 0; d < kDevices; ++d) {
                // Held across the find and the reads of the record; otherwise a writer could
                // remove it in between. Finding none is no error, as the device may be halfway
                // through a rebuild.
                CSingleLock hold(&g_csChannel, TRUE);
                if (_CHANNEL_INFO__* c = FindChannelInfo(d * 100 + 2))
                    if (c->DevID != d || c->ChNo != 2) ++badReads;
            }
        }
    });
    for (auto& t : threads) t.join();
    // Set only after the writers have finished, so the reader runs against them to the end, and
    // before its join, which would otherwise never return.
    done = true;
    reader.join();
    vistrel::lockorder::SetChecking(was);
    vistrel::lockorder::SetViolationHandler(nullptr);
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(g_ChannelList.GetCount(), kDevices * kChannels);
}
