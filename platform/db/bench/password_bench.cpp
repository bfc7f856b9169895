// The cost of a client login's password check at a few PBKDF2 counts (a benchmark, not a
// test): each count's verify is timed a few times and the median printed, beside the
// current count's. Run it where logins run (under Wine for the Windows build, pinned to the
// cores of the slowest machine).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "password_hash.h"

using namespace vistrel::db;

int main() {
    const uint32_t counts[] = {100000, 300000, kPasswordIterations, 1000000};
    for (uint32_t count : counts) {
        const std::string stored = HashPassword("s3cret-Passw0rd", count);
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = VerifyPassword("s3cret-Passw0rd", stored);
            const auto t1 = std::chrono::steady_clock::now();
            if (!ok) return 1;
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("pbkdf2-sha256 %7u iterations: verify %7.1f ms (median of 5, %.1f to %.1f)%s\n", count, ms[2],
                    ms.front(), ms.back(), count == kPasswordIterations ? "  <- new hashes" : "");
    }
    return 0;
}
