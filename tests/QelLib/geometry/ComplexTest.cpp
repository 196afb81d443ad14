#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <typeinfo>

#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Complex.Queries.h"
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Little-endian byte writer for hand-built stream content.
struct Bytes {
  std::vector<uint8_t> b;
  template <class T> Bytes& Put(T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
    return *this;
  }
  Bytes& U8(uint8_t v) { return Put(v); }
  Bytes& I16(int16_t v) { return Put(v); }
  Bytes& I32(int32_t v) { return Put(v); }
  Bytes& D(double v) { return Put(v); }
  Bytes& P(double x, double y) { return D(x).D(y); }
  Bytes& Append(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
};

// The packed form from its two blocks.
Bytes Packed(const Bytes& aPoints, const Bytes& aRuns) {
  Bytes r;
  r.I32(static_cast<int32_t>(aPoints.b.size())).Append(aPoints);
  r.I32(static_cast<int32_t>(aRuns.b.size())).Append(aRuns);
  return r;
}

std::vector<uint8_t> Saved(const TComplexContour& c) {
  TMemoryStream s;
  c.SaveToStream(s);
  return s.Bytes();
}

void Load(TComplexContour& c, const std::vector<uint8_t>& aBytes, uint16_t aVersion = ComplexStreamVersionDefault) {
  TMemoryStream s(aBytes);
  c.LoadFromStream(s, aVersion);
}

struct Cmd {
  TCommandType t;
  double x, y, c;
};

void ExpectCommands(const TComplexContour& aContour, const std::vector<Cmd>& anExpected) {
  ASSERT_EQ(aContour.CommandCount(), static_cast<int32_t>(anExpected.size()));
  int32_t i = 0;
  int32_t points = 0;
  for (const Cmd& e : anExpected) {
    SCOPED_TRACE(i);
    const TContourCommand c = aContour.GetCom(i++);
    EXPECT_EQ(int(c.CommandType), int(e.t));
    EXPECT_DOUBLE_EQ(c.Point.X, e.x);
    EXPECT_DOUBLE_EQ(c.Point.Y, e.y);
    EXPECT_DOUBLE_EQ(c.Convexity, e.c);
    if (e.t <= ctArcTo) ++points;
  }
  EXPECT_EQ(aContour.PointCount(), points);
}

// The arc record of command anIndex checked against the arc geometry of its chord.
void ExpectArcRecord(TComplexContour& c, int32_t anIndex, const TDPoint& P1, const TDPoint& P2) {
  const TContourInternalCommand cmd = c.GetInternalCommands()[anIndex];
  ASSERT_GE(cmd.ArcIndex, 0);
  const TContourInternalArcData arc = c.GetInternalArcData()[cmd.ArcIndex];
  TDPoint center;
  double sweep;
  ASSERT_TRUE(ArcFromBulge(P1, P2, arc.Convexity, center, sweep));
  EXPECT_NEAR(arc.Center.X, center.X, 1e-12);
  EXPECT_NEAR(arc.Center.Y, center.Y, 1e-12);
  EXPECT_NEAR(arc.Sweep, sweep, 1e-12);
  EXPECT_NEAR(arc.Radius, PointDistance(center, P1), 1e-12);
}

TEST(Complex, PackedGoldenBytesForBreakCommands) {
  TComplexContour c;
  c.AddMoveTo({1, 2});
  c.AddCloseByLine();
  c.AddMoveTo({3, 4});
  const std::vector<uint8_t> golden = {
      0x20, 0, 0, 0,                                  // L1 = 32
      0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0x40, // (1, 2)
      0, 0, 0, 0, 0, 0, 0x08, 0x40, 0, 0, 0, 0, 0, 0, 0x10, 0x40, // (3, 4)
      5,    0, 0, 0,                                  // L2 = 5
      0,    1,                                        // ctMoveTo x 1
      3,                                              // ctCloseByLine, no count
      0,    1,                                        // ctMoveTo x 1
  };
  EXPECT_EQ(Saved(c), golden);
}

TEST(Complex, PackedGoldenBytesForRunsAndArcs) {
  TComplexContour c;
  c.AddMoveTo({0, 0});
  for (int i = 1; i <= 300; ++i) c.AddLineTo({double(i), double(i % 7)});
  c.AddCloseByLine();
  c.AddMoveTo({10, 0});
  c.AddArcTo({20, 0}, 1);
  c.AddArcTo({20, 10}, -0.25);
  c.AddCloseByArc(0.5);

  Bytes points, runs;
  points.P(0, 0);
  for (int i = 1; i <= 300; ++i) points.P(i, i % 7);
  points.P(10, 0).P(20, 0).P(20, 10);
  runs.U8(ctMoveTo).U8(1).U8(ctLineTo).U8(255).U8(ctLineTo).U8(45).U8(ctCloseByLine);
  runs.U8(ctMoveTo).U8(1).U8(ctArcTo).U8(2).D(1).D(-0.25).U8(ctCloseByArc).D(0.5);
  const std::vector<uint8_t> golden = Packed(points, runs).b;
  ASSERT_EQ(Saved(c), golden);

  // Read back it stays packed and is written unchanged; decoded it is the same path, written the same.
  TComplexContour r;
  Load(r, golden);
  EXPECT_TRUE(r.IsPacked());
  EXPECT_EQ(Saved(r), golden);
  EXPECT_TRUE(r.IsEqual(&c));
  EXPECT_FALSE(r.IsPacked());
  EXPECT_EQ(Saved(r), golden);
  const TContourCommand close = r.GetCom(301); // holds its part's start
  EXPECT_EQ(close.CommandType, ctCloseByLine);
  EXPECT_TRUE(close.Point.X == 0 && close.Point.Y == 0);
  EXPECT_EQ(r.GetCom(305).Point.X, 10);
  ExpectArcRecord(r, 303, {10, 0}, {20, 0});
  ExpectArcRecord(r, 304, {20, 0}, {20, 10});
  ExpectArcRecord(r, 305, {20, 10}, {10, 0});
}

TEST(Complex, MalformedPackedBlobsRaiseAndLeaveTheContourClear) {
  const Bytes onePoint = Bytes().P(1, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"half a point named", Packed(Bytes().D(1), Bytes().U8(ctMoveTo).U8(1)).b},
      {"run without its count", Packed(onePoint, Bytes().U8(ctMoveTo)).b},
      {"run needs more points than stored", Packed(onePoint, Bytes().U8(ctMoveTo).U8(2)).b},
      {"arc run convexities beyond the run block", Packed(onePoint, Bytes().U8(ctArcTo).U8(1).U8(0)).b},
      {"close by arc without convexity", Packed(onePoint, Bytes().U8(ctMoveTo).U8(1).U8(ctCloseByArc)).b},
      {"type ctNone", Packed(onePoint, Bytes().U8(ctMoveTo).U8(1).U8(ctNone)).b},
      {"type 200", Packed(onePoint, Bytes().U8(200).U8(1)).b},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    TComplexContour c;
    c.AddMoveTo({5, 5});
    EXPECT_THROW(Load(c, e.bytes), EReadError);
    EXPECT_FALSE(c.IsPacked());
    EXPECT_TRUE(c.IsClear());
  }
  TComplexContour c;
  try {
    Load(c, Packed(onePoint, Bytes().U8(ctMoveTo).U8(1).U8(7)).b);
    FAIL();
  } catch (const EComplexStreamError& e) {
    EXPECT_STREQ(e.what(), "Packed contour: unknown command type 7 at offset 2");
  }
}

