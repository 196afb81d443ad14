/*
 * Reads and writes the raster information in its GeoInfo XML form and turns it into a text report.
 * Both load entry points parse into a document and share LoadFromXml, which only overwrites fields
 * whose element is present, so calling Clear first gives a clean load. ToStrings reports either
 * the error alone, or the driver, size, matrix and both coordinate system texts.
 */
#include "Libraries/CoordinateSystems/GeoFileInfo.h"

#include <cmath>
#include <string_view>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/gdal_bridge/KorvanGdal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Absolute tolerance per matrix element for the identity and shift-scale tests.
constexpr double kMatrixTolerance = 1e-6;

// Lines of a text broken at CR LF, LF or CR; a final line break adds no empty line.
void AppendLines(std::vector<std::string>& aList, std::string_view aText) {
  // Example: "a\r\nb\n" gives "a" and "b"; "a\n\nb" gives "a", "" and "b"; an empty text adds
  // nothing.
  size_t start = 0;
  while (start < aText.size()) {
    const size_t end = aText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      aList.emplace_back(aText.substr(start));
      return;
    }
    aList.emplace_back(aText.substr(start, end - start));
    // A CR directly followed by LF counts as one break; a lone CR or LF counts as one break each.
    start = end + (aText[end] == '\r' && end + 1 < aText.size() && aText[end + 1] == '\n' ? 2 : 1);
  }
}

} // namespace

// Assigns a default-constructed record, so every field returns to its member initializer.
void TGeoFileInfo::Clear() { *this = TGeoFileInfo(); }

bool TGeoFileInfo::IsShiftScaleOnly() const {
  return std::fabs(Matrix.a12) < kMatrixTolerance && std::fabs(Matrix.a21) < kMatrixTolerance;
}

bool TGeoFileInfo::IsSingularMatrix() const {
  return std::fabs(Matrix.a11 - 1) < kMatrixTolerance && std::fabs(Matrix.a12) < kMatrixTolerance &&
         std::fabs(Matrix.a21) < kMatrixTolerance && std::fabs(Matrix.a22 - 1) < kMatrixTolerance &&
         std::fabs(Matrix.tx) < kMatrixTolerance && std::fabs(Matrix.ty) < kMatrixTolerance;
}

void TGeoFileInfo::LoadFromFile(const std::string& aFileName) {
  TXmlDocument xml;
  xml.LoadFromFile(aFileName);
  LoadFromXml(xml);
}

void TGeoFileInfo::LoadFromString(const std::string& aXml) {
  TXmlDocument xml;
  xml.LoadXML(aXml);
  LoadFromXml(xml);
}

void TGeoFileInfo::LoadFromXml(const TXmlDocument& aXml) {
  const TXmlElement root = aXml.DocumentElement();
  // Checked before any field is touched, so a failed load leaves the record unchanged.
  if (!root || root.NodeName() != "GeoInfo") throw Exception("Отсутствует элемент GeoInfo.");
  DriverName = root.GetAttr("driver");
  AxisMapping = root.GetAttr("axisMapping");
  if (const TXmlElement size = root.SelectNode("RasterSize")) {
    RasterSize.cx = size.GetIntAttr("x", 0);
    RasterSize.cy = size.GetIntAttr("y", 0);
  }
  if (const TXmlElement matrix = root.SelectNode("Matrix")) {
    // Inside a present Matrix element, a missing attribute reads as 0, not as the identity's
    // value.
    Matrix.a11 = matrix.GetFloatAttr("a11", 0);
    Matrix.a12 = matrix.GetFloatAttr("a12", 0);
    Matrix.a21 = matrix.GetFloatAttr("a21", 0);
    Matrix.a22 = matrix.GetFloatAttr("a22", 0);
    // The XML names dx and dy hold the translation parts tx and ty.
    Matrix.tx = matrix.GetFloatAttr("dx", 0);
    Matrix.ty = matrix.GetFloatAttr("dy", 0);
  }
  if (const TXmlElement proj4 = root.SelectNode("PROJ4")) PROJ4Crs = proj4.Text();
  if (const TXmlElement wkt = root.SelectNode("WKT")) WKTCrs = wkt.Text();
}

TXmlDocument TGeoFileInfo::SaveToXml() const {
  TXmlDocument xml;
  TXmlElement root = xml.CreateDocumentElement("GeoInfo");
  root.SetAttr("driver", DriverName);
  root.SetAttr("axisMapping", AxisMapping);
  TXmlElement size = root.AppendElement("RasterSize");
  size.SetIntAttr("x", RasterSize.cx);
  size.SetIntAttr("y", RasterSize.cy);
  TXmlElement matrix = root.AppendElement("Matrix");
  matrix.SetFloatAttr("a11", Matrix.a11);
  matrix.SetFloatAttr("a12", Matrix.a12);
  matrix.SetFloatAttr("a21", Matrix.a21);
  matrix.SetFloatAttr("a22", Matrix.a22);
  matrix.SetFloatAttr("dx", Matrix.tx);
  matrix.SetFloatAttr("dy", Matrix.ty);
  root.AppendElement("PROJ4").SetText(PROJ4Crs);
  root.AppendElement("WKT").SetText(WKTCrs);
  return xml;
}

void TGeoFileInfo::ToStrings(std::vector<std::string>& aList) const {
  // An error report holds only the message, with a settings hint when the message names the bridge
  // library file.
  if (IsError()) {
    aList.push_back("Error: ");
    aList.push_back(ErrorMessage);
    if (ErrorMessage.find(KORVANGDAL_FILE_NAME) != std::string::npos)
      aList.push_back(Format("Проверьте настройки и подключение библиотеки %s. (Окно Параметры/Основные настройки)",
                             {KORVANGDAL_FILE_NAME}));
    return;
  }
  aList.push_back(Format("Driver: %s", {DriverName}));
  aList.push_back(Format("Размер растра: %d x %d", {RasterSize.cx, RasterSize.cy}));
  aList.push_back(Format("AxisMapping: %s", {AxisMapping}));
  aList.push_back("");
  // The identity test comes first because the identity also passes the shift-scale test.
  if (IsSingularMatrix()) {
    aList.push_back("Матрица: не задана");
  } else if (IsShiftScaleOnly()) {
    // For a shift-and-scale matrix, tx and ty are the origin, and a11 and a22 are the pixel size.
    aList.push_back(Format("Origin: %s x %s", {FloatToStrInv(Matrix.tx), FloatToStrInv(Matrix.ty)}));
    aList.push_back(Format("PixelSize: %s x %s", {FloatToStrInv(Matrix.a11), FloatToStrInv(Matrix.a22)}));
  } else {
    // The elements are listed row by row: a11, a12, tx, then a21, a22, ty.
    aList.push_back(Format("Матрица: %s x %s x %s x %s x %s x %s ",
                           {FloatToStrInv(Matrix.a11), FloatToStrInv(Matrix.a12), FloatToStrInv(Matrix.tx),
                            FloatToStrInv(Matrix.a21), FloatToStrInv(Matrix.a22), FloatToStrInv(Matrix.ty)}));
    aList.push_back("Поддерживается только сдвиг и масштабирование. Матрица не будет использоваться");
  }
  aList.push_back("");
  aList.push_back("Система координат в PROJ.4:");
  aList.push_back(PROJ4Crs);
  aList.push_back("");
  aList.push_back("Система координат в WKT:");
  // WKT may span lines, so it is split into report lines; PROJ.4 is added as one line.
  AppendLines(aList, WKTCrs);
}
