/*
 * Converts map metadata (areas, vector and raster maps, layers, tables with their fields and
 * indexes, painters, styles, projects and relations) to and from BSON documents. The writers build
 * a document key by key, most starting from TMetaDataToBSON for the shared header, and the readers
 * in the anonymous namespace fill an existing object back, starting from ReadHeader; the public
 * FromBSON methods only forward to them. An optional key is read with Has, OptString or OptBool,
 * given the object's current value, so an absent key leaves that value as it was; a required key
 * goes through the BsonRead getters. IDs pass through the IKorvanIDConvertor each call hands down,
 * and some writers pass null instead. TMetaObjectDataBSONWriter picks the writer by visiting the
 * object and adds an "ObjectType" when that writer left none.
 */
#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"

#include <limits>

#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"
#include "KorvanLib/Bson/KorvanData.ModifierBSONSerializer.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"

namespace KorvanBson {

using namespace BsonRead;

// Every optional read below goes through this check. A null document is passed to Fail together
// with the key being looked for.
bool Has(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  if (!aDoc) Fail(aKey, "no document to read");
  return aDoc->HasProperty(aKey);
}

// Returns anInitial when the key is absent. Callers pass the object's own value, so OptString(doc,
// "Name", aData.Name()) on a document without "Name" gives back the old name and the setter
// changes nothing.
std::string OptString(const TRef<IBSONObject>& aDoc, const std::string& aKey, const std::string& anInitial) {
  return Has(aDoc, aKey) ? StringAt(aDoc, aKey) : anInitial;
}

// Same rule as OptString for booleans: an absent key yields anInitial, which callers set to the
// field's current value.
bool OptBool(const TRef<IBSONObject>& aDoc, const std::string& aKey, bool anInitial) {
  return Has(aDoc, aKey) ? BoolAt(aDoc, aKey) : anInitial;
}

// Reads a GUID that was stored as text (the writers use GUIDToString for "Guid" and "ModuleId").
// The key is required through StringAt. "ModuleOwner" is stored with AddGUID instead and is read
// with GuidAt.
TGUID NeedGuidText(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return StringToGUID(StringAt(aDoc, aKey));
}

// Returns item anIndex of the array as a document. Any other BSON type is passed to Fail with the
// array key and a message such as "item 3 is not a document".
TRef<IBSONObject> NeedItemObject(const TRef<IBSONArray>& anArray, int32_t anIndex,
                                 const std::string& anArrayKey) {
  TRef<IBSONValue> item = anArray->Items(anIndex);
  // AsBSONObject is called only for a kDocument item. Any other type leaves result null, and that
  // null case is what reaches Fail below.
  TRef<IBSONObject> result = item->VType() == kDocument ? item->AsBSONObject() : nullptr;
  if (!result) Fail(anArrayKey, "item " + std::to_string(anIndex) + " is not a document");
  return result;
}

} // namespace KorvanBson

using namespace BsonRead;
using namespace KorvanBson;

namespace {

// A nested document read by aRead.
template <typename F> void ObjectAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, F aRead) {
  // NeedObject makes the nested key required. Where a key is optional, the caller tests Has first,
  // as ReadField does for "RefBook" and ReadProject for "Layout".
  TRef<IBSONObject> doc = NeedObject(aDoc, aKey);
  aRead(doc);
}

using S = TSimpleTypeBSONSerializer;
using M = TKorvanMetaDataBSONSerializer;

// Packs a min and max scale into the "VisibleRange" sub-document that maps, layers and painters
// all share.
TRef<IBSONObject> VisibleRangeToBSON(double aMin, double aMax) {
  return S::TVisibleRangeToBSON({aMin, aMax});
}

// Reads the required "VisibleRange" sub-document. Callers then copy MinScale and MaxScale into
// their VisibleMin and VisibleMax.
TVisibleRange VisibleRangeAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TVisibleRange range;
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aRange) { S::TVisibleRangeFromBSON(aRange, range); });
  return range;
}

// Each of the XAt helpers below starts from a fixed value (zero, or an Init*Attrs result) and lets
// the simple-type reader overwrite it from the nested document. Any part that reader leaves unset
// keeps that starting value.
TDRect RectAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TDRect rect{};
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aRect) { S::TDRectFromBSON(aRect, rect); });
  return rect;
}

// Reads a point with double coordinates; IntPointAt below is the integer counterpart used for the
// tab counts.
TDPoint PointAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TDPoint point{};
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aPoint) { S::TDPointFromBSON(aPoint, point); });
  return point;
}

TPoint IntPointAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TPoint point{};
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aPoint) { S::TIntPointFromBSON(aPoint, point); });
  return point;
}

// A colour starts at 0 before the nested "Color"-style document is read into it.
TColor ColorAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TColor color = 0;
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aColor) { S::TColorFromBSON(aColor, color); });
  return color;
}

// Starts from InitBrushAttrs rather than a zeroed struct, so a brush part the reader does not set
// has the initial brush value.
TBrushAttrsEx BrushAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TBrushAttrsEx brush = InitBrushAttrs();
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aBrush) { S::TBrushAttrsExFromBSON(aBrush, brush); });
  return brush;
}

// Pen counterpart of BrushAt: starts from InitPenAttrs.
TPenAttrsEx PenAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TPenAttrsEx pen = InitPenAttrs();
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aPen) { S::TPenAttrsExFromBSON(aPen, pen); });
  return pen;
}

// Font counterpart of BrushAt: starts from InitFontAttrs.
TFontAttrsEx FontAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TFontAttrsEx font = InitFontAttrs();
  ObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aFont) { S::TFontAttrsExFromBSON(aFont, font); });
  return font;
}

// ---- header

void ReadHeader(TMetaObjectData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // "ID" is required. The qualified TObjectData::SetID call binds to the base-class setter without
  // virtual dispatch, matching the TObjectData::ID() read in TMetaDataToBSON.
  aData.TObjectData::SetID(TKorvanIDSerializer::IDFromBSON("ID", aDoc, aConvertor));
  // TMetaDataToBSON always writes all five header keys. These Has and Opt checks therefore only
  // matter for a document that lacks some of them, and in that case the current values are kept.
  if (Has(aDoc, "OwnerID")) aData.SetOwnerID(TKorvanIDSerializer::IDFromBSON("OwnerID", aDoc, aConvertor));
  aData.SetName(OptString(aDoc, "Name", aData.Name()));
  // "Guid" holds GUID text, which NeedGuidText parses; when the key is absent the current GUID
  // stays.
  if (Has(aDoc, "Guid")) aData.SetGuid(NeedGuidText(aDoc, "Guid"));
  aData.SetIdentity(OptString(aDoc, "Identity", aData.Identity()));
}

// ---- maps, layers, areas

void ReadArea(TAreaData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // "Bounds" is required. The "ObjectType" that the area writer adds is not read back here or by
  // any other reader in this file.
  ReadHeader(aData, aDoc, aConvertor);
  aData.SetBounds(RectAt(aDoc, "Bounds"));
  aData.SetIsClassifier(OptBool(aDoc, "IsClassifier", aData.IsClassifier()));
}

// Shared by the vector and raster map writers: the common header followed by the map's visible
// scale range.
void WriteMapHeader(const TMapData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  M::TMetaDataToBSON(aData, aDoc, aConvertor);
  aDoc->AddObject("VisibleRange", VisibleRangeToBSON(aData.VisibleMin(), aData.VisibleMax()));
}

