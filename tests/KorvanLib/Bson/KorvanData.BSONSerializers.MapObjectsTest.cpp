/*
 * Exercises, with GoogleTest, the BSON serializers for Korvan ids, map objects (shapes, semantic
 * tables, topology links), sectors, vector images of every figure kind, and rasters. Most tests
 * build a sample model, write it, pass the document through Reload so it is parsed from real
 * bytes, and read it into a target that already holds other data. Comparing the target afterwards
 * shows which readers replace a list, which add to it, and which leave a field alone when its key
 * is absent. Malformed cases edit a reloaded document and check the exact exception message and
 * what the target keeps after the failure. TPrefixConvertor marks global id texts so the tests can
 * see where the convertor is applied.
 */
#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/support/PackedFields.h"

namespace {

using IDS = TKorvanIDSerializer;
using MS = TKorvanMapObjectsDataBSONSerializer;
using VS = TKorvanVectImagesDataBSONSerializer;

// Round trip through bytes, so that the documents are real BSON.
TRef<IBSONObject> Reload(const TRef<IBSONObject>& aDoc) {
  // Edits made by a test after Reload touch the parsed copy, so a case can change one document
  // without changing the writer's output for the next case.
  return TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(aDoc));
}

TRef<IBSONObject> NewDoc() {
  return TBSON::CreateBSONObject();
}

// Replaces a value whatever its kind.
void Put(IBSONObject& aDoc, const std::string& aKey, const TRef<IBSONValue>& aValue) {
  // Removing first lets the same helper set a key whether or not it is present, and swap a number
  // for a string, an array or a document.
  aDoc.Remove(aKey);
  aDoc.Add(aKey, aValue);
}
// Overload for the documents returned by Shape0, Record0 and Values, which come as references
// rather than plain objects.
void Put(const TRef<IBSONObject>& aDoc, const std::string& aKey, const TRef<IBSONValue>& aValue) {
  Put(*aDoc, aKey, aValue);
}

// Collects the key names in index order, so tests can check both the order the writer uses and
// which optional keys it left out.
std::vector<std::string> Keys(const TRef<IBSONObject>& aDoc) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < aDoc->Count(); ++i)
    keys.push_back(aDoc->Items(i)->Name());
  return keys;
}

// Global ids are the local text behind "G-"; anything else is unknown.
class TPrefixConvertor : public TRefObject, public IKorvanIDConvertor {
public:
  // Example: local "000500000001" becomes "G-000500000001", which is the form tests expect in
  // documents written with this convertor.
  std::string ToGlobalID(std::string_view aLocalID) override { return "G-" + std::string(aLocalID); }
  std::string ToLocalID(std::string_view aGlobalID) override {
    // Only texts beginning with "G-" are stripped back to the local id; any other text maps to the
    // fixed word "unknown", not to an empty string.
    return aGlobalID.substr(0, 2) == "G-" ? std::string(aGlobalID.substr(2)) : std::string("unknown");
  }
};

