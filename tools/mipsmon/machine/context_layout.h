// Where registers that Unicorn 2.0 offers no call for lie in the CPU state
// that uc_context_save copies: the FPU registers (for the tracer) and the
// coprocessor 0 registers an exception sets (for the board path).  Each is
// found once per CPU model on a scratch CPU that writes known values into
// the register and looks for them in the saved state.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mipsmon {

struct FprLayout {
  size_t offset = 0, stride = 0;  // f(i)'s low 32 bits at offset + i * stride
};
std::optional<FprLayout> find_fpr_layout(int uc_model);

// FCSR, the FPU's control and status register (condition codes included).
std::optional<size_t> find_fcsr_offset(int uc_model);

struct ExceptionLayout {
  size_t epc = 0, cause = 0;
  std::optional<size_t> ebase;  // none on a core without EBase (release 1)
};
std::optional<ExceptionLayout> find_exception_layout(int uc_model, bool has_ebase);

// What else the board path sets or clears for an exception the CPU raised
// in a delay slot or at a bad address.
struct FaultLayout {
  std::optional<size_t> badvaddr;  // none if the probe cannot tell
  // The emulator's own pending-branch state (QEMU's hflags): an exception
  // that Unicorn stops in a delay slot leaves the branch pending, and the
  // first instruction at the vector would run as its slot.  The bits that
  // a pending branch sets there; none if the probe cannot tell.
  std::optional<size_t> branch_state;
  uint32_t branch_bits = 0;
};
FaultLayout find_fault_layout(int uc_model);

// A saved CPU state whose 32-bit words can be read and written.
class SavedContext {
 public:
  explicit SavedContext(uc_engine* uc);
  ~SavedContext();
  SavedContext(const SavedContext&) = delete;
  SavedContext& operator=(const SavedContext&) = delete;

  void save();     // from the CPU
  void restore();  // to the CPU
  uint32_t word(size_t offset) const;
  void set_word(size_t offset, uint32_t v);

 private:
  uc_engine* uc_;
  uc_context* ctx_ = nullptr;
};

}  // namespace mipsmon
