/*
 * Tests the semantic-data helper's table copy and table fill, and the automatic layer-to-layer
 * scheme, against a fixture database. The helper talks to the database through a spy that counts
 * commits and can observe each value write and record addition. The fixture makes one layer with
 * two styles and four tables. Two tables get 0 as the fourth argument of AddSemTable and two get
 * 1, and copying between a 0 table and a 1 table is refused. The tests assert progress messages,
 * commit counts and the values that objects end up holding.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SemData.h"

#include <gtest/gtest.h>

#include "KorvanLib/Helpers/KorvanAPIHelpers.MapObjects.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.Schemes.h"
#include "platform/rtl/Lists.h"
#include "tests/host/HostFixture.h"

namespace {

class SemDataTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Spy = MakeRef<THostSpyLog>();
    // The helper wraps the database in a spy, so tests can read Spy->Commits or hook set and add
    // calls.
    Helper = MakeRef<TKorvanDbHelper>(MakeSpyDb(TRef<IKorvanDb>(Db), Spy), nullptr);
    Layer = AddLayer("Участки");
    Border = AddStyle(*Layer, "Граница");
    Label = AddStyle(*Layer, "Подпись");
    Main = AddSemTable(*Layer, "Сведения", "parcels", 0, {{"CN", kftString}, {"AREA", kftFloat}});
    Copy = AddSemTable(*Layer, "Копия", "copy", 0, {{"NUMBER", kftString}, {"SQUARE", kftFloat}});
    Rights = AddSemTable(*Layer, "Права", "rights", 1, {{"KIND", kftString}});
    Kinds = AddSemTable(*Layer, "Виды", "kinds", 1, {{"NAME", kftString}});
  }
  void TearDown() override {
    // References are dropped before the base teardown, so nothing still holds the database when it
    // closes.
    Helper = nullptr;
    Layer = nullptr;
    Border = Label = nullptr;
    Main = Copy = Rights = Kinds = nullptr;
    HostFixture::TearDown();
  }

  // Objects of the layer, each with a shape of aStyle, CN "n<i>", AREA i and aRights records of rights.
  std::vector<std::string> AddObjects(int aCount, IKorvanStyle& aStyle, int aRights = 0) {
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    std::vector<std::string> ids;
    for (int i = 0; i < aCount; ++i) {
      TRef<IKorvanMapObject> object = objects->AddObject(Layer->Id());
      // Each object gets one shape of the given style with a single vertex at (i, i).
      object->Shapes()->Add(-1, aStyle.Id())->Contour()->AddPart(-1)->AddVertex(-1, i, i, 0);
      object->SemData()->SetValue("parcels", "CN", TVariant("n" + std::to_string(i)), 0);
      object->SemData()->SetValue("parcels", "AREA", TVariant(double(i)), 0);
      for (int r = 0; r < aRights; ++r)
        object->SemData()->SetValue("rights", "KIND", TVariant("k" + std::to_string(r)), object->SemData()->AddRecord("rights"));
      ids.push_back(object->Id());
    }
    // All objects go in with one commit.
    objects->Commit();
    return ids;
  }
  std::string Value(const std::string& anId, const std::string& aTable, const std::string& aField, int32_t aRecord = 0) {
    // A null reads as "null" and anything else as its text, so AREA 69.0 reads as "69".
    TVariant value = Db->MapObjects()->GetObject(anId)->SemData()->GetValue(aTable, aField, aRecord);
    return value.IsNull() ? "null" : value.AsString();
  }
  int32_t Records(const std::string& anId, const std::string& aTable) {
    return Db->MapObjects()->GetObject(anId)->SemData()->RecordCount(aTable);
  }

  TRef<THostSpyLog> Spy;
  TRef<TKorvanDbHelper> Helper;
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanStyle> Border, Label;
  TRef<IKorvanSemTable> Main, Copy, Rights, Kinds;
  std::vector<std::string> Progress;
  // Every progress report must carry 0 for both current and maximum; only the messages are kept.
  TProgressLog Log = [this](const std::string& aMessage, int32_t aCurrent, int32_t aMax) {
    EXPECT_EQ(aCurrent, 0);
    EXPECT_EQ(aMax, 0);
    Progress.push_back(aMessage);
  };
};

// Every pair applies to the two given tables, whatever tables it names.
TEST_F(SemDataTest, CopyAppliesEveryPairToTheGivenTablesAndCommitsEvery32Objects) {
  // The pairs name other tables, and even an empty one, yet they are applied from Main to Copy.
  // The kinds table therefore gets no records.
  std::vector<std::string> ids = AddObjects(70, *Border);
  TRef<TFieldMapper> mapper = MakeRef<TFieldMapper>();
  mapper->Add(Rights->Id(), "CN", Kinds->Id(), "NUMBER");
  mapper->Add("", "AREA", "другая", "SQUARE");
  Spy->Commits = 0;
  Helper->SemData().CopySemTable(Layer->Id(), Main->Id(), Copy->Id(), *mapper, Log);
  // With 70 objects, a report comes at 32 and at 64 objects.
  EXPECT_EQ(Progress, (std::vector<std::string>{"Копирование данных объектов (32) Сведения => Копия",
                                                "Копирование данных объектов (64) Сведения => Копия"}));
  // Commits are 3: two full batches of 32, then the last 6 objects.
  EXPECT_EQ(Spy->Commits, 3);
  EXPECT_EQ(Value(ids[69], "copy", "NUMBER"), "n69");
  EXPECT_EQ(Value(ids[69], "copy", "SQUARE"), "69");
  EXPECT_EQ(Records(ids[0], "kinds"), 0);
}

// A key pair ("@") applies like any other, and so does a pair into a key the host keeps for itself: the
// host refuses that one, and its refusal reaches the caller before anything is committed.
TEST_F(SemDataTest, CopyWritesEveryPairAndRaisesTheHostsRefusalOfItsKeys) {
  std::vector<std::string> ids = AddObjects(2, *Border);
  TRef<TFieldMapper> mapper = MakeRef<TFieldMapper>();
  // AddKeys names the tables, but the pair is still written like any other.
  mapper->AddKeys(Main->Name(), "CN", Copy->Name(), "NUMBER");
  mapper->Add(Main->Id(), "AREA", Copy->Id(), "SQUARE");
  Helper->SemData().CopySemTable(Layer->Id(), Main->Id(), Copy->Id(), *mapper, nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Value(ids[i], "copy", "NUMBER"), "n" + std::to_string(i));
    EXPECT_EQ(Value(ids[i], "copy", "SQUARE"), std::to_string(i));
  }
  for (const char* key : {"ID", "simid"}) {
    TRef<TFieldMapper> keys = MakeRef<TFieldMapper>();
    keys->Add(Main->Id(), "AREA", Copy->Id(), "SQUARE");
    // The key pair comes after a valid one. A commit count of zero then shows that the host's
    // refusal reached the caller before any commit.
    keys->Add(Main->Id(), "CN", Copy->Id(), key);
    Spy->Commits = 0;
    try {
      Helper->SemData().CopySemTable(Layer->Id(), Main->Id(), Copy->Id(), *keys, nullptr);
      ADD_FAILURE() << "no error for the pair into " << key;
    } catch (const EKorvanHostError& e) {
      EXPECT_EQ(e.Message(), std::string("Ключевое поле \"") + key + "\" нельзя изменить");
    }
    EXPECT_EQ(Spy->Commits, 0) << key;
  }
}

TEST_F(SemDataTest, CopyOfManyRecordsAddsTheMissingTargetRecords) {
  // The object holds 3 rights records, while kinds gets 1 record ("old") below.
  std::vector<std::string> ids = AddObjects(1, *Border, 3);
  {
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanSemData> data = objects->GetObject(ids[0])->SemData();
    data->SetValue("kinds", "NAME", TVariant("old"), data->AddRecord("kinds"));
    objects->Commit();
  }
  TRef<TFieldMapper> mapper = MakeRef<TFieldMapper>();
  mapper->Add(Rights->Id(), "KIND", Kinds->Id(), "NAME");
  Helper->SemData().CopySemTable(Layer->Id(), Rights->Id(), Kinds->Id(), *mapper, nullptr);
  // Copying 3 source records over 1 target record overwrites the first ("k0") and adds the 2
  // missing ones.
  ASSERT_EQ(Records(ids[0], "kinds"), 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(Value(ids[0], "kinds", "NAME", r), "k" + std::to_string(r));
}

TEST_F(SemDataTest, ChecksComeBeforeAnyChange) {
  AddObjects(1, *Border);
  TRef<TFieldMapper> mapper = MakeRef<TFieldMapper>();
  TRef<TFieldSetter> setter = MakeRef<TFieldSetter>();
  const std::string none = Db->NewId();
  struct TCase {
    std::function<void()> Call;
    std::string Message;
  };
  TSemDataHelper& sem = Helper->SemData();
  // The cases cover a missing layer, source table, target table and style, tables of different
  // types, and a missing table for the fill without a style.
  const std::vector<TCase> cases = {
      {[&] { sem.CopySemTable(none, Main->Id(), Copy->Id(), *mapper, nullptr); }, "Слой " + none + " не найден"},
      {[&] { sem.CopySemTable(Layer->Id(), none, Copy->Id(), *mapper, nullptr); }, "Исходная таблица " + none + " не найдена"},
      {[&] { sem.CopySemTable(Layer->Id(), Main->Id(), none, *mapper, nullptr); }, "Таблица назначения " + none + " не найдена"},
      {[&] { sem.CopySemTable(Layer->Id(), Main->Id(), Rights->Id(), *mapper, nullptr); },
       "Исходная таблица и таблица назначения должны совпадать по типу"},
      {[&] { sem.FillSemTable(Layer->Id(), none, Main->Id(), *setter, nullptr); }, "Стиль " + none + " не найден"},
      {[&] { sem.FillSemTable(Layer->Id(), none, *setter, nullptr); }, "Таблица " + none + " не найдена"},
  };
  for (const TCase& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << "no error: " << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // No case got far enough to commit anything.
  EXPECT_EQ(Spy->Commits, 0);
}

TEST_F(SemDataTest, FillReachesTheStylesOrListedObjectsAndEveryRecord) {
  std::vector<std::string> bordered = AddObjects(2, *Border, 2);
  std::vector<std::string> labelled = AddObjects(1, *Label);
  TRef<TFieldSetter> setter = MakeRef<TFieldSetter>();
  setter->Add("KIND", fvString, TVariant("filled"));
  // Filling by style reaches every record of each object with a shape of that style.
  Helper->SemData().FillSemTable(Layer->Id(), Border->Id(), Rights->Id(), *setter, nullptr);
  for (const std::string& id : bordered)
    for (int r = 0; r < 2; ++r) EXPECT_EQ(Value(id, "rights", "KIND", r), "filled");
  EXPECT_EQ(Records(labelled[0], "rights"), 0); // no records: none made

  TRef<TFieldSetter> area = MakeRef<TFieldSetter>();
  area->Add("AREA", fvDouble, TVariant(7.5));
  TStringList listed;
  listed.Add(bordered[1]);
  // Only the listed object is filled; the other keeps its AREA of 0.
  Helper->SemData().FillSemTable(Layer->Id(), Main->Id(), *area, &listed, Log);
  EXPECT_EQ(Value(bordered[0], "parcels", "AREA"), "0");
  EXPECT_EQ(Value(bordered[1], "parcels", "AREA"), "7.5");
  Helper->SemData().FillSemTable(Layer->Id(), Main->Id(), *area, Log);
  EXPECT_EQ(Value(labelled[0], "parcels", "AREA"), "7.5");
  // Neither fill passed a progress message to Log for these three objects.
  EXPECT_TRUE(Progress.empty());
}

TEST_F(SemDataTest, CopyAndFillNameTheTablesByTheirNames) {
  std::vector<std::string> ids = AddObjects(1, *Border, 2);
  std::vector<std::string> tables;
  // The hooks record the table names the helper passes; returning false lets the call go ahead,
  // since the values are still written.
  Spy->FailSetValue = [&](const std::string& aTable, const std::string&) {
    tables.push_back("set " + aTable);
    return false;
  };
  Spy->FailAddRecord = [&](const std::string& aTable) {
    tables.push_back("add " + aTable);
    return false;
  };
  TRef<TFieldMapper> mapper = MakeRef<TFieldMapper>();
  mapper->Add(Rights->Id(), "KIND", Kinds->Id(), "NAME");
  Helper->SemData().CopySemTable(Layer->Id(), Rights->Id(), Kinds->Id(), *mapper, nullptr);
  TRef<TFieldSetter> setter = MakeRef<TFieldSetter>();
  setter->Add("AREA", fvDouble, TVariant(7.5));
  Helper->SemData().FillSemTable(Layer->Id(), Main->Id(), *setter, nullptr);
  // The object has 2 rights records and no kinds records, so each record is added and then set.
  // The fill then writes "Сведения" once.
  EXPECT_EQ(tables, (std::vector<std::string>{"add Виды", "set Виды", "add Виды", "set Виды", "set Сведения"}));
  EXPECT_EQ(Value(ids[0], "kinds", "NAME", 1), "k1");
  EXPECT_EQ(Value(ids[0], "parcels", "AREA"), "7.5");
}

TEST_F(SemDataTest, AutoSchemeMatchesTablesAndFieldsByNameIgnoringCase) {
  TRef<IKorvanLayer> target = AddLayer("Цель");
  // A source table whose field SQ has the caption "Площадь" and which describes its key field ID.
  TRef<IKorvanSemTable> source = AddSemTable(*Layer, "Площади", "areas", 0, {{"SQ", kftFloat}, {"OTHER", kftString}});
  // The caption "Площадь" matches the target field "ПЛОЩАДЬ" when case is ignored; the table names
  // "Площади" and "ПЛОЩАДИ" match the same way.
  source->Fields()->Item(0)->SetCaption("Площадь");
  source->Fields()->Item(1)->SetCaption(""); // no caption: found by its name, not as any field without one
  source->Fields()->Add("ID", "ID", "", "", "");
  source->Save();
  TRef<IKorvanSemTable> sink = AddSemTable(*target, "ПЛОЩАДИ", "areas_t", 0, {{"ПЛОЩАДЬ", kftFloat}, {"NOTE", kftString}});
  // The target field NOTE has the caption "other", which matches the source field OTHER by name.
  sink->Fields()->Item(1)->SetCaption("other");
  sink->Fields()->Add("BARE", "", "", "", "");
  sink->Save();
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  TKorvanDbHelper::AutoScheme_LayerToLayer(*Db, Layer->Id(), target->Id(), *scheme);
  std::vector<std::string> pairs;
  for (int32_t i = 0; i < scheme->FieldMapper().Count(); ++i) {
    const TFieldIDPair& pair = scheme->FieldMapper().GetItem(i);
    pairs.push_back(TFieldIDPair::TableText(pair.SourceID) + "." + pair.SourceFieldName + ">" +
                    TFieldIDPair::TableText(pair.TargetID) + "." + pair.TargetFieldName);
  }
  // Only the two matched fields of the matched table form pairs: the source ID and the target BARE
  // are in none.
  EXPECT_EQ(pairs, (std::vector<std::string>{source->Id() + ".SQ>" + sink->Id() + ".ПЛОЩАДЬ",
                                             source->Id() + ".OTHER>" + sink->Id() + ".NOTE"}));
}

} // namespace