// Counterpart of WriteMapHeader. Both the header ID and "VisibleRange" are required.
void ReadMapHeader(TMapData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadHeader(aData, aDoc, aConvertor);
  const TVisibleRange range = VisibleRangeAt(aDoc, "VisibleRange");
  aData.SetVisibleMin(range.MinScale);
  aData.SetVisibleMax(range.MaxScale);
}

// Declared ahead because ReadRasterMap uses it and its definition comes further down, next to the
// other transform code.
void ReadTransforms(TTransformData& aList, const TRef<IBSONArray>& anArray);

void ReadRasterMap(TRasterMapData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadMapHeader(aData, aDoc, aConvertor);
  // Every plane-table value lives in the required nested "PlaneTable" document. Each integer pair
  // is read as one TPoint and passed to a two-argument setter as X and Y.
  ObjectAt(aDoc, "PlaneTable", [&](const TRef<IBSONObject>& aTable) {
    aData.SetOffset(PointAt(aTable, "Offset"));
    aData.SetTabSize(PointAt(aTable, "TabSize"));
    const TPoint div = IntPointAt(aTable, "TabDiv");
    aData.SetTabDiv(div.X, div.Y);
    const TPoint step = IntPointAt(aTable, "TabNumStep");
    aData.SetTabNumStep(step.X, step.Y);
    const TPoint start = IntPointAt(aTable, "TabNumStart");
    aData.SetTabNumStart(start.X, start.Y);
    aData.SetColor(ColorAt(aTable, "Color"));
    aData.SetOriginalRasterSystem(
        EnumAt(aTable, "OriginalRasterSystem", TStringSerializer::TOriginalRasterSystemFromString));
    // "MapTransform" is a required array inside "PlaneTable". ReadTransforms clears the raster's
    // list before refilling it, so the stored transforms replace the old ones.
    TRef<IBSONArray> transforms = NeedArray(aTable, "MapTransform");
    ReadTransforms(*aData.MapTransform(), transforms);
  });
}

// Unlike ReadMapHeader, the visible range is read inline here. "RootSectorId" is required, while
// "OwnerID" in the header is optional.
void ReadLayer(TLayerData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadHeader(aData, aDoc, aConvertor);
  const TVisibleRange range = VisibleRangeAt(aDoc, "VisibleRange");
  aData.SetVisibleMin(range.MinScale);
  aData.SetVisibleMax(range.MaxScale);
  aData.SetRootSectorId(TKorvanIDSerializer::IDFromBSON("RootSectorId", aDoc, aConvertor));
  aData.SetObjectNameTemplate(OptString(aDoc, "ObjectNameTemplate", aData.ObjectNameTemplate()));
}

// ---- transforms

// The keys of the item's own kind, whatever the document's "Type" says.
void ReadTransformItem(TTransformItem& anItem, const TRef<IBSONObject>& aDoc) {
  // Dispatch is by the item's own class: a rotation reads "Angle", and any TTransformPointItem
  // reads "X" and "Y". An item of neither class is left unchanged.
  if (auto* rotation = dynamic_cast<TTransformRotationItem*>(&anItem)) {
    rotation->SetAngle(DoubleAt(aDoc, "Angle"));
  } else if (auto* point = dynamic_cast<TTransformPointItem*>(&anItem)) {
    point->SetX(DoubleAt(aDoc, "X"));
    point->SetY(DoubleAt(aDoc, "Y"));
  }
}

void ReadTransforms(TTransformData& aList, const TRef<IBSONArray>& anArray) {
  // Clearing first makes a read replace the list rather than append to it.
  aList.Clear();
  EachItem(anArray, "MapTransform", [&](const TRef<IBSONObject>& aDoc) {
    // "Type" is required and picks the class through CreateTransformItemByType; the writer emits
    // "R", "T", "S" or "Shear". The unique_ptr then moves the item into the list.
    std::unique_ptr<TTransformItem> item = CreateTransformItemByType(StringAt(aDoc, "Type"));
    ReadTransformItem(*item, aDoc);
    aList.Add(std::move(item));
  });
}

// ---- fields and indexes

void ReadField(TFieldData& aField, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // "ID", "Name", "Caption", "DataType", "DataSize" and "Required" are required. The other keys
  // are optional and mirror WriteField, which leaves several of them out when they hold their
  // default.
  aField.SetID(TKorvanIDSerializer::IDFromBSON("ID", aDoc, aConvertor));
  aField.SetName(StringAt(aDoc, "Name"));
  aField.SetCaption(StringAt(aDoc, "Caption"));
  aField.SetDataType(StringAt(aDoc, "DataType"));
  aField.SetDataSize(IntAt(aDoc, "DataSize"));
  aField.SetDataRequired(OptBool(aDoc, "DataRequired", aField.DataRequired()));
  aField.SetDescription(OptString(aDoc, "Description", aField.Description()));
  aField.SetIsReadOnly(OptBool(aDoc, "ReadOnly", aField.IsReadOnly()));
  aField.SetIsExpression(OptBool(aDoc, "IsExpression", aField.IsExpression()));
  aField.SetExpression(OptString(aDoc, "Expression", aField.Expression()));
  // "DefaultValue" is read only together with "IsDefaultValue", just as WriteField writes the pair
  // only when the flag is set. Without the flag both values keep what the field already had.
  if (Has(aDoc, "IsDefaultValue")) {
    aField.SetIsDefaultValue(BoolAt(aDoc, "IsDefaultValue"));
    aField.SetDefaultValue(S::VariantFromBson(aDoc, "DefaultValue"));
  }
  aField.SetRequired(BoolAt(aDoc, "Required"));
  // Precision is reset before the optional read because WriteField omits a zero precision. For
  // example, a field holding 4 that is read from a document without "Precision" ends at 0, not 4.
  aField.SetPrecision(0);
  if (Has(aDoc, "Precision")) aField.SetPrecision(IntAt(aDoc, "Precision"));
  // The reference book is cleared for the same reason: WriteField writes "RefBook" only when
  // RefBookID is not empty, so an absent key means no reference book.
  aField.ClearRefBook();
  if (Has(aDoc, "RefBook")) {
    ObjectAt(aDoc, "RefBook", [&](const TRef<IBSONObject>& aRefBook) {
      aField.SetRefBookID(TKorvanIDSerializer::IDFromBSON("ID", aRefBook, aConvertor));
      aField.SetRefBookKeyField(StringAt(aRefBook, "KeyField"));
      // Inside "RefBook", the "ID", "KeyField" and "DisplayFields" keys are all required.
      TRef<IBSONArray> display = NeedArray(aRefBook, "DisplayFields");
      aField.SetRefBookDisplayFields(S::StringsFromBSON(display));
    });
  }
}

