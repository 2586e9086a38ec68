/*
 * Checks each instruction the core reports against the next record of a CommitFeed. Every public
 * call first asks refused() whether the run already ended or stopped. A commit then goes through
 * before(), which takes records the core cannot show and answers device loads with the core's
 * value, and through compare(), which checks pc, word, register write and store before taking the
 * record. A mismatch, or the reference's machine stopping, sets stopped_, so every later call
 * returns that verdict. remember() counts each retired record taken and keeps the newest
 * history_size_ of them for the message.
 */
#include "tools/kolu-ref/lockstep.h"

#include "tools/common/disasm.h"
#include "tools/common/hex_text.h"
#include "tools/mipsmon/machine/board_path.h"
#include "tools/mipsmon/machine/destination.h"

namespace lockstep {
namespace {

using mipsmon::Commit;
using mipsmon::hex;

std::string at(uint32_t pc, uint32_t insn) { return "pc " + hex(pc) + " (" + mipsmon::disassemble(insn, pc) + ")"; }

std::string write_text(int wnum, uint32_t wdata) {
  // Callers pass 0 for no write, and compare() passes 0 when a conditional move did not move, so
  // both read "no register".
  return wnum == 0 ? "no register" : "$" + std::to_string(wnum) + " = " + hex(wdata);
}

std::string store_text(int bytes, uint32_t addr, uint32_t data) {
  return bytes <= 0 ? "nothing" : std::to_string(bytes) + " bytes " + hex(data) + " at " + hex(addr);
}

std::string exception_text(uint32_t code, uint32_t epc) {
  // A code that exception_name() does not know gives nullptr, and only the number is shown.
  const char* name = mipsmon::exception_name(code);
  return "exception " + std::to_string(code) + (name != nullptr ? std::string(" (") + name + ")" : "") + " at epc " +
         hex(epc);
}

// What a port of register writes only does not show: an instruction that
// writes none, or a conditional move that did not move (unless the core
// shows its write of the old value, at `pc` to `wnum`).
bool unseen(const Commit& e, uint32_t pc, int wnum) {
  // For example, a conditional move at 0x100 into $5 with maybe_write is unseen unless the core's
  // write is at 0x100 to $5; then it is compared.
  return e.wnum == 0 || (e.maybe_write && !(pc == e.pc && wnum == e.wnum));
}

// Whole words are returned as they are, which avoids a shift by 32; low_bytes(0x12345678, 2) is
// 0x5678.
uint32_t low_bytes(uint32_t v, unsigned bytes) { return bytes >= 4 ? v : v & ((1u << (8 * bytes)) - 1); }

}  // namespace

Verdict LockStep::error(std::string why) {
  message_ = "kolu-ref: " + why;
  return kError;
}

// Stops the check: the first difference, with the instructions before it.
Verdict LockStep::mismatch(const std::string& what) {
  // checked_ counts the records already taken, so with 10 checked the difference is at instruction
  // 11.
  message_ = "kolu-ref: mismatch at instruction " + std::to_string(checked_ + 1) + ": " + what;
  if (!history_.empty()) message_ += "\n  the instructions before it, oldest first:";
  for (const Commit& h : history_) {
    message_ += "\n    " + at(h.pc, h.insn);
    // A maybe_write record's register is left out, because it may not have been written.
    if (h.wnum != 0 && !h.maybe_write) message_ += "  " + write_text(h.wnum, h.wdata);
    if (h.store_bytes > 0) message_ += "  stores " + store_text(h.store_bytes, h.store_addr, h.store_data);
  }
  // From now on refused() hands kMismatch to every call and leaves this message as it is.
  stopped_ = kMismatch;
  return kMismatch;
}

void LockStep::remember(const Commit& r) {
  ++checked_;
  // With a history of 0 the instruction is still counted, but nothing is kept.
  if (history_size_ == 0) return;
  // Once the deque is full, the oldest record is dropped.
  if (history_.size() == history_size_) history_.pop_front();
  history_.push_back(r);
}

// What the reference does next, for the messages.
std::string LockStep::expected_next(const Record& r) const {
  switch (r.kind) {
    // An exception record carries the cause code in insn and the epc in pc.
    case Record::exception: return "takes " + exception_text(r.commit.insn, r.commit.pc);
    case Record::end:
      // An empty outcome message means the image ended with a status; any other message means the
      // machine stopped.
      return feed_->outcome().message.empty()
                 ? "had ended (the image's status " + std::to_string(feed_->outcome().status) + ")"
                 : "had stopped: " + feed_->outcome().message;
    default: return "retires " + at(r.commit.pc, r.commit.insn);
  }
}

// Brings the next retired record up: takes the unseen instructions of a
// write-only port, answers a device load with the core's value.  A verdict
// when there is none to compare with.
std::optional<Verdict> LockStep::before(const CoreCommit& c, bool writes_only) {
  // Each pass either returns or takes one record, so the loop ends at the first retired record
  // that is compared.
  for (;;) {
    const Record& r = feed_->peek();
    const Commit& e = r.commit;
    if (r.kind == Record::end) {
      // Sets stopped_, so later calls repeat this error instead of peeking past the end.
      stopped_ = kError;
      if (!feed_->outcome().message.empty())
        return error("the reference's machine stopped before the core's " + at(c.pc, c.insn) + ": " +
                     feed_->outcome().message);
      return error("a commit after the end of the run: the image ended (status " +
                   std::to_string(feed_->outcome().status) + "), and the core retired " + at(c.pc, c.insn));
    }
    if (r.kind == Record::exception)
      return mismatch("the reference takes " + exception_text(e.insn, e.pc) + ", and the core retired " +
                      at(c.pc, c.insn));
    // Register-less and unmoved instructions of a write-only port are counted and taken without
    // any check.
    if (writes_only && r.kind == Record::retired && unseen(e, c.pc, c.wnum)) {
      remember(e);
      feed_->take();
      continue;
    }
    // The retired record stays in the feed for compare().
    if (r.kind == Record::retired) return std::nullopt;
    // A device load: the core's value, if it is the same instruction
    // writing the same register.
    if (c.pc != e.pc || (!writes_only && c.insn != e.insn)) return compare(c, e, writes_only);
    // The register the device load writes decides what the core must show; a load into no general
    // register gives 0.
    const mipsmon::Destination d = mipsmon::destination_of(e.insn);
    const int wnum = d.kind == mipsmon::Destination::gpr ? static_cast<int>(d.index) : 0;
    if (c.wnum != wnum)
      return mismatch(at(e.pc, e.insn) + ": the core wrote " + write_text(c.wnum, c.wdata) + ", the reference " +
                      (wnum == 0 ? "no register" : "$" + std::to_string(wnum) + " (from the device)"));
    // The core's value, cut to the load's width, becomes the device's answer: a one-byte load the
    // core wrote as 0xffffff80 answers 0x80. The loop then peeks at the record that follows.
    feed_->answer(low_bytes(c.wdata, r.bytes));
    feed_->take();
  }
}

// The checks run in order: pc, word (unless write-only), register write, store. The first failing
// one is named.
Verdict LockStep::compare(const CoreCommit& c, const Commit& e, bool writes_only) {
  if (c.pc != e.pc)
    return mismatch("the core retired " + (writes_only ? "a write at pc " + hex(c.pc) : at(c.pc, c.insn)) +
                    ", the reference " + at(e.pc, e.insn));
  if (!writes_only && c.insn != e.insn)
    return mismatch("the core retired the word " + hex(c.insn) + " at pc " + hex(c.pc) + ", the reference " +
                    at(e.pc, e.insn));
  // If a maybe_write move's write does not show (for example core wnum 0, reference wnum 5), no
  // write is expected. If the core shows $5, its data must equal e.wdata.
  const int expected = e.maybe_write && c.wnum != e.wnum ? 0 : e.wnum;
  if (c.wnum != expected || (expected != 0 && c.wdata != e.wdata))
    return mismatch(at(e.pc, e.insn) + ": the core wrote " + write_text(c.wnum, c.wdata) + ", the reference " +
                    write_text(expected, e.wdata));
  // Stores are compared only when the core reported one and the reference described its own. A
  // plain commit never checks stores.
  if (c.store_addr && e.store_bytes != mipsmon::kUndescribed &&
      (e.store_bytes != c.store_bytes || e.store_addr != *c.store_addr || e.store_data != c.store_data))
    return mismatch(at(e.pc, e.insn) + ": the core stored " + store_text(c.store_bytes, *c.store_addr, c.store_data) +
                    ", the reference " + store_text(e.store_bytes, e.store_addr, e.store_data));
  // The record is copied into the history before take(), while e still names the peeked record.
  remember(e);
  feed_->take();
  return kOk;
}

// A call after the first difference answers as that did; after the end
// (finish()) none is taken.
std::optional<Verdict> LockStep::refused() {
  // error() does not set stopped_, so every call after a good finish gets this same error.
  if (ended_) return error("a call after the end of the run: the core and the reference ended together at kolu_ref_finish");
  return stopped_;
}

Verdict LockStep::commit(const CoreCommit& c) {
  if (const auto v = refused()) return *v;
  // Checks the arguments before before() runs, so a refused commit takes nothing from the feed.
  if (c.wnum < 0 || c.wnum > 31)
    return error("register number " + std::to_string(c.wnum) + " in the commit of " + at(c.pc, c.insn) +
                 ": general registers are 1 to 31 (0 or -1: no write)");
  if (c.store_addr && c.store_bytes != 1 && c.store_bytes != 2 && c.store_bytes != 4)
    return error("a store of " + std::to_string(c.store_bytes) + " bytes in the commit of " + at(c.pc, c.insn) +
                 ": a store is 1, 2 or 4 bytes");
  // Without a verdict, the feed's next record is a retired one for compare().
  if (const auto v = before(c, false)) return *v;
  return compare(c, feed_->peek().commit, false);
}

Verdict LockStep::write(uint32_t pc, int wnum, uint32_t wdata) {
  if (const auto v = refused()) return *v;
  if (wnum < 1 || wnum > 31)
    return error("register number " + std::to_string(wnum) + " in the write at pc " + hex(pc) +
                 ": a write port shows general registers 1 to 31");
  // Lets finish() take the register-less instructions that follow the last write.
  writes_only_ = true;
  CoreCommit c{pc, 0, wnum, wdata, std::nullopt, 0, 0};
  if (const auto v = before(c, true)) return *v;
  const Commit& e = feed_->peek().commit;
  c.insn = e.insn;  // the port does not show it
  return compare(c, e, true);
}

Verdict LockStep::exception(uint32_t code, uint32_t epc) {
  if (const auto v = refused()) return *v;
  const Record& r = feed_->peek();
  // A matching exception is taken without remember(), so it neither counts in checked() nor
  // appears in the history.
  if (r.kind == Record::exception && r.commit.insn == code && r.commit.pc == epc) {
    feed_->take();
    return kOk;
  }
  return mismatch("the core took " + exception_text(code, epc) + ", the reference " + expected_next(r));
}

Verdict LockStep::interrupt(uint32_t epc) {
  if (const auto v = refused()) return *v;
  // This is always a mismatch, since the reference never takes interrupts.
  return mismatch("the core took an interrupt at epc " + hex(epc) + ": kolu runs with interrupts off; the reference " +
                  expected_next(feed_->peek()));
}

Verdict LockStep::finish() {
  if (const auto v = refused()) return *v;
  // A write-only port leaves the instructions after the last write unseen.
  while (writes_only_ && feed_->peek().kind == Record::retired && feed_->peek().commit.wnum == 0) {
    remember(feed_->peek().commit);
    feed_->take();
  }
  const Record& r = feed_->peek();
  // The run ended normally at the same point as the core's.
  if (r.kind == Record::end && feed_->outcome().message.empty()) {
    // Any status other than mipsmon::kSuccess reports 1.
    status_ = feed_->outcome().status == mipsmon::kSuccess ? 0 : 1;
    ended_ = true;
    return kOk;
  }
  if (r.kind == Record::end) {
    stopped_ = kError;
    return error("the core's run ended, and the reference's machine had stopped: " + feed_->outcome().message);
  }
  // A retired or exception record is still waiting, so the core ended early.
  return mismatch("the core's run ended, and the reference " + expected_next(r));
}

}  // namespace lockstep
