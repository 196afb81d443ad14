// The catalog: start-up with and without providers, the decision chain of a transformation request, the
// transformation cache, and the tests of coordinate systems.

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BridgeStubs.h"
#include "CatalogFixtures.h"
#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

std::string Names(const TCoordinateReferenceFormatList& aFormats) {
  std::string names;
  for (TCoordinateReferenceFormat* format : aFormats) names += format->Name() + ";";
  return names;
}

TCoordinateReferenceDef Epsg(const std::string& aCode, const std::string& aCaption = "") {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("EPSG", aCode);
  def.FCaption = aCaption;
  return def;
}

} // namespace

TEST(CoordinateSystemCatalog, WithoutProvidersOffersTheZonedFormat) {
  TCoordinateSystemCatalog catalog(MakeRef<TCoordinateSystemConfigurator>(CatalogScratchFolder("no-providers")).Get());
  EXPECT_EQ(catalog.SupportedFormats().Count(), 0);
  catalog.Initialize();
  EXPECT_EQ(Names(catalog.SupportedFormats()), "MSK;");
  ASSERT_EQ(catalog.Providers().Count(), 1);
  EXPECT_EQ(catalog.CompositeProvider(), catalog.Providers().Items(0));
  // initialising again does not add the built-in provider twice
  catalog.Initialize();
  EXPECT_EQ(catalog.Providers().Count(), 1);
  EXPECT_EQ(Names(catalog.SupportedFormats()), "MSK;");

  EXPECT_THROW(TCoordinateSystemCatalog(static_cast<TCoordinateSystemConfigurator*>(nullptr)), EAssertionFailed);
}

// A provider that fails to start (the bridge library's initialisation, or a provider's own error) raises
// out of Initialize to the caller, whether or not the catalog has a logger; the providers before it are in,
// and so are the formats of one whose references fail.
TEST(CoordinateSystemCatalog, AProviderThatFailsRaisesFromInitialize) {
  TRef<TGDALCoordinateSystemProvider> brokenGdal = TGDALCoordinateSystemProvider::TryCreate(StubFolder("init_fails"));
  ASSERT_TRUE(brokenGdal);
  TRef<TLocalProvider> broken = MakeRef<TLocalProvider>(true);
  TRef<TLocalProvider> brokenReferences = MakeRef<TLocalProvider>(false, true);
  const std::string folder = CatalogScratchFolder("failing-provider");
  WriteTextFile(folder + "/CoordinateReferences.korvancs", "\"From the list\",\"LOCAL\",\"listed\",0\r\n");
  struct TCase {
    TCoordinateSystemProvider* Provider;
    const char* Message;
    const char* Formats;
  } cases[] = {{brokenGdal.Get(), "Нет данных PROJ", "LOCAL;"},
               {broken.Get(), "local library is broken", "LOCAL;"},
               {brokenReferences.Get(), "local references are broken", "LOCAL;LOCAL;"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TRef<TLocalProvider> local = MakeRef<TLocalProvider>();
    TRef<TMemoryLog> log = MakeRef<TMemoryLog>();
    for (ILogger* logger : {static_cast<ILogger*>(log.Get()), static_cast<ILogger*>(nullptr)}) {
      TCoordinateSystemCatalog catalog({local.Get(), c.Provider}, logger);
      catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(folder).Get());
      try {
        catalog.Initialize();
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(c.Message));
      }
      EXPECT_EQ(Names(catalog.SupportedFormats()), c.Formats);
      EXPECT_EQ(catalog.PredefinedCoordinateReferences().Count(), 1);
    }
    EXPECT_TRUE(log->FMessages.empty());
  }
}