// Writes into a document the caller supplies. ToBSON clears that document first, and
// TFieldDataListToBSON passes freshly appended ones.
void WriteField(const TFieldData& aField, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  TKorvanIDSerializer::IDToBSON(aField.ID(), "ID", aConvertor, aDoc);
  aDoc->AddString("Name", aField.Name());
  aDoc->AddString("Caption", aField.Caption());
  aDoc->AddString("DataType", aField.DataType());
  aDoc->AddInteger("DataSize", aField.DataSize());
  aDoc->AddBoolean("DataRequired", aField.DataRequired());
  aDoc->AddString("Description", aField.Description());
  // Only a true flag or a non-empty expression is written. ReadField reads an omitted one back as
  // the target field's current value.
  if (aField.IsReadOnly()) aDoc->AddBoolean("ReadOnly", true);
  if (aField.IsExpression()) aDoc->AddBoolean("IsExpression", true);
  if (!aField.Expression().empty()) aDoc->AddString("Expression", aField.Expression());
  // The default value goes through VariantToBson under "DefaultValue" only while IsDefaultValue is
  // true, so the reader finds the two keys together.
  if (aField.IsDefaultValue()) {
    aDoc->AddBoolean("IsDefaultValue", true);
    S::VariantToBson(aField.DefaultValue(), aDoc, "DefaultValue");
  }
  aDoc->AddBoolean("Required", aField.Required());
  // A zero precision is left out, which matches ReadField resetting precision to 0 before its
  // optional read.
  if (aField.Precision() != 0) aDoc->AddInteger("Precision", aField.Precision());
  // An empty RefBookID means the field has no reference book, and then no "RefBook" sub-document
  // is written.
  if (!aField.RefBookID().IsEmpty()) {
    TRef<IBSONObject> refBook = aDoc->AddObject("RefBook", nullptr);
    TKorvanIDSerializer::IDToBSON(aField.RefBookID(), "ID", aConvertor, refBook);
    refBook->AddString("KeyField", aField.RefBookKeyField());
    refBook->AddArray("DisplayFields", S::StringsToBSON(aField.RefBookDisplayFields()));
  }
}

