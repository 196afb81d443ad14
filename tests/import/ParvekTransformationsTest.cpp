/*
 * Exercises the import's transformations of contours and points: the affine one that writes a
 * geometry contour into a host contour, the coordinate-system one that keeps per-point failures as
 * errors but raises when preparation fails, and the per-district one that picks a system by the
 * longest listed prefix of a cadastral number. The shift catalog turns every result into a plain X
 * offset (source parameters minus the target's 0), so each expected number can be read straight
 * off the parameters. The district list's prefix lookup, insertion and CSV line are tested last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportHostFixture.h"
#include "ShiftCatalog.h"
#include "Libraries/CoordinateSystems/ContourTransformers.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "import/CsDataList.h"
#include "import/ParvekTransformations.h"

namespace {

// A closed triangle with an arc and an open line.
TRef<TContour> TwoParts() {
  // Two parts give the tests both a closed part and an open one. The third vertex values 0.5 and
  // -1 pass through every transformation here unchanged.
  TRef<TContour> contour = MakeRef<TContour>();
  TContourPart* ring = contour->Add();
  ring->AddVertex(10, 20, 0);
  ring->AddVertex(30, 20, 0.5);
  ring->AddVertex(30, 40, 0);
  ring->SetClosed(true);
  TContourPart* line = contour->Add();
  line->AddVertex(-1, 2, 0);
  line->AddVertex(3, 4, -1);
  return contour;
}

// "closed:(x y c)(x y c)..." per part of a host contour.
std::vector<std::string> Written(IKorvanContour& aContour) {
  std::vector<std::string> parts;
  for (int32_t i = 0; i < aContour.PartCount(); ++i) {
    TRef<IKorvanContourPart> part = aContour.Part(i);
    // Closed() is printed as a number, so a closed part shows as -1 and an open one as 0 in the
    // expected strings.
    std::string text = std::to_string(part->Closed()) + ":";
    for (int32_t j = 0; j < part->VertexCount(); ++j) {
      double x, y, c;
      // Vertex fills x, y and the third value (the convexity) through its out parameters.
      part->Vertex(j, x, y, c);
      text += "(" + FloatToStrGeneral(x) + " " + FloatToStrGeneral(y) + " " + FloatToStrGeneral(c) + ")";
    }
    parts.push_back(text);
  }
  return parts;
}

class ParvekTransformationsTest : public ImportHostFixture {};

TEST_F(ParvekTransformationsTest, AffineContourIntoHostContour) {
  struct Case {
    const char* Name;
    bool Translate;
    bool Swap;
    bool Append;
    std::vector<std::string> Expected;
  } cases[] = {
      {"identity", false, false, false, {"-1:(10 20 0)(30 20 0.5)(30 40 0)", "0:(-1 2 0)(3 4 -1)"}},
      // The swap follows the transformation and leaves the convexities alone.
      {"identity swapped", false, true, false, {"-1:(20 10 0)(20 30 0.5)(40 30 0)", "0:(2 -1 0)(4 3 -1)"}},
      {"shifted swapped", true, true, false, {"-1:(20 11 0)(20 31 0.5)(40 31 0)", "0:(2 0 0)(4 4 -1)"}},
      {"appended", false, false, true, {"-1:(7 7 0)", "-1:(10 20 0)(30 20 0.5)(30 40 0)", "0:(-1 2 0)(3 4 -1)"}},
  };
  // Each case starts from a host holding one closed part at (7, 7). Without Append that part is
  // gone afterwards; with Append it stays first, ahead of the two written parts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<IKorvanContour> host = NewContour();
    TRef<IKorvanContourPart> existing = host->AddPart(-1);
    existing->SetClosed(KorvanTrue);
    existing->AddVertex(-1, 7, 7, 0);

    TAffineTransformation transformation;
    TCoordSpace space;
    CoordSpaceInit(space);
    // CoordSpaceTranslate by (1, 0) moves x by one before the swap, so (10, 20) becomes (11, 20)
    // and then (20, 11), and (-1, 2) becomes (0, 2) and then (2, 0).
    if (c.Translate) CoordSpaceTranslate(space, 1, 0);
    transformation.Initialize(space);
    transformation.GeometryContourToKorvanContour(*TwoParts(), *host, c.Swap, c.Append);
    EXPECT_EQ(Written(*host), c.Expected);
    EXPECT_FALSE(transformation.HasErrors());
  }
}

TEST_F(ParvekTransformationsTest, CoordinateSystemFailuresAreKeptNotRaised) {
  TShiftCatalog catalog;
  TCsTransformation transformation;
  // Source offset 1000 against the target's 0 gives dx = 1000, so (10, 20) goes to (1010, 20). The
  // point (-1, 2) has a negative X, so TShiftTransformation refuses it.
  transformation.Initialize(catalog.FCatalog, Shift("Местная", "1000"), catalog.FTarget);

  TRef<IKorvanContour> host = NewContour();
  transformation.GeometryContourToKorvanContour(*TwoParts(), *host, false, false);
  // The vertex that failed is written as it was; the others are transformed.
  EXPECT_EQ(Written(*host), (std::vector<std::string>{"-1:(1010 20 0)(1030 20 0.5)(1030 40 0)",
                                                      "0:(-1 2 0)(1003 4 -1)"}));
  EXPECT_TRUE(transformation.HasErrors());
  // The failure names the point that failed, the library's reason after it.
  EXPECT_EQ(transformation.LastError(), "Не удается трансформировать точку (-1, 2): Точка вне области");

  // The next contour starts without the error.
  TRef<TContour> good = MakeRef<TContour>();
  good->Add()->AddVertex(1, 1, 0);
  // The same transformation object is reused. HasErrors turning false shows the error state
  // belongs to one contour call, and because Append is false the host's earlier parts are
  // replaced.
  transformation.GeometryContourToKorvanContour(*good, *host, false, false);
  EXPECT_FALSE(transformation.HasErrors());
  EXPECT_EQ(Written(*host), (std::vector<std::string>{"0:(1001 1 0)"}));

  // A rectangle goes through both corners, so (1, 2)-(3, 4) has each X shifted by 1000.
  const TDRect r = transformation.Transform(DRectMake(1, 2, 3, 4));
  EXPECT_TRUE(DRectSame(r, DRectMake(1001, 2, 1003, 4)));
}

TEST(CsTransformation, PreparationFailuresRaise) {
  TShiftCatalog catalog;
  TCsTransformation transformation;
  // The parameters "broken" make the provider refuse to create the transformation. Initialize
  // turns that refusal into an exception instead of a kept error.
  EXPECT_THROW(transformation.Initialize(catalog.FCatalog, Shift("Сломанная", "broken"), catalog.FTarget),
               ECoordinateSystemTransformerError);
  // Not prepared: nothing is transformed silently.
  EXPECT_THROW(transformation.Transform(TDPoint{1, 1}), EAssertionFailed);
  // The transformer's domain modes read dmWarn even after the failed preparation.
  EXPECT_EQ(transformation.Transformer().SourceDomainMode(), dmWarn);
  EXPECT_EQ(transformation.Transformer().TargetDomainMode(), dmWarn);
}

// Rows "77" and "77:01" over a default source with the offset 100.
struct TDistrictSetup {
  TShiftCatalog Catalog;
  TCsDataList Rows;
  TCustomTransformation Transformation;

  TDistrictSetup() {
    // With the default source's 100, the rows' offsets 700 and 7100 turn the input X of 1 into
    // 701, 7101 and, for no row, 101.
    Rows.Add(MakeRef<TCsData>("77", Shift("Зона 77", "700")).Get());
    Rows.Add(MakeRef<TCsData>("77:01", Shift("Зона 77:01", "7100")).Get());
    Transformation.Initialize(&Rows, Catalog.FCatalog, Shift("Исходная", "100"), Catalog.FTarget);
  }

  double X(const std::string& aCadNum) {
    // The cadastral number set here selects the row whose system the following Transform uses.
    Transformation.SetCurCadNum(aCadNum);
    return Transformation.Transform(TDPoint{1, 1}).X;
  }
};

TEST(CustomTransformation, SystemOfTheLongestListedPrefix) {
  TDistrictSetup setup;
  struct Case {
    const char* CadNum;
    double X;
  } cases[] = {
      {"77:01:0001001:5", 7101}, {"77:02:0001001:5", 701}, {"77:01", 7101},
      // A number without a row goes back to the default source, whatever came before it.
      {"50:01:0001001:1", 101},  {"77:01:1:1", 7101},      {"", 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CadNum);
    // For example, "77:02:…" has no "77:02" row, so row "77" gives 1 + 700 = 701. "50:…" and ""
    // match no row and fall back to the default source, giving 101 even right after a "77:01"
    // number.
    EXPECT_EQ(setup.X(c.CadNum), c.X);
  }
  // Row "77" points at the very object the transformation's Transformer() returns.
  EXPECT_EQ(setup.Rows.GetItems(0)->Transformer(), &setup.Transformation.Transformer());
}

TEST(CustomTransformation, RowsOfOneSystemShareOnePreparation) {
  TShiftCatalog catalog;
  TCsDataList rows;
  rows.Add(MakeRef<TCsData>("77:01", Shift("MSK-77 Zone", "700")).Get());
  rows.Add(MakeRef<TCsData>("77:02", Shift("msk-77 zone", "700")).Get());
  {
    TCustomTransformation transformation;
    transformation.Initialize(&rows, catalog.FCatalog, Shift("Исходная", "100"), catalog.FTarget);
    // Initialize makes one request. The two rows differ only in the case of their caption and
    // share offset 700, so all four numbers together cost just one more request.
    EXPECT_EQ(catalog.FProvider->FRequests, 1);
    for (const char* cadNum : {"77:01:1:1", "77:02:1:1", "77:01:1:2", "77:02:1:2"}) {
      transformation.SetCurCadNum(cadNum);
      EXPECT_EQ(transformation.Transform(TDPoint{1, 1}).X, 701);
    }
    EXPECT_EQ(catalog.FProvider->FRequests, 2);
    EXPECT_NE(rows.GetItems(1)->Transformer(), nullptr);
  }
  // The rows outlive the transformation and forget its transformer.
  EXPECT_EQ(rows.GetItems(0)->Transformer(), nullptr);
  EXPECT_EQ(rows.GetItems(1)->Transformer(), nullptr);
}

TEST_F(ParvekTransformationsTest, DistrictWithoutTransformationRaisesForEveryObject) {
  TDistrictSetup setup;
  setup.Rows.Add(MakeRef<TCsData>("50", Shift("Сломанная", "broken")).Get());
  TRef<IKorvanContour> host = NewContour();
  // Two attempts show a district whose system cannot be prepared raises again for each object,
  // rather than being skipped after the first failure.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    setup.Transformation.SetCurCadNum("50:01:1:1");
    EXPECT_THROW(setup.Transformation.GeometryContourToKorvanContour(*TwoParts(), *host, false, false),
                 ECoordinateSystemTransformerError);
  }
  // The failed district leaves the others working: "77:02:1:1" still uses row "77".
  EXPECT_EQ(setup.X("77:02:1:1"), 701);
}

TEST(CsDataList, FindByLongestPrefix) {
  auto rowsOf = [](std::initializer_list<const char*> aPrefixes) {
    auto rows = std::make_unique<TCsDataList>();
    for (const char* prefix : aPrefixes) rows->Add(MakeRef<TCsData>(prefix, Shift(prefix, "0")).Get());
    return rows;
  };
  struct Case {
    std::initializer_list<const char*> Rows;
    const char* CadNum;
    const char* Found; // nullptr: none
    int32_t Index;
  } cases[] = {
      {{"77", "77:01"}, "77:01:0001001:5", "77:01", 1},
      {{"77"}, "77:01:0001001:5", "77", 0},
      {{"77:0"}, "77:01:0001001:5", nullptr, 0},
      {{"77"}, "", nullptr, 0},
      {{"77:01", "77:01:0001001:5"}, "77:01:0001001:5", "77:01:0001001:5", 1},
      // ASCII letters compare ignoring case; the earliest of equal prefixes wins.
      {{"AB", "ab:1"}, "AB:1:2", "ab:1", 1},
      {{"77:01", "77", "77:01"}, "77:01:5", "77:01", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CadNum);
    auto rows = rowsOf(c.Rows);
    // Find takes the longest row prefix that matches whole ':'-separated pieces of the number,
    // comparing ASCII letters without case. "77:0" finds nothing in "77:01:0001001:5" although it
    // is its textual start, and an empty number finds nothing.
    const TCsData* found = rows->Find(c.CadNum);
    if (!c.Found) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->CadNumber(), c.Found);
      // Comparing the pointer with Items(c.Index) tells which of two equal prefixes was returned.
      EXPECT_EQ(found, rows->Items(c.Index));
    }
  }
}

TEST(CsDataList, InsertBeyondTheCountAppends) {
  TCsDataList rows;
  for (const char* prefix : {"a", "b", "c"}) rows.Add(MakeRef<TCsData>(prefix, Shift(prefix, "0")).Get());
  // Position 10 lies past the three items, so "d" is appended; position 0 then puts "z" first,
  // giving "zabcd".
  rows.Insert(10, MakeRef<TCsData>("d", Shift("d", "0")).Get());
  rows.Insert(0, MakeRef<TCsData>("z", Shift("z", "0")).Get());
  std::string order;
  for (const TCsData* row : rows) order += row->CadNumber();
  EXPECT_EQ(order, "zabcd");
}

TEST(CsData, CsvLine) {
  const TCoordinateReferenceDef def = Shift("МСК-77", "100");
  // The prefix is wrapped in quotes and joined by a comma to the definition's own CSV text.
  EXPECT_EQ(TCsData("77", def).ToCsv(), "\"77\"," + def.ToCSV());
  // A quote inside the prefix is written as it is, not doubled.
  EXPECT_EQ(TCsData("7\"7", def).ToCsv(), "\"7\"7\"," + def.ToCSV());
}

} // namespace
