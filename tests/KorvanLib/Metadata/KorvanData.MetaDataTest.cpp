/*
 * Exercises the metadata object model: the factory that maps object type codes and painter types
 * to classes, a visitor that records which class it reached, and the Assign, IsEqual and Clear
 * contracts of layers, raster maps, tables, reference books, projects, users and relations.
 * Helpers build IDs in one fixed group, add fields to tables and render indexes as text so that
 * primary-index rules can be compared as strings. Tests also cover field-kind detection,
 * field-list lookups that fold the case of Cyrillic names, ID-field reordering, raster grid
 * geometry and access-list searches. Each test creates its own objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/rtl/TextCase.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/support/PackedFields.h"

namespace {

// Every ID here has first part 1; the not-found message for Id(3) shows it as "000100000003".
TBinId Id(uint32_t aNumber) { return TBinId{1, aNumber}; }

// Records which overload a visit reached.
class TNameVisitor : public TMetaObjectDataVisitor {
public:
  // Stays empty when the visit reaches no override.
  std::string FName;
  void Visit(TAreaData&) override { FName = "area"; }
  void Visit(TVectorMapData&) override { FName = "vector map"; }
  void Visit(TRasterMapData&) override { FName = "raster map"; }
  void Visit(TLayerData&) override { FName = "layer"; }
  void Visit(TStyleData&) override { FName = "style"; }
  void Visit(TProjectData&) override { FName = "project"; }
  void Visit(TTableData&) override { FName = "table"; }
  void Visit(TSemTableData&) override { FName = "sem table"; }
  void Visit(TRefBookData&) override { FName = "ref book"; }
  void Visit(TTopoRelationData&) override { FName = "topo relation"; }
  void Visit(TRasterData&) override { FName = "raster"; }
  void Visit(TStdPainterData&) override { FName = "std painter"; }
  void Visit(TSymbolPainterData&) override { FName = "symbol painter"; }
  void Visit(TTextPainterData&) override { FName = "text painter"; }
  void Visit(TProjectContentData&) override { FName = "project content"; }
  void Visit(TFieldPainterModifierData&) override { FName = "field painter modifier"; }
  void Visit(TFieldModifierData&) override { FName = "field modifier"; }
  void Visit(TStyleModifierData&) override { FName = "style modifier"; }
};

// Data size defaults to 0; the validity tests set 12 or 10 explicitly.
TFieldData* AddField(TTableData& aTable, const char* aName, int32_t aSize = 0) {
  TFieldData* field = aTable.Fields().Add();
  field->SetName(aName);
  field->SetDataSize(aSize);
  return field;
}

// Each index renders as its field-names text, then "+P" if primary and "+U" if unique, e.g.
// "ID;SIMID+P+U".
std::vector<std::string> IndexTexts(const TTableData& aTable) {
  std::vector<std::string> result;
  for (TIndexData* index : aTable.Indexes())
    result.push_back(index->FieldNames() + (index->Primary() ? "+P" : "") + (index->Unique() ? "+U" : ""));
  return result;
}

// For kotPainter the painter type picks the class (1 std, 2 text, 3 symbol); every other type
// ignores it, and project content reports kotRelation as its type.
TEST(MetaData, FactoryMakesTheClassOfEachCodeAndTheCodeOfEachClass) {
  struct TCase {
    TKorvanObjectType FType;
    int16_t FPainterType;
    const char* FVisit;
    TKorvanObjectType FTypeBack;
  };
  const TCase cases[] = {
      {kotArea, 0, "area", kotArea},
      {kotVectorMap, 0, "vector map", kotVectorMap},
      {kotRasterMap, 0, "raster map", kotRasterMap},
      {kotLayer, 0, "layer", kotLayer},
      {kotStyle, 0, "style", kotStyle},
      {kotProject, 0, "project", kotProject},
      {kotSemTable, 0, "sem table", kotSemTable},
      {kotRefBook, 0, "ref book", kotRefBook},
      {kotRaster, 0, "raster", kotRaster},
      {kotRelation, 0, "topo relation", kotRelation},
      {kotPainter, 1, "std painter", kotPainter},
      {kotPainter, 2, "text painter", kotPainter},
      {kotPainter, 3, "symbol painter", kotPainter},
      {kotProjectContent, 0, "project content", kotRelation},
      {kotPainterModifier, 0, "field painter modifier", kotPainterModifier},
      {kotDbTable, 0, "table", kotDbTable},
      {kotFieldModifier, 0, "field modifier", kotFieldModifier},
      {kotStyleModifier, 0, "style modifier", kotStyleModifier},
  };
  for (const TCase& c : cases) {
    TRef<TMetaObjectData> data = TMetaObjectData::CreateObject(c.FType, c.FPainterType);
    ASSERT_TRUE(data) << c.FVisit;
    // A reference count of 1 means the factory hands over the only reference.
    EXPECT_EQ(data->RefCount(), 1) << c.FVisit;
    TNameVisitor visitor;
    data->Visit(visitor);
    EXPECT_EQ(visitor.FName, c.FVisit);
    EXPECT_EQ(data->ObjectType(), c.FTypeBack) << c.FVisit;
  }
  // Painter types 0 and 4, and the listed non-metadata codes, yield no object.
  for (auto [type, painterType] : {std::pair{kotPainter, 4}, {kotPainter, 0}, {kotDb, 0}, {kotMapObject, 0},
                                   {kotUser, 0}, {kotUnknown, 0}, {kotACL, 0}})
    EXPECT_FALSE(TMetaObjectData::CreateObject(type, static_cast<int16_t>(painterType)))
        << int(type) << "/" << painterType;

  // Null and the modifier base yield kotUnknown, while table and relation bases report their own
  // types.
  EXPECT_EQ(TMetaObjectData::TryGetKorvanObjectType(nullptr), kotUnknown);
  EXPECT_EQ(TMetaObjectData::TryGetKorvanObjectType(MakeRef<TModifierData>().Get()), kotUnknown);
  EXPECT_EQ(TMetaObjectData::TryGetKorvanObjectType(MakeRef<TTableData>().Get()), kotDbTable);
  EXPECT_EQ(TMetaObjectData::TryGetKorvanObjectType(MakeRef<TRelationData>().Get()), kotRelation);
}

// Classes with no visitor overload throw EAbstractError before any override runs, so FName stays
// empty.
TEST(MetaData, VisitWithoutAnOverloadIsAnAbstractCall) {
  TNameVisitor visitor;
  EXPECT_THROW(MakeRef<TMetaObjectData>()->Visit(visitor), EAbstractError);
  EXPECT_THROW(MakeRef<TMapData>()->Visit(visitor), EAbstractError);
  EXPECT_THROW(MakeRef<TRelationData>()->Visit(visitor), EAbstractError);
  EXPECT_EQ(visitor.FName, "");
}

// The ID text is taken in mixed case and read back in upper case; KorvanID gathers ID, name, GUID
// and identity in one value.
TEST(MetaData, IdsInfoAndIdentity) {
  TRef<TLayerData> layer = MakeRef<TLayerData>();
  layer->SetID(StrToTID("0001000000aB"));
  layer->SetOwnerID(StrToTID("00020000000C"));
  layer->SetName("Parcels");
  layer->SetIdentity("ident");
  const TGUID guid = TGUIDEx::FromString("{0A1B2C3D-0000-1111-2222-333344445555}");
  layer->SetGuid(guid);

  const TKorvanID id = layer->KorvanID();
  EXPECT_EQ(id.ID.ToString(), "0001000000AB");
  EXPECT_EQ(id.Name, "Parcels");
  EXPECT_EQ(id.Guid, guid);
  EXPECT_EQ(id.Identity, "ident");
  EXPECT_EQ(layer->Info().OwnerID.ToString(), "00020000000C");

  // A malformed ID text raises "Invalid identifier" with the text in brackets, and the stored ID
  // is left as it was.
  EXPECT_EQ(MessageOf([&] { layer->SetID(StrToTID("12345")); }), "Invalid identifier: [12345]");
  EXPECT_EQ(MessageOf([&] { layer->SetOwnerID(StrToTID("00010000000G")); }), "Invalid identifier: [00010000000G]");
  EXPECT_EQ(layer->ID().ToString(), "0001000000AB");
  // "NOID" yields an empty ID instead of an error.
  layer->SetID(StrToTID("NOID"));
  EXPECT_TRUE(layer->ID().IsEmpty());

  layer->Clear();
  EXPECT_TRUE(layer->OwnerID().IsEmpty());
  EXPECT_EQ(layer->Name(), "");
  EXPECT_EQ(layer->Identity(), "");
  EXPECT_TRUE(TGUIDEx::IsEmptyGUID(layer->Guid()));
}

// ObjectNameTemplate and RootSectorId are outside the comparison; VisibleMin differing by 5e-16
// still matches, by 2e-15 does not.
TEST(MetaData, IsEqualComparesOnlyTheCoveredFields) {
  TRef<TLayerData> a = MakeRef<TLayerData>();
  TRef<TLayerData> b = MakeRef<TLayerData>();
  a->SetName("L");
  b->SetName("L");
  a->SetObjectNameTemplate("x");
  b->SetRootSectorId(Id(5));
  a->SetVisibleMax(1000);
  b->SetVisibleMax(1000);
  b->SetVisibleMin(5e-16);
  EXPECT_TRUE(a->IsEqual(b.Get()));
  b->SetVisibleMin(2e-15);
  EXPECT_FALSE(a->IsEqual(b.Get()));
  b->SetVisibleMin(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(a->IsEqual(b.Get()));
  // VisibleMax differing by 0.001, and a name differing only in case, both break equality, as do
  // null and another class.
  b->SetVisibleMax(1000.001);
  EXPECT_FALSE(a->IsEqual(b.Get()));
  b->SetVisibleMax(1000);
  b->SetName("l");
  EXPECT_FALSE(a->IsEqual(b.Get()));
  EXPECT_FALSE(a->IsEqual(nullptr));
  EXPECT_FALSE(a->IsEqual(MakeRef<TAreaData>().Get()));

  // Transform items, the original raster system and a 1e-13 offset are outside the raster
  // comparison, but TabDiv is inside it.
  TRef<TRasterMapData> r1 = MakeRef<TRasterMapData>();
  TRef<TRasterMapData> r2 = MakeRef<TRasterMapData>();
  r1->MapTransform()->Add(std::make_unique<TTransformTranslationItem>());
  r2->SetOriginalRasterSystem(orsClassic);
  r2->SetOffset({1e-13, 0});
  EXPECT_TRUE(r1->IsEqual(r2.Get()));
  r2->SetTabDiv(1, 0);
  EXPECT_FALSE(r1->IsEqual(r2.Get()));

  // A descendant is accepted by the base's comparison, not the other way round.
  TRef<TTableData> table = MakeRef<TTableData>();
  TRef<TSemTableData> semTable = MakeRef<TSemTableData>();
  EXPECT_TRUE(table->IsEqual(semTable.Get()));
  EXPECT_FALSE(semTable->IsEqual(table.Get()));
  EXPECT_FALSE(MakeRef<TProjectData>()->IsEqual(MakeRef<TAreaData>().Get()));
}

TEST(MetaData, AssignCopiesAndRejectsAnotherClassUnchanged) {
  TRef<TRasterMapData> source = MakeRef<TRasterMapData>();
  source->SetName("R");
  source->SetVisibleMin(10);
  source->SetTabSize({100, 50});
  source->SetTabDiv(4, 2);
  source->SetColor(0x00FF00);
  source->SetOriginalRasterSystem(orsClassic);
  source->MapTransform()->Add(std::make_unique<TTransformTranslationItem>());

  // Assign deep-copies the transform: the copy owns a distinct transform object with the same item
  // count.
  TRef<TRasterMapData> copy = MakeRef<TRasterMapData>();
  copy->Assign(source.Get());
  EXPECT_TRUE(copy->IsEqual(source.Get()));
  EXPECT_EQ(copy->OriginalRasterSystem(), orsClassic);
  EXPECT_EQ(copy->MapTransform()->Count(), 1);
  EXPECT_NE(copy->MapTransform(), source->MapTransform());

  // Clear empties the transform and resets the raster system to orsGeodesic, VisibleMin to 0 and
  // TabDiv to zero.
  copy->Clear();
  EXPECT_EQ(copy->MapTransform()->Count(), 0);
  EXPECT_EQ(copy->OriginalRasterSystem(), orsGeodesic);
  EXPECT_EQ(copy->VisibleMin(), 0);
  EXPECT_EQ(copy->TabDiv(), (TPoint{0, 0}));

  // nil is refused before anything changes
  TRef<TAreaData> area = MakeRef<TAreaData>();
  area->SetName("kept");
  EXPECT_THROW(area->Assign(nullptr), EInvalidCast);
  EXPECT_EQ(area->Name(), "kept");

  TRef<TRefBookData> book = MakeRef<TRefBookData>();
  book->SetGroupName("G");
  book->SetRefBookType(rbExternal);
  TRef<TRefBookData> bookCopy = MakeRef<TRefBookData>();
  // GroupName is copied but not compared, and Clear resets RefBookType to rbInternal while keeping
  // GroupName.
  bookCopy->Assign(book.Get());
  EXPECT_EQ(bookCopy->GroupName(), "G");
  bookCopy->SetGroupName("other");
  EXPECT_TRUE(bookCopy->IsEqual(book.Get()));
  bookCopy->Clear();
  EXPECT_EQ(bookCopy->RefBookType(), rbInternal);
  EXPECT_EQ(bookCopy->GroupName(), "other");
}

// Assign from an object of another class copies the parts of the classes the source shares with the
// target, base first, then fails with the invalid type-cast error at the first class it is not of.
TEST(MetaData, AssignFromAnotherClassCopiesTheSharedBasePartsThenFails) {
  // Each case assigns across classes, expects EInvalidCast, then checks that the shared base
  // fields were copied while the target's own fields kept their values.
  struct TCase {
    const char* Name;
    TRef<TObjectData> Target;
    TRef<TObjectData> Source;
    std::function<void(const TObjectData&)> Check;
  };
  TRef<TRasterMapData> map = MakeRef<TRasterMapData>();
  map->SetID(Id(7));
  map->SetName("Планшеты Талмир");
  map->SetOwnerID(Id(8));
  map->SetIdentity("raster");
  map->SetVisibleMax(5000);
  TRef<TAreaData> area = MakeRef<TAreaData>();
  area->SetBounds({1, 2, 3, 4});
  area->SetIsClassifier(true);

  TRef<TRefBookData> book = MakeRef<TRefBookData>();
  book->SetName("Виды угодий");
  book->SetTableName("ct_lands");
  AddField(*book, "CODE", 10);
  book->SetRefBookType(rbExternal);
  TRef<TSemTableData> semTable = MakeRef<TSemTableData>();
  semTable->SetLinkType(stLinkOneToMany);

  TRef<TTextPainterData> text = MakeRef<TTextPainterData>();
  text->SetName("Подпись");
  text->SetVisibleMax(250);
  TRef<TStdPainterData> standard = MakeRef<TStdPainterData>();
  // PenAttrs.Width is stored packed, so the check reads it back through Unpacked.
  standard->PenAttrs.Width = 3;

  TRef<TFieldModifierData> fieldModifier = MakeRef<TFieldModifierData>();
  fieldModifier->SetStyleID(StrToTID("000100000009"));
  fieldModifier->SetFieldID("AREA");
  TRef<TStyleModifierData> styleModifier = MakeRef<TStyleModifierData>();
  styleModifier->Modifiers().CreatePainter("000100000001", 1);

  const TCase cases[] = {
      {"area from a raster map", area, map,
       [](const TObjectData& aData) {
         const auto& a = static_cast<const TAreaData&>(aData);
         EXPECT_EQ(a.ID(), Id(7));
         EXPECT_EQ(a.Name(), "Планшеты Талмир");
         EXPECT_EQ(a.OwnerID(), Id(8));
         EXPECT_EQ(a.Identity(), "raster");
         EXPECT_TRUE(DRectSame(a.Bounds(), TDRect{1, 2, 3, 4}));
         EXPECT_TRUE(a.IsClassifier());
       }},
      {"semantic table from a reference book", semTable, book,
       [](const TObjectData& aData) {
         const auto& t = static_cast<const TSemTableData&>(aData);
         EXPECT_EQ(t.Name(), "Виды угодий");
         EXPECT_EQ(t.TableName(), "ct_lands");
         ASSERT_EQ(t.Fields().Count(), 1);
         EXPECT_EQ(t.Fields().GetItem(0)->Name(), "CODE");
         EXPECT_EQ(t.LinkType(), stLinkOneToMany);
       }},
      {"standard painter from a text painter", standard, text,
       [](const TObjectData& aData) {
         const auto& p = static_cast<const TStdPainterData&>(aData);
         EXPECT_EQ(p.Name(), "Подпись");
         EXPECT_EQ(p.VisibleMax(), 250);
         // TypeID 2 comes from the text painter, showing it belongs to the shared painter part.
         EXPECT_EQ(p.TypeID(), 2);
         EXPECT_EQ(Unpacked(p.PenAttrs.Width), 3);
       }},
      {"style modifier from a field modifier", styleModifier, fieldModifier,
       [](const TObjectData& aData) {
         const auto& m = static_cast<const TStyleModifierData&>(aData);
         EXPECT_EQ(m.StyleID().Text(), "000100000009");
         EXPECT_EQ(m.FieldID(), "AREA");
         EXPECT_EQ(m.Modifiers().Count(), 1);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(c.Target->Assign(c.Source.Get()), EInvalidCast);
    c.Check(*c.Target);
  }
}

// EnsurePrimaryIndex on a one-to-many table builds the primary, unique "ID;SIMID" index.
TEST(MetaData, TableAssignDeepCopiesFieldsAndIndexes) {
  TRef<TSemTableData> source = MakeRef<TSemTableData>();
  source->SetTableName("T");
  source->SetLinkType(stLinkOneToMany);
  AddField(*source, "ID", 12)->SetDefaultValue(TVariant(int32_t(5)));
  AddField(*source, "SIMID", 12)->SetRefBookDisplayFields({"A", "b"});
  source->EnsurePrimaryIndex();

  TRef<TSemTableData> copy = MakeRef<TSemTableData>();
  copy->Assign(source.Get());
  ASSERT_EQ(copy->Fields().Count(), 2);
  // Fields are cloned, not shared: each copied field is a distinct object held once.
  EXPECT_NE(copy->Fields().GetItem(0), source->Fields().GetItem(0));
  EXPECT_EQ(copy->Fields().GetItem(0)->RefCount(), 1);
  EXPECT_TRUE(copy->IsEqual(source.Get()));
  EXPECT_EQ(IndexTexts(*copy), (std::vector<std::string>{"ID;SIMID+P+U"}));

  // Display-field names compare without case, while default values and the index unique flag do
  // count.
  copy->Fields().GetItem(1)->SetRefBookDisplayFields({"a", "B"});
  EXPECT_TRUE(copy->IsEqual(source.Get()));
  copy->Fields().GetItem(0)->SetDefaultValue(TVariant(int32_t(6)));
  EXPECT_FALSE(copy->IsEqual(source.Get()));
  copy->Fields().GetItem(0)->SetDefaultValue(TVariant(int32_t(5)));
  copy->Indexes().GetItem(0)->SetUnique(false);
  EXPECT_FALSE(copy->IsEqual(source.Get()));

  // Self-assignment keeps the content.
  source->Assign(source.Get());
  EXPECT_EQ(source->Fields().Count(), 2);

  // Removing a field that someone else holds only releases it.
  TRef<TFieldData> held = copy->Fields().GetItem(0);
  copy->Clear();
  EXPECT_EQ(copy->Fields().Count(), 0);
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->Name(), "ID");
  EXPECT_EQ(copy->LinkType(), stLinkOneToOne);
}

// IsIDField accepts only "ID" exactly, IsRecIDField accepts SIMID in any case, user-defined means
// neither, and Is_ID_Field accepts either name in any case.
TEST(MetaData, FieldKindsAndRefBookLink) {
  struct TCase {
    const char* FName;
    bool FId, FRecId, FKeyName;
  };
  for (const TCase& c : {TCase{"ID", true, false, true}, TCase{"id", false, false, true},
                         TCase{"simid", false, true, true}, TCase{"SIMID", false, true, true},
                         TCase{"NAME", false, false, false}}) {
    TRef<TFieldData> field = MakeRef<TFieldData>();
    field->SetName(c.FName);
    EXPECT_EQ(field->IsIDField(), c.FId) << c.FName;
    EXPECT_EQ(field->IsRecIDField(), c.FRecId) << c.FName;
    EXPECT_EQ(field->IsUserDefinedField(), !(c.FId || c.FRecId)) << c.FName;
    EXPECT_EQ(field->Is_ID_Field(), c.FKeyName) << c.FName;
  }

  TRef<TFieldData> field = MakeRef<TFieldData>();
  EXPECT_TRUE(field->DefaultValue().IsNull());
  EXPECT_TRUE(field->IsEqual(MakeRef<TFieldData>().Get()));
  field->SetRefBookID(Id(7));
  field->SetRefBookKeyField("CODE");
  field->SetRefBookDisplayFields({"NAME", "NOTE"});
  // A field counts as linked once it has a ref-book ID; the name list puts the key field first,
  // then the display fields in order.
  EXPECT_TRUE(field->IsRefbookUsed());
  EXPECT_EQ(field->GetRefBookKeyAndDisplayFieldNames(), (std::vector<std::string>{"CODE", "NAME", "NOTE"}));
  field->ClearRefBook();
  EXPECT_FALSE(field->IsRefbookUsed());
  // After ClearRefBook the list holds a single empty key name.
  EXPECT_EQ(field->GetRefBookKeyAndDisplayFieldNames(), (std::vector<std::string>{""}));
}

TEST(MetaData, FieldListLookups) {
  TRef<TTableData> table = MakeRef<TTableData>();
  AddField(*table, "Код")->SetCaption("Caption A");
  TFieldData* second = AddField(*table, "NAME");
  second->SetCaption("код");
  second->SetID(Id(2));
  second->SetRefBookID(Id(9));

  // Name lookup folds Cyrillic case, so "КОД" finds "Код"; caption lookup finds the second field,
  // captioned "код".
  EXPECT_EQ(table->Fields().IndexByName("КОД"), 0);
  EXPECT_EQ(table->Fields().IndexByName("none"), -1);
  EXPECT_EQ(table->Fields().FindByCaption("КОД"), second);
  // FindByNameOrCaption tries names first, so "код" returns the first field by name before the
  // second by caption.
  EXPECT_EQ(table->Fields().FindByNameOrCaption("код"), table->Fields().GetItem(0));
  EXPECT_EQ(table->Fields().FindByNameOrCaption("caption a"), table->Fields().GetItem(0));
  EXPECT_EQ(table->Fields().FindByID(Id(2)), second);
  EXPECT_EQ(table->Fields().NeedByName("name"), second);
  EXPECT_EQ(table->Fields().FieldNames(), (std::vector<std::string>{"Код", "NAME"}));
  EXPECT_TRUE(table->Fields().IsLinkWithRefBook(Id(9)));
  EXPECT_FALSE(table->Fields().IsLinkWithRefBook(Id(2)));
  EXPECT_TRUE(table->Fields().IsFieldRefBook("Name"));
  EXPECT_FALSE(table->Fields().IsFieldRefBook("Код"));
  EXPECT_FALSE(table->Fields().IsFieldRefBook("none"));

  // The Need lookups throw instead of returning null: by ID the message shows the ID text in
  // brackets, by name the quoted name.
  EXPECT_EQ(MessageOf([&] { table->Fields().NeedByID(Id(3)); }), "Ошибка: не найдено поле [000100000003]");
  EXPECT_EQ(MessageOf([&] { table->Fields().NeedByName("X"); }), "Ошибка: не найдено поле \"X\"");

  // The converter holds a reference to its table, raising the count to 2 until Reset.
  TRef<IFieldNameToIDConverter> converter = table->FieldNameToIDConverter();
  const int32_t tableRefs = table->RefCount();
  EXPECT_EQ(tableRefs, 2);
  const TFieldID found = converter->GetFieldID("name");
  EXPECT_EQ(found.Name, "NAME");
  EXPECT_EQ(found.Caption, "код");
  // An unknown name comes back as given, with an empty caption.
  const TFieldID missing = converter->GetFieldID("other");
  EXPECT_EQ(missing.Name, "other");
  EXPECT_EQ(missing.Caption, "");
  converter.Reset();
  EXPECT_EQ(table->RefCount(), 1);
}

// ReOrderIDFields moves ID to the front and SIMID into second place, keeping the others in order;
// with no ID field SIMID still goes to index 1.
TEST(MetaData, ReOrderIDFields) {
  struct TCase {
    std::vector<const char*> FIn;
    std::vector<std::string> FOut;
  };
  const TCase cases[] = {
      {{"A", "SIMID", "ID"}, {"ID", "SIMID", "A"}},
      {{"A", "B", "simid", "id"}, {"id", "simid", "A", "B"}},
      {{"SIMID", "A"}, {"A", "SIMID"}},
      {{"A", "B"}, {"A", "B"}},
  };
  for (const TCase& c : cases) {
    TRef<TTableData> table = MakeRef<TTableData>();
    for (const char* name : c.FIn)
      AddField(*table, name);
    table->Fields().ReOrderIDFields();
    EXPECT_EQ(table->Fields().FieldNames(), c.FOut);
  }
  // A lone SIMID has no second place to move to: the list's index error.
  TRef<TTableData> lone = MakeRef<TTableData>();
  AddField(*lone, "SIMID");
  EXPECT_THROW(lone->Fields().ReOrderIDFields(), EListError);
  EXPECT_EQ(lone->Fields().FieldNames(), std::vector<std::string>{"SIMID"});
}

// A one-to-one table needs an ID field of size 12, matched in any case; one-to-many also needs
// SIMID of size 12, and size 10 fails.
TEST(MetaData, SemTableValidityAndPrimaryIndex) {
  TRef<TSemTableData> table = MakeRef<TSemTableData>();
  EXPECT_FALSE(table->IsValid());
  AddField(*table, "id", 12);
  EXPECT_TRUE(table->IsValid());
  EXPECT_TRUE(table->IsOneToOne());
  table->SetLinkType(stLinkOneToMany);
  EXPECT_FALSE(table->IsValid());
  TFieldData* simId = AddField(*table, "SIMID", 10);
  EXPECT_FALSE(table->IsValid());
  simId->SetDataSize(12);
  EXPECT_TRUE(table->IsValid());

  table->SetLinkType(stLinkOneToOne);
  TRef<TIndexData> existing = MakeRef<TIndexData>();
  existing->SetFieldNames("id");
  table->Indexes().Add(existing.Get());
  // A plain "id" index does not count as primary, so an "ID" primary unique index is added once;
  // the second call adds nothing.
  table->EnsurePrimaryIndex();
  table->EnsurePrimaryIndex();
  EXPECT_EQ(IndexTexts(*table), (std::vector<std::string>{"id", "ID+P+U"}));
  // After switching to one-to-many a further "ID;SIMID" primary index is added alongside the
  // earlier ones.
  table->SetLinkType(stLinkOneToMany);
  table->EnsurePrimaryIndex();
  EXPECT_EQ(IndexTexts(*table), (std::vector<std::string>{"id", "ID+P+U", "ID;SIMID+P+U"}));
}

TEST(MetaData, RefBookPrimaryIndex) {
  struct TCase {
    std::vector<const char*> FFields;
    std::vector<std::string> FIndexes;
    std::vector<std::string> FPrimary;
  };
  // With OWNER and CODE present the key is "OWNER;CODE" in upper case whatever the field case;
  // with only NAME and CODE it is NAME; no fields gives no index.
  const TCase cases[] = {
      {{"NAME", "code", "Owner"}, {"OWNER;CODE+P+U"}, {"OWNER", "CODE"}},
      {{"NAME", "CODE"}, {"NAME+P+U"}, {"NAME"}},
      {{}, {}, {}},
  };
  for (const TCase& c : cases) {
    TRef<TRefBookData> book = MakeRef<TRefBookData>();
    for (const char* name : c.FFields)
      AddField(*book, name);
    book->EnsurePrimaryIndex();
    EXPECT_EQ(IndexTexts(*book), c.FIndexes);
    EXPECT_EQ(book->GetPrimaryIndexFields(), c.FPrimary);
    for (TFieldData* field : book->Fields()) {
      // A field counts as in the key when its upper-cased name occurs in the sole index text, and
      // only such fields must be Required.
      const bool inKey = c.FIndexes.size() == 1 && c.FIndexes[0].find(UpperCase(field->Name())) != std::string::npos;
      EXPECT_EQ(field->Required(), inKey) << field->Name();
    }
  }

  // A non-primary index stops the new index, and no field is marked.
  TRef<TRefBookData> book = MakeRef<TRefBookData>();
  AddField(*book, "CODE");
  AddField(*book, "NAME");
  // Before any index exists GetPrimaryIndexFields still reports a field list, here "CODE".
  EXPECT_EQ(book->GetPrimaryIndexFields(), (std::vector<std::string>{"CODE"}));
  TRef<TIndexData> index = MakeRef<TIndexData>();
  index->SetFieldNames("NAME");
  book->Indexes().Add(index.Get());
  // An existing non-primary index stops the new index, and no field is marked Required; once that
  // index is primary its fields are reported.
  book->EnsurePrimaryIndex();
  EXPECT_EQ(IndexTexts(*book), (std::vector<std::string>{"NAME"}));
  EXPECT_FALSE(book->Fields().GetItem(0)->Required());
  EXPECT_FALSE(book->Fields().GetItem(1)->Required());
  index->SetPrimary(true);
  EXPECT_EQ(book->GetPrimaryIndexFields(), (std::vector<std::string>{"NAME"}));
}

// Each cell is 30/4 = 7.5 wide and 10/3 high, so cell {2,1} spans x 100 + 2*7.5 = 115 to 122.5 and
// y 200 + 10/3 to 200 + 20/3.
TEST(MetaData, RasterGrid) {
  TRef<TRasterMapData> map = MakeRef<TRasterMapData>();
  map->SetOffset({100, 200});
  map->SetTabSize({30, 10});
  map->SetTabDiv(4, 3);
  const TDRect rect = map->GetRasterRect({2, 1});
  EXPECT_DOUBLE_EQ(rect.X1, 115);
  EXPECT_DOUBLE_EQ(rect.Y1, 200 + 10.0 / 3);
  EXPECT_DOUBLE_EQ(rect.X2, 122.5);
  EXPECT_DOUBLE_EQ(rect.Y2, 200 + 20.0 / 3);
  // A zero column count gives a non-finite x.
  map->SetTabDiv(0, 3);
  EXPECT_FALSE(std::isfinite(map->GetRasterX(1)));

  // Setting a null transform still leaves a transform object, so Clear runs without error.
  map->SetMapTransform(nullptr);
  ASSERT_NE(map->MapTransform(), nullptr);
  EXPECT_NO_THROW(map->Clear());

  TRef<TAreaData> area = MakeRef<TAreaData>();
  // Bounds keep X1 and X2 as set, with no normalising of order.
  area->SetX1(5);
  area->SetX2(-5);
  EXPECT_EQ(area->Bounds().X1, 5);
  EXPECT_EQ(area->Bounds().X2, -5);
}

// A new project is kptProject; Assign copies the layout into new items but not the ModuleID, and
// ListID compares case-sensitively.
TEST(MetaData, ProjectLayoutAndAccessLists) {
  TRef<TProjectData> project = MakeRef<TProjectData>();
  EXPECT_EQ(project->ProjectType(), kptProject);
  TViewOrderItemData* item = project->Layout().ViewOrder().Add();
  item->SetOwner("map");
  item->ListID() = {"A", "B"};
  project->Layout().SelectedItems().ListID().push_back("A");
  project->SetLocked(true);
  project->SetProjectType(kptFilter);
  project->SetModuleID(TGUIDEx::FromString("{0A1B2C3D-0000-1111-2222-333344445555}"));

  TRef<TProjectData> copy = MakeRef<TProjectData>();
  copy->Assign(project.Get());
  EXPECT_TRUE(copy->IsEqual(project.Get()));
  EXPECT_TRUE(TGUIDEx::IsEmptyGUID(copy->ModuleID()));
  EXPECT_NE(copy->Layout().ViewOrder().GetItem(0), item);
  copy->Layout().ViewOrder().GetItem(0)->ListID() = {"A", "b"};
  EXPECT_FALSE(copy->IsEqual(project.Get()));

  // Clear empties the layout and unlocks the project, but keeps the project type and ModuleID.
  project->Clear();
  EXPECT_EQ(project->Layout().ViewOrder().Count(), 0);
  EXPECT_TRUE(project->Layout().SelectedItems().ListID().empty());
  EXPECT_FALSE(project->Locked());
  EXPECT_EQ(project->ProjectType(), kptFilter);
  EXPECT_FALSE(TGUIDEx::IsEmptyGUID(project->ModuleID()));

  TRef<TUserData> user = MakeRef<TUserData>();
  for (auto [sub, userNo, objectNo] : {std::tuple{"Layer", 1u, 10u}, {"layer", 2u, 20u}, {"Layer", 2u, 20u}}) {
    TRef<TACLData> entry = MakeRef<TACLData>();
    entry->SubClassID = sub;
    entry->UserID = Id(userNo);
    entry->ObjectID = Id(objectNo);
    user->ACLData().Add(entry.Get());
  }
  // ACL lookups match the sub-class text case-sensitively: "Layer" with user 2 skips the "layer"
  // entry, and "LAYER" finds nothing.
  EXPECT_EQ(user->ACLData().FindByUser("Layer", Id(2)), user->ACLData().GetItem(2));
  EXPECT_EQ(user->ACLData().FindByObject("layer", Id(20)), user->ACLData().GetItem(1));
  EXPECT_EQ(user->ACLData().FindByObject("LAYER", Id(20)), nullptr);
  EXPECT_TRUE(user->ACLData().GetItem(0)->IsEqual(user->ACLData().GetItem(0)));
  EXPECT_FALSE(user->ACLData().GetItem(1)->IsEqual(user->ACLData().GetItem(2)));
}

// Both reactions start as trNone; Measure is neither copied by Assign nor compared by IsEqual.
TEST(MetaData, TopologyRelationStartsWithoutReactions) {
  TRef<TTopoRelationData> relation = MakeRef<TTopoRelationData>();
  EXPECT_EQ(relation->Reaction1(), trNone);
  EXPECT_EQ(relation->Reaction2(), trNone);
  relation->SetReaction1(trHard);
  relation->SetMeasure(5);
  TRef<TTopoRelationData> other = MakeRef<TTopoRelationData>();
  EXPECT_FALSE(other->IsEqual(relation.Get()));
  other->Assign(relation.Get());
  EXPECT_TRUE(other->IsEqual(relation.Get()));
  EXPECT_EQ(other->Measure(), 0);

  TRef<TRasterData> raster = MakeRef<TRasterData>();
  raster->SetAreaID(Id(1));
  raster->SetReperTop(3);
  TRef<TRasterData> rasterCopy = MakeRef<TRasterData>();
  // The raster's AreaID is not copied and not compared, while ReperTop is copied.
  rasterCopy->Assign(raster.Get());
  EXPECT_TRUE(rasterCopy->AreaID().IsEmpty());
  EXPECT_TRUE(rasterCopy->IsEqual(raster.Get()));
  EXPECT_EQ(rasterCopy->ReperTop(), 3);
}

} // namespace
