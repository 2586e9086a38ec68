#include "tools/common/disasm.h"

#include <capstone/capstone.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace mipsmon {
namespace {

// A Capstone handle for this thread, open for the life of the thread.
class Handle {
 public:
  Handle() {
    const auto mode = static_cast<cs_mode>(CS_MODE_MIPS32 | CS_MODE_LITTLE_ENDIAN);
    if (cs_open(CS_ARCH_MIPS, mode, &handle_) != CS_ERR_OK) handle_ = 0;
  }
  ~Handle() {
    if (handle_ != 0) cs_close(&handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  csh get() const { return handle_; }

 private:
  csh handle_ = 0;
};

std::string word_directive(uint32_t word) {
  char text[24];
  std::snprintf(text, sizeof text, ".word 0x%08" PRIx32, word);
  return text;
}

// Capstone names the coprocessor 0 register of mfc0/mtc0 as if it were a
// general register ("mfc0 $t0, $t4, 0" for Status): use its number, as the
// assembler does.
std::string cp0_operands(const char* op_str, uint32_t word) {
  const char* comma = std::strchr(op_str, ',');
  const std::string rt = comma != nullptr ? std::string(op_str, comma) : std::string(op_str);
  const unsigned rd = (word >> 11) & 31, sel = word & 7;
  return rt + ", $" + std::to_string(rd) + ", " + std::to_string(sel);
}

}  // namespace

std::string disassemble(uint32_t word, uint32_t pc) {
  thread_local Handle handle;
  if (handle.get() == 0) return word_directive(word);
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  cs_insn* insn = nullptr;
  if (cs_disasm(handle.get(), bytes, sizeof bytes, pc, 1, &insn) != 1) return word_directive(word);
  std::string text = insn->mnemonic;
  const bool cp0 = text == "mfc0" || text == "mtc0";
  const std::string operands = cp0 ? cp0_operands(insn->op_str, word) : std::string(insn->op_str);
  cs_free(insn, 1);
  if (!operands.empty()) text += " " + operands;
  return text;
}

}  // namespace mipsmon
