// Floating-point instructions carried out after a coprocessor-unusable
// exception (see emulate.h).
#include "platform/mips/fpu/emulate.h"

#include "platform/mips/fpu/integer.h"
#include "contract/mips_isa.h"

namespace kolu::fpu {
namespace {

using namespace kolu::isa;

bool fetch(const Cpu& c, uint32_t pc, uint32_t& word) { return (pc & 3) == 0 && c.mem->load(pc, 4, word); }

void link(Cpu& c, const Branch& b, uint32_t branch_pc) {
  if (b.link >= 0) set_gpr(c, static_cast<uint32_t>(b.link), branch_pc + 8);
}

// The instruction in a delay slot: floating point, or an integer one that
// is not itself a branch.
Outcome execute_slot(Cpu& c, uint32_t word, Resume& r) {
  if (is_branch(word)) return Outcome::reserved;
  if (!is_cop1(word)) return execute_integer(c, word);
  r.emulated += 1;
  return execute_fp(c, word);
}

// The delay slot of the branch at `branch_pc`, then the branch: leaves r.pc
// where execution goes on, or at the slot if that failed.
Outcome complete_branch(Cpu& c, const Branch& b, uint32_t branch_pc, Resume& r) {
  r.pc = branch_pc + 4;
  if (!fetch(c, r.pc, r.word)) return Outcome::address_error;
  const Outcome o = execute_slot(c, r.word, r);
  if (o != Outcome::done) return o;
  r.pc = b.taken ? b.target : branch_pc + 8;
  return Outcome::done;
}

// One instruction at r.pc, which is not in a delay slot; a bc1f/bc1t with
// its slot.  Leaves r.pc at the next instruction when done.
Outcome step(Cpu& c, Resume& r) {
  const uint32_t pc = r.pc;
  if (!fetch(c, pc, r.word)) return Outcome::address_error;
  Branch b{};
  if (!decode_branch(r.word, pc, c.r, c.fpu->fcsr, b)) {
    r.emulated += 1;
    const Outcome o = execute_fp(c, r.word);
    if (o == Outcome::done) r.pc = pc + 4;
    return o;
  }
  if (op(r.word) != kCop1) return Outcome::reserved;  // only bc1 gets here
  r.emulated += 1;
  if (b.likely && !b.taken) {  // the slot is annulled
    r.pc = pc + 8;
    return Outcome::done;
  }
  return complete_branch(c, b, pc, r);
}

}  // namespace

Resume emulate(Cpu& c, uint32_t epc, bool in_slot) {
  Resume r{Outcome::done, epc, 0, 0};
  if (in_slot) {
    // The branch first, from the registers as they were before the slot.
    uint32_t branch;
    Branch b{};
    if (!fetch(c, epc, branch)) return Resume{Outcome::address_error, epc, 0, 0};
    if (!decode_branch(branch, epc, c.r, c.fpu->fcsr, b)) return Resume{Outcome::reserved, epc, branch, 0};
    link(c, b, epc);
    r.outcome = complete_branch(c, b, epc, r);
    if (r.outcome != Outcome::done) return r;
  } else {
    r.outcome = step(c, r);
    if (r.outcome != Outcome::done) return r;
  }
  // Run on through the floating-point instructions that follow.
  uint32_t word;
  while (r.emulated < kMostPerCall && fetch(c, r.pc, word) && is_cop1(word)) {
    r.outcome = step(c, r);
    if (r.outcome != Outcome::done) return r;
  }
  return r;
}

}  // namespace kolu::fpu
