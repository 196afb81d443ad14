/*
 * Checks the entity spatial readers. Each schema family's reader turns its spelling of spatial
 * elements and units into contour parts. A part closes when its last unit repeats the first, and
 * circles become two vertices of convexity 1. The tests also cover number errors, allocations per
 * vertex, units packed by PackSpatialUnits reading the same as unpacked ones, long rings, extent
 * centre, cloning, the list reader that picks containers by file kind and version, and area and
 * containment queries with holes. Helpers build "es:"-prefixed XML, and the fixture sets that
 * prefix before each test.
 */
#include "formats/elements/EntitySpatial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/QelLib/AllocationCounter.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class EntitySpatialTest : public ::testing::Test {
protected:
  void SetUp() override { NameSpace()->FEntitySpatialNS = "es"; }

  TTestPrefixes FPrefixes;
};

// Builds a point unit with a single es:Ordinate.
std::string Unit(std::string_view aX, std::string_view aY) {
  return "<es:SpelementUnit TypeUnit=\"Точка\"><es:Ordinate X=\"" + std::string(aX) + "\" Y=\"" + std::string(aY) +
         "\"/></es:SpelementUnit>";
}

// Builds a circle unit with its centre ordinate and an es:R child. Readers that know the radius
// turn it into vertices at centre x minus and plus R; for example, (100, 200, 5) gives 95 200 1
// and 105 200 1.
std::string Circle(std::string_view aX, std::string_view aY, std::string_view aR) {
  return "<es:SpelementUnit TypeUnit=\"Окружность\"><es:Ordinate X=\"" + std::string(aX) + "\" Y=\"" +
         std::string(aY) + "\"/><es:R>" + std::string(aR) + "</es:R></es:SpelementUnit>";
}

// Wraps elements in EntitySpatial and declares the "es" prefix that the fixture sets.
std::string Cadastral(const std::string& anElements) {
  return "<EntitySpatial xmlns:es=\"urn:es\">" + anElements + "</EntitySpatial>";
}

std::string Element(const std::string& aUnits) { return "<es:SpatialElement>" + aUnits + "</es:SpatialElement>"; }

