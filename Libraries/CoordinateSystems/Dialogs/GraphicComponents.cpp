/*
 * Implements TFloatEdit, a line edit holding a floating-point number with a set count of decimals,
 * an optional sign rule and optional minimum and maximum. Each text change reruns the test,
 * recolours the text and shows or hides a red "!" label whose tooltip is the error message built
 * from a template. Setters that write the text mute the change callback with FPreventEvents, so
 * only user edits reach FOnChange.
 */
#include "Libraries/CoordinateSystems/Dialogs/GraphicComponents.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Libraries/CoordinateSystems/Dialogs/FormUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Replaces every occurrence of aName in aText, ignoring case.
std::string ReplaceIgnoringCase(const std::string& aText, std::string_view aName, const std::string& aValue) {
  const std::string upperText = UpperCase(aText);
  const std::string upperName = UpperCase(aName);
  if (upperText.size() != aText.size()) return aText; // case mapping changed lengths: leave as is
  std::string result;
  size_t from = 0;
  // Matches are searched in the upper-cased copy but text is copied from the original, which works
  // only because positions agree; e.g. "a%value%b" with "%VALUE%" and "5" gives "a5b".
  for (size_t at = upperText.find(upperName); at != std::string::npos; at = upperText.find(upperName, from)) {
    result.append(aText, from, at - from).append(aValue);
    from = at + upperName.size();
  }
  return result.append(aText, from, std::string::npos);
}

} // namespace

TFloatEdit::TFloatEdit(QWidget* aParent) : QLineEdit(aParent), FErrorIndicator(new QLabel(QStringLiteral("!"), this)) {
  FErrorIndicator->setStyleSheet(QStringLiteral("color: white; background: red; font-weight: bold;"));
  FErrorIndicator->setAlignment(Qt::AlignCenter);
  FErrorIndicator->hide();
  FErrorFontColor = Qt::red;
  FTemplates[0] = "Введенное значение не является числом";
  FTemplates[1] = "Число должно быть больше или равно нулю";
  FTemplates[2] = "Введенное число \"%TEXTVALUE%\" меньше допустимого значения \"%MINVALUE%\"";
  FTemplates[3] = "Введенное число \"%TEXTVALUE%\" больше допустимого значения \"%MAXVALUE%\"";
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  UpdateErrorState();
}

bool TFloatEdit::TryReadText(double& aValue) const {
  const std::string text = StdStr(this->text());
  // A parse that yields infinity or NaN counts as not a number.
  return TryStrToFloatInv(TrimText(text), aValue) && std::isfinite(aValue);
}

double TFloatEdit::RoundValue(double aValue) const {
  // With precision 2, 3.14159 scales to 314.159, rounds to 314 and gives 3.14; if scaling
  // overflows, the value comes back unrounded.
  const double scale = std::pow(10.0, FPrecision);
  const double scaled = aValue * scale;
  return std::isfinite(scaled) ? std::round(scaled) / scale : aValue;
}

double TFloatEdit::Value() const {
  const std::string text = StdStr(this->text());
  const double value = StrToFloatInv(TrimText(text));
  // The finite check rejects text that parses to infinity or NaN.
  if (!std::isfinite(value)) throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
  return RoundValue(value);
}

