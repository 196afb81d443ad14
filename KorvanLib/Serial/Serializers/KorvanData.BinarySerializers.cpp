/*
 * Reads and writes the host data records in their binary stream layouts: area bounds, raster and
 * vector map records, layers, complex shapes (which stream themselves), painter records and lists,
 * styles, and the field structures of semantic tables and reference books. Loaders read a version
 * word from the record and hold a TDataVersionKeeper while the nested readers consult DataVersion
 * to pick older layouts. Writers always emit the current layout after WriteDataVersion. Style,
 * painter and table savers build the record in a scratch stream through WriteWhole. Symbol painter
 * pictures pass through the owned vector-image serializer, so every painter path needs the
 * instance.
 */
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"

#include <optional>
#include <string>
#include <vector>

#include "KorvanLib/Images/KorvanData.VectImagesData.Binary.h"
#include "KorvanLib/MapObjects/KorvanData.ComplexMapObjectsData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "KorvanLib/Serial/StreamPoints.h"
#include "KorvanLib/Serial/ValueLists.h"
#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlDocument.h"

namespace {

using stream_points::PlainRead;
using stream_points::ReadIntPoint;
using stream_points::ReadPoint;
using stream_points::SkipBytes;
using stream_points::WriteIntPoint;
using stream_points::WritePoint;

// Bytes between a layer's version word and its scale range: written as zeros, skipped on reading.
constexpr int kLayerReservedBytes = 13;
// Bytes between the raster record's tab numbering start and its colour, handled like the layer's
// reserved bytes.
constexpr int kRasterReservedBytes = 8;

// aCount must not exceed 16, the size of the zero buffer; the callers pass 13 and 8.
void WriteZeros(TStream& aStream, int aCount) {
  const uint8_t zeros[16] = {};
  aStream.WriteBuffer(zeros, aCount);
}

// The scale range of a map or a layer, value by value.
template <class T> void ReadScaleRange(TStream& aStream, T& aData) {
  aData.SetVisibleMin(TStreamEx::ReadDouble(aStream));
  aData.SetVisibleMax(TStreamEx::ReadDouble(aStream));
}

// The map record: its version word, then the scale range.
template <class T> void ReadMapRecord(TStream& aStream, T& aData) {
  // Shared by raster and vector maps; a layer cannot use it because its reserved bytes sit between
  // the version and the range.
  ReadDataVersion(aStream);
  ReadScaleRange(aStream, aData);
}

// Mirror of ReadMapRecord: version word, then VisibleMin and VisibleMax as doubles.
void WriteMapRecord(TStream& aStream, const TMapData& aData) {
  WriteDataVersion(aStream);
  TStreamEx::WriteDouble(aStream, aData.VisibleMin());
  TStreamEx::WriteDouble(aStream, aData.VisibleMax());
}

}  // namespace

// Layout: version word, then X1, Y1, X2, Y2 as doubles, in the same order SaveToStream writes
// them.
void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TAreaData& anAreaData) {
  TDataVersionKeeper keeper;
  ReadDataVersion(aStream);
  TDRect bounds;
  bounds.X1 = TStreamEx::ReadDouble(aStream);
  bounds.Y1 = TStreamEx::ReadDouble(aStream);
  bounds.X2 = TStreamEx::ReadDouble(aStream);
  bounds.Y2 = TStreamEx::ReadDouble(aStream);
  anAreaData.SetBounds(bounds);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TAreaData& anAreaData) {
  WriteDataVersion(aStream);
  const TDRect& bounds = anAreaData.Bounds();
  TStreamEx::WriteDouble(aStream, bounds.X1);
  TStreamEx::WriteDouble(aStream, bounds.Y1);
  TStreamEx::WriteDouble(aStream, bounds.X2);
  TStreamEx::WriteDouble(aStream, bounds.Y2);
}

// The project record has no binary form here: loading consumes no bytes.
void TKorvanDataBinarySerializer::LoadFromStream(TStream&, TProjectData&) {}

// Writes nothing, so a project record contributes no bytes to the stream.
void TKorvanDataBinarySerializer::SaveToStream(TStream&, const TProjectData&) {}

// Layout: map record, offset and tab size (ReadPoint), tab division, numbering step and numbering
// start (integer points), 8 reserved bytes, colour; SaveToStream must keep this exact order.
void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TRasterMapData& aRasterMapData) {
  TDataVersionKeeper keeper;
  ReadMapRecord(aStream, aRasterMapData);
  aRasterMapData.SetOffset(ReadPoint(aStream));
  aRasterMapData.SetTabSize(ReadPoint(aStream));
  TPoint point = ReadIntPoint(aStream);
  aRasterMapData.SetTabDiv(point.X, point.Y);
  point = ReadIntPoint(aStream);
  aRasterMapData.SetTabNumStep(point.X, point.Y);
  point = ReadIntPoint(aStream);
  aRasterMapData.SetTabNumStart(point.X, point.Y);
  SkipBytes(aStream, kRasterReservedBytes);
  // The colour is stored as a signed 32-bit value and taken as a TColor unchanged.
  aRasterMapData.SetColor(static_cast<TColor>(TStreamEx::ReadInt32(aStream)));
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TRasterMapData& aRasterMapData) {
  WriteMapRecord(aStream, aRasterMapData);
  WritePoint(aStream, aRasterMapData.Offset());
  WritePoint(aStream, aRasterMapData.TabSize());
  WriteIntPoint(aStream, aRasterMapData.TabDiv());
  WriteIntPoint(aStream, aRasterMapData.TabNumStep());
  WriteIntPoint(aStream, aRasterMapData.TabNumStart());
  WriteZeros(aStream, kRasterReservedBytes);
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(aRasterMapData.Color()));
}

