/*
 * Tests TFloatEdit, a line edit holding a number. It covers parsing with either decimal separator
 * and rounding to the precision, and how SetValue renders text and treats OnChange and the
 * modified flag. It also covers the digits shown at the highest precision and the classification
 * of a text against the sign and bound options. Error texts and templates, the error indicator and
 * colour, and the rewriting of the text when focus leaves are checked last. Each test builds its
 * own edit, so no state passes between tests. kDefault turns on only the error indicator.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "Libraries/Controls/GraphicComponents.h"
#include "tests/support/CommaNumericLocale.h"

namespace {

constexpr TFloatEditorOptions kDefault = FloatEditorOption(feoShowErrorIndicatorOnError);

TEST(FloatEditTest, ValueReadsEitherSeparatorRoundedToPrecisionTiesToEven) {
  TFloatEdit edit;
  EXPECT_EQ(edit.Precision(), 2);
  // 0.125 and 0.375 are exact binary values halfway between two hundredths: 12.5 hundredths goes
  // down to the even 12, and 37.5 goes up to the even 38.
  struct TCase {
    const char* Text;
    double Value;
  } cases[] = {{" 1,236 ", 1.24}, {"0,125", 0.12}, {"0.375", 0.38}, {"-2.5", -2.5}};
  for (const TCase& c : cases) {
    edit.setText(c.Text);
    EXPECT_TRUE(edit.IsValidValue()) << c.Text;
    EXPECT_DOUBLE_EQ(edit.Value(), c.Value) << c.Text;
  }
  // A second separator makes the text no number, and Value throws rather than reading part of it.
  edit.setText("1.2.3");
  EXPECT_THROW(edit.Value(), EConvertError);
  edit.setText("2.5");
  // AsInteger rounds ties to even as well: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(edit.AsInteger(), 2);
  edit.setText("3.5");
  EXPECT_EQ(edit.AsInteger(), 4);
  // 2147483647.4 rounds to the int maximum exactly; anything past either end of int throws.
  edit.setText("2147483647.4");
  EXPECT_EQ(edit.AsInteger(), 2147483647);
  for (const char* beyond : {"2147483648", "-2147483649", "1e300"}) {
    edit.setText(beyond);
    EXPECT_THROW(edit.AsInteger(), EConvertError) << beyond;
  }
}

TEST(FloatEditTest, WritingRendersOnlyWhatTheTextDoesNotShowAndFiresNoChange) {
  TFloatEdit edit;
  int changes = 0;
  edit.SetOnChange([&](TObject*) { ++changes; });
  // Rendered at the default two decimals.
  edit.SetValue(3.14159);
  EXPECT_EQ(edit.text().toStdString(), "3.14");
  edit.setModified(true);
  edit.SetValue(3.141); // within half a unit of the last decimal: nothing changes
  // Nothing was written, so the modified flag set by hand survives.
  EXPECT_TRUE(edit.isModified());
  edit.setText("7");
  // setText from code fires OnChange, once here.
  EXPECT_EQ(changes, 1);
  edit.SetValue(3.14); // the text shows another number: written again
  EXPECT_EQ(edit.text().toStdString(), "3.14");
  // A real write clears the modified flag and, unlike setText, fires no OnChange.
  EXPECT_FALSE(edit.isModified());
  EXPECT_EQ(changes, 1);

  edit.SetPrecision(25);
  // Precision is clamped to the range 0 to 18.
  EXPECT_EQ(edit.Precision(), 18);
  edit.SetPrecision(-1);
  EXPECT_EQ(edit.Precision(), 0);
}

TEST(FloatEditTest, TruncZerosDropsTrailingZerosAndTheSeparator) {
  TFloatEdit edit;
  edit.SetPrecision(3);
  edit.SetTruncZeros(true);
  // At three decimals 2.5 loses its two trailing zeros, and 2 below loses the separator too.
  edit.SetValue(2.5);
  EXPECT_EQ(edit.text().toStdString(), "2.5");
  edit.SetValue(2);
  EXPECT_EQ(edit.text().toStdString(), "2");
  edit.SetPrecision(0);
  edit.SetValue(7);
  EXPECT_EQ(edit.text().toStdString(), "7");
  edit.SetTruncZeros(false);
  edit.SetPrecision(2);
  // Turning TruncZeros off and setting the precision renders the stored 7 again as 7.00, with no
  // new SetValue.
  EXPECT_EQ(edit.text().toStdString(), "7.00");
  // The C library's locale, which a Qt program sets from the user's environment, changes nothing.
  TCommaNumericLocale comma;
  edit.SetPrecision(3);
  edit.SetTruncZeros(true);
  edit.SetValue(2.5);
  EXPECT_EQ(edit.text().toStdString(), "2.5");
}

// At the highest precision a value shows 18 significant digits, then zeros up to the decimals.
TEST(FloatEditTest, HighestPrecisionShowsEighteenSignificantDigits) {
  TFloatEdit edit;
  edit.SetPrecision(18);
  // In 123.456 three integer digits and fifteen decimals make the 18 significant digits, so the
  // last three of the 18 decimals are padded zeros.
  struct TCase {
    double Value;
    const char* Shown;
  } cases[] = {{0.1, "0.100000000000000006"},
               {1.0 / 3, "0.333333333333333315"},
               {123.456, "123.456000000000003000"},
               {2.0 / 3 * 1e5, "66666.666666666657000000"},
               {0.01, "0.010000000000000000"}, // 18 decimals hold 17 significant digits here
               {-2.5, "-2.500000000000000000"}};
  for (const TCase& c : cases) EXPECT_EQ(edit.ShowValue(c.Value), c.Shown) << c.Value;
}

TEST(FloatEditTest, TextTestTable) {
  // Every case uses the bounds 1 and 10; the plain checks accept a value equal to a bound and the
  // strict checks refuse it.
  struct TCase {
    const char* Text;
    bool Signed;
    TFloatEditorOptions Options;
    TFloatErrorType Expected;
  } cases[] = {
      {"abc", true, kDefault, fetNotNumber},
      {"-0.001", false, kDefault, fetValidNumber}, // rounds to zero
      {"-0.01", false, kDefault, fetSigned},
      {"1", true, FloatEditorOption(feoCheckMinValue), fetValidNumber},
      {"0.999999999999999", true, FloatEditorOption(feoCheckMinValue), fetValidNumber}, // within 1e-14
      {"0.99", true, FloatEditorOption(feoCheckMinValue), fetLessMin},
      {"1", true, FloatEditorOption(feoStrictCheckMinValue), fetLessMin},
      {"1.5", true, FloatEditorOption(feoStrictCheckMinValue), fetValidNumber},
      {"10", true, FloatEditorOption(feoCheckMaxValue), fetValidNumber},
      {"10.01", true, FloatEditorOption(feoCheckMaxValue), fetLargeMax},
      {"10", true, FloatEditorOption(feoStrictCheckMaxValue), fetLargeMax},
      {"-5", false, FloatEditorOption(feoCheckMinValue), fetSigned}, // the sign is tested first
  };
  for (const TCase& c : cases) {
    // A fresh edit per case keeps the options of one case out of the next.
    TFloatEdit edit;
    edit.SetMinValue(1);
    edit.SetMaxValue(10);
    edit.SetOptions(c.Options);
    edit.SetIsSigned(c.Signed);
    edit.setText(c.Text);
    EXPECT_EQ(edit.TestTextValue(), c.Expected) << c.Text << " options " << int(c.Options);
  }
}

TEST(FloatEditTest, ErrorTextIndicatorAndCheckedValue) {
  TFloatEdit edit;
  edit.SetIsSigned(false);
  edit.SetMinValue(1);
  edit.SetMaxValue(10);
  // Unsigned, bounds 1 to 10, both bound checks and the indicator.
  edit.SetOptions(kDefault | FloatEditorOption(feoCheckMinValue) | FloatEditorOption(feoCheckMaxValue));
  // Value raises only for a text that is no number; CheckValue for every error.
  struct TCase {
    const char* Text;
    const char* Error;
    double Value;
    const char* ValueError;
  } cases[] = {
      {"5", "", 5, nullptr},
      {"abc", "Введенное значение не является числом", 0, "'abc' is not a valid floating point value"},
      {"inf", "Введенное значение не является числом", 0, "Введенное значение не является числом"},
      {"-1", "Число должно быть больше или равно нулю", -1, nullptr},
      {"0.5", "Введенное число \"0.5\" меньше допустимого значения \"1\"", 0.5, nullptr},
      {"11", "Введенное число \"11\" больше допустимого значения \"10\"", 11, nullptr},
  };
  for (const TCase& c : cases) {
    edit.setText(c.Text);
    EXPECT_EQ(edit.GetErrorText(), c.Error) << c.Text;
    // The indicator shows exactly when there is an error text, and its hint is that text.
    EXPECT_EQ(edit.ErrorIndicatorVisible(), *c.Error != 0) << c.Text;
    EXPECT_EQ(edit.ErrorIndicatorHint(), c.Error) << c.Text;
    if (*c.Error) {
      try {
        edit.CheckValue();
        ADD_FAILURE() << c.Text;
      } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), c.Error);
      }
    }
    if (c.ValueError) {
      try {
        (void)edit.Value();
        ADD_FAILURE() << c.Text;
      } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), c.ValueError);
      }
    } else {
      EXPECT_DOUBLE_EQ(edit.Value(), c.Value) << c.Text;
    }
  }
  edit.setText("abc");
  edit.setEnabled(false);
  // A disabled edit hides the indicator despite the error; enabling it brings it back.
  EXPECT_FALSE(edit.ErrorIndicatorVisible());
  edit.setEnabled(true);
  EXPECT_TRUE(edit.ErrorIndicatorVisible());

  edit.SetValue(4);
  // %textValue% is the typed text, %MaxValue% the bound, and %value% the stored value at the
  // current precision, 4.00 here, since typing 12 did not replace it.
  edit.SetErrorTemplateLargeMax("%textValue% > %MaxValue% (was %value%)");
  edit.setText("12");
  EXPECT_EQ(edit.GetErrorText(), "12 > 10 (was 4.00)");
  // A template whose letters change their length in upper case is filled all the same.
  edit.SetErrorTemplateLargeMax("ﬁltr: %textvalue% > %maxvalue%");
  EXPECT_EQ(edit.GetErrorText(), "ﬁltr: 12 > 10");
  edit.SetOptions(FloatEditorOption(feoCheckMaxValue));
  // Without feoShowErrorIndicatorOnError the indicator stays hidden though the text still exceeds
  // the maximum.
  EXPECT_FALSE(edit.ErrorIndicatorVisible());
  // SetErrorTemplate refuses index 5 with EAssertionFailed.
  EXPECT_THROW(edit.SetErrorTemplate(5, "x"), EAssertionFailed);
}

TEST(FloatEditTest, TextColourFollowsTheTestOnlyWithItsOption) {
  TFloatEdit edit;
  const QColor normal = edit.palette().color(QPalette::Text);
  edit.SetOptions(kDefault | FloatEditorOption(feoChangeTextColorOnError));
  edit.setText("x");
  // With the option an invalid text is red, and a valid one gets back the palette colour read
  // before.
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::red));
  edit.setText("1");
  EXPECT_EQ(edit.palette().color(QPalette::Text), normal);
  edit.setText("x");
  edit.SetOptions(kDefault); // the option goes: the error colour goes with it
  EXPECT_EQ(edit.palette().color(QPalette::Text), normal);
}

TEST(FloatEditTest, InvalidTextKeepsTheStoredValueAndLeavingRewritesAValidOne) {
  TFloatEdit edit;
  edit.SetValue(2);
  edit.setText("junk");
  edit.SetPrecision(3); // not a number: not rewritten
  EXPECT_EQ(edit.text().toStdString(), "junk");
  edit.setText("1,5");
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(&edit, &out);
  // On focus loss a valid text is parsed and rendered at the current precision, three decimals
  // after SetPrecision(3).
  EXPECT_EQ(edit.text().toStdString(), "1.500");
}

} // namespace
