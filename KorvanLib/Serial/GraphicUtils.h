#pragma once
// Drawing-attribute records of the host data (pen, brush, font) with their stream and XML forms and
// the colour texts, and the device point buffers that collect polygons and polylines in pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

class TXmlElement;

// A colour of the platform: 0x00BBGGRR, or 0xFF0000nn for the system colour with index nn.
using TColor = int32_t;

enum TPenStyleIndex : uint8_t {
  psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate
};
enum TPenModeIndex : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
  pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyleIndex : uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};
enum TFontStyleFlag : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum TFontPitchIndex : uint8_t { fpDefault, fpVariable, fpFixed };

extern const std::string_view PenStyleNames[9];
extern const std::string_view PenModeNames[16];
extern const std::string_view BrushStyleNames[8];
extern const std::string_view FontPitchNames[3];

#pragma pack(push, 1)
// Pen, stored in streams as its 22 bytes.
struct TPenAttrsEx {
  uint8_t Style;     // TPenStyleIndex
  double Width;      // millimetres at WidthScale
  double WidthScale; // display scale at which Width applies
  TColor Color;
  uint8_t Mode;      // TPenModeIndex
};

// Brush, stored in streams as its 10 bytes.
struct TBrushAttrsEx {
  uint8_t Style; // TBrushStyleIndex
  TColor BackColor;
  TColor HatchColor;
  // 0 opaque, 1 transparent background, 2..10 translucent levels, 255 alpha from BackColor's high byte
  uint8_t Transparency;
};

// Font; its 82 bytes in memory are a stored form too, so the name is a short string of code page 1251
// bytes (length byte, then at most 64 characters; bytes past the length are zero in a font set here,
// and as they were stored in one read as it lies).
struct TFontAttrsEx {
  uint8_t NameLength;
  char NameChars[64];
  uint8_t Style; // TFontStyleFlag bits
  TColor Color;
  int16_t Size;     // points at SizeScale
  double SizeScale; // display scale at which Size applies
  uint8_t Pitch;    // TFontPitchIndex
  uint8_t CharSet;
};
#pragma pack(pop)

static_assert(sizeof(TPenAttrsEx) == 22 && sizeof(TBrushAttrsEx) == 10 && sizeof(TFontAttrsEx) == 82);

constexpr TPenAttrsEx NullPenAttrs = {psClear, 0, 0, 0, 0};

// Defaults and builders.
TPenAttrsEx InitPenAttrs();
TBrushAttrsEx InitBrushAttrs();
TFontAttrsEx InitFontAttrs();
// WidthScale goes through FiniteOrZero.
TPenAttrsEx MakePenAttrs(uint8_t aStyle, TColor aColor, uint8_t aMode, double aWidth, double aWidthScale);
TBrushAttrsEx MakeBrushAttrs(uint8_t aStyle, TColor aBackColor, TColor aHatchColor, uint8_t aTransparency);

// The font name as UTF-8, and set from UTF-8 (converted to code page 1251, cut to 64 characters).
std::string FontName(const TFontAttrsEx& aFont);
void SetFontName(TFontAttrsEx& aFont, std::string_view aName);
// Pitch 0..2 kept, anything else Default; SizeScale NaN or infinite -> 0, then its absolute value.
void NormalizeFontAttrs(TFontAttrsEx& aFont);
uint8_t NormalizeFontPitch(uint8_t aPitch);

// Equality: every field, doubles exactly (NaN never equal); font names byte for byte.
bool SamePenAttrs(const TPenAttrsEx& a, const TPenAttrsEx& b);
bool SameBrushAttrs(const TBrushAttrsEx& a, const TBrushAttrsEx& b);
bool SameFontAttrs(const TFontAttrsEx& a, const TFontAttrsEx& b);
// Ordering, field by field in record order; 0 when equal. Doubles order as CompareDoubles; font names
// are compared first, ignoring ASCII case.
int ComparePenAttrs(const TPenAttrsEx& a, const TPenAttrsEx& b);
int CompareBrushAttrs(const TBrushAttrsEx& a, const TBrushAttrsEx& b);
int CompareFontAttrs(const TFontAttrsEx& a, const TFontAttrsEx& b);
// -1 when a < b or either is NaN, 1 when a > b, 0 when equal.
int CompareDoubles(double a, double b);