// A vector map holds nothing beyond the shared map record.
void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TVectorMapData& aVectorMapData) {
  TDataVersionKeeper keeper;
  ReadMapRecord(aStream, aVectorMapData);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TVectorMapData& aVectorMapData) {
  WriteMapRecord(aStream, aVectorMapData);
}

// Layer layout: version word, 13 skipped bytes, VisibleMin, VisibleMax.
void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TLayerData& aLayerData) {
  TDataVersionKeeper keeper;
  ReadDataVersion(aStream);
  SkipBytes(aStream, kLayerReservedBytes);
  ReadScaleRange(aStream, aLayerData);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TLayerData& aLayerData) {
  WriteDataVersion(aStream);
  WriteZeros(aStream, kLayerReservedBytes);
  TStreamEx::WriteDouble(aStream, aLayerData.VisibleMin());
  TStreamEx::WriteDouble(aStream, aLayerData.VisibleMax());
}

// The complex shape records read and write themselves; this serializer only forwards the stream.
void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData) {
  aComplexShapeData.LoadFromStream(aStream);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TComplexShapeData& aComplexShapeData) {
  aComplexShapeData.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexShapeDataList& aComplexShapeDataList) {
  aComplexShapeDataList.LoadFromStream(aStream);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream,
                                               const TComplexShapeDataList& aComplexShapeDataList) {
  aComplexShapeDataList.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexMapObjectData& aComplexMapObjectData) {
  // The object is given the current DataVersion, so it follows whatever version the enclosing load
  // has set.
  aComplexMapObjectData.LoadFromStream(aStream, DataVersion, false);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream,
                                               const TComplexMapObjectData& aComplexMapObjectData) {
  aComplexMapObjectData.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexSectorData& aComplexSectorData) {
  aComplexSectorData.LoadFromStream(aStream, false);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TComplexSectorData& aComplexSectorData) {
  aComplexSectorData.SaveToStream(aStream);
}

// Forwards to the shape's own reader of the current layout, with no version handling here.
void TKorvanDataBinarySerializer::LoadCurrentFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData) {
  aComplexShapeData.LoadCurrentFromStream(aStream);
}

void TKorvanDataBinarySerializer::LoadCurrentFromStream(TStream& aStream,
                                                        TComplexShapeDataList& aComplexShapeDataList) {
  aComplexShapeDataList.LoadCurrentFromStream(aStream);
}

// ---- Styles, painters and table structures

namespace {

// A style whose first word is this value has a version word after it; any other first word means
// the style starts there in the oldest layout.
constexpr uint16_t kStyleMagic = 0xFFFE;
// Counts that the layouts keep in 16 signed bits.
constexpr int32_t kMaxCount16 = 32767;
// Field names read in the current layout are cut to this many UTF-8 characters.
constexpr size_t kMaxNameLength = 64;
// RefBook id texts are cut to this many characters before they are parsed.
constexpr size_t kMaxIdTextLength = 12;
// The version assumed for a table whose signature field does not match.
constexpr uint16_t kTableVersionWithoutSignature = 283;
// The signature field: a short string field of 30 characters.
constexpr int kSignatureFieldSize = 31;
// Room for the signature field plus the 16-bit field count; a shorter stream reads no field
// records.
constexpr int64_t kMinSignedTableSize = kSignatureFieldSize + 2;
// Fixed short string fields of the field records before version 284.
constexpr size_t kOldNameCapacity = 64;
// Id field of the old layout: 12 characters after the length byte, 13 bytes in all.
constexpr size_t kOldIdCapacity = 12;

// Layout versions.
constexpr uint16_t kFieldRecordVersion = 284;
// From this version text painters also carry a brush and a pen after their flags and back colour.
constexpr uint16_t kLetterAttrsVersion = 285;
constexpr uint16_t kPainterScaleVersion = 272;  // below: scale ranges stored as reciprocals
// From this version text painters store an Int32 of flags and a back colour after their text.
constexpr uint16_t kTextFlagsVersion = 275;
constexpr uint16_t kSymbolScaleVersion = 271;   // below: the zoom scale stored as its reciprocal
constexpr uint16_t kCurrentAttrsVersion = 262;  // standard painters' pen and brush
constexpr uint16_t kPainterV261 = 261;          // font records, paint method
constexpr uint16_t kPainterV257 = 257;

// Converted to the ANSI code page once, on first use; loading compares the stored bytes with it
// and saving writes it.
const std::string& TableSignature() {
  static const std::string signature = Utf8ToAnsi("Дополнительные данные");
  return signature;
}

// Raised as EReadError, the same class the attribute readers raise on a short stream.
[[noreturn]] void RaiseCorrupt(const char* aWhat) {
  throw EReadError(Format("Stream read error: %s", {aWhat}));
}

// Guards every 16-bit count that is written: 32767 items fit, 32768 raise EWriteError before any
// count is written.
int16_t CheckedCount16(int64_t aCount) {
  if (aCount > kMaxCount16)
    throw EWriteError(Format("Stream write error: %d items do not fit a 16-bit count", {aCount}));
  return static_cast<int16_t>(aCount);
}

// Stored as a signed 16-bit value; the cast turns -2 back into 0xFFFE (65534), which the magic and
// version comparisons need.
uint16_t ReadWord(TStream& aStream) {
  return static_cast<uint16_t>(TStreamEx::ReadInt16(aStream));
}

void WriteWord(TStream& aStream, uint16_t aValue) {
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(aValue));
}

