// The lock-step reference's speed: checked instructions per second, the
// reference fed a whole commit stream as a testbench would feed it (the
// 9-rays rung of the contest-soc board, 8.9 M instructions), through the C
// API of libkolu_ref.so.  The stream is recorded once, beforehand, from
// mipsmon's own machine, and kept compact in memory.
//   lockstep_bench [--image RUNG.elf] [--board NAME] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/kolu-ref/kolu_ref.h"
#include "tools/mipsmon/machine/machine.h"
#include "tools/mipsmon/machine_choice.h"

namespace {

std::string image = KOLU_LOCKSTEP_IMAGE;
std::string board = "contest-soc";

struct Line {
  uint32_t pc, insn, wdata, store_addr, store_data;
  uint8_t wnum, store_bytes;
};

class Recorder : public mipsmon::CommitSink {
 public:
  bool commit(const mipsmon::Commit& c) override {
    const bool writes = c.wnum != 0 && !c.maybe_write;
    lines.push_back({c.pc, c.insn, writes ? c.wdata : 0, c.store_addr, c.store_data,
                     static_cast<uint8_t>(writes ? c.wnum : 0), static_cast<uint8_t>(c.store_bytes > 0 ? c.store_bytes : 0)});
    return true;
  }
  bool exception(uint32_t, uint32_t) override { return false; }  // a board profile's run takes none
  std::string failure() const override { return "an exception on a board profile"; }
  std::vector<Line> lines;
};

const std::vector<Line>& stream() {
  static const std::vector<Line> lines = [] {
    mipsmon::MachineRequest request;
    request.board = board;
    Recorder sink;
    try {
      mipsmon::CheckedRun run = mipsmon::check_run(image, request);
      std::FILE* null = std::fopen("/dev/null", "wb");
      mipsmon::Streams streams(null, null);
      run.options.commits = &sink;
      mipsmon::Machine(run.image, run.options, streams).run();
      std::fclose(null);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "lockstep_bench: %s\n", e.what());
      std::exit(2);
    }
    return std::move(sink.lines);
  }();
  return lines;
}

// Each retired instruction with its write and store (kolu_ref_commit_store
// for stores), then the end.
void BM_LockStep_Commits(benchmark::State& state) {
  const std::vector<Line>& lines = stream();
  const std::string machine = "--board " + board;
  for (auto _ : state) {
    kolu_ref* ref = kolu_ref_open(image.c_str(), machine.c_str());
    int rc = 0;
    for (const Line& l : lines) {
      rc = l.store_bytes != 0 ? kolu_ref_commit_store(ref, l.pc, l.insn, l.wnum, l.wdata, l.store_addr, l.store_bytes,
                                                      l.store_data)
                              : kolu_ref_commit(ref, l.pc, l.insn, l.wnum, l.wdata);
      if (rc != KOLU_REF_OK) break;
    }
    if (rc != KOLU_REF_OK || kolu_ref_finish(ref) != KOLU_REF_OK) state.SkipWithError(kolu_ref_message(ref));
    kolu_ref_close(ref);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
  state.SetLabel("items: checked instructions");
}
BENCHMARK(BM_LockStep_Commits)->Unit(benchmark::kMillisecond)->UseRealTime();

// A port of register writes only: the reference carries out the rest.
void BM_LockStep_WritesOnly(benchmark::State& state) {
  const std::vector<Line>& lines = stream();
  const std::string machine = "--board " + board;
  for (auto _ : state) {
    kolu_ref* ref = kolu_ref_open(image.c_str(), machine.c_str());
    int rc = 0;
    for (const Line& l : lines)
      if (l.wnum != 0 && (rc = kolu_ref_write(ref, l.pc, l.wnum, l.wdata)) != KOLU_REF_OK) break;
    if (rc != KOLU_REF_OK || kolu_ref_finish(ref) != KOLU_REF_OK) state.SkipWithError(kolu_ref_message(ref));
    kolu_ref_close(ref);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
  state.SetLabel("items: instructions the reference carried out");
}
BENCHMARK(BM_LockStep_WritesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Our own flags first; the rest are Google Benchmark's.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if ((std::strcmp(argv[i], "--image") == 0 || std::strcmp(argv[i], "--board") == 0) && i + 1 < argc) {
      (std::strcmp(argv[i], "--image") == 0 ? image : board) = argv[i + 1];
      ++i;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
