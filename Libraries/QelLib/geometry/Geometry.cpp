/*
 * Implements the point, rectangle, angle and vector helpers declared in the geometry header.
 * Rectangle builders go through DRectSet, which normalises. The empty rectangle is marked by NaN
 * fields: DRectUnion treats it as neutral, while DRectExtend and DRectIncludePoint rely on NaN
 * fields being overwritten. AngleToStr splits radians into whole degrees, minutes and rounded
 * seconds through SplitAngle. StrToAngle parses marker-separated parts through AngleNumber and
 * returns radians; both angle routines raise EGeometryException on input that is not a finite
 * number.
 */
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <numbers>

#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

constexpr const char* DegreeSign = "\u00B0";
constexpr const char* BadAngleMessage = "Некорректное значение угла";

// Three-way sign used by the X/Y comparers; a NaN argument fails both tests and gives 0, so it
// compares as equal.
int Sign(double aValue) {
  if (aValue > 0) return 1;
  if (aValue < 0) return -1;
  return 0;
}

// NaN of a field replaces the other value (both ways), otherwise the smaller/larger one is kept.
double ExtendMin(double aValue, double anOther) {
  // Any NaN picks anOther: ExtendMin(NaN, 3) is 3, ExtendMin(2, NaN) is NaN and ExtendMin(5, 3) is
  // 3.
  return (std::isnan(aValue) || std::isnan(anOther) || aValue > anOther) ? anOther : aValue;
}

double ExtendMax(double aValue, double anOther) {
  return (std::isnan(aValue) || std::isnan(anOther) || aValue < anOther) ? anOther : aValue;
}

// Degrees, minutes and seconds of a non-negative angle below one turn.
struct TAngleParts {
  int64_t Degrees;
  int64_t Minutes;
  int64_t Seconds;
};

TAngleParts SplitAngle(double aValue) {
  // Negative angles are lifted by whole turns plus one, so the result is not negative: -1 rad gets
  // trunc(0.159) + 1 = 1 turn added, giving about 5.283 rad. Exactly -2pi gets two turns and
  // becomes 2pi, which the modulo below turns into 0 degrees.
  if (aValue < 0) aValue = aValue + (std::trunc(std::fabs(aValue / Pi2)) + 1) * Pi2;
  const double d = aValue * 180 / std::numbers::pi;
  const double whole = std::trunc(d);
  const double minutes = (d - whole) * 60;
  const double wholeMinutes = std::trunc(minutes);
  TAngleParts parts;
  // Only the degrees modulo 360 survive, so reducing early keeps huge values in range.
  parts.Degrees = static_cast<int64_t>(std::fmod(whole, 360.0));
  parts.Minutes = static_cast<int64_t>(wholeMinutes);
  // Seconds are rounded, so they can reach 60 and carry upward: 10.9999999 degrees gives 59
  // minutes and 59.99964 seconds, rounded to 60, then 60 minutes, then 11 degrees 0 minutes 0
  // seconds.
  parts.Seconds = static_cast<int64_t>(std::nearbyint((minutes - wholeMinutes) * 60));
  if (parts.Seconds >= 60) {
    parts.Minutes += parts.Seconds / 60;
    parts.Seconds %= 60;
  }
  if (parts.Minutes >= 60) {
    parts.Degrees += parts.Minutes / 60;
    parts.Minutes %= 60;
  }
  // A carry can push 359 degrees up to 360, which wraps back to 0.
  parts.Degrees %= 360;
  return parts;
}

// Copies the trimmed view into an owned string, which StrToAngle then edits in place.
std::string Trim(std::string_view aText) { return std::string(TrimText(aText)); }

// A number with ',' or '.' as decimal separator; anything else, infinities and NaN included, is not an angle.
double AngleNumber(const std::string& aText) {
  double value = 0;
  if (!TryStrToFloatInv(aText, value) || !std::isfinite(value)) throw EGeometryException(BadAngleMessage);
  return value;
}

} // namespace

// Twice the signed area of the triangle, positive when p3 lies counterclockwise from p1->p2 with Y
// upward: p1=(0,0), p2=(1,0), p3=(0,1) gives 1*1 - 0*0 = 1.
double TVector::Cross(const TDPoint& p1, const TDPoint& p2, const TDPoint& p3) {
  return (p2.X - p1.X) * (p3.Y - p1.Y) - (p2.Y - p1.Y) * (p3.X - p1.X);
}

double TVector::Dot(const TDPoint& p1, const TDPoint& p2) { return p1.X * p2.X + p1.Y * p2.Y; }

double TVector::Module(const TDPoint& p) { return std::sqrt(p.X * p.X + p.Y * p.Y); }

