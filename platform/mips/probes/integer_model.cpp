// Host generator for the integer rung: computes each case of
// integer_cases.inc from the instruction's definition in the MIPS32
// architecture, on the build machine, and writes the table the probe
// (integer.cpp) checks its results against.  Usage: integer_model OUTPUT.h
// Status: 0 written; 2 a bad command line, an unwritable OUTPUT or a case
// whose instruction has no definition here (one line on standard error).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "integer_cases.inc"

namespace {

using u32 = uint32_t;
using i32 = int32_t;
using u64 = uint64_t;
using i64 = int64_t;

struct Case {
  std::string text;
  u32 want;
};

std::string hex(u32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

std::string dec(i64 v) { return std::to_string(v); }

u32 rotr(u32 v, u32 n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

// rd of the three-register and shift-by-register forms, operands in assembly order.
u32 r3(const std::string& op, u32 a, u32 b) {
  if (op == "addu") return a + b;
  if (op == "subu") return a - b;
  if (op == "and") return a & b;
  if (op == "or") return a | b;
  if (op == "xor") return a ^ b;
  if (op == "nor") return ~(a | b);
  if (op == "slt") return static_cast<i32>(a) < static_cast<i32>(b);
  if (op == "sltu") return a < b;
  if (op == "mul") return static_cast<u32>(static_cast<i64>(static_cast<i32>(a)) * static_cast<i32>(b));
  if (op == "sllv") return a << (b & 31);
  if (op == "srlv") return a >> (b & 31);
  if (op == "srav") return static_cast<u32>(static_cast<i32>(a) >> (b & 31));
  if (op == "rotrv") return rotr(a, b & 31);
  if (op == "sll") return a << b;
  if (op == "srl") return a >> b;
  if (op == "sra") return static_cast<u32>(static_cast<i32>(a) >> b);
  if (op == "rotr") return rotr(a, b);
  throw op;
}

// rt of the immediate forms: the immediate sign-extended, except for the logical ones.
u32 imm(const std::string& op, u32 a, i32 v) {
  const u32 s = static_cast<u32>(static_cast<i32>(static_cast<int16_t>(v)));
  const u32 z = static_cast<u32>(v) & 0xffff;
  if (op == "addiu") return a + s;
  if (op == "andi") return a & z;
  if (op == "ori") return a | z;
  if (op == "xori") return a ^ z;
  if (op == "slti") return static_cast<i32>(a) < static_cast<i32>(s);
  if (op == "sltiu") return a < s;
  throw op;
}

u32 r1(const std::string& op, u32 a) {
  if (op == "clz") {
    u32 n = 0;
    while (n < 32 && !(a & (0x80000000u >> n))) ++n;
    return n;
  }
  if (op == "negu") return 0u - a;
  if (op == "seb") return static_cast<u32>(static_cast<i32>(static_cast<int8_t>(a)));
  if (op == "seh") return static_cast<u32>(static_cast<i32>(static_cast<int16_t>(a)));
  if (op == "wsbh") return ((a & 0x00ff00ff) << 8) | ((a >> 8) & 0x00ff00ff);
  throw op;
}

u32 field(u32 size) { return size == 32 ? 0xffffffffu : (1u << size) - 1; }

// HI:LO after the multiply, divide or accumulate.
u64 hilo(const std::string& op, u64 acc, u32 a, u32 b) {
  const i64 sp = static_cast<i64>(static_cast<i32>(a)) * static_cast<i32>(b);
  const u64 up = static_cast<u64>(a) * b;
  if (op == "mult") return static_cast<u64>(sp);
  if (op == "multu") return up;
  if (op == "madd") return acc + static_cast<u64>(sp);
  if (op == "maddu") return acc + up;
  if (op == "msub") return acc - static_cast<u64>(sp);
  if (op == "msubu") return acc - up;
  if (op == "div") {
    const i32 sa = static_cast<i32>(a), sb = static_cast<i32>(b);
    return (static_cast<u64>(static_cast<u32>(sa % sb)) << 32) | static_cast<u32>(sa / sb);
  }
  if (op == "divu") return (static_cast<u64>(a % b) << 32) | (a / b);
  throw op;
}

const uint8_t kMemory[8] = {INTEGER_MEMORY_BYTES};

// The target's byte order: the MIPS build passes INTEGER_BIG_ENDIAN=1 for a
// big-endian image.  Byte i of an n-byte value in memory holds bits
// 8*(n-1-i) up (big-endian) or 8*i up (little-endian).
#ifndef INTEGER_BIG_ENDIAN
#define INTEGER_BIG_ENDIAN 0
#endif
int byte_shift(int i, int n) { return 8 * (INTEGER_BIG_ENDIAN ? n - 1 - i : i); }

u32 value_at(const uint8_t* m, u32 off, int n) {
  u32 v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<u32>(m[off + i]) << byte_shift(i, n);
  return v;
}

u32 word_at(const uint8_t* m, u32 off) { return value_at(m, off, 4); }

u32 load(const std::string& op, u32 off) {
  const uint8_t* m = kMemory;
  if (op == "lb") return static_cast<u32>(static_cast<i32>(static_cast<int8_t>(m[off])));
  if (op == "lbu") return m[off];
  const u32 half = value_at(m, off, 2);
  if (op == "lh") return static_cast<u32>(static_cast<i32>(static_cast<int16_t>(half)));
  if (op == "lhu") return half;
  if (op == "lw") return word_at(m, off);
  throw op;
}

u32 store(const std::string& op, u32 v, u32 off) {
  uint8_t m[8];
  std::memcpy(m, kMemory, sizeof m);
  const int bytes = op == "sb" ? 1 : op == "sh" ? 2 : 4;
  for (int i = 0; i < bytes; ++i) m[off + i] = static_cast<uint8_t>(v >> byte_shift(i, bytes));
  // The probe reports the stored-to word as its four bytes, byte 0 lowest,
  // whatever the byte order: the store's placement is what is checked.
  const u32 w = off & ~3u;
  return m[w] | m[w + 1] << 8 | m[w + 2] << 16 | static_cast<u32>(m[w + 3]) << 24;
}

// 2 when taken; not taken, 3 (the slot ran) or 1 for a likely branch (annulled).
u32 branch(const std::string& op, u32 a, u32 b) {
  const i32 s = static_cast<i32>(a);
  std::string base = op;
  const bool likely = base.size() > 3 && base.back() == 'l';
  if (likely) base.pop_back();
  bool taken;
  if (base == "beq") taken = a == b;
  else if (base == "bne") taken = a != b;
  else if (base == "beqz") taken = a == 0;
  else if (base == "bnez") taken = a != 0;
  else if (base == "blez") taken = s <= 0;
  else if (base == "bgtz") taken = s > 0;
  else if (base == "bltz") taken = s < 0;
  else if (base == "bgez") taken = s >= 0;
  else throw op;
  return taken ? 2 : likely ? 1 : 3;
}

// The hazard sequences of integer.cpp, each as the instructions define it.
u32 sequence(const std::string& name, u32 a, u32 b) {
  const u32 old = 0x11111111;  // rd before a conditional move
  if (name == "load_use" || name == "load_delay") return a + b;
  if (name == "alu_chain") {
    u32 r = a + b;
    r ^= a;
    r <<= 3;
    r -= b;
    r = ~(r | a);
    return r + (r < a);
  }
  if (name == "mul_use") return r3("mul", a, b) + a;
  if (name == "div_then_mult" || name == "div_then_mult_spaced") {
    const u64 q = hilo("div", 0, a, b);
    return static_cast<u32>(hilo("mult", 0, static_cast<u32>(q), b)) + static_cast<u32>(q >> 32);
  }
  if (name == "movn_in_slot") return a != 0 ? b : old + 1;
  if (name == "movz_in_slot") return a == 0 ? b : old + 1;
  if (name == "store_in_slot") return b;
  if (name == "store_in_likely_slot") return a == 0 ? b : 0;
  if (name == "load_in_slot" || name == "load_in_slot_spaced") return a + b;
  // The link register holds the branch's address + 8: the label after its slot.
  if (name == "link_bal" || name == "link_jal" || name == "link_jalr") return 0;
  if (name == "call_return") return 1 + 2 + 4;
  throw name;
}

void two(std::vector<Case>& out, const std::string& text, u64 v) {
  out.push_back({text + " (hi)", static_cast<u32>(v >> 32)});
  out.push_back({text + " (lo)", static_cast<u32>(v)});
}

std::vector<Case> r1_cases() {
  std::vector<Case> out;
#define R3(op, a, b) out.push_back({#op " " + hex(a) + ", " + hex(b), r3(#op, a, b)});
#define SH(op, a, sa) out.push_back({#op " " + hex(a) + ", " + dec(sa), r3(#op, a, sa)});
#define IMM(op, a, v) out.push_back({#op " " + hex(a) + ", " + dec(v), imm(#op, a, v)});
#define LUI(v) out.push_back({"lui " + hex(v), static_cast<u32>(v) << 16});
#define R1(op, a) out.push_back({#op " " + hex(a), r1(#op, a)});
#define CMOV(op, old, a, b) \
  out.push_back({#op " " + hex(old) + " <- " + hex(a) + ", " + hex(b), (std::string(#op) == "movn") == (b != 0) ? a : old});
#define EXT(a, pos, size) \
  out.push_back({"ext " + hex(a) + ", " + dec(pos) + ", " + dec(size), (static_cast<u32>(a) >> pos) & field(size)});
#define INS(old, a, pos, size)                                                        \
  out.push_back({"ins " + hex(old) + " <- " + hex(a) + ", " + dec(pos) + ", " + dec(size), \
                 (old & ~(field(size) << pos)) | ((a & field(size)) << pos)});
#define MULT(op, a, b) two(out, #op " " + hex(a) + ", " + hex(b), hilo(#op, 0, a, b));
#define DIV(op, a, b) two(out, #op " " + hex(a) + ", " + hex(b), hilo(#op, 0, a, b));
#define MT(op, read, a) out.push_back({#op " " + hex(a), static_cast<u32>(a)});
#define ACC(op, hi, lo, a, b)                                                                    \
  two(out, #op " " + hex(hi) + ":" + hex(lo) + " + " + hex(a) + ", " + hex(b), \
      hilo(#op, static_cast<u64>(hi) << 32 | static_cast<u32>(lo), a, b));
#define LOAD(op, off) out.push_back({#op " " + dec(off) + "(memory)", load(#op, off)});
#define STORE(op, v, off) out.push_back({#op " " + hex(v) + ", " + dec(off) + "(memory)", store(#op, v, off)});
#define BR2(op, a, b) out.push_back({#op " " + hex(a) + ", " + hex(b), branch(#op, a, b)});
#define BR1(op, a) out.push_back({#op " " + hex(a), branch(#op, a, 0)});
#define SEQ(name, a, b) out.push_back({#name " " + hex(a) + ", " + hex(b), sequence(#name, a, b)});
  INTEGER_R1_CASES
  return out;
}

std::vector<Case> r2_cases() {
  std::vector<Case> out;
  INTEGER_R2_CASES
  return out;
}

std::vector<Case> rotate_cases() {
  std::vector<Case> out;
  INTEGER_ROTATE_CASES
  return out;
}

// The MIPS I group: the same cases' results as in r1_cases(), in their own
// order (the board images' rung).
std::vector<Case> mips1_cases() {
  const std::vector<Case> all = r1_cases();
  std::vector<Case> out;
#undef R3
#undef SH
#undef IMM
#undef LUI
#undef R1
#undef MULT
#undef DIV
#undef MT
#undef LOAD
#undef STORE
#undef BR2
#undef BR1
#undef SEQ
#define KOLU_TAKE out.push_back(all.at(out.size()));
#define R3(...) KOLU_TAKE
#define SH(...) KOLU_TAKE
#define IMM(...) KOLU_TAKE
#define LUI(...) KOLU_TAKE
#define R1(...) KOLU_TAKE
#define MULT(...) KOLU_TAKE KOLU_TAKE
#define DIV(...) KOLU_TAKE KOLU_TAKE
#define MT(...) KOLU_TAKE
#define LOAD(...) KOLU_TAKE
#define STORE(...) KOLU_TAKE
#define BR2(...) KOLU_TAKE
#define BR1(...) KOLU_TAKE
#define SEQ(...) KOLU_TAKE
  INTEGER_MIPS1_CASES
  return out;
}

void write(FILE* f, const char* name, const std::vector<Case>& cases) {
  std::fprintf(f, "constexpr IntegerCase %s[] = {\n", name);
  for (const Case& c : cases) std::fprintf(f, "    {\"%s\", 0x%08xu},\n", c.text.c_str(), c.want);
  std::fprintf(f, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: integer_model OUTPUT.h\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::fprintf(stderr, "integer_model: cannot write %s\n", argv[1]);
    return 2;
  }
  std::vector<Case> r1, r2, rotate, mips1;
  try {
    r1 = r1_cases();
    mips1 = mips1_cases();
    r2 = r2_cases();
    rotate = rotate_cases();
  } catch (const std::string& name) {  // a case whose instruction has no model here
    std::fprintf(stderr, "integer_model: no definition of %s\n", name.c_str());
    std::fclose(f);
    return 2;
  }
  std::fprintf(f, "// Written by integer_model from integer_cases.inc: each case's result by\n"
                  "// the instruction's definition, computed on the build machine.\n#pragma once\n\n"
                  "#include <stdint.h>\n\nstruct IntegerCase {\n  const char* text;\n  uint32_t want;\n};\n\n");
  write(f, "kIntegerR1Cases", r1);
  write(f, "kIntegerR2Cases", r2);
  write(f, "kIntegerRotateCases", rotate);
  write(f, "kIntegerMips1Cases", mips1);
  return std::fclose(f) == 0 ? 0 : 2;
}