// A short string in a field of aCapacity characters after its length byte; a plain read (what the stream
// does not hold reads as zeros).
std::string ReadShortStringField(TStream& aStream, size_t aCapacity) {
  // One length byte plus aCapacity bytes, zero-filled so a short stream leaves zeros behind.
  std::string bytes(aCapacity + 1, '\0');
  aStream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  const auto length = static_cast<uint8_t>(bytes[0]);
  // A length byte of 70 in a 64-character field cannot be valid and raises rather than reading
  // past the field.
  if (length > aCapacity) RaiseCorrupt("string longer than its field");
  return AnsiToUtf8(std::string_view(bytes).substr(1, length));
}

// Older layouts stored scales as reciprocals: 0.001 becomes 1000, while 0 stays 0 instead of
// becoming infinite.
double ReciprocalOrZero(double aValue) {
  return aValue != 0 ? 1 / aValue : aValue;
}

// Writes into a scratch stream first, so that a failure leaves aStream without a byte of the record.
template <class TWrite> void WriteWhole(TStream& aStream, TWrite aWrite) {
  // The record reaches aStream in one WriteBuffer call; an empty record writes nothing at all.
  TMemoryStream record;
  aWrite(static_cast<TStream&>(record));
  if (!record.Bytes().empty()) aStream.WriteBuffer(record.Bytes().data(), static_cast<int64_t>(record.Bytes().size()));
}

[[noreturn]] void RaiseUnknownPainter() {
  throw Exception("Не найден соответствующий тип PainterData");
}

// The kind number must be 1 to 3 and that of the painter's class: a number another class has (what a
// failed Assign leaves) would read and write the painter as that class.
void CheckPainterType(const TPainterData& aPainter) {
  // A TypeID of 2 on a TStdPainterData fails here, as does any TypeID outside 1..3, so the body
  // casts below always match the object.
  bool matches = false;
  switch (aPainter.TypeID()) {
  case 1: matches = dynamic_cast<const TStdPainterData*>(&aPainter) != nullptr; break;
  case 2: matches = dynamic_cast<const TTextPainterData*>(&aPainter) != nullptr; break;
  case 3: matches = dynamic_cast<const TSymbolPainterData*>(&aPainter) != nullptr; break;
  default: break;
  }
  if (!matches) RaiseUnknownPainter();
}

// -- painter records

void ReadStdBody(TStream& aStream, uint16_t aVersion, TStdPainterData& aPainter) {
  // Brush precedes pen in every layout: versions up to 257 use the oldest forms, 258 to 261 the
  // V261 forms, 262 and above the current records.
  if (aVersion <= kPainterV257) {
    aPainter.BrushAttrs = ReadBrushAttrsV257(aStream);
    aPainter.PenAttrs = ReadPenAttrsV257(aStream);
  } else if (aVersion < kCurrentAttrsVersion) {
    aPainter.BrushAttrs = ReadBrushAttrsV261(aStream);
    aPainter.PenAttrs = ReadPenAttrsV261(aStream);
  } else {
    aPainter.BrushAttrs = ReadBrushAttrs(aStream);
    aPainter.PenAttrs = ReadPenAttrs(aStream);
  }
}

// From 261 a font record and the text; before that the font values are spread around the text and
// the size scale follows it, so the read order must stay exactly as written.
void ReadTextBody(TStream& aStream, uint16_t aVersion, TTextPainterData& aPainter) {
  if (aVersion >= kPainterV261) {
    aPainter.FontAttrs = ReadFontAttrs(aStream);
    aPainter.Text = TStreamEx::ReadAnsiString(aStream);
  } else {
    // The older layout's font values, each into the font record as it is read.
    TFontAttrsEx& font = aPainter.FontAttrs;
    font.Color = TStreamEx::ReadInt32(aStream);
    SetFontName(font, TStreamEx::ReadAnsiString(aStream));
    font.Size = TStreamEx::ReadInt16(aStream);
    font.Style = TStreamEx::ReadUInt8(aStream);
    aPainter.Text = TStreamEx::ReadAnsiString(aStream);
    font.SizeScale = ReciprocalOrZero(TStreamEx::ReadDouble(aStream));
    // The old layout has no pitch or charset, so both are set to 0.
    font.Pitch = 0;
    font.CharSet = 0;
  }
  // Flags stay 0 for versions below 275, and SetFlags runs last, after the brush and pen are read.
  int32_t flags = 0;
  if (aVersion >= kTextFlagsVersion) {
    flags = TStreamEx::ReadInt32(aStream);
    aPainter.BackColor = TStreamEx::ReadInt32(aStream);
  } else {
    // Records older than 275 had no back colour; 0xFFFFFF is white in 0x00BBGGRR.
    aPainter.BackColor = 0xFFFFFF;
  }
  // Below 285 the painter's brush and pen keep the values they had before this call.
  if (aVersion >= kLetterAttrsVersion) {
    aPainter.BrushAttrs = ReadBrushAttrs(aStream);
    aPainter.PenAttrs = ReadPenAttrs(aStream);
  }
  aPainter.SetFlags(flags);
}

void ReadSymbolBody(TStream& aStream, uint16_t aVersion, TSymbolPainterData& aPainter,
                    TKorvanVectImagesDataBinarySerializer& anImages) {
  // The zoom scale is read first and, below version 271, inverted after the paint method is read.
  aPainter.SetPictureZoomScale(TStreamEx::ReadDouble(aStream));
  aPainter.SetPaintMethod(
      static_cast<TPicturePaintMethod>(aVersion >= kPainterV261 ? TStreamEx::ReadUInt8(aStream) : 0));
  if (aVersion < kSymbolScaleVersion)
    aPainter.SetPictureZoomScale(ReciprocalOrZero(aPainter.PictureZoomScale()));
  // The picture always ends the symbol body and goes through the image serializer.
  anImages.LoadFromStream(aStream, aPainter.Picture());
}

