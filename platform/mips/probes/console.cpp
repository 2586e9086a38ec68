// Console and error streams, the progress port, a division whose divide-by-
// zero trap must stay silent, and the arguments start.S hands to main.
#include "probe.h"

int main(int argc, char** argv, char** envp) {
  probe::out("hello\n");
  probe::err("oops\n");
  for (int i = 0; i < 3; ++i) kolu::port::progress_out('.');
  volatile int a = 84, b = 2;
  probe::out_dec(a / b);
  probe::out(" argc ");
  probe::out_dec(argc);
  probe::out(" envp-argv ");
  probe::out_dec(static_cast<int32_t>(envp - argv));
  probe::out("\n");
  return 0;  // start.S passes this on to exit
}
