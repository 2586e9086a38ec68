// kolu-insns' reading of a disassembly: what kind each mnemonic is, which
// part of the image holds it, and input that is not a disassembly.
#include "tools/kolu-insns/instruction_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "run_process.h"

namespace {

// One row of the kind table: a mnemonic as objdump prints it and the kit::Kind that kind_of must
// give it.
struct KindCase {
  const char* mnemonic;
  kit::Kind kind;
};

// movf and movt.d count as FPU while movn stays integer, and madd is integer though madd.d is not,
// so these rows pin both sides of look-alike names.
const KindCase kKinds[] = {
    {"add.d", kit::kFpu},     {"c.ule.d", kit::kFpu},  {"cvt.d.w", kit::kFpu},   {"movt.d", kit::kFpu},
    {"movf", kit::kFpu},      {"bc1t", kit::kFpu},     {"mthc1", kit::kFpu},     {"ldc1", kit::kFpu},
    {"ext", kit::kRelease2},  {"seh", kit::kRelease2}, {"rdhwr", kit::kRelease2}, {"jalr.hb", kit::kRelease2},
    {"teq", kit::kSystem},    {"eret", kit::kSystem},  {"cache", kit::kSystem},   {"madd", kit::kInteger},
    {"clz", kit::kInteger},   {"movn", kit::kInteger}, {"lw", kit::kInteger},
};

TEST(InstructionList, KindOfEachMnemonic) {
  // Streaming the mnemonic names the failing row, which a bare mismatch of two kinds would not.
  for (const KindCase& c : kKinds) EXPECT_EQ(kit::kind_of(c.mnemonic), c.kind) << c.mnemonic;
}

// The floating-point multiply-adds, not the integer ones (HI/LO, exact).
TEST(InstructionList, MultiplyAdds) {
  // Accepted: double, single and paired-single forms, negated ones included.
  for (const char* m : {"madd.d", "madd.s", "msub.d", "nmadd.d", "nmsub.s", "madd.ps"})
    EXPECT_TRUE(kit::is_multiply_add(m)) << m;
  // Rejected: the integer HI/LO forms, unfused FP arithmetic, and maddf.d and madd.w, which start
  // with "madd", so a prefix test alone would wrongly accept them.
  for (const char* m : {"madd", "maddu", "msub", "msubu", "mul.d", "add.d", "maddf.d", "madd.w"})
    EXPECT_FALSE(kit::is_multiply_add(m)) << m;
  // One function holding a madd.d, an add.d and an integer madd; only the madd.d should be
  // counted.
  std::istringstream in("\nkolu-be.elf:     file format elf32-tradbigmips\n\n\nDisassembly of section .text:\n\n"
                        "80100400 <_ZN4kolu5shadeEv>:\n"
                        "80100400:\t4c4200a1 \tmadd.d\t$f2,$f2,$f0,$f0\n"
                        "80100404:\t46201000 \tadd.d\t$f0,$f2,$f0\n"
                        "80100408:\t70820000 \tmadd\ta0,v0\n");
  std::string error;
  const auto list = kit::read_disassembly(in, error);
  ASSERT_TRUE(list) << error;
  // The summary gives the mnemonic, its count and the demangled name of the function holding it.
  EXPECT_EQ(kit::multiply_adds(*list), "madd.d 1 (in kolu::shade)");
}

// A few functions from each part of the image, in objdump's layout.
const char* const kDisassembly =
    "\nkolu.elf:     file format elf32-tradlittlemips\n\n\nDisassembly of section .text:\n\n"
    "80100000 <__start>:\n"
    "80100000:\t40086000 \tmfc0\tt0,c0_status\n"
    "80100004:\t000000c0 \tehb\n\n"
    "80100400 <_ZN4kolu5traceENS_3rayE>:\n"
    "80100400:\t45030004 \tbc1f\t$fcc0,80100414 <_ZN4kolu5traceENS_3rayE+0x14>\n"
    "80100404:\t45050003 \tbc1t\t$fcc1,80100414 <_ZN4kolu5traceENS_3rayE+0x14>\n"
    "80100408:\t45010002 \tbc1t\t80100414 <_ZN4kolu5traceENS_3rayE+0x14>\n"
    "8010040c:\t00000034 \tteq\tzero,zero\n"
    "80100410:\t008001f4 \tteq\ta0,zero,0x7\n"
    "\t...\n"
    "80100800 <kolu_board_entry>:\n"
    "80100800:\t42000018 \teret\n"
    "80100804:\t44020800 \tmfc1\tv0,$f1\n"
    "80101000 <_ZN4kolu3fpu7emulateERNS0_3CpuEjb>:\n"
    "80101000:\t70821020 \tclz\tv0,a0\n";

TEST(InstructionList, CountsByPartAndNotes) {
  std::istringstream in(kDisassembly);
  std::string error;
  const auto list = kit::read_disassembly(in, error);
  ASSERT_TRUE(list) << error;
  // The image name is the text before ":     file format" on the header line.
  EXPECT_EQ(list->image, "kolu.elf");
  // Ten instruction lines (2 + 5 + 2 + 1); labels and the "\t..." line are not counted.
  EXPECT_EQ(list->instructions, 10u);
  EXPECT_EQ(list->functions.size(), 4u);
  const auto& m = list->mnemonics;
  // __start counts as startup, while kolu_board_entry and kolu::fpu::emulate both count as
  // monitor, so clz and mfc1 land there too.
  EXPECT_EQ(m.at("mfc0").count[kit::kStartup], 1u);
  EXPECT_EQ(m.at("eret").count[kit::kMonitor], 1u);
  EXPECT_EQ(m.at("clz").count[kit::kMonitor], 1u);
  EXPECT_EQ(m.at("mfc1").count[kit::kMonitor], 1u);
  // Both bc1t lines sit in kolu::trace; only one names a condition code above $fcc0.
  EXPECT_EQ(m.at("bc1t").count[kit::kBenchmark], 2u);
  EXPECT_EQ(m.at("bc1t").high_cc, 1u);  // $fcc1; the plain form is $fcc0
  EXPECT_EQ(m.at("bc1f").high_cc, 0u);
  // The two teq lines differ only in operands, so the reading must tell the forms apart by them.
  EXPECT_EQ(m.at("teq").machine_ops, 1u);  // the console trap, not the division check
  EXPECT_EQ(m.at("teq").in.count("kolu::trace"), 1u);

  const std::string page = kit::markdown(*list);
  // Blank cells stand for zero; the notes column joins the high-cc count and the functions with ";
  // ".
  EXPECT_NE(page.find("| `bc1t` | 2 | 2 |  |  | 1 on `$fcc1`-`$fcc7`; in `kolu::trace` |"), std::string::npos) << page;
  EXPECT_NE(page.find("| `eret` | 1 |  |  | 1 | in `kolu_board_entry` |"), std::string::npos) << page;
  // bc1f, bc1t and mfc1 are the three floating-point mnemonics in kDisassembly.
  EXPECT_NE(page.find("every instruction except the 3 floating-point mnemonics"), std::string::npos) << page;
}

// kolu-be.elf's disassembly: the same reading, and the page names the
// big-endian objdump.
TEST(InstructionList, ReadsABigEndianDisassembly) {
  std::string text = kDisassembly;
  // 46 is the length of the little-endian header text being swapped out.
  text.replace(text.find("kolu.elf:     file format elf32-tradlittlemips"), 46,
               "kolu-be.elf:     file format elf32-tradbigmips");
  std::istringstream in(text);
  std::string error;
  const auto list = kit::read_disassembly(in, error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->image, "kolu-be.elf");
  EXPECT_TRUE(list->big_endian);
  EXPECT_EQ(list->instructions, 10u);
  const std::string page = kit::markdown(*list);
  EXPECT_NE(page.find("`mips-linux-gnu-objdump -d`"), std::string::npos);
}

// name labels the case in failure output; error is the prefix the reported error must start with.
struct BadInput {
  const char* name;
  std::string text;
  const char* error;
};

TEST(InstructionList, RefusesWhatIsNotADisassembly) {
  // The binary case is built with an explicit length so its NUL bytes stay in the string; the long
  // line passes the 4096-byte limit.
  const BadInput cases[] = {
      {"empty", "", "no instruction in the input"},
      {"prose", "hello\nworld\n", "no instruction in the input"},
      {"binary", std::string("\x7f" "ELF\x01\x01\x01\0\0\0", 10), "line 1 is not objdump's text (binary data)"},
      {"long line", std::string(5000, 'a') + "\n", "line 1 is not objdump's text (longer than 4096 bytes)"},
  };
  for (const BadInput& c : cases) {
    std::istringstream in(c.text);
    std::string error;
    EXPECT_FALSE(kit::read_disassembly(in, error)) << c.name;
    // rfind(prefix, 0) == 0 checks that the error starts with the expected text, allowing any
    // detail after it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
  }
}

// The tool's page into a FIFO that nothing reads is refused after a
// bounded wait for its reader, not waited on forever.
TEST(InstructionListTool, FifoWithoutReaderIsRefused) {
  const std::string input = mipstest::temp_path("insns.txt"), fifo = mipstest::temp_path("insns.fifo");
  mipstest::write_file(input, kDisassembly);
  // mkfifo fails on an existing path, so a file left over from an earlier run is removed first.
  std::filesystem::remove(fifo);
  ASSERT_EQ(mipstest::run_process({"/usr/bin/mkfifo", fifo}).status, 0);
  const auto run = mipstest::run_process({KOLU_INSNS, input, "-o", fifo});
  std::filesystem::remove(fifo);
  // Status 2 and the single line show the tool gave up on the readerless FIFO instead of blocking
  // in open.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kolu-insns: " + fifo + ": cannot write the page: a FIFO that nothing reads\n");
}

}  // namespace
