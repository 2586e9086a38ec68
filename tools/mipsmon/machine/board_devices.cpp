/*
 * Emulates the board's memory-mapped registers: the console and error-stream transmitters and
 * their status registers, a progress counter and the end status. The constructor records each
 * register and maps each page holding one as MMIO; an end status in RAM gets a write hook instead.
 * Every access is checked for a register at its address, for direction and for width, and misuse
 * ends the run at the accessing instruction. Stores go to the streams, the progress count, or the
 * run's end, which the end byte or the end status decides.
 */
#include "tools/mipsmon/machine/board_devices.h"

#include <stdexcept>
#include <string>

#include "contract/machine_contract.h"
#include "tools/mipsmon/machine/memory_map.h"

namespace mipsmon {

namespace {

const char* kind_name(int kind) {
  // Indexed by Kind's value, so the order must match that enum's.
  static const char* const names[] = {"console transmit", "console status", "error-stream transmit",
                                      "error-stream status", "end status", "progress"};
  return names[kind];
}

}  // namespace

BoardDevices::BoardDevices(Core& core, Streams& streams, Stats& stats, const BoardProfile& profile,
                           std::function<void(uint64_t)> on_progress)
    : core_(core), streams_(streams), stats_(stats), profile_(profile), on_progress_(std::move(on_progress)) {
  add(profile.console.data.address, profile.console.data.width, Kind::console);
  if (profile.console.status) add(profile.console.status->address, profile.console.status->width, Kind::console_status);
  // When the error stream is the console, no separate registers are added for it.
  if (!profile.error_is_console) {
    add(profile.error.data.address, profile.error.data.width, Kind::error);
    if (profile.error.status) add(profile.error.status->address, profile.error.status->width, Kind::error_status);
  }
  if (profile.progress) add(*profile.progress, 1, Kind::progress);
  if (profile.end_status) {
    const uint32_t physical = *profile.end_status & kPhysMask;
    if (profile.in_ram(physical)) {
      // A RAM word the image leaves alone: each store to it is looked at.
      for (const uint32_t segment : {0x80000000u, 0xa0000000u})
        core.hook(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(ram_status_write), this, segment + physical,
                  segment + physical + 3);
    } else {
      add(*profile.end_status, 4, Kind::end_status);
    }
  }
  // Mapping waits until every register is added, since add() grows pages_; each Page is passed as
  // both callbacks' data.
  for (const auto& page : pages_)
    if (uc_mmio_map(core.uc(), page->physical, kPageSize, mmio_read, page.get(), mmio_write, page.get()) != UC_ERR_OK)
      throw std::runtime_error("cannot map the board's devices at " + hex(page->physical));
}

void BoardDevices::add(uint32_t address, uint32_t width, Kind kind) {
  registers_.push_back({address, width, kind});
  // Rounded down to kPageSize, so registers on one page share one mapping.
  const uint32_t page = (address & kPhysMask) & ~(kPageSize - 1);
  for (const auto& p : pages_)
    if (p->physical == page) return;
  // Held by unique_ptr so each Page's address, given to Unicorn, stays put as the vector grows.
  pages_.push_back(std::make_unique<Page>(Page{this, page}));
}

const BoardDevices::Register* BoardDevices::register_at(uint32_t physical) const {
  for (const Register& r : registers_)
    if ((r.address & kPhysMask) == physical) return &r;
  return nullptr;
}

// The store (or load) of the current block that reached `address`: the
// run's end is counted up to it.
uint32_t BoardDevices::pc_of(uint32_t address) const {
  // When no access pc is known for this address, the block's start is used.
  return core_.access_pc(address).value_or(core_.block_start());
}

void BoardDevices::misuse(const std::string& what, uint32_t address) {
  const uint32_t pc = pc_of(address);
  core_.end(kBadAccess, what + ", " + core_.at_pc(pc), pc);
}

uint64_t BoardDevices::mmio_read(uc_engine*, uint64_t offset, unsigned size, void* data) {
  const auto* page = static_cast<Page*>(data);
  BoardDevices& self = *page->self;
  const uint32_t physical = page->physical + static_cast<uint32_t>(offset);
  const Register* r = self.register_at(physical);
  // Messages show the kseg1 address of the access.
  const uint32_t vaddr = 0xa0000000u + physical;
  if (r == nullptr) {
    self.misuse("a " + std::to_string(size) + "-byte read of " + hex(vaddr) + ", where the board has no register", vaddr);
    return 0;
  }
  // Only the two status registers can be read; every other kind is write-only.
  const bool status = r->kind == Kind::console_status || r->kind == Kind::error_status;
  if (!status) {
    self.misuse(std::string("a read of the ") + kind_name(static_cast<int>(r->kind)) + " register at " + hex(vaddr) +
                    ", which is write-only",
                vaddr);
    return 0;
  }
  if (size != r->width) {
    self.misuse("a " + std::to_string(size) + "-byte read of the status register at " + hex(vaddr) + ", which takes " +
                    std::to_string(r->width) + "-byte accesses",
                vaddr);
    return 0;
  }
  // Always ready: the machine's transmitter takes a byte at once.
  const uint32_t ready = r->kind == Kind::console_status ? self.profile_.console.ready : self.profile_.error.ready;
  return self.core_.device_value(ready, size);
}

void BoardDevices::mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* data) {
  const auto* page = static_cast<Page*>(data);
  BoardDevices& self = *page->self;
  const uint32_t physical = page->physical + static_cast<uint32_t>(offset);
  const uint32_t vaddr = 0xa0000000u + physical;
  const Register* r = self.register_at(physical);
  if (r == nullptr) {
    self.misuse("a " + std::to_string(size) + "-byte store to " + hex(vaddr) + ", where the board has no register", vaddr);
    return;
  }
  if (r->kind == Kind::console_status || r->kind == Kind::error_status) {
    self.misuse("a store to the status register at " + hex(vaddr) + ", which is read-only", vaddr);
    return;
  }
  if (size != r->width) {
    self.misuse("a " + std::to_string(size) + "-byte store to the " + kind_name(static_cast<int>(r->kind)) +
                    " register at " + hex(vaddr) + ", which takes " + std::to_string(r->width) + "-byte stores",
                vaddr);
    return;
  }
  // Only the low 32 bits of the value are passed on.
  self.store(*r, static_cast<uint32_t>(value));
}

