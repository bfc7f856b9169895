#include "password_hash.h"

#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <stdexcept>

using namespace vistrel::db;

TEST(PasswordHash, HashedFormVerifiesAndEachHashHasItsOwnSalt) {
    std::string a = HashPassword("s3cret", 1000);
    std::string b = HashPassword("s3cret", 1000);
    EXPECT_NE(a, b);
    EXPECT_FALSE(IsPlainPasswordForm(a));
    EXPECT_EQ(a.find("s3cret"), std::string::npos);
    EXPECT_LE(a.size(), 255u);
    EXPECT_TRUE(VerifyPassword("s3cret", a));
    EXPECT_TRUE(VerifyPassword("s3cret", b));
    EXPECT_FALSE(VerifyPassword("S3cret", a));
    EXPECT_FALSE(VerifyPassword("", a));
    // Non-ASCII passwords (UTF-8) hash and verify too.
    std::string u = HashPassword("\xe5\xaf\x86\xe7\xa0\x81", 1000);
    EXPECT_TRUE(VerifyPassword("\xe5\xaf\x86\xe7\xa0\x81", u));
}

TEST(PasswordHash, KnownVectorWithAFixedSalt) {
    // PBKDF2-HMAC-SHA256("password", 16 x 0x00, 1 iteration) from an independent implementation.
    SetRandomSource([](uint8_t* p, size_t n) { std::fill(p, p + n, 0); });
    std::string h = HashPassword("password", 1);
    SetRandomSource(nullptr);
    EXPECT_EQ(h, "pbkdf2-sha256$1$AAAAAAAAAAAAAAAAAAAAAA==$H+/hJasT3SwG24ZxHsRI6UkObHMCTX2NZZEmxvn63Wg=");
    EXPECT_TRUE(VerifyPassword("password", h));
}

TEST(PasswordHash, PlainFormOfOlderFilesAndDamagedValues) {
    struct Case {
        const char* typed;
        const char* stored;
        bool match;
    };
    const Case cases[] = {
        {"abc123", "abc123", true},
        {"ABC123", "abc123", false},  // exact, case-sensitive
        {"", "", true},
        {"x", "", false},
        {"abc", "pbkdf2-sha256$1000$!!$AA==", false},
        {"abc", "pbkdf2-sha256$1000$AAAAAAAAAAAAAAAAAAAAAA==$AAAA", false},
        {"abc", "pbkdf2-sha256$0$AAAAAAAAAAAAAAAAAAAAAA==$H+/hJasT3SwG24ZxHsRI6UkObHMCTX2NZZEmxvn63Wg=", false},
        {"abc", "pbkdf2-sha256$99999999$AAAAAAAAAAAAAAAAAAAAAA==$H+/hJasT3SwG24ZxHsRI6UkObHMCTX2NZZEmxvn63Wg=", false},
        {"password", "pbkdf2-sha256$1$AAAAAAAAAAAAAAAAAAAAAA==$H+/hJasT3SwG24ZxHsRI6UkObHMCTX2NZZEmxvn63Wg=", true},
        {"password", "pbkdf2-sha256$2$AAAAAAAAAAAAAAAAAAAAAA==$H+/hJasT3SwG24ZxHsRI6UkObHMCTX2NZZEmxvn63Wg=", false},
        {"abc", "md5$1$00$00", false},
        {"abc", "a$b", false},
        {"abc", "$$$", false},
        {"abc def", "abc def", false},  // not a plain value (blank) and not a hash
    };
    for (const auto& c : cases) EXPECT_EQ(VerifyPassword(c.typed, c.stored), c.match) << c.stored;
}

// (New hashes at the default count: the login test, where the code is optimised.)
TEST(PasswordHash, StoredHashesKeepTheirOwnCount) {
    PasswordHashParts parts;
    const std::string old = HashPassword("pw", 1000);
    ASSERT_TRUE(ParsePasswordHash(old, &parts));
    EXPECT_EQ(parts.iterations, 1000u);
    EXPECT_EQ(parts.salt.size(), 16u);
    EXPECT_EQ(parts.hash.size(), 32u);
    EXPECT_TRUE(VerifyPassword("pw", old));
    EXPECT_FALSE(ParsePasswordHash("abc123", &parts)) << "the plain form is no hash";
}

// The empty password hashes like any other (its value from an independent implementation);
// it once gave an empty text, which reads as the plain form of the empty password.
TEST(PasswordHash, EmptyPasswordIsHashedToo) {
    SetRandomSource([](uint8_t* p, size_t n) { std::fill(p, p + n, 0); });
    const std::string h = HashPassword("", 1);
    SetRandomSource(nullptr);
    EXPECT_EQ(h, "pbkdf2-sha256$1$AAAAAAAAAAAAAAAAAAAAAA==$yMLvk2JPU/dGrVZkRB+eBPHd5shPjwoGaJ2fTvYewb0=");
    EXPECT_FALSE(IsPlainPasswordForm(h));
    EXPECT_TRUE(VerifyPassword("", h));
    EXPECT_FALSE(VerifyPassword("x", h));
}

// A random source that fails gives no hash (an empty text), not an exception through the caller.
TEST(PasswordHash, NoRandomSourceGivesNoHash) {
    SetRandomSource([](uint8_t*, size_t) { throw std::runtime_error("no random source"); });
    const std::string h = HashPassword("pw", 1);
    SetRandomSource(nullptr);
    EXPECT_EQ(h, "");
}

// The derivation against the library's own PBKDF2 (which makes its HMAC anew for every
// round): keys around the hash's block size (a longer key is hashed first), a non-ASCII one,
// salts of each kind the stored form allows, one round and many.
TEST(PasswordHash, DerivationMatchesTheLibrarysPbkdf2) {
    struct Case {
        const char* name;
        std::string password;
        uint8_t saltByte;
        uint32_t iterations;
    };
    const Case cases[] = {
        {"one byte", "x", 0x00, 1},
        {"one byte, two rounds", "x", 0x5a, 2},
        {"short", "s3cret-Passw0rd", 0xa5, 1000},
        {"63 bytes", std::string(63, 'k'), 0x01, 3},
        {"64 bytes: one block", std::string(64, 'k'), 0x01, 3},
        {"65 bytes: hashed first", std::string(65, 'k'), 0x01, 3},
        {"200 bytes", std::string(200, '\xe5'), 0xff, 17},
        {"UTF-8", "\xe5\xaf\x86\xe7\xa0\x81", 0x33, 257},
    };
    register_hash(&sha256_desc);
    const int sha256 = find_hash("sha256");
    for (const Case& c : cases) {
        SetRandomSource([&](uint8_t* p, size_t n) {
            for (size_t i = 0; i < n; ++i) p[i] = uint8_t(c.saltByte + i);
        });
        const std::string stored = HashPassword(c.password, c.iterations);
        SetRandomSource(nullptr);
        PasswordHashParts parts;
        ASSERT_TRUE(ParsePasswordHash(stored, &parts)) << c.name;
        ASSERT_EQ(parts.iterations, c.iterations) << c.name;
        unsigned char want[32];
        unsigned long wantLen = sizeof want;
        ASSERT_EQ(pkcs_5_alg2(reinterpret_cast<const unsigned char*>(c.password.data()), c.password.size(),
                              reinterpret_cast<const unsigned char*>(parts.salt.data()), parts.salt.size(),
                              int(c.iterations), sha256, want, &wantLen),
                  CRYPT_OK);
        EXPECT_EQ(parts.hash, std::string(reinterpret_cast<const char*>(want), wantLen)) << c.name;
        EXPECT_TRUE(VerifyPassword(c.password, stored)) << c.name;
    }
}
