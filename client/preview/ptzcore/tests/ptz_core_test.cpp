/*
 * Checks the pad rules against a table of presses and releases for device types 0 to 4. Each row
 * goes through PadCallFor and is compared field by field, covering the three ways a release is
 * sent, the channel offset and the two refusals, a kind without a pad and a pad out of range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ptz_core.h"
#include "vistrel/bytes.h"

using namespace ptzcore;

TEST(PtzPad, PressAndReleasePerDeviceType) {
    struct Case {
        const char* name;
        int type, pad;
        bool release;
        bool send, live;
        int32_t channel;
        uint32_t command;
        int32_t stop;
    } cases[] = {
        {"type 0 up", 0, 0, false, true, false, 2, 21, 0},
        {"type 0 up released", 0, 0, true, true, false, 2, 21, 1},
        {"type 0 zoom in", 0, 8, false, true, false, 2, 11, 0},
        {"type 1 up on channel + 1", 1, 0, false, true, false, 3, 2, 0},
        {"type 1 release is command 1", 1, 0, true, true, false, 3, 1, 0},
        {"type 1 auto pan released", 1, 15, true, true, false, 3, 1, 0},
        {"type 2 up", 2, 0, false, true, false, 2, 3, 0},
        {"type 2 release is command 0", 2, 0, true, true, false, 2, 0, 0},
        {"type 2 auto pan released is 30", 2, 15, true, true, false, 2, 30, 0},
        {"type 3 zoom in is 12, live handle", 3, 8, false, true, true, 2, 12, 0},
        {"type 3 released repeats with flag", 3, 8, true, true, true, 2, 12, 1},
        {"type 4 sends nothing", 4, 0, false, false, false, 0, 0, 0},
        {"pad 17 sends nothing", 0, 17, false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row uses channel 2, so the 3 expected for type 1 shows its base of 1 being added.
        const PadCall call = PadCallFor(c.type, c.pad, c.release, 2);
        EXPECT_EQ(call.send, c.send);
        // The zeros in refused rows are fillers and are not compared.
        if (!c.send) continue;
        EXPECT_EQ(call.liveHandle, c.live);
        EXPECT_EQ(call.channel, c.channel);
        EXPECT_EQ(call.command, c.command);
        EXPECT_EQ(call.stop, c.stop);
    }
}