// A length that runs past the stream is a short stream: the stream's own read error.
TEST(Complex, PackedLengthsPastTheStreamRaiseTheStreamReadError) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative point block", Bytes().I32(-16).I32(0).b},
      {"point block beyond the stream", Bytes().I32(32).P(1, 1).I32(0).b},
      {"run block beyond the stream", Bytes().I32(16).P(1, 1).I32(3).U8(0).U8(1).b},
      {"run block length cut short", Bytes().I32(16).P(1, 1).I16(2).b},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    TComplexContour c;
    c.AddMoveTo({5, 5});
    try {
      Load(c, e.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& x) {
      EXPECT_STREQ(x.what(), "Stream read error");
      EXPECT_EQ(typeid(x), typeid(EReadError));
    }
    EXPECT_FALSE(c.IsPacked());
    EXPECT_TRUE(c.IsClear());
  }
}

// Stored bytes that no command uses are no fault: the points the runs use are read.
TEST(Complex, PackedBlobsWithPointsLeftOverRead) {
  const Bytes cases[] = {
      Packed(Bytes().P(1, 1).P(2, 2), Bytes().U8(ctMoveTo).U8(1)),
      Packed(Bytes().P(1, 1).D(2), Bytes().U8(ctMoveTo).U8(1)),
  };
  for (const Bytes& bytes : cases) {
    TComplexContour c;
    Load(c, bytes.b);
    EXPECT_TRUE(c.IsPacked());
    EXPECT_EQ(Saved(c), bytes.b);
    ExpectCommands(c, {{ctMoveTo, 1, 1, 0}});
  }
}

