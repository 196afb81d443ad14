/*
 * Checks that TAdjMatrixHoleCalculator and THoleCalculator flag a closed part as a hole when it
 * lies inside an odd number of other closed parts, whatever the part order or ring direction. A
 * fixed table of nested squares, circles, an L-shape and a diamond runs through both.
 * TNestingGenerator then builds random nestings whose expected flags come from their depth. The
 * random test also builds TContourAdjanceMatrix directly, checking that circles of three arcs or
 * more let the matrix decide every part alone, while two-vertex circles leave some undecided.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "Libraries/QelLib/geometry/Contours.AdjanceMatrix.h"
#include "Libraries/QelLib/geometry/HoleCalculators.AdjMatrix.h"
#include "Libraries/QelLib/geometry/HoleCalculators.QTree.h"
#include "tests/QelLib/ContourFixtures.h"

namespace {

using namespace fixtures;

// The notch of the L is [2,6]×[2,6], so a square there lies outside the ring though inside its
// bounding box.
const TRing LShape{{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}};
// A horizontal ray from a point inside this diamond passes exactly through its vertices (4,0) and
// (-4,0).
const TRing Diamond{{0, -4, 0}, {4, 0, 0}, {0, 4, 0}, {-4, 0, 0}};

// Runs Process, then copies the flags out of the TBooleanArray so they compare as a vector<bool>.
std::vector<bool> Holes(TAbstractHoleCalculator& aCalculator, const TContour* aContour) {
  TBooleanArray result;
  aCalculator.Process(aContour, result);
  std::vector<bool> flags;
  for (int32_t i = 0; i < result.GetCount(); ++i)
    flags.push_back(result.GetItem(i));
  return flags;
}

struct THoleCase {
  const char* name;
  std::vector<TRing> rings;
  std::vector<bool> holes;
};

// Built once on first call and shared; each expected flag is true when the ring sits inside an odd
// number of the others.
const std::vector<THoleCase>& HoleCases() {
  static const std::vector<THoleCase> cases{
      {"single square", {SquareRing(0, 0, 1, 1)}, {false}},
      {"square with a hole", {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4, false)}, {false, true}},
      {"hole listed first", {SquareRing(2, 2, 4, 4), SquareRing(0, 0, 10, 10)}, {true, false}},
      {"three nested squares",
       {SquareRing(0, 0, 10, 10), SquareRing(1, 1, 9, 9), SquareRing(2, 2, 8, 8)},
       {false, true, false}},
      {"disjoint squares", {SquareRing(0, 0, 1, 1), SquareRing(5, 0, 7, 2)}, {false, false}},
      {"rings sharing an edge", {SquareRing(0, 0, 1, 1), SquareRing(1, 0, 2, 1)}, {false, false}},
      {"circle hole in a square", {SquareRing(-5, -5, 5, 5), CircleRing(0, 0, 2)}, {false, true}},
      {"square in a circle in a square",
       {CircleRing(0, 0, 4, 2, false), SquareRing(-10, -10, 10, 10), SquareRing(-1, -1, 1, 1)},
       {true, false, false}},
      {"circles and squares side by side",
       {CircleRing(0, 0, 1), SquareRing(3, -1, 5, 1), CircleRing(10, 0, 3), CircleRing(10, 0, 1),
        SquareRing(9.5, -0.5, 10.5, 0.5)},
       {false, false, false, true, false}},
      {"diamond with a hole on the ray through its vertices",
       {Diamond, SquareRing(-1, -0.5, 1, 0.5), SquareRing(5, -0.5, 6, 0.5)},
       {false, true, false}},
      {"L-shape with a hole in its arm and a square in its notch",
       {LShape, SquareRing(0.5, 3, 1.5, 5), SquareRing(3, 3, 5, 5)},
       {false, true, false}},
      {"annulus", {CircleRing(0, 0, 5), CircleRing(0, 0, 3, 2, false)}, {false, true}},
      {"annulus of many arcs", {CircleRing(0, 0, 5, 5, true, 0.2), CircleRing(0, 0, 3, 7)}, {false, true}},
      {"island in an annulus",
       {CircleRing(0, 0, 5), CircleRing(0, 0, 3), CircleRing(0, 0, 1)},
       {false, true, false}},
  };
  return cases;
}

TEST(HoleCalculators, BothEnginesOnTheTable) {
  for (const THoleCase& k : HoleCases()) {
    const auto contour = MakeContour(k.rings);
    TAdjMatrixHoleCalculator matrix(1e-8);
    THoleCalculator lines(1e-8);
    // Fresh calculators for each case, so no flags carry over between cases.
    EXPECT_EQ(Holes(matrix, contour.Get()), k.holes) << k.name;
    EXPECT_EQ(Holes(lines, contour.Get()), k.holes) << k.name;
    // The flags of the last contour stay readable after Process.
    for (size_t i = 0; i < k.holes.size(); ++i) {
      EXPECT_EQ(matrix.GetHoles(static_cast<int32_t>(i)), k.holes[i]) << k.name;
      EXPECT_EQ(lines.GetHoles(static_cast<int32_t>(i)), k.holes[i]) << k.name;
    }
  }
}

TEST(HoleCalculators, EpsilonHasAFloor) {
  // A zero epsilon is raised to 1e-8, while a larger one such as 1e-3 is kept.
  EXPECT_EQ(THoleCalculator(0).Epsilon(), 1e-8);
  EXPECT_EQ(TAdjMatrixHoleCalculator(1e-3).Epsilon(), 1e-3);
  TBooleanArray result;
  // A null contour gives an empty result rather than an error.
  THoleCalculator(0).Process(nullptr, result);
  EXPECT_EQ(result.GetCount(), 0);
}

TEST(HoleCalculators, OpenPartsAreNoHoles) {
  auto contour = MakeContour({SquareRing(0, 0, 10, 10), {{2, 2, 0}, {3, 3, 0}}, SquareRing(4, 4, 6, 6)});
  // Part 1 is a two-point open line inside the outer square: it is flagged false and leaves the
  // inner square's flag at true.
  contour->Items(1)->SetClosed(false);
  TAdjMatrixHoleCalculator matrix(1e-8);
  THoleCalculator lines(1e-8);
  EXPECT_EQ(Holes(matrix, contour.Get()), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Holes(lines, contour.Get()), (std::vector<bool>{false, false, true}));
}

// Random valid nestings of squares and circles: each shape holds up to four children in the quarters
// of the square inscribed in it.
struct TNestingGenerator {
  std::mt19937 random;
  std::vector<TRing> rings;    // circles mostly of two vertices
  std::vector<TRing> arcRings; // the same with every circle of three to six arcs
  std::vector<bool> holes;

  explicit TNestingGenerator(unsigned aSeed) : random(aSeed) {}
  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); }

  // Adds one shape and, below depth 3, up to four children, so nesting is at most four levels deep
  // and the hole flag is an odd depth. A circle is chosen with probability 1/3, and each quarter
  // gets a child with probability 2/3.
  void Shape(double x, double y, double h, int aDepth) {
    const bool circle = Int(0, 2) == 0;
    const bool ccw = Int(0, 1) == 0;
    if (circle) {
      const double start = Uniform(0, 6.28);
      const int count = Int(3, 6);
      // Both lists share the centre, radius, direction and start angle; rings uses the arc count
      // one time in four and 2 otherwise.
      rings.push_back(CircleRing(x, y, h, Int(0, 3) == 0 ? count : 2, ccw, start));
      arcRings.push_back(CircleRing(x, y, h, count, ccw, start));
    } else {
      TRing ring = SquareRing(x - h, y - h, x + h, y + h, ccw);
      // Rotating the vertex list lets any corner come first, so no engine can rely on where a ring
      // starts.
      std::rotate(ring.begin(), ring.begin() + Int(0, 3), ring.end());
      rings.push_back(ring);
      arcRings.push_back(ring);
    }
    holes.push_back(aDepth % 2 == 1);
    if (aDepth >= 3) return;
    // A child's centre lies inner from the parent's per axis, moved by at most 0.05 inner, and its
    // half size is at most 0.85 inner. It therefore reaches at most 1.9 inner = 0.665h, inside the
    // inscribed square's 0.707h. It also stays at least 0.1 inner from the axes, clear of its
    // siblings.
    const double inner = h * 0.7 / 2; // half size of a quarter of the inscribed square
    for (int q = 0; q < 4; ++q) {
      if (Int(0, 2) == 0) continue;
      const double cx = x + (q % 2 == 0 ? -inner : inner);
      const double cy = y + (q / 2 == 0 ? -inner : inner);
      Shape(cx + Uniform(-0.05, 0.05) * inner, cy + Uniform(-0.05, 0.05) * inner, inner * Uniform(0.5, 0.85),
            aDepth + 1);
    }
  }

  void Generate() {
    rings.clear();
    arcRings.clear();
    holes.clear();
    const int outers = Int(1, 3);
    // Top-level centres are 25 apart ± 2 and each shape reaches at most 10 from its centre, so
    // neighbours keep a gap of at least 3.
    for (int i = 0; i < outers; ++i)
      Shape(i * 25 + Uniform(-1, 1), Uniform(-1, 1), Uniform(5, 10), 0);
    // Parts in random order.
    std::vector<size_t> order(rings.size());
    for (size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    // One shuffled permutation reorders all three vectors, so each ring, its arc variant and its
    // flag stay aligned.
    std::shuffle(order.begin(), order.end(), random);
    std::vector<TRing> r, a;
    std::vector<bool> h;
    for (size_t i : order) {
      r.push_back(rings[i]);
      a.push_back(arcRings[i]);
      h.push_back(holes[i]);
    }
    rings.swap(r);
    arcRings.swap(a);
    holes.swap(h);
  }
};

TEST(HoleCalculators, EnginesAgreeOnRandomNestings) {
  // Fixed seed: the 300 rounds are the same on every run.
  TNestingGenerator generator(20261212);
  int withTwoVertexCircles = 0;
  for (int round = 0; round < 300; ++round) {
    generator.Generate();
    // Two-vertex circles leave the matrix undetermined, so the calculator falls back to the lines.
    const auto contour = MakeContour(generator.rings);
    TAdjMatrixHoleCalculator matrix(1e-8);
    THoleCalculator lines(1e-8);
    // ASSERT stops at the first failing round, whose number the message carries.
    ASSERT_EQ(Holes(lines, contour.Get()), generator.holes) << "round " << round;
    ASSERT_EQ(Holes(matrix, contour.Get()), generator.holes) << "round " << round;
    const std::unique_ptr<TContourAdjanceMatrix> mixed(TContourAdjanceMatrix::Build(contour.Get(), 1e-8));
    // Counts rounds where two-vertex circles left the matrix undecided, so the fallback is known
    // to run.
    if (mixed->HasUndefined()) ++withTwoVertexCircles;
    // The same nesting with circles of three arcs or more: the matrix alone decides every part.
    const auto arcs = MakeContour(generator.arcRings);
    const std::unique_ptr<TContourAdjanceMatrix> adjance(TContourAdjanceMatrix::Build(arcs.Get(), 1e-8));
    // gtest builds the message only when the assertion fails, so Errors()[0] is read only when
    // HasError is true.
    ASSERT_FALSE(adjance->HasError()) << "round " << round << ": " << adjance->Errors()[0].MessageInfo;
    ASSERT_EQ(Holes(lines, arcs.Get()), generator.holes) << "round " << round;
    for (int32_t i = 0; i < arcs->Count(); ++i) {
      bool hole = false;
      // TryGetIsHole must succeed for every part, so the matrix answers without the line-based
      // fallback.
      ASSERT_TRUE(adjance->TryGetIsHole(i, hole)) << "round " << round << " part " << i;
      ASSERT_EQ(hole, generator.holes[static_cast<size_t>(i)]) << "round " << round << " part " << i;
    }
  }
  // More than 100 of the 300 rounds must have needed the fallback, or the mixed contours would
  // barely exercise it.
  EXPECT_GT(withTwoVertexCircles, 100);
}

} // namespace
