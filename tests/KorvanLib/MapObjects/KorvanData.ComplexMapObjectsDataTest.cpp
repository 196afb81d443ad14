#include "KorvanLib/MapObjects/KorvanData.ComplexMapObjectsData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KorvanLib/Serial/DataVersions.h"
#include "platform/rtl/Classes.h"

namespace {

// Little-endian bytes assembled by hand, independent of the stream helpers under test.
class TBytes {
public:
  TBytes& U8(uint8_t v) {
    FBytes.push_back(v);
    return *this;
  }
  TBytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  TBytes& I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return U8(u & 0xFF).U8((u >> 8) & 0xFF).U8((u >> 16) & 0xFF).U8(u >> 24);
  }
  TBytes& F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  TBytes& Point(double x, double y) { return F64(x).F64(y); }
  // A 13-byte id field: length byte, the text, zero padding.
  TBytes& Id(const std::string& aText) {
    U8(static_cast<uint8_t>(aText.size()));
    for (char c : aText) U8(static_cast<uint8_t>(c));
    for (size_t i = aText.size(); i < 12; ++i) U8(0);
    return *this;
  }
  TBytes& Append(const TBytes& anOther) {
    FBytes.insert(FBytes.end(), anOther.FBytes.begin(), anOther.FBytes.end());
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return FBytes; }

private:
  std::vector<uint8_t> FBytes;
};

const std::string kObjectId = "00010000002A";
const std::string kStyleId = "0002000000FF";

// The packed path of a closed triangle-less part: move (1, 2), line (3, 4), close by line.
TBytes PackedPath() {
  TBytes b;
  b.I32(32).Point(1, 2).Point(3, 4);
  b.I32(5).U8(0).U8(1).U8(1).U8(1).U8(3);
  return b;
}

// A current-layout sector of one object with one shape.
TBytes GoldenSector() {
  TBytes b;
  b.U16(0xFFF3).U16(284).U16(1);
  b.Id(kObjectId).F64(1).F64(2).F64(3).F64(4);
  b.U16(1).Append(PackedPath()).Id(kStyleId);
  return b;
}

TRef<TComplexSectorData> SampleSector() {
  TRef<TComplexSectorData> sector = MakeRef<TComplexSectorData>();
  TRef<TComplexMapObjectData> object = MakeRef<TComplexMapObjectData>();
  object->ID = StrToBinId(kObjectId);
  object->Bounds = TDRect{1, 2, 3, 4};
  TRef<TComplexShapeData> shape = MakeRef<TComplexShapeData>();
  shape->StyleID = StrToBinId(kStyleId);
  shape->Contour().AddMoveTo(TDPoint{1, 2});
  shape->Contour().AddLineTo(TDPoint{3, 4});
  shape->Contour().AddCloseByLine();
  object->Shapes().Add(shape.Get());
  sector->MapObjects().Add(object.Get());
  return sector;
}

std::vector<uint8_t> Save(const TComplexSectorData& aSector) {
  TMemoryStream stream;
  aSector.SaveToStream(stream);
  return stream.Bytes();
}

struct TCmd {
  TCommandType Type;
  double X;
  double Y;
  double Convexity;
};

void ExpectCommands(const TComplexContour& aContour, const std::vector<TCmd>& anExpected) {
  ASSERT_EQ(aContour.CommandCount(), static_cast<int32_t>(anExpected.size()));
  for (size_t i = 0; i < anExpected.size(); ++i) {
    const TContourCommand c = aContour.GetCom(static_cast<int32_t>(i));
    SCOPED_TRACE(i);
    EXPECT_EQ(c.CommandType, anExpected[i].Type);
    if (c.CommandType == ctCloseByLine) continue;
    if (c.CommandType != ctCloseByArc) {
      EXPECT_NEAR(c.Point.X, anExpected[i].X, 1e-9);
      EXPECT_NEAR(c.Point.Y, anExpected[i].Y, 1e-9);
    }
    if (c.CommandType == ctArcTo || c.CommandType == ctCloseByArc) {
      EXPECT_DOUBLE_EQ(c.Convexity, anExpected[i].Convexity);
    }
  }
}

// Reads aBytes as a shape list of the given version; the one shape's contour.
TRef<TComplexShapeData> ReadOneShape(const TBytes& aShapeRecord, uint16_t aVersion) {
  TBytes b;
  b.U16(1).Append(aShapeRecord);
  TMemoryStream stream(b.Get());
  TComplexShapeDataList list;
  list.LoadFromStream(stream, aVersion);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(list.Count(), 1);
  return TRef<TComplexShapeData>(list.GetItem(0));
}

} // namespace

