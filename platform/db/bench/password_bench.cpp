// The cost of a client login's password check at a few PBKDF2 counts (a benchmark, not a
// test): each count's verify is timed a few times and the median printed, beside the
// current count's, and against the reference: the library's own PBKDF2 at the same count (an
// HMAC made anew for every round), measured in the same run. Run it where logins run (under
// Wine for the Windows build, pinned to the cores of the slowest machine).
#include <tomcrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "password_hash.h"

using namespace vistrel::db;

namespace {

// The median of five runs, in ms, with the least and the most; false when a run failed.
bool Median(const std::function<bool()>& run, double out[3]) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run()) return false;
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    out[0] = ms[2];
    out[1] = ms.front();
    out[2] = ms.back();
    return true;
}

}  // namespace

int main() {
    const std::string password = "s3cret-Passw0rd";
    register_hash(&sha256_desc);
    const int sha256 = find_hash("sha256");
    const uint32_t counts[] = {100000, 300000, kPasswordIterations, 1000000};
    for (uint32_t count : counts) {
        const std::string stored = HashPassword(password, count);
        PasswordHashParts parts;
        if (!ParsePasswordHash(stored, &parts)) return 1;
        double ours[3], library[3];
        if (!Median([&] { return VerifyPassword(password, stored); }, ours)) return 1;
        if (!Median(
                [&] {
                    unsigned char out[32];
                    unsigned long len = sizeof out;
                    return pkcs_5_alg2(reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                                       reinterpret_cast<const unsigned char*>(parts.salt.data()), parts.salt.size(),
                                       int(count), sha256, out, &len) == CRYPT_OK;
                },
                library))
            return 1;
        std::printf(
            "pbkdf2-sha256 %7u iterations: verify %7.1f ms (median of 5, %.1f to %.1f), the library's "
            "%7.1f ms (%.1f to %.1f): %.2f of it%s\n",
            count, ours[0], ours[1], ours[2], library[0], library[1], library[2], ours[0] / library[0],
            count == kPasswordIterations ? "  <- new hashes" : "");
    }
    return 0;
}
