#include "machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/mips/machine_contract.h"

namespace mipsmon {
namespace {

constexpr uint32_t kPhysMask = 0x1fffffff;  // kseg0/kseg1 -> physical
constexpr uint32_t kPageSize = 0x1000;  // the emulator's page, its unit of protection
constexpr uint32_t kStatusCu1 = 1u << 29;
constexpr uint32_t kConfig3Ulri = 1u << 13;

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08" PRIx64, v);
  return buf;
}

bool in_window(uint32_t vaddr, uint32_t size, uint32_t base) {
  return vaddr >= base && uint64_t{vaddr - base} + size <= KOLU_RAM_SIZE;
}

// Names of the exception numbers Unicorn's MIPS CPU raises.
std::string exception_name(uint32_t intno) {
  static const char* const names[] = {
      "reset", "soft reset", "debug single step", "debug interrupt", "debug data break (load)",
      "debug data break (store)", "NMI", "machine check", "interrupt", "deferred watch",
      "debug instruction break", "instruction watch", "address error (load or fetch)",
      "address error (store)", "TLB refill", "bus error (fetch)", "debug breakpoint", "syscall",
      "break", "coprocessor unusable", "reserved instruction", "integer overflow", "trap",
      "floating-point exception", "data watch", "TLB modified", "TLB miss (load or fetch)",
      "TLB miss (store)", "bus error (data)", "thread", "MDMX", "coprocessor 2",
      "cache error"};
  if (intno < std::size(names)) return names[intno];
  return "exception " + std::to_string(intno);
}

// What the monitor does at an instruction it watches.  `branch` is a branch
// or jump whose delay slot holds a watched instruction the monitor must
// perform itself: the monitor then carries out both.
enum class Watch { console, error, count, trap, brk, rdhwr, branch };

// Instructions the monitor performs in place of the CPU.
bool performed(Watch kind) {
  return kind == Watch::console || kind == Watch::error || kind == Watch::count || kind == Watch::rdhwr;
}

uint32_t field_rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t field_rt(uint32_t w) { return (w >> 16) & 31; }

std::optional<Watch> classify(uint32_t w) {
  if (w == KOLU_CONSOLE_TRAP_WORD) return Watch::console;
  if (w == KOLU_ERROR_TRAP_WORD) return Watch::error;
  if ((w & 0xffe0ffff) == 0x40004800) return Watch::count;  // mfc0 rt, $9, 0
  if ((w & 0xffe0ffff) == 0x7c00e83b) return Watch::rdhwr;  // rdhwr rt, $29
  const uint32_t op = w >> 26, funct = w & 63;
  if (op == 0 && funct == 0x0d) return Watch::brk;
  if (op == 0 && ((funct >= 0x30 && funct <= 0x34) || funct == 0x36)) return Watch::trap;
  if (op == 1) {
    const uint32_t rt = field_rt(w);
    if ((rt >= 8 && rt <= 0x0c) || rt == 0x0e) return Watch::trap;
  }
  return std::nullopt;
}

int gpr(int n) { return UC_MIPS_REG_0 + n; }

enum class BranchKind { none, integer, fpu };

BranchKind branch_kind(uint32_t w) {
  const uint32_t op = w >> 26;
  if (op == 0) return (w & 0x3e) == 0x08 ? BranchKind::integer : BranchKind::none;  // jr, jalr
  if (op == 1) return (field_rt(w) & 0x0c) == 0 ? BranchKind::integer : BranchKind::none;
  if (op == 2 || op == 3 || (op >= 4 && op <= 7) || (op >= 0x14 && op <= 0x17)) return BranchKind::integer;
  if (op == 0x11 && field_rs(w) == 8) return BranchKind::fpu;  // bc1f/bc1t
  return BranchKind::none;
}

uint32_t phys_or_stack(uint32_t vaddr) { return vaddr >= KOLU_KSEG0 ? vaddr & kPhysMask : vaddr; }

// Unicorn 2.0 has no API for the FPU registers, but its saved context is
// the CPU state as it is laid out in memory.  Where f0..f31 sit in it is
// found once per model: a scratch CPU loads distinct values into them and
// the saved context is searched for those values.
struct FpuLayout {
  size_t offset = 0, stride = 0;
};

std::optional<FpuLayout> find_fpu_layout(int uc_model) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc) != UC_ERR_OK)
    return std::nullopt;
  std::unique_ptr<uc_engine, decltype(&uc_close)> owner(uc, uc_close);
  auto pattern = [](uint32_t i) { return 0x5a3c0000u + i * 0x111u; };
  std::vector<uint32_t> code;
  for (uint32_t i = 0; i < 32; ++i) {
    code.push_back(0x3c080000 | (pattern(i) >> 16));      // lui t0, hi
    code.push_back(0x35080000 | (pattern(i) & 0xffff));   // ori t0, t0, lo
    code.push_back(0x44880000 | (i << 11));               // mtc1 t0, $fi
  }
  const uint32_t base = 0x1000;
  uint32_t status = 0;
  if (uc_ctl_set_cpu_model(uc, uc_model) != UC_ERR_OK || uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL) != UC_ERR_OK ||
      uc_mem_write(uc, base, code.data(), code.size() * 4) != UC_ERR_OK ||
      uc_reg_read(uc, UC_MIPS_REG_CP0_STATUS, &status) != UC_ERR_OK)
    return std::nullopt;
  status |= kStatusCu1;
  uc_reg_write(uc, UC_MIPS_REG_CP0_STATUS, &status);
  if (uc_emu_start(uc, base, base + 4 * code.size(), 0, 0) != UC_ERR_OK) return std::nullopt;
  uc_context* ctx = nullptr;
  if (uc_context_alloc(uc, &ctx) != UC_ERR_OK) return std::nullopt;
  std::unique_ptr<uc_context, decltype(&uc_context_free)> ctx_owner(ctx, uc_context_free);
  uc_context_save(uc, ctx);
  const auto* bytes = reinterpret_cast<const uint8_t*>(ctx);
  const size_t size = uc_context_size(uc);
  auto word = [&](size_t off) {
    uint32_t v;
    std::memcpy(&v, bytes + off, 4);
    return v;
  };
  for (size_t off = 0; off + 4 <= size; off += 4) {
    if (word(off) != pattern(0)) continue;
    for (size_t stride : {4, 8, 16, 32}) {
      if (off + 31 * stride + 4 > size) continue;
      bool all = true;
      for (uint32_t i = 1; i < 32 && all; ++i) all = word(off + i * stride) == pattern(i);
      if (all) return FpuLayout{off, stride};
    }
  }
  return std::nullopt;
}

}  // namespace

