#pragma once
// Shared building blocks of the BSON forms of the host data: enumeration texts and the documents of
// points, rectangles, colours, pen, brush and font attributes, visible ranges and string arrays.
// Readers take a scalar key that is absent as its null value and an unknown enumeration text as the
// enumeration's default; a value of the wrong kind, a value that does not fit its field or a missing
// nested document raises EKorvanBsonError naming the key. What was read before a failure stays read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/SemDataTypes.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "Libraries/QelLib/geometry/Geometry.PointLists.h"
#include "Libraries/QelLib/serial/BSON.h"

QEL_DECLARE_EXCEPTION(EKorvanBsonError, EKorvanException);

// Figure codes of vector images and their texts.
enum TFigureCode : int32_t {
  fcRect = 1, fcEllipse = 2, fcLine = 3, fcPolygon = 4, fcText = 5, fcPicture = 6, fcGrid = 7, fcMap = 100
};

// Enumeration texts, read case-sensitively (topology reactions ignoring case). A text not in the list reads
// as the enumeration's value 0 unless said otherwise.
class TStringSerializer {
public:
  TStringSerializer() = delete;

  static std::string TPenStyleToString(TPenStyleIndex aValue);
  static TPenStyleIndex TPenStyleFromString(std::string_view aText);
  static std::string TPenModeToString(TPenModeIndex aValue);
  static TPenModeIndex TPenModeFromString(std::string_view aText);
  static std::string TBrushStyleToString(TBrushStyleIndex aValue);
  static TBrushStyleIndex TBrushStyleFromString(std::string_view aText);
  static std::string TFontPitchToString(TFontPitchIndex aValue);
  static TFontPitchIndex TFontPitchFromString(std::string_view aText);
  // One flag of TFontStyleFlag; an unknown text reads as fsBold.
  static std::string TFontStyleToString(TFontStyleFlag aValue);
  static TFontStyleFlag TFontStyleFromString(std::string_view aText);
  static std::string TPicturePaintMethodToString(TPicturePaintMethod aValue);
  static TPicturePaintMethod TPicturePaintMethodFromString(std::string_view aText);
  static std::string TPaintOrderToString(TPaintOrder aValue);
  static TPaintOrder TPaintOrderFromString(std::string_view aText);
  static std::string TStartingEdgeToString(TStartingEdge aValue);
  static TStartingEdge TStartingEdgeFromString(std::string_view aText);
  static std::string TClosingEdgeToString(TClosingEdge aValue);
  static TClosingEdge TClosingEdgeFromString(std::string_view aText);
  static std::string TAlignmentToString(TAlignment aValue);
  static TAlignment TAlignmentFromString(std::string_view aText);
  // TTopologyReaction; its texts are read ignoring case, an unknown one as trNone. A value outside the
  // list gives "".
  static std::string ToString(TTopologyReaction aValue);
  static TTopologyReaction FromString(std::string_view aText);
  static std::string TTextOrientationToString(TTextOrientation aValue);
  static TTextOrientation TTextOrientationFromString(std::string_view aText);
  static std::string TPictureStretchToString(TPictureStretch aValue);
  static TPictureStretch TPictureStretchFromString(std::string_view aText);
  static std::string THorAlignToString(THorAlign aValue);
  static THorAlign THorAlignFromString(std::string_view aText);
  // vaTop is "Bottom" and vaBottom "Top".
  static std::string TVerAlignToString(TVerAlign aValue);
  static TVerAlign TVerAlignFromString(std::string_view aText);
  // A code outside the list gives "Rect" and an unknown text the code 1 (a rectangle).
  static std::string FigureCodeToString(int32_t aCode);
  static int32_t FigureCodeFromString(std::string_view aText);
  static std::string TPictureGraphicTypeToString(TPictureGraphicType aValue);
  static TPictureGraphicType TPictureGraphicTypeFromString(std::string_view aText);
  static std::string TOriginalRasterSystemToString(TOriginalRasterSystem aValue);
  static TOriginalRasterSystem TOriginalRasterSystemFromString(std::string_view aText);
  static std::string TextPainterHorAlignToString(TextPainterHorAlign aValue);
  static TextPainterHorAlign TextPainterHorAlignFromString(std::string_view aText);
  // tpfVerBottom is "Top" and tpfVerTop "Bottom", which is also what an unknown text reads as.
  static std::string TextPainterVerAlignToString(TextPainterVerAlign aValue);
  static TextPainterVerAlign TextPainterVerAlignFromString(std::string_view aText);
  // Painter kinds 1 "Std", 2 "Text", 3 "Symbol"; anything else raises both ways.
  static std::string TPainterDataTypeIDToString(int32_t anID);
  static int32_t TPainterDataTypeIDFromString(std::string_view aText);
  // A value outside the list gives "".
  static std::string TFormatKindToString(TFormatKind aValue);
  static TFormatKind TFormatKindFromString(std::string_view aText);
  // Layout items 0 "Folder", 1 "Script".
  static std::string TLayoutItemTypeToString(int32_t aValue);
  static int32_t TLayoutItemTypeFromString(std::string_view aText);
  // Module types 1 "ScriptData" to 4 "MenuData"; another value gives "" and an unknown text 0.
  static std::string ModuleTypeToString(int32_t aValue);
  static int32_t ModuleTypeFromString(std::string_view aText);
  static std::string TGridTextFormatHorAlignToString(TGridTextFormatHorAlign aValue);
  static TGridTextFormatHorAlign TGridTextFormatHorAlignFromString(std::string_view aText);
  static std::string TGridTextFormatVerAlignToString(TGridTextFormatVerAlign aValue);
  // An unknown text reads as gtfVerTop.
  static TGridTextFormatVerAlign TGridTextFormatVerAlignFromString(std::string_view aText);
};

