/*
 * Checks which overlay slots RenderSettings accepts and how it stores their strings, and which
 * setters raise its relayout and erase flags.
 */
#include "qdplay/render_settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qdplay {
namespace {

TEST(RenderSettings, OsdSlots) {
    RenderSettings r;
    OsdInfo record;
    std::memset(&record, 'x', sizeof record);  // face and text without a terminating zero
    record.height = 20;
    EXPECT_FALSE(r.SetOsd(5, &record));
    EXPECT_FALSE(r.SetOsd(-1, &record));
    EXPECT_FALSE(r.SetOsd(0, nullptr));
    for (bool on : r.osdOn) EXPECT_FALSE(on);
    ASSERT_TRUE(r.SetOsd(4, &record));
    EXPECT_TRUE(r.osdOn[4]);
    // Every byte of the record is 'x', so a length one short of the array shows that the stored
    // copy ends in a zero.
    EXPECT_EQ(std::strlen(r.osd[4].face), sizeof record.face - 1);
    EXPECT_EQ(std::strlen(r.osd[4].text), sizeof record.text - 1);
    EXPECT_EQ(r.osd[4].height, 20);
    EXPECT_TRUE(r.RemoveOsd(4));
    EXPECT_FALSE(r.osdOn[4]);
    EXPECT_FALSE(r.RemoveOsd(5));
}

TEST(RenderSettings, DisplayTypeAndProportionsAskForALayout) {
    RenderSettings r;
    // On fresh settings type 0 asks for nothing.
    r.SetDisplayType(0);
    EXPECT_FALSE(r.relayout);
    r.SetDisplayType(1);
    EXPECT_TRUE(r.relayout);
    r.KeepProportions(true);
    EXPECT_TRUE(r.keepProportions && r.erase);
}

}  // namespace
}  // namespace qdplay
