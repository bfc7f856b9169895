// Descrambling of frames whose header flag bit 7 is set: the first 64 payload bytes are four
// AES-128 blocks (ECB, no chaining) under the deployment's key. Called by the stream instances'
// take-next-frame step on whichever thread takes the frame; a Descrambler is read-only once
// built, so any number of threads may use one at a time.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "qdplay/net_frame.h"

namespace qdplay {

using AesKey = std::array<uint8_t, 16>;

// The inverse cipher of AES-128 with its expanded key.
class AesDecryptor {
public:
    // key in the standard's byte order (the key fills the state column by column).
    explicit AesDecryptor(const AesKey& key);
    void DecryptBlock(uint8_t block[16]) const;

private:
    uint8_t roundKeys_[176];
};

// The key as a deployment stores it: the 4 x 4 matrix row by row (stored byte 4r + c is key
// byte 4c + r). Returns the key in the standard's order.
AesKey KeyFromRows(const AesKey& rows);

// Reads 32 hex digits (spaces allowed between byte pairs); nullopt for anything else.
std::optional<AesKey> ParseHexKey(const std::string& text);

enum class DescrambleResult { Plain, Decrypted, Short, NoKey };

// Decrypts payload bytes 0..63 of a frame with bit 7 set, in place, and clears bit 7. Payloads
// of 63 bytes or fewer only lose bit 7 (Short). Without a key nothing changes (NoKey): the
// caller drops the frame rather than decode garbage. Frames without bit 7 are Plain.
DescrambleResult Descramble(const AesDecryptor* key, NetFrameHeader* header, uint8_t* payload);

}  // namespace qdplay
