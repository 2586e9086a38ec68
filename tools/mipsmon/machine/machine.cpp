#include "tools/mipsmon/machine/machine.h"

#include <algorithm>

#include "tools/mipsmon/machine/board_devices.h"
#include "tools/mipsmon/machine/board_path.h"
#include "tools/mipsmon/instruments/fault_injector.h"
#include "tools/mipsmon/instruments/frame_capture.h"
#include "tools/mipsmon/machine/instruction_watch.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "tools/mipsmon/machine/memory_map.h"
#include "tools/mipsmon/machine/mips1_model.h"
#include "contract/machine_contract.h"
#include "tools/mipsmon/instruments/profiler.h"
#include "tools/mipsmon/instruments/tracer.h"

namespace mipsmon {
namespace {

using isa::kConfig3Ulri, isa::kStatusCu1, isa::kStatusErl;

// What a board's free RAM holds at the start, so that the stack's
// high-water mark shows: the first word from the image's end up that is
// not this one was written.
constexpr uint32_t kFreeRamPattern = 0x6b6f6c75;  // "kolu"

// RAM as a board profile gives it, with the repetition the reset vector
// is seen through (the only one a kolu image reaches).
RamWindow ram_of(const BoardProfile& b) {
  RamWindow w{b.ram_base, b.ram_size, {}};
  if (b.reset) {
    const uint32_t reset = *b.reset & kPhysMask;
    if (!b.in_ram(reset)) w.aliases.push_back(reset & ~(b.ram_size - 1));
  }
  return w;
}

}  // namespace

struct Machine::Parts {
  Parts(const ElfImage& image, const MachineOptions& options, Streams& s)
      : elf(image), opt(options), streams(s), core(options.cpu, options.max_insns, image.order) {}

  const ElfImage& elf;
  MachineOptions opt;
  Streams& streams;
  Stats stats;
  Core core;
  MemoryPlan plan;
  // In the order their hooks must run, which is the order the constructor
  // makes them in: the tracer sees every instruction before the machine
  // carries it out or judges it.
  std::unique_ptr<Tracer> tracer;
  std::unique_ptr<CommitRecorder> recorder;
  std::unique_ptr<FaultInjector> injector;
  std::unique_ptr<BoardPath> board;
  std::unique_ptr<BoardDevices> devices;
  std::unique_ptr<InstructionWatch> watch;
  std::unique_ptr<Mips1Model> mips1;
  std::unique_ptr<Profiler> profiler;
  std::unique_ptr<FrameCapture> frame;

  static uint64_t port_read(uc_engine*, uint64_t, unsigned, void*) { return 0; }
  static void port_write(uc_engine*, uint64_t offset, unsigned, uint64_t, void* data);
  void reset_cpu();
  std::optional<uint32_t> symbol_word(const char* name);
  void build_profile_run(const ElfImage& image, const BoardProfile& b);
  void fill_free_ram();
  void measure_ram(Stats& stats) const;

