#include "Libraries/QelLib/geometry/Geometry.IntervalNets.h"

#include <algorithm>
#include <cmath>

#include "Libraries/QelLib/geometry/Geometry.h"

bool TInterval::Contains(double anEpsilon, double aValue) const {
  return std::fabs(FMin - aValue) <= anEpsilon || (FMin < aValue && aValue < FMax);
}

TInterval* TIntervalList::Add(TInterval* anInterval) {
  FItems.emplace_back(anInterval);
  return anInterval;
}

TInterval* TIntervalList::Add(double aMin, double aMax, int32_t aCount) {
  return Add(new TInterval(aMin, aMax, aCount));
}

TInterval* TIntervalList::Insert(int32_t anIndex, TInterval* anInterval) {
  if (anIndex == -1 || anIndex == Count()) return Add(anInterval);
  std::unique_ptr<TInterval> item(anInterval);
  CheckArrayIndex(anIndex, Count());
  FItems.insert(FItems.begin() + anIndex, std::move(item));
  return anInterval;
}

void TIntervalList::Delete(int32_t anIndex) {
  FItems.erase(FItems.begin() + CheckArrayIndex(anIndex, Count()));
}

TInterval* TIntervalList::GetItem(int32_t anIndex) const {
  return FItems[static_cast<size_t>(CheckArrayIndex(anIndex, Count()))].get();
}

TIntervalTopoNet::TIntervalTopoNet(double aMin, double aMax, double anEpsilon)
    : FMin(std::min(aMin, aMax)), FMax(std::max(aMin, aMax)), FEpsilon(anEpsilon > 0 ? anEpsilon : 0) {
  if (!std::isfinite(FMin) || !std::isfinite(FMax) || !std::isfinite(FMax - FMin))
    throw EGeometryException("Interval net: the period is not finite");
  Clear();
}

void TIntervalTopoNet::Clear() {
  FList.Clear();
  FList.Add(FMin, FMax, 0);
  FMinPointIsSeparator = false;
}

double TIntervalTopoNet::IntoPeriod(double x) const {
  if (!std::isfinite(x)) throw EGeometryException("Interval net: the bound is not a finite number");
  const double period = FMax - FMin;
  if (period <= 0) return FMin;
  // A far value takes its exact remainder first, so that no value needs more than a few steps.
  if (x > FMax + 4 * period || x < FMin - 4 * period) x = FMin + (std::fmod(x, period) - std::fmod(FMin, period));
  for (int i = 0; i < 8 && x > FMax; ++i)
    x = x - period;
  for (int i = 0; i < 8 && x < FMin; ++i)
    x = x + period;
  // Only a net far from the origin compared with its period can still be outside.
  return std::clamp(x, FMin, FMax);
}

void TIntervalTopoNet::Add(double aMin, double aMax) {
  if (std::fabs(aMax - aMin) <= FEpsilon) return;
  const double a = IntoPeriod(aMin);
  const double b = IntoPeriod(aMax);
  if (a <= b) {
    Cover(a, b);
  } else {
    Cover(a, FMax);
    Cover(FMin, b);
  }
  if (!FMinPointIsSeparator)
    FMinPointIsSeparator = std::fabs(a - FMin) <= FEpsilon || std::fabs(b - FMax) <= FEpsilon;
}

int32_t TIntervalTopoNet::FindIntervalIndex(double aValue) const {
  for (int32_t i = 0; i < FList.Count(); ++i)
    if (FList.GetItem(i)->Contains(FEpsilon, aValue)) return i;
  return -1;
}

TInterval* TIntervalTopoNet::FindInterval(double aValue) const {
  const int32_t index = FindIntervalIndex(aValue);
  return index < 0 ? nullptr : FList.GetItem(index);
}

void TIntervalTopoNet::Cover(double aLow, double aHigh) {
  while (aHigh - aLow > FEpsilon) {
    const int32_t index = FindIntervalIndex(aLow);
    QEL_ASSERT(index >= 0, "Interval net: no interval holds the value");
    const double intervalMax = FList.GetItem(index)->FMax;
    if (aHigh > intervalMax + FEpsilon) {
      SplitInterval(index, aLow, intervalMax);
      aLow = intervalMax;
    } else {
      SplitInterval(index, aLow, aHigh);
      break;
    }
  }
}

// Replaces the interval by its pieces [FMin, u], [u, v] (one more cover) and [v, FMax], each made only
// when longer than the tolerance. An interval none of whose pieces would be made stays as it is, so that
// no hole wider than the tolerance opens in the period.
void TIntervalTopoNet::SplitInterval(int32_t anIndex, double u, double v) {
  TInterval* interval = FList.GetItem(anIndex);
  const double low = interval->FMin;
  const double high = interval->FMax;
  const int32_t count = interval->FCount;
  const bool left = u - low > FEpsilon;
  const bool middle = v - u > FEpsilon;
  const bool right = high - v > FEpsilon;
  if (!left && !middle && !right) return;
  FList.Delete(anIndex);
  int32_t index = anIndex;
  if (left) FList.Insert(index++, new TInterval(low, u, count));
  if (middle) FList.Insert(index++, new TInterval(u, v, count + 1));
  if (right) FList.Insert(index, new TInterval(v, high, count));
}

void TIntervalBuilder::Build(int32_t aCount) {
  FIntervals.Clear();
  FPoints.Init(0);
  const TIntervalTopoNet& net = *FTopoNet;
  const int32_t n = net.IntervalCount();
  for (int32_t i = 0; i < n;) {
    if (net.GetIntervals(i)->FCount != aCount) {
      ++i;
      continue;
    }
    int32_t last = i;
    while (last + 1 < n && net.GetIntervals(last + 1)->FCount == aCount)
      ++last;
    FIntervals.Add(net.GetIntervals(i)->FMin, net.GetIntervals(last)->FMax, aCount);
    i = last + 1;
  }
  // A run that passes the seam is joined from its two halves.
  if (FIntervals.Count() >= 2) {
    TInterval* first = FIntervals.GetItem(0);
    TInterval* lastRun = FIntervals.GetItem(FIntervals.Count() - 1);
    if (std::fabs(first->FMin - net.Min()) <= net.Epsilon() && std::fabs(lastRun->FMax - net.Max()) <= net.Epsilon()) {
      lastRun->FMax = first->FMax;
      FIntervals.Delete(0);
    }
  }
  // Points where two ranges meet end to end.
  const int32_t c = aCount - 1;
  if (n == 0) return;
  if (net.MinPointIsSeparator() && net.GetIntervals(0)->FCount == c && net.GetIntervals(n - 1)->FCount == c)
    FPoints.Add(net.Min());
  for (int32_t i = 0; i + 1 < n; ++i)
    if (net.GetIntervals(i)->FCount == c && net.GetIntervals(i + 1)->FCount == c)
      FPoints.Add(net.GetIntervals(i + 1)->FMin);
}
