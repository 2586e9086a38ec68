// Rounding-mode save and restore: a no-op here, as the software double
// arithmetic has only round-to-nearest-even, the mode the code asks for.
#pragma once

#define SET_RESTORE_ROUND_53BIT(mode)
