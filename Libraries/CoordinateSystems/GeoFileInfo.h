#pragma once
// What the bridge library reports about a georeferenced raster file, with its XML form and report.

#include <string>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "platform/rtl/Classes.h"

class TXmlDocument;

// Driver, raster size, coordinate system (WKT and PROJ.4), axis mapping and the pixel-to-world matrix
// (X = a11*col + a12*row + tx, Y = a21*col + a22*row + ty) of a raster file.
struct TGeoFileInfo {
  std::string DriverName;
  // Empty when the information is valid.
  std::string ErrorMessage;
  TSize RasterSize{0, 0};
  // May span lines.
  std::string WKTCrs;
  std::string PROJ4Crs;
  std::string AxisMapping;
  TTransformMatrixBase Matrix{1, 0, 0, 1, 0, 0};

  // Strings empty, size 0 x 0, matrix the identity.
  void Clear();
  bool IsError() const { return !ErrorMessage.empty(); }
  // |a12| and |a21| below 1e-6.
  bool IsShiftScaleOnly() const;
  // The matrix is the identity within 1e-6 per element: the file carries no georeference.
  bool IsSingularMatrix() const;

  void LoadFromFile(const std::string& aFileName);
  void LoadFromString(const std::string& aXml);
  // Raises Exception "Отсутствует элемент GeoInfo." without a "GeoInfo" document element; fields whose
  // element is absent keep their values.
  void LoadFromXml(const TXmlDocument& aXml);
  // Document element "GeoInfo" (driver, axisMapping), "RasterSize" (x, y), "Matrix" (a11, a12, a21,
  // a22, dx, dy), "PROJ4" and "WKT"; its form on disk is UTF-8 (XML(), or SaveToFile with "utf-8").
  TXmlDocument SaveToXml() const;
  // The multi-line report of the information, or of the error.
  void ToStrings(std::vector<std::string>& aList) const;
};
