/*
 * Implements the float edit. The text is the master copy and is tested again on each query by
 * TestTextValue, while FValue keeps the last number that passed every check, rounded to Precision
 * decimals. Setters and SetValue write FValue back as text through ShowValue while FPreventEvents
 * is set, so TextChanged ignores the text they put in. Typing goes through TextChanged, which
 * takes a new FValue only from a valid text. RefreshErrorDisplay runs after each change of text,
 * options, bounds, template or enabled state, and it sets the mark and the text colour.
 */
#include "Libraries/Controls/GraphicComponents.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/Controls/FormUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Slack of the sign and bound tests: a value within 1e-14 of a bound counts as lying on it.
constexpr double kTolerance = 1e-14;
// Significant digits of a shown value.
constexpr int kSignificantDigits = 18;

} // namespace

// The hint shows even while the window is inactive, and the mark keeps an arrow cursor instead of
// the I-beam of the edit it sits on.
TFloatEditIndicator::TFloatEditIndicator(QWidget* aParent) : QWidget(aParent) {
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setCursor(Qt::ArrowCursor);
}

// Draws a filled disc with a white exclamation mark. The stroke runs from 20% to 58% of the height
// and the dot sits at 78%. The pen is a sixth of the box wide, at least 1 pixel. The half-pixel
// inset keeps the antialiased rim inside the widget.
void TFloatEditIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF0, 0x50, 0x20));
  painter.drawEllipse(box);
  painter.setPen(QPen(Qt::white, std::max(1.0, box.width() / 6)));
  const double x = box.center().x();
  painter.drawLine(QPointF(x, box.top() + box.height() * 0.2), QPointF(x, box.top() + box.height() * 0.58));
  painter.drawPoint(QPointF(x, box.top() + box.height() * 0.78));
}

// The default text colour is read from the palette here, and error colouring later restores that
// colour. The final render writes FValue 0 at Precision 2, giving "0.00" or "0,00" depending on
// the locale.
TFloatEdit::TFloatEdit(QWidget* aParent) : QLineEdit(aParent), FErrorIndicator(new TFloatEditIndicator(this)) {
  FErrorIndicator->hide();
  FErrorFontColor = Qt::red;
  FDefaultFontColor = palette().color(QPalette::Text);
  // The templates follow TFloatErrorType less one: fetNotNumber (1) is slot 0 and fetLargeMax (4)
  // is slot 3.
  FErrorMessages[0] = "Введенное значение не является числом";
  FErrorMessages[1] = "Число должно быть больше или равно нулю";
  FErrorMessages[2] = "Введенное число \"%TEXTVALUE%\" меньше допустимого значения \"%MINVALUE%\"";
  FErrorMessages[3] = "Введенное число \"%TEXTVALUE%\" больше допустимого значения \"%MAXVALUE%\"";
  // RunGuarded shows any exception from the handler, so none unwinds through Qt's signal dispatch.
  connect(this, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { TextChanged(); }); });
  RenderText(FValue);
  PlaceIndicator();
}

bool TFloatEdit::TryReadText(double& aValue) const {
  const std::string text = StdStr(this->text());
  // Infinities and NaN fail here as well, so every check treats them as "not a number".
  return TryStrToFloatInv(TrimText(text), aValue) && std::isfinite(aValue);
}

// The integral part plus the fraction rounded to Precision decimals, ties to even.
double TFloatEdit::RoundValue(double aValue) const {
  // Only the fraction is scaled by 10^Precision, which keeps the product small. Example:
  // 123456789.125 at 2 decimals scales 0.125 to 12.5, which ties to even at 12, giving
  // 123456789.12.
  if (!std::isfinite(aValue)) return aValue;
  const double integral = std::trunc(aValue);
  const double scale = std::pow(10.0, FPrecision);
  // The caller's rounding mode is saved and restored, so only this nearbyint runs
  // round-to-nearest, ties to even.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double fraction = std::nearbyint((aValue - integral) * scale) / scale;
  std::fesetround(mode);
  return integral + fraction;
}

