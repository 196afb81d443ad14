/*
 * Tests the text formatting and parsing helpers, the assertion macro and the memory and file
 * streams. The FloatToStrGeneral and Format checks compare exact texts, including an optional
 * decimal separator argument and a run under a comma C locale that shows the output ignores the C
 * library's locale. Each StrToInt case states whether TryStrToInt accepts the text and which value
 * or error StrToInt gives.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/CommaNumericLocale.h"

namespace {

// One FloatToStrGeneral expectation: the input and its exact text.
struct TGeneralCase {
  double Value;
  const char* Text;
};

TEST(FloatToStrGeneral, ShortestFormWithExponentRules) {
  // Up to 15 significant digits: 1e14 still prints in full, while 1e15 switches to an exponent. At
  // the small end 0.0001 stays fixed and 1e-5 switches.
  const TGeneralCase cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {100000000000000.0, "100000000000000"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.25e-7, "-1.25E-7"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStrGeneral(c.Value), c.Text) << c.Text;
  // The third argument replaces '.' as the separator.
  EXPECT_EQ(FloatToStrGeneral(2.5, 15, ','), "2,5");
}

TEST(Format, PatternsAndArguments) {
  EXPECT_EQ(Format("%s=%d", {"a", 42}), "a=42");
  // %5d pads on the left, %-5d pads on the right, and %.3d fills with zeros to 3 digits.
  EXPECT_EQ(Format("[%5d|%-5d|%.3d]", {7, 7, 7}), "[    7|7    |007]");
  EXPECT_EQ(Format("%x %X %.4x", {255, 255, 10}), "FF FF 000A");
  EXPECT_EQ(Format("%g %f %.3f", {0.5, 1.0, 2.0}), "0.5 1.00 2.000");
  EXPECT_EQ(Format("%e", {1.5}), "1.50000000000000E+000");
  // %1: and %0: pick arguments by index. The plain %s that follows takes the argument after the
  // last one used, 0, so it prints "y".
  EXPECT_EQ(Format("%1:s %0:s %s", {"x", "y"}), "y x y");
  // %* takes the width from the arguments, 4, and then prints 5.
  EXPECT_EQ(Format("%*d", {4, 5}), "   5");
  EXPECT_EQ(Format("100%%", {}), "100%");
  // %.2s counts UTF-8 characters, not bytes.
  EXPECT_EQ(Format("%.2s", {"Привет"}), "Пр");
  EXPECT_EQ(Format("%S", {"класс"}), "класс");
  // -1 is printed as an unsigned 32-bit value.
  EXPECT_EQ(Format("%u", {-1}), "4294967295");
  EXPECT_EQ(Format("%n", {1234567.5}), "1,234,567.50");
  // Another decimal separator in every floating-point conversion and nowhere else.
  EXPECT_EQ(Format("%g %f %.3f %e %d %s", {0.5, 1.0, -2.0, 1.5, 3, "4.5"}, ','),
            "0,5 1,00 -2,000 1,50000000000000E+000 3 4.5");
  // With ',' as the separator, %n groups thousands with no-break spaces.
  EXPECT_EQ(Format("%n", {-1234567.5}, ','), "-1\u00A0234\u00A0567,50");
  EXPECT_EQ(Format("%.1f %g", {-0.01, 1e-7}, ','), "0,0 1E-7");
}

// A Qt program sets the C library's locale from the user's environment; the texts keep their '.'.
TEST(Format, NumbersDoNotFollowTheCLibrarysLocale) {
  // The guard makes the C library write a comma as its decimal point for this scope. The ASSERT
  // confirms that before Format is checked.
  TCommaNumericLocale comma;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the guard must make the C library write a comma";
  EXPECT_EQ(Format("%g %f %.3f %e %n", {0.5, 1.0, 2.0, 1.5, 1234567.5}),
            "0.5 1.00 2.000 1.50000000000000E+000 1,234,567.50");
  EXPECT_EQ(FloatToStrGeneral(1e-7), "1E-7");
  EXPECT_EQ(DoubleChars(10.1, std::chars_format::fixed, 3), "10.100");
}

TEST(Format, BadPatternsRaise) {
  const char* bad[] = {"%d", "%s", "%", "%q"};
  // Each pattern fails on 1.5: %d and %s want other types, and a lone % or %q is no conversion.
  for (const char* f : bad) EXPECT_THROW(Format(f, {1.5}), EConvertError) << f;
  // Two conversions but only one argument.
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  // Index 5 is beyond the single argument.
  EXPECT_THROW(Format("%5:d", {1}), EConvertError);
}

TEST(StrToInt, DecimalAndHexadecimalTexts) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  } cases[] = {
      {"42", true, 42},        {"  -17", true, -17},         {"+5", true, 5},
      {"$FF", true, 255},      {"0x1a", true, 26},           {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"$100000000", false, 0},    {"", false, 0},
      {"12 ", false, 0},       {"1.5", false, 0},            {"-", false, 0},
      {"$", false, 0},         {"abc", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // value starts at 7, so a failed TryStrToInt can be seen to leave it untouched.
    int32_t value = 7;
    EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(value, c.Value);
      EXPECT_EQ(StrToInt(c.Text), c.Value);
    } else {
      EXPECT_EQ(value, 7);
      try {
        StrToInt(c.Text);
        ADD_FAILURE() << "no error";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + std::string(c.Text) + "' is not a valid integer value");
      }
    }
  }
}

TEST(Assert, NamesFileAndLine) {
  try {
    // The message holds the text, the file's base name and the line.
    QEL_ASSERT(1 + 1 == 3, "broken");
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("broken (SysUtilsTest.cpp, line "), std::string::npos) << e.Message();
  }
}

TEST(MemoryStream, ReadWriteSeek) {
  TMemoryStream s;
  const char text[] = "hello";
  s.WriteBuffer(text, 5);
  EXPECT_EQ(s.Size(), 5);
  s.SetPosition(1);
  char buf[4] = {};
  s.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "ell");
  EXPECT_EQ(s.Remaining(), 1);
  // After reading 3 bytes from position 1 only 1 byte remains, so reading 2 raises.
  EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);
  // -2 from the end of 5 bytes gives position 3.
  EXPECT_EQ(s.Seek(-2, soEnd), 3);
  // Seeking before the start raises.
  EXPECT_THROW(s.Seek(-10, soCurrent), EStreamError);
}

TEST(FileStream, CreateReadAndErrors) {
  std::string name = std::string(QEL_TEST_BINARY_DIR) + "/filestream.bin";
  {
    // The scope closes the stream before LoadFromFile reads the file.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("abc", 3);
  }
  TMemoryStream m;
  m.LoadFromFile(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 3), "abc");
  try {
    TFileStream missing(name + ".missing", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    // rfind(..., 0) == 0 checks that the message begins with this text.
    EXPECT_EQ(e.Message().rfind("Cannot open file \"" + name + ".missing\".", 0), 0u) << e.Message();
  }
  // Opening a directory for reading raises EFOpenError as well.
  EXPECT_THROW(TFileStream(QEL_TEST_BINARY_DIR, fmOpenRead), EFOpenError);
}

} // namespace
