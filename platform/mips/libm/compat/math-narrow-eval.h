// Doubles are evaluated in double precision: nothing to narrow.
#pragma once

#define math_narrow_eval(x) (x)
