#include "vistrel/helper_env.h"

#include <atomic>

namespace vistrel {
namespace {
const HelperEnvironment kDefaultEnv;
std::atomic<const HelperEnvironment*> g_env{nullptr};
}  // namespace

void SetHelperEnvironment(const HelperEnvironment* env) { g_env.store(env); }

const HelperEnvironment& GetHelperEnvironment() {
    const HelperEnvironment* env = g_env.load();
    return env ? *env : kDefaultEnv;
}

}  // namespace vistrel
