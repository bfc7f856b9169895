/*
 * Hands out the process-wide helper environment: the one last set, or a default after null. The
 * pointer is not owned, so its object must outlive its use.
 */
#include "vistrel/helper_env.h"

#include <atomic>
#include <ctime>

namespace vistrel {
namespace {
const HelperEnvironment kDefaultEnv;
std::atomic<const HelperEnvironment*> g_env{nullptr};
}  // namespace

int64_t HelperEnvironment::Now() const {
#ifdef _WIN32
    return _time64(nullptr);
#else
    return std::time(nullptr);
#endif
}

void SetHelperEnvironment(const HelperEnvironment* env) { g_env.store(env); }

const HelperEnvironment& GetHelperEnvironment() {
    const HelperEnvironment* env = g_env.load();
    return env ? *env : kDefaultEnv;
}

}  // namespace vistrel
