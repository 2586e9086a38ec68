// The public name of each function (cos, exp, pow), without the C
// library's _Float32x/_Float64 aliases.
#pragma once

#define libm_alias_double(from, to) extern __typeof(from) to __attribute__((alias(#from)));
