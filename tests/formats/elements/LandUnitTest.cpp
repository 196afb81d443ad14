/*
 * Checks that each land-unit class reads its cadastral number only from the child element its
 * version expects. One XML sample holds all the candidates, and each case names the single value
 * its loader must produce.
 */
#include "formats/elements/LandUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAre;

TEST(LandUnitTest, EachVersionReadsItsChildOnly) {
  // Decoys: the CadastralNumber attribute and the lower-case cadastralNumber child. Two
  // CadastralNumber children are present, and the cases that expect 77:01:1 show that the first
  // match is taken and the second (77:01:2) is dropped.
  const char* xml = "<p CadastralNumber=\"0\"><cadastralNumber>0</cadastralNumber><CadastralNumber>77:01:1</CadastralNumber>"
                    "<CadastralNumber>77:01:2</CadastralNumber><Preceding_Land_Unit>77:02:3</Preceding_Land_Unit>"
                    "<cad_number>77:03:4</cad_number></p>";
  struct TCase {
    const char* Name;
    TLoadLeaves Load;
    const char* Expected;
  } cases[] = {
      {"KPT 10", &LoadedLeaves<TKptLandUnit10>, "77:01:1"},
      {"KPT 09", &LoadedLeaves<TKptLandUnit09>, "77:01:1"},
      {"KVZU 07", &LoadedLeaves<TKvzuLandUnit07>, "77:01:1"},
      {"KVZU 06", &LoadedLeaves<TKvzuLandUnit06>, "77:01:1"},
      {"KPZU 06", &LoadedLeaves<TKpzuLandUnit06>, "77:01:1"},
      {"schema 01", &LoadedLeaves<TSchemaParcelsLandUnit01>, "77:01:1"},
      {"KPT 08", &LoadedLeaves<TKptLandUnit08>, "77:02:3"},
      {"EKPT 01", &LoadedLeaves<TEKptLandUnit01>, "77:03:4"},
  };
  // ElementsAre requires exactly one leaf, so reading a second candidate would fail the case.
  for (const TCase& c : cases)
    EXPECT_THAT(c.Load(xml), ElementsAre(std::string("FCadastralNumber=") + c.Expected)) << c.Name;
}

} // namespace
