#pragma once
// Angular interval nets: a partition of one period into intervals that count how many added ranges
// cover them, and a builder that reads off the runs covered a given number of times and the points
// where ranges meet end to end. Used to find the common pieces of arcs on one circle.

#include <cstdint>
#include <memory>
#include <vector>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "platform/rtl/Classes.h"

// One interval of a net, or one result run of a builder.
class TInterval : public TObject {
public:
  TInterval(double aMin, double aMax, int32_t aCount) : FMin(aMin), FMax(aMax), FCount(aCount) {}

  // aValue is within anEpsilon of FMin or strictly inside.
  bool Contains(double anEpsilon, double aValue) const;

  double FMin;
  double FMax;
  int32_t FCount;
};

// Owning list of intervals.
class TIntervalList {
public:
  TInterval* Add(TInterval* anInterval);
  TInterval* Add(double aMin, double aMax, int32_t aCount);
  // -1 or the count appends.
  TInterval* Insert(int32_t anIndex, TInterval* anInterval);
  void Delete(int32_t anIndex);
  void Clear() { FItems.clear(); }
  TInterval* GetItem(int32_t anIndex) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

private:
  std::vector<std::unique_ptr<TInterval>> FItems;
};

// Partition of [FMin, FMax] into consecutive intervals with cover counts; no piece shorter than
// FEpsilon is made by splitting.
class TIntervalTopoNet : public TObject {
public:
  // Raises EGeometryException when a bound, or the period between them, is not a finite number.
  TIntervalTopoNet(double aMin, double aMax, double anEpsilon);

  // Back to one interval with count 0.
  void Clear();
  // Covers the range from aMin upwards to aMax, wrapping at FMax. A range not longer than the
  // tolerance is ignored; a bound that is not a finite number raises EGeometryException.
  void Add(double aMin, double aMax);
  // The first interval that contains aValue within the tolerance, or nil.
  TInterval* FindInterval(double aValue) const;
  TInterval* GetIntervals(int32_t anIndex) const { return FList.GetItem(anIndex); }
  int32_t IntervalCount() const { return FList.Count(); }

  double Min() const { return FMin; }
  double Max() const { return FMax; }
  double Epsilon() const { return FEpsilon; }
  // Some added range began at FMin or ended at FMax.
  bool MinPointIsSeparator() const { return FMinPointIsSeparator; }

private:
  double IntoPeriod(double x) const;
  int32_t FindIntervalIndex(double aValue) const;
  void Cover(double aLow, double aHigh);
  void SplitInterval(int32_t anIndex, double u, double v);

  double FMin;
  double FMax;
  bool FMinPointIsSeparator = false;
  TIntervalList FList;
  double FEpsilon;
};

// Reads a net: the maximal runs covered exactly aCount times (a run passing the seam is joined and
// then has FMin > FMax) and the points where two ranges covering aCount - 1 times meet end to end.
class TIntervalBuilder : public TObject {
public:
  explicit TIntervalBuilder(const TIntervalTopoNet* aTopoNet) : FTopoNet(aTopoNet) {}

  void Build(int32_t aCount);

  const TIntervalList& Intervals() const { return FIntervals; }
  const TDoubleArray& Points() const { return FPoints; }

private:
  const TIntervalTopoNet* FTopoNet;
  TIntervalList FIntervals;
  TDoubleArray FPoints;
};
