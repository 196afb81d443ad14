#pragma once
// The module's own edit controls.

#include <QLineEdit>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/Lists.h"

class QLabel;

enum TFloatEditOption : uint8_t { feoShowErrorIndicatorOnError };
enum TFloatEditTextTest : uint8_t { fetValidNumber, fetNotNumber, fetSigned, fetLessMin, fetLargeMax };

// An edit of one floating-point number, ',' or '.' as decimal separator. An invalid text shows in the
// error colour with an error indicator whose hint is the error text.
class TFloatEdit : public QLineEdit {
public:
  explicit TFloatEdit(QWidget* aParent = nullptr);

  // The trimmed text as a number rounded to Precision decimals; a text that is no number raises
  // EConvertError.
  double Value() const;
  // Renders the rounded value unless the text already shows it (within half a unit of the last
  // decimal); clears Modified. Fires no change event.
  void SetValue(double aValue);
  int Precision() const { return FPrecision; }
  // Clamped to 0..18; a valid (or out-of-range) text is rendered again with the new precision.
  void SetPrecision(int aValue);
  bool Signed() const { return FSigned; }
  void SetSigned(bool aValue);
  // Trailing zeros of the decimals are left out of the rendered text.
  bool TruncZeros() const { return FTruncZeros; }
  void SetTruncZeros(bool aValue) { FTruncZeros = aValue; }
  std::optional<double> MinValue() const { return FMinValue; }
  void SetMinValue(std::optional<double> aValue);
  std::optional<double> MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::optional<double> aValue);
  bool ShowErrorIndicatorOnError() const { return FShowErrorIndicator; }
  void SetShowErrorIndicatorOnError(bool aValue);
  QColor ErrorFontColor() const { return FErrorFontColor; }
  void SetErrorFontColor(const QColor& aColor);

  TFloatEditTextTest TestText() const;
  bool IsValidValue() const { return TestText() == fetValidNumber; }
  // Empty for a valid text; otherwise the template of the failed test with %TEXTVALUE%, %VALUE%,
  // %MINVALUE% and %MAXVALUE% replaced (ignoring case).
  std::string GetErrorText() const;
  // Templates by index: 1 not a number, 2 sign, 3 below the minimum, 4 above the maximum.
  const std::string& ErrorTemplate(int anIndex) const;
  void SetErrorTemplate(int anIndex, std::string aTemplate);
  const std::string& ErrorTemplateNotNumber() const { return ErrorTemplate(1); }
  void SetErrorTemplateNotNumber(std::string aTemplate) { SetErrorTemplate(1, std::move(aTemplate)); }

  // Whether the error indicator is up now.
  bool ErrorIndicatorVisible() const;
  // Called after every change of the text by the user or by a setter other than SetValue.
  void SetOnChange(TNotifyEvent anEvent) { FOnChange = std::move(anEvent); }

protected:
  void resizeEvent(QResizeEvent* anEvent) override;

private:
  std::string RenderValue(double aValue) const;
  double RoundValue(double aValue) const;
  bool TryReadText(double& aValue) const;
  void UpdateErrorState();
  void TextChanged();

  QLabel* FErrorIndicator;
  int FPrecision = 2;
  bool FSigned = true;
  bool FTruncZeros = false;
  std::optional<double> FMinValue;
  std::optional<double> FMaxValue;
  bool FShowErrorIndicator = true;
  QColor FErrorFontColor;
  std::string FTemplates[4];
  bool FPreventEvents = false;
  TNotifyEvent FOnChange;
};
