// Stored form of client passwords: a salted PBKDF2-HMAC-SHA256 hash in text,
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (Base64). A stored hash keeps the count it was made
// with. Values made only of ASCII letters and digits are the plain form older files hold,
// compared as whole texts in constant time and replaced by a hash at the next login.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vistrel::db {

constexpr uint32_t kPasswordIterations = 600000;

// A fresh random salt for every call. Empty text when no hash could be made (no random
// source, or the derivation failed): never store it, it reads as the plain empty password.
std::string HashPassword(const std::string& utf8Password, uint32_t iterations = kPasswordIterations);
// True when typed matches stored in either form; a damaged hashed value never matches.
bool VerifyPassword(const std::string& utf8Typed, const std::string& stored);
bool IsPlainPasswordForm(const std::string& stored);

// The parts of a stored hash; false for anything else (the plain form included).
struct PasswordHashParts {
    uint32_t iterations = 0;
    std::string salt, hash;  // raw bytes
};
bool ParsePasswordHash(const std::string& stored, PasswordHashParts* parts);

// Where salts come from (tests replace it; the default is the system's random source).
void SetRandomSource(std::function<void(uint8_t*, size_t)> source);

}  // namespace vistrel::db
