/*
 * Implements the figure classes and the image container, and their XML form. Each figure class
 * builds IsEqual, Assign, ReadXML and SaveToXML on its parent's versions, calling the parent first
 * so base attributes come before its own. LoadFromXML and Clone go through the virtual ReadXML and
 * Assign, so the chain of the most derived class runs. An image reads its margins from its own
 * element, then one "Figure" child per figure, creating each from its "type" attribute before
 * reading into it. Pictures are stored as base64 of zlib data and inflated under a size limit on
 * reading; text lines are joined with line breaks and split again.
 */
#include "KorvanLib/Images/KorvanData.VectImagesData.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeindex>
#include <typeinfo>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "platform/rtl/TextCase.h"

namespace {

// Each name's position in its table is the enumeration value it stands for, both for GetEnumAttr
// on reading and for NameOf on writing.
constexpr std::array<std::string_view, 3> AlignmentNames = {"LeftJustify", "RightJustify", "Center"};
constexpr std::array<std::string_view, 4> OrientationNames = {"LeftToRight", "RightToLeft", "TopToBottom",
                                                              "BottomToTop"};
constexpr std::array<std::string_view, 3> PictureHorAlignNames = {"Left", "Center", "Right"};
constexpr std::array<std::string_view, 3> PictureVerAlignNames = {"Top", "Center", "Bottom"};
constexpr std::array<std::string_view, 3> StretchNames = {"None", "FitToBounds", "Proportional"};
constexpr std::array<std::string_view, 6> PictureTypeNames = {"None", "Metafile", "Icon", "Bitmap", "Jpeg", "Png"};

// Null when aFigure is null or is not of class T or a descendant; every IsEqual and Assign below
// uses it as the class check.
template <class T> const T* As(const TFigureData* aFigure) { return dynamic_cast<const T*>(aFigure); }

// The name of a value; a value beyond the table (a binary stream holds any byte) has the first name.
template <size_t N> std::string_view NameOf(const std::array<std::string_view, N>& aNames, size_t aValue) {
  // For example, a stored picture type of 9 in a table of six names gives "None".
  return aNames[aValue < N ? aValue : 0];
}

// An absolute tolerance: the values must differ by less than 1e-15, whatever their size.
bool SameDouble(double a, double b) { return std::fabs(a - b) < 1e-15; }

// A new child element of that name with the record's attributes.
TXmlElement AppendChild(TXmlElement& anElement, std::string_view aName) { return anElement.AppendElement(aName); }

// Lines of a text child: each line followed by a line break, read back at CR LF, CR or LF.
std::string JoinLines(const std::vector<std::string>& aLines) {
  // ["a", ""] gives "a\n\n", which SplitLines turns back into ["a", ""]; an empty list gives an
  // empty text.
  std::string text;
  for (const std::string& line : aLines)
    text += line + "\n";
  return text;
}

// Each break ends a line, so "a\r\nb" gives ["a", "b"] and "a\n\nb" gives ["a", "", "b"]; an empty
// text gives no lines.
std::vector<std::string> SplitLines(std::string_view aText) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < aText.size()) {
    const char c = aText[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(aText.substr(start, i - start));
      // CR LF counts as one break, and a lone CR or LF counts as one too.
      i += (c == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text after the last break becomes the last line; a text that ends in a break adds none, so
  // "a\n" gives just ["a"].
  if (start < aText.size()) lines.emplace_back(aText.substr(start));
  return lines;
}

TBytes Deflate(const TBytes& aBytes) {
  // Empty input gives empty output rather than a zlib stream, matching Inflate, which turns empty
  // data into an empty picture.
  if (aBytes.empty()) return {};
  // compressBound is the worst-case size, so compress2 cannot run out of room; the buffer is
  // trimmed to the real size afterwards.
  uLongf size = compressBound(static_cast<uLong>(aBytes.size()));
  TBytes result(size);
  if (compress2(result.data(), &size, aBytes.data(), static_cast<uLong>(aBytes.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK)
    throw EKorvanException("Picture compression failed");
  result.resize(size);
  return result;
}

// Inflates zlib data (an empty input gives an empty picture). What it inflates to is bounded by
// aMaxSize: a few bytes of input may stand for any number of output bytes.
TBytes Inflate(const TBytes& aData, int32_t aMaxSize) {
  if (aData.empty()) return {};
  // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
  z_stream stream{};
  if (const int status = inflateInit(&stream); status != Z_OK) throw EZDecompressionError(zError(status));
  stream.next_in = const_cast<Bytef*>(aData.data());
  stream.avail_in = static_cast<uInt>(aData.size());
  TBytes result;
  int status = Z_OK;
  // Each pass enlarges the output and inflates into the new space; with the 64 MiB limit the sizes
  // run 64 KiB, 128 KiB and so on up to 64 MiB, then 64 MiB + 1, and a full buffer of that size
  // ends the loop at the next check.
  while (status == Z_OK) {
    const size_t produced = result.size();
    if (produced > static_cast<size_t>(aMaxSize)) break;
    // Room for one byte past the limit is enough to tell an oversized picture from one of exactly
    // aMaxSize bytes.
    result.resize(std::min(std::max<size_t>(produced * 2, 64 * 1024), static_cast<size_t>(aMaxSize) + 1));
    stream.next_out = result.data() + produced;
    stream.avail_out = static_cast<uInt>(result.size() - produced);
    status = inflate(&stream, Z_NO_FLUSH);
    // Keeps only the bytes inflate actually wrote.
    result.resize(result.size() - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_out != 0) break; // the input ended before the data did
    // Z_BUF_ERROR with no room left only means the buffer filled; the next pass gives it more.
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  // zlib's own text: the stream's message where it gives one, else the text of the status.
  const std::string error = stream.msg ? stream.msg : zError(status);
  // zlib's state is freed on every path out of the loop, before either throw.
  inflateEnd(&stream);
  // The size check comes first, so an oversized stream raises this even though it never reached
  // its end.
  if (result.size() > static_cast<size_t>(aMaxSize))
    throw EKorvanException(Format("Invalid picture data: more than %d bytes", {aMaxSize}));
  // Input that ended early, or data that zlib rejects, ends here with the message taken before
  // inflateEnd.
  if (status != Z_STREAM_END) throw EZDecompressionError(error);
  return result;
}

} // namespace

// ---- Rectangle attributes

TDRect ReadRectAttrs(const TXmlElement& anElement) {
  // All four corners are required; because both reading and writing go through DRectNormalize, a
  // rectangle saved with its corners in either order reads back the same.
  TDRect rect{anElement.NeedFloatAttr("X1"), anElement.NeedFloatAttr("Y1"), anElement.NeedFloatAttr("X2"),
              anElement.NeedFloatAttr("Y2")};
  DRectNormalize(rect);
  return rect;
}

void WriteRectAttrs(TXmlElement& anElement, const TDRect& aRect) {
  TDRect rect = aRect;
  DRectNormalize(rect);
  anElement.SetFloatAttr("X1", rect.X1);
  anElement.SetFloatAttr("Y1", rect.Y1);
  anElement.SetFloatAttr("X2", rect.X2);
  anElement.SetFloatAttr("Y2", rect.Y2);
}

// ---- TFigureData

bool TFigureData::IsEqual(const TFigureData* aFigure) const {
  // A null figure is never equal.
  return aFigure && FName == aFigure->FName && FVisible == aFigure->FVisible;
}

void TFigureData::Assign(const TFigureData* aFigure) {
  // Null or self-assignment changes nothing.
  if (!aFigure || aFigure == this) return;
  FName = aFigure->FName;
  FVisible = aFigure->FVisible;
  FBounds = aFigure->FBounds;
}

void TFigureData::LoadFromXML(const TXmlElement& anElement) {
  // Only an empty element is refused here; ReadXML is virtual, so the most derived class reads
  // every one of its levels.
  QEL_ASSERT(static_cast<bool>(anElement), "LoadFromXML: no element");
  ReadXML(anElement);
}

void TFigureData::ReadXML(const TXmlElement& anElement) {
  FName = anElement.GetAttr("Name");
  FVisible = anElement.GetBoolAttr("Visible", true);
}

void TFigureData::SaveToXML(TXmlElement& anElement) const {
  QEL_ASSERT(static_cast<bool>(anElement), "SaveToXML: no element");
  // This is the attribute TFigureData::CreateFigure matches when the element is read back.
  anElement.SetAttr("type", FigureType());
  anElement.SetAttr("Name", FName);
  anElement.SetBoolAttr("Visible", FVisible);
}

TRef<TFigureData> TFigureData::Clone() const {
  // CreateObject gives the same class, so Assign copies every level; the back link is not copied,
  // so the clone belongs to no image until one adds it.
  TRef<TFigureData> figure = CreateObject();
  figure->Assign(this);
  return figure;
}

TXmlElement TFigureData::ToXml() const {
  TXmlElement element = TXmlElement::CreateElement("Figure");
  SaveToXML(element);
  return element;
}

TRef<TFigureData> TFigureData::CreateFigure(const TXmlElement& anElement) {
  // Map frames are not read from XML.
  static const std::pair<std::string_view, int32_t> types[] = {
      {"rect", kFigureRect}, {"ellipse", kFigureEllipse}, {"line", kFigureLine},   {"polygon", kFigurePolygon},
      {"text", kFigureText}, {"picture", kFigurePicture}, {"grid", kFigureGrid}};
  const std::string type = anElement.GetAttr("type");
  for (const auto& [name, code] : types)
    if (SameTextAscii(name, type)) return TVectImageData::CreateFigure(code);
  return nullptr;
}

// ---- TNoAttrsRectFigureData

bool TNoAttrsRectFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TNoAttrsRectFigureData>(aFigure);
  return other && TFigureData::IsEqual(aFigure) && DRectSame(FRect, other->FRect);
}

void TNoAttrsRectFigureData::Assign(const TFigureData* aFigure) {
  TFigureData::Assign(aFigure);
  // Base fields are copied from any figure, but the rectangle only from a figure of this class or
  // a descendant.
  if (const auto* other = As<TNoAttrsRectFigureData>(aFigure)) FRect = other->FRect;
}

void TNoAttrsRectFigureData::ReadXML(const TXmlElement& anElement) {
  TFigureData::ReadXML(anElement);
  FRect = ReadRectAttrs(anElement);
}

void TNoAttrsRectFigureData::SaveToXML(TXmlElement& anElement) const {
  TFigureData::SaveToXML(anElement);
  WriteRectAttrs(anElement, FRect);
}

// ---- TRectFigureData, TEllipseFigureData

TRef<TFigureData> TRectFigureData::CreateObject() const { return MakeRef<TRectFigureData>(); }

bool TRectFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TRectFigureData>(aFigure);
  return other && TNoAttrsRectFigureData::IsEqual(aFigure) && SamePenAttrs(FPen, other->FPen) &&
         SameBrushAttrs(FBrush, other->FBrush);
}

void TRectFigureData::Assign(const TFigureData* aFigure) {
  TNoAttrsRectFigureData::Assign(aFigure);
  if (const auto* other = As<TRectFigureData>(aFigure)) {
    FPen = other->FPen;
    FBrush = other->FBrush;
  }
}

void TRectFigureData::ReadXML(const TXmlElement& anElement) {
  TNoAttrsRectFigureData::ReadXML(anElement);
  FPen = LoadPenAttrsFromXml(anElement.SelectNode("Pen"));
  FBrush = LoadBrushAttrsFromXml(anElement.SelectNode("Brush"));
}

void TRectFigureData::SaveToXML(TXmlElement& anElement) const {
  TNoAttrsRectFigureData::SaveToXML(anElement);
  // Child elements follow the attributes the base wrote, Pen before Brush.
  TXmlElement pen = AppendChild(anElement, "Pen");
  SavePenAttrsToXml(FPen, pen);
  TXmlElement brush = AppendChild(anElement, "Brush");
  SaveBrushAttrsToXml(FBrush, brush);
}

TRef<TFigureData> TEllipseFigureData::CreateObject() const { return MakeRef<TEllipseFigureData>(); }

bool TEllipseFigureData::IsEqual(const TFigureData* aFigure) const {
  // The ellipse check comes first because TRectFigureData::IsEqual alone accepts any
  // rectangle-class figure; without it an ellipse would equal a plain rectangle with the same
  // fields.
  return As<TEllipseFigureData>(aFigure) && TRectFigureData::IsEqual(aFigure);
}

// ---- TLineFigureData

TRef<TFigureData> TLineFigureData::CreateObject() const { return MakeRef<TLineFigureData>(); }

bool TLineFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TLineFigureData>(aFigure);
  return other && TFigureData::IsEqual(aFigure) && SamePoint(FP1, other->FP1) && SamePoint(FP2, other->FP2) &&
         SamePenAttrs(FPen, other->FPen);
}

void TLineFigureData::Assign(const TFigureData* aFigure) {
  TFigureData::Assign(aFigure);
  if (const auto* other = As<TLineFigureData>(aFigure)) {
    FP1 = other->FP1;
    FP2 = other->FP2;
    FPen = other->FPen;
  }
}

void TLineFigureData::ReadXML(const TXmlElement& anElement) {
  TFigureData::ReadXML(anElement);
  // All four coordinates are required, and the points keep their stored order rather than being
  // normalised like a rectangle, so the line's direction survives.
  FP1 = {anElement.NeedFloatAttr("X1"), anElement.NeedFloatAttr("Y1")};
  FP2 = {anElement.NeedFloatAttr("X2"), anElement.NeedFloatAttr("Y2")};
  FPen = LoadPenAttrsFromXml(anElement.SelectNode("Pen"));
}

void TLineFigureData::SaveToXML(TXmlElement& anElement) const {
  TFigureData::SaveToXML(anElement);
  anElement.SetFloatAttr("X1", FP1.X);
  anElement.SetFloatAttr("Y1", FP1.Y);
  anElement.SetFloatAttr("X2", FP2.X);
  anElement.SetFloatAttr("Y2", FP2.Y);
  TXmlElement pen = AppendChild(anElement, "Pen");
  SavePenAttrsToXml(FPen, pen);
}

// ---- TPolygonFigureData

TRef<TFigureData> TPolygonFigureData::CreateObject() const { return MakeRef<TPolygonFigureData>(); }

bool TPolygonFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TPolygonFigureData>(aFigure);
  return other && TFigureData::IsEqual(aFigure) && FPoints.IsEqual(other->FPoints) &&
         SamePenAttrs(FPen, other->FPen) && SameBrushAttrs(FBrush, other->FBrush);
}

