// The few internal names of the C library's mathematics sources that its
// cos, exp and pow use, for building them outside the C library.
#pragma once

#include <errno.h>

#define attribute_hidden __attribute__((visibility("hidden")))
// Only the public names are needed (libm-alias-double.h).
#define hidden_def(name)
// The C library's internal names (__ieee754_exp, __ieee754_pow) too: its
// libm.a, which the FPU images link for the functions not built here
// (cosh, sinh...), then finds them here rather than in its own exp and pow.
#define strong_alias(name, aliasname) extern __typeof(name) aliasname __attribute__((alias(#name)));
#define __set_errno(e) (errno = (e))