// Reads the record field by field into the painter: a failure leaves the fields read before it. The
// header's version chooses the body's layout; the attribute records follow DataVersion, which a
// standalone painter sets to that version (its older records would read as the current ones otherwise).
void ReadPainterRecord(TStream& aStream, TPainterData& aPainter, bool aStandalone,
                       TKorvanVectImagesDataBinarySerializer& anImages) {
  // Checked before any byte is read, so a painter of the wrong class consumes nothing from the
  // stream.
  CheckPainterType(aPainter);
  // Read directly rather than through ReadDataVersion, so DataVersion changes only in the
  // standalone case, through the keeper.
  const uint16_t version = ReadWord(aStream);
  std::optional<TDataVersionKeeper> keeper;
  if (aStandalone) keeper.emplace(version);
  aPainter.SetName(TStreamEx::ReadAnsiString(aStream));
  aPainter.SetVisibleMin(TStreamEx::ReadDouble(aStream));
  aPainter.SetVisibleMax(TStreamEx::ReadDouble(aStream));
  // A stored 0.0002 below version 272 becomes a visible limit of 5000.
  if (version < kPainterScaleVersion) {
    aPainter.SetVisibleMin(ReciprocalOrZero(aPainter.VisibleMin()));
    aPainter.SetVisibleMax(ReciprocalOrZero(aPainter.VisibleMax()));
  }
  switch (aPainter.TypeID()) {
  case 1:
    ReadStdBody(aStream, version, static_cast<TStdPainterData&>(aPainter));
    break;
  case 2:
    ReadTextBody(aStream, version, static_cast<TTextPainterData&>(aPainter));
    break;
  // With CheckPainterType passed, only TypeID 3 reaches this branch.
  default:
    ReadSymbolBody(aStream, version, static_cast<TSymbolPainterData&>(aPainter), anImages);
    break;
  }
}

// Always the current layout: version word, name, scale range, then the body chosen by TypeID.
void WritePainterRecord(TStream& aStream, const TPainterData& aPainter,
                        TKorvanVectImagesDataBinarySerializer& anImages) {
  CheckPainterType(aPainter);
  WriteDataVersion(aStream);
  TStreamEx::WriteAnsiString(aStream, aPainter.Name());
  TStreamEx::WriteDouble(aStream, aPainter.VisibleMin());
  TStreamEx::WriteDouble(aStream, aPainter.VisibleMax());
  switch (aPainter.TypeID()) {
  case 1: {
    const auto& painter = static_cast<const TStdPainterData&>(aPainter);
    WriteBrushAttrs(aStream, painter.BrushAttrs);
    WritePenAttrs(aStream, painter.PenAttrs);
    break;
  }
  case 2: {
    const auto& painter = static_cast<const TTextPainterData&>(aPainter);
    WriteFontAttrs(aStream, painter.FontAttrs);
    TStreamEx::WriteAnsiString(aStream, painter.Text);
    TStreamEx::WriteInt32(aStream, painter.Flags());
    TStreamEx::WriteInt32(aStream, painter.BackColor);
    // Tested against DataVersion here, while the reader tests the record's own header version,
    // which WriteDataVersion has just written.
    if (DataVersion >= kLetterAttrsVersion) {
      WriteBrushAttrs(aStream, painter.BrushAttrs);
      WritePenAttrs(aStream, painter.PenAttrs);
    }
    break;
  }
  default: {
    const auto& painter = static_cast<const TSymbolPainterData&>(aPainter);
    TStreamEx::WriteDouble(aStream, painter.PictureZoomScale());
    // The paint method byte is always written, since the writer's version is never below 261.
    TStreamEx::WriteUInt8(aStream, painter.PaintMethod());
    anImages.SaveToStream(aStream, painter.Picture());
    break;
  }
  }
}

// Empties the list, then adds the painters one by one: a failure leaves those read before it. A negative
// count reads none.
void ReadPainterList(TStream& aStream, TPainterDataList& aList, TKorvanVectImagesDataBinarySerializer& anImages) {
  // The list is emptied first, so a failed read never mixes old and new painters.
  aList.Clear();
  // A 16-bit signed count: a negative value such as -1 makes the loop run zero times.
  const int16_t count = TStreamEx::ReadInt16(aStream);
  for (int32_t i = 0; i < count; ++i) {
    // Each record is preceded by its kind number, and CreatePainter builds the painter class from
    // it.
    TRef<TPainterData> painter = TPainterDataList::CreatePainter(TStreamEx::ReadInt16(aStream));
    // Not standalone: the attribute records follow the DataVersion of the enclosing load, and a
    // painter is added only after its whole record has been read.
    ReadPainterRecord(aStream, *painter, false, anImages);
    aList.Add(painter.Get());
  }
}

void WritePainterList(TStream& aStream, const TPainterDataList& aList, TKorvanVectImagesDataBinarySerializer& anImages) {
  // More than 32767 painters raise before the count is written.
  TStreamEx::WriteInt16(aStream, CheckedCount16(aList.Count()));
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TPainterData& painter = *aList.GetItem(i);
    // Checked before the kind number goes out, so the kind always names the class that writes the
    // body.
    CheckPainterType(painter);
    TStreamEx::WriteInt16(aStream, painter.TypeID());
    WritePainterRecord(aStream, painter, anImages);
  }
}

// -- styles

constexpr uint16_t kStyleFlagsByteVersion = 267;
constexpr uint16_t kStyleFlagsVersion = 269;
constexpr uint16_t kStyleKindVersion = 265;     // below: the style's kind word
constexpr uint16_t kStyleOrthoVersion = 259;    // kind 1 ortho bytes; below: two word lists follow
constexpr uint16_t kStyleAttrsHalfVersion = 261;
constexpr uint16_t kStyleAttrsVersion = 264;
constexpr uint16_t kStylePaintOrderVersion = 276;
// Styles from version 265 on store no kind word and are read as kind 6.
constexpr uint16_t kCurrentStyleKind = 6;