void BoardDevices::store(const Register& r, uint32_t value) {
  // Byte registers use only the stored value's low byte.
  const auto byte = static_cast<uint8_t>(value);
  switch (r.kind) {
    case Kind::console:
      if (profile_.end_byte && byte == *profile_.end_byte) {
        // The end: the status stored before it, or success on a board
        // whose end byte alone ends the run.
        const uint32_t pc = pc_of(r.address);
        // On a board with an end status, an end byte before any status store ends the run as a CPU
        // exception.
        if (profile_.end_status && !status_)
          return core_.end(kCpuException, "the end byte at " + core_.at_pc(pc) + " without a store of the status to " +
                                              hex(*profile_.end_status) + " before it", pc);
        // A stored status decides, nonzero being failure; without one the run fails only if the
        // console's or error stream's last bytes equal the failure line.
        const bool failed = status_ ? *status_ != 0 : ends_with_failure_line();
        return core_.end(failed ? kFailure : kSuccess, "", pc);
      }
      // The end byte itself is neither sent to the console nor kept in the tail.
      keep_tail(0, byte);
      return streams_.console_byte(byte);
    case Kind::error:
      keep_tail(1, byte);
      return streams_.error_byte(byte);
    case Kind::progress:
      ++stats_.progress_bytes;
      if (on_progress_) on_progress_(stats_.progress_bytes);
      return;
    case Kind::end_status:
      return end_status(value, pc_of(r.address));
    default:
      return;
  }
}

void BoardDevices::keep_tail(int which, uint8_t byte) {
  std::string& t = tail_[which];
  t.push_back(static_cast<char>(byte));
  // The tail keeps at most as many bytes as the failure line has characters, dropping the oldest,
  // so only the latest bytes are compared.
  if (t.size() > sizeof KOLU_BOARD_FAILURE_LINE - 1) t.erase(0, 1);
}

bool BoardDevices::ends_with_failure_line() const {
  return tail_[0] == KOLU_BOARD_FAILURE_LINE || tail_[1] == KOLU_BOARD_FAILURE_LINE;
}

// The status stored: the run ends here unless an end byte follows.
void BoardDevices::end_status(uint32_t value, uint32_t pc) {
  status_ = value;
  // With an end byte configured the status is only kept; the end byte ends the run with it later.
  if (!profile_.end_byte) core_.end(value == 0 ? kSuccess : kFailure, "", pc);
}

void BoardDevices::ram_status_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* data) {
  auto* self = static_cast<BoardDevices*>(data);
  const auto vaddr = static_cast<uint32_t>(address);
  // Only an aligned four-byte store counts; a byte or halfword store to the word is misuse.
  if (size != 4 || (address & 3) != 0) {
    self->misuse("a " + std::to_string(size) + "-byte store to " + hex(vaddr) + ": the end status takes one aligned word",
                 vaddr);
    return;
  }
  self->end_status(static_cast<uint32_t>(value), self->pc_of(vaddr));
}

}  // namespace mipsmon
