// The MIPS legacy NaN encoding (Debian's mipsel ABI): a set high-order
// mantissa bit marks a signalling NaN.
#pragma once

#define HIGH_ORDER_BIT_IS_SET_FOR_SNAN 1