// Plain reads: a field the stream no longer holds keeps its starting value.
TCreateAttrs ReadCreateAttrs(TStream& aStream, uint16_t aVersion, uint16_t aKind) {
  // Only the kinds below consume bytes: kind 1 reads ortho and closing bytes from 259, kind 5
  // reads nothing and uses arcs, kind 6 reads four bytes from 261 and two 16-bit counts from 264,
  // kind 7 reads one byte below 261 and a word from then on; every other kind keeps the default
  // attributes.
  TCreateAttrs attrs;
  switch (aKind) {
  case 1:
    if (aVersion >= kStyleOrthoVersion) {
      const uint8_t ortho = PlainRead<uint8_t>(aStream, 0);
      const uint8_t closing = PlainRead<uint8_t>(aStream, 0);
      // A non-zero closing byte closes with a line, zero with a move; the one ortho byte sets both
      // ortho flags.
      attrs.ClosingType = closing != 0 ? ctLineTo : ctMoveTo;
      attrs.Ortho = attrs.ClosingOrtho = ortho != 0;
    }
    break;
  case 5:
    attrs.LineType = attrs.ClosingType = ctArcTo;
    break;
  case 6:
    if (aVersion >= kStyleAttrsHalfVersion) {
      attrs.LineType = static_cast<TCommandType>(PlainRead<uint8_t>(aStream, attrs.LineType));
      attrs.ClosingType = static_cast<TCommandType>(PlainRead<uint8_t>(aStream, attrs.ClosingType));
      attrs.Ortho = PlainRead<uint8_t>(aStream, attrs.Ortho) != 0;
      attrs.ClosingOrtho = PlainRead<uint8_t>(aStream, attrs.ClosingOrtho) != 0;
      if (aVersion >= kStyleAttrsVersion) {
        attrs.MaxPointCount = PlainRead<int16_t>(aStream, attrs.MaxPointCount);
        attrs.MinPointCount = PlainRead<int16_t>(aStream, attrs.MinPointCount);
      }
    }
    break;
  case 7:
    if (aVersion < kStyleAttrsHalfVersion) {
      PlainRead<uint8_t>(aStream, 0);
    } else if (PlainRead<uint16_t>(aStream, 0) != 0) {
      // A non-zero word fixes the point count at exactly 4; zero allows a single point.
      attrs.MaxPointCount = attrs.MinPointCount = 4;
    } else {
      attrs.MaxPointCount = 1;
    }
    break;
  default:
    break;
  }
  return attrs;
}

// Eight bytes in the kind 6 layout of version 264 and above, which is how a current style, with no
// kind word, is read back.
void WriteCreateAttrs(TStream& aStream, const TCreateAttrs& anAttrs) {
  TStreamEx::WriteUInt8(aStream, anAttrs.LineType);
  TStreamEx::WriteUInt8(aStream, anAttrs.ClosingType);
  TStreamEx::WriteBoolean(aStream, anAttrs.Ortho);
  TStreamEx::WriteBoolean(aStream, anAttrs.ClosingOrtho);
  TStreamEx::WriteInt16(aStream, anAttrs.MaxPointCount);
  TStreamEx::WriteInt16(aStream, anAttrs.MinPointCount);
}

// A word count followed by that many 16-bit words; the remaining size is checked before the seek
// skips them.
void SkipWordList(TStream& aStream) {
  const uint16_t count = ReadWord(aStream);
  TStreamEx::CheckRemaining(aStream, int64_t{count} * 2);
  aStream.Seek(int64_t{count} * 2, soCurrent);
}

// Item 0 of the root: per painter position, a list whose item 0 is True for a symbol painter that
// ignores its zoom scale for font sizes and line widths.
void BuildExtValues(const TStyleData& aStyle, TValueList& aList) {
  // Only symbol painters with the flag set get an entry: for painters [standard, symbol with the
  // flag] just index 1 is filled. The list is cleared first.
  aList.Clear();
  TValueList* entries = aList.EnsureList(0);
  for (int32_t i = 0; i < aStyle.Painters().Count(); ++i) {
    const auto* symbol = dynamic_cast<const TSymbolPainterData*>(aStyle.Painters().GetItem(i));
    if (symbol && symbol->IgnorePictureZoomScaleForFontSizesAndLineWidths())
      entries->EnsureList(i)->SetBoolean(0, true, false);
  }
  aList.Cleanup();
}

// Painter by painter: an entry of the wrong kind raises after the entries before it were applied.
void ApplyExtValues(const TPainterDataList& aPainters, const TValueList& aList) {
  // A list without item 0 changes nothing.
  const TValueList* entries = aList.GetList(0);
  if (!entries) return;
  // The loop stops at the shorter of the painter list and the entry list, and it touches only
  // symbol painters whose entry holds value 0, so a stored False clears the flag.
  for (int32_t i = 0; i < aPainters.Count() && i < entries->Count(); ++i) {
    const TValueList* entry = entries->GetList(i);
    auto* symbol = dynamic_cast<TSymbolPainterData*>(aPainters.GetItem(i));
    if (entry && symbol && entry->HasValue(0))
      symbol->SetIgnorePictureZoomScaleForFontSizesAndLineWidths(entry->GetBoolean(0));
  }
}

// -- table structures

// The field of a record's name: found ignoring case, else appended.
TFieldData& FindOrAddField(TFieldDataList& aFields, const std::string& aName) {
  // Two stored records with the same name, whatever their case, fill one field, the later record
  // overwriting the earlier one's values.
  if (TFieldData* field = aFields.FindByName(aName)) return *field;
  TFieldData* field = aFields.Add();
  field->SetName(aName);
  return *field;
}