TEST(ComplexSectorStream, WritesTheGoldenLayout) {
  EXPECT_EQ(Save(*SampleSector()), GoldenSector().Get());
}

TEST(ComplexSectorStream, ReadsTheGoldenLayoutWithoutShapeIds) {
  TMemoryStream stream(GoldenSector().Get());
  TRef<TComplexSectorData> sector = MakeRef<TComplexSectorData>();
  DataVersion = 300;
  sector->LoadFromStream(stream);
  EXPECT_EQ(DataVersion, 300);
  DataVersion = CurrentDataVersion;
  ASSERT_EQ(sector->MapObjects().Count(), 1);
  const TComplexMapObjectData* object = sector->MapObjects().GetItem(0);
  EXPECT_EQ(BinIdToStr(object->ID), kObjectId);
  ASSERT_EQ(object->Shapes().Count(), 1);
  const TComplexShapeData* shape = object->Shapes().GetItem(0);
  EXPECT_TRUE(shape->ID.IsEmpty());
  EXPECT_EQ(BinIdToStr(shape->StyleID), kStyleId);
  ExpectCommands(shape->Contour(), {{ctMoveTo, 1, 2, 0}, {ctLineTo, 3, 4, 0}, {ctCloseByLine, 0, 0, 0}});
  EXPECT_TRUE(sector->IsEqual(SampleSector().Get()));
}

TEST(ComplexSectorStream, RoundTripComparesEqualButForShapeIds) {
  TRef<TComplexSectorData> sector = SampleSector();
  TRef<TComplexMapObjectData> second = MakeRef<TComplexMapObjectData>();
  second->ID = StrToBinId("000300000001");
  second->Bounds = TDRect{-5, -6, 50, 60};
  for (int i = 0; i < 2; ++i) {
    TRef<TComplexShapeData> shape = MakeRef<TComplexShapeData>();
    shape->ID = StrToBinId("00040000000" + std::to_string(i + 1));  // not in the stream form
    shape->Contour().AddCircleSegment(TDPoint{10.0 * i, 7}, 3, true);
    shape->Contour().AddMoveTo(TDPoint{0, 0});
    shape->Contour().AddArcTo(TDPoint{4, 0}, 0.5);
    second->Shapes().Add(shape.Get());
  }
  sector->MapObjects().Add(second.Get());

  TMemoryStream stream(Save(*sector));
  TRef<TComplexSectorData> read = MakeRef<TComplexSectorData>();
  read->LoadFromStream(stream);
  read->UnPack();
  EXPECT_FALSE(read->IsEqual(sector.Get()));
  for (TComplexShapeData* shape : second->Shapes()) shape->ID = TBinId();
  EXPECT_TRUE(read->IsEqual(sector.Get()));
  EXPECT_EQ(Save(*read), Save(*sector));
}

TEST(ComplexSectorStream, WithoutMagicReadsFromWhereTheRecordBeganAsOldestVersion) {
  // Polygon of the oldest layout: kind word, closed without a flag byte; objects carry 16 extra bytes.
  TBytes b;
  b.U8(0xAA);  // bytes of something else before the record
  b.U16(1).Id("").Point(0, 0).Point(1, 1);
  for (int i = 0; i < 16; ++i) b.U8(0x5C);
  b.U16(1).U16(2).U16(2).Point(0, 0).Point(1, 1).Id("");
  TMemoryStream stream(b.Get());
  stream.SetPosition(1);
  TComplexSectorData sector;
  sector.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(DataVersion, CurrentDataVersion);
  ASSERT_EQ(sector.MapObjects().Count(), 1);
  ExpectCommands(sector.MapObjects().GetItem(0)->Shapes().GetItem(0)->Contour(),
                 {{ctLineTo, 0, 0, 0}, {ctLineTo, 1, 1, 0}, {ctCloseByLine, 0, 0, 0}});
}

