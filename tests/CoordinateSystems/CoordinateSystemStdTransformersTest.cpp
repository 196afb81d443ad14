/*
 * Exercises the standard transformers: the affine one with its matrix and singular-matrix guard,
 * the axis swap, the identity, and the composite that runs a chain of transformations. Each test
 * checks points, point arrays and rectangles, and both the forward and inverse rectangle paths. It
 * also checks what is left in coordinates, success flags and messages after a failure. A stub
 * transformer that fails every call shows how the composite handles a failure from inside its
 * chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"

namespace {

const char* const kSingularMatrix = "Ошибка аффинного преобразования. Задана вырожденная матрица";

// Builds a definition whose caption is the given text, so Source and Target captions can be
// checked.
TCoordinateReferenceDef Def(const char* aCaption) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("F", aCaption);
  def.FCaption = aCaption;
  return def;
}

TRef<TAffineCoordinateSystemTransformer> Affine(const TTransformMatrix& aMatrix) {
  return MakeRef<TAffineCoordinateSystemTransformer>(Def("A"), Def("B"), aMatrix);
}

// A transformation that fails every operation with a message of its own.
class TFailingTransformer : public TCoordinateTransformation {
public:
  // Fixed source A and target B; the using declarations keep the base's other overloads of the Try
  // methods visible beside these overrides.
  TFailingTransformer() : TCoordinateTransformation(Def("A"), Def("B")) {}
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  // Marks every point as failed and overwrites the coordinates with -1; the composite test shows
  // that the flags and message pass on while the caller's points stay as they were.
  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override {
    aSuccess.assign(aPoints.size(), 0);
    aPoints.assign(aPoints.size(), TCSPoint{-1, -1, -1});
    anErrorMessage = "failed";
    return false;
  }
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override {
    aPoint = {-1, -1, -1};
    anErrorMessage = "failed";
    return false;
  }
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override {
    aRect = {};
    anErrorMessage = "failed";
    return false;
  }
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override {
    aRect = {};
    anErrorMessage = "failed";
    return false;
  }
};

TEST(AffineCoordinateSystemTransformer, ScalesAndShifts) {
  // Matrix order is A11, A12, A21, A22, DX, DY, with x' = A11·x + A12·y + DX and y' = A21·x +
  // A22·y + DY, so (1, 1) becomes (2 + 10, 3) = (12, 3) and z is carried through unchanged.
  TRef<TAffineCoordinateSystemTransformer> affine = Affine({2, 0, 0, 3, 10, 0});
  // Seeded so the check below shows that success clears the message.
  std::string message = "old";
  TCSPoint point{1, 1, 7};
  ASSERT_TRUE(affine->TryTransformPoint(point, message));
  EXPECT_TRUE(point.IsEqual({12, 3, 7}));
  EXPECT_EQ(message, "");

  TCSRect rect = CSRect({0, 0, 5}, {1, 1, 5});
  ASSERT_TRUE(affine->TryTransformRect(rect));
  // The rectangle result has z of 0 even though both corners had z of 5.
  EXPECT_TRUE(rect.IsEqual({{10, 0, 0}, {12, 3, 0}}));
  ASSERT_TRUE(affine->TryInverseTransformRect(rect));
  EXPECT_TRUE(rect.IsEqual({{0, 0, 0}, {1, 1, 0}}));

  TCSPointArray points = {{0, 0, 1}, {1, 2, 3}};
  TCSBooleanArray success = {1, 1, 1};
  ASSERT_TRUE(affine->TryTransformPoints(points, success, message));
  // On full success the flag array is emptied rather than filled with ones, whatever it held
  // before.
  EXPECT_TRUE(success.empty());
  EXPECT_TRUE(points[0].IsEqual({10, 0, 1}));
  EXPECT_TRUE(points[1].IsEqual({12, 6, 3}));
}

TEST(AffineCoordinateSystemTransformer, RotatedRectangleIsTheBoundingBoxOfItsCorners) {
  const double c = std::sqrt(0.5);
  // A 45-degree rotation: corner (1, 0) maps to (c, c), (0, 1) to (-c, c) and (1, 1) to (0, 2c),
  // so the result is the box around all four mapped corners, not just the two given ones.
  TRef<TAffineCoordinateSystemTransformer> rotation = Affine({c, -c, c, c, 0, 0});
  TCSRect rect = CSRect({0, 0, 0}, {1, 1, 0});
  ASSERT_TRUE(rotation->TryTransformRect(rect));
  EXPECT_NEAR(rect.P1.X, -c, 1e-15);
  EXPECT_NEAR(rect.P1.Y, 0, 1e-15);
  EXPECT_NEAR(rect.P2.X, c, 1e-15);
  EXPECT_NEAR(rect.P2.Y, 2 * c, 1e-15);
}

TEST(AffineCoordinateSystemTransformer, SingularMatrixFailsEveryOperation) {
  // The determinant is 2·2 − 4·1 = 0, so no inverse exists.
  TRef<TAffineCoordinateSystemTransformer> singular = Affine({2, 4, 1, 2, 5, 5});
  EXPECT_TRUE(singular->SingularMatrix());
  std::string message;
  TCSPoint point{1, 2, 3};
  EXPECT_FALSE(singular->TryTransformPoint(point, message));
  EXPECT_EQ(message, kSingularMatrix);
  // A failing operation leaves the input coordinates untouched.
  EXPECT_TRUE(point.IsEqual({1, 2, 3}));
  TCSPointArray points = {{1, 2, 3}};
  TCSBooleanArray success;
  message.clear();
  EXPECT_FALSE(singular->TryTransformPoints(points, success, message));
  EXPECT_EQ(message, kSingularMatrix);
  EXPECT_TRUE(points[0].IsEqual({1, 2, 3}));
  for (bool inverse : {false, true}) {
    TCSRect rect = CSRect({0, 0, 0}, {1, 1, 0});
    message.clear();
    EXPECT_FALSE(inverse ? singular->TryInverseTransformRect(rect, message) : singular->TryTransformRect(rect, message));
    EXPECT_EQ(message, kSingularMatrix);
    EXPECT_TRUE(rect.IsEqual(CSRect({0, 0, 0}, {1, 1, 0})));
  }
  // Without source and target, and mended by a new matrix.
  TRef<TAffineCoordinateSystemTransformer> bare = MakeRef<TAffineCoordinateSystemTransformer>(TTransformMatrix{});
  // Built from a bare matrix, the transformer has no source reference; a value-initialised zero
  // matrix counts as singular until SetMatrix installs an invertible one.
  EXPECT_EQ(bare->Source(), nullptr);
  EXPECT_TRUE(bare->SingularMatrix());
  bare->SetMatrix({1, 0, 0, 1, 0, 0});
  EXPECT_FALSE(bare->SingularMatrix());
}

TEST(InverseXYCoordinateTransformer, ExchangesAxes) {
  TRef<TInverseXYCoordinateTransformer> swap = MakeRef<TInverseXYCoordinateTransformer>(Def("A"), Def("B"));
  TCSRect rect = CSRect({1, 5, 0}, {3, 9, 0});
  ASSERT_TRUE(swap->TryTransformRect(rect));
  EXPECT_TRUE(rect.IsEqual({{5, 1, 0}, {9, 3, 0}}));
  ASSERT_TRUE(swap->TryInverseTransformRect(rect));
  EXPECT_TRUE(rect.IsEqual({{1, 5, 0}, {3, 9, 0}}));
  TCSPointArray points = {{1, 2, 3}};
  ASSERT_TRUE(swap->TryTransformPoints(points));
  EXPECT_TRUE(points[0].IsEqual({2, 1, 3}));

  TRef<TIdenticalCoordinateTransformer> identity = MakeRef<TIdenticalCoordinateTransformer>(Def("A"), Def("A"));
  TCSPoint point{1, 2, 3};
  ASSERT_TRUE(identity->TryTransformPoint(point));
  EXPECT_TRUE(point.IsEqual({1, 2, 3}));
  EXPECT_EQ(identity->Source()->Caption(), "A");
}

TEST(CompositeCoordinateTransformer, ChainsInOrderAndUndoesInReverse) {
  TRef<TCompositeCoordinateTransformer> chain = MakeRef<TCompositeCoordinateTransformer>(Def("A"), Def("B"));
  TCSPoint point{1, 2, 0};
  ASSERT_TRUE(chain->TryTransformPoint(point));
  // An empty chain passes the point through unchanged.
  EXPECT_TRUE(point.IsEqual({1, 2, 0}));

  // Items run in the order added: swap x and y first, then shift x by 100, so (1, 2) becomes (2,
  // 1) and then (102, 1).
  chain->AddTransformation(MakeRef<TInverseXYCoordinateTransformer>(Def("A"), Def("A'")).Get());
  chain->AddTransformation(MakeRef<TAffineCoordinateSystemTransformer>(TTransformMatrix{1, 0, 0, 1, 100, 0}).Get());
  ASSERT_EQ(chain->Transformations().Count(), 2);
  // The temporary TRef was released at the end of its statement, so the chain's own reference is
  // the only one left.
  EXPECT_EQ(chain->Transformations().Items(0)->RefCount(), 1);

  ASSERT_TRUE(chain->TryTransformPoint(point));
  EXPECT_TRUE(point.IsEqual({102, 1, 0}));
  TCSRect rect = CSRect(point, point);
  // The inverse undoes the items in reverse: subtract 100, then swap, giving back (1, 2).
  ASSERT_TRUE(chain->TryInverseTransformRect(rect));
  EXPECT_TRUE(rect.IsEqual(CSRect({1, 2, 0}, {1, 2, 0})));
  rect = CSRect({1, 2, 0}, {3, 4, 0});
  ASSERT_TRUE(chain->TryTransformRect(rect));
  EXPECT_TRUE(rect.IsEqual(CSRect({102, 1, 0}, {104, 3, 0})));

  TCSPointArray points = {{1, 2, 0}, {3, 4, 0}};
  TCSBooleanArray success;
  std::string message;
  ASSERT_TRUE(chain->TryTransformPoints(points, success, message));
  EXPECT_TRUE(points[1].IsEqual({104, 3, 0}));
  TCSPointArray none;
  // An empty array succeeds through the whole chain.
  EXPECT_TRUE(chain->TryTransformPoints(none, success, message));
}

TEST(CompositeCoordinateTransformer, AFailingItemLeavesTheCoordinates) {
  TRef<TCompositeCoordinateTransformer> chain = MakeRef<TCompositeCoordinateTransformer>(Def("A"), Def("B"));
  chain->AddTransformation(Affine({1, 0, 0, 1, 100, 0}).Get());
  chain->AddTransformation(MakeRef<TFailingTransformer>().Get());

  std::string message = "old";
  TCSPoint point{1, 2, 0};
  // The affine item succeeds first but the second one fails, and the point is restored to its
  // input rather than left shifted.
  EXPECT_FALSE(chain->TryTransformPoint(point, message));
  EXPECT_TRUE(point.IsEqual({1, 2, 0}));
  // For a single point the item's "failed" text is not passed on; the message is cleared.
  EXPECT_EQ(message, "");
  TCSRect rect = CSRect({1, 2, 0}, {3, 4, 0});
  EXPECT_FALSE(chain->TryTransformRect(rect, message));
  EXPECT_FALSE(chain->TryInverseTransformRect(rect, message));
  EXPECT_TRUE(rect.IsEqual(CSRect({1, 2, 0}, {3, 4, 0})));

  // Points keep the failing item's message and flags.
  TCSPointArray points = {{1, 2, 0}, {3, 4, 0}};
  TCSBooleanArray success;
  EXPECT_FALSE(chain->TryTransformPoints(points, success, message));
  EXPECT_EQ(message, "failed");
  // Both flags come from the failing item, while the coordinates are put back to the input.
  EXPECT_EQ(success, (TCSBooleanArray{0, 0}));
  EXPECT_TRUE(points[0].IsEqual({1, 2, 0}));
  EXPECT_TRUE(points[1].IsEqual({3, 4, 0}));
}

} // namespace