  uint32_t entry = 0;
  std::vector<uint8_t> ram_backing;  // RAM seen at more than one place
  uint32_t image_begin = 0, image_end = 0;  // physical, from the segments
};

void Machine::Parts::fill_free_ram() {
  image_begin = UINT32_MAX;
  for (const Segment& s : elf.segments) {
    image_begin = std::min(image_begin, s.vaddr & kPhysMask);
    image_end = std::max(image_end, (s.vaddr & kPhysMask) + s.memsz);
  }
  const uint32_t top = plan.window.base + plan.window.size - BoardProfile::kHarnessBytes;
  std::vector<uint8_t> fill(top > image_end ? top - image_end : 0);
  for (size_t i = 0; i + 4 <= fill.size(); i += 4) store_word(&fill[i], kFreeRamPattern, core.order());
  if (!fill.empty() && uc_mem_write(core.uc(), image_end, fill.data(), fill.size()) != UC_ERR_OK)
    throw std::runtime_error("cannot fill the board's free RAM");
}

// The image's bytes (code to .bss, the arena among them) and the stack's
// high-water mark: from the lowest word above the image that the run
// changed to the top of RAM.
void Machine::Parts::measure_ram(Stats& stats) const {
  const uint32_t top = plan.window.base + plan.window.size - BoardProfile::kHarnessBytes;
  stats.image_bytes = image_end - image_begin;
  std::vector<uint8_t> free(top > image_end ? top - image_end : 0);
  if (free.empty() || uc_mem_read(core.uc(), image_end, free.data(), free.size()) != UC_ERR_OK) return;
  size_t i = 0;
  while (i + 4 <= free.size() && load_word(&free[i], core.order()) == kFreeRamPattern) i += 4;
  stats.stack_high_water = static_cast<uint32_t>(plan.window.base + plan.window.size - (image_end + i));
}

// A board profile's machine: its RAM (and the repetition the reset vector
// is seen through), its devices, the CPU starting at its reset vector or
// the image's entry, no exception ever.
void Machine::Parts::build_profile_run(const ElfImage& image, const BoardProfile& b) {
  plan = plan_memory(image, false, ram_of(b));
  load_image(core.uc(), plan, image, ram_backing);
  fill_free_ram();
  reset_cpu();
  entry = b.reset.value_or(image.entry);
  if (opt.trace != nullptr) tracer = std::make_unique<Tracer>(core, opt.trace, opt.trace_name, opt.trace_assembly);
  if (opt.commits != nullptr) recorder = std::make_unique<CommitRecorder>(core, *opt.commits);
  if (opt.inject) injector = std::make_unique<FaultInjector>(core, *opt.inject);
  devices = std::make_unique<BoardDevices>(core, streams, stats, b, opt.on_progress);
  watch = std::make_unique<InstructionWatch>(core, streams, stats, plan, nullptr, 0, false,
                                             InstructionWatch::ProfileRun{b.count});
  if (opt.cpu.mips1) mips1 = std::make_unique<Mips1Model>(core, plan, b.count);
  if (opt.profile) profiler = std::make_unique<Profiler>(core, plan);
  if (opt.frame) frame = std::make_unique<FrameCapture>(core, image);
}

void Machine::Parts::port_write(uc_engine*, uint64_t offset, unsigned, uint64_t, void* data) {
  auto* p = static_cast<Parts*>(data);
  if (offset != 0) {
    p->core.end(kBadAccess, "write to " + hex(KOLU_PROGRESS_PORT + offset) + " beside the progress port in the block at " +
                                hex(p->core.block_start()));
    return;
  }
  ++p->stats.progress_bytes;
  if (p->opt.on_progress) p->opt.on_progress(p->stats.progress_bytes);
}

// The CPU as the contract hands it over: kernel mode with ERL clear (kuseg
// goes through the empty TLB, so that a null pointer faults), the FPU off
// as some boards leave it (the start-up turns it on), sp at KOLU_STACK_TOP.
void Machine::Parts::reset_cpu() {
  const uint32_t status = core.read(UC_MIPS_REG_CP0_STATUS) & ~(kStatusCu1 | kStatusErl);
  core.write(UC_MIPS_REG_CP0_STATUS, status);
  core.write(UC_MIPS_REG_SP, KOLU_STACK_TOP);
}

std::optional<uint32_t> Machine::Parts::symbol_word(const char* name) {
  const Symbol* s = elf.find_symbol(name);
  if (s == nullptr || s->function) return std::nullopt;
  return core.word_at(s->value);
}

Machine::Machine(const ElfImage& image, const MachineOptions& options, Streams& streams)
    : parts_(std::make_unique<Parts>(image, options, streams)) {
  Parts& p = *parts_;
  if (options.board) {
    p.build_profile_run(image, *options.board);
    return;
  }
  p.entry = image.entry;
  const bool board = !options.cpu.fpu;
  const bool fixed_vectors = options.fixed_vectors || !options.cpu.ebase;
  p.plan = plan_memory(image, board && fixed_vectors);
  load_image(p.core.uc(), p.plan, image, p.ram_backing);
  if (uc_mmio_map(p.core.uc(), KOLU_PROGRESS_PORT & kPhysMask, kPageSize, Parts::port_read, &p, Parts::port_write, &p) !=
      UC_ERR_OK)
    throw std::runtime_error("cannot map the progress port");
  p.reset_cpu();
  // Without UserLocal, rdhwr $29 is the machine's to answer, as an
  // operating system would on the reserved-instruction exception.
  const bool emulate_rdhwr = (p.core.read(UC_MIPS_REG_CP0_CONFIG3) & kConfig3Ulri) == 0;
  const uint32_t tp = image.tls ? image.tls->vaddr + KOLU_TP_BIAS : 0;
  // Each part adds its hooks when it is made, and Unicorn runs the hooks of
  // one event in the order they were added: the parts are made here in the
  // order of Parts' members, with no other hook added in between. Do not
  // reorder: the tracer must see each instruction before the board path or
  // the watch carries it out or judges it.
  if (options.trace != nullptr) p.tracer = std::make_unique<Tracer>(p.core, options.trace, options.trace_name, options.trace_assembly);
  if (options.commits != nullptr) p.recorder = std::make_unique<CommitRecorder>(p.core, *options.commits);
  if (options.inject) p.injector = std::make_unique<FaultInjector>(p.core, *options.inject);
  if (board)
    p.board = std::make_unique<BoardPath>(p.core, streams, p.stats,
                                          BoardPath::Options{fixed_vectors, emulate_rdhwr, options.no_exceptions});
  p.watch = std::make_unique<InstructionWatch>(p.core, streams, p.stats, p.plan, p.board.get(), tp, emulate_rdhwr);
  if (options.profile) p.profiler = std::make_unique<Profiler>(p.core, p.plan);
  if (options.frame) p.frame = std::make_unique<FrameCapture>(p.core, image);
}

Machine::~Machine() = default;

RunResult Machine::run() {
  Parts& p = *parts_;
  const Core::End end = p.core.run(p.entry);
  // The image's own end retires its last instruction (the end store, end
  // byte, break or exit call); the machine's does not.
  if (p.recorder) p.recorder->finish(end.message.empty() && (end.status == kSuccess || end.status == kFailure));
  RunResult r{end.status, end.message, p.stats, std::nullopt};
  r.stats.insns = p.core.executed();
  r.stats.console_bytes = p.streams.console_bytes();
  r.stats.error_bytes = p.streams.error_bytes();
  if (p.board) {
    if (const auto n = p.symbol_word(KOLU_SYM_FPU_EMULATED)) r.stats.fpu_emulated = *n;
  }
  // Only a word of writable data can hold what the run computed.
  if (const auto at = p.elf.data_word(KOLU_SYM_SIGNATURE)) r.stats.signature = p.core.word_at(*at);
  if (p.injector) r.injection = p.injector->report();
  if (p.opt.board) p.measure_ram(r.stats);
  return r;
}

const frame::Canvas* Machine::canvas() const { return parts_->frame ? &parts_->frame->canvas() : nullptr; }

std::optional<std::string> Machine::canvas_incomplete() const {
  return parts_->frame ? parts_->frame->incomplete() : std::nullopt;
}

void Machine::print_profile(std::FILE* out, size_t top) const {
  if (parts_->profiler) parts_->profiler->print(out, parts_->elf, top);
}

bool Machine::trace_shows_fpu() const { return parts_->tracer && parts_->tracer->shows_fpu(); }

std::optional<std::string> Machine::finish_trace() {
  return parts_->tracer ? parts_->tracer->finish() : std::nullopt;
}

}  // namespace mipsmon