TEST(CoordinateSystemCatalog, DecisionChainWithoutTheBridge) {
  TAffineZoneCatalog fixture("decisions");
  TCoordinateSystemCatalog& catalog = fixture.FCatalog;
  TRef<TCoordinateTransformation> transformation;

  // same format and parameters: identity or axis exchange whatever the captions, no provider asked
  ASSERT_TRUE(catalog.TryCreateTransformation(LocalDef("A"), LocalDef("B"), transformation).Success());
  EXPECT_TRUE(dynamic_cast<TIdenticalCoordinateTransformer*>(transformation.Get()));
  TCoordinateReferenceDef swapped = LocalDef("B");
  swapped.FSwitchXY = true;
  ASSERT_TRUE(catalog.TryCreateTransformation(LocalDef("A"), swapped, transformation).Success());
  EXPECT_TRUE(dynamic_cast<TInverseXYCoordinateTransformer*>(transformation.Get()));
  // a definition by caption, in either direction
  ASSERT_TRUE(catalog.TryCreateTransformation(LocalDef("Target", "t"), LocalDef("Zone 2", "z"), transformation).Success());
  TCSPoint point{2500, 7, 0};
  ASSERT_TRUE(transformation->TryTransformPoint(point));
  EXPECT_EQ(point.X, 500);
  EXPECT_EQ(fixture.FLocal->FTransformationRequests, 0);

  struct Case {
    TCoordinateReferenceDef FSource;
    TCoordinateReferenceDef FTarget;
    std::string FMessage;
  };
  TCoordinateReferenceDef unknown = CoordinateReferenceDefFromDatum("F", "p1 p2");
  for (const Case& c : {
           Case{unknown, LocalDef("A"), "Неподдерживаемый формат системы координат: F:p1 p2"},
           Case{LocalDef("A"), unknown, "Неподдерживаемый формат системы координат: F:p1 p2"},
           Case{LocalDef("A"), LocalDef("B", "other"),
                "Ошибка создания преобразования СК из \"A (LOCAL:local)\" в \"B (LOCAL:other)\".\r\nОшибка: "
                "Преобразование не поддерживается или не существует"},
           Case{LocalDef("Target"), TwoAffineZones(), "Преобразование не поддерживается или не существует"},
       }) {
    const TFunctionResult result = catalog.TryCreateTransformation(c.FSource, c.FTarget, transformation);
    EXPECT_TRUE(result.Fail());
    EXPECT_THAT(result.FMessage, HasSubstr(c.FMessage));
    EXPECT_FALSE(transformation);
  }
  EXPECT_EQ(fixture.FLocal->FTransformationRequests, 1);
}

// A zoned transformation remembers the zone of its last point; each request gets a new one, which
// remembers nothing: (100, 50), on the edge of both zones, goes through the first zone, whatever the
// transformation of an earlier request took last. So does a chain around one.
TEST(CoordinateSystemCatalog, EveryRequestGetsItsOwnZonedTransformation) {
  TAffineZoneCatalog fixture("zoned-requests");
  TCoordinateReferenceDef swapped = TwoAffineZones();
  swapped.FSwitchXY = true;
  const struct {
    TCoordinateReferenceDef Source;
    TCSPoint Second, Edge; // a point of the second zone, the point on the edge, in the source's order
  } cases[] = {{TwoAffineZones(), {150, 50, 0}, {100, 50, 0}}, {swapped, {50, 150, 0}, {50, 100, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source.FSwitchXY);
    TRef<TCoordinateTransformation> first, second;
    ASSERT_TRUE(fixture.FCatalog.TryCreateTransformation(c.Source, LocalDef("Target"), first).Success());
    TCSPoint point = c.Second;
    ASSERT_TRUE(first->TryTransformPoint(point));
    ASSERT_TRUE(fixture.FCatalog.TryCreateTransformation(c.Source, LocalDef("Target"), second).Success());
    EXPECT_NE(first.Get(), second.Get());
    point = c.Edge;
    ASSERT_TRUE(second->TryTransformPoint(point));
    EXPECT_EQ(point.X, 1100);
    EXPECT_EQ(point.Y, 50);
  }
}

TEST(CoordinateSystemCatalog, TestsCoordinateSystems) {
  TAffineZoneCatalog fixture("tests");
  TCoordinateReferenceDef blankFormat = CoordinateReferenceDefFromDatum("", "x");
  blankFormat.FFormat = " ";
  TCoordinateSystemCatalog& catalog = fixture.FCatalog;
  EXPECT_NO_THROW(catalog.TestCoordinateSystem(LocalDef("A")));
  EXPECT_NO_THROW(catalog.TestCoordinateSystem(TwoAffineZones()));
  struct Case {
    TCoordinateReferenceDef FDef;
    std::string FMessage;
  };
  for (const Case& c : {
           Case{CoordinateReferenceDefFromDatum(" ", "x"),
                "Параметры системы координат заданы неверно. Не задан формат описанния СК"},
           Case{CoordinateReferenceDefFromDatum("F", "x"), "Параметры системы координат заданы неверно. Не известный формат: F"},
           // a format read as it stands (a list row keeps its blanks) is not empty but unknown
           Case{blankFormat, "Параметры системы координат заданы неверно. Не известный формат:  "},
           Case{CoordinateReferenceDefFromDatum("MSK", "not json"),
                "Координатная система заданная следующими параметрами \" (MSK:not json)\" не поддерживается.\r\n"
                "Ошибка: Ошибка считывания параметров МСК."},
       }) {
    try {
      catalog.TestCoordinateSystem(c.FDef);
      ADD_FAILURE() << c.FMessage;
    } catch (const ECoordinateSystemError& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.FMessage));
    }
  }
  EXPECT_THROW(catalog.TestCoordinateSystem("MSK", R"({"Zone":[]})"), ECoordinateSystemError);
}

