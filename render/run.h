#pragma once

namespace kolu {

// The whole benchmark run. Ends through exit: 0 when the result signature is
// the reference value, 1 when it is not. Never returns.
int main(int argc, char** argv, char** envp);

// The timing line's fields from the counter readings t0 and t1, between
// which a counter extended in software wrapped `wraps` times.  Equal
// readings without a wrap mean the counter did not move: a core whose
// Count is stopped or missing (reads 0), not an interval of no time.
struct elapsed {
  int hours, minutes, seconds, total;
  bool counter_still = false;
};
elapsed elapsed_time(int t0, int t1, unsigned wraps = 0);

// The timing line: " Total time took H:M:S(S)." and, for a counter that
// did not move, " Count did not move." after it on the same line.
void print_timing(const elapsed& e);

}  // namespace kolu