void TPolygonFigureData::Assign(const TFigureData* aFigure) {
  TFigureData::Assign(aFigure);
  const auto* other = As<TPolygonFigureData>(aFigure);
  // Stops on null or self before copying the point list.
  if (!other || other == this) return;
  FPoints.Assign(other->FPoints);
  FPen = other->FPen;
  FBrush = other->FBrush;
}

void TPolygonFigureData::ReadXML(const TXmlElement& anElement) {
  TFigureData::ReadXML(anElement);
  // Closed is true when the attribute is absent.
  FPoints.Closed = anElement.GetBoolAttr("Closed", true);
  // The list is emptied first so the vertices replace the old ones; each Vertex child adds one
  // point in document order.
  FPoints.Clear();
  for (const TXmlElement& vertex : anElement.SelectNodes("Vertex"))
    FPoints.AddPoint({vertex.NeedFloatAttr("X"), vertex.NeedFloatAttr("Y")});
  FPen = LoadPenAttrsFromXml(anElement.SelectNode("Pen"));
  FBrush = LoadBrushAttrsFromXml(anElement.SelectNode("Brush"));
}

void TPolygonFigureData::SaveToXML(TXmlElement& anElement) const {
  TFigureData::SaveToXML(anElement);
  anElement.SetBoolAttr("Closed", FPoints.Closed);
  // One Vertex child per point, in list order, which is the order ReadXML adds them back.
  for (int32_t i = 0; i < FPoints.Count(); ++i) {
    TXmlElement vertex = AppendChild(anElement, "Vertex");
    vertex.SetFloatAttr("X", FPoints.GetPoint(i).X);
    vertex.SetFloatAttr("Y", FPoints.GetPoint(i).Y);
  }
  TXmlElement pen = AppendChild(anElement, "Pen");
  SavePenAttrsToXml(FPen, pen);
  TXmlElement brush = AppendChild(anElement, "Brush");
  SaveBrushAttrsToXml(FBrush, brush);
}

