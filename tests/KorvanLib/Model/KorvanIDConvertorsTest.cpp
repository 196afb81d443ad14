#include <gtest/gtest.h>

#include <map>

#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"

namespace {

// Translates between local ids and texts of a dictionary; records what it was asked.
class TMapConvertor : public TKorvanIDConvertor {
public:
  std::map<std::string, std::string, std::less<>> FGlobal;
  std::vector<std::string> FAsked;

  std::string ToGlobalID(std::string_view aLocalID) override {
    FAsked.emplace_back(aLocalID);
    auto it = FGlobal.find(aLocalID);
    return it == FGlobal.end() ? std::string() : it->second;
  }
  std::string ToLocalID(std::string_view aGlobalID) override {
    FAsked.emplace_back(aGlobalID);
    for (const auto& [local, global] : FGlobal)
      if (global == aGlobalID) return local;
    return std::string();
  }
};

TEST(KorvanIDConvertors, NullConvertor) {
  TRef<IKorvanIDConvertor> convertor = TKorvanIDConvertor::Null();
  EXPECT_EQ(convertor->ToGlobalID("{0A1B2C3D-0000-1111-2222-333344445555}12"),
            "{0A1B2C3D-0000-1111-2222-333344445555}12");
  EXPECT_EQ(convertor->ToLocalID("{0A1B2C3D-0000-1111-2222-333344445555}12"), "");
  EXPECT_EQ(convertor->ToLocalID("not-hex-text"), "not-hex-text");
  EXPECT_EQ(convertor->ToLocalID("0001000000F"), "");
  EXPECT_EQ(MakeRef<TNoIDGenerator>()->NewID(), "");
}

TEST(KorvanIDConvertors, EnsureKeepsAGivenConvertor) {
  auto given = MakeRef<TMapConvertor>();
  EXPECT_EQ(TKorvanIDConvertor::Ensure(given.Get()).Get(), given.Get());
  TRef<IKorvanIDConvertor> substitute = TKorvanIDConvertor::Ensure(nullptr);
  ASSERT_TRUE(substitute);
  EXPECT_NE(dynamic_cast<TNullIDConvertor*>(substitute.Get()), nullptr);
}

TEST(KorvanIDConvertors, KorvanIDConversionsReplaceOnlyTheId) {
  TKorvanID id;
  id.Assign("0001000000FF", "Parcel", "{0A1B2C3D-0000-1111-2222-333344445555}", "ident");

  const TKorvanID unchanged = TKorvanIDConvertor::KorvanIDToLocalID(id);
  EXPECT_EQ(unchanged.ID, id.ID);
  EXPECT_EQ(TKorvanIDConvertor::KorvanIDToGlobalID(id).ID, id.ID);

  auto convertor = MakeRef<TMapConvertor>();
  convertor->FGlobal = {{"000200000001", "0001000000FF"}};
  const TKorvanID local = TKorvanIDConvertor::KorvanIDToLocalID(id, convertor.Get());
  EXPECT_EQ(convertor->FAsked, std::vector<std::string>{"0001000000FF"});
  EXPECT_EQ(local.ID.ToString(), "000200000001");
  EXPECT_EQ(local.Guid, id.Guid);
  EXPECT_EQ(local.Name, "Parcel");
  EXPECT_EQ(local.Identity, "ident");
  // No answer: the null id.
  EXPECT_TRUE(TKorvanIDConvertor::KorvanIDToLocalID(local, convertor.Get()).ID.IsEmpty());
  // The null id is asked for as the empty text.
  convertor->FAsked.clear();
  TKorvanIDConvertor::KorvanIDToGlobalID(TKorvanID::CreateFromName("n"), convertor.Get());
  EXPECT_EQ(convertor->FAsked, std::vector<std::string>{""});
}

// Users and groups live in id space 0 and have GUIDs: such an id is an ordinary local id, whatever
// convertor there is, and a global answer held for an id with a GUID keeps both apart.
TEST(KorvanIDConvertors, IdsOfSpaceZeroWithTheirGuidStayLocalIds) {
  const std::string guid = "{0A1B2C3D-0000-1111-2222-333344445555}";
  TKorvanID group;
  group.Assign("000000000004", "Группа Талмир", guid, "");
  for (const TKorvanID& converted :
       {TKorvanIDConvertor::KorvanIDToLocalID(group), TKorvanIDConvertor::KorvanIDToGlobalID(group)}) {
    EXPECT_EQ(converted.ID.ToString(), "000000000004");
    EXPECT_EQ(TGUIDEx::ToString(converted.Guid), guid);
    EXPECT_FALSE(converted.HoldsGlobalID());
  }
  // A convertor is asked for the local id text.
  auto convertor = MakeRef<TMapConvertor>();
  convertor->FGlobal = {{"000000000004", "000000000004"}};
  EXPECT_EQ(TKorvanIDConvertor::KorvanIDToLocalID(group, convertor.Get()).ID.ToString(), "000000000004");
  EXPECT_EQ(convertor->FAsked, std::vector<std::string>{"000000000004"});

  convertor->FGlobal = {{"000000000004", guid + "4"}};
  const TKorvanID global = TKorvanIDConvertor::KorvanIDToGlobalID(group, convertor.Get());
  EXPECT_TRUE(global.HoldsGlobalID());
  EXPECT_EQ(TGUIDEx::ToString(global.GlobalSpace), guid);
  EXPECT_EQ(TGUIDEx::ToString(global.Guid), guid);
  EXPECT_FALSE(global.IsEqualID(group));
  EXPECT_FALSE(group.IsEqualID(global));
  const TKorvanID back = TKorvanIDConvertor::KorvanIDToLocalID(global, convertor.Get());
  EXPECT_EQ(back.ID.ToString(), "000000000004");
  EXPECT_FALSE(back.HoldsGlobalID());
  EXPECT_TRUE(back.IsEqualID(group));
}

TEST(KorvanIDConvertors, GlobalAnswersAreHeldAsTheSpaceAndTheNumberAndGoBack) {
  const std::string space = "{5E6F7A8B-1C2D-4E3F-8A9B-0C1D2E3F4A5B}";
  auto convertor = MakeRef<TMapConvertor>();
  convertor->FGlobal = {{"0001000000FF", space + "255"}, {"000380000001", space + "-2147483647"}};
  for (const auto& [local, number] : {std::pair{"0001000000FF", "0000000000FF"}, std::pair{"000380000001", "000080000001"}}) {
    SCOPED_TRACE(local);
    TKorvanID id;
    id.Assign(local, "Parcel", TGUID(), "ident");
    const TKorvanID global = TKorvanIDConvertor::KorvanIDToGlobalID(id, convertor.Get());
    EXPECT_EQ(global.ID.ToString(), number);
    EXPECT_EQ(TGUIDEx::ToString(global.GlobalSpace), space);
    EXPECT_TRUE(TGUIDEx::IsEmptyGUID(global.Guid));
    EXPECT_EQ(global.Name, "Parcel");
    EXPECT_EQ(global.Identity, "ident");
    // The global form passes the null convertor's way out unchanged; the way in has no local id for it.
    EXPECT_TRUE(TKorvanIDConvertor::KorvanIDToGlobalID(global).IsEqualID(global));
    EXPECT_EQ(TKorvanIDConvertor::KorvanIDToGlobalID(global).GlobalSpace, global.GlobalSpace);
    EXPECT_TRUE(TKorvanIDConvertor::KorvanIDToLocalID(global).ID.IsEmpty());
    EXPECT_FALSE(TKorvanIDConvertor::KorvanIDToLocalID(global).HoldsGlobalID());
    // Back: the convertor is asked for the global text, and the space leaves the id.
    convertor->FAsked.clear();
    const TKorvanID back = TKorvanIDConvertor::KorvanIDToLocalID(global, convertor.Get());
    EXPECT_EQ(convertor->FAsked, std::vector<std::string>{convertor->FGlobal[local]});
    EXPECT_EQ(back.ID.ToString(), local);
    EXPECT_FALSE(back.HoldsGlobalID());
    EXPECT_EQ(back.Name, "Parcel");
  }
  // Answers that name no id, or the number 0 (which reads as no id), still raise.
  for (const std::string& answer : {space + "0", space + "x1", space + "4294967296", space,
                                    std::string("{00000000-0000-0000-0000-000000000000}5"), std::string("Участки")}) {
    convertor->FGlobal = {{"0001000000FF", answer}};
    try {
      TKorvanIDConvertor::KorvanIDToGlobalID(TKorvanID::CreateFromID("0001000000FF"), convertor.Get());
      ADD_FAILURE() << answer;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid identifier: [" + answer + "]");
    }
  }
}

} // namespace
