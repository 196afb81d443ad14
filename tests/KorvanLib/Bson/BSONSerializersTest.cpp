/*
 * Tests the BSON form of the map metadata classes: writing with the visitor writer or with
 * per-class serializers, reading back with the metadata and modifier readers, and how the readers
 * treat absent, malformed and unknown values. Seeded factory functions build fully set objects,
 * with seeds 1 and 2 differing in their fields, and ClassCases ties each class to its maker,
 * reader, writer, object type and the keys it may omit. The table-driven tests write a seed 1
 * object, edit its document with Put and At, read it into a new or a seed 2 object, and compare
 * the rewritten document, the error message or single fields. Later tests check single parts: ids,
 * fields, indexes, painters, transforms and project lists.
 */
#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"
#include "KorvanLib/Bson/KorvanData.ModifierBSONSerializer.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/xml/XmlDocument.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/KorvanLib/Bson/BsonTestSupport.h"

namespace {

using M = TKorvanMetaDataBSONSerializer;
using W = TMetaObjectDataBSONWriter;
using MOD = TKorvanModifiersBSONSerializer;

// Serialized bytes let two documents be compared whole, key order included.
TBytes Bytes(const TRef<IBSONObject>& aDoc) {
  return TBSON::BSONObjectToBytes(aDoc);
}

// Key names in document order, for checking which keys a writer emits and in what order.
std::vector<std::string> Keys(const TRef<IBSONObject>& aDoc) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < aDoc->Count(); ++i)
    keys.push_back(aDoc->Items(i)->Name());
  return keys;
}