TEST(Complex, UnpackingDemotesArcsThatCannotBeBuilt) {
  struct Case {
    const char* name;
    Bytes points, runs;
    TCommandType expected; // type of the last command
  } cases[] = {
      {"tiny convexity", Bytes().P(0, 0).P(1, 0), Bytes().U8(ctMoveTo).U8(1).U8(ctArcTo).U8(1).D(1e-11), ctLineTo},
      {"end at its start", Bytes().P(0, 0).P(0, 0), Bytes().U8(ctMoveTo).U8(1).U8(ctArcTo).U8(1).D(1), ctLineTo},
      {"NaN convexity", Bytes().P(0, 0).P(1, 0), Bytes().U8(ctMoveTo).U8(1).U8(ctArcTo).U8(1).D(NaN), ctLineTo},
      {"infinite convexity", Bytes().P(0, 0).P(1, 0),
       Bytes().U8(ctMoveTo).U8(1).U8(ctArcTo).U8(1).D(std::numeric_limits<double>::infinity()), ctLineTo},
      {"infinite end point", Bytes().P(0, 0).P(std::numeric_limits<double>::infinity(), 0),
       Bytes().U8(ctMoveTo).U8(1).U8(ctArcTo).U8(1).D(1), ctLineTo},
      {"arc as the first command", Bytes().P(1, 0), Bytes().U8(ctArcTo).U8(1).D(1), ctLineTo},
      {"close by arc as the first command", Bytes(), Bytes().U8(ctCloseByArc).D(1), ctCloseByLine},
      {"close by arc right after the move", Bytes().P(1, 0), Bytes().U8(ctMoveTo).U8(1).U8(ctCloseByArc).D(1),
       ctCloseByLine},
      {"half circle", Bytes().P(0, 0).P(1, 0), Bytes().U8(ctMoveTo).U8(1).U8(ctArcTo).U8(1).D(1), ctArcTo},
  };
  for (auto& e : cases) {
    SCOPED_TRACE(e.name);
    TComplexContour c;
    Load(c, Packed(e.points, e.runs).b);
    const int32_t last = c.CommandCount() - 1;
    EXPECT_EQ(c.GetCommandType(last), e.expected);
    EXPECT_EQ(c.GetInternalCommands()[last].ArcIndex, e.expected == ctArcTo ? 0 : -1);
    EXPECT_EQ(c.HasArcs(), e.expected == ctArcTo);
  }
}

// A chord always starts at the previous command's point; after a close command that is its part's start.
TEST(Complex, ArcAfterACloseStartsAtThePartStart) {
  const Bytes points = Bytes().P(0, 0).P(4, 0).P(4, 4).P(0, 8);
  const Bytes runs = Bytes().U8(ctMoveTo).U8(1).U8(ctLineTo).U8(2).U8(ctCloseByLine).U8(ctArcTo).U8(1).D(0.5);
  TComplexContour packed;
  Load(packed, Packed(points, runs).b);
  ExpectCommands(packed, {{ctMoveTo, 0, 0, 0}, {ctLineTo, 4, 0, 0}, {ctLineTo, 4, 4, 0}, {ctCloseByLine, 0, 0, 0},
                          {ctArcTo, 0, 8, 0.5}});
  ExpectArcRecord(packed, 4, {0, 0}, {0, 8});

  // Built by editing, inside or outside an update, the same rule holds.
  TComplexContour edited;
  edited.BeginUpdate();
  edited.AddMoveTo({0, 0});
  edited.AddLineTo({4, 0});
  edited.AddLineTo({4, 4});
  edited.AddCloseByLine();
  edited.AddArcTo({0, 8}, 0.5);
  edited.EndUpdate();
  EXPECT_TRUE(edited.IsEqual(&packed));
  ExpectArcRecord(edited, 4, {0, 0}, {0, 8});
}

// A part that begins after a close command without a ctMoveTo has the last ctMoveTo as its start, when
// the stream is unpacked and when an update ends: its close command stands there and closes its arc there.
TEST(Complex, APartWithoutItsOwnMoveToStartsAtTheLastMoveTo) {
  const Bytes points = Bytes().P(0, 0).P(4, 0).P(4, 4).P(10, 0).P(10, 4);
  const Bytes runs = Bytes().U8(ctMoveTo).U8(1).U8(ctLineTo).U8(2).U8(ctCloseByLine).U8(ctLineTo).U8(2).U8(ctCloseByArc).D(0.5);
  const std::vector<Cmd> expected = {{ctMoveTo, 0, 0, 0},   {ctLineTo, 4, 0, 0},  {ctLineTo, 4, 4, 0},
                                     {ctCloseByLine, 0, 0, 0}, {ctLineTo, 10, 0, 0}, {ctLineTo, 10, 4, 0},
                                     {ctCloseByArc, 0, 0, 0.5}};
  TComplexContour packed;
  Load(packed, Packed(points, runs).b);
  ExpectCommands(packed, expected);
  ExpectArcRecord(packed, 6, {10, 4}, {0, 0});

  TComplexContour edited;
  edited.BeginUpdate();
  edited.AddMoveTo({0, 0});
  edited.AddLineTo({4, 0});
  edited.AddLineTo({4, 4});
  edited.AddCloseByLine();
  edited.AddLineTo({10, 0});
  edited.AddLineTo({10, 4});
  edited.AddCloseByArc(0.5);
  edited.EndUpdate();
  ExpectCommands(edited, expected);
  ExpectArcRecord(edited, 6, {10, 4}, {0, 0});
}

