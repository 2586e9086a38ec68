// The lock-step check: each instruction the core under test retired,
// against the next one the machine retired, the first difference named in
// one line with the instructions before it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "tools/kolu-ref/commit_feed.h"

namespace lockstep {

enum Verdict : int { kOk = 0, kMismatch = 1, kError = 2 };

// What the core's commit port showed for one instruction.
struct CoreCommit {
  uint32_t pc = 0, insn = 0;
  int wnum = 0;  // 1 to 31; 0: no write
  uint32_t wdata = 0;
  std::optional<uint32_t> store_addr;  // with store_bytes and store_data, when the port shows stores
  int store_bytes = 0;
  uint32_t store_data = 0;
};

class LockStep {
 public:
  LockStep(std::unique_ptr<CommitFeed> feed) : feed_(std::move(feed)) {}

  Verdict commit(const CoreCommit& c);
  // A port of register writes only: the instructions before the next
  // write are carried out unseen.
  Verdict write(uint32_t pc, int wnum, uint32_t wdata);
  Verdict exception(uint32_t code, uint32_t epc);
  Verdict interrupt(uint32_t epc);
  Verdict finish();

  int status() const { return status_; }
  uint64_t checked() const { return checked_; }
  const std::string& message() const { return message_; }
  void set_history(size_t n) { history_size_ = n; }
  Verdict error(std::string why);  // a call refused: one line

 private:
  // The next record, the device loads answered from `c`; a mismatch or
  // error if the core cannot be asked for them.
  std::optional<Verdict> refused();
  std::optional<Verdict> before(const CoreCommit& c, bool writes_only);
  Verdict compare(const CoreCommit& c, const mipsmon::Commit& r, bool writes_only);
  Verdict mismatch(const std::string& what);
  std::string expected_next(const Record& r) const;
  void remember(const mipsmon::Commit& r);

  std::unique_ptr<CommitFeed> feed_;
  uint64_t checked_ = 0;
  int status_ = -1;
  bool ended_ = false;
  bool writes_only_ = false;  // the port shows register writes only (write())  // finish() found the reference's run ended there too
  std::optional<Verdict> stopped_;  // after the first difference or a stop of the machine
  std::string message_;
  std::deque<mipsmon::Commit> history_;
  size_t history_size_ = 8;
};

}  // namespace lockstep