double TVector::Cosf(const TDPoint& p1, const TDPoint& p2, double anEpsilon) {
  const double m = Module(p1) * Module(p2);
  // Near-zero vectors have no direction, so 0 is returned, as for perpendicular vectors, instead
  // of dividing by a tiny product.
  if (m < anEpsilon) return 0;
  return Dot(p1, p2) / m;
}

TDPoint TVector::Vector(const TDPoint& p1, const TDPoint& p2) { return {p2.X - p1.X, p2.Y - p1.Y}; }

TDPoint DPointMake(double X, double Y) { return {X, Y}; }

void DPointSet(TDPoint& P, double X, double Y) {
  P.X = X;
  P.Y = Y;
}

void DPointCopy(TDPoint& aDst, const TDPoint& aSrc) { aDst = aSrc; }

TDPoint DPointMidPoint(const TDPoint& P, const TDPoint& Q) { return {(P.X + Q.X) / 2, (P.Y + Q.Y) / 2}; }

bool SamePoint(const TDPoint& P, const TDPoint& Q) {
  return std::fabs(P.X - Q.X) <= SamePointEpsilon && std::fabs(P.Y - Q.Y) <= SamePointEpsilon;
}

bool SamePointTol(const TDPoint& P, const TDPoint& Q, double aTolerance) {
  return std::fabs(P.X - Q.X) <= aTolerance && std::fabs(P.Y - Q.Y) <= aTolerance;
}

double PointDistance(const TDPoint& P, const TDPoint& Q) {
  const double dx = Q.X - P.X;
  const double dy = Q.Y - P.Y;
  return std::sqrt(dx * dx + dy * dy);
}

bool SameVertex(const TDVertex& V, const TDVertex& W) {
  // No tolerance here: coordinates and convexity must be equal as doubles, and a NaN field never
  // matches.
  return V.X == W.X && V.Y == W.Y && V.Convexity == W.Convexity;
}

double SegmentAngle(const TDPoint& P1, const TDPoint& P2) {
  double a = std::atan2(P2.Y - P1.Y, P2.X - P1.X);
  // atan2 returns (-pi, pi]; shifting negatives by one turn maps them into [0, 2pi), so direction
  // (0, -1) gives -pi/2, stored as 3pi/2.
  if (a < 0) a = a + Pi2;
  return a;
}

bool AngleInSweep(double aStart, double aSweep, double anAngle) {
  double lo, hi;
  if (aSweep > 0) {
    lo = aStart;
    hi = aStart + aSweep;
  } else {
    lo = aStart + aSweep;
    hi = aStart;
  }
  auto inRange = [&](double a) { return lo <= a && a <= hi; };
  // The range is not wrapped, so the angle is also tried one turn up and one turn down. For
  // example, a start of 350 degrees with a sweep of +20 ends at 370, and 5 degrees matches as 365.
  // Only one turn either way is tried.
  return inRange(anAngle) || inRange(anAngle + Pi2) || inRange(anAngle - Pi2);
}

int ComparePointsByX(const TDPoint& P, const TDPoint& Q) { return Sign(P.X - Q.X); }

int ComparePointsByY(const TDPoint& P, const TDPoint& Q) { return Sign(P.Y - Q.Y); }

// Clamps up to GeometryEpsilon; a NaN tolerance fails the comparison and also becomes
// GeometryEpsilon.
double NormalizeTolerance(double x) { return x > GeometryEpsilon ? x : GeometryEpsilon; }

TDRect DRectMake(double X1, double Y1, double X2, double Y2) {
  TDRect r;
  DRectSet(r, X1, Y1, X2, Y2);
  return r;
}

void DRectSet(TDRect& R, double X1, double Y1, double X2, double Y2) {
  R = {X1, Y1, X2, Y2};
  DRectNormalize(R);
}

TDRect DRectOfTwoPoints(const TDPoint& P, const TDPoint& Q) { return DRectMake(P.X, P.Y, Q.X, Q.Y); }

TDRect DRectOfPoint(const TDPoint& P) { return {P.X, P.Y, P.X, P.Y}; }

TDRect DRectOfPoints(const TDPointDynArray& aPoints) {
  TDRect r;
  // No points gives the all-NaN empty rectangle, not a zero-size one at the origin.
  if (aPoints.empty()) {
    DRectClear(r);
    return r;
  }
  r = DRectOfPoint(aPoints[0]);
  // Extending keeps a NaN coming from any later point: a NaN coordinate makes that field NaN, and
  // the result then reads as empty.
  for (size_t i = 1; i < aPoints.size(); ++i) DRectIncludePoint(r, aPoints[i]);
  return r;
}

void DRectNormalize(TDRect& R) {
  // NaN fields compare false and are left in place.
  if (R.X1 > R.X2) std::swap(R.X1, R.X2);
  if (R.Y1 > R.Y2) std::swap(R.Y1, R.Y2);
}