const std::vector<CpuModel>& cpu_models() {
  static const std::vector<CpuModel> models = {
      {"74Kf", UC_CPU_MIPS32_74KF}, {"24Kf", UC_CPU_MIPS32_24KF}, {"34Kf", UC_CPU_MIPS32_34KF}};
  return models;
}

CpuChoice choose_cpu(const std::string& name) {
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  std::string accepted;
  for (const CpuModel& m : cpu_models()) {
    if (lower(m.name) == lower(name)) return {m, ""};
    accepted += std::string(accepted.empty() ? "" : ", ") + m.name;
  }
  // Models the emulator has that cannot run the image, and why.
  static const std::pair<const char*, const char*> rejected[] = {
      {"4kc", "has no FPU"},     {"4km", "has no FPU"},    {"4kecr1", "has no FPU"}, {"4kemr1", "has no FPU"},
      {"4kec", "has no FPU"},    {"4kem", "has no FPU"},   {"24kc", "has no FPU"},   {"24kec", "has no FPU"},
      {"m14k", "has no FPU"},    {"m14kc", "has no FPU"},
      {"p5600", "uses the IEEE 754-2008 NaN encoding, fixed in its FCSR, while the image is built for the legacy one"},
      {"mips32r6-generic", "implements MIPS32 release 6, which removed instructions the image uses"},
      {"i7200", "is a nanoMIPS core, another instruction set"}};
  for (const auto& [n, why] : rejected)
    if (lower(name) == n) return {std::nullopt, "the CPU model " + name + " " + why + "; choose one of: " + accepted};
  return {std::nullopt, "unknown CPU model '" + name + "'; choose one of: " + accepted};
}

