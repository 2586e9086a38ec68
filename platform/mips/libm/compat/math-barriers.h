// Keep the compiler from folding or dropping an evaluation (as in the C
// library): the value passes through memory it cannot see into.
#pragma once

#define math_opt_barrier(x)            \
  ({                                   \
    __typeof(x) kolu_barrier_ = (x);   \
    __asm__("" : "+m"(kolu_barrier_)); \
    kolu_barrier_;                     \
  })
#define math_force_eval(x)                          \
  ({                                                \
    __typeof(x) kolu_forced_ = (x);                 \
    __asm__ __volatile__("" : : "m"(kolu_forced_)); \
  })
