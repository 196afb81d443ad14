/*
 * Tests the record that describes a raster file's georeferencing: clearing it, the matrix checks,
 * the text report, and the XML form. Sample fills every field, and Report collects the ToStrings
 * lines. Each test compares those lines, or the fields read back after SaveToXml and
 * LoadFromString.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/CoordinateSystems/GeoFileInfo.h"
#include "platform/xml/XmlDocument.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

TGeoFileInfo Sample() {
  TGeoFileInfo info;
  info.DriverName = "GTiff";
  info.AxisMapping = "1,2";
  info.RasterSize = {20, 10};
  info.Matrix = {0.5, 0, 0, -0.5, 100, 200};
  info.PROJ4Crs = "+proj=merc +datum=WGS84";
  // Mixes CRLF and LF line endings and ends with a newline, so the report must split on both and
  // drop the trailing empty line.
  info.WKTCrs = "PROJCS[\"Mercator\",\r\n    UNIT[\"metre\",1]]\n";
  return info;
}

std::vector<std::string> Report(const TGeoFileInfo& anInfo) {
  std::vector<std::string> lines;
  anInfo.ToStrings(lines);
  return lines;
}

} // namespace

TEST(GeoFileInfo, ClearedRecordHasNoMatrix) {
  TGeoFileInfo info = Sample();
  info.ErrorMessage = "x";
  // Clear also drops the error message and zeroes the matrix, so the report shows the matrix as
  // unset and empty CRS sections.
  info.Clear();
  EXPECT_FALSE(info.IsError());
  EXPECT_TRUE(info.IsSingularMatrix());
  EXPECT_TRUE(info.IsShiftScaleOnly());
  EXPECT_EQ(info.RasterSize.cx, 0);
  EXPECT_EQ(info.DriverName, "");
  EXPECT_THAT(Report(info), ElementsAre("Driver: ", "Размер растра: 0 x 0", "AxisMapping: ", "", "Матрица: не задана",
                                        "", "Система координат в PROJ.4:", "", "", "Система координат в WKT:"));
}

TEST(GeoFileInfo, MatrixTests) {
  struct TCase {
    TTransformMatrixBase Matrix;
    bool ShiftScaleOnly;
    bool Singular;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, true, true},
      {{1 + 5e-7, 5e-7, -5e-7, 1, 5e-7, -5e-7}, true, true},
      {{1, 0, 0, 1, 2e-6, 0}, true, false},
      {{0.5, 0, 0, -0.5, 100, 200}, true, false},
      {{1, 2e-6, 0, 1, 0, 0}, false, false},
      {{1, 0, -2e-6, 1, 0, 0}, false, false},
  };
  for (const TCase& c : cases) {
    TGeoFileInfo info;
    info.Matrix = c.Matrix;
    EXPECT_EQ(info.IsShiftScaleOnly(), c.ShiftScaleOnly) << c.Matrix.a12 << " " << c.Matrix.a21;
    EXPECT_EQ(info.IsSingularMatrix(), c.Singular) << c.Matrix.a11 << " " << c.Matrix.tx;
  }
}

TEST(GeoFileInfo, ReportOfShiftAndScale) {
  EXPECT_THAT(Report(Sample()),
              ElementsAre("Driver: GTiff", "Размер растра: 20 x 10", "AxisMapping: 1,2", "", "Origin: 100 x 200",
                          "PixelSize: 0.5 x -0.5", "", "Система координат в PROJ.4:", "+proj=merc +datum=WGS84", "",
                          "Система координат в WKT:", "PROJCS[\"Mercator\",", "    UNIT[\"metre\",1]]"));
}

TEST(GeoFileInfo, ReportOfRotatedMatrix) {
  TGeoFileInfo info = Sample();
  info.Matrix = {0.5, 0.25, -0.25, -0.5, 100.5, 200};
  const std::vector<std::string> lines = Report(info);
  ASSERT_GE(lines.size(), 6u);
  // A rotated matrix prints on one line in the order a11, a12, tx, a21, a22, ty, with a trailing
  // blank, and is followed by a warning line.
  EXPECT_EQ(lines[4], "Матрица: 0.5 x 0.25 x 100.5 x -0.25 x -0.5 x 200 ");
  EXPECT_EQ(lines[5], "Поддерживается только сдвиг и масштабирование. Матрица не будет использоваться");
}

TEST(GeoFileInfo, ReportOfAnError) {
  TGeoFileInfo info = Sample();
  info.ErrorMessage = "Cannot open file";
  // With an error set, the report holds only the error lines; this second message gets an extra
  // hint line.
  EXPECT_THAT(Report(info), ElementsAre("Error: ", "Cannot open file"));
  info.ErrorMessage = "Unsupported version of libKorvanGdal.so.";
  EXPECT_THAT(Report(info),
              ElementsAre("Error: ", "Unsupported version of libKorvanGdal.so.",
                          "Проверьте настройки и подключение библиотеки libKorvanGdal.so. (Окно Параметры/Основные "
                          "настройки)"));
}

TEST(GeoFileInfo, XmlRoundTrip) {
  const TGeoFileInfo original = Sample();
  const TXmlDocument xml = original.SaveToXml();
  const TXmlElement root = xml.DocumentElement();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.NodeName(), "GeoInfo");
  EXPECT_EQ(root.GetAttr("driver"), "GTiff");
  // The shift is written as dx and dy, and the raster size as x and y of its own element.
  EXPECT_EQ(root.SelectNode("Matrix").GetAttr("dx"), "100");
  EXPECT_EQ(root.SelectNode("Matrix").GetAttr("a22"), "-0.5");
  EXPECT_EQ(root.SelectNode("RasterSize").GetAttr("y"), "10");

  TGeoFileInfo loaded;
  // The error message is not stored in the XML, so loading leaves it as it was.
  loaded.ErrorMessage = "kept";
  loaded.LoadFromString(xml.XML());
  EXPECT_EQ(loaded.DriverName, original.DriverName);
  EXPECT_EQ(loaded.AxisMapping, original.AxisMapping);
  EXPECT_EQ(loaded.RasterSize.cx, 20);
  EXPECT_EQ(loaded.RasterSize.cy, 10);
  EXPECT_EQ(loaded.PROJ4Crs, original.PROJ4Crs);
  EXPECT_EQ(loaded.WKTCrs, original.WKTCrs);
  EXPECT_EQ(loaded.ErrorMessage, "kept");
  const double expected[] = {0.5, 0, 0, -0.5, 100, 200};
  const double actual[] = {loaded.Matrix.a11, loaded.Matrix.a12, loaded.Matrix.a21,
                           loaded.Matrix.a22, loaded.Matrix.tx,  loaded.Matrix.ty};
  EXPECT_THAT(actual, ElementsAreArray(expected));
}

TEST(GeoFileInfo, LoadKeepsFieldsOfAbsentElements) {
  TGeoFileInfo info = Sample();
  // Attributes missing from a present element read as empty or zero, while elements missing
  // altogether leave their fields unchanged.
  info.LoadFromString("<GeoInfo driver=\"PNG\"><Matrix a11=\"2\" dy=\"7\"/></GeoInfo>");
  EXPECT_EQ(info.DriverName, "PNG");
  EXPECT_EQ(info.AxisMapping, "");
  EXPECT_EQ(info.RasterSize.cx, 20);
  EXPECT_EQ(info.PROJ4Crs, "+proj=merc +datum=WGS84");
  EXPECT_EQ(info.Matrix.a11, 2);
  EXPECT_EQ(info.Matrix.a22, 0);
  EXPECT_EQ(info.Matrix.ty, 7);
}

TEST(GeoFileInfo, LoadWithoutGeoInfoRaises) {
  TGeoFileInfo info;
  try {
    info.LoadFromString("<Other/>");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Отсутствует элемент GeoInfo.");
  }
}