TEST(Complex, OldFormsDecodeByVersion) {
  // From version 260: item count + 1, closing code and convexity, start point, items with convexities.
  Bytes v260;
  v260.U8(1).I16(1);
  v260.I16(3).I16('a').D(1).P(0, 0);
  v260.I16('s').P(2, 0);
  v260.I16('a').D(0.5).P(2, 2);
  TComplexContour c;
  Load(c, v260.b, 260);
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctLineTo, 2, 0, 0}, {ctArcTo, 2, 2, 0.5}, {ctCloseByArc, 0, 0, 1}});
  ExpectArcRecord(c, 2, {2, 0}, {2, 2});
  ExpectArcRecord(c, 3, {2, 2}, {0, 0});

  // Below 260: start point, item count, arcs through a middle point; open parts get no close command.
  Bytes v259;
  v259.U8(0).I16(2);
  v259.P(0, 0).I16(2);
  v259.I16('a').P(1, 1).P(2, 0);   // clockwise half circle
  v259.I16('a').P(3, 0).P(4, 0);   // collinear: a line
  v259.P(10, 10).I16(1).I16('s').P(11, 10);
  Load(c, v259.b, 259);
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctArcTo, 2, 0, -1}, {ctLineTo, 4, 0, 0}, {ctMoveTo, 10, 10, 0},
                     {ctLineTo, 11, 10, 0}});

  // The same old-form bytes read as a packed version are a different layout altogether.
  EXPECT_THROW(Load(c, v259.b, 262), EReadError);
}

// An item of any other code is its code alone: nothing more is read for it and it adds no command.
TEST(Complex, OldFormItemsOfOtherCodesAddNothing) {
  struct TCase {
    Bytes Stream;
    uint16_t Version;
    std::vector<Cmd> Commands;
    int64_t Left; // bytes after the contour
  } cases[] = {
      {Bytes().U8(1).I16(1).I16(3).I16('s').P(0, 0).I16('s').P(1, 0).I16('x').P(1, 1),
       260,
       {{ctMoveTo, 0, 0, 0}, {ctLineTo, 1, 0, 0}, {ctCloseByLine, 0, 0, 0}},
       16},
      {Bytes().U8(0).I16(1).P(0, 0).I16(3).I16('s').P(1, 0).I16(0).I16('a').P(2, 1).P(3, 0),
       259,
       {{ctMoveTo, 0, 0, 0}, {ctLineTo, 1, 0, 0}, {ctArcTo, 3, 0, -1}},
       0},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream(c.Stream.b);
    TComplexContour contour;
    contour.LoadFromStream(stream, c.Version);
    ExpectCommands(contour, c.Commands);
    EXPECT_EQ(stream.Remaining(), c.Left);
  }
}

TEST(Complex, OldFormFaultsKeepTheCommandsReadSoFar) {
  TComplexContour c;
  Bytes shortStream;
  shortStream.U8(0).I16(1).I16(3).I16('s').P(0, 0).I16('a').D(1).P(2, 0).I16('s').D(5);
  EXPECT_THROW(Load(c, shortStream.b, 261), EReadError);
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctArcTo, 2, 0, 1}});
  ExpectArcRecord(c, 1, {0, 0}, {2, 0});
  EXPECT_EQ(c.UpdateCount(), 0);
}

TEST(Complex, ArcsAreComputedOutsideUpdatesAndOnTheOutermostEndUpdate) {
  TComplexContour c;
  c.AddMoveTo({0, 0});
  c.AddArcTo({2, 0}, 1);
  ExpectArcRecord(c, 1, {0, 0}, {2, 0});
  EXPECT_NEAR(c.GetInternalArcData()[0].Radius, 1, 1e-15);

  c.BeginUpdate();
  c.BeginUpdate();
  c.SetPoint(1, {4, 0});
  c.EndUpdate();
  EXPECT_NEAR(c.GetInternalArcData()[0].Radius, 1, 1e-15); // not yet
  c.EndUpdate();
  EXPECT_NEAR(c.GetInternalArcData()[0].Radius, 2, 1e-15);
  EXPECT_THROW(c.EndUpdate(), EAssertionFailed);

  // Moving a part's start recomputes the arc that closes onto it and the point the close command holds.
  c.AddCloseByArc(1);
  ExpectArcRecord(c, 2, {4, 0}, {0, 0});
  c.SetPoint(0, {0, 4});
  EXPECT_DOUBLE_EQ(c.GetCom(2).Point.Y, 4);
  ExpectArcRecord(c, 1, {0, 4}, {4, 0});
  ExpectArcRecord(c, 2, {4, 0}, {0, 4});

  // A convexity that cannot make an arc demotes the command; no NaN ever reaches an arc record.
  c.SetConvexity(1, NaN);
  EXPECT_EQ(c.GetCommandType(1), ctLineTo);
  EXPECT_EQ(c.GetInternalCommands()[1].ArcIndex, -1);
  for (int32_t i = 0; i < 2; ++i) {
    const TContourInternalArcData a = c.GetInternalArcData()[i];
    EXPECT_FALSE(std::isnan(a.Center.X) || std::isnan(a.Center.Y) || std::isnan(a.Sweep) || std::isnan(a.Radius));
  }
  // The demoted command keeps its orphaned record.
  EXPECT_TRUE(c.HasArcs());
  EXPECT_EQ(c.GetCom(1).Convexity, 0);
}