// The names of a comma text: a name ends at a comma or a blank (a character up to the space), blanks
// between names are skipped, a name in double quotes keeps its blanks and commas (a doubled quote
// inside stands for one), and a comma at the very end gives a last empty name.
std::vector<std::string> SplitFieldNames(std::string_view aText) {
  // Every byte up to and including the space counts as a blank, so tabs and line breaks also
  // separate names.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::vector<std::string> names;
  size_t i = 0;
  const size_t n = aText.size();
  // Leading blanks are skipped, so an empty or all-blank text yields an empty list.
  while (i < n && isBlank(aText[i]))
    ++i;
  while (i < n) {
    std::string name;
    // A quoted name runs to the closing quote, and a doubled quote adds one quote character. An
    // unterminated quote takes the rest of the text as the name.
    if (aText[i] == '"') {
      for (++i; i < n; ++i) {
        if (aText[i] != '"') {
          name += aText[i];
        } else if (i + 1 < n && aText[i + 1] == '"') {
          name += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      // An unquoted name stops at the first blank or comma; when it starts on a comma it is empty.
      // For example, "A,,B" gives "A", "", "B".
      const size_t start = i;
      while (i < n && !isBlank(aText[i]) && aText[i] != ',')
        ++i;
      name = aText.substr(start, i - start);
    }
    names.push_back(std::move(name));
    // Skips blanks, then at most one comma and the blanks after it. For example, A, "B C" ,D
    // splits into A, B C and D, and "A B" splits into A and B because the blank alone ends a name.
    while (i < n && isBlank(aText[i]))
      ++i;
    if (i < n && aText[i] == ',') {
      // Only a comma that is the very last character adds an empty name: "A," gives "A" and "".
      // "A, " gives just "A", because blanks follow the comma.
      if (i + 1 == n) names.emplace_back();
      do
        ++i;
      while (i < n && isBlank(aText[i]));
    }
  }
  return names;
}

// TIndexData keeps its field names as one comma text. That text is split here into a BSON string
// array.
void WriteIndex(const TIndexData& anIndex, const TRef<IBSONObject>& aDoc) {
  aDoc->AddArray("FieldNames", S::StringsToBSON(SplitFieldNames(anIndex.FieldNames())));
  aDoc->AddBoolean("Primary", anIndex.Primary());
  aDoc->AddBoolean("Unique", anIndex.Unique());
}

// Joins the array back with bare commas, adding no quotes or spaces; for example, ["A","B"]
// becomes "A,B". "FieldNames", "Primary" and "Unique" are all required.
void ReadIndex(TIndexData& anIndex, const TRef<IBSONObject>& aDoc) {
  TRef<IBSONArray> names = NeedArray(aDoc, "FieldNames");
  std::string joined;
  const std::vector<std::string> list = S::StringsFromBSON(names);
  for (size_t i = 0; i < list.size(); ++i)
    joined += (i ? "," : "") + list[i];
  anIndex.SetFieldNames(std::move(joined));
  anIndex.SetPrimary(BoolAt(aDoc, "Primary"));
  anIndex.SetUnique(BoolAt(aDoc, "Unique"));
}

// ---- tables

void WriteTable(const TTableData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  M::TMetaDataToBSON(aData, aDoc, aConvertor);
  aDoc->AddString("TableName", aData.TableName());
  TRef<IBSONArray> fields = aDoc->AddArray("Fields", nullptr);
  M::TFieldDataListToBSON(aData.Fields(), fields, aConvertor);
  TRef<IBSONArray> indexes = aDoc->AddArray("Indexes", nullptr);
  // Each index goes into a fresh object appended to the "Indexes" array.
  for (int32_t i = 0; i < aData.Indexes().Count(); ++i)
    M::ToBSON(*aData.Indexes().GetItem(i), indexes->AddObject(nullptr));
}

// Replaces the list: it is cleared, and each document in the array yields a new TFieldData filled
// by ReadField.
void ReadFields(TFieldDataList& aList, const TRef<IBSONArray>& anArray, IKorvanIDConvertor* aConvertor) {
  aList.Clear();
  EachItem(anArray, "Fields", [&](const TRef<IBSONObject>& aDoc) {
    TRef<TFieldData> field = MakeRef<TFieldData>();
    ReadField(*field, aDoc, aConvertor);
    aList.Add(field.Get());
  });
}

// "TableName", "Fields" and "Indexes" are required, and both lists are cleared before they are
// refilled.
void ReadTable(TTableData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadHeader(aData, aDoc, aConvertor);
  aData.SetTableName(StringAt(aDoc, "TableName"));
  TRef<IBSONArray> fields = NeedArray(aDoc, "Fields");
  ReadFields(aData.Fields(), fields, aConvertor);
  TRef<IBSONArray> indexes = NeedArray(aDoc, "Indexes");
  aData.Indexes().Clear();
  EachItem(indexes, "Indexes", [&](const TRef<IBSONObject>& aDocument) {
    TRef<TIndexData> index = MakeRef<TIndexData>();
    ReadIndex(*index, aDocument);
    aData.Indexes().Add(index.Get());
  });
}

// Ordinal 1 when the text under aKey is aSecond ignoring case; an absent key or any other text gives 0.
template <class E>
E SecondOfTwo(const TRef<IBSONObject>& aDoc, const std::string& aKey, const char* aSecond) {
  // SameText compares without regard to case, so "linkonetomany" also gives ordinal 1.
  return SameText(StringAt(aDoc, aKey), aSecond) ? static_cast<E>(1) : static_cast<E>(0);
}

void ReadSemTable(TSemTableData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadTable(aData, aDoc, aConvertor);
  // "LinkOneToMany" maps to ordinal 1. Every other text, including the writer's "LinkOneToOne",
  // maps to 0.
  aData.SetLinkType(SecondOfTwo<TSemTableLinkType>(aDoc, "LinkType", "LinkOneToMany"));
}

void ReadRefBook(TRefBookData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadTable(aData, aDoc, aConvertor);
  // For a reference book, "Type" holds text ("External" or "Internal"), whereas map and layer
  // documents store an integer under "Type". "External" gives ordinal 1 and anything else gives 0.
  aData.SetRefBookType(SecondOfTwo<TRefBookType>(aDoc, "Type", "External"));
  aData.SetGroupName(OptString(aDoc, "GroupName", aData.GroupName()));
}

void ReadDbTable(TDbTableData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadTable(aData, aDoc, aConvertor);
  // "TableType", "ModuleOwner" and "ACL" are optional. "ModuleOwner" is read with GuidAt because
  // DbTableDataToBSON stores it as a BSON GUID rather than as text.
  aData.SetTableType(OptOrdinal(aDoc, "TableType", aData.TableType()));
  if (Has(aDoc, "ModuleOwner")) aData.SetModuleOwner(GuidAt(aDoc, "ModuleOwner"));
  if (Has(aDoc, "ACL")) aData.SetACL(IntAt(aDoc, "ACL"));
}

// ---- painters and styles

void WritePainter(const TPainterData& aPainter, const TRef<IBSONObject>& aDoc) {
  // Only TypeID 1 to 3 has a "Type" text, and any other value raises EKorvanBsonError. The target
  // is cleared after this check, so a rejected painter leaves the target untouched.
  const int32_t type = aPainter.TypeID();
  if (type < 1 || type > 3) throw EKorvanBsonError("Не найден соответствующий тип PainterData");
  aDoc->Clear();
  aDoc->AddString("Type", TStringSerializer::TPainterDataTypeIDToString(type));
  aDoc->AddString("Name", aPainter.Name());
  aDoc->AddObject("VisibleRange", VisibleRangeToBSON(aPainter.VisibleMin(), aPainter.VisibleMax()));
  // Only a disabled painter writes "Enabled". ReadPainter keeps the current value when the key is
  // absent.
  if (!aPainter.Enabled()) aDoc->AddBoolean("Enabled", false);
  // The painter's class decides which extra keys follow, while TypeID alone decided the "Type"
  // text. A class outside the three raises EKorvanBsonError after the common keys are already in
  // aDoc.
  if (auto* std = dynamic_cast<const TStdPainterData*>(&aPainter)) {
    M::TStdPainterDataToBSON(*std, aDoc);
  } else if (auto* text = dynamic_cast<const TTextPainterData*>(&aPainter)) {
    aDoc->AddObject("FontAttrs", S::TFontAttrsExToBSON(text->FontAttrs));
    aDoc->AddString("Text", text->Text);
    // Alignment, opacity and the pen-and-brush flag go into a nested "TextFormat" document, which
    // ReadPainter requires.
    TRef<IBSONObject> format = aDoc->AddObject("TextFormat", nullptr);
    format->AddString("HorAlign", TStringSerializer::TextPainterHorAlignToString(text->HorAlign));
    format->AddString("VerAlign", TStringSerializer::TextPainterVerAlignToString(text->VerAlign));
    format->AddBoolean("Opaque", text->Opaque);
    format->AddBoolean("UsePenAndBrush", text->UsePenAndBrush);
    aDoc->AddObject("BackColor", S::TColorToBSON(text->BackColor));
    aDoc->AddObject("BrushAttrs", S::TBrushAttrsExToBSON(text->BrushAttrs));
    aDoc->AddObject("PenAttrs", S::TPenAttrsExToBSON(text->PenAttrs));
  } else if (auto* symbol = dynamic_cast<const TSymbolPainterData*>(&aPainter)) {
    // Symbol painters store their picture as a nested "Picture" document written by the
    // vector-image serializer. "Oriented" appears only when it is true.
    aDoc->AddDouble("PictureZoomScale", symbol->PictureZoomScale());
    TKorvanVectImagesDataBSONSerializer::ToBSON(symbol->Picture(), aDoc->AddObject("Picture", nullptr));
    aDoc->AddString("PaintMethod", TStringSerializer::TPicturePaintMethodToString(symbol->PaintMethod()));
    aDoc->AddBoolean("IgnorePictureZoomScaleForFontSizesAndLineWidths",
                     symbol->IgnorePictureZoomScaleForFontSizesAndLineWidths());
    if (symbol->IsOriented()) aDoc->AddBoolean("Oriented", true);
  } else {
    throw EKorvanBsonError("Не найден соответствующий тип PainterData");
  }
}

// Both attribute documents are required. Each one replaces the painter's whole attribute struct,
// starting from the Init*Attrs defaults.
void ReadStdPainter(TStdPainterData& aPainter, const TRef<IBSONObject>& aDoc) {
  aPainter.BrushAttrs = BrushAt(aDoc, "BrushAttrs");
  aPainter.PenAttrs = PenAt(aDoc, "PenAttrs");
}

// The painter as the kind of its document's "Type"; a painter of another kind raises the invalid
// type-cast error.
template <class T> T& PainterOfKind(TPainterData& aPainter) {
  auto* painter = dynamic_cast<T*>(&aPainter);
  if (!painter) throw EInvalidCast("Invalid class typecast");
  return *painter;
}

void ReadPainter(TPainterData& aPainter, const TRef<IBSONObject>& aDoc) {
  // The "Type" text picks the expected class, and PainterOfKind raises EInvalidCast when aPainter
  // is of a different class. ReadPainters avoids that mismatch by creating each painter from the
  // same "Type".
  const int32_t type = EnumAt(aDoc, "Type", TStringSerializer::TPainterDataTypeIDFromString);
  aPainter.SetName(StringAt(aDoc, "Name"));
  const TVisibleRange range = VisibleRangeAt(aDoc, "VisibleRange");
  aPainter.SetVisibleMin(range.MinScale);
  aPainter.SetVisibleMax(range.MaxScale);
  aPainter.SetEnabled(OptBool(aDoc, "Enabled", aPainter.Enabled()));
  // Type 1 is a standard painter and 2 a text painter. Any other value falls through to the symbol
  // branch below.
  if (type == 1) {
    ReadStdPainter(PainterOfKind<TStdPainterData>(aPainter), aDoc);
  } else if (type == 2) {
    TTextPainterData* text = &PainterOfKind<TTextPainterData>(aPainter);
    text->FontAttrs = FontAt(aDoc, "FontAttrs");
    text->Text = StringAt(aDoc, "Text");
    // All four "TextFormat" keys are required, matching what WritePainter always writes.
    ObjectAt(aDoc, "TextFormat", [&](const TRef<IBSONObject>& aFormat) {
      text->HorAlign = EnumAt(aFormat, "HorAlign", TStringSerializer::TextPainterHorAlignFromString);
      text->VerAlign = EnumAt(aFormat, "VerAlign", TStringSerializer::TextPainterVerAlignFromString);
      text->Opaque = BoolAt(aFormat, "Opaque");
      text->UsePenAndBrush = BoolAt(aFormat, "UsePenAndBrush");
    });
    text->BackColor = ColorAt(aDoc, "BackColor");
    text->BrushAttrs = BrushAt(aDoc, "BrushAttrs");
    text->PenAttrs = PenAt(aDoc, "PenAttrs");
  } else {
    TSymbolPainterData* symbol = &PainterOfKind<TSymbolPainterData>(aPainter);
    symbol->SetPictureZoomScale(DoubleAt(aDoc, "PictureZoomScale"));
    // The picture is read in place into the painter's existing Picture object.
    ObjectAt(aDoc, "Picture", [&](const TRef<IBSONObject>& aPicture) {
      TKorvanVectImagesDataBSONSerializer::FromBSON(symbol->Picture(), aPicture);
    });
    symbol->SetPaintMethod(EnumAt(aDoc, "PaintMethod", TStringSerializer::TPicturePaintMethodFromString));
    symbol->SetIgnorePictureZoomScaleForFontSizesAndLineWidths(
        BoolAt(aDoc, "IgnorePictureZoomScaleForFontSizesAndLineWidths"));
    // "Oriented" is optional because WritePainter writes it only when it is true.
    symbol->SetIsOriented(OptBool(aDoc, "Oriented", symbol->IsOriented()));
  }
}

// Replaces the list. Each item's "Type" is read once here to create a painter of the matching
// class, narrowed to int16_t for CreatePainter, and again inside ReadPainter to choose the keys.
void ReadPainters(TPainterDataList& aList, const TRef<IBSONArray>& anArray) {
  aList.Clear();
  EachItem(anArray, "Painters", [&](const TRef<IBSONObject>& aDoc) {
    const int32_t type = EnumAt(aDoc, "Type", TStringSerializer::TPainterDataTypeIDFromString);
    TRef<TPainterData> painter = TPainterDataList::CreatePainter(static_cast<int16_t>(type));
    ReadPainter(*painter, aDoc);
    aList.Add(painter.Get());
  });
}

// "GeometryType", "ShapeKind", "IsMultiShape" and "IsArcsEnabled" are optional. "DefineGeometry",
// "PaintOrder", the "Constraints" document with its "UI" and "Creation" sub-documents, and
// "Painters" are required.
void ReadStyle(TStyleData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadHeader(aData, aDoc, aConvertor);
  TStyleInfo& info = aData.StyleInfo();
  info.GeometryType = OptOrdinal(aDoc, "GeometryType", info.GeometryType);
  info.ShapeKind = OptOrdinal(aDoc, "ShapeKind", info.ShapeKind);
  info.IsMultiShape = OptBool(aDoc, "IsMultiShape", info.IsMultiShape);
  info.IsArcsEnabled = OptBool(aDoc, "IsArcsEnabled", info.IsArcsEnabled);
  info.DefineGeometry = BoolAt(aDoc, "DefineGeometry");
  info.PaintOrder = EnumAt(aDoc, "PaintOrder", TStringSerializer::TPaintOrderFromString);
  ObjectAt(aDoc, "Constraints", [&](const TRef<IBSONObject>& aConstraints) {
    info.MinPointCount = IntAt(aConstraints, "MinPointCount");
    info.MaxPointCount = IntAt(aConstraints, "MaxPointCount");
    ObjectAt(aConstraints, "UI", [&](const TRef<IBSONObject>& anUI) {
      info.CreationMenu = BoolAt(anUI, "CreationMenu");
      info.AddShapeMenu = BoolAt(anUI, "AddShapeMenu");
      info.ChangeStyleMenu = BoolAt(anUI, "ChangeStyleMenu");
    });
    ObjectAt(aConstraints, "Creation", [&](const TRef<IBSONObject>& aCreation) {
      info.CreationStartingEdge =
          EnumAt(aCreation, "StartingEdge", TStringSerializer::TStartingEdgeFromString);
      info.CreationClosingEdge = EnumAt(aCreation, "ClosingEdge", TStringSerializer::TClosingEdgeFromString);
      info.CreationStartingOrtho = BoolAt(aCreation, "StartingOrtho");
      info.CreationClosingOrtho = BoolAt(aCreation, "ClosingOrtho");
    });
  });
  // The style's painter list is cleared and rebuilt from the required "Painters" array.
  TRef<IBSONArray> painters = NeedArray(aDoc, "Painters");
  ReadPainters(aData.Painters(), painters);
}

// ---- projects

TRef<IBSONObject> ViewOrderItemToBSON(const TViewOrderItemData& anItem) {
  // Builds a standalone document that the project writer then attaches under "ViewOrder",
  // "SelectedItems" or "Properties".
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("Owner", anItem.Owner());
  doc->AddArray("ListID", S::StringsToBSON(anItem.ListID()));
  return doc;
}

// The ids are appended to those the item holds.
void ReadViewOrderItem(TViewOrderItemData& anItem, const TRef<IBSONObject>& aDoc) {
  // "Owner" and "ListID" are both required.
  anItem.SetOwner(StringAt(aDoc, "Owner"));
  TTypesBSONSerializer::FromBSON("ListID", anItem.ListID(), aDoc);
}

TRef<IBSONObject> ViewOrderToBSON(const TViewOrderData& anOrder) {
  // Each item in the order becomes its own document in the "Items" array.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TRef<IBSONArray> items = doc->AddArray("Items", nullptr);
  for (int32_t i = 0; i < anOrder.Count(); ++i)
    items->AddObject(ViewOrderItemToBSON(*anOrder.GetItem(i)));
  return doc;
}

void ReadViewOrder(TViewOrderData& anOrder, const TRef<IBSONObject>& aDoc) {
  // The array is fetched before the order is cleared. Each document then gets a new entry from
  // anOrder.Add(), which is filled in place.
  TRef<IBSONArray> items = NeedArray(aDoc, "Items");
  anOrder.Clear();
  EachItem(items, "Items",
           [&](const TRef<IBSONObject>& anItem) { ReadViewOrderItem(*anOrder.Add(), anItem); });
}

void ReadProject(TProjectData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // "ProjectType", "UserID", "Locked", "Layout" and "ModuleId" are optional, and an absent one
  // keeps the current value.
  ReadHeader(aData, aDoc, aConvertor);
  aData.SetProjectType(OptOrdinal(aDoc, "ProjectType", aData.ProjectType()));
  if (Has(aDoc, "UserID")) aData.SetUserID(TKorvanIDSerializer::IDFromBSON("UserID", aDoc, aConvertor));
  aData.SetLocked(OptBool(aDoc, "Locked", aData.Locked()));
  TProjectLayoutData& layout = aData.Layout();
  // "Layout" as a whole is optional, but when it is present "ViewOrder", "SelectedItems" and
  // "Properties" are all required. The two view orders are cleared and refilled, while
  // SelectedItems is a single item whose ids are appended.
  if (Has(aDoc, "Layout")) {
    ObjectAt(aDoc, "Layout", [&](const TRef<IBSONObject>& aLayout) {
      ObjectAt(aLayout, "ViewOrder",
               [&](const TRef<IBSONObject>& anOrder) { ReadViewOrder(layout.ViewOrder(), anOrder); });
      ObjectAt(aLayout, "SelectedItems",
               [&](const TRef<IBSONObject>& anItem) { ReadViewOrderItem(layout.SelectedItems(), anItem); });
      ObjectAt(aLayout, "Properties",
               [&](const TRef<IBSONObject>& anOrder) { ReadViewOrder(layout.Properties(), anOrder); });
    });
  }
  // "ModuleId" is GUID text, written by GUIDToString in the project writer.
  if (Has(aDoc, "ModuleId")) aData.SetModuleID(NeedGuidText(aDoc, "ModuleId"));
}

// ---- relations

void WriteRelation(const TRelationData& aData, const TRef<IBSONObject>& aDoc,
                   IKorvanIDConvertor* aConvertor) {
  // The relation type is written as a plain integer. ReadRelation reads it back through
  // NeedOrdinal as a TKorvanRelationType.
  M::TMetaDataToBSON(aData, aDoc, aConvertor);
  aDoc->AddInteger("RelationType", aData.RelationType());
  TKorvanIDSerializer::IDToBSON(aData.ObjectID1(), "ObjectId1", aConvertor, aDoc);
  TKorvanIDSerializer::IDToBSON(aData.ObjectID2(), "ObjectId2", aConvertor, aDoc);
  aDoc->AddDouble("Measure", aData.Measure());
}

// "RelationType", "ObjectId1", "ObjectId2" and "Measure" are all required on top of the header.
void ReadRelation(TRelationData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  ReadHeader(aData, aDoc, aConvertor);
  aData.SetRelationType(NeedOrdinal<TKorvanRelationType>(aDoc, "RelationType"));
  aData.SetObjectID1(TKorvanIDSerializer::IDFromBSON("ObjectId1", aDoc, aConvertor));
  aData.SetObjectID2(TKorvanIDSerializer::IDFromBSON("ObjectId2", aDoc, aConvertor));
  aData.SetMeasure(DoubleAt(aDoc, "Measure"));
}

void ReadTopoRelation(TTopoRelationData& aData, const TRef<IBSONObject>& aDoc,
                      IKorvanIDConvertor* aConvertor) {
  // A topology relation is a relation plus two required reaction ordinals, stored as integers by
  // its writer.
  ReadRelation(aData, aDoc, aConvertor);
  aData.SetReaction1(NeedOrdinal<TTopologyReaction>(aDoc, "Reaction1"));
  aData.SetReaction2(NeedOrdinal<TTopologyReaction>(aDoc, "Reaction2"));
}

} // namespace

// ---- TKorvanMetaDataBSONSerializer

void TKorvanMetaDataBSONSerializer::TMetaDataToBSON(const TMetaObjectData& aData,
                                                    const TRef<IBSONObject>& aDoc,
                                                    IKorvanIDConvertor* aConvertor) {
  // All five header keys are always written, including "OwnerID" and "Guid". ReadHeader treats
  // these two as optional.
  TKorvanIDSerializer::IDToBSON(aData.TObjectData::ID(), "ID", aConvertor, aDoc);
  TKorvanIDSerializer::IDToBSON(aData.OwnerID(), "OwnerID", aConvertor, aDoc);
  aDoc->AddString("Name", aData.Name());
  // Stored as text rather than as a BSON GUID, so it is read back through NeedGuidText.
  aDoc->AddString("Guid", GUIDToString(aData.Guid()));
  aDoc->AddString("Identity", aData.Identity());
}

void TKorvanMetaDataBSONSerializer::TMetaDataFromBSON(TMetaObjectData& aData, const TRef<IBSONObject>& aDoc,
                                                      IKorvanIDConvertor* aConvertor) {
  // Only forwards to ReadHeader, so a header is read the same way here as inside every object
  // reader.
  ReadHeader(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TAreaData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  // An area carries "ObjectType" but, unlike the maps and layers, no integer "Type".
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TMetaDataToBSON(aData, doc, aConvertor);
  doc->AddObject("Bounds", S::TDRectToBSON(aData.Bounds()));
  doc->AddInteger("ObjectType", kotArea);
  doc->AddBoolean("IsClassifier", aData.IsClassifier());
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TAreaData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadArea(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TVectorMapData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  WriteMapHeader(aData, doc, aConvertor);
  // Maps and layers store their kind twice, under "ObjectType" and "Type". No reader in this file
  // reads either key back.
  doc->AddInteger("ObjectType", kotVectorMap);
  doc->AddInteger("Type", kotVectorMap);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TVectorMapData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadMapHeader(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TRasterMapData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  WriteMapHeader(aData, doc, aConvertor);
  // The plane-table sub-document has exactly the layout that ReadRasterMap reads.
  TRef<IBSONObject> table = doc->AddObject("PlaneTable", nullptr);
  table->AddObject("Offset", S::TDPointToBSON(aData.Offset()));
  table->AddObject("TabSize", S::TDPointToBSON(aData.TabSize()));
  table->AddObject("TabDiv", S::TIntPointToBSON(aData.TabDiv()));
  table->AddObject("TabNumStep", S::TIntPointToBSON(aData.TabNumStep()));
  table->AddObject("TabNumStart", S::TIntPointToBSON(aData.TabNumStart()));
  table->AddObject("Color", S::TColorToBSON(aData.Color()));
  table->AddString("OriginalRasterSystem",
                   TStringSerializer::TOriginalRasterSystemToString(aData.OriginalRasterSystem()));
  // The "MapTransform" array is created empty and then filled by the transform-list ToBSON, which
  // clears it again before appending.
  ToBSON(*aData.MapTransform(), table->AddArray("MapTransform", nullptr));
  doc->AddInteger("ObjectType", kotRasterMap);
  doc->AddInteger("Type", kotRasterMap);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TRasterMapData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadRasterMap(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TLayerData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TMetaDataToBSON(aData, doc, aConvertor);
  doc->AddObject("VisibleRange", VisibleRangeToBSON(aData.VisibleMin(), aData.VisibleMax()));
  TKorvanIDSerializer::IDToBSON(aData.RootSectorId(), "RootSectorId", aConvertor, doc);
  doc->AddString("ObjectNameTemplate", aData.ObjectNameTemplate());
  doc->AddInteger("ObjectType", kotLayer);
  doc->AddInteger("Type", kotLayer);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TLayerData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadLayer(aData, aDoc, aConvertor);
}

TRef<IBSONArray> TKorvanMetaDataBSONSerializer::ToBSON(const TTransformData& aList,
                                                       const TRef<IBSONArray>& aTarget) {
  // Clearing first means a reused target array holds only this list's items.
  aTarget->Clear();
  for (int32_t i = 0; i < aList.Count(); ++i)
    ToBSON(*aList.Items(i), aTarget->AddObject(nullptr));
  return aTarget;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TTransformData& aList, const TRef<IBSONArray>& anArray) {
  // A null array is passed to Fail with the "MapTransform" key before ReadTransforms is reached.
  if (!anArray) Fail("MapTransform", "no array to read");
  ReadTransforms(aList, anArray);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TTransformItem& anItem,
                                                        const TRef<IBSONObject>& aTarget) {
  aTarget->Clear();
  // A rotation is written as "R" with "Angle". Point items get "T", "S" or "Shear" according to
  // their exact class, followed by "X" and "Y".
  if (auto* rotation = dynamic_cast<const TTransformRotationItem*>(&anItem)) {
    aTarget->AddString("Type", "R");
    aTarget->AddDouble("Angle", rotation->Angle());
    return aTarget;
  }
  const auto* point = dynamic_cast<const TTransformPointItem*>(&anItem);
  const char* type = dynamic_cast<const TTransformTranslationItem*>(&anItem) ? "T"
                     : dynamic_cast<const TTransformScalingItem*>(&anItem)   ? "S"
                     : dynamic_cast<const TTransformShearItem*>(&anItem)     ? "Shear"
                                                                             : nullptr;
  // Anything that is not a TTransformPointItem, or not one of the three named classes, raises
  // EKorvanBsonError naming its ClassName. The target has already been cleared at that point.
  if (!point || !type)
    throw EKorvanBsonError(std::string("TTransformData.ToBSON не известный тип элемента \"") +
                           anItem.ClassName() + "\"");
  aTarget->AddString("Type", type);
  aTarget->AddDouble("X", point->X());
  aTarget->AddDouble("Y", point->Y());
  return aTarget;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TTransformItem& anItem, const TRef<IBSONObject>& aDoc) {
  ReadTransformItem(anItem, aDoc);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TFieldData& aField,
                                                        const TRef<IBSONObject>& aTarget,
                                                        IKorvanIDConvertor* aConvertor) {
  // Clears the target so the field's keys replace whatever it held, because WriteField only adds
  // keys.
  aTarget->Clear();
  WriteField(aField, aTarget, aConvertor);
  return aTarget;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TFieldData& aField, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadField(aField, aDoc, aConvertor);
}

void TKorvanMetaDataBSONSerializer::TFieldDataListToBSON(const TFieldDataList& aList,
                                                         const TRef<IBSONArray>& anArray,
                                                         IKorvanIDConvertor* aConvertor) {
  // Appends one fresh object per field without clearing the array first, unlike the transform and
  // painter list writers.
  for (int32_t i = 0; i < aList.Count(); ++i)
    WriteField(*aList.GetItem(i), anArray->AddObject(nullptr), aConvertor);
}

void TKorvanMetaDataBSONSerializer::TFieldDataListFromBSON(TFieldDataList& aList,
                                                           const TRef<IBSONArray>& anArray,
                                                           IKorvanIDConvertor* aConvertor) {
  // A null array is passed to Fail with the "Fields" key before ReadFields clears the list.
  if (!anArray) Fail("Fields", "no array to read");
  ReadFields(aList, anArray, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TIndexData& anIndex,
                                                        const TRef<IBSONObject>& aTarget) {
  // Cleared first, since WriteIndex only adds keys.
  aTarget->Clear();
  WriteIndex(anIndex, aTarget);
  return aTarget;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TIndexData& anIndex, const TRef<IBSONObject>& aDoc) {
  ReadIndex(anIndex, aDoc);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TTableData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  // A plain table gets no "ObjectType" here. TMetaObjectDataBSONWriter::ToBSON supplies it when
  // the table goes through the visitor.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  WriteTable(aData, doc, aConvertor);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TTableData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadTable(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::DbTableDataToBSON(const TDbTableData& aData,
                                                                   IKorvanIDConvertor* aConvertor) {
  // The table part is followed by "ObjectType", "TableType", "ModuleOwner" as a BSON GUID, and
  // "ACL". ReadDbTable treats these extra keys as optional.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  WriteTable(aData, doc, aConvertor);
  doc->AddInteger("ObjectType", kotDbTable);
  doc->AddInteger("TableType", aData.TableType());
  doc->AddGUID("ModuleOwner", aData.ModuleOwner());
  doc->AddInteger("ACL", aData.ACL());
  return doc;
}

void TKorvanMetaDataBSONSerializer::DbTableDataFromBSON(TDbTableData& aData, const TRef<IBSONObject>& aDoc,
                                                        IKorvanIDConvertor* aConvertor) {
  ReadDbTable(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TSemTableData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  WriteTable(aData, doc, aConvertor);
  // Any link type other than stLinkOneToMany is written as "LinkOneToOne".
  doc->AddString("LinkType", aData.LinkType() == stLinkOneToMany ? "LinkOneToMany" : "LinkOneToOne");
  doc->AddInteger("ObjectType", kotSemTable);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TSemTableData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadSemTable(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TRefBookData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  WriteTable(aData, doc, aConvertor);
  // Any reference-book type other than rbExternal is written as "Internal".
  doc->AddString("Type", aData.RefBookType() == rbExternal ? "External" : "Internal");
  doc->AddInteger("ObjectType", kotRefBook);
  doc->AddString("GroupName", aData.GroupName());
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TRefBookData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadRefBook(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TPainterData& aPainter,
                                                        const TRef<IBSONObject>& aTarget) {
  // WritePainter clears the target itself, so this wrapper does not.
  WritePainter(aPainter, aTarget);
  return aTarget;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TPainterData& aPainter, const TRef<IBSONObject>& aDoc) {
  ReadPainter(aPainter, aDoc);
}

void TKorvanMetaDataBSONSerializer::TStdPainterDataToBSON(const TStdPainterData& aPainter,
                                                          const TRef<IBSONObject>& aDoc) {
  aDoc->AddObject("BrushAttrs", S::TBrushAttrsExToBSON(aPainter.BrushAttrs));
  aDoc->AddObject("PenAttrs", S::TPenAttrsExToBSON(aPainter.PenAttrs));
}

void TKorvanMetaDataBSONSerializer::TStdPainterDataFromBSON(TStdPainterData& aPainter,
                                                            const TRef<IBSONObject>& aDoc) {
  ReadStdPainter(aPainter, aDoc);
}

TRef<IBSONArray> TKorvanMetaDataBSONSerializer::ToBSON(const TPainterDataList& aList,
                                                       const TRef<IBSONArray>& aTarget) {
  // Clears the array and then appends one document per painter. The first painter that
  // WritePainter rejects stops the list partway.
  aTarget->Clear();
  for (int32_t i = 0; i < aList.Count(); ++i)
    WritePainter(*aList.GetItem(i), aTarget->AddObject(nullptr));
  return aTarget;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TPainterDataList& aList, const TRef<IBSONArray>& anArray) {
  if (!anArray) Fail("Painters", "no array to read");
  ReadPainters(aList, anArray);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TStyleData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  // The style's scalar settings come first, then "Constraints" with its nested "UI" and "Creation"
  // documents, laid out as ReadStyle reads them.
  const TStyleInfo& info = aData.StyleInfo();
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TMetaDataToBSON(aData, doc, aConvertor);
  doc->AddInteger("GeometryType", info.GeometryType);
  doc->AddInteger("ShapeKind", info.ShapeKind);
  doc->AddBoolean("IsMultiShape", info.IsMultiShape);
  doc->AddBoolean("IsArcsEnabled", info.IsArcsEnabled);
  doc->AddBoolean("DefineGeometry", info.DefineGeometry);
  doc->AddString("PaintOrder", TStringSerializer::TPaintOrderToString(info.PaintOrder));
  TRef<IBSONObject> constraints = doc->AddObject("Constraints", nullptr);
  constraints->AddInteger("MinPointCount", info.MinPointCount);
  constraints->AddInteger("MaxPointCount", info.MaxPointCount);
  TRef<IBSONObject> ui = constraints->AddObject("UI", nullptr);
  ui->AddBoolean("CreationMenu", info.CreationMenu);
  ui->AddBoolean("AddShapeMenu", info.AddShapeMenu);
  ui->AddBoolean("ChangeStyleMenu", info.ChangeStyleMenu);
  TRef<IBSONObject> creation = constraints->AddObject("Creation", nullptr);
  creation->AddString("StartingEdge", TStringSerializer::TStartingEdgeToString(info.CreationStartingEdge));
  creation->AddString("ClosingEdge", TStringSerializer::TClosingEdgeToString(info.CreationClosingEdge));
  creation->AddBoolean("StartingOrtho", info.CreationStartingOrtho);
  creation->AddBoolean("ClosingOrtho", info.CreationClosingOrtho);
  // Painters are written through the list ToBSON into a fresh "Painters" array.
  ToBSON(aData.Painters(), doc->AddArray("Painters", nullptr));
  doc->AddInteger("ObjectType", kotStyle);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TStyleData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadStyle(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TProjectData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TMetaDataToBSON(aData, doc, aConvertor);
  doc->AddInteger("ProjectType", aData.ProjectType());
  // "UserID" and "Layout" are always written, though ReadProject treats both as optional.
  TKorvanIDSerializer::IDToBSON(aData.UserID(), "UserID", aConvertor, doc);
  doc->AddBoolean("Locked", aData.Locked());
  TRef<IBSONObject> layout = doc->AddObject("Layout", nullptr);
  layout->AddObject("ViewOrder", ViewOrderToBSON(aData.Layout().ViewOrder()));
  layout->AddObject("SelectedItems", ViewOrderItemToBSON(aData.Layout().SelectedItems()));
  layout->AddObject("Properties", ViewOrderToBSON(aData.Layout().Properties()));
  doc->AddString("ModuleId", GUIDToString(aData.ModuleID()));
  doc->AddInteger("ObjectType", kotProject);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TProjectData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadProject(aData, aDoc, aConvertor);
}

TRef<IBSONObject>
TKorvanMetaDataBSONSerializer::ProjectDataListToBSON(const Generics::TRefObjectList<TProjectData>& aList,
                                                     IKorvanIDConvertor* aConvertor) {
  // Wraps the projects in a document under "Projects", one sub-document each, produced by the
  // single-project ToBSON.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TRef<IBSONArray> projects = doc->AddArray("Projects", nullptr);
  for (int32_t i = 0; i < aList.Count(); ++i)
    projects->AddObject(ToBSON(*aList.Items(i), aConvertor));
  return doc;
}

void TKorvanMetaDataBSONSerializer::ProjectDataListFromBSON(const TRef<IBSONObject>& aDoc,
                                                            Generics::TRefObjectList<TProjectData>& aList,
                                                            IKorvanIDConvertor* aConvertor) {
  // "Projects" is required. The list is cleared, and each document yields a new TProjectData
  // filled by ReadProject.
  TRef<IBSONArray> array = NeedArray(aDoc, "Projects");
  aList.Clear();
  EachItem(array, "Projects", [&](const TRef<IBSONObject>& aProject) {
    TRef<TProjectData> project = MakeRef<TProjectData>();
    ReadProject(*project, aProject, aConvertor);
    aList.Add(project.Get());
  });
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TProjectContentData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // Project content is a plain relation tagged kotProjectContent, and it is read back with
  // ReadRelation alone.
  WriteRelation(aData, doc, aConvertor);
  doc->AddInteger("ObjectType", kotProjectContent);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TProjectContentData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadRelation(aData, aDoc, aConvertor);
}

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::ToBSON(const TTopoRelationData& aData,
                                                        IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // The two reactions follow the relation keys, and the document is tagged kotRelation.
  WriteRelation(aData, doc, aConvertor);
  doc->AddInteger("Reaction1", aData.Reaction1());
  doc->AddInteger("Reaction2", aData.Reaction2());
  doc->AddInteger("ObjectType", kotRelation);
  return doc;
}

void TKorvanMetaDataBSONSerializer::FromBSON(TTopoRelationData& aData, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor) {
  ReadTopoRelation(aData, aDoc, aConvertor);
}

// ---- TMetaObjectDataBSONWriter

TMetaObjectDataBSONWriter::TMetaObjectDataBSONWriter(IKorvanIDConvertor* aConvertor)
    : FIDConvertor(aConvertor) {}

void TMetaObjectDataBSONWriter::Visit(TAreaData& aData) {
  // Each Visit overload stores in FBSONObject the document built for its class. DoVisit returns
  // that document once the visit is done.
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TVectorMapData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TRasterMapData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TLayerData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TStyleData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TProjectData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TSemTableData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}
void TMetaObjectDataBSONWriter::Visit(TRefBookData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}

// Every table that visits as a table, a database table too: the table part alone.
void TMetaObjectDataBSONWriter::Visit(TTableData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}

void TMetaObjectDataBSONWriter::Visit(TTopoRelationData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}

void TMetaObjectDataBSONWriter::Visit(TProjectContentData& aData) {
  FBSONObject = M::ToBSON(aData, FIDConvertor);
}

// Raster ids are written as their local texts, whatever the writer's convertor.
void TMetaObjectDataBSONWriter::Visit(TRasterData& aData) {
  FBSONObject = TKorvanMapObjectsDataBSONSerializer::ToBSON(aData, nullptr);
}

void TMetaObjectDataBSONWriter::Visit(TStdPainterData& aData) {
  // Painter writers need a target, so each painter visit hands over a fresh document.
  FBSONObject = M::ToBSON(aData, TBSON::CreateBSONObject());
}

void TMetaObjectDataBSONWriter::Visit(TSymbolPainterData& aData) {
  FBSONObject = M::ToBSON(aData, TBSON::CreateBSONObject());
}

void TMetaObjectDataBSONWriter::Visit(TTextPainterData& aData) {
  FBSONObject = M::ToBSON(aData, TBSON::CreateBSONObject());
}

// Modifiers keep their header ids local, whatever convertor the writer has.
void TMetaObjectDataBSONWriter::Visit(TFieldPainterModifierData& aData) {
  FBSONObject = TBSON::CreateBSONObject();
  TKorvanModifiersBSONSerializer::FieldPainterModifierToBSON(aData, FBSONObject, nullptr);
}

void TMetaObjectDataBSONWriter::Visit(TFieldModifierData& aData) {
  FBSONObject = TBSON::CreateBSONObject();
  TKorvanModifiersBSONSerializer::FieldModifierToBSON(aData, FBSONObject, nullptr);
}

void TMetaObjectDataBSONWriter::Visit(TStyleModifierData& aData) {
  FBSONObject = TBSON::CreateBSONObject();
  TKorvanModifiersBSONSerializer::StyleModifierToBSON(aData, FBSONObject, nullptr);
}

TRef<IBSONObject> TMetaObjectDataBSONWriter::DoVisit(TMetaObjectData& aData, IKorvanIDConvertor* aConvertor) {
  // A new writer per call, so the returned document comes only from this object's visit.
  TMetaObjectDataBSONWriter writer(aConvertor);
  aData.Visit(writer);
  return writer.FBSONObject;
}

TRef<IBSONObject> TMetaObjectDataBSONWriter::ToBSON(TMetaObjectData& aData, IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = DoVisit(aData, aConvertor);
  // Objects whose writer sets no "ObjectType", such as plain tables, painters and modifiers, get
  // the type from TryGetKorvanObjectType. If that yields kotUnknown, EKorvanBsonError is raised.
  if (!doc->HasProperty("ObjectType")) {
    const TKorvanObjectType type = TMetaObjectData::TryGetKorvanObjectType(&aData);
    if (type == kotUnknown) throw EKorvanBsonError("Неизвестный тип объекта");
    doc->AddInteger("ObjectType", type);
  }
  return doc;
}
