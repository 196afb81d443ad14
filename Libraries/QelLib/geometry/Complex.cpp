/*
 * Stores a path of commands either as a packed byte blob read from a stream or as unpacked command
 * and arc records. It keeps each arc's centre, sweep and radius, and each close command's point,
 * in step with edits. Most accessors and edits first call Unpack, which decodes the blob once into
 * the record lists; SaveToStream writes a still-packed blob back unchanged. A single edit
 * recomputes the arcs around it through RecalcAround, while edits between BeginUpdate and
 * EndUpdate defer that to one UpdateAll pass at the outermost EndUpdate. A fixed pool hands out
 * reusable contours and takes them back cleared.
 */
#include "Libraries/QelLib/geometry/Complex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"

namespace {

// Bytes per stored point in the packed form: two doubles, X then Y.
constexpr int32_t PointBytes = 16;
// A run's count is one byte, so a run holds at most this many commands before a new run is
// started.
constexpr int32_t MaxRunLength = 255;
// A full turn less 1%: a sector this wide gets its arc split in two.
constexpr double PieSplitAngle = 6.220353454107790612;
// Item codes of the old stream form: an arc item and a straight segment item.
constexpr int16_t OldArcCode = 'a';
constexpr int16_t OldSegmentCode = 's';

// Point commands are those ordered at or before ctArcTo (move, line, arc); close commands hold a
// derived point instead.
bool IsPointType(TCommandType t) { return t <= ctArcTo; }
bool IsCloseType(TCommandType t) { return t == ctCloseByLine || t == ctCloseByArc; }
bool IsArcType(TCommandType t) { return t == ctArcTo || t == ctCloseByArc; }
// Maps an arc command to its straight counterpart: ctArcTo becomes ctLineTo, any other type
// becomes ctCloseByLine.
TCommandType LineForm(TCommandType t) { return t == ctArcTo ? ctLineTo : ctCloseByLine; }

// Types from ctNone upward are rejected with an Exception before any record is touched.
void CheckCommandType(TCommandType t) {
  if (t >= ctNone) throw Exception("Неверный тип команды");
}

// The arc on the chord P1-P2; False (record untouched) when it cannot be built or would not be finite.
bool TryMakeArc(const TDPoint& P1, const TDPoint& P2, double aConvexity, TContourInternalArcData& anArc) {
  // A convexity that is not finite or is within StraightConvexityEpsilon of zero describes a
  // straight edge, not an arc.
  if (!std::isfinite(aConvexity) || std::fabs(aConvexity) <= StraightConvexityEpsilon) return false;
  TDPoint center;
  double sweep;
  if (!ArcFromBulge(P1, P2, aConvexity, center, sweep)) return false;
  // The radius is taken from P1; the result is kept only if centre, sweep and radius are all
  // finite, so no NaN or infinity reaches a record.
  const double radius = PointDistance(center, P1);
  if (!std::isfinite(center.X) || !std::isfinite(center.Y) || !std::isfinite(sweep) || !std::isfinite(radius))
    return false;
  anArc = {aConvexity, center, sweep, radius};
  return true;
}

// Copies through memcpy because packed values sit at any byte offset, and memcpy has no alignment
// requirement.
int32_t ReadInt32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

double ReadDoubleAt(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Appends the raw bytes of aValue in host byte order; the same layout is read back by ReadInt32At
// and ReadDoubleAt.
template <class T> void Append(std::vector<uint8_t>& aBytes, const T& aValue) {
  const auto* p = reinterpret_cast<const uint8_t*>(&aValue);
  aBytes.insert(aBytes.end(), p, p + sizeof(T));
}

[[noreturn]] void PackedError(const char* aFormat, std::initializer_list<TFormatArg> anArgs) {
  throw EComplexStreamError(Format(std::string("Packed contour: ") + aFormat, anArgs));
}

struct TPackedCounts {
  int32_t Points = 0;
  int32_t Commands = 0;
  int32_t Arcs = 0;
};

// Walks the command runs, checking that every run fits the run block and the stored points and that
// every type byte is known. Stored points the runs do not use are left alone.
TPackedCounts ScanRuns(const uint8_t* aRuns, int32_t aRunBytes, int32_t aStoredPoints) {
  // Each run is a type byte; a point type adds a count byte n, and ctArcTo adds n 8-byte
  // convexities. ctCloseByArc adds one convexity, and ctCloseByLine adds nothing. For example, the
  // bytes ctMoveTo,1, ctLineTo,2, ctCloseByLine give Points 3, Commands 4, Arcs 0.
  TPackedCounts counts;
  int32_t pos = 0;
  while (pos < aRunBytes) {
    const int32_t at = pos;
    const uint8_t t = aRuns[pos++];
    switch (t) {
    case ctMoveTo:
    case ctLineTo:
    case ctArcTo: {
      if (pos >= aRunBytes) PackedError("command run at offset %d has no count", {at});
      const int32_t n = aRuns[pos++];
      // A run may not use more points than remain unclaimed by earlier runs, so decoding never
      // reads past the point block.
      if (n > aStoredPoints - counts.Points) PackedError("command run at offset %d needs more points than stored", {at});
      if (t == ctArcTo) {
        if (n * 8 > aRunBytes - pos) PackedError("command run at offset %d exceeds the run block", {at});
        pos += n * 8;
        counts.Arcs += n;
      }
      counts.Points += n;
      counts.Commands += n;
      break;
    }
    case ctCloseByLine:
      ++counts.Commands;
      break;
    case ctCloseByArc:
      if (8 > aRunBytes - pos) PackedError("command run at offset %d exceeds the run block", {at});
      pos += 8;
      ++counts.Commands;
      ++counts.Arcs;
      break;
    default:
      PackedError("unknown command type %d at offset %d", {static_cast<int32_t>(t), at});
    }
  }
  return counts;
}

// A block length; one that runs past the stream is a short stream, checked before the block is allocated.
int32_t ReadLength(TStream& aStream) {
  const int32_t length = TStreamEx::ReadInt32(aStream);
  if (length < 0 || length > aStream.Remaining()) throw EReadError("Stream read error");
  return length;
}

// The two reads are separate statements so that X is always read before Y.
TDPoint ReadPoint(TStream& aStream) {
  const double x = TStreamEx::ReadDouble(aStream);
  const double y = TStreamEx::ReadDouble(aStream);
  return {x, y};
}

} // namespace

// Close commands are made with point {0,0}; the real point is filled in from the part start when
// they are added or decoded.
TContourCommand MoveToCommand(const TDPoint& aP) { return {ctMoveTo, aP, 0}; }
TContourCommand LineToCommand(const TDPoint& aP) { return {ctLineTo, aP, 0}; }
TContourCommand ArcToCommand(const TDPoint& aP, double aConvexity) { return {ctArcTo, aP, aConvexity}; }
TContourCommand CloseByLineCommand() { return {ctCloseByLine, {0, 0}, 0}; }
TContourCommand CloseByArcCommand(double aConvexity) { return {ctCloseByArc, {0, 0}, aConvexity}; }

// TComplexContour

TComplexContour::TComplexContour(int32_t aCapacity)
    : FCommands(sizeof(TContourInternalCommand)), FArcData(sizeof(TContourInternalArcData)) {
  // Both lists get the same capacity, the most arc records the given number of commands can need.
  if (aCapacity > 0) {
    FCommands.SetCapacity(aCapacity);
    FArcData.SetCapacity(aCapacity);
  }
  ClearCaches();
}

// Drops the cached bounds and area, so the next GetBounds or GetSquare computes them again.
void TComplexContour::ClearCaches() const {
  DNullableRectClear(FCacheBounds);
  FCacheSquare = -1;
}

void TComplexContour::Clear(int32_t /*aCapacity*/) {
  // A packed path has empty record lists, so only the blob needs dropping; its memory is released
  // as well.
  if (!FPacked.empty()) {
    FPacked.clear();
    FPacked.shrink_to_fit();
  } else {
    FCommands.Clear();
    FArcData.Clear();
    FPointCount = 0;
  }
  Changed();
}

void TComplexContour::Assign(const TComplexContour* aSrc) {
  if (aSrc == this) return;
  if (!aSrc) {
    Clear();
    return;
  }
  FPacked.clear();
  // A packed source is decoded into this path's lists, so this path ends up unpacked while the
  // source stays packed.
  if (!aSrc->FPacked.empty()) {
    FCommands.Clear();
    FArcData.Clear();
    DecodePacked(aSrc->FPacked);
  } else {
    FCommands.Assign(aSrc->FCommands);
    FArcData.Assign(aSrc->FArcData);
    FPointCount = aSrc->FPointCount;
  }
  Changed();
}

// Unpack comes first so the returned pointer refers to decoded records rather than to the empty
// lists of a packed path.
PContourInternalCommandArray TComplexContour::GetInternalCommands() {
  Unpack();
  return reinterpret_cast<PContourInternalCommandArray>(FCommands.Data());
}

PContourInternalArcDataArray TComplexContour::GetInternalArcData() {
  Unpack();
  return reinterpret_cast<PContourInternalArcDataArray>(FArcData.Data());
}

const TContourInternalCommand* TComplexContour::GetInternalCommands() const {
  Unpack();
  return reinterpret_cast<const TContourInternalCommand*>(FCommands.Data());
}

const TContourInternalArcData* TComplexContour::GetInternalArcData() const {
  Unpack();
  return reinterpret_cast<const TContourInternalArcData*>(FArcData.Data());
}

bool TComplexContour::HasArcs() const {
  Unpack();
  return FArcData.Count() > 0;
}

int32_t TComplexContour::PointCount() const {
  Unpack();
  return FPointCount;
}

int32_t TComplexContour::CommandCount() const {
  Unpack();
  return FCommands.Count();
}

// Only point commands are checked; a close command's point is derived from its part start.
bool TComplexContour::HasInfiniteOrNaN() const {
  Unpack();
  const int32_t n = FCommands.Count();
  const auto* cmds = reinterpret_cast<const TContourInternalCommand*>(FCommands.Data());
  for (int32_t i = 0; i < n; ++i) {
    if (!IsPointType(cmds[i].CommandType)) continue;
    if (!std::isfinite(cmds[i].Point.X) || !std::isfinite(cmds[i].Point.Y)) return true;
  }
  return false;
}

bool TComplexContour::IsEqual(const TComplexContour* c) const {
  // A null path counts as equal to an empty one.
  if (!c) return IsClear();
  if (c == this) return true;
  Unpack();
  c->Unpack();
  const int32_t n = FCommands.Count();
  if (n != c->FCommands.Count() || FArcData.Count() != c->FArcData.Count()) return false;
  for (int32_t i = 0; i < n; ++i) {
    const TContourInternalCommand& a = *Cmd(i);
    const TContourInternalCommand& b = *c->Cmd(i);
    if (a.CommandType != b.CommandType) return false;
    // Points are compared only for point commands and convexities only for arc commands, because
    // close points and arc geometry are derived from them.
    if (IsPointType(a.CommandType) && !SamePoint(a.Point, b.Point)) return false;
    if (IsArcType(a.CommandType) && CommandConvexity(a) != c->CommandConvexity(b)) return false;
  }
  return true;
}

void TComplexContour::BeginUpdate(int32_t aNewVertextCount) {
  // Calls nest; the arcs are recomputed only when the count returns to zero in EndUpdate.
  ++FUpdateCount;
  if (aNewVertextCount > 0) {
    Unpack();
    // The sum is formed in 64 bits so that the assertion can see an overflow of the 32-bit command
    // count.
    const int64_t wanted = static_cast<int64_t>(FCommands.Count()) + aNewVertextCount;
    QEL_ASSERT(wanted <= INT32_MAX, "TComplexContour.BeginUpdate: too many commands");
    if (FCommands.Capacity() < wanted) FCommands.SetCapacity(static_cast<int32_t>(wanted));
  }
}

void TComplexContour::EndUpdate() {
  QEL_ASSERT(FUpdateCount > 0, "TComplexContour.EndUpdate without BeginUpdate");
  // A path still packed has no records to update, because DecodePacked computes them when it is
  // unpacked.
  if (--FUpdateCount == 0 && FPacked.empty()) UpdateAll();
  Changed();
}

TContourCommand TComplexContour::GetCom(int32_t anIndex) const {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) throw Exception("Нет команды с таким индексом");
  const TContourInternalCommand& c = *Cmd(anIndex);
  return {c.CommandType, c.Point, IsArcType(c.CommandType) ? CommandConvexity(c) : 0};
}