struct Machine::Impl {
  struct Watched {
    Impl* machine;
    uint32_t word;
    Watch kind;
    uint32_t slot_word = 0;  // for Watch::branch: the delay slot
    Watch slot_kind = Watch::branch;
  };

  Options opt;
  uc_engine* uc = nullptr;
  std::vector<std::unique_ptr<Watched>> watched;  // hook user data, stable
  RunResult result;
  bool ended = false;
  uint32_t entry = 0;
  uint32_t tp = 0;  // thread pointer an emulated rdhwr $29 yields

  // Instructions in all blocks entered so far, and the current block.
  uint64_t tally = 0;
  uint32_t block_start = 0, block_end = 0;

  // With Options::profile: instructions per block start, indexed by word
  // from code_base.
  uint32_t code_base = 0;
  std::vector<uint64_t> block_insns;

  // With Options::trace: the instruction whose line is pending and the
  // registers before it.  Slot 0 of the integer registers stands for PC's
  // neighbours HI and LO: r1..r31 at 1..31, HI at 32, LO at 33.
  static constexpr int kTraced = 34;
  bool tracing = false;
  bool trace_pending = false;
  uint32_t trace_pc = 0;
  std::array<uint32_t, kTraced> regs_before{};
  std::array<uint32_t, 32> fprs_before{};
  std::array<int, kTraced> trace_ids{};
  std::optional<FpuLayout> fpu;
  uc_context* context = nullptr;

  ~Impl() {
    if (context != nullptr) uc_context_free(context);
    if (uc != nullptr) uc_close(uc);
  }

  void read_traced(std::array<uint32_t, kTraced>& regs, std::array<uint32_t, 32>& fprs) {
    std::array<void*, kTraced> ptrs;
    for (int i = 0; i < kTraced; ++i) ptrs[i] = &regs[i];
    uc_reg_read_batch(uc, trace_ids.data(), ptrs.data(), kTraced);
    if (fpu) {
      uc_context_save(uc, context);
      const auto* bytes = reinterpret_cast<const uint8_t*>(context);
      for (size_t i = 0; i < 32; ++i) std::memcpy(&fprs[i], bytes + fpu->offset + i * fpu->stride, 4);
    }
  }

  // Writes the pending line (its register writes are the differences to
  // now), then makes the instruction at `pc` the pending one.
  void trace_step(uint32_t pc, bool next) {
    std::array<uint32_t, kTraced> regs;
    std::array<uint32_t, 32> fprs{};
    read_traced(regs, fprs);
    if (trace_pending) {
      uint32_t word = 0;
      uc_mem_read(uc, phys_or_stack(trace_pc), &word, 4);
      std::FILE* f = opt.trace;
      std::fprintf(f, "%08" PRIx32 " %08" PRIx32, trace_pc, word);
      for (int i = 1; i < kTraced; ++i) {
        if (regs[i] == regs_before[i]) continue;
        if (i < 32) std::fprintf(f, " r%d=%08" PRIx32, i, regs[i]);
        else std::fprintf(f, " %s=%08" PRIx32, i == 32 ? "hi" : "lo", regs[i]);
      }
      for (int i = 0; i < 32; ++i)
        if (fprs[i] != fprs_before[i]) std::fprintf(f, " f%d=%08" PRIx32, i, fprs[i]);
      std::fputc('\n', f);
    }
    trace_pending = next;
    trace_pc = pc;
    regs_before = regs;
    fprs_before = fprs;
  }

  uint64_t executed_before(uint32_t pc) const { return tally - (block_end - pc) / 4; }

  // Ends the run after the instruction at `pc`; the first reason sticks.
  // A `pc` outside the current block is one the CPU could not fetch: the
  // tally already holds all it executed.
  void end(Status status, std::string message, uint32_t pc) {
    if (!ended) {
      ended = true;
      result.status = status;
      result.message = std::move(message);
      if (pc >= block_start && pc < block_end) tally = executed_before(pc) + 1;
    }
    uc_emu_stop(uc);
  }

