/*
 * A CommitSink that prints each retired instruction, and in the commits format each exception, as
 * a golden-trace line. open_window() opens the window at the first record whose pc equals
 * window.from and closes it once the line count reaches window.first. The first failed write keeps
 * its reason in failure_, and every later call then returns false so the run ends.
 */
#include "tools/mipsmon/instruments/write_trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace mipsmon {

WriteTrace::WriteTrace(std::FILE* out, std::string name, WriteTraceFormat format, WriteTraceWindow window)
    : out_(out), name_(std::move(name)), format_(format), window_(window), started_(!window.from) {
  if (format_ == WriteTraceFormat::commits)
    written(std::fputs("# kolu commits: pc word register value store-bytes store-address store-data\n", out_));
}

// Whether the line at `pc` is inside the window.
bool WriteTrace::open_window(uint32_t pc) {
  // Only the start is latched; a later pc equal to from changes nothing.
  if (!started_ && pc == *window_.from) started_ = true;
  return started_ && (!window_.first || lines_ < *window_.first);
}

bool WriteTrace::written(int rc) {
  if (rc >= 0) return true;
  if (failure_.empty()) failure_ = name_ + ": cannot write the write trace: " + std::strerror(errno);
  return false;
}

bool WriteTrace::commit(const Commit& c) {
  if (!failure_.empty()) return false;
  // An unmoved conditional move counts as no write: no contest line, and register 00 in the
  // commits format.
  const bool writes = c.wnum != 0 && !c.maybe_write;
  if (format_ == WriteTraceFormat::contest && !writes) {
    // A record without a write can still open the window, though it prints and counts nothing.
    if (!started_) open_window(c.pc);
    return true;
  }
  if (!open_window(c.pc)) return true;
  ++lines_;
  if (format_ == WriteTraceFormat::contest)
    return written(std::fprintf(out_, "1 %08" PRIx32 " %02x %08" PRIx32 "\n", c.pc, c.wnum, c.wdata));
  const bool store = c.store_bytes > 0;
  return written(std::fprintf(out_, "%08" PRIx32 " %08" PRIx32 " %02x %08" PRIx32 " %x %08" PRIx32 " %08" PRIx32 "\n",
                              c.pc, c.insn, writes ? c.wnum : 0, writes ? c.wdata : 0u, store ? c.store_bytes : 0,
                              store ? c.store_addr : 0u, store ? c.store_data : 0u));
}

bool WriteTrace::exception(uint32_t code, uint32_t epc) {
  if (!failure_.empty()) return false;
  // Exceptions appear only in the commits format, only inside the window, and count toward first
  // like any line.
  if (format_ == WriteTraceFormat::contest || !started_ || (window_.first && lines_ >= *window_.first)) return true;
  ++lines_;
  return written(std::fprintf(out_, "! %02" PRIx32 " %08" PRIx32 "\n", code, epc));
}

}  // namespace mipsmon
