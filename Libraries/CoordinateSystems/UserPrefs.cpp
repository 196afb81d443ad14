/*
 * Reads and writes user preferences as text under string keys, with typed accessors that turn
 * ints, booleans, doubles, rectangles and points into text and back. The base TUserPrefs stores
 * nothing: GetStr returns the default, PutStr returns the value, and Remove does nothing. Every
 * typed accessor reads or writes through GetStr and PutStr. Rectangles and points are written as
 * blank-separated numbers and read back one component at a time by a scanner that stops at the
 * first component it cannot read. NullUserPrefs hands out one shared instance of the base class.
 */
#include "Libraries/CoordinateSystems/UserPrefs.h"

#include <charconv>

#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(std::string_view aText, size_t& aPos) {
  // Any byte below 33 counts as a blank: space, tab, line breaks and other control characters.
  while (aPos < aText.size() && static_cast<unsigned char>(aText[aPos]) < 33)
    ++aPos;
}

size_t SkipDigits(std::string_view aText, size_t aPos) {
  while (aPos < aText.size() && IsDigit(aText[aPos]))
    ++aPos;
  return aPos;
}

// Scans the texts of GetRect, GetDRect and GetDPoint component by component. Once a component
// cannot be read the cursor stays where it is, so the rest fail as well.
class TComponentScanner {
public:
  explicit TComponentScanner(std::string_view aText) : FText(aText) {}

  // An optional '-' and a run of digits.
  void NextInt(int32_t& aValue) {
    if (FFailed) return;
    size_t pos = FPos;
    SkipBlanks(FText, pos);
    const size_t start = pos;
    if (pos < FText.size() && FText[pos] == '-') ++pos;
    const size_t end = SkipDigits(FText, pos);
    int32_t value = 0;
    // A lone "-" or no digits fails, and so does a value outside int32_t, e.g. "99999999999",
    // because from_chars reports it as out of range.
    if (end == pos || std::from_chars(FText.data() + start, FText.data() + end, value).ec != std::errc()) {
      FFailed = true;
      return;
    }
    aValue = value;
    FPos = end;
  }

  // An optional sign, digits with at most one '.' or ',', an optional exponent; accepted when it
  // reads as a number.
  void NextFloat(double& aValue) {
    if (FFailed) return;
    size_t pos = FPos;
    SkipBlanks(FText, pos);
    const size_t start = pos;
    if (pos < FText.size() && (FText[pos] == '-' || FText[pos] == '+')) ++pos;
    pos = SkipDigits(FText, pos);
    // Either separator is accepted, so both "1.5" and "1,5" are read.
    if (pos < FText.size() && (FText[pos] == '.' || FText[pos] == ',')) pos = SkipDigits(FText, pos + 1);
    if (pos < FText.size() && (FText[pos] == 'e' || FText[pos] == 'E')) {
      size_t exponent = pos + 1;
      if (exponent < FText.size() && (FText[exponent] == '-' || FText[exponent] == '+')) ++exponent;
      const size_t end = SkipDigits(FText, exponent);
      // An "e" without exponent digits is left unread: in "2e" only "2" is taken.
      if (end > exponent) pos = end;
    }
    double value = 0;
    if (!TryStrToFloatInv(FText.substr(start, pos - start), value)) {
      FFailed = true;
      return;
    }
    aValue = value;
    FPos = pos;
  }

private:
  std::string_view FText;
  size_t FPos = 0;
  bool FFailed = false;
};

// GetBool compares with "1" only, so any other stored text reads as false.
const char* BoolText(bool aValue) { return aValue ? "1" : "0"; }

} // namespace

std::string TUserPrefs::GetStr(const std::string& /*aKey*/, const std::string& aDefault) { return aDefault; }

std::string TUserPrefs::PutStr(const std::string& /*aKey*/, const std::string& aValue) { return aValue; }

void TUserPrefs::Remove(const std::string& /*aKey*/) {}

TRef<TUserPrefs> TUserPrefs::Ensure(TUserPrefs* aPrefs) {
  // A given object is wrapped as it is; without one a fresh instance of the base class is made.
  return aPrefs ? TRef<TUserPrefs>(aPrefs) : MakeRef<TUserPrefs>();
}

