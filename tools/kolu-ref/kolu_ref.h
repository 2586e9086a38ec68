/* kolu's lock-step reference: a testbench tells it every instruction its
 * core retires, and it answers at once whether the core did what kolu's
 * image does at that point, naming the first instruction that differs.
 *
 * mipsmon's machine runs the image behind it (the same CPU models, board
 * profiles and devices as `mipsmon`), one instruction ahead of nothing: it
 * carries out exactly the instructions the core retired.  Loads from a
 * device (a console's status register) and Count reads take the value the
 * core loaded, so the two never disagree on what depends on time.
 *
 * Every call is plain C, callable from SystemVerilog through DPI-C
 * (kolu_ref.sv declares them).  One reference is used by one thread at a
 * time.  docs/lockstep.md tells the whole story. */
#ifndef KOLU_REF_H
#define KOLU_REF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KOLU_REF_API __attribute__((visibility("default")))
#else
#define KOLU_REF_API
#endif

typedef struct kolu_ref kolu_ref;

/* What each call returns. */
enum {
  KOLU_REF_OK = 0,       /* the core did what the reference does */
  KOLU_REF_MISMATCH = 1, /* the first difference: kolu_ref_message() names it */
  KOLU_REF_ERROR = 2     /* a call the reference cannot take (a register
                            number over 31, a commit after the end, the
                            machine stopped): kolu_ref_message() says why */
};

/* A reference for the image at `image` (an ELF file) on the machine that
 * `machine` gives in mipsmon's words: "--board NAME|FILE" (the MIPS I model
 * of a board profile), "--cpu MODEL", "--no-exceptions", "--no-ebase",
 * "--max-insns N"; NULL or "" is mipsmon's default machine.  NULL if the
 * image or the machine is refused: kolu_ref_message(NULL) says why. */
KOLU_REF_API kolu_ref* kolu_ref_open(const char* image, const char* machine);
KOLU_REF_API void kolu_ref_close(kolu_ref* ref);

/* One retired instruction: its address and word, and the general register
 * it wrote (`wnum` 1 to 31, with `wdata`; 0 or -1: none, a write of $0
 * being none).  HI, LO and the FPU's registers are not compared: what they
 * hold shows when a move brings it to a general register. */
KOLU_REF_API int kolu_ref_commit(kolu_ref* ref, uint32_t pc, uint32_t insn, int32_t wnum, uint32_t wdata);

/* The same, with the store it made: `bytes` 1, 2 or 4 at the virtual
 * address `addr`, the value in the low bits of `data` (as the register
 * held it, whatever the byte lanes). */
KOLU_REF_API int kolu_ref_commit_store(kolu_ref* ref, uint32_t pc, uint32_t insn, int32_t wnum, uint32_t wdata, uint32_t addr,
                          int32_t bytes, uint32_t data);

/* A commit port that shows register writes only (a student contest's
 * debug_wb_pc / rf_wnum / rf_wdata): the reference carries out the
 * instructions that write no register on its own and compares the next
 * one that does. */
KOLU_REF_API int kolu_ref_write(kolu_ref* ref, uint32_t pc, int32_t wnum, uint32_t wdata);

/* The core took an exception instead of retiring the instruction at `epc`
 * (Cause.ExcCode `code`), or an interrupt there.  kolu's images run with
 * interrupts off, and on a board profile take no exception at all. */
KOLU_REF_API int kolu_ref_exception(kolu_ref* ref, uint32_t code, uint32_t epc);
KOLU_REF_API int kolu_ref_interrupt(kolu_ref* ref, uint32_t epc);

/* The core's run ended (its end store or end byte was the last commit):
 * KOLU_REF_OK if the reference's run ended there too. */
KOLU_REF_API int kolu_ref_finish(kolu_ref* ref);

/* The image's exit status once the reference's run ended (0 success,
 * 1 failure), -1 before. */
KOLU_REF_API int kolu_ref_status(const kolu_ref* ref);
/* Instructions checked so far (each retired instruction the reference
 * carried out). */
KOLU_REF_API uint64_t kolu_ref_checked(const kolu_ref* ref);

/* The last difference or error: one line, then the instructions before it
 * (kolu_ref_set_history, 8 by default), one per line.  "" when there is
 * none; valid until the next call on `ref`. */
KOLU_REF_API const char* kolu_ref_message(const kolu_ref* ref);
KOLU_REF_API void kolu_ref_set_history(kolu_ref* ref, int32_t instructions);

#ifdef __cplusplus
}
#endif

#endif
