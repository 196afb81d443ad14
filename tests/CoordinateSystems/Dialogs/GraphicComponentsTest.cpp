/*
 * Checks the float edit. Value trims the text, accepts comma or dot, and rounds to Precision (2 by
 * default), throwing EConvertError on bad text. SetValue rewrites the text only when it does not
 * already show the value at that precision; it fires no change and clears the modified flag.
 * Precision is capped at 18, and trailing zeros can be trimmed. TestText classifies the text
 * against sign and range, and the error text comes from a per-outcome template with placeholders.
 */
#include <gtest/gtest.h>

#include "Libraries/CoordinateSystems/Dialogs/GraphicComponents.h"

namespace {

TEST(FloatEditTest, ValueReadsEitherSeparatorRoundedToPrecision) {
  TFloatEdit edit;
  EXPECT_EQ(edit.Precision(), 2);
  edit.setText(" 1,236 ");
  EXPECT_TRUE(edit.IsValidValue());
  // 1,236 is read as 1.236 and rounded to two decimals, giving 1.24.
  EXPECT_EQ(edit.Value(), 1.24);
  edit.setText("-2.5");
  EXPECT_EQ(edit.Value(), -2.5);
  edit.setText("1.2.3");
  EXPECT_THROW(edit.Value(), EConvertError);
}

TEST(FloatEditTest, WritingRendersOnlyWhatTheTextDoesNotShowAndFiresNoChange) {
  TFloatEdit edit;
  int changes = 0;
  edit.SetOnChange([&](TObject*) { ++changes; });
  edit.SetValue(3.14159);
  EXPECT_EQ(edit.text().toStdString(), "3.14");
  edit.setModified(true);
  // 3.141 rounds to 3.14, which the text already shows, so neither the text nor the modified flag
  // changes.
  edit.SetValue(3.141); // within half a unit of the last decimal: nothing changes
  EXPECT_TRUE(edit.isModified());
  // Typing fires OnChange once, unlike SetValue.
  edit.setText("7");
  EXPECT_EQ(changes, 1);
  edit.SetValue(3.14); // the text shows another number: written again
  EXPECT_EQ(edit.text().toStdString(), "3.14");
  EXPECT_FALSE(edit.isModified());
  EXPECT_EQ(changes, 1);

  edit.SetTruncZeros(true);
  edit.SetPrecision(14);
  edit.SetValue(0.1);
  // With trailing zeros trimmed, 0.1 at 14 decimals shows as "0.1".
  EXPECT_EQ(edit.text().toStdString(), "0.1");
  edit.SetPrecision(40);
  // 40 is capped at 18.
  EXPECT_EQ(edit.Precision(), 18);
  edit.SetPrecision(1);
  // Lowering the precision leaves the shown "0.1" as it is.
  EXPECT_EQ(edit.text().toStdString(), "0.1");
}

TEST(FloatEditTest, ErrorTextFollowsTheFailedTestAndItsTemplate) {
  struct TCase {
    const char* Text;
    TFloatEditTextTest Test;
    const char* Error;
  } cases[] = {
      {"5", fetValidNumber, ""},
      {"abc", fetNotNumber, "Введенное значение не является числом"},
      {"-1", fetSigned, "Число должно быть больше или равно нулю"},
      {"0.5", fetLessMin, "Введенное число \"0.5\" меньше допустимого значения \"1\""},
      {"11", fetLargeMax, "Введенное число \"11\" больше допустимого значения \"10\""},
  };
  TFloatEdit edit;
  // Unsigned with range 1..10, so each case row yields a different TestText outcome.
  edit.SetSigned(false);
  edit.SetMinValue(1);
  edit.SetMaxValue(10);
  for (const TCase& c : cases) {
    edit.setText(c.Text);
    EXPECT_EQ(edit.TestText(), c.Test) << c.Text;
    EXPECT_EQ(edit.GetErrorText(), c.Error) << c.Text;
    EXPECT_EQ(edit.ErrorIndicatorVisible(), c.Test != fetValidNumber) << c.Text;
  }
  // Template 4 is the one used for a number above the maximum: %textValue% gives the typed "12",
  // %MaxValue% gives 10, and %value% gives the parsed 12.
  edit.SetErrorTemplate(4, "%textValue% > %MaxValue% (%value%)");
  edit.setText("12");
  EXPECT_EQ(edit.GetErrorText(), "12 > 10 (12)");
  edit.SetShowErrorIndicatorOnError(false);
  // With the indicator switched off it stays hidden even for invalid text.
  EXPECT_FALSE(edit.ErrorIndicatorVisible());
  // Index 5 is outside the templates and fails an assertion.
  EXPECT_THROW(edit.SetErrorTemplate(5, "x"), EAssertionFailed);
}

} // namespace
