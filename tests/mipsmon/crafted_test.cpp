// mipsmon against images made at test time from a few lines of assembly:
// each one tries to make the machine crash, hang, grow without bound or
// report a success that the CPU never signalled, and must instead end with
// its documented status and one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "contract/machine_contract.h"
#include "run_process.h"

namespace {

using mipstest::mipsmon;
using mipstest::temp_path;

// Code at 0x80100000 and the data after it, nothing else loaded.
const char* const kLinkerScript =
    "ENTRY(__start)\nSECTIONS {\n  . = 0x80100000;\n  .text : { *(.text) }\n  .data : { *(.data) }\n"
    "  .bss : { *(.bss) }\n  . = ALIGN(0x10000) + 0x10000;\n  .rodata : { *(.rodata) }\n"
    "  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) }\n}\n";

// Assembles and links `source` (MIPS32r2, little-endian, entry __start at
// 0x80100000); `ld_options` add to the link (e.g. -N for one writable and
// executable segment).  Returns the image's path.
std::string build_image(const std::string& name, const std::string& source, const std::vector<std::string>& ld_options) {
  const std::string s = temp_path(name + ".s"), o = temp_path(name + ".o"), elf = temp_path(name + ".elf");
  const std::string script = temp_path(name + ".ld");
  mipstest::write_file(s, "\t.set noreorder\n\t.set noat\n\t.text\n\t.globl __start\n__start:\n" + source + "\n");
  mipstest::write_file(script, kLinkerScript);
  const auto as = mipstest::run_process({MIPS_AS, "-march=mips32r2", "-EL", "-o", o, s});
  EXPECT_EQ(as.status, 0) << as.err;
  std::vector<std::string> ld = {MIPS_LD, "-EL", "-T", script, "-o", elf};
  ld.insert(ld.end(), ld_options.begin(), ld_options.end());
  ld.push_back(o);
  const auto link = mipstest::run_process(ld);
  EXPECT_EQ(link.status, 0) << link.err;
  std::filesystem::remove(s);
  std::filesystem::remove(o);
  std::filesystem::remove(script);
  return elf;
}

// The end of a run, as the image signals it.
const std::string kSuccess = "\tbreak 0x3ff, 0x3f0\n";
const std::string kFailure = "\tbreak 0x3ff, 0x3ff\n";

// The same for a core without exceptions: one console byte ('I') after
// LSR shows THR empty, the status 0 to the exit port, the UHI exit.
const std::string kUartByte =
    "\tlui $8, 0xb800\n1:\n\tlbu $9, 0x3fd($8)\n\tandi $9, $9, 0x20\n\tbeqz $9, 1b\n\tnop\n"
    "\tli $9, 'I'\n\tsb $9, 0x3f8($8)\n";
const std::string kExitPort0 = "\tlui $8, 0xa010\n\tsw $0, -4($8)\n";
const std::string kUhiExit0 = "\tli $4, 0\n\tli $25, 1\n\tsdbbp 1\n";
const std::vector<std::string> kNoExceptions = {"--cpu", "24Kc", "--no-exceptions"};
// A board profile's machine (the shipped Malta map: the same UARTs and exit
// port) with the MIPS I model; the status stored ends the run.
const std::vector<std::string> kMips1 = {"--board", "malta"};
// kUartByte with its load delay slot kept.
const std::string kUartByteMips1 =
    "\tlui $8, 0xb800\n1:\n\tlbu $9, 0x3fd($8)\n\tnop\n\tandi $9, $9, 0x20\n\tbeqz $9, 1b\n\tnop\n"
    "\tli $9, 'I'\n\tsb $9, 0x3f8($8)\n";
const std::string kLoadUseEnd =
    "\\(a MIPS I core has no interlock\\): pc 0x801000.. \\(.*\\) after pc 0x801000.. \\(.*\\)\n";

struct Crafted {
  const char* name;
  std::string source;
  std::vector<std::string> ld_options, mipsmon_options;
  int status;
  std::string out, err;  // regular expressions
};

void PrintTo(const Crafted& c, std::ostream* os) { *os << c.name; }

const Crafted kCrafted[] = {
    // Judged by what the CPU executes, not by what the file said.
    {"rewritten_break",
     "\tla $8, target\n\tli $9, 0x03ffffcd\n\tsw $9, 0($8)\n\tnop\ntarget:\n" + kSuccess, {"-N"}, {}, 1, "", ""},
    // (A jump after the store: the CPU runs what the store wrote from the
    // next block on, as a real one does after it syncs its caches.)
    {"written_console_trap",
     "\tla $8, slot\n\tli $9, 0x34\n\tsw $9, 0($8)\n\tb next\n\tnop\nnext:\n\tli $2, 'S'\nslot:\n\tnop\n" + kSuccess,
     {"-N"}, {}, 0, "S", ""},
    // A doubleword store (sdc1) of a branch and a console trap in its slot:
    // the machine judges each word it wrote beside the other's new value,
    // so the branch is carried out with its slot ('X' is skipped).
    {"written_branch_and_slot_by_doubleword",
     "\tmfc0 $8, $12\n\tlui $9, 0x2000\n\tor $8, $8, $9\n\tmtc0 $8, $12\n\tehb\n"
     "\tli $9, 0x10000003\n\tmtc1 $9, $f0\n\tli $9, 0x34\n\tmtc1 $9, $f1\n\tla $8, slot\n\tsdc1 $f0, 0($8)\n"
     "\tb next\n\tnop\nnext:\n\tli $2, 'S'\n\t.align 3\nslot:\n\tnop\n\tnop\n\tli $2, 'X'\n\tteq $0, $0\n" +
         kSuccess,
     {"-N"}, {"--max-insns", "1000"}, 0, "S", ""},  // (a wrong path may loop)
    {"written_break_in_slot",
     "\tla $8, slot\n\tli $9, 0x03ffffcd\n\tsw $9, 0($8)\n\tb next\n\tnop\nnext:\n\tb out\nslot:\n\tnop\nout:\n" +
         kSuccess,
     {"-N"}, {}, 1, "", ""},
    {"code_through_kseg1",
     "\tla $8, print\n\tlui $9, 0x2000\n\taddu $8, $8, $9\n\tjr $8\n\tnop\nprint:\n\tli $2, 'K'\n\tteq $0, $0\n" +
         kSuccess,
     {}, {}, 0, "K", ""},
    {"sixteen_bit_mode", "\tla $8, target\n\tori $8, $8, 1\n\tjr $8\n\tnop\n\t.align 2\ntarget:\n" + kSuccess, {}, {},
     3, "", "mipsmon: the CPU runs 16-bit \\(MIPS16e or microMIPS\\) code .*\n"},
    {"null_store", "\tsw $0, 0($0)\n" + kSuccess, {}, {}, 4, "",
     "mipsmon: an access to kuseg \\(below 0x80000000\\), which the machine leaves unmapped, pc 0x80100000 "
     "\\(sw \\$zero, \\(\\$zero\\)\\)\n"},
    {"null_load", "\tlw $8, 4($0)\n" + kSuccess, {}, {}, 4, "", "mipsmon: an access to kuseg .*, pc 0x80100000 \\(lw \\$t0, 4\\(\\$zero\\)\\)\n"},
    {"wait", "\twait\n" + kSuccess, {}, {}, 3, "",
     "mipsmon: wait at pc 0x80100000 \\(wait\\): the machine has no interrupt that could wake the CPU\n"},
    {"unterminated_error_line", "\tli $2, 'x'\n\tteq $0, $0, 1\n\tlw $8, 0($0)\n" + kFailure, {}, {}, 4, "",
     "x\nmipsmon: an access to kuseg .*\n"},
    {"unknown_instruction", "\t.word 0x7c000000 | 0x3f\n" + kSuccess, {}, {}, 3, "",
     "mipsmon: reserved instruction at pc 0x80100000 \\(\\.word 0x7c00003f\\)\n"},
    {"too_many_watched", "\t.rept 5000\n\ttne $0, $0\n\t.endr\n" + kSuccess, {}, {}, 2, "",
     "mipsmon: .*: more than 4096 instructions the machine must watch .*\n"},
    {"aliased_segments", kSuccess + "\t.section .alias, \"aw\"\n\t.word 1\n", {"--section-start=.alias=0xa0100000"}, {},
     2, "", "mipsmon: .*: segments 0 at 0x80100000 and 1 at 0xa0100000 overlap in memory\n"},
    {"output_to_full_disk", "\tli $2, 'a'\n\tteq $0, $0\n" + kSuccess, {}, {"--trace", "/dev/full"}, 8, "a",
     "mipsmon: /dev/full: cannot write the trace: No space left on device\n"},
    // On the board path an exception in a delay slot has the branch in
    // EPC and Cause.BD set, whatever the syscall's code; the image's own
    // vector checks them and exits through UHI (status 0 only if right).
    {"board_syscall_in_slot",
     "\tmfc0 $8, $12\n\tlui $9, 0x0040\n\tnor $9, $9, $0\n\tand $8, $8, $9\n\tmtc0 $8, $12\n\tehb\n"
     "branch:\n\tb out\n\tsyscall 5\nout:\n\tli $4, 2\n\tli $25, 1\n\tsdbbp 1\n"
     "\t.section .vec, \"ax\"\n\tmfc0 $8, $13\n\tmfc0 $9, $14\n\tla $10, branch\n\tli $4, 1\n"
     "\tbne $9, $10, 1f\n\tnop\n\tbgez $8, 1f\n\tnop\n\tsrl $8, $8, 2\n\tandi $8, $8, 31\n\tli $10, 8\n"
     "\tbne $8, $10, 1f\n\tnop\n\tli $4, 0\n1:\n\tli $25, 1\n\tsdbbp 1\n",
     {"--section-start=.vec=0x80000180"}, {"--cpu", "24Kc", "--no-ebase"}, 0, "", ""},
    // A console trap stored into the delay slot of a branch already
    // translated: the branch is looked at again, and goes to its target
    // after the slot (not on past the slot).
    {"written_console_trap_in_slot",
     "\tla $8, slot\n\tli $9, 0x34\n\tsw $9, 0($8)\n\tb next\n\tnop\nnext:\n\tli $2, 'S'\n\tb out\nslot:\n\tnop\n"
     "\tli $2, 'X'\n\tteq $0, $0\nout:\n" + kSuccess,
     {"-N"}, {"--max-insns", "1000"}, 0, "S", ""},  // (a wrong path may loop)
    // A taken branch-likely runs its slot (a console trap); a not-taken one
    // annuls it.
    {"likely_slot_taken_and_not",
     "\tli $2, 'T'\n\tbeql $0, $0, 1f\n\tteq $0, $0\n1:\n\tli $2, 'N'\n\tbnel $0, $0, 2f\n\tteq $0, $0\n2:\n" + kSuccess,
     {}, {}, 0, "T", ""},
    // Count read after 1 and after 5 instructions: floor(n / 2), as the
    // machine's contract defines it (one tick every two instructions),
    // printed as 'A' + Count.
    {"count_after_odd_instructions",
     "\tnop\n\tmfc0 $8, $9\n\taddiu $2, $8, 'A'\n\tteq $0, $0\n\tnop\n\tmfc0 $8, $9\n\taddiu $2, $8, 'A'\n"
     "\tteq $0, $0\n" + kSuccess,
     {}, {}, 0, "AC", ""},
    // An exception while one is being served (Status.EXL set) leaves EPC
    // alone: the handler finds the EPC written before (UHI exit 0).
    {"board_nested_exception_keeps_epc",
     "\tmfc0 $8, $12\n\tlui $9, 0x0040\n\tnor $9, $9, $0\n\tand $8, $8, $9\n\tori $8, $8, 2\n\tmtc0 $8, $12\n"
     "\tli $10, 0x80123450\n\tmtc0 $10, $14\n\tehb\n\tb out\n\tsyscall 5\nout:\n\tli $4, 2\n\tli $25, 1\n\tsdbbp 1\n"
     "\t.section .vec, \"ax\"\n\tmfc0 $9, $14\n\tli $10, 0x80123450\n\tli $4, 1\n\tbne $9, $10, 1f\n\tnop\n"
     "\tli $4, 0\n1:\n\tli $25, 1\n\tsdbbp 1\n",
     {"--section-start=.vec=0x80000180"}, {"--cpu", "24Kc", "--no-ebase"}, 0, "", ""},
    // With Status.BEV set, an exception's vector is the boot ROM's, which
    // the machine does not have: the line names the exception.
    {"board_break_with_bev",
     "\tmfc0 $8, $12\n\tlui $9, 0x0040\n\tor $8, $8, $9\n\tmtc0 $8, $12\n\tehb\n\tbreak 5\n" + kSuccess, {},
     {"--cpu", "24Kc"}, 3, "",
     "mipsmon: exception code 9 at pc 0x80100014 \\(break[^)]*\\) goes to 0xbfc00380, the boot-time vector "
     "\\(Status.BEV set\\), outside RAM\n"},
    // A jump to a target two bytes off a word names the jump and the target.
    {"unaligned_jump", "\tla $8, 0x80100002\n\tjr $8\n\tnop\n", {}, {}, 3, "",
     "mipsmon: address error: a jump to 0x80100002, not word-aligned, at pc 0x80100008 \\(jr [^)]*\\)\n"},
    {"figures_to_full_disk", kSuccess, {}, {"--stats-json", "/dev/full"}, 8, "",
     "mipsmon: /dev/full: cannot write the figures: No space left on device\n"},
    // A core without exceptions (--no-exceptions), as kolu-int.elf runs:
    // UART bytes by LSR and THR, the status to the exit port, the UHI exit.
    {"no_exceptions_run", kUartByte + kExitPort0 + kUhiExit0, {}, kNoExceptions, 0, "I", ""},
    {"no_exceptions_without_exit_port", kUartByte + kUhiExit0, {}, kNoExceptions, 3, "I",
     "mipsmon: UHI exit at pc 0x801000.. without a store of the status to the exit port 0xa00ffffc before it "
     "\\(--no-exceptions\\)\n"},
    {"no_exceptions_exit_port_disagrees", "\tlui $8, 0xa010\n\tli $9, 1\n\tsw $9, -4($8)\n" + kUhiExit0, {},
     kNoExceptions, 3, "", "mipsmon: UHI exit with status 0 at pc 0x801000.. after the status 1 was stored to the exit port\n"},
    {"no_exceptions_trap", "\tli $2, 'x'\n\tteq $0, $0\n" + kExitPort0 + kUhiExit0, {}, kNoExceptions, 3, "",
     "mipsmon: trap exception at pc 0x80100004 \\(0x00000034\\): the run may take no exception \\(--no-exceptions\\)\n"},
    {"no_exceptions_fpu", "\tmtc1 $0, $f0\n" + kExitPort0 + kUhiExit0, {}, kNoExceptions, 3, "",
     "mipsmon: coprocessor-unusable exception at pc 0x80100000 .*\n"},
    {"no_exceptions_uart_divisor", "\tlui $8, 0xb800\n\tli $9, 0x80\n\tsb $9, 0x3fb($8)\n" + kExitPort0 + kUhiExit0, {},
     kNoExceptions, 4, "",
     "mipsmon: write to UART register 0xb80003fb: with --no-exceptions the UARTs are THR \\(write\\) and LSR "
     "\\(read\\) only\n"},
    // A 16550's registers are bytes: a wider store to THR writes IER, FCR
    // and LCR too, and is no console byte, on either path.
    {"no_exceptions_uart_word_store", "\tlui $8, 0xb800\n\tli $9, 0x49\n\tsw $9, 0x3f8($8)\n" + kExitPort0 + kUhiExit0, {},
     kNoExceptions, 4, "", "mipsmon: a 4-byte write to UART register 0xb80003f8: its registers are single bytes\n"},
    {"no_exceptions_uart_half_store", "\tlui $8, 0xb800\n\tli $9, 0x49\n\tsh $9, 0x3f8($8)\n" + kExitPort0 + kUhiExit0, {},
     kNoExceptions, 4, "", "mipsmon: a 2-byte write to UART register 0xb80003f8: its registers are single bytes\n"},
    {"board_uart_word_store", "\tlui $8, 0xb800\n\tli $9, 0x49\n\tsw $9, 0x3f8($8)\n" + kUhiExit0, {},
     {"--cpu", "24Kc"}, 4, "", "mipsmon: a 4-byte write to UART register 0xb80003f8: its registers are single bytes\n"},
    {"no_exceptions_lcr_read", "\tlui $8, 0xb800\n\tlbu $9, 0x3fb($8)\n" + kExitPort0 + kUhiExit0, {}, kNoExceptions, 4,
     "",
     "mipsmon: read of UART register 0xb80003fb: with --no-exceptions the UARTs are THR \\(write\\) and LSR "
     "\\(read\\) only\n"},
    // A poll of LSR for a bit the machine never sets ends at once, not at
    // the instruction limit minutes later.
    {"no_exceptions_endless_poll",
     "\tlui $8, 0xb800\n1:\n\tlbu $9, 0x3fd($8)\n\tandi $9, $9, 1\n\tbeqz $9, 1b\n\tnop\n" + kExitPort0 + kUhiExit0, {},
     kNoExceptions, 5, "",
     "mipsmon: LSR read 1000000 times in a row without a byte written, though it shows THR free: a poll that never "
     "ends\n"},
    {"no_exceptions_with_fpu", kSuccess, {}, {"--no-exceptions"}, 2, "",
     "mipsmon: --no-exceptions needs a CPU model without an FPU \\(the board path\\), not the 74Kf\n"},
    // The MIPS I model: what a core without interlocks or MIPS32 would do
    // differently ends the run where it happens; the same code with the
    // delays kept runs.
    {"mips1_run", "\tlui $8, 0xa010\n\tlw $9, -8($8)\n\tnop\n\taddu $10, $9, $9\n\tmflo $9\n\tnop\n\tnop\n"
                  "\tmult $10, $10\n" + kUartByteMips1 + kExitPort0, {}, kMips1, 0, "I", ""},
    {"mips1_load_use", "\tlui $8, 0xa010\n\tlw $9, -8($8)\n\taddu $10, $9, $9\n" + kExitPort0, {}, kMips1, 3, "",
     "mipsmon: addu reads \\$9 in the load delay slot of the lw that writes it " + kLoadUseEnd},
    // The load in a branch's delay slot, its use at the target: another block.
    {"mips1_load_use_across_branch", "\tlui $8, 0xa010\n\tb 1f\n\tlw $9, -8($8)\n\tnop\n1:\n\tsltu $10, $9, $8\n" + kExitPort0,
     {}, kMips1, 3, "", "mipsmon: sltu reads \\$9 in the load delay slot of the lw that writes it " + kLoadUseEnd},
    {"mips1_hilo", "\tmflo $9\n\tmult $10, $11\n" + kExitPort0, {}, kMips1, 3, "",
     "mipsmon: mult writes HI/LO right after the mflo that reads it " + kLoadUseEnd},
    {"mips1_hilo_one_between", "\tmfhi $9\n\tnop\n\tdivu $0, $10, $11\n" + kExitPort0, {}, kMips1, 3, "",
     "mipsmon: divu writes HI/LO one instruction after the mfhi that reads it " + kLoadUseEnd},
    {"mips1_reserved", "\tmul $9, $10, $11\n" + kExitPort0, {}, kMips1, 3, "",
     "mipsmon: reserved instruction at pc 0x80100000 \\(mul .*\\): not a MIPS I integer instruction, and the core "
     "takes no exception\n"},
    // A board's devices take what the profile says, nothing else.
    {"board_halfword_console", "\tlui $8, 0xb800\n\tli $9, 'I'\n\tsh $9, 0x3f8($8)\n" + kExitPort0, {}, kMips1, 4, "",
     "mipsmon: a 2-byte store to the console transmit register at 0xb80003f8, which takes 1-byte stores, pc "
     "0x80100008 .*\n"},
    {"board_read_transmit", "\tlui $8, 0xb800\n\tlbu $9, 0x3f8($8)\n" + kExitPort0, {}, kMips1, 4, "",
     "mipsmon: a read of the console transmit register at 0xb80003f8, which is write-only, pc 0x80100004 .*\n"},
    {"board_no_register", "\tlui $8, 0xb800\n\tsb $0, 0x3fb($8)\n" + kExitPort0, {}, kMips1, 4, "",
     "mipsmon: a 1-byte store to 0xb80003fb, where the board has no register, pc 0x80100004 .*\n"},
    {"board_outside_ram", "\tlui $8, 0xa200\n\tsw $0, 0($8)\n" + kExitPort0, {}, kMips1, 4, "", "mipsmon: unmapped write .*\n"},
    {"board_failure_status", "\tlui $8, 0xa010\n\tli $9, 1\n\tsw $9, -4($8)\n", {}, kMips1, 1, "", ""},
    {"mips1_without_board", kSuccess, {}, {"--cpu", "mips1"}, 2, "",
     "mipsmon: the mips1 model runs board images \\(kolu-mips1\\*\\.elf\\): give --board\n"},
    {"board_unknown", kSuccess, {}, {"--board", "nowhere"}, 2, "",
     "mipsmon: unknown board 'nowhere'; shipped: .*, or a profile file\n"},
};

class CraftedImage : public ::testing::TestWithParam<Crafted> {};

TEST_P(CraftedImage, EndsWithItsStatus) {
  const Crafted& c = GetParam();
  const std::string elf = build_image(c.name, c.source, c.ld_options);
  auto args = c.mipsmon_options;
  args.insert(args.begin(), "--no-check");  // no reference to check these against
  args.push_back(elf);
  const auto run = mipsmon(args);
  std::filesystem::remove(elf);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
  EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedImage, ::testing::ValuesIn(kCrafted),
                         [](const auto& info) { return std::string(info.param.name); });

// An exception in a delay slot, as the architecture defines it: EPC holds
// the branch, Cause.BD is set (an address error on fetch belongs to the
// jump's target instead).  Each case runs on both paths.  On the board path
// (a release 1 core without an FPU) the image's vector at 0x80000180 prints
// EPC, Cause and BadVAddr in hex on the console UART; on the monitor path
// (a core with an FPU) mipsmon names the slot and its branch.
struct SlotCase {
  const char* name;
  uint32_t branch_at;  // offset of the branch in the code, from 0x80100000
  std::string setup, branch, slot;
  uint32_t exc_code;   // Cause.ExcCode; 0: the slot is annulled, no exception
  uint32_t bad_address;  // what BadVAddr must hold, 0 for other exceptions
  const char* monitor_what;  // regular expression: the monitor path's name for it; null: legal there
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kCode = 0x80100000;
constexpr uint32_t kExcAdEL = 4, kExcAdES = 5, kExcSys = 8, kExcBp = 9, kExcRI = 10, kExcCpU = 11, kExcOv = 12,
                   kExcTr = 13;

const SlotCase kSlotCases[] = {
    // ext is release 2: reserved on the board path's core, legal on the other.
    {"reserved_ext_bnez", 0x40, "\tli $8, 1\n", "bnez $8, out", "ext $9, $8, 0, 4", kExcRI, 0, nullptr},
    {"reserved_word_bnez", 0x40, "\tli $8, 1\n", "bnez $8, out", ".word 0x7c00003f", kExcRI, 0,
     "reserved instruction"},
    {"cop_unusable_lwc1_beq", 0x40, "", "beq $0, $0, out", "lwc1 $f0, 0($sp)", kExcCpU, 0, "coprocessor unusable"},
    {"trap_teq_jr", 0x40, "\tla $8, out\n", "jr $8", "teq $0, $0, 3", kExcTr, 0, "trap with code 3"},
    {"break_jalr", 0x40, "\tla $8, out\n", "jalr $8", "break 5", kExcBp, 0, "break with code 0x[0-9a-f]{8}"},
    {"syscall_beql_taken", 0x40, "", "beql $0, $0, out", "syscall 0x1234", kExcSys, 0, "syscall"},
    // In the middle of RAM, readable and writable.
    {"load_address_bne", 0x40, "\tli $8, 1\n\tlui $11, 0x8080\n", "bne $8, $0, out", "lw $10, 0x203($11)",
     kExcAdEL, 0x80800203, "address error \\(load or fetch\\) of address 0x80800203"},
    {"store_address_bgezal", 0x40, "\tlui $11, 0x8080\n", "bgezal $0, out", "sh $10, 0x201($11)", kExcAdES,
     0x80800201, "address error \\(store\\) of address 0x80800201"},
    {"overflow_add_j", 0x40, "\tli $9, 0x7fffffff\n", "j out", "add $10, $9, $9", kExcOv, 0, "integer overflow"},
    {"overflow_addi_bltz", 0x40, "\tli $9, 0x80000000\n", "bltz $9, out", "addi $10, $9, -1", kExcOv, 0,
     "integer overflow"},
    // Never taken, yet a branch with a slot (the emulator takes it for none).
    {"reserved_never_taken_bne", 0x40, "", "bne $0, $0, out", ".word 0x7c00003f", kExcRI, 0, "reserved instruction"},
    // The branch ends one page and its slot starts the next.
    {"reserved_across_page", 0xffc, "\tli $8, 1\n", "bnez $8, out", ".word 0x7c00003f", kExcRI, 0,
     "reserved instruction"},
    // Not taken: the slot is annulled and raises nothing.
    {"annulled_beql", 0x40, "\tli $8, 1\n", "beql $8, $0, out", "syscall 1", 0, 0, ""},
};

// The vector: EPC, Cause and BadVAddr, each as eight hex digits and a space.
std::string slot_vector() {
  const uint32_t uart = KOLU_BOARD_CONSOLE_UART;
  return "\t.section .vec, \"ax\"\n\tmfc0 $16, $14\n\tmfc0 $17, $13\n\tmfc0 $18, $8\n"
         "\tmove $4, $16\n\tjal hex\n\tnop\n\tmove $4, $17\n\tjal hex\n\tnop\n\tmove $4, $18\n\tjal hex\n\tnop\n"
         "\tli $4, 0\n\tli $25, 1\n\tsdbbp 1\n"
         "hex:\n\tli $8, 8\n\tli $9, " + std::to_string(uart) + "\n"
         "1:\n\tsrl $10, $4, 28\n\tsltiu $11, $10, 10\n\tbnez $11, 2f\n\taddiu $10, $10, 48\n\taddiu $10, $10, 39\n"
         "2:\n\tsb $10, 0($9)\n\tsll $4, $4, 4\n\taddiu $8, $8, -1\n\tbnez $8, 1b\n\tnop\n"
         "\tli $10, 32\n\tsb $10, 0($9)\n\tjr $31\n\tnop\n";
}

// Status.BEV cleared (the vectors in RAM), the case's setup, the branch and
// its slot at their place, and an end that reports success if the slot
// raised nothing.
std::string slot_image(const SlotCase& c, bool board) {
  std::string s = "\tmfc0 $8, $12\n\tlui $9, 0x0040\n\tnor $9, $9, $0\n\tand $8, $8, $9\n\tmtc0 $8, $12\n\tehb\n" +
                  c.setup + "\t.org " + std::to_string(c.branch_at) + "\n\t" + c.branch + "\n\t" + c.slot +
                  "\n\tnop\nout:\n";
  if (!board) return s + kSuccess;
  return s + "\tli $4, 0\n\tli $25, 1\n\tsdbbp 1\n" + slot_vector();
}

std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

class DelaySlotException : public ::testing::TestWithParam<SlotCase> {};

TEST_P(DelaySlotException, BoardPathEntersTheVectorWithTheBranchInEpc) {
  const SlotCase& c = GetParam();
  const std::string elf = build_image(std::string(c.name) + "-board", slot_image(c, true),
                                      {"--section-start=.vec=0x80000180"});
  const auto run = mipsmon({"--no-check", "--cpu", "4Kc", elf});
  std::filesystem::remove(elf);
  ASSERT_EQ(run.status, 0) << run.err;
  if (c.exc_code == 0) {
    EXPECT_EQ(run.out, "");
    return;
  }
  unsigned epc = 0, cause = 0, bad = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "%8x %8x %8x ", &epc, &cause, &bad), 3) << run.out;
  EXPECT_EQ(hex8(epc), hex8(kCode + c.branch_at));
  EXPECT_EQ(cause >> 31, 1u) << "Cause.BD, Cause " << hex8(cause);
  EXPECT_EQ((cause >> 2) & 31, c.exc_code) << "Cause " << hex8(cause);
  EXPECT_EQ((cause >> 28) & 3, c.exc_code == kExcCpU ? 1u : 0u) << "Cause.CE, Cause " << hex8(cause);
  if (c.bad_address != 0) {
    EXPECT_EQ(hex8(bad), hex8(c.bad_address));
  }
}

