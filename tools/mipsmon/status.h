// mipsmon's exit statuses: what became of the run, decided once at the end.
#pragma once

namespace mipsmon {

enum Status : int {
  kSuccess = 0,        // the image signalled success and every check passed
  kFailure = 1,        // the image signalled failure
  kBadImage = 2,       // unusable command line, input file or image
  kCpuException = 3,   // a trap that fired, another break, or any other CPU exception
  kBadAccess = 4,      // an access outside the memory map or against its protection
  kLimit = 5,          // the instruction limit was reached
  kEmulatorError = 6,  // the emulator itself failed
  kMismatch = 7,       // success signalled, but the console or the result signature is wrong
  kOutputError = 8,    // an output file (trace, PNG, figures) could not be written
  kUnchecked = 9,      // not run: the image lacks what the checks need, and --no-check was not given
};

// The status in a few words, for the figures.
const char* status_text(int status);

}  // namespace mipsmon