// ---- TTextFigureData

TRef<TFigureData> TTextFigureData::CreateObject() const { return MakeRef<TTextFigureData>(); }

bool TTextFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TTextFigureData>(aFigure);
  // Text lines are compared exactly and the indent within 1e-15.
  return other && TRectFigureData::IsEqual(aFigure) && SameFontAttrs(FFont, other->FFont) &&
         FAlignment == other->FAlignment && FOrientation == other->FOrientation && FText == other->FText &&
         SameDouble(FIndent, other->FIndent) && FParseFields == other->FParseFields;
}

void TTextFigureData::Assign(const TFigureData* aFigure) {
  TRectFigureData::Assign(aFigure);
  const auto* other = As<TTextFigureData>(aFigure);
  if (!other || other == this) return;
  FParseFields = other->FParseFields;
  FFont = other->FFont;
  FAlignment = other->FAlignment;
  FOrientation = other->FOrientation;
  FText = other->FText;
  FIndent = other->FIndent;
}

void TTextFigureData::ReadXML(const TXmlElement& anElement) {
  TRectFigureData::ReadXML(anElement);
  // These defaults are exactly the values SaveToXML leaves out, so attributes that were omitted
  // read back as they were.
  FAlignment = static_cast<TAlignment>(anElement.GetEnumAttr("Alignment", AlignmentNames, taLeftJustify));
  FOrientation =
      static_cast<TTextOrientation>(anElement.GetEnumAttr("Orientation", OrientationNames, toLeftToRight));
  FIndent = anElement.GetFloatAttr("Indent", 0);
  FParseFields = anElement.GetBoolAttr("ParseFields", true);
  FFont = LoadFontAttrsFromXml(anElement.SelectNode("Font"));
  // Without a Text child the figure has no lines, not the class's default text.
  const TXmlElement text = anElement.SelectNode("Text");
  FText = text ? SplitLines(text.Text()) : std::vector<std::string>();
}

