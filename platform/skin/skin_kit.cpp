/*
 * Each setter writes to one shared State that GetState hands out by reference; LoadSkin stores the
 * path pointer even when it returns false.
 */
#include "skin_kit.h"

#include <windows.h>

namespace skinkit {
namespace {
State g_state;
}

void SetApplyOptions(int options) { g_state.applyOptions = options; }

bool LoadSkin(const wchar_t* styleFile, const wchar_t*) {
    g_state.styleFile = styleFile;
    return styleFile && ::GetFileAttributesW(styleFile) != INVALID_FILE_ATTRIBUTES;
}

void SetSkinNewThreads(bool on) { g_state.skinNewThreads = on; }

const State& GetState() { return g_state; }

}  // namespace skinkit