TEST(ComplexShapeStream, OlderShapeKinds) {
  struct TCase {
    const char* Name;
    uint16_t Version;
    TBytes Record;
    std::vector<TCmd> Expected;
  };
  std::vector<TCase> cases = {
      {"polygon 257 open by flag",
       257,
       TBytes().U16(2).U16(2).Point(0, 0).Point(5, 0).U8(0).Id(""),
       {{ctLineTo, 0, 0, 0}, {ctLineTo, 5, 0, 0}}},
      {"polyline 264 closed by flag",
       264,
       TBytes().U16(1).U16(1).Point(2, 3).U8(1).Id(""),
       {{ctLineTo, 2, 3, 0}, {ctCloseByLine, 0, 0, 0}}},
      {"polyline 256 open", 256, TBytes().U16(1).U16(1).Point(2, 3).Id(""), {{ctLineTo, 2, 3, 0}}},
      {"point", 260, TBytes().U16(4).Point(7, 8).Id(""), {{ctMoveTo, 7, 8, 0}}},
      {"circle",
       264,
       TBytes().U16(5).Point(10, 20).F64(5).Id(""),
       {{ctMoveTo, 5, 20, 0}, {ctArcTo, 15, 20, 1}, {ctCloseByArc, 0, 0, 1}}},
      // Origin (100, 200), scale 2, angle 0, local rectangle (1, 1)-(6, 4): P0 (100, 200), P1 (102, 202),
      // P2 (112, 202); the frame on P0->P1 puts the second corner at (107, 197).
      {"rectangle 260",
       260,
       TBytes().U16(7).Point(100, 200).F64(2).U16(0).F64(0).Point(1, 1).Point(6, 4).Id(""),
       {{ctMoveTo, 112, 202, 0},
        {ctLineTo, 107, 197, 0},
        {ctLineTo, 102, 202, 0},
        {ctLineTo, 100, 200, 0},
        {ctCloseByLine, 0, 0, 0}}},
      // From 261 on the four points come as a contour; its close command is not one of them.
      {"rectangle 264 of four points and a close",
       264,
       TBytes()
           .U16(7)
           .I32(64)
           .Point(0, 0)
           .Point(4, 0)
           .Point(5, 3)
           .Point(0, 3)
           .I32(5)
           .U8(0)
           .U8(1)
           .U8(1)
           .U8(3)
           .U8(3)
           .Id(""),
       {{ctMoveTo, 5, 3, 0},
        {ctLineTo, 4, 3, 0},
        {ctLineTo, 4, 0, 0},
        {ctLineTo, 0, 0, 0},
        {ctCloseByLine, 0, 0, 0}}},
      {"packed 265 without kind",
       265,
       TBytes().Append(PackedPath()).Id(kStyleId),
       {{ctMoveTo, 1, 2, 0}, {ctLineTo, 3, 4, 0}, {ctCloseByLine, 0, 0, 0}}},
      {"packed 264 with kind 6",
       264,
       TBytes().U16(6).Append(PackedPath()).Id(""),
       {{ctMoveTo, 1, 2, 0}, {ctLineTo, 3, 4, 0}, {ctCloseByLine, 0, 0, 0}}},
      // A kind the reader does not know leaves the contour empty; the style id follows the kind word.
      {"unknown kind 3", 260, TBytes().U16(3).Id(kStyleId), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TComplexShapeData> shape = ReadOneShape(c.Record, c.Version);
    ExpectCommands(shape->Contour(), c.Expected);
  }
}

// The older shape layouts, a shape's style id and a shape list's count are plain reads: a record cut
// among them takes what the bytes hold (zeros for the rest) and raises nothing.
TEST(ComplexShapeStream, PlainReadsTakeWhatTheBytesHold) {
  const TRef<TComplexShapeData> polyline = ReadOneShape(TBytes().U16(1).U16(3).Point(2, 3), 260);
  ExpectCommands(polyline->Contour(), {{ctLineTo, 2, 3, 0}, {ctLineTo, 0, 0, 0}, {ctLineTo, 0, 0, 0}});
  EXPECT_TRUE(polyline->StyleID.IsEmpty());
  const TRef<TComplexShapeData> packed = ReadOneShape(TBytes().Append(PackedPath()).U8(0), 284);
  EXPECT_EQ(packed->Contour().CommandCount(), 3);
  EXPECT_TRUE(packed->StyleID.IsEmpty());
  TMemoryStream empty((std::vector<uint8_t>()));
  TComplexShapeDataList list;
  list.LoadFromStream(empty, 284);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ComplexShapeStream, CurrentFormReaderIgnoresTheVersion) {
  TMemoryStream stream(TBytes().U16(1).Append(PackedPath()).Id(kStyleId).Get());
  DataVersion = 256;
  TComplexShapeDataList list;
  list.LoadCurrentFromStream(stream);
  DataVersion = CurrentDataVersion;
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->Contour().CommandCount(), 3);
}

