#pragma once
// In-memory model of MapInfo interchange objects: the header, column descriptions, graphic objects with
// their geometry data and style properties.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.PointLists.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"

enum TMIFColumnType : uint8_t {
  mctChar,
  mctInteger,
  mctSmallint,
  mctDecimal,
  mctFloat,
  mctDate,
  mctLogical,
  mctLargeInteger,
  mctDateTime,
  mctTime
};

// The type keyword of a column description ("CHAR", "DECIMAL", ...).
std::string_view MIFColumnTypeKeyword(TMIFColumnType aType);
// How many parameters follow the keyword in parentheses: 0, 1 (width) or 2 (width, decimals).
int MIFColumnTypeParamCount(TMIFColumnType aType);
// The type whose keyword equals anUpperKeyword exactly (upper case).
bool TryMIFColumnTypeFromKeyword(std::string_view anUpperKeyword, TMIFColumnType& aType);

enum TMIFObjectClass : uint8_t { mocNone, mocPoint, mocLine, mocPolygon, mocText, mocCollection };

enum TMIFObjectType : uint8_t {
  mitNone,
  mitPoint,
  mitLine,
  mitPolyLine,
  mitArc,
  mitRect,
  mitRoundRect,
  mitEllipse,
  mitRegion,
  mitText,
  mitCollection,
  mitMultipoint
};

std::string_view MIFObjectTypeKeyword(TMIFObjectType aType);
TMIFObjectClass MIFObjectClassOf(TMIFObjectType aType);

// Affine coefficients of the header's TRANSFORM clause.
struct TMIFTransform {
  double xMultiplier = 0;
  double yMultiplier = 0;
  double xDisplacement = 0;
  double yDisplacement = 0;
};

// One column of the MID table.
class TMIFColumnInfo : public TObject {
public:
  std::string OriginName; // as written
  std::string Name;       // converted and made unique
  TMIFColumnType ColumnType = mctChar;
  int32_t Width = 0;
  int32_t Decimals = 0;

  void Assign(const TMIFColumnInfo& aSource);
};

// Owning list of column descriptions with a case-insensitive name index.
class TMIFColumnInfoList : public TObject {
public:
  // Takes ownership; returns the added item.
  TMIFColumnInfo* Add(std::unique_ptr<TMIFColumnInfo> anItem);
  void Clear();
  // The first item added under aFieldName, ignoring case; null when none.
  TMIFColumnInfo* FindBy(std::string_view aFieldName) const;
  bool ExistBy(std::string_view aFieldName) const { return FindBy(aFieldName) != nullptr; }
  TMIFColumnInfo* Get(int32_t anIndex) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Replaces the items by copies of aSource's.
  void Assign(const TMIFColumnInfoList& aSource);

private:
  std::vector<std::unique_ptr<TMIFColumnInfo>> FItems;
  std::multimap<std::string, int32_t> FSortedNames; // upper-cased name, item index
};

// The header of a MIF file.
class TMIFInfo : public TObject {
public:
  TMIFInfo() { Clear(); }

  std::string Version;
  std::string Charset;
  std::string Delimiter;
  std::vector<int32_t> Unique;
  std::vector<int32_t> Index;
  std::string Coordsys;
  TMIFTransform Transform;
  TMIFColumnInfoList ColumnInfoList;

  void Clear();
  void Assign(const TMIFInfo& aMifInfo);
};

// Geometry of one object; Bounds are valid after CalculateBounds when BoundsAssigned.
class TMifObjectData : public TObject {
public:
  bool BoundsAssigned = false;
  TDRect Bounds{};
  std::vector<std::string> Errors;

  virtual void CalculateBounds() = 0;

protected:
  void SetBounds(const TDRect& aBounds) {
    Bounds = aBounds;
    BoundsAssigned = true;
  }
  void ClearBounds() {
    DRectClear(Bounds);
    BoundsAssigned = false;
  }
};

class TMifObjectNoneData : public TMifObjectData {
public:
  void CalculateBounds() override { ClearBounds(); }
};

class TMifObjectPointData : public TMifObjectData {
public:
  TDPoint Point{0, 0};
  void CalculateBounds() override { SetBounds(DRectOfPoint(Point)); }
};

