// The Verilator main of kolu's lock-step testbench (tb_top.sv): runs a
// kolu image on the core, each retired instruction checked against the
// reference.  The console goes to standard output, the verdict and the
// reference's message to standard error.
//
//   Vtb_top IMAGE.elf [IMAGE.hex] [--max-cycles N] [--machine ARGS]
//
// Exit status: 0 the run ended with the end byte, the reference agreed and
// the image reported success; 1 the same but the image reported a failure;
// 2 the core differs from the reference (its message says where);
// 3 no end within the cycle limit; 4 unusable arguments, or the reference
// refused the image or the machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Vtb_top.h"
#include "verilated.h"

namespace {

constexpr int kNoEnd = 3;
constexpr int kUsage = 4;
// Cycles the core is held in reset: any core's reset must settle in it.
constexpr int kResetCycles = 8;
// Default cycle limit: kolu's whole contest-soc image (some 331 million
// instructions) on a core that retires one every 12 cycles or better.
constexpr uint64_t kDefaultMaxCycles = 4'000'000'000ULL;

int usage(const char* why) {
  std::fprintf(stderr,
               "%s\nusage: Vtb_top IMAGE.elf [IMAGE.hex] [--max-cycles N] [--machine ARGS]\n"
               "  IMAGE.hex      RAM's contents (default: IMAGE.elf with .hex for .elf)\n"
               "  --max-cycles N give up after N clock cycles (default %llu)\n"
               "  --machine ARGS the reference's machine in mipsmon's words (default \"--board contest-soc\")\n",
               why, static_cast<unsigned long long>(kDefaultMaxCycles));
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string elf, hex, machine = "--board contest-soc";
  uint64_t max_cycles = kDefaultMaxCycles;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--max-cycles" || arg == "--machine") && i + 1 == argc) return usage((arg + " needs a value").c_str());
    if (arg == "--max-cycles") {
      char* end = nullptr;
      max_cycles = std::strtoull(argv[++i], &end, 0);
      if (*end != '\0' || max_cycles == 0) return usage("--max-cycles: not a positive number");
    } else if (arg == "--machine") {
      machine = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else if (elf.empty()) {
      elf = arg;
    } else if (hex.empty()) {
      hex = arg;
    } else {
      return usage("too many images");
    }
  }
  if (elf.empty()) return usage("no image");
  if (hex.empty()) {
    if (elf.size() < 4 || elf.compare(elf.size() - 4, 4, ".elf") != 0) return usage("no IMAGE.hex and IMAGE is no .elf");
    hex = elf.substr(0, elf.size() - 4) + ".hex";
  }
  if (std::FILE* f = std::fopen(hex.c_str(), "r")) {
    std::fclose(f);
  } else {
    return usage(("cannot read " + hex).c_str());
  }

  // The paths reach the SystemVerilog side as plusargs.
  const std::string plusargs[] = {"+kolu_elf=" + elf, "+kolu_hex=" + hex, "+kolu_machine=" + machine};
  std::vector<const char*> args = {argv[0]};
  for (const std::string& p : plusargs) args.push_back(p.c_str());

  const auto context = std::make_unique<VerilatedContext>();
  context->commandArgs(static_cast<int>(args.size()), args.data());
  const auto top = std::make_unique<Vtb_top>(context.get());

  uint64_t cycle = 0;
  auto tick = [&] {
    top->clk = 0;
    top->eval();
    top->clk = 1;
    top->eval();
    ++cycle;
  };
  top->resetn = 0;
  for (int i = 0; i < kResetCycles; ++i) tick();
  top->resetn = 1;
  while (!top->done && cycle < max_cycles && !context->gotFinish()) tick();
  top->final();
  std::fflush(stdout);

  if (!top->done) {
    std::fprintf(stderr, "lock-step: no end byte within %llu cycles (%llu instructions retired, all agreeing)\n",
                 static_cast<unsigned long long>(max_cycles), static_cast<unsigned long long>(top->retired));
    return kNoEnd;
  }
  if (top->result != kUsage) std::fprintf(stderr, "lock-step: %llu cycles\n", static_cast<unsigned long long>(cycle));
  return top->result;
}
