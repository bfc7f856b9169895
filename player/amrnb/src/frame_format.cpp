/*
 * Converts between an array with one bit per Word16 and the packed bytes of the three frame
 * formats, and decides when comfort-noise frames are due. Packing and unpacking mirror each other:
 * both take the speech bit order from reorderBits and place bit k through put_bit or get_bit, so a
 * layout change must be made on both sides. The sid_sync state is separate from the packers; it
 * needs a reset before the first frame and one call per frame, in order, because it counts frames.
 */
#include "frame_format.h"

#include <cstring>

namespace amrnb {

namespace {

// Sizes by FT (0..15); FT 9 to 15 are frames without data.
const uint8_t kSizes[3][16] = {
    {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1},
    {15, 16, 18, 20, 22, 23, 29, 34, 8, 1, 1, 1, 1, 1, 1, 1},
    {13, 14, 16, 18, 19, 21, 26, 31, 6, 1, 1, 1, 1, 1, 1, 1},
};
// Each byte carries FT 15 where its format keeps the type: 0x7C >> 3, 0xF0 >> 4 and 0x0F & 0x0F
// all give 15.
const uint8_t kNoData[3] = {0x7C, 0xF0, 0x0F};
const int kPayloadOffset[3] = {1, 3, 0};

// Bit k of the transmitted stream: MSB first from the payload offset in the
// storage format and IF1; LSB first after the 4-bit FT in IF2.
// The bits are random: no branch on them.
inline void put_bit(uint8_t* out, int format, int k, int bit) {
  const int b = bit != 0 ? 1 : 0;
  if (format == FORMAT_IF2) {
    // The FT fills the low four bits of byte 0, so bit 0 goes to bit 4 of byte 0 and bit 4 to bit
    // 0 of byte 1.
    k += 4;
    out[k >> 3] = static_cast<uint8_t>(out[k >> 3] | (b << (k & 7)));
  } else {
    out[kPayloadOffset[format] + (k >> 3)] |= static_cast<uint8_t>((b << 7) >> (k & 7));
  }
}

inline int get_bit(const uint8_t* in, int format, int k) {
  if (format == FORMAT_IF2) {
    k += 4;
    return (in[k >> 3] >> (k & 7)) & 1;
  }
  return (in[kPayloadOffset[format] + (k >> 3)] >> (7 - (k & 7))) & 1;
}

inline int frame_type_of(uint8_t b0, int format) {
  switch (format) {
    case FORMAT_MMS: return (b0 >> 3) & 0x0F;
    case FORMAT_IF1: return b0 >> 4;
    default: return b0 & 0x0F;
  }
}

}  // namespace

int frame_size(uint8_t b0, int format) {
  if (format < FORMAT_MMS || format > FORMAT_IF2) return 0;
  return kSizes[format][frame_type_of(b0, format)];
}

int pack_frame(Mode used_mode, Mode req_mode, TXFrameType tx_type, const Word16* bits,
               uint8_t* out, int format) {
  // TX_NO_DATA counts only together with MRDTX; a speech mode is packed whatever tx_type says.
  if ((used_mode == MRDTX && tx_type == TX_NO_DATA) || used_mode < MR475 || used_mode > MRDTX) {
    out[0] = kNoData[format];
    return 1;
  }
  const int ft = used_mode;
  const int size = kSizes[format][ft];
  const int req = req_mode & 7;
  // put_bit only ORs bits in, so the frame must start at zero; this also leaves the padding bits
  // zero.
  std::memset(out, 0, static_cast<size_t>(size));
  const bool sid = used_mode == MRDTX;
  switch (format) {
    case FORMAT_MMS:
      out[0] = static_cast<uint8_t>((ft << 3) | 0x04);
      break;
    case FORMAT_IF1:
      out[0] = static_cast<uint8_t>((ft << 4) | 0x08 | (sid ? 0 : req));
      out[1] = static_cast<uint8_t>(req << 5);
      break;
    default:
      out[0] = static_cast<uint8_t>(ft);
      break;
  }
  if (!sid) {
    const Word16* order = reorderBits(used_mode);
    for (int k = 0; k < numOfBits[used_mode]; k++) put_bit(out, format, k, bits[order[k]]);
    return size;
  }
  for (int k = 0; k < SID_BITS; k++) put_bit(out, format, k, bits[k]);
  put_bit(out, format, SID_BITS, tx_type == TX_SID_UPDATE);
  // In IF2 the update flag is bit 35 + 4 = 39, the last of byte 4, so the mode indication starts
  // byte 5.
  if (format == FORMAT_IF2) {
    out[5] = static_cast<uint8_t>(req);
  } else {
    // The mode indication goes out least significant bit first.
    for (int k = 0; k < 3; k++) put_bit(out, format, SID_BITS + 1 + k, (req >> k) & 1);
  }
  return size;
}

bool unpack_frame(const uint8_t* in, size_t len, int format, Word16* bits, RXFrameType* type,
                  Mode* mode) {
  if (format < FORMAT_MMS || format > FORMAT_IF2 || in == nullptr || len < 1) return false;
  const int ft = frame_type_of(in[0], format);
  // Checked before any output is written, and it keeps the bit reads below inside the frame.
  if (len < kSizes[format][ft]) return false;
  std::memset(bits, 0, MAX_SERIAL_SIZE * sizeof(Word16));
  if (ft > MRDTX) {
    *type = RX_NO_DATA;
    return true;
  }
  bool good = true;
  if (format == FORMAT_MMS) good = (in[0] >> 2) & 1;
  if (format == FORMAT_IF1) good = (in[0] >> 3) & 1;
  if (ft < MRDTX) {
    const Word16* order = reorderBits(ft);
    for (int k = 0; k < numOfBits[ft]; k++) bits[order[k]] = static_cast<Word16>(get_bit(in, format, k));
    *mode = static_cast<Mode>(ft);
    *type = good ? RX_SPEECH_GOOD : RX_SPEECH_BAD;
    return true;
  }
  for (int k = 0; k < SID_BITS; k++) bits[k] = static_cast<Word16>(get_bit(in, format, k));
  const int sti = get_bit(in, format, SID_BITS);
  int mi = 0;
  if (format == FORMAT_IF2) {
    mi = in[5] & 7;
  } else {
    for (int k = 0; k < 3; k++) mi |= get_bit(in, format, SID_BITS + 1 + k) << k;
  }
  *mode = static_cast<Mode>(mi);
  *type = !good ? RX_SID_BAD : (sti ? RX_SID_UPDATE : RX_SID_FIRST);
  return true;
}

void sid_sync_reset(sid_syncState* st) {
  st->sid_update_rate = 8;
  st->sid_update_counter = 3;
  st->prev_ft = TX_SPEECH_GOOD;
}

// After speech the first MRDTX frame gives TX_SID_FIRST and sets the counter to 3. The next two
// count down to 2 and 1 and give TX_NO_DATA, the third reaches 0 and gives TX_SID_UPDATE. From
// then on the counter restarts at 8, so an update follows every eighth frame until speech returns.
TXFrameType sid_sync(sid_syncState* st, Mode used_mode) {
  TXFrameType tx;
  if (used_mode != MRDTX) {
    st->sid_update_counter = st->sid_update_rate;
    tx = TX_SPEECH_GOOD;
  } else {
    st->sid_update_counter--;
    if (st->prev_ft == TX_SPEECH_GOOD) {
      tx = TX_SID_FIRST;
      st->sid_update_counter = 3;
    } else if (st->sid_update_counter <= 0) {
      tx = TX_SID_UPDATE;
      st->sid_update_counter = st->sid_update_rate;
    } else {
      tx = TX_NO_DATA;
    }
  }
  st->prev_ft = tx;
  return tx;
}

}  // namespace amrnb
