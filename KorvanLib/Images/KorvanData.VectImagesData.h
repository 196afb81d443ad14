#pragma once
// Vector images: small drawings of figures (rectangles, ellipses, lines, polygons, texts, pictures,
// grids and map frames) inside a margins rectangle, with their XML form. Symbol painters draw them.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "Libraries/QelLib/geometry/Geometry.PointLists.h"
#include "platform/rtl/RefObjects.h"
#include "platform/xml/XmlDocument.h"

class TVectImageData;

// Compressed picture data that zlib cannot inflate; the message is zlib's own.
QEL_DECLARE_EXCEPTION(EZDecompressionError, Exception);

// Base of every figure: name, visibility and the bounds its users keep. A figure belongs to at most one
// image, which holds a reference to it; its back link FVectImage is set only by that image.
class TFigureData : public TRefObject {
public:
  // A new default figure of the same class.
  virtual TRef<TFigureData> CreateObject() const = 0;
  // The type text of the XML form.
  virtual std::string FigureType() const = 0;
  // Each level checks that aFigure is of its class or a descendant, then compares its fields, so a
  // rectangle equals an ellipse of its geometry while the ellipse does not equal the rectangle. FBounds is
  // not compared.
  virtual bool IsEqual(const TFigureData* aFigure) const;
  // Name, visibility, bounds and the fields of every level aFigure shares with this one; never the back
  // link, and nothing is shared afterwards.
  virtual void Assign(const TFigureData* aFigure);
  // Reads the element field by field; a bad element raises and leaves what was read before it.
  void LoadFromXML(const TXmlElement& anElement);
  virtual void SaveToXML(TXmlElement& anElement) const;

  TRef<TFigureData> Clone() const;
  // A new free-standing element "Figure" filled by SaveToXML.
  TXmlElement ToXml() const;
  // A default figure for the element's "type" (rect, ellipse, line, polygon, text, picture, grid;
  // ignoring case); nil for any other type.
  static TRef<TFigureData> CreateFigure(const TXmlElement& anElement);

  TVectImageData* VectImage() const { return FVectImage; }

  std::string FName;
  bool FVisible = true;
  // The empty rectangle at creation.
  TDRect FBounds{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};

protected:
  // Reads this level's attributes and children after the base's.
  virtual void ReadXML(const TXmlElement& anElement);

private:
  friend class TVectImageData;
  TVectImageData* FVectImage = nullptr;
};

// A figure framed by a rectangle, without drawing attributes of its own.
class TNoAttrsRectFigureData : public TFigureData {
public:
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;
  void SaveToXML(TXmlElement& anElement) const override;

  TDRect FRect{0, 0, 0.01, 0.01};

protected:
  void ReadXML(const TXmlElement& anElement) override;
};

class TRectFigureData : public TNoAttrsRectFigureData {
public:
  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "rect"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;
  void SaveToXML(TXmlElement& anElement) const override;

  TPenAttrsEx FPen = InitPenAttrs();
  TBrushAttrsEx FBrush = InitBrushAttrs();

protected:
  void ReadXML(const TXmlElement& anElement) override;
};

class TEllipseFigureData : public TRectFigureData {
public:
  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "ellipse"; }
  // Only another ellipse can be equal.
  bool IsEqual(const TFigureData* aFigure) const override;
};

class TLineFigureData : public TFigureData {
public:
  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "line"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;
  void SaveToXML(TXmlElement& anElement) const override;

  TDPoint FP1{0, 0};
  TDPoint FP2{0.01, 0.01};
  TPenAttrsEx FPen = InitPenAttrs();

protected:
  void ReadXML(const TXmlElement& anElement) override;
};

class TPolygonFigureData : public TFigureData {
public:
  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "polygon"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;
  void SaveToXML(TXmlElement& anElement) const override;

  TDPointList FPoints;
  TPenAttrsEx FPen = InitPenAttrs();
  TBrushAttrsEx FBrush = InitBrushAttrs();

protected:
  void ReadXML(const TXmlElement& anElement) override;
};