// The document at "A/0/B" below aDoc: names of keys, numbers of array items ("" for aDoc itself).
TRef<IBSONObject> At(const TRef<IBSONObject>& aDoc, const std::string& aPath) {
  TRef<IBSONValue> value;
  TRef<IBSONObject> doc = aDoc;
  TRef<IBSONArray> array;
  size_t start = 0;
  // Each value's object view and array view are both kept, since the next step may name a key or
  // an index: "Painters/2/Picture" takes key Painters, item 2 of that array, then key Picture of
  // that item.
  while (start < aPath.size()) {
    const size_t slash = aPath.find('/', start);
    const std::string step =
        aPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    value =
        std::isdigit(static_cast<unsigned char>(step[0])) ? array->Items(std::stoi(step)) : doc->Values(step);
    doc = value->AsBSONObject();
    array = value->AsBSONArray();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  QEL_ASSERT(doc, "no document at " + aPath);
  return doc;
}

// The key "Path/Key" replaced by aValue (removed for nil).
void Put(const TRef<IBSONObject>& aDoc, const std::string& aPathKey, const TRef<IBSONValue>& aValue) {
  // The last slash splits the path: "Bounds/Y2" edits key Y2 of the Bounds document, and "Bounds"
  // edits the top level.
  const size_t slash = aPathKey.rfind('/');
  TRef<IBSONObject> doc = slash == std::string::npos ? aDoc : At(aDoc, aPathKey.substr(0, slash));
  const std::string key = slash == std::string::npos ? aPathKey : aPathKey.substr(slash + 1);
  // Removing first lets one call both replace a key and delete one.
  doc->Remove(key);
  if (aValue) doc->Add(key, aValue);
}

// Seeds give GUIDs that differ in the first field and in the last byte.
TGUID Guid(uint32_t aSeed) {
  return TGUID{0x1000 + aSeed, 2, 3, {4, 5, 6, 7, 8, 9, 10, static_cast<uint8_t>(aSeed)}};
}

// ---- objects with every field set; aSeed makes them differ. The Booleans of optional keys hold True in
// seed 2, the object read into, so a reader that resets an absent one to False shows.

void FillHeader(TMetaObjectData& aData, int aSeed) {
  // The ID is set through the base TObjectData, which is also how the tests read it.
  aData.TObjectData::SetID(TBinId{1, static_cast<uint32_t>(100 + aSeed)});
  aData.SetOwnerID(TBinId{2, static_cast<uint32_t>(200 + aSeed)});
  aData.SetName("Объект Талмир " + std::to_string(aSeed));
  aData.SetGuid(Guid(aSeed));
  aData.SetIdentity("identity-" + std::to_string(aSeed));
}

TRef<TAreaData> MakeArea(int aSeed) {
  auto area = MakeRef<TAreaData>();
  FillHeader(*area, aSeed);
  area->SetBounds(TDRect{1.5 + aSeed, 2, 30, 40.25});
  area->SetIsClassifier(aSeed % 2 == 0);
  return area;
}

TRef<TVectorMapData> MakeVectorMap(int aSeed) {
  auto map = MakeRef<TVectorMapData>();
  FillHeader(*map, aSeed);
  map->SetVisibleMin(-500 - aSeed);
  map->SetVisibleMax(25000 + aSeed);
  return map;
}

TRef<TRasterMapData> MakeRasterMap(int aSeed) {
  auto map = MakeRef<TRasterMapData>();
  FillHeader(*map, aSeed);
  map->SetVisibleMin(10 + aSeed);
  map->SetVisibleMax(-20);
  map->SetOffset(TDPoint{100.5, 200.25 + aSeed});
  map->SetTabSize(TDPoint{500, 400});
  map->SetTabDiv(2 + aSeed, 3);
  map->SetTabNumStep(1, -1);
  map->SetTabNumStart(aSeed, 7);
  map->SetColor(0x123456 + aSeed);
  map->SetOriginalRasterSystem(aSeed % 2 ? orsClassic : orsGeodesic);
  // The transform is cleared first; seed 1 then gets all four item kinds, while other seeds get
  // two, so the documents of seeds 1 and 2 differ in array length.
  TTransformData& transform = *map->MapTransform();
  transform.Clear();
  auto translation = std::make_unique<TTransformTranslationItem>();
  translation->SetX(10 + aSeed);
  translation->SetY(-20);
  transform.Add(std::move(translation));
  auto rotation = std::make_unique<TTransformRotationItem>();
  rotation->SetAngle(0.5);
  transform.Add(std::move(rotation));
  if (aSeed == 1) {
    auto scaling = std::make_unique<TTransformScalingItem>();
    scaling->SetX(2);
    scaling->SetY(3);
    transform.Add(std::move(scaling));
    auto shear = std::make_unique<TTransformShearItem>();
    shear->SetX(0.1);
    shear->SetY(0.2);
    transform.Add(std::move(shear));
  }
  return map;
}

TRef<TLayerData> MakeLayer(int aSeed) {
  auto layer = MakeRef<TLayerData>();
  FillHeader(*layer, aSeed);
  layer->SetVisibleMin(1000);
  layer->SetVisibleMax(-5000 - aSeed);
  layer->SetRootSectorId(TBinId{3, static_cast<uint32_t>(aSeed)});
  layer->SetObjectNameTemplate("Участок %s " + std::to_string(aSeed));
  return layer;
}

void FillPainter(TPainterData& aPainter, int aSeed) {
  aPainter.SetName("Рисование " + std::to_string(aSeed));
  aPainter.SetVisibleMin(100 + aSeed);
  aPainter.SetVisibleMax(-2000);
  // Enabled follows the painter's own seed, so the three painters of one style alternate.
  aPainter.SetEnabled(aSeed % 2 == 0);
}

TRef<TStyleData> MakeStyle(int aSeed) {
  auto style = MakeRef<TStyleData>();
  FillHeader(*style, aSeed);
  TStyleInfo& info = style->StyleInfo();
  // Every style setting flips with the seed's parity, so seeds 1 and 2 differ in each.
  info.GeometryType = aSeed % 2 ? gtArea : gtPoint;
  info.ShapeKind = aSeed % 2 ? skPartShape : skDecor;
  info.IsMultiShape = !(aSeed % 2);
  info.IsArcsEnabled = !(aSeed % 2);
  info.DefineGeometry = aSeed % 2;
  info.CreationMenu = !(aSeed % 2);
  info.AddShapeMenu = aSeed % 2;
  info.ChangeStyleMenu = !(aSeed % 2);
  info.PaintOrder = aSeed % 2 ? poAfterMap : poAfterAll;
  info.CreationStartingEdge = aSeed % 2 ? seArc : seLine;
  info.CreationClosingEdge = aSeed % 2 ? ceArc : ceLine;
  info.CreationStartingOrtho = aSeed % 2;
  info.CreationClosingOrtho = !(aSeed % 2);
  info.MinPointCount = 2 + aSeed;
  info.MaxPointCount = 100 * aSeed;
  // Painters are added in the order std, text, symbol, which the paths Painters/0, /1 and /2 in
  // later tests rely on.
  auto std = MakeRef<TStdPainterData>();
  FillPainter(*std, aSeed);
  std->BrushAttrs = MakeBrushAttrs(bsCross, 0x00FF00 + aSeed, 0x0000FF, 3);
  std->PenAttrs = MakePenAttrs(psDash, 0xFF0000, pmXor, 0.5 + aSeed, 1000);
  style->Painters().Add(std.Get());
  auto text = MakeRef<TTextPainterData>();
  FillPainter(*text, aSeed + 1);
  SetFontName(text->FontAttrs, "Arial Талмир");
  text->FontAttrs.Size = static_cast<int16_t>(10 + aSeed);
  text->Text = "Кадастровый номер " + std::to_string(aSeed);
  text->BackColor = 0x808080 + aSeed;
  text->BrushAttrs = MakeBrushAttrs(bsSolid, 0xFFFFFF, 0, 0);
  text->PenAttrs = MakePenAttrs(psSolid, 0x10, pmCopy, 0.25, 500);
  text->HorAlign = aSeed % 2 ? tpfHorRight : tpfHorCenter;
  text->VerAlign = aSeed % 2 ? tpfVerTop : tpfVerCenter;
  text->Opaque = aSeed % 2;
  text->UsePenAndBrush = !(aSeed % 2);
  style->Painters().Add(text.Get());
  auto symbol = MakeRef<TSymbolPainterData>();
  FillPainter(*symbol, aSeed + 2);
  symbol->SetPictureZoomScale(2000 + aSeed);
  symbol->SetPaintMethod(aSeed % 2 ? ppmVertexFirst : ppmArrow);
  symbol->SetIgnorePictureZoomScaleForFontSizesAndLineWidths(aSeed % 2);
  symbol->SetIsOriented(aSeed % 2);
  symbol->Picture().Margins = TDRect{-1, -2, 3, 4.5 + aSeed};
  auto line = MakeRef<TLineFigureData>();
  line->FP1 = TDPoint{aSeed * 1.0, 2};
  line->FPen = MakePenAttrs(psDot, 0x0000FF, pmCopy, 0.3, 0);
  symbol->Picture().Add(line.Get());
  // Seed 1 adds a rectangle as the picture's second figure, which the transparency test reaches as
  // Picture item 1.
  if (aSeed == 1) {
    auto rect = MakeRef<TRectFigureData>();
    rect->FBrush = MakeBrushAttrs(bsHorizontal, 0x00FFFF, 0xFF00FF, 5);
    symbol->Picture().Add(rect.Get());
  }
  style->Painters().Add(symbol.Get());
  return style;
}

TRef<TFieldData> MakeField(int aSeed, bool aFull) {
  auto field = MakeRef<TFieldData>();
  field->SetID(TBinId{4, static_cast<uint32_t>(aSeed)});
  field->SetName("AREA_" + std::to_string(aSeed));
  field->SetCaption("Площадь " + std::to_string(aSeed));
  field->SetDataType("Float");
  field->SetDataSize(8 + aSeed);
  field->SetDataRequired(aSeed % 2);
  field->SetDescription("Описание " + std::to_string(aSeed));
  field->SetRequired(!(aSeed % 2));
  // Only a full field sets the keys that the writer leaves out when they are unset.
  if (aFull) {
    field->SetIsReadOnly(true);
    field->SetIsExpression(true);
    field->SetExpression("A*" + std::to_string(aSeed));
    field->SetIsDefaultValue(true);
    field->SetDefaultValue(TVariant(int32_t{42 + aSeed}));
    field->SetPrecision(3 + aSeed);
    field->SetRefBookID(TBinId{5, static_cast<uint32_t>(aSeed)});
    field->SetRefBookKeyField("CODE");
    field->SetRefBookDisplayFields({"NAME", "Полное имя " + std::to_string(aSeed)});
  }
  return field;
}

void FillTable(TTableData& aTable, int aSeed) {
  FillHeader(aTable, aSeed);
  aTable.SetTableName("SEM_" + std::to_string(aSeed));
  aTable.Fields().Add(MakeField(aSeed, true).Get());
  aTable.Fields().Add(MakeField(aSeed + 1, false).Get());
  // Seed 1 gets a third field, and an index naming "ID,Last Name", which the comma-text split
  // turns into three names.
  if (aSeed == 1) aTable.Fields().Add(MakeField(7, true).Get());
  auto index = MakeRef<TIndexData>();
  index->SetFieldNames(aSeed == 1 ? "ID,Last Name" : "SIMID");
  index->SetPrimary(aSeed % 2);
  index->SetUnique(true);
  aTable.Indexes().Add(index.Get());
}

TRef<TSemTableData> MakeSemTable(int aSeed) {
  auto table = MakeRef<TSemTableData>();
  FillTable(*table, aSeed);
  table->SetLinkType(aSeed % 2 ? stLinkOneToMany : stLinkOneToOne);
  return table;
}

TRef<TRefBookData> MakeRefBook(int aSeed) {
  auto book = MakeRef<TRefBookData>();
  FillTable(*book, aSeed);
  book->SetRefBookType(aSeed % 2 ? rbExternal : rbInternal);
  book->SetGroupName("Группа " + std::to_string(aSeed));
  return book;
}

TRef<TDbTableData> MakeDbTable(int aSeed) {
  auto table = MakeRef<TDbTableData>();
  FillTable(*table, aSeed);
  table->SetTableType(aSeed % 2 ? dttModuleTable : dttSysTable);
  table->SetModuleOwner(Guid(50 + aSeed));
  table->SetACL(7 * aSeed);
  return table;
}

TRef<TTableData> MakeTable(int aSeed) {
  auto table = MakeRef<TTableData>();
  FillTable(*table, aSeed);
  return table;
}

void FillViewOrder(TViewOrderData& anOrder, int aSeed) {
  // Seed s gives 1 + s items, each with the same first id and a second id built from the seed.
  for (int i = 0; i < 1 + aSeed; ++i) {
    TViewOrderItemData* item = anOrder.Add();
    item->SetOwner("00010000000" + std::to_string(i));
    item->ListID() = {"000200000001", "00020000000" + std::to_string(aSeed)};
  }
}

TRef<TProjectData> MakeProject(int aSeed) {
  auto project = MakeRef<TProjectData>();
  FillHeader(*project, aSeed);
  project->SetProjectType(aSeed % 2 ? kptFilter : kptUnknown);
  project->SetUserID(TBinId{0, static_cast<uint32_t>(3 + aSeed)});
  project->SetLocked(!(aSeed % 2));
  FillViewOrder(project->Layout().ViewOrder(), aSeed);
  project->Layout().SelectedItems().SetOwner("selected " + std::to_string(aSeed));
  project->Layout().SelectedItems().ListID() = {"000300000009"};
  // Properties use seed + 1, so they hold one item more than the view order.
  FillViewOrder(project->Layout().Properties(), aSeed + 1);
  project->SetModuleID(Guid(70 + aSeed));
  return project;
}

void FillRelation(TRelationData& aData, int aSeed) {
  FillHeader(aData, aSeed);
  aData.SetRelationType(aSeed % 2 ? krtTopoLink : krtProjectContent);
  aData.SetObjectID1(TBinId{6, static_cast<uint32_t>(aSeed)});
  aData.SetObjectID2(TBinId{7, static_cast<uint32_t>(aSeed)});
  aData.SetMeasure(0.125 * aSeed);
}

TRef<TProjectContentData> MakeProjectContent(int aSeed) {
  auto content = MakeRef<TProjectContentData>();
  FillRelation(*content, aSeed);
  return content;
}

TRef<TTopoRelationData> MakeTopoRelation(int aSeed) {
  auto relation = MakeRef<TTopoRelationData>();
  FillRelation(*relation, aSeed);
  relation->SetReaction1(aSeed % 2 ? trHard : trFlexible);
  relation->SetReaction2(aSeed % 2 ? trProhibit : trNone);
  return relation;
}

void FillModifier(TModifierData& aData, int aSeed) {
  FillHeader(aData, aSeed);
  aData.SetStyleID(StrToTID("00080000000" + std::to_string(aSeed)));
  aData.SetTableID(StrToTID("00090000000" + std::to_string(aSeed)));
  aData.SetFieldID("FIELD_" + std::to_string(aSeed));
}

void FillPainterModifiers(TPainterModifierDataList& aList, int aSeed) {
  for (int i = 0; i < 1 + aSeed; ++i) {
    // Seed s gives 1 + s painter modifications with GUID seeds 90 + 10s + i, distinct for the
    // seeds 0 to 2 used here.
    TPainterModifierData* item = aList.CreatePainter("000800000001", static_cast<int16_t>(1 + i));
    item->SetID(Guid(90 + 10 * aSeed + i));
    item->SetCaption("Метод " + std::to_string(i));
    item->SetModifications("<Pen Color=\"" + std::to_string(aSeed) + "\"/>");
  }
}

TRef<TFieldModifierData> MakeFieldModifier(int aSeed) {
  auto modifier = MakeRef<TFieldModifierData>();
  FillModifier(*modifier, aSeed);
  modifier->SetHiddenFlag(aSeed % 2 ? hfVisible : hfHidden);
  modifier->SetFieldCaption("Подпись " + std::to_string(aSeed));
  return modifier;
}

TRef<TStyleModifierData> MakeStyleModifier(int aSeed) {
  auto modifier = MakeRef<TStyleModifierData>();
  FillModifier(*modifier, aSeed);
  FillPainterModifiers(modifier->Modifiers(), aSeed);
  return modifier;
}

TRef<TFieldPainterModifierData> MakeFieldPainterModifier(int aSeed) {
  auto modifier = MakeRef<TFieldPainterModifierData>();
  FillModifier(*modifier, aSeed);
  modifier->SetDiapazonType(aSeed % 2 ? fdtFloat : fdtString);
  // Each range i carries its own painter list of 1 + i items, and the range captions run "до 0",
  // "до 10" and so on.
  for (int i = 0; i < 1 + aSeed; ++i) {
    auto range = MakeRef<TDiapazonPainterModifierData>();
    range->Diapazon().Caption = "до " + std::to_string(10 * i);
    range->Diapazon().Value = TVariant(10.5 * i + aSeed);
    FillPainterModifiers(range->Modifiers(), i);
    modifier->Modifiers().Add(range.Get());
  }
  return modifier;
}

// ---- one row per class: how to make it, read it and which keys it may leave out

struct TClassCase {
  std::string Name;
  // Builds a fully set object from a seed.
  std::function<TRef<TMetaObjectData>(int)> Make;
  // A default-constructed object of the class.
  std::function<TRef<TMetaObjectData>()> New;
  // The class's reader, taking the object as its base type.
  std::function<void(TMetaObjectData&, const TRef<IBSONObject>&, IKorvanIDConvertor*)> Read;
  // Keys that the writer emits and that a reader must treat as optional; Case puts the header's
  // keys before them.
  std::vector<std::string> OptionalKeys;
  // The value expected under the document's ObjectType key.
  int32_t ObjectType;
  // The writer passes its convertor on (modifiers keep local ids).
  bool Converts = true;
  // Reading adds to lists the object holds (painter modifications, ranges, the selected ids of a layout).
  bool Appends = false;
  // The document of an object: the visitor's, or for a database table its own writer's.
  std::function<TRef<IBSONObject>(TMetaObjectData&, IKorvanIDConvertor*)> Write =
      [](TMetaObjectData& aData, IKorvanIDConvertor* aConvertor) { return W::ToBSON(aData, aConvertor); };
};

// Header keys that every class may omit; the ID is not among them, so an absent ID reads as empty
// instead of keeping its field.
const std::vector<std::string> kHeaderOptional{"OwnerID", "Name", "Guid", "Identity"};

template <class T>
TClassCase Case(std::string aName, TRef<T> (*aMake)(int),
                void (*aRead)(T&, const TRef<IBSONObject>&, IKorvanIDConvertor*),
                std::vector<std::string> aKeys, TKorvanObjectType aType) {
  aKeys.insert(aKeys.begin(), kHeaderOptional.begin(), kHeaderOptional.end());
  // Converts is false for the three modifier types, whose ids stay local; Appends is true for the
  // style and painter modifiers and for the project, whose selected ids are appended to.
  return {std::move(aName),
          [aMake](int aSeed) { return TRef<TMetaObjectData>(aMake(aSeed).Get()); },
          [] { return TRef<TMetaObjectData>(MakeRef<T>().Get()); },
          [aRead](TMetaObjectData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
            // A dynamic_cast to a reference throws std::bad_cast if a row pairs a reader with the
            // wrong class.
            aRead(dynamic_cast<T&>(aData), aDoc, aConvertor);
          },
          std::move(aKeys),
          aType,
          aType != kotFieldModifier && aType != kotStyleModifier && aType != kotPainterModifier,
          aType == kotStyleModifier || aType == kotPainterModifier || aType == kotProject};
}

// Declared ahead so that ClassCase can use it; each call builds the rows anew.
std::vector<TClassCase> ClassCases();

// The row of ClassCases of that name.
TClassCase ClassCase(const std::string& aName) {
  const std::vector<TClassCase> classes = ClassCases();
  const auto c =
      std::find_if(classes.begin(), classes.end(), [&](const TClassCase& x) { return x.Name == aName; });
  QEL_ASSERT(c != classes.end(), "no class case " + aName);
  return *c;
}

// The database table's own writer replaces the visitor, which writes it as a plain table, as
// WriterKeysAndObjectTypes shows.
TClassCase DbTableCase() {
  TClassCase c = Case<TDbTableData>("DbTable", MakeDbTable, M::DbTableDataFromBSON,
                                    {"TableType", "ModuleOwner", "ACL"}, kotDbTable);
  c.Write = [](TMetaObjectData& aData, IKorvanIDConvertor* aConvertor) {
    return M::DbTableDataToBSON(dynamic_cast<TDbTableData&>(aData), aConvertor);
  };
  return c;
}

std::vector<TClassCase> ClassCases() {
  return {
      Case<TAreaData>("Area", MakeArea, M::FromBSON, {"IsClassifier"}, kotArea),
      Case<TVectorMapData>("VectorMap", MakeVectorMap, M::FromBSON, {}, kotVectorMap),
      Case<TRasterMapData>("RasterMap", MakeRasterMap, M::FromBSON, {}, kotRasterMap),
      Case<TLayerData>("Layer", MakeLayer, M::FromBSON, {"ObjectNameTemplate"}, kotLayer),
      Case<TStyleData>("Style", MakeStyle, M::FromBSON,
                       {"GeometryType", "ShapeKind", "IsMultiShape", "IsArcsEnabled"}, kotStyle),
      Case<TProjectData>("Project", MakeProject, M::FromBSON,
                         {"ProjectType", "UserID", "Locked", "Layout", "ModuleId"}, kotProject),
      Case<TTableData>("Table", MakeTable, M::FromBSON, {}, kotDbTable),
      Case<TSemTableData>("SemTable", MakeSemTable, M::FromBSON, {}, kotSemTable),
      Case<TRefBookData>("RefBook", MakeRefBook, M::FromBSON, {"GroupName"}, kotRefBook),
      DbTableCase(),
      Case<TProjectContentData>("ProjectContent", MakeProjectContent, M::FromBSON, {}, kotProjectContent),
      Case<TTopoRelationData>("TopoRelation", MakeTopoRelation, M::FromBSON, {}, kotRelation),
      Case<TFieldModifierData>("FieldModifier", MakeFieldModifier, MOD::FieldModifierFromBSON,
                               {"HiddenFlag", "FieldID"}, kotFieldModifier),
      Case<TStyleModifierData>("StyleModifier", MakeStyleModifier, MOD::StyleModifierFromBSON, {"FieldID"},
                               kotStyleModifier),
      Case<TFieldPainterModifierData>("FieldPainterModifier", MakeFieldPainterModifier,
                                      MOD::FieldPainterModifierFromBSON, {"FieldID"}, kotPainterModifier),
  };
}

// Each document, read into a new object and (but for the classes whose reading adds to lists) into one
// whose every field differs, gives the same object back: its document is the one read.
TEST(MetaDataBSON, EveryClassRoundTripsThroughTheWriter) {
  // Each class is written once without a convertor and once with a prefix convertor.
  TRef<IKorvanIDConvertor> convertor = MakeRef<TPrefixConvertor>();
  for (const TClassCase& c : ClassCases()) {
    SCOPED_TRACE(c.Name);
    for (IKorvanIDConvertor* conv : {static_cast<IKorvanIDConvertor*>(nullptr), convertor.Get()}) {
      TRef<TMetaObjectData> original = c.Make(1);
      TRef<IBSONObject> doc = Reload(c.Write(*original, conv));
      EXPECT_EQ(doc->Values("ObjectType")->AsInteger(), c.ObjectType);
      std::vector<TRef<TMetaObjectData>> targets{c.New()};
      // A class whose reading appends is read only into a new object, since appending to the lists
      // of seed 2 would not rewrite to the same document.
      if (!c.Appends) targets.push_back(c.Make(2));
      for (const TRef<TMetaObjectData>& target : targets) {
        // Modifier readers get no convertor, matching a writer that keeps their ids local.
        c.Read(*target, doc, c.Converts ? conv : nullptr);
        // The rewritten document must equal the read one byte for byte, so any field the reader
        // misses, or keeps from the target, shows.
        EXPECT_EQ(Bytes(c.Write(*target, conv)), Bytes(doc));
        EXPECT_EQ(target->Name(), original->Name());
        EXPECT_EQ(target->TObjectData::ID(), original->TObjectData::ID());
      }
    }
  }
}

// A document without its optional keys leaves the fields of those keys as the object read into had them.
TEST(MetaDataBSON, AbsentOptionalKeysKeepTheirFields) {
  for (const TClassCase& c : ClassCases()) {
    SCOPED_TRACE(c.Name);
    TRef<IBSONObject> doc = c.Write(*c.Make(1), nullptr);
    for (const std::string& key : c.OptionalKeys) {
      // Each optional key must be present in the full document, or removing it would test nothing.
      EXPECT_TRUE(doc->HasProperty(key)) << key;
      doc->Remove(key);
    }
    TRef<TMetaObjectData> used = c.Make(2);
    c.Read(*used, doc, nullptr);
    TRef<IBSONObject> read = c.Write(*used, nullptr);
    // A freshly made seed 2 object gives what those keys held before reading.
    TRef<IBSONObject> before = c.Write(*c.Make(2), nullptr);
    for (const std::string& key : c.OptionalKeys)
      EXPECT_EQ(read->Values(key)->ToString(), before->Values(key)->ToString()) << key;
    // The required ID, still in the document, was read from seed 1.
    EXPECT_EQ(used->TObjectData::ID(), c.Make(1)->TObjectData::ID());
  }
}

// ---- malformed documents

struct TBadCase {
  std::string Class; // the row of ClassCases
  std::string Key;   // "Path/Key" replaced, or removed when Value is nil
  TRef<IBSONValue> Value;
  std::string Message; // the whole error
};

TRef<IBSONValue> Int(int32_t aValue) {
  return TBSON::IntValue(aValue);
}
TRef<IBSONValue> Text(const std::string& aValue) {
  return TBSON::StringValue(aValue);
}

// A value of another type raises the model's conversion error, a malformed id or GUID text its parser's
// error, each as it is; what the documents leave to the reader (a required nested document) names the key.
TEST(MetaDataBSON, MalformedDocumentsRaise) {
  // Prefix of the model's type-conversion message; the rest names the target type.
  const std::string convert = "Ошибка преобразования типа: ";
  // Rows with a nil Value remove the key; "Painters/2" is the symbol painter, and its
  // Picture/Figures/0 is the line figure every seed adds.
  const std::vector<TBadCase> cases{
      {"Area", "Bounds", nullptr, "BSON key \"Bounds\": missing"},
      {"Area", "Bounds", Text("1 2 3 4"), "BSON key \"Bounds\": expected document"},
      {"Area", "Bounds/Y2", Text("4"), convert + "Double"},
      {"Area", "IsClassifier", Int(1), convert + "Boolean"},
      {"Area", "Guid", Text("{1234}"), "'{1234}' is not a valid GUID value"},
      {"Area", "ID", Text("XYZXYZXYZXYZ"), "Invalid identifier: [XYZXYZXYZXYZ]"},
      {"Area", "ID", TBSON::DoubleValue(5), convert + "String"},
      {"Area", "Name", Int(5), convert + "String"},
      {"Layer", "VisibleRange/MinScale", nullptr, "BSON key \"MinScale\": missing"},
      {"Layer", "RootSectorId", Text("00010000001Z"), "Invalid identifier: [00010000001Z]"},
      {"RasterMap", "PlaneTable", nullptr, "BSON key \"PlaneTable\": missing"},
      {"RasterMap", "PlaneTable/MapTransform", Text("T"), "BSON key \"MapTransform\": expected array"},
      {"Style", "Constraints/UI", nullptr, "BSON key \"UI\": missing"},
      {"Style", "Painters", nullptr, "BSON key \"Painters\": missing"},
      {"Style", "Painters/0/Type", Text("Brush"), "Типа PainterData Brush не существует"},
      {"Style", "Painters/0/PenAttrs", nullptr, "BSON key \"PenAttrs\": missing"},
      {"Style", "Painters/2/Picture", nullptr, "BSON key \"Picture\": missing"},
      // An unknown figure text reads as a rectangle, which this line figure's document is not.
      {"Style", "Painters/2/Picture/Figures/0/FigureType", Text("Star"), "BSON key \"Rect\": missing"},
      {"Project", "Layout/ViewOrder", nullptr, "BSON key \"ViewOrder\": missing"},
      {"Project", "ModuleId", TBSON::GUIDValue(Guid(1)), convert + "String"},
      {"SemTable", "Fields", nullptr, "BSON key \"Fields\": missing"},
      {"SemTable", "Fields/0/RefBook/DisplayFields", nullptr, "BSON key \"DisplayFields\": missing"},
      {"SemTable", "Indexes/0/FieldNames", Text("ID"), "BSON key \"FieldNames\": expected array"},
      {"SemTable", "LinkType", Int(1), convert + "String"},
      {"DbTable", "ModuleOwner", Text("{00000000-0000-0000-0000-000000000000}"), convert + "TGUID"},
      {"DbTable", "ModuleOwner", TBSON::BinaryValue(TBytes(15, 0x11)),
       "Byte array for GUID must be exactly 16 bytes long"},
      {"ProjectContent", "Measure", Text("0.5"), convert + "Double"},
      {"FieldModifier", "StyleID", Text("not an id..."), "Invalid identifier: [not an id...]"},
      {"StyleModifier", "Painters", nullptr, "BSON key \"Painters\": missing"},
      {"StyleModifier", "Painters/0/id", Text("{00000000-0000-0000-0000-000000000001}"), convert + "TGUID"},
      {"FieldPainterModifier", "Diapazons", nullptr, "BSON key \"Diapazons\": missing"},
  };
  for (const TBadCase& bad : cases) {
    SCOPED_TRACE(bad.Class + " " + bad.Key);
    const TClassCase c = ClassCase(bad.Class);
    // Every case starts from a fresh seed 1 document, so edits do not pile up.
    TRef<IBSONObject> doc = c.Write(*c.Make(1), nullptr);
    Put(doc, bad.Key, bad.Value);
    // Reading into seed 2 shows which fields were read before the error.
    TRef<TMetaObjectData> target = c.Make(2);
    try {
      c.Read(*target, doc, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), bad.Message);
    }
    // The header's id is read first: it stays read whatever key fails after it.
    EXPECT_EQ(target->TObjectData::ID(), (bad.Key == "ID" ? c.Make(2) : c.Make(1))->TObjectData::ID());
  }
}