// Reads one field record field by field: the field is found or added once its name is read and takes
// each value as it is read; a failure leaves what the record gave it before.
void ReadFieldRecord(TStream& aStream, TFieldDataList& aFields) {
  // Current layout: name (cut to 64), caption, id text (cut to 12); the key field and display list
  // follow only when the id text is not empty.
  if (DataVersion >= kFieldRecordVersion) {
    TFieldData& field =
        FindOrAddField(aFields, std::string(Utf8Left(TStreamEx::ReadAnsiString(aStream), kMaxNameLength)));
    field.SetCaption(TStreamEx::ReadAnsiString(aStream));
    const std::string idText(Utf8Left(TStreamEx::ReadAnsiString(aStream), kMaxIdTextLength));
    field.SetRefBookID(StrToBinId(idText));
    std::vector<std::string> displayFields;
    if (idText.empty()) {
      // Without an id the key field and display list are emptied, so no stale reference book
      // values remain.
      field.SetRefBookKeyField(std::string());
    } else {
      field.SetRefBookKeyField(TStreamEx::ReadAnsiString(aStream));
      const int16_t count = TStreamEx::ReadInt16(aStream);
      // A negative count reads no display fields.
      for (int32_t i = 0; i < count; ++i) displayFields.push_back(TStreamEx::ReadAnsiString(aStream));
    }
    field.SetRefBookDisplayFields(std::move(displayFields));
    return;
  }
  // The older layout: the caption is the name.
  const std::string name = ReadShortStringField(aStream, kOldNameCapacity);
  TFieldData& field = FindOrAddField(aFields, name);
  field.SetCaption(name);
  field.SetRefBookKeyField(ReadShortStringField(aStream, kOldNameCapacity));
  field.SetRefBookID(StrToBinId(ReadShortStringField(aStream, kOldIdCapacity)));
  const int16_t count = PlainRead<int16_t>(aStream, 0);
  std::vector<std::string> displayFields;
  for (int32_t i = 0; i < count; ++i)
    displayFields.push_back(ReadShortStringField(aStream, kOldNameCapacity));
  field.SetRefBookDisplayFields(std::move(displayFields));
}

// Mirror of the current reader: a field without a reference book id writes only three strings.
// Names are written in full and cut to 64 only on reading.
void WriteFieldRecord(TStream& aStream, const TFieldData& aField) {
  TStreamEx::WriteAnsiString(aStream, aField.Name());
  TStreamEx::WriteAnsiString(aStream, aField.Caption());
  const std::string idText = BinIdToStr(aField.RefBookID());
  TStreamEx::WriteAnsiString(aStream, idText);
  if (idText.empty()) return;
  TStreamEx::WriteAnsiString(aStream, aField.RefBookKeyField());
  TStreamEx::WriteInt16(aStream, CheckedCount16(static_cast<int64_t>(aField.RefBookDisplayFields().size())));
  for (const std::string& name : aField.RefBookDisplayFields()) TStreamEx::WriteAnsiString(aStream, name);
}

