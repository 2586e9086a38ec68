// Mathematical entry points: each hands its arguments unchanged to the
// platform's mathematics library and returns the result unchanged.
#include "runtime/runtime.h"

extern "C" {
// Declared at global scope with C linkage, so the qualified calls below reach the platform
// library's functions and not the kolu functions of the same names.
double acos(double);
double asin(double);
double atan(double);
double atan2(double, double);
double cos(double);
double sin(double);
double tan(double);
double cosh(double);
double sinh(double);
double tanh(double);
double acosh(double);
double asinh(double);
double atanh(double);
double exp(double);
// frexp and modf write through their pointer argument; the wrappers hand that pointer on
// unchanged.
double frexp(double, int*);
double ldexp(double, int);
double log(double);
double log10(double);
double modf(double, double*);
double pow(double, double);
double sqrt(double);
double ceil(double);
double fabs(double);
double floor(double);
double fmod(double, double);
double round(double);
double trunc(double);
double scalbn(double, int);
}

namespace kolu {

// Each call is qualified with ::; unqualified, lookup inside namespace kolu would find the wrapper
// itself, and the wrapper would call itself without end.
double acos(double x) { return ::acos(x); }
double asin(double x) { return ::asin(x); }
double atan(double x) { return ::atan(x); }
double atan2(double y, double x) { return ::atan2(y, x); }
double cos(double x) { return ::cos(x); }
double sin(double x) { return ::sin(x); }
double tan(double x) { return ::tan(x); }
double cosh(double x) { return ::cosh(x); }
double sinh(double x) { return ::sinh(x); }
double tanh(double x) { return ::tanh(x); }
double acosh(double x) { return ::acosh(x); }
double asinh(double x) { return ::asinh(x); }
double atanh(double x) { return ::atanh(x); }
double exp(double x) { return ::exp(x); }
double frexp(double x, int* e) { return ::frexp(x, e); }
double ldexp(double x, int e) { return ::ldexp(x, e); }
double log(double x) { return ::log(x); }
double log10(double x) { return ::log10(x); }
double modf(double x, double* i) { return ::modf(x, i); }
double pow(double x, double y) { return ::pow(x, y); }
// sqrt has no wrapper here: runtime.h defines kolu::sqrt inline on __builtin_sqrt.
double ceil(double x) { return ::ceil(x); }
double fabs(double x) { return ::fabs(x); }
double floor(double x) { return ::floor(x); }
double fmod(double x, double y) { return ::fmod(x, y); }
double round(double x) { return ::round(x); }
double trunc(double x) { return ::trunc(x); }
// The jumpto__ names forward to sqrt, fabs and scalbn; scalbn is reached only through
// jumpto__scalbn, since namespace kolu has no scalbn of its own.
double jumpto__ieee754_sqrt(double x) { return ::sqrt(x); }
double jumpto__fabs(double x) { return ::fabs(x); }
double jumpto__scalbn(double x, int n) { return ::scalbn(x, n); }

}  // namespace kolu
