#include <gtest/gtest.h>

#include <map>

#include "KorvanLib/Model/KorvanIDConvertors.h"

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

  // A real global answer cannot be held as a local id.
  convertor->FGlobal = {{"0001000000FF", "{0A1B2C3D-0000-1111-2222-333344445555}255"}};
  EXPECT_THROW(TKorvanIDConvertor::KorvanIDToGlobalID(id, convertor.Get()), Exception);
}

} // namespace