class TTextFigureData : public TRectFigureData {
public:
  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "text"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;
  void SaveToXML(TXmlElement& anElement) const override;

  bool FParseFields = true;
  TFontAttrsEx FFont = InitFontAttrs();
  TAlignment FAlignment = taLeftJustify;
  TTextOrientation FOrientation = toLeftToRight;
  std::vector<std::string> FText{"Текст"};
  double FIndent = 0;

protected:
  void ReadXML(const TXmlElement& anElement) override;
};

// A raster or metafile picture: the file image of the picture in the format FPictureType names.
class TPictureFigureData : public TRectFigureData {
public:
  // The most bytes compressed picture data of the XML form may inflate to.
  static constexpr int32_t kMaxPictureSize = 64 * 1024 * 1024;

  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "picture"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;
  void SaveToXML(TXmlElement& anElement) const override;
  // No picture: type gtNone and no bytes.
  void ResetPicture();

  TPictureGraphicType FPictureType = gtNone;
  TBytes FPicture;
  THorAlign FHorAlign = haCenter;
  TVerAlign FVerAlign = vaCenter;
  TPictureStretch FStretch = pcsProportional;
  bool FTransparentBack = true;

protected:
  void ReadXML(const TXmlElement& anElement) override;
};

// A frame showing the map around a centre; its own fields have no XML form.
class TMapFigureData : public TRectFigureData {
public:
  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "Map"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;

  bool FMapVisible = true;
  TDPoint FCenter{0, 0};
  double FZoomScale = 0;
  double FXAngle = 0;
  bool FYMirror = false;
};

// Figure codes of the binary and BSON forms.
enum : int32_t {
  kFigureRect = 1,
  kFigureEllipse = 2,
  kFigureLine = 3,
  kFigurePolygon = 4,
  kFigureText = 5,
  kFigurePicture = 6,
  kFigureGrid = 7,
  kFigureMap = 100,
};

// A drawing: figures in drawing order inside the margins. The image holds a reference to each figure
// and keeps its back link.
class TVectImageData : public Generics::TRefObjectList<TFigureData> {
public:
  TVectImageData() : Generics::TRefObjectList<TFigureData>(false) {}
  ~TVectImageData() override;

  TFigureData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  TFigureData* Add(TFigureData* aFigure);

  // Margins, then clones of aSource's figures in place of this image's; nothing for itself.
  void Assign(const TVectImageData& aSource);
  std::unique_ptr<TVectImageData> Clone() const;
  // Margins within 1e-12 and equal figures at the same places.
  bool IsEqual(const TVectImageData& anOther) const;
  // The union of the figures' bounds, leaving out empty ones; (0, 0, 0, 0) when there is none.
  TDRect GetBounds() const;

  // A new figure of the class with that code; raises "Unknown figure type <%d>" for another.
  static TRef<TFigureData> CreateFigure(int32_t aCode);
  // A new figure for a tag name ("Rectangle", "Ellipse", "Line", "Polygon", "Text", "Picture", "Grid",
  // "Map"; case-sensitive); nil for another name.
  static TRef<TFigureData> CreateFigure(std::string_view aTagName);
  // The code of the figure's exact class; raises for a class without one.
  static int32_t FigureType(const TFigureData& aFigure);

  // Reads the margins, empties the image, then adds the figures in document order; figures of a type
  // that is not read from XML are left out. Missing margins raise before anything changes; a bad figure
  // raises and the figures read before it stay.
  void LoadFromXML(const TXmlElement& anElement);
  void SaveToXML(TXmlElement& anElement) const;

  TDRect Margins{0, 0, 0, 0};

protected:
  void Notify(TFigureData* anItem, TCollectionNotification anAction) override;
};

// Reading helper shared with the grid figures: the normalised rectangle of the four required attributes.
TDRect ReadRectAttrs(const TXmlElement& anElement);
void WriteRectAttrs(TXmlElement& anElement, const TDRect& aRect);