// Every reader on its own schema's spelling of one ring (the fourth unit repeats the first), with
// decoys in the spellings of the other schemas that must stay unread.
TEST_F(EntitySpatialTest, EachReaderReadsItsSchema) {
  // The four units read as three vertices, because the fourth repeats the first. The text "4,5" in
  // the other spellings reads as 4.5.
  const std::string ring = "closed: 1 2; 3 4.5; 5 6";
  // The first unit holds an unprefixed Ordinate, then the real es:Ordinate, then a second
  // es:Ordinate that must be ignored. The unprefixed SpelementUnit and SpatialElement must stay
  // unread.
  const std::string kptXml = Cadastral(
      "<es:SpatialElement>"
      "<es:SpelementUnit><Ordinate X=\"8\" Y=\"8\"/><es:Ordinate X=\"1\" Y=\"2\"/><es:Ordinate X=\"8\" Y=\"8\"/>"
      "</es:SpelementUnit>" +
      Unit("3", "4.5") + Unit("5", "6") + Unit("1", "2") +
      "<SpelementUnit><es:Ordinate X=\"8\" Y=\"8\"/></SpelementUnit></es:SpatialElement>"
      "<SpatialElement><es:SpelementUnit><es:Ordinate X=\"7\" Y=\"7\"/></es:SpelementUnit></SpatialElement>");
  // The KPT 08 reader takes Ordinate and ignores NewOrdinate. SpelementUnit and SpatialElement
  // without underscores are decoys.
  const std::string oldXml =
      "<Entity_Spatial><Spatial_Element>"
      "<Spelement_Unit><NewOrdinate X=\"8\" Y=\"8\"/><Ordinate X=\"1\" Y=\"2\"/></Spelement_Unit>"
      "<Spelement_Unit><Ordinate X=\"3\" Y=\"4,5\"/></Spelement_Unit>"
      "<Spelement_Unit><Ordinate X=\"5\" Y=\"6\"/></Spelement_Unit>"
      "<Spelement_Unit><Ordinate X=\"1\" Y=\"2\"/></Spelement_Unit>"
      "<SpelementUnit><Ordinate X=\"8\" Y=\"8\"/></SpelementUnit>"
      "</Spatial_Element><SpatialElement/></Entity_Spatial>";
  // The schema reader takes NewOrdinate and ignores Ordinate. Its circle unit reads as the point 1
  // 2, which closes the ring.
  const std::string schemaXml =
      "<Entity_Spatial><Spatial_Element>"
      "<Spelement_Unit><Ordinate X=\"8\" Y=\"8\"/><NewOrdinate X=\"1\" Y=\"2\"/></Spelement_Unit>"
      "<Spelement_Unit><NewOrdinate X=\"3\" Y=\"4,5\"/></Spelement_Unit>"
      "<Spelement_Unit><NewOrdinate X=\"5\" Y=\"6\"/></Spelement_Unit>"
      "<Spelement_Unit TypeUnit=\"Окружность\"><NewOrdinate X=\"1\" Y=\"2\"/><R>1</R></Spelement_Unit>"
      "</Spatial_Element></Entity_Spatial>";
  // The unified reader takes lowercase x and y and ignores X and ord_nmb. It also ignores the
  // ordinate outside ordinates and the SpatialElement element.
  const std::string ekptXml =
      "<spatials_elements><spatial_element><ordinates>"
      "<ordinate><X>8</X><x>1</x><y>2</y><ord_nmb>1</ord_nmb></ordinate>"
      "<ordinate><x>3</x><y>4,5</y></ordinate>"
      "<ordinate><x>5</x><y>6</y></ordinate>"
      "<ordinate><x>1</x><y>2</y></ordinate>"
      "</ordinates><ordinate><x>8</x><y>8</y></ordinate></spatial_element>"
      "<SpatialElement/></spatials_elements>";

  struct TCase {
    const char* Reader;
    std::function<TRef<TEntitySpatial>()> Create;
    std::string Xml;
  } cases[] = {
      {"KPT 10", [] { return TRef<TEntitySpatial>(MakeRef<TKptEntitySpatial10>()); }, kptXml},
      {"KPT 09", [] { return TRef<TEntitySpatial>(MakeRef<TKptEntitySpatial09>()); }, kptXml},
      {"KVZU 06", [] { return TRef<TEntitySpatial>(MakeRef<TKvzuEntitySpatial06>()); }, kptXml},
      {"KPZU 06", [] { return TRef<TEntitySpatial>(MakeRef<TKpzuEntitySpatial06>()); }, kptXml},
      {"KPT 08", [] { return TRef<TEntitySpatial>(MakeRef<TKptEntitySpatial08>()); }, oldXml},
      {"schema", [] { return TRef<TEntitySpatial>(MakeRef<TSchemaParcelsEntitySpatial01>()); }, schemaXml},
      {"EKPT", [] { return TRef<TEntitySpatial>(MakeRef<TEKptEntitySpatial01>()); }, ekptXml},
  };
  for (const TCase& c : cases) {
    TRef<TEntitySpatial> spatial = c.Create();
    TXmlText xml(c.Xml);
    spatial->LoadFromXml(xml.Node());
    // Each reader must give exactly one part, equal to the ring.
    EXPECT_THAT(ModelLeaves(*spatial), ElementsAre("Parts[0]=" + ring)) << c.Reader << "\n" << c.Xml;
  }
}