  // Continues after the instruction at `pc` as if it had executed.  The
  // rest of the current block is abandoned, so it leaves the tally.
  void skip(uint32_t pc) {
    tally = executed_before(pc) + 1;
    const uint32_t next = pc + 4;
    uc_reg_write(uc, UC_MIPS_REG_PC, &next);
  }

  uint32_t reg(int n) {
    uint32_t v = 0;
    uc_reg_read(uc, gpr(n), &v);
    return v;
  }
  void set_reg(int n, uint32_t v) {
    if (n != 0) uc_reg_write(uc, gpr(n), &v);
  }

  void emit(std::FILE* stream, uint64_t& bytes) {
    const int c = static_cast<int>(reg(2) & 0xff);
    if (stream == opt.console && opt.on_console) opt.on_console();
    std::fputc(c, stream);
    std::fflush(stream);
    ++bytes;
    if (stream == opt.console) result.console.push_back(static_cast<char>(c));
  }

  // FILL and PSET at their entry: the parameter block is at $a0.
  void on_draw(bool fill) {
    uint8_t b[10] = {};
    if (uc_mem_read(uc, phys_or_stack(reg(4)), b, fill ? 10 : 6) != UC_ERR_OK) return;
    auto half = [&](int i) { return static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8); };
    const auto x = static_cast<int16_t>(half(0)), y = static_cast<int16_t>(half(1));
    if (fill) {
      result.draws.push_back({x, y, static_cast<int16_t>(half(2)), static_cast<int16_t>(half(3)), half(4)});
    } else {
      result.draws.push_back({x, y, x, y, half(2)});
    }
  }

  void on_watched(uint32_t pc, const Watched& w) {
    switch (w.kind) {
      case Watch::console:
      case Watch::error:
      case Watch::count:
      case Watch::rdhwr:
        perform(w.kind, w.word, executed_before(pc));
        return skip(pc);
      case Watch::brk:
        return on_break(pc, w.word);
      case Watch::trap:
        return on_trap(pc, w.word);
      case Watch::branch:
        return on_branch(pc, w);
    }
  }

  // `before`: instructions executed before this one.
  void perform(Watch kind, uint32_t word, uint64_t before) {
    switch (kind) {
      case Watch::console:
        return emit(opt.console, result.stats.console_bytes);
      case Watch::error:
        return emit(opt.errors, result.stats.error_bytes);
      case Watch::count: {
        const auto count = static_cast<uint32_t>(before / KOLU_INSNS_PER_COUNT);
        result.stats.counter_reads.push_back({before, count});
        return set_reg(static_cast<int>(field_rt(word)), count);
      }
      case Watch::rdhwr:
        return set_reg(static_cast<int>(field_rt(word)), tp);
      default:
        return;
    }
  }

  // A branch with a performed instruction in its delay slot: decide the
  // branch, perform the slot, and continue at the branch's destination.
  void on_branch(uint32_t pc, const Watched& w) {
    const uint32_t b = w.word, op = b >> 26, slot = pc + 4;
    const uint32_t rs = reg(static_cast<int>(field_rs(b))), rt = reg(static_cast<int>(field_rt(b)));
    const auto srs = static_cast<int32_t>(rs);
    const uint32_t relative = slot + (static_cast<uint32_t>(static_cast<int16_t>(b & 0xffff)) << 2);
    bool taken = true, likely = false;
    uint32_t target = relative;
    int link = -1;
    if (op == 0) {  // jr, jalr
      target = rs;
      if ((b & 63) == 0x09) link = static_cast<int>((b >> 11) & 31);
    } else if (op == 2 || op == 3) {  // j, jal
      target = (slot & 0xf0000000) | ((b & 0x03ffffff) << 2);
      if (op == 3) link = 31;
    } else if (op == 1) {  // bltz, bgez and their likely and linking forms
      const uint32_t sel = field_rt(b);
      taken = (sel & 1) != 0 ? srs >= 0 : srs < 0;
      likely = (sel & 2) != 0;
      if ((sel & 0x10) != 0) link = 31;
    } else {  // beq, bne, blez, bgtz and their likely forms
      likely = op >= 0x14;
      switch (op & 3) {
        case 0: taken = rs == rt; break;
        case 1: taken = rs != rt; break;
        case 2: taken = srs <= 0; break;
        case 3: taken = srs > 0; break;
      }
    }
    if (link >= 0) set_reg(link, pc + 8);
    // The branch's line now; the slot's next, unless it is annulled.
    if (tracing) trace_step(slot, !(likely && !taken));
    const uint64_t before = executed_before(pc);
    uint32_t next = pc + 8;
    if (likely && !taken) {  // the slot is annulled
      tally = before + 1;
    } else {
      perform(w.slot_kind, w.slot_word, before + 1);
      tally = before + 2;
      if (taken) next = target;
    }
    uc_reg_write(uc, UC_MIPS_REG_PC, &next);
  }

  // Unicorn's PC is stale in a memory fault, but the registers are not:
  // the faulting load or store is the first in the block whose base plus
  // offset reaches the address.
  std::optional<uint32_t> find_access(uint32_t address) {
    for (uint32_t pc = block_start; pc < block_end; pc += 4) {
      uint32_t w = 0;
      if (uc_mem_read(uc, pc & kPhysMask, &w, 4) != UC_ERR_OK) break;
      const uint32_t op = w >> 26;
      const bool memory_op = (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2b) || op == 0x2e || op == 0x30 ||
                             op == 0x31 || op == 0x35 || op == 0x38 || op == 0x39 || op == 0x3d;
      if (!memory_op) continue;
      const uint32_t ea = reg(static_cast<int>(field_rs(w))) + static_cast<uint32_t>(static_cast<int16_t>(w & 0xffff));
      if (address - ea < 8) return pc;
    }
    return std::nullopt;
  }

  void on_break(uint32_t pc, uint32_t word) {
    const uint32_t code = (word >> 6) & 0xfffff;
    if (code == KOLU_BREAK_SUCCESS) return end(kSuccess, "", pc);
    if (code == KOLU_BREAK_FAILURE) return end(kFailure, "", pc);
    end(kCpuException, "break with code " + hex(code) + " at pc " + hex(pc), pc);
  }

  // Conditional traps trap only when their condition holds.
  void on_trap(uint32_t pc, uint32_t word) {
    const uint32_t a = reg(static_cast<int>(field_rs(word)));
    uint32_t b = 0;
    uint32_t code = 0;
    uint32_t kind;  // the SPECIAL function code, or the REGIMM one mapped onto it
    if (word >> 26 == 0) {
      b = reg(static_cast<int>(field_rt(word)));
      code = (word >> 6) & 0x3ff;
      kind = word & 63;
    } else {
      b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word & 0xffff)));
      kind = 0x30 + (field_rt(word) - 8);  // tgei.. -> tge.., teqi -> teq, tnei -> tne
    }
    const auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
    bool fires = false;
    switch (kind) {
      case 0x30: fires = sa >= sb; break;
      case 0x31: fires = a >= b; break;
      case 0x32: fires = sa < sb; break;
      case 0x33: fires = a < b; break;
      case 0x34: fires = a == b; break;
      case 0x36: fires = a != b; break;
    }
    if (!fires) return;
    std::string what = "trap with code " + std::to_string(code);
    if (code == 7) what = "integer division by zero (" + what + ")";
    end(kCpuException, what + " at pc " + hex(pc), pc);
  }
};