// A key read always that another writer left out reads as its null value, a text not in its list as the
// list's default.
TEST(MetaDataBSON, AbsentKeysAndUnknownTextsReadAsDefaults) {
  struct TDefaultCase {
    std::string Class;
    std::string Key;
    TRef<IBSONValue> Value;
    std::function<bool(TMetaObjectData&)> Check;
  };
  // Among these, an absent Reaction1 reads as trProhibit, and a 17-byte binary GUID reads as the
  // empty GUID, where 15 bytes raised in MalformedDocumentsRaise.
  const std::vector<TDefaultCase> cases{
      {"Area", "ID", nullptr, [](TMetaObjectData& d) { return d.TObjectData::ID().IsEmpty(); }},
      {"Layer", "RootSectorId", nullptr,
       [](TMetaObjectData& d) { return dynamic_cast<TLayerData&>(d).RootSectorId().IsEmpty(); }},
      {"RasterMap", "PlaneTable/OriginalRasterSystem", Text("Polar"),
       [](TMetaObjectData& d) {
         return dynamic_cast<TRasterMapData&>(d).OriginalRasterSystem() == orsClassic;
       }},
      {"Style", "PaintOrder", Text("Later"),
       [](TMetaObjectData& d) { return dynamic_cast<TStyleData&>(d).StyleInfo().PaintOrder == poNormal; }},
      {"Style", "DefineGeometry", nullptr,
       [](TMetaObjectData& d) { return !dynamic_cast<TStyleData&>(d).StyleInfo().DefineGeometry; }},
      {"Style", "Constraints/Creation/ClosingEdge", Text("Curve"),
       [](TMetaObjectData& d) {
         return dynamic_cast<TStyleData&>(d).StyleInfo().CreationClosingEdge == ceNone;
       }},
      {"Style", "Painters/2/PaintMethod", Text("Spray"),
       [](TMetaObjectData& d) {
         auto* symbol = dynamic_cast<TSymbolPainterData*>(dynamic_cast<TStyleData&>(d).Painters().GetItem(2));
         return symbol && symbol->PaintMethod() == ppmSingle;
       }},
      {"SemTable", "Fields/0/DataType", nullptr,
       [](TMetaObjectData& d) {
         return dynamic_cast<TTableData&>(d).Fields().GetItem(0)->DataType().empty();
       }},
      {"DbTable", "ModuleOwner", TBSON::BinaryValue(TBytes(17, 0)),
       [](TMetaObjectData& d) { return TGUIDEx::IsEmptyGUID(dynamic_cast<TDbTableData&>(d).ModuleOwner()); }},
      {"TopoRelation", "Reaction1", nullptr,
       [](TMetaObjectData& d) { return dynamic_cast<TTopoRelationData&>(d).Reaction1() == trProhibit; }},
      {"ProjectContent", "Measure", nullptr,
       [](TMetaObjectData& d) { return dynamic_cast<TRelationData&>(d).Measure() == 0; }},
      {"FieldModifier", "FieldCaption", nullptr,
       [](TMetaObjectData& d) { return dynamic_cast<TFieldModifierData&>(d).FieldCaption().empty(); }},
      {"StyleModifier", "Painters/0/id", nullptr,
       [](TMetaObjectData& d) {
         return TGUIDEx::IsEmptyGUID(dynamic_cast<TStyleModifierData&>(d).Modifiers().GetItem(0)->ID());
       }},
      {"FieldPainterModifier", "Diapazons/0/caption", nullptr,
       [](TMetaObjectData& d) {
         return dynamic_cast<TFieldPainterModifierData&>(d)
             .Modifiers()
             .GetItem(0)
             ->Diapazon()
             .Caption.empty();
       }},
      {"FieldPainterModifier", "Diapazons/0/value_vartype", Int(99),
       [](TMetaObjectData& d) {
         return dynamic_cast<TFieldPainterModifierData&>(d).Modifiers().GetItem(0)->Diapazon().Value.IsNull();
       }},
  };
  for (const TDefaultCase& item : cases) {
    SCOPED_TRACE(item.Class + " " + item.Key);
    const TClassCase c = ClassCase(item.Class);
    TRef<IBSONObject> doc = c.Write(*c.Make(1), nullptr);
    Put(doc, item.Key, item.Value);
    // Read into a new object, so each check sees the reader's default rather than a value left
    // from before.
    TRef<TMetaObjectData> target = c.New();
    c.Read(*target, doc, nullptr);
    EXPECT_TRUE(item.Check(*target));
  }
}

