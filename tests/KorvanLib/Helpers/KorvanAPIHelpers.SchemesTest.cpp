/*
 * Tests how an objects scheme keeps a flag for topology links, an id mapper and a field mapper.
 * They check that the scheme survives a trip through BSON or JSON, and how mappers add, look up
 * and invert pairs. They also check which errors a malformed document raises and what stays read
 * before the error, and how ids move through convertors. The helpers at the top turn a document or
 * scheme into plain values so assertions compare text. The fixture tests run a saved scheme
 * through the convertors of two real databases.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Schemes.h"

#include <gtest/gtest.h>

#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "tests/host/HostFixture.h"

namespace {

// Collects member names in document order, so a comparison checks both which keys are written and
// their sequence.
std::vector<std::string> Keys(const TRef<IBSONObject>& aDoc) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < aDoc->Count(); ++i)
    keys.push_back(aDoc->Items(i)->Name());
  return keys;
}

// Swaps the value under aKey for one of another type; removing first leaves the document with only
// the new value under that key.
void Replace(IBSONObject& aDoc, const std::string& aKey, const TRef<IBSONValue>& aValue) {
  aDoc.Remove(aKey);
  aDoc.Add(aKey, aValue);
}

// Writes the document to bytes and parses them back, so each test reads a fresh document as a
// reader would get it, not the object the writer built.
TRef<IBSONObject> Reload(const TRef<IBSONObject>& aDoc) {
  return TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(aDoc));
}

// Flattens a scheme into one line: the flag, then each id pair as "source>target", then each field
// pair as "table.field>table.field". A table given by name prints with its "@" (for example
// "@T1.ID"). Two schemes count as equal when their texts are.
std::string Describe(const TKorvanObjectsScheme& aScheme) {
  std::string text = aScheme.IncludeTopoLinks() ? "links" : "no links";
  for (int32_t i = 0; i < aScheme.IDMapper().Count(); ++i)
    text += "|" + aScheme.IDMapper().GetItem(i).SourceID.ID.ToString() + ">" +
            aScheme.IDMapper().GetItem(i).TargetID.ID.ToString();
  for (int32_t i = 0; i < aScheme.FieldMapper().Count(); ++i) {
    const TFieldIDPair& pair = aScheme.FieldMapper().GetItem(i);
    text += "|" + TFieldIDPair::TableText(pair.SourceID) + "." + pair.SourceFieldName + ">" +
            TFieldIDPair::TableText(pair.TargetID) + "." + pair.TargetFieldName;
  }
  return text;
}

// A new scheme writes exactly three keys, with links switched on and both lists empty, and a
// filled scheme reads back to the same text.
TEST(Schemes, NewSchemeDocumentAndRoundTrip) {
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  TRef<IBSONObject> doc = scheme->ToBson(nullptr);
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"IncludeTopoLinks", "IDMapper", "FieldMapper"}));
  EXPECT_TRUE(doc->Values("IncludeTopoLinks")->AsBoolean());
  // Each mapper is a nested object whose pairs sit in an array under "List".
  EXPECT_EQ(doc->Values("IDMapper")->AsBSONObject()->Values("List")->AsBSONArray()->Count(), 0);
  EXPECT_EQ(doc->Values("FieldMapper")->AsBSONObject()->Values("List")->AsBSONArray()->Count(), 0);

  scheme->SetIncludeTopoLinks(false);
  scheme->IDMapper().Add("000100000001", "000200000001");
  scheme->IDMapper().Add("000100000002", "000200000002");
  scheme->FieldMapper().Add("000100000010", "NAME", "000200000010", "TITLE");
  // AddKeys names the tables rather than giving ids, which Describe shows as "@T1" and "@T2".
  scheme->FieldMapper().AddKeys("T1", "ID", "T2", "OWNER_ID");
  TRef<TKorvanObjectsScheme> back = MakeRef<TKorvanObjectsScheme>();
  back->FromBson(Reload(scheme->ToBson(nullptr)), nullptr);
  EXPECT_EQ(Describe(*back), Describe(*scheme));
  EXPECT_EQ(
      Describe(*back),
      "no links|000100000001>000200000001|000100000002>000200000002|000100000010.NAME>000200000010.TITLE"
      "|@T1.ID>@T2.OWNER_ID");

  // Reading appends to what the mappers hold; a missing "IncludeTopoLinks" reads as False.
  TRef<IBSONObject> again = Reload(scheme->ToBson(nullptr));
  again->Remove("IncludeTopoLinks");
  back->SetIncludeTopoLinks(true);
  back->FromBson(again, nullptr);
  EXPECT_FALSE(back->IncludeTopoLinks());
  // back already held two id pairs and two field pairs, so reading two more of each gives 2 + 2 =
  // 4.
  EXPECT_EQ(back->IDMapper().Count(), 4);
  EXPECT_EQ(back->FieldMapper().Count(), 4);
}

// A table id or a table name serves alike as the key for adding, for GetFields and for building
// the inverse.
TEST(Schemes, OneTableIdentityServesAddLookupAndInversion) {
  TFieldMapper mapper;
  mapper.Add("000100000010", "A", "000200000010", "X");
  mapper.Add("000100000011", "B", "000200000011", "Y");
  mapper.Add("000100000010", "C", "000200000010", "Z");
  mapper.AddKeys("Участки", "ID", "Права", "PARCEL_ID");
  std::vector<std::string> fields{"kept"};
  // GetFields appends to the vector it is given: "kept" stays, followed by the fields of that
  // source table in the order they were added (A, then C).
  mapper.GetFields("000100000010", fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"kept", "A", "C"}));
  fields.clear();
  // A table added through AddKeys is looked up by its name with the "@" in front, which is how the
  // pair holds it (see the check below).
  mapper.GetFields("@Участки", fields);
  EXPECT_EQ(fields, std::vector<std::string>{"ID"});
  fields.clear();
  // A table with no pairs adds nothing to the vector.
  mapper.GetFields("000100000012", fields);
  EXPECT_TRUE(fields.empty());

  TRef<IBSONObject> pair = mapper.GetItem(3).ToBson();
  // In BSON the name is written with one more "@" than SourceID.Name holds.
  EXPECT_EQ(pair->Values("SourceID")->AsString(), "@@Участки");
  EXPECT_EQ(mapper.GetItem(3).SourceID.Name, "@Участки");

  TFieldMapper inverse;
  inverse.Add("000900000001", "old", "000900000002", "old");
  // Inverted pairs are appended to what inverse already holds: 1 old pair + 4 = 5.
  mapper.GetInverseMapper(inverse);
  ASSERT_EQ(inverse.Count(), 5);
  fields.clear();
  inverse.GetFields("000200000010", fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"X", "Z"}));
  // Item 1 is the first inverted pair, so its target is the former source table.
  EXPECT_EQ(TFieldIDPair::TableText(inverse.GetItem(1).TargetID), "000100000010");

  TFieldNamesMapper names;
  names.Add("A", "X");
  names.Add("B", "Y");
  names.Add("C", "Z");
  // Assign replaces all four pairs with one pair per name pair, all between the two given tables,
  // so the count drops to 3.
  mapper.Assign(names, "000300000001", "000300000002");
  ASSERT_EQ(mapper.Count(), 3);
  EXPECT_EQ(mapper.GetItem(2).TargetFieldName, "Z");
  fields.clear();
  mapper.GetFields("000300000001", fields);
  EXPECT_EQ(fields.size(), 3u);

  // A table given by name stays a name, through BSON and JSON.
  mapper.Add("Дороги", "W", "Пути", "V");
  TFieldMapper fromJson;
  fromJson.FromJson(mapper.ToJson());
  ASSERT_EQ(fromJson.Count(), 4);
  EXPECT_EQ(fromJson.GetItem(3).SourceID.Name, "Дороги");
  EXPECT_EQ(fromJson.GetItem(0).SourceID.ID.ToString(), "000300000001");
}

TEST(Schemes, IdMapperConvertsReportsAndInverts) {
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  scheme->SetIncludeTopoLinks(false);
  scheme->IDMapper().Add("00010000000A", "00020000000A");
  scheme->IDMapper().Add("00010000000B", "00020000000B");
  EXPECT_TRUE(scheme->IDMapper().IsInScheme("00010000000A"));
  // Ids are compared exactly, so a lower-case letter finds no pair.
  EXPECT_FALSE(scheme->IDMapper().IsInScheme("00010000000a"));
  EXPECT_EQ(scheme->IDMapper().Convert("00010000000B"), "00020000000B");
  // An id without a pair comes back unchanged; ids are compared exactly.
  for (const char* missing : {"00010000000C", "00010000000a"})
    EXPECT_EQ(scheme->IDMapper().Convert(missing), missing);
  // A target that is not a valid id raises, and the pair is not added: the count stays 2.
  EXPECT_THROW(scheme->IDMapper().Add("00010000000D", "not an id"), Exception);
  EXPECT_EQ(scheme->IDMapper().Count(), 2);

  // The inverse keeps the flag and swaps each pair; the original mapper is left as it was.
  TRef<TKorvanObjectsScheme> inverse = scheme->CreateInverseScheme();
  EXPECT_FALSE(inverse->IncludeTopoLinks());
  EXPECT_EQ(inverse->IDMapper().Convert("00020000000A"), "00010000000A");
  EXPECT_EQ(inverse->IDMapper().Convert("00020000000B"), "00010000000B");
  EXPECT_EQ(scheme->IDMapper().Count(), 2);
}

TEST(Schemes, MalformedDocumentsRaiseAndKeepWhatWasRead) {
  // Change spoils the document, Fragment must appear in the error message, and Read is what
  // Describe should show afterwards.
  struct Case {
    std::function<void(IBSONObject&)> Change;
    const char* Fragment;
    std::string Read; // what the target holds afterwards, besides its own pair
  };
  // Picks the second field pair (B>Y), so the first one (A>X) is already read when the bad pair
  // raises.
  auto fieldPair = [](IBSONObject& d) {
    return d.Values("FieldMapper")->AsBSONObject()->Values("List")->AsBSONArray()->Items(1)->AsBSONObject();
  };
  const std::string ids = "|000100000001>000200000001";
  const std::string fields = "|000100000010.A>000200000010.X";
  // The outcomes show the reading order: the flag first, then the id mapper, then the field
  // mapper. A bad flag leaves the default "links" and nothing else read; a missing IDMapper stops
  // after the flag.
  const Case cases[] = {
      {[](IBSONObject& d) { d.Remove("IDMapper"); }, "\"IDMapper\": missing", "no links"},
      {[](IBSONObject& d) { d.Remove("FieldMapper"); }, "\"FieldMapper\": missing", "no links" + ids},
      {[](IBSONObject& d) { d.Values("IDMapper")->AsBSONObject()->Remove("List"); }, "\"List\": missing",
       "no links"},
      {[&](IBSONObject& d) { Replace(*fieldPair(d), "TargetFieldName", TBSON::IntValue(1)); },
       "Ошибка преобразования типа: String", "no links" + ids + fields},
      {[&](IBSONObject& d) {
         // Replaces the source table with a text that is not a valid id, using a string value as
         // before.
         fieldPair(d)->Remove("SourceID");
         fieldPair(d)->AddString("SourceID", "0001000000ZZ");
       },
       "Invalid identifier: [0001000000ZZ]", "no links" + ids + fields},
      {[](IBSONObject& d) { Replace(d, "IncludeTopoLinks", TBSON::IntValue(1)); },
       "Ошибка преобразования типа: Boolean", "links"},
  };
  TRef<TKorvanObjectsScheme> source = MakeRef<TKorvanObjectsScheme>();
  source->SetIncludeTopoLinks(false);
  source->IDMapper().Add("000100000001", "000200000001");
  source->FieldMapper().Add("000100000010", "A", "000200000010", "X");
  source->FieldMapper().Add("000100000010", "B", "000200000010", "Y");
  for (const Case& c : cases) {
    // Each case starts from a fresh document, so only one fault is present at a time.
    TRef<IBSONObject> doc = Reload(source->ToBson(nullptr));
    c.Change(*doc);
    TRef<TKorvanObjectsScheme> target = MakeRef<TKorvanObjectsScheme>();
    // The target holds a pair of its own first, to show that a failed read does not clear what was
    // already there.
    target->IDMapper().Add("000900000001", "000900000002");
    try {
      target->FromBson(doc, nullptr);
      ADD_FAILURE() << c.Fragment << ": no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Fragment), std::string::npos) << e.Message();
    }
    std::string expected = c.Read;
    // Puts the target's own pair right after the flag text, for example "no
    // links|000100000001>..." becomes "no links|000900000001>000900000002|000100000001>...". When
    // there is no '|', it goes at the end.
    expected.insert(expected.find('|') == std::string::npos ? expected.size() : expected.find('|'),
                    "|000900000001>000900000002");
    EXPECT_EQ(Describe(*target), expected) << c.Fragment;
  }
}

TEST(Schemes, FieldSetterAndNamesMapperForms) {
  // The setter holds one value of each field type plus a null. Both the BSON and the JSON copies
  // must compare equal item by item through IsEqual.
  TRef<TFieldSetter> setter = MakeRef<TFieldSetter>();
  setter->Add("NAME", fvString, TVariant("Роща"));
  setter->Add("COUNT", fvInteger, TVariant(int32_t{12}));
  setter->Add("SHARE", fvDouble, TVariant(0.25));
  setter->Add("OK", fvBoolean, TVariant(true));
  setter->Add("EMPTY", fvString, TVariant::Null());
  TRef<TFieldSetter> back = MakeRef<TFieldSetter>();
  back->FromBson(Reload(setter->ToBson()));
  TRef<TFieldSetter> json = MakeRef<TFieldSetter>();
  json->FromJson(setter->ToJson());
  for (TFieldSetter* read : {back.Get(), json.Get()}) {
    ASSERT_EQ(read->Count(), setter->Count());
    for (int32_t i = 0; i < setter->Count(); ++i)
      EXPECT_TRUE(read->GetItem(i)->IsEqual(setter->GetItem(i))) << i << " " << read->GetItem(i)->ToString();
  }

  TFieldNamesMapper names;
  // Both sides are reparsed to text, so only content counts: an empty names mapper writes an empty
  // "List".
  EXPECT_EQ(names.ToJson()->ToString(), TJSON::FromJSONString("{\"List\":[]}")->ToString());
  names.Add("A", "X");
  names.Add("Б", "Я");
  TFieldNamesMapper namesBack;
  namesBack.Add("old", "old");
  namesBack.FromJson(names.ToJson());
  ASSERT_EQ(namesBack.Count(), 3);
  EXPECT_EQ(namesBack.GetItem(2).TargetFieldName, "Я");
  TRef<IJSONObject> bad =
      TJSON::FromJSONString(
          "{\"List\":[{\"SourceFieldName\":\"B\",\"TargetFieldName\":\"Y\"},{\"SourceFieldName\":1}]}")
          ->GetAsObject();
  // The second pair has a number for a name and raises a type error. The first pair, "B>Y", is
  // already appended, so the count is 3 + 1 = 4.
  EXPECT_THROW(namesBack.FromJson(bad), EBSONTypeConvertException);
  EXPECT_EQ(namesBack.Count(), 4); // the pair read before the bad one stays
}

// A field name that a document leaves out reads as the empty text, in the BSON and the JSON forms.
TEST(Schemes, AbsentFieldNamesReadAsEmpty) {
  TFieldMapper mapper;
  mapper.Add("000100000010", "A", "000200000010", "X");
  TRef<IBSONObject> doc = Reload(mapper.ToBson());
  TRef<IBSONObject> pair = doc->Values("List")->AsBSONArray()->Items(0)->AsBSONObject();
  pair->Remove("SourceFieldName");
  TFieldMapper back;
  back.FromBson(doc);
  // The same document, now lacking both names in its pair, is read again as JSON text, so the
  // second item has both names empty.
  pair->Remove("TargetFieldName");
  back.FromJson(TJSON::FromJSONString(doc->ToString())->GetAsObject());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(0).SourceFieldName, "");
  EXPECT_EQ(back.GetItem(0).TargetFieldName, "X");
  EXPECT_EQ(back.GetItem(1).SourceFieldName, "");
  EXPECT_EQ(back.GetItem(1).TargetFieldName, "");
  EXPECT_EQ(TFieldIDPair::TableText(back.GetItem(1).TargetID), "000200000010");

  TFieldNamesMapper names;
  names.FromJson(TJSON::FromJSONString("{\"List\":[{\"TargetFieldName\":\"Y\"},{}]}")->GetAsObject());
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.GetItem(0).SourceFieldName, "");
  EXPECT_EQ(names.GetItem(0).TargetFieldName, "Y");
  EXPECT_EQ(names.GetItem(1).TargetFieldName, "");
  TFieldNamePair single("old", "old");
  // Reading a single pair overwrites both names: the absent one becomes empty instead of keeping
  // "old".
  single.FromJson(TJSON::FromJSONString("{\"SourceFieldName\":\"A\"}")->GetAsObject());
  EXPECT_EQ(single.SourceFieldName, "A");
  EXPECT_EQ(single.TargetFieldName, "");
}

// A convertor of the test: the "global" form puts a 1 in front of an id, the local one a 3.
class TShiftConvertor : public TKorvanIDConvertor {
public:
  // Replaces only the first character, for example "000100000001" becomes "100100000001".
  std::string ToGlobalID(std::string_view aLocalID) override { return "1" + std::string(aLocalID.substr(1)); }
  std::string ToLocalID(std::string_view aGlobalID) override {
    return "3" + std::string(aGlobalID.substr(1));
  }
};

TEST(Schemes, SavedSchemesHoldTheirIdsAsTheyAreAndMoveThroughTheConversions) {
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  scheme->IDMapper().Add("000100000001", "000200000001");
  scheme->FieldMapper().Add("000100000010", "NAME", "000200000010", "TITLE");
  scheme->FieldMapper().AddKeys("T1", "ID", "T2", "ID");
  const std::string held = Describe(*scheme);

  // The convertor given to the document forms is not used.
  TRef<IKorvanIDConvertor> convertor = MakeRef<TShiftConvertor>();
  // Writing with a convertor still stores the ids exactly as held.
  TRef<IBSONObject> doc = Reload(scheme->ToBson(convertor.Get()));
  EXPECT_EQ(doc->Values("IDMapper")
                ->AsBSONObject()
                ->Values("List")
                ->AsBSONArray()
                ->Items(0)
                ->AsBSONObject()
                ->Values("SourceID")
                ->AsString(),
            "000100000001");
  TRef<TKorvanObjectsScheme> read = MakeRef<TKorvanObjectsScheme>();
  read->FromBson(doc, convertor.Get());
  EXPECT_EQ(Describe(*read), held);

  // The conversions take every id of both mappers, tables named by id among them; names stay.
  read->ToGlobalID(convertor.Get());
  // Links are on because the scheme never switched them off; tables given by name ("@T1") are left
  // as they are.
  EXPECT_EQ(Describe(*read),
            "links|100100000001>100200000001|100100000010.NAME>100200000010.TITLE|@T1.ID>@T2.ID");
  // Converting the global form back swaps the leading 1 for a 3: "100100000001" becomes
  // "300100000001".
  read->ToLocalID(convertor.Get());
  EXPECT_EQ(Describe(*read),
            "links|300100000001>300200000001|300100000010.NAME>300200000010.TITLE|@T1.ID>@T2.ID");
}

// A scheme made in one database, saved with its ids global and read in another database that knows the
// first one's id space.
class SchemeMoveTest : public HostFixture {
protected:
  // The second database file is named after the fixture's own file and removed first, so a file
  // left over from an earlier run is not reused.
  void SetUp() override {
    HostFixture::SetUp();
    FOtherFile = FileName() + ".other.gpkg";
    std::remove(FOtherFile.c_str());
    Other = BuildTestHost(FOtherFile);
  }
  void TearDown() override {
    // The second host is released before its files are deleted, along with the SQLite "-wal" and
    // "-shm" companion files.
    Other = TTestHost();
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((FOtherFile + suffix).c_str());
    HostFixture::TearDown();
  }

  std::string FOtherFile;
  TTestHost Other;
};

TEST_F(SchemeMoveTest, ASavedSchemeMovesThroughTheConvertorsOfTwoDatabases) {
  TRef<IKorvanLayer> source = AddLayer("Участки");
  TRef<IKorvanLayer> target = AddLayer("Участки (копия)");
  TRef<IKorvanStyle> border = AddStyle(*source, "Граница");
  TRef<IKorvanSemTable> table = AddSemTable(*source, "Сведения", "parcels", 0, {{"CN", kftString}});
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  // The style is mapped to itself, and the field pair's target table is a plain name without "@",
  // which no convertor touches.
  scheme->IDMapper().Add(source->Id(), target->Id());
  scheme->IDMapper().Add(border->Id(), border->Id());
  scheme->FieldMapper().Add(table->Id(), "CN", "parcels_copy", "NUM");
  scheme->FieldMapper().AddKeys("parcels", "ID", "parcels_copy", "ID");

  // The ids are made global with the first database's convertor, then saved and read with no
  // convertor at all.
  scheme->ToGlobalID(MakeRef<TKorvanDbIDConvertor>(TRef<IKorvanDb>(Db)).Get());
  TRef<TKorvanObjectsScheme> moved = MakeRef<TKorvanObjectsScheme>();
  moved->FromBson(Reload(scheme->ToBson(nullptr)), nullptr);
  // The other database takes the first one's objects into the first one's id space.
  const std::string global = TKorvanDbHelper::ToGlobalId(*Db, source->Id());
  // Registers the first database's id space in the other one, so the other convertor can map those
  // global ids to local ones.
  TKorvanDbHelper::RegisterIDSpace(*Other.Db, global);
  const auto there = [&](const std::string& aLocalId) {
    return TKorvanDbHelper::ToLocalId(*Other.Db, TKorvanDbHelper::ToGlobalId(*Db, aLocalId));
  };
  // Guards the test's meaning: the local ids must differ between the two databases, or a missing
  // conversion would go unnoticed.
  ASSERT_NE(there(source->Id()), source->Id());
  TRef<IKorvanIDConvertor> otherConvertor = MakeRef<TKorvanDbIDConvertor>(TRef<IKorvanDb>(Other.Db));
  moved->ToLocalID(otherConvertor.Get());
  EXPECT_EQ(Describe(*moved), "links|" + there(source->Id()) + ">" + there(target->Id()) + "|" +
                                  there(border->Id()) + ">" + there(border->Id()) + "|" + there(table->Id()) +
                                  ".CN>parcels_copy.NUM|@parcels.ID>@parcels_copy.ID");
  EXPECT_EQ(moved->IDMapper().Convert(there(border->Id())), there(border->Id()));
  // The converted source id carries no GUID.
  EXPECT_TRUE(TGUIDEx::IsEmptyGUID(moved->IDMapper().GetItem(0).SourceID.Guid));
  // And back: the same global ids as the first database gives.
  moved->ToGlobalID(otherConvertor.Get());
  // Back in global form, the id that the first database turns into a local id is the original
  // layer id.
  EXPECT_EQ(TKorvanIDConvertor::KorvanIDToLocalID(moved->IDMapper().GetItem(0).SourceID,
                                                  MakeRef<TKorvanDbIDConvertor>(TRef<IKorvanDb>(Db)).Get())
                .ID.ToString(),
            source->Id());
}

// Users and groups are ids of id space 0, and an id may carry its object's GUID: a saved scheme holds
// such an id as the local id it is, and the database's convertor leaves it unchanged.
TEST_F(SchemeMoveTest, IdsOfSpaceZeroWithTheirGuidStayLocalInASavedScheme) {
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  // Add returns the stored pair, so the GUID is set on the scheme's own copy.
  TIDPair& pair = scheme->IDMapper().Add("000000000004", "000000000004");
  pair.SourceID.Guid = TGUIDEx::FromString("{0A1B2C3D-0000-1111-2222-333344445555}");
  TRef<TKorvanObjectsScheme> read = MakeRef<TKorvanObjectsScheme>();
  read->FromBson(Reload(scheme->ToBson(nullptr)), nullptr);
  // The other database's convertor leaves the space-zero id and its GUID unchanged.
  read->ToLocalID(MakeRef<TKorvanDbIDConvertor>(TRef<IKorvanDb>(Other.Db)).Get());
  EXPECT_EQ(Describe(*read), "links|000000000004>000000000004");
  EXPECT_EQ(read->IDMapper().GetItem(0).SourceID.Guid, pair.SourceID.Guid);
}

} // namespace