// The braced text of this GUID appears literally in the expected id texts below, so the two must
// stay in step.
const TGUID kGuid = TGUIDEx::FromString("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

// Each case writes the id as text and as BSON, then reads it back, checking that the id, GUID and
// name survive and the identity does not.
TEST(KorvanIDBSON, TextFormRoundTripsThroughTheConvertor) {
  TRef<TPrefixConvertor> convertor = MakeRef<TPrefixConvertor>();
  struct Case {
    const char* ID;
    TGUID Guid;
    const char* Name;
    const char* Text;
  };
  // Pieces are joined with ";" in the order converted id, braced GUID, "@"-prefixed name, and an
  // absent piece is left out with its separator. The first row gives "G-00010000002A;{…};@Дороги";
  // a name alone gives "@Дороги". The last row shows a name holding ";" and "@" written as is and
  // read back whole.
  const Case cases[] = {
      {"00010000002A", kGuid, "Дороги", "G-00010000002A;{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9};@Дороги"},
      {"", TGUID{}, "Дороги", "@Дороги"},
      {"", kGuid, "", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
      {"00010000002A", TGUID{}, "", "G-00010000002A"},
      {"", TGUID{}, "a;b@c", "@a;b@c"},
  };
  for (const Case& c : cases) {
    TKorvanID id;
    // A non-empty identity is assigned on purpose: Identity is expected to be empty after the
    // round trip, so it is in neither the text nor the BSON form.
    id.Assign(c.ID, c.Name, c.Guid, "identity is not written");
    EXPECT_EQ(IDS::KorvanIDToText(id, convertor.Get()), c.Text);
    TRef<IBSONObject> doc = NewDoc();
    IDS::KorvanIDToBSON(id, "Tag", convertor.Get(), doc);
    // Reading uses the same convertor, so the "G-" added on writing is stripped again and
    // ID.ToString() matches the local text of the case.
    const TKorvanID back = IDS::KorvanIDFromBSON("Tag", Reload(doc), convertor.Get());
    EXPECT_EQ(back.ID.ToString(), c.ID);
    EXPECT_EQ(back.Guid, c.Guid);
    EXPECT_EQ(back.Name, c.Name);
    EXPECT_EQ(back.Identity, "");
  }
  // An empty id writes nothing and an absent tag reads as the cleared id.
  TRef<IBSONObject> doc = NewDoc();
  // A null convertor is enough here, because an empty id adds no key at all (Count stays 0).
  IDS::KorvanIDToBSON(TKorvanID(), "Tag", nullptr, doc);
  EXPECT_EQ(doc->Count(), 0);
  EXPECT_TRUE(IDS::KorvanIDFromBSON("Tag", doc, nullptr).IsEmpty());
  // A later id piece replaces an earlier one.
  EXPECT_EQ(IDS::KorvanIDFromText("000100000001;;000100000002", nullptr).ID.ToString(), "000100000002");
}

// Covers the older document form {TypeID, ID}, ids packed into one 64-bit integer, null ids, and
// the list readers and writers.
TEST(KorvanIDBSON, OlderFormsPackedIdsAndIdLists) {
  TRef<TPrefixConvertor> convertor = MakeRef<TPrefixConvertor>();
  TRef<IBSONObject> doc = NewDoc();
  TRef<IBSONObject> older = doc->AddObject("Direct", nullptr);
  // TypeID 0 holds the local id text directly; it is written in lower case to show the reader
  // accepts it and ToString prints upper case ("…0b" reads as "…0B").
  older->AddInteger("TypeID", 0);
  older->AddString("ID", "00020000000b");
  older = doc->AddObject("Global", nullptr);
  // TypeID 1 holds a global text that goes through the convertor: "G-00020000000C" becomes local
  // "00020000000C".
  older->AddInteger("TypeID", 1);
  older->AddString("ID", "G-00020000000C");
  older = doc->AddObject("Other", nullptr);
  // An unknown TypeID is neither form and reads as the empty id, without raising.
  older->AddInteger("TypeID", 7);
  older->AddString("ID", "whatever");
  // A packed id takes its id space from bits 32 to 47 and its number from bits 0 to 31; higher bits are
  // not part of it.
  const std::pair<int64_t, const char*> packed[] = {
      {(int64_t{1} << 32) | 2, "000100000002"},
      {(int64_t{0x7ABC} << 48) | (int64_t{1} << 32) | 2, "000100000002"},
      {std::numeric_limits<int64_t>::min() | 5, "000000000005"},
      {-1, "FFFFFFFFFFFF"},
  };
  // Worked example: (1 << 32) | 2 has id space 0x0001 and number 2, printed "000100000002". The
  // 0x7ABC in bits 48 to 63 changes nothing. INT64_MIN | 5 has only bit 63 above the number,
  // giving "000000000005". -1 sets bits 0 to 47, giving "FFFFFFFFFFFF".
  for (size_t i = 0; i < std::size(packed); ++i)
    doc->AddInt64("Packed" + std::to_string(i), packed[i].first);
  doc = Reload(doc);
  EXPECT_EQ(IDS::KorvanIDFromBSON("Direct", doc, convertor.Get()).ID.ToString(), "00020000000B");
  EXPECT_EQ(IDS::KorvanIDFromBSON("Global", doc, convertor.Get()).ID.ToString(), "00020000000C");
  EXPECT_TRUE(IDS::KorvanIDFromBSON("Other", doc, convertor.Get()).IsEmpty());
  for (size_t i = 0; i < std::size(packed); ++i)
    EXPECT_EQ(IDS::IDFromBSON("Packed" + std::to_string(i), doc, nullptr).ToString(), packed[i].second) << i;
  // A key that is absent reads as the empty id, not as an error.
  EXPECT_TRUE(IDS::IDFromBSON("Absent", doc, nullptr).IsEmpty());

  TRef<IBSONObject> ids = NewDoc();
  // A null TBinId adds no key, which Keys confirms below by listing only "Set".
  IDS::IDToBSON(TBinId{}, "Null", convertor.Get(), ids);
  IDS::IDToBSON(StrToBinId("0003000000FF"), "Set", convertor.Get(), ids);
  EXPECT_EQ(Keys(ids), std::vector<std::string>{"Set"});
  // IDToBSON stores a plain string passed through ToGlobalID, not a {TypeID, ID} document.
  EXPECT_EQ(ids->Values("Set")->AsString(), "G-0003000000FF");
  EXPECT_EQ(IDS::IDFromBSON("Set", ids, convertor.Get()).ToString(), "0003000000FF");

  const std::vector<std::string> texts{"000100000001", "", "00010000000A"};
  TRef<IBSONObject> list = NewDoc();
  // The empty text in the middle is still written as an item, an empty document at index 1, so
  // list positions are kept.
  IDS::IDsToBSON(texts, "IDs", convertor.Get(), list);
  EXPECT_EQ(list->Values("IDs")->AsBSONArray()->Items(1)->AsBSONObject()->Count(), 0);
  // The "stale" entry is expected to be gone: IDsFromBSON replaces the vector rather than
  // appending.
  std::vector<std::string> back{"stale"};
  IDS::IDsFromBSON(back, "IDs", convertor.Get(), Reload(list));
  EXPECT_EQ(back, texts);
  TRef<IBSONObject> none = NewDoc();
  // An empty list adds no key, and reading the absent key gives an empty result.
  IDS::IDsToBSON({}, "IDs", nullptr, none);
  EXPECT_EQ(none->Count(), 0);
  EXPECT_TRUE(IDS::KorvanIDsFromBSON("IDs", none, nullptr).empty());

  const TKorvanIDDynArray array{TKorvanID::CreateFromName("x"), TKorvanID(),
                                TKorvanID::CreateFromID("000100000003")};
  // The empty id in the middle comes back empty at index 1, so the array form also keeps
  // positions.
  const TKorvanIDDynArray arrayBack = IDS::FromBson(IDS::ToBson(array, convertor.Get()), convertor.Get());
  ASSERT_EQ(arrayBack.size(), 3u);
  EXPECT_EQ(arrayBack[0].Name, "x");
  EXPECT_TRUE(arrayBack[1].IsEmpty());
  EXPECT_EQ(arrayBack[2].ID.ToString(), "000100000003");

  std::vector<std::string> strings{"kept"};
  TRef<IBSONObject> tagged = NewDoc();
  // Unlike IDsFromBSON, this reader appends: "kept" is still first after reading "a" and "b".
  TTypesBSONSerializer::ToBSON("List", {"a", "b"}, tagged);
  TTypesBSONSerializer::FromBSON("List", strings, Reload(tagged));
  EXPECT_EQ(strings, (std::vector<std::string>{"kept", "a", "b"}));
}

// A malformed id text raises the parser's error as it is; a value that is no id form names the tag.
TEST(KorvanIDBSON, MalformedIdsRaise) {
  // Make builds the tag value on an empty document; Message is the exact text the reader must
  // raise.
  struct Case {
    std::function<void(IBSONObject&)> Make;
    const char* Message;
  };
  const Case cases[] = {
      {[](IBSONObject& d) { d.AddString("Tag", "00010000002Z"); }, "Invalid identifier: [00010000002Z]"},
      {[](IBSONObject& d) { d.AddInteger("Tag", 5); },
       "BSON key \"Tag\": expected an id text or an id document"},
      {[](IBSONObject& d) { d.AddObject("Tag", nullptr)->AddString("ID", "00010000002Z"); },
       "Invalid identifier: [00010000002Z]"},
      {[](IBSONObject& d) {
         TRef<IBSONObject> o = d.AddObject("Tag", nullptr);
         o->AddInteger("TypeID", 0);
         o->AddString("ID", "12");
       },
       "Invalid identifier: [12]"},
  };
  // These documents are not reloaded; they are read straight after being built.
  for (const Case& c : cases) {
    TRef<IBSONObject> doc = NewDoc();
    c.Make(*doc);
    try {
      IDS::KorvanIDFromBSON("Tag", doc, nullptr);
      ADD_FAILURE() << c.Message << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// An id text goes through the convertor's local form and is parsed; an empty answer (a global id whose
// space the convertor does not know) is the null id.
TEST(KorvanIDBSON, IdsTheConvertorCannotPlaceReadAsTheNullId) {
  // A braced GUID followed by a number is not a local id; with no convertor to place it, it is
  // taken as a global id with no local form.
  const std::string global = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}7";
  // The id piece reads as the null id while the name piece after it is still read, so one
  // unplaceable piece does not spoil the others.
  const TKorvanID id = IDS::KorvanIDFromText(global + ";@Дороги", nullptr);
  EXPECT_TRUE(id.ID.IsEmpty());
  EXPECT_EQ(id.Name, "Дороги");
  TRef<IBSONObject> doc = NewDoc();
  doc->AddString("Text", global);
  TRef<IBSONObject> older = doc->AddObject("Older", nullptr);
  older->AddInteger("TypeID", 1);
  older->AddString("ID", global);
  // The same text as a plain string, read as a TBinId and as a TKorvanID, and as an older TypeID 1
  // document, all give the null id without raising.
  EXPECT_TRUE(IDS::IDFromBSON("Text", doc, nullptr).IsEmpty());
  EXPECT_TRUE(IDS::KorvanIDFromBSON("Text", doc, nullptr).IsEmpty());
  EXPECT_TRUE(IDS::KorvanIDFromBSON("Older", doc, nullptr).IsEmpty());
}

// The items of an id array are read as strings: another kind raises the model's conversion error.
TEST(KorvanIDBSON, IdArrayItemsOfAnotherKindRaiseTheConversionError) {
  // The array holds one proper id item; an integer appended after it makes the second item of the
  // wrong kind.
  TRef<IBSONArray> array = IDS::ToBson({TKorvanID::CreateFromName("x")}, nullptr);
  array->AddInteger(5);
  EXPECT_EQ(MessageOf([&] { IDS::FromBson(array, nullptr); }), "Ошибка преобразования типа: String");
}

// A GUID text that does not parse stands for no GUID; an older form without its keys is the cleared id.
TEST(KorvanIDBSON, UnparsableGuidsAndAbsentKeysReadAsEmpty) {
  // A GUID piece that fails to parse leaves the GUID empty, while the id and name pieces are still
  // read and no error is raised.
  const TKorvanID id =
      IDS::KorvanIDFromText("000100000001;{0A1B2C3D-XXXX-6071-8293-A4B5C6D7E8F9};@Дороги", nullptr);
  EXPECT_EQ(id.ID.ToString(), "000100000001");
  EXPECT_TRUE(TGUIDEx::IsEmptyGUID(id.Guid));
  EXPECT_EQ(id.Name, "Дороги");
  TRef<IBSONObject> doc = NewDoc();
  // An older document with a TypeID but no "ID" key reads as the empty id instead of raising.
  doc->AddObject("Tag", nullptr)->AddInteger("TypeID", 0);
  EXPECT_TRUE(IDS::KorvanIDFromBSON("Tag", doc, nullptr).IsEmpty());
}

// A map object with every part: two shapes (one with an arc and two parts), two semantic tables and links.
TRef<TMapObjectData> SampleObject() {
  // The checks elsewhere rely on this content: shape 0 has a closed three-vertex ring and an open
  // line, the first table holds one record with five values, and there are two topology links.
  TRef<TMapObjectData> object = MakeRef<TMapObjectData>();
  object->FOwnerID.Assign("000500000001");
  object->FID.Assign("000500000010", "Участок 7", kGuid, "");
  object->FAreaID.Assign("000500000002");
  TRef<TShapeData> shape = MakeRef<TShapeData>();
  shape->FID.Assign("000500000100");
  shape->FStyleID = TKorvanID::CreateFromName("Граница");
  shape->FOperation = eoUpdate;
  // The third argument of AddVertex is the vertex's convexity: the contour test reads Convexity(1)
  // back as 0.5 from the second vertex here.
  TContourPart* ring = shape->FContour->Add();
  ring->AddVertex(0, 0, 0);
  ring->AddVertex(10, 0, 0.5);
  ring->AddVertex(10, 10, 0);
  ring->SetClosed(true);
  TContourPart* line = shape->FContour->Add();
  line->AddVertex(20, 20, 0);
  line->AddVertex(25, 21, 0);
  // The second shape has only a style id and the delete operation, so shape operations other than
  // eoUpdate are also round-tripped.
  object->FShapes.Add(shape.Get());
  TRef<TShapeData> second = MakeRef<TShapeData>();
  second->FStyleID.Assign("000500000200");
  second->FOperation = eoDelete;
  second->FContour->Add()->AddVertex(3, 4, 0);
  object->FShapes.Add(second.Get());
  // Bounds are computed from the shapes after they are added, because the writer always writes
  // "Bounds" and IsEqual compares objects that must agree on it.
  object->FBounds = object->CalcBounds();

  TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
  record->FObjectID = "000500000010";
  record->FID.Assign("000500000300");
  // Each value kind is used once, with name or caption left empty in some, so reading must keep an
  // empty name and an empty caption apart from a set one.
  record->FValues.AddString("CAD_NUM", "Кадастровый номер", "77:01:0001");
  record->FValues.AddInteger("AREA", "", 1200);
  record->FValues.AddFloat("", "Стоимость", 12.5);
  record->FValues.AddBoolean("OK", "", true);
  record->FValues.AddBinary("RAW", "", {1, 2, 3});
  record->FOperation = eoUpdate;
  // The record goes into a table given by id; Record0 relies on that table staying first in the
  // list.
  object->FSemDataTablesList.Add(TKorvanID::CreateFromID("000500000400"), record.Get());
  TRef<TSemDataTable> empty = MakeRef<TSemDataTable>();
  empty->FTableID = TKorvanID::CreateFromName("Пустая");
  // A table with no records, known by name alone, checks that an empty record list is written and
  // read.
  object->FSemDataTablesList.Add(empty.Get());

  // Links are ids given as text; their operation is set so the links' own operation is carried
  // too.
  object->FTopoLinks->Add("000500000011");
  object->FTopoLinks->Add("000500000012");
  object->FTopoLinks->FOperation = eoUpdate;
  return object;
}

// Flattens the owner and area ids, each shape's operation, each table with its records and each
// value's name, caption and type, and the links with their operation into one string, so a test
// can compare these fields before and after.
std::string Describe(const TMapObjectData& anObject) {
  std::string text =
      IDS::KorvanIDToText(anObject.FOwnerID, nullptr) + "|" + IDS::KorvanIDToText(anObject.FAreaID, nullptr);
  for (const TShapeData* shape : anObject.FShapes)
    text += "|op" + std::to_string(shape->FOperation);
  for (const TSemDataTable* table : anObject.FSemDataTablesList.FList) {
    text += "|T" + IDS::KorvanIDToText(table->FTableID, nullptr);
    for (const TSemDataRecord* record : table->FSemDataRecords.FList)
      text += "|R" + record->FObjectID + "/" + record->FID.ID.ToString() + "/op" +
              std::to_string(record->FOperation);
    for (const TSemDataRecord* record : table->FSemDataRecords.FList)
      for (const TFieldValue* value : record->FValues.FList)
        text += ";" + value->FID.Name + "/" + value->FID.Caption + "/" + std::to_string(value->FType);
  }
  text += "|L" + std::to_string(anObject.FTopoLinks->FOperation);
  for (const TKorvanID& id : anObject.FTopoLinks->FList)
    text += "," + id.ID.ToString();
  return text;
}

TEST(MapObjectBSON, ObjectRoundTripsWithEveryPart) {
  TRef<TPrefixConvertor> convertor = MakeRef<TPrefixConvertor>();
  TRef<TMapObjectData> object = SampleObject();
  const std::string before = Describe(*object);
  // The key order lists every part; "OwnerID" comes out as "G-…" because the convertor is applied
  // when writing.
  TRef<IBSONObject> doc = MS::ToBSON(*object, NewDoc(), convertor.Get());
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"Version", "OwnerID", "ID", "AreaID", "Bounds", "Shapes",
                                                 "SemTables", "TopoLinks"}));
  EXPECT_EQ(doc->Values("OwnerID")->AsString(), "G-000500000001");
  // The unchanged description shows that writing does not alter the object it writes.
  EXPECT_EQ(Describe(*object), before);

  TRef<TMapObjectData> back = SampleObject();
  // Tables are cleared first because reading "SemTables" adds tables to the list (see the sector
  // test); left in place, the two tables would end up as four.
  back->FShapes.Clear();
  back->FSemDataTablesList.Clear();
  MS::FromBSON(*back, Reload(doc), convertor.Get());
  // Equality is checked in both directions, so neither object holds a part the other lacks.
  EXPECT_TRUE(back->IsEqual(object.Get()));
  EXPECT_TRUE(object->IsEqual(back.Get()));
  EXPECT_EQ(back->FID.Name, "Участок 7");
  EXPECT_EQ(back->FID.Guid, kGuid);
  EXPECT_EQ(Describe(*back), before);
  EXPECT_TRUE(back->FSemDataTablesList.GetItem(0)->FSemDataRecords.IsEqual(
      object->FSemDataTablesList.GetItem(0)->FSemDataRecords));
  // Index 4 is the binary value added last in SampleObject; its type must still be fvBinary after
  // being read.
  EXPECT_EQ(back->FSemDataTablesList.GetItem(0)->FSemDataRecords.GetItem(0)->FValues.GetItem(4)->FType,
            fvBinary);

  // An object without tables and links writes neither; read into a full object, it replaces the ids and
  // shapes, and the optional area id, tables and links stay.
  TRef<TMapObjectData> bare = MakeRef<TMapObjectData>();
  bare->FID.Assign("000500000020");
  TRef<IBSONObject> bareDoc = MS::ToBSON(*bare, NewDoc(), nullptr);
  // Empty owner and area ids, no tables and no links give no keys, while "Bounds" and "Shapes"
  // appear even for an object with no shapes.
  EXPECT_EQ(Keys(bareDoc), (std::vector<std::string>{"Version", "ID", "Bounds", "Shapes"}));
  TRef<TMapObjectData> full = SampleObject();
  // Read into a full sample: shapes are replaced by the empty list, and the owner id, although
  // absent, is cleared to the null id. The area id, tables and links keep their old values because
  // their keys are absent.
  MS::FromBSON(*full, Reload(bareDoc), nullptr);
  EXPECT_EQ(full->FShapes.Count(), 0);
  EXPECT_EQ(full->FID.ID.ToString(), "000500000020");
  EXPECT_TRUE(full->FOwnerID.IsEmpty());
  EXPECT_EQ(full->FAreaID.ID.ToString(), "000500000002");
  EXPECT_EQ(full->FSemDataTablesList.Count(), 2);
  EXPECT_EQ(full->FTopoLinks->Count(), 2);
}

TEST(MapObjectBSON, ListsSectorsAndTheirClearingRules) {
  TRef<TSectorData> sector = MakeRef<TSectorData>();
  sector->Add(SampleObject().Get());
  TRef<TMapObjectData> other = MakeRef<TMapObjectData>();
  other->FID.Assign("000500000099");
  sector->Add(other.Get());
  TRef<IBSONObject> doc = MS::ToBSON(*sector, NewDoc(), nullptr);
  TRef<TSectorData> back = MakeRef<TSectorData>();
  // The target begins with a stray blank object; the equality below only holds if the sector's
  // object list is replaced by the one read.
  back->Add(MakeRef<TMapObjectData>().Get());
  MS::FromBSON(*back, Reload(doc), nullptr);
  EXPECT_TRUE(back->IsEqual(sector.Get()));
  EXPECT_EQ(Describe(*back->FMapObjects.GetItem(0)), Describe(*sector->FMapObjects.GetItem(0)));

  // Tables read are added to a table list; record and value lists are replaced.
  TRef<TMapObjectData> object = SampleObject();
  TRef<IBSONArray> tables = MS::ToBSON(object->FSemDataTablesList, TBSON::CreateBSONArray(), nullptr);
  TSemDataTableList tableList(true);
  // Reading the same two-table array twice gives four tables, which shows that table lists are
  // added to.
  MS::FromBSON(tableList, tables, nullptr);
  MS::FromBSON(tableList, tables, nullptr);
  EXPECT_EQ(tableList.Count(), 4);
  const TSemDataRecordList& records = object->FSemDataTablesList.GetItem(0)->FSemDataRecords;
  TRef<IBSONArray> recordArray = MS::ToBSON(records, TBSON::CreateBSONArray(), nullptr);
  TSemDataRecordList recordList(true);
  // Reading the same records twice still equals the original, which shows that record lists are
  // replaced.
  MS::FromBSON(recordList, recordArray, nullptr);
  MS::FromBSON(recordList, recordArray, nullptr);
  EXPECT_TRUE(recordList.IsEqual(records));

  // A value written without name and caption has neither; one read without "FieldType" takes its type
  // from the value.
  TRef<TFieldValue> value = MakeRef<TFieldValue>("", "", fvInt64, TVariant(int64_t{1} << 40));
  TRef<IBSONObject> valueDoc = MS::ToBSON(*value, NewDoc(), nullptr);
  // No "Name" or "Caption" key is written for empty ones; only the type, the value and the value's
  // variant type appear.
  EXPECT_EQ(Keys(valueDoc), (std::vector<std::string>{"FieldType", "value", "value_vartype"}));
  // With "FieldType" removed, the reader takes the type from the stored value and gives fvInt64.
  // The "old" name and caption are still cleared, since their absence means empty.
  valueDoc->Remove("FieldType");
  TRef<TFieldValue> valueBack = MakeRef<TFieldValue>("old", "old", fvString, TVariant("x"));
  MS::FromBSON(*valueBack, Reload(valueDoc), nullptr);
  EXPECT_EQ(valueBack->FType, fvInt64);
  EXPECT_EQ(valueBack->FValue.AsInt64(), int64_t{1} << 40);
  EXPECT_EQ(valueBack->FID.Name, "");
  EXPECT_EQ(valueBack->FID.Caption, "");
}

TEST(MapObjectBSON, ContourDocumentIgnoresVertexDefinition) {
  TRef<TMapObjectData> object = SampleObject();
  const TContour& contour = *object->FShapes.GetItem(0)->FContour;
  TRef<IBSONObject> doc = MS::TContourToBSON(contour, NewDoc());
  // The writer lists a letter for each vertex column; index 2 is "c", which lines up with the
  // convexity, the third number of each vertex.
  EXPECT_EQ(doc->Values("VertexDefinition")->AsBSONArray()->Items(2)->AsString(), "c");
  doc->Remove("VertexDefinition");
  // Replacing the definition with an unrelated string changes nothing, because the reader does not
  // look at this key.
  doc->AddString("VertexDefinition", "anything");
  TRef<TContour> back = MakeRef<TContour>();
  // A part already in the target must not survive: IsSame after reading shows the contour is
  // replaced.
  back->Add()->AddVertex(1, 1, 0);
  MS::TContourFromBSON(*back, Reload(doc));
  EXPECT_TRUE(back->IsSame(&contour, 1e-12));
  EXPECT_TRUE(back->Items(0)->Closed());
  EXPECT_FALSE(back->Items(1)->Closed());
  // The second vertex of the ring was added with convexity 0.5, so that number is read from each
  // vertex, not from the part.
  EXPECT_DOUBLE_EQ(back->Items(0)->Convexity(1), 0.5);
}

// The first shape and the first record of a map-object document.
TRef<IBSONObject> Shape0(IBSONObject& aDoc) {
  // Assumes the sample layout: "Shapes" is an array and item 0 is the shape with the ring and the
  // line.
  return aDoc.Values("Shapes")->AsBSONArray()->Items(0)->AsBSONObject();
}
TRef<IBSONObject> Record0(IBSONObject& aDoc) {
  // Follows the first table of "SemTables" to the first document of its "Records" array, the
  // record made in SampleObject.
  return aDoc.Values("SemTables")
      ->AsBSONArray()
      ->Items(0)
      ->AsBSONObject()
      ->Values("Records")
      ->AsBSONArray()
      ->Items(0)
      ->AsBSONObject();
}

// A failure raises; what was read before it stays read (the version is checked before anything).
TEST(MapObjectBSON, MalformedDocumentsRaise) {
  using Edit = std::function<void(IBSONObject&)>;
  // IDAfter shows how far the reader got: the target's own id if it failed on or before "ID", the
  // sample's id if it failed later.
  struct Case {
    Edit Change;
    const char* Message;
    const char* IDAfter; // the object's id once the reader has failed
  };
  // kKept is the id the target starts with; kRead is SampleObject's id, found only once "ID" has
  // been read.
  const char* const kKept = "000900000009";
  const char* const kRead = "000500000010";
  // The version cases come first: a missing, out-of-range or non-integer "Version" fails before
  // any other key is read, so the target keeps its id.
  const Case cases[] = {
      {[](IBSONObject& d) { d.Remove("Version"); }, "Неподдерживаемый формат TMapObjectData", kKept},
      {[](IBSONObject& d) { Put(d, "Version", TBSON::IntValue(2)); },
       "Неподдерживаемый формат TMapObjectData", kKept},
      {[](IBSONObject& d) { Put(d, "Version", TBSON::IntValue(0)); },
       "Неподдерживаемый формат TMapObjectData", kKept},
      {[](IBSONObject& d) { Put(d, "Version", TBSON::StringValue("1")); },
       "Ошибка преобразования типа: Integer", kKept},
      {[](IBSONObject& d) { Put(d, "Version", TBSON::DoubleValue(1)); },
       "Ошибка преобразования типа: Integer", kKept},
      {[](IBSONObject& d) { Put(d, "ID", TBSON::DoubleValue(1)); },
       "BSON key \"ID\": expected an id text or an id document", kKept},
      {[](IBSONObject& d) { d.Remove("Bounds"); }, "BSON key \"Bounds\": missing", kRead},
      {[](IBSONObject& d) { d.Remove("Shapes"); }, "BSON key \"Shapes\": missing", kRead},
      {[](IBSONObject& d) { Put(d, "Shapes", TBSON::StringValue("none")); },
       "BSON key \"Shapes\": expected array", kRead},
      {[](IBSONObject& d) { Shape0(d)->Remove("Contour"); }, "BSON key \"Contour\": missing", kRead},
      {[&](IBSONObject& d) { Put(Shape0(d), "Operation", TBSON::IntValue(3)); },
       "BSON key \"Operation\": 3 out of range 0..2", kRead},
      {[&](IBSONObject& d) { Put(Shape0(d), "Operation", TBSON::StringValue("1")); },
       "Ошибка преобразования типа: Integer", kRead},
      {[](IBSONObject& d) {
         // Vertex 1 of part 0 is an array of numbers; removing its element at index 2 makes the
         // reader index past the end, raising "List index out of bounds (2)".
         Shape0(d)
             ->Values("Contour")
             ->AsBSONObject()
             ->Values("Parts")
             ->AsBSONArray()
             ->Items(0)
             ->AsBSONObject()
             ->Values("Vertexes")
             ->AsBSONArray()
             ->Items(1)
             ->AsBSONArray()
             ->Delete(2);
       },
       "List index out of bounds (2)", kRead},
      {[](IBSONObject& d) { Shape0(d)->Values("Contour")->AsBSONObject()->Remove("Parts"); },
       "BSON key \"Parts\": missing", kRead},
      {[](IBSONObject& d) { Record0(d)->Remove("Values"); }, "BSON key \"Values\": missing", kRead},
      {[](IBSONObject& d) {
         // FieldType 9 is one past the top of the accepted range 0..8, so the error names the key,
         // the value and the range.
         Put(Record0(d)->Values("Values")->AsBSONArray()->Items(0)->AsBSONObject(), "FieldType",
             TBSON::IntValue(9));
       },
       "BSON key \"FieldType\": 9 out of range 0..8", kRead},
      {[](IBSONObject& d) { Put(d, "SemTables", TBSON::IntValue(1)); },
       "BSON key \"SemTables\": expected array", kRead},
      {[](IBSONObject& d) {
         // The links document holds an array under the same key "TopoLinks"; an integer after the
         // two link documents is item [2], which is not a document.
         d.Values("TopoLinks")->AsBSONObject()->Values("TopoLinks")->AsBSONArray()->AddInteger(4);
       },
       "BSON key \"TopoLinks\": [2] is not a document", kRead},
  };
  TRef<TMapObjectData> source = SampleObject();
  for (const Case& c : cases) {
    // Each case edits its own fresh reloaded copy, so one change never leaks into the next case.
    TRef<IBSONObject> doc = Reload(MS::ToBSON(*source, NewDoc(), nullptr));
    c.Change(*doc);
    TRef<TMapObjectData> target = MakeRef<TMapObjectData>();
    // The target carries its own id and one link, so partial reads can be seen against Describe
    // taken before the read.
    target->FID.Assign("000900000009");
    target->FTopoLinks->Add("000900000001");
    const std::string before = Describe(*target);
    try {
      MS::FromBSON(*target, doc, nullptr);
      ADD_FAILURE() << c.Message << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // Checked after the catch in every case, including ones that wrongly raised nothing.
    EXPECT_EQ(target->FID.ID.ToString(), c.IDAfter) << c.Message;
    // A version refused or of another kind: nothing is read.
    if (std::string(c.IDAfter) == kKept && !std::string(c.Message).starts_with("BSON key")) {
      EXPECT_EQ(Describe(*target), before) << c.Message;
    }
  }
}

// The links read are the ids of the document as they stand: ids known by name alone and repeated ids
// are all kept, whatever the links held before.
TEST(MapObjectBSON, TopologyLinksKeepEveryIdRead) {
  // A bare links document: its operation and an array of {"ID": text} documents, with no map
  // object around it.
  TRef<IBSONObject> doc = NewDoc();
  doc->AddInteger("Operation", eoDelete);
  TRef<IBSONArray> ids = doc->AddArray("TopoLinks", nullptr);
  for (const char* text : {"@A", "@B", "000100000001", "000100000001"})
    ids->AddObject(nullptr)->AddString("ID", text);
  TRef<TTopoLinksData> links = MakeRef<TTopoLinksData>();
  links->Add("000900000001");
  // The link held before ("000900000001") is expected to be gone, so the links are replaced rather
  // than added to.
  MS::FromBSON(*links, Reload(doc), nullptr);
  std::vector<std::string> read;
  for (const TKorvanID& id : links->FList)
    read.push_back(IDS::KorvanIDToText(id, nullptr));
  EXPECT_EQ(read, (std::vector<std::string>{"@A", "@B", "000100000001", "000100000001"}));
  EXPECT_EQ(links->FOperation, eoDelete);
}

// Keys read always that another writer left out read as their null values.
TEST(MapObjectBSON, AbsentKeysReadAsNull) {
  // Removes one key at each level (part, shape, record, object) that the reader always reads, to
  // check each reads as its null value.
  TRef<TMapObjectData> source = SampleObject();
  TRef<IBSONObject> doc = Reload(MS::ToBSON(*source, NewDoc(), nullptr));
  TRef<IBSONObject> shape = Shape0(*doc);
  shape->Values("Contour")->AsBSONObject()->Values("Parts")->AsBSONArray()->Items(0)->AsBSONObject()->Remove(
      "Closed");
  shape->Remove("Operation");
  Record0(*doc)->Remove("ObjectID");
  doc->Remove("OwnerID");
  TRef<TMapObjectData> target = SampleObject();
  // Tables are cleared for the same reason as in the round-trip test: the reader adds them, and
  // the record checked must be the one read.
  target->FSemDataTablesList.Clear();
  MS::FromBSON(*target, doc, nullptr);
  EXPECT_TRUE(target->FOwnerID.IsEmpty());
  // Without "Closed" the part reads as open, without "Operation" the shape reads as eoNone, and
  // without "ObjectID" the record reads an empty object id.
  EXPECT_FALSE(target->FShapes.GetItem(0)->FContour->Items(0)->Closed());
  EXPECT_EQ(target->FShapes.GetItem(0)->FOperation, eoNone);
  EXPECT_EQ(target->FSemDataTablesList.GetItem(0)->FSemDataRecords.GetItem(0)->FObjectID, "");
  // The record's five values are still read although its "ObjectID" was missing.
  EXPECT_EQ(target->FSemDataTablesList.GetItem(0)->FSemDataRecords.GetItem(0)->FValues.Count(), 5);
}

// One figure of every kind, with values other than the defaults.
void FillSample(TVectImageData& image) {
  // The tests index figures by position: 0 rect, 1 ellipse, 2 line, 3 polygon, 4 text, 5 picture,
  // 6 grid, 7 map; adding in another order would break them.
  image.Margins = TDRect{-1, -2, 3, 4};
  TRef<TRectFigureData> rect = MakeRef<TRectFigureData>();
  rect->FName = "Рамка";
  rect->FVisible = false;
  rect->FBounds = TDRect{0, 0, 1, 1};
  rect->FRect = TDRect{0.1, 0.2, 0.3, 0.4};
  rect->FPen = MakePenAttrs(psDash, 0x112233, pmXor, 2, 1);
  image.Add(rect.Get());
  TRef<TEllipseFigureData> ellipse = MakeRef<TEllipseFigureData>();
  ellipse->FBrush = MakeBrushAttrs(bsCross, 0x0A, 0x0B, 3);
  image.Add(ellipse.Get());
  TRef<TLineFigureData> line = MakeRef<TLineFigureData>();
  line->FP1 = TDPoint{5, 6};
  image.Add(line.Get());
  TRef<TPolygonFigureData> polygon = MakeRef<TPolygonFigureData>();
  polygon->FPoints.AddPoint(TDPoint{1, 1});
  polygon->FPoints.AddPoint(TDPoint{2, 3});
  polygon->FPoints.Closed = true;
  image.Add(polygon.Get());
  TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
  text->FText = {"Строка 1", "", "Строка 3"};
  text->FAlignment = taCenter;
  text->FOrientation = toBottomToTop;
  text->FIndent = 0.25;
  text->FParseFields = false;
  image.Add(text.Get());
  TRef<TPictureFigureData> picture = MakeRef<TPictureFigureData>();
  picture->FPictureType = gtPNG;
  picture->FPicture = {0x89, 'P', 'N', 'G', 0};
  picture->FVerAlign = vaTop;
  picture->FStretch = pcsFitToBounds;
  image.Add(picture.Get());
  TRef<TGridFigureData> grid = MakeRef<TGridFigureData>();
  grid->SetColCount(3);
  grid->SetRowCount(4);
  grid->SetLeftCol(1);
  grid->SetTopRow(2);
  grid->SetText(0, 0, "A1");
  grid->SetText(2, 3, "C4");
  for (TFormatDataList* list : {&grid->FCellFormat, &grid->FRowFormat, &grid->FColFormat, &grid->FGridFormat})
    list->DropAllKinds();
  grid->FCellFormat.Ensure(gfColWidth).Value = 12.5;
  grid->FCellFormat.Ensure(gfTopIndent).Value = 0.5;
  grid->FCellFormat.Ensure(gfBottomPen).Pen = MakePenAttrs(psDot, 0xFF, pmCopy, 1, 1);
  grid->FRowFormat.Ensure(gfTextFormat).TextFormat = 0x112;
  // Ensured with no value set, so these kinds hold their defaults and are present before writing.
  grid->FGridFormat.Ensure(gfFont);
  grid->FGridFormat.Ensure(gfBrush);
  // One format for the cell at (1, 2), stored in FFormats apart from the four lists.
  TGridFormat& cell = grid->FFormats.Ensure(1, 2);
  cell.Ensure(gfRowHeight).Value = 7;
  image.Add(grid.Get());
  TRef<TMapFigureData> map = MakeRef<TMapFigureData>();
  map->FCenter = TDPoint{100, 200};
  map->FZoomScale = 2000;
  map->FYMirror = true;
  image.Add(map.Get());
}

TEST(VectImageBSON, EveryFigureKindRoundTrips) {
  TVectImageData image;
  FillSample(image);
  const std::unique_ptr<TVectImageData> before = image.Clone();
  // Writing a grid makes every format kind present in its lists, with the default for a kind it lacked.
  TRef<IBSONObject> doc = VS::ToBSON(image, NewDoc());
  EXPECT_FALSE(image.IsEqual(*before));
  const auto* grid = dynamic_cast<const TGridFigureData*>(image.GetItem(6));
  for (const TFormatDataList* list :
       {&grid->FCellFormat, &grid->FRowFormat, &grid->FColFormat, &grid->FGridFormat})
    ASSERT_EQ(list->Kinds(), kAllFormatKinds);
  // A value set before writing keeps its number; only kinds that were missing are filled.
  EXPECT_EQ(Unpacked(grid->FCellFormat.Find(gfColWidth)->Value), 12.5);
  // FColFormat had no column width, so the writer filled in its default, read here as 0.02.
  EXPECT_EQ(Unpacked(grid->FColFormat.Find(gfColWidth)->Value), 0.02);
  EXPECT_EQ(grid->FFormats.Items(0).Kinds(), kAllFormatKinds);

  TRef<IBSONArray> figures = doc->Values("Figures")->AsBSONArray();
  // The rect document lists the shared keys first, then "Rect", "FigureType", pen and brush; the
  // line document at index 2 has "P1" and "P2" and no brush.
  EXPECT_EQ(Keys(figures->Items(0)->AsBSONObject()),
            (std::vector<std::string>{"Name", "Visible", "Bounds", "Rect", "FigureType", "Pen", "Brush"}));
  EXPECT_EQ(Keys(figures->Items(2)->AsBSONObject()),
            (std::vector<std::string>{"Name", "Visible", "Bounds", "FigureType", "P1", "P2", "Pen"}));
  TRef<IBSONObject> cellFormat = figures->Items(6)->AsBSONObject()->Values("CellFormat")->AsBSONObject();
  // Format kinds are grouped under fewer keys: "TextPadding" is one document with four sides, and
  // "Pen" is a document whose sides include "Bottom" (the gfBottomPen in the absent-key test).
  EXPECT_EQ(Keys(cellFormat), (std::vector<std::string>{"Font", "TextFormat", "ColWidth", "RowHeight",
                                                        "TextPadding", "Brush", "Pen"}));
  EXPECT_EQ(Keys(cellFormat->Values("TextPadding")->AsBSONObject()),
            (std::vector<std::string>{"Left", "Top", "Right", "Bottom"}));

  TVectImageData back;
  // A stray line figure in the target is expected to be gone, so reading an image replaces its
  // figures.
  back.Add(MakeRef<TLineFigureData>().Get());
  VS::FromBSON(back, Reload(doc));
  EXPECT_TRUE(back.IsEqual(image));
  ASSERT_EQ(back.Count(), image.Count());
  EXPECT_EQ(back.GetItem(0)->FBounds.X2, 1);
  // A figure read into an image is linked back to that image.
  EXPECT_EQ(back.GetItem(4)->VectImage(), &back);
  const auto* gridBack = dynamic_cast<const TGridFigureData*>(back.GetItem(6));
  EXPECT_EQ(gridBack->FCellFormat.Kinds(), grid->FCellFormat.Kinds());
  EXPECT_EQ(gridBack->LeftCol(), 1);
  EXPECT_EQ(gridBack->GetText(2, 3), "C4");

  // One figure read in place keeps its object; "Bounds" is optional.
  TRef<IBSONObject> textDoc = VS::ToBSON(*image.GetItem(4), NewDoc());
  textDoc->Remove("Bounds");
  TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
  text->FBounds = TDRect{7, 7, 8, 8};
  VS::FromBSON(*text, Reload(textDoc));
  EXPECT_TRUE(text->IsEqual(image.GetItem(4)));
  // With "Bounds" absent, the text figure keeps the bounds it had before reading.
  EXPECT_EQ(text->FBounds.X1, 7);
}

TEST(VectImageBSON, FormatListsAreWrittenAndReadWhole) {
  TFormatDataList full;
  full.EnsureKinds(kAllFormatKinds);
  full.Ensure(gfLeftPen).Pen = MakePenAttrs(psDashDot, 0x123456, pmCopy, 3, 1);
  full.Ensure(gfTextFormat).TextFormat = 0x121;
  // A list with every kind writes the same seven grouped keys as the cell format of the grid
  // above.
  TRef<IBSONObject> doc = VS::TFormatDataListToBSON(full, NewDoc());
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"Font", "TextFormat", "ColWidth", "RowHeight", "TextPadding",
                                                 "Brush", "Pen"}));
  TFormatDataList back;
  // A value set in the target beforehand is overwritten, since every kind is read from the
  // document.
  back.Ensure(gfLeftIndent).Value = 9;
  VS::TFormatDataListFromBSON(back, Reload(doc));
  EXPECT_TRUE(back.IsEqual(full));

  // Every key is read into its kind; a number left out reads as 0, a missing document raises.
  TFormatDataList partial;
  partial.Ensure(gfRightPen).Pen = MakePenAttrs(psDot, 0x0A, pmCopy, 2, 1);
  // Writing a list fills every kind into it, even one that held only a right pen.
  TRef<IBSONObject> partialDoc = VS::TFormatDataListToBSON(partial, NewDoc());
  EXPECT_EQ(partial.Kinds(), kAllFormatKinds);
  partialDoc->Remove("RowHeight");
  VS::TFormatDataListFromBSON(back, partialDoc);
  ASSERT_EQ(back.Kinds(), kAllFormatKinds);
  EXPECT_TRUE(SamePenAttrs(back.Find(gfRightPen)->Pen, partial.Find(gfRightPen)->Pen));
  EXPECT_EQ(Unpacked(back.Find(gfColWidth)->Value), 0.02);
  // A missing number key such as "RowHeight" reads as 0, while a missing document such as "Brush"
  // raises EKorvanBsonError.
  EXPECT_EQ(Unpacked(back.Find(gfRowHeight)->Value), 0);
  partialDoc->Remove("Brush");
  EXPECT_THROW(VS::TFormatDataListFromBSON(back, partialDoc), EKorvanBsonError);

  TGridFormats formats;
  formats.Ensure(0, 1).Ensure(gfBrush);
  formats.Ensure(4, 0);
  TRef<IBSONArray> array = VS::TGridFormatsToBSON(formats, TBSON::CreateBSONArray());
  TGridFormats formatsBack;
  // A format at (7, 7) not in the array must be gone after reading, so grid formats are replaced.
  formatsBack.Ensure(7, 7);
  VS::TGridFormatsFromBSON(formatsBack, array);
  EXPECT_TRUE(formatsBack.IsEqual(formats));

  TGridContents contents;
  contents.SetText(1, 1, "x");
  TGridContents contentsBack;
  // The "old" text at (0, 0) must be gone after reading, so grid contents are replaced too.
  contentsBack.SetText(0, 0, "old");
  VS::FromBSON(contentsBack, VS::ToBSON(contents, TBSON::CreateBSONArray()));
  EXPECT_TRUE(contentsBack.IsEqual(contents));
}

