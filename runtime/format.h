// The formatting engine behind printf, generic in where its arguments come
// from and where its characters go, so that the console, the error stream and
// the tests share one implementation.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "runtime/runtime.h"

namespace kolu::fmt {

using Sink = void (*)(int c);

// Arguments of a real variadic call.
struct VaArgs {
  va_list* ap;
  int next_int() { return va_arg(*ap, int); }
  double next_double() { return va_arg(*ap, double); }
  const char* next_str() { return va_arg(*ap, const char*); }
};

// Field widths and precisions beyond this are cut to it, so that no format
// can ask for an unbounded amount of padding.
constexpr int max_width = 10000;

void put_digits(Sink out, unsigned value, int base, int upper);
void put_ni(Sink out, int pad, int left, int fill, int upper, int base, int minus, unsigned value);
void put_ns(Sink out, int width, int left, int fill, const char* s);
void put_f(Sink out, int width, int left, int fill, int prec, double x);
void put_e(Sink out, int width, int left, int fill, int prec, double x);

inline int read_number(const char*& p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < max_width) n = n * 10 + (*p - '0');
    ++p;
  }
  return n < max_width ? n : max_width;
}

template <class Args>
void format(Sink out, const char* p, Args& args) {
  for (;;) {
    const char c = *p;
    if (c == '\0') return;
    ++p;
    if (c != '%') {
      out(static_cast<unsigned char>(c));
      continue;
    }
    int left = 0;
    int fill = ' ';
    int width = 0;
    int prec = 6;
    if (*p == '%') {
      out('%');
      ++p;
      continue;
    }
    if (*p == '-') {
      left = 1;
      ++p;
    }
    if (*p == '0') {
      fill = '0';
      ++p;
    }
    if (*p >= '1' && *p <= '9') width = read_number(p);
    if (*p == '.') {
      ++p;
      prec = read_number(p);
      if (prec >= 10) prec = 9;
    }
    if (*p == 'l') ++p;
    const char conv = *p;
    if (conv == '\0') return;
    ++p;
    switch (conv) {
      case 'd':
      case 'x':
      case 'X': {
        const int v = args.next_int();
        const int base = conv == 'd' ? 10 : 16;
        put_ni(out, width - fig(v, base) - isgn(v), left, fill, conv == 'X', base, isgn(v), iabs(v));
        break;
      }
      case 'c': {
        const char buf[2] = {static_cast<char>(args.next_int() & 0xff), '\0'};
        put_ns(out, width, left, fill, buf);
        break;
      }
      case 's': {
        const char* s = args.next_str();
        put_ns(out, width, left, fill, s ? s : "(null)");
        break;
      }
      case 'f':
        put_f(out, width, left, fill, prec, args.next_double());
        break;
      case 'e':
        put_e(out, width, left, fill, prec, args.next_double());
        break;
      default:
        break;  // unknown conversions print nothing and take no argument
    }
  }
}

}  // namespace kolu::fmt