TEST_F(EntitySpatialTest, ClosingAndCircles) {
  struct TCase {
    const char* Name;
    std::string Units;
    const char* Expected;
  } cases[] = {
      {"four units, the last repeats the first", Unit("0", "0") + Unit("1", "0") + Unit("1", "1") + Unit("0", "0"),
       "closed: 0 0; 1 0; 1 1"},
      {"three units, the last repeats the first", Unit("0", "0") + Unit("1", "0") + Unit("0", "0"),
       "closed: 0 0; 1 0"},
      {"two equal units", Unit("0", "0") + Unit("0", "0"), "open: 0 0; 0 0"},
      {"one unit", Unit("4", "5"), "open: 4 5"},
      {"no unit", "", "open"},
      {"ring not repeated", Unit("0", "0") + Unit("1", "0") + Unit("1", "1"), "open: 0 0; 1 0; 1 1"},
      {"circle", Circle("100", "200", "5"), "closed: 95 200 1; 105 200 1"},
      // The circle's last vertex has convexity 1, the first point 0: nothing is dropped.
      {"ring ending with a circle", Unit("105", "200") + Unit("0", "0") + Circle("100", "200", "5"),
       "closed: 105 200; 0 0; 95 200 1; 105 200 1"},
  };
  for (const TCase& c : cases) {
    // Each case is one element read by the KPT 10 reader, which knows circle radii.
    TRef<TKptEntitySpatial10> spatial = LoadElement<TKptEntitySpatial10>(Cadastral(Element(c.Units)));
    EXPECT_THAT(ModelLeaves(*spatial), ElementsAre(std::string("Parts[0]=") + c.Expected)) << c.Name;
  }
}

TEST_F(EntitySpatialTest, ReadersWithoutRadiusReadCirclesAsPoints) {
  // The KPT 08 reader has no radius, so the circle reads as its centre point and the R child is
  // ignored.
  TRef<TKptEntitySpatial08> spatial = LoadElement<TKptEntitySpatial08>(
      "<Entity_Spatial><Spatial_Element><Spelement_Unit TypeUnit=\"Окружность\"><Ordinate X=\"100\" Y=\"200\"/>"
      "<R>5</R></Spelement_Unit></Spatial_Element></Entity_Spatial>");
  EXPECT_THAT(ModelLeaves(*spatial), ElementsAre("Parts[0]=open: 100 200"));
}

TEST_F(EntitySpatialTest, PartsFollowElementsAndAppend) {
  // The empty SpatialElement still yields an empty open part in its place.
  TRef<TKptEntitySpatial10> spatial = LoadElement<TKptEntitySpatial10>(
      Cadastral(Element(Unit("1", "1")) + "<es:SpatialElement/>" + Element(Unit("2", "2"))));
  TXmlText more(Cadastral(Element(Unit("3,25", "-4"))));
  // A second load appends parts after the first three, a null node adds nothing, and "3,25" reads
  // as 3.25.
  spatial->LoadFromXml(more.Node());
  spatial->LoadFromXml(nullptr);
  EXPECT_THAT(ModelLeaves(*spatial), ElementsAre("Parts[0]=open: 1 1", "Parts[1]=open", "Parts[2]=open: 2 2", "Parts[3]=open: 3.25 -4"));

  // Without the declared prefix the namespaced names match nothing.
  NameSpace()->FEntitySpatialNS.clear();
  // With the prefix cleared, the es:-prefixed names match nothing and no part is created.
  TRef<TKptEntitySpatial10> unprefixed = LoadElement<TKptEntitySpatial10>(Cadastral(Element(Unit("1", "1"))));
  EXPECT_EQ(unprefixed->Count(), 0);
  // The LFR reader finds no part in this fixture either.
  TRef<TLfrEntitySpatial> lfr = LoadElement<TLfrEntitySpatial>(Cadastral(Element(Unit("1", "1"))));
  EXPECT_EQ(lfr->Count(), 0);
}

