#pragma once
// Contours as paths of drawing commands (move, line, arc, close by line, close by arc) with one arc
// record per arc command, the packed stream form kept as read until first use, the older read-only
// stream forms, and a pool of reusable contours.

#include <cstdint>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.h"
#include "Libraries/QelLib/foundation/XLists.h"

class TStream;

enum TCommandType : uint8_t { ctMoveTo, ctLineTo, ctArcTo, ctCloseByLine, ctCloseByArc, ctNone };

// Stream versions that choose the layout LoadFromStream reads.
constexpr uint16_t ComplexStreamVersionDefault = 284;  // what the host's readers assume until told otherwise
constexpr uint16_t ComplexStreamVersionPacked = 262;   // from here on: the packed form
constexpr uint16_t ComplexStreamVersionConvexity = 260; // old form with convexities instead of middle points

// Malformed stream content of a command path (short streams raise the stream's own EReadError).
QEL_DECLARE_EXCEPTION(EComplexStreamError, EReadError);

// The public form of one command; the convexity is meaningful for ctArcTo and ctCloseByArc only.
struct TContourCommand {
  TCommandType CommandType;
  TDPoint Point;
  double Convexity;

  bool IsBreakCommand() const {
    return CommandType == ctMoveTo || CommandType == ctCloseByLine || CommandType == ctCloseByArc;
  }
};

TContourCommand MoveToCommand(const TDPoint& aP);
TContourCommand LineToCommand(const TDPoint& aP);
TContourCommand ArcToCommand(const TDPoint& aP, double aConvexity);
TContourCommand CloseByLineCommand();
TContourCommand CloseByArcCommand(double aConvexity);

// The stored form of one command. A close command stores its part's start point unless SetPoint gave it
// another; ArcIndex is the command's arc record for ctArcTo and ctCloseByArc, -1 when it has none.
// Naturally aligned: readers take the point by reference.
struct TContourInternalCommand {
  TCommandType CommandType;
  TDPoint Point;
  int32_t ArcIndex;
};

// The circle of one arc command: centre, signed sweep (positive counter-clockwise) and radius.
struct TContourInternalArcData {
  double Convexity;
  TDPoint Center;
  double Sweep;
  double Radius;
};

static_assert(sizeof(TContourInternalCommand) == 32 && sizeof(TContourInternalArcData) == 40,
              "stored records are walked by pointer");

using TContourInternalCommandArray = TContourInternalCommand[];
using TContourInternalArcDataArray = TContourInternalArcData[];
using PContourInternalCommandArray = TContourInternalCommand*;
using PContourInternalArcDataArray = TContourInternalArcData*;

// A contour as a command path. Parts begin at a ctMoveTo, at command 0 or right after a close command;
// a close command returns to the last ctMoveTo (command 0 before any) and stores that point when it is
// added, read or its part's start moves, and when an update ends. The point a close command holds draws
// nothing: the path stands at its part's start after it. The chord of an arc command runs from where the
// path stands after the previous command to its own point. An arc command at index 0
// ends no edge and keeps its type and convexity, and one whose convexity is too small for an arc is a
// straight edge that stays as given until an update ends. An arc that cannot be built is demoted to its
// line form, except right after a close command at the end of an update.
class TComplexContour {
public:
  explicit TComplexContour(int32_t aCapacity = 0);
  TComplexContour(const TComplexContour&) = delete;
  TComplexContour& operator=(const TComplexContour&) = delete;
  ~TComplexContour() = default;

  // Drops the packed blob or the commands and the caches (aCapacity is not used).
  void Clear(int32_t aCapacity = 0);
  // Copies aSrc's commands and arc records (nil clears); a packed aSrc stays packed.
  void Assign(const TComplexContour* aSrc);
  void PrepareToUse() const { Unpack(); }
  PContourInternalCommandArray GetInternalCommands();
  PContourInternalArcDataArray GetInternalArcData();
  // Read-only forms for queries over a const contour (they unpack too).
  const TContourInternalCommand* GetInternalCommands() const;
  const TContourInternalArcData* GetInternalArcData() const;
  bool IsPacked() const { return !FPacked.empty(); }

