// The console formatter with any format and any argument words: no crash, no
// hang, a bounded amount of output, and exactly the arguments that the
// format's conversions call for, in their order.
//
// Input: the format up to the first NUL byte (the whole input when there is
// none), then up to 20 argument words, 4 bytes each, little-endian; a
// trailing partial word is dropped.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "runtime/format.h"

namespace {

constexpr int max_words = 20;

const std::string long_text(300, 'k');
const char* const strings[] = {"", "x", "kolu", nullptr, long_text.c_str()};
constexpr unsigned n_strings = sizeof strings / sizeof strings[0];

// The arguments of one call, served from a bounded array of words. Position
// 0 is the format itself, so a double starts at the next even position. A
// word past the end reads as 0 and is counted as an over-read.
struct word_args {
  const uint32_t* words;
  int n;
  int pos = 1;
  int overreads = 0;
  std::string asked;  // i: one word, f: a double, s: a string

  uint32_t word() {
    uint32_t v = 0;
    if (pos <= n) v = words[pos - 1];
    else ++overreads;
    ++pos;
    return v;
  }
  int next_int() {
    asked += 'i';
    return static_cast<int>(word());
  }
  double next_double() {
    asked += 'f';
    if (pos % 2 != 0) ++pos;
    const uint64_t lo = word();
    const uint64_t hi = word();
    const uint64_t bits = lo | hi << 32;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
  }
  const char* next_str() {
    asked += 's';
    return strings[word() % n_strings];
  }
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// The arguments that the format's conversions take, read off the format on
// its own (flags in the order -, 0, width, precision, l).
std::string conversions(const char* p) {
  std::string kinds;
  while (*p) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    if (*p == '-') ++p;
    if (*p == '0') ++p;
    if (*p >= '1' && *p <= '9')
      while (digit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (digit(*p)) ++p;
    }
    if (*p == 'l') ++p;
    if (!*p) break;
    switch (*p++) {
      case 'd': case 'x': case 'X': case 'c': kinds += 'i'; break;
      case 's': kinds += 's'; break;
      case 'e': case 'f': kinds += 'f'; break;
      default: break;
    }
  }
  return kinds;
}

// Argument words those conversions use, alignment gaps included.
int words_needed(const std::string& kinds) {
  int pos = 1;
  for (char k : kinds) {
    if (k == 'f') pos += 1 + (pos % 2 != 0) + 1;
    else ++pos;
  }
  return pos - 1;
}

size_t out_bytes;
size_t out_limit;

void sink(int) {
  if (++out_bytes > out_limit) {
    fprintf(stderr, "output passed its bound of %zu bytes\n", out_limit);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t flen = nul ? static_cast<size_t>(nul - data) : size;
  const std::string format(reinterpret_cast<const char*>(data), flen);
  const size_t rest = nul ? size - flen - 1 : 0;

  uint32_t words[max_words] = {};
  const int n = static_cast<int>(rest / 4 < max_words ? rest / 4 : max_words);
  for (int i = 0; i < n; ++i) memcpy(&words[i], nul + 1 + 4 * i, 4);  // the host is little-endian

  // Every % starts at most one field, and no field is wider than the width
  // limit plus the longest thing a conversion prints without padding.
  size_t percents = 0;
  for (char c : format) percents += c == '%';
  out_bytes = 0;
  out_limit = format.size() + percents * (kolu::fmt::max_width + long_text.size() + 64);

  word_args args{words, n, 1, 0, {}};
  kolu::fmt::format(sink, format.c_str(), args);

  const std::string want = conversions(format.c_str());
  if (args.asked != want) {
    fprintf(stderr, "took arguments '%s', the conversions call for '%s'\n", args.asked.c_str(), want.c_str());
    abort();
  }
  // With as many words as the format needs, nothing may be read past them.
  if (args.overreads != 0 && words_needed(want) <= n) {
    fprintf(stderr, "read %d words past the %d given\n", args.overreads, n);
    abort();
  }
  return 0;
}
