#include "device_tree_rows.h"

#include <gtest/gtest.h>

#include "device_tree_rules.h"

using namespace vistrel::model;

// Every image a channel takes, with and without a live player, reads back as the state
// the image shows, and that state's image is the one given.
TEST(ChannelState, TheMarksOfAnImageGiveItsStateBack) {
    struct Case {
        int image;
        bool live, recording;
        ChannelState state;
    } cases[] = {
        {kImgChnOffline, false, false, ChannelState::kOffline},
        {kImgChnOffline, true, true, ChannelState::kOffline},  // a view that outlived the link
        {kImgChnIdle, false, false, ChannelState::kIdle},
        {kImgChnIdle, true, false, ChannelState::kIdle},  // a view the login did not take up again
        {kImgChnIdle, true, true, ChannelState::kIdle},
        {kImgChnShown, true, false, ChannelState::kLive},
        {kImgChnRecording, true, true, ChannelState::kRecording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << " " << c.live << c.recording);
        const ChannelState state = ChannelStateOf(MarksForImage(c.image, c.live), c.live, c.recording);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(ImageOfState(state), c.image);
    }
    // A player that stopped leaves the channel idle whatever the marks of its live days.
    EXPECT_EQ(ChannelStateOf(MarksForImage(kImgChnShown, true), false, false), ChannelState::kIdle);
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
    EXPECT_EQ(DevicesOfDeletedAreas(stored, {5, 6}, {31, 40}), (std::vector<int>{29, 30, 31, 40}));
    EXPECT_EQ(DevicesOfDeletedAreas(stored, {}, {}), std::vector<int>{});
    EXPECT_EQ(DevicesOfDeletedAreas({}, {5}, {41, 40, 41}), (std::vector<int>{40, 41}));
}