// "" gives no parts, "a,,b" gives "a", "", "b", and "a," gives "a", "". At the last part comma is
// npos, so substr takes the rest of the text.
std::vector<std::string> SplitAtComma(const std::string& aText) {
  std::vector<std::string> parts;
  if (aText.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = aText.find(',', start);
    parts.push_back(aText.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// Inverse of SplitAtComma, except that a single empty part joins to "", which splits back to no
// parts.
std::string JoinWithComma(const std::vector<std::string>& aParts) {
  std::string text;
  for (size_t i = 0; i < aParts.size(); ++i) {
    if (i > 0) text += ',';
    text += aParts[i];
  }
  return text;
}

// The first "Field" child whose Name matches ignoring case; a null element when none does.
TXmlElement FindFieldElement(const TXmlElement& aRoot, std::string_view aName) {
  for (const TXmlElement& element : aRoot.SelectNodes("Field"))
    if (SameText(element.GetAttr("Name"), aName)) return element;
  return {};
}

// Each field of the table, in list order, takes the values of the first "Field" element of its name.
void ApplyTableDocument(const TXmlDocument& aDocument, TTableData& aTable) {
  // A document without a root changes nothing; fields without a matching element keep their stream
  // values.
  const TXmlElement root = aDocument.DocumentElement();
  if (!root) return;
  for (int32_t i = 0; i < aTable.Fields().Count(); ++i) {
    TFieldData& field = *aTable.Fields().GetItem(i);
    const TXmlElement element = FindFieldElement(root, field.Name());
    if (!element) continue;
    // The element's Name may replace the field's name, for example by changing its case.
    field.SetName(element.GetAttr("Name", field.Name()));
    const std::string caption = element.GetAttr("Caption", field.Caption());
    // An empty or missing caption falls back to the field's name.
    field.SetCaption(caption.empty() ? field.Name() : caption);
    if (element.HasAttr("Type")) field.SetDataType(element.GetAttr("Type"));
    // The reference book is cleared first and set again only when the RefBook element has an Id
    // that parses.
    field.ClearRefBook();
    const TXmlElement refBook = element.SelectNode("RefBook");
    TBinId refBookID;
    if (refBook && TryStrToBinId(refBook.GetAttr("Id"), refBookID)) {
      field.SetRefBookID(refBookID);
      field.SetRefBookKeyField(refBook.GetAttr("KeyField"));
      field.SetRefBookDisplayFields(SplitAtComma(refBook.GetAttr("DisplayFields")));
    }
    // Size and Required keep their current values when the attributes are absent.
    field.SetDataSize(element.GetIntAttr("Size", field.DataSize()));
    field.SetRequired(element.GetBoolAttr("Required", field.Required()));
  }
}

// The block is optional: when it is short nothing of it is taken, and a bad document is ignored.
void ReadTableDocument(TStream& aStream, TTableData& aTable) {
  // Fewer than 4 bytes left means no document and nothing is consumed.
  const int64_t start = aStream.Position();
  if (aStream.Remaining() < 4) return;
  const int32_t length = TStreamEx::ReadInt32(aStream);
  // A length of 100 with 40 bytes remaining, or a negative length, rewinds to the start and leaves
  // the fields unchanged.
  if (length < 0 || length > aStream.Remaining()) {
    aStream.SetPosition(start);
    return;
  }
  std::string text(static_cast<size_t>(length), '\0');
  aStream.ReadBuffer(text.data(), length);
  // A zero length consumes only the length word.
  if (text.empty()) return;
  // Exceptions from both parsing and applying end here, so the load goes on with the fields as
  // they stand.
  try {
    TXmlDocument document;
    document.LoadXML(text);
    ApplyTableDocument(document, aTable);
  } catch (const Exception&) {
    // the field records stand as read
  }
}

// Fields whose names match ignoring case share one element, which ends with the last such field's
// values. Type is written only when not empty, and a RefBook child exists only when a reference
// book is used.
std::string TableDocumentText(const TTableData& aTable) {
  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Table");
  for (int32_t i = 0; i < aTable.Fields().Count(); ++i) {
    const TFieldData& field = *aTable.Fields().GetItem(i);
    TXmlElement element = FindFieldElement(root, field.Name());
    if (!element) element = root.AppendElement("Field");
    element.SetAttr("Name", field.Name());
    element.SetAttr("Caption", field.Caption());
    if (!field.DataType().empty()) element.SetAttr("Type", field.DataType());
    element.SetIntAttr("Size", field.DataSize());
    element.SetBoolAttr("Required", field.Required());
    if (field.IsRefbookUsed()) {
      TXmlElement refBook = element.SelectNode("RefBook");
      if (!refBook) refBook = element.AppendElement("RefBook");
      refBook.SetAttr("Id", BinIdToStr(field.RefBookID()));
      refBook.SetAttr("KeyField", field.RefBookKeyField());
      refBook.SetAttr("DisplayFields", JoinWithComma(field.RefBookDisplayFields()));
    } else {
      element.RemoveChildren("RefBook");
    }
  }
  std::string text = document.XML();
  // The XML declaration and the line breaks after it are cut, so "<?xml ...?>\r\n<Table>" is
  // stored as "<Table>...".
  if (text.starts_with("<?xml")) {
    size_t end = text.find("?>");
    end = end == std::string::npos ? text.size() : end + 2;
    while (end < text.size() && (text[end] == '\r' || text[end] == '\n')) ++end;
    text.erase(0, end);
  }
  return text;
}

// Empties the field list, then reads the records into it: a failure leaves the fields read before it.
void LoadTableStructure(TStream& aStream, TTableData& aTable, const TSyncWithBaseTable* aSyncWithBaseTable) {
  // Cleared before anything is read, so even a stream too short for records ends with an empty
  // field list.
  aTable.Fields().Clear();
  TDataVersionKeeper keeper;
  // The 31 signature bytes are consumed whether they match or not; only a match, compared by
  // length byte and text, is followed by a version word.
  if (aStream.Remaining() >= kMinSignedTableSize) {
    char signature[kSignatureFieldSize];
    aStream.ReadBuffer(signature, kSignatureFieldSize);
    const std::string& expected = TableSignature();
    if (static_cast<uint8_t>(signature[0]) == expected.size() &&
        std::string_view(signature + 1, expected.size()) == expected)
      ReadDataVersion(aStream);
    else
      DataVersion = kTableVersionWithoutSignature;
    const int16_t count = TStreamEx::ReadInt16(aStream);
    for (int32_t i = 0; i < count; ++i) ReadFieldRecord(aStream, aTable.Fields());
  }
  // Runs only when a callable is given, after the field records and before the document, so the
  // document's values override what the sync sets.
  if (aSyncWithBaseTable && *aSyncWithBaseTable) (*aSyncWithBaseTable)(aTable);
  ReadTableDocument(aStream, aTable);
}

void SaveTableStructure(TStream& aStream, const TTableData& aTable) {
  // Layout: signature field (length byte, text, zero padding to 31 bytes), version word, field
  // count, field records, Int32 document length, document text.
  WriteWhole(aStream, [&](TStream& aRecord) {
    const std::string& signature = TableSignature();
    char field[kSignatureFieldSize] = {};
    field[0] = static_cast<char>(signature.size());
    signature.copy(field + 1, signature.size());
    aRecord.WriteBuffer(field, kSignatureFieldSize);
    WriteDataVersion(aRecord);
    TStreamEx::WriteInt16(aRecord, CheckedCount16(aTable.Fields().Count()));
    for (int32_t i = 0; i < aTable.Fields().Count(); ++i) WriteFieldRecord(aRecord, *aTable.Fields().GetItem(i));
    const std::string text = TableDocumentText(aTable);
    TStreamEx::WriteInt32(aRecord, static_cast<int32_t>(text.size()));
    aRecord.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  });
}

}  // namespace

// The owned image serializer is the one every painter read and write below passes along for symbol
// pictures.
TKorvanDataBinarySerializer::TKorvanDataBinarySerializer()
    : FVectImagesSerializer(std::make_unique<TKorvanVectImagesDataBinarySerializer>()) {}

TKorvanDataBinarySerializer::~TKorvanDataBinarySerializer() = default;

// Returns the style's version, which is OldestDataVersion when the magic word is absent.
uint16_t TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TStyleData& aStyleData, bool aWithExtValues) {
  TDataVersionKeeper keeper;
  const int64_t start = aStream.Position();
  // The magic, version, flags and kind are plain reads.
  uint16_t version = OldestDataVersion;
  // Without the magic word the stream is rewound to its start; a magic word with no version after
  // it keeps the current DataVersion as the version.
  if (PlainRead<uint16_t>(aStream, 0) == kStyleMagic) {
    version = DataVersion = PlainRead<uint16_t>(aStream, DataVersion);
  } else {
    aStream.SetPosition(start);
    DataVersion = OldestDataVersion;
  }
  // Styles below 267 have no flags and get 1.
  int32_t flags = 1;
  if (version >= kStyleFlagsVersion)
    flags = PlainRead<int32_t>(aStream, flags);
  else if (version >= kStyleFlagsByteVersion)
    flags = PlainRead<uint8_t>(aStream, 1);
  // Only styles below 265 store their kind; the attributes read later depend on it.
  const uint16_t kind = version < kStyleKindVersion ? PlainRead<uint16_t>(aStream, 0) : kCurrentStyleKind;
  TPainterDataList& painters = aStyleData.Painters();
  ReadPainterList(aStream, painters, *FVectImagesSerializer);
  const TCreateAttrs attrs = ReadCreateAttrs(aStream, version, kind);
  // Styles below 259 carry two word lists after the attributes, which are skipped unread.
  if (version < kStyleOrthoVersion) {
    SkipWordList(aStream);
    SkipWordList(aStream);
  }
  // Below 276 a style holding any text painter has flag bits 4 to 7 set to 3: flags 0x01 become
  // 0x31.
  if (version < kStylePaintOrderVersion) {
    for (int32_t i = 0; i < painters.Count(); ++i)
      if (painters.GetItem(i)->TypeID() == 2) {
        flags = (flags & ~0xF0) | 0x30;
        break;
      }
  }
  aStyleData.StyleInfo().SetFromFlags(flags);
  aStyleData.StyleInfo().SetFromCreateAttrs(attrs);
  // Extension values are read only when asked for and only when bytes remain; a block that fails
  // to load is ignored.
  if (aWithExtValues && aStream.Position() < aStream.Size()) {
    TValueList extValues;
    if (extValues.TryLoadFromStream(aStream)) ApplyExtValues(painters, extValues);
  }
  return version;
}

// Writes the magic word, version word, Int32 flags, painter list, kind 6 attributes and optionally
// the extension block; a failure leaves aStream untouched.
void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TStyleData& aStyleData, bool aWithExtValues) {
  WriteWhole(aStream, [&](TStream& aRecord) {
    const int32_t flags = aStyleData.StyleInfo().GetFlags();
    const TCreateAttrs attrs = aStyleData.StyleInfo().GetCreateAttrs();
    WriteWord(aRecord, kStyleMagic);
    WriteDataVersion(aRecord);
    TStreamEx::WriteInt32(aRecord, flags);
    WritePainterList(aRecord, aStyleData.Painters(), *FVectImagesSerializer);
    WriteCreateAttrs(aRecord, attrs);
    if (aWithExtValues) SaveExtToStream(aRecord, aStyleData);
  });
}

