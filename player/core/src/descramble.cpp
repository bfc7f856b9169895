/*
 * Decrypts the start of scrambled frame payloads with AES-128. A key, parsed from hex text or
 * rearranged from rows, is expanded once into the round keys of an AesDecryptor, which Descramble
 * then applies to the first 64 bytes of a payload. The substitution tables are computed on first
 * use and shared.
 */
#include "qdplay/descramble.h"

#include <cctype>
#include <cstring>

namespace qdplay {

namespace {

struct Tables {
    uint8_t sbox[256];
    uint8_t inv[256];
    Tables() {
        // S-box from the multiplicative inverse in GF(2^8) and the affine map.
        uint8_t p = 1, q = 1;
        // p steps through all 255 nonzero values while q stays its inverse; the first pass gives p
        // = 3 and q = 0xF6. Zero has no inverse and is set after the loop.
        do {
            p = uint8_t(p ^ (p << 1) ^ (p & 0x80 ? 0x1B : 0));  // p * 3
            q ^= uint8_t(q << 1);                               // q / 3
            q ^= uint8_t(q << 2);
            q ^= uint8_t(q << 4);
            if (q & 0x80) q ^= 0x09;
            auto rotl = [](uint8_t x, int s) { return uint8_t(x << s | x >> (8 - s)); };
            uint8_t s = uint8_t(q ^ rotl(q, 1) ^ rotl(q, 2) ^ rotl(q, 3) ^ rotl(q, 4) ^ 0x63);
            sbox[p] = s;
        } while (p != 1);
        sbox[0] = 0x63;
        for (int i = 0; i < 256; ++i) inv[sbox[i]] = uint8_t(i);
    }
};

const Tables& T() {
    static const Tables tables;
    return tables;
}

// Multiplies in GF(2^8) by doubling a and adding it for each set bit of b. A bit shifted out is
// folded back with 0x1B: 0x80 times 2 is 0x1B.
uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = uint8_t(a << 1 ^ (a & 0x80 ? 0x1B : 0));
        b >>= 1;
    }
    return r;
}

void AddRoundKey(uint8_t* s, const uint8_t* k) {
    for (int i = 0; i < 16; ++i) s[i] ^= k[i];
}

// State byte r + 4c is row r, column c.
void InvShiftRowsSubBytes(uint8_t* s) {
    // Row r moves r columns to the right. The copy is needed because moving bytes in place would
    // overwrite some not yet read.
    uint8_t t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[r + 4 * ((c + r) % 4)] = T().inv[s[r + 4 * c]];
    std::memcpy(s, t, 16);
}

void InvMixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        uint8_t b0 = a[0], b1 = a[1], b2 = a[2], b3 = a[3];
        a[0] = Mul(b0, 14) ^ Mul(b1, 11) ^ Mul(b2, 13) ^ Mul(b3, 9);
        a[1] = Mul(b0, 9) ^ Mul(b1, 14) ^ Mul(b2, 11) ^ Mul(b3, 13);
        a[2] = Mul(b0, 13) ^ Mul(b1, 9) ^ Mul(b2, 14) ^ Mul(b3, 11);
        a[3] = Mul(b0, 11) ^ Mul(b1, 13) ^ Mul(b2, 9) ^ Mul(b3, 14);
    }
}

}  // namespace

AesDecryptor::AesDecryptor(const AesKey& key) {
    std::memcpy(roundKeys_, key.data(), 16);
    uint8_t rcon = 1;
    for (int i = 16; i < 176; i += 4) {
        uint8_t t[4];
        std::memcpy(t, roundKeys_ + i - 4, 4);
        // Each 16-byte round key starts with a rotated and substituted word. rcon doubles each
        // time: 1, 2, 4 up to 0x80, then 0x1B and 0x36.
        if (i % 16 == 0) {
            uint8_t first = t[0];
            t[0] = uint8_t(T().sbox[t[1]] ^ rcon);
            t[1] = T().sbox[t[2]];
            t[2] = T().sbox[t[3]];
            t[3] = T().sbox[first];
            rcon = uint8_t(rcon << 1 ^ (rcon & 0x80 ? 0x1B : 0));
        }
        for (int j = 0; j < 4; ++j) roundKeys_[i + j] = uint8_t(roundKeys_[i - 16 + j] ^ t[j]);
    }
}

void AesDecryptor::DecryptBlock(uint8_t block[16]) const {
    AddRoundKey(block, roundKeys_ + 160);
    for (int round = 9; round >= 1; --round) {
        InvShiftRowsSubBytes(block);
        // The key must be added before the columns are unmixed, because these are the encryption
        // round keys, used backwards from offset 160.
        AddRoundKey(block, roundKeys_ + 16 * round);
        InvMixColumns(block);
    }
    InvShiftRowsSubBytes(block);
    AddRoundKey(block, roundKeys_);
}

// Transposes the 4 by 4 table: rows[1], in row 0 and column 1, becomes key[4].
AesKey KeyFromRows(const AesKey& rows) {
    AesKey key{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) key[4 * c + r] = rows[4 * r + c];
    return key;
}

std::optional<AesKey> ParseHexKey(const std::string& text) {
    AesKey key{};
    size_t n = 0;
    int half = -1;
    for (char ch : text) {
        // Spaces may stand between bytes but not inside one: "0A 1B" passes this test, "0 A"
        // fails.
        if (ch == ' ' && half < 0) continue;
        if (!std::isxdigit(static_cast<unsigned char>(ch)) || n == key.size()) return std::nullopt;
        int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
        if (half < 0) {
            half = v;
        } else {
            key[n++] = uint8_t(half << 4 | v);
            half = -1;
        }
    }
    if (n != key.size() || half >= 0) return std::nullopt;
    return key;
}

DescrambleResult Descramble(const AesDecryptor* key, NetFrameHeader* header, uint8_t* payload) {
    if (!header->scrambled()) return DescrambleResult::Plain;
    // Fewer than four whole blocks are left as they are. The flag is still cleared, so a second
    // call returns Plain.
    if (header->length <= 63) {
        header->flags &= uint8_t(~NetFrameHeader::kScrambledFlag);
        return DescrambleResult::Short;
    }
    // The flag stays set here, so the frame can still be recognised as scrambled.
    if (!key) return DescrambleResult::NoKey;
    for (int i = 0; i < 64; i += 16) key->DecryptBlock(payload + i);
    header->flags &= uint8_t(~NetFrameHeader::kScrambledFlag);
    return DescrambleResult::Decrypted;
}

}  // namespace qdplay