// Expects a valid index; unlike GetCom, no range check is made here.
TCommandType TComplexContour::GetCommandType(int32_t anIndex) const {
  Unpack();
  return Cmd(anIndex)->CommandType;
}

TDPoint TComplexContour::GetCommandPoint(int32_t anIndex) const {
  Unpack();
  return Cmd(anIndex)->Point;
}

// Raw record access without Unpack; callers must already have unpacked the path.
TContourInternalCommand* TComplexContour::Cmd(int32_t anIndex) const {
  return static_cast<TContourInternalCommand*>(FCommands.Items(anIndex));
}

TContourInternalArcData* TComplexContour::Arc(int32_t anIndex) const {
  return static_cast<TContourInternalArcData*>(FArcData.Items(anIndex));
}

// Reads 0 for a command without an arc record, such as a line or a demoted arc.
double TComplexContour::CommandConvexity(const TContourInternalCommand& aCommand) const {
  if (aCommand.ArcIndex < 0 || aCommand.ArcIndex >= FArcData.Count()) return 0;
  return Arc(aCommand.ArcIndex)->Convexity;
}

// Editing

void TComplexContour::DoInsert(int32_t anIndex, const TContourCommand& aCommand) {
  CheckCommandType(aCommand.CommandType);
  Unpack();
  TContourInternalCommand rec{aCommand.CommandType, aCommand.Point, -1};
  const bool arc = IsArcType(aCommand.CommandType);
  // The arc record is appended at the end of the arc list wherever the command goes, so arc
  // records are not in command order and are reached only through ArcIndex.
  if (arc) rec.ArcIndex = FArcData.Count();
  FCommands.InsertRecs(anIndex, &rec);
  if (arc) {
    // Until it is computed the record draws nothing: a point at the command's own point.
    const TContourInternalArcData data{aCommand.Convexity, aCommand.Point, 0, 0};
    FArcData.AddRec(&data);
  }
  if (IsPointType(aCommand.CommandType)) ++FPointCount;
  Changed();
}