double TFloatEdit::Value() const {
  // An infinite reading throws the "not a number" template, because TestTextValue reports it as
  // fetNotNumber.
  const double value = StrToFloatInv(TrimText(StdStr(text())));
  // Infinity and NaN read as numbers but are none the edit accepts.
  if (!std::isfinite(value)) throw EConvertError(GetErrorText());
  return RoundValue(value);
}

int TFloatEdit::AsInteger() const {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // This rounds twice: first to Precision decimals in Value, then to an integer. With Precision 1
  // the text "3.46" becomes 3.5 and then 4, where direct rounding would give 3.
  const double value = std::nearbyint(Value());
  std::fesetround(mode);
  // A value beyond the integer range has no integer to give.
  if (value < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      value > static_cast<double>(std::numeric_limits<int32_t>::max()))
    throw EConvertError(Format("'%s' is not a valid integer value", {StdStr(text())}));
  // The range test above keeps this cast within int.
  return static_cast<int>(value);
}

std::string TFloatEdit::ShowValue(double aValue) const {
  const double value = RoundValue(aValue);
  // With TruncZeros, Precision 0 is still written with one decimal; the trimming below then
  // removes it again.
  const int decimals = FTruncZeros ? std::max(FPrecision, 1) : FPrecision;
  // 18 significant digits: decimals past them are written as zeros. The exponent of the leading digit
  // is the one the value has once rounded to those digits (9.99...95 becomes 10).
  const std::string scientific = DoubleChars(value, std::chars_format::scientific, kSignificantDigits - 1);
  // Zero and non-finite values take exponent 0. Otherwise the digits after 'e' are parsed, e.g.
  // 123456.789 gives 5, so meaningful is 18-1-5 = 12 decimals and the rest are zeros.
  const int exponent = value == 0 || !std::isfinite(value) ? 0 : std::stoi(scientific.substr(scientific.find('e') + 1));
  const int meaningful = std::clamp(kSignificantDigits - 1 - exponent, 0, decimals);
  std::string text = DoubleChars(value, std::chars_format::fixed, meaningful);
  if (decimals > meaningful) {
    // Fixed notation writes no point when no decimals fit, so one is added. For example, 1e20 at
    // Precision 2 has exponent 20, meaningful 0, and shows "100000000000000000000.00".
    if (meaningful == 0) text += '.';
    text.append(static_cast<size_t>(decimals - meaningful), '0');
  }
  if (FTruncZeros && text.find('.') != std::string::npos) {
    // The point is present, so the search stops at it at the latest. A point left at the end is
    // removed: "2.50" becomes "2.5" and "3.00" becomes "3".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A negative zero written without decimals, e.g. -0.001 at Precision 0, shows as "0".
  if (text == "-0") text = "0";
  // The default QLocale chooses the separator, so 1.5 shows as "1,50" under a comma locale.
  const QString separator = QLocale().decimalPoint();
  if (separator != QStringLiteral(".")) {
    const size_t at = text.find('.');
    if (at != std::string::npos) text.replace(at, 1, StdStr(separator));
  }
  return text;
}

void TFloatEdit::RenderText(double aValue) {
  // The flag is restored rather than cleared, so a render nested inside another keeps events
  // suppressed. The display is refreshed here because TextChanged returned early.
  const bool before = FPreventEvents;
  FPreventEvents = true;
  setText(QStr(ShowValue(aValue)));
  FPreventEvents = before;
  RefreshErrorDisplay();
}

void TFloatEdit::SetValue(double aValue) {
  // The early return needs a valid text and a new value within half a unit of the last decimal. At
  // Precision 2, setting 1.234 over 1.23 changes nothing, Modified included. An invalid text is
  // always replaced, even by the same value.
  if (IsValidValue() && std::fabs(aValue - FValue) <= 0.5 * std::pow(10.0, -FPrecision)) return;
  FValue = RoundValue(aValue);
  setModified(false);
  RenderText(FValue);
}

void TFloatEdit::SetPrecision(int aValue) {
  aValue = std::clamp(aValue, 0, 18);
  if (aValue == FPrecision) return;
  FPrecision = aValue;
  // The text is rebuilt from FValue, not from the typed text. A numeric text outside the bounds or
  // with a forbidden sign is therefore replaced by the last valid value. FValue itself keeps its
  // old decimals.
  if (TestTextValue() != fetNotNumber) RenderText(FValue);
}

void TFloatEdit::SetIsSigned(bool aValue) {
  if (aValue == FSigned) return;
  FSigned = aValue;
  // Toggling the sign check can change validity, so both branches end in RefreshErrorDisplay.
  if (TestTextValue() != fetNotNumber) RenderText(FValue);
  else RefreshErrorDisplay();
}

void TFloatEdit::SetTruncZeros(bool aValue) {
  if (aValue == FTruncZeros) return;
  FTruncZeros = aValue;
  if (TestTextValue() != fetNotNumber) RenderText(FValue);
}

void TFloatEdit::SetMinValue(double aValue) {
  // The bounds never re-render the text. They only matter under the check options, and a text now
  // outside them simply shows as an error.
  FMinValue = aValue;
  RefreshErrorDisplay();
}

void TFloatEdit::SetMaxValue(double aValue) {
  FMaxValue = aValue;
  RefreshErrorDisplay();
}

void TFloatEdit::SetOptions(TFloatEditorOptions aValue) {
  if (aValue == FOptions) return;
  FOptions = aValue;
  if (!HasOption(feoShowErrorIndicatorOnError)) FErrorIndicator->hide();
  if (!HasOption(feoChangeTextColorOnError)) {
    QPalette colours = palette();
    // The colour is reset only when the text currently has the error colour; any other colour
    // stays.
    if (colours.color(QPalette::Text) == FErrorFontColor) {
      colours.setColor(QPalette::Text, FDefaultFontColor);
      setPalette(colours);
    }
  }
  RefreshErrorDisplay();
}

void TFloatEdit::SetErrorFontColor(const QColor& aColor) {
  FErrorFontColor = aColor;
  RefreshErrorDisplay();
}

TFloatErrorType TFloatEdit::TestTextValue() const {
  double value = 0;
  if (!TryReadText(value)) return fetNotNumber;
  const double rounded = RoundValue(value);
  // A negative reading that rounds to zero, e.g. -0.001 at 2 decimals, is no sign error. The first
  // failing check decides the result.
  if (!FSigned && std::fabs(rounded) > kTolerance && value < 0) return fetSigned;
  // The plain checks accept a value within kTolerance of the bound. The strict ones below require
  // clearing it by kTolerance, so with MinValue 0 the text "0" passes feoCheckMinValue but fails
  // feoStrictCheckMinValue.
  if (HasOption(feoCheckMinValue) && !(std::fabs(value - FMinValue) <= kTolerance) && !(value >= FMinValue))
    return fetLessMin;
  if (HasOption(feoCheckMaxValue) && !(std::fabs(value - FMaxValue) <= kTolerance) && !(value <= FMaxValue))
    return fetLargeMax;
  if (HasOption(feoStrictCheckMinValue) && !(value >= FMinValue + kTolerance)) return fetLessMin;
  if (HasOption(feoStrictCheckMaxValue) && !(value <= FMaxValue - kTolerance)) return fetLargeMax;
  return fetValidNumber;
}

const std::string& TFloatEdit::ErrorTemplate(int anIndex) const {
  QEL_ASSERT(anIndex >= 1 && anIndex <= 4, "TFloatEdit error template index");
  return FErrorMessages[anIndex - 1];
}

void TFloatEdit::SetErrorTemplate(int anIndex, std::string aTemplate) {
  QEL_ASSERT(anIndex >= 1 && anIndex <= 4, "TFloatEdit error template index");
  FErrorMessages[anIndex - 1] = std::move(aTemplate);
  RefreshErrorDisplay();
}

std::string TFloatEdit::GetErrorText() const {
  const TFloatErrorType test = TestTextValue();
  if (test == fetValidNumber) return {};
  // fetValidNumber returned above, so test - 1 is 0..3. %VALUE% is the last valid FValue as the
  // edit shows it, not the typed text.
  std::string result = FErrorMessages[test - 1];
  result = ReplaceTextIgnoringCase(result, "%TEXTVALUE%", std::string(TrimText(StdStr(text()))));
  result = ReplaceTextIgnoringCase(result, "%VALUE%", ShowValue(FValue));
  result = ReplaceTextIgnoringCase(result, "%MINVALUE%", FloatToStrInv(FMinValue));
  result = ReplaceTextIgnoringCase(result, "%MAXVALUE%", FloatToStrInv(FMaxValue));
  return result;
}

void TFloatEdit::CheckValue() const {
  if (!IsValidValue()) throw EConvertError(GetErrorText());
}

bool TFloatEdit::ErrorIndicatorVisible() const { return !FErrorIndicator->isHidden(); }
std::string TFloatEdit::ErrorIndicatorHint() const { return StdStr(FErrorIndicator->toolTip()); }

void TFloatEdit::RefreshErrorDisplay() {
  const bool valid = IsValidValue();
  if (HasOption(feoShowErrorIndicatorOnError)) {
    // The hint is set even for a valid text, where it is empty. A disabled edit hides the mark but
    // keeps the error colour.
    FErrorIndicator->setToolTip(QStr(GetErrorText()));
    FErrorIndicator->setVisible(!valid && isEnabled());
  }
  if (HasOption(feoChangeTextColorOnError)) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, valid ? FDefaultFontColor : FErrorFontColor);
    setPalette(colours);
  }
}

