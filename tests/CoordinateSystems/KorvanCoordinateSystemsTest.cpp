// Zoned local systems: reading the zones, the zone of a point, failures that leave coordinates alone, and
// the built-in provider, over affine zones (no bridge) and over the real bridge library.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CatalogFixtures.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "platform/rtl/SysUtils.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

TRef<TCoordinateTransformation> ZonedToTarget(TAffineZoneCatalog& aFixture, const TCoordinateReferenceDef& aZoned) {
  TRef<TCoordinateTransformation> transformation;
  const TFunctionResult result = aFixture.FCatalog.TryCreateTransformation(aZoned, LocalDef("Target"), transformation);
  EXPECT_TRUE(result.Success()) << result.FMessage;
  return transformation;
}

} // namespace

TEST(ZonedReference, ReadsZonesInOrderAndWritesThemBack) {
  TRef<TKorvanCoordinateReference> reference = TKorvanCoordinateReference::CreateFrom(TwoAffineZones());
  auto* zoned = dynamic_cast<TMSKCoordinateReference*>(reference.Get());
  ASSERT_TRUE(zoned);
  ASSERT_EQ(zoned->CoordinateReferences().Count(), 2);
  EXPECT_EQ(zoned->CoordinateReferences().Items(1)->Caption(), "Zone 2");
  EXPECT_EQ(zoned->CoordinateReferences().Items(1)->BoundingBox().ToString(), "100 0 200 100");

  TRef<IJSONObject> json = TJSON::JSONObject();
  reference->WriteToJson(json);
  TRef<TMSKCoordinateReference> back = MakeRef<TMSKCoordinateReference>();
  back->ReadFromJson(json);
  ASSERT_EQ(back->CoordinateReferences().Count(), 2);
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_TRUE(back->CoordinateReferences().Items(i)->Def().IsEqual(zoned->CoordinateReferences().Items(i)->Def()));
  EXPECT_EQ(back->Caption(), "MSK-Test");
}

// Zones whose texts hold control characters (parameters over several lines) are written so that the
// parameters read back.
TEST(ZonedReference, ZoneTextsWithLineBreaksReadBack) {
  TRef<TMSKCoordinateReference> zoned = MakeRef<TMSKCoordinateReference>();
  TCoordinateReferenceDef zone = CoordinateReferenceDefFromDatum("LOCAL", "line 1\r\nline 2\t\x01");
  zone.FCaption = "Зона\n1";
  zone.TryParseBbox("0 0 100 100");
  zoned->CoordinateReferences().Add(MakeRef<TCoordinateReference>(zone).Get());
  zoned->UpdateParameters();
  EXPECT_EQ(zoned->Parameters().find('\n'), std::string::npos) << zoned->Parameters();
  TRef<TMSKCoordinateReference> back = MakeRef<TMSKCoordinateReference>(zoned->Def());
  back->BuildFromParameters();
  ASSERT_EQ(back->CoordinateReferences().Count(), 1);
  EXPECT_TRUE(back->CoordinateReferences().Items(0)->Def().IsEqual(zone));
  EXPECT_EQ(back->CoordinateReferences().Items(0)->Parameters(), zone.FParameters);
}