void TComplexContour::DoDelete(int32_t anIndex) {
  // The record is copied first because DeleteRecs below removes the storage it lives in.
  const TContourInternalCommand rec = *Cmd(anIndex);
  if (rec.ArcIndex >= 0 && rec.ArcIndex < FArcData.Count()) {
    FArcData.DeleteRecs(rec.ArcIndex);
    const int32_t n = FCommands.Count();
    auto* cmds = reinterpret_cast<TContourInternalCommand*>(FCommands.Data());
    // Every later arc record moves down by one, so the commands pointing at them are renumbered to
    // keep ArcIndex valid.
    for (int32_t i = 0; i < n; ++i)
      if (cmds[i].ArcIndex > rec.ArcIndex) --cmds[i].ArcIndex;
  }
  FCommands.DeleteRecs(anIndex);
  if (IsPointType(rec.CommandType)) --FPointCount;
  Changed();
}

int32_t TComplexContour::AddCommand(const TContourCommand& aCommand) {
  CheckCommandType(aCommand.CommandType);
  Unpack();
  const int32_t index = FCommands.Count();
  DoInsert(index, aCommand);
  // A close command takes its part's return point at once, even inside an update, so its point is
  // never left at {0,0}.
  if (IsCloseType(aCommand.CommandType)) UpdateClosePoint(index);
  // Outside an update the new command's arc is computed now; inside one, EndUpdate's UpdateAll
  // does it.
  if (FUpdateCount == 0) UpdateCommandAt(index);
  return index;
}

