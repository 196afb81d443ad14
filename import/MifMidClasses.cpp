/*
 * Implements the MIF model declared in the header: keyword tables for column and object types, the
 * column list with its name index, the header reset and copy, bounds calculation for the geometry
 * classes, and copying and comparison of style parts. TMIFPropSet holds the pen, brush, symbol and
 * font as optional owned objects. Its setters copy through Assign into an existing object or a new
 * one, and comparisons treat two absent parts as equal. Every CalculateBounds rebuilds the bounds
 * from scratch, and a collection recomputes its three parts before merging them.
 */
#include "import/MifMidClasses.h"

#include <algorithm>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "import/IUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

struct TColumnTypeInfo {
  std::string_view Keyword;
  int ParamCount;
};

// Indexed by TMIFColumnType, so the rows must stay in the enum's order: mctDecimal, value 3, reads
// row 3, which is DECIMAL with 2 parameters.
constexpr TColumnTypeInfo kColumnTypes[] = {
    {"CHAR", 1}, {"INTEGER", 0}, {"SMALLINT", 0}, {"DECIMAL", 2},  {"FLOAT", 0},
    {"DATE", 0}, {"LOGICAL", 0}, {"LARGEINT", 0}, {"DATETIME", 0}, {"TIME", 0},
};

struct TObjectTypeInfo {
  std::string_view Keyword;
  TMIFObjectClass ObjectClass;
};

// Indexed by TMIFObjectType and kept in its order. Several keywords share a class: PLINE and ARC
// both map to mocLine, and MULTIPOINT maps to mocPoint.
constexpr TObjectTypeInfo kObjectTypes[] = {
    {"NONE", mocNone},
    {"POINT", mocPoint},
    {"LINE", mocLine},
    {"PLINE", mocLine},
    {"ARC", mocLine},
    {"RECT", mocPolygon},
    {"ROUNDRECT", mocPolygon},
    {"ELLIPSE", mocPolygon},
    {"REGION", mocPolygon},
    {"TEXT", mocText},
    {"COLLECTION", mocCollection},
    {"MULTIPOINT", mocPoint},
};

// Null removes the part. Otherwise an existing object is reused and overwritten through Assign,
// and only a missing one is created first.
template <class T> void CopyOrReset(std::unique_ptr<T>& aTarget, const T* aValue) {
  if (aValue == nullptr) {
    aTarget.reset();
    return;
  }
  if (!aTarget) aTarget = std::make_unique<T>();
  aTarget->Assign(aValue);
}

// Two nulls are equal, one null against an object is not, and two objects compare by IsEqual.
template <class T> bool NullAwareEquals(const T* a, const T* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->IsEqual(*b);
}

// Background colours count only when both have one.
bool SameBackColor(bool anAssigned1, int32_t aColor1, bool anAssigned2, int32_t aColor2) {
  // Example: both unassigned with colours 5 and 7 compare equal, because the colour is then
  // ignored; assigned against unassigned is unequal whatever the colours.
  if (anAssigned1 != anAssigned2) return false;
  return !anAssigned1 || aColor1 == aColor2;
}

} // namespace

std::string_view MIFColumnTypeKeyword(TMIFColumnType aType) {
  return kColumnTypes[aType].Keyword;
}

int MIFColumnTypeParamCount(TMIFColumnType aType) {
  return kColumnTypes[aType].ParamCount;
}

// Linear search over the table. The match is case-sensitive, so the caller passes the keyword
// already in upper case, and aType is left untouched when nothing matches.
bool TryMIFColumnTypeFromKeyword(std::string_view anUpperKeyword, TMIFColumnType& aType) {
  for (size_t i = 0; i < std::size(kColumnTypes); ++i) {
    if (kColumnTypes[i].Keyword == anUpperKeyword) {
      aType = static_cast<TMIFColumnType>(i);
      return true;
    }
  }
  return false;
}

std::string_view MIFObjectTypeKeyword(TMIFObjectType aType) {
  return kObjectTypes[aType].Keyword;
}

TMIFObjectClass MIFObjectClassOf(TMIFObjectType aType) {
  return kObjectTypes[aType].ObjectClass;
}

void TMIFColumnInfo::Assign(const TMIFColumnInfo& aSource) {
  OriginName = aSource.OriginName;
  Name = aSource.Name;
  ColumnType = aSource.ColumnType;
  Width = aSource.Width;
  Decimals = aSource.Decimals;
}