// Callers get a usable object and never null.
TUserPrefs* TUserPrefs::PrefsOrNull(TUserPrefs* aPrefs) { return aPrefs ? aPrefs : NullUserPrefs(); }

TUserPrefs* TUserPrefs::Null() { return NullUserPrefs(); }

// With the base GetStr this is false for every key, because the default passed is empty.
bool TUserPrefs::IsExist(const std::string& aKey) { return !GetStr(aKey, std::string()).empty(); }

int32_t TUserPrefs::GetInt(const std::string& aKey, int32_t aDefault) {
  int32_t value = 0;
  // The default travels as text, so a missing key reads back as aDefault, and stored text that is
  // not a number also gives aDefault.
  return TryStrToInt(GetStr(aKey, std::to_string(aDefault)), value) ? value : aDefault;
}

int32_t TUserPrefs::PutInt(const std::string& aKey, int32_t aValue) {
  PutStr(aKey, std::to_string(aValue));
  return aValue;
}

bool TUserPrefs::GetBool(const std::string& aKey, bool aDefault) {
  return GetStr(aKey, BoolText(aDefault)) == "1";
}

bool TUserPrefs::PutBool(const std::string& aKey, bool aValue) {
  PutStr(aKey, BoolText(aValue));
  return aValue;
}

double TUserPrefs::GetDouble(const std::string& aKey, double aDefault) {
  // The default travels as text; 17 digits bring every double back unchanged.
  return StrToFloatInv(GetStr(aKey, FloatToStrGeneral(aDefault, 17)));
}

double TUserPrefs::PutDouble(const std::string& aKey, double aValue) {
  // "%g" keeps six significant digits, so 0.1234567 is stored as "0.123457".
  PutStr(aKey, Format("%g", {aValue}));
  return aValue;
}

TRect TUserPrefs::GetRect(const std::string& aKey, const TRect& aDefault) {
  const std::string text = GetStr(aKey, std::string());
  // Components that cannot be read keep their default: "10 20 x" sets Left and Top and leaves
  // Right and Bottom as in aDefault.
  TRect r = aDefault;
  TComponentScanner scanner(text);
  scanner.NextInt(r.Left);
  scanner.NextInt(r.Top);
  scanner.NextInt(r.Right);
  scanner.NextInt(r.Bottom);
  return r;
}

TRect TUserPrefs::PutRect(const std::string& aKey, const TRect& aValue) {
  PutStr(aKey, Format("%d %d %d %d", {aValue.Left, aValue.Top, aValue.Right, aValue.Bottom}));
  return aValue;
}

TDRect TUserPrefs::GetDRect(const std::string& aKey, const TDRect& aDefault) {
  const std::string text = GetStr(aKey, std::string());
  TDRect r = aDefault;
  // An empty or missing text leaves every component at its default.
  TComponentScanner scanner(text);
  scanner.NextFloat(r.X1);
  scanner.NextFloat(r.Y1);
  scanner.NextFloat(r.X2);
  scanner.NextFloat(r.Y2);
  return r;
}

TDRect TUserPrefs::PutDRect(const std::string& aKey, const TDRect& aValue) {
  PutStr(aKey, Format("%g %g %g %g", {aValue.X1, aValue.Y1, aValue.X2, aValue.Y2}));
  return aValue;
}

TDPoint TUserPrefs::GetDPoint(const std::string& aKey, const TDPoint& aDefault) {
  const std::string text = GetStr(aKey, std::string());
  TDPoint p = aDefault;
  TComponentScanner scanner(text);
  scanner.NextFloat(p.X);
  scanner.NextFloat(p.Y);
  return p;
}

TDPoint TUserPrefs::PutDPoint(const std::string& aKey, const TDPoint& aValue) {
  PutStr(aKey, Format("%g %g", {aValue.X, aValue.Y}));
  return aValue;
}

TUserPrefs* NullUserPrefs() {
  // The instance is made on the first call and shared by every later caller.
  static const TRef<TUserPrefs> nullPrefs = MakeRef<TUserPrefs>();
  return nullPrefs.Get();
}