std::string TFloatEdit::RenderValue(double aValue) const {
  char buffer[400];
  // 400 bytes fit any double in %f form at up to 18 decimals, since the largest double has 309
  // integer digits.
  std::snprintf(buffer, sizeof buffer, "%.*f", FPrecision, RoundValue(aValue));
  std::string text = buffer;
  // Trailing zeros go only when there is a point: 2.500 becomes 2.5 and 3.000 becomes 3, while 100
  // keeps its zeros.
  if (FTruncZeros && text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // With zeros trimmed, -0.001 at precision 2 prints -0.00, which is trimmed to -0 and then shown
  // as 0.
  if (text == "-0") text = "0";
  return text;
}

void TFloatEdit::SetValue(double aValue) {
  // At precision 2 a shown 1.23 is kept for 1.234 (difference 0.004 is within 0.005) but replaced
  // for 1.236.
  double current = 0;
  const bool valid = TryReadText(current);
  // Compared with what the text shows, so that a value typed by the user is always replaced.
  if (valid && std::fabs(RoundValue(current) - aValue) <= 0.5 * std::pow(10.0, -FPrecision)) return;
  // The callback is muted and the modified flag cleared, so a value set here does not look like a
  // user edit.
  FPreventEvents = true;
  setText(QStr(RenderValue(aValue)));
  FPreventEvents = false;
  setModified(false);
  UpdateErrorState();
}

void TFloatEdit::SetPrecision(int aValue) {
  // The precision is clamped to 0..18. The text is re-rendered only when it parsed as a number, so
  // unparsable text, and negatives in an unsigned edit, stay as typed.
  aValue = std::clamp(aValue, 0, 18);
  if (aValue == FPrecision) return;
  const TFloatEditTextTest test = TestText();
  FPrecision = aValue;
  double value = 0;
  if ((test == fetValidNumber || test == fetLessMin || test == fetLargeMax) && TryReadText(value)) {
    FPreventEvents = true;
    setText(QStr(RenderValue(value)));
    FPreventEvents = false;
  }
}

void TFloatEdit::SetSigned(bool aValue) {
  FSigned = aValue;
  UpdateErrorState();
}

void TFloatEdit::SetMinValue(std::optional<double> aValue) {
  FMinValue = aValue;
  UpdateErrorState();
}

void TFloatEdit::SetMaxValue(std::optional<double> aValue) {
  FMaxValue = aValue;
  UpdateErrorState();
}

void TFloatEdit::SetShowErrorIndicatorOnError(bool aValue) {
  FShowErrorIndicator = aValue;
  UpdateErrorState();
}

void TFloatEdit::SetErrorFontColor(const QColor& aColor) {
  FErrorFontColor = aColor;
  UpdateErrorState();
}

TFloatEditTextTest TFloatEdit::TestText() const {
  double value = 0;
  // Checks run in this order, so each text gets one verdict; e.g. in an unsigned edit with minimum
  // 5, "-3" reports fetSigned, not fetLessMin.
  if (!TryReadText(value)) return fetNotNumber;
  if (!FSigned && value < 0) return fetSigned;
  if (FMinValue && value < *FMinValue) return fetLessMin;
  if (FMaxValue && value > *FMaxValue) return fetLargeMax;
  return fetValidNumber;
}

const std::string& TFloatEdit::ErrorTemplate(int anIndex) const {
  // Indexes run 1..4; GetErrorText picks the template at the test's value minus one.
  QEL_ASSERT(anIndex >= 1 && anIndex <= 4, "TFloatEdit error template index");
  return FTemplates[anIndex - 1];
}

void TFloatEdit::SetErrorTemplate(int anIndex, std::string aTemplate) {
  QEL_ASSERT(anIndex >= 1 && anIndex <= 4, "TFloatEdit error template index");
  FTemplates[anIndex - 1] = std::move(aTemplate);
  UpdateErrorState();
}

std::string TFloatEdit::GetErrorText() const {
  const TFloatEditTextTest test = TestText();
  if (test == fetValidNumber) return {};
  const std::string textValue(TrimText(StdStr(text())));
  std::string result = FTemplates[test - 1];
  result = ReplaceIgnoringCase(result, "%TEXTVALUE%", textValue);
  result = ReplaceIgnoringCase(result, "%VALUE%", textValue);
  // An unset bound fills its placeholder with empty text.
  result = ReplaceIgnoringCase(result, "%MINVALUE%", FMinValue ? FloatToStrInv(*FMinValue) : std::string());
  result = ReplaceIgnoringCase(result, "%MAXVALUE%", FMaxValue ? FloatToStrInv(*FMaxValue) : std::string());
  return result;
}

bool TFloatEdit::ErrorIndicatorVisible() const { return !FErrorIndicator->isHidden(); }

void TFloatEdit::UpdateErrorState() {
  const bool valid = IsValidValue();
  QPalette palette = this->palette();
  // Valid text takes the application palette's text colour rather than a saved one.
  palette.setColor(QPalette::Text, valid ? QApplication::palette().color(QPalette::Text) : FErrorFontColor);
  setPalette(palette);
  FErrorIndicator->setToolTip(QStr(GetErrorText()));
  FErrorIndicator->setVisible(!valid && FShowErrorIndicator);
}

void TFloatEdit::TextChanged() {
  UpdateErrorState();
  // UpdateErrorState runs on every change; only FOnChange is muted while the text is set by the
  // program.
  if (!FPreventEvents && FOnChange) FOnChange(nullptr);
}

void TFloatEdit::resizeEvent(QResizeEvent* anEvent) {
  QLineEdit::resizeEvent(anEvent);
  // The indicator is a square 6 px shorter than the edit, at least 8 px, placed 3 px from the
  // right edge and centred vertically; a 24 px high edit gets an 18 px square at y = 3.
  const int side = std::max(height() - 6, 8);
  FErrorIndicator->setGeometry(width() - side - 3, (height() - side) / 2, side, side);
}