// No edge ends at command 0: an arc command there keeps its type and convexity, outside an update, at the
// end of one, in the parts a path is split into and in the stream written.
TEST(Complex, ArcAsTheFirstCommandKeepsItsTypeAndConvexity) {
  TComplexContour c;
  c.AddArcTo({1, 1}, 0.5);
  ExpectCommands(c, {{ctArcTo, 1, 1, 0.5}});
  EXPECT_EQ(Saved(c), Packed(Bytes().P(1, 1), Bytes().U8(ctArcTo).U8(1).D(0.5)).b);
  c.BeginUpdate();
  c.EndUpdate();
  ExpectCommands(c, {{ctArcTo, 1, 1, 0.5}});

  TComplexContour close;
  close.AddCloseByArc(0.25);
  ExpectCommands(close, {{ctCloseByArc, 0, 0, 0.25}});
  EXPECT_EQ(Saved(close), Packed(Bytes(), Bytes().U8(ctCloseByArc).D(0.25)).b);

  // Once a move stands before it, the arc is computed on its chord.
  c.BeginUpdate();
  c.AddCloseByArc(1);
  c.InsertCommand(0, MoveToCommand({0, 0}));
  c.EndUpdate();
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctArcTo, 1, 1, 0.5}, {ctCloseByArc, 0, 0, 1}});
  ExpectArcRecord(c, 1, {0, 0}, {1, 1});
  ExpectArcRecord(c, 2, {1, 1}, {0, 0});

  // A part that begins with an arc right after a close command keeps it when the path is split.
  TComplexContour path;
  path.AddMoveTo({0, 0});
  path.AddLineTo({4, 0});
  path.AddCloseByLine();
  path.AddArcTo({4, 4}, 0.5);
  path.AddLineTo({0, 4});
  std::vector<std::unique_ptr<TComplexContour>> parts;
  GetParts(path, parts, {cpPolyline, cpPolygon});
  ASSERT_EQ(parts.size(), 2u);
  ExpectCommands(*parts[1], {{ctArcTo, 4, 4, 0.5}, {ctLineTo, 0, 4, 0}});
}

// A part without its own ctMoveTo closes at the last ctMoveTo also outside an update: an empty update
// changes nothing, the path reads back as it was saved, and moving that ctMoveTo moves every close
// command that returns to it.
TEST(Complex, OutsideAnUpdateAPartWithoutItsOwnMoveToClosesAtTheLastMoveTo) {
  TComplexContour c;
  c.AddMoveTo({0, 0});
  c.AddLineTo({4, 0});
  c.AddLineTo({4, 4});
  c.AddCloseByLine();
  c.AddLineTo({10, 0});
  c.AddLineTo({10, 4});
  c.AddCloseByArc(0.5);
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctLineTo, 4, 0, 0}, {ctLineTo, 4, 4, 0}, {ctCloseByLine, 0, 0, 0},
                     {ctLineTo, 10, 0, 0}, {ctLineTo, 10, 4, 0}, {ctCloseByArc, 0, 0, 0.5}});
  ExpectArcRecord(c, 6, {10, 4}, {0, 0});
  const TContourInternalArcData arc = c.GetInternalArcData()[0];

  const std::vector<uint8_t> saved = Saved(c);
  c.BeginUpdate();
  c.EndUpdate();
  EXPECT_EQ(Saved(c), saved);
  const TContourInternalArcData after = c.GetInternalArcData()[0];
  EXPECT_TRUE(after.Center.X == arc.Center.X && after.Center.Y == arc.Center.Y && after.Sweep == arc.Sweep);
  TComplexContour back;
  Load(back, saved);
  EXPECT_TRUE(back.IsEqual(&c));
  ExpectArcRecord(back, 6, {10, 4}, {0, 0});

  c.SetPoint(0, {0, -2});
  EXPECT_DOUBLE_EQ(c.GetCom(3).Point.Y, -2);
  EXPECT_DOUBLE_EQ(c.GetCom(6).Point.Y, -2);
  ExpectArcRecord(c, 6, {10, 4}, {0, -2});
}

// An arc or close by arc right after a close command whose arc cannot be built: kept at the end of an
// update (it follows no point command), demoted outside one (its edge starts at the part's start), and
// when unpacked decided on the chord from the last point command.
TEST(Complex, DegenerateArcsRightAfterACloseAreDemotedOrKept) {
  enum TWay { wayUpdate, wayOutside, wayUnpacked };
  struct Case {
    const char* name;
    TContourCommand command;
    TCommandType update, outside, unpacked;
  } cases[] = {
      // The edge runs from the part's start to itself; the chord from the last point is sound.
      {"arc back to the part's start", ArcToCommand({0, 0}, 0.5), ctArcTo, ctLineTo, ctArcTo},
      {"close by arc", CloseByArcCommand(0.5), ctCloseByArc, ctCloseByLine, ctCloseByArc},
      // The edge is sound; the chord from the last point has no length.
      {"arc to the last point", ArcToCommand({4, 4}, 0.5), ctArcTo, ctArcTo, ctLineTo},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.name);
    for (TWay way : {wayUpdate, wayOutside, wayUnpacked}) {
      SCOPED_TRACE(way);
      TComplexContour c;
      if (way == wayUpdate) c.BeginUpdate();
      c.AddMoveTo({0, 0});
      c.AddLineTo({4, 0});
      c.AddLineTo({4, 4});
      c.AddCloseByLine();
      c.AddCommand(e.command);
      if (way == wayUpdate) c.EndUpdate();
      if (way == wayUnpacked) {
        Bytes points = Bytes().P(0, 0).P(4, 0).P(4, 4);
        Bytes runs = Bytes().U8(ctMoveTo).U8(1).U8(ctLineTo).U8(2).U8(ctCloseByLine).U8(e.command.CommandType);
        if (e.command.CommandType == ctArcTo) {
          points.P(e.command.Point.X, e.command.Point.Y);
          runs.U8(1);
        }
        runs.D(e.command.Convexity);
        Load(c, Packed(points, runs).b);
      }
      const TCommandType expected = way == wayUpdate ? e.update : way == wayOutside ? e.outside : e.unpacked;
      EXPECT_EQ(int(c.GetCommandType(4)), int(expected));
      EXPECT_EQ(c.GetCom(4).Convexity, expected == e.command.CommandType ? 0.5 : 0);
      // A kept arc still holds the edge's arc wherever that can be built.
      if (expected == ctArcTo && e.command.Point.X == 4) ExpectArcRecord(c, 4, {0, 0}, {4, 4});
    }
  }
}

