#pragma once
// Points and rectangles in the binary forms of host data: doubles (or 32-bit integers) in X, Y order,
// rectangles as X1, Y1, X2, Y2, all little-endian; short streams raise the stream read error, but in the
// plain reads the layouts name.

#include <type_traits>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/Classes.h"

namespace stream_points {

// A plain read: the bytes the stream still holds of the value (at most its size) replace its first bytes
// as they lie in memory; a short stream raises nothing and leaves the rest of aValue as given.
template <class T> T PlainRead(TStream& aStream, T aValue) {
  static_assert(std::is_trivially_copyable_v<T>);
  aStream.Read(&aValue, sizeof aValue);
  return aValue;
}

inline TDPoint ReadPoint(TStream& aStream) {
  TDPoint p;
  p.X = TStreamEx::ReadDouble(aStream);
  p.Y = TStreamEx::ReadDouble(aStream);
  return p;
}

inline void WritePoint(TStream& aStream, const TDPoint& aPoint) {
  TStreamEx::WriteDouble(aStream, aPoint.X);
  TStreamEx::WriteDouble(aStream, aPoint.Y);
}

inline TPoint ReadIntPoint(TStream& aStream) {
  TPoint p;
  p.X = TStreamEx::ReadInt32(aStream);
  p.Y = TStreamEx::ReadInt32(aStream);
  return p;
}

inline void WriteIntPoint(TStream& aStream, const TPoint& aPoint) {
  TStreamEx::WriteInt32(aStream, aPoint.X);
  TStreamEx::WriteInt32(aStream, aPoint.Y);
}

// The rectangle as stored, not normalised.
inline TDRect ReadRect(TStream& aStream) {
  TDRect r;
  r.X1 = TStreamEx::ReadDouble(aStream);
  r.Y1 = TStreamEx::ReadDouble(aStream);
  r.X2 = TStreamEx::ReadDouble(aStream);
  r.Y2 = TStreamEx::ReadDouble(aStream);
  return r;
}

inline void WriteRect(TStream& aStream, const TDRect& aRect) {
  TStreamEx::WriteDouble(aStream, aRect.X1);
  TStreamEx::WriteDouble(aStream, aRect.Y1);
  TStreamEx::WriteDouble(aStream, aRect.X2);
  TStreamEx::WriteDouble(aStream, aRect.Y2);
}

// Reads and drops aCount bytes (at most 16).
inline void SkipBytes(TStream& aStream, int aCount) {
  uint8_t bytes[16];
  aStream.ReadBuffer(bytes, aCount);
}

} // namespace stream_points
