#include <gtest/gtest.h>

#include "ImportHostFixture.h"
#include "Libraries/QelLib/foundation/RunContexts.h"
#include "import/IdManagers.h"
#include "platform/rtl/SysUtils.h"

namespace {

const std::string G1 = "{11111111-1111-1111-1111-111111111111}";
const std::string G2 = "{22222222-2222-2222-2222-222222222222}";
const std::string G3 = "{33333333-3333-3333-3333-333333333333}";
const std::string G4 = "{44444444-4444-4444-4444-444444444444}";

std::string Lower(std::string aText) {
  for (char& c : aText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return aText;
}

TEST(IdMapperList, EnsureIdSpaceHandsOutNumbersPerGuid) {
  TIDMapperList list;
  EXPECT_EQ(list.EnsureIdSpace(G1), 0);
  EXPECT_EQ(list.EnsureIdSpace(G2), 1);
  EXPECT_EQ(list.EnsureIdSpace(Lower(G1)), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Find(uint16_t{1})->GUID(), G2);
  EXPECT_TRUE(list.Exists(Lower(G2)));
  EXPECT_FALSE(list.Exists(uint16_t{2}));

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.EnsureIdSpace(G2), 0);
}

TEST(IdMapperList, UnknownGuidNeverTakesAKnownSpace) {
  TIDMapperList list;
  list.Add(G1, 0);
  list.Add(G2, 2);
  EXPECT_EQ(list.NextIdSpace(), 0);
  EXPECT_EQ(list.EnsureIdSpace(G3), 1);
  EXPECT_EQ(list.EnsureIdSpace(G4), 3);
}

class IdManagerTest : public ImportHostFixture {
protected:
  // The stand-in's own space is 1; G1 and G2 become 2 and 3.
  void InitWithTwoSpaces() {
    ASSERT_EQ(Db->RegisterIdSpace(G1), 2);
    ASSERT_EQ(Db->RegisterIdSpace(G2), 3);
    FManager->Init(Db.Get());
  }

  TRef<TIDManager> FManager = MakeRef<TIDManager>();
};

TEST_F(IdManagerTest, InitTakesTheDatabaseSpaces) {
  FManager->GlobalIdToLocalId(G4 + "1");
  InitWithTwoSpaces();
  // Init starts from a cleared list: G4 met before is gone.
  EXPECT_FALSE(FManager->IdMapperList().Exists(G4));
  ASSERT_EQ(FManager->IdMapperList().Count(), 3);
  EXPECT_EQ(FManager->IdMapperList().GetItem(1)->GUID(), G1);
  EXPECT_EQ(FManager->IdMapperList().GetItem(1)->IdSpace(), 2);

  EXPECT_EQ(FManager->ToLocalId(G2 + "12"), "00030000000C");
  EXPECT_EQ(FManager->ToLocalId(Lower(G1) + "-1"), "0002FFFFFFFF");
  // GUIDs the database did not report get free spaces from 0 on, never one it reported.
  EXPECT_EQ(FManager->ToLocalId(G3 + "5"), "000000000005");
  EXPECT_EQ(FManager->ToLocalId(G4 + "5"), "000400000005");
  EXPECT_EQ(FManager->ToLocalId(""), "000000000000");
}

TEST_F(IdManagerTest, GlobalAndLocalIdsRoundTrip) {
  InitWithTwoSpaces();
  for (const std::string& global : {G1 + "0", G2 + "4096", G1 + "-2147483648", G2 + "2147483647"}) {
    SCOPED_TRACE(global);
    EXPECT_EQ(FManager->ToGlobalId(FManager->ToLocalId(global)), global);
  }
  // The stand-in host agrees with the manager.
  const std::string local = FManager->ToLocalId(G2 + "77");
  TVariant guid, number;
  Db->LocalToGlobalId(local, guid, number);
  EXPECT_EQ(guid.AsString(), G2);
  EXPECT_EQ(number.AsInteger(), 77);
}

TEST_F(IdManagerTest, BadNumbersRaiseAfterTheGuidIsTakenIn) {
  InitWithTwoSpaces();
  const int32_t count = FManager->IdMapperList().Count();
  struct Case {
    std::string Text;
    std::string Message;
  } cases[] = {
      {G3, "'' is not a valid integer value"},
      {G3 + "12a", "'12a' is not a valid integer value"},
      {G3 + "99999999999", "'99999999999' is not a valid integer value"},
      {"abc", "'' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      FManager->GlobalIdToLocalId(c.Text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // The GUID is given its id space before the number is read: G3 and "abc" are known now, and G3
  // keeps the space it was given.
  EXPECT_EQ(FManager->IdMapperList().Count(), count + 2);
  ASSERT_TRUE(FManager->IdMapperList().Exists(G3));
  EXPECT_TRUE(FManager->IdMapperList().Exists("abc"));
  EXPECT_EQ(FManager->ToLocalId(G3 + "5"), "000000000005");
  EXPECT_EQ(FManager->IdMapperList().Count(), count + 2);
  // A local id of a space nobody knows has no global id.
  try {
    FManager->ToGlobalId("00090000000C");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Неизвестное пространство идентификаторов: 9");
  }
}

// Each run context has its own manager: a database opened for one run does not change another's ids,
// and the accessor reaches the installed run's.
TEST_F(IdManagerTest, OneManagerPerRun) {
  InitWithTwoSpaces();
  TRef<TRunContext> first = MakeRef<TRunContext>();
  TRef<TRunContext> second = MakeRef<TRunContext>();
  IDManager(*first).Init(Db.Get());
  IDManager(*second).GlobalIdToLocalId(G4 + "1");
  EXPECT_NE(&IDManager(*first), &IDManager(*second));
  EXPECT_EQ(IDManager(*first).ToLocalId(G2 + "12"), "00030000000C");
  EXPECT_FALSE(IDManager(*first).IdMapperList().Exists(G4));
  EXPECT_EQ(IDManager(*second).IdMapperList().Count(), 1);
  {
    TRunContextScope scope(*second);
    EXPECT_EQ(&IDManager(), &IDManager(*second));
    EXPECT_EQ(IDManager().ToLocalId(G2 + "12"), "00010000000C");
  }
  EXPECT_NE(&IDManager(), &IDManager(*second));
}

} // namespace