TEST(CoordinateSystemCatalog, ANilConfiguratorIsAnInternalError) {
  try {
    TCoordinateSystemCatalog catalog(static_cast<TCoordinateSystemConfigurator*>(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Assertion failure (Libraries\\CoordinateSystems\\CoordinateSystemCatalogs, line 128)");
  }
}

// The real bridge library behind the catalog.
class CatalogOverBridge : public ::testing::Test {
protected:
  TRef<TGDALCoordinateSystemProvider> FGdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  TCoordinateSystemCatalog FCatalog{{FGdal.Get()}};

  void SetUp() override {
    ASSERT_TRUE(FGdal);
    const std::string folder = CatalogScratchFolder("bridge-catalog");
    WriteTextFile(folder + "/CoordinateTransformations.korvancs",
                  "\"Plan A\",\"Plan B\",\"AffineTransform\",\"{\"\"DirectMatrix\"\":{\"\"A11\"\":2,\"\"A22\"\":2}}\"\r\n");
    FCatalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(folder).Get());
    FCatalog.Initialize();
  }
};

TEST_F(CatalogOverBridge, ProvidersDefinitionsAndAxisFlags) {
  EXPECT_THAT(Names(FCatalog.SupportedFormats()), HasSubstr("EPSG;"));
  EXPECT_THAT(Names(FCatalog.SupportedFormats()), EndsWith("MSK;"));
  TRef<TCoordinateTransformation> transformation;

  // a definition by caption wins over the bridge
  ASSERT_TRUE(FCatalog.TryCreateTransformation(Epsg("4326", "Plan A"), Epsg("3857", "Plan B"), transformation).Success());
  EXPECT_TRUE(dynamic_cast<TAffineCoordinateSystemTransformer*>(transformation.Get()));

  // axis flags around the bridge's transformation: exchange first, then the bridge
  TCoordinateReferenceDef latLon = Epsg("4326");
  latLon.FSwitchXY = true;
  ASSERT_TRUE(FCatalog.TryCreateTransformation(latLon, Epsg("3857"), transformation).Success());
  auto* chain = dynamic_cast<TCompositeCoordinateTransformer*>(transformation.Get());
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->Transformations().Count(), 2);
  EXPECT_TRUE(dynamic_cast<TInverseXYCoordinateTransformer*>(chain->Transformations().Items(0)));
  TCSPoint point{55.7558, 37.6173, 0};
  ASSERT_TRUE(transformation->TryTransformPoint(point));
  EXPECT_NEAR(point.X, 6378137.0 * 37.6173 * M_PI / 180, 1e-3); // spherical Mercator easting

  TCoordinateReferenceDef result;
  ASSERT_TRUE(FCatalog.TryExportCoordinateReferenceTo(Epsg("4326"), "WKT", result));
  EXPECT_THAT(result.FParameters, HasSubstr("WGS 84"));
  EXPECT_FALSE(FCatalog.TryExportCoordinateReferenceTo(TwoAffineZones(), "WKT", result));
  EXPECT_FALSE(FCatalog.TryExportCoordinateReferenceTo(static_cast<TCoordinateReference*>(nullptr), "WKT", result));
}

