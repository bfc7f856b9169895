// Fuzzes the stored password text as VerifyPassword reads it: the input is the typed password
// and the stored value, split at the first zero byte. Properties: a plain value matches only
// itself; a value that is neither plain nor a well-formed hash matches nothing; a well-formed
// hash keeps its own count, matches the password it was made from and no other.
// Stored counts above 64 are only parsed (the derivation would take the fuzzer's time).
#include <cstring>
#include <string>

#include "password_hash.h"

using namespace vistrel::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const size_t cut = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
    const std::string typed(text, cut), stored = zero ? std::string(text + cut + 1, size - cut - 1) : std::string();

    PasswordHashParts parts;
    const bool hashed = ParsePasswordHash(stored, &parts);
    if (IsPlainPasswordForm(stored)) {
        if (hashed) __builtin_trap();
        if (VerifyPassword(typed, stored) != (typed == stored)) __builtin_trap();
        if (!VerifyPassword(stored, stored)) __builtin_trap();
        return 0;
    }
    if (!hashed) {
        if (VerifyPassword(typed, stored)) __builtin_trap();
        return 0;
    }
    if (parts.iterations == 0 || parts.salt.size() < 8 || parts.salt.size() > 64 || parts.hash.size() != 32)
        __builtin_trap();
    if (parts.iterations > 64) return 0;
    VerifyPassword(typed, stored);
    const std::string made = HashPassword(typed, parts.iterations);
    PasswordHashParts again;
    if (!ParsePasswordHash(made, &again) || again.iterations != parts.iterations) __builtin_trap();
    if (!VerifyPassword(typed, made) || VerifyPassword(typed + "x", made)) __builtin_trap();
    return 0;
}
