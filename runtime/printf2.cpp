// The console formatter. Output is unbuffered: one putchar per character.
#include "runtime/format.h"
#include "runtime/port.h"

namespace kolu {

int errno_ = 0;

// Writes straight to the port with no buffer, so console text appears in call order and is already
// out when the run ends without a flush.
int putchar(int c) {
  port::console_out(static_cast<char>(c));
  return c;
}

// Sinks for fmt::format: console text goes through putchar, error text straight to the port's
// error stream.
static void console_sink(int c) { putchar(c); }
static void error_sink(int c) { port::error_out(static_cast<char>(c)); }

// Always returns 1, not the number of characters written.
int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fmt::VaArgs args{&ap};
  fmt::format(console_sink, fmt, args);
  va_end(ap);
  return 1;
}

int eprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fmt::VaArgs args{&ap};
  fmt::format(error_sink, fmt, args);
  va_end(ap);
  return 1;
}

void puts2(const char* s) {
  while (*s) putchar(static_cast<unsigned char>(*s++));
}

int strlen(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Counts one digit, then one more per nonzero quotient; division truncates toward zero, so a
// negative n counts its magnitude, e.g. fig(-255, 16): q=-15 gives 2, then q=0 stops.
int fig(int n, int base) {
  int digits = 1;
  for (int q = n / base; q != 0; q /= base) ++digits;
  return digits;
}

// Negating in unsigned arithmetic gives INT_MIN the magnitude 2147483648, which int negation
// cannot hold.
unsigned iabs(int n) { return n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n); }

int isgn(int n) { return n < 0 ? 1 : 0; }

void put_ni(int pad, int left, int fill, int upper, int base, int minus, unsigned value) {
  fmt::put_ni(console_sink, pad, left, fill, upper, base, minus, value);
}

void put_ns(int width, int left, int fill, const char* s) { fmt::put_ns(console_sink, width, left, fill, s); }

namespace fmt {

// Recurses on the quotient first so that digits come out most significant first, e.g. 255 in base
// 16: the inner call prints f for 15, then f for the remainder.
void put_digits(Sink out, unsigned value, int base, int upper) {
  if (value >= static_cast<unsigned>(base)) put_digits(out, value / base, base, upper);
  const int d = static_cast<int>(value % base);
  out(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
}

// Prints nothing when n is zero or negative, so callers may pass a pad that is already used up.
static void repeat(Sink out, int c, int n) {
  for (int i = 0; i < n; ++i) out(c);
}

// Left alignment wins over zero fill and pads with spaces after the digits; zero fill goes between
// the sign and the digits; otherwise spaces precede the sign.
void put_ni(Sink out, int pad, int left, int fill, int upper, int base, int minus, unsigned value) {
  if (base < 2 || base > 36) base = 10;
  if (pad > 0 && left) {
    if (minus) out('-');
    put_digits(out, value, base, upper);
    repeat(out, ' ', pad);
  } else if (pad > 0 && fill == '0') {
    if (minus) out('-');
    repeat(out, '0', pad);
    put_digits(out, value, base, upper);
  } else {
    if (pad > 0) repeat(out, ' ', pad);
    if (minus) out('-');
    put_digits(out, value, base, upper);
  }
}

void put_ns(Sink out, int width, int left, int fill, const char* s) {
  const int n = strlen(s);
  // Right alignment pads with the fill character, left alignment always with spaces.
  if (width > n && !left) repeat(out, fill, width - n);
  while (*s) out(static_cast<unsigned char>(*s++));
  if (width > n && left) repeat(out, ' ', width - n);
}

// prec digits of the fraction f (0 <= f < 1), truncated, zero-filled on the left.
static void put_fraction(Sink out, double f, int prec) {
  // E.g. f=0.0625, prec 3: 62.5 truncates to 62, which has two digits, so one zero goes first:
  // 062.
  for (int i = 0; i < prec; ++i) f *= 10.0;
  const unsigned digits = static_cast<unsigned>(f);
  repeat(out, '0', prec - fig(static_cast<int>(digits), 10));
  put_digits(out, digits, 10, 0);
}

// Infinities and NaNs have no digits to print: they print as words in the field.
static bool put_special(Sink out, int width, int left, int fill, double x) {
  const char* word = nullptr;
  // NaN is the only value unequal to itself; anything beyond the largest finite double is an
  // infinity.
  if (x != x) word = "nan";
  else if (x > 1.7976931348623157e308) word = "inf";
  else if (x < -1.7976931348623157e308) word = "-inf";
  if (!word) return false;
  // Zero fill would give 000inf, so words are padded with spaces instead.
  put_ns(out, width, left, fill == '0' ? ' ' : fill, word);
  return true;
}

constexpr double two_31 = 2147483648.0;

void put_f(Sink out, int width, int left, int fill, int prec, double x) {
  if (put_special(out, width, left, fill, x)) return;
  int minus = 0;
  if (x < 0) {
    minus = 1;
    x = -x;
  }
  if (x >= two_31) {  // the integer part would not fit an int
    put_e(out, width, left, fill, prec, minus ? -x : x);
    return;
  }
  const int i = static_cast<int>(x);
  if (prec == 0) {
    put_ni(out, width - fig(i, 10) - minus, left, fill, 0, 10, minus, static_cast<unsigned>(i));
    return;
  }
  // The pad takes off the integer digits, the fraction digits, the point and the sign, e.g. %8.2f
  // of -3.5: 8-1-2-1-1 = 3 spaces, then -3.50.
  put_ni(out, width - fig(i, 10) - prec - minus - 1, left, fill, 0, 10, minus, static_cast<unsigned>(i));
  out('.');
  put_fraction(out, x - i, prec);
}

void put_e(Sink out, int width, int left, int fill, int prec, double x) {
  if (put_special(out, width, left, fill, x)) return;
  int minus = 0;
  if (x < 0) {
    minus = 1;
    x = -x;
  }
  int e = 0;
  if (x != 0) {
    // Scales by ten until one digit precedes the point, counting the steps in the exponent; zero
    // skips the loop and prints the exponent +00.
    while (!(x >= 1.0 && x < 10.0)) {
      if (x < 1.0) {
        x *= 10.0;
        --e;
      } else {
        x /= 10.0;
        ++e;
      }
    }
  }
  const int digit = static_cast<int>(x);
  put_ni(out, width - 1 - minus - 4, left, fill, 0, 10, minus, static_cast<unsigned>(digit));
  if (prec > 0) {
    out('.');
    double f = x - digit;
    for (int k = 0; k < prec; ++k) f *= 10.0;
    if (static_cast<unsigned>(f) == 0) repeat(out, '0', 6);
    else put_fraction(out, x - digit, prec);
  }
  out('e');
  out(e < 0 ? '-' : '+');
  const unsigned mag = iabs(e);
  // The exponent gets at least two digits: e=-5 prints - then 05.
  put_ni(out, 2 - fig(e, 10), 0, '0', 0, 10, 0, mag);
}

}  // namespace fmt
}  // namespace kolu