// An ordinal that no enumerator has is taken as it stands.
TEST(MetaDataBSON, OrdinalsAreTakenAsTheyStand) {
  struct TOrdinalCase {
    std::string Class;
    std::string Key;
    int32_t Value;
    std::function<int32_t(TMetaObjectData&)> Read;
  };
  // Integers replace the texts the writer put there; values such as GeometryType 4 or ShapeKind 9
  // are kept exactly as read.
  const std::vector<TOrdinalCase> cases{
      {"Style", "GeometryType", 4,
       [](TMetaObjectData& d) { return dynamic_cast<TStyleData&>(d).StyleInfo().GeometryType; }},
      {"Style", "ShapeKind", 9,
       [](TMetaObjectData& d) { return dynamic_cast<TStyleData&>(d).StyleInfo().ShapeKind; }},
      {"Project", "ProjectType", 3,
       [](TMetaObjectData& d) { return dynamic_cast<TProjectData&>(d).ProjectType(); }},
      {"DbTable", "TableType", 2,
       [](TMetaObjectData& d) { return dynamic_cast<TDbTableData&>(d).TableType(); }},
      {"TopoRelation", "Reaction1", 4,
       [](TMetaObjectData& d) { return dynamic_cast<TTopoRelationData&>(d).Reaction1(); }},
      {"TopoRelation", "RelationType", 3,
       [](TMetaObjectData& d) { return dynamic_cast<TRelationData&>(d).RelationType(); }},
      {"FieldModifier", "HiddenFlag", 3,
       [](TMetaObjectData& d) { return dynamic_cast<TFieldModifierData&>(d).HiddenFlag(); }},
      {"FieldPainterModifier", "DiapazonType", 5,
       [](TMetaObjectData& d) { return dynamic_cast<TFieldPainterModifierData&>(d).DiapazonType(); }},
  };
  for (const TOrdinalCase& item : cases) {
    SCOPED_TRACE(item.Class + " " + item.Key);
    const TClassCase c = ClassCase(item.Class);
    TRef<IBSONObject> doc = c.Write(*c.Make(1), nullptr);
    Put(doc, item.Key, Int(item.Value));
    TRef<TMetaObjectData> target = c.New();
    c.Read(*target, doc, nullptr);
    EXPECT_EQ(item.Read(*target), item.Value);
  }
}

