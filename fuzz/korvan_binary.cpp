// Binary forms of host metadata and complex map objects read through the binary serializer: the first
// byte picks the record kind; a record that reads is written again and read back.
#include "KorvanLib/MapObjects/KorvanData.ComplexMapObjectsData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The input is read into one fresh object and the bytes that object saves are read into a second
// fresh object with the same reader; an error from either read reaches the caller's catch, and the
// two objects are never compared, so only a failure to read back what was written shows up.
template <class TData, class TRead> void ReadAndRewrite(TRead aRead, std::string_view aBytes) {
  TKorvanDataBinarySerializer serializer;
  TRef<TData> data = MakeRef<TData>();
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  aRead(serializer, stream, *data);
  TMemoryStream saved;
  serializer.SaveToStream(saved, *data);
  // The second read must start at the first saved byte rather than wherever writing left the
  // position.
  saved.SetPosition(0);
  TRef<TData> again = MakeRef<TData>();
  aRead(serializer, saved, *again);
}

// The generic lambda takes the data type at each call, so one Plain() fits every record kind that
// the serializer's LoadFromStream reads with no extra argument.
auto Plain() {
  return [](TKorvanDataBinarySerializer& aSerializer, TStream& aStream, auto& aData) {
    aSerializer.LoadFromStream(aStream, aData);
  };
}

// The same round trip as ReadAndRewrite, but the extension flag goes to all three calls so the
// bytes are written and read back in the layout they were first read in.
void ReadStyle(std::string_view aBytes, bool aWithExtValues) {
  TKorvanDataBinarySerializer serializer;
  TRef<TStyleData> style = MakeRef<TStyleData>();
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  serializer.LoadFromStream(stream, *style, aWithExtValues);
  TMemoryStream saved;
  serializer.SaveToStream(saved, *style, aWithExtValues);
  saved.SetPosition(0);
  TRef<TStyleData> again = MakeRef<TStyleData>();
  serializer.LoadFromStream(saved, *again, aWithExtValues);
}

// The callback passed to the read ignores each TTableData it is given; the table is written once
// and not read back.
void ReadSemTable(std::string_view aBytes) {
  TKorvanDataBinarySerializer serializer;
  TRef<TSemTableData> table = MakeRef<TSemTableData>();
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  serializer.LoadFromStream(stream, *table, [](TTableData&) {});
  TMemoryStream saved;
  serializer.SaveToStream(saved, *table);
}

void ReadPainterList(std::string_view aBytes) {
  TKorvanDataBinarySerializer serializer;
  TPainterDataList list(true);
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  serializer.LoadFromStream(stream, list);
  TMemoryStream saved;
  serializer.SaveToStream(saved, list);
}

// The casts pick the serializer's TPainterData overloads, while TPainter decides which concrete
// painter those overloads fill and write.
template <class TPainter> void ReadPainter(std::string_view aBytes) {
  TKorvanDataBinarySerializer serializer;
  TRef<TPainter> painter = MakeRef<TPainter>();
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  serializer.LoadFromStream(stream, static_cast<TPainterData&>(*painter));
  TMemoryStream saved;
  serializer.SaveToStream(saved, static_cast<const TPainterData&>(*painter));
}

void ReadShapeList(std::string_view aBytes) {
  TKorvanDataBinarySerializer serializer;
  TComplexShapeDataList list;
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  serializer.LoadFromStream(stream, list);
  TMemoryStream saved;
  serializer.SaveToStream(saved, list);
}

} // namespace

// The first byte mod 17 picks the record kind and the rest are its bytes: byte 23 gives 23 % 17 =
// 6, the style with extension values, and byte 16 falls to the default, the complex sector.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 1) return 0;
  const std::string_view bytes = fuzz::Text(aData + 1, aSize - 1);
  // The keeper is made before any read and lives until return, so it spans every read and write of
  // the chosen case.
  TDataVersionKeeper keeper;
  // Only errors derived from Exception end a run quietly; anything else escapes to the fuzzer.
  try {
    switch (aData[0] % 17) {
    case 0: ReadAndRewrite<TAreaData>(Plain(), bytes); break;
    case 1: ReadAndRewrite<TProjectData>(Plain(), bytes); break;
    case 2: ReadAndRewrite<TRasterMapData>(Plain(), bytes); break;
    case 3: ReadAndRewrite<TVectorMapData>(Plain(), bytes); break;
    case 4: ReadAndRewrite<TLayerData>(Plain(), bytes); break;
    case 5: ReadStyle(bytes, false); break;
    case 6: ReadStyle(bytes, true); break;
    case 7: ReadSemTable(bytes); break;
    case 8: ReadAndRewrite<TRefBookData>(Plain(), bytes); break;
    case 9: ReadPainterList(bytes); break;
    case 10: ReadPainter<TStdPainterData>(bytes); break;
    case 11: ReadPainter<TTextPainterData>(bytes); break;
    case 12: ReadPainter<TSymbolPainterData>(bytes); break;
    case 13: ReadAndRewrite<TComplexShapeData>(Plain(), bytes); break;
    case 14: ReadAndRewrite<TComplexMapObjectData>(Plain(), bytes); break;
    case 15: ReadShapeList(bytes); break;
    default: ReadAndRewrite<TComplexSectorData>(Plain(), bytes); break;
    }
  } catch (const Exception&) {
  }
  return 0;
}