void TFloatEdit::TextChanged() {
  if (FPreventEvents) return;
  double value = 0;
  // FValue follows the text only while the text is valid, so after bad input it still holds the
  // last valid number that the setters and focus loss write back. OnChange fires for invalid text
  // too, with a null sender.
  if (IsValidValue() && TryReadText(value)) FValue = RoundValue(value);
  RefreshErrorDisplay();
  if (FOnChange) FOnChange(nullptr);
}

void TFloatEdit::focusOutEvent(QFocusEvent* anEvent) {
  QLineEdit::focusOutEvent(anEvent);
  RunGuarded([this] {
    // A valid text is rewritten in canonical form, e.g. "1,5" becomes "1.50" at Precision 2 in a
    // '.' locale. Invalid text stays for the user to correct.
    if (IsValidValue()) RenderText(FValue);
  });
}

void TFloatEdit::changeEvent(QEvent* anEvent) {
  QLineEdit::changeEvent(anEvent);
  // Enabling or disabling decides whether the mark may show.
  if (anEvent->type() == QEvent::EnabledChange) RunGuarded([this] { RefreshErrorDisplay(); });
}

void TFloatEdit::PlaceIndicator() {
  const int bevel = 1;
  const int h = height();
  const int s = h - 4 * bevel;
  // The mark is a square s-2 pixels wide, at least 4, where s is the height less 4. For a height
  // of 24, s is 20, giving an 18-pixel square at x = width-22, y = 1.
  FErrorIndicator->setGeometry(width() - h + 2, h / 2 - s / 2 - bevel, std::max(s - 2, 4), std::max(s - 2, 4));
}

void TFloatEdit::resizeEvent(QResizeEvent* anEvent) {
  QLineEdit::resizeEvent(anEvent);
  // The mark is placed again so it stays at the right end after each resize.
  PlaceIndicator();
}
