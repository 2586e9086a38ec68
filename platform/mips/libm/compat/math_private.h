// The few internal names of the C library's mathematics sources that its
// cos, exp and pow use, for building them outside the C library.
#pragma once

#include <errno.h>

#define attribute_hidden __attribute__((visibility("hidden")))
// Only the public names are needed (libm-alias-double.h).
#define hidden_def(name)
#define strong_alias(name, alias)
#define __set_errno(e) (errno = (e))