void TComplexContour::InsertCommand(int32_t anIndex, const TContourCommand& aCommand) {
  DoInsert(anIndex, aCommand);
  // A command that is not interior (a move, a close, or a line or arc starting a part) can change
  // the start that later close commands return to, so the whole part is rechecked.
  if (FUpdateCount == 0)
    RecalcAround(anIndex, !IsInterior(anIndex));
  else if (IsCloseType(aCommand.CommandType))
    UpdateClosePoint(anIndex);
}

void TComplexContour::DeleteCommand(int32_t anIndex) {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) throw Exception("Неверный индекс удаляемой команды");
  // Interiority is judged before deletion; afterwards anIndex names the command that followed,
  // whose chord now starts at the previous command.
  const bool interior = IsInterior(anIndex);
  DoDelete(anIndex);
  if (FUpdateCount == 0) RecalcAround(anIndex, !interior);
}

bool TComplexContour::SetCommand(int32_t anIndex, const TContourCommand& aCommand) {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) throw Exception("Неверный индекс изменяемой команды");
  CheckCommandType(aCommand.CommandType);
  const TContourInternalCommand& present = *Cmd(anIndex);
  const TCommandType t = present.CommandType;
  // Nothing changes, and false is returned, when type, point (for point commands) and convexity
  // (for arc commands) all match.
  if (t == aCommand.CommandType && (!IsPointType(t) || SamePoint(present.Point, aCommand.Point)) &&
      (!IsArcType(t) || CommandConvexity(present) == aCommand.Convexity))
    return false;
  const bool interior = IsInterior(anIndex);
  // The change is made by delete and insert, so an arc command's record moves to the end of the
  // arc list.
  DoDelete(anIndex);
  DoInsert(anIndex, aCommand);
  if (FUpdateCount == 0)
    RecalcAround(anIndex, !interior || !IsInterior(anIndex));
  else if (IsCloseType(aCommand.CommandType))
    UpdateClosePoint(anIndex);
  return true;
}

void TComplexContour::SetPoint(int32_t anIndex, const TDPoint& aPoint) {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) throw Exception("Неверный индекс изменяемой точки");
  Cmd(anIndex)->Point = aPoint;
  Changed();
  // aKeepPoint is true here, so a point set on a close command itself is not overwritten with the
  // return point.
  if (FUpdateCount == 0) RecalcAround(anIndex, !IsInterior(anIndex), true);
}

void TComplexContour::SetConvexity(int32_t anIndex, double aConvexity) {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) throw Exception("Неверный индекс изменяемой кривизны");
  const TContourInternalCommand& c = *Cmd(anIndex);
  // Only an arc command that still has an arc record can take a convexity; anything else throws.
  if (!IsArcType(c.CommandType) || c.ArcIndex < 0 || c.ArcIndex >= FArcData.Count())
    throw Exception("Неверный индекс изменяемой кривизны");
  Arc(c.ArcIndex)->Convexity = aConvexity;
  Changed();
  if (FUpdateCount == 0) UpdateCommandAt(anIndex);
}

void TComplexContour::SetCommandType(int32_t anIndex, TCommandType aCommandType) {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) throw Exception("Неверный индекс изменяемого типа команды");
  CheckCommandType(aCommandType);
  TContourInternalCommand& c = *Cmd(anIndex);
  // A type can only become an arc type if the command already has an arc record to carry its
  // convexity.
  if (IsArcType(aCommandType) && (c.ArcIndex < 0 || c.ArcIndex >= FArcData.Count()))
    throw Exception("Неверный тип команды");
  const bool interior = IsInterior(anIndex);
  // Adjusts the point count by the change in kind; for example, ctLineTo to ctCloseByLine lowers
  // it by one.
  FPointCount += (IsPointType(aCommandType) ? 1 : 0) - (IsPointType(c.CommandType) ? 1 : 0);
  c.CommandType = aCommandType;
  Changed();
  if (FUpdateCount == 0) RecalcAround(anIndex, !interior || !IsInterior(anIndex), true);
}

// An index outside the commands is ignored rather than reported.
void TComplexContour::CalculateCenter(int32_t anIndex) {
  Unpack();
  if (anIndex < 0 || anIndex >= FCommands.Count()) return;
  UpdateCommandAt(anIndex);
  Changed();
}

// Arc upkeep

bool TComplexContour::IsInterior(int32_t anIndex) const {
  // Interior means a line or arc edge inside a part: not command 0 and not right after a close
  // command.
  const TCommandType t = Cmd(anIndex)->CommandType;
  return (t == ctLineTo || t == ctArcTo) && anIndex > 0 && !IsCloseType(Cmd(anIndex - 1)->CommandType);
}

void TComplexContour::ComputeArc(TContourInternalCommand& aCommand, const TDPoint& P1, const TDPoint& P2,
                                 bool aDemote) const {
  // An arc command without a record cannot hold arc geometry, so it always becomes its straight
  // form.
  if (aCommand.ArcIndex < 0 || aCommand.ArcIndex >= FArcData.Count()) {
    aCommand.CommandType = LineForm(aCommand.CommandType);
    aCommand.ArcIndex = -1;
    return;
  }
  TContourInternalArcData& record = *Arc(aCommand.ArcIndex);
  TContourInternalArcData arc;
  if (TryMakeArc(P1, P2, record.Convexity, arc)) {
    record = arc;
  } else if (aDemote) {
    aCommand.CommandType = LineForm(aCommand.CommandType);
    aCommand.ArcIndex = -1;
  } else {
    // When demotion is not allowed, the command keeps its type and the record becomes a point at
    // P2 with sweep and radius 0.
    record = {record.Convexity, P2, 0, 0};
  }
}

