// The deployment settings of the player library, read from "QDPlay.ini" beside the DLL before
// the first scrambled frame is taken, as UTF-8 (a byte-order mark is skipped) or UTF-16 with its
// byte-order mark. Lines "Name=Value"; lines starting with ';' or '#' and unknown names are
// skipped. None of the values is ever written to a trace.
//   ScrambleKey=<32 hex digits>  the devices' descrambling key, its 4 x 4 matrix row by row
//   WatermarkKey=<6 characters>  the user key handed to the watermark decoder
//   WatermarkText=<text>         the text a genuine watermark carries
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "qdplay/descramble.h"

namespace qdplay {

struct PlayerSettings {
    std::optional<AesKey> scrambleKey;  // in the standard's order; none: scrambled frames are dropped
    std::string watermarkKey = "VsMark";
    std::string watermarkText = "VistrelMark";
    std::vector<std::string> problems;  // names of settings whose values were refused (values never)
};

PlayerSettings ParseSettings(const std::string& text);

}  // namespace qdplay