namespace {

using Impl = Machine::Impl;

void hook_watched(uc_engine*, uint64_t address, uint32_t, void* data) {
  auto* w = static_cast<Impl::Watched*>(data);
  w->machine->on_watched(static_cast<uint32_t>(address), *w);
}

void hook_block(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* m = static_cast<Impl*>(data);
  m->block_start = static_cast<uint32_t>(address);
  m->block_end = static_cast<uint32_t>(address + size);
  m->tally += size / 4;
  if (!m->block_insns.empty()) {
    const uint32_t index = (m->block_start - m->code_base) / 4;
    if (index < m->block_insns.size()) m->block_insns[index] += size / 4;
  }
  if (m->opt.max_insns != 0 && m->tally > m->opt.max_insns) {
    m->end(kLimit, "instruction limit of " + std::to_string(m->opt.max_insns) + " reached in the block at " + hex(address),
           static_cast<uint32_t>(address));
  }
}

// Exceptions nobody watches.  Unicorn's PC is stale here, so the block is
// the best place to name.
void hook_interrupt(uc_engine*, uint32_t intno, void* data) {
  auto* m = static_cast<Impl*>(data);
  m->end(kCpuException, exception_name(intno) + " in the block at " + hex(m->block_start), m->block_start);
}

bool hook_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data) {
  auto* m = static_cast<Impl*>(data);
  const auto addr = static_cast<uint32_t>(address);
  const char* what = type == UC_MEM_WRITE_UNMAPPED ? "write" : type == UC_MEM_FETCH_UNMAPPED ? "fetch" : "read";
  std::string message = std::string("unmapped ") + what + " of " + std::to_string(size) + " bytes at " + hex(addr);
  const std::optional<uint32_t> pc = type == UC_MEM_FETCH_UNMAPPED ? addr : m->find_access(addr);
  if (pc) {
    m->end(kBadAccess, message + ", pc " + hex(*pc), *pc);
  } else {
    m->end(kBadAccess, message + " in the block at " + hex(m->block_start), m->block_start);
  }
  return false;
}

