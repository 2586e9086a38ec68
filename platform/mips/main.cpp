// The names start.S calls, bound to the benchmark.
#include "render/run.h"
#include "runtime/runtime.h"

int main(int argc, char** argv, char** envp) { return kolu::main(argc, argv, envp); }

extern "C" [[noreturn]] void exit(int status) { kolu::exit(status); }
