// The configuration plug-in's two edit filters as decisions without a
// control: the caller passes what the control holds and applies the result
// (put newText into the control when setText; a false result keeps the
// focus). lastGood is the caller's last accepted text, kept between calls.
// The client's own filter is CheckEditNumberText (vistrel/text_helpers.h).
#pragma once
#include <string>
#include <string_view>

#include "vistrel/text_helpers.h"

namespace vistrel::orxcfg {

// The client's CheckEditNumberText, except that an empty text is invalid
// (false) when range checking is on.
EditNumberCheck CheckEditNumber(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood,
                                int maximum, int minimum, bool checkRange, bool refuseLeadingZero,
                                std::wstring_view replacement);

// The same character check, with the range check on the text's length: a
// last good text longer than maxLength is cut to its first maxLength
// characters (kept and put back, false); one shorter than minLength is false.
// An empty text is valid.
EditNumberCheck CheckEditLength(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood,
                                size_t maxLength, size_t minLength, bool checkRange, bool refuseLeadingZero,
                                std::wstring_view replacement);

}  // namespace vistrel::orxcfg