// A coordinate that does not read raises the number conversion's error of that text; the unified-register
// reader wraps it in a message with both texts of the ordinate.
TEST_F(EntitySpatialTest, BadCoordinateMessages) {
  // The message expected from a failed number conversion of aText; for example, an empty Y gives
  // "'' is not a valid floating point value".
  auto notANumber = [](const std::string& aText) { return "'" + aText + "' is not a valid floating point value"; };
  // The unified reader's message quotes both the X and Y texts, then the conversion's message for
  // the text that failed.
  auto unified = [&](const std::string& aX, const std::string& aY, const std::string& aBad) {
    return "Ошибка получения координат X=\"" + aX + "\" Y=\"" + aY + "\". Ошибка: " + notANumber(aBad);
  };
  struct TCase {
    const char* Name;
    std::function<void()> Load;
    std::string Message;
    bool Conversion; // the conversion's own error, not the unified reader's
  } cases[] = {
      {"attribute",
       [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element(Unit("1", "2") + Unit("12.5x", "3")))); },
       notANumber("12.5x"), true},
      {"missing attribute",
       [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element("<es:SpelementUnit><es:Ordinate X=\"1\"/></es:SpelementUnit>"))); },
       notANumber(""), true},
      {"missing ordinate", [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element("<es:SpelementUnit/>"))); },
       notANumber(""), true},
      {"radius", [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element(Circle("1", "2", "five")))); },
       notANumber("five"), true},
      {"separators mixed",
       [] { LoadElement<TKptEntitySpatial08>("<E><Spatial_Element><Spelement_Unit><Ordinate X=\"1,234.5\" Y=\"0\"/>"
                                             "</Spelement_Unit></Spatial_Element></E>"); },
       notANumber("1,234.5"), true},
      {"child text",
       [] { LoadElement<TEKptEntitySpatial01>("<s><spatial_element/><spatial_element><ordinates><ordinate><x>1</x>"
                                              "<y>2 5</y></ordinate></ordinates></spatial_element></s>"); },
       unified("1", "2 5", "2 5"), false},
      // Numbers that are not finite read as numbers, but are no coordinates.
      {"infinity", [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element(Unit("inf", "1300000")))); },
       notANumber("inf"), true},
      {"negative infinity", [] { LoadElement<TKptEntitySpatial08>("<E><Spatial_Element><Spelement_Unit><Ordinate "
                                                                  "X=\"1\" Y=\"-INF\"/></Spelement_Unit></Spatial_Element></E>"); },
       notANumber("-INF"), true},
      {"not a number", [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element(Unit("1", "2") + Unit("NaN", "2")))); },
       notANumber("NaN"), true},
      {"radius not a number", [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element(Circle("1", "2", "nan")))); },
       notANumber("nan"), true},
      {"child text not a number",
       [] { LoadElement<TEKptEntitySpatial01>("<s><spatial_element><ordinates><ordinate><x>nan</x><y>1</y></ordinate>"
                                              "</ordinates></spatial_element></s>"); },
       unified("nan", "1", "nan"), false},
      {"too large", [] { LoadElement<TKptEntitySpatial10>(Cadastral(Element(Unit("1e309", "1")))); },
       notANumber("1e309"), true},
  };
  for (const TCase& c : cases) {
    try {
      c.Load();
      // Every case must throw, so returning normally is a failure.
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
      // Conversion errors must be EConvertError, while the unified reader's wrapping error must
      // not be one.
      EXPECT_EQ(dynamic_cast<const EConvertError*>(&e) != nullptr, c.Conversion) << c.Name;
    }
  }
}

// Allocations are counted around LoadFromXml only, after the tree is built. Doubling from 500 to
// 1000 vertices may add at most one allocation, and the total stays under 30.
TEST_F(EntitySpatialTest, ReadingAllocatesNothingPerVertex) {
  auto xml = [](int aCount) {
    std::string units;
    // KPT units use a comma in X and a point in Y; for example, i = 3 gives X "3,5" and Y "-3.25".
    for (int i = 0; i < aCount; ++i) units += Unit(std::to_string(i) + ",5", std::to_string(-i) + ".25");
    std::string ordinates;
    for (int i = 0; i < aCount; ++i)
      ordinates += "<ordinate><x>" + std::to_string(i) + ".5</x><y>" + std::to_string(i) + "</y></ordinate>";
    return std::make_pair(Cadastral(Element(units)),
                          "<s><spatial_element><ordinates>" + ordinates + "</ordinates></spatial_element></s>");
  };
  auto allocations = [](const std::string& aXml, auto aSpatial) {
    TXmlText text(aXml);
    TXMLNodeRef node = text.Node();
    long before = AllocationCount();
    aSpatial->LoadFromXml(node);
    return AllocationCount() - before;
  };
  auto small = xml(500), large = xml(1000);
  long kptSmall = allocations(small.first, MakeRef<TKptEntitySpatial10>());
  long kptLarge = allocations(large.first, MakeRef<TKptEntitySpatial10>());
  long ekptSmall = allocations(small.second, MakeRef<TEKptEntitySpatial01>());
  long ekptLarge = allocations(large.second, MakeRef<TEKptEntitySpatial01>());
  // Twice the vertices cost at most one more growth of the unit list.
  EXPECT_LE(kptLarge - kptSmall, 1);
  EXPECT_LE(ekptLarge - ekptSmall, 1);
  EXPECT_LT(kptLarge, 30);
  EXPECT_LT(ekptLarge, 30);
}