  bool IsClear() const { return CommandCount() == 0; }
  bool HasArcs() const;
  int32_t PointCount() const;
  int32_t CommandCount() const;
  bool HasInfiniteOrNaN() const;
  // Same commands (points by SamePoint, convexities exactly) and the same number of arc records.
  bool IsEqual(const TComplexContour* c) const;

  // Inside an update arcs are not computed; the outermost EndUpdate computes them all. A positive
  // aNewVertextCount reserves room for that many more commands.
  void BeginUpdate(int32_t aNewVertextCount = 0);
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  // Raises Exception "Нет команды с таким индексом" for a bad index.
  TContourCommand GetCom(int32_t anIndex) const;
  TContourCommand Commands(int32_t anIndex) const { return GetCom(anIndex); }
  // Checked by the record array's index assertion.
  TCommandType GetCommandType(int32_t anIndex) const;
  TDPoint GetCommandPoint(int32_t anIndex) const;
  TCommandType CommandTypes(int32_t anIndex) const { return GetCommandType(anIndex); }
  TDPoint CommandPoints(int32_t anIndex) const { return GetCommandPoint(anIndex); }

  // Editing. Each unpacks first and clears the caches; outside an update the arcs around the edit are
  // recomputed at once. A command type of ctNone or above raises Exception "Неверный тип команды".
  int32_t AddCommand(const TContourCommand& aCommand);
  int32_t AddMoveTo(const TDPoint& aP) { return AddCommand(MoveToCommand(aP)); }
  int32_t AddLineTo(const TDPoint& aP) { return AddCommand(LineToCommand(aP)); }
  int32_t AddArcTo(const TDPoint& aP, double aConvexity) { return AddCommand(ArcToCommand(aP, aConvexity)); }
  int32_t AddCloseByLine() { return AddCommand(CloseByLineCommand()); }
  int32_t AddCloseByArc(double aConvexity) { return AddCommand(CloseByArcCommand(aConvexity)); }
  // anIndex in 0..CommandCount (the record array raises ERecArray otherwise).
  void InsertCommand(int32_t anIndex, const TContourCommand& aCommand);
  // Raises Exception "Неверный индекс удаляемой команды".
  void DeleteCommand(int32_t anIndex);
  // False when the command equals the present one; raises "Неверный индекс изменяемой команды".
  bool SetCommand(int32_t anIndex, const TContourCommand& aCommand);
  bool SetCom(int32_t anIndex, const TContourCommand& aCommand) { return SetCommand(anIndex, aCommand); }
  // Raises "Неверный индекс изменяемой точки". A close command keeps the point given: the path still
  // returns to its part's start.
  void SetPoint(int32_t anIndex, const TDPoint& aPoint);
  // Only on an arc command with its arc record; otherwise raises "Неверный индекс изменяемой кривизны".
  void SetConvexity(int32_t anIndex, double aConvexity);
  // Replaces the type byte, the point as it is; raises "Неверный индекс изменяемого типа команды" for a
  // bad index and "Неверный тип команды" for ctNone or above, or for an arc type on a command without an
  // arc record.
  void SetCommandType(int32_t anIndex, TCommandType aCommandType);
  // Recomputes the arc that ends at anIndex (nothing for a bad index).
  void CalculateCenter(int32_t anIndex);

  // Appends aSrc's commands; a leading ctLineTo becomes a ctMoveTo.
  void AddContour(const TComplexContour& aSrc);
  void AddRectSegment(const TDRect& aR, bool aClosed);
  void AddCircleSegment(const TDPoint& aCenter, double aRadius, bool aClosed);
  // A closed sector from anAngle over aDegree (radians, counter-clockwise).
  void AddPieSegment(const TDPoint& aCenter, double aRadius, double anAngle, double aDegree);

  // Always the packed form; a contour still packed writes its blob unchanged.
  void SaveToStream(TStream& aStream) const;
  // Clears, then reads the layout of aVersion: the packed form from ComplexStreamVersionPacked on
  // (kept packed; a block length past the stream raises the stream's EReadError, malformed runs raise
  // EComplexStreamError, both leaving the contour clear), the old form
  // below (an item of an unknown code is its code alone and adds nothing; a short stream raises and the
  // commands read so far stay).
  void LoadFromStream(TStream& aStream, uint16_t aVersion);

