// The three byte formats of an AMR-NB frame (storage, IF1, IF2) and the
// frame-type synchronisation of comfort-noise frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables.h"

namespace amrnb {

enum FrameFormat { FORMAT_MMS = 0, FORMAT_IF1 = 1, FORMAT_IF2 = 2 };

// Largest frame of each format, in bytes.
constexpr int MAX_FRAME_BYTES[3] = {32, 34, 31};

// Size in bytes (header included) of the frame whose first byte is b0;
// 0 for an unknown format.
int frame_size(uint8_t b0, int format);

// Writes one frame and returns its size. used_mode is the mode the core
// coded (MRDTX for comfort noise), req_mode the requested one.
int pack_frame(Mode used_mode, Mode req_mode, TXFrameType tx_type, const Word16* bits,
               uint8_t* out, int format);

// Reads one frame of len bytes into a cleared 244-entry bit buffer. *mode gets
// the frame's mode (FT, or the mode indication of a SID frame); it is left
// alone for a frame without data. Returns false (and changes nothing) when the
// format is unknown or the frame is shorter than its header says.
bool unpack_frame(const uint8_t* in, size_t len, int format, Word16* bits, RXFrameType* type,
                  Mode* mode);

struct sid_syncState {
  Word16 sid_update_rate;
  Word16 sid_update_counter;
  TXFrameType prev_ft;
};

void sid_sync_reset(sid_syncState* st);
// The TX frame type of a frame that the core coded in used_mode.
TXFrameType sid_sync(sid_syncState* st, Mode used_mode);

}  // namespace amrnb
