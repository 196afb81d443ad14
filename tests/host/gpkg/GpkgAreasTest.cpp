// Closed parts written as areas: nested by containment, checked by GDAL as valid geometries of their kind
// with the area they bound; parts that bound no valid area keep the form of curves.

#include <gtest/gtest.h>
#include <ogr_api.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/host/gpkg/GpkgAreas.h"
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
      // The holes go to the innermost ring around them, whatever the order of the parts.
      {"four nested rings given innermost first",
       {Square(15, 15, 10), Square(10, 10, 20), Square(5, 5, 30), Square(0, 0, 40)},
       "MULTIPOLYGON(POLYGON((10 10,30 10,30 30,10 30,10 10),(15 15,15 25,25 25,25 15,15 15)),"
       "POLYGON((0 0,40 0,40 40,0 40,0 0),(5 5,5 35,35 35,35 5,5 5)))",
       1000},
      // The hole's vertices lie on the line through the ends of both arcs.
      {"square on the diameter of a circle around it",
       {Square(-1, 0, 2), Circle(0, 0, 5)},
       "CURVEPOLYGON(COMPOUNDCURVE(CIRCULARSTRING(5 0,0 5,-5 0,0 -5,5 0)),LINESTRING(-1 0,-1 2,1 2,1 0,-1 "
       "0))",
       25 * Pi - 4},
      // A ring is placed by what lies below its lowest point: the diamond's lies right above the island,
      // whose bottom lies left of the diamond's lowest point, below the diamond's left end.
      {"diamond beside an island in a hole",
       {Square(0, 0, 100), Square(10, 10, 80), Part(true, {{33, 11, 0}, {37, 11, 0}, {37, 13, 0}, {33, 13, 0}}),
        Part(true, {{35, 27, 0}, {50, 12, 0}, {65, 27, 0}, {50, 42, 0}})},
       "MULTIPOLYGON(POLYGON((0 0,100 0,100 100,0 100,0 0),(10 10,10 90,90 90,90 10,10 10)),"
       "POLYGON((33 11,37 11,37 13,33 13,33 11)),POLYGON((35 27,50 12,65 27,50 42,35 27)))",
       3600 + 8 + 450},
      // Right below the triangle's lowest corner two edges of the other ring leave one corner: the higher
      // of them just right of it, whose ring lies below it, decides.
      {"triangle right above a corner of another ring",
       {Part(true, {{0, 0, 0}, {1, -1, 0}, {4, -1, 0}, {4, 3, 0}, {2, 2, 0}}),
        Part(true, {{0, 1, 0}, {2, 6, 0}, {0, 6, 0}})},
       "MULTIPOLYGON(POLYGON((0 0,1 -1,4 -1,4 3,2 2,0 0)),POLYGON((0 1,2 6,0 6,0 1)))",
       10.5 + 5},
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

