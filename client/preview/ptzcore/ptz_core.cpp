#include "ptz_core.h"

namespace ptzcore {

PadCall PadCallFor(int devType, int pad, bool release, int32_t channelNo) {
    PadCall c;
    if (devType < 0 || devType > 3 || pad < 0 || pad >= kPadEntries) return c;
    const uint32_t* row = kPtzCommandTable[devType];
    c.send = true;
    c.liveHandle = devType == 3;
    c.channel = devType == 1 ? channelNo + 1 : channelNo;
    c.command = row[pad];
    if (!release) return c;
    switch (devType) {
    case 1: c.command = row[kPadRelease]; break;
    case 2: c.command = row[pad == kPadAutoPan ? kPadAutoPanStop : kPadRelease]; break;
    default: c.stop = 1; break;
    }
    return c;
}

}  // namespace ptzcore
