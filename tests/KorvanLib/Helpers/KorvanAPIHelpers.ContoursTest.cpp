/*
 * Tests the two contour converters against a fake host contour. ContourToShape is expected to
 * clear the host contour, then add each part at index -1, clear that part, set its closed flag and
 * append its vertices at index -1. ShapeToContour is expected to replace every part of the library
 * contour with the host's parts, keeping convexities and reading any nonzero closed flag as
 * closed. The fake contour and its parts write every call into one shared log, so the tests can
 * check the exact order of calls.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Contours.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Libraries/QelLib/geometry/Contours.h"
#include "platform/korvan/Korvan_TLB.h"

namespace {

// One vertex as the fake host stores it; the convexity is kept exactly as it was passed.
struct THostVertex {
  double X, Y, Convexity;
};

// A host contour part that keeps its vertices and a log of the calls it gets.
class TFakePart : public TRefObject, public IKorvanContourPart {
public:
  // The log is shared with the owning contour, so part calls and contour calls land in one list in
  // the order they were made.
  explicit TFakePart(std::shared_ptr<std::vector<std::string>> aLog) : FLog(std::move(aLog)) {}

  TKorvanBool Closed() override { return FClosed; }
  // The flag is logged as a number, so the expected log shows a closed part arriving as -1 and an
  // open one as 0.
  void SetClosed(TKorvanBool aClosed) override {
    FClosed = aClosed;
    FLog->push_back("SetClosed " + std::to_string(aClosed));
  }
  int32_t VertexCount() override { return static_cast<int32_t>(FVertices.size()); }
  void Vertex(int32_t anIndex, double& anX, double& anY, double& aConvexity) override {
    const THostVertex& v = FVertices.at(static_cast<size_t>(anIndex));
    anX = v.X;
    anY = v.Y;
    aConvexity = v.Convexity;
  }
  // The index is logged but ignored; the vertex is always appended. The fake therefore only models
  // appending, which is what the converter does with -1.
  void AddVertex(int32_t anIndex, double anX, double anY, double aConvexity) override {
    FLog->push_back("AddVertex " + std::to_string(anIndex));
    FVertices.push_back({anX, anY, aConvexity});
  }
  void Clear() override {
    FLog->push_back("Part.Clear");
    FVertices.clear();
  }

  // Public so the tests can seed and inspect the state directly without calls that would appear in
  // the log.
  TKorvanBool FClosed = 0;
  std::vector<THostVertex> FVertices;

private:
  std::shared_ptr<std::vector<std::string>> FLog;
};

class TFakeContour : public TRefObject, public IKorvanContour {
public:
  int32_t PartCount() override { return static_cast<int32_t>(FParts.size()); }
  // at() throws std::out_of_range for an index outside the parts.
  TRef<IKorvanContourPart> Part(int32_t anIndex) override { return FParts.at(static_cast<size_t>(anIndex)).Get(); }
  TRef<IKorvanContourPart> AddPart(int32_t anIndex) override {
    FLog->push_back("AddPart " + std::to_string(anIndex));
    FParts.push_back(MakeRef<TFakePart>(FLog));
    return FParts.back().Get();
  }
  void Clear() override {
    FLog->push_back("Clear");
    FParts.clear();
  }
  void Bounds(double& anX1, double& anY1, double& anX2, double& anY2) override { anX1 = anY1 = anX2 = anY2 = 0; }

  // Seeds a host part without logging it, so the log holds only the calls made by the converter
  // under test.
  TFakePart& AddHostPart(TKorvanBool aClosed, std::vector<THostVertex> aVertices) {
    FParts.push_back(MakeRef<TFakePart>(FLog));
    FParts.back()->FClosed = aClosed;
    FParts.back()->FVertices = std::move(aVertices);
    return *FParts.back();
  }

  // Created once for each contour and handed to every part it adds.
  std::shared_ptr<std::vector<std::string>> FLog = std::make_shared<std::vector<std::string>>();
  std::vector<TRef<TFakePart>> FParts;
};

} // namespace

TEST(ContourConversionTest, ClosedPartWithArcGoesToTheHostAndBack) {
  TRef<TContour> contour = MakeRef<TContour>();
  TContourPart* ring = contour->Add();
  ring->AddVertex(0, 0, 0);
  ring->AddVertex(4, 0, 0);
  ring->AddVertex(4, 3, 1);
  ring->AddVertex(0, 3, 0);
  ring->SetClosed(true);
  TContourPart* line = contour->Add();
  line->AddVertex(10, 10, 0);
  line->AddVertex(12, 11, -0.25);

  TRef<TFakeContour> host = MakeRef<TFakeContour>();
  // A stale host part that the leading Clear must remove; afterwards only the two converted parts
  // may remain.
  host->AddHostPart(-1, {{7, 7, 0}});
  ContourToShape(*contour, *host);

  const std::vector<std::string> expectedLog = {
      "Clear",       "AddPart -1",  "Part.Clear",  "SetClosed -1", "AddVertex -1", "AddVertex -1",
      "AddVertex -1", "AddVertex -1", "AddPart -1", "Part.Clear",   "SetClosed 0",  "AddVertex -1",
      "AddVertex -1"};
  EXPECT_EQ(*host->FLog, expectedLog);
  ASSERT_EQ(host->PartCount(), 2);
  // The third vertex of the ring carries the arc convexity 1, and the straight edges carry 0; both
  // must reach the host unchanged.
  const std::vector<THostVertex>& vertices = host->FParts[0]->FVertices;
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[2].X, 4);
  EXPECT_EQ(vertices[2].Y, 3);
  EXPECT_EQ(vertices[2].Convexity, 1);
  EXPECT_EQ(vertices[1].Convexity, 0);
  EXPECT_EQ(host->FParts[1]->FVertices[1].Convexity, -0.25);

  TRef<TContour> back = MakeRef<TContour>();
  // A stale vertex at 99,99 that the conversion back must drop, so the result has exactly the two
  // original parts.
  back->Add()->AddVertex(99, 99, 0);
  ShapeToContour(*host, *back);
  ASSERT_EQ(back->Count(), 2);
  for (int32_t p = 0; p < contour->Count(); ++p) {
    const TContourPart& expected = *contour->GetItem(p);
    const TContourPart& actual = *back->GetItem(p);
    EXPECT_EQ(actual.Closed(), expected.Closed()) << p;
    ASSERT_EQ(actual.VertexCount(), expected.VertexCount()) << p;
    for (int32_t v = 0; v < expected.VertexCount(); ++v) {
      EXPECT_EQ(actual.Vertex(v).X, expected.Vertex(v).X);
      EXPECT_EQ(actual.Vertex(v).Y, expected.Vertex(v).Y);
      EXPECT_EQ(actual.Vertex(v).Convexity, expected.Vertex(v).Convexity);
    }
  }
}

TEST(ContourConversionTest, EmptyContourClearsTheHostContour) {
  TRef<TFakeContour> host = MakeRef<TFakeContour>();
  host->AddHostPart(0, {{1, 1, 0}, {2, 2, 0}});
  ContourToShape(*MakeRef<TContour>(), *host);
  EXPECT_EQ(host->PartCount(), 0);
  EXPECT_EQ(*host->FLog, std::vector<std::string>{"Clear"});
}

// Flags 1, -1 and 5 must all read as closed and 0 as open; parts without vertices still become
// parts.
TEST(ContourConversionTest, HostClosedFlagsAndEmptyParts) {
  TRef<TFakeContour> host = MakeRef<TFakeContour>();
  const std::vector<TKorvanBool> flags = {1, -1, 0, 5};
  for (TKorvanBool flag : flags) host->AddHostPart(flag, {});
  host->FParts[2]->FVertices = {{1, 2, 0.5}};
  TRef<TContour> contour = MakeRef<TContour>();
  ShapeToContour(*host, *contour);
  ASSERT_EQ(contour->Count(), int32_t(flags.size()));
  for (size_t i = 0; i < flags.size(); ++i)
    EXPECT_EQ(contour->GetItem(int32_t(i))->Closed(), flags[i] != 0) << i;
  EXPECT_EQ(contour->GetItem(0)->VertexCount(), 0);
  ASSERT_EQ(contour->GetItem(2)->VertexCount(), 1);
  EXPECT_EQ(contour->GetItem(2)->Vertex(0).Convexity, 0.5);
}