void DRectClear(TDRect& R) { R.X1 = R.Y1 = R.X2 = R.Y2 = std::nan(""); }

bool DRectIsEmpty(const TDRect& R) {
  // A single NaN field is enough; a zero-size rectangle of one point is not empty.
  return std::isnan(R.X1) || std::isnan(R.Y1) || std::isnan(R.X2) || std::isnan(R.Y2);
}

void DRectUnion(TDRect& R, const TDRect& S) {
  // An empty R adopts S even when S is empty too; fields are compared directly, so both should be
  // normalised.
  if (DRectIsEmpty(R)) {
    R = S;
    return;
  }
  if (DRectIsEmpty(S)) return;
  if (S.X1 < R.X1) R.X1 = S.X1;
  if (S.Y1 < R.Y1) R.Y1 = S.Y1;
  if (S.X2 > R.X2) R.X2 = S.X2;
  if (S.Y2 > R.Y2) R.Y2 = S.Y2;
}

TDRect DRectUnionOf(const TDRect& R, const TDRect& S) {
  TDRect r = R;
  DRectUnion(r, S);
  return r;
}

void DRectExtend(TDRect& R, const TDRect& S) {
  R.X1 = ExtendMin(R.X1, S.X1);
  R.Y1 = ExtendMin(R.Y1, S.Y1);
  R.X2 = ExtendMax(R.X2, S.X2);
  R.Y2 = ExtendMax(R.Y2, S.Y2);
}

void DRectMerge(TDRect& R, const TDRect& S) { DRectExtend(R, S); }

// Because a NaN field of R takes the point's value, including points one by one into a cleared
// rectangle yields their bounds.
void DRectIncludePoint(TDRect& R, const TDPoint& P) { DRectExtend(R, DRectOfPoint(P)); }

TDPoint DRectCenter(const TDRect& R) { return {(R.X1 + R.X2) / 2, (R.Y1 + R.Y2) / 2}; }

// Y grows upward here: top is Y2, bottom is Y1.
TDPoint DRectTopLeft(const TDRect& R) { return {R.X1, R.Y2}; }

TDPoint DRectBottomRight(const TDRect& R) { return {R.X2, R.Y1}; }

TDPoint DRectTopRight(const TDRect& R) { return {R.X2, R.Y2}; }

TDPoint DRectBottomLeft(const TDRect& R) { return {R.X1, R.Y1}; }

void DRectOffset(TDRect& R, double dX, double dY) {
  R.X1 += dX;
  R.X2 += dX;
  R.Y1 += dY;
  R.Y2 += dY;
}

// Negative amounts shrink; shrinking past the centre leaves X1 > X2 or Y1 > Y2, and nothing
// renormalises it.
void DRectInflate(TDRect& R, double dX, double dY) {
  R.X1 -= dX;
  R.X2 += dX;
  R.Y1 -= dY;
  R.Y2 += dY;
}

bool DRectContainsPoint(const TDRect& R, const TDPoint& P) {
  // Closed on all sides; any NaN makes the comparisons false, so an empty rectangle contains no
  // point.
  return R.X1 <= P.X && P.X <= R.X2 && R.Y1 <= P.Y && P.Y <= R.Y2;
}

bool DRectIntersects(const TDRect& R, const TDRect& S) {
  return S.X2 >= R.X1 && S.Y2 >= R.Y1 && S.X1 <= R.X2 && S.Y1 <= R.Y2;
}

bool DRectContainsRect(const TDRect& R, const TDRect& S) {
  // Both corners of S must lie inside R, edges included; an empty R or S gives false.
  return R.X1 <= S.X1 && S.X1 <= R.X2 && R.X1 <= S.X2 && S.X2 <= R.X2 && R.Y1 <= S.Y1 && S.Y1 <= R.Y2 &&
         R.Y1 <= S.Y2 && S.Y2 <= R.Y2;
}

bool DRectEquals(const TDRect& R, const TDRect& S) {
  return R.X1 == S.X1 && R.Y1 == S.Y1 && R.X2 == S.X2 && R.Y2 == S.Y2;
}

bool DRectSame(const TDRect& R, const TDRect& S) {
  // Comparing the four corners checks each of X1, Y1, X2 and Y2 against SamePointEpsilon, twice
  // each.
  return SamePoint(DRectBottomLeft(R), DRectBottomLeft(S)) && SamePoint(DRectTopLeft(R), DRectTopLeft(S)) &&
         SamePoint(DRectTopRight(R), DRectTopRight(S)) && SamePoint(DRectBottomRight(R), DRectBottomRight(S));
}

// Only the flag drops; the stored Rect keeps its old value.
void DNullableRectClear(TDNullableRect& N) { N.HasRect = false; }