// Stream forms of the current layouts; readers follow DataVersion. Every reader raises EReadError on a
// short stream. A pen or brush style outside its name table is kept as read (the XML writer names it by the
// table's first name, the canvas draws it solid); a pen mode outside its table reads as Copy, a
// transparency other than 0..10 and 255 as 1 (transparent background).
void WritePenAttrs(TStream& aStream, const TPenAttrsEx& aPen);
TPenAttrsEx ReadPenAttrs(TStream& aStream);
void WriteBrushAttrs(TStream& aStream, const TBrushAttrsEx& aBrush);
TBrushAttrsEx ReadBrushAttrs(TStream& aStream);
void WriteFontAttrs(TStream& aStream, const TFontAttrsEx& aFont);
TFontAttrsEx ReadFontAttrs(TStream& aStream);
// Older 8-byte pen and 5-byte brush forms.
TPenAttrsEx ReadPenAttrsV257(TStream& aStream);
TPenAttrsEx ReadPenAttrsV261(TStream& aStream);
TBrushAttrsEx ReadBrushAttrsV257(TStream& aStream);
TBrushAttrsEx ReadBrushAttrsV261(TStream& aStream);

// XML forms: attributes of one element; a nil element on loading gives the record's defaults. An
// enumeration text not in its name table raises EXmlError; a transparency is kept as its low 8 bits.
TPenAttrsEx LoadPenAttrsFromXml(const TXmlElement& anElement);
void SavePenAttrsToXml(const TPenAttrsEx& aPen, TXmlElement& anElement);
TBrushAttrsEx LoadBrushAttrsFromXml(const TXmlElement& anElement);
void SaveBrushAttrsToXml(const TBrushAttrsEx& aBrush, TXmlElement& anElement);
TFontAttrsEx LoadFontAttrsFromXml(const TXmlElement& anElement);
void SaveFontAttrsToXml(const TFontAttrsEx& aFont, TXmlElement& anElement);

// Colour names and values, searched in order (the first match names a value). A web name's value is its
// #RRGGBB digits taken as they stand, not swapped into 0x00BBGGRR ("red" is 0xFF0000, which paints blue):
// stored files name their colours this way, so the table keeps it; "#RRGGBB" texts are read by meaning.
struct TColorName {
  std::string_view Name;
  TColor Value;
};
extern const TColorName ColorNames[168];

// The first name of the value, else eight upper-case hexadecimal digits.
std::string ColorToText(TColor aColor);
// "#RRGGBB", hexadecimal digits (as "$" digits), or a name (case-sensitive). Raises Exception
// "Некорректный формат цвета" for a bad "#" digit, "Can't convert string <%s> to color" otherwise.
TColor TextToColor(std::string_view aText);
// Set flags as "Bold Italic Underline StrikeOut" words, in that order; empty when none.
std::string FontStylesToText(uint8_t aStyle);
std::string FontPitchToText(uint8_t aPitch);

// Line width in metres on a device at aZoomScale: 0 unless aForce or the style is Solid or
// InsideFrame, 0 for a zero width.
double PenWidthFactor(const TPenAttrsEx& aPen, bool aForce, double aZoomScale);
bool IsClearPen(const TPenAttrsEx& aPen);
bool IsHatchBrush(const TBrushAttrsEx& aBrush);
// A fill painted see-through at a level: not Clear and a transparency above 1.
bool IsTranslucentBrush(const TBrushAttrsEx& aBrush);

// Points in device pixels; with a variance width above 1 nearly collinear points are merged while
// they are added.
class TPointList {
public:
  TPointList() = default;
  virtual ~TPointList() = default;

  // Empties (storage kept), not closed, variance width aPixelVarianceWidth or 1 when not positive.
  void Clear(int32_t aPixelVarianceWidth = 1);
  // Room for aCount more points (at least 4).
  void AllocateMemory(int32_t aCount);
  void AddPoint(TPoint aP);
  // Appends without simplification.
  void AppendPoint(TPoint aP);
  // False when there are no points.
  bool GetBounds(TRect& aBounds) const;

  int32_t PointsCount() const { return FPointsCount; }
  int32_t PointsLimit() const { return static_cast<int32_t>(FPoints.size()); }
  const TPoint* Points() const { return FPoints.data(); }
  const TPoint& Point(int32_t anIndex) const;
  int32_t PixelVarianceWidth() const { return FPixelVarianceWidth; }
  bool Closed = false;

protected:
  void EnsureRoom(int32_t aNeeded);

private:
  std::vector<TPoint> FPoints; // its size is the capacity
  int32_t FPointsCount = 0;
  int32_t FPixelVarianceWidth = 1;
  TPoint FOptP1{};
  TPoint FOptP2{};
  TPoint FLastPt{};
};

// Several parts of points one after another, with the point count of each part.
class TPolyPointList : public TPointList {
public:
  void Clear();
  // Index of the first of aCount new count slots (set to 0).
  int32_t AllocateCounts(int32_t aCount);
  // Appends aPoints as one part when it has points.
  void Add(const TPointList& aPoints);
  int32_t CountPoints() const { return PointsCount(); }
  int32_t CountsCount() const { return FCountsCount; }
  const int32_t* Counts() const { return FCounts.data(); }
  int32_t Count(int32_t aPart) const;
  void SetCount(int32_t aPart, int32_t aValue);
  // Every step-th point of each part (step = max(2, CountPoints div aCountPointsLimit)); parts left with
  // two points or fewer are dropped.
  std::unique_ptr<TPolyPointList> LimitedPoints(int32_t aCountPointsLimit) const;

private:
  std::vector<int32_t> FCounts; // its size is the capacity
  int32_t FCountsCount = 0;
};