TMIFColumnInfo* TMIFColumnInfoList::Add(std::unique_ptr<TMIFColumnInfo> anItem) {
  // After equal names, so that FindBy answers the first one added.
  FSortedNames.emplace(UpperCase(anItem->Name), Count());
  // The index stored in FSortedNames is Count() taken before this push, which is the new item's
  // position in FItems.
  FItems.push_back(std::move(anItem));
  return FItems.back().get();
}

// Both containers are cleared together, because the name index stores positions into FItems.
void TMIFColumnInfoList::Clear() {
  FItems.clear();
  FSortedNames.clear();
}

TMIFColumnInfo* TMIFColumnInfoList::FindBy(std::string_view aFieldName) const {
  const std::string key = UpperCase(aFieldName);
  // lower_bound gives the first entry of the key's equal range, the earliest item added under that
  // name; an end iterator or a different key means no match.
  const auto it = FSortedNames.lower_bound(key);
  if (it == FSortedNames.end() || it->first != key) return nullptr;
  return FItems[it->second].get();
}

TMIFColumnInfo* TMIFColumnInfoList::Get(int32_t anIndex) const {
  return FItems[CheckArrayIndex(anIndex, Count())].get();
}

// Self-assignment returns at once, because Clear would otherwise empty the source before copying.
// Each item is copied and re-added through Add, which rebuilds the name index in the same order.
void TMIFColumnInfoList::Assign(const TMIFColumnInfoList& aSource) {
  if (&aSource == this) return;
  Clear();
  for (const auto& item : aSource.FItems) {
    auto copy = std::make_unique<TMIFColumnInfo>();
    copy->Assign(*item);
    Add(std::move(copy));
  }
}

void TMIFInfo::Clear() {
  Version.clear();
  Charset.clear();
  // The delimiter resets to a tab, not to empty; the constructor calls Clear, so a new header
  // starts with a tab too.
  Delimiter = "\t";
  Unique.clear();
  Index.clear();
  Coordsys.clear();
  Transform = TMIFTransform{};
  ColumnInfoList.Clear();
}

// Copies field by field, and the column list is deep-copied, so the two headers share no column
// objects.
void TMIFInfo::Assign(const TMIFInfo& aMifInfo) {
  if (&aMifInfo == this) return;
  Version = aMifInfo.Version;
  Charset = aMifInfo.Charset;
  Delimiter = aMifInfo.Delimiter;
  Unique = aMifInfo.Unique;
  Index = aMifInfo.Index;
  Coordsys = aMifInfo.Coordsys;
  Transform = aMifInfo.Transform;
  ColumnInfoList.Assign(aMifInfo.ColumnInfoList);
}

TDPointList* TMifObjectSectionsData::AddSection() {
  FSections.push_back(std::make_unique<TDPointList>());
  return FSections.back().get();
}

TDPointList* TMifObjectSectionsData::GetSection(int32_t anIndex) const {
  return FSections[CheckArrayIndex(anIndex, Count())].get();
}

// The first point found sets the bounds and every later one widens them. Errors is not cleared
// here, so each call appends the message again for every empty section.
void TMifObjectSectionsData::CalculateBounds() {
  ClearBounds();
  for (const auto& section : FSections) {
    if (section->Count() == 0) {
      Errors.push_back("Отсутствует геометрия у объекта.");
      continue;
    }
    for (int32_t i = 0; i < section->Count(); ++i) {
      if (BoundsAssigned)
        DRectIncludePoint(Bounds, section->GetPoint(i));
      else
        SetBounds(DRectOfPoint(section->GetPoint(i)));
    }
  }
}

// All three parts are created here, and the setters replace null with a fresh empty part, so the
// accessors and CalculateBounds never see a null part.
TMifObjectCollectionData::TMifObjectCollectionData()
    : FRegionData(std::make_unique<TMifObjectRegionData>()),
      FPolylineData(std::make_unique<TMifObjectPolylineData>()),
      FMultipointData(std::make_unique<TMifObjectMultipointData>()) {}

void TMifObjectCollectionData::SetRegionData(std::unique_ptr<TMifObjectRegionData> aData) {
  FRegionData = aData ? std::move(aData) : std::make_unique<TMifObjectRegionData>();
}

