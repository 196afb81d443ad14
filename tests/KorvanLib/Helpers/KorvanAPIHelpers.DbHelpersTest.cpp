#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"

#include <gtest/gtest.h>

#include <regex>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "tests/host/HostFixture.h"

namespace {

const std::string SpaceGuid = "{6B1F2E30-9C4D-4E5A-8F70-1A2B3C4D5E6F}";

TEST(KorvanGlobalId, TryParseChecksBothParts) {
  struct Case {
    std::string Text;
    bool Ok;
    int32_t Number;
  };
  const Case cases[] = {
      {"", false, 0},
      {"000100000001", false, 0},
      {SpaceGuid, false, 0},                                        // a bare GUID
      {SpaceGuid + "12", true, 12},
      {SpaceGuid + "4294967295", true, -1},                         // unsigned, all 32 bits
      {SpaceGuid + "-1", true, -1},                                 // signed from older writers
      {SpaceGuid + "4294967296", false, 0},                         // more than 32 bits
      {SpaceGuid + "12x", false, 0},
      {SpaceGuid + " 12", false, 0},
      {"{6B1F2E30-9C4D-4E5A-8F70-1A2B3C4D5E6G}12", false, 0},       // not a GUID
      {"x6B1F2E30-9C4D-4E5A-8F70-1A2B3C4D5E6F}12", false, 0},       // not braced
      {std::string(39, 'A'), false, 0},
  };
  for (const Case& c : cases) {
    TKorvanGlobalId id;
    id.SpaceId = "stale";
    id.Number = 7;
    EXPECT_EQ(id.TryParse(c.Text), c.Ok) << c.Text;
    EXPECT_EQ(id.Number, c.Number) << c.Text;
    EXPECT_EQ(id.SpaceId, c.Ok ? c.Text.substr(0, 38) : std::string()) << c.Text;
  }
}

class DbHelpersTest : public HostFixture {};

TEST_F(DbHelpersTest, GlobalAndLocalIdsRoundTrip) {
  TKorvanDbHelper::RegisterIDSpace(*Db, SpaceGuid + "1");
  for (uint32_t number : {1u, 0x7FFFFFFFu, 0x80000005u, 0xFFFFFFFFu}) {
    const std::string global = SpaceGuid + std::to_string(number);
    std::string local = TKorvanDbHelper::ToLocalId(*Db, global);
    ASSERT_EQ(local.size(), 12u);
    std::string back = TKorvanDbHelper::ToGlobalId(*Db, local);
    EXPECT_EQ(back, global);
    // The facade takes a text for a global id by this pattern; a sign would fail it.
    EXPECT_TRUE(std::regex_match(back, std::regex("^[{(]?[0-9A-F]{8}[-]?(?:[0-9A-F]{4}[-]?){3}[0-9A-F]{12}[)}]?[0-9]+$",
                                                  std::regex::icase)))
        << back;
  }
  // The database's own ids convert too.
  std::string own = Db->NewId();
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, TKorvanDbHelper::ToGlobalId(*Db, own)), own);
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, ""), "");
  EXPECT_EQ(TKorvanDbHelper::ToGlobalId(*Db, ""), "");
  EXPECT_EQ(TKorvanDbHelper::ToGlobalId(*Db, SpaceGuid + "5"), SpaceGuid + "5");
  EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, own), own);
}

TEST_F(DbHelpersTest, MalformedIdsRaise) {
  const std::string bad[] = {"GGGGGGGGGGGG", SpaceGuid, SpaceGuid + "1x", "0001", "00010000000100",
                             std::string(40, 'A')};
  for (const std::string& text : bad) {
    for (int direction = 0; direction < 2; ++direction) {
      try {
        if (direction == 0) TKorvanDbHelper::ToLocalId(*Db, text);
        else TKorvanDbHelper::ToGlobalId(*Db, text);
        ADD_FAILURE() << "no error for " << text;
      } catch (const EInvalidKorvanGlobalID& e) {
        EXPECT_EQ(e.Message(), "Ошибочный идентификатор объекта \"" + text + "\"");
      }
    }
  }
  // A well-formed global id of a space the database does not know fails in the host.
  EXPECT_THROW(TKorvanDbHelper::ToLocalId(*Db, "{00000000-0000-4000-8000-000000000001}3"), EKorvanHostError);
}

TEST_F(DbHelpersTest, IdSpacesAreRegisteredFromEveryGlobalIdForm) {
  // Every form the global id reader takes names the same space; the host keeps it once.
  const std::string bare = SpaceGuid.substr(1, 36);
  std::string plain;
  for (char c : bare)
    if (c != '-') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const int64_t before = Db->IdSpaces().ArrayElementCount();
  for (const std::string& text : {bare + "7", "(" + bare + ")7", plain + "7", SpaceGuid + "7"}) {
    TKorvanDbHelper::RegisterIDSpace(*Db, text);
    EXPECT_EQ(Db->IdSpaces().ArrayElementCount(), before + 1) << text;
    EXPECT_EQ(TKorvanDbHelper::ToLocalId(*Db, text).substr(4), "00000007") << text;
  }
  for (const std::string& bad : {std::string("Участки"), std::string("{6B1F2E30-9C4D}1"), std::string()})
    EXPECT_THROW(TKorvanDbHelper::RegisterIDSpace(*Db, bad), EInvalidKorvanGlobalID) << bad;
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
