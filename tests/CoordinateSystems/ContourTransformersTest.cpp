/*
 * Tests of the contour transformer: it is initialised from a factory callback, a provider or a
 * catalog, and then moves contours with arcs, command paths, points and rectangles from the source
 * system to the target. The affine helpers below build a real transformation from a matrix, so
 * expected coordinates can be worked out by hand. Other cases check the area-of-definition modes,
 * and what is left untouched when a point, an array or a rectangle fails. The fake transformations
 * give each kind of call its own message, so the tests can tell which path reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Libraries/CoordinateSystems/ContourTransformers.h"
#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"
#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Contours.h"

namespace {

// Every def made here has the format "AFF", so only the parameters tell two defs apart. Defs with
// equal parameters count as one system whatever their captions, as SameDatumTransformsNothing
// shows.
TCoordinateReferenceDef Def(const char* aCaption, const char* aParameters) {
  TCoordinateReferenceDef d = CoordinateReferenceDefFromDatum("AFF", aParameters);
  d.FCaption = aCaption;
  return d;
}

// Sets the box and marks it valid, so the transformer's domain checks have an area to test
// against.
void SetArea(TCoordinateReferenceDef& aDef, double X1, double Y1, double X2, double Y2) {
  aDef.FBoundingBox = CSRect(CSPoint(X1, Y1, 0), CSPoint(X2, Y2, 0));
  aDef.FBoundingBoxValid = true;
}

// (x, y) -> (10 - 2y, 20 + 2x): a quarter turn, doubled, shifted.
constexpr TTransformMatrix Turn{0, -2, 2, 0, 10, 20};
// (x, y) -> (5 - x, y): a mirror image.
constexpr TTransformMatrix Mirror{-1, 0, 0, 1, 5, 0};

// A transformer through an affine transformation definition between two systems.
struct AffineSetup {
  TCoordinateReferenceDef Source = Def("Местная", "a");
  TCoordinateReferenceDef Target = Def("Целевая", "b");
  TContourTransformer Transformer;

  // The factory lambda captures the local def by reference, and Initialize calls it to get the
  // transformation. The tests set areas on Source and Target before calling Init, because the
  // transformer is initialised from these defs.
  void Init(const TTransformMatrix& aMatrix) {
    TRef<TAffineTransformationDef> def = MakeRef<TAffineTransformationDef>(Source, Target);
    def->SetDirectMatrix(aMatrix);
    Transformer.Initialize(Source, Target, [&](TRef<TCoordinateTransformation>& t) {
      return def->TryCreateTransformation(Source, Target, t);
    });
  }
};

// A ring (0,0) -> (2,0) -> half circle to (2,2) -> arc 0.5 back to (0,0).
TRef<TContour> RingWithArcs() {
  // Each vertex's convexity belongs to the edge that ends at it. Vertex 2's 1 is the half circle
  // from (2, 0) to (2, 2), whose middle is (3, 1). Vertex 0's 0.5 is the closing arc.
  TRef<TContour> c = MakeRef<TContour>();
  TContourPart* part = c->Add();
  part->AddVertex(0, 0, 0.5);
  part->AddVertex(2, 0, 0);
  part->AddVertex(2, 2, 1);
  part->SetClosed(true);
  return c;
}

void ExpectVertexes(const TContourPart& aPart, std::initializer_list<TDVertex> anExpected) {
  // The count is asserted first, so a short part stops the helper before any out-of-range vertex
  // is read.
  ASSERT_EQ(aPart.VertexCount(), static_cast<int32_t>(anExpected.size()));
  int32_t i = 0;
  for (const TDVertex& e : anExpected) {
    SCOPED_TRACE(i);
    const TDVertex v = aPart.Vertex(i++);
    EXPECT_NEAR(v.X, e.X, 1e-12);
    EXPECT_NEAR(v.Y, e.Y, 1e-12);
    EXPECT_NEAR(v.Convexity, e.Convexity, 1e-12);
  }
}

// Turn has determinant 0·0 − (−2)·2 = 4 > 0, so the arcs keep their sign. Mirror has determinant
// −1, so every convexity changes sign while the points map as (x, y) -> (5 − x, y), giving (2, 2)
// -> (3, 2).
TEST(ContourTransformers, ArcsSurviveAnAffineDefinition) {
  struct Case {
    const char* name;
    TTransformMatrix matrix;
    std::initializer_list<TDVertex> expected;
  } cases[] = {
      {"turn", Turn, {{10, 20, 0.5}, {10, 24, 0}, {6, 24, 1}}},
      // A mirror image turns every arc the other way.
      {"mirror", Mirror, {{5, 0, -0.5}, {3, 0, 0}, {3, 2, -1}}},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    AffineSetup s;
    s.Init(e.matrix);
    ASSERT_TRUE(s.Transformer.NeedTransform());
    TRef<TContour> c = RingWithArcs();
    const TFunctionResult r = s.Transformer.TryTransform(*c);
    EXPECT_EQ(r.FStatus, rsOK) << r.FMessage;
    ASSERT_EQ(c->Count(), 1);
    EXPECT_TRUE(c->Items(0)->Closed());
    ExpectVertexes(*c->Items(0), e.expected);
  }
}

// The circle about (1, 0) with radius 1 runs from (0, 0) through an arc to (2, 0), then closes by
// an arc. Turn maps (2, 0) to (10, 24) and the centre to (10, 22), and both convexities stay 1.
TEST(ContourTransformers, CommandPathsGoThroughContours) {
  AffineSetup s;
  s.Init(Turn);
  TComplexContour path;
  path.AddCircleSegment({1, 0}, 1, true);
  EXPECT_EQ(s.Transformer.TryTransform(path).FStatus, rsOK);
  ASSERT_EQ(path.CommandCount(), 3);
  const TContourCommand arc = path.GetCom(1);
  const TContourCommand close = path.GetCom(2);
  EXPECT_EQ(arc.CommandType, ctArcTo);
  EXPECT_NEAR(arc.Point.X, 10, 1e-12);
  EXPECT_NEAR(arc.Point.Y, 24, 1e-12);
  EXPECT_NEAR(arc.Convexity, 1, 1e-12);
  EXPECT_EQ(close.CommandType, ctCloseByArc);
  EXPECT_NEAR(close.Convexity, 1, 1e-12);
  // The stored arc data is rebuilt too, not only the commands: the arc's centre Y becomes 20 + 2·1
  // = 22.
  EXPECT_NEAR(path.GetInternalArcData()[path.GetInternalCommands()[1].ArcIndex].Center.Y, 22, 1e-12);
}

// Both defs have the parameters "same", so the factory must not be called. Every kind of transform
// then returns OK and leaves its input as it was.
TEST(ContourTransformers, SameDatumTransformsNothing) {
  TContourTransformer t;
  int made = 0;
  TCoordinateReferenceDef a = Def("Один", "same");
  TCoordinateReferenceDef b = Def("Другой", "same");
  t.Initialize(a, b, [&](TRef<TCoordinateTransformation>&) {
    ++made;
    return TFunctionResult::ErrorResult("не нужна");
  });
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(t.NeedTransform());
  TDPoint p{1, 2};
  TDRect r{0, 0, 1, 1};
  TRef<TContour> c = RingWithArcs();
  EXPECT_EQ(t.TryTransform(p).FStatus, rsOK);
  EXPECT_EQ(t.TryTransform(r).FStatus, rsOK);
  EXPECT_EQ(t.TryTransform(*c).FStatus, rsOK);
  EXPECT_EQ(t.TryInverseTransform(p).FStatus, rsOK);
  EXPECT_TRUE(p.X == 1 && p.Y == 2 && r.X2 == 1);
  ExpectVertexes(*c->Items(0), {{0, 0, 0.5}, {2, 0, 0}, {2, 2, 1}});
}

TEST(ContourTransformers, InitializeRaisesWhenNoTransformationIsMade) {
  TContourTransformer t;
  const TCoordinateReferenceDef a = Def("Один", "a");
  const TCoordinateReferenceDef b = Def("Другой", "b");
  // When the factory fails, its own message is what Initialize raises.
  try {
    t.Initialize(a, b, [](TRef<TCoordinateTransformation>&) { return TFunctionResult::ErrorResult("нет пути"); });
    FAIL();
  } catch (const ECoordinateSystemTransformerError& e) {
    EXPECT_STREQ(e.what(), "нет пути");
  }
  // When the factory reports success but leaves the transformation empty, Initialize raises a
  // message of its own. It names both systems as format:parameters.
  try {
    t.Initialize(a, b, [](TRef<TCoordinateTransformation>&) { return TFunctionResult::OkResult(); });
    FAIL();
  } catch (const ECoordinateSystemTransformerError& e) {
    EXPECT_STREQ(e.what(), "Не удается создать трансформацию между \"AFF:a\" и \"AFF:b\"");
  }
  // After either failure the transformer is left with nothing to transform.
  EXPECT_FALSE(t.NeedTransform());
}

// Hands out an affine shift by (1, 2), or fails.
class TShiftProvider : public TCoordinateSystemProvider {
public:
  TShiftProvider() : TCoordinateSystemProvider("Shift") {}
  bool FFail = false;
  int FCalls = 0;

  void Initialize() override {}
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList&) override {}
  void LoadCoordinateReferences(TCoordinateReferenceList&) override {}
  void LoadCoordinateTransformations(TCoordinateTransformationList&) override {}
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef&, TRef<TCoordinateReference>&) override {
    return false;
  }
  // FCalls counts the requests, so a test can see whether the transformer asked at all. The shift
  // moves (x, y) to (x + 1, y + 2).
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                                         TRef<TCoordinateTransformation>& aTransformation) override {
    ++FCalls;
    if (FFail) return false;
    aTransformation = MakeRef<TAffineCoordinateSystemTransformer>(aSource, aTarget, TTransformMatrix{1, 0, 0, 1, 1, 2});
    return true;
  }
  std::string GetLastError() override { return FFail ? "провайдер" : ""; }
};

TEST(ContourTransformers, InitializeFromAProvider) {
  TRef<TShiftProvider> provider = MakeRef<TShiftProvider>();
  TContourTransformer t;
  // The parameters are equal, so the provider is not asked.
  t.Initialize(*provider, Def("Один", "a"), Def("Другой", "a"));
  EXPECT_EQ(provider->FCalls, 0);
  EXPECT_FALSE(t.NeedTransform());

  t.Initialize(*provider, Def("Один", "a"), Def("Другой", "b"));
  TDPoint p{1, 1};
  EXPECT_EQ(t.TryTransform(p).FStatus, rsOK);
  EXPECT_TRUE(p.X == 2 && p.Y == 3);

  provider->FFail = true;
  try {
    // The provider's GetLastError text is not in the raised message; only the generic one is
    // expected.
    t.Initialize(*provider, Def("Один", "a"), Def("Другой", "c"));
    FAIL();
  } catch (const ECoordinateSystemTransformerError& e) {
    EXPECT_STREQ(e.what(), "Не удается создать трансформацию между \"AFF:a\" и \"AFF:c\"");
  }
  EXPECT_FALSE(t.NeedTransform());
  // Even though it failed, the last Initialize still records its target system.
  EXPECT_EQ(t.TargetCs().FParameters, "c");
}

// Forward: Turn maps (1, 0) to (10 − 0, 20 + 2) = (10, 22), and the inverse brings it back within
// 1e-12.
TEST(ContourTransformers, PointsRectanglesAndTheInverse) {
  AffineSetup s;
  s.Init(Turn);
  TDPoint p{1, 0};
  EXPECT_EQ(s.Transformer.TryTransform(p).FStatus, rsOK);
  EXPECT_TRUE(p.X == 10 && p.Y == 22);
  EXPECT_EQ(s.Transformer.TryInverseTransform(p).FStatus, rsOK);
  EXPECT_NEAR(p.X, 1, 1e-12);
  EXPECT_NEAR(p.Y, 0, 1e-12);
  TDRect r{0, 0, 1, 2};
  // The corners (0,0), (1,0), (0,2) and (1,2) land on (10,20), (10,22), (6,20) and (6,22). Their
  // bounding box is therefore X 6..10, Y 20..22.
  EXPECT_EQ(s.Transformer.TryTransform(r).FStatus, rsOK);
  EXPECT_TRUE(r.X1 == 6 && r.Y1 == 20 && r.X2 == 10 && r.Y2 == 22);
}

TEST(ContourTransformers, AreaOfDefinitionChecks) {
  struct Case {
    const char* name;
    TContourTransformerDomainMode sourceMode, targetMode;
    bool sourceInside, targetInside;
    TResultStatus status;
    const char* message;
    bool transformed;
  } cases[] = {
      {"target warns", dmIgnore, dmWarn, true, false, rsWarning,
       "Трансформированный контур выходит за границы области определения", true},
      {"target refuses", dmIgnore, dmExcept, true, false, rsError,
       "Трансформированный контур выходит за границы области определения", false},
      {"source warning kept", dmWarn, dmWarn, false, true, rsWarning,
       "Исходный контур выходит за границы области определения", true},
      {"source refuses", dmExcept, dmWarn, false, true, rsError,
       "Исходный контур выходит за границы области определения", false},
      {"ignored", dmIgnore, dmIgnore, false, false, rsOK, "", true},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    AffineSetup s;
    // The ring's vertices lie in [0, 2] x [0, 2]; the middle point of its half circle is (3, 1), which
    // lands on (8, 26).
    SetArea(s.Source, -1, -1, e.sourceInside ? 3.5 : 2.5, 3);
    // The turned vertices have Y of 24 at most, but the arc middle lands at Y 26, so only Y2 = 27
    // contains the whole contour.
    SetArea(s.Target, 5, 19, 11, e.targetInside ? 27 : 25);
    s.Init(Turn);
    s.Transformer.SetSourceDomainMode(e.sourceMode);
    s.Transformer.SetTargetDomainMode(e.targetMode);
    TRef<TContour> c = RingWithArcs();
    const TFunctionResult r = s.Transformer.TryTransform(*c);
    EXPECT_EQ(r.FStatus, e.status);
    EXPECT_EQ(r.FMessage, e.message);
    // On a refusal the contour keeps its old coordinates; vertex 0 stays at X 0 instead of moving
    // to 10.
    EXPECT_EQ(c->Items(0)->Vertex(0).X, e.transformed ? 10 : 0);
  }
}

TEST(ContourTransformers, SourceBoundsTouchingTheAreaAreCorrect) {
  AffineSetup s;
  SetArea(s.Source, 0, 0, 10, 10);
  s.Init(Turn);
  // These bounds touch the area at X = 10 and are accepted. Bounds starting at 10.5 are apart from
  // it and are rejected.
  EXPECT_TRUE(s.Transformer.BoundsIsCorrectInSourceCs({10, 2, 12, 4}));
  EXPECT_FALSE(s.Transformer.BoundsIsCorrectInSourceCs({10.5, 2, 12, 4}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Bounds made only of NaN are accepted.
  EXPECT_TRUE(s.Transformer.BoundsIsCorrectInSourceCs({nan, nan, nan, nan}));
  s.Transformer.Reset();
  // After Reset no area is checked, so the same bounds pass.
  EXPECT_TRUE(s.Transformer.BoundsIsCorrectInSourceCs({10.5, 2, 12, 4}));
}

// Moves every point by (100, 0) but can be told to fail some points (while the whole call succeeds, as
// a zoned system does), the whole array, or rectangles.
class TPartialTransformation : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TCoordinateTransformation;
  int FailPoint = -1;
  bool FailAll = false;

  // The success flags are zero-filled first. A failed point stays where it was, and the call still
  // returns true, so only the flags show the failure.
  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override {
    aSuccess.assign(aPoints.size(), 0);
    anErrorMessage.clear();
    if (FailAll) {
      anErrorMessage = "весь массив";
      return false;
    }
    for (size_t i = 0; i < aPoints.size(); ++i) {
      if (static_cast<int>(i) == FailPoint) {
        anErrorMessage = "вне зоны";
        continue;
      }
      aPoints[i].X += 100;
      aSuccess[i] = 1;
    }
    return true;
  }
  // Single points and rectangles always fail, each with its own message, so a test can tell which
  // path the transformer took.
  bool TryTransformPoint(TCSPoint&, std::string& anErrorMessage) override {
    anErrorMessage = "точка";
    return false;
  }
  bool TryTransformRect(TCSRect&, std::string& anErrorMessage) override {
    anErrorMessage = "прямоугольник";
    return false;
  }
  bool TryInverseTransformRect(TCSRect&, std::string& anErrorMessage) override {
    anErrorMessage = "обратно";
    return false;
  }
};

TEST(ContourTransformers, AnyFailedPointFailsTheContour) {
  const TCoordinateReferenceDef a = Def("Один", "a");
  const TCoordinateReferenceDef b = Def("Другой", "b");
  TRef<TPartialTransformation> partial = MakeRef<TPartialTransformation>(a, b);
  TContourTransformer t;
  // The fake transformation is handed over as the factory's result, so the test can change how it
  // fails after initialisation.
  t.Initialize(a, b, [&](TRef<TCoordinateTransformation>& x) {
    x = partial.Get();
    return TFunctionResult::OkResult();
  });

  TRef<TContour> c = RingWithArcs();
  EXPECT_EQ(t.TryTransform(*c).FStatus, rsOK);
  // Every point moves by (100, 0) and the convexities are unchanged.
  ExpectVertexes(*c->Items(0), {{100, 0, 0.5}, {102, 0, 0}, {102, 2, 1}});

  // In the flattened array index 0 is vertex (100, 0), index 1 is vertex (102, 0), and index 2 is
  // the arc point between vertex 1 and vertex 2.
  partial->FailPoint = 2; // the middle point of the half circle
  TComplexContour path;
  path.AddCircleSegment({0, 0}, 1, true);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const TFunctionResult r = round == 0 ? t.TryTransform(*c) : t.TryTransform(path);
    EXPECT_EQ(r.FStatus, rsError);
    // The old coordinates of the failed point: the half circle's middle, the circle's second vertex.
    EXPECT_EQ(r.FMessage, round == 0 ? "Не удается трансформировать точку контура (103, 1): вне зоны"
                                     : "Не удается трансформировать точку контура (1, 0): вне зоны");
  }
  // One failed point fails the whole call. The contour keeps the coordinates of the last success,
  // and the path's first point stays at (−1, 0).
  ExpectVertexes(*c->Items(0), {{100, 0, 0.5}, {102, 0, 0}, {102, 2, 1}});
  EXPECT_EQ(path.GetCom(0).Point.X, -1);

  partial->FailAll = true;
  // A whole-array failure passes the transformation's own message through as it stands.
  EXPECT_EQ(t.TryTransform(*c).FMessage, "весь массив");
  ExpectVertexes(*c->Items(0), {{100, 0, 0.5}, {102, 0, 0}, {102, 2, 1}});

  TDPoint p{1, 1};
  TDRect r{0, 0, 1, 1};
  EXPECT_EQ(t.TryTransform(p).FMessage, "точка");
  EXPECT_EQ(t.TryTransform(r).FMessage, "прямоугольник");
  // The inverse of a point reports the transformer's own message, not the rectangle inverse's
  // text.
  EXPECT_EQ(t.TryInverseTransform(p).FMessage, "Ошибка обратной трансформации");
  EXPECT_TRUE(p.X == 1 && r.X2 == 1);
}

} // namespace

#include "CatalogFixtures.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"

namespace {

// Through the catalog: a definition matched by caption doubles the coordinates; a pair the catalog cannot
// make raises with the catalog's message.
TEST(ContourTransformers, InitializeFromTheCatalog) {
  // This test needs the real bridge library. The list file doubles coordinates between the
  // captions "Plan A" and "Plan B".
  TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  ASSERT_TRUE(gdal);
  TCoordinateSystemCatalog catalog{{gdal.Get()}};
  const std::string folder = CatalogScratchFolder("contour-transformer-catalog");
  WriteTextFile(folder + "/CoordinateTransformations.korvancs",
                "\"Plan A\",\"Plan B\",\"AffineTransform\",\"{\"\"DirectMatrix\"\":{\"\"A11\"\":2,\"\"A22\"\":2}}\"\r\n");
  catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(folder).Get());
  catalog.Initialize();

  TCoordinateReferenceDef source = CoordinateReferenceDefFromDatum("EPSG", "4326");
  source.FCaption = "Plan A";
  TCoordinateReferenceDef target = CoordinateReferenceDefFromDatum("EPSG", "3857");
  target.FCaption = "Plan B";
  TContourTransformer transformer;
  transformer.Initialize(catalog, source, target);
  ASSERT_TRUE(transformer.NeedTransform());
  TRef<TContour> c = RingWithArcs();
  const TFunctionResult r = transformer.TryTransform(*c);
  ASSERT_EQ(r.FStatus, rsOK) << r.FMessage;
  // The definition matched by caption is used instead of the bridge's EPSG transformation, so
  // every vertex doubles and the arcs keep their convexity.
  ExpectVertexes(*c->Items(0), {{0, 0, 0.5}, {4, 0, 0}, {4, 4, 1}});

  TCoordinateReferenceDef unknown = CoordinateReferenceDefFromDatum("NO-SUCH-FORMAT", "x");
  unknown.FCaption = "Nowhere";
  // The catalog cannot build toward a format it does not know, so Initialize raises. The
  // transformer then needs no transform even though it did before.
  EXPECT_THROW(transformer.Initialize(catalog, source, unknown), ECoordinateSystemTransformerError);
  EXPECT_FALSE(transformer.NeedTransform());
}

} // namespace