void TTextFigureData::SaveToXML(TXmlElement& anElement) const {
  TRectFigureData::SaveToXML(anElement);
  if (FAlignment != taLeftJustify) anElement.SetAttr("Alignment", NameOf(AlignmentNames, FAlignment));
  if (FOrientation != toLeftToRight) anElement.SetAttr("Orientation", NameOf(OrientationNames, FOrientation));
  if (FIndent != 0) anElement.SetFloatAttr("Indent", FIndent);
  // ParseFields is always written, even though its reading default is true.
  anElement.SetBoolAttr("ParseFields", FParseFields);
  TXmlElement font = AppendChild(anElement, "Font");
  SaveFontAttrsToXml(FFont, font);
  // The Text child is always written, even for a figure with no lines, and then holds an empty
  // text.
  AppendChild(anElement, "Text").SetText(JoinLines(FText));
}

// ---- TPictureFigureData

TRef<TFigureData> TPictureFigureData::CreateObject() const { return MakeRef<TPictureFigureData>(); }

bool TPictureFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TPictureFigureData>(aFigure);
  // Picture types are compared first; the picture bytes are compared whole.
  return other && FPictureType == other->FPictureType && TRectFigureData::IsEqual(aFigure) &&
         FPicture == other->FPicture && FHorAlign == other->FHorAlign && FVerAlign == other->FVerAlign &&
         FStretch == other->FStretch && FTransparentBack == other->FTransparentBack;
}

