/*
 * Covers the point containers: TDPointArray growth, insertion and index checks, and
 * TDPointWithDataArray sorts that carry each point's data along. It also covers TDPointList
 * geometry (signed area, bounds, edge hit-testing, containment, neighbour indexes, removal of
 * zero-length segments), copying, comparison and its binary stream form. Fill rebuilds a list in
 * place and returns it so a call can be chained onto it, and Points flattens a list into pairs so
 * a whole list compares with one EXPECT_EQ. Table rows stay independent because Fill clears the
 * list before refilling it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.PointLists.h"
#include "platform/rtl/Classes.h"

namespace {

// Clearing first means a list reused across cases never keeps earlier points; returning the
// address lets a check call a method in the same expression, as in Fill(empty, ...)->GetSquare().
TDPointList* Fill(TDPointList& aList, std::initializer_list<TDPoint> aPoints, bool aClosed) {
  aList.Clear();
  for (const TDPoint& p : aPoints)
    aList.AddPoint(p);
  aList.Closed = aClosed;
  return &aList;
}

using TXY = std::pair<double, double>;

// Copies X and Y into pairs so a list compares whole against a table of expected points, and gtest
// prints both sides on failure.
std::vector<TXY> Points(const TDPointList& aList) {
  std::vector<TXY> result;
  for (int32_t i = 0; i < aList.Count(); ++i)
    result.emplace_back(aList.GetPoint(i).X, aList.GetPoint(i).Y);
  return result;
}

// Exact comparison with no tolerance; the points checked with it are stored and read back
// unchanged, so equal values are expected.
bool operator==(const TDPoint& a, const TDPoint& b) { return a.X == b.X && a.Y == b.Y; }

TEST(PointArrays, GrowInsertDeleteAndCheckIndexes) {
  TDPointArray a;
  a.Init(0);
  EXPECT_THROW(a.Last(), EAssertionFailed);
  // After Init(0) the capacity is zero; it becomes 2 on the first Add and 4 on the third, so both
  // growth steps are checked.
  a.Add({1, 1});
  EXPECT_EQ(a.Capacity(), 2);
  a.Add({2, 2});
  a.Add({3, 3});
  EXPECT_EQ(a.Capacity(), 4);
  // Trace: after Insert(0) the items are 0,1,2,3; Insert(-1) appends 4 and Insert at GetCount()
  // appends 5; Delete(2) drops (2,2) and SetItem(1) turns (1,1) into (9,9), giving the table
  // below. Insert takes -1 as append, yet Delete(-1) raises.
  a.Insert(0, {0, 0});
  a.Insert(-1, {4, 4});
  a.Insert(a.GetCount(), {5, 5});
  a.Delete(2);
  a.SetItem(1, {9, 9});
  ASSERT_EQ(a.GetCount(), 5);
  const TDPoint expected[] = {{0, 0}, {9, 9}, {3, 3}, {4, 4}, {5, 5}};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_TRUE(a.GetItem(i) == expected[i]) << i;
  EXPECT_TRUE(a.Last() == TDPoint({5, 5}));
  // Each index check raises EAssertionFailed: GetItem at the count, Insert beyond the count (7 >
  // 5) and a negative Delete index.
  EXPECT_THROW(a.GetItem(5), EAssertionFailed);
  EXPECT_THROW(a.Insert(7, {0, 0}), EAssertionFailed);
  EXPECT_THROW(a.Delete(-1), EAssertionFailed);

  TDPointArray b;
  // Assign copies the items, so changing a afterwards leaves b's first point at (0,0).
  b.Assign(a);
  a.SetItem(0, {7, 7});
  EXPECT_EQ(b.GetCount(), 5);
  EXPECT_TRUE(b.GetItem(0) == TDPoint({0, 0}));
}

TEST(PointArrays, SortingMovesTheDataWithThePoints) {
  TDPointWithDataArray a;
  a.Init(0);
  // Add returns the new point's index, which SetData uses to attach a value to that point.
  a.SetData(a.Add({3, 0}), 7);
  a.SetData(a.Add({1, 0}), 9);
  a.SortByX();
  EXPECT_TRUE(a.GetPoint(0) == TDPoint({1, 0}));
  EXPECT_EQ(a.GetData(0), 9);
  EXPECT_EQ(a.GetData(1), 7);
  // Data is index-checked like the points: only two entries exist.
  EXPECT_THROW(a.GetData(2), EAssertionFailed);

  // Many points, data = the index they were added at; NaN keys go last without upsetting the sort.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-100, 100);
  std::vector<TDPoint> added;
  // Init empties the array before the refill; the memcmp check below relies on that, since each
  // stored data value must index the added vector.
  a.Init(3);
  for (int i = 0; i < 1000; ++i) {
    // Every 97th point (i = 0, 97, ..., 970, eleven in all) gets a NaN Y.
    TDPoint p{coord(rng), i % 97 == 0 ? NAN : coord(rng)};
    added.push_back(p);
    a.SetData(a.Add(p), i);
  }
  a.SortByY();
  for (int32_t i = 0; i < a.Count(); ++i) {
    const TDPoint& p = a.GetPoint(i);
    // memcmp is used because a NaN coordinate never compares equal; matching the point added at
    // the index its data holds shows that sorting moved point and data together.
    EXPECT_EQ(std::memcmp(&p, &added[static_cast<size_t>(a.GetData(i))], sizeof(TDPoint)), 0) << i;
    if (i == 0) continue;
    const double previous = a.GetPoint(i - 1).Y;
    // Non-NaN keys ascend, and the next check makes the NaN keys a trailing block, since a non-NaN
    // Y may never follow a NaN one.
    EXPECT_TRUE(std::isnan(p.Y) || previous <= p.Y) << i;
    EXPECT_TRUE(std::isnan(p.Y) || !std::isnan(previous)) << i;
  }
}

TEST(PointLists, SquareMeasures) {
  TDPointList list;
  Fill(list, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
  // The counterclockwise unit square gives -1: the area is signed, negative for this vertex order.
  EXPECT_EQ(list.GetSquare(), -1);
  list.Closed = false;
  EXPECT_EQ(list.GetSquare(), -1); // the ring is closed for the area whatever the flag says
  TDRect bounds{};
  ASSERT_TRUE(list.GetBounds(bounds));
  EXPECT_TRUE(DRectEquals(bounds, {0, 0, 1, 1}));
  TDPointList empty;
  // An empty list reports no bounds instead of a rectangle.
  EXPECT_FALSE(empty.GetBounds(bounds));
  // Two points enclose nothing, so the closed two-point list has area 0.
  EXPECT_EQ(Fill(empty, {{0, 0}, {1, 1}}, true)->GetSquare(), 0);

  list.Closed = true;
  // (0.5, 0.05) lies 0.05 from edge 0, from (0,0) to (1,0): it is a hit within a distance of 0.1
  // but not within 0.01.
  EXPECT_EQ(list.EdgeAtPoint({0.5, 0.05}, 0.1), 0);
  EXPECT_EQ(list.EdgeAtPoint({0.5, 0.05}, 0.01), -1);
  EXPECT_EQ(list.EdgeAtPoint({-0.05, 0.5}, 0.1), 3); // the closing edge
  list.Closed = false;
  // An open list has no closing edge from (0,1) to (0,0), so the same point hits nothing.
  EXPECT_EQ(list.EdgeAtPoint({-0.05, 0.5}, 0.1), -1);
  EXPECT_EQ(list.EdgeAtPoint({1.05, -0.05}, 0.1), 0); // beyond the end by less than the distance
  EXPECT_EQ(list.EdgeAtPoint({-0.05, 0.05}, 0.1), 0);  // before the start by less than the distance
  EXPECT_EQ(list.EdgeAtPoint({-0.15, 0.05}, 0.1), -1); // and by more
  // A zero-length edge is still found when the point lies within the distance of its single
  // position.
  EXPECT_EQ(Fill(list, {{2, 2}, {2, 2}}, false)->EdgeAtPoint({2.05, 2}, 0.1), 0);
}

// A point on the line of a vertex the boundary passes through is counted once, not twice.
TEST(PointLists, ContainsPoint) {
  TDPointList square;
  Fill(square, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
  TDPointList diamond;
  Fill(diamond, {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}, true);
  TDPointList notch; // the top dips to a vertex at (2, 1)
  Fill(notch, {{0, 0}, {4, 0}, {4, 2}, {2, 1}, {0, 2}}, true);
  TDPointList peak; // the bottom rises to a vertex at (2, 1)
  Fill(peak, {{0, 0}, {2, 1}, {4, 0}, {4, 2}, {0, 2}}, true);
  struct Case {
    const TDPointList* list;
    TDPoint point;
    bool inside;
  } cases[] = {
      {&square, {0.5, 0.5}, true}, {&square, {2, 0.5}, false},  {&square, {-1, 0.5}, false},
      {&diamond, {0, 0}, true},    {&diamond, {0.5, 0}, true},  {&diamond, {-0.5, 0}, true},
      {&diamond, {2, 0}, false},   {&diamond, {-2, 0}, false},  {&diamond, {0, 0.5}, true},
      {&notch, {3, 1}, true},      {&notch, {1, 1}, true},      {&notch, {5, 1}, false},
      {&notch, {2, 1.5}, false},   {&peak, {3, 1}, true},       {&peak, {5, 1}, false},
      {&peak, {2, 0.5}, false},
      // On an edge: the left and lower edges belong to the ring, the right and upper ones do not.
      {&square, {0, 0.5}, true},   {&square, {1, 0.5}, false},  {&square, {0.5, 0}, true},
      {&square, {0.5, 1}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.point.X << " " << k.point.Y << " of " << k.list->Count() << " points");
    EXPECT_EQ(k.list->ContainsPoint(k.point), k.inside);
  }
  diamond.Closed = false;
  // An open list encloses nothing, not even the diamond's centre.
  EXPECT_FALSE(diamond.ContainsPoint({0, 0}));
  TDPointList two;
  // A closed list of two points has no interior.
  EXPECT_FALSE(Fill(two, {{0, 0}, {1, 1}}, true)->ContainsPoint({0.5, 0.5}));
}

TEST(PointLists, NeighboursAndSingularSegments) {
  TDPointList list;
  Fill(list, {{0, 0}, {1, 0}, {1, 1}}, true);
  // Indexes wrap on a closed list: the next of the last is 0 and the previous of 0 is the last; an
  // index of -1 yields -1.
  EXPECT_EQ(list.GetNextIndex(2), 0);
  EXPECT_EQ(list.GetPrevIndex(0), 2);
  EXPECT_EQ(list.GetNextIndex(0), 1);
  EXPECT_EQ(list.GetPrevIndex(-1), -1);
  list.Closed = false;
  // An open list returns -1 past either end instead of wrapping.
  EXPECT_EQ(list.GetNextIndex(2), -1);
  EXPECT_EQ(list.GetPrevIndex(0), -1);
  EXPECT_EQ(list.GetNextIndex(-1), -1);

  struct Case {
    std::vector<TDPoint> points;
    bool closed;
    std::vector<TXY> kept;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 0}, {0, 0}}, true, {{0, 0}, {1, 0}}},
      {{{0, 0}, {0, 0}, {1, 0}, {1, 0}}, false, {{0, 0}, {1, 0}}},
      {{{0, 0}, {1e-13, 0}, {1, 0}}, false, {{1e-13, 0}, {1, 0}}}, // the last of a run is kept
      {{{2, 2}, {2, 2}}, true, {{2, 2}}},
      {{}, true, {}},
  };
  for (const auto& k : cases) {
    TDPointList l;
    for (const TDPoint& p : k.points)
      l.AddPoint(p);
    l.Closed = k.closed;
    // Consecutive points within the point tolerance collapse to one, and on a closed list the last
    // point is compared with the first. So (0,0),(1,0),(1,0),(0,0) keeps two points and a closed
    // pair of equal points keeps one.
    l.DeleteSingularSegments();
    EXPECT_EQ(Points(l), k.kept);
  }
}

TEST(PointLists, CopiesAndComparison) {
  TDPointList a;
  TDPointList b;
  Fill(a, {{0, 0}, {1, 0}}, true);
  // Assign takes the Closed flag along with the points.
  b.Assign(a);
  EXPECT_TRUE(b.Closed);
  EXPECT_TRUE(b.IsEqual(a));
  b.SetPoint(1, {1 + 0.5e-12, -1e-12});
  // Points match within about 1e-12 per coordinate: offsets of 0.5e-12 and -1e-12 pass, 2e-12
  // fails.
  EXPECT_TRUE(b.IsEqual(a));
  b.SetPoint(1, {1 + 2e-12, 0});
  EXPECT_FALSE(b.IsEqual(a));
  b.Closed = false;
  // AssignPoints replaces the points but keeps b's own Closed flag, and IsEqual ignores the flag.
  b.AssignPoints(a.Items());
  EXPECT_FALSE(b.Closed);
  EXPECT_TRUE(b.IsEqual(a));
  b.AddPoints(a);
  b.InsertPoint(0, {5, 5});
  b.DeletePoint(1);
  // Trace: AddPoints appends a's two points to b's two, InsertPoint puts (5,5) in front, and
  // DeletePoint(1) removes the first (0,0).
  EXPECT_EQ(Points(b), (std::vector<TXY>{{5, 5}, {1, 0}, {0, 0}, {1, 0}}));
  EXPECT_FALSE(b.IsEqual(a));
}

TEST(PointLists, StreamForm) {
  TDPointList list;
  TMemoryStream empty;
  list.SaveToStream(empty);
  // An empty list writes a two-byte zero count and a zero Closed byte.
  EXPECT_EQ(empty.Bytes(), (std::vector<uint8_t>{0, 0, 0}));

  Fill(list, {{1, -2}, {0.5, 3}}, true);
  TMemoryStream stream;
  list.SaveToStream(stream);
  // Layout: a two-byte count, low byte first, then each point's X and Y as eight raw bytes each in
  // memory order, then one Closed byte.
  std::vector<uint8_t> expected{2, 0};
  for (double v : {1.0, -2.0, 0.5, 3.0}) {
    uint8_t bytes[8];
    std::memcpy(bytes, &v, 8);
    expected.insert(expected.end(), bytes, bytes + 8);
  }
  expected.push_back(1);
  EXPECT_EQ(stream.Bytes(), expected);

  TDPointList read;
  stream.SetPosition(0);
  // Version 257 reads the trailing Closed byte.
  read.LoadFromStream(stream, 257);
  EXPECT_TRUE(read.IsEqual(list));
  EXPECT_TRUE(read.Closed);
  // An older version has no Closed byte and leaves it unread.
  stream.SetPosition(0);
  read.LoadFromStream(stream, 256);
  // Loading without the Closed byte sets Closed to false, although read was closed before.
  EXPECT_FALSE(read.Closed);
  // 34 = 2 count bytes + 2 points × 16 bytes, the position just before the Closed byte.
  EXPECT_EQ(stream.Position(), 34);
}

TEST(PointLists, StreamFormLimits) {
  TDPointList list;
  // kMaxStreamCount is the largest count the stream form allows; the size check below shows it is
  // 32767.
  for (int i = 0; i < TDPointList::kMaxStreamCount; ++i)
    list.AddPoint({double(i), 0});
  TMemoryStream full;
  list.SaveToStream(full);
  // 2 count bytes, 16 bytes per point and 1 Closed byte.
  EXPECT_EQ(full.Size(), 2 + 16 * 32767 + 1);
  full.SetPosition(0);
  TDPointList read;
  read.LoadFromStream(full, 257);
  EXPECT_EQ(read.Count(), 32767);

  // One more cannot be counted: refused before anything is written, not wrapped to a negative count.
  list.AddPoint({0, 1});
  TMemoryStream over;
  EXPECT_THROW(list.SaveToStream(over), EWriteError);
  // Size 0 shows that the count is checked before the first byte is written.
  EXPECT_EQ(over.Size(), 0);

  // A failed load: the count read resets the points, Closed is reset only after the points.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<TXY> points;
    bool closed;
  } bad[] = {
      {"no count", {1}, {{7, 7}}, true},
      {"count beyond the data", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true},
      {"no Closed byte", {1, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40}, {{1, 2}}, false},
  };
  for (const auto& k : bad) {
    SCOPED_TRACE(k.name);
    TMemoryStream stream(k.bytes);
    // Each case starts from the point (7,7) with Closed true so any reset shows. A one-byte stream
    // fails before a count exists and changes nothing. A count of two with one point's worth of
    // bytes empties the points and fails while Closed is still true. Complete point data without a
    // Closed byte replaces the points and resets Closed before the read fails.
    Fill(read, {{7, 7}}, true);
    EXPECT_THROW(read.LoadFromStream(stream, 257), EReadError);
    EXPECT_EQ(Points(read), k.points);
    EXPECT_EQ(read.Closed, k.closed);
  }

  // A negative count holds no points; the Closed byte after it is read.
  TMemoryStream negative(std::vector<uint8_t>{0xFF, 0xFF, 1});
  Fill(read, {{7, 7}}, false);
  // The count at the front of this stream is negative: the points are cleared, the Closed byte
  // after it is still read, and nothing is left in the stream.
  read.LoadFromStream(negative, 257);
  EXPECT_EQ(Points(read), std::vector<TXY>{});
  EXPECT_TRUE(read.Closed);
  EXPECT_EQ(negative.Remaining(), 0);
}

} // namespace