// Lists of painter modifications and of ranges, and the selected ids of a layout, are appended to.
TEST(MetaDataBSON, ModifierListsAndSelectedIdsAreAppendedTo) {
  TRef<TStyleModifierData> style = MakeStyleModifier(1);
  TRef<IBSONObject> styleDoc = W::ToBSON(*style, nullptr);
  TRef<TStyleModifierData> styleRead = MakeStyleModifier(0);
  MOD::StyleModifierFromBSON(*styleRead, styleDoc, nullptr);
  // Seed 0 held one painter modification and the document holds two, giving three, with the
  // document's first now at index 1.
  ASSERT_EQ(styleRead->Modifiers().Count(), 1 + 2);
  EXPECT_EQ(styleRead->Modifiers().GetItem(1)->ID(), style->Modifiers().GetItem(0)->ID());

  TRef<TFieldPainterModifierData> ranges = MakeFieldPainterModifier(1);
  TRef<TFieldPainterModifierData> rangesRead = MakeFieldPainterModifier(0);
  MOD::FieldPainterModifierFromBSON(*rangesRead, W::ToBSON(*ranges, nullptr), nullptr);
  // Likewise, seed 0's one range plus the document's two; index 2 is the document's second range,
  // i = 1, captioned "до 10".
  ASSERT_EQ(rangesRead->Modifiers().Count(), 1 + 2);
  EXPECT_EQ(rangesRead->Modifiers().GetItem(2)->Diapazon().Caption, "до 10");

  TRef<TProjectData> project = MakeProject(2);
  M::FromBSON(*project, M::ToBSON(*MakeProject(1)), nullptr);
  // Selected ids are appended: seed 2's id, then the same id again from the document.
  EXPECT_EQ(project->Layout().SelectedItems().ListID(),
            (std::vector<std::string>{"000300000009", "000300000009"}));
  // The view order is replaced, not appended: seed 1's 1 + 1 items, not seed 2's three plus those.
  EXPECT_EQ(project->Layout().ViewOrder().Count(), 2);
}

