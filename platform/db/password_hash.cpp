/*
 * Turns a password into a text to store and checks a typed password against such a text.
 * HashPassword draws a salt, runs Derive and joins scheme, count, salt and hash with dollar signs;
 * VerifyPassword has ParsePasswordHash take them apart and runs Derive again with the stored salt
 * and count. Both sides therefore depend on the same derivation: changing it would stop stored
 * hashes from matching. The replaceable random source is the only state the calls share, and a
 * mutex guards it.
 */
#include "password_hash.h"

#include <tomcrypt.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

namespace vistrel::db {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
// The hash is exactly one SHA-256 digest long, so Derive computes only the first PBKDF2 block; a
// longer hash would need further blocks.
constexpr size_t kSaltBytes = 16, kHashBytes = 32;
constexpr uint32_t kMaxIterations = 10000000;  // a stored value cannot make a login hang

// Held while a source is replaced and while it fills a salt, so a source must not call
// SetRandomSource or HashPassword itself.
std::mutex g_randomMu;
std::function<void(uint8_t*, size_t)> g_random;

void SystemRandom(uint8_t* out, size_t n) {
    std::random_device rd;
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(rd());
}

std::string Base64(const uint8_t* p, size_t n) {
    // Room for the padded text and the library's closing NUL: 16 bytes give 4 * 6 + 1 = 25, and
    // the length reported back is 24.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    unsigned long len = out.size();
    if (base64_encode(p, n, reinterpret_cast<unsigned char*>(&out[0]), &len) != CRYPT_OK) return {};
    out.resize(len);
    return out;
}

bool Unbase64(const std::string& s, std::vector<uint8_t>* out) {
    if (s.empty() || s.size() > 128) return false;
    out->assign(s.size(), 0);
    unsigned long len = out->size();
    if (base64_strict_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out->data(), &len) != CRYPT_OK)
        return false;
    out->resize(len);
    return true;
}

// HMAC-SHA256 with the key's padded blocks hashed once: each message costs two compressions,
// where an HMAC made anew for every message (as the library's PBKDF2 does) hashes the key's
// blocks again and costs four.
class KeyedSha256 {
public:
    explicit KeyedSha256(const std::string& key) {
        uint8_t block[64] = {};
        // A key over 64 bytes is replaced by its 32-byte digest; a shorter one keeps its bytes,
        // and the zeros of block fill up the rest.
        if (key.size() > sizeof block) {
            hash_state md;
            sha256_init(&md);
            sha256_process(&md, reinterpret_cast<const unsigned char*>(key.data()),
                           static_cast<unsigned long>(key.size()));
            sha256_done(&md, block);
        } else {
            std::copy(key.begin(), key.end(), block);
        }
        uint8_t pad[64];
        for (size_t i = 0; i < sizeof pad; ++i) pad[i] = uint8_t(block[i] ^ 0x36);
        sha256_init(&inner_);
        sha256_process(&inner_, pad, sizeof pad);
        for (size_t i = 0; i < sizeof pad; ++i) pad[i] = uint8_t(block[i] ^ 0x5c);
        sha256_init(&outer_);
        sha256_process(&outer_, pad, sizeof pad);
    }
    // out: HMAC(key, a then b).
    void Mac(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen, uint8_t out[kHashBytes]) const {
        // Working on copies leaves inner_ and outer_ as they were after the key, so one object
        // serves every round. The input is used up before out is written, so a and out may be the
        // same buffer, as in Derive.
        hash_state md = inner_;
        sha256_process(&md, a, static_cast<unsigned long>(aLen));
        if (bLen) sha256_process(&md, b, static_cast<unsigned long>(bLen));
        uint8_t innerHash[kHashBytes];
        sha256_done(&md, innerHash);
        md = outer_;
        sha256_process(&md, innerHash, sizeof innerHash);
        sha256_done(&md, out);
    }

private:
    hash_state inner_, outer_;
};