// An access the page's protection forbids: a store into code or constants,
// or a jump into data.
bool hook_protected(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data) {
  auto* m = static_cast<Impl*>(data);
  const auto addr = static_cast<uint32_t>(address);
  if (type == UC_MEM_FETCH_PROT) {
    m->end(kBadAccess, "fetch from non-executable memory at " + hex(addr), addr);
    return false;
  }
  const std::string message = std::string(type == UC_MEM_WRITE_PROT ? "write to read-only" : "read of unreadable") +
                              " memory: " + std::to_string(size) + " bytes at " + hex(addr);
  if (const std::optional<uint32_t> pc = m->find_access(addr)) {
    m->end(kBadAccess, message + ", pc " + hex(*pc), *pc);
  } else {
    m->end(kBadAccess, message + " in the block at " + hex(m->block_start), m->block_start);
  }
  return false;
}

void hook_trace(uc_engine*, uint64_t address, uint32_t, void* data) {
  static_cast<Impl*>(data)->trace_step(static_cast<uint32_t>(address), true);
}

void hook_fill(uc_engine*, uint64_t, uint32_t, void* data) { static_cast<Impl*>(data)->on_draw(true); }
void hook_pset(uc_engine*, uint64_t, uint32_t, void* data) { static_cast<Impl*>(data)->on_draw(false); }

uint64_t port_read(uc_engine*, uint64_t, unsigned, void*) { return 0; }

void port_write(uc_engine*, uint64_t offset, unsigned, uint64_t, void* data) {
  auto* m = static_cast<Impl*>(data);
  if (offset == 0) {
    ++m->result.stats.progress_bytes;
    if (m->opt.on_progress) m->opt.on_progress(m->result.stats.progress_bytes);
  } else {
    m->end(kBadAccess,
           "write to " + hex(KOLU_PROGRESS_PORT + offset) + " beside the progress port in the block at " +
               hex(m->block_start),
           m->block_start);
  }
}

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