// ---- the parts

TEST(MetaDataBSON, IdFormConvertsAndReadsPackedIds) {
  TRef<TPrefixConvertor> convertorRef = MakeRef<TPrefixConvertor>();
  TPrefixConvertor& convertor = *convertorRef;
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // A null id writes no key, as the key list below shows, and reading the absent key gives an
  // empty id.
  TKorvanIDSerializer::IDToBSON(TBinId(), "Null", &convertor, doc);
  TKorvanIDSerializer::IDToBSON(TBinId{0x12, 0xAB}, "ID", &convertor, doc);
  EXPECT_EQ(Keys(doc), std::vector<std::string>{"ID"});
  // With a convertor, the id is written as the convertor's text and is read back to the same id.
  EXPECT_EQ(doc->Values("ID")->AsString(), "G0012000000AB");
  EXPECT_EQ(TKorvanIDSerializer::IDFromBSON("ID", doc, &convertor), (TBinId{0x12, 0xAB}));
  EXPECT_TRUE(TKorvanIDSerializer::IDFromBSON("Null", doc, &convertor).IsEmpty());
  doc->AddInt64("Packed", int64_t{1} << 32 | 2);
  // A 64-bit integer reads as a packed id: the bits above 32 give the first part and the low 32
  // bits the second, so 1 << 32 | 2 is {1, 2}.
  EXPECT_EQ(TKorvanIDSerializer::IDFromBSON("Packed", doc, nullptr), (TBinId{1, 2}));
  doc->AddInt64("Negative", -1); // the sign bit is above the id's 48 bits
  EXPECT_EQ(TKorvanIDSerializer::IDFromBSON("Negative", doc, nullptr), (TBinId{0xFFFF, 0xFFFFFFFF}));
  doc->AddString("NoId", "NOID");
  // The text NOID reads as an empty id rather than raising.
  EXPECT_TRUE(TKorvanIDSerializer::IDFromBSON("NoId", doc, nullptr).IsEmpty());
}

