#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"

#include <gtest/gtest.h>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "platform/ole/LocalIds.h"
#include "tests/host/HostFixture.h"

namespace {

const std::string SpaceGuid = "{6B1F2E30-9C4D-4E5A-8F70-1A2B3C4D5E6F}";

TEST(KorvanGlobalId, TryParseTakesTheFirst38CharactersAndASigned32BitNumber) {
  struct Case {
    std::string Text;
    bool Ok;
    int32_t Number;
  };
  const Case cases[] = {
      {"", false, 0},
      {"000100000001", false, 0},
      {SpaceGuid, false, 0}, // nothing after the GUID
      {SpaceGuid + "12", true, 12},
      {SpaceGuid + "-1", true, -1},
      {SpaceGuid + "2147483647", true, 2147483647},
      {SpaceGuid + "2147483648", false, 0}, // beyond a signed 32-bit number
      {SpaceGuid + "12x", false, 0},
      {"{6B1F2E30-9C4D-4E5A-8F70-1A2B3C4D5E6G}12", true, 12}, // the space part is not looked at
      {"6B1F2E30-9C4D-4E5A-8F70-1A2B3C4D5E6F1234", true, 34}, // nor its brackets
      {std::string(39, 'A'), false, 0},
      {"Участок земельный под застройку у реки7", true, 7}, // 38 characters, not bytes, go to the space
  };
  for (const Case& c : cases) {
    TKorvanGlobalId id;
    id.SpaceId = "stale";
    id.Number = 7;
    EXPECT_EQ(id.TryParse(c.Text), c.Ok) << c.Text;
    EXPECT_EQ(id.Number, c.Number) << c.Text;
    EXPECT_EQ(id.SpaceId, c.Ok ? c.Text.substr(0, c.Text.rfind(std::to_string(c.Number))) : std::string())
        << c.Text;
  }
}

class DbHelpersTest : public HostFixture {};

TEST_F(DbHelpersTest, GlobalAndLocalIdsRoundTripWithSignedNumbers) {
  TKorvanDbHelper::RegisterIDSpace(*Db, SpaceGuid + "1");
  for (uint32_t number : {1u, 0x7FFFFFFFu, 0x80000005u, 0xFFFFFFFFu}) {
    const std::string global = SpaceGuid + std::to_string(static_cast<int32_t>(number));
    std::string local = TKorvanDbHelper::ToLocalId(*Db, global);
    ASSERT_EQ(local.size(), 12u);
    EXPECT_EQ(local.substr(4), LocalIdText(number).substr(4)) << global;
    EXPECT_EQ(TKorvanDbHelper::ToGlobalId(*Db, local), global);
  }
  // The database's own ids convert too.
  std::string own = Db->NewId();
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, TKorvanDbHelper::ToGlobalId(*Db, own)), own);
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, ""), "");
  EXPECT_EQ(TKorvanDbHelper::ToGlobalId(*Db, ""), "");
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, own), own);
}

TEST_F(DbHelpersTest, LengthRulesOfTheTwoConversions) {
  // Texts of 12 characters are local ids already and those of 39 or more global ones: no host call
  // could give them back unchanged.
  for (const std::string& local : {std::string("GGGGGGGGGGGG"), std::string("Участок №001")})
    EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, local), local);
  for (const std::string& global : {SpaceGuid + "5", std::string(40, 'A'), SpaceGuid + "x"})
    EXPECT_EQ(TKorvanDbHelper::ToGlobalId(*Db, global), global);

  for (const std::string& bad :
       {SpaceGuid, SpaceGuid + "1x", std::string("0001"), std::string("00010000000100")}) {
    try {
      TKorvanDbHelper::ToLocalId(*Db, bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const EInvalidKorvanGlobalID& e) {
      EXPECT_EQ(e.Message(), "Ошибочный идентификатор объекта \"" + bad + "\"") << bad;
    }
  }
  // A local id shorter than 12 characters raises a plain exception; characters 5 on must be one
  // hexadecimal number of 32 bits.
  try {
    TKorvanDbHelper::ToGlobalId(*Db, "0001");
    ADD_FAILURE() << "no error";
  } catch (const EInvalidKorvanGlobalID&) {
    ADD_FAILURE() << "not a plain exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибочный идентификатор объекта \"0001\"");
  }
  for (const std::string& bad : {std::string("GGGGGGGGGGGG"), std::string("000100000001FFFFFFFF"), SpaceGuid})
    EXPECT_THROW(TKorvanDbHelper::ToGlobalId(*Db, bad), EConvertError) << bad;
  // A well-formed global id of a space the database does not know fails in the host.
  EXPECT_THROW(TKorvanDbHelper::ToLocalId(*Db, "{00000000-0000-4000-8000-000000000001}3"), EKorvanHostError);
}

TEST_F(DbHelpersTest, IdSpacesAreRegisteredFromTheFirst38Characters) {
  const int64_t before = Db->IdSpaces().ArrayElementCount();
  TKorvanDbHelper::RegisterIDSpace(*Db, SpaceGuid + "7");
  TKorvanDbHelper::RegisterIDSpace(*Db, SpaceGuid + "123");
  EXPECT_EQ(Db->IdSpaces().ArrayElementCount(), before + 1);
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, SpaceGuid + "7").substr(4), "00000007");
  // Any other form hands the host no GUID.
  const std::string bare = SpaceGuid.substr(1, 36);
  for (const std::string& text : {bare + "7", "(" + bare + ")7", std::string("Участки"), std::string()})
    EXPECT_THROW(TKorvanDbHelper::RegisterIDSpace(*Db, text), EKorvanHostError) << text;
  EXPECT_EQ(Db->IdSpaces().ArrayElementCount(), before + 1);
}

TEST_F(DbHelpersTest, ConvertorAndGeneratorUseTheDatabase) {
  auto helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
  helper->Log().LogInfo("nothing is written: %s", {"null log"});
  TRef<IKorvanIDConvertor> convertor = helper->CreateIDConvertor();
  std::string global = convertor->ToGlobalID(Host.MapId);
  EXPECT_EQ(global.size(), 38u + std::to_string(std::stoul(Host.MapId.substr(4), nullptr, 16)).size());
  EXPECT_EQ(convertor->ToLocalID(global), Host.MapId);
  TRef<IKorvanIDGenerator> generator = helper->CreateIDGenerator();
  std::string a = generator->NewID(), b = generator->NewID();
  EXPECT_EQ(a.size(), 12u);
  EXPECT_NE(a, b);
  EXPECT_FALSE(Db->MapExists(a));
}

} // namespace