void TPictureFigureData::Assign(const TFigureData* aFigure) {
  TRectFigureData::Assign(aFigure);
  const auto* other = As<TPictureFigureData>(aFigure);
  if (!other || other == this) return;
  FPictureType = other->FPictureType;
  FPicture = other->FPicture;
  FHorAlign = other->FHorAlign;
  FVerAlign = other->FVerAlign;
  FStretch = other->FStretch;
  FTransparentBack = other->FTransparentBack;
}

void TPictureFigureData::ResetPicture() {
  FPictureType = gtNone;
  FPicture.clear();
}

void TPictureFigureData::ReadXML(const TXmlElement& anElement) {
  TRectFigureData::ReadXML(anElement);
  // Reading defaults: centred, proportional, transparent, and a bitmap when Type is absent,
  // whereas a new figure's type is gtNone.
  FHorAlign = static_cast<THorAlign>(anElement.GetEnumAttr("HAlign", PictureHorAlignNames, haCenter));
  FVerAlign = static_cast<TVerAlign>(anElement.GetEnumAttr("VAlign", PictureVerAlignNames, vaCenter));
  FStretch = static_cast<TPictureStretch>(anElement.GetEnumAttr("Stretch", StretchNames, pcsProportional));
  FTransparentBack = anElement.GetBoolAttr("TransparentBack", true);
  FPictureType = static_cast<TPictureGraphicType>(anElement.GetEnumAttr("Type", PictureTypeNames, gtBitmap));
  // Data without Compressed is taken as the raw picture bytes.
  const bool compressed = anElement.GetBoolAttr("Compressed", false);
  TBytes data = Base64Decode(anElement.Text());
  // "DataSize" is not needed: the picture is what the data inflates to.
  FPicture = compressed ? Inflate(data, kMaxPictureSize) : std::move(data);
}