// Each page of RAM that holds a segment allows what its segments' flags
// allow (all of them together where segments share a page); the rest of
// RAM allows everything.  Kseg0 and kseg1 both reach the physical pages,
// so the protection holds through either.
void protect(uc_engine* uc, const std::vector<Segment>& segments) {
  std::map<uint32_t, uint32_t> pages;  // physical page -> UC_PROT_*
  for (const Segment& s : segments) {
    const uint32_t prot = UC_PROT_READ | (s.writable ? UC_PROT_WRITE : 0) | (s.executable ? UC_PROT_EXEC : 0);
    const uint32_t start = s.vaddr & kPhysMask;
    for (uint32_t page = start & ~(kPageSize - 1); page < start + s.memsz; page += kPageSize) pages[page] |= prot;
  }
  // Runs of pages alike in one call, so that the emulator splits RAM into
  // as few regions as the image needs.
  for (auto it = pages.begin(); it != pages.end();) {
    const uint32_t first = it->first, prot = it->second;
    uint32_t end = first;
    for (; it != pages.end() && it->first == end && it->second == prot; ++it) end += kPageSize;
    if (prot != UC_PROT_ALL) check(uc_mem_protect(uc, first, end - first, prot), "protecting the image");
  }
}

}  // namespace

Machine::Machine(const ElfImage& image, Options options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.opt = options;

  for (const Segment& s : image.segments) {
    if (!in_window(s.vaddr, s.memsz, KOLU_KSEG0) && !in_window(s.vaddr, s.memsz, KOLU_KSEG1))
      throw ElfError("segment at " + hex(s.vaddr) + " of " + std::to_string(s.memsz) + " bytes lies outside RAM");
  }
  if (image.tls) m.tp = image.tls->vaddr + KOLU_TP_BIAS;

  check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &m.uc), "uc_open");
  check(uc_ctl_set_cpu_model(m.uc, options.cpu.uc_model), "choosing the CPU");
  // Leave the FPU off, as some boards do at reset: the start-up turns it on.
  uint32_t status = 0;
  check(uc_reg_read(m.uc, UC_MIPS_REG_CP0_STATUS, &status), "reading Status");
  status &= ~kStatusCu1;
  check(uc_reg_write(m.uc, UC_MIPS_REG_CP0_STATUS, &status), "writing Status");
  // Without UserLocal, rdhwr $29 is the machine's to answer, as an
  // operating system would on the reserved-instruction exception.
  uint32_t config3 = 0;
  check(uc_reg_read(m.uc, UC_MIPS_REG_CP0_CONFIG3, &config3), "reading Config3");
  const bool emulate_rdhwr = (config3 & kConfig3Ulri) == 0;
  check(uc_mem_map(m.uc, 0, KOLU_RAM_SIZE, UC_PROT_ALL), "mapping RAM");
  check(uc_mem_map(m.uc, KOLU_STACK_TOP - KOLU_STACK_SIZE, KOLU_STACK_SIZE, UC_PROT_READ | UC_PROT_WRITE),
        "mapping the stack");
  check(uc_mmio_map(m.uc, KOLU_PROGRESS_PORT & kPhysMask, kPageSize, port_read, &m, port_write, &m),
        "mapping the progress port");
  for (const Segment& s : image.segments)
    check(uc_mem_write(m.uc, s.vaddr & kPhysMask, s.bytes.data(), s.bytes.size()), "loading the image");
  protect(m.uc, image.segments);

  uc_hook h;
  // The trace hook comes first, so that it sees every instruction before
  // the monitor performs or judges it.
  if (options.trace != nullptr) {
    m.tracing = true;
    for (int i = 1; i < 32; ++i) m.trace_ids[i] = gpr(i);
    m.trace_ids[0] = gpr(0);
    m.trace_ids[32] = UC_MIPS_REG_HI;
    m.trace_ids[33] = UC_MIPS_REG_LO;
    m.fpu = find_fpu_layout(options.cpu.uc_model);
    if (m.fpu) check(uc_context_alloc(m.uc, &m.context), "allocating a context");
    check(uc_hook_add(m.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hook_trace), &m, 1, 0), "adding a hook");
  }
  if (options.frame) {
    const Symbol* fill = image.find_symbol(KOLU_SYM_FILL);
    const Symbol* pset = image.find_symbol(KOLU_SYM_PSET);
    if (fill == nullptr || pset == nullptr)
      throw ElfError("no " KOLU_SYM_FILL " and " KOLU_SYM_PSET " in the symbol table: cannot observe the drawing calls");
    check(uc_hook_add(m.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hook_fill), &m, fill->value, fill->value),
          "adding a hook");
    check(uc_hook_add(m.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hook_pset), &m, pset->value, pset->value),
          "adding a hook");
  }
  if (options.profile && !image.code.empty()) {
    uint32_t lo = UINT32_MAX, hi = 0;
    for (const CodeRange& r : image.code) {
      lo = std::min(lo, r.vaddr);
      hi = std::max<uint32_t>(hi, r.vaddr + 4 * static_cast<uint32_t>(r.words.size()));
    }
    m.code_base = lo;
    m.block_insns.assign((hi - lo) / 4, 0);
  }
  auto watch = [&](uint32_t addr, Impl::Watched w) {
    m.watched.push_back(std::make_unique<Impl::Watched>(w));
    check(uc_hook_add(m.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hook_watched), m.watched.back().get(), addr, addr),
          "adding a hook");
  };
  for (const CodeRange& range : image.code) {
    for (size_t i = 0; i < range.words.size(); ++i) {
      const uint32_t word = range.words[i];
      const auto kind = classify(word);
      if (!kind || (*kind == Watch::rdhwr && !emulate_rdhwr)) continue;
      const auto addr = static_cast<uint32_t>(range.vaddr + 4 * i);
      watch(addr, {&m, word, *kind});
      // Reached as a delay slot, the instruction is performed by the hook
      // on its branch.
      if (!performed(*kind) || i == 0) continue;
      const uint32_t prev = range.words[i - 1];
      switch (branch_kind(prev)) {
        case BranchKind::none:
          break;
        case BranchKind::integer:
          watch(addr - 4, {&m, prev, Watch::branch, word, *kind});
          break;
        case BranchKind::fpu:
          throw ElfError("the instruction at " + hex(addr) + " sits in the delay slot of an FPU branch, where the machine cannot perform it");
      }
    }
  }
  check(uc_hook_add(m.uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(hook_block), &m, 1, 0), "adding a hook");
  check(uc_hook_add(m.uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(hook_interrupt), &m, 1, 0), "adding a hook");
  check(uc_hook_add(m.uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(hook_unmapped), &m, 1, 0), "adding a hook");
  check(uc_hook_add(m.uc, &h, UC_HOOK_MEM_PROT, reinterpret_cast<void*>(hook_protected), &m, 1, 0), "adding a hook");

  const uint32_t sp = KOLU_STACK_TOP;
  check(uc_reg_write(m.uc, UC_MIPS_REG_SP, &sp), "setting sp");
  m.entry = image.entry;
}

