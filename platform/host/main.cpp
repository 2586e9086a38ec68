// Host start-up: the process's main hands over to the benchmark's.
#include "render/run.h"

int main(int argc, char** argv, char** envp) { return kolu::main(argc, argv, envp); }
