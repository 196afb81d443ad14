/*
 * Checks that an encumbrance list loads, for each Encumbrance child, its name, type, account
 * number, restricted cadastral number, persons in favour, duration, registration and document. It
 * also checks that an empty Encumbrance still gets its duration, registration and document
 * objects. Right children are skipped.
 */
#include "formats/elements/Encumbrances.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;

TEST(EncumbrancesTest, EncumbranceWithPersonsDurationRegistrationAndDocument) {
  TEncumbranceList list;
  // Decoys: TypeCode (FTypeCode comes from Type), an Owner element among the persons in favour,
  // and a Document nested inside Documents, since FDocument comes from the direct Document child.
  TXmlText xml(
      "<Encumbrances><Encumbrance><Name>Аренда</Name><Type>022006000000</Type><TypeCode>decoy</TypeCode>"
      "<AccountNumber>77.1</AccountNumber><CadastralNumberRestriction>77:01:2</CadastralNumberRestriction>"
      "<OwnersRestrictionInFavorem><OwnerRestrictionInFavorem><Person><FamilyName>Иванов</FamilyName>"
      "<FirstName>Иван</FirstName><Patronymic>Иванович</Patronymic></Person></OwnerRestrictionInFavorem>"
      "<Owner><Organization><Name>decoy</Name></Organization></Owner>"
      "<OwnerRestrictionInFavorem><Organization><Name>ООО Ромашка</Name></Organization></OwnerRestrictionInFavorem>"
      "</OwnersRestrictionInFavorem>"
      "<Duration><Started>2001</Started><Stopped>2049</Stopped><Term>49 лет</Term></Duration>"
      "<Registration><RegNumber>77-77/01</RegNumber><RegDate>2001-05-06</RegDate></Registration>"
      "<Document><Name>Договор аренды</Name></Document><Documents><Document><Name>decoy</Name></Document>"
      "</Documents></Encumbrance><Right><Name>decoy</Name></Right><Encumbrance/></Encumbrances>");
  list.LoadFromXml(xml.Node());
  EXPECT_THAT(ModelLeaves(list),
              ElementsAreArray({"[0].FName=Аренда", "[0].FTypeCode=022006000000", "[0].FAccountNumber=77.1",
                                "[0].FCadastralNumberRestriction=77:01:2",
                                "[0].FOwnersRestrictionInFavorem[0].FPerson.FPersonFio.FFamilyName=Иванов",
                                "[0].FOwnersRestrictionInFavorem[0].FPerson.FPersonFio.FFirstName=Иван",
                                "[0].FOwnersRestrictionInFavorem[0].FPerson.FPersonFio.FPatronymic=Иванович",
                                "[0].FOwnersRestrictionInFavorem[1].FOrganization.FName=ООО Ромашка",
                                "[0].FDuration.FStarted=2001", "[0].FDuration.FStopped=2049",
                                "[0].FDuration.FTerm=49 лет", "[0].FRegistration.FRegNumber=77-77/01",
                                "[0].FRegistration.FRegDate=2001-05-06", "[0].FDocument.FName=Договор аренды"}));
  // Two items show that Right was skipped and the empty Encumbrance was kept.
  ASSERT_EQ(list.Count(), 2);
  // The second has no persons but all of its sub-objects.
  TEncumbrance* blank = list.Items(1);
  EXPECT_EQ(blank->FOwnersRestrictionInFavorem.Count(), 0);
  EXPECT_TRUE(blank->FDuration && blank->FRegistration && blank->FDocument);
  // The organisation owner still has person and FIO objects, which can be dereferenced, with an
  // empty family name.
  EXPECT_EQ(list.Items(0)->FOwnersRestrictionInFavorem.Items(1)->FPerson->FPersonFio->FFamilyName, "");
}

} // namespace