Machine::~Machine() = default;

RunResult Machine::run() {
  Impl& m = *impl_;
  // Stop address 1 is never a PC: the run ends only through the hooks.
  const uc_err err = uc_emu_start(m.uc, m.entry, 1, 0, 0);
  if (!m.ended) {
    uint32_t pc = 0;
    uc_reg_read(m.uc, UC_MIPS_REG_PC, &pc);
    m.ended = true;
    m.result.status = kEmulatorError;
    m.result.message = err != UC_ERR_OK ? std::string("emulator stopped: ") + uc_strerror(err) + " at pc " + hex(pc)
                                        : "emulation ended without an end-of-run signal at pc " + hex(pc);
  }
  if (m.tracing) {
    m.trace_step(0, false);
    std::fflush(m.opt.trace);
  }
  m.result.stats.insns = m.tally;
  for (size_t i = 0; i < m.block_insns.size(); ++i)
    if (m.block_insns[i] != 0) m.result.blocks.emplace_back(m.code_base + 4 * static_cast<uint32_t>(i), m.block_insns[i]);
  return m.result;
}

std::optional<uint32_t> Machine::read_word(uint32_t vaddr) {
  uint32_t w = 0;
  if (uc_mem_read(impl_->uc, phys_or_stack(vaddr), &w, 4) != UC_ERR_OK) return std::nullopt;
  return w;
}

bool Machine::traces_fpu() const { return impl_->fpu.has_value(); }

}  // namespace mipsmon
