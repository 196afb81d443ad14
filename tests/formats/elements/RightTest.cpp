/*
 * Tests that a rights list reads only Right elements and their known children, and that share
 * attributes follow each schema's spelling. The first test compares the complete ordered leaf
 * list. Because of that, the RightType element, the in-favour owner, the Document outside
 * Documents and the Encumbrance must all add nothing. The second test reads one Share element with
 * two readers to show which attribute spelling each one uses.
 */
#include "formats/elements/Right.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/elements/Rights.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;

TEST(RightTest, RightsWithOwnersShareRegistrationAndDocuments) {
  TRights rights;
  TXmlText xml(
      "<Rights><Right><Name>Собственность</Name><Type>001001000000</Type><RightType>decoy</RightType>"
      "<Owners><Owner><Person><FamilyName>Петров</FamilyName><FirstName>Пётр</FirstName></Person></Owner>"
      "<OwnerRestrictionInFavorem><Person><FamilyName>decoy</FamilyName></Person></OwnerRestrictionInFavorem>"
      "<Owner><Governance><Name>Администрация</Name></Governance></Owner></Owners>"
      "<Share Numerator=\"1\" Denominator=\"3\" numerator=\"9\"/><ShareText>1/3</ShareText><Desc>примечание</Desc>"
      "<Registration><RegNumber>50-01</RegNumber><RegDate>2015-01-01</RegDate></Registration>"
      "<Documents><Document><Name>Свидетельство</Name></Document><Document><Number>7</Number></Document>"
      "</Documents><Document><Name>decoy</Name></Document></Right>"
      "<Encumbrance><Name>decoy</Name></Encumbrance>"
      "<Right><Type>001002000000</Type><ShareText>вся</ShareText></Right></Rights>");
  rights.LoadFromXml(xml.Node());
  // FRightType comes from Type, not from the RightType element. Each Owner keeps its own kind, a
  // person or a governance body, at its own index.
  EXPECT_THAT(ModelLeaves(rights),
              ElementsAreArray({"[0].FName=Собственность", "[0].FRightType=001001000000",
                                "[0].FOwners[0].FPerson.FPersonFio.FFamilyName=Петров",
                                "[0].FOwners[0].FPerson.FPersonFio.FFirstName=Пётр",
                                "[0].FOwners[1].FGovernance.FName=Администрация", "[0].FShare.FNumerator=1",
                                "[0].FShare.FDenominator=3", "[0].FShareText=1/3", "[0].FDescription=примечание",
                                "[0].FRegistration.FRegNumber=50-01", "[0].FRegistration.FRegDate=2015-01-01",
                                "[0].FDocuments[0].FName=Свидетельство", "[0].FDocuments[1].FNumber=7",
                                "[1].FRightType=001002000000", "[1].FShareText=вся"}));
  ASSERT_EQ(rights.Count(), 2);
  // The second right has no Share element, yet it still holds a share object whose numerator is
  // empty.
  EXPECT_TRUE(rights.Items(1)->FShare);
  EXPECT_EQ(rights.Items(1)->FShare->FNumerator, "");
}

// TShare reads the capitalised attributes and TExternalShareV1 the lower-case ones from the same
// element. Child elements named numerator are not read at all, so the last case gives no leaves.
TEST(RightTest, ShareAttributesBySchema) {
  const char* xml = "<Share Numerator=\"1\" Denominator=\"2\" numerator=\"3\" denominator=\"4\"/>";
  EXPECT_THAT(LoadedLeaves<TShare>(xml), ElementsAreArray({"FNumerator=1", "FDenominator=2"}));
  EXPECT_THAT(LoadedLeaves<TExternalShareV1>(xml), ElementsAreArray({"FNumerator=3", "FDenominator=4"}));
  EXPECT_THAT(LoadedLeaves<TExternalShareV1>("<share><numerator>5</numerator></share>"), ElementsAreArray(TLeaves{}));
}

} // namespace