TEST(MetaDataBSON, FieldWritesItsOptionalKeysOnlyWhenSet) {
  TRef<TFieldData> plain = MakeField(1, false);
  // A field without its optional settings writes eight keys; the full one writes eight more, with
  // DefaultValue_vartype after DefaultValue, and Required still before Precision and RefBook.
  TRef<IBSONObject> doc = M::ToBSON(*plain, TBSON::CreateBSONObject(), nullptr);
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"ID", "Name", "Caption", "DataType", "DataSize",
                                                 "DataRequired", "Description", "Required"}));
  TRef<TFieldData> full = MakeField(2, true);
  EXPECT_EQ(
      Keys(M::ToBSON(*full, TBSON::CreateBSONObject(), nullptr)),
      (std::vector<std::string>{"ID", "Name", "Caption", "DataType", "DataSize", "DataRequired",
                                "Description", "ReadOnly", "IsExpression", "Expression", "IsDefaultValue",
                                "DefaultValue", "DefaultValue_vartype", "Required", "Precision", "RefBook"}));
  // Reading the plain document resets the precision and the reference book, and keeps what its other
  // optional keys would have set.
  M::FromBSON(*full, doc, nullptr);
  // A document without them resets the precision and the reference book; read-only, expression and
  // default value keep seed 2's values: expression A*2, and default 42 + 2 = 44.
  EXPECT_EQ(full->Precision(), 0);
  EXPECT_TRUE(full->RefBookID().IsEmpty());
  EXPECT_TRUE(full->RefBookKeyField().empty());
  EXPECT_TRUE(full->RefBookDisplayFields().empty());
  EXPECT_TRUE(full->IsReadOnly());
  EXPECT_TRUE(full->IsExpression());
  EXPECT_EQ(full->Expression(), "A*2");
  EXPECT_TRUE(full->IsDefaultValue());
  EXPECT_EQ(full->DefaultValue().AsInteger(), 44);
  EXPECT_EQ(full->Name(), plain->Name());
}

// The field names are split as a comma text: blanks end a name too and are skipped between names, a name
// in double quotes keeps its blanks and commas, a comma at the very end gives a last empty name. Reading
// joins the names with a comma alone.
TEST(MetaDataBSON, IndexFieldNamesSplitAsACommaText) {
  struct {
    std::string Names;
    std::vector<std::string> Items;
    std::string ReadBack;
  } cases[] = {
      {"", {}, ""},
      {"   ", {}, ""},
      {"ID", {"ID"}, "ID"},
      {"ID, SIMID", {"ID", "SIMID"}, "ID,SIMID"},
      {" ID  SIMID ", {"ID", "SIMID"}, "ID,SIMID"},
      {"Last Name,First Name", {"Last", "Name", "First", "Name"}, "Last,Name,First,Name"},
      {"ID;SIMID", {"ID;SIMID"}, "ID;SIMID"},
      {"ID,", {"ID", ""}, "ID,"},
      {"A,,B", {"A", "", "B"}, "A,,B"},
      {",A", {"", "A"}, ",A"},
      {"\"A,B\"", {"A,B"}, "A,B"},
      {"\"Last Name\", \"Say \"\"Hi\"\"\"", {"Last Name", "Say \"Hi\""}, "Last Name,Say \"Hi\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Names);
    TRef<TIndexData> index = MakeRef<TIndexData>();
    // The writer splits the text into the array, and the reader joins the array back.
    index->SetFieldNames(c.Names);
    TRef<IBSONObject> doc = M::ToBSON(*index, TBSON::CreateBSONObject());
    EXPECT_EQ(TBSON::ToStringArray(doc->Values("FieldNames")->AsBSONArray()), c.Items);
    TRef<TIndexData> read = MakeRef<TIndexData>();
    M::FromBSON(*read, doc);
    EXPECT_EQ(read->FieldNames(), c.ReadBack);
  }
}

TEST(MetaDataBSON, LinkAndRefBookTypesReadIgnoringCase) {
  TRef<TSemTableData> table = MakeSemTable(2);
  TRef<IBSONObject> doc = M::ToBSON(*table, nullptr);
  for (const auto& [text, expected] :
       std::vector<std::pair<std::string, TSemTableLinkType>>{{"linkonetomany", stLinkOneToMany},
                                                              {"LinkOneToMany", stLinkOneToMany},
                                                              {"Other", stLinkOneToOne}}) {
    // Each text replaces LinkType; case is ignored, and an unknown text reads as one-to-one.
    Put(doc, "LinkType", Text(text));
    M::FromBSON(*table, doc, nullptr);
    EXPECT_EQ(table->LinkType(), expected) << text;
  }
  TRef<TRefBookData> book = MakeRefBook(1);
  TRef<IBSONObject> bookDoc = M::ToBSON(*book, nullptr);
  // The writer spells the reference book type as text, and reading accepts it in other case.
  EXPECT_EQ(bookDoc->Values("Type")->AsString(), "External");
  Put(bookDoc, "Type", Text("EXTERNAL"));
  M::FromBSON(*book, bookDoc, nullptr);
  EXPECT_EQ(book->RefBookType(), rbExternal);
}

TEST(MetaDataBSON, WriterKeysAndObjectTypes) {
  // The visitor adds ObjectType and Type after the object's own keys.
  EXPECT_EQ(Keys(W::ToBSON(*MakeVectorMap(1))),
            (std::vector<std::string>{"ID", "OwnerID", "Name", "Guid", "Identity", "VisibleRange",
                                      "ObjectType", "Type"}));
  TRef<IBSONObject> layer = W::ToBSON(*MakeLayer(1));
  // For a layer, both keys hold 5.
  EXPECT_EQ(layer->Values("ObjectType")->AsInteger(), 5);
  EXPECT_EQ(layer->Values("Type")->AsInteger(), 5);
  // A painter gets its object type after its own keys; an enabled one writes no "Enabled".
  TRef<TStyleData> style = MakeStyle(2);
  // Seed 2's first painter is the std painter, which is enabled since FillPainter gets seed 2, so
  // it writes no Enabled; the text painter gets seed 3, is disabled, and writes Enabled false.
  TRef<IBSONObject> painter = W::ToBSON(*style->Painters().GetItem(0));
  EXPECT_EQ(Keys(painter), (std::vector<std::string>{"Type", "Name", "VisibleRange", "BrushAttrs", "PenAttrs",
                                                     "ObjectType"}));
  EXPECT_EQ(painter->Values("ObjectType")->AsInteger(), 12);
  EXPECT_EQ(painter->Values("Type")->AsString(), "Std");
  EXPECT_EQ(W::ToBSON(*style->Painters().GetItem(1))->Values("Enabled")->AsBoolean(), false);
  // A database table visits as a table: the table part and 22, without its own keys.
  for (const TRef<TTableData>& table : {TRef<TTableData>(MakeDbTable(1)), MakeTable(1)}) {
    TRef<IBSONObject> doc = W::ToBSON(*table);
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"ID", "OwnerID", "Name", "Guid", "Identity", "TableName",
                                                   "Fields", "Indexes", "ObjectType"}));
    EXPECT_EQ(doc->Values("ObjectType")->AsInteger(), 22);
  }
}