void DNullableRectSet(TDNullableRect& N, const TDRect& R) {
  N.Rect = R;
  N.HasRect = true;
}

std::string AngleToStr(double aValue, TAngleFormat aFormat, bool aFixedWidth) {
  if (!std::isfinite(aValue)) throw EGeometryException(BadAngleMessage);
  TAngleParts a = SplitAngle(aValue);
  bool negative = false;
  // With afDegree180, anything past 180 degrees is written as the negative complement, counted in
  // whole seconds. For example, 200 degrees 30 minutes gives 1296000 - 721800 = 574200 s, shown as
  // -159 degrees 30 minutes. Exactly 180 stays positive.
  if (aFormat == afDegree180 && (a.Degrees > 180 || (a.Degrees == 180 && (a.Minutes != 0 || a.Seconds != 0)))) {
    negative = true;
    const int64_t rest = 360 * 3600 - (a.Degrees * 3600 + a.Minutes * 60 + a.Seconds);
    a.Degrees = rest / 3600;
    a.Minutes = rest % 3600 / 60;
    a.Seconds = rest % 60;
  }
  // Fixed width pads the degrees to three digits, so 5 becomes 005.
  std::string text = Format(aFixedWidth ? "%3.3d" : "%d", {a.Degrees}) + DegreeSign;
  if (negative) text = "-" + text;
  // Seconds force the minutes to appear too, both with two digits, as in 5 degrees 00'07". When
  // both are zero, only the degrees are written.
  if (a.Seconds != 0)
    text += Format("%2.2d'%2.2d\"", {a.Minutes, a.Seconds});
  else if (a.Minutes != 0)
    text += Format("%2.2d'", {a.Minutes});
  // Non-negative fixed-width values get an explicit plus, so 5 degrees reads +005 followed by the
  // degree sign.
  if (aFixedWidth && !negative) text = "+" + text;
  return text;
}

double StrToAngle(const std::string& aText) {
  std::string text = Trim(aText);
  double sign = 1;
  // Only a leading minus counts, and it applies to the whole angle. Each part is taken by absolute
  // value at the end, so -10°30' is -10.5 degrees and a sign inside a part is dropped.
  if (!text.empty() && text[0] == '-') {
    sign = -1;
    text.erase(0, 1);
  }
  std::string degreesText = text, minutesText, secondsText;
  bool hasMinutes = false, hasSeconds = false;
  // The degree sign is a multi-byte UTF-8 sequence, hence its byte length for skipping; without
  // it, the first blank ends the degrees.
  size_t marker = text.find(DegreeSign);
  size_t markerSize = std::char_traits<char>::length(DegreeSign);
  if (marker == std::string::npos) {
    marker = text.find(' ');
    markerSize = 1;
  }
  // Without any marker the whole text is degrees, for example 45.5.
  if (marker != std::string::npos) {
    degreesText = Trim(std::string_view(text).substr(0, marker));
    const std::string rest = Trim(std::string_view(text).substr(marker + markerSize));
    size_t minuteMarker = rest.find('\'');
    // Minutes end at an apostrophe or else at the first blank. For example, 10 20 30 gives degrees
    // 10 and rest "20 30", which yields minutes 20 and seconds 30.
    if (minuteMarker == std::string::npos) minuteMarker = rest.find(' ');
    if (minuteMarker != std::string::npos) {
      // Text after a marker is read even when it is empty; only an empty rest means 0 seconds.
      minutesText = Trim(std::string_view(rest).substr(0, minuteMarker));
      hasMinutes = true;
      secondsText = Trim(std::string_view(rest).substr(minuteMarker + 1));
      if (!secondsText.empty()) {
        hasSeconds = true;
        size_t secondsMarker = secondsText.find('"');
        // The seconds sign, or two apostrophes, is cut off with everything after it, so for
        // 10°20'30" the seconds text is 30.
        if (secondsMarker == std::string::npos) secondsMarker = secondsText.find("''");
        if (secondsMarker != std::string::npos) secondsText.erase(secondsMarker);
      }
    } else {
      // A rest with no minute marker is all minutes, so 10 20 reads as 10 degrees 20 minutes.
      minutesText = rest;
      hasMinutes = !rest.empty();
    }
  }
  const double degrees = AngleNumber(degreesText);
  const double minutes = hasMinutes ? AngleNumber(minutesText) : 0;
  const double seconds = hasSeconds ? AngleNumber(secondsText) : 0;
  // For example, 10°20'30" gives (10 + 20/60 + 30/3600) degrees, about 10.3417, times pi/180,
  // about 0.18050 rad.
  return sign * (std::fabs(degrees) + std::fabs(minutes) / 60 + std::fabs(seconds) / 3600) * std::numbers::pi / 180;
}
