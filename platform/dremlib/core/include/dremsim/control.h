// Control commands of the stand-in (tests): a JSON object in, a JSON object
// out. Commands:
//   {"op":"alarm", <target>, "entries":[{"kind":1,"channel":0,"state":1}], "command":0}
//   {"op":"alarm_raw", <target>, "hex":"0100...", "command":0}
//   {"op":"live", <target>, "channel":0}  {"player":N}: a live stream of the
//        channel; options "record_bytes", "grow_bytes", "fail_save", "fail_stop"
//   {"op":"drop", <device>}            connection lost (203), then back (204)
//   {"op":"reachable", <device>, "value":false}
//   {"op":"login_fault", <device>, "code":9}  the device's logins answer 9, then 202;
//                                    "hang":true no answer at all; neither: normal
//   {"op":"hold"} / {"op":"release"}   answers wait / go out in order
//   {"op":"flush"}                     wait until every answer went out
//   {"op":"world", "world":{...}}      replace the simulated world
//   {"op":"connections"}               {"connections":[{...}]}
//   {"op":"log"} / {"op":"clear_log"}  {"lines":[...]}
//   {"op":"fault", "start":true, ...}  failures of the live calls (keys of
//        Faults: start, stop, picture, save, stop_save, audio, talk, effects,
//        search, playback, disk_full; "search_busy": n answers 1002 first, -1 for ever;
//        "search_endless": the V40 and FindFile roads answer the last file for ever)
//   {"op":"clock", "at":"2026-12-14 10:00:00"} manual clock at that UTC time
//        ({"manual":true}: at the present time); "advance_ms": n moves it;
//        {"real":true} back to the real clock. {"manual","now_ms","wall"}
//   {"op":"playbacks"}  {"playbacks":[{playback, type, login_id, state,
//        position, mask, windows:[{channel, window}], <stats>}]}: windows
//        names the window each shown channel is drawn into
//   {"op":"players"}  {"players":[{player, index, type, login_id, channel,
//        stream, playing, windows:[{slot, window}], callbacks:[{slot, form}],
//        region, display_type, audio_open, audio_playing, volume, <stats>}]}
//   {"op":"player","player":N}  that one player's object
//   {"op":"talks"} {"talks":[{talk, login_id}]}   {"op":"audio"} {"audio":[...]}
//   {"op":"effects", <target>, "channel":0}  {"brightness":..., ...}
// <device> is "name", or "address" with "port", or "uid"; <target> is a
// <device> or "login_id".
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dremsim/call_log.h"
#include "dremsim/engine.h"

namespace dremsim {

// Figures of a player that only the shell knows (frames drawn, bit rate...).
using PlayerStats = std::function<std::vector<std::pair<std::string, int64_t>>(int32_t player)>;

// engine may be null (library not initialised): only the log commands work.
// Returns false for a refused command; reply then holds {"error": ...}.
bool RunControl(Engine* engine, CallLog& log, const char* text, size_t size, std::string& reply,
                const PlayerStats& stats = {});

}  // namespace dremsim