TEST_P(DelaySlotException, MonitorPathNamesTheSlotAndItsBranch) {
  const SlotCase& c = GetParam();
  if (c.monitor_what == nullptr) GTEST_SKIP() << "legal on the monitor path's core";
  const std::string elf = build_image(std::string(c.name) + "-monitor", slot_image(c, false), {});
  const auto run = mipsmon({"--no-check", elf});
  std::filesystem::remove(elf);
  if (c.exc_code == 0) {
    EXPECT_EQ(run.status, 0) << run.err;
    return;
  }
  EXPECT_EQ(run.status, 3) << run.err;
  const std::string want = std::string("mipsmon: ") + c.monitor_what + " at pc 0x" + hex8(kCode + c.branch_at + 4) +
                           " \\(.*\\) in the delay slot of the branch at pc 0x" + hex8(kCode + c.branch_at) +
                           " \\(.*\\)\n";
  EXPECT_TRUE(std::regex_match(run.err, std::regex(want))) << run.err << "wanted: " << want;
}

INSTANTIATE_TEST_SUITE_P(Table, DelaySlotException, ::testing::ValuesIn(kSlotCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An indexed FPU load (base plus index) on a core with an FPU, the FPU on.
TEST(DelaySlotException, IndexedLoadAddressErrorNamesItsAddress) {
  const std::string source = "\tmfc0 $8, $12\n\tlui $9, 0x2000\n\tor $8, $8, $9\n\tmtc0 $8, $12\n\tehb\n"
                             "\tlui $11, 0x8080\n\tli $12, 0x14\n\t.org 0x40\n\tbeq $0, $0, out\n"
                             "\tldxc1 $f2, $12($11)\n\tnop\nout:\n" + kSuccess;
  const std::string elf = build_image("indexed", source, {});
  const auto run = mipsmon({"--no-check", elf});
  std::filesystem::remove(elf);
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(std::regex_match(run.err, std::regex("mipsmon: address error \\(load or fetch\\) of address 0x80800014 "
                                                   "at pc 0x80100044 \\(.*\\) in the delay slot of the branch at "
                                                   "pc 0x80100040 \\(.*\\)\n")))
      << run.err;
}

// An address error on fetch (a jump to a half-word address) is the
// target's: EPC and BadVAddr hold the target, Cause.BD is clear.
TEST(DelaySlotException, FetchAddressErrorIsTheTargets) {
  const std::string source = "\tmfc0 $8, $12\n\tlui $9, 0x0040\n\tnor $9, $9, $0\n\tand $8, $8, $9\n\tmtc0 $8, $12\n"
                             "\tehb\n\tli $8, 0x80100082\n\tjr $8\n\tnop\n\tli $4, 0\n\tli $25, 1\n\tsdbbp 1\n";
  const std::string board = build_image("fetch-board", source + slot_vector(), {"--section-start=.vec=0x80000180"});
  const auto b = mipsmon({"--no-check", "--cpu", "4Kc", board});
  std::filesystem::remove(board);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(std::regex_match(b.out, std::regex("80100082 [0-7][0-9a-f]{5}10 80100082 "))) << b.out;
  const std::string monitor = build_image("fetch-monitor", source, {});
  const auto m = mipsmon({"--no-check", monitor});
  std::filesystem::remove(monitor);
  EXPECT_EQ(m.status, 3);
  EXPECT_TRUE(std::regex_match(m.err, std::regex("mipsmon: address error: a jump to 0x80100082, not word-aligned, at pc 0x801000[0-9a-f]{2} \\(jr .*\\)\n"))) << m.err;
}


// Images with the benchmark's symbols, checked as mipsmon checks kolu.elf:
// a run is "validated" only when every check ran and passed.  The result
// signature's reference comes from reference/signature.txt.
constexpr uint32_t kReference = KOLU_REFERENCE_SIGNATURE;

std::string word_text(uint32_t v) { return std::to_string(v); }

// `body`, then the success break; kolu_build_info (`build_info_data` in
// `build_info_place`) and kolu_signature_expected (`expected`) among the
// constants, kolu_signature (`signature`) in .data unless `signature_place`
// says otherwise.
const std::string kRodata = "\t.section .rodata\n";
const std::string kBuildInfo = "\t.asciz \"version=test\\n\"\n";
std::string benchmark_source(const std::string& body, uint32_t signature, uint32_t expected,
                             const std::string& signature_place = "\t.data\n",
                             const std::string& signature_type = "@object",
                             const std::string& build_info = "kolu_build_info",
                             const std::string& build_info_place = kRodata,
                             const std::string& build_info_data = kBuildInfo) {
  return body + kSuccess + build_info_place +
         "\t.globl " + build_info + "\n\t.type " + build_info + ", @object\n" + build_info +
         ":\n" + build_info_data + "\t.size " + build_info + ", .-" + build_info + "\n" + kRodata +
         "\t.align 2\n\t.globl kolu_signature_expected\n\t.type kolu_signature_expected, @object\n"
         "kolu_signature_expected:\n\t.word " + word_text(expected) + "\n\t.size kolu_signature_expected, 4\n" +
         signature_place + "\t.align 2\n\t.globl kolu_signature\n\t.type kolu_signature, " + signature_type +
         "\nkolu_signature:\n\t.word " + word_text(signature) + "\n\t.size kolu_signature, 4\n";
}

const std::string kErrorByte = "\tli $2, '!'\n\tteq $0, $0, 1\n";
const char* const kCannotCheck = ": the run cannot be checked \\(--no-check runs it unchecked\\)\n";

struct Checked {
  const char* name;
  std::string source;
  std::vector<std::string> ld_options, mipsmon_options;  // "EMPTY": a reference transcript with no line
  int status;
  std::string err;  // regular expression over all of stderr
};

void PrintTo(const Checked& c, std::ostream* os) { *os << c.name; }

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

std::vector<Checked> checked_cases() {
  const std::string image = "mipsmon: [^\n]*\\.elf: ";
  const std::string says_int =
      replace_all(benchmark_source("\tb 1f\n\tnop\n\tadd.s $f0, $f0, $f0\n1:\n", kReference, kReference),
                  "version=test\\n", "version=test\\nimage=int\\n");
  return {
      {"validated", benchmark_source("", kReference, kReference), {}, {"--reference", "EMPTY"}, 0,
       "mipsmon: console and result signature validated against the reference\n"},
      {"signature_wrong", benchmark_source("", kReference ^ 1, kReference), {}, {"--reference", "EMPTY"}, 7,
       "mipsmon: the result signature 0x[0-9a-f]+ differs from the reference 0x[0-9a-f]+: [^\n]*\n"},
      {"error_stream_written", benchmark_source(kErrorByte, kReference, kReference), {}, {"--reference", "EMPTY"}, 7,
       "!\nmipsmon: the image wrote 1 bytes on the error stream: the run cannot be validated\n"},
      {"builtin_console_differs", benchmark_source("", kReference, kReference), {}, {}, 7,
       "mipsmon: the console differs from the reference transcript at line 1, column 1: [^\n]*\n"},
      {"stripped", benchmark_source("", kReference, kReference), {"-s"}, {}, 9,
       image + "the image has no symbol table \\(stripped\\?\\)" + kCannotCheck},
      {"build_info_renamed", benchmark_source("", kReference, kReference, "\t.data\n", "@object", "kolu_build_inf0"), {},
       {}, 9, image + "no kolu_build_info in the image's constants" + kCannotCheck},
      // The build info must be a string the build wrote among the constants:
      // not code, not zeroed .bss, not bytes without their NUL.
      {"build_info_in_code",
       benchmark_source("", kReference, kReference, "\t.data\n", "@object", "kolu_build_info", "\t.text\n"), {},
       {}, 9, image + "no kolu_build_info in the image's constants" + kCannotCheck},
      {"build_info_in_bss",
       benchmark_source("", kReference, kReference, "\t.data\n", "@object", "kolu_build_info", "\t.bss\n",
                        "\t.space 64\n"),
       {}, {}, 9, image + "no kolu_build_info in the image's constants" + kCannotCheck},
      {"build_info_without_nul",
       benchmark_source("", kReference, kReference, "\t.data\n", "@object", "kolu_build_info", kRodata,
                        "\t.ascii \"version=test\\n\"\n"),
       {}, {}, 9, image + "no kolu_build_info in the image's constants" + kCannotCheck},
      {"signature_in_code", benchmark_source("", kReference, kReference, "\t.text\n"), {}, {}, 9,
       image + "kolu_signature at 0x801000[0-9a-f]+ \\(4 bytes\\) is not a 32-bit word of writable data" +
           kCannotCheck},
      {"signature_a_function", benchmark_source("", kReference, kReference, "\t.data\n", "@function"), {}, {}, 9,
       image + "kolu_signature at 0x[0-9a-f]+ \\(4 bytes, a function\\) is not a 32-bit word of writable data" +
           kCannotCheck},
      {"expected_differs", benchmark_source("", kReference ^ 1, kReference ^ 1), {}, {}, 9,
       image + "kolu_signature_expected 0x[0-9a-f]+ differs from mipsmon's reference 0x[0-9a-f]+" + kCannotCheck},
      {"no_benchmark_symbols", "\tli $2, 'U'\n\tteq $0, $0\n" + kSuccess, {}, {}, 9,
       image + "the image has no symbol table \\(stripped\\?\\)" + kCannotCheck},
      {"asked_unchecked", "\tli $2, 'U'\n\tteq $0, $0\n" + kSuccess, {"-s"}, {"--no-check"}, 0, ""},
      // The signature as the last word of its segment is where it may be.
      {"signature_last_in_its_segment",
       benchmark_source("", kReference, kReference, "\t.data\n\t.word 0, 0, 0\n"), {}, {"--reference", "EMPTY"}, 0,
       "mipsmon: console and result signature validated against the reference\n"},
      {"expected_of_8_bytes",
       replace_all(benchmark_source("", kReference, kReference), ".size kolu_signature_expected, 4",
                   ".size kolu_signature_expected, 8"),
       {}, {}, 9, image + "no 32-bit kolu_signature_expected in the image's constants" + kCannotCheck},
      // An image whose build information calls it the integer-only image,
      // with an FPU instruction in its code (branched over): refused, and
      // unchecked it is named for what its code is.
      {"build_info_says_int", says_int, {}, {}, 9,
       image + "kolu_build_info says image=int, but the image's code holds FPU instructions \\(an image=fpu image\\)" +
           kCannotCheck},
      {"build_info_says_int_unchecked", says_int, {}, {"--no-check", "--stats"}, 0,
       "[\\s\\S]*\nmipsmon: result: kolu test : [^\n]* / CPU 74Kf / not checked\n"},
  };
}

class CheckedImage : public ::testing::TestWithParam<Checked> {};

TEST_P(CheckedImage, ValidatedOnlyWhenEveryCheckRan) {
  const Checked& c = GetParam();
  const std::string elf = build_image(c.name, c.source, c.ld_options);
  const std::string empty = temp_path(std::string(c.name) + ".txt");
  mipstest::write_file(empty, "");
  std::vector<std::string> args;
  for (const auto& o : c.mipsmon_options) args.push_back(o == "EMPTY" ? empty : o);
  args.push_back(elf);
  const auto run = mipsmon(args);
  std::filesystem::remove(elf);
  std::filesystem::remove(empty);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, CheckedImage, ::testing::ValuesIn(checked_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Runaways stay within a fixed memory bound: ten times the run costs no
// more memory than the run (Count reads, console bytes and drawing calls are
// not kept).
struct Runaway {
  const char* name;
  std::string source;
  std::vector<std::string> options;
  uint64_t insns;  // the shorter run's limit
};

void PrintTo(const Runaway& c, std::ostream* os) { *os << c.name; }

const Runaway kRunaways[] = {
    {"count_polling", "loop:\n\tmfc0 $8, $9\n\tb loop\n\tnop\n", {}, 3'000'000},
    {"printing", "\tli $2, '.'\nloop:\n\tteq $0, $0\n\tb loop\n\tnop\n", {}, 1'500'000},
    {"drawing",
     "\tla $4, block\nloop:\n\tjal FILL\n\tnop\n\tb loop\n\tnop\n"
     "\t.globl FILL\n\t.type FILL, @function\nFILL:\n\tjr $31\n\tnop\n\t.size FILL, .-FILL\n"
     "\t.globl PSET\n\t.type PSET, @function\nPSET:\n\tjr $31\n\tnop\n\t.size PSET, .-PSET\n"
     "\t.data\nblock:\n\t.half 0, 0, 32767, 32767, 0xfffe\n",
     {"--png", "PNG"}, 1'000'000},
};

class RunawayImage : public ::testing::TestWithParam<Runaway> {};

TEST_P(RunawayImage, StaysInBoundedMemory) {
  const Runaway& c = GetParam();
  const std::string elf = build_image(c.name, c.source, {});
  const std::string png = temp_path(std::string(c.name) + ".png");
  uint64_t rss[2];
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> args = {"--no-check"};
    for (const auto& o : c.options) args.push_back(o == "PNG" ? png : o);
    args.insert(args.end(), {"--max-insns", std::to_string(c.insns * (i == 0 ? 1 : 10)), elf});
    const auto run = mipsmon(args);
    EXPECT_EQ(run.status, 5) << run.err;
    rss[i] = run.max_rss_kib;
  }
  std::filesystem::remove(elf);
  std::filesystem::remove(png);
  EXPECT_LT(rss[1], rss[0] + 8 * 1024) << "KiB: " << rss[0] << " then " << rss[1];
  // And the canvas of the largest coordinates stays within its bound.
  EXPECT_LT(rss[1], 256 * 1024u);
}

INSTANTIATE_TEST_SUITE_P(Table, RunawayImage, ::testing::ValuesIn(kRunaways),
                         [](const auto& info) { return std::string(info.param.name); });

// A code section that says other than what the segments load misleads any
// tool that reads sections: the image is refused.
TEST(CraftedImage, CodeSectionsMustBeWhatTheSegmentsLoad) {
  const std::string elf = build_image("section_moved", "\tli $2, 'a'\n\tteq $0, $0\n" + kSuccess, {});
  std::string bytes = mipstest::read_file(elf);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  const uint32_t shoff = u32(32), shnum = u32(48) & 0xffff;
  bool moved = false;
  for (uint32_t i = 0; i < shnum && !moved; ++i) {
    const size_t sh = shoff + 40 * i;
    if (u32(sh + 4) != 1 || (u32(sh + 8) & 4) == 0) continue;  // PROGBITS, EXECINSTR
    const uint32_t addr = u32(sh + 12) + 4;                     // one word later
    for (int k = 0; k < 4; ++k) bytes[sh + 12 + k] = static_cast<char>(addr >> (8 * k));
    moved = true;
  }
  ASSERT_TRUE(moved);
  mipstest::write_file(elf, bytes);
  const auto run = mipsmon({elf});
  std::filesystem::remove(elf);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(std::regex_match(run.err, std::regex("mipsmon: .*: code section \\d+ at 0x80100004 "
                                                   "(differs from the segment that loads it at 0x[0-9a-f]+|"
                                                   "lies outside the executable segments)\n")))
      << run.err;
}

// Names that are not UTF-8, in the image path and in the build info, still
// give valid JSON figures.
TEST(CraftedImage, FiguresOfAnyNameAreJson) {
  const std::string source = kSuccess +
                             "\t.section .rodata\n\t.globl kolu_build_info\n\t.type kolu_build_info, @object\n"
                             "kolu_build_info:\n\t.ascii \"version=\\377\\376\\n\"\n\t.byte 0\n"
                             "\t.size kolu_build_info, .-kolu_build_info\n";
  const std::string elf = build_image("build_info", source, {});
  const std::string odd = temp_path("odd-\xff-name.elf"), json = temp_path("odd.json");
  const std::string empty = temp_path("empty.txt");  // the console it prints: none
  std::filesystem::rename(elf, odd);
  mipstest::write_file(empty, "");
  const auto run = mipsmon({"--quiet", "--stats-json", json, "--reference", empty, odd});
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream in(json);
  const auto j = nlohmann::json::parse(in, nullptr, false);
  EXPECT_FALSE(j.is_discarded());
  EXPECT_EQ(j["exit_status"], 0);
  EXPECT_EQ(j["build"]["version"], "\ufffd\ufffd");
  std::filesystem::remove(odd);
  std::filesystem::remove(json);
  std::filesystem::remove(empty);
}

}  // namespace
