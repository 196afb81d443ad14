/*
 * Checks TContourAdjanceMatrix, which is built from a contour with a 1e-8 tolerance and reports
 * each part's owner as a semicolon-separated string in part order. In that string "*" marks a part
 * with no owner, a number is the index of the enclosing part, "-" is an open part and "?" is a
 * part whose nesting was not determined. Each test builds rings from the fixture helpers, wraps
 * them in a contour, builds the matrix and compares its owner string. The tests also check the
 * error list, the hole and owner queries, and the cap on kept errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Libraries/QelLib/geometry/Contours.AdjanceMatrix.h"
#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "tests/QelLib/ContourFixtures.h"

namespace {

using namespace fixtures;

// Wraps the raw pointer that Build returns so each test frees its matrix, and gives every test the
// same 1e-8 tolerance.
std::unique_ptr<TContourAdjanceMatrix> Build(const TContour* aContour) {
  return std::unique_ptr<TContourAdjanceMatrix>(TContourAdjanceMatrix::Build(aContour, 1e-8));
}

TEST(AdjanceMatrix, OwnersOfValidNestings) {
  struct Case {
    const char* name;
    std::vector<TRing> rings;
    const char* owners;
  };
  // Owners name the immediately enclosing part, not the outermost: in three nested squares part 2
  // names 1. A ring's orientation (the false flag) does not change the answer. Rings that touch
  // only at a vertex, or that sit in an L-shape's notch, are not nested.
  const Case cases[] = {
      {"square with a hole", {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4, false)}, "*;0"},
      {"hole listed first", {SquareRing(2, 2, 4, 4), SquareRing(0, 0, 10, 10)}, "1;*"},
      {"three nested squares",
       {SquareRing(0, 0, 10, 10), SquareRing(1, 1, 9, 9), SquareRing(2, 2, 8, 8)},
       "*;0;1"},
      {"nested squares in reverse order",
       {SquareRing(2, 2, 8, 8), SquareRing(1, 1, 9, 9), SquareRing(0, 0, 10, 10)},
       "1;2;*"},
      {"disjoint squares", {SquareRing(0, 0, 1, 1), SquareRing(5, 0, 7, 2)}, "*;*"},
      {"two holes side by side",
       {SquareRing(0, 0, 10, 10), SquareRing(1, 1, 3, 3), SquareRing(5, 1, 7, 3)},
       "*;0;0"},
      {"square in a four-arc circle", {CircleRing(0, 0, 10, 4), SquareRing(-1, -1, 1, 1)}, "*;0"},
      {"three-arc circle in a square", {SquareRing(-5, -5, 5, 5), CircleRing(0, 0, 2, 3, false, 0.3)}, "*;0"},
      {"annulus of arcs", {CircleRing(0, 0, 5, 4), CircleRing(0, 0, 3, 3)}, "*;0"},
      {"diamond with a diamond hole",
       {{{0, -4, 0}, {4, 0, 0}, {0, 4, 0}, {-4, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}},
       "*;0"},
      {"L-shape and a square in its notch",
       {{{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}}, SquareRing(3, 3, 5, 5)},
       "*;*"},
      {"square in the arm of an L-shape",
       {{{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}}, SquareRing(0.5, 3, 1.5, 5)},
       "*;0"},
      {"rings touching at a vertex", {SquareRing(0, 0, 2, 2), SquareRing(2, 2, 4, 4)}, "*;*"},
  };
  for (const Case& k : cases) {
    const auto contour = MakeContour(k.rings);
    const auto matrix = Build(contour.Get());
    EXPECT_EQ(matrix->ToString(), k.owners) << k.name;
    // The message is read only when an error exists, since Errors()[0] on an empty list would be
    // out of range.
    EXPECT_FALSE(matrix->HasError()) << k.name << ": "
                                     << (matrix->HasError() ? matrix->Errors()[0].MessageInfo : "");
    EXPECT_FALSE(matrix->HasUndefined()) << k.name;
  }
}

// Two rings touching only at the origin: vertices of one sweep group, whose edges are ordered by where
// they cut a circle about the vertex, whichever ring's vertex comes first. X's arc leaves the origin
// steeply (at 85 degrees) while its chord runs at 45, below Y's edge to (0.3, 0.9) at 72 degrees.
TEST(AdjanceMatrix, RingsTouchingAtAVertexOrderTheirEdgesByTheCircleCut) {
  const TRing x{{0, 0, 0}, {4, 4, -0.36397}, {0, 8, 0}};
  const TRing y{{0, 0, 0}, {0.3, 0.9, 0}, {3, 0, 0}, {-1, -1, 0}};
  // Both orders are run to check that the result does not depend on which ring's vertex at the
  // origin comes first.
  for (const bool xFirst : {true, false}) {
    SCOPED_TRACE(xFirst ? "X first" : "Y first");
    const auto contour = MakeContour(xFirst ? std::vector<TRing>{x, y} : std::vector<TRing>{y, x});
    const auto matrix = Build(contour.Get());
    EXPECT_EQ(matrix->ToString(), "*;*");
    EXPECT_FALSE(matrix->HasError()) << (matrix->HasError() ? matrix->Errors()[0].MessageInfo : "");
    // The area must also come out the same in both orders.
    EXPECT_NEAR(ContourSquareWithHoles(contour.Get(), false), 14.87, 0.01);
  }
}

TEST(AdjanceMatrix, HoleAnswersFollowTheOwnerChain) {
  const auto contour =
      MakeContour({SquareRing(0, 0, 10, 10), SquareRing(1, 1, 9, 9), SquareRing(2, 2, 8, 8)});
  const auto matrix = Build(contour.Get());
  // Hole status alternates down the owner chain: the outer square is solid, the middle one is a
  // hole and the innermost is solid again.
  const bool expected[] = {false, true, false};
  for (int i = 0; i < 3; ++i) {
    // The out value starts opposite to the expected answer, so the check fails if TryGetIsHole
    // leaves it unset.
    bool hole = !expected[i];
    EXPECT_TRUE(matrix->TryGetIsHole(i, hole));
    EXPECT_EQ(hole, expected[i]) << i;
  }
  bool hole = true;
  EXPECT_FALSE(matrix->TryGetIsHole(3, hole));
  // An out-of-range index returns false and also resets the out value to false.
  EXPECT_FALSE(hole);
  EXPECT_FALSE(matrix->TryGetIsHole(-1, hole));
  int32_t owner = 7;
  EXPECT_TRUE(matrix->TryGetContourPartOwner(2, owner));
  EXPECT_EQ(owner, 1);
  EXPECT_FALSE(matrix->TryGetContourPartOwner(3, owner));
  // A failed owner query resets the out value to -1, whatever it held before.
  EXPECT_EQ(owner, -1);
  // The root owner follows the chain to the outermost part, and a part with no owner is its own
  // root.
  EXPECT_EQ(matrix->TryGetContourPartRootOwner(2), 0);
  EXPECT_EQ(matrix->TryGetContourPartRootOwner(0), 0);
}

TEST(AdjanceMatrix, OpenPartsAndBrokenRings) {
  // Part 1 has two vertices and is then opened, so it shows as "-" and has no owner.
  auto contour = MakeContour({SquareRing(0, 0, 10, 10), {{20, 0, 0}, {30, 0, 0}}});
  contour->Items(1)->SetClosed(false);
  auto matrix = Build(contour.Get());
  EXPECT_EQ(matrix->ToString(), "*;-");
  int32_t owner = 0;
  EXPECT_FALSE(matrix->TryGetContourPartOwner(1, owner));

  // A circle of two vertices is not a ring the matrix can walk: undetermined, with its error.
  contour = MakeContour({SquareRing(-5, -5, 5, 5), CircleRing(0, 0, 1)});
  matrix = Build(contour.Get());
  EXPECT_EQ(matrix->ToString(), "*;?");
  // The bad part yields two errors in this order, and TryGetIsHole then returns false for it.
  ASSERT_EQ(matrix->Errors().size(), 2u);
  EXPECT_EQ(matrix->Errors()[0].MessageInfo, "Некорректная часть контура 1 ");
  EXPECT_EQ(matrix->Errors()[0].Point.X, 1);
  EXPECT_EQ(matrix->Errors()[1].MessageInfo, "Смежность не определена для части контура 1");
  bool hole = true;
  EXPECT_FALSE(matrix->TryGetIsHole(1, hole));
}

TEST(AdjanceMatrix, GeometricErrors) {
  // Rings sharing an edge: both edges start in one sweep group, and each reports the other.
  auto contour = MakeContour({SquareRing(0, 0, 1, 1), SquareRing(1, 0, 2, 1)});
  auto matrix = Build(contour.Get());
  std::vector<std::string> errors;
  for (const TContourPartErrorInfo& e : matrix->Errors())
    errors.push_back(e.MessageInfo);
  // Each shared edge reports the other, so the same pair appears twice with the roles swapped.
  // Each edge number is followed by its part index in brackets.
  EXPECT_EQ(errors, (std::vector<std::string>{"Совпадающие ребра 0[part:1] и 2[part:0]",
                                              "Совпадающие ребра 2[part:0] и 0[part:1]"}));

  // Crossing rings.
  contour = MakeContour({SquareRing(0, 0, 2, 2), SquareRing(1, 1, 3, 3)});
  matrix = Build(contour.Get());
  ASSERT_TRUE(matrix->HasError());
  // rfind at position 0 checks only the message prefix, not the edge numbers that follow it.
  EXPECT_EQ(matrix->Errors()[0].MessageInfo.rfind("Пересекающиеся ребра ", 0), 0u)
      << matrix->Errors()[0].MessageInfo;

  // An arc with a huge radius is kept as a straight edge.
  contour =
      MakeContour({{{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 1.5e-10}, {0, 1000, 0}}, SquareRing(2, 2, 4, 4)});
  // The 1.5e-10 convexity sits on vertex 2, so edge 2 runs from (1000, 0) to (1000, 1000). The
  // error points at that edge's start, and the nesting is still found.
  matrix = Build(contour.Get());
  ASSERT_TRUE(matrix->HasError());
  EXPECT_EQ(matrix->Errors()[0].MessageInfo, "Слишком большой радиус: ребро 2 части контура 0");
  EXPECT_EQ(matrix->Errors()[0].Point.X, 1000);
  EXPECT_EQ(matrix->Errors()[0].Point.Y, 0);
  EXPECT_EQ(matrix->ToString(), "*;0");

  // A ring with a repeated vertex.
  contour = MakeContour({{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}});
  matrix = Build(contour.Get());
  ASSERT_TRUE(matrix->HasError());
  EXPECT_EQ(matrix->Errors()[0].MessageInfo, "Вырожденное ребро 2 части контура 0");
  EXPECT_EQ(matrix->ToString(), "*");
}

TEST(AdjanceMatrix, KeepsAtMostNineErrors) {
  std::vector<TRing> rings;
  for (int i = 0; i < 12; ++i)
    rings.push_back({{double(i), 0, 0}, {double(i), 1, 0}});
  const auto matrix = Build(MakeContour(rings).Get());
  EXPECT_EQ(matrix->Errors().size(), 9u);
  EXPECT_EQ(matrix->ToString(), "?;?;?;?;?;?;?;?;?;?;?;?");
}

} // namespace
