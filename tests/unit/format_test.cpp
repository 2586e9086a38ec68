// The console formatter: conversions, flags, widths and precisions, and the
// helpers it is built from.
#include <limits.h>

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "tests/capture_port.h"

namespace kolu {
namespace {

const std::string& console() { return test::machine().console; }

class Formatter : public ::testing::Test {
 protected:
  void SetUp() override { test::reset(); }
};

// ---- conversions of one int word ---------------------------------------

struct int_case {
  const char* format;
  int value;
  std::string expected;
};

void PrintTo(const int_case& c, std::ostream* os) { *os << '"' << c.format << "\" " << c.value; }

class IntConversion : public ::testing::TestWithParam<int_case> {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_P(IntConversion, PrintsExpectedText) {
  const int_case& c = GetParam();
  EXPECT_EQ(printf(c.format, c.value), 1);
  EXPECT_EQ(console(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, IntConversion,
    ::testing::Values(int_case{"%d", 0, "0"}, int_case{"%d", -42, "-42"}, int_case{"%d", 7, "7"},
                      int_case{"%5d", -42, "  -42"}, int_case{"%05d", -42, "-0042"},
                      int_case{"%-5d", -42, "-42  "}, int_case{"%-05d", -42, "-42  "},
                      int_case{"[%6d]", 123, "[   123]"}, int_case{"%2d", 12345, "12345"},
                      int_case{"%ld", 123, "123"}, int_case{"%5.3d", 42, "   42"},
                      int_case{"%d", INT_MAX, "2147483647"},
                      // The most negative int keeps its full magnitude.
                      int_case{"%d", INT_MIN, "-2147483648"},
                      int_case{"%12d", INT_MIN, " -2147483648"}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, IntConversion,
    ::testing::Values(int_case{"%x", 255, "ff"}, int_case{"%X", 255, "FF"}, int_case{"%04x", 26, "001a"},
                      int_case{"%x", -255, "-ff"}, int_case{"%X", 0xABCDEF, "ABCDEF"},
                      int_case{"%x", 0, "0"}, int_case{"%x", INT_MIN, "-80000000"},
                      int_case{"%-4X|", 10, "A   |"}));

INSTANTIATE_TEST_SUITE_P(Character, IntConversion,
                         ::testing::Values(int_case{"%c", 65, "A"}, int_case{"%3c", 65, "  A"},
                                           int_case{"%-3c", 65, "A  "}, int_case{"%03c", 65, "00A"},
                                           // only the low byte of the word is printed
                                           int_case{"%c", 0x141, "A"}, int_case{"%c", 11, "\v"}));

INSTANTIATE_TEST_SUITE_P(
    FormatSyntax, IntConversion,
    ::testing::Values(
        // %% prints one % and takes no argument
        int_case{"%%%d", 5, "%5"}, int_case{"100%%", 0, "100%"},
        // unknown conversions print nothing and take no argument
        int_case{"%q%d", 5, "5"}, int_case{"a%yb%d", 9, "ab9"},
        // after a 0 flag a minus sign is the (unknown) conversion character
        int_case{"%0-5d%d", 7, "5d7"},
        // a format that ends inside a conversion ends the call
        int_case{"ab%5", 1, "ab"}, int_case{"ab%-", 1, "ab"}, int_case{"ab%05.", 1, "ab"},
        // plain text passes unchanged, and the timing line has no padding
        int_case{"x\ty\n", 0, "x\ty\n"},
        // a huge width is cut to 10000 characters instead of running away
        int_case{"%99999999999d", 7, std::string(9999, ' ') + "7"},
        int_case{"%-99999999999d|", 7, "7" + std::string(9999, ' ') + "|"}));

TEST_F(Formatter, TimingLineHasNoPadding) {
  printf(" Total time took %d:%d:%d(%d).\n", 101, 42, 3, 366123);
  EXPECT_EQ(console(), " Total time took 101:42:3(366123).\n");
}

TEST_F(Formatter, UnknownConversionsTakeNoArgument) {
  printf("%q%d %y%d %0-5d%d", 5, 6, 7);
  EXPECT_EQ(console(), "5 6 5d7");
}

TEST_F(Formatter, ArgumentsAreTakenInOrderAcrossKinds) {
  printf("%d %s %f %c %e|", 1, "two", 3.5, 'x', 0.25);
  EXPECT_EQ(console(), "1 two 3.500000 x 2.500000e-01|");
}

// ---- strings ----------------------------------------------------------

struct str_case {
  const char* format;
  const char* value;
  const char* expected;
};

void PrintTo(const str_case& c, std::ostream* os) { *os << '"' << c.format << "\" \"" << c.value << '"'; }

class StringConversion : public ::testing::TestWithParam<str_case> {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_P(StringConversion, PrintsExpectedText) {
  const str_case& c = GetParam();
  printf(c.format, c.value);
  EXPECT_EQ(console(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, StringConversion,
    ::testing::Values(str_case{"%s", "hello", "hello"}, str_case{"%3s", "hello", "hello"},
                      str_case{"%8s", "abc", "     abc"}, str_case{"%-6s|", "abc", "abc   |"},
                      str_case{"%06s", "abc", "000abc"}, str_case{"%.1s", "abc", "abc"},
                      str_case{"[%s]", "", "[]"}, str_case{"%3s", "", "   "}));

// ---- %f and %e --------------------------------------------------------

struct double_case {
  const char* format;
  double value;
  const char* expected;
};

void PrintTo(const double_case& c, std::ostream* os) { *os << '"' << c.format << "\" " << c.value; }

class DoubleConversion : public ::testing::TestWithParam<double_case> {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_P(DoubleConversion, PrintsExpectedText) {
  const double_case& c = GetParam();
  printf(c.format, c.value);
  EXPECT_EQ(console(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixed, DoubleConversion,
    ::testing::Values(double_case{"%f", 2.5, "2.500000"}, double_case{"%.2f", 3.75, "3.75"},
                      double_case{"%.0f", 3.75, "3"}, double_case{"%8.2f", 3.75, "    3.75"},
                      double_case{"%08.2f", -3.75, "-0003.75"}, double_case{"%f", 0.0, "0.000000"},
                      double_case{"%.3f", 2.0, "2.000"},
                      // a precision above 9 is cut to 9
                      double_case{"%.12f", 0.5, "0.500000000"},
                      // digits are truncated, never rounded: 0.999 -> 99.9 -> 99
                      double_case{"%.2f", 0.999, "0.99"}, double_case{"%.1f", 2.96, "2.9"},
                      // 0.05 is a little above 1/20: 0.5 after one step, 5 after two
                      double_case{"%.2f", 0.05, "0.05"},
                      // 1.005 is a little below: its fraction truncates to 0 and is
                      // zero-filled to the precision
                      double_case{"%.2f", 1.005, "1.00"},
                      // a fraction with fewer digits than the precision gets zeros after the point
                      double_case{"%.3f", 1.05, "1.050"},
                      double_case{"%.1f", 2147483647.5, "2147483647.5"},
                      // precisions one below, at and one above the cut at 9
                      double_case{"%.8f", 0.123456789123, "0.12345678"},
                      double_case{"%.9f", 0.123456789123, "0.123456789"},
                      double_case{"%.10f", 0.123456789123, "0.123456789"},
                      // widths around the length of the value: 3.75 takes 4 characters,
                      // -3.75 takes 5, and 3 or -3 without a fraction 1 or 2
                      double_case{"%3.2f", 3.75, "3.75"}, double_case{"%4.2f", 3.75, "3.75"},
                      double_case{"%5.2f", 3.75, " 3.75"}, double_case{"%5.2f", -3.75, "-3.75"},
                      double_case{"%6.2f", -3.75, " -3.75"}, double_case{"%05.2f", 3.75, "03.75"},
                      double_case{"%06.2f", -3.75, "-03.75"}, double_case{"%1.0f", 3.75, "3"},
                      double_case{"%2.0f", 3.75, " 3"}, double_case{"%2.0f", -3.75, "-3"},
                      double_case{"%3.0f", -3.75, " -3"}, double_case{"%02.0f", -3.75, "-3"},
                      double_case{"%03.0f", -3.75, "-03"}));

INSTANTIATE_TEST_SUITE_P(
    Exponent, DoubleConversion,
    ::testing::Values(double_case{"%e", 2.5, "2.500000e+00"}, double_case{"%e", 0.25, "2.500000e-01"},
                      double_case{"%e", -2.5, "-2.500000e+00"}, double_case{"%e", 0.0, "0.000000e+00"},
                      double_case{"%e", 0.0625, "6.250000e-02"}, double_case{"%e", 12345.678, "1.234567e+04"},
                      double_case{"%.2e", 2.5, "2.50e+00"},
                      // a zero fraction is six zeros whatever the precision, also one
                      // that truncates to zero only at the precision
                      double_case{"%.2e", 1.0, "1.000000e+00"}, double_case{"%.2e", 1.0099, "1.000000e+00"},
                      // and one that reaches only the precision's last digit is not zero
                      double_case{"%.2e", 1.011, "1.01e+00"}, double_case{"%e", 1.0000011, "1.000001e+00"},
                      // precision 0: no point and no fraction
                      double_case{"%.0e", 2.5, "2e+00"}, double_case{"%e", 9.5, "9.500000e+00"},
                      // the padding is the width less the digit, the sign and 4
                      double_case{"%13e", 2.5, "        2.500000e+00"},
                      double_case{"%13e", -2.5, "       -2.500000e+00"},
                      // so the first pad is at width 6, or 7 with a sign
                      double_case{"%5e", 2.5, "2.500000e+00"}, double_case{"%6e", 2.5, " 2.500000e+00"},
                      double_case{"%6e", -2.5, "-2.500000e+00"}, double_case{"%7e", -2.5, " -2.500000e+00"},
                      double_case{"%06e", 2.5, "02.500000e+00"}, double_case{"%07e", -2.5, "-02.500000e+00"},
                      // precisions one below, at and one above the cut at 9
                      double_case{"%.8e", 1.23456789123, "1.23456789e+00"},
                      double_case{"%.9e", 1.23456789123, "1.234567891e+00"},
                      double_case{"%.10e", 1.23456789123, "1.234567891e+00"},
                      double_case{"%.9e", 1.0, "1.000000e+00"},
                      // the exponent takes at least two digits, more when it needs them
                      double_case{"%e", 1e-10, "1.000000e-10"}, double_case{"%e", 1e100, "1.000000e+100"}));

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, DoubleConversion,
    ::testing::Values(
        // an integer part that does not fit an int prints as %e would
        double_case{"%f", 1e10, "1.000000e+10"}, double_case{"%f", -3e9, "-3.000000e+09"},
        double_case{"%f", 2147483648.0, "2.147483e+09"},
        // in a field padded as %e pads it
        double_case{"%15f", 1e10, "          1.000000e+10"},
        // infinities and NaNs print as words in the field
        double_case{"%f", std::numeric_limits<double>::infinity(), "inf"},
        double_case{"%f", -std::numeric_limits<double>::infinity(), "-inf"},
        double_case{"%f", std::numeric_limits<double>::quiet_NaN(), "nan"},
        double_case{"%e", std::numeric_limits<double>::infinity(), "inf"},
        double_case{"%e", -std::numeric_limits<double>::infinity(), "-inf"},
        double_case{"%e", std::numeric_limits<double>::quiet_NaN(), "nan"},
        double_case{"%6f", std::numeric_limits<double>::infinity(), "   inf"},
        double_case{"%-6e|", -std::numeric_limits<double>::infinity(), "-inf  |"}));

TEST_F(Formatter, HugePrecisionIsCutToNine) {
  printf("%.99999999999f", 0.5);
  EXPECT_EQ(console(), "0.500000000");
}

// ---- helpers ----------------------------------------------------------

TEST(FormatterHelpers, FigCountsDigitsOfTheMagnitude) {
  EXPECT_EQ(fig(0, 10), 1);
  EXPECT_EQ(fig(9, 10), 1);
  EXPECT_EQ(fig(10, 10), 2);
  EXPECT_EQ(fig(-42, 10), 2);
  EXPECT_EQ(fig(-9, 10), 1);
  EXPECT_EQ(fig(255, 16), 2);
  EXPECT_EQ(fig(256, 16), 3);
  EXPECT_EQ(fig(INT_MAX, 10), 10);
  EXPECT_EQ(fig(INT_MIN, 10), 10);
  EXPECT_EQ(fig(INT_MIN, 16), 8);
}

TEST(FormatterHelpers, IabsAndIsgn) {
  EXPECT_EQ(iabs(0), 0u);
  EXPECT_EQ(iabs(5), 5u);
  EXPECT_EQ(iabs(-5), 5u);
  EXPECT_EQ(iabs(INT_MAX), 2147483647u);
  EXPECT_EQ(iabs(INT_MIN), 2147483648u);
  EXPECT_EQ(isgn(-1), 1);
  EXPECT_EQ(isgn(INT_MIN), 1);
  EXPECT_EQ(isgn(0), 0);
  EXPECT_EQ(isgn(1), 0);
}

TEST(FormatterHelpers, Strlen) {
  EXPECT_EQ(kolu::strlen(""), 0);
  EXPECT_EQ(kolu::strlen("abc"), 3);
}

struct ni_case {
  int pad, left, fill, upper, base, minus;
  unsigned value;
  const char* expected;
};

void PrintTo(const ni_case& c, std::ostream* os) {
  *os << "pad " << c.pad << " left " << c.left << " fill '" << static_cast<char>(c.fill) << "' upper " << c.upper
      << " base " << c.base << " minus " << c.minus << " value " << c.value;
}

class PutNi : public ::testing::TestWithParam<ni_case> {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_P(PutNi, PrintsSignPaddingAndDigits) {
  const ni_case& c = GetParam();
  put_ni(c.pad, c.left, c.fill, c.upper, c.base, c.minus, c.value);
  EXPECT_EQ(console(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PutNi,
    ::testing::Values(ni_case{3, 0, ' ', 0, 10, 1, 42, "   -42"}, ni_case{3, 0, '0', 0, 10, 1, 42, "-00042"},
                      // left-justified padding is spaces whatever the fill
                      ni_case{3, 1, '0', 0, 10, 1, 42, "-42   "}, ni_case{0, 0, ' ', 0, 10, 1, 42, "-42"},
                      ni_case{-2, 0, '0', 0, 10, 0, 42, "42"}, ni_case{0, 0, ' ', 0, 10, 0, 0, "0"},
                      ni_case{0, 0, ' ', 0, 16, 0, 0xabc, "abc"}, ni_case{0, 0, ' ', 1, 16, 0, 0xabc, "ABC"},
                      ni_case{0, 0, ' ', 0, 10, 1, 2147483648u, "-2147483648"},
                      ni_case{0, 0, ' ', 0, 10, 0, 4294967295u, "4294967295"},
                      // a base outside 2 to 36 (no caller passes one) prints in decimal
                      ni_case{0, 0, ' ', 0, 1, 0, 42, "42"}, ni_case{0, 0, ' ', 0, 37, 0, 42, "42"},
                      ni_case{0, 0, ' ', 0, 36, 0, 35, "z"}, ni_case{0, 0, ' ', 0, 2, 0, 5, "101"}));

TEST_F(Formatter, PutNsPadsWithFillOrSpaces) {
  put_ns(5, 0, '*', "ab");
  EXPECT_EQ(console(), "***ab");
  test::reset();
  put_ns(5, 1, '*', "ab");
  EXPECT_EQ(console(), "ab   ");
  test::reset();
  put_ns(1, 0, '*', "abc");
  EXPECT_EQ(console(), "abc");
  test::reset();
  put_ns(3, 0, '*', "abc");
  EXPECT_EQ(console(), "abc");
}

TEST_F(Formatter, Puts2AddsNoNewline) {
  puts2("line");
  EXPECT_EQ(console(), "line");
}

TEST_F(Formatter, PutcharEmitsAndReturnsTheCharacter) {
  EXPECT_EQ(kolu::putchar('Q'), 'Q');
  EXPECT_EQ(console(), "Q");
}

TEST_F(Formatter, EprintfWritesOnlyToTheErrorStream) {
  eprintf("err %d\n", -3);
  EXPECT_EQ(test::machine().error, "err -3\n");
  EXPECT_EQ(console(), "");
}

}  // namespace
}  // namespace kolu
