#pragma once
// The module's own edit controls.

#include <QLineEdit>
#include <cstdint>
#include <string>

#include "platform/rtl/Lists.h"

class QLabel;

enum TFloatEditorOption : uint8_t {
  feoCheckMinValue,
  feoCheckMaxValue,
  feoStrictCheckMinValue,
  feoStrictCheckMaxValue,
  feoShowErrorIndicatorOnError,
  feoChangeTextColorOnError
};
// A set of TFloatEditorOption, one bit per option ordinal.
using TFloatEditorOptions = uint8_t;
constexpr TFloatEditorOptions FloatEditorOption(TFloatEditorOption anOption) {
  return static_cast<TFloatEditorOptions>(1u << anOption);
}

enum TFloatErrorType : uint8_t { fetValidNumber, fetNotNumber, fetSigned, fetLessMin, fetLargeMax };

// The error mark of a float edit: a small round sign whose hint is the error text.
class TFloatEditIndicator : public QWidget {
public:
  explicit TFloatEditIndicator(QWidget* aParent);

protected:
  void paintEvent(QPaintEvent* anEvent) override;
};

// An edit of one floating-point number, ',' or '.' as decimal separator, with bounds, sign and decimal
// checks. Invalid text is never an error while typing: it shows as the error mark (and optionally the
// text colour).
class TFloatEdit : public QLineEdit {
public:
  explicit TFloatEdit(QWidget* aParent = nullptr);

  // The trimmed text as a number rounded to Precision decimals; only a text that is no number raises
  // (EConvertError). The sign and bound checks are CheckValue's.
  double Value() const;
  // Renders the rounded value unless the valid text already holds it within half a unit of the last
  // decimal; clears Modified. Fires no change event.
  void SetValue(double aValue);
  // Value rounded to the nearest integer, ties to even.
  int AsInteger() const;
  int Precision() const { return FPrecision; }
  // Clamped to 0..18; unless the text is no number it is rendered again from the stored value.
  void SetPrecision(int aValue);
  bool IsSigned() const { return FSigned; }
  void SetIsSigned(bool aValue);
  bool TruncZeros() const { return FTruncZeros; }
  void SetTruncZeros(bool aValue);
  double MinValue() const { return FMinValue; }
  void SetMinValue(double aValue);
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double aValue);
  TFloatEditorOptions Options() const { return FOptions; }
  void SetOptions(TFloatEditorOptions aValue);
  bool HasOption(TFloatEditorOption anOption) const { return (FOptions & FloatEditorOption(anOption)) != 0; }
  QColor ErrorFontColor() const { return FErrorFontColor; }
  void SetErrorFontColor(const QColor& aColor);

  TFloatErrorType TestTextValue() const;
  bool IsValidValue() const { return TestTextValue() == fetValidNumber; }
  // Empty for a valid text; otherwise the template of the failed test with %TEXTVALUE%, %VALUE%,
  // %MINVALUE% and %MAXVALUE% replaced (ignoring case).
  std::string GetErrorText() const;
  // Raises EConvertError with GetErrorText when the text is not valid.
  void CheckValue() const;
  // Templates by index: 1 not a number, 2 sign, 3 below the minimum, 4 above the maximum.
  const std::string& ErrorTemplate(int anIndex) const;
  void SetErrorTemplate(int anIndex, std::string aTemplate);
  const std::string& ErrorTemplateNotNumber() const { return ErrorTemplate(1); }
  void SetErrorTemplateNotNumber(std::string aTemplate) { SetErrorTemplate(1, std::move(aTemplate)); }
  const std::string& ErrorTemplateSigned() const { return ErrorTemplate(2); }
  void SetErrorTemplateSigned(std::string aTemplate) { SetErrorTemplate(2, std::move(aTemplate)); }
  const std::string& ErrorTemplateLessMin() const { return ErrorTemplate(3); }
  void SetErrorTemplateLessMin(std::string aTemplate) { SetErrorTemplate(3, std::move(aTemplate)); }
  const std::string& ErrorTemplateLargeMax() const { return ErrorTemplate(4); }
  void SetErrorTemplateLargeMax(std::string aTemplate) { SetErrorTemplate(4, std::move(aTemplate)); }

  // Whether the error mark is up now, and its hint.
  bool ErrorIndicatorVisible() const;
  std::string ErrorIndicatorHint() const;
  // Called after every change of the text by the user or by a setter other than SetValue.
  void SetOnChange(TNotifyEvent anEvent) { FOnChange = std::move(anEvent); }

  // The value as the edit shows it: fixed notation with Precision decimals and the locale's separator.
  std::string ShowValue(double aValue) const;

protected:
  void resizeEvent(QResizeEvent* anEvent) override;
  void focusOutEvent(QFocusEvent* anEvent) override;
  void changeEvent(QEvent* anEvent) override;

private:
  double RoundValue(double aValue) const;
  bool TryReadText(double& aValue) const;
  void RenderText(double aValue);
  void RefreshErrorDisplay();
  void PlaceIndicator();
  void TextChanged();

  TFloatEditIndicator* FErrorIndicator;
  double FValue = 0;
  double FMinValue = 0;
  double FMaxValue = 0;
  TFloatEditorOptions FOptions = FloatEditorOption(feoShowErrorIndicatorOnError);
  int FPrecision = 2;
  bool FTruncZeros = false;
  bool FSigned = true;
  QColor FErrorFontColor;
  QColor FDefaultFontColor;
  std::string FErrorMessages[4];
  bool FPreventEvents = false;
  TNotifyEvent FOnChange;
};
