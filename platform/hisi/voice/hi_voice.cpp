// The voice codec's calls: IMA ADPCM in 168-byte frames (layout in hi_voice.h).
#include "hisi/hi_voice.h"

#include <cstddef>
#include <cstring>

namespace {

// Each entry is about a tenth larger than the one before, so moving the index by a constant scales
// the step by a constant factor.
const int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Codes 8 to 15 repeat the shifts of 0 to 7 because bit 3 is just the sign. Small differences
// shrink the step by one entry, large ones widen it by up to eight.
const int8_t kIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kMaxIndex = 88;

const uint8_t kHeader[4] = {0, 1, HI_VOICE_FRAME_WORDS, 0};
constexpr size_t kBlockHeader = 4;  // predictor, step index, zero

// What the codec keeps in the caller's block. Copied in and out: the block may be unaligned.
constexpr uint32_t kEncoderMagic = 0x434E4556;  // "VENC"
constexpr uint32_t kDecoderMagic = 0x43454456;  // "VDEC"
// A zero magic marks a block whose reset was refused, which neither direction accepts.
struct State {
    uint32_t magic;
    int32_t type;
    int32_t predictor;
    int32_t index;
};
static_assert(sizeof(State) <= HI_VOICE_STATE_SIZE, "a state fits the caller's block");

// Wider than what is coded: type 5 resets with HI_VOICE_OK, but Load then answers
// HI_VOICE_ERR_TYPE on the first frame.
bool TypeAccepted(int32_t type) { return (type >= 1 && type <= 7) || type == 35; }

int32_t Reset(void* block, int32_t type, uint32_t magic) {
    if (!block) return HI_VOICE_ERR_ARG;
    State s{TypeAccepted(type) ? magic : 0u, type, 0, 0};
    // The block is overwritten even for a refused type, so an earlier usable state does not
    // survive a failed reset.
    std::memcpy(block, &s, sizeof s);
    return s.magic ? HI_VOICE_OK : HI_VOICE_ERR_TYPE;
}

// The state when it was reset for this direction and a coded type.
int32_t Load(const void* block, uint32_t magic, State* s) {
    std::memcpy(s, block, sizeof *s);
    if (s->magic != magic) return HI_VOICE_ERR_STATE;
    if (s->type != HI_VOICE_ADPCM) return HI_VOICE_ERR_TYPE;
    // The block lies in caller memory, and Apply reads kSteps[*index] before it clamps, so the
    // index must be in range on entry.
    if (s->predictor < -32768 || s->predictor > 32767 || s->index < 0 || s->index > kMaxIndex) {
        return HI_VOICE_ERR_STATE;
    }
    return HI_VOICE_OK;
}

int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// One step of the decoder, shared by the encoder so that both follow the same predictor.
void Apply(int code, int* predictor, int* index) {
    int step = kSteps[*index];
    // The extra eighth of a step puts the result near the middle of the quantised interval. With
    // index 0 (step 7), code 7 gives 0 + 7 + 3 + 1 = 11 and moves the index to 8.
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    *predictor = Clamp16(code & 8 ? *predictor - diff : *predictor + diff);
    *index += kIndexShift[code];
    if (*index < 0) *index = 0;
    if (*index > kMaxIndex) *index = kMaxIndex;
}

// Quantises the difference to a sign bit and three magnitude bits, largest first. For sample 20,
// predictor 0 and index 0, the step is 7: 20 leaves 13, then 10, and the code is 7.
int EncodeSample(int sample, int* predictor, int* index) {
    int step = kSteps[*index];
    int diff = sample - *predictor;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) code |= 1;
    // Tracks the decoder's rebuilt value, not the real sample, so the next difference also
    // corrects this one's rounding error.
    Apply(code, predictor, index);
    return code;
}

}  // namespace