void TPictureFigureData::SaveToXML(TXmlElement& anElement) const {
  TRectFigureData::SaveToXML(anElement);
  anElement.SetAttr("HAlign", NameOf(PictureHorAlignNames, FHorAlign));
  anElement.SetAttr("VAlign", NameOf(PictureVerAlignNames, FVerAlign));
  anElement.SetAttr("Stretch", NameOf(StretchNames, FStretch));
  anElement.SetBoolAttr("TransparentBack", FTransparentBack);
  anElement.SetAttr("Type", NameOf(PictureTypeNames, FPictureType));
  // Data is always written compressed; DataSize holds the inflated length, which ReadXML does not
  // use.
  anElement.SetBoolAttr("Compressed", true);
  anElement.SetIntAttr("DataSize", static_cast<int>(FPicture.size()));
  // An empty picture deflates to nothing and is written as an empty text, which reads back as an
  // empty picture.
  anElement.SetText(BytesToBase64(Deflate(FPicture)));
}

// ---- TMapFigureData

TRef<TFigureData> TMapFigureData::CreateObject() const { return MakeRef<TMapFigureData>(); }

bool TMapFigureData::IsEqual(const TFigureData* aFigure) const {
  const auto* other = As<TMapFigureData>(aFigure);
  // The map's own fields: the centre by SamePoint, and the scale and angle within 1e-15.
  return other && TRectFigureData::IsEqual(aFigure) && FMapVisible == other->FMapVisible &&
         SamePoint(FCenter, other->FCenter) && SameDouble(FZoomScale, other->FZoomScale) &&
         SameDouble(FXAngle, other->FXAngle) && FYMirror == other->FYMirror;
}

void TMapFigureData::Assign(const TFigureData* aFigure) {
  TRectFigureData::Assign(aFigure);
  if (const auto* other = As<TMapFigureData>(aFigure)) {
    FMapVisible = other->FMapVisible;
    FCenter = other->FCenter;
    FZoomScale = other->FZoomScale;
    FXAngle = other->FXAngle;
    FYMirror = other->FYMirror;
  }
}

// ---- TVectImageData

TVectImageData::~TVectImageData() {
  // The base destructor no longer reaches this class's Notify: clear the back links here.
  Clear();
}

void TVectImageData::Notify(TFigureData* anItem, TCollectionNotification anAction) {
  // An added figure gets this image as its back link; any other action clears it before the base
  // list handles the item.
  if (anItem) anItem->FVectImage = anAction == cnAdded ? this : nullptr;
  Generics::TRefObjectList<TFigureData>::Notify(anItem, anAction);
}

TFigureData* TVectImageData::Add(TFigureData* aFigure) {
  // Returns the same figure it was given.
  Generics::TRefObjectList<TFigureData>::Add(aFigure);
  return aFigure;
}

void TVectImageData::Assign(const TVectImageData& aSource) {
  if (&aSource == this) return;
  // Clones are made before anything changes, so if a Clone raises, the margins and figures stay as
  // they were.
  std::vector<TRef<TFigureData>> figures;
  figures.reserve(static_cast<size_t>(aSource.Count()));
  for (TFigureData* figure : aSource)
    figures.push_back(figure->Clone());
  Margins = aSource.Margins;
  // The old figures go through Notify, which clears their back links; the clones, held by the
  // local list until then, are added with back links to this image.
  Clear();
  for (const TRef<TFigureData>& figure : figures)
    Add(figure.Get());
}

std::unique_ptr<TVectImageData> TVectImageData::Clone() const {
  auto image = std::make_unique<TVectImageData>();
  image->Assign(*this);
  return image;
}

bool TVectImageData::IsEqual(const TVectImageData& anOther) const {
  // Order matters: the same figures in another order are not equal.
  if (!DRectSame(Margins, anOther.Margins) || Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->IsEqual(anOther.Items(i))) return false;
  return true;
}