TEST(ComplexShapeStream, ShapesReadAreAppendedAndAFailureKeepsThoseBeforeIt) {
  struct TCase {
    const char* Name;
    uint16_t Version;
    TBytes Record;
    const char* Message;
    int32_t Appended; // the shapes the list gains, read before any failure
  };
  std::vector<TCase> cases = {
      {"one shape", 284, TBytes().U16(1).Append(PackedPath()).Id(""), "<no exception>", 1},
      {"id length above 12", 284, TBytes().U16(1).Append(PackedPath()).U8(13).I32(0).I32(0).I32(0),
       "Invalid identifier length: 13", 0},
      // a negative count cannot be reserved
      {"negative count", 284, TBytes().U16(0xFFFF), "List capacity out of bounds (-1)", 0},
      // the shapes are read until the bytes end
      {"count beyond the bytes", 284, TBytes().U16(2).Append(PackedPath()).Id(""), "Stream read error", 1},
      {"bad id text", 284, TBytes().U16(1).Append(PackedPath()).Id("ZZZZ"), "Invalid identifier: [ZZZZ]", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TComplexShapeDataList list;
    TRef<TComplexShapeData> kept = MakeRef<TComplexShapeData>();
    list.Add(kept.Get());
    TMemoryStream stream(c.Record.Get());
    std::string message = "<no exception>";
    try {
      list.LoadFromStream(stream, c.Version);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.Message);
    ASSERT_EQ(list.Count(), 1 + c.Appended);
    EXPECT_EQ(list.GetItem(0), kept.Get());
    for (int32_t i = 1; i < list.Count(); ++i) EXPECT_GT(list.GetItem(i)->Contour().CommandCount(), 0) << i;
  }
}

// A shape read on its own reads into itself: its contour (emptied first, whatever the layout), then its
// style id, so a style id that does not read leaves the new contour and the old style id.
TEST(ComplexShapeStream, AShapeReadOnItsOwnKeepsTheContourReadBeforeAFailure) {
  struct TCase {
    const char* Name;
    uint16_t Version;  // 0: the current-form reader
    TBytes Record;
    const char* Message;
    std::vector<TCmd> Contour;
  };
  const std::vector<TCmd> packed = {{ctMoveTo, 1, 2, 0}, {ctLineTo, 3, 4, 0}, {ctCloseByLine, 0, 0, 0}};
  const std::vector<TCase> cases = {
      {"bad id text", 284, TBytes().Append(PackedPath()).Id("ZZZZ"), "Invalid identifier: [ZZZZ]", packed},
      {"current form", 0, TBytes().Append(PackedPath()).U8(13), "Invalid identifier length: 13", packed},
      {"older polyline", 260, TBytes().U16(1).U16(1).Point(2, 3).U8(0).Id("1"), "Invalid identifier: [1]",
       {{ctLineTo, 2, 3, 0}}},
      {"unknown kind", 260, TBytes().U16(9).Id("12"), "Invalid identifier: [12]", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TComplexShapeData shape;
    shape.Contour().AddMoveTo(TDPoint{9, 9});
    shape.StyleID = StrToBinId(kStyleId);
    TMemoryStream stream(c.Record.Get());
    std::string message = "<no exception>";
    try {
      if (c.Version == 0) shape.LoadCurrentFromStream(stream);
      else shape.LoadFromStream(stream, c.Version);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.Message);
    ExpectCommands(shape.Contour(), c.Contour);
    EXPECT_EQ(shape.StyleID.ToString(), kStyleId);
  }
}

// A negative point count of an older polyline reads no point; a negative object count of a sector reads
// no object.
TEST(ComplexShapeStream, NegativeCountsReadNothing) {
  const TRef<TComplexShapeData> shape = ReadOneShape(TBytes().U16(1).U16(0x8000).U8(0).Id(""), 260);
  EXPECT_EQ(shape->Contour().CommandCount(), 0);
  TMemoryStream stream(TBytes().U16(0xFFF3).U16(284).U16(0xFFFF).Get());
  TRef<TComplexSectorData> sector = SampleSector();
  sector->LoadFromStream(stream);
  EXPECT_EQ(sector->MapObjects().Count(), 0);
  EXPECT_EQ(stream.Position(), stream.Size());
}

// The sector is emptied first; the objects read before the cut stay. A shape list's count and a shape's
// style id are plain reads: a cut among them reads what is there, so that the object may be read whole.
TEST(ComplexSectorStream, EveryCutRaisesAndKeepsTheObjectsReadBeforeIt) {
  TRef<TComplexSectorData> sector = SampleSector();
  const size_t firstObjectEnd = Save(*sector).size();
  TRef<TComplexMapObjectData> second = MakeRef<TComplexMapObjectData>();
  TRef<TComplexShapeData> shape = MakeRef<TComplexShapeData>();
  shape->Contour().AddCircleSegment(TDPoint{1, 1}, 2, true);
  second->Shapes().Add(shape.Get());
  sector->MapObjects().Add(second.Get());
  const std::vector<uint8_t> bytes = Save(*sector);
  const size_t objectHead = 13 + 32; // id and bounds
  const size_t firstCount = 6 + objectHead, firstStyleId = firstObjectEnd - 13;
  const size_t secondCount = firstObjectEnd + objectHead, secondStyleId = bytes.size() - 13;

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    TRef<TComplexSectorData> target = SampleSector();
    target->MapObjects().Add(second.Get());
    DataVersion = 290;
    if (cut == secondCount || cut >= secondStyleId) {
      // the second object's shape count read as 0, or its shape's empty style id as the null id
      target->LoadFromStream(stream);
      DataVersion = CurrentDataVersion;
      EXPECT_EQ(target->MapObjects().Count(), 2);
      continue;
    }
    if (cut == firstCount || cut == firstCount + 1 || cut == secondCount + 1 ||
        (cut >= firstStyleId && cut < firstObjectEnd)) {
      // the first object read as far as the bytes go, or a shape's count or style id that fails
      EXPECT_THROW(target->LoadFromStream(stream), Exception);
      EXPECT_EQ(DataVersion, 290);
      DataVersion = CurrentDataVersion;
      ASSERT_LE(target->MapObjects().Count(), 1);
      if (target->MapObjects().Count() == 1)
        EXPECT_EQ(target->MapObjects().GetItem(0)->ID, StrToBinId(kObjectId));
      continue;
    }
    EXPECT_THROW(target->LoadFromStream(stream), EReadError);
    EXPECT_EQ(DataVersion, 290);
    const int32_t read = cut >= firstObjectEnd ? 1 : 0;
    ASSERT_EQ(target->MapObjects().Count(), read);
    if (read == 1) {
      EXPECT_EQ(target->MapObjects().GetItem(0)->ID, StrToBinId(kObjectId));
    }
    stream.SetPosition(0);
    target->MapObjects().Add(second.Get());
    EXPECT_FALSE(target->TryLoadFromStream(stream));
    DataVersion = CurrentDataVersion;
    EXPECT_EQ(target->MapObjects().Count(), read);
  }
}

TEST(ComplexSectorStream, FailingObjectNamesHowManyWereRead) {
  TBytes b;
  b.U16(0xFFF3).U16(284).U16(10);
  for (int i = 0; i < 3; ++i) b.Id("").F64(0).F64(0).F64(1).F64(1).U16(0);
  b.Id("NOT AN ID").F64(0).F64(0).F64(1).F64(1).U16(0);
  for (int i = 0; i < 6; ++i) b.Id("").F64(0).F64(0).F64(1).F64(1).U16(0);
  TMemoryStream stream(b.Get());
  TComplexSectorData sector;
  try {
    sector.LoadFromStream(stream);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Загружено 3 из 10\n\rInvalid identifier: [NOT AN ID]");
  }
  EXPECT_EQ(sector.MapObjects().Count(), 3);

  // A count beyond the objects the bytes hold: the objects are read until the bytes end.
  TBytes one;
  one.U16(0xFFF3).U16(284).U16(5).Id("").F64(0).F64(0).F64(1).F64(1).U16(0);
  TMemoryStream oneStream(one.Get());
  try {
    sector.LoadFromStream(oneStream);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Загружено 1 из 5\n\rStream read error");
  }
  EXPECT_EQ(sector.MapObjects().Count(), 1);
}

TEST(ComplexSectorStream, WritingTooManyRecordsRaisesBeforeWriting) {
  TComplexSectorData sector;
  TRef<TComplexMapObjectData> object = MakeRef<TComplexMapObjectData>();
  for (int i = 0; i < 32768; ++i) sector.MapObjects().Add(object.Get());
  TMemoryStream stream;
  EXPECT_THROW(sector.SaveToStream(stream), EWriteError);
  EXPECT_EQ(stream.Size(), 0);

  TComplexShapeDataList shapes;
  TRef<TComplexShapeData> shape = MakeRef<TComplexShapeData>();
  for (int i = 0; i < 32768; ++i) shapes.Add(shape.Get());
  EXPECT_THROW(shapes.SaveToStream(stream), EWriteError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(ComplexMapObjects, ObjectBoundsNormalisedByTheUnitsReaderOnly) {
  TMemoryStream stream(TBytes().Id("").F64(5).F64(6).F64(1).F64(2).U16(0).Get());
  TComplexMapObjectData object;
  object.LoadFromStream(stream);
  EXPECT_TRUE(DRectEquals(object.Bounds, TDRect{1, 2, 5, 6}));
  stream.SetPosition(0);
  object.LoadFromStream(stream, CurrentDataVersion, false);
  EXPECT_TRUE(DRectEquals(object.Bounds, TDRect{5, 6, 1, 2}));
}

// A map object reads into itself: each field as it comes, the shapes appended to those it holds, so a
// record cut short leaves what was read before the cut.
TEST(ComplexMapObjects, AnObjectReadsIntoItselfAppendingItsShapes) {
  for (const int32_t count : {1, 2}) {
    SCOPED_TRACE(count);
    TMemoryStream stream(TBytes().Id("").F64(1).F64(2).F64(5).F64(6).U16(count).Append(PackedPath()).Id("").Get());
    TComplexMapObjectData object;
    object.Shapes().Add(MakeRef<TComplexShapeData>().Get());
    if (count == 1) object.LoadFromStream(stream);
    else EXPECT_THROW(object.LoadFromStream(stream), EReadError);
    EXPECT_EQ(object.Shapes().Count(), 2);
    EXPECT_TRUE(DRectEquals(object.Bounds, TDRect{1, 2, 5, 6}));
  }
}

TEST(ComplexMapObjects, Bounds) {
  TComplexMapObjectData object;
  TDRect r{9, 9, 9, 9};
  EXPECT_FALSE(object.TryCalcBounds(r));
  EXPECT_TRUE(DRectEquals(r, TDRect{0, 0, 0, 0}));
  TComplexSectorData sector;
  r = TDRect{9, 9, 9, 9};
  EXPECT_FALSE(sector.TryGetBounds(r));
  EXPECT_TRUE(DRectEquals(r, TDRect{9, 9, 9, 9}));

  TRef<TComplexSectorData> sample = SampleSector();
  TRef<TComplexMapObjectData> empty = MakeRef<TComplexMapObjectData>();
  DRectClear(empty->Bounds);
  sample->MapObjects().Add(empty.Get());
  ASSERT_TRUE(sample->TryGetBounds(r));
  EXPECT_TRUE(DRectEquals(r, TDRect{1, 2, 3, 4}));
  ASSERT_TRUE(sample->MapObjects().GetItem(0)->TryCalcBounds(r));
  EXPECT_TRUE(DRectEquals(r, TDRect{1, 2, 3, 4}));
}

TEST(ComplexMapObjects, ConversionToTheMapObjectModelAndBack) {
  TRef<TComplexSectorData> sample = SampleSector();
  sample->MapObjects().GetItem(0)->Shapes().GetItem(0)->ID = StrToBinId("000500000005");
  TRef<TSectorData> plain = MakeRef<TSectorData>();
  plain->Add(MakeRef<TMapObjectData>().Get());
  sample->ToSectorData(plain.Get());
  ASSERT_EQ(plain->FMapObjects.Count(), 1);
  const TMapObjectData* object = plain->FMapObjects.GetItem(0);
  EXPECT_EQ(BinIdToStr(object->FID.ID), kObjectId);
  ASSERT_EQ(object->FShapes.Count(), 1);
  EXPECT_EQ(BinIdToStr(object->FShapes.GetItem(0)->FID.ID), "000500000005");
  EXPECT_EQ(BinIdToStr(object->FShapes.GetItem(0)->FStyleID.ID), kStyleId);

  TComplexSectorData back;
  back.FromSectorData(plain.Get());
  EXPECT_TRUE(back.IsEqual(sample.Get()));
  int32_t index = -1;
  EXPECT_TRUE(back.MapObjects().FindIndex(StrToBinId(kObjectId), index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(back.MapObjects().Find(StrToBinId("000100000001")), nullptr);
}
