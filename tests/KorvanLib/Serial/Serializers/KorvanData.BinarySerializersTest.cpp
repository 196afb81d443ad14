/*
 * Checks the fixed-size binary records of areas, vector maps, raster maps and layers, plus
 * projects, the abstract serializer and complex map objects. Each record kind is described once as
 * a TRecordCase: a sample, its golden bytes and, for each field, the byte offset where it ends and
 * how to copy it from the sample. The same table drives a golden round trip and a cut test. For
 * every prefix length, the cut test builds the expected partial object from the fields lying
 * wholly inside the prefix.
 */
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KorvanLib/MapObjects/KorvanData.ComplexMapObjectsData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "platform/rtl/Classes.h"
#include "tests/KorvanLib/Serial/Serializers/GoldenBytes.h"

namespace {

TRef<TAreaData> SampleArea() {
  TRef<TAreaData> area = MakeRef<TAreaData>();
  area->SetBounds(TDRect{-1.5, 2, 300, 4e6});
  return area;
}

TRef<TVectorMapData> SampleVectorMap() {
  TRef<TVectorMapData> map = MakeRef<TVectorMapData>();
  map->SetVisibleMin(0.001);
  map->SetVisibleMax(0.5);
  return map;
}

TRef<TRasterMapData> SampleRasterMap() {
  TRef<TRasterMapData> map = MakeRef<TRasterMapData>();
  map->SetVisibleMin(0.25);
  map->SetVisibleMax(4);
  map->SetOffset(TDPoint{1000, 2000});
  map->SetTabSize(TDPoint{500, 250});
  map->SetTabDiv(2, 3);
  map->SetTabNumStep(1, -1);
  map->SetTabNumStart(10, 20);
  map->SetColor(0x00FF8040);
  return map;
}

TRef<TLayerData> SampleLayer() {
  TRef<TLayerData> layer = MakeRef<TLayerData>();
  layer->SetVisibleMin(1e-4);
  layer->SetVisibleMax(2);
  return layer;
}

// One field of a record: where its bytes end, and how it passes from the sample to the object read.
struct TRecordField {
  // Offset one past the field's last byte in the golden record, version word included.
  size_t End;
  // Copies just this field from the sample onto the target; used to build the object a cut should
  // leave.
  std::function<void(TObjectData& aTarget, const TObjectData& aSample)> Take;
};

// One record kind: a sample, its golden bytes at the current version, its fields in reading order, and
// the serializer calls.
struct TRecordCase {
  const char* Name;
  std::function<TRef<TObjectData>()> Sample;
  // Makes a default object of the case's class, used both as the load target and as the base of
  // the expected object.
  std::function<TRef<TObjectData>()> Empty;
  TGoldenBytes Golden;
  std::vector<TRecordField> Fields;
  std::function<void(TKorvanDataSerializer&, TStream&, TObjectData&)> Load;
  std::function<void(TKorvanDataSerializer&, TStream&, const TObjectData&)> Save;
};

// Wraps a lambda typed on the concrete class so that every case shares the TObjectData signature;
// the casts rely on the case's objects being of class T.
template <class T> TRecordField FieldOf(size_t anEnd, std::function<void(T&, const T&)> aTake) {
  return {anEnd, [aTake](TObjectData& aTarget, const TObjectData& aSample) {
            aTake(static_cast<T&>(aTarget), static_cast<const T&>(aSample));
          }};
}

// Load and Save cast to T so that the serializer overload for that class is chosen.
template <class T>
TRecordCase MakeCase(const char* aName, std::function<TRef<T>()> aSample, TGoldenBytes aGolden,
                     std::vector<TRecordField> aFields) {
  return TRecordCase{aName,
                     [aSample] { return TRef<TObjectData>(aSample().Get()); },
                     [] { return TRef<TObjectData>(MakeRef<T>().Get()); },
                     std::move(aGolden),
                     std::move(aFields),
                     [](TKorvanDataSerializer& s, TStream& aStream, TObjectData& d) {
                       s.LoadFromStream(aStream, static_cast<T&>(d));
                     },
                     [](TKorvanDataSerializer& s, TStream& aStream, const TObjectData& d) {
                       s.SaveToStream(aStream, static_cast<const T&>(d));
                     }};
}

// The scale range of a map or a layer whose first value ends at aMinEnd.
template <class T> std::vector<TRecordField> ScaleRangeFields(size_t aMinEnd) {
  // Min and max are consecutive F64 values, so the max ends eight bytes after the min.
  return {FieldOf<T>(aMinEnd, [](T& t, const T& s) { t.SetVisibleMin(s.VisibleMin()); }),
          FieldOf<T>(aMinEnd + 8, [](T& t, const T& s) { t.SetVisibleMax(s.VisibleMax()); })};
}

std::vector<TRecordField> RasterMapFields() {
  using T = TRasterMapData;
  // After the 2-byte version, min ends at 10 and max at 18. Offset and tab size are 16-byte point
  // pairs (34, 50), and the three integer pairs take 8 bytes each (58, 66, 74). The color follows
  // 8 reserved zero bytes and ends at 74 + 8 + 4 = 86.
  std::vector<TRecordField> fields = ScaleRangeFields<T>(10);
  fields.push_back(FieldOf<T>(34, [](T& t, const T& s) { t.SetOffset(s.Offset()); }));
  fields.push_back(FieldOf<T>(50, [](T& t, const T& s) { t.SetTabSize(s.TabSize()); }));
  fields.push_back(FieldOf<T>(58, [](T& t, const T& s) { t.SetTabDiv(s.TabDiv().X, s.TabDiv().Y); }));
  fields.push_back(
      FieldOf<T>(66, [](T& t, const T& s) { t.SetTabNumStep(s.TabNumStep().X, s.TabNumStep().Y); }));
  fields.push_back(
      FieldOf<T>(74, [](T& t, const T& s) { t.SetTabNumStart(s.TabNumStart().X, s.TabNumStart().Y); }));
  fields.push_back(FieldOf<T>(86, [](T& t, const T& s) { t.SetColor(s.Color()); }));
  return fields;
}

std::vector<TRecordCase> RecordCases() {
  return {
      MakeCase<TAreaData>(
          "area", SampleArea, TGoldenBytes().U16(284).F64(-1.5).F64(2).F64(300).F64(4e6),
          {FieldOf<TAreaData>(34, [](TAreaData& t, const TAreaData& s) { t.SetBounds(s.Bounds()); })}),
      MakeCase<TVectorMapData>("vector map", SampleVectorMap, TGoldenBytes().U16(284).F64(0.001).F64(0.5),
                               ScaleRangeFields<TVectorMapData>(10)),
      MakeCase<TRasterMapData>("raster map", SampleRasterMap,
                               TGoldenBytes()
                                   .U16(284)
                                   .F64(0.25)
                                   .F64(4)
                                   .F64(1000)
                                   .F64(2000)
                                   .F64(500)
                                   .F64(250)
                                   .I32(2)
                                   .I32(3)
                                   .I32(1)
                                   .I32(-1)
                                   .I32(10)
                                   .I32(20)
                                   .Zeros(8)
                                   .I32(0x00FF8040),
                               RasterMapFields()),
      MakeCase<TLayerData>("layer", SampleLayer, TGoldenBytes().U16(284).Zeros(13).F64(1e-4).F64(2),
                           ScaleRangeFields<TLayerData>(23)),
  };
}

} // namespace

