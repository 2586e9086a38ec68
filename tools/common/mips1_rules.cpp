#include "tools/common/mips1_rules.h"

#include "contract/mips_isa.h"

namespace mipsmon::mips1 {

namespace isa = kolu::isa;

namespace {

// An empty mask for $0, since reading $0 can never see a stale value; for example, bit(5) is 0x20.
uint32_t bit(uint32_t reg) { return reg == 0 ? 0 : 1u << reg; }

// An instruction of the set: its mnemonic, the registers it reads, the one
// it writes a slot late, and what it does to HI/LO.
Word make(const char* name, uint32_t reads = 0, int delayed_write = -1, bool reads_hilo = false,
          bool writes_hilo = false) {
  // Fields not passed keep the Word defaults; branch, conditional and target are set by the
  // callers.
  Word d;
  d.allowed = true;
  d.name = name;
  d.reads = reads;
  d.delayed_write = delayed_write;
  d.reads_hilo = reads_hilo;
  d.writes_hilo = writes_hilo;
  return d;
}

// SPECIAL (opcode 0), by function field: the mnemonic, and which fields
// must be zero for the word to be that instruction in MIPS I.
Word special(uint32_t w) {
  // d starts as the default, disallowed Word, so a case whose zero-field test fails leaves the
  // word outside the set.
  Word d;
  const uint32_t rs = isa::rs(w), rt = isa::rt(w), rd = isa::rd(w), sa = isa::sa(w);
  // The register-form ALU operations need sa zero and read both rs and rt.
  auto alu = [&](const char* name) {
    if (sa == 0) d = make(name, bit(rs) | bit(rt));
  };
  switch (isa::funct(w)) {
    case 0x00: if (rs == 0) d = make("sll", bit(rt)); break;
    case 0x02: if (rs == 0) d = make("srl", bit(rt)); break;  // rs 1: rotr (release 2)
    case 0x03: if (rs == 0) d = make("sra", bit(rt)); break;
    case 0x04: alu("sllv"); break;
    case 0x06: alu("srlv"); break;  // sa 1: rotrv (release 2)
    case 0x07: alu("srav"); break;
    case 0x08:
      if (rt == 0 && rd == 0 && sa == 0) d = make("jr", bit(rs));
      // Copying allowed keeps a jr with nonzero fields from counting as a branch; target stays
      // empty, so the slot's successors become unknown.
      d.branch = d.allowed;
      break;
    case 0x09:
      if (rt == 0 && sa == 0) d = make("jalr", bit(rs));
      d.branch = d.allowed;
      break;
    case 0x10: if (rs == 0 && rt == 0 && sa == 0) d = make("mfhi", 0, -1, true); break;
    case 0x12: if (rs == 0 && rt == 0 && sa == 0) d = make("mflo", 0, -1, true); break;
    case 0x11: if (rt == 0 && rd == 0 && sa == 0) d = make("mthi", bit(rs), -1, false, true); break;
    case 0x13: if (rt == 0 && rd == 0 && sa == 0) d = make("mtlo", bit(rs), -1, false, true); break;
    case 0x18: case 0x19: case 0x1a: case 0x1b: {
      static const char* const names[] = {"mult", "multu", "div", "divu"};
      // The name is indexed by funct minus 0x18: 0x1a gives index 2, "div".
      if (rd == 0 && sa == 0) d = make(names[isa::funct(w) - 0x18], bit(rs) | bit(rt), -1, false, true);
      break;
    }
    case 0x21: alu("addu"); break;
    case 0x23: alu("subu"); break;
    case 0x24: alu("and"); break;
    case 0x25: alu("or"); break;
    case 0x26: alu("xor"); break;
    case 0x27: alu("nor"); break;
    case 0x2a: alu("slt"); break;
    case 0x2b: alu("sltu"); break;
    default: break;
  }
  return d;
}

// Branches with an offset: the target is the delay slot's address plus it.
Word relative(const char* name, uint32_t reads, bool conditional, uint32_t w, uint32_t pc) {
  Word d = make(name, reads);
  d.branch = true;
  d.conditional = conditional;
  // For example, pc 0x100 with offset 3 gives 0x100 + 4 + 12 = 0x110.
  d.target = pc + 4 + (isa::simm(w) << 2);
  return d;
}

}  // namespace

Word decode(uint32_t w, uint32_t pc, bool count_read) {
  const uint32_t rs = isa::rs(w), rt = isa::rt(w);
  // A load into $0 gets no delayed write, because no later read of $0 can depend on it.
  auto load = [&](const char* name) { return make(name, bit(rs), rt == 0 ? -1 : static_cast<int>(rt)); };
  switch (isa::op(w)) {
    case 0x00: return special(w);
    case 0x01:
      if (rt == 0) return relative("bltz", bit(rs), true, w, pc);
      if (rt == 1) return relative("bgez", bit(rs), true, w, pc);
      return {};  // bltzal, bgezal, the likely forms, the traps
    case 0x02: case 0x03: {
      Word d = make(isa::op(w) == 0x02 ? "j" : "jal");
      d.branch = true;
      // The top four bits of the delay slot's address, joined with the 26-bit index times 4.
      d.target = ((pc + 4) & 0xf0000000) | ((w & 0x03ffffff) << 2);
      return d;
    }
    // With rs equal to rt, conditional is false, so successors adds no fall-through.
    case 0x04: return relative("beq", bit(rs) | bit(rt), rs != rt, w, pc);  // beq $x, $x: always taken
    case 0x05: return relative("bne", bit(rs) | bit(rt), true, w, pc);
    case 0x06: return rt == 0 ? relative("blez", bit(rs), true, w, pc) : Word{};
    case 0x07: return rt == 0 ? relative("bgtz", bit(rs), true, w, pc) : Word{};
    // The immediate forms read only rs; their write to rt is not delayed, so it is not recorded.
    case 0x09: return make("addiu", bit(rs));
    case 0x0a: return make("slti", bit(rs));
    case 0x0b: return make("sltiu", bit(rs));
    case 0x0c: return make("andi", bit(rs));
    case 0x0d: return make("ori", bit(rs));
    case 0x0e: return make("xori", bit(rs));
    case 0x0f: return rs == 0 ? make("lui") : Word{};
    case 0x10:  // COP0: only mfc0 $x, $9 (Count), select 0
      // mfc0 gets a delayed write, the same as a load, so the load-delay rule covers it.
      if (count_read && isa::is_count_read(w)) return make("mfc0", 0, rt == 0 ? -1 : static_cast<int>(rt));
      return {};
    case 0x20: return load("lb");
    case 0x21: return load("lh");
    case 0x23: return load("lw");
    case 0x24: return load("lbu");
    case 0x25: return load("lhu");
    // Stores read both the base and the value, and write no register.
    case 0x28: return make("sb", bit(rs) | bit(rt));
    case 0x29: return make("sh", bit(rs) | bit(rt));
    case 0x2b: return make("sw", bit(rs) | bit(rt));
    default: return {};
  }
}

std::optional<std::string> pair_rule(const Word& a, const Word& b, int gap) {
  // delayed_write > 0 excludes both -1 (no write) and $0. The load-delay rule applies only at gap
  // 0; the HI/LO rule applies at whatever gap the caller passes.
  if (gap == 0 && a.delayed_write > 0 && (b.reads & (1u << a.delayed_write)) != 0)
    return std::string(b.name) + " reads $" + std::to_string(a.delayed_write) + " in the load delay slot of the " +
           a.name + " that writes it";
  if (a.reads_hilo && b.writes_hilo)
    return std::string(b.name) + " writes HI/LO " + (gap == 0 ? "right after" : "one instruction after") + " the " +
           a.name + " that reads it";
  return std::nullopt;
}

namespace {

// The instructions that may run right after the one at index i; `unknown`
// when a register jump decides.
struct Successors {
  std::vector<size_t> at;
  bool unknown = false;
};

Successors successors(const std::vector<Word>& d, size_t i, uint32_t base) {
  Successors s;
  auto add = [&](uint32_t pc) {
    // Drops addresses below base, past the last word, or not word-aligned; the pc >= base test
    // comes first so that the subtraction cannot wrap.
    if (pc >= base && (pc - base) / 4 < d.size() && pc % 4 == 0) s.at.push_back((pc - base) / 4);
  };
  const uint32_t pc = base + static_cast<uint32_t>(4 * i);
  // Example: a beq at 0x100 to 0x200 has its slot at 0x104, and the slot's successors are 0x200
  // and 0x108. A j has only its target, and a jr makes them unknown.
  if (i > 0 && d[i - 1].branch) {  // a delay slot: its branch decides
    const Word& b = d[i - 1];
    if (b.target) {
      add(*b.target);
    } else {
      s.unknown = true;
    }
    if (b.conditional) add(pc + 4);
    return s;
  }
  add(pc + 4);
  return s;
}

}  // namespace

std::vector<Violation> check_code(uint32_t base, const std::vector<uint32_t>& words, bool count_read) {
  std::vector<Word> d;
  d.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) d.push_back(decode(words[i], base + static_cast<uint32_t>(4 * i), count_read));
  std::vector<Violation> out;
  auto pc = [&](size_t i) { return base + static_cast<uint32_t>(4 * i); };
  for (size_t i = 0; i < d.size(); ++i) {
    // A disallowed word gets one violation with first == second, and no pair checks.
    if (!d[i].allowed) {
      out.push_back({pc(i), pc(i), "not a MIPS I integer instruction"});
      continue;
    }
    const Successors next = successors(d, i, base);
    // Only loads, mfc0 and mfhi/mflo can break a rule as the first of a pair, so only they need
    // known successors.
    const bool hazardous = d[i].delayed_write > 0 || d[i].reads_hilo;
    if (next.unknown && hazardous) {
      out.push_back({pc(i), pc(i), std::string(d[i].name) + " in the delay slot of a register jump: what runs next is unknown"});
      continue;
    }
    for (const size_t s : next.at) {
      // A disallowed successor was already reported on its own and is not paired.
      if (!d[s].allowed) continue;
      if (auto why = pair_rule(d[i], d[s], 0)) out.push_back({pc(i), pc(s), *why});
      if (!d[i].reads_hilo) continue;
      const Successors after = successors(d, s, base);
      // after.unknown means s is the slot of a register jump, so the instruction two steps after i
      // cannot be known.
      if (after.unknown)
        out.push_back({pc(i), pc(s), std::string(d[i].name) + " one instruction before a register jump's target"});
      for (const size_t t : after.at)
        if (d[t].allowed)
          if (auto why = pair_rule(d[i], d[t], 1)) out.push_back({pc(i), pc(t), *why});
    }
  }
  return out;
}

}  // namespace mipsmon::mips1
