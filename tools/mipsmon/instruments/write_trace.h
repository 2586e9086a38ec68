// --write-trace: the golden trace of a run's register writes, in one of two
// formats, for a testbench that compares its core's commit port line by line.
//   contest  one line per write of a general register $1..$31, as student
//            contests' testbenches read it ($fscanf "%h %h %h %h"):
//              1 <pc> <register> <value>        e.g. "1 bfc00008 1d 800ffff0"
//   commits  one line per retired instruction, every field hexadecimal:
//              <pc> <word> <register> <value> <store bytes> <store address> <store data>
//            register 00 and value 00000000 for no write, store bytes 0 and
//            zeros for no store; an exception the machine entered instead
//            of retiring an instruction is "! <ExcCode> <epc>".  The first
//            line, "# kolu commits ...", names the fields.
// A window limits the lines: from the first retired instruction at an
// address, and/or the first N lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/mipsmon/instruments/commit_recorder.h"

namespace mipsmon {

enum class WriteTraceFormat { contest, commits };

struct WriteTraceWindow {
  std::optional<uint32_t> from;   // start at the first instruction retired at this address
  std::optional<uint64_t> first;  // at most this many lines
};

class WriteTrace : public CommitSink {
 public:
  WriteTrace(std::FILE* out, std::string name, WriteTraceFormat format, WriteTraceWindow window);
  bool commit(const Commit& c) override;
  bool exception(uint32_t code, uint32_t epc) override;
  std::string failure() const override { return failure_; }

 private:
  bool open_window(uint32_t pc);
  bool written(int rc);

  std::FILE* out_;
  std::string name_;
  WriteTraceFormat format_;
  WriteTraceWindow window_;
  bool started_ = false;
  uint64_t lines_ = 0;
  std::string failure_;
};

}  // namespace mipsmon