// The placements the nesting must get right, in shapes of more rings than are nested by looking at every
// piece: squares far beside them take the rings through the index of pieces, which must place them alike.
TEST(GpkgAreas, ShapesOfManyRingsAreNestedAsShapesOfAFew) {
  struct TCase {
    const char* What;
    THostParts Parts;
    const char* Polygons;
  };
  const TCase cases[] = {
      {"diamond beside an island in a hole",
       {Square(0, 0, 100), Square(10, 10, 80), Part(true, {{33, 11, 0}, {37, 11, 0}, {37, 13, 0}, {33, 13, 0}}),
        Part(true, {{35, 27, 0}, {50, 12, 0}, {65, 27, 0}, {50, 42, 0}})},
       "POLYGON((0 0,100 0,100 100,0 100,0 0),(10 10,10 90,90 90,90 10,10 10)),"
       "POLYGON((33 11,37 11,37 13,33 13,33 11)),POLYGON((35 27,50 12,65 27,50 42,35 27))"},
      {"triangle right above a corner of another ring",
       {Part(true, {{0, 0, 0}, {1, -1, 0}, {4, -1, 0}, {4, 3, 0}, {2, 2, 0}}),
        Part(true, {{0, 1, 0}, {2, 6, 0}, {0, 6, 0}})},
       "POLYGON((0 0,1 -1,4 -1,4 3,2 2,0 0)),POLYGON((0 1,2 6,0 6,0 1))"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    THostParts parts = c.Parts;
    std::string text = std::string("MULTIPOLYGON(") + c.Polygons;
    for (int k = 0; k < 16; ++k) {
      const int x = 1000 + 2 * k;
      parts.push_back(Square(x, 0, 1));
      text += ",POLYGON((" + std::to_string(x) + " 0," + std::to_string(x + 1) + " 0," + std::to_string(x + 1) + " 1," +
              std::to_string(x) + " 1," + std::to_string(x) + " 0))";
    }
    EXPECT_EQ(GeometryText(parts), text + ")");
  }
}

// Squares of a grid, each given from any corner either way round.
struct TGridSquare {
  int X1, Y1, X2, Y2;
  int First;
  bool Clockwise;

  bool Inside(const TGridSquare& anOther) const {
    return anOther.X1 < X1 && X2 < anOther.X2 && anOther.Y1 < Y1 && Y2 < anOther.Y2;
  }
  bool Meets(const TGridSquare& anOther) const {
    const bool overlap = X1 <= anOther.X2 && anOther.X1 <= X2 && Y1 <= anOther.Y2 && anOther.Y1 <= Y2;
    return overlap && !Inside(anOther) && !anOther.Inside(*this);
  }
  // The corners counter-clockwise from the lower left one.
  std::vector<THostVertex> Corners() const {
    return {{double(X1), double(Y1), 0},
            {double(X2), double(Y1), 0},
            {double(X2), double(Y2), 0},
            {double(X1), double(Y2), 0}};
  }
  THostPart Given() const {
    std::vector<THostVertex> corners = Corners(), given;
    for (int k = 0; k < 4; ++k)
      given.push_back(corners[static_cast<size_t>((First + (Clockwise ? 4 - k : k)) % 4)]);
    return Part(true, given);
  }
  // As written: from the corner given first, counter-clockwise for an outer ring, else clockwise.
  std::string Text(bool anOuter) const {
    const std::vector<THostVertex> corners = Corners();
    std::string text = "(";
    for (int k = 0; k <= 4; ++k) {
      const THostVertex& v = corners[static_cast<size_t>((First + (anOuter ? k : 4 - k)) % 4)];
      text += (k ? "," : "") + std::to_string(static_cast<int>(v.X)) + " " +
              std::to_string(static_cast<int>(v.Y));
    }
    return text + ")";
  }
};

// Many squares apart or inside each other, and in some shapes two that meet: the area written is the
// one that comparing every pair of squares gives, and a shape with two squares that meet keeps the
// form of lines. Shapes of a few squares too, which are nested without an index.
TEST(GpkgAreas, ManySquaresNestAsEveryPairOfThemSays) {
  std::mt19937 random(73);
  const auto number = [&](int aTo) { return static_cast<int>(random() % static_cast<unsigned>(aTo)); };
  for (int round = 0; round < 70; ++round) {
    SCOPED_TRACE(round);
    const bool meeting = round % 4 == 3;
    const size_t count = round < 40 ? 20 + static_cast<size_t>(round) * 6 : 2 + static_cast<size_t>(round - 40) / 2;
    std::vector<TGridSquare> squares;
    while (squares.size() < count) {
      const int side = 1 + (number(4) == 0 ? number(400) : number(24)), x = number(1000), y = number(1000);
      const TGridSquare s{x, y, x + side, y + side, number(4), number(2) == 1};
      bool meets = false;
      for (const TGridSquare& other : squares)
        meets = meets || s.Meets(other);
      // The square that meets another goes somewhere among the others.
      if (meets != (meeting && squares.size() == count / 2)) continue;
      squares.push_back(s);
    }
    THostParts parts;
    for (const TGridSquare& s : squares)
      parts.push_back(s.Given());
    std::string expected;
    if (meeting) {
      expected = "GEOMETRYCOLLECTION(";
    } else {
      std::vector<int> depth(count, 0);
      for (size_t a = 0; a < count; ++a)
        for (size_t b = 0; b < count; ++b)
          depth[a] += squares[a].Inside(squares[b]);
      std::vector<std::string> polygons;
      for (size_t a = 0; a < count; ++a) {
        if (depth[a] % 2 == 1) continue;
        std::string polygon = "POLYGON(" + squares[a].Text(true);
        for (size_t b = 0; b < count; ++b)
          if (depth[b] == depth[a] + 1 && squares[b].Inside(squares[a]))
            polygon += "," + squares[b].Text(false);
        polygons.push_back(polygon + ")");
      }
      for (const std::string& polygon : polygons)
        expected += (expected.empty() ? "" : ",") + polygon;
      if (polygons.size() > 1) expected = "MULTIPOLYGON(" + expected + ")";
    }
    const std::string text = GeometryText(parts);
    EXPECT_EQ(text.substr(0, meeting ? expected.size() : std::string::npos), expected);
  }
}

// Shapes of few edges have their pairs of edges found directly, others by the sweep: on small shapes on
// a coarse grid (edges that touch, cross, overlap, run along each other or pass within about the
// tolerance of each other, arcs among them) both ways give the same answer and the same blob.
TEST(GpkgAreas, FewEdgesAreComparedAsTheSweepComparesThem) {
  // A triangle whose lowest corner lies a tenth of the tolerance above a square's top edge, both its
  // edges there beginning left of that edge: the square touches it.
  {
    const THostParts parts = {Part(true, {{0.5, 1 + 3e-10, 0}, {-1, 2, 0}, {-0.9, 3, 0}}), Square(0, 0, 1)};
    const THostPartRefs refs = HostPartRefs(parts);
    std::string blob;
    EXPECT_FALSE(PutGpkgArea(refs, PartsBounds(refs), blob));
    EXPECT_FALSE(PutGpkgArea(refs, PartsBounds(refs), blob, 0));
  }
  std::mt19937 random(2026);
  const auto number = [&](int aTo) { return static_cast<int>(random() % static_cast<unsigned>(aTo)); };
  const double convexities[] = {0, 0, 0, 0.5, -0.5, 1, -0.25};
  const auto convexity = [&] { return convexities[number(static_cast<int>(std::size(convexities)))]; };
  // A shape of one to three closed rings of aFewest to aFewest + aMore - 1 vertices each (aVertex gives
  // vertex v of count), as many as the bound lets in, written both ways; answers whether it is an area.
  const auto bothWays = [&](int aFewest, int aMore, const std::function<THostVertex(int, int)>& aVertex) {
    THostParts parts;
    size_t edges = 0;
    const int rings = 1 + number(3);
    for (int r = 0; r < rings; ++r) {
      const int count = aFewest + number(aMore);
      if (edges + static_cast<size_t>(count) > kGpkgAreaFewEdges) break;
      std::vector<THostVertex> vertices;
      for (int v = 0; v < count; ++v)
        vertices.push_back(aVertex(v, count));
      edges += vertices.size();
      parts.push_back(Part(true, std::move(vertices)));
    }
    const THostPartRefs refs = HostPartRefs(parts);
    const THostBounds bounds = PartsBounds(refs);
    std::string direct = "head", swept = "head";
    const bool area = PutGpkgArea(refs, bounds, direct);
    EXPECT_EQ(PutGpkgArea(refs, bounds, swept, 0), area);
    EXPECT_EQ(direct, swept);
    return area;
  };

  // Now and then a coordinate moves by about the tolerance of a meeting (1e-9 of the shape's size).
  const auto coordinate = [&] {
    const double steps[] = {0, 0, 0, 0, 0, 2e-9, -2e-9, 5e-9, -5e-9, 1e-8, -1e-8, 3e-8};
    return number(6) + steps[number(static_cast<int>(std::size(steps)))];
  };
  int areas = 0, others = 0;
  for (int round = 0; round < 20000; ++round) {
    SCOPED_TRACE(round);
    const bool area = bothWays(2, 4, [&](int, int) {
      const double x = coordinate(), y = coordinate();
      return THostVertex{x, y, convexity()};
    });
    ++(area ? areas : others);
  }
  // Both answers are met often.
  EXPECT_GT(areas, 300);
  EXPECT_GT(others, 300);

  // Rings of up to 24 vertices round centres of their own, up to the bound, on a grid of halves: they
  // nest, cross and touch each other.
  areas = others = 0;
  double cx = 0, cy = 0, radius = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const bool area = bothWays(8, 17, [&](int aVertex, int aCount) {
      if (aVertex == 0) {
        cx = number(20);
        cy = number(20);
        radius = 2 + number(8);
      }
      const double angle = 2 * Pi * (aVertex + number(3) / 4.0) / aCount;
      return THostVertex{std::round(2 * (cx + radius * std::cos(angle))) / 2,
                         std::round(2 * (cy + radius * std::sin(angle))) / 2, number(8) == 0 ? convexity() : 0};
    });
    ++(area ? areas : others);
  }
  EXPECT_GT(areas, 100);
  EXPECT_GT(others, 100);
}

