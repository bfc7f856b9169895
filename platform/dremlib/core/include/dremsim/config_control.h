// Control commands of the configuration store (tests), beside those of
// control.h and in the same JSON form:
//   {"op":"cfg_read", <device>, "command":N, "channel":C}    {"hex":"..."}
//        (N is a read number of the device's space; the stored bytes)
//   {"op":"cfg_write", <device>, "command":N, "channel":C, "hex":"...",
//        "offset":O}   whole record without offset, else a patch
//   {"op":"cfg_fault", "call":"get", "name":"Gate", "command":N, "channel":C,
//        "result":0, "error":17, "times":1 | "always":true}
//        ("name", "command", "channel" optional; "error" is the last error left)
//   {"op":"cfg_clear_faults"}
//   {"op":"enter_answer", "value":-2}  / "value":null    DVR_EnterDVRConfig's answer
//   {"op":"speed_script", "steps":[{"bytes":N,"first":T,"last":T}]}
//   {"op":"upgrade_script", "progress":[20,40,-1]}
//   {"op":"hold_tests"} / {"op":"release_tests"} / {"op":"held_tests"} {"waiting":n}
//        network tests and NTP wait from hold until release
//   {"op":"net_tests"}   {"tests":[{"type":T,"hex":"..."}]}   the data of the last network tests
//   {"op":"ptz_state", <device>, "channel":C}
//        {"position":[pan,tilt,zoom,focus,iris],"moving":pad,"auto":b,"cruise":line,"presets":[...]}
//   {"op":"cruise_patch", <device>, "channel":C, "lines":N, "offset":O, "hex":"..."}
//        the stored cruise table changed as it stands ("lines" and "hex" optional)
// <device> is "name", or "address" with "port", or "uid".
#pragma once
#include <string>

#include "dremsim/config_store.h"

namespace dremsim {

// The op of a control command; empty when it has none.
std::string ControlOp(const char* text, size_t size);
// True when op is one of the commands above (reply and ok are then set).
bool IsConfigControl(const std::string& op);
bool RunConfigControl(ConfigService& cfg, const World& world, const char* text, size_t size, std::string& reply);

}  // namespace dremsim
