/*
 * Checks the location element of each format version. Each version's location must create its own
 * address class at construction. Loading one shared sample must then yield only the leaves that
 * version reads. The fixture binds the address prefix to "adr" before each test, so a namespaced
 * address note can be told apart from a plain one. The second test covers how the unified
 * in-bounds mark is stored: normalized to "1" or "0", left empty when absent, or rejected.
 */
#include "formats/elements/Location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

// Holds the elements of every version at once. InBounds, the Elaboration Note and rel_position are
// decoys for the older versions. The unified version reads only rel_position/in_boundaries_mark
// and the empty address, which gives FInBounds=0 and no other leaf.
const char* const kCadastral =
    "<Location xmlns:adr=\"urn:adr\"><inBounds>1</inBounds><InBounds>decoy</InBounds><Placed>за пределами</Placed>"
    "<Elaboration><ReferenceMark>школа</ReferenceMark><Distance>100</Distance><Direction>С</Direction>"
    "<LocationDescription>у реки</LocationDescription><Note>decoy</Note></Elaboration>"
    "<Address><adr:Note>namespaced</adr:Note><Note>plain</Note></Address>"
    "<rel_position><in_boundaries_mark>false</in_boundaries_mark></rel_position><address/></Location>";

// Builds the leaves shared by the older versions. aNote is the address note the version picks
// (adr:Note or plain Note). aPlaced is false for the list for rating, which does not read Placed.
TLeaves Cadastral(const char* aNote, bool aPlaced = true) {
  TLeaves leaves = {"FInBounds=1",
                    "FElaboration.FReferenceMark=школа",
                    "FElaboration.FDistance=100",
                    "FElaboration.FDirection=С",
                    "FElaboration.FLocationDescription=у реки",
                    std::string("FAddress.FNote=") + aNote};
  if (aPlaced) leaves.push_back("FPlaced=за пределами");
  return leaves;
}

class LocationTest : public ::testing::Test {
protected:
  // The prefix matches the xmlns:adr declaration in kCadastral. Without it, no version could read
  // the namespaced note.
  void SetUp() override { NameSpace()->FAddressNS = "adr"; }
  TTestPrefixes FPrefixes;
};

// The address class belongs to the version: the namespaced note or the plain one shows which.
TEST_F(LocationTest, EachVersionReadsWithItsAddressClass) {
  struct TCase {
    const char* Name;
    std::function<TRef<TLocation>()> Create;
    const char* AddressClass;
    TLeaves Expected;
  } cases[] = {
      {"KPT 10", [] { return TRef<TLocation>(MakeRef<TKptLocation10>()); }, "TKptAddress10", Cadastral("namespaced")},
      {"KPT 09", [] { return TRef<TLocation>(MakeRef<TKptLocation09>()); }, "TKptAddress09", Cadastral("namespaced")},
      {"KPT 08", [] { return TRef<TLocation>(MakeRef<TKptLocation08>()); }, "TKptAddress08", Cadastral("plain")},
      {"KVZU 07", [] { return TRef<TLocation>(MakeRef<TKvzuLocation07>()); }, "TKvzuAddress06",
       Cadastral("namespaced")},
      {"KVZU 06", [] { return TRef<TLocation>(MakeRef<TKvzuLocation06>()); }, "TKvzuAddress06",
       Cadastral("namespaced")},
      {"KPZU 06", [] { return TRef<TLocation>(MakeRef<TKpzuLocation06>()); }, "TKpzuAddress06",
       Cadastral("namespaced")},
      {"list for rating", [] { return TRef<TLocation>(MakeRef<TLocationLfr05>()); }, "TAddressLfr05",
       Cadastral("plain", false)},
      {"EKPT 01", [] { return TRef<TLocation>(MakeRef<TEKptLocation01>()); }, "TEKptAddress01", {"FInBounds=0"}},
  };
  for (const TCase& c : cases) {
    TRef<TLocation> location = c.Create();
    // The address object must exist before any load, because the class check below runs on a
    // freshly created location.
    ASSERT_TRUE(location->FAddress) << c.Name;
    EXPECT_EQ(location->FAddress->ClassName(), c.AddressClass) << c.Name;
    TXmlText xml(kCadastral);
    location->LoadFromXml(xml.Node());
    EXPECT_THAT(ModelLeaves(*location), UnorderedElementsAreArray(c.Expected)) << c.Name;
  }
}

// The text is matched without regard to case: "true" and "1" give "1", and "FALSE" gives "0". An
// empty mark, a mark outside rel_position, or the old inBounds child all leave the field empty.
TEST_F(LocationTest, UnifiedInBoundsMarkIsStoredAsOneOrZero) {
  struct TCase {
    const char* Xml;
    const char* Expected;
  } cases[] = {
      {"<l><rel_position><in_boundaries_mark>true</in_boundaries_mark></rel_position></l>", "1"},
      {"<l><rel_position><in_boundaries_mark>FALSE</in_boundaries_mark></rel_position></l>", "0"},
      {"<l><rel_position><in_boundaries_mark>1</in_boundaries_mark></rel_position></l>", "1"},
      {"<l><rel_position><in_boundaries_mark/></rel_position></l>", ""},
      {"<l><rel_position/><in_boundaries_mark>true</in_boundaries_mark></l>", ""},
      {"<l><inBounds>1</inBounds></l>", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(LoadElement<TEKptLocation01>(c.Xml)->FInBounds, c.Expected) << c.Xml;
  // Text that is neither a true nor a false form makes the load throw instead of storing a value.
  EXPECT_THROW(LoadElement<TEKptLocation01>("<l><rel_position><in_boundaries_mark>да</in_boundaries_mark>"
                                            "</rel_position></l>"),
               EConvertError);
  // In the unified layout the readable address is stored as the address note.
  EXPECT_EQ(LoadElement<TEKptLocation01>("<l><address><readable_address>r</readable_address></address></l>")
                ->FAddress->FNote,
            "r");
}

} // namespace
