// The yardstick for mipsmon's own cost: the least a Unicorn runner needs to
// run kolu.elf to its end and count its instructions the same way — one
// block hook for the tally, a code hook on each address that holds a
// console trap, a Count read, an rdhwr $29, a break or a trap (and on a
// branch whose delay slot holds one), RAM and the progress port.  No checks,
// no protection, no figures: whatever mipsmon spends beyond this is its own.
//   minimal_runner IMAGE     (the console on standard output; prints the
//                             instruction count on standard error)
#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/elf_image.h"
#include "contract/machine_contract.h"
#include "contract/mips_isa.h"

namespace {

namespace isa = kolu::isa;

struct Runner {
  uc_engine* uc = nullptr;
  uint64_t tally = 0;
  uint32_t block_end = 0, tp = 0;
  int status = -1;
};

uint32_t reg(uc_engine* uc, int n) {
  uint32_t v = 0;
  uc_reg_read(uc, UC_MIPS_REG_0 + n, &v);
  return v;
}

void set_reg(uc_engine* uc, int n, uint32_t v) {
  if (n != 0) uc_reg_write(uc, UC_MIPS_REG_0 + n, &v);
}

uint32_t word(uc_engine* uc, uint32_t pc) {
  uint32_t w = 0;
  uc_mem_read(uc, pc & isa::kKsegPhysMask, &w, 4);
  return w;
}

void on_block(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* r = static_cast<Runner*>(data);
  r->tally += size / 4;
  r->block_end = static_cast<uint32_t>(address + size);
}

// Carries out the instruction; false if the CPU may run it.
bool perform(Runner& r, uint32_t w, uint64_t before) {
  if (w == KOLU_CONSOLE_TRAP_WORD || w == KOLU_ERROR_TRAP_WORD) {
    std::fputc(static_cast<int>(reg(r.uc, 2) & 0xff), w == KOLU_CONSOLE_TRAP_WORD ? stdout : stderr);
  } else if (isa::is_count_read(w)) {
    set_reg(r.uc, static_cast<int>(isa::rt(w)), static_cast<uint32_t>(before / KOLU_INSNS_PER_COUNT));
  } else if (isa::is_rdhwr_tp(w)) {
    set_reg(r.uc, static_cast<int>(isa::rt(w)), r.tp);
  } else if (isa::is_break(w)) {
    r.status = isa::break_code(w) == KOLU_BREAK_SUCCESS ? 0 : 1;
    r.tally = before + 1;
    uc_emu_stop(r.uc);
  } else {
    return false;  // a trap that does not fire in a correct run
  }
  return true;
}

void on_code(uc_engine* uc, uint64_t address, uint32_t, void* data) {
  auto* r = static_cast<Runner*>(data);
  const auto pc = static_cast<uint32_t>(address);
  const uint32_t w = word(uc, pc);
  const uint64_t before = r->tally - (r->block_end - pc) / 4;
  uint32_t next = pc + 4;
  const isa::BranchInfo b = isa::branch_info(w);
  if (b.branch) {
    const isa::BranchOutcome o = isa::branch_outcome(w, pc, reg(uc, isa::rs(w)), reg(uc, isa::rt(w)), false);
    if (b.link >= 0) set_reg(uc, b.link, pc + 8);
    perform(*r, word(uc, pc + 4), before + 1);
    r->tally = before + 2;
    next = o.taken ? o.target : pc + 8;
  } else if (perform(*r, w, before)) {
    r->tally = before + 1;
  } else {
    return;
  }
  if (r->status < 0) uc_reg_write(uc, UC_MIPS_REG_PC, &next);
}

uint64_t port_read(uc_engine*, uint64_t, unsigned, void*) { return 0; }
void port_write(uc_engine*, uint64_t, unsigned, uint64_t, void*) {}

bool watched(uint32_t w) {
  return isa::is_trap(w) || isa::is_break(w) || isa::is_count_read(w) || isa::is_rdhwr_tp(w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_runner IMAGE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const mipsmon::ElfImage image = mipsmon::parse_elf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  Runner r;
  uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &r.uc);
  uc_ctl_set_cpu_model(r.uc, UC_CPU_MIPS32_74KF);
  uc_mem_map(r.uc, 0, KOLU_RAM_SIZE, UC_PROT_ALL);
  uc_mmio_map(r.uc, KOLU_PROGRESS_PORT & isa::kKsegPhysMask, 0x1000, port_read, nullptr, port_write, nullptr);
  for (const auto& s : image.segments) uc_mem_write(r.uc, s.vaddr & isa::kKsegPhysMask, s.bytes.data(), s.bytes.size());
  if (image.tls) r.tp = image.tls->vaddr + KOLU_TP_BIAS;
  // As mipsmon hands the CPU over: FPU off, ERL clear, sp at the contract's top.
  uint32_t status = 0;
  uc_reg_read(r.uc, UC_MIPS_REG_CP0_STATUS, &status);
  status &= ~(isa::kStatusCu1 | isa::kStatusErl);
  uc_reg_write(r.uc, UC_MIPS_REG_CP0_STATUS, &status);
  const uint32_t sp = KOLU_STACK_TOP;
  uc_reg_write(r.uc, UC_MIPS_REG_SP, &sp);
  uc_hook h;
  for (const auto& range : image.code) {
    for (size_t i = 0; i < range.words.size(); ++i) {
      const auto pc = static_cast<uint32_t>(range.vaddr + 4 * i);
      const uint32_t w = range.words[i];
      const bool slot = i + 1 < range.words.size() && isa::branch_info(w).branch && watched(range.words[i + 1]);
      if (watched(w) || slot) uc_hook_add(r.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &r, pc, pc);
    }
  }
  uc_hook_add(r.uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), &r, 1, 0);
  uc_emu_start(r.uc, image.entry, 1, 0, 0);
  std::fflush(stdout);
  std::fprintf(stderr, "instructions executed: %llu\n", static_cast<unsigned long long>(r.tally));
  uc_close(r.uc);
  return r.status < 0 ? 6 : r.status;
}
