/*
 * Checks that each utilization family reads its own attribute or element names from shared inputs.
 * kAttributes carries the values as attributes next to decoy children, and kUnified uses the
 * element layout. Every case lists the exact leaves expected, so a family that picked up a decoy
 * fails. The second test reloads items over values they already hold.
 */
#include "formats/elements/Utilization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;

// The XML layer has decoded "&amp;quot;" to "&quot;"; the reader unescapes it once more.
const char* const kAttributes = "<u Utilization=\"141\" Kind=\"142\" ByDoc=\"для &amp;quot;ИЖС&amp;quot;\" "
                                "LandUse=\"13\" PermittedUseText=\"жильё\"><Utilization>9</Utilization>"
                                "<by_document>9</by_document><ByDoc>9</ByDoc></u>";
// The empty land_use is passed over and the code comes from the second one, 2.1. The Utilization
// and ByDoc attributes and the bare code element are decoys here.
const char* const kUnified = "<u Utilization=\"9\" ByDoc=\"9\"><by_document>&amp;lt;сад&amp;gt;</by_document>"
                             "<code>9</code><land_use/><land_use><code>2.1</code></land_use></u>";

TEST(UtilizationTest, EachFamilyReadsItsNames) {
  // Only KPT 08 takes the code from Kind instead of Utilization, and schema 01 reads no code. The
  // list-for-rating family also reads LandUse and PermittedUseText. A land_use holding only a
  // value yields no leaves at all.
  const TLeavesCase cases[] = {
      {"KPT 10", &LoadedLeaves<TKptUtilization10>, kAttributes, {"FUtilizationCode=141", "FByDoc=для \"ИЖС\""}},
      {"KPT 09", &LoadedLeaves<TKptUtilization09>, kAttributes, {"FUtilizationCode=141", "FByDoc=для \"ИЖС\""}},
      {"KVZU 07", &LoadedLeaves<TKvzuUtilization07>, kAttributes, {"FUtilizationCode=141", "FByDoc=для \"ИЖС\""}},
      {"KVZU 06", &LoadedLeaves<TKvzuUtilization06>, kAttributes, {"FUtilizationCode=141", "FByDoc=для \"ИЖС\""}},
      {"KPZU 06", &LoadedLeaves<TKpzuUtilization06>, kAttributes, {"FUtilizationCode=141", "FByDoc=для \"ИЖС\""}},
      {"KPT 08", &LoadedLeaves<TKptUtilization08>, kAttributes, {"FUtilizationCode=142", "FByDoc=для \"ИЖС\""}},
      {"schema 01", &LoadedLeaves<TSchemaParcelsUtilization01>, kAttributes, {"FByDoc=для \"ИЖС\""}},
      {"list for rating", &LoadedLeaves<TUtilizationLfr05>, kAttributes,
       {"FUtilizationCode=141", "FByDoc=для \"ИЖС\"", "FLandUse=13", "FPermittedUseText=жильё"}},
      {"EKPT 01", &LoadedLeaves<TEKptUtilization01>, kUnified, {"FByDoc=<сад>", "FUtilizationCode=2.1"}},
      {"EKPT 01 without code", &LoadedLeaves<TEKptUtilization01>, "<u><land_use><value>1</value></land_use></u>", {}},
  };
  for (const TLeavesCase& c : cases) EXPECT_THAT(c.Load(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

// Reloading from a node without Utilization keeps the earlier code 141 in the KPT family but
// clears it in the list-for-rating family. ByDoc still takes the new value "x".
TEST(UtilizationTest, MissingCodeKeepsOrClearsByFamily) {
  TRef<TKptUtilization10> kpt = LoadElement<TKptUtilization10>(kAttributes);
  TRef<TUtilizationLfr05> lfr = LoadElement<TUtilizationLfr05>(kAttributes);
  TXmlText without("<u ByDoc=\"x\"/>");
  TXMLNodeRef node = without.Node();
  kpt->LoadFromXml(node);
  lfr->LoadFromXml(node);
  EXPECT_EQ(kpt->FUtilizationCode, "141");
  EXPECT_EQ(lfr->FUtilizationCode, "");
  EXPECT_EQ(kpt->FByDoc, "x");
}

} // namespace