TEST(BinarySerializerRecords, GoldenBytesAndRoundTrips) {
  TKorvanDataBinarySerializer serializer;
  // Golden sizes in case order: area 2 + 4×8 = 34, vector map 2 + 2×8 = 18, raster map 86, layer
  // 31.
  const std::vector<size_t> sizes = {34, 18, 86, 31};
  size_t i = 0;
  for (const TRecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Golden.Get().size(), sizes[i++]);
    TMemoryStream written;
    c.Save(serializer, written, *c.Sample());
    EXPECT_EQ(written.Bytes(), c.Golden.Get());

    TMemoryStream stream(c.Golden.Get());
    TRef<TObjectData> read = c.Empty();
    c.Load(serializer, stream, *read);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(read->IsEqual(c.Sample().Get()));
  }
}

TEST(BinarySerializerRecords, OlderVersionIsReadAndTheWordPutBack) {
  TKorvanDataBinarySerializer serializer;
  // Version 260 is read with its own layout, and DataVersion is reset afterwards.
  TMemoryStream stream(TGoldenBytes().U16(260).F64(1).F64(2).F64(3).F64(4).Get());
  TAreaData area;
  serializer.LoadFromStream(stream, area);
  EXPECT_EQ(DataVersion, CurrentDataVersion);
  EXPECT_TRUE(DRectEquals(area.Bounds(), TDRect{1, 2, 3, 4}));
}