// Objects given by two points.
class TMifObjectTwoPointData : public TMifObjectData {
public:
  TDPoint Point1{0, 0};
  TDPoint Point2{0, 0};
  void CalculateBounds() override { SetBounds(DRectOfTwoPoints(Point1, Point2)); }
};

class TMifObjectLineData : public TMifObjectTwoPointData {};

class TMifObjectArcData : public TMifObjectTwoPointData {
public:
  double Angle1 = 0; // degrees
  double Angle2 = 0;
};

class TMifObjectRectData : public TMifObjectTwoPointData {};

class TMifObjectRoundRectData : public TMifObjectTwoPointData {
public:
  double Degree = 0;
};

class TMifObjectEllipseData : public TMifObjectTwoPointData {};

class TMifObjectTextData : public TMifObjectTwoPointData {
public:
  std::string Text;
  bool AngleAssigned = false;
  double Angle = 0; // degrees
  bool LabelLineAssigned = false;
  TDPoint LabelLinePoint{0, 0};
};

// Objects made of point lists (sections).
class TMifObjectSectionsData : public TMifObjectData {
public:
  // Appends a new empty section and returns it.
  TDPointList* AddSection();
  TDPointList* GetSection(int32_t anIndex) const;
  int32_t Count() const { return static_cast<int32_t>(FSections.size()); }
  // Every section without points records an error; no point at all leaves BoundsAssigned False.
  void CalculateBounds() override;

private:
  std::vector<std::unique_ptr<TDPointList>> FSections;
};

class TMifObjectPolylineData : public TMifObjectSectionsData {
public:
  bool Smooth = false;
};

class TMifObjectMultipointData : public TMifObjectSectionsData {};

class TMifObjectRegionData : public TMifObjectSectionsData {
public:
  bool CenterAssigned = false;
  TDPoint Center{0, 0};
};

// A region, a polyline and a multipoint in one object; each part exists, possibly without sections.
class TMifObjectCollectionData : public TMifObjectData {
public:
  TMifObjectCollectionData();

  TMifObjectRegionData* RegionData() const { return FRegionData.get(); }
  TMifObjectPolylineData* PolylineData() const { return FPolylineData.get(); }
  TMifObjectMultipointData* MultipointData() const { return FMultipointData.get(); }
  void SetRegionData(std::unique_ptr<TMifObjectRegionData> aData);
  void SetPolylineData(std::unique_ptr<TMifObjectPolylineData> aData);
  void SetMultipointData(std::unique_ptr<TMifObjectMultipointData> aData);

  // The parts' bounds are computed first; a part without bounds adds nothing.
  void CalculateBounds() override;

private:
  std::unique_ptr<TMifObjectRegionData> FRegionData;
  std::unique_ptr<TMifObjectPolylineData> FPolylineData;
  std::unique_ptr<TMifObjectMultipointData> FMultipointData;
};

// A new empty data object of the class that aType uses.
std::unique_ptr<TMifObjectData> CreateMifObjectData(TMIFObjectType aType);

// The most points one object may hold, and the most sections: checked on the counts the file declares,
// before the points are read; the geometry source holds all the vertices one pair gives to it as well.
// A shape is stored as one row of some 40 bytes a vertex (its contour and its feature geometry), so a
// million keeps that row at 40 MB, far below the store's limit of 1,000,000,000 bytes, and the memory
// of building it within a few hundred MB.
constexpr int64_t kMifMaxObjectPoints = 1000000;
// Raises the error of an object of more than kMifMaxObjectPoints points (aSections: sections).
[[noreturn]] void RaiseMifObjectTooLarge(bool aSections);

class TMIFPen : public TObject {
public:
  int32_t Width = 0;
  int32_t Pattern = 0;
  int32_t Color = 0;

  void Assign(const TMIFPen* aSource);
  bool IsEqual(const TMIFPen& anOther) const;
  static bool IsEquals(const TMIFPen* a, const TMIFPen* b);
};

class TMIFBrush : public TObject {
public:
  int32_t Pattern = 0;
  int32_t ForeColor = 0;
  bool BackColorAssigned = false;
  int32_t BackColor = 0;

  void Assign(const TMIFBrush* aSource);
  bool IsEqual(const TMIFBrush& anOther) const;
  static bool IsEquals(const TMIFBrush* a, const TMIFBrush* b);
};