// The reader of that kind on the document element of aXml: its loaded texts, or the class and message of
// what it raised. With aPacked the parser packs the units as a file's parser does; aRuns counts the runs
// of packed units in the tree.
std::string ReadSpatial(TTalmirFileType aKind, const char* aVersion, const std::string& aXml, bool aPacked,
                        int& aRuns) {
  TXmlText xml(aXml);
  // Packing is set up before Node() builds the tree, so the tree is built with the units already
  // packed.
  if (aPacked) PackSpatialUnits(xml.Parser(), aKind, aVersion);
  TXMLNodeRef node = xml.Node();
  aRuns = 0;
  // Counts ntRecords nodes at any depth. std::function lets the lambda call itself.
  const std::function<void(const TXMLNode*)> count = [&](const TXMLNode* aNode) {
    for (const TXMLNode* child : aNode->ChildNodes()) {
      if (child->NodeType() == ntRecords) ++aRuns;
      count(child);
    }
  };
  count(node.Get());
  // The reader comes from EntitySpatialClass for the kind and version, so each case can pick its
  // reader by data.
  TRef<TEntitySpatial> spatial = EntitySpatialClass(aKind, aVersion)->FCreate();
  try {
    spatial->LoadFromXml(node);
  } catch (const Exception& e) {
    // Errors are returned as text with their class, so failing reads can also be compared between
    // packed and unpacked trees.
    return std::string(dynamic_cast<const EConvertError*>(&e) ? "EConvertError: " : "Exception: ") +
           e.Message();
  }
  std::string leaves;
  for (const std::string& leaf : ModelLeaves(*spatial))
    leaves += leaf + "\n";
  return leaves;
}

