// The benchmark with all but 1000 bytes of its arena taken before the run,
// so that the coverage mesh cannot be allocated.
#include "render/run.h"
#include "runtime/runtime.h"

int main(int argc, char** argv, char** envp) {
  kolu::malloc(kolu::heap_size - 1000);
  return kolu::main(argc, argv, envp);
}

extern "C" [[noreturn]] void exit(int status) { kolu::exit(status); }
