// Whole-text conversions through the built-in tables.
#include "vistrel/text_convert.h"

namespace vistrel {

std::string_view TextUpToZero(std::string_view s);
std::wstring_view TextUpToZero(std::wstring_view s);

std::string WideToGbk(std::wstring_view source) { return cp936::Encode(TextUpToZero(source)); }
std::wstring GbkToWide(std::string_view source) { return cp936::Decode(TextUpToZero(source)); }
std::string WideToUtf8(std::wstring_view source) { return utf::EncodeUtf8(TextUpToZero(source)); }
std::wstring Utf8ToWide(std::string_view source) { return utf::DecodeUtf8(TextUpToZero(source)); }

}  // namespace vistrel
