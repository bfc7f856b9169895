// Calls through a function pointer with a check that the callee kept the stack balanced, for
// tests of exported calls whose calling convention is part of the interface. On 32-bit builds
// the arguments are pushed by hand and the stack pointer is compared after the call; 64-bit
// Windows has one convention, so there the call is plain and always balanced.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace rig {

// Pushes count 32-bit words (words[0] last, so it is the first argument), calls fn, and returns
// eax; *pushedLeft receives the bytes of arguments still on the stack after the call (the
// argument bytes for a caller-cleans callee, 0 for a callee-cleans one).
extern "C" uint32_t rig_call_words(const void* fn, const uint32_t* words, uint32_t count, int32_t* pushedLeft);

namespace detail {
template <class T>
void PushWords(std::vector<uint32_t>& w, T v) {
    if constexpr (sizeof(T) < 4) {
        static_assert(std::is_integral_v<T>, "small arguments are integers, widened to a word");
        w.push_back(static_cast<uint32_t>(v));
    } else {
        static_assert(sizeof(T) <= 8 && sizeof(T) % 4 == 0, "arguments of whole words");
        uint32_t parts[2] = {};
        std::memcpy(parts, &v, sizeof(T));
        w.push_back(parts[0]);
        if (sizeof(T) == 8) w.push_back(parts[1]);
    }
}
}  // namespace detail

// Caller-cleans call: balanced when the callee left its arguments on the stack.
template <class R, class... A, class... B>
R CallCdecl(R (*fn)(A...), bool* balanced, B... args) {
#if defined(_M_IX86) || defined(__i386__)
    std::vector<uint32_t> words;
    (detail::PushWords(words, static_cast<A>(args)), ...);
    int32_t left = -1;
    uint32_t eax = rig_call_words(reinterpret_cast<const void*>(fn), words.data(), uint32_t(words.size()), &left);
    *balanced = left == int32_t(words.size() * 4);
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        static_assert(sizeof(R) <= 4, "results in eax");
        R r;
        std::memcpy(&r, &eax, sizeof(R));
        return r;
    }
#else
    *balanced = true;
    return fn(static_cast<A>(args)...);
#endif
}

}  // namespace rig