// A failure raises; the figures read before the failing one stay in the image.
TEST(VectImageBSON, MalformedDocumentsRaise) {
  using Edit = std::function<void(IBSONObject&)>;
  // Returns figure i of the image document; the indexes follow FillSample's order.
  auto figure = [](IBSONObject& d, int32_t i) {
    return d.Values("Figures")->AsBSONArray()->Items(i)->AsBSONObject();
  };
  struct Case {
    Edit Change;
    const char* Message;
    int32_t ReadBefore;
  };
  // ReadBefore is the number of figures expected in the target after the failure: the figures
  // before the failing one.
  const Case cases[] = {
      {[](IBSONObject& d) { d.Remove("Margins"); }, "BSON key \"Margins\": missing", 0},
      {[&](IBSONObject& d) { figure(d, 0)->Remove("Rect"); }, "BSON key \"Rect\": missing", 0},
      {[&](IBSONObject& d) { figure(d, 3)->Remove("Points"); }, "BSON key \"Points\": missing", 3},
      {[&](IBSONObject& d) {
         // A string where a number is expected raises the model's conversion error naming Double,
         // not a BSON key error.
         Put(figure(d, 6)->Values("CellFormat")->AsBSONObject(), "ColWidth", TBSON::StringValue("wide"));
       },
       "Ошибка преобразования типа: Double", 6},
      {[&](IBSONObject& d) { figure(d, 7)->Remove("Center"); }, "BSON key \"Center\": missing", 7},
  };
  TVectImageData source;
  FillSample(source);
  for (const Case& c : cases) {
    TRef<IBSONObject> doc = Reload(VS::ToBSON(source, NewDoc()));
    c.Change(*doc);
    TVectImageData target;
    target.Margins = TDRect{5, 5, 6, 6};
    // Margins and one stray figure are set first; even when "Margins" fails, the count is 0, so
    // the stray figure never remains.
    target.Add(MakeRef<TLineFigureData>().Get());
    try {
      VS::FromBSON(target, doc);
      ADD_FAILURE() << c.Message << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // Each figure read before the failure must equal its source, not only be present.
    ASSERT_EQ(target.Count(), c.ReadBefore) << c.Message;
    for (int32_t i = 0; i < c.ReadBefore; ++i)
      EXPECT_TRUE(target.GetItem(i)->IsEqual(source.GetItem(i)));
  }
  // A figure reads the keys of its document's kind: a figure of another class raises the invalid type-cast
  // error, a descendant of the document's class reads its keys alone.
  TRef<IBSONObject> rectDoc = VS::ToBSON(*source.GetItem(0), NewDoc());
  TRef<TLineFigureData> line = MakeRef<TLineFigureData>();
  // A line figure is not of the rect's class, so reading a rect document into it raises the class
  // typecast error.
  EXPECT_EQ(MessageOf([&] { VS::FromBSON(*line, rectDoc); }), "Invalid class typecast");
  const auto& rect = dynamic_cast<const TRectFigureData&>(*source.GetItem(0));
  TRef<TEllipseFigureData> ellipse = MakeRef<TEllipseFigureData>();
  // Reading into a descendant of the rect class works and fills only the keys in the document:
  // name, rect and brush come from it.
  VS::FromBSON(*ellipse, rectDoc);
  EXPECT_EQ(ellipse->FName, rect.FName);
  EXPECT_TRUE(DRectSame(ellipse->FRect, rect.FRect));
  EXPECT_TRUE(SameBrushAttrs(ellipse->FBrush, rect.FBrush));
  TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
  text->FText = {"kept"};
  VS::FromBSON(*text, rectDoc);
  // Text keys are not in a rect document, so the text lines are kept while the rect is read.
  EXPECT_EQ(text->FText, std::vector<std::string>{"kept"});
  EXPECT_TRUE(DRectSame(text->FRect, rect.FRect));
}

// What another writer left out or named otherwise reads as the null value or the default of its key.
TEST(VectImageBSON, AbsentKeysAndUnknownTextsReadAsDefaults) {
  TVectImageData source;
  FillSample(source);
  TRef<IBSONObject> doc = Reload(VS::ToBSON(source, NewDoc()));
  TRef<IBSONArray> figures = doc->Values("Figures")->AsBSONArray();
  // An unknown figure type name still yields a rect figure at index 0, and an unknown alignment
  // name reads as taLeftJustify.
  Put(figures->Items(0)->AsBSONObject(), "FigureType", TBSON::StringValue("Circle"));
  Put(figures->Items(4)->AsBSONObject(), "Alignment", TBSON::StringValue("Justify"));
  figures->Items(5)->AsBSONObject()->Values("Picture")->AsBSONObject()->Remove("Data");
  TRef<IBSONObject> grid = figures->Items(6)->AsBSONObject();
  // A column count of 5000 and a left column of 4999 are read as given, so the reader applies no
  // range check to these numbers.
  Put(grid, "ColCount", TBSON::IntValue(5000));
  Put(grid, "LeftCol", TBSON::IntValue(4999));
  // The first cell format loses "Row", which then reads as 0.
  grid->Values("Formats")->AsBSONArray()->Items(0)->AsBSONObject()->Remove("Row");
  grid->Values("CellFormat")
      ->AsBSONObject()
      ->Values("Pen")
      ->AsBSONObject()
      ->Values("Bottom")
      ->AsBSONObject()
      ->Remove("Mode");
  figures->Items(7)->AsBSONObject()->Remove("YMirror");
  TVectImageData back;
  VS::FromBSON(back, doc);
  ASSERT_EQ(back.Count(), source.Count());
  EXPECT_NE(dynamic_cast<TRectFigureData*>(back.GetItem(0)), nullptr);
  EXPECT_EQ(dynamic_cast<TTextFigureData&>(*back.GetItem(4)).FAlignment, taLeftJustify);
  EXPECT_TRUE(dynamic_cast<TPictureFigureData&>(*back.GetItem(5)).FPicture.empty());
  const auto& gridBack = dynamic_cast<TGridFigureData&>(*back.GetItem(6));
  EXPECT_EQ(gridBack.ColCount(), 5000);
  EXPECT_EQ(gridBack.LeftCol(), 4999);
  EXPECT_EQ(gridBack.FFormats.Items(0).FRow, 0);
  EXPECT_EQ(gridBack.FCellFormat.Find(gfBottomPen)->Pen.Mode, pmBlack);
  EXPECT_FALSE(dynamic_cast<TMapFigureData&>(*back.GetItem(7)).FYMirror);
}

// A picture's bytes are read whatever their number: they are in the document already.
TEST(VectImageBSON, APictureReadsWhateverItsSize) {
  // One byte over 64 MiB, which the reader is expected to accept whole.
  const size_t large = size_t{64} * 1024 * 1024 + 1;
  TRef<TPictureFigureData> picture = MakeRef<TPictureFigureData>();
  picture->FPictureType = gtPNG;
  TRef<IBSONObject> doc = VS::ToBSON(*picture, NewDoc());
  // The large bytes are put into the document directly, so only reading is exercised, not the
  // writer.
  Put(doc->Values("Picture")->AsBSONObject(), "Data", TBSON::BinaryValue(TBytes(large, 0x5A)));
  TRef<TPictureFigureData> read = MakeRef<TPictureFigureData>();
  VS::FromBSON(*read, doc);
  EXPECT_EQ(read->FPicture.size(), large);
  EXPECT_EQ(read->FPicture.back(), 0x5A);
}

TRef<TRasterData> SampleRaster() {
  TRef<TRasterData> raster = MakeRef<TRasterData>();
  // Every field is set to a value other than its default, including a negative Num coordinate and
  // repers, so a field that is not read would show in IsEqual.
  raster->SetID(StrToBinId("000700000001"));
  raster->SetOwnerID(StrToBinId("000700000002"));
  raster->SetName("Подложка");
  raster->SetGuid(kGuid);
  raster->SetIdentity("Снимок");
  raster->SetAreaID(StrToBinId("000700000003"));
  raster->SetNum(TPoint{4, -5});
  raster->SetFileName("Листы/лист-12.tif");
  raster->SetReperLeft(1);
  raster->SetReperRight(2);
  raster->SetReperTop(3);
  raster->SetReperBottom(-4);
  raster->SetColor(0x00A0B0C0);
  return raster;
}

TEST(RasterBSON, RoundTripAndTheWriterKeepsLocalIds) {
  TRef<TPrefixConvertor> convertor = MakeRef<TPrefixConvertor>();
  TRef<TRasterData> raster = SampleRaster();
  TRef<IBSONObject> doc = MS::ToBSON(*raster, convertor.Get());
  // The key order matters for the failure cases below, where "FileName" shows how far reading got;
  // "ObjectType" is written last.
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"ID", "OwnerID", "Name", "Guid", "Identity", "AreaID", "Num",
                                                 "FileName", "ReperLeft", "ReperRight", "ReperTop",
                                                 "ReperBottom", "Color", "ObjectType"}));
  // Through MS::ToBSON with a convertor, "AreaID" is written in the convertor's global form.
  EXPECT_EQ(doc->Values("AreaID")->AsString(), "G-000700000003");
  EXPECT_EQ(doc->Values("ObjectType")->AsInteger(), 10);
  TRef<TRasterData> back = MakeRef<TRasterData>();
  MS::FromBSON(*back, Reload(doc), convertor.Get());
  EXPECT_TRUE(back->IsEqual(raster.Get()));
  EXPECT_EQ(back->ID().ToString(), "000700000001");
  EXPECT_EQ(back->AreaID().ToString(), "000700000003");

  // Visited with a real convertor, a raster still writes its ids as local texts.
  TRef<IBSONObject> visited = TMetaObjectDataBSONWriter::ToBSON(*raster, convertor.Get());
  EXPECT_EQ(visited->Values("ID")->AsString(), "000700000001");
  EXPECT_EQ(visited->Values("AreaID")->AsString(), "000700000003");
  EXPECT_EQ(visited->Values("ObjectType")->AsInteger(), 10);

  // A failure raises, and the keys before it stay read ("FileName" follows "AreaID" and "Num").
  struct Case {
    std::function<void(IBSONObject&)> Change;
    const char* Message;
    const char* FileNameAfter;
  };
  // FileNameAfter is "kept" when reading fails before "FileName", and the sample's file name when
  // it fails after.
  const Case cases[] = {
      {[](IBSONObject& d) { d.Remove("Num"); }, "BSON key \"Num\": missing", "kept"},
      {[](IBSONObject& d) { Put(d, "ReperTop", TBSON::DoubleValue(1.5)); },
       "Ошибка преобразования типа: Integer", "Листы/лист-12.tif"},
      {[](IBSONObject& d) { Put(d, "AreaID", TBSON::StringValue("0007000000XY")); },
       "Invalid identifier: [0007000000XY]", "kept"},
  };
  for (const Case& c : cases) {
    // Written without a convertor, so the ids are local texts the reader can parse with a null
    // convertor.
    TRef<IBSONObject> bad = Reload(MS::ToBSON(*raster, nullptr));
    c.Change(*bad);
    TRef<TRasterData> target = SampleRaster();
    // "kept" is written over the sample's file name so a read of "FileName" can be told apart from
    // none.
    target->SetFileName("kept");
    try {
      MS::FromBSON(*target, bad, nullptr);
      ADD_FAILURE() << c.Message << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(target->FileName(), c.FileNameAfter) << c.Message;
  }
  // Scalar keys left out read as their null values.
  TRef<IBSONObject> sparse = Reload(MS::ToBSON(*raster, nullptr));
  sparse->Remove("FileName");
  // Removing "B" turns 0x00A0B0C0 into 0x0000B0C0, so "B" carries bits 16 to 23 of the color and
  // reads as 0 when absent.
  sparse->Values("Color")->AsBSONObject()->Remove("B");
  TRef<TRasterData> target = SampleRaster();
  MS::FromBSON(*target, sparse, nullptr);
  // "FileName" is read even when absent and gives an empty name, not the old one.
  EXPECT_EQ(target->FileName(), "");
  EXPECT_EQ(target->Color(), 0x0000B0C0);
}

} // namespace
