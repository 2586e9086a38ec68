// The C face of the lock-step reference (kolu_ref.h): the machine's words
// parsed as mipsmon's, the image loaded and checked as mipsmon loads it,
// every call's answer and message.
#include "tools/kolu-ref/kolu_ref.h"

#include <exception>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kolu-ref/lockstep.h"
#include "tools/mipsmon/machine_choice.h"

// The handle the C interface hands out. It owns the LockStep and is freed by kolu_ref_close.
struct kolu_ref {
  explicit kolu_ref(std::unique_ptr<::lockstep::LockStep> s) : step(std::move(s)) {}
  std::unique_ptr<::lockstep::LockStep> step;
};

namespace {

// Why the last kolu_ref_open on this thread failed.
thread_local std::string open_error;

// mipsmon's words for the machine: "--board X", "--cpu X", "--no-exceptions",
// "--no-ebase", "--max-insns N".
std::optional<mipsmon::MachineRequest> parse_machine(const char* text, std::string& why) {
  mipsmon::MachineRequest r;
  // A null option string gives a default request.
  std::istringstream in(text != nullptr ? text : "");
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool valued = w == "--board" || w == "--cpu" || w == "--max-insns";
    // Checked before `++i`, so `words[++i]` never reads past the end.
    if (valued && i + 1 == words.size()) {
      why = w + " needs a value";
      return std::nullopt;
    }
    if (w == "--board") {
      r.board = words[++i];
    } else if (w == "--cpu") {
      r.cpu = words[++i];
    } else if (w == "--max-insns") {
      const std::string& n = words[++i];
      // At most 19 digits keeps stoull within range: anything below 10^19 is less than 2^64 (about
      // 1.8e19).
      if (n.empty() || n.size() > 19 || n.find_first_not_of("0123456789") != std::string::npos) {
        why = "--max-insns takes a whole number, got '" + n + "'";
        return std::nullopt;
      }
      r.max_insns = std::stoull(n);
    } else if (w == "--no-exceptions") {
      r.no_exceptions = true;
    } else if (w == "--no-ebase") {
      r.fixed_vectors = true;
    } else {
      why = "unknown machine option '" + w + "' (--board, --cpu, --no-exceptions, --no-ebase, --max-insns)";
      return std::nullopt;
    }
  }
  return r;
}

std::unique_ptr<::lockstep::LockStep> open_reference(const char* image, const char* machine) {
  std::string why;
  const auto request = parse_machine(machine, why);
  // Parse errors and anything thrown while loading the image reach kolu_ref_open's catch.
  if (!request) throw std::runtime_error(why);
  mipsmon::CheckedRun run = mipsmon::check_run(image != nullptr ? image : "", *request);
  return std::make_unique<::lockstep::LockStep>(
      std::make_unique<::lockstep::CommitFeed>(std::move(run.image), run.options));
}

// A call's answer: an exception thrown below becomes an error with its text.
template <typename F>
int guarded(kolu_ref* ref, F f) {
  // A null handle returns the error code without recording a message.
  if (ref == nullptr) return KOLU_REF_ERROR;
  try {
    return f(*ref->step);
  } catch (const std::exception& e) {
    // error records the exception's text and returns the code the caller sees; message() then
    // shows that text.
    return ref->step->error(e.what());
  }
}

}  // namespace

extern "C" {

kolu_ref* kolu_ref_open(const char* image, const char* machine) {
  // Cleared first, so after a successful open, kolu_ref_message(nullptr) returns an empty string.
  open_error.clear();
  try {
    return new kolu_ref(open_reference(image, machine));
  } catch (const std::exception& e) {
    // A null image is passed on as "", so the prefix says why the check failed.
    open_error = std::string("kolu-ref: ") + (image != nullptr ? "" : "no image: ") + e.what();
    return nullptr;
  }
}

void kolu_ref_close(kolu_ref* ref) { delete ref; }

int kolu_ref_commit(kolu_ref* ref, uint32_t pc, uint32_t insn, int32_t wnum, uint32_t wdata) {
  return guarded(ref, [&](::lockstep::LockStep& s) {
    // A negative register number becomes 0, and nullopt marks a commit with no store.
    return s.commit({pc, insn, wnum < 0 ? 0 : wnum, wdata, std::nullopt, 0, 0});
  });
}

int kolu_ref_commit_store(kolu_ref* ref, uint32_t pc, uint32_t insn, int32_t wnum, uint32_t wdata, uint32_t addr,
                          int32_t bytes, uint32_t data) {
  return guarded(ref, [&](::lockstep::LockStep& s) {
    return s.commit({pc, insn, wnum < 0 ? 0 : wnum, wdata, addr, bytes, data});
  });
}

int kolu_ref_write(kolu_ref* ref, uint32_t pc, int32_t wnum, uint32_t wdata) {
  return guarded(ref, [&](::lockstep::LockStep& s) { return s.write(pc, wnum, wdata); });
}

int kolu_ref_exception(kolu_ref* ref, uint32_t code, uint32_t epc) {
  return guarded(ref, [&](::lockstep::LockStep& s) { return s.exception(code, epc); });
}

int kolu_ref_interrupt(kolu_ref* ref, uint32_t epc) {
  return guarded(ref, [&](::lockstep::LockStep& s) { return s.interrupt(epc); });
}

int kolu_ref_finish(kolu_ref* ref) {
  return guarded(ref, [&](::lockstep::LockStep& s) { return s.finish(); });
}

// A null handle gives -1.
int kolu_ref_status(const kolu_ref* ref) { return ref != nullptr ? ref->step->status() : -1; }

uint64_t kolu_ref_checked(const kolu_ref* ref) { return ref != nullptr ? ref->step->checked() : 0; }

const char* kolu_ref_message(const kolu_ref* ref) {
  // With a null handle, the message is why this thread's last kolu_ref_open failed.
  return ref != nullptr ? ref->step->message().c_str() : open_error.c_str();
}

void kolu_ref_set_history(kolu_ref* ref, int32_t instructions) {
  // A negative history length is treated as 0.
  if (ref != nullptr) ref->step->set_history(instructions < 0 ? 0 : static_cast<size_t>(instructions));
}

}  // extern "C"