TEST(ZonedReference, ParameterTexts) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("MSK", R"({"Zones":[]})");
  EXPECT_EQ(dynamic_cast<TMSKCoordinateReference&>(*TKorvanCoordinateReference::CreateFrom(def))
                .CoordinateReferences()
                .Count(),
            0);

  struct Case {
    const char* FParameters;
    const char* FExpected;
  };
  for (const Case& c : {Case{R"({"Zone":[]})", "Ошибка считывания параметров МСК. Ошибка: Ошибка считывания "
                                               "параметров МСК. Не заданы параметры зон"},
                        Case{R"({"Zones":{}})", "Не заданы параметры зон"}, Case{"[1, 2]", "Не заданы параметры зон"},
                        Case{"zone one; zone two", "Ошибка считывания параметров МСК. Ошибка: "},
                        Case{R"({"Zones":[{"Caption":"no format"}]})", "Ошибка считывания параметров МСК. Ошибка: "}}) {
    def.FParameters = c.FParameters;
    try {
      TKorvanCoordinateReference::CreateFrom(def);
      ADD_FAILURE() << c.FParameters;
    } catch (const ECoordinateSystemError& e) {
      EXPECT_THAT(e.Message(), StartsWith("Ошибка считывания параметров МСК. Ошибка: ")) << c.FParameters;
      EXPECT_THAT(e.Message(), HasSubstr(c.FExpected)) << c.FParameters;
    }
  }
  // a zone that cannot be read stops the reading; the zones read before it stay
  TRef<TMSKCoordinateReference> partly = MakeRef<TMSKCoordinateReference>(
      ZonedDef("MSK-Partly", {ZoneJson("Zone 1", "LOCAL", "zone1", "0 0 100 100"), R"({"Caption":"no format"})"}));
  EXPECT_THROW(partly->BuildFromParameters(), ECoordinateSystemError);
  ASSERT_EQ(partly->CoordinateReferences().Count(), 1);
  EXPECT_EQ(partly->CoordinateReferences().Items(0)->Caption(), "Zone 1");

  def.FFormat = "EPSG";
  EXPECT_THROW(TKorvanCoordinateReference::CreateFrom(def), ECriticalCoordinateSystemError);
  def.SetFormat(" msk ");
  EXPECT_TRUE(TKorvanCoordinateReference::IsKorvanCoordinateSystem(def));
  // A format stored as written (a CSV row keeps its blanks) is compared as it stands, ignoring only the
  // case, both by the format test and by creating.
  def.FFormat = " msk ";
  EXPECT_FALSE(TKorvanCoordinateReference::IsKorvanCoordinateSystem(def));
  def.FParameters = R"({"Zones":[]})";
  try {
    TKorvanCoordinateReference::CreateFrom(def);
    ADD_FAILURE();
  } catch (const ECriticalCoordinateSystemError& e) {
    EXPECT_EQ(e.Message(), "Не известная ошибка");
  }
  def.FFormat = "msk";
  EXPECT_NO_THROW(TKorvanCoordinateReference::CreateFrom(def));
}

TEST(ZonedTransformation, PointInEachZoneAndTheRememberedZone) {
  TAffineZoneCatalog fixture("zones-points");
  TRef<TCoordinateTransformation> transformation = ZonedToTarget(fixture, TwoAffineZones());
  ASSERT_TRUE(dynamic_cast<TMSKCoordinateTransformation*>(transformation.Get()));
  EXPECT_EQ(fixture.FLocal->FTransformationRequests, 0); // the zones come from the definitions

  struct Case {
    TCSPoint FIn;
    double FExpectedX;
  };
  // the shared border goes to the first zone, unless the second was used just before
  for (const Case& c : {Case{{50, 50, 0}, 1050}, Case{{100, 50, 0}, 1100}, Case{{150, 50, 0}, 2150},
                        Case{{100, 50, 0}, 2100}, Case{{20, 30, 0}, 1020}, Case{{100, 50, 0}, 1100}}) {
    TCSPoint point = c.FIn;
    std::string message;
    ASSERT_TRUE(transformation->TryTransformPoint(point, message)) << message;
    EXPECT_EQ(point.X, c.FExpectedX) << c.FIn.X;
    EXPECT_EQ(point.Y, c.FIn.Y);
  }
}

