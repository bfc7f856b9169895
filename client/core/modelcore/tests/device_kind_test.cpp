/*
 * Checks the per-type rules KindOf hands out: the fallback row for types outside 0 to 3, and the
 * playback handles that count as a failed start.
 */
#include "device_kind.h"

#include <gtest/gtest.h>

using namespace vistrel::model;

// A type the client does not store opens, starts and sends nothing.
TEST(DeviceKind, UnknownTypesGetTheNoneRow) {
    // -1 and 4 are the nearest values on either side of the known types 0 to 3, so they catch an
    // off-by-one in the lookup.
    for (int t : {-1, 4, 5, 99, 255, -128}) {
        SCOPED_TRACE(t);
        const DeviceKind& k = KindOf(t);
        // The address is compared, so the unknown types have to share the one row in the table and
        // not get a copy.
        EXPECT_EQ(&k, &kDeviceKinds[0]);
        EXPECT_EQ(k.kind, DevKind::None);
        EXPECT_FALSE(k.accountRights);
        EXPECT_EQ(k.config, ConfigOpener::None);
        EXPECT_FALSE(k.login.plan.known);
        EXPECT_FALSE(k.login.failureEnds);
        EXPECT_EQ(k.live.stream, LiveStream::None);
        EXPECT_EQ(k.live.popupStream, LiveStream::None);
        EXPECT_FALSE(k.live.sharedPlayers);
        EXPECT_EQ(k.live.sound, LiveSound::None);
        EXPECT_FALSE(k.ptz.pad);
        EXPECT_EQ(k.ptz.presets, PresetStore::None);
        EXPECT_EQ(k.ptz.cruise, CruiseStore::None);
        EXPECT_EQ(k.play.road, SearchRoad::None);
        EXPECT_EQ(k.play.start, PlayStart::None);
        EXPECT_EQ(k.play.download, PbDownload::None);
        EXPECT_EQ(k.local.player, LocalPlayer::None);
        EXPECT_EQ(k.local.sound, LocalSound::None);
        EXPECT_EQ(k.local.picture, LocalPicture::None);
        EXPECT_EQ(k.local.zoom, LocalZoom::None);
        EXPECT_FALSE(k.local.speedAndVolume);
    }
}

// What a playback start answers when it failed, per kind.
TEST(DeviceKind, StartFailureValues) {
    struct Case {
        int devType;
        long handle;
        bool failed;
    } cases[] = {
        {0, -1, true}, {0, -2, true},  {0, 0, false},  {0, 5, false},  // below 0
        {1, 0, true},  {1, -1, false}, {1, 7, false},                  // 0
        {2, 0, true},  {2, -1, false}, {2, 1, false},                  // 0
        {3, 0, true},  {3, -1, true},  {3, -2, false}, {3, 4, false},  // 0 or -1
    };
    // The same handle can mean opposite things: -1 is a failure for types 0 and 3 but not for 1
    // and 2, and 0 is a failure for each type but 0.
    for (const Case& c : cases)
        EXPECT_EQ(KindOf(c.devType).play.StartFailed(c.handle), c.failed) << c.devType << " " << c.handle;
}
