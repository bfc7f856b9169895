// Shared by the text conversion sources of both builds.
#pragma once
#include <string_view>

namespace vistrel {

// A zero inside a source ends it.
std::string_view TextUpToZero(std::string_view s);
std::wstring_view TextUpToZero(std::wstring_view s);

}  // namespace vistrel
