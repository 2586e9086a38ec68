// No SVID error-handling compatibility entry points.
#pragma once

#define LIBM_SVID_COMPAT 0
