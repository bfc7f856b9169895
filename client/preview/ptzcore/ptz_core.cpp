/*
 * Works out the arguments of one PTZ call from the device kind's table; a release starts as its
 * press and changes only the command or the stop flag.
 */
#include "ptz_core.h"

namespace ptzcore {

PadCall PadCallFor(int devType, int pad, bool release, int32_t channelNo) {
    PadCall c;
    const vistrel::model::DeviceKind& kind = vistrel::model::KindOf(devType);
    const vistrel::model::PtzRules& ptz = kind.ptz;
    if (!ptz.pad || pad < 0 || pad >= kPadEntries) return c;
    c.send = true;
    c.liveHandle = kind.live.controlsOnPlayer;
    c.channel = channelNo + ptz.base;
    c.command = ptz.padCommands[pad];
    if (!release) return c;
    switch (ptz.release) {
    case vistrel::model::PadRelease::StopEntry: c.command = ptz.padCommands[kPadRelease]; break;
    case vistrel::model::PadRelease::StopOrPanEnd:
        // Releasing pad 15 sends entry 16; other pads send entry 14.
        c.command = ptz.padCommands[pad == kPadAutoPan ? kPadAutoPanStop : kPadRelease];
        break;
    case vistrel::model::PadRelease::Repeat: c.stop = 1; break;
    }
    return c;
}

}  // namespace ptzcore