class TMIFFont : public TObject {
public:
  std::string FontName;
  int32_t Style = 0;
  int32_t Size = 0;
  int32_t ForeColor = 0;
  bool BackColorAssigned = false;
  int32_t BackColor = 0;

  void Assign(const TMIFFont* aSource);
  bool IsEqual(const TMIFFont& anOther) const;
  static bool IsEquals(const TMIFFont* a, const TMIFFont* b);
};

enum TMIFSymbolStyle : uint8_t { mssMapInfo30, mssTrueTypeFont, mssCustomBitmapFile };

// A point symbol; a new one is the default symbol.
class TMIFSymbol : public TObject {
public:
  static constexpr int32_t kDefaultShape = 34;
  static constexpr int32_t kDefaultSize = 12;

  TMIFSymbolStyle Style = mssMapInfo30;
  int32_t Shape = kDefaultShape;
  int32_t Color = 0;
  int32_t Size = kDefaultSize;
  std::string FontName;
  int32_t FontStyle = 0;
  double Rotation = 0;
  std::string FileName;
  int32_t CustomStyle = 0;

  void Assign(const TMIFSymbol* aSource);
  // Compares the fields that the style uses.
  bool IsEqual(const TMIFSymbol& anOther) const;
  static bool IsEquals(const TMIFSymbol* a, const TMIFSymbol* b);
};

enum TMIFTextSpacing : uint8_t { mtsUnassigned, mts1p0, mts1p5, mts2p0 };
enum TMIFTextJustify : uint8_t { mtjUnassigned, mtjLeft, mtjCenter, mtjRight };
enum TMIFTextLabelLine : uint8_t { mtllUnassigned, mtllSimple, mtllArrow };

// Style properties of an object; each style part is absent until set.
class TMIFPropSet : public TObject {
public:
  TMIFPropSet() = default;
  TMIFPropSet(const TMIFPropSet& aSource) { Assign(aSource); }
  TMIFPropSet& operator=(const TMIFPropSet& aSource) {
    Assign(aSource);
    return *this;
  }

  TMIFPen* Pen() const { return FPen.get(); }
  TMIFBrush* Brush() const { return FBrush.get(); }
  TMIFSymbol* Symbol() const { return FSymbol.get(); }
  TMIFFont* TextFont() const { return FTextFont.get(); }
  // Setting copies the given object; null removes the part.
  void SetPen(const TMIFPen* aValue);
  void SetBrush(const TMIFBrush* aValue);
  void SetSymbol(const TMIFSymbol* aValue);
  void SetTextFont(const TMIFFont* aValue);

  TMIFTextSpacing TextSpacing = mtsUnassigned;
  TMIFTextJustify TextJustify = mtjUnassigned;
  TMIFTextLabelLine TextLabelLine = mtllUnassigned;

  void Assign(const TMIFPropSet& aSource);
  bool IsEqual(const TMIFPropSet& anOther) const;

private:
  std::unique_ptr<TMIFPen> FPen;
  std::unique_ptr<TMIFBrush> FBrush;
  std::unique_ptr<TMIFSymbol> FSymbol;
  std::unique_ptr<TMIFFont> FTextFont;
};

// What decides how an object is drawn: its object class and style properties.
class TMIFObjectProps : public TObject {
public:
  TMIFObjectClass ObjectClass() const { return FObjectClass; }
  TMIFPropSet PropSet;

  bool IsEqual(const TMIFObjectProps& anOther) const;

protected:
  TMIFObjectClass FObjectClass = mocNone;
};

// One graphic object with its MID row.
class TMIFObject : public TMIFObjectProps {
public:
  TMIFObject() = default;

  TMIFObjectType ObjectType() const { return FObjectType; }
  // Sets the type and its object class; the data stays as it is.
  void SetObjectType(TMIFObjectType aType);

  std::string Id;
  // Owned geometry data; null until set.
  TMifObjectData* Data() const { return FData.get(); }
  void SetData(std::unique_ptr<TMifObjectData> aData) { FData = std::move(aData); }
  // "name=value" texts of the MID row.
  std::vector<std::string> Semantics;
  // Classifier items the object maps to; the reader leaves them empty.
  TRef<TRefObject> LayerItem;
  TRef<TRefObject> StyleItem;
  TRef<TRefObject> SemTableItem;

private:
  TMIFObjectType FObjectType = mitNone;
  std::unique_ptr<TMifObjectData> FData;
};