int32_t TComplexContour::LastMoveTo(int32_t anIndex) const {
  const auto* cmds = reinterpret_cast<const TContourInternalCommand*>(FCommands.Data());
  // Searches back from the command before anIndex down to 1; command 0 is the part start when no
  // ctMoveTo is found, whatever its type.
  for (int32_t j = anIndex - 1; j > 0; --j)
    if (cmds[j].CommandType == ctMoveTo) return j;
  return 0;
}

TDPoint TComplexContour::ReturnPoint(int32_t anIndex) const {
  const TContourInternalCommand& s = *Cmd(LastMoveTo(anIndex));
  if (IsPointType(s.CommandType)) return s.Point;
  // A part start that is no point (a close command as command 0) leaves the close where the path is.
  for (int32_t j = anIndex - 1; j > 0; --j)
    if (IsPointType(Cmd(j)->CommandType)) return Cmd(j)->Point;
  return s.Point;
}

TDPoint TComplexContour::PathPoint(int32_t anIndex) const {
  const TContourInternalCommand& c = *Cmd(anIndex);
  // Where the path stands after command anIndex: its own point for command 0 or a point command,
  // otherwise the point a close command returned to.
  return anIndex == 0 || IsPointType(c.CommandType) ? c.Point : ReturnPoint(anIndex);
}

void TComplexContour::UpdateClosePoint(int32_t anIndex) const {
  // Command 0 ends no edge, so a close command there keeps its stored point.
  if (anIndex > 0) Cmd(anIndex)->Point = ReturnPoint(anIndex);
}

void TComplexContour::UpdateCommandAt(int32_t anIndex) const {
  // No edge ends at command 0: an arc command there keeps its type and convexity.
  if (anIndex <= 0) return;
  TContourInternalCommand& c = *Cmd(anIndex);
  if (!IsArcType(c.CommandType)) return;
  const TDPoint P2 = IsCloseType(c.CommandType) ? ReturnPoint(anIndex) : c.Point;
  // A convexity too small for an arc makes a straight edge: nothing to compute, the command stays. A
  // convexity that is no number is demoted, so that no NaN reaches a record.
  if (c.ArcIndex >= 0 && c.ArcIndex < FArcData.Count()) {
    TContourInternalArcData& record = *Arc(c.ArcIndex);
    if (!std::isnan(record.Convexity) && std::fabs(record.Convexity) <= StraightConvexityEpsilon) {
      record = {record.Convexity, P2, 0, 0};
      return;
    }
  }
  // The chord runs from where the path stood after the previous command, which for a previous
  // close command is its part's start.
  ComputeArc(c, PathPoint(anIndex - 1), P2, true);
}

void TComplexContour::UpdateAll() const {
  const int32_t n = FCommands.Count();
  auto* cmds = reinterpret_cast<TContourInternalCommand*>(FCommands.Data());
  // The part's start is the last ctMoveTo (command 0 before any), also for a part that begins after a
  // close command without one. Command 0 ends no edge and is left as it is.
  int32_t partStart = 0;
  for (int32_t i = 1; i < n; ++i) {
    TContourInternalCommand& c = cmds[i];
    const TContourInternalCommand& previous = cmds[i - 1];
    if (c.CommandType == ctMoveTo) {
      partStart = i;
      continue;
    }
    const bool hasStart = IsPointType(cmds[partStart].CommandType);
    // A part starting with a point command closes to that point; otherwise the close stays where
    // the previous command left the path.
    if (IsCloseType(c.CommandType)) c.Point = hasStart ? cmds[partStart].Point : previous.Point;
    if (!IsArcType(c.CommandType)) continue;
    // An arc is demoted only where it follows a point command (and a close by arc only where its part
    // starts at one); right after a close command one that cannot be built stays as it is.
    const bool demote = IsPointType(previous.CommandType) && (c.CommandType == ctArcTo || hasStart);
    // The previous command's point is already updated in this pass, so a preceding close command
    // supplies its fresh return point as the chord start.
    ComputeArc(c, previous.Point, c.Point, demote);
  }
}

void TComplexContour::RecalcAround(int32_t anIndex, bool aStructural, bool aKeepPoint) {
  const int32_t n = FCommands.Count();
  // The command after anIndex is recomputed too, because its chord starts at the point of anIndex.
  if (anIndex < n) UpdateCommandAt(anIndex);
  if (anIndex + 1 < n) UpdateCommandAt(anIndex + 1);
  if (!aStructural) return;
  // The part's start may have moved: every close command up to the next ctMoveTo ends there and holds
  // it, and the command after each close starts its chord there.
  for (int32_t j = anIndex; j < n; ++j) {
    const TCommandType t = Cmd(j)->CommandType;
    // A ctMoveTo at anIndex itself does not stop the walk, since the part it starts is the one
    // being rechecked. For example, moving a ctMoveTo at 5 updates a close at 9 and the chord of
    // command 10.
    if (j > anIndex && t == ctMoveTo) break;
    if (IsCloseType(t)) {
      if (j != anIndex || !aKeepPoint) UpdateClosePoint(j);
      UpdateCommandAt(j);
      if (j + 1 < n) UpdateCommandAt(j + 1);
    }
  }
}