// Units the file's parser packs while it builds the tree read as the elements they were: the same
// vertices, closing and errors. Circles and units that do not read stay elements between the runs.
TEST_F(EntitySpatialTest, PackedUnitsReadAsTheirElements) {
  const std::string ring = Unit("1", "2") + Unit("3", "4,5") + Unit("5", "6") + Unit("1", "2");
  const struct {
    const char* Name;
    TTalmirFileType Kind;
    const char* Version;
    std::string Xml;
    // Runs is the number of packed runs expected. A circle or a unit that does not read stays an
    // element and splits runs; for example, point, circle, point gives 2.
    int Runs;
  } cases[] = {
      {"ring", tmftKpt, "10", Cadastral(Element(ring)), 1},
      {"elements", tmftKpt, "09", Cadastral(Element(ring) + "<es:SpatialElement/>" + Element(Unit("7", "8"))),
       2},
      {"circle between points", tmftKvzu, "07",
       Cadastral(Element(Unit("0", "0") + Circle("100", "200", "5") + Unit("1", "1"))), 2},
      {"ring ending with a circle", tmftKpzu, "06",
       Cadastral(Element(Unit("105", "200") + Unit("0", "0") + Circle("100", "200", "5"))), 1},
      {"bad number", tmftKpt, "10", Cadastral(Element(Unit("1", "2") + Unit("12.5x", "3") + Unit("4", "5"))),
       2},
      {"not finite", tmftKpt, "10", Cadastral(Element(Unit("1", "2") + Unit("1e309", "3"))), 1},
      {"missing ordinate", tmftKpt, "10", Cadastral(Element(Unit("1", "2") + "<es:SpelementUnit/>")), 1},
      {"decoys", tmftKpt, "10",
       Cadastral(
           "<es:SpatialElement><es:SpelementUnit><Ordinate X=\"8\" Y=\"8\"/><es:Ordinate X=\"1\" Y=\"2\"/>"
           "</es:SpelementUnit><SpelementUnit><es:Ordinate X=\"8\" Y=\"8\"/></SpelementUnit>" +
           Unit("3", "4") + "</es:SpatialElement><SpatialElement>" + Unit("7", "7") + "</SpatialElement>"),
       2},
      {"circle without radius", tmftKpt, "08",
       "<Entity_Spatial><Spatial_Element><Spelement_Unit TypeUnit=\"Окружность\"><Ordinate X=\"100\" "
       "Y=\"200\"/>"
       "<R>5</R></Spelement_Unit><Spelement_Unit><Ordinate X=\"1,5\" "
       "Y=\"2\"/></Spelement_Unit></Spatial_Element>"
       "</Entity_Spatial>",
       1},
      {"schema", tmftSchemaParcels, "01",
       "<Entity_Spatial><Spatial_Element><Spelement_Unit><Ordinate X=\"8\" Y=\"8\"/><NewOrdinate X=\"1\" "
       "Y=\"2\"/>"
       "</Spelement_Unit><Spelement_Unit><NewOrdinate X=\"3\" "
       "Y=\"4\"/></Spelement_Unit></Spatial_Element></Entity_Spatial>",
       1},
      {"unified", tmftEKpt, "01",
       "<s><spatial_element><ordinates><ordinate><X>8</X><x>1</x><y>2</y></ordinate><ordinate><x>3</"
       "x><y>4,5</y>"
       "</ordinate></ordinates><ordinate><x>8</x><y>8</y></ordinate><ordinates><ordinate><x>1</x><y>2</y></"
       "ordinate>"
       "</ordinates></spatial_element></s>",
       2},
      {"unified bad number", tmftEKpt, "01",
       "<s><spatial_element><ordinates><ordinate><x>1</x><y>2</y></ordinate><ordinate><x>1</x><y>2 "
       "5</y></ordinate>"
       "</ordinates></spatial_element></s>",
       1},
      {"unified text in pieces", tmftEKpt, "01",
       "<s><spatial_element><ordinates><ordinate><x>1<!--c-->5</x><y>2</y></ordinate></ordinates></"
       "spatial_element></s>",
       1},
  };
  for (const auto& c : cases) {
    int runs = 0, unpackedRuns = 0;
    const std::string packed = ReadSpatial(c.Kind, c.Version, c.Xml, true, runs);
    // Packed and unpacked reads must give identical texts or errors, and the unpacked tree must
    // hold no run nodes.
    EXPECT_EQ(packed, ReadSpatial(c.Kind, c.Version, c.Xml, false, unpackedRuns)) << c.Name;
    EXPECT_EQ(runs, c.Runs) << c.Name << "\n" << packed;
    EXPECT_EQ(unpackedRuns, 0) << c.Name;
  }
}

// Rings of more vertices than the reader gathers at a time: every vertex in order, the repeated first
// one closing the ring wherever it falls, and room for no more than the units.
TEST_F(EntitySpatialTest, LongRingsReadWhole) {
  // The sizes sit at 65536, just past it, and just past twice that, so the ring spans the reader's
  // gathering batches at different offsets.
  for (const int units : {65536, 65537, 65538, 131073}) {
    for (const bool packed : {true, false}) {
      std::string xml;
      // This generates units - 1 units. The one at index units / 2 is a circle of radius 1 at (i,
      // 7), and the closing Unit("0", "0") repeats the first unit, since i = 0 gives (0, 0) as
      // well.
      for (int i = 0; i + 1 < units; ++i)
        xml += i == units / 2 ? Circle(std::to_string(i), "7", "1") : Unit(std::to_string(i), std::to_string(i % 13));
      xml = Cadastral(Element(xml + Unit("0", "0")));
      TXmlText text(xml);
      if (packed) PackSpatialUnits(text.Parser(), tmftKpt, "10");
      TRef<TEntitySpatial> spatial = EntitySpatialClass(tmftKpt, "10")->FCreate();
      spatial->LoadFromXml(text.Node());
      ASSERT_EQ(spatial->Count(), 1);
      const TContourPart& part = *spatial->Items(0);
      // The circle's unit gives two vertices, the repeated first none.
      ASSERT_EQ(part.VertexCount(), units) << units << (packed ? " packed" : "");
      EXPECT_TRUE(part.Closed());
      // Capacity may exceed the vertex count by at most one.
      EXPECT_LE(part.Capacity(), units + 1);
      for (int i = 0, v = 0; i + 1 < units; ++i, ++v) {
        // At the circle, v steps twice: its vertices are x = i - 1 and x = i + 1.
        if (i == units / 2) {
          EXPECT_EQ(part.Vertex(v).X, i - 1.0);
          EXPECT_EQ(part.Vertex(++v).X, i + 1.0);
          continue;
        }
        if (part.Vertex(v).X != i || part.Vertex(v).Y != i % 13 || part.Vertex(v).Convexity != 0) {
          ADD_FAILURE() << units << (packed ? " packed" : "") << ": vertex " << v << " is " << part.Vertex(v).X;
          // Stopping at the first wrong vertex keeps a fault from producing thousands of failures.
          break;
        }
      }
    }
  }
}