TEST(ZonedTransformation, PointOutsideEveryZoneFailsAndChangesNothing) {
  TAffineZoneCatalog fixture("zones-outside");
  TRef<TCoordinateTransformation> transformation = ZonedToTarget(fixture, TwoAffineZones());
  ASSERT_TRUE(transformation);
  const std::string noZone = "Для точки координатной системы \"MSK-Test\" не найдено соответствующее преобразование";

  TCSPoint point{250, 50, 0};
  std::string message;
  EXPECT_FALSE(transformation->TryTransformPoint(point, message));
  EXPECT_EQ(message, noZone);
  EXPECT_EQ(point.X, 250);

  // one point outside fails the bulk and ends the walk; the points before it are replaced as their flags
  // say, the point and those after it are left alone
  TCSPointArray points = {{10, 10, 0}, {250, 50, 0}, {150, 10, 0}};
  TCSBooleanArray success;
  EXPECT_FALSE(transformation->TryTransformPoints(points, success, message));
  EXPECT_EQ(message, noZone);
  EXPECT_EQ(success, (TCSBooleanArray{1, 0, 0}));
  EXPECT_EQ(points[0].X, 1010);
  EXPECT_EQ(points[1].X, 250);
  EXPECT_EQ(points[2].X, 150);

  points = {{10, 10, 0}, {150, 10, 0}};
  ASSERT_TRUE(transformation->TryTransformPoints(points, success, message));
  EXPECT_EQ(points[0].X, 1010);
  EXPECT_EQ(points[1].X, 2150);
}

TEST(ZonedTransformation, RectanglesCornerByCorner) {
  TAffineZoneCatalog fixture("zones-rects");
  TRef<TCoordinateTransformation> transformation = ZonedToTarget(fixture, TwoAffineZones());
  ASSERT_TRUE(transformation);
  TCSRect rect{{10, 10, 0}, {110, 20, 0}};
  ASSERT_TRUE(transformation->TryTransformRect(rect));
  EXPECT_EQ(rect.P1.X, 1010);
  EXPECT_EQ(rect.P2.X, 2110);

  // the second corner outside: the first corner keeps its new value, the second is left alone
  rect = {{10, 10, 0}, {300, 20, 0}};
  std::string message;
  EXPECT_FALSE(transformation->TryTransformRect(rect, message));
  EXPECT_EQ(message, "Для точки координатной системы \"MSK-Test\" не найдено соответствующее преобразование");
  EXPECT_EQ(rect.P1.X, 1010);
  EXPECT_EQ(rect.P2.X, 300);
  // the first corner outside: neither corner changes
  rect = {{300, 10, 0}, {10, 20, 0}};
  EXPECT_FALSE(transformation->TryTransformRect(rect));
  EXPECT_EQ(rect.P1.X, 300);
  EXPECT_EQ(rect.P2.X, 10);

  // back through the zones' areas carried into the target
  rect = {{1010, 10, 0}, {2110, 20, 0}};
  ASSERT_TRUE(transformation->TryInverseTransformRect(rect));
  EXPECT_EQ(rect.P1.X, 10);
  EXPECT_EQ(rect.P2.X, 110);
  rect = {{1010, 10, 0}, {5000, 20, 0}};
  EXPECT_FALSE(transformation->TryInverseTransformRect(rect));
  EXPECT_EQ(rect.P2.X, 5000);
}

