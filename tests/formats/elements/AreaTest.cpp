/*
 * Checks that area, cadastral cost and territorial zone elements read only their own schema's
 * spelling: older readers take capitalised children or attributes, and the unified-register
 * readers take lowercase children. The unified elements' unit codes stay fixed whatever unit the
 * file gives, and an area without a value still yields its unit. Expected texts are compared in
 * order.
 */
#include "formats/elements/Area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/elements/CadastralCost.h"
#include "formats/elements/TerritorialZone.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;

// Areas, costs and the territorial zone, each in the spelling of its schemas, with the other
// spellings as decoys. The unified-register unit codes are fixed whatever the file says.
TEST(AreaTest, ValueElementsReadTheirSchema) {
  // The older area reads the Type, Area, Unit and Inaccuracy children, while the cost reads the
  // Value and Unit attributes. The Area attribute, the lowercase children and the Value child are
  // decoys.
  const char* older = "<a Area=\"9\" Value=\"1500\" Unit=\"383\"><Type>01</Type><Area>600</Area><Unit>055</Unit>"
                      "<Inaccuracy>8.5</Inaccuracy><value>9</value><inaccuracy>9</inaccuracy><Value>9</Value>"
                      "<AccountNumber>77:01-1</AccountNumber><NameZone>Ж-1</NameZone><accountNumber>9</accountNumber></a>";
  // Every capitalised name and attribute here is a decoy for the unified readers.
  const char* unified = "<a Value=\"9\" Unit=\"9\"><Type>9</Type><Area>9</Area><Unit>9</Unit><unit>9</unit>"
                        "<value>1234.5</value><inaccuracy>12</inaccuracy></a>";
  const TLeavesCase cases[] = {
      {"area", &LoadedLeaves<TAreaOut>, older, {"FAreaType=01", "FValue=600", "FUnitCode=055", "FInaccuracy=8.5"}},
      {"area 01", &LoadedLeaves<TAreaOut01>, unified, {"FValue=1234.5", "FUnitCode=055", "FInaccuracy=12"}},
      {"area 01 without value", &LoadedLeaves<TAreaOut01>, "<a/>", {"FUnitCode=055"}},
      {"cost", &LoadedLeaves<TCadastralCost>, older, {"FValue=1500", "FUnitCode=383"}},
      {"cost 01", &LoadedLeaves<TEKptCadastralCost01>, unified, {"FValue=1234.5", "FUnitCode=383"}},
      {"cost 01 in another unit", &LoadedLeaves<TEKptCadastralCost01>, "<c><value>7</value><unit>1</unit></c>",
       {"FValue=7", "FUnitCode=383"}},
      {"zone", &LoadedLeaves<TTerritorialZone>, older, {"FAccountNumber=77:01-1", "FNameZone=Ж-1"}},
  };
  for (const TLeavesCase& c : cases) EXPECT_THAT(c.Load(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

} // namespace
