/*
 * Turns a MachineRequest into MachineOptions and checks an image against them. choose_machine
 * picks the CPU model by name, refuses flag combinations that model or a board cannot take, takes
 * the board profile and the default instruction limit, and returns a one-line reason in place of
 * options when something does not fit. check_run chains it with reading and parsing the ELF file
 * and with why_image_unfit, which plans memory in the board's RAM window and compares byte orders,
 * so that every failure becomes one std::runtime_error line.
 */
#include "tools/mipsmon/machine_choice.h"

#include <stdexcept>

#include "tools/common/input_file.h"
#include "tools/mipsmon/board_choice.h"
#include "tools/mipsmon/machine/memory_map.h"

namespace mipsmon {

MachineChoice choose_machine(const MachineRequest& r) {
  // An explicit --cpu wins; otherwise a --board run gets "mips1" and a run without a board gets
  // the first model cpu_models() lists.
  const std::string cpu_name = !r.cpu.empty() ? r.cpu : r.board.empty() ? cpu_models().front().name : "mips1";
  const CpuChoice cpu = choose_cpu(cpu_name);
  if (!cpu.model) return {std::nullopt, cpu.reason};
  // With a board the run takes no exception anyway, so --no-exceptions is only refused for an FPU
  // model off the board path.
  if (r.no_exceptions && cpu.model->fpu && r.board.empty())
    return {std::nullopt, "--no-exceptions needs a CPU model without an FPU (the board path), not the " +
                              std::string(cpu.model->name)};
  if (r.fixed_vectors && cpu.model->fpu)
    return {std::nullopt, "--no-ebase is for the board path, and the " + std::string(cpu.model->name) +
                              " has an FPU: choose a CPU without one"};
  MachineOptions o;
  o.cpu = *cpu.model;
  if (!r.board.empty()) {
    BoardChoice choice = choose_board(r.board);
    if (!choice.profile) return {std::nullopt, choice.reason};
    // Refused even for a CPU without an FPU: a board run takes no exception, so there is no vector
    // to fix.
    if (r.fixed_vectors) return {std::nullopt, "--no-ebase is for the board path; a --board run takes no exception"};
    o.board = std::move(choice.profile);
  } else if (cpu.model->mips1) {
    // Without --board the mips1 model is refused, whatever the other flags.
    return {std::nullopt, "the mips1 model runs board images (kolu-mips1*.elf): give --board"};
  }
  // A board profile's run is the integer-only kind: no exception, no FPU
  // emulated, about 300 M instructions.
  o.max_insns = r.max_insns.value_or(cpu.model->fpu                     ? kDefaultMaxInsns
                                     : o.board || r.no_exceptions ? kDefaultMaxInsnsNoExceptions
                                                                  : kDefaultMaxInsnsBoard);
  o.fixed_vectors = r.fixed_vectors;
  o.no_exceptions = r.no_exceptions;
  return {std::move(o), ""};
}

CheckedRun check_run(const std::string& path, const MachineRequest& request) {
  MachineChoice choice = choose_machine(request);
  if (!choice.options) throw std::runtime_error(choice.reason);
  const FileContents file = read_bounded(path, kMaxImageFile);
  if (!file.bytes) throw std::runtime_error(path + ": cannot read the image: " + file.error);
  // The options move out of the choice here; the image is filled in below.
  CheckedRun run{{}, std::move(*choice.options)};
  try {
    run.image = parse_elf(*file.bytes);
  } catch (const ElfError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  if (const auto unfit = why_image_unfit(run.image, run.options)) throw std::runtime_error(path + ": " + *unfit);
  return run;
}

std::optional<std::string> why_image_unfit(const ElfImage& image, const MachineOptions& o) {
  try {
    // The memory plan is made only to see whether it throws: a board's RAM base and size (with no
    // aliases) replace the default window, and the vector page is not asked for.
    const std::optional<BoardProfile>& board = o.board;
    (void)plan_memory(image, false, board ? RamWindow{board->ram_base, board->ram_size, {}} : RamWindow{});
    // Byte order is checked only once the image fits in memory, so an image that fails both
    // reports its memory fault.
    if (board && !(image.order == ByteOrder::little ? board->little : board->big))
      return std::string("a ") + (image.order == ByteOrder::little ? "little" : "big") +
             "-endian image, and the board " + board->name + " is not";
  } catch (const ElfError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace mipsmon