TEST(ZonedProvider, RefusesWhatItCannotBuild) {
  TAffineZoneCatalog fixture("zones-refused");
  auto* provider = dynamic_cast<TKorvanCoordinateSystemProvider*>(fixture.FCatalog.CompositeProvider());
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->Name(), "Korvan.Korvan");
  TRef<TCoordinateTransformation> transformation;

  struct Case {
    TCoordinateReferenceDef FSource;
    TCoordinateReferenceDef FTarget;
    std::string FLastError;
  };
  const TCoordinateReferenceDef noBox =
      ZonedDef("MSK-NoBox", {ZoneJson("Zone 1", "LOCAL", "zone1", "0 0 100 100"), ZoneJson("Zone 2", "LOCAL", "zone2", "")});
  const TCoordinateReferenceDef unknownZone =
      ZonedDef("MSK-Unknown", {ZoneJson("Zone 9", "LOCAL", "zone9", "0 0 100 100")});
  for (const Case& c : {
           Case{LocalDef("Target"), TwoAffineZones(), "Не возможно построить преобразования из \"Target\" в \"MSK-Test\""},
           Case{noBox, LocalDef("Target"), "Не заданы границы зоны \"Zone 2\" для координатной системы \"MSK-NoBox\""},
           Case{unknownZone, LocalDef("Target"), "Преобразование не поддерживается или не существует"},
           Case{ZonedDef("MSK-Empty", {}), LocalDef("Target"),
                "Assertion failure (Libraries\\CoordinateSystems\\KorvanCoordinateSystems, line 470)"},
           Case{LocalDef("A"), LocalDef("B", "other"), "Не поддерживаемое преобразования СК"},
       }) {
    EXPECT_FALSE(provider->TryCreateCoordinateTransformation(c.FSource, c.FTarget, transformation));
    EXPECT_FALSE(transformation);
    EXPECT_THAT(provider->GetLastError(), HasSubstr(c.FLastError));
  }

  // a zoned system without zones is a valid reference; zones of unknown formats are not
  TRef<TCoordinateReference> reference;
  EXPECT_TRUE(provider->TryCreateCoordinateReference(ZonedDef("MSK-Empty", {}), reference));
  EXPECT_TRUE(dynamic_cast<TMSKCoordinateReference*>(reference.Get()));
  EXPECT_TRUE(provider->TryCreateCoordinateReference(TwoAffineZones(), reference));
  EXPECT_FALSE(provider->TryCreateCoordinateReference(
      ZonedDef("MSK-X", {ZoneJson("Zone X", "NOSUCH", "x", "0 0 1 1")}), reference));
  EXPECT_THAT(provider->GetLastError(), HasSubstr("Не известный формат: NOSUCH"));
  EXPECT_FALSE(provider->TryCreateCoordinateReference(LocalDef("A"), reference));
  EXPECT_EQ(provider->GetLastError(), "Не поддерживаемый формат \"LOCAL\" описания координатной системы");
}

// Zones of the real bridge library: transverse Mercator strips with their own false eastings.
class ZonedOverBridge : public ::testing::Test {
protected:
  TRef<TGDALCoordinateSystemProvider> FGdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  TCoordinateSystemCatalog FCatalog{{FGdal.Get()}};

  void SetUp() override {
    ASSERT_TRUE(FGdal);
    FCatalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(CatalogScratchFolder("bridge-zones")).Get());
    FCatalog.Initialize();
  }

  static std::string Strip(int aLon, int aFalseEasting) {
    return "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(aLon) + " +k=1 +x_0=" + std::to_string(aFalseEasting) +
           " +y_0=0 +datum=WGS84 +units=m +no_defs";
  }
};

TEST_F(ZonedOverBridge, EachZoneThroughItsProjection) {
  const TCoordinateReferenceDef zoned =
      ZonedDef("MSK-Bridge", {ZoneJson("Strip 39", "PROJ4", Strip(39, 500000), "0 0 1000000 9000000"),
                              ZoneJson("Strip 45", "PROJ4", Strip(45, 1500000), "1000000 0 2000000 9000000")});
  TRef<TCoordinateTransformation> transformation;
  const TFunctionResult result =
      FCatalog.TryCreateTransformation(zoned, CoordinateReferenceDefFromDatum("EPSG", "4326"), transformation);
  ASSERT_TRUE(result.Success()) << result.FMessage;

  TCSPoint point{500000, 4984944.378, 0};
  ASSERT_TRUE(transformation->TryTransformPoint(point));
  EXPECT_NEAR(point.X, 39, 1e-8);
  EXPECT_NEAR(point.Y, 45, 1e-8);
  point = {1500000, 4984944.378, 0};
  ASSERT_TRUE(transformation->TryTransformPoint(point));
  EXPECT_NEAR(point.X, 45, 1e-8);
  point = {3000000, 4984944.378, 0};
  EXPECT_FALSE(transformation->TryTransformPoint(point));
  EXPECT_EQ(point.X, 3000000);

  // the reverse direction is refused
  EXPECT_THAT(FCatalog.TryCreateTransformation(CoordinateReferenceDefFromDatum("EPSG", "4326"), zoned, transformation)
                  .FMessage,
              EndsWith("Преобразование не поддерживается или не существует"));
}

