// The benchmark with its arena nearly used up before the run starts, so that
// the coverage mesh cannot be allocated. The first argument (default 1000) is
// how many bytes of the arena are left free.
#include <stdlib.h>

#include "render/run.h"
#include "runtime/runtime.h"

int main(int argc, char** argv, char** envp) {
  const int left = argc > 1 ? atoi(argv[1]) : 1000;
  kolu::malloc(kolu::heap_size - left);
  return kolu::main(argc, argv, envp);
}