// The catalog keeps what a provider built, by the pair of defs: a repeated request gets the bridge's
// transformation again without the bridge building it anew. A chain around it (an end with exchanged axes)
// is the caller's own: asking twice gives two chains, over the one transformation of the bridge. With the
// base cache every request builds anew.
TEST_F(CatalogOverBridge, RepeatedRequestsShareTheBuiltTransformation) {
  TCoordinateReferenceDef latLon = Epsg("4326", "WGS 84 lat/lon");
  latLon.FSwitchXY = true;
  TRef<TCoordinateTransformation> plain, again;
  ASSERT_TRUE(FCatalog.TryCreateTransformation(Epsg("4326"), Epsg("3857"), plain).Success());
  ASSERT_TRUE(FCatalog.TryCreateTransformation(Epsg("4326"), Epsg("3857"), again).Success());
  EXPECT_EQ(plain.Get(), again.Get());
  TRef<TCoordinateTransformation> first, second;
  ASSERT_TRUE(FCatalog.TryCreateTransformation(latLon, Epsg("3857"), first).Success());
  ASSERT_TRUE(FCatalog.TryCreateTransformation(latLon, Epsg("3857"), second).Success());
  EXPECT_NE(first.Get(), second.Get());
  const auto* firstChain = dynamic_cast<TCompositeCoordinateTransformer*>(first.Get());
  const auto* secondChain = dynamic_cast<TCompositeCoordinateTransformer*>(second.Get());
  ASSERT_TRUE(firstChain && secondChain);
  ASSERT_EQ(secondChain->Transformations().Count(), 2);
  EXPECT_TRUE(dynamic_cast<TInverseXYCoordinateTransformer*>(secondChain->Transformations().Items(0)));
  EXPECT_EQ(firstChain->Transformations().Items(1), secondChain->Transformations().Items(1));
  EXPECT_EQ(second->Source(), first->Source());
  TCSPoint point{55.7558, 37.6173, 0};
  ASSERT_TRUE(second->TryTransformPoint(point));
  EXPECT_NEAR(point.X, 6378137.0 * 37.6173 * M_PI / 180, 1e-3);
  auto* cache = dynamic_cast<TCoordinateSystemPairTransformationCache*>(FCatalog.TransformationCache());
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->Count(), 2u);

  // another caption is another pair; a definition for it must not be shadowed by the cache
  TRef<TCoordinateTransformation> byCaption;
  ASSERT_TRUE(FCatalog.TryCreateTransformation(Epsg("4326", "Plan A"), Epsg("3857", "Plan B"), byCaption).Success());
  EXPECT_TRUE(dynamic_cast<TAffineCoordinateSystemTransformer*>(byCaption.Get()));

  FCatalog.Initialize();
  EXPECT_EQ(cache->Count(), 0u);

  FCatalog.SetTransformationCache(MakeRef<TCoordinateSystemTransformationCache>().Get());
  ASSERT_TRUE(FCatalog.TryCreateTransformation(latLon, Epsg("3857"), first).Success());
  ASSERT_TRUE(FCatalog.TryCreateTransformation(latLon, Epsg("3857"), second).Success());
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_NE(dynamic_cast<TCompositeCoordinateTransformer&>(*first).Transformations().Items(1),
            dynamic_cast<TCompositeCoordinateTransformer&>(*second).Transformations().Items(1));
}

TEST_F(CatalogOverBridge, ZonedAndBridgeFormatsMeetThroughTheZonedProvider) {
  const TCoordinateReferenceDef zoned = ZonedDef("MSK-1", {ZoneJson("Mercator", "EPSG", "3857", "-2e7 -2e7 2e7 2e7")});
  TRef<TCoordinateTransformation> transformation;
  ASSERT_TRUE(FCatalog.TryCreateTransformation(zoned, Epsg("4326"), transformation).Success());
  EXPECT_TRUE(dynamic_cast<TMSKCoordinateTransformation*>(transformation.Get()));
  const TFunctionResult result = FCatalog.TryCreateTransformation(Epsg("4326"), zoned, transformation);
  EXPECT_THAT(result.FMessage, EndsWith("Преобразование не поддерживается или не существует"));
}