// A brush keeps every transparency level it can hold (the XML form keeps 0..255) through its document,
// alone and in a style whose painters were read from XML, but level 11, whose percentage is that of level 0.
TEST(MetaDataBSON, StyleBrushesKeepEveryTransparencyLevel) {
  struct Case {
    int Level;
    int32_t Percentage;
    int Back;
  };
  // Levels 1 to 10 give (11 - level) * 10 percent, and levels above 11 give -(level - 11) * 10, so
  // 100 gives -890; level 11 writes 0 like level 0 and so reads back as 0.
  for (const Case& c :
       {Case{0, 0, 0}, Case{1, 100, 1}, Case{10, 10, 10}, Case{11, 0, 0}, Case{12, -10, 12},
        Case{21, -100, 21}, Case{100, -890, 100}, Case{254, -2430, 254}, Case{255, -2440, 255}}) {
    SCOPED_TRACE(c.Level);
    const auto level = static_cast<uint8_t>(c.Level);
    const auto back = static_cast<uint8_t>(c.Back);
    // brushBack starts from the initial attributes, so only the transparency that was read is
    // compared.
    TBrushAttrsEx brush = MakeBrushAttrs(bsSolid, 0x00FF00, 0, level), brushBack = InitBrushAttrs();
    TRef<IBSONObject> brushDoc = Reload(TSimpleTypeBSONSerializer::TBrushAttrsExToBSON(brush));
    EXPECT_EQ(brushDoc->Values("TransparencyInPercentage")->AsInteger(), c.Percentage);
    TSimpleTypeBSONSerializer::TBrushAttrsExFromBSON(brushDoc, brushBack);
    EXPECT_EQ(brushBack.Transparency, back);

    // The same level is set on all three brushes of a seed 1 style, which then goes through XML
    // before BSON.
    TRef<TStyleData> written = MakeStyle(1);
    dynamic_cast<TStdPainterData*>(written->Painters().GetItem(0))->BrushAttrs.Transparency = level;
    dynamic_cast<TTextPainterData*>(written->Painters().GetItem(1))->BrushAttrs.Transparency = level;
    // Picture item 1 is the rectangle that seed 1 adds.
    dynamic_cast<TRectFigureData*>(
        dynamic_cast<TSymbolPainterData*>(written->Painters().GetItem(2))->Picture().GetItem(1))
        ->FBrush.Transparency = level;
    TXmlDocument xml;
    TXmlElement root = xml.CreateDocumentElement("Painters");
    written->Painters().SaveToXML(root);
    TRef<TStyleData> style = MakeStyle(1);
    // The XML is loaded into a separate style, whose BSON document is then read into an empty one.
    style->Painters().LoadFromXML(root);
    TRef<IBSONObject> doc = Reload(W::ToBSON(*style));
    EXPECT_EQ(At(doc, "Painters/0/BrushAttrs")->Values("TransparencyInPercentage")->AsInteger(), c.Percentage);
    TRef<TStyleData> read = MakeRef<TStyleData>();
    M::FromBSON(*read, doc, nullptr);
    ASSERT_EQ(read->Painters().Count(), 3);
    EXPECT_EQ(dynamic_cast<TStdPainterData*>(read->Painters().GetItem(0))->BrushAttrs.Transparency, back);
    EXPECT_EQ(dynamic_cast<TTextPainterData*>(read->Painters().GetItem(1))->BrushAttrs.Transparency, back);
    EXPECT_EQ(dynamic_cast<TRectFigureData*>(
                  dynamic_cast<TSymbolPainterData*>(read->Painters().GetItem(2))->Picture().GetItem(1))
                  ->FBrush.Transparency,
              back);
  }
}

TEST(MetaDataBSON, PaintersReadOnlyIntoTheirOwnKind) {
  TRef<TStyleData> style = MakeStyle(1);
  TRef<IBSONObject> textDoc = M::ToBSON(*style->Painters().GetItem(1), TBSON::CreateBSONObject());
  // The document's kind is read: a painter of another kind raises the invalid type-cast error once the
  // common keys are read.
  TStdPainterData std;
  // The common keys are read before the kind check, so the name is set even though the read
  // raised.
  EXPECT_EQ(MessageOf([&] { M::FromBSON(std, textDoc); }), "Invalid class typecast");
  EXPECT_EQ(std.Name(), style->Painters().GetItem(1)->Name());
  TTextPainterData text;
  M::FromBSON(text, textDoc);
  EXPECT_TRUE(text.IsEqual(style->Painters().GetItem(1)));
  // A document without "Enabled" keeps the painter's value.
  text.SetEnabled(false);
  textDoc->Remove("Enabled");
  M::FromBSON(text, textDoc);
  EXPECT_FALSE(text.Enabled());
}

// An item class the document form does not know.
class TOddItem : public TTransformItem {
public:
  std::unique_ptr<TTransformItem> CreateCopy() const override { return std::make_unique<TOddItem>(); }
  void AddTo(TCoordSpace&) const override {}
  std::string GetCaption() const override { return "odd"; }
  std::string GetAsString() const override { return ""; }
  void SetAsString(std::string_view) override {}
};

TEST(MetaDataBSON, TransformItemsOfUnknownKindRaise) {
  TTransformData transform;
  transform.Add(std::make_unique<TOddItem>());
  try {
    // Writing an item the writer does not know raises, and the message names the item's class.
    M::ToBSON(transform, TBSON::CreateBSONArray());
    ADD_FAILURE() << "no error";
  } catch (const EKorvanBsonError& e) {
    EXPECT_NE(e.Message().find("TTransformData.ToBSON не известный тип элемента \"TOddItem\""), std::string::npos);
  }
  TRef<IBSONObject> item = TBSON::CreateBSONObject();
  item->AddString("Type", "R");
  item->AddDouble("Angle", 1.5);
  // An item reads the keys of its own kind, whatever "Type" says.
  TTransformTranslationItem translation;
  translation.SetX(7);
  M::FromBSON(translation, item);
  // The translation reads its X key, absent from a rotation document, as 0 instead of keeping 7;
  // the rotation takes the Angle even though Type says "R".
  EXPECT_EQ(translation.X(), 0);
  TTransformRotationItem rotation;
  M::FromBSON(rotation, item);
  EXPECT_EQ(rotation.Angle(), 1.5);
}

TEST(MetaDataBSON, ProjectListReplacesTheList) {
  Generics::TRefObjectList<TProjectData> list(true);
  list.Add(MakeProject(1).Get());
  list.Add(MakeProject(2).Get());
  TRef<IBSONObject> doc = Reload(M::ProjectDataListToBSON(list, nullptr));
  Generics::TRefObjectList<TProjectData> read(true);
  // A project already in the target list is dropped, so after reading only the document's two
  // remain.
  read.Add(MakeProject(3).Get());
  M::ProjectDataListFromBSON(doc, read, nullptr);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(Bytes(M::ToBSON(*read.Items(1))), Bytes(M::ToBSON(*list.Items(1))));
  // The list is emptied first; the projects read before a failing one stay.
  At(doc, "Projects/1/Layout")->Remove("ViewOrder");
  EXPECT_THROW(M::ProjectDataListFromBSON(doc, read, nullptr), EKorvanBsonError);
  // Reading stops at project 1, whose ViewOrder is missing, leaving only project 0 in the emptied
  // list.
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(Bytes(M::ToBSON(*read.Items(0))), Bytes(M::ToBSON(*list.Items(0))));
}

} // namespace