enum TDevBackMode : uint8_t { dbmTransparent, dbmOpaque };

// Pen of a device: the pixel width and a style and mode of the name tables.
struct TDevPen {
  TColor Color;
  int32_t Width;
  uint8_t Style;
  uint8_t Mode;
  bool operator==(const TDevPen&) const = default;
};

// Brush of a device; Pattern 2..10 selects the 8 x 8 pattern HollowPattern (Pattern) in place of Style.
struct TDevBrush {
  uint8_t Style;
  TColor Color;
  uint8_t Pattern = 0;
  bool operator==(const TDevBrush&) const = default;
};

// The 8 rows of the pattern of a translucent level 2..10 (bit 1 white, 0 black, leftmost pixel in the
// high bit); other levels take the nearest one.
const uint8_t* HollowPattern(int aLevel);

// Drawing surface the painting helpers work on; a UI layer implements it over its own painter. The pen
// mode is also the mix mode of fills.
class TDevCanvas {
public:
  virtual ~TDevCanvas() = default;
  virtual TDevPen Pen() const = 0;
  virtual void SetPen(const TDevPen& aPen) = 0;
  virtual TDevBrush Brush() const = 0;
  virtual void SetBrush(const TDevBrush& aBrush) = 0;
  virtual TDevBackMode BackMode() const = 0;
  virtual void SetBackMode(TDevBackMode aMode) = 0;
  virtual TColor BackColor() const = 0;
  virtual void SetBackColor(TColor aColor) = 0;
  virtual TColor TextColor() const = 0;
  virtual void SetTextColor(TColor aColor) = 0;
  // A system colour resolved to 0x00BBGGRR; other colours as they are.
  virtual TColor ColorToRGB(TColor aColor) const = 0;
  virtual void PolyPolygon(const TPolyPointList& aPolygons) = 0;
  virtual void PolyPolyline(const TPolyPointList& aPolylines) = 0;
  // Whether the device can fill with a constant alpha.
  virtual bool CanAlphaBlend() const = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  // Clips further drawing to the parts (as closed figures, or as the figures of polylines).
  virtual void ClipToParts(const TPolyPointList& aParts, bool aAsPolylines) = 0;
  // Fills the rectangle with an RGB colour at a constant alpha 0..255.
  virtual void AlphaFill(const TRect& aRect, TColor anRGB, uint8_t anAlpha) = 0;
};

// The pen on the canvas: width PenWidthFactor x aMetersToPixels rounded, InsideFrame drawn as Solid;
// the background becomes transparent.
void ApplyPenAttrs(const TPenAttrsEx& aPen, TDevCanvas& aCanvas, double aZoomScale, double aMetersToPixels);
// The brush on the canvas; a Solid brush with a transparency is taken as Clear.
void ApplyBrushAttrs(const TBrushAttrsEx& aBrush, TDevCanvas& aCanvas);

// Polygons and polylines of one drawing in pixels, filled segment by segment between BeginUpdate and
// EndUpdate.
class TDevPoints {
public:
  void BeginUpdate();
  // Closes the open segment (a closed one with more than one point goes to the polygons with its first
  // point repeated, an open one to the polylines) and returns it emptied with the given width.
  TPointList& NewSegment(int32_t aPixelVarianceWidth);
  // A new segment along the rectangle: (Left, Bottom), (Left, Top), (Right, Top), (Right, Bottom), and
  // (Left, Bottom) again when open.
  void NewRectSegment(const TRect& aRect, bool aClosed);
  void EndUpdate() { NewSegment(1); }
  bool IsEmpty() const;
  bool GetBounds(TRect& aBounds) const;

  // Polygons then polylines with the canvas's pen and brush.
  void Paint(TDevCanvas& aCanvas) const;
  // Polygons filled and outlined, polylines drawn, with the records; translucent fills are blended
  // within aDeviceRect when anUseAlphaBlend and the canvas can, else patterned.
  void Paint(TDevCanvas& aCanvas, const TRect& aDeviceRect, const TPenAttrsEx& aPen, const TBrushAttrsEx& aBrush,
             double aZoomScale, double aMetersToPixels, bool anUseAlphaBlend) const;

  // Polygons with this many points or more clip through a thinned copy.
  static constexpr int32_t kClipPointsLimit = 50000;

  const TPolyPointList& Polygons() const { return FPolygons; }
  const TPolyPointList& Polylines() const { return FPolylines; }
  TPointList& Segment() { return FSegment; }

private:
  TPolyPointList FPolygons;
  TPolyPointList FPolylines;
  TPointList FSegment;
};