// A part that starts at no point (the path begins with a close command) gives its close by arc no chord:
// at the end of an update the command stays as it is, convexity and all.
TEST(Complex, ACloseByArcOfAPartStartingAtNoPointIsKeptAtTheEndOfAnUpdate) {
  for (const TContourCommand& first : {CloseByLineCommand(), CloseByArcCommand(0.25)}) {
    SCOPED_TRACE(int(first.CommandType));
    TComplexContour c;
    c.BeginUpdate();
    c.AddCommand(first);
    c.AddLineTo({1, 0});
    c.AddLineTo({1, 1});
    c.AddCloseByArc(0.5);
    c.EndUpdate();
    EXPECT_EQ(int(c.GetCommandType(3)), int(ctCloseByArc));
    EXPECT_EQ(c.GetCom(3).Convexity, 0.5);
    EXPECT_EQ(c.GetCom(0).Convexity, first.Convexity);
  }
}

// A close command keeps the point set on it outside an update, while the path's geometry takes where it
// stands after the close from the part's start: arcs, edges, bounds and the stream form are those of the
// path as it was.
TEST(Complex, SetPointOnACloseCommandKeepsThePointAndMovesNoEdge) {
  auto build = [](TComplexContour& c) {
    c.AddMoveTo({0, 0});
    c.AddLineTo({4, 0});
    c.AddLineTo({4, 4});
    c.AddCloseByArc(0.5);
    c.AddArcTo({0, 8}, 0.5);
  };
  TComplexContour c, untouched;
  build(c);
  build(untouched);
  c.SetPoint(3, {7, 7});
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctLineTo, 4, 0, 0}, {ctLineTo, 4, 4, 0}, {ctCloseByArc, 7, 7, 0.5},
                     {ctArcTo, 0, 8, 0.5}});
  ExpectArcRecord(c, 3, {4, 4}, {0, 0});
  ExpectArcRecord(c, 4, {0, 0}, {0, 8});

  // An edit after the close still starts its chord at the part's start.
  c.SetPoint(4, {0, 9});
  untouched.SetPoint(4, {0, 9});
  EXPECT_DOUBLE_EQ(c.GetCom(3).Point.X, 7);
  ExpectArcRecord(c, 4, {0, 0}, {0, 9});
  EXPECT_TRUE(c.IsEqual(&untouched));
  EXPECT_EQ(Saved(c), Saved(untouched));
  TComplexEdgeIterator edges(c, false), expected(untouched, false);
  TComplexEdgeStep e, x;
  while (expected.Next(x)) {
    ASSERT_TRUE(edges.Next(e));
    SCOPED_TRACE(x.Index);
    EXPECT_TRUE(SamePoint(e.Edge.P1, x.Edge.P1) && SamePoint(e.Edge.P2, x.Edge.P2));
    EXPECT_EQ(e.Edge.Sweep, x.Edge.Sweep);
  }
  EXPECT_FALSE(edges.Next(e));
  TDRect bounds, expectedBounds;
  ASSERT_TRUE(GetBounds(c, bounds, false) && GetBounds(untouched, expectedBounds, false));
  EXPECT_TRUE(DRectSame(bounds, expectedBounds));
  EXPECT_EQ(GetTouchInfo(c, {7, 7}, 0.5, {TouchVertex, TouchEdge}).Where, TouchNone);
}

// An arc command whose convexity is too small for an arc is a straight edge: added outside an update
// nothing is computed and the command stays; at the end of an update, as when read, it becomes a line.
TEST(Complex, AnArcTooFlatToComputeStaysUntilAnUpdateEnds) {
  TComplexContour c;
  c.AddMoveTo({0, 0});
  c.AddArcTo({2, 0}, 1e-11);
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctArcTo, 2, 0, 1e-11}});
  TComplexContour back;
  Load(back, Saved(c));
  ExpectCommands(back, {{ctMoveTo, 0, 0, 0}, {ctLineTo, 2, 0, 0}});
  c.BeginUpdate();
  c.EndUpdate();
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctLineTo, 2, 0, 0}});
}

