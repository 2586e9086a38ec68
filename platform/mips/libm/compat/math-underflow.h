// Raising the underflow flag changes no value; there are no flags here.
#pragma once

#define math_check_force_underflow(x) ((void)(x))
