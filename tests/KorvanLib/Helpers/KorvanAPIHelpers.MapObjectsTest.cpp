/*
 * Tests the map objects helper of TKorvanDbHelper: writing objects with their shapes, semantic
 * records and topological links, reading them back, partial edits through a writer, bulk shape
 * deletion, enumeration, and reads remapped by a scheme. The fixture wraps the database in a spy
 * for the helper, so tests can count the commits and cancels the helper makes, while direct checks
 * go to the unwrapped Db. Each object is written through a new writer, committed with
 * CommitChanges, and then read back, either through the helper or straight from the host.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.MapObjects.h"

#include <gtest/gtest.h>

#include "KorvanLib/Model/SemDataTypes.Converters.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/TextCase.h"
#include "tests/host/HostFixture.h"

namespace {

class MapObjectsHelperTest : public HostFixture {
protected:
  // The helper gets the spy-wrapped database; Db itself stays unwrapped, so direct host checks are
  // not counted by Spy. Main has link type 0 and Rights link type 1. The tests show that a type 0
  // table keeps a single record whose deletion is ignored, while a type 1 table holds many records
  // per object.
  void SetUp() override {
    HostFixture::SetUp();
    Spy = MakeRef<THostSpyLog>();
    Helper = MakeRef<TKorvanDbHelper>(MakeSpyDb(TRef<IKorvanDb>(Db), Spy), nullptr);
    Layer = AddLayer("Участки");
    Border = AddStyle(*Layer, "Граница");
    Label = AddStyle(*Layer, "Подпись");
    Main = AddTable(*Layer, "Сведения об участке", "parcels", 0,
                    {{"CN", "Кадастровый номер", kftString}, {"AREA", "Площадь", kftFloat}, {"FLOORS", "Этажей", kftInteger}});
    Rights = AddTable(*Layer, "Права", "rights", 1, {{"KIND", "Вид права", kftString}});
  }
  // References are released before HostFixture::TearDown, with the helper going first.
  void TearDown() override {
    Helper = nullptr;
    Layer = nullptr;
    Border = Label = nullptr;
    Main = Rights = nullptr;
    HostFixture::TearDown();
  }

  // A semantic table whose field captions differ from the names.
  TRef<IKorvanSemTable> AddTable(IKorvanLayer& aLayer, const std::string& aName, const std::string& aDbName,
                                 int32_t aLinkType, std::initializer_list<std::tuple<const char*, const char*, int32_t>> aFields) {
    TRef<IKorvanSemTable> table = aLayer.SemTables()->Add();
    table->SetName(aName);
    table->SetDbTableName(Db->DbTables()->UniqueTableName(aDbName));
    table->SetLinkType(aLinkType);
    for (const auto& [name, caption, type] : aFields) {
      table->Fields()->Add(name, caption, "", "", "");
      // Each semantic field also gets a database column of the same name and width 50. The
      // structure is applied before the table is saved.
      table->DbTable()->Fields()->AddField(name, type, 50, 0, 0);
    }
    table->DbTable()->ApplyStructure();
    table->Save();
    return table;
  }

  // A shape of the given style with a closed three-vertex ring holding one arc, and an open
  // two-vertex line with a negative convexity. anX shifts every vertex, so the first vertex's X
  // identifies a shape later on (for example 50, 70 or 90).
  static TRef<TShapeData> Shape(IKorvanStyle& aStyle, double anX, TMapObjectElementOperation anOperation = eoNone) {
    TRef<TShapeData> shape = MakeRef<TShapeData>();
    shape->FStyleID.Assign(aStyle.Id());
    shape->FOperation = anOperation;
    TContourPart* ring = shape->FContour->Add();
    ring->AddVertex(anX, 0, 0);
    ring->AddVertex(anX + 10, 0, 0.41421356237309503); // a quarter circle to the next vertex
    ring->AddVertex(anX + 10, 10, 0);
    ring->SetClosed(true);
    TContourPart* line = shape->FContour->Add();
    line->AddVertex(anX, 20, 0);
    line->AddVertex(anX + 5, 25, -0.2);
    return shape;
  }

  // Each value's database type comes from its variant's type. An empty aRecordID makes a new
  // record, which the host gives an id when it is written. The table is named by its id.
  static TSemDataRecord* Record(TSemDataTableList& aList, IKorvanSemTable& aTable, const std::string& aRecordID,
                                std::vector<std::pair<const char*, TVariant>> aValues,
                                TMapObjectElementOperation anOperation = eoNone) {
    TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
    record->FID.Assign(aRecordID);
    record->FOperation = anOperation;
    for (auto& [name, value] : aValues) record->FValues.AddVariant(name, "", TTypeConverter::VarType_To_QelDbDataType(value.VarType()), value);
    return aList.Add(TKorvanID::CreateFromID(aTable.Id()), record.Get());
  }

  // A new object of the layer with two shapes, values in both tables and two links.
  TRef<TMapObjectData> NewObject() {
    TRef<TMapObjectData> object = MakeRef<TMapObjectData>();
    object->FOwnerID.Assign(Layer->Id());
    object->FShapes.Add(Shape(*Border, 0).Get());
    object->FShapes.Add(Shape(*Label, 100).Get());
    Record(object->FSemDataTablesList, *Main, "", {{"CN", TVariant("77:01:0001001:5")}, {"AREA", TVariant(12.5)}, {"FLOORS", TVariant(int32_t(3))}});
    Record(object->FSemDataTablesList, *Rights, Db->NewId(), {{"KIND", TVariant("собственность")}});
    Record(object->FSemDataTablesList, *Rights, "", {{"KIND", TVariant("аренда")}});
    object->FTopoLinks->Add(Db->NewId());
    object->FTopoLinks->Add(Db->NewId());
    return object;
  }

  // Uses a new writer for each call and commits it. For an object without an id, the returned id
  // is the one the host assigned.
  std::string Write(TMapObjectData& anObject) {
    std::unique_ptr<TMapObjectsWriter> writer = Objects().CreateWriter();
    std::string id = writer->AddOrUpdateMapObject(anObject)->Id();
    writer->CommitChanges();
    return id;
  }

  // "name=value" of every value of a table's records, records separated by "|".
  static std::string Values(const TMapObjectData& anObject, IKorvanSemTable& aTable) {
    const TSemDataTable* table = anObject.FSemDataTablesList.Find(aTable.Id());
    if (!table) return "<none>";
    std::string text;
    for (const TSemDataRecord* record : table->FSemDataRecords.FList) {
      text += text.empty() ? "" : "|";
      for (const TFieldValue* value : record->FValues.FList)
        text += value->FID.Name + "=" + (value->FValue.IsNull() ? std::string("null") : value->FValue.AsString()) + ";";
    }
    return text;
  }

  // Style ids in shape order; the tests compare this order, so the position of rewritten shapes
  // matters.
  static std::vector<std::string> Styles(const TMapObjectData& anObject) {
    std::vector<std::string> styles;
    for (const TShapeData* shape : anObject.FShapes) styles.push_back(shape->FStyleID.ID.ToString());
    return styles;
  }

  TMapObjectsHelper& Objects() { return Helper->MapObjects(); }

  TRef<THostSpyLog> Spy;
  TRef<TKorvanDbHelper> Helper;
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanStyle> Border, Label;
  TRef<IKorvanSemTable> Main, Rights;
};

// The helper is released before Reopen and rebuilt without the spy. The values therefore come back
// from the reopened file, not from anything held in memory.
TEST_F(MapObjectsHelperTest, WrittenObjectsReadBackEqualFromTheFile) {
  TRef<TMapObjectData> object = NewObject();
  const std::string id = Write(*object);
  // The id NewObject gave the first Rights record; index 1 is the Rights table, which comes second
  // after Main.
  const std::string firstRecord = object->FSemDataTablesList.GetItem(1)->FSemDataRecords.GetItem(0)->FID.ID.ToString();

  Helper = nullptr;
  Reopen();
  Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
  // A longer text is cut to its first 12 characters.
  for (const std::string& anyId : {id, id + "XYZ"}) {
    TRef<TMapObjectData> read = Objects().GetMapObjectData(anyId);
    ASSERT_TRUE(read) << anyId;
    // Even for the longer text, the object reports the plain 12-character id.
    EXPECT_EQ(read->FID.ID.ToString(), id);
    EXPECT_EQ(read->FOwnerID.ID.ToString(), Layer->Id());
    EXPECT_TRUE(read->FShapes.IsEqual(object->FShapes));
    std::vector<std::string> links, written;
    read->FTopoLinks->GetIDs(links);
    object->FTopoLinks->GetIDs(written);
    EXPECT_EQ(links, written);
    EXPECT_EQ(Values(*read, *Main), "CN=77:01:0001001:5;AREA=12.5;FLOORS=3;");
    EXPECT_EQ(Values(*read, *Rights), "KIND=собственность;|KIND=аренда;");
    const TSemDataTable* rights = read->FSemDataTablesList.Find(Rights->Id());
    ASSERT_EQ(rights->FSemDataRecords.Count(), 2);
    EXPECT_EQ(rights->FSemDataRecords.GetItem(0)->FID.ID.ToString(), firstRecord);
    EXPECT_FALSE(rights->FSemDataRecords.GetItem(1)->FID.IsEmpty()); // the host gave it one
    EXPECT_EQ(rights->FSemDataRecords.GetItem(1)->FObjectID, id);
    // Captions come from the semantic field of the same name, not from the column's position.
    const TFieldValueList& main = read->FSemDataTablesList.Find(Main->Id())->FSemDataRecords.GetItem(0)->FValues;
    EXPECT_EQ(main.GetItem(0)->FID.Caption, "Кадастровый номер");
    EXPECT_EQ(main.GetItem(1)->FID.Caption, "Площадь");
    EXPECT_EQ(main.GetItem(2)->FID.Caption, "Этажей");
  }
  // A fresh id and the global form of the object's id both give null rather than an error.
  EXPECT_FALSE(Objects().GetMapObjectData(Db->NewId()));
  EXPECT_FALSE(Objects().GetMapObjectData(TKorvanDbHelper::ToGlobalId(*Db, id)));
  EXPECT_EQ(Objects().GetMapObjectLayer(id), Layer->Id());
  EXPECT_EQ(Objects().GetMapObjectLayer(Db->NewId()), "");
  EXPECT_TRUE(Objects().HasShape(id, Label->Id()));
  // A layer id passed as the style matches no shape.
  EXPECT_FALSE(Objects().HasShape(id, Layer->Id()));
  EXPECT_TRUE(Objects().HasTopoLinks(id));
  TShapeDataList labels(true);
  // Only the shape of the label style is returned, and it matches the second written shape.
  Objects().GetMapObjectShapes(id, Label->Id(), labels);
  ASSERT_EQ(labels.Count(), 1);
  EXPECT_TRUE(labels.GetItem(0)->IsEqual(object->FShapes.GetItem(1)));
}

// Every reader gets the global id, a name and the local id in turn. Only the exact local id finds
// anything; the others give empty results or false, and no exception.
TEST_F(MapObjectsHelperTest, ReadsByIdTakeTheIdAsItIsGiven) {
  const std::string id = Write(*NewObject());
  // Neither a global id of the object nor a text that is no id reaches it; no conversion is tried.
  for (const std::string& text : {TKorvanDbHelper::ToGlobalId(*Db, id), std::string("Участки"), id}) {
    SCOPED_TRACE(text);
    const bool found = text == id;
    TShapeDataList shapes(true);
    auto links = MakeRef<TTopoLinksData>();
    TSemDataTableList tables(true);
    Objects().GetMapObjectShapes(text, Border->Id(), shapes);
    Objects().GetTopoLinks(text, *links);
    Objects().GetSemData(text, tables);
    EXPECT_EQ(Objects().GetMapObjectLayer(text), found ? Layer->Id() : "");
    EXPECT_EQ(Objects().HasShape(text, Border->Id()), found);
    EXPECT_EQ(Objects().HasTopoLinks(text), found);
    EXPECT_EQ(shapes.Count(), found ? 1 : 0);
    EXPECT_EQ(links->Count(), found ? 2 : 0);
    EXPECT_EQ(tables.Count(), found ? 2 : 0);
  }
}

// After the Insert, the shapes are: a Border at 30 marked for deletion, the original Border marked
// eoUpdate with an extra vertex, the Label, and a new unmarked Border at 50. Afterwards the Label
// comes first, followed by the updated and the kept Border in list order, and the deleted one is
// gone. In Rights, the first record is deleted, the unmarked change to the second is not written,
// and the new eoUpdate record is appended. The links marked eoDelete all go.
TEST_F(MapObjectsHelperTest, MarksDecideWhatChangesOnAnExistingObject) {
  const std::string id = Write(*NewObject());
  TRef<TMapObjectData> edit = Objects().GetMapObjectData(id);
  // Border shapes: one replaced, one unchanged but kept, one marked for deletion; the label is untouched.
  TRef<TShapeData> kept = Shape(*Border, 50);
  edit->FShapes.Insert(0, Shape(*Border, 30, eoDelete).Get());
  edit->FShapes.Add(kept.Get());
  edit->FShapes.GetItem(1)->FOperation = eoUpdate;
  edit->FShapes.GetItem(1)->FContour->Items(0)->AddVertex(5, 5, 0);
  TSemDataRecordList& rights = edit->FSemDataTablesList.Find(Rights->Id())->FSemDataRecords;
  rights.GetItem(0)->FOperation = eoDelete;
  rights.GetItem(1)->FValues.GetItem(0)->FValue = TVariant("ignored: not marked");
  Record(edit->FSemDataTablesList, *Rights, "", {{"KIND", TVariant("сервитут")}}, eoUpdate);
  TSemDataRecord* main = edit->FSemDataTablesList.Find(Main->Id())->FSemDataRecords.GetItem(0);
  main->FOperation = eoDelete; // a one-to-one record is not deleted
  edit->FTopoLinks->FOperation = eoDelete;
  std::unique_ptr<TMapObjectsWriter> writer = Objects().CreateWriter();
  // An existing object keeps its id through the update.
  EXPECT_EQ(writer->AddOrUpdateMapObject(*edit)->Id(), id);
  writer->CommitChanges();

  TRef<TMapObjectData> read = Objects().GetMapObjectData(id);
  EXPECT_EQ(Styles(*read), (std::vector<std::string>{Label->Id(), Border->Id(), Border->Id()}));
  EXPECT_TRUE(read->FShapes.GetItem(1)->IsEqual(edit->FShapes.GetItem(1)));
  EXPECT_TRUE(read->FShapes.GetItem(2)->IsEqual(kept.Get()));
  EXPECT_EQ(Values(*read, *Rights), "KIND=аренда;|KIND=сервитут;");
  EXPECT_EQ(Values(*read, *Main), "CN=77:01:0001001:5;AREA=12.5;FLOORS=3;");
  EXPECT_EQ(read->FTopoLinks->Count(), 0);
}

// A new object keeps the id it was given; its shape marked eoDelete and its unmarked links are
// still written.
TEST_F(MapObjectsHelperTest, NewObjectsTakeTheirIdAndEveryShapeWhateverItsMark) {
  TRef<TMapObjectData> object = NewObject();
  object->FID.Assign(Db->NewId());
  object->FShapes.GetItem(1)->FOperation = eoDelete;
  object->FTopoLinks->FOperation = eoNone; // a new object's links are written whatever the mark
  EXPECT_EQ(Write(*object), object->FID.ID.ToString());
  TRef<TMapObjectData> read = Objects().GetMapObjectData(object->FID.ID.ToString());
  EXPECT_EQ(Styles(*read), (std::vector<std::string>{Border->Id(), Label->Id()}));
  EXPECT_EQ(read->FTopoLinks->Count(), 2);
}

// Both tables are named only by their database table name, and the records carry no id. Only the
// given field is written into record zero: Main keeps AREA and FLOORS, and the first Rights record
// becomes "залог" while the second is unchanged. The unmarked Main record is written too.
TEST_F(MapObjectsHelperTest, TablesNamedWithoutAnIdTakeEveryRecordIntoRecordZero) {
  const std::string id = Write(*NewObject());
  TRef<TMapObjectData> edit = MakeRef<TMapObjectData>();
  edit->FID.Assign(id);
  edit->FOwnerID.Assign(Layer->Id());
  auto byName = [&](IKorvanSemTable& aTable, const char* aField, const char* aValue,
                    TMapObjectElementOperation anOperation) {
    TRef<TSemDataTable> table = MakeRef<TSemDataTable>();
    table->FTableID = TKorvanID::CreateFromName(aTable.DbTableName());
    TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
    record->FOperation = anOperation;
    record->FValues.AddString(aField, "", aValue);
    table->FSemDataRecords.Add(record.Get());
    edit->FSemDataTablesList.Add(table.Get());
  };
  byName(*Main, "CN", "77:01:0001001:9", eoNone);
  byName(*Rights, "KIND", "залог", eoUpdate);
  Write(*edit);
  TRef<TMapObjectData> read = Objects().GetMapObjectData(id);
  EXPECT_EQ(Values(*read, *Main), "CN=77:01:0001001:9;AREA=12.5;FLOORS=3;");
  EXPECT_EQ(Values(*read, *Rights), "KIND=залог;|KIND=аренда;");
}

// With the owner changed to another layer, the write creates a new object even though FID still
// holds the source's id. The source keeps its two shapes and its Main values.
TEST_F(MapObjectsHelperTest, AnObjectReadForAnotherLayerIsCopiedNotWrittenOverItsSource) {
  const std::string id = Write(*NewObject());
  TRef<IKorvanLayer> other = AddLayer("Копия");
  TRef<IKorvanStyle> otherBorder = AddStyle(*other, "Граница");
  TRef<TMapObjectData> copy = Objects().GetMapObjectData(id);
  copy->FOwnerID.Assign(other->Id());
  copy->FShapes.Delete(1);
  copy->FShapes.GetItem(0)->FStyleID.Assign(otherBorder->Id());
  copy->FSemDataTablesList.Clear();
  const std::string copied = Write(*copy);
  EXPECT_NE(copied, id);
  EXPECT_EQ(Objects().GetMapObjectLayer(copied), other->Id());
  TRef<TMapObjectData> source = Objects().GetMapObjectData(id);
  EXPECT_EQ(Styles(*source), (std::vector<std::string>{Border->Id(), Label->Id()}));
  EXPECT_EQ(Values(*source, *Main), "CN=77:01:0001001:5;AREA=12.5;FLOORS=3;");
}

// AddTopoLinks and an UpdateShapes that leaves shapes on the object commit at once.
// DeleteMapObject stays pending until CommitChanges. An UpdateShapes that removes the last shapes
// deletes the object immediately, and the pending deletion of the second object survives it and is
// carried out by the final commit. Cancels staying 0 shows that no changes were rolled back.
TEST_F(MapObjectsHelperTest, ReplacingTheLastShapesDeletesTheObjectAndKeepsOtherPendingEdits) {
  const std::string first = Write(*NewObject());
  const std::string second = Write(*NewObject());
  std::unique_ptr<TMapObjectsWriter> writer = Objects().CreateWriter();
  TRef<TMapObjectData> pending = Objects().GetMapObjectData(second);
  pending->FTopoLinks->Clear();
  writer->AddTopoLinks(second, *pending->FTopoLinks); // committed at once
  EXPECT_EQ(Objects().GetMapObjectData(second)->FTopoLinks->Count(), 0);
  writer->UpdateShapes(first, Label->Id(), nullptr); // shapes remain: committed
  EXPECT_EQ(Styles(*Objects().GetMapObjectData(first)), (std::vector<std::string>{Border->Id()}));
  writer->DeleteMapObject(second); // pending
  writer->UpdateShapes(first, Border->Id(), nullptr);
  EXPECT_FALSE(Objects().GetMapObjectData(first));
  writer->CommitChanges();
  EXPECT_EQ(Spy->Cancels, 0);
  EXPECT_FALSE(Db->MapObjects()->ObjectExists(first));
  EXPECT_FALSE(Db->MapObjects()->ObjectExists(second));
}

// UpdateSemDataRecord writes at once. A record without an id is appended to the one-to-many table,
// and its FID is filled with the host's id.
TEST_F(MapObjectsHelperTest, RecordsWrittenOneByOneHandTheHostsIdBack) {
  const std::string id = Write(*NewObject());
  std::unique_ptr<TMapObjectsWriter> writer = Objects().CreateWriter();
  TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
  record->FValues.AddString("KIND", "", "залог");
  writer->UpdateSemDataRecord(id, TKorvanID::CreateFromID(Rights->Id()), *record);
  ASSERT_FALSE(record->FID.IsEmpty());
  EXPECT_EQ(Values(*Objects().GetMapObjectData(id), *Rights), "KIND=собственность;|KIND=аренда;|KIND=залог;");
  writer->DeleteSemDataRecord(id, TKorvanID::CreateFromID(Rights->Id()), record->FID.ID.ToString());
  // Deleting a record of the one-to-one table changes nothing, even for an id no record has.
  writer->DeleteSemDataRecord(id, TKorvanID::CreateFromID(Main->Id()), Db->NewId()); // one-to-one: nothing
  // A table named by its database table name only.
  TKorvanID byName = TKorvanID::CreateFromName(Main->DbTableName());
  record = MakeRef<TSemDataRecord>();
  record->FValues.AddString("CN", "", "77:01:0001001:9");
  // Named by its database table name, the one-to-one table has only CN of its single record
  // replaced.
  writer->UpdateSemDataRecord(id, byName, *record);
  TRef<TMapObjectData> read = Objects().GetMapObjectData(id);
  EXPECT_EQ(Values(*read, *Rights), "KIND=собственность;|KIND=аренда;");
  EXPECT_EQ(Values(*read, *Main), "CN=77:01:0001001:9;AREA=12.5;FLOORS=3;");
  // A name no table of the layer has is asked of the host, which takes an id text and refuses the rest.
  record = MakeRef<TSemDataRecord>();
  record->FValues.AddString("KIND", "", "рента");
  writer->UpdateSemDataRecord(id, TKorvanID::CreateFromName(Rights->Id()), *record);
  EXPECT_FALSE(record->FID.IsEmpty());
  EXPECT_EQ(Values(*Objects().GetMapObjectData(id), *Rights), "KIND=собственность;|KIND=аренда;|KIND=рента;");
  EXPECT_THROW(writer->UpdateSemDataRecord(id, TKorvanID::CreateFromName("nothing"), *record), EKorvanHostError);
}

// The fixture objects are: one with only a Border shape, one with both styles, one with no shapes,
// and one Border-only object left off the list. Deleting the Border shapes of the listed objects
// removes onlyBorder, which lost its last shape. It strips the Border from both, and it leaves the
// unlisted one untouched.
TEST_F(MapObjectsHelperTest, BulkShapeDeletionDeletesOnlyObjectsThatLostTheirLastShape) {
  TRef<TMapObjectData> bordered = NewObject();
  bordered->FShapes.Delete(1);
  const std::string onlyBorder = Write(*bordered);
  const std::string both = Write(*NewObject());
  TRef<TMapObjectData> bare = NewObject();
  bare->FShapes.Clear();
  const std::string none = Write(*bare);
  TRef<TMapObjectData> another = NewObject();
  another->FShapes.Delete(1);
  const std::string unlisted = Write(*another);
  TStringList listed;
  for (const std::string& id : {onlyBorder, both, none}) listed.Add(id);
  Objects().DeleteShapes(Layer->Id(), Border->Id(), &listed);
  TRef<IKorvanMapObjects> fresh = Db->MapObjects();
  EXPECT_FALSE(fresh->ObjectExists(onlyBorder));
  EXPECT_TRUE(fresh->ObjectExists(none)); // never had a shape: stays
  EXPECT_TRUE(fresh->ObjectExists(unlisted));
  EXPECT_EQ(Styles(*Objects().GetMapObjectData(both)), (std::vector<std::string>{Label->Id()}));
  EXPECT_EQ(Styles(*Objects().GetMapObjectData(unlisted)), (std::vector<std::string>{Border->Id()}));
  // The writer's form for one object keeps a shapeless object too.
  Objects().CreateWriter()->DeleteShapes(none, Border->Id());
  EXPECT_TRUE(Db->MapObjects()->ObjectExists(none));
}

// The 70 objects are made straight through the host, so the spy sees none of these commits.
TEST_F(MapObjectsHelperTest, BulkShapeDeletionCommitsEvery32ChangedObjects) {
  // 70 objects with a shape of each style, in id order.
  TRef<IKorvanMapObjects> made = Db->MapObjects();
  TStringList lastForty;
  for (int i = 0; i < 70; ++i) {
    TRef<IKorvanMapObject> object = made->AddObject(Layer->Id());
    for (IKorvanStyle* style : {Border.Get(), Label.Get()})
      object->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1)->AddVertex(-1, i, 0, 0);
    if (i >= 30) lastForty.Add(object->Id());
  }
  made->Commit();
  // Every object changes: a commit after the 32nd and the 64th, and the final one.
  Spy->Commits = 0;
  Objects().DeleteShapes(Layer->Id(), Border->Id());
  EXPECT_EQ(Spy->Commits, 3);
  // Rows passed over while nothing changed yet commit each (the count 0 is a multiple of 32): 30 of
  // them, then the 32nd changed object, then the final commit. Each listed object loses its last shape.
  Spy->Commits = 0;
  Objects().DeleteShapes(Layer->Id(), Label->Id(), &lastForty);
  EXPECT_EQ(Spy->Commits, 32);
  TRef<IKorvanMapObjectsQuery> rest = Db->MapObjects()->QueryByLayer(Layer->Id());
  int32_t left = 0;
  for (; !rest->Eof(); rest->Next()) ++left;
  // The 40 listed objects lost their last shape and were deleted, leaving 70 − 40 = 30.
  EXPECT_EQ(left, 30);
}

// Commits counted: the shape replacement, the link replacement, the link deletion, and the two
// shape deletions, five in all. The second shape deletion also removes the object.
TEST_F(MapObjectsHelperTest, SingleEditsOfTheWriterCommitThemselves) {
  const std::string id = Write(*NewObject());
  std::unique_ptr<TMapObjectsWriter> writer = Objects().CreateWriter();
  Spy->Commits = 0;
  // The shapes of one style are replaced by the listed ones.
  TShapeDataList shapes(true);
  shapes.Add(Shape(*Border, 50).Get());
  shapes.Add(Shape(*Border, 70, eoUpdate).Get());
  shapes.Add(Shape(*Border, 90, eoDelete).Get()); // the marks are not looked at
  writer->UpdateShapes(id, Border->Id(), &shapes);
  TRef<TMapObjectData> read = Objects().GetMapObjectData(id);
  EXPECT_EQ(Styles(*read), (std::vector<std::string>{Label->Id(), Border->Id(), Border->Id(), Border->Id()}));
  // The three new Border shapes follow the Label in list order, each identified by the X of its
  // first vertex.
  EXPECT_EQ(read->FShapes.GetItem(1)->FContour->GetItem(0)->Vertex(0).X, 50);
  EXPECT_EQ(read->FShapes.GetItem(2)->FContour->GetItem(0)->Vertex(0).X, 70);
  EXPECT_EQ(read->FShapes.GetItem(3)->FContour->GetItem(0)->Vertex(0).X, 90);
  // Links are replaced, then all go.
  auto links = MakeRef<TTopoLinksData>();
  const std::string other = Db->NewId();
  links->Add(TKorvanID::CreateFromID(other));
  writer->UpdateTopoLinks(id, *links);
  // UpdateTopoLinks marks the passed links eoUpdate.
  EXPECT_EQ(links->FOperation, eoUpdate);
  read = Objects().GetMapObjectData(id);
  ASSERT_EQ(read->FTopoLinks->Count(), 1);
  EXPECT_EQ(read->FTopoLinks->FList[0].ID.ToString(), other);
  writer->DeleteTopoLinks(id);
  EXPECT_EQ(Objects().GetMapObjectData(id)->FTopoLinks->Count(), 0);
  // Deleting the shapes of a style keeps the object while others remain; its last ones take it along.
  writer->DeleteShapes(id, Label->Id());
  EXPECT_EQ(Styles(*Objects().GetMapObjectData(id)),
            (std::vector<std::string>{Border->Id(), Border->Id(), Border->Id()}));
  writer->DeleteShapes(id, Border->Id());
  EXPECT_FALSE(Db->MapObjects()->ObjectExists(id));
  EXPECT_EQ(Spy->Commits, 5);
  // An absent object is passed over: no error, no commit.
  writer->DeleteShapes(id, Border->Id());
  writer->DeleteMapObject(id);
  writer->DeleteMapObject(Db->NewId());
  EXPECT_EQ(Spy->Commits, 5);
}

// The same data, which has no id, is written 300 times, and each write makes a new object. The
// batches are 129 + 129 + 42 = 300, and a callback returning false stops after the first batch.
// For a layer read, the sector id is empty.
TEST_F(MapObjectsHelperTest, GroupEnumeratorHandsOutBatchesOf129) {
  std::unique_ptr<TMapObjectsWriter> writer = Objects().CreateWriter();
  TRef<TMapObjectData> object = MakeRef<TMapObjectData>();
  object->FOwnerID.Assign(Layer->Id());
  object->FShapes.Add(Shape(*Border, 0).Get());
  for (int i = 0; i < 300; ++i) writer->AddOrUpdateMapObject(*object);
  writer->CommitChanges();

  TRef<IKorvanMapObjectsGroupEnumerator> enumerator = Objects().CreateMapObjectsGroupEnumerator(Layer->Id());
  std::vector<int32_t> batches;
  enumerator->ProcessObjects([&](const TSectorInfo& aSector, TMapObjectDataList& aList) {
    EXPECT_TRUE(aSector.ID.empty());
    batches.push_back(aList.Count());
    EXPECT_TRUE(aList.GetItem(0)->FShapes.IsEqual(object->FShapes));
    return true;
  });
  EXPECT_EQ(batches, (std::vector<int32_t>{129, 129, 42}));
  batches.clear();
  enumerator->ProcessObjects([&](const TSectorInfo&, TMapObjectDataList& aList) {
    batches.push_back(aList.Count());
    return false;
  });
  EXPECT_EQ(batches, (std::vector<int32_t>{129}));

  std::unique_ptr<TKorvanMapObjectsEnumerator> cursor = Objects().CreateMapObjectsEnumerator(Layer->Id());
  // For every row, the item built by the cursor carries that row's object id, and all 300 rows are
  // counted.
  for (; !cursor->Eof(); cursor->Next()) ASSERT_EQ(cursor->CreateItem()->FID.ID.ToString(), cursor->ObjectID());
  EXPECT_EQ(cursor->CountEnumerated(), 300);
}

// A second layer with a table whose fields have other names, and a scheme from the test layer to it.
class SchemeReadTest : public MapObjectsHelperTest {
protected:
  // The scheme maps the layer and the Border style, but not the Label style. It maps CN to NUM,
  // the AREA column to SQ by its caption "Площадь", and KIND to RIGHT_KIND. FLOORS stays unmapped,
  // and topological links are left out.
  void SetUp() override {
    MapObjectsHelperTest::SetUp();
    Target = AddLayer("Участки (копия)");
    TargetBorder = AddStyle(*Target, "Граница");
    Summary = AddTable(*Target, "Сводка", "summary", 0, {{"NUM", "Номер", kftString}, {"SQ", "Площадь", kftFloat}});
    Kinds = AddTable(*Target, "Виды прав", "kinds", 1, {{"RIGHT_KIND", "Вид", kftString}, {"NOTE", "Примечание", kftString}});
    Scheme = MakeRef<TKorvanObjectsScheme>();
    Scheme->IDMapper().Add(Layer->Id(), Target->Id());
    Scheme->IDMapper().Add(Border->Id(), TargetBorder->Id());
    Scheme->FieldMapper().Add(Main->Id(), "CN", Summary->Id(), "NUM");
    Scheme->FieldMapper().Add(Main->Id(), "Площадь", Summary->Id(), "SQ"); // by caption
    Scheme->FieldMapper().Add(Rights->Id(), "KIND", Kinds->Id(), "RIGHT_KIND");
    Scheme->SetIncludeTopoLinks(false);
  }
  // The scheme is detached from the helper before its reference is released.
  void TearDown() override {
    Objects().SetCurrentScheme(nullptr);
    Scheme = nullptr;
    Target = nullptr;
    TargetBorder = nullptr;
    Summary = Kinds = nullptr;
    MapObjectsHelperTest::TearDown();
  }

  TRef<IKorvanLayer> Target;
  TRef<IKorvanStyle> TargetBorder;
  TRef<IKorvanSemTable> Summary, Kinds;
  TRef<TKorvanObjectsScheme> Scheme;
};

// Read under the scheme, the object comes back in the target layer's terms: only the mapped style,
// no links, and values under the target field names.
TEST_F(SchemeReadTest, ACopyBetweenLayersLandsEachValueInItsMappedField) {
  const std::string id = Write(*NewObject());
  Objects().SetCurrentScheme(Scheme.Get());
  TRef<TMapObjectData> copy = Objects().GetMapObjectData(id);
  EXPECT_EQ(copy->FOwnerID.ID.ToString(), Target->Id());
  EXPECT_EQ(Styles(*copy), (std::vector<std::string>{TargetBorder->Id()})); // the label style is not mapped
  EXPECT_EQ(copy->FTopoLinks->Count(), 0);
  EXPECT_EQ(Values(*copy, *Summary), "NUM=77:01:0001001:5;SQ=12.5;");
  EXPECT_EQ(Values(*copy, *Kinds), "RIGHT_KIND=собственность;|RIGHT_KIND=аренда;"); // one record per source record
  // The shapes of one style asked for by its id come whether the scheme maps the style or not.
  TShapeDataList labels(true);
  Objects().GetMapObjectShapes(id, Label->Id(), labels);
  ASSERT_EQ(labels.Count(), 1);
  EXPECT_EQ(labels.GetItem(0)->FStyleID.ID.ToString(), Label->Id());
  Objects().SetCurrentScheme(nullptr);

  // The scheme is switched off first, so the write and the read back are not remapped. The copy
  // becomes a new object in the target layer, where the unmapped NOTE reads as null, and the
  // source's Main values stay as they were.
  const std::string copied = Write(*copy);
  EXPECT_NE(copied, id);
  TRef<TMapObjectData> read = Objects().GetMapObjectData(copied);
  EXPECT_EQ(read->FOwnerID.ID.ToString(), Target->Id());
  EXPECT_EQ(Values(*read, *Summary), "NUM=77:01:0001001:5;SQ=12.5;");
  EXPECT_EQ(Values(*read, *Kinds), "RIGHT_KIND=собственность;NOTE=null;|RIGHT_KIND=аренда;NOTE=null;");
  EXPECT_EQ(Values(*Objects().GetMapObjectData(id), *Main), "CN=77:01:0001001:5;AREA=12.5;FLOORS=3;");
}

// A regrouped record is a new record: it takes neither the source record's object nor its id.
TEST_F(SchemeReadTest, RegroupedRecordsAreNewRecords) {
  // Without a source id or object id, writing the copy adds new records instead of touching the
  // source object's records.
  const std::string id = Write(*NewObject());
  Objects().SetCurrentScheme(Scheme.Get());
  TRef<TMapObjectData> copy = Objects().GetMapObjectData(id);
  ASSERT_EQ(copy->FSemDataTablesList.Count(), 2);
  for (const TSemDataTable* table : copy->FSemDataTablesList.FList)
    for (const TSemDataRecord* record : table->FSemDataRecords.FList) {
      EXPECT_EQ(record->FObjectID, "");
      EXPECT_TRUE(record->FID.IsEmpty());
    }
}

// The extra one-to-one table's value is set straight through the host in record 0 and committed.
// Main and extra are both one-to-one sources mapped into the one-to-many Kinds table.
TEST_F(SchemeReadTest, OneToOneSourcesFillOneRecordOfATargetTable) {
  TRef<IKorvanSemTable> extra =
      AddTable(*Layer, "Дополнительно", "extra", 0, {{"USE", "Использование", kftString}});
  const std::string id = Write(*NewObject());
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  objects->GetObject(id)->SemData()->SetValue(extra->DbTableName(), "USE", TVariant("сад"), 0);
  objects->Commit();
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  scheme->FieldMapper().Add(Main->Id(), "CN", Kinds->Id(), "NOTE");
  scheme->FieldMapper().Add(extra->Id(), "USE", Kinds->Id(), "RIGHT_KIND");
  scheme->FieldMapper().Add(Rights->Id(), "KIND", Kinds->Id(), "RIGHT_KIND");
  Objects().SetCurrentScheme(scheme.Get());
  TRef<TMapObjectData> copy = Objects().GetMapObjectData(id);
  // The two one-to-one sources share the target's first record; each record of the one-to-many source
  // gets one of its own.
  EXPECT_EQ(Values(*copy, *Kinds),
            "NOTE=77:01:0001001:5;RIGHT_KIND=сад;|RIGHT_KIND=собственность;|RIGHT_KIND=аренда;");
}

// AREA is nulled straight through the host. The sources are named by the upper-cased database
// table name and by the table's Name, not by id, and both are still found.
TEST_F(SchemeReadTest, TablesNamedWithoutAnIdGiveTheNamedFieldsTypedByTheirValues) {
  const std::string id = Write(*NewObject());
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  objects->GetObject(id)->SemData()->SetValue(Main->DbTableName(), "AREA", TVariant::Null(), 0);
  objects->Commit();
  TRef<TKorvanObjectsScheme> byName = MakeRef<TKorvanObjectsScheme>();
  byName->FieldMapper().Add(UpperCase(Main->DbTableName()), "CN", Summary->Id(), "NUM");
  byName->FieldMapper().Add(UpperCase(Main->DbTableName()), "Площадь", Summary->Id(), "SQ"); // by caption
  byName->FieldMapper().Add(Rights->Name(), "KIND", Kinds->Id(), "RIGHT_KIND");
  Objects().SetCurrentScheme(byName.Get());
  TRef<TMapObjectData> copy = Objects().GetMapObjectData(id);
  EXPECT_EQ(Values(*copy, *Summary), "NUM=77:01:0001001:5;SQ=null;");
  EXPECT_EQ(Values(*copy, *Kinds), "RIGHT_KIND=собственность;|RIGHT_KIND=аренда;");
  // An empty value has no type of its own.
  const TFieldValueList& summary = copy->FSemDataTablesList.Find(Summary->Id())->FSemDataRecords.GetItem(0)->FValues;
  // The types follow the values, not the target fields: SQ is a float field, yet its null value
  // reads as fvNull.
  EXPECT_EQ(summary.GetItem(0)->FType, fvString);
  EXPECT_EQ(summary.GetItem(1)->FType, fvNull);

  // What the layer does not hold is asked of the host, which refuses it: a table of another layer, a
  // name or an id no table has, a field the table does not have.
  for (const std::string& source : {Summary->Id(), std::string("nothing"), Db->NewId(), Main->DbTableName()}) {
    SCOPED_TRACE(source);
    TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
    // The database table name finds Main but not the field "NOPE"; the other sources ask for the
    // existing field CN.
    scheme->FieldMapper().Add(source, source == Main->DbTableName() ? "NOPE" : "CN", Summary->Id(), "NUM");
    Objects().SetCurrentScheme(scheme.Get());
    EXPECT_THROW(Objects().GetMapObjectData(id), EKorvanHostError);
  }
}

// Both sides of the field mapping are named by database table names, and the ID mapper pairs only
// the layer. With no style paired, the copy has no shapes, and its one table is named by Summary's
// database table name. Written back, that copy fills NUM, while the unmapped SQ reads as null.
TEST_F(SchemeReadTest, TablesNamedByTheirDatabaseNameAndIdsWithoutAPairStay) {
  const std::string id = Write(*NewObject());
  TRef<TKorvanObjectsScheme> byName = MakeRef<TKorvanObjectsScheme>();
  byName->IDMapper().Add(Layer->Id(), Target->Id());
  byName->FieldMapper().Add(Main->DbTableName(), "CN", Summary->DbTableName(), "NUM");
  Objects().SetCurrentScheme(byName.Get());
  TRef<TMapObjectData> copy = Objects().GetMapObjectData(id);
  EXPECT_TRUE(copy->FShapes.Count() == 0);
  ASSERT_EQ(copy->FSemDataTablesList.Count(), 1);
  EXPECT_EQ(copy->FSemDataTablesList.GetItem(0)->FTableID.Name, Summary->DbTableName());
  Objects().SetCurrentScheme(nullptr);
  const std::string copied = Write(*copy);
  EXPECT_EQ(Values(*Objects().GetMapObjectData(copied), *Summary), "NUM=77:01:0001001:5;SQ=null;");

  // When the layer is not paired, the owner stays the source layer, even though the style is
  // mapped.
  TRef<TKorvanObjectsScheme> noLayer = MakeRef<TKorvanObjectsScheme>();
  noLayer->IDMapper().Add(Border->Id(), TargetBorder->Id());
  Objects().SetCurrentScheme(noLayer.Get());
  EXPECT_EQ(Objects().GetMapObjectData(id)->FOwnerID.ID.ToString(), Layer->Id());
}

} // namespace