void TKorvanDataBinarySerializer::SaveExtToStream(TStream& aStream, const TStyleData& aStyleData) {
  TValueList extValues;
  BuildExtValues(aStyleData, extValues);
  // The block is written only when the built list has items, so a style with no such painters adds
  // no bytes.
  if (extValues.Count() > 0) extValues.SaveToStream(aStream);
}

// The stream is read without its extension block; the flags then come from the separate list, if
// one is given.
uint16_t TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TStyleData& aStyleData,
                                                     const TValueList* anExtValues) {
  const uint16_t version = LoadFromStream(aStream, aStyleData, false);
  if (anExtValues) LoadExtValues(aStyleData, *anExtValues);
  return version;
}

// The stream gets no extension block; the given list is cleared and filled with the style's values
// instead.
void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TStyleData& aStyleData,
                                               TValueList* anExtValues) {
  SaveToStream(aStream, aStyleData, false);
  if (anExtValues) BuildExtValues(aStyleData, *anExtValues);
}

void TKorvanDataBinarySerializer::LoadExtValues(TStyleData& aStyleData, const TValueList& anExtValues) {
  ApplyExtValues(aStyleData.Painters(), anExtValues);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TSemTableData& aSemTableData,
                                                 const TSyncWithBaseTable& aSyncWithBaseTable) {
  // Semantic tables pass the sync callback, which runs between the field records and the document.
  LoadTableStructure(aStream, aSemTableData, &aSyncWithBaseTable);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TSemTableData& aSemTableData) {
  SaveTableStructure(aStream, aSemTableData);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TRefBookData& aRefBookData) {
  // Reference books load with no sync step.
  LoadTableStructure(aStream, aRefBookData, nullptr);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TRefBookData& aRefBookData) {
  SaveTableStructure(aStream, aRefBookData);
}

// Not standalone and without a keeper: the painters' attribute records follow whatever DataVersion
// the caller has set.
void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TPainterDataList& aPainterDataList) {
  ReadPainterList(aStream, aPainterDataList, *FVectImagesSerializer);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TPainterDataList& aPainterDataList) {
  WriteWhole(aStream, [&](TStream& aRecord) { WritePainterList(aRecord, aPainterDataList, *FVectImagesSerializer); });
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TPainterData& aPainterData) {
  // Standalone: the painter's own header version governs its attribute records for the length of
  // this read.
  ReadPainterRecord(aStream, aPainterData, true, *FVectImagesSerializer);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TPainterData& aPainterData) {
  WriteWhole(aStream, [&](TStream& aRecord) { WritePainterRecord(aRecord, aPainterData, *FVectImagesSerializer); });
}
