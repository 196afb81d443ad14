// Closed parts written as areas: nested by containment, checked by GDAL as valid geometries of their kind
// with the area they bound; parts that bound no valid area keep the form of curves.

#include <gtest/gtest.h>
#include <ogr_api.h>

#include <cmath>
#include <numbers>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "tests/host/GpkgWkbText.h"

namespace {

constexpr double Pi = std::numbers::pi;

THostPart Square(double anX, double anY, double aSide) {
  return Part(true,
              {{anX, anY, 0}, {anX + aSide, anY, 0}, {anX + aSide, anY + aSide, 0}, {anX, anY + aSide, 0}});
}

// A circle of two half circles from its eastern and western points.
THostPart Circle(double anX, double anY, double aRadius) {
  return Part(true, {{anX + aRadius, anY, 1}, {anX - aRadius, anY, 1}});
}

TEST(GpkgAreas, ClosedPartsBecomeValidAreasOrStayCurves) {
  struct TCase {
    const char* What;
    THostParts Parts;
    const char* Text;
    double Area; // NaN: no area
  };
  const double none = std::nan("");
  const TCase cases[] = {
      {"square", {Square(0, 0, 10)}, "POLYGON((0 0,10 0,10 10,0 10,0 0))", 100},
      {"square given clockwise",
       {Part(true, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}})},
       "POLYGON((0 0,10 0,10 10,0 10,0 0))",
       100},
      {"square with a hole",
       {Square(0, 0, 10), Square(2, 2, 2)},
       "POLYGON((0 0,10 0,10 10,0 10,0 0),(2 2,2 4,4 4,4 2,2 2))",
       96},
      {"hole given before its ring",
       {Square(2, 2, 2), Square(0, 0, 10)},
       "POLYGON((0 0,10 0,10 10,0 10,0 0),(2 2,2 4,4 4,4 2,2 2))",
       96},
      {"rings nested three deep",
       {Square(0, 0, 30), Square(5, 5, 20), Square(10, 10, 10)},
       "MULTIPOLYGON(POLYGON((0 0,30 0,30 30,0 30,0 0),(5 5,5 25,25 25,25 5,5 5)),"
       "POLYGON((10 10,20 10,20 20,10 20,10 10)))",
       600},
      {"rings apart",
       {Square(0, 0, 1), Square(2, 0, 1)},
       "MULTIPOLYGON(POLYGON((0 0,1 0,1 1,0 1,0 0)),POLYGON((2 0,3 0,3 1,2 1,2 0)))",
       2},
      {"circle of two arcs",
       {Circle(0, 0, 1)},
       "CURVEPOLYGON(COMPOUNDCURVE(CIRCULARSTRING(1 0,0 1,-1 0,0 -1,1 0)))",
       Pi},
      {"square with a round hole",
       {Square(-3, -3, 6), Circle(0, 0, 1)},
       "CURVEPOLYGON(LINESTRING(-3 -3,3 -3,3 3,-3 3,-3 -3),COMPOUNDCURVE(CIRCULARSTRING(1 0,0 -1,-1 0,0 1,1 "
       "0)))",
       36 - Pi},
      {"square beside a circle",
       {Square(0, 0, 1), Circle(5, 0, 1)},
       "MULTISURFACE(POLYGON((0 0,1 0,1 1,0 1,0 0)),"
       "CURVEPOLYGON(COMPOUNDCURVE(CIRCULARSTRING(6 0,5 1,4 0,5 -1,6 0))))",
       1 + Pi},
      // What bounds no valid area is written as before.
      {"ring crossing itself",
       {Part(true, {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}})},
       "LINESTRING(0 0,10 10,10 0,0 10,0 0)",
       none},
      {"ring touching itself",
       {Part(true, {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}})},
       "LINESTRING(0 0,2 0,1 1,2 2,0 2,1 1,0 0)",
       none},
      {"ring running back along itself",
       {Part(true, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 5, 0}})},
       "LINESTRING(0 0,10 0,10 10,10 5,0 0)",
       none},
      {"rings touching at a vertex",
       {Square(0, 0, 1), Square(1, 1, 1)},
       "GEOMETRYCOLLECTION(LINESTRING(0 0,1 0,1 1,0 1,0 0),LINESTRING(1 1,2 1,2 2,1 2,1 1))",
       none},
      {"hole touching its ring",
       {Square(0, 0, 10), Part(true, {{0, 5, 0}, {5, 2, 0}, {5, 8, 0}})},
       "GEOMETRYCOLLECTION(LINESTRING(0 0,10 0,10 10,0 10,0 0),LINESTRING(0 5,5 2,5 8,0 5))",
       none},
      {"rings crossing",
       {Square(0, 0, 2), Square(1, 1, 2)},
       "GEOMETRYCOLLECTION(LINESTRING(0 0,2 0,2 2,0 2,0 0),LINESTRING(1 1,3 1,3 3,1 3,1 1))",
       none},
      {"arc crossing its ring",
       {Part(true, {{0, 0, 0}, {10, 0, -1}, {5, 8, 0}})},
       "COMPOUNDCURVE(CIRCULARSTRING(0 0,5 5,10 0),LINESTRING(10 0,5 8,0 0))",
       none},
      {"circle crossing a square",
       {Circle(0, 0, 1), Square(0.5, -2, 4)},
       "GEOMETRYCOLLECTION(COMPOUNDCURVE(CIRCULARSTRING(1 0,0 1,-1 0,0 -1,1 0)),"
       "LINESTRING(0.5 -2,4.5 -2,4.5 2,0.5 2,0.5 -2))",
       none},
      {"circle touching a square",
       {Part(true, {{0, 1, 1}, {0, -1, 1}}), Square(1, -1, 2)},
       "GEOMETRYCOLLECTION(COMPOUNDCURVE(CIRCULARSTRING(0 1,-1 0,0 -1,1 0,0 1)),LINESTRING(1 -1,3 -1,3 1,1 "
       "1,1 -1))",
       none},
      {"ring of no area",
       {Part(true, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})},
       "LINESTRING(0 0,1 0,2 0,0 0)",
       none},
      {"ring of two vertices", {Part(true, {{0, 0, 0}, {5, 5, 0}})}, "LINESTRING(0 0,5 5,0 0)", none},
      {"ring of one vertex", {Part(true, {{3, 4, 0}})}, "POINT(3 4)", none},
      {"open part beside a ring",
       {Square(0, 0, 1), Part(false, {{5, 5, 0}, {6, 6, 0}})},
       "GEOMETRYCOLLECTION(LINESTRING(0 0,1 0,1 1,0 1,0 0),LINESTRING(5 5,6 6))",
       none},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(GeometryText(c.Parts), c.Text);
    std::string blob;
    ASSERT_TRUE(EncodeGpkgGeometry(c.Parts, -1, blob));
    OGRGeometryH geometry = nullptr;
    ASSERT_EQ(OGR_G_CreateFromWkb(blob.data() + 40, nullptr, &geometry, static_cast<int>(blob.size() - 40)),
              OGRERR_NONE);
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    const bool area =
        type == wkbPolygon || type == wkbMultiPolygon || type == wkbCurvePolygon || type == wkbMultiSurface;
    EXPECT_EQ(area, !std::isnan(c.Area));
    if (area) {
      EXPECT_TRUE(OGR_G_IsValid(geometry));
      // GDAL measures some arcs by chords of a few degrees.
      EXPECT_NEAR(OGR_G_Area(geometry), c.Area, 1e-3 * c.Area);
    }
    OGR_G_DestroyGeometry(geometry);
  }
}

} // namespace
