// The Dremlib stand-in's control entry as the preview tests use it: one command
// and its answer (a refused command fails the test), and the call log's lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dremlib.h"

namespace treetest {

inline std::string Control(const std::string& cmd) {
    std::vector<char> reply(1 << 20);
    LONG ok = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd << ": " << reply.data();
    return reply.data();
}

// Call-log lines that contain the text, in order.
inline std::vector<std::string> LogLines(const std::string& text) {
    std::string log = Control("{\"op\":\"log\"}");
    std::vector<std::string> out;
    // The JSON strings of the reply, escapes kept as they stand.
    for (size_t at = log.find('"'); at != std::string::npos; at = log.find('"', at + 1)) {
        size_t end = at + 1;
        while (end < log.size() && log[end] != '"') end += log[end] == '\\' ? 2 : 1;
        std::string line = log.substr(at + 1, end - at - 1);
        if (line.find(text) != std::string::npos) out.push_back(line);
        at = end;
    }
    return out;
}

}  // namespace treetest