void TMifObjectCollectionData::SetPolylineData(std::unique_ptr<TMifObjectPolylineData> aData) {
  FPolylineData = aData ? std::move(aData) : std::make_unique<TMifObjectPolylineData>();
}

void TMifObjectCollectionData::SetMultipointData(std::unique_ptr<TMifObjectMultipointData> aData) {
  FMultipointData = aData ? std::move(aData) : std::make_unique<TMifObjectMultipointData>();
}

void TMifObjectCollectionData::CalculateBounds() {
  ClearBounds();
  // Each part's bounds are recomputed first. The first part with bounds sets the result and later
  // ones are merged by union, so an empty region plus a polyline gives just the polyline's bounds.
  for (TMifObjectData* part :
       {static_cast<TMifObjectData*>(FRegionData.get()), static_cast<TMifObjectData*>(FPolylineData.get()),
        static_cast<TMifObjectData*>(FMultipointData.get())}) {
    part->CalculateBounds();
    if (!part->BoundsAssigned) continue;
    if (BoundsAssigned)
      DRectUnion(Bounds, part->Bounds);
    else
      SetBounds(part->Bounds);
  }
}

// Each object type gets its own data class; a value outside the listed enumerators falls through
// to an empty None data object.
std::unique_ptr<TMifObjectData> CreateMifObjectData(TMIFObjectType aType) {
  switch (aType) {
  case mitNone:
    return std::make_unique<TMifObjectNoneData>();
  case mitPoint:
    return std::make_unique<TMifObjectPointData>();
  case mitLine:
    return std::make_unique<TMifObjectLineData>();
  case mitPolyLine:
    return std::make_unique<TMifObjectPolylineData>();
  case mitArc:
    return std::make_unique<TMifObjectArcData>();
  case mitRect:
    return std::make_unique<TMifObjectRectData>();
  case mitRoundRect:
    return std::make_unique<TMifObjectRoundRectData>();
  case mitEllipse:
    return std::make_unique<TMifObjectEllipseData>();
  case mitRegion:
    return std::make_unique<TMifObjectRegionData>();
  case mitText:
    return std::make_unique<TMifObjectTextData>();
  case mitCollection:
    return std::make_unique<TMifObjectCollectionData>();
  case mitMultipoint:
    return std::make_unique<TMifObjectMultipointData>();
  }
  return std::make_unique<TMifObjectNoneData>();
}

// A null source leaves the pen unchanged. The TMIFPropSet setters differ: there, null removes the
// part.
void TMIFPen::Assign(const TMIFPen* aSource) {
  if (aSource == nullptr) return;
  Width = aSource->Width;
  Pattern = aSource->Pattern;
  Color = aSource->Color;
}

bool TMIFPen::IsEqual(const TMIFPen& anOther) const {
  return Width == anOther.Width && Pattern == anOther.Pattern && Color == anOther.Color;
}

// Static form that also accepts null parts; TMIFPropSet::IsEqual compares its parts through these.
bool TMIFPen::IsEquals(const TMIFPen* a, const TMIFPen* b) {
  return NullAwareEquals(a, b);
}

void TMIFBrush::Assign(const TMIFBrush* aSource) {
  if (aSource == nullptr) return;
  Pattern = aSource->Pattern;
  ForeColor = aSource->ForeColor;
  BackColorAssigned = aSource->BackColorAssigned;
  BackColor = aSource->BackColor;
}

bool TMIFBrush::IsEqual(const TMIFBrush& anOther) const {
  return Pattern == anOther.Pattern && ForeColor == anOther.ForeColor &&
         SameBackColor(BackColorAssigned, BackColor, anOther.BackColorAssigned, anOther.BackColor);
}

bool TMIFBrush::IsEquals(const TMIFBrush* a, const TMIFBrush* b) {
  return NullAwareEquals(a, b);
}

void TMIFFont::Assign(const TMIFFont* aSource) {
  if (aSource == nullptr) return;
  FontName = aSource->FontName;
  Style = aSource->Style;
  Size = aSource->Size;
  ForeColor = aSource->ForeColor;
  BackColorAssigned = aSource->BackColorAssigned;
  BackColor = aSource->BackColor;
}

bool TMIFFont::IsEqual(const TMIFFont& anOther) const {
  return FontName == anOther.FontName && Style == anOther.Style && Size == anOther.Size &&
         ForeColor == anOther.ForeColor &&
         SameBackColor(BackColorAssigned, BackColor, anOther.BackColorAssigned, anOther.BackColor);
}