// PBKDF2-HMAC-SHA256 of one output block (32 bytes).
bool Derive(const std::string& pw, const uint8_t* salt, size_t saltLen, uint32_t iterations, uint8_t* out) {
    if (iterations == 0) return false;
    const KeyedSha256 mac(pw);
    const uint8_t blockIndex[4] = {0, 0, 0, 1};
    uint8_t u[kHashBytes];
    mac.Mac(salt, saltLen, blockIndex, sizeof blockIndex, u);
    std::copy(u, u + kHashBytes, out);
    // The first round is already in out, so a count of 1 skips the loop and a count of 3 gives U1
    // ^ U2 ^ U3.
    for (uint32_t i = 1; i < iterations; ++i) {
        mac.Mac(u, sizeof u, nullptr, 0, u);
        for (size_t b = 0; b < kHashBytes; ++b) out[b] ^= u[b];
    }
    return true;
}

}  // namespace

void SetRandomSource(std::function<void(uint8_t*, size_t)> source) {
    std::lock_guard<std::mutex> lock(g_randomMu);
    g_random = std::move(source);
}

// The empty text passes too. A hashed text never does, because of its dollar signs and the hyphen
// in the scheme.
bool IsPlainPasswordForm(const std::string& stored) {
    for (char c : stored)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string HashPassword(const std::string& pw, uint32_t iterations) {
    // A count ParsePasswordHash would refuse is never written: 0 or 10000001 becomes 600000.
    if (iterations == 0 || iterations > kMaxIterations) iterations = kPasswordIterations;
    uint8_t salt[kSaltBytes];
    try {
        std::lock_guard<std::mutex> lock(g_randomMu);
        if (g_random)
            g_random(salt, sizeof salt);
        else
            SystemRandom(salt, sizeof salt);
    } catch (const std::exception&) {
        return {};  // no random source (random_device throws when the system has none)
    }
    uint8_t hash[kHashBytes];
    if (!Derive(pw, salt, sizeof salt, iterations, hash)) return {};
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Base64(salt, sizeof salt) + "$" +
           Base64(hash, sizeof hash);
}

// Equal texts, in a time that depends on their lengths only.
static bool SameText(const std::string& a, const std::string& b) {
    const size_t n = a.size() > b.size() ? a.size() : b.size();
    // The length difference counts by itself; otherwise the zeros standing in for missing
    // characters would make a text equal to itself plus a trailing NUL.
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned x = i < a.size() ? uint8_t(a[i]) : 0u, y = i < b.size() ? uint8_t(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

bool ParsePasswordHash(const std::string& stored, PasswordHashParts* out) {
    // scheme$iterations$salt$hash
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t d = stored.find('$', start);
        parts.push_back(stored.substr(start, d == std::string::npos ? std::string::npos : d - start));
        if (d == std::string::npos) break;
        start = d + 1;
    }
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    const std::string& it = parts[1];
    // Digits only, because stoul would also take blanks and a sign; at most eight of them, so it
    // cannot throw for a number out of range.
    if (it.empty() || it.size() > 8 || it.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long iterations = std::stoul(it);
    if (iterations == 0 || iterations > kMaxIterations) return false;
    std::vector<uint8_t> salt, want;
    if (!Unbase64(parts[2], &salt) || salt.size() < 8 || salt.size() > 64) return false;
    if (!Unbase64(parts[3], &want) || want.size() != kHashBytes) return false;
    // The caller's parts are filled only after every check has passed, so a refused text leaves
    // them untouched.
    out->iterations = uint32_t(iterations);
    out->salt.assign(salt.begin(), salt.end());
    out->hash.assign(want.begin(), want.end());
    return true;
}

bool VerifyPassword(const std::string& typed, const std::string& stored) {
    if (IsPlainPasswordForm(stored)) return SameText(typed, stored);
    PasswordHashParts parts;
    if (!ParsePasswordHash(stored, &parts)) return false;
    uint8_t got[kHashBytes];
    if (!Derive(typed, reinterpret_cast<const uint8_t*>(parts.salt.data()), parts.salt.size(), parts.iterations, got))
        return false;
    // mem_neq gives 0 for equal bytes and takes the same time wherever they differ. The parser has
    // made sure that the stored hash has all 32 bytes.
    return mem_neq(got, parts.hash.data(), kHashBytes) == 0;
}

}  // namespace vistrel::db
