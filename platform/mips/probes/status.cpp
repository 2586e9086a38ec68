// Ends the run with exit(STATUS).
#include "probe.h"

extern "C" [[noreturn]] void exit(int status);

int main(int, char**, char**) {
  probe::out("bye\n");
  exit(STATUS);
}
