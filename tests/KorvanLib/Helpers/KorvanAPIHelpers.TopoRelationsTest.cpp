/*
 * Tests topology relations on two levels. TLayerRelations is a list of wanted relations of one
 * layer, built with TryAdd. The helper's TopoRelations().Update makes the host's relations of that
 * layer match such a list. The fixture wraps the database in a spy so that a chosen host change
 * can be made to fail. It reads back the host relations as short sorted texts.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.TopoRelations.h"

#include <gtest/gtest.h>

#include "tests/host/HostFixture.h"

namespace {

// Builds unsaved relation data from two id texts, with both reactions trNone unless given.
TRef<TTopoRelationData> Relation(const std::string& aLayer1, const std::string& aLayer2,
                                 TTopologyReaction aReaction1 = trNone, TTopologyReaction aReaction2 = trNone) {
  TRef<TTopoRelationData> data = MakeRef<TTopoRelationData>();
  data->SetObjectID1(StrToBinId(aLayer1));
  data->SetObjectID2(StrToBinId(aLayer2));
  data->SetReaction1(aReaction1);
  data->SetReaction2(aReaction2);
  return data;
}

TEST(LayerRelationsTest, KeepsTheFirstRelationPerOtherLayerOfTheOwnLayer) {
  const std::string a = "000100000001", b = "000100000002", c = "000100000003";
  TRef<TLayerRelations> relations = MakeRef<TLayerRelations>(StrToBinId(a));
  TRef<TTopoRelationData> ab = Relation(a, b), ba = Relation(b, a), bc = Relation(b, c), aa = Relation(a, a),
                          aa2 = Relation(a, a);
  // ab is kept and ba, which repeats the pair a-b, is dropped. bc does not touch a, and aa2
  // repeats aa.
  for (TTopoRelationData* data : {ab.Get(), ba.Get(), bc.Get(), aa.Get(), aa2.Get()}) relations->TryAdd(data);
  ASSERT_EQ(relations->List().Count(), 2);
  EXPECT_EQ(relations->List().Items(0), ab.Get());
  EXPECT_EQ(relations->List().Items(1), aa.Get());
  // The lookup ignores the order of the two ids, so (b, a) finds ab.
  EXPECT_EQ(relations->FindRelation(StrToBinId(b), StrToBinId(a)), ab.Get());
  EXPECT_EQ(relations->FindRelation(StrToBinId(a), StrToBinId(a)), aa.Get());
  EXPECT_EQ(relations->FindRelation(StrToBinId(b), StrToBinId(c)), nullptr);
  EXPECT_EQ(relations->FindRelation(StrToBinId(a), StrToBinId(c)), nullptr);
}

class TopoRelationsTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Spy = MakeRef<THostSpyLog>();
    // The helper sees the database only through the spy, which can fail a numbered topology
    // change.
    Helper = MakeRef<TKorvanDbHelper>(MakeSpyDb(TRef<IKorvanDb>(Db), Spy), nullptr);
    // Layers A, B, C and D get the indexes 0 to 3 in Layers.
    for (const char* name : {"A", "B", "C", "D"}) Layers.push_back(AddLayer(name)->Id());
  }
  void TearDown() override {
    Helper = nullptr;
    HostFixture::TearDown();
  }

  // "layer1-layer2:reaction1,reaction2" of every host relation of a layer, by layer names A..D.
  std::vector<std::string> HostRelations(const std::string& aLayer) {
    auto name = [&](const std::string& anId) {
      // An id not in Layers gives the distance 4 from begin, and so the letter "E".
      return std::string(1, static_cast<char>('A' + (std::find(Layers.begin(), Layers.end(), anId) - Layers.begin())));
    };
    std::vector<std::string> result;
    TRef<IKorvanTopoRelationList> list = Db->TopoRelations()->ForLayer(TVariant(aLayer));
    for (int32_t i = 0; i < list->Count(); ++i) {
      TRef<IKorvanTopoRelation> r = list->Item(i);
      // Each reaction is printed as a number, that of Layer1 first.
      result.push_back(name(r->Layer1Id()) + "-" + name(r->Layer2Id()) + ":" +
                       std::to_string(r->Reaction(r->Layer1Id())) + "," + std::to_string(r->Reaction(r->Layer2Id())));
    }
    // Sorted so that the host's list order does not matter.
    std::sort(result.begin(), result.end());
    return result;
  }
  void AddHostRelation(int aLayer1, int aLayer2, uint8_t aReaction1, uint8_t aReaction2) {
    TRef<IKorvanTopoRelation> r = Db->TopoRelations()->Add(Layers[aLayer1], Layers[aLayer2]);
    r->SetReaction(Layers[aLayer1], aReaction1);
    r->SetReaction(Layers[aLayer2], aReaction2);
  }
  // The wanted relations of A: A-B (prohibit, hard) given in the order A, B and A-D (flexible, none).
  TRef<TLayerRelations> Wanted() {
    TRef<TLayerRelations> relations = MakeRef<TLayerRelations>(StrToBinId(Layers[0]));
    // A relation given with A first; the next is given with D first and is still accepted because
    // it contains A.
    relations->TryAdd(Relation(Layers[0], Layers[1], trProhibit, trHard).Get());
    relations->TryAdd(Relation(Layers[3], Layers[0], trFlexible, trNone).Get());
    return relations;
  }

  TRef<THostSpyLog> Spy;
  TRef<TKorvanDbHelper> Helper;
  std::vector<std::string> Layers;
};

TEST_F(TopoRelationsTest, UpdateKeepsChangesDeletesAndCreatesRelations) {
  AddHostRelation(1, 0, 3, 3); // B-A: kept, reactions set, no second relation to B
  AddHostRelation(0, 2, 1, 1); // A-C: not wanted
  AddHostRelation(1, 2, 2, 2); // B-C: not A's
  Helper->TopoRelations().Update(*Wanted());
  // A-C is deleted. B-A keeps its host order but takes the wanted reactions of B and A. D-A is
  // created in the order it was wanted.
  EXPECT_EQ(HostRelations(Layers[0]), (std::vector<std::string>{"B-A:2,0", "D-A:1,3"}));
  EXPECT_EQ(HostRelations(Layers[2]), (std::vector<std::string>{"B-C:2,2"}));

  // An empty wanted list deletes every relation of A and leaves B-C alone.
  Helper->TopoRelations().Update(*MakeRef<TLayerRelations>(StrToBinId(Layers[0])));
  EXPECT_TRUE(HostRelations(Layers[0]).empty());
  EXPECT_EQ(HostRelations(Layers[1]), (std::vector<std::string>{"B-C:2,2"}));
}

TEST_F(TopoRelationsTest, AFailurePartWayKeepsTheChangesMadeBeforeIt) {
  AddHostRelation(1, 0, 3, 3);
  AddHostRelation(0, 2, 1, 1);
  // Changes: delete A-C, two reactions of B-A, then the new A-D (its Add and two reactions).
  Spy->FailTopoChange = [](int aChange) { return aChange == 4; };
  EXPECT_THROW(Helper->TopoRelations().Update(*Wanted()), EKorvanHostError);
  // The deletion of A-C and both reactions of B-A stay, and no D-A exists.
  EXPECT_EQ(HostRelations(Layers[0]), (std::vector<std::string>{"B-A:2,0"}));
  // The failure leaves no transaction open on the database.
  EXPECT_FALSE(Db->InTransaction());
  Spy->FailTopoChange = nullptr;
  // With no fault a second run has only A-D left to create.
  Helper->TopoRelations().Update(*Wanted());
  EXPECT_EQ(HostRelations(Layers[0]), (std::vector<std::string>{"B-A:2,0", "D-A:1,3"}));
}

} // namespace
