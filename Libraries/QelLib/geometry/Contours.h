#pragma once
// Multi-part geometry: a contour is a list of parts, a part one ring or line of vertices (each with the
// convexity of the edge that ends at it) in one contiguous array, with cached bounds; measures,
// comparison, an edge iterator that skips degenerate edges, and the binary stream form.

#include <cstdint>
#include <functional>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"

class TStream;
// The XML form (LoadFromXML, SaveToXML) is defined in Contours.Xml.cpp, the one geometry unit that uses
// the XML layer.
class TXmlElement;

// Growable vertex storage: the vector's length is the capacity, FCount the vertices in use. Arrays made
// while a pool is in force live in it, as the parts that hold them do.
struct TDVertexArray {
  std::vector<TDVertex, TPoolAllocator<TDVertex>> FItems;
  int32_t FCount = 0;

  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }
  // Never below the count.
  void SetCapacity(int32_t aCapacity);
  // Room for aCount more vertices, by the bulk rule: the capacity becomes exactly count + aCount.
  void Reserve(int32_t aCount);
  void Clear(int32_t aCapacity);
  // Appends one vertex; the capacity doubles past the new count when it is reached.
  int32_t Add(const TDVertex& aVertex);
  void Insert(int32_t anIndex, const TDVertex& aVertex);
  void Delete(int32_t anIndex);
  // Checked access (CheckArrayIndexHigh).
  TDVertex& Item(int32_t anIndex);
  const TDVertex& Item(int32_t anIndex) const;
};

enum TContourFlag : uint8_t { cfBoundsCalculated, cfNormalized };

// Set of TContourFlag.
class TContourFlags {
public:
  bool Contains(TContourFlag aFlag) const { return (FBits & Bit(aFlag)) != 0; }
  void Include(TContourFlag aFlag) { FBits = static_cast<uint8_t>(FBits | Bit(aFlag)); }
  void Exclude(TContourFlag aFlag) { FBits = static_cast<uint8_t>(FBits & ~Bit(aFlag)); }
  void Clear() { FBits = 0; }
  bool IsEmpty() const { return FBits == 0; }

private:
  static uint8_t Bit(TContourFlag aFlag) { return static_cast<uint8_t>(1u << aFlag); }
  uint8_t FBits = 0;
};

// Result of a distance search: the nearest point found for FromPoint.
struct TDistanceInfo {
  TDPoint FromPoint{0, 0};
  TDPoint NearestPoint{0, 0};
  bool Valid = false;
  double Distance = -1.0;

  void Reset();
  void Set(const TDPoint& aFromPoint, const TDPoint& aNearestPoint);
};

using TVertexPredicate = std::function<bool(const TDVertex& aVertex)>;
using TDVertexVisitor = void (*)(int32_t anIndex, const TDVertex& aVertex, void* aData, bool& aTerminate);
using TDVertexVisitorMethod = std::function<void(int32_t anIndex, const TDVertex& aVertex, void* aData, bool& aTerminate)>;

// One ring (Closed) or line of a contour. Edge i runs from vertex i to vertex i + 1 (the closing edge of a
// ring ends at vertex 0) and takes the convexity of its end vertex.
class TContourPart : public TRefObject {
public:
  TContourPart() = default;

  // Removes every vertex, keeps room for aCapacity, makes the part a line and clears the flags.
  void Clear(int32_t aCapacity = 0);
  void SetCapacity(int32_t aCapacity);
  int32_t Capacity() const { return FVertexes.Capacity(); }

  int32_t AddVertex(const TDPoint& aPoint, double aConvexity);
  int32_t AddVertex(double aX, double aY, double aConvexity);
  int32_t AddContourVertex(const TDVertex& aVertex);
  // Bulk appends; a count of 0 or less adds nothing. Points get convexity 0. The stream forms read
  // little-endian Doubles (X, Y) or (X, Y, Convexity) and check that the stream holds them first.
  void AddPointsFromMemory(const TDPoint* aPoints, int32_t aCount);
  void AddPointsFromStream(TStream& aStream, int32_t aCount);
  void AddVertexesFromMemory(const TDVertex* aVertexes, int32_t aCount);
  void AddVertexesFromStream(TStream& aStream, int32_t aCount);
  // Inserts before anIndex (-1 or the count appends); returns the new vertex's index.
  int32_t InsertVertex(int32_t anIndex, const TDPoint& aPoint, double aConvexity);
  // The same; returns anIndex as given.
  int32_t InsertVertex(int32_t anIndex, const TDVertex& aVertex);
  void DeleteVertex(int32_t anIndex);

