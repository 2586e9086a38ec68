#include "tools/kolu-ref/commit_feed.h"

#include <stdexcept>

namespace lockstep {
namespace {

// Records per batch: a hand-over costs a lock and a wake-up, a few
// microseconds, spread over this many instructions.
constexpr size_t kBatch = 16384;
// Batches the machine may run ahead of the reference: it keeps both cores
// of a two-core machine busy without holding more than a few MiB.
constexpr size_t kAhead = 4;

std::FILE* null_output() {
  std::FILE* f = std::fopen("/dev/null", "wb");
  return f != nullptr ? f : std::tmpfile();
}

}  // namespace

CommitFeed::CommitFeed(mipsmon::ElfImage image, const mipsmon::MachineOptions& options)
    : sink_(null_output(), std::fclose), streams_(sink_.get(), sink_.get()), image_(std::move(image)) {
  if (!sink_) throw std::runtime_error("cannot open /dev/null for the reference's console");
  mipsmon::MachineOptions o = options;
  o.commits = this;
  machine_ = std::make_unique<mipsmon::Machine>(image_, o, streams_);
  filling_.reserve(kBatch);
  thread_ = std::thread([this] { run(); });
}

CommitFeed::~CommitFeed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CommitFeed::run() {
  const mipsmon::RunResult r = machine_->run();
  outcome_ = {r.status, r.message};
  Record end;
  end.kind = Record::end;
  filling_.push_back(end);
  hand_over(false);
}

// Gives the filled batch to the reference; false if the reference is
// closing.
bool CommitFeed::hand_over(bool wait_for_room) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait_for_room) changed_.wait(lock, [this] { return closing_ || ready_.size() < kAhead; });
  if (closing_) return false;
  ready_.push_back(std::move(filling_));
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_ = {};
    filling_.reserve(kBatch);
  }
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool CommitFeed::push(const Record& r) {
  filling_.push_back(r);
  return filling_.size() < kBatch || hand_over(true);
}

bool CommitFeed::commit(const mipsmon::Commit& c) { return push({Record::retired, 0, c}); }

bool CommitFeed::exception(uint32_t code, uint32_t epc) {
  Record r;
  r.kind = Record::exception;
  r.commit.pc = epc;
  r.commit.insn = code;
  return push(r);
}

uint64_t CommitFeed::device_value(const mipsmon::Commit& c, uint64_t value, unsigned bytes) {
  filling_.push_back({Record::device, static_cast<uint8_t>(bytes), c});
  if (!hand_over(false)) return value;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return closing_ || answer_.has_value(); });
  if (closing_) return value;
  const uint64_t v = *answer_;
  answer_.reset();
  return v;
}

const Record& CommitFeed::peek() {
  if (at_ < reading_.size()) return reading_[at_];
  std::unique_lock<std::mutex> lock(mutex_);
  reading_.clear();
  spare_.push_back(std::move(reading_));
  changed_.wait(lock, [this] { return !ready_.empty(); });
  reading_ = std::move(ready_.front());
  ready_.pop_front();
  at_ = 0;
  lock.unlock();
  changed_.notify_all();
  return reading_[at_];
}

void CommitFeed::answer(uint64_t value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = value;
  }
  changed_.notify_all();
}

}  // namespace lockstep