  // Caches of the queries over the path; every edit resets them.
  const TDNullableRect& CacheBounds() const { return FCacheBounds; }
  void SetCacheBounds(const TDRect& aBounds) const { DNullableRectSet(FCacheBounds, aBounds); }
  double CacheSquare() const { return FCacheSquare; }
  void SetCacheSquare(double aSquare) const { FCacheSquare = aSquare; }
  void ClearCaches() const;

private:
  void Unpack() const;
  // Decodes a validated packed blob into the (empty) arrays.
  void DecodePacked(const std::vector<uint8_t>& aBlob) const;
  void LoadOldForm(TStream& aStream, uint16_t aVersion);

  TContourInternalCommand* Cmd(int32_t anIndex) const;
  TContourInternalArcData* Arc(int32_t anIndex) const;
  double CommandConvexity(const TContourInternalCommand& aCommand) const;
  // The start a close command at anIndex returns to: the last ctMoveTo before it, command 0 before any.
  int32_t LastMoveTo(int32_t anIndex) const;
  // The point a close command at anIndex > 0 returns to: its part's start, or where the path stands
  // before it when that start is no point.
  TDPoint ReturnPoint(int32_t anIndex) const;
  // Where the path stands after command anIndex.
  TDPoint PathPoint(int32_t anIndex) const;
  // Computes the arc of an arc command on the chord from P1 to P2. Where none can be built the command
  // is demoted, or with aDemote False stays an arc command whose record draws nothing.
  void ComputeArc(TContourInternalCommand& aCommand, const TDPoint& P1, const TDPoint& P2, bool aDemote) const;
  // Recomputes the arc of the edge that ends at anIndex.
  void UpdateCommandAt(int32_t anIndex) const;
  // Stores the close command's return point as its point.
  void UpdateClosePoint(int32_t anIndex) const;
  void UpdateAll() const;
  // After an edit at anIndex outside an update. aStructural: the edited command was or is a break
  // command or its part's start, so the close commands of the part take their start again and their
  // arcs are recomputed; with aKeepPoint the edited command keeps its point.
  void RecalcAround(int32_t anIndex, bool aStructural, bool aKeepPoint = false);
  bool IsInterior(int32_t anIndex) const;
  void DoInsert(int32_t anIndex, const TContourCommand& aCommand);
  void DoDelete(int32_t anIndex);
  void Changed() const { ClearCaches(); }

  int32_t FUpdateCount = 0;
  mutable int32_t FPointCount = 0;
  mutable TRecArray FCommands;
  mutable TRecArray FArcData;
  // The packed stream blob while not unpacked, else empty (a blob holds at least its two lengths).
  mutable std::vector<uint8_t> FPacked;
  mutable TDNullableRect FCacheBounds{};
  mutable double FCacheSquare = -1;
};

// A pool of reusable contours.
class TComplexContourCache {
public:
  explicit TComplexContourCache(int32_t aLimit);
  TComplexContourCache(const TComplexContourCache&) = delete;
  TComplexContourCache& operator=(const TComplexContourCache&) = delete;
  ~TComplexContourCache();

  // A pooled contour, or a new one the cache does not track when the pool is empty.
  TComplexContour* Get();
  TComplexContour* GetCopy(const TComplexContour* aSrc);
  TComplexContour* GetCircle(const TDPoint& aCenter, double aRadius, bool aClosed);
  TComplexContour* GetRect(const TDRect& aRect, bool aClosed);
  // A pooled contour goes back cleared; any other (heap) contour is deleted.
  void Release(TComplexContour* aContour);

private:
  std::vector<TComplexContour*> FUnused;
  std::vector<TComplexContour*> FUsed;
};

// A walk over the points of a path: the ctMoveTo, ctLineTo and ctArcTo commands in command order (close
// commands are passed over). First gives the first of them, Next the one after the command anIndex;
// each sets anIndex to that command's index and aPoint to its point, and answers False, leaving both
// alone, when there is none.
bool ComplexPointIterFirst(const TComplexContour& aComplex, int32_t& anIndex, TDPoint& aPoint);
bool ComplexPointIterNext(const TComplexContour& aComplex, int32_t& anIndex, TDPoint& aPoint);

// The module's scratch contour and its pool of 20 contours.
TComplexContour& ScratchComplexContour();
TComplexContourCache& ComplexContourCache();
