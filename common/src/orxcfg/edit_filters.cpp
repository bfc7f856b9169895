/*
 * Checks the text of an edit field as a number or by its length, building on shared helpers and on
 * the last good text, which the caller keeps between calls.
 */
#include "vistrel/orxcfg/edit_filters.h"

namespace vistrel::orxcfg {

EditNumberCheck CheckEditNumber(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood,
                                int maximum, int minimum, bool checkRange, bool refuseLeadingZero,
                                std::wstring_view replacement) {
    EditNumberCheck r = CheckEditNumberText(text, allowed, lastGood, maximum, minimum, checkRange,
                                            refuseLeadingZero, replacement);
    // With range checking on, an empty field fails here, while CheckEditLength leaves the helper's
    // result for it.
    if (checkRange && text.empty()) r.result = false;
    return r;
}

EditNumberCheck CheckEditLength(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood,
                                size_t maxLength, size_t minLength, bool checkRange, bool refuseLeadingZero,
                                std::wstring_view replacement) {
    EditNumberCheck r = KeepLastGoodText(text, allowed, lastGood);
    if (!checkRange || text.empty()) return r;
    // Looks at the text as typed and puts the replacement in the field, but does not store it in
    // lastGood.
    if (refuseLeadingZero && text[0] == L'0') {
        r.setText = true;
        r.newText = std::wstring(replacement);
        r.result = false;
        return r;
    }
    // The length is that of lastGood, not of text. With a maximum of 4, "12345" is cut to "1234"
    // and written back. Text that is too short only fails and stays in the field, so typing can go
    // on.
    if (lastGood.size() > maxLength) {
        lastGood.resize(maxLength);
        r.setText = true;
        r.newText = lastGood;
        r.result = false;
    } else if (lastGood.size() < minLength) {
        r.result = false;
    }
    return r;
}

}  // namespace vistrel::orxcfg
