// The machine runtime: console formatter, arena, counter, end of run and the
// mathematical entry points. Everything here is built on runtime/port.h.
//
// The names follow the C library's on purpose; they live in namespace kolu so
// that on a hosted build they never meet the platform's own.
#pragma once

#include <stdint.h>

namespace kolu {

// ---- console formatter -------------------------------------------------

// Prints fmt with the conversions %d %x %X %c %s %e %f (flags '-', '0',
// width, precision) and returns 1. Every character goes through putchar.
int printf(const char* fmt, ...);

// One console character; returns it.
int putchar(int c);

// The bytes of s without a trailing newline.
void puts2(const char* s);

int strlen(const char* s);

// Number of digits of n in the given base (at least 1).
int fig(int n, int base);

// Magnitude of n. Unsigned so that the most negative int has one too.
unsigned iabs(int n);

// 1 when n is negative, else 0.
int isgn(int n);

// Prints value (a magnitude) in base with pad padding characters, an optional
// minus sign, a fill character and upper-case digits on request.
void put_ni(int pad, int left, int fill, int upper, int base, int minus, unsigned value);

// Prints s in a field of width characters.
void put_ns(int width, int left, int fill, const char* s);

// printf's twin for the standard error stream.
int eprintf(const char* fmt, ...);

// The error number that the frame-buffer layer clears and the out-of-memory
// report prints.
extern int errno_;

// ---- machine services --------------------------------------------------

// The cycle counter; the argument is ignored.
int timer(int);
int time(int);
// Wraps of the counter between the last two timer readings (see port.h).
unsigned timer_wraps();

// Ends the run: success for 0, failure otherwise. Does not return.
[[noreturn]] void exit(int status);

// The bump arena.
constexpr int heap_size = 50000;
extern unsigned char heap[heap_size];
extern int heap_p;
void* malloc(int size);
void free(void* p);

// One byte to the progress port.
void progress(uint8_t byte);

// ---- mathematical entry points -------------------------------------------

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
double frexp(double, int*);
double ldexp(double, int);
double log(double);
double log10(double);
double modf(double, double*);
double pow(double, double);
// The square root is correctly rounded on every IEEE machine, so the
// compiler's own (the FPU instruction where there is one) is the library's.
inline double sqrt(double x) { return __builtin_sqrt(x); }
double ceil(double);
double fabs(double);
double floor(double);
double fmod(double, double);
double round(double);
double trunc(double);
double jumpto__ieee754_sqrt(double);
double jumpto__fabs(double);
double jumpto__scalbn(double, int);

}  // namespace kolu