// Shapes

void TComplexContour::AddContour(const TComplexContour& aSrc) {
  const int32_t n = aSrc.CommandCount();
  BeginUpdate(n);
  try {
    for (int32_t i = 0; i < n; ++i) {
      TContourCommand c = aSrc.GetCom(i);
      // A leading ctLineTo becomes a ctMoveTo so the appended path starts a new part instead of
      // joining the last point of this one.
      if (i == 0 && c.CommandType == ctLineTo) c.CommandType = ctMoveTo;
      AddCommand(c);
    }
  } catch (...) {
    // EndUpdate runs before rethrowing so the update count stays balanced and the commands added
    // so far get their arcs computed.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TComplexContour::AddRectSegment(const TDRect& aR, bool aClosed) {
  // Walks the corners X1Y1, X2Y1, X2Y2, X1Y2, then either closes or draws a fifth line back to the
  // first corner.
  AddMoveTo({aR.X1, aR.Y1});
  AddLineTo({aR.X2, aR.Y1});
  AddLineTo({aR.X2, aR.Y2});
  AddLineTo({aR.X1, aR.Y2});
  if (aClosed)
    AddCloseByLine();
  else
    AddLineTo({aR.X1, aR.Y1});
}

void TComplexContour::AddCircleSegment(const TDPoint& aCenter, double aRadius, bool aClosed) {
  // Two arcs of convexity 1 join the ends of the horizontal diameter, the first to the right end
  // and the second back to the left.
  AddMoveTo({aCenter.X - aRadius, aCenter.Y});
  AddArcTo({aCenter.X + aRadius, aCenter.Y}, 1);
  if (aClosed)
    AddCloseByArc(1);
  else
    AddArcTo({aCenter.X - aRadius, aCenter.Y}, 1);
}

void TComplexContour::AddPieSegment(const TDPoint& aCenter, double aRadius, double anAngle, double aDegree) {
  // Angles are in radians, as std::cos and std::sin take them; the points lie on the circle of
  // aRadius around aCenter.
  auto at = [&](double anA) { return TDPoint{aCenter.X + aRadius * std::cos(anA), aCenter.Y + aRadius * std::sin(anA)}; };
  AddMoveTo(aCenter);
  TDPoint previous = at(anAngle);
  AddLineTo(previous);
  // For example, aDegree = 2π puts the end point on the start point, so a single arc would have no
  // chord; the split arc goes through angle + π.
  if (aDegree > PieSplitAngle) {
    const TDPoint middle = at(anAngle + aDegree / 2);
    AddArcTo(middle, ConvexityByCenter(previous, aCenter, middle, false));
    previous = middle;
  }
  const TDPoint last = at(anAngle + aDegree);
  AddArcTo(last, ConvexityByCenter(previous, aCenter, last, false));
  // The sector closes with a line from the arc's end back to the centre.
  AddCloseByLine();
}

// Streams

void TComplexContour::SaveToStream(TStream& aStream) const {
  // A packed path is written back byte for byte, since its blob has the stream layout.
  if (!FPacked.empty()) {
    aStream.WriteBuffer(FPacked.data(), static_cast<int64_t>(FPacked.size()));
    return;
  }
  const int32_t n = FCommands.Count();
  const auto* cmds = reinterpret_cast<const TContourInternalCommand*>(FCommands.Data());
  std::vector<uint8_t> bytes;
  bytes.reserve(8 + static_cast<size_t>(FPointCount) * PointBytes + static_cast<size_t>(n) + 16);
  // The point block holds only point commands; close points are left out and rebuilt from the part
  // start on decoding.
  Append(bytes, static_cast<int32_t>(FPointCount * PointBytes));
  for (int32_t i = 0; i < n; ++i)
    if (IsPointType(cmds[i].CommandType)) {
      Append(bytes, cmds[i].Point.X);
      Append(bytes, cmds[i].Point.Y);
    }
  const size_t runsAt = bytes.size();
  // A placeholder for the run block length, overwritten once all runs are written.
  Append(bytes, int32_t(0));
  TCommandType current = ctNone;
  size_t countAt = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TContourInternalCommand& c = cmds[i];
    if (IsArcType(c.CommandType))
      QEL_ASSERT(c.ArcIndex >= 0 && c.ArcIndex < FArcData.Count(), "TComplexContour: arc command without arc data");
    if (IsCloseType(c.CommandType)) {
      bytes.push_back(c.CommandType);
      if (c.CommandType == ctCloseByArc) Append(bytes, CommandConvexity(c));
      // A close command is a lone run, and resetting current makes the next point command open a
      // new run.
      current = ctNone;
      continue;
    }
    // A new run starts on a type change or when the count byte reaches 255; for example, 300
    // ctLineTo commands make runs of 255 and 45.
    if (c.CommandType != current || bytes[countAt] == MaxRunLength) {
      bytes.push_back(c.CommandType);
      countAt = bytes.size();
      bytes.push_back(0);
      current = c.CommandType;
    }
    ++bytes[countAt];
    // Convexities of a ctArcTo run follow its count byte in command order, the layout ScanRuns and
    // DecodePacked expect.
    if (c.CommandType == ctArcTo) Append(bytes, CommandConvexity(c));
  }
  const int32_t runBytes = static_cast<int32_t>(bytes.size() - runsAt - 4);
  std::memcpy(bytes.data() + runsAt, &runBytes, sizeof runBytes);
  aStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TComplexContour::LoadFromStream(TStream& aStream, uint16_t aVersion) {
  Clear();
  if (aVersion < ComplexStreamVersionPacked) {
    LoadOldForm(aStream, aVersion);
    return;
  }
  // The blob is laid out as in the stream: Int32 L1, the points, Int32 L2, the runs.
  // A point block that ends in part of a point holds the whole points before it.
  const int32_t pointBytes = ReadLength(aStream);
  // For example, a 40-byte point block is kept whole but counts as 2 points, since ScanRuns and
  // DecodePacked divide by 16.
  std::vector<uint8_t> blob(4 + static_cast<size_t>(pointBytes));
  std::memcpy(blob.data(), &pointBytes, 4);
  aStream.ReadBuffer(blob.data() + 4, pointBytes);
  const int32_t runBytes = ReadLength(aStream);
  blob.resize(blob.size() + 4 + static_cast<size_t>(runBytes));
  std::memcpy(blob.data() + 4 + pointBytes, &runBytes, 4);
  aStream.ReadBuffer(blob.data() + 8 + pointBytes, runBytes);
  // The runs are checked before the blob is kept, so a malformed stream throws and leaves the path
  // cleared by the Clear above.
  ScanRuns(blob.data() + 8 + pointBytes, runBytes, pointBytes / PointBytes);
  // Decoding is deferred: the path stays packed until the first accessor calls Unpack.
  FPacked = std::move(blob);
}

void TComplexContour::Unpack() const {
  if (FPacked.empty()) return;
  std::vector<uint8_t> blob;
  // The blob is swapped out before decoding, so the path already reads as unpacked while the local
  // copy keeps the bytes alive.
  blob.swap(FPacked);
  DecodePacked(blob);
}

void TComplexContour::DecodePacked(const std::vector<uint8_t>& aBlob) const {
  const int32_t pointBytes = ReadInt32At(aBlob.data());
  const uint8_t* points = aBlob.data() + 4;
  const int32_t runBytes = ReadInt32At(points + pointBytes);
  const uint8_t* runs = points + pointBytes + 4;
  // Scanning again gives the counts needed to size both lists in advance.
  const TPackedCounts counts = ScanRuns(runs, runBytes, pointBytes / PointBytes);
  FCommands.SetCapacity(counts.Commands);
  FArcData.SetCapacity(counts.Arcs);
  FPointCount = counts.Points;

  auto pointAt = [&](int32_t k) { return TDPoint{ReadDoubleAt(points + k * PointBytes), ReadDoubleAt(points + k * PointBytes + 8)}; };
  // With no stored points, a close command before any ctMoveTo takes the part start {0,0}.
  const TDPoint firstPoint = counts.Points > 0 ? pointAt(0) : TDPoint{0, 0};
  int32_t nextPoint = 0;
  // The part's start is the last ctMoveTo point (the first stored point before any), also for a part
  // that begins after a close command without one.
  TDPoint partStart = firstPoint;
  // An arc stands when it can be built on the chord from the last point command; its record is then
  // computed on the chord its edge runs along, from the previous command's point, which differs only
  // right after a close command (that stores its part's start).
  bool hasLastPoint = false;
  TDPoint lastPoint{0, 0};
  bool afterClose = false;
  TDPoint previous{0, 0};
  auto add = [&](TCommandType t, const TDPoint& p, double aConvexity) {
    TContourInternalCommand c{t, p, -1};
    if (IsArcType(t)) {
      TContourInternalArcData arc;
      // An arc with no earlier point command, or one that cannot be built on the chord from the
      // last point command, is stored in its straight form with no record.
      if (hasLastPoint && TryMakeArc(lastPoint, p, aConvexity, arc)) {
        if (afterClose && !TryMakeArc(previous, p, aConvexity, arc)) arc = {aConvexity, p, 0, 0};
        c.ArcIndex = FArcData.Count();
        FArcData.AddRec(&arc);
      } else {
        c.CommandType = LineForm(t);
      }
    }
    FCommands.AddRec(&c);
    previous = p;
    afterClose = IsCloseType(t);
    if (IsPointType(t)) {
      lastPoint = p;
      hasLastPoint = true;
    }
  };

  int32_t pos = 0;
  while (pos < runBytes) {
    const auto t = static_cast<TCommandType>(runs[pos++]);
    if (IsPointType(t)) {
      const int32_t n = runs[pos++];
      const uint8_t* convexities = runs + pos;
      if (t == ctArcTo) pos += n * 8;
      for (int32_t k = 0; k < n; ++k) {
        const TDPoint p = pointAt(nextPoint++);
        if (t == ctMoveTo) partStart = p;
        add(t, p, t == ctArcTo ? ReadDoubleAt(convexities + k * 8) : 0);
      }
    } else {
      double convexity = 0;
      if (t == ctCloseByArc) {
        convexity = ReadDoubleAt(runs + pos);
        pos += 8;
      }
      // A close command stores its part's start as its point.
      add(t, partStart, convexity);
    }
  }
}

void TComplexContour::LoadOldForm(TStream& aStream, uint16_t aVersion) {
  // Versions with convexity store a part's closing convexity and an item's convexity directly;
  // older versions store an arc as middle and end points.
  const bool withConvexity = aVersion >= ComplexStreamVersionConvexity;
  BeginUpdate();
  try {
    // One closed flag applies to every part of the old form.
    const bool closed = TStreamEx::ReadUInt8(aStream) != 0;
    const int16_t partCount = TStreamEx::ReadInt16(aStream);
    for (int32_t part = 0; part < partCount; ++part) {
      int32_t items;
      double closing = 0;
      TDPoint previous;
      if (withConvexity) {
        // The stored count includes the start point, hence one less item to read.
        items = TStreamEx::ReadInt16(aStream) - 1;
        if (TStreamEx::ReadInt16(aStream) == OldArcCode) closing = TStreamEx::ReadDouble(aStream);
        previous = ReadPoint(aStream);
        AddMoveTo(previous);
      } else {
        previous = ReadPoint(aStream);
        AddMoveTo(previous);
        items = TStreamEx::ReadInt16(aStream);
      }
      for (int32_t k = 0; k < items; ++k) {
        const int16_t code = TStreamEx::ReadInt16(aStream);
        TDPoint end = previous;
        if (code == OldArcCode) {
          double convexity;
          if (withConvexity) {
            convexity = TStreamEx::ReadDouble(aStream);
            end = ReadPoint(aStream);
          } else {
            const TDPoint middle = ReadPoint(aStream);
            end = ReadPoint(aStream);
            // The older form describes an arc by three points, and its convexity is derived from
            // them.
            ArcConvexityBy3Points(previous, middle, end, convexity);
          }
          // NaN is not 0 either: it makes an arc command, which the arc upkeep turns into a line.
          if (convexity != 0)
            AddArcTo(end, convexity);
          else
            AddLineTo(end);
        } else if (code == OldSegmentCode) {
          end = ReadPoint(aStream);
          AddLineTo(end);
        }
        // Any other code is an item of nothing: no more bytes, no command.
        previous = end;
      }
      if (closed) {
        // A part closes by arc only when a nonzero closing convexity was read, which the older
        // form never stores.
        if (closing != 0)
          AddCloseByArc(closing);
        else
          AddCloseByLine();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// TComplexContourCache

TComplexContourCache::TComplexContourCache(int32_t aLimit) {
  // A negative limit gives an empty pool.
  FUnused.reserve(static_cast<size_t>(std::max(aLimit, 0)));
  for (int32_t i = 0; i < aLimit; ++i) FUnused.push_back(new TComplexContour());
}

TComplexContourCache::~TComplexContourCache() {
  // The cache owns the contours in both lists and deletes them.
  for (TComplexContour* c : FUnused) delete c;
  for (TComplexContour* c : FUsed) delete c;
}

TComplexContour* TComplexContourCache::Get() {
  // When the pool is empty a new contour is made but not tracked; Release deletes it because it is
  // not found among the used ones.
  if (FUnused.empty()) return new TComplexContour();
  TComplexContour* c = FUnused.back();
  FUsed.push_back(c);
  FUnused.pop_back();
  return c;
}

TComplexContour* TComplexContourCache::GetCopy(const TComplexContour* aSrc) {
  TComplexContour* c = Get();
  c->Assign(aSrc);
  return c;
}

TComplexContour* TComplexContourCache::GetCircle(const TDPoint& aCenter, double aRadius, bool aClosed) {
  TComplexContour* c = Get();
  c->AddCircleSegment(aCenter, aRadius, aClosed);
  return c;
}

TComplexContour* TComplexContourCache::GetRect(const TDRect& aRect, bool aClosed) {
  TComplexContour* c = Get();
  c->AddRectSegment(aRect, aClosed);
  return c;
}

void TComplexContourCache::Release(TComplexContour* aContour) {
  if (!aContour) return;
  // A contour released twice is already back in the pool.
  if (std::find(FUnused.begin(), FUnused.end(), aContour) != FUnused.end()) return;
  // The search runs from the back, where the most recently handed-out contours are.
  const auto it = std::find(FUsed.rbegin(), FUsed.rend(), aContour);
  if (it == FUsed.rend()) {
    delete aContour;
    return;
  }
  FUsed.erase(std::next(it).base());
  FUnused.push_back(aContour);
  // A contour goes back to the pool cleared, so the next Get hands out an empty path; the pool
  // never grows beyond its initial size.
  aContour->Clear();
}

bool ComplexPointIterFirst(const TComplexContour& aComplex, int32_t& anIndex, TDPoint& aPoint) {
  // anIndex is changed only when a point command is found.
  int32_t before = -1;
  if (!ComplexPointIterNext(aComplex, before, aPoint)) return false;
  anIndex = before;
  return true;
}

bool ComplexPointIterNext(const TComplexContour& aComplex, int32_t& anIndex, TDPoint& aPoint) {
  const int32_t count = aComplex.CommandCount();
  // Nothing follows when anIndex is already at or past the last command.
  if (anIndex >= count - 1) return false;
  // std::max lets any index below -1 start the search at command 0.
  for (int32_t i = std::max(anIndex + 1, 0); i < count; ++i)
    if (aComplex.GetCommandType(i) <= ctArcTo) {
      anIndex = i;
      aPoint = aComplex.GetCommandPoint(i);
      return true;
    }
  return false;
}

TComplexContour& ScratchComplexContour() {
  // One instance for the whole process, built on the first call; every caller shares its contents.
  static TComplexContour contour;
  return contour;
}

TComplexContourCache& ComplexContourCache() {
  // A process-wide pool of 20 reusable contours, built on the first call.
  static TComplexContourCache cache(20);
  return cache;
}
