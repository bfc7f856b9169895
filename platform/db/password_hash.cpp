#include "password_hash.h"

#include <tomcrypt.h>

#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

namespace vistrel::db {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16, kHashBytes = 32;
constexpr uint32_t kMaxIterations = 10000000;  // a stored value cannot make a login hang

std::mutex g_randomMu;
std::function<void(uint8_t*, size_t)> g_random;

void SystemRandom(uint8_t* out, size_t n) {
    std::random_device rd;
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(rd());
}

int Sha256Index() {
    static const int idx = [] {
        register_hash(&sha256_desc);
        return find_hash("sha256");
    }();
    return idx;
}

std::string Base64(const uint8_t* p, size_t n) {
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
    if (base64_strict_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out->data(), &len) !=
        CRYPT_OK)
        return false;
    out->resize(len);
    return true;
}

bool Derive(const std::string& pw, const uint8_t* salt, size_t saltLen, uint32_t iterations, uint8_t* out) {
    unsigned long outLen = kHashBytes;
    // libtomcrypt's HMAC refuses an empty key; HMAC pads a short key with zeros, so one zero
    // byte is the same key (the standard's result for the empty password).
    const std::string key = pw.empty() ? std::string(1, '\0') : pw;
    return pkcs_5_alg2(reinterpret_cast<const unsigned char*>(key.data()), key.size(), salt, saltLen, int(iterations),
                       Sha256Index(), out, &outLen) == CRYPT_OK &&
           outLen == kHashBytes;
}

}  // namespace

void SetRandomSource(std::function<void(uint8_t*, size_t)> source) {
    std::lock_guard<std::mutex> lock(g_randomMu);
    g_random = std::move(source);
}

bool IsPlainPasswordForm(const std::string& stored) {
    for (char c : stored)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string HashPassword(const std::string& pw, uint32_t iterations) {
    if (iterations == 0 || iterations > kMaxIterations) iterations = kPasswordIterations;
    uint8_t salt[kSaltBytes];
    try {
        std::lock_guard<std::mutex> lock(g_randomMu);
        if (g_random) g_random(salt, sizeof salt);
        else SystemRandom(salt, sizeof salt);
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
    if (it.empty() || it.size() > 8 || it.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long iterations = std::stoul(it);
    if (iterations == 0 || iterations > kMaxIterations) return false;
    std::vector<uint8_t> salt, want;
    if (!Unbase64(parts[2], &salt) || salt.size() < 8 || salt.size() > 64) return false;
    if (!Unbase64(parts[3], &want) || want.size() != kHashBytes) return false;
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
    return mem_neq(got, parts.hash.data(), kHashBytes) == 0;
}

}  // namespace vistrel::db