TEST(BinarySerializerRecords, ReservedBytesAreIgnoredWhenRead) {
  TKorvanDataBinarySerializer serializer;
  // The 13 reserved bytes of a layer hold arbitrary values here and have no effect on the range
  // read after them.
  TMemoryStream stream(TGoldenBytes().U16(284).U8(0xEE).Zeros(11).U8(0x77).F64(3).F64(4).Get());
  TLayerData layer;
  serializer.LoadFromStream(stream, layer);
  EXPECT_EQ(layer.VisibleMin(), 3);
  EXPECT_EQ(layer.VisibleMax(), 4);
}

// A record is read field by field: a cut leaves the fields read before it and the others as they were.
TEST(BinarySerializerRecords, EveryCutRaisesAndKeepsTheFieldsReadBefore) {
  TKorvanDataBinarySerializer serializer;
  for (const TRecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t>& bytes = c.Golden.Get();
    const TRef<TObjectData> sample = c.Sample();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      TRef<TObjectData> target = c.Empty();
      TRef<TObjectData> expected = c.Empty();
      // A field counts as read only if its last byte lies within the prefix, that is End <= cut.
      for (const TRecordField& field : c.Fields)
        if (field.End <= cut) field.Take(*expected, *sample);
      // Set directly rather than with a keeper, and reset below so that later cases start at the
      // current version.
      DataVersion = 290;
      EXPECT_THROW(c.Load(serializer, stream, *target), EReadError);
      EXPECT_EQ(DataVersion, 290);
      DataVersion = CurrentDataVersion;
      EXPECT_TRUE(target->IsEqual(expected.Get()));
    }
  }
}

TEST(BinarySerializerRecords, ProjectsNeitherReadNorWrite) {
  TKorvanDataBinarySerializer serializer;
  TMemoryStream stream(TGoldenBytes().U16(284).Get());
  TProjectData project;
  serializer.LoadFromStream(stream, project);
  // The two bytes stay unread, and the save adds nothing: the size stays at the two bytes the
  // stream was built with.
  EXPECT_EQ(stream.Position(), 0);
  serializer.SaveToStream(stream, project);
  EXPECT_EQ(stream.Size(), 2);
}

TEST(BinarySerializerRecords, TheInterfaceItselfRaisesAbstractCalls) {
  // The base class itself: save and load raise EAbstractError and write nothing.
  TKorvanDataSerializer serializer;
  TMemoryStream stream;
  TAreaData area;
  EXPECT_THROW(serializer.SaveToStream(stream, area), EAbstractError);
  TComplexSectorData sector;
  EXPECT_THROW(serializer.LoadFromStream(stream, sector), EAbstractError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(BinarySerializerComplexObjects, ObjectBoundsStayAsRead) {
  TKorvanDataBinarySerializer serializer;
  TGoldenBytes b;
  // A 0xFFF3 word, version, object count 1, 13 zero bytes, four F64 bounds, then a 16-bit zero.
  b.U16(0xFFF3).U16(284).U16(1).Zeros(13).F64(5).F64(6).F64(1).F64(2).U16(0);
  TMemoryStream stream(b.Get());
  TComplexSectorData sector;
  serializer.LoadFromStream(stream, sector);
  ASSERT_EQ(sector.MapObjects().Count(), 1);
  // The bounds have left 5 above right 1 and are kept as read, not reordered; rewriting them gives
  // the same bytes.
  EXPECT_TRUE(DRectEquals(sector.MapObjects().GetItem(0)->Bounds, TDRect{5, 6, 1, 2}));

  TMemoryStream written;
  serializer.SaveToStream(written, sector);
  EXPECT_EQ(written.Bytes(), b.Get());

  // The object record alone is read from the same bytes, starting after the six-byte sector
  // header.
  TMemoryStream objectStream(std::vector<uint8_t>(b.Get().begin() + 6, b.Get().end()));
  TComplexMapObjectData object;
  serializer.LoadFromStream(objectStream, object);
  EXPECT_TRUE(DRectEquals(object.Bounds, TDRect{5, 6, 1, 2}));
}