// Before any ctMoveTo a part starts at the first stored point: its close command stands there and closes
// its arc there.
TEST(Complex, UnpackedCommandsBeforeAnyMoveToStartAtTheFirstStoredPoint) {
  TComplexContour c;
  Load(c, Packed(Bytes().P(5, 5).P(9, 5).P(9, 9), Bytes().U8(ctLineTo).U8(3).U8(ctCloseByArc).D(0.5)).b);
  ExpectCommands(c, {{ctLineTo, 5, 5, 0}, {ctLineTo, 9, 5, 0}, {ctLineTo, 9, 9, 0}, {ctCloseByArc, 5, 5, 0.5}});
  ExpectArcRecord(c, 3, {9, 9}, {5, 5});
}

TEST(Complex, BadIndexesAndTypesRaiseAndChangeNothing) {
  TComplexContour c;
  c.AddMoveTo({0, 0});
  c.AddLineTo({1, 0});
  c.AddArcTo({1, 1}, 0.5);
  const std::vector<uint8_t> before = Saved(c);
  auto expectRaise = [&](const char* aText, const std::function<void()>& anAction) {
    SCOPED_TRACE(aText);
    try {
      anAction();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), aText);
    }
    EXPECT_EQ(Saved(c), before);
  };
  expectRaise("Нет команды с таким индексом", [&] { c.GetCom(3); });
  expectRaise("Нет команды с таким индексом", [&] { c.GetCom(-1); });
  expectRaise("Неверный индекс удаляемой команды", [&] { c.DeleteCommand(3); });
  expectRaise("Неверный индекс изменяемой команды", [&] { c.SetCommand(-1, LineToCommand({0, 0})); });
  expectRaise("Неверный индекс изменяемой точки", [&] { c.SetPoint(3, {0, 0}); });
  expectRaise("Неверный индекс изменяемой кривизны", [&] { c.SetConvexity(3, 1); });
  expectRaise("Неверный индекс изменяемой кривизны", [&] { c.SetConvexity(1, 1); }); // a line has no arc record
  expectRaise("Неверный индекс изменяемого типа команды", [&] { c.SetCommandType(-1, ctLineTo); });
  expectRaise("Неверный тип команды", [&] { c.SetCommandType(1, ctArcTo); });
  expectRaise("Неверный тип команды", [&] { c.SetCommandType(1, ctNone); });
  expectRaise("Неверный тип команды", [&] { c.AddCommand({ctNone, {0, 0}, 0}); });
  expectRaise("Неверный тип команды", [&] { c.SetCommand(1, {static_cast<TCommandType>(9), {0, 0}, 0}); });
  EXPECT_THROW(c.InsertCommand(4, LineToCommand({0, 0})), ERecArray);
  EXPECT_EQ(Saved(c), before);
}

TEST(Complex, EditingKeepsArcIndexesAndPointCount) {
  TComplexContour c;
  c.AddMoveTo({0, 0});
  c.AddArcTo({2, 0}, 1);
  c.AddArcTo({4, 0}, -1);
  c.AddCloseByArc(0.5);
  c.DeleteCommand(1);
  EXPECT_EQ(c.GetInternalCommands()[1].ArcIndex, 0);
  EXPECT_EQ(c.GetInternalCommands()[2].ArcIndex, 1);
  ExpectCommands(c, {{ctMoveTo, 0, 0, 0}, {ctArcTo, 4, 0, -1}, {ctCloseByArc, 0, 0, 0.5}});
  ExpectArcRecord(c, 1, {0, 0}, {4, 0});

  EXPECT_FALSE(c.SetCommand(1, ArcToCommand({4, 0}, -1)));
  EXPECT_TRUE(c.SetCommand(1, LineToCommand({4, 0})));
  EXPECT_TRUE(c.SetCommand(0, MoveToCommand({0, 2})));
  ExpectCommands(c, {{ctMoveTo, 0, 2, 0}, {ctLineTo, 4, 0, 0}, {ctCloseByArc, 0, 2, 0.5}});
  ExpectArcRecord(c, 2, {4, 0}, {0, 2});

  // Type changes between a point command and a close command keep the point count. Only the type
  // changes: the close command holds the line's point, which draws nothing.
  c.SetCommandType(1, ctCloseByLine);
  ExpectCommands(c, {{ctMoveTo, 0, 2, 0}, {ctCloseByLine, 4, 0, 0}, {ctCloseByLine, 0, 2, 0}});
  EXPECT_EQ(GetTouchInfo(c, {4, 0}, 0.5, {TouchVertex, TouchEdge}).Where, TouchNone);
  // The second close command closes an empty part: its arc was demoted and has no record left.
  EXPECT_THROW(c.SetCommandType(2, ctCloseByArc), Exception);
}

