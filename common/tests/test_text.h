// Wide text from UTF-32 literals, whatever the width of wchar_t.
#pragma once
#include <string>

namespace {

inline std::wstring W(const char32_t* s) {
    std::wstring out;
    for (; *s; ++s) {
        char32_t c = *s;
        // With a 16-bit wchar_t, a code point above U+FFFF becomes a surrogate pair: U+1F600 less
        // 0x10000 is 0xF600, whose top bits give 0xD83D and low ten bits 0xDE00.
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            c -= 0x10000;
            out.push_back(wchar_t(0xD800 + (c >> 10)));
            out.push_back(wchar_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(wchar_t(c));
        }
    }
    return out;
}

struct GoldenCp936 {
    const char* what;
    const char32_t* wide;
    const char* gbk;
    const char32_t* back;
};

const GoldenCp936 kGoldenCp936[] = {
#include "cp936_golden.inc"
};

}  // namespace
