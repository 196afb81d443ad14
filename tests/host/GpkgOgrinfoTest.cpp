// The database file is a GeoPackage that GDAL reads: checked with Debian's ogrinfo where it is installed.

#include "tests/host/HostFixture.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Appends 2>&1 so that GDAL's error and warning text lands in the returned output the checks below
// search; returns "" when popen fails, and reads until fread returns 0.
std::string RunCommand(const std::string& aCommand) {
  std::string output;
  FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The shell's command -v exits 0 only when ogrinfo is found on the path.
bool HaveOgrinfo() { return std::system("command -v ogrinfo > /dev/null 2>&1") == 0; }

using GpkgOgrinfo = HostFixture;

TEST_F(GpkgOgrinfo, LayersAndTheirObjectsAreReadable) {
  if (!HaveOgrinfo()) GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin); GeoPackage check skipped";
  TRef<IKorvanLayer> layer = AddLayer("Земельные участки");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Земельный участок");
  // A layer without objects, which the listing must still handle without an error or warning.
  AddLayer("Пустой слой");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();

  TRef<IKorvanMapObject> polygon = objects->AddObject(layer->Id());
  TRef<IKorvanContourPart> square = polygon->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
  square->SetClosed(KorvanTrue);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) square->AddVertex(-1, x, y, 0);

  TRef<IKorvanMapObject> curved = objects->AddObject(layer->Id());
  TRef<IKorvanContourPart> arc = curved->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
  arc->SetClosed(KorvanTrue);
  arc->AddVertex(-1, 20, 0, 1); // the closing edge is a half circle
  arc->AddVertex(-1, 24, 0, 0);

  // One shape whose contour has two parts, a single vertex and an open two-vertex line, expected
  // back as a collection of a point and a linestring.
  TRef<IKorvanMapObject> point = objects->AddObject(layer->Id());
  TRef<IKorvanContour> two = point->Shapes()->Add(-1, style->Id())->Contour();
  two->AddPart(-1)->AddVertex(-1, 5, 5, 0);
  TRef<IKorvanContourPart> line = two->AddPart(-1);
  line->AddVertex(-1, 6, 6, 0);
  line->AddVertex(-1, 7, 8, 0);
  objects->Commit();
  // Only the table name and the ids outlive the references released below.
  const std::string table = "layer_" + layer->Id();
  const std::string ids[] = {polygon->Id(), curved->Id(), point->Id()};
  polygon = curved = point = nullptr;
  objects = nullptr;
  square = arc = line = nullptr;
  two = nullptr;
  // The host keeps the file open: GDAL reads it alongside, write-ahead log included.

  std::string listing = RunCommand("ogrinfo -ro -q '" + FileName() + "'");
  // The quiet listing must name the layer's table and print no error or warning.
  EXPECT_NE(listing.find(table), std::string::npos) << listing;
  EXPECT_EQ(listing.find("ERROR"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Warning"), std::string::npos) << listing;

  std::string features = RunCommand("ogrinfo -ro -al '" + FileName() + "' " + table);
  EXPECT_EQ(features.find("ERROR"), std::string::npos) << features;
  EXPECT_EQ(features.find("Warning"), std::string::npos) << features;
  // Exactly the three committed objects; the empty layer's table is not part of this command.
  EXPECT_NE(features.find("Feature Count: 3"), std::string::npos) << features;
  for (const auto& id : ids) EXPECT_NE(features.find("object_id (String) = " + id), std::string::npos) << id;
  // Four vertices were added, yet the ring ends with 0 0 again: the closed part is written as a
  // closed ring.
  EXPECT_NE(features.find("POLYGON ((0 0,10 0,10 10,0 10,0 0))"), std::string::npos) << features;
  // The straight edge 20 0 to 24 0 comes first, then the closing half circle back through 22 2,
  // radius 2 around 22 0.
  EXPECT_NE(features.find("CURVEPOLYGON (COMPOUNDCURVE ((20 0,24 0),CIRCULARSTRING (24 0,22 2,20 0)))"),
            std::string::npos)
      << features;
  EXPECT_NE(features.find("GEOMETRYCOLLECTION (POINT (5 5),LINESTRING (6 6,7 8))"), std::string::npos) << features;
  // The layer's name appears as the table's DESCRIPTION.
  EXPECT_NE(features.find("DESCRIPTION=Земельные участки"), std::string::npos) << features;
}

} // namespace
