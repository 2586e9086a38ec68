#pragma once

namespace kolu {

// The whole benchmark run. Ends through exit: 0 when the result signature is
// the reference value, 1 when it is not. Never returns.
int main(int argc, char** argv, char** envp);

// The timing line's fields from the counter readings t0 and t1, between
// which a counter extended in software wrapped `wraps` times.
struct elapsed {
  int hours, minutes, seconds, total;
};
elapsed elapsed_time(int t0, int t1, unsigned wraps = 0);

}  // namespace kolu