extern "C" {

int32_t HI_CALL HI_VOICE_GetVersion(char* text, int32_t size) {
    static const char kVersion[] = "Vistrel voice codec 1.0 (IMA ADPCM, type 3)";
    if (!text || size <= 0) return HI_VOICE_ERR_ARG;
    size_t n = sizeof kVersion - 1;
    // Keeps one byte for the terminator: size 8 copies seven characters, and size 1 gives an empty
    // string.
    if (n > size_t(size) - 1) n = size_t(size) - 1;
    std::memcpy(text, kVersion, n);
    text[n] = 0;
    return HI_VOICE_OK;
}

int32_t HI_CALL HI_VOICE_EncReset(void* state, int32_t type) { return Reset(state, type, kEncoderMagic); }

int32_t HI_CALL HI_VOICE_DecReset(void* state, int32_t type) { return Reset(state, type, kDecoderMagic); }

int32_t HI_CALL HI_VOICE_EncodeFrame(void* state, const int16_t* pcm, uint8_t* frame, int32_t samples) {
    if (!state || !pcm || !frame || samples != HI_VOICE_FRAME_SAMPLES) return HI_VOICE_ERR_ARG;
    State s;
    int32_t r = Load(state, kEncoderMagic, &s);
    if (r != HI_VOICE_OK) return r;
    int predictor = s.predictor, index = s.index;
    std::memcpy(frame, kHeader, sizeof kHeader);
    uint8_t* block = frame + sizeof kHeader;
    // The values from before the first sample go into the frame, low byte first, so the decoder
    // can start from them. A predictor of -2 is stored as FE FF.
    block[0] = uint8_t(predictor & 0xFF);
    block[1] = uint8_t((predictor >> 8) & 0xFF);
    block[2] = uint8_t(index);
    block[3] = 0;
    uint8_t* codes = block + kBlockHeader;
    // Each byte holds two samples, the earlier one in the low four bits. They must be coded in
    // time order, since each call moves the predictor.
    for (int i = 0; i < HI_VOICE_FRAME_SAMPLES; i += 2) {
        int low = EncodeSample(pcm[i], &predictor, &index);
        int high = EncodeSample(pcm[i + 1], &predictor, &index);
        codes[i / 2] = uint8_t(low | high << 4);
    }
    s.predictor = predictor;
    s.index = index;
    std::memcpy(state, &s, sizeof s);
    return HI_VOICE_OK;
}

int32_t HI_CALL HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int16_t* pcm, int32_t* samples) {
    // Cleared before any check, so a failed call reports no samples.
    if (samples) *samples = 0;
    if (!state || !frame || !pcm || !samples) return HI_VOICE_ERR_ARG;
    State s;
    // The state is checked for direction and type but not used further or written back. Predictor
    // and index come from the frame, so a lost frame does not disturb the next.
    int32_t r = Load(state, kDecoderMagic, &s);
    if (r != HI_VOICE_OK) return r;
    // The length comes from the header: only a type-3 frame's 82 words are taken.
    if (std::memcmp(frame, kHeader, sizeof kHeader) != 0) return HI_VOICE_ERR_FRAME;
    const uint8_t* block = frame + sizeof kHeader;
    int predictor = int16_t(uint16_t(block[0] | block[1] << 8));
    int index = block[2];
    // An index above 88 would make Apply read past the end of kSteps.
    if (index > kMaxIndex || block[3] != 0) return HI_VOICE_ERR_FRAME;
    const uint8_t* codes = block + kBlockHeader;
    for (int i = 0; i < HI_VOICE_FRAME_SAMPLES; i += 2) {
        Apply(codes[i / 2] & 0x0F, &predictor, &index);
        pcm[i] = int16_t(predictor);
        Apply(codes[i / 2] >> 4, &predictor, &index);
        pcm[i + 1] = int16_t(predictor);
    }
    *samples = HI_VOICE_FRAME_SAMPLES;
    return HI_VOICE_OK;
}

int32_t HI_CALL HI_VOICE_TransCodeReset(void* state, int32_t fromType, int32_t toType) {
    return HI_VOICE_ERR_UNSUPPORTED;
}

int32_t HI_CALL HI_VOICE_TransCodeFrame(void* state, const uint8_t* in, uint8_t* out, int32_t* length) {
    // The caller sees a zero length even though nothing else is touched.
    if (length) *length = 0;
    return HI_VOICE_ERR_UNSUPPORTED;
}

}  // extern "C"

// 4 header bytes, 4 block header bytes and 320 / 2 = 160 code bytes make 168.
static_assert(sizeof kHeader + kBlockHeader + HI_VOICE_FRAME_SAMPLES / 2 == HI_VOICE_FRAME_BYTES,
              "a type-3 frame is 168 bytes");
static_assert(HI_VOICE_FRAME_BYTES == 4 + 2 * HI_VOICE_FRAME_WORDS, "header byte 2 gives the payload words");
