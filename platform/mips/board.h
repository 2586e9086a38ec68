// The resident monitor of boards: the register frame that board.S saves on
// an exception and board.cpp reads and edits.  Plain macros for board.S.
#pragma once

// Byte offsets in the frame: the 32 general registers (k0 and k1 not kept),
// then hi, lo and the coprocessor 0 registers the monitor needs.  EPC is
// where execution resumes; the monitor moves it.  `busy` is set while the
// monitor runs, so that a fault inside it ends the run instead of looping.
#define KOLU_FRAME_HI 128
#define KOLU_FRAME_LO 132
#define KOLU_FRAME_EPC 136
#define KOLU_FRAME_CAUSE 140
#define KOLU_FRAME_STATUS 144
#define KOLU_FRAME_BADVADDR 148
#define KOLU_FRAME_BUSY 152
#define KOLU_FRAME_SIZE 160

// The monitor's own stack, apart from the program's: the program's stack
// may be the very thing that faulted.
#define KOLU_MONITOR_STACK_SIZE 4096

#ifdef __cplusplus
#include <stddef.h>
#include <stdint.h>

namespace kolu::board {

struct Frame {
  uint32_t r[32];
  uint32_t hi, lo, epc, cause, status, badvaddr, busy, pad;
};

static_assert(offsetof(Frame, hi) == KOLU_FRAME_HI);
static_assert(offsetof(Frame, lo) == KOLU_FRAME_LO);
static_assert(offsetof(Frame, epc) == KOLU_FRAME_EPC);
static_assert(offsetof(Frame, cause) == KOLU_FRAME_CAUSE);
static_assert(offsetof(Frame, status) == KOLU_FRAME_STATUS);
static_assert(offsetof(Frame, badvaddr) == KOLU_FRAME_BADVADDR);
static_assert(offsetof(Frame, busy) == KOLU_FRAME_BUSY);
static_assert(sizeof(Frame) == KOLU_FRAME_SIZE);

}  // namespace kolu::board

// Called by board.S with the saved frame; returns to resume at frame->epc.
extern "C" void kolu_board_exception(kolu::board::Frame* frame);
#endif