TEST(Complex, Shapes) {
  TComplexContour pie;
  pie.AddPieSegment({1, 1}, 2, 0, 2 * Pi);
  ASSERT_EQ(pie.CommandCount(), 5);
  ExpectCommands(pie, {{ctMoveTo, 1, 1, 0},
                       {ctLineTo, 3, 1, 0},
                       {ctArcTo, -1, 1 + 2 * std::sin(Pi), 1},
                       {ctArcTo, 3, 1 + 2 * std::sin(2 * Pi), 1},
                       {ctCloseByLine, 1, 1, 0}});
  TComplexContour quarter;
  quarter.AddPieSegment({0, 0}, 1, 0, Pi / 2);
  ASSERT_EQ(quarter.CommandCount(), 4);
  EXPECT_EQ(quarter.GetCommandType(2), ctArcTo);
  EXPECT_NEAR(quarter.GetCom(2).Convexity, std::tan(Pi / 8), 1e-15);

  TComplexContour circle;
  circle.AddCircleSegment({0, 0}, 1, true);
  ExpectCommands(circle, {{ctMoveTo, -1, 0, 0}, {ctArcTo, 1, 0, 1}, {ctCloseByArc, -1, 0, 1}});
  circle.AddRectSegment({0, 0, 2, 1}, false);
  EXPECT_EQ(circle.CommandCount(), 8);
  EXPECT_EQ(circle.GetCommandType(7), ctLineTo);

  // A leading line of an appended path becomes a move.
  TComplexContour line;
  line.AddLineTo({5, 5});
  line.AddLineTo({6, 5});
  circle.AddContour(line);
  EXPECT_EQ(circle.GetCommandType(8), ctMoveTo);
  EXPECT_EQ(circle.CommandCount(), 10);
}

TEST(Complex, AssignAndEquality) {
  TComplexContour src;
  src.AddCircleSegment({0, 0}, 1, true);
  TComplexContour packed;
  Load(packed, Saved(src));

  TComplexContour dst;
  dst.AddRectSegment({0, 0, 5, 5}, true);
  dst.Assign(&packed);
  EXPECT_TRUE(packed.IsPacked());
  EXPECT_TRUE(dst.IsEqual(&src));
  EXPECT_EQ(dst.PointCount(), 2);
  dst.Assign(nullptr);
  EXPECT_TRUE(dst.IsClear());
  EXPECT_TRUE(dst.IsEqual(nullptr));

  dst.Assign(&src);
  EXPECT_TRUE(dst.IsEqual(&src));
  dst.SetConvexity(1, 0.99);
  EXPECT_FALSE(dst.IsEqual(&src));

  EXPECT_FALSE(src.HasInfiniteOrNaN());
  dst.SetPoint(0, {NaN, 0});
  EXPECT_TRUE(dst.HasInfiniteOrNaN());
}

TEST(Complex, PointIterationPassesOverCloseCommands) {
  TComplexContour path;
  int32_t index = 77;
  TDPoint point{-1, -1};
  EXPECT_FALSE(ComplexPointIterFirst(path, index, point));
  EXPECT_EQ(index, 77);
  EXPECT_EQ(point.X, -1);

  path.AddMoveTo({0, 0});
  path.AddLineTo({2, 0});
  path.AddArcTo({2, 2}, 0.4);
  path.AddCloseByArc(0.3);
  path.AddMoveTo({5, 5});
  path.AddCloseByLine();
  path.AddMoveTo({7, 5});
  path.AddLineTo({8, 5});
  // The same walk over the packed form read from a stream.
  TComplexContour packed;
  Load(packed, Saved(path));
  ASSERT_TRUE(packed.IsPacked());
  for (const TComplexContour* walked : {&path, &packed}) {
    std::vector<int32_t> indexes;
    std::vector<TDPoint> points;
    for (bool more = ComplexPointIterFirst(*walked, index, point); more;
         more = ComplexPointIterNext(*walked, index, point)) {
      indexes.push_back(index);
      points.push_back(point);
    }
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 4, 6, 7}));
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[2].X, 2);
    EXPECT_EQ(points[2].Y, 2);
    EXPECT_EQ(points[5].X, 8);
    EXPECT_EQ(index, 7); // the last point stays where the walk ended
  }
  index = 3; // from a close command on
  ASSERT_TRUE(ComplexPointIterNext(path, index, point));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(point.X, 5);
}

TEST(Complex, CacheRecyclesItsOwnContours) {
  TComplexContourCache cache(2);
  TComplexContour* a = cache.Get();
  TComplexContour* b = cache.GetRect({0, 0, 1, 1}, true);
  TComplexContour* extra = cache.GetCircle({0, 0}, 1, false); // the pool is exhausted: not tracked
  EXPECT_NE(a, b);
  EXPECT_EQ(b->CommandCount(), 5);
  EXPECT_EQ(extra->CommandCount(), 3);
  cache.Release(b);
  EXPECT_TRUE(b->IsClear());
  cache.Release(b); // released twice: still pooled once
  TComplexContour* again = cache.GetCopy(extra);
  EXPECT_EQ(again, b);
  EXPECT_TRUE(again->IsEqual(extra));
  // Untracked contours are deleted (the sanitizer build's leak checker watches these).
  cache.Release(extra);
  cache.Release(new TComplexContour());
  cache.Release(again);
  cache.Release(a);
}

} // namespace
