// Calls through a function pointer with a check that the callee kept the stack balanced, for
// tests of exported calls whose calling convention is part of the interface. On 32-bit builds
// the arguments are pushed by hand and the stack pointer is compared after the call; 64-bit
// Windows has one convention, so there the call is plain and always balanced.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace rig {

// Pushes count 32-bit words (words[0] last, so it is the first argument), calls fn, and returns
// eax; *pushedLeft receives the bytes of arguments still on the stack after the call (the
// argument bytes for a caller-cleans callee, 0 for a callee-cleans one).
extern "C" uint32_t rig_call_words(const void* fn, const uint32_t* words, uint32_t count, int32_t* pushedLeft);
// The same for a callee with a 64-bit result (edx:eax).
extern "C" uint64_t rig_call_words64(const void* fn, const uint32_t* words, uint32_t count, int32_t* pushedLeft);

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

// A reference parameter is passed as the address of the caller's variable.
template <class A, class B>
void PushArg(std::vector<uint32_t>& w, B&& b) {
    if constexpr (std::is_reference_v<A>) {
        w.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b)));
    } else {
        PushWords(w, static_cast<A>(b));
    }
}

// Calls fn with args as words; *left gets the argument bytes still on the stack afterwards.
template <class R, class... A, class... B>
R CallWords(R (*fn)(A...), int32_t* left, uint32_t* pushed, B&&... args) {
    std::vector<uint32_t> words;
    (PushArg<A>(words, std::forward<B>(args)), ...);
    *pushed = uint32_t(words.size() * 4);
    if constexpr (std::is_void_v<R>) {
        rig_call_words(reinterpret_cast<const void*>(fn), words.data(), uint32_t(words.size()), left);
    } else if constexpr (sizeof(R) == 8) {
        uint64_t v = rig_call_words64(reinterpret_cast<const void*>(fn), words.data(), uint32_t(words.size()), left);
        R r;
        std::memcpy(&r, &v, sizeof(R));
        return r;
    } else {
        static_assert(sizeof(R) <= 4, "results in eax or edx:eax");
        uint32_t eax = rig_call_words(reinterpret_cast<const void*>(fn), words.data(), uint32_t(words.size()), left);
        R r;
        std::memcpy(&r, &eax, sizeof(R));
        return r;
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

// Callee-cleans (stdcall) call: balanced when the callee removed exactly its arguments.
template <class R, class... A, class... B>
R CallStdcall(R(__stdcall* fn)(A...), bool* balanced, B&&... args) {
#if defined(_M_IX86) || defined(__i386__)
    int32_t left = -1;
    uint32_t pushed = 0;
    auto plain = reinterpret_cast<R (*)(A...)>(fn);
    if constexpr (std::is_void_v<R>) {
        detail::CallWords(plain, &left, &pushed, std::forward<B>(args)...);
        *balanced = left == 0;
    } else {
        R r = detail::CallWords(plain, &left, &pushed, std::forward<B>(args)...);
        *balanced = left == 0;
        return r;
    }
#else
    *balanced = true;
    return fn(std::forward<B>(args)...);
#endif
}

}  // namespace rig