  int32_t VertexCount() const { return FVertexes.FCount; }
  // VertexCount for a ring, VertexCount - 1 for a line (-1 for an empty line).
  int32_t EdgeCount() const { return FClosed ? FVertexes.FCount : FVertexes.FCount - 1; }
  bool Closed() const { return FClosed; }
  void SetClosed(bool aValue);
  TContourFlags Flags() const { return FFlags; }

  TDVertex Vertex(int32_t anIndex) const { return FVertexes.Item(anIndex); }
  void SetVertex(int32_t anIndex, const TDVertex& aVertex);
  // Sets the point and resets the convexity to 0.
  void SetVertex(int32_t anIndex, double aX, double aY);
  TDPoint Point(int32_t anIndex) const;
  // Keeps the convexity.
  void SetPoint(int32_t anIndex, const TDPoint& aPoint);
  double Convexity(int32_t anIndex) const { return FVertexes.Item(anIndex).Convexity; }
  void SetConvexity(int32_t anIndex, double aConvexity);
  TDEdge Edge(int32_t anIndex) const;
  // Writes P1 into vertex anIndex's point, P2 and the convexity into the edge's end vertex.
  void SetEdge(int32_t anIndex, const TDEdge& anEdge);
  TDVertex FirstVertex() const { return Vertex(0); }
  void SetFirstVertex(const TDVertex& aVertex) { SetVertex(0, aVertex); }
  TDVertex LastVertex() const { return Vertex(FVertexes.FCount - 1); }
  void SetLastVertex(const TDVertex& aVertex) { SetVertex(FVertexes.FCount - 1, aVertex); }

  // Copies vertices, Closed, the bounds cache and the flags.
  void Assign(const TContourPart& aContourPart);
  // Moves every vertex; cached bounds move along and stay valid.
  void Offset(const TDPoint& aDelta);
  // Calls the visitor for each vertex until it sets aTerminate; an empty visitor does nothing.
  void Visit(const TDVertexVisitorMethod& aVisitor, void* aData) const;
  // Vertices for which the predicate holds (all of them for an empty predicate).
  int32_t CalcPointCount(const TVertexPredicate& aVertexPredicate) const;

  // Bounds including the extreme points of arcs, cached; False without vertices.
  bool GetBounds(TDRect& aBounds) const;
  double GetPerimeter() const;
  // Signed area (negative for a counter-clockwise ring), or its magnitude; 0 for a line.
  double GetSimpleSquare(bool aSigned) const;
  // -1 for an empty part.
  double DistanceFromPoint(const TDPoint& aPoint) const;
  bool TryCalcDistanceFromPoint(const TDPoint& aPoint, TDistanceInfo& aInfo) const;
  // Same Closed, same count, points within anEpsilon per coordinate, convexities closer than anEpsilon.
  bool IsSame(const TContourPart* aContourPart, double anEpsilon = GeometryEpsilon) const;
  // Marks a part that a caller has made valid.
  void SetNormalizedFlag() { FFlags.Include(cfNormalized); }

  // Closed byte, Int32 count, count x (X, Y, Convexity) Doubles. Loading clears the part once the count
  // is read, also when the stream then proves too short for it.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
  // Attribute "Closed" and one child "Vertex" per vertex with "X", "Y" and, when not 0, "Convexity"; a
  // part without vertices writes nothing. Loading clears the part; "X" and "Y" are required (a missing
  // one raises and the vertices read so far stay), "Convexity" defaults to 0 and "Closed" to False.
  void LoadFromXML(const TXmlElement& aNode);
  void SaveToXML(TXmlElement aNode) const;

protected:
  ~TContourPart() override = default;

private:
  void Changed() { FFlags.Clear(); }

  TDVertexArray FVertexes;
  bool FClosed = false;
  mutable TDRect FBounds{0, 0, 0, 0};
  mutable TContourFlags FFlags;
};

