// Whether a call log holds a warning line that mentions a text.
#pragma once
#include <string>

#include "dremsim/call_log.h"

inline bool HasWarning(const dremsim::CallLog& log, const std::string& part) {
    for (const auto& l : log.Lines())
        if (l.rfind("warning:", 0) == 0 && l.find(part) != std::string::npos) return true;
    return false;
}
