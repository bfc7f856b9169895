// Code page 936 through the built-in tables.
#include "vistrel/text_convert.h"
#include "../text_convert_internal.h"

namespace vistrel {

std::string WideToGbk(std::wstring_view source) { return cp936::Encode(TextUpToZero(source)); }
std::wstring GbkToWide(std::string_view source) { return cp936::Decode(TextUpToZero(source)); }

}  // namespace vistrel