TDRect TVectImageData::GetBounds() const {
  bool any = false;
  TDRect result{0, 0, 0, 0};
  // The first non-empty bounds seed the result and each later one widens it: (0,0,1,1) and
  // (2,-1,3,0.5) give (0,-1,3,1).
  for (TFigureData* figure : *this) {
    const TDRect& r = figure->FBounds;
    if (DRectIsEmpty(r)) continue;
    if (!any) {
      result = r;
      any = true;
      continue;
    }
    result.X1 = std::min(result.X1, r.X1);
    result.Y1 = std::min(result.Y1, r.Y1);
    result.X2 = std::max(result.X2, r.X2);
    result.Y2 = std::max(result.Y2, r.Y2);
  }
  return result;
}

TRef<TFigureData> TVectImageData::CreateFigure(int32_t aCode) {
  // The map's code 100 is accepted here, although the XML type names do not include it.
  switch (aCode) {
  case kFigureRect: return MakeRef<TRectFigureData>();
  case kFigureEllipse: return MakeRef<TEllipseFigureData>();
  case kFigureLine: return MakeRef<TLineFigureData>();
  case kFigurePolygon: return MakeRef<TPolygonFigureData>();
  case kFigureText: return MakeRef<TTextFigureData>();
  case kFigurePicture: return MakeRef<TPictureFigureData>();
  case kFigureGrid: return MakeRef<TGridFigureData>();
  case kFigureMap: return MakeRef<TMapFigureData>();
  default: throw EKorvanException(Format("Unknown figure type <%d>", {aCode}));
  }
}

TRef<TFigureData> TVectImageData::CreateFigure(std::string_view aTagName) {
  static const std::pair<std::string_view, int32_t> tags[] = {
      {"Rectangle", kFigureRect}, {"Ellipse", kFigureEllipse}, {"Line", kFigureLine},
      {"Polygon", kFigurePolygon}, {"Text", kFigureText},       {"Picture", kFigurePicture},
      {"Grid", kFigureGrid},       {"Map", kFigureMap}};
  // An exact, case-sensitive comparison, unlike the type attribute; unlike that list, it also
  // knows "Map".
  for (const auto& [name, code] : tags)
    if (name == aTagName) return CreateFigure(code);
  return nullptr;
}

int32_t TVectImageData::FigureType(const TFigureData& aFigure) {
  static const std::pair<std::type_index, int32_t> codes[] = {
      {typeid(TRectFigureData), kFigureRect},       {typeid(TEllipseFigureData), kFigureEllipse},
      {typeid(TLineFigureData), kFigureLine},       {typeid(TPolygonFigureData), kFigurePolygon},
      {typeid(TTextFigureData), kFigureText},       {typeid(TPictureFigureData), kFigurePicture},
      {typeid(TGridFigureData), kFigureGrid},       {typeid(TMapFigureData), kFigureMap}};
  // typeid of a reference gives the dynamic class, and matching is exact, so a class derived from
  // a listed one is not found even though As would accept it.
  const std::type_index type(typeid(aFigure));
  for (const auto& [figureClass, code] : codes)
    if (figureClass == type) return code;
  throw EKorvanException(
      Format("Не заригистрирован класс фигуры: %s (FigureType)", {RefClassName(&aFigure)}));
}

void TVectImageData::LoadFromXML(const TXmlElement& anElement) {
  QEL_ASSERT(static_cast<bool>(anElement), "LoadFromXML: no element");
  // Margins are read first, so missing margin attributes raise before Clear touches the figures.
  Margins = ReadRectAttrs(anElement);
  Clear();
  for (const TXmlElement& child : anElement.SelectNodes("Figure")) {
    TRef<TFigureData> figure = TFigureData::CreateFigure(child);
    // Unknown types are skipped, including "Map", which SaveToXML writes.
    if (!figure) continue;
    // The figure is read before Add, so a figure whose element raises is never added.
    figure->LoadFromXML(child);
    Add(figure.Get());
  }
}

void TVectImageData::SaveToXML(TXmlElement& anElement) const {
  QEL_ASSERT(static_cast<bool>(anElement), "SaveToXML: no element");
  // The margins go on this element itself, and the figures go in as "Figure" children in drawing
  // order.
  WriteRectAttrs(anElement, Margins);
  for (TFigureData* figure : *this) {
    // Map figures are written too, with their type "Map" and their rectangle, pen and brush.
    TXmlElement element = figure->ToXml();
    anElement.AppendChild(element);
  }
}
