// The math library on the machine: results as bit patterns, and errno as its
// error paths set it through the thread pointer.
#include "probe.h"

extern "C" {
double exp(double);
double cos(double);
double pow(double, double);
double sqrt(double);
extern __thread int errno;
extern char __tls_base[], __tls_end[];
}

namespace {

// NaNs print as "nan": their bit patterns differ between MIPS's legacy
// encoding and other machines'.
void show(const char* name, double v) {
  uint64_t bits;
  __builtin_memcpy(&bits, &v, sizeof bits);
  probe::out(name);
  probe::out(" ");
  if (v != v) {
    probe::out("nan");
  } else {
    probe::out_hex(bits);
  }
  probe::out(" errno ");
  probe::out_dec(errno);
  probe::out("\n");
  errno = 0;
}

}  // namespace

int main(int, char**, char**) {
  volatile double one = 1.0, two = 2.0, big = 1000.0, minus = -1.0;
  volatile double base = 2.5, power = 3.5;
  show("exp(1)", exp(one));
  show("cos(1)", cos(one));
  show("pow(2.5,3.5)", pow(base, power));
  show("sqrt(2)", sqrt(two));
  show("exp(1000)", exp(big));
  show("sqrt(-1)", sqrt(minus));
  const char* where = reinterpret_cast<const char*>(&errno);
  probe::out(where >= __tls_base && where < __tls_end ? "errno in TLS block\n"
                                                     : "errno elsewhere\n");
  return 0;
}