bool TMIFFont::IsEquals(const TMIFFont* a, const TMIFFont* b) {
  return NullAwareEquals(a, b);
}

void TMIFSymbol::Assign(const TMIFSymbol* aSource) {
  if (aSource == nullptr) return;
  Style = aSource->Style;
  Shape = aSource->Shape;
  Color = aSource->Color;
  Size = aSource->Size;
  FontName = aSource->FontName;
  FontStyle = aSource->FontStyle;
  Rotation = aSource->Rotation;
  FileName = aSource->FileName;
  CustomStyle = aSource->CustomStyle;
}

// Styles must match first; then only the fields each style uses are compared. So two mssMapInfo30
// symbols with different FontName or FileName are equal, and a style outside the three cases
// returns false.
bool TMIFSymbol::IsEqual(const TMIFSymbol& anOther) const {
  if (Style != anOther.Style) return false;
  switch (Style) {
  case mssMapInfo30:
    return Shape == anOther.Shape && Color == anOther.Color && Size == anOther.Size;
  case mssTrueTypeFont:
    return Shape == anOther.Shape && Color == anOther.Color && Size == anOther.Size &&
           FontName == anOther.FontName && FontStyle == anOther.FontStyle && Rotation == anOther.Rotation;
  case mssCustomBitmapFile:
    return FileName == anOther.FileName && Color == anOther.Color && Size == anOther.Size &&
           CustomStyle == anOther.CustomStyle;
  }
  return false;
}

bool TMIFSymbol::IsEquals(const TMIFSymbol* a, const TMIFSymbol* b) {
  return NullAwareEquals(a, b);
}

void TMIFPropSet::SetPen(const TMIFPen* aValue) {
  CopyOrReset(FPen, aValue);
}
void TMIFPropSet::SetBrush(const TMIFBrush* aValue) {
  CopyOrReset(FBrush, aValue);
}
void TMIFPropSet::SetSymbol(const TMIFSymbol* aValue) {
  CopyOrReset(FSymbol, aValue);
}
void TMIFPropSet::SetTextFont(const TMIFFont* aValue) {
  CopyOrReset(FTextFont, aValue);
}

// Each part is copied, or removed when the source has none; the self check keeps parts from being
// assigned onto themselves.
void TMIFPropSet::Assign(const TMIFPropSet& aSource) {
  if (&aSource == this) return;
  SetPen(aSource.Pen());
  SetBrush(aSource.Brush());
  SetSymbol(aSource.Symbol());
  SetTextFont(aSource.TextFont());
  TextSpacing = aSource.TextSpacing;
  TextJustify = aSource.TextJustify;
  TextLabelLine = aSource.TextLabelLine;
}

bool TMIFPropSet::IsEqual(const TMIFPropSet& anOther) const {
  return TMIFPen::IsEquals(Pen(), anOther.Pen()) && TMIFBrush::IsEquals(Brush(), anOther.Brush()) &&
         TMIFSymbol::IsEquals(Symbol(), anOther.Symbol()) &&
         TMIFFont::IsEquals(TextFont(), anOther.TextFont()) && TextSpacing == anOther.TextSpacing &&
         TextJustify == anOther.TextJustify && TextLabelLine == anOther.TextLabelLine;
}

// Compares the object class, not the type, so a LINE and a PLINE with equal properties are equal.
bool TMIFObjectProps::IsEqual(const TMIFObjectProps& anOther) const {
  return FObjectClass == anOther.FObjectClass && PropSet.IsEqual(anOther.PropSet);
}

// The class comes from kObjectTypes, so mitArc gives mocLine; the data object is not replaced to
// match the new type.
void TMIFObject::SetObjectType(TMIFObjectType aType) {
  FObjectType = aType;
  FObjectClass = MIFObjectClassOf(aType);
}

// aSections only chooses the wording of the message. Both wordings show kMifMaxObjectPoints,
// passed to Format as long long.
void RaiseMifObjectTooLarge(bool aSections) {
  throw EMifMidError(Format(aSections ? "Слишком много частей у объекта: допускается не больше %d"
                                      : "Слишком много точек у объекта: допускается не больше %d",
                            {static_cast<long long>(kMifMaxObjectPoints)}));
}
