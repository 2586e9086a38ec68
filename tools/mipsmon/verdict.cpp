#include "tools/mipsmon/verdict.h"

#include "tools/mipsmon/machine/machine_core.h"

namespace mipsmon {

const char* status_text(int status) {
  switch (status) {
    case kSuccess: return "success";
    case kFailure: return "failure signalled by the image";
    case kBadImage: return "unusable image or input";
    case kCpuException: return "CPU exception or trap";
    case kBadAccess: return "bad memory access";
    case kLimit: return "instruction limit reached";
    case kMismatch: return "result differs from the reference";
    case kOutputError: return "an output could not be written";
    case kUnchecked: return "the image cannot be checked";
    default: return "emulator error";
  }
}

Judgement judge(const Evidence& e) {
  const RunResult& run = *e.run;
  Judgement j{run.status, "not checked", {}, {}};
  if (!run.message.empty())
    j.lines.push_back(run.message + (run.status == kLimit && run.message.starts_with("instruction limit")
                                       ? " (--max-insns N sets another limit, 0 none)"
                                       : ""));
  const bool ended_well = run.status == kSuccess;
  bool console_ok = true, signature_ok = true;
  if (e.console && ended_well) {
    const Verdict& v = *e.console;
    console_ok = v.ok;
    if (!v.ok)
      j.lines.push_back("the console differs from the reference transcript at line " + std::to_string(v.line) +
                        ", column " + std::to_string(v.column) + ": " + v.detail);
  }
  // The signature is judged whenever the run got far enough to have one:
  // after a failure exit it tells why the image failed itself.
  if (e.signature_expected && (ended_well || run.status == kFailure)) {
    if (!run.stats.signature) {
      signature_ok = false;
      j.lines.push_back("the image has no result signature (symbol kolu_signature): the run cannot be validated");
    } else if (*run.stats.signature != *e.signature_expected) {
      signature_ok = false;
      j.lines.push_back("the result signature " + hex(*run.stats.signature) + " differs from the reference " +
                        hex(*e.signature_expected) + ": a traced colour or the picture is wrong");
    }
  }
  // A correct run writes nothing on the error stream: whatever it wrote
  // there is a complaint (a fault, a signature mismatch) to heed.
  const bool errors_quiet = run.stats.error_bytes == 0;
  if (ended_well && (e.console || e.signature_expected) && !errors_quiet && console_ok && signature_ok)
    j.lines.push_back("the image wrote " + std::to_string(run.stats.error_bytes) +
                      " bytes on the error stream: the run cannot be validated");
  if (ended_well && (e.console || e.signature_expected)) {
    if (!console_ok || !signature_ok || !errors_quiet) {
      j.status = kMismatch;
      j.check = !console_ok     ? "console differs from the reference"
                : !signature_ok ? "signature differs from the reference"
                                : "the image wrote on the error stream";
    } else if (!e.output_errors.empty()) {
      j.check = "validated";  // the run was right; the one line is the output's
    } else {
      j.check = "validated";
      j.notes.push_back(e.signature_expected ? "console and result signature validated against the reference"
                                             : "console validated against the reference transcript");
    }
  }
  for (const std::string& err : e.output_errors)
    if (err != run.message) j.lines.push_back(err);  // a write that ended the run is said once
  if (!e.output_errors.empty() && j.status == kSuccess) j.status = kOutputError;
  return j;
}

}  // namespace mipsmon