// A comb whose teeth lean so far that the bounds of every two of their long edges overlap: up to a
// bound, every such pair is compared and the comb is an area; beyond it the comb keeps the form of a line
// at once.
TEST(GpkgAreas, ShapesWithTooManyEdgesSideBySideStayLines) {
  for (const int teeth : {1000, 3000}) {
    SCOPED_TRACE(teeth);
    THostPart comb = Part(true, {{0, 0, 0}, {2.0 * teeth, 0, 0}});
    for (int k = teeth - 1; k >= 0; --k) {
      const double x = 2.0 * k, lean = teeth * 4.0;
      comb.Vertices.push_back({x + 2, 1, 0});
      comb.Vertices.push_back({x + 2 + lean, 40001, 0});
      comb.Vertices.push_back({x + 1 + lean, 40001, 0});
      comb.Vertices.push_back({x + 1, 1, 0});
    }
    EXPECT_EQ(GeometryText({comb}).substr(0, 10), teeth == 1000 ? "POLYGON((0" : "LINESTRING");
  }
}

// Whether a ring has an area is judged against its own size: small contours far apart, such as the
// supports of a power line, are areas however wide the shape.
TEST(GpkgAreas, SmallRingsOfAWideShapeAreAreas) {
  // Twenty squares of 2 x 2 m spread over 100 km.
  THostParts parts;
  for (int k = 0; k < 20; ++k)
    parts.push_back(Square(k * 100000.0 / 19, (k % 3) * 2000.0, 2));
  std::string blob;
  ASSERT_TRUE(EncodeGpkgGeometry(parts, -1, blob));
  OGRGeometryH geometry = nullptr;
  ASSERT_EQ(OGR_G_CreateFromWkb(blob.data() + 40, nullptr, &geometry, static_cast<int>(blob.size() - 40)),
            OGRERR_NONE);
  EXPECT_EQ(wkbFlatten(OGR_G_GetGeometryType(geometry)), wkbMultiPolygon);
  EXPECT_EQ(OGR_G_GetGeometryCount(geometry), 20);
  EXPECT_TRUE(OGR_G_IsValid(geometry));
  EXPECT_NEAR(OGR_G_Area(geometry), 80, 1e-6);
  OGR_G_DestroyGeometry(geometry);
  // A sliver is still no area, however small the shape around it.
  EXPECT_EQ(GeometryText({Part(true, {{0, 0, 0}, {1000, 0, 0}, {1000, 1e-7, 0}})}),
            "LINESTRING(0 0,1000 0,1000 1e-07,0 0)");
}

} // namespace
