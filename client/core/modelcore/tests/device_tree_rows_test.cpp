/*
 * Checks the rules that turn stored rows and login marks into what the device tree shows.
 * ChannelStateOf combines a channel's marks with its live and recording flags, and the resulting
 * state picks the image through ImageOfState and the double-click action through ActivationOf. The
 * remaining tests cover which channel rows a reported count drops or adds, how an area name is
 * displayed and which devices an area deletion takes.
 */
#include "device_tree_rows.h"

#include <gtest/gtest.h>

#include "device_connection_rules.h"
#include "device_tree_rules.h"

using namespace vistrel::model;

// Marks come first: offline outranks a live, recording view, and staleLive gives idle even while a
// player runs. Without marks, recording counts only when live is set too.
TEST(ChannelState, TheRecordDecidesAndTheStateGivesTheImage) {
    struct Case {
        ChannelMarks marks;
        bool live, recording;
        ChannelState state;
        int image;
    } cases[] = {
        {{false, false}, false, false, ChannelState::kIdle, kImgChnIdle},
        {{false, false}, true, false, ChannelState::kLive, kImgChnShown},
        {{false, false}, true, true, ChannelState::kRecording, kImgChnRecording},
        {{true, false}, false, false, ChannelState::kOffline, kImgChnOffline},
        {{true, false}, true, true, ChannelState::kOffline, kImgChnOffline},  // a view that outlived the link
        {{false, true}, true, false, ChannelState::kIdle, kImgChnIdle},  // a view the login did not take up again
        {{false, true}, true, true, ChannelState::kIdle, kImgChnIdle},
        {{false, true}, false, false, ChannelState::kIdle, kImgChnIdle},  // its player stopped since
        {{false, false}, false, true, ChannelState::kIdle, kImgChnIdle},  // no player: nothing shows it recording
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marks.offline << c.marks.staleLive << " " << c.live << c.recording);
        const ChannelState state = ChannelStateOf(c.marks, c.live, c.recording);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(ImageOfState(state), c.image);
    }
}

// After a login the tree shows ChannelImageAfterLogin: the record's state must agree on
// idle or not, or a double-click would act on a channel other than the one shown.
TEST(ChannelState, AfterALoginTheRecordAgreesWithTheShownImage) {
    for (int devType : {-1, 0, 1, 2, 3, 4})
        for (bool live : {false, true})
            for (bool recording : {false, true}) {
                SCOPED_TRACE(testing::Message() << devType << " " << live << recording);
                const ChannelMarks marks = MarksAfterLogin(devType, live);
                EXPECT_FALSE(marks.offline);
                const ChannelState state = ChannelStateOf(marks, live, recording && live);
                // Just idle or not is compared, because the two may differ otherwise: a recording
                // view on type 2 has state kRecording while the image after the login is
                // kImgChnShown.
                EXPECT_EQ(state == ChannelState::kIdle, ChannelImageAfterLogin(devType, live) == kImgChnIdle);
            }
    EXPECT_TRUE(MarksAfterLogin(0, true).staleLive);
    EXPECT_FALSE(MarksAfterLogin(2, true).staleLive);
    EXPECT_FALSE(MarksAfterLogin(0, false).staleLive);
}

TEST(ChannelState, ADoubleClickOpensAnIdleChannelAndClosesAShownOne) {
    EXPECT_EQ(ActivationOf(ChannelState::kIdle), ChannelActivation::kOpen);
    EXPECT_EQ(ActivationOf(ChannelState::kLive), ChannelActivation::kClose);
    EXPECT_EQ(ActivationOf(ChannelState::kRecording), ChannelActivation::kClose);
    EXPECT_EQ(ActivationOf(ChannelState::kOffline), ChannelActivation::kNone);
}

TEST(ChannelRows, AReportedCountKeepsTheFirstRowOfEachNumberInRange) {
    struct Case {
        const char* name;
        std::vector<StoredChannelRow> rows;
        int count;
        // dropped lists row ids, while added lists channel numbers. In the case with a number
        // twice and count 2, row 10 is the first with number 2, so row 11 goes, and row 12 fills
        // number 1. A count of 0 changes nothing: row 10 stays.
        std::vector<long> dropped;
        std::vector<int> added;
    } cases[] = {
        {"same", {{10, 1}, {11, 2}}, 2, {}, {}},
        {"more", {{10, 1}, {11, 2}}, 4, {}, {3, 4}},
        {"fewer", {{10, 1}, {11, 2}, {12, 3}}, 1, {11, 12}, {}},
        {"none stored", {}, 3, {}, {1, 2, 3}},
        {"a gap", {{10, 1}, {12, 3}}, 3, {}, {2}},
        {"a number twice", {{10, 2}, {11, 2}, {12, 1}}, 2, {11}, {}},
        {"out of range", {{10, 0}, {11, -1}, {12, 1}}, 1, {10, 11}, {}},
        {"no count", {{10, 1}}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelRowFit fit = FitChannelRows(c.rows, c.count);
        EXPECT_EQ(fit.dropped, c.dropped);
        EXPECT_EQ(fit.added, c.added);
    }
}

TEST(AreaRows, OnlyTheStoredDeviceListNameIsTranslated) {
    EXPECT_EQ(AreaDisplayName(L"Device list", L"Liste"), L"Liste");
    EXPECT_EQ(AreaDisplayName(L"device list", L"Liste"), L"device list");
    EXPECT_EQ(AreaDisplayName(L"North", L"Liste"), L"North");
}

TEST(AreaRows, ADeletionTakesTheStoredDevicesOfItsAreasAndThoseBelowOnce) {
    const std::vector<std::pair<std::wstring, int>> stored = {
        {L"5", 30}, {L"6", 31}, {L"7", 32}, {L"05", 33}, {L"5", 29}};
    // Area keys must match as text, so 05 is not area 5 and device 33 stays. Device 31 is both
    // stored under area 6 and in the list passed in, yet comes once. The result is ascending: 29
    // leads although it is stored last.
    EXPECT_EQ(DevicesOfDeletedAreas(stored, {5, 6}, {31, 40}), (std::vector<int>{29, 30, 31, 40}));
    EXPECT_EQ(DevicesOfDeletedAreas(stored, {}, {}), std::vector<int>{});
    EXPECT_EQ(DevicesOfDeletedAreas({}, {5}, {41, 40, 41}), (std::vector<int>{40, 41}));
}