TEST_F(EntitySpatialTest, ExtentCenterAndClone) {
  TRef<TKptEntitySpatial10> spatial = MakeRef<TKptEntitySpatial10>();
  // With no part, and with one empty part, the extent centre is (0, 0).
  EXPECT_EQ(spatial->GetExtentCenter().X, 0);
  EXPECT_EQ(spatial->GetExtentCenter().Y, 0);
  spatial->Add();
  EXPECT_EQ(spatial->GetExtentCenter().X, 0);
  TXmlText xml(Cadastral(Element(Unit("10", "20") + Unit("30", "60"))));
  spatial->LoadFromXml(xml.Node());
  // After loading, the centre is the middle of the extent from (10, 20) to (30, 60), which is (20,
  // 40).
  EXPECT_EQ(spatial->GetExtentCenter().X, 20);
  EXPECT_EQ(spatial->GetExtentCenter().Y, 40);

  // The clone holds the empty part from Add and the loaded part. IsSame holds between the two, but
  // each part of the clone is a distinct object.
  TRef<TContour> clone = spatial->Clone();
  EXPECT_EQ(clone->RefCount(), 1);
  EXPECT_TRUE(clone->IsSame(spatial.Get()));
  EXPECT_NE(clone->Items(1), spatial->Items(1));
}

// Container, kind and version decide the contour numbers and the reader.
TEST_F(EntitySpatialTest, ListReadsContainersByKindAndVersion) {
  const std::string kptRing = Cadastral(Element(Unit("1", "1")));
  // The list takes Contour children and skips Other.
  std::string kptContours = "<Contours xmlns:es=\"urn:es\"><Contour NumberRecord=\"4\">" + kptRing +
                            "</Contour><Contour NumberRecord=\"5\"/><Other/></Contours>";
  const std::string oldContours =
      "<Contours><Contour Number_Record=\"7\" Definition=\":ЗУ1(1)\"><Entity_Spatial><Spatial_Element>"
      "<Spelement_Unit><Ordinate X=\"1\" Y=\"2\"/><NewOrdinate X=\"3\" Y=\"4\"/></Spelement_Unit>"
      "</Spatial_Element></Entity_Spatial><EntitySpatial/></Contour></Contours>";
  const std::string ekptOne =
      "<contours><contour><entity_spatial><spatials_elements><spatial_element><ordinates><ordinate><x>1</x><y>2</y>"
      "</ordinate></ordinates></spatial_element></spatials_elements></entity_spatial></contour></contours>";
  const std::string ekptTwo = "<contours><contour/><contour><number_pp>9</number_pp></contour><contour/></contours>";
  struct TCase {
    std::string Xml;
    TTalmirFileType Type;
    const char* Version;
    TLeaves Expected;
  } cases[] = {
      {kptContours, tmftKpt, "10", {"[0].FContourNumber=4", "[0].Parts[0]=open: 1 1", "[1].FContourNumber=5"}},
      {kptContours, tmftKpt, "09", {"[0].FContourNumber=4", "[0].Parts[0]=open: 1 1", "[1].FContourNumber=5"}},
      {kptContours, tmftKvzu, "07", {"[0].FContourNumber=4", "[0].Parts[0]=open: 1 1", "[1].FContourNumber=5"}},
      {kptContours, tmftKpzu, "06", {"[0].FContourNumber=4", "[0].Parts[0]=open: 1 1", "[1].FContourNumber=5"}},
      {kptContours, tmftKpt, "07", {}},
      {kptContours, tmftLfr, "05", {}},
      {oldContours, tmftKpt, "08", {"[0].FContourNumber=7", "[0].Parts[0]=open: 1 2"}},
      {oldContours, tmftSchemaParcels, "01", {"[0].FContourNumber=:ЗУ1(1)", "[0].Parts[0]=open: 3 4"}},
      {ekptOne, tmftEKpt, "01", {"[0].Parts[0]=open: 1 2"}},
      {ekptTwo, tmftEKpt, "01", {"[0].FContourNumber=1", "[1].FContourNumber=9", "[2].FContourNumber=3"}},
      {ekptTwo, tmftEKpt, "02", {}},
      {"<Boundaries><Boundary NumberRecord=\"2\"/></Boundaries>", tmftKpt, "10", {"[0].FContourNumber=2"}},
      {"<contours><contour NumberRecord=\"2\"/></contours>", tmftKpt, "10", {"[0].FContourNumber=2"}},
      {kptRing, tmftKpt, "10", {"[0].Parts[0]=open: 1 1"}},
      {"<Entity_Spatial><Spatial_Element/></Entity_Spatial>", tmftKpt, "08", {"[0].Parts[0]=open"}},
      {"<entity_spatial><spatial_element/></entity_spatial>", tmftEKpt, "01", {"[0].Parts[0]=open"}},
      {"<entity_spatial/>", tmftNone, "01", {}},
      {"<Contour NumberRecord=\"1\"/>", tmftKpt, "10", {}},
  };
  for (const TCase& c : cases) {
    TEntitySpatialList list;
    TXmlText xml(c.Xml);
    list.LoadFromXml(xml.Node(), c.Type, c.Version);
    // A null node appends nothing to what the first call loaded.
    list.LoadFromXml(nullptr, c.Type, c.Version);
    EXPECT_THAT(ModelLeaves(list), ElementsAreArray(c.Expected)) << c.Xml << " " << c.Version;
  }
}

} // namespace