TEST_F(ZonedOverBridge, APointItsZoneFailsKeepsItsFlagOffAndTheBulkSucceeds) {
  // the zone's own transformation refuses latitudes beyond the pole
  const TCoordinateReferenceDef zoned =
      ZonedDef("MSK-Geo", {ZoneJson("Geographic", "EPSG", "4326", "-180 -100 180 100")});
  TRef<TCoordinateTransformation> transformation;
  ASSERT_TRUE(FCatalog.TryCreateTransformation(zoned, CoordinateReferenceDefFromDatum("EPSG", "3857"), transformation)
                  .Success());
  TCSPointArray points = {{30, 50, 0}, {30, 95, 0}};
  TCSBooleanArray success;
  std::string message;
  // the point that transforms is replaced, the other keeps its coordinates; the message is the zone's
  EXPECT_TRUE(transformation->TryTransformPoints(points, success, message));
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(success, (TCSBooleanArray{1, 0}));
  EXPECT_NEAR(points[0].X, 3339584.72, 0.01);
  EXPECT_NEAR(points[0].Y, 6446275.84, 0.01);
  EXPECT_EQ(points[1].X, 30);
  EXPECT_EQ(points[1].Y, 95);
}

namespace {

// What gdaltransform makes of points, easting or longitude first.
std::vector<TCSPoint> GdalTransformed(const std::string& aSource, const std::string& aTarget,
                                      const std::vector<TCSPoint>& aPoints) {
  std::string input;
  for (const TCSPoint& point : aPoints) input += FloatToStrGeneral(point.X) + " " + FloatToStrGeneral(point.Y) + "\\n";
  const std::string command = "printf '" + input + "' | gdaltransform -s_srs " + aSource + " -t_srs " + aTarget +
                              " -output_xy 2>/dev/null";
  std::vector<TCSPoint> points;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    for (double x, y; std::fscanf(pipe, "%lf %lf", &x, &y) == 2;) points.push_back({x, y, 0});
    ::pclose(pipe);
  }
  return points;
}

} // namespace

// A zoned system of Pulkovo 1942's Gauss-Kruger zones 4 and 5, each zone's band its own: a point a little
// west of zone 4's area of use, where PROJ may take one of Pulkovo 1942's operations forward and another
// back, a metre or two apart, lands where gdaltransform puts it.
TEST_F(ZonedOverBridge, APointJustWestOfItsZonesAreaLandsWhereGdalPutsIt) {
  const TCoordinateReferenceDef zoned =
      ZonedDef("MSK-Pulkovo", {ZoneJson("Zone 4", "EPSG", "28404", "4000000 0 5000000 9000000"),
                               ZoneJson("Zone 5", "EPSG", "28405", "5000000 0 6000000 9000000")});
  TRef<TCoordinateTransformation> transformation;
  const TFunctionResult result =
      FCatalog.TryCreateTransformation(zoned, CoordinateReferenceDefFromDatum("EPSG", "3857"), transformation);
  ASSERT_TRUE(result.Success()) << result.FMessage;
  std::vector<TCSPoint> geographic;
  // The area of zone 4 begins at 19.57° east, between 47.95° and 59.44° north.
  for (int row = 0; row <= 23; ++row)
    for (int column = 0; column < 10; ++column) geographic.push_back({19.47 + 0.01 * column, 48 + 0.5 * row, 0});
  const std::vector<TCSPoint> points = GdalTransformed("EPSG:4284", "EPSG:28404", geographic);
  const std::vector<TCSPoint> expected = GdalTransformed("EPSG:28404", "EPSG:3857", points);
  ASSERT_EQ(points.size(), geographic.size()) << "gdaltransform (gdal-bin) is missing";
  ASSERT_EQ(expected.size(), points.size());
  int refused = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    TCSPoint point = points[i];
    if (!transformation->TryTransformPoint(point)) {
      ++refused;
      continue;
    }
    EXPECT_NEAR(point.X, expected[i].X, 0.01) << geographic[i].X << " " << geographic[i].Y;
    EXPECT_NEAR(point.Y, expected[i].Y, 0.01) << geographic[i].X << " " << geographic[i].Y;
  }
  EXPECT_EQ(refused, 0) << "of " << points.size();
}