// Owning (or not) list of contour parts.
class TContourPartList : public TRefObjectList {
public:
  explicit TContourPartList(bool anOwnsObjects) : TRefObjectList(anOwnsObjects) {}

  TContourPart* GetItem(int32_t anIndex) const { return static_cast<TContourPart*>(Items(anIndex)); }
  TContourPart* Add(TContourPart* aPart);
  // -1 appends.
  TContourPart* Insert(int32_t anIndex, TContourPart* aPart);
  int32_t IndexOf(const TContourPart* aPart) const { return TRefObjectList::IndexOf(aPart); }
};

// The geometry of one object: an ordered list of parts, owned. Which parts are holes is not stored.
class TContour : public TRefObject {
public:
  TContour() : FParts(true) {}

  int32_t Count() const { return FParts.Count(); }
  TContourPart* Items(int32_t anIndex) const { return FParts.GetItem(anIndex); }
  TContourPart* GetItem(int32_t anIndex) const { return FParts.GetItem(anIndex); }
  const TContourPartList& Parts() const { return FParts; }

  // Disposes of every part.
  void Clear() { FParts.Clear(); }
  // Never below the count.
  void SetCapacity(int32_t aCapacity);
  // Appends aPart, which the contour now holds.
  TContourPart* Add(TContourPart* aPart);
  // Appends a new empty line.
  TContourPart* Add();
  TContourPart* Insert(int32_t anIndex, TContourPart* aPart);
  TContourPart* Insert(int32_t anIndex);
  void Delete(int32_t anIndex) { FParts.Delete(anIndex); }
  void Remove(TContourPart* aPart) { FParts.Remove(aPart); }
  TContourPart* FirstContourPart() const { return GetItem(0); }
  TContourPart* LastContourPart() const { return GetItem(Count() - 1); }

  // Replaces the parts with copies of aContour's (clears for nil; nothing for this contour itself).
  void Assign(const TContour* aContour);
  // Appends copies of aContour's parts.
  void AddFrom(const TContour* aContour);

  // anExactly: no part at all; otherwise: no part has a vertex.
  bool IsEmpty(bool anExactly) const;
  static bool IsNullOrEmpty(const TContour* aContour, bool anExactly);
  // Some part is closed and has at least 2 vertices.
  bool HasArea() const;
  int32_t GetVertexCount() const;
  int32_t CalcPointCount() const { return GetVertexCount(); }
  int32_t CalcPointCount(const TVertexPredicate& aVertexPredicate) const;

  bool GetBounds(TDRect& aBounds) const;
  // Magnitude of the sum of the parts' signed areas (holes are not detected).
  double GetSimpleSquare() const;
  double GetPerimeter() const;
  double DistanceFromPoint(const TDPoint& aPoint) const;
  bool TryCalcDistanceFromPoint(const TDPoint& aPoint, TDistanceInfo& aInfo) const;
  bool IsSame(const TContour* aContour, double anEpsilon = GeometryEpsilon) const;
  // Every part (every closed part with aClosedOnly) carries cfNormalized.
  bool IsNormalized(bool aClosedOnly) const;
  void Offset(const TDPoint& aDelta);

  // Int32 part count, then the parts; loading clears the contour first. A stream that ends early leaves
  // the parts read whole before the end.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
  // One child "ContourPart" per part, in order; loading clears the contour and reads every
  // "ContourPart" child. A part that fails stays, with the vertices read before the failure.
  void LoadFromXML(const TXmlElement& aNode);
  void SaveToXML(TXmlElement aNode) const;

protected:
  ~TContour() override = default;

private:
  TContourPartList FParts;
};

// Walks the edges of a part, passing over edges that are point-like within Tolerance.
struct TContourPartEdgeIterator {
  TDEdge Edge{{0, 0}, {0, 0}, 0};
  TContourPart* Part = nullptr;
  int32_t Index = -1;
  double Tolerance = 0;

  // Starts before the first edge and moves to the first one that is not point-like.
  bool Init(TContourPart* aPart, double aTolerance);
  bool MoveNext();
  bool Eof() const { return !Part || Index >= Part->EdgeCount(); }
};
