// mipsmon's machine running an image on a thread of its own, handing each
// retired instruction to the reference in batches: the machine runs ahead
// of the core under test until it loads from a device (a status register,
// Count), whose value it then waits for — the core's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/elf_image.h"
#include "tools/mipsmon/instruments/commit_recorder.h"
#include "tools/mipsmon/machine/machine.h"
#include "tools/mipsmon/machine/streams.h"

namespace lockstep {

struct Record {
  enum Kind : uint8_t {
    retired,    // `commit` retired
    exception,  // the machine entered a vector: commit.insn is Cause.ExcCode, commit.pc the EPC
    device,     // `commit` (pc and word) loads from a device of `bytes` bytes: waits for the core's value
    end         // the machine's run ended: CommitFeed::outcome()
  };
  Kind kind = retired;
  uint8_t bytes = 0;
  mipsmon::Commit commit;
};

class CommitFeed : private mipsmon::CommitSink {
 public:
  // Throws mipsmon::ElfError if the image does not fit the machine.
  CommitFeed(mipsmon::ElfImage image, const mipsmon::MachineOptions& options);
  ~CommitFeed() override;
  CommitFeed(const CommitFeed&) = delete;
  CommitFeed& operator=(const CommitFeed&) = delete;

  // The next record, without taking it; blocks until the machine made it.
  const Record& peek();
  void take() { ++at_; }
  // The value the device load peek() shows takes (the core's); the
  // machine goes on.
  void answer(uint64_t value);

  struct Outcome {
    mipsmon::Status status = mipsmon::kEmulatorError;
    std::string message;  // empty when the image itself ended the run
  };
  // After the end record.
  const Outcome& outcome() const { return outcome_; }

 private:
  bool commit(const mipsmon::Commit& c) override;
  bool exception(uint32_t code, uint32_t epc) override;
  uint64_t device_value(const mipsmon::Commit& c, uint64_t value, unsigned bytes) override;
  std::string failure() const override { return "the reference was closed"; }
  bool push(const Record& r);  // false: the reference is closing
  bool hand_over(bool wait_for_room);
  void run();

  // The image's console and error stream go nowhere: the testbench has
  // its own.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink_;
  mipsmon::Streams streams_;
  mipsmon::ElfImage image_;  // the machine reads it while it runs
  std::unique_ptr<mipsmon::Machine> machine_;
  Outcome outcome_;

  std::vector<Record> filling_;  // the machine's side
  std::vector<Record> reading_;  // the reference's side
  size_t at_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Record>> ready_;  // handed over, oldest first
  std::vector<std::vector<Record>> spare_;
  std::optional<uint64_t> answer_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace lockstep
