// How much longer than usual tests may wait for what they wait for: VISTREL_TEST_TIME_SCALE
// (a whole number, default 1). Runs under a slowing checker (wine-run's heap check) set it.
#pragma once
#include <cstdlib>

namespace vistrel::testing {

inline int TimeScale() {
    static const int scale = [] {
        const char* env = std::getenv("VISTREL_TEST_TIME_SCALE");
        const int n = env ? std::atoi(env) : 1;
        return n > 1 ? n : 1;
    }();
    return scale;
}

}  // namespace vistrel::testing
