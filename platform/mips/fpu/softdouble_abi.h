// The libgcc soft-float entry points for doubles, and sqrt (see
// softdouble.cpp): o32 passes a double in a pair of integer registers.
// The image links these before libgcc, whose hard-float build defines some
// of the same names with FPU instructions.  On MIPS they have their own names; on the host a
// prefix keeps them apart from the host's libm and libgcc.
#pragma once

#if defined(__mips__)
#define KOLU_SOFTDOUBLE_ABI(name) name
#else
#define KOLU_SOFTDOUBLE_ABI(name) kolu_host_##name
#endif

extern "C" {

double KOLU_SOFTDOUBLE_ABI(__adddf3)(double a, double b);
double KOLU_SOFTDOUBLE_ABI(__subdf3)(double a, double b);
double KOLU_SOFTDOUBLE_ABI(__muldf3)(double a, double b);
double KOLU_SOFTDOUBLE_ABI(__divdf3)(double a, double b);
double KOLU_SOFTDOUBLE_ABI(__negdf2)(double a);
int KOLU_SOFTDOUBLE_ABI(__eqdf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__nedf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__ltdf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__ledf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__gtdf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__gedf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__unorddf2)(double a, double b);
int KOLU_SOFTDOUBLE_ABI(__fixdfsi)(double a);
unsigned KOLU_SOFTDOUBLE_ABI(__fixunsdfsi)(double a);
long long KOLU_SOFTDOUBLE_ABI(__fixdfdi)(double a);
unsigned long long KOLU_SOFTDOUBLE_ABI(__fixunsdfdi)(double a);
double KOLU_SOFTDOUBLE_ABI(__floatsidf)(int v);
double KOLU_SOFTDOUBLE_ABI(__floatunsidf)(unsigned v);
double KOLU_SOFTDOUBLE_ABI(__floatdidf)(long long v);
double KOLU_SOFTDOUBLE_ABI(__floatundidf)(unsigned long long v);
double KOLU_SOFTDOUBLE_ABI(sqrt)(double a);
double KOLU_SOFTDOUBLE_ABI(__ieee754_sqrt)(double a);

}  // extern "C"
