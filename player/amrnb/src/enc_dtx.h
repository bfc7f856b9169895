// Transmit side of discontinuous transmission: the hangover before comfort
// noise, the history of LSPs and energies, and the SID parameters.
#pragma once

#include "decoder.h"
#include "encoder.h"

namespace amrnb {

constexpr Word16 DTX_HANG_CONST = 7;  // frames of hangover after speech
constexpr Word16 DTX_ELAPSED_FRAMES_THRESH = 24 + 7 - 1;

struct dtx_encState {
  Word16 lsp_hist[M * DTX_HIST_SIZE];
  Word16 log_en_hist[DTX_HIST_SIZE];  // Q10, halved
  Word16 hist_ptr;
  Word16 log_en_index;
  Word16 init_lsf_vq_index;
  Word16 lsp_index[3];
  Word16 dtxHangoverCount;
  Word16 decAnaElapsedCount;
};

void dtx_enc_reset(dtx_encState* st);

// Decides from the VAD flag whether the frame is sent as comfort noise
// (*usedMode becomes MRDTX). Returns 1 when a new SID may be computed.
Word16 tx_dtx_handler(dtx_encState* st, Word16 vad_flag, Mode* usedMode);

// Stores the frame's LSPs and log energy of the 160 new samples.
void dtx_buffer(dtx_encState* st, const Word16* lsp_new, const Word16* speech, Flag* pOverflow);

// The five SID parameters to *anap (advanced past them): new ones from the
// history when computeSidFlag is set or the last energy index was 0, else
// the previous ones. A new SID also
// sets the gain predictor memories to the comfort-noise energy.
void dtx_enc(dtx_encState* st, Word16 computeSidFlag, Q_plsfState* qSt, gc_predState* predState,
             Word16** anap, Flag* pOverflow);

}  // namespace amrnb