// Documents of the small records.
class TSimpleTypeBSONSerializer {
public:
  TSimpleTypeBSONSerializer() = delete;

  static TRef<IBSONObject> TIntPointToBSON(const TPoint& aPoint);
  static void TIntPointFromBSON(const TRef<IBSONObject>& aDoc, TPoint& aPoint);
  static TRef<IBSONObject> TDPointToBSON(const TDPoint& aPoint);
  static void TDPointFromBSON(const TRef<IBSONObject>& aDoc, TDPoint& aPoint);
  // {"Closed", "Points": [point document, ...]}; reading gives a new list.
  static TRef<IBSONObject> TDPointListToBSON(const TDPointList& aList);
  static std::unique_ptr<TDPointList> TDPointListFromBSON(const TRef<IBSONObject>& aDoc);
  // [X, Y, Convexity]: reading takes items 0, 1 and 2 (a shorter array raises the list's index error).
  static TRef<IBSONArray> TDVertexToBSON(const TDVertex& aVertex);
  static void TDVertexFromBSON(const TRef<IBSONArray>& anArray, TDVertex& aVertex);
  // Reading normalises the rectangle.
  static TRef<IBSONObject> TDRectToBSON(const TDRect& aRect);
  static void TDRectFromBSON(const TRef<IBSONObject>& aDoc, TDRect& aRect);
  // {"R", "G", "B"}: the low byte of each.
  static TRef<IBSONObject> TColorToBSON(TColor aColor);
  static void TColorFromBSON(const TRef<IBSONObject>& aDoc, TColor& aColor);
  // Reading takes "Size" and "CharSet" into their 16-bit and 8-bit fields as they fall.
  static TRef<IBSONObject> TFontAttrsExToBSON(const TFontAttrsEx& aFont);
  static void TFontAttrsExFromBSON(const TRef<IBSONObject>& aDoc, TFontAttrsEx& aFont);
  // Transparency level L as the percentage 0 for L = 0, else 110 - 10*L (L = 255, alpha in the colour,
  // gives -2440); a percentage P reads back as 0 for 0, else as the level 11 - P div 10 kept in the byte as
  // it falls (every level but 11, written as 0, reads back as written).
  static TRef<IBSONObject> TBrushAttrsExToBSON(const TBrushAttrsEx& aBrush);
  static void TBrushAttrsExFromBSON(const TRef<IBSONObject>& aDoc, TBrushAttrsEx& aBrush);
  static TRef<IBSONObject> TPenAttrsExToBSON(const TPenAttrsEx& aPen);
  static void TPenAttrsExFromBSON(const TRef<IBSONObject>& aDoc, TPenAttrsEx& aPen);
  // A bound is kept as its absolute value and "Included" true when it is not negative.
  static TRef<IBSONObject> TVisibleRangeToBSON(const TVisibleRange& aRange);
  static void TVisibleRangeFromBSON(const TRef<IBSONObject>& aDoc, TVisibleRange& aRange);
  static TRef<IBSONObject> TGridTextFormatToBSON(const TGridTextFormat& aFormat);
  static void TGridTextFormatFromBSON(const TRef<IBSONObject>& aDoc, TGridTextFormat& aFormat);
  // An array of strings; reading no array gives an empty list, an item that is not a string raises the
  // model's conversion error.
  static TRef<IBSONArray> StringsToBSON(const std::vector<std::string>& aStrings);
  static std::vector<std::string> StringsFromBSON(const TRef<IBSONArray>& anArray);

  // The value under aTag and its Variant type code under aTag + "_vartype". An unsigned 64-bit value above
  // the signed range and an array other than a byte array raise.
  static void VariantToBson(const TVariant& aValue, const TRef<IBSONObject>& aDoc, const std::string& aTag);
  // Reads the written form and the three older forms ("_type", "type", "Type"/"Value"); absent, an
  // unknown type code or a missing value: null.
  static TVariant VariantFromBson(const TRef<IBSONObject>& aDoc, const std::string& aTag);
  // {"List": [{"": value, "_vartype": code}, ...]}; no "List" reads as an empty array, an item that is
  // not a document as an unassigned value.
  static TRef<IBSONObject> VariantArrayToBson(const TVariantDynArray& aValues);
  static TVariantDynArray VariantArrayFromBson(const TRef<IBSONObject>& aDoc);
  // {"Rows": [variant-array document, ...]}; no "Rows" leaves the target as it is.
  static TRef<IBSONObject> VariantTableToBson(const TVariantTable& aTable);
  static void VariantTableFromBson(const TRef<IBSONObject>& aDoc, TVariantTable& aTable);

  static TRef<IBSONObject> SemTableQueryToBson(const TSemTableQuery& aQuery);
  static void SemTableQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTableQuery& aQuery);
  static TRef<IBSONObject> SemTablesQueryToBson(const TSemTablesQuery& aQuery);
  static void SemTablesQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTablesQuery& aQuery);
  static TRef<IBSONObject> SemTableBlobQueryToBson(const TSemTableBlobQuery& aQuery);
  static void SemTableBlobQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTableBlobQuery& aQuery);
  static TRef<IBSONObject> SemTableIDsQueryToBson(const TSemTableIDsQuery& aQuery);
  static void SemTableIDsQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTableIDsQuery& aQuery);
};