namespace {

// The geometry queries forward to the contour helpers: a square ring with a square hole listed first.
TEST_F(EntitySpatialTest, GeometryQueriesSeeHoles) {
  TRef<TKptEntitySpatial10> spatial = MakeRef<TKptEntitySpatial10>();
  // The hole ring (4..6 by 4..6) is listed before the outer ring (0..10 by 0..20).
  TXmlText xml(Cadastral(Element(Unit("4", "4") + Unit("6", "4") + Unit("6", "6") + Unit("4", "6") + Unit("4", "4")) +
                         Element(Unit("0", "0") + Unit("10", "0") + Unit("10", "20") + Unit("0", "20") +
                                 Unit("0", "0"))));
  spatial->LoadFromXml(xml.Node());
  ASSERT_EQ(spatial->Count(), 2);

  TBooleanArray holes;
  holes.Add(true); // emptied first
  // CalcHoles empties the array and then marks the first part as a hole.
  spatial->CalcHoles(holes);
  ASSERT_EQ(holes.GetCount(), 2);
  EXPECT_TRUE(holes.GetItem(0));
  EXPECT_FALSE(holes.GetItem(1));
  // The area of 196 is the outer ring's 200 minus the hole's 4.
  EXPECT_NEAR(spatial->GetSquare(false), 196, 1e-9);
  // (2, 2) lies inside the outer ring, (5, 5) inside the hole, and (10, 5) on the outer edge.
  EXPECT_EQ(spatial->ContainsPoint(TDPoint{2, 2}, 1e-8), cprInteriorPoint);
  EXPECT_EQ(spatial->ContainsPoint(TDPoint{5, 5}, 1e-8), cprNone);
  EXPECT_EQ(spatial->ContainsPoint(TDPoint{10, 5}, 1e-8), cprBorderPoint);
  TDPoint label = spatial->GetMassCenter(false);
  TDPoint swapped = spatial->GetMassCenter(true);
  // The vertex average of the largest part that is not a hole: the outer ring, listed second.
  EXPECT_EQ(label.X, 5);
  EXPECT_EQ(label.Y, 10);
  // Passing true swaps X and Y in the result.
  EXPECT_EQ(swapped.X, label.Y);
  EXPECT_EQ(swapped.Y, label.X);
}

} // namespace
